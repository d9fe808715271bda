// Portable AES: the S-boxes and the four round tables of each direction are
// made at compile time from the field arithmetic; a state column is a 32-bit
// word with row 0 in its low byte.
#include <array>

#include "zip/aes_internal.h"
#include "zip/crypto_bytes.h"

namespace qym::zip::aes_detail {
namespace {

// Multiplies by 2 in the AES field. A bit shifted out at the top is reduced by 0x1B: 0x57 gives
// 0xAE, while 0x80 gives 0x1B.
constexpr uint8_t XTime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Adds up the doublings of `a` that the bits of `b` select, addition being XOR. For 0x57 times 3,
// p takes 0x57 and then 0xAE, giving 0xF9.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b) {
    if (b & 1) p ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return p;
}

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// Walks the field by the generator 3 and its inverse at once, so every
// element meets its multiplicative inverse; then the affine map.
constexpr std::array<uint8_t, 256> MakeSBox() {
  std::array<uint8_t, 256> s{};
  uint8_t p = 1, q = 1;
  do {
    // p is multiplied by 3 and q divided by 3, so q stays the inverse of p. The first step gives p
    // = 0x03 and q = 0xF6, and the affine map then makes s[3] = 0x7B. After 255 steps p is back at
    // 1 and every nonzero element has been met.
    p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
    q = static_cast<uint8_t>(q ^ (q << 1));
    q = static_cast<uint8_t>(q ^ (q << 2));
    q = static_cast<uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    const uint8_t x = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4));
    s[p] = x ^ 0x63;
  } while (p != 1);
  // Zero has no inverse and is not reached by the walk; AES maps it as if its inverse were 0,
  // leaving just the constant.
  s[0] = 0x63;
  return s;
}

constexpr std::array<uint8_t, 256> kSBox = MakeSBox();

constexpr std::array<uint8_t, 256> MakeInvSBox() {
  std::array<uint8_t, 256> inv{};
  // The S-box is a permutation, so this fills every slot: kSBox[0] is 0x63, hence inv[0x63] is 0.
  for (int i = 0; i < 256; ++i) inv[kSBox[i]] = static_cast<uint8_t>(i);
  return inv;
}

constexpr std::array<uint8_t, 256> kInvSBox = MakeInvSBox();

constexpr uint32_t Pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // Each byte is widened first, since shifting a promoted signed int by 24 could overflow.
  return uint32_t{b0} | (uint32_t{b1} << 8) | (uint32_t{b2} << 16) | (uint32_t{b3} << 24);
}

// Table `r` gives the mixed column that a byte in row `r` contributes.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeEncTables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSBox[x];
    // The bytes are the MixColumns factors 2, 1, 1, 3 for row 0; rotating by a byte gives the next
    // row's. For x = 0, s is 0x63 and w is 0xA56363C6, so table 1 holds 0x6363C6A5.
    const uint32_t w = Pack(GfMul(s, 2), s, s, GfMul(s, 3));
    for (int r = 0; r < 4; ++r) t[r][x] = RotateLeft32(w, 8 * r);
  }
  return t;
}

// The same construction for decryption: inverse S-box, then the InvMixColumns factors 14, 9, 13
// and 11.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeDecTables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kInvSBox[x];
    const uint32_t w = Pack(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11));
    for (int r = 0; r < 4; ++r) t[r][x] = RotateLeft32(w, 8 * r);
  }
  return t;
}

constexpr auto kTe = MakeEncTables();
constexpr auto kTd = MakeDecTables();

inline uint32_t B0(uint32_t w) { return w & 0xFF; }
inline uint32_t B1(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t B2(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t B3(uint32_t w) { return w >> 24; }

// Encrypts the four state columns in place, reading 4 * (rounds + 1) words of `rk`.
inline void EncryptWords(const uint32_t* rk, int rounds, uint32_t& s0, uint32_t& s1, uint32_t& s2,
                         uint32_t& s3) {
  const auto& T0 = kTe[0];
  const auto& T1 = kTe[1];
  const auto& T2 = kTe[2];
  const auto& T3 = kTe[3];
  s0 ^= rk[0];
  s1 ^= rk[1];
  s2 ^= rk[2];
  s3 ^= rk[3];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // ShiftRows lies in the choice of columns: row r of a new column comes from the column r
    // places further on. The results go to temporaries because each new column needs all four old
    // ones.
    const uint32_t t0 = T0[B0(s0)] ^ T1[B1(s1)] ^ T2[B2(s2)] ^ T3[B3(s3)] ^ rk[0];
    const uint32_t t1 = T0[B0(s1)] ^ T1[B1(s2)] ^ T2[B2(s3)] ^ T3[B3(s0)] ^ rk[1];
    const uint32_t t2 = T0[B0(s2)] ^ T1[B1(s3)] ^ T2[B2(s0)] ^ T3[B3(s1)] ^ rk[2];
    const uint32_t t3 = T0[B0(s3)] ^ T1[B1(s0)] ^ T2[B2(s1)] ^ T3[B3(s2)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const auto& S = kSBox;
  // The last round leaves out MixColumns, so it takes plain S-box bytes instead of the tables.
  const uint32_t t0 = Pack(S[B0(s0)], S[B1(s1)], S[B2(s2)], S[B3(s3)]) ^ rk[0];
  const uint32_t t1 = Pack(S[B0(s1)], S[B1(s2)], S[B2(s3)], S[B3(s0)]) ^ rk[1];
  const uint32_t t2 = Pack(S[B0(s2)], S[B1(s3)], S[B2(s0)], S[B3(s1)]) ^ rk[2];
  const uint32_t t3 = Pack(S[B0(s3)], S[B1(s0)], S[B2(s1)], S[B3(s2)]) ^ rk[3];
  s0 = t0;
  s1 = t1;
  s2 = t2;
  s3 = t3;
}

}  // namespace

uint8_t SBox(uint8_t x) { return kSBox[x]; }

// InvMixColumns of one round-key word, for the decryption schedule.
uint32_t InvMixColumnWord(uint32_t w) {
  // The decryption tables apply the inverse S-box first; looking up through kSBox cancels that and
  // leaves only InvMixColumns. A word of 0x00000001 gives 0x0B0D090E.
  return kTd[0][kSBox[B0(w)]] ^ kTd[1][kSBox[B1(w)]] ^ kTd[2][kSBox[B2(w)]] ^ kTd[3][kSBox[B3(w)]];
}

void PortableEncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  uint32_t s0 = LoadLE32(in), s1 = LoadLE32(in + 4), s2 = LoadLE32(in + 8), s3 = LoadLE32(in + 12);
  EncryptWords(rk, rounds, s0, s1, s2, s3);
  StoreLE32(out, s0);
  StoreLE32(out + 4, s1);
  StoreLE32(out + 8, s2);
  StoreLE32(out + 12, s3);
}

// Expects the schedule in the order of use, with the middle round keys passed through
// InvMixColumnWord, because the tables mix the state before the key is added.
void PortableDecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto& T0 = kTd[0];
  const auto& T1 = kTd[1];
  const auto& T2 = kTd[2];
  const auto& T3 = kTd[3];
  uint32_t s0 = LoadLE32(in) ^ dk[0];
  uint32_t s1 = LoadLE32(in + 4) ^ dk[1];
  uint32_t s2 = LoadLE32(in + 8) ^ dk[2];
  uint32_t s3 = LoadLE32(in + 12) ^ dk[3];
  for (int r = 1; r < rounds; ++r) {
    dk += 4;
    // InvShiftRows turns the other way: row r comes from the column r places back, so column 0
    // takes its row 1 from s3.
    const uint32_t t0 = T0[B0(s0)] ^ T1[B1(s3)] ^ T2[B2(s2)] ^ T3[B3(s1)] ^ dk[0];
    const uint32_t t1 = T0[B0(s1)] ^ T1[B1(s0)] ^ T2[B2(s3)] ^ T3[B3(s2)] ^ dk[1];
    const uint32_t t2 = T0[B0(s2)] ^ T1[B1(s1)] ^ T2[B2(s0)] ^ T3[B3(s3)] ^ dk[2];
    const uint32_t t3 = T0[B0(s3)] ^ T1[B1(s2)] ^ T2[B2(s1)] ^ T3[B3(s0)] ^ dk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  dk += 4;
  const auto& S = kInvSBox;
  StoreLE32(out, Pack(S[B0(s0)], S[B1(s3)], S[B2(s2)], S[B3(s1)]) ^ dk[0]);
  StoreLE32(out + 4, Pack(S[B0(s1)], S[B1(s0)], S[B2(s3)], S[B3(s2)]) ^ dk[1]);
  StoreLE32(out + 8, Pack(S[B0(s2)], S[B1(s1)], S[B2(s0)], S[B3(s3)]) ^ dk[2]);
  StoreLE32(out + 12, Pack(S[B0(s3)], S[B1(s2)], S[B2(s1)], S[B3(s0)]) ^ dk[3]);
}

void PortableCtrBlocks(const uint32_t* rk, int rounds, uint64_t& counter, const uint8_t* in,
                       uint8_t* out, size_t blocks) {
  uint64_t c = counter;
  for (size_t b = 0; b < blocks; ++b, in += 16, out += 16) {
    ++c;
    // The counter fills the first eight bytes, low half first. After 0xFFFFFFFF the next block has
    // s0 = 0 and s1 = 1.
    uint32_t s0 = static_cast<uint32_t>(c), s1 = static_cast<uint32_t>(c >> 32), s2 = 0, s3 = 0;
    EncryptWords(rk, rounds, s0, s1, s2, s3);
    // Each word is read before it is overwritten, so the buffers may be the same.
    StoreLE32(out, LoadLE32(in) ^ s0);
    StoreLE32(out + 4, LoadLE32(in + 4) ^ s1);
    StoreLE32(out + 8, LoadLE32(in + 8) ^ s2);
    StoreLE32(out + 12, LoadLE32(in + 12) ^ s3);
  }
  // Stores the last value used, from which the next call goes on; with no blocks it is unchanged.
  counter = c;
}

}  // namespace qym::zip::aes_detail
