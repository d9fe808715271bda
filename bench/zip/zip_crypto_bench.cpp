// The crypto of the AES entry encryption against OpenSSL's EVP interface:
// AES-128 in counter mode and SHA-1 over 1 MB, PBKDF2-HMAC-SHA1 with 1000
// iterations deriving the 34 bytes of an AES-128 entry. Both sides work on
// the same bytes in place (AES) or hash the same bytes (SHA-1) and derive
// the same key from the same password and salt (PBKDF2).
//   pbkdf2_sha1/sha1limit  the floor of any PBKDF2 built on OpenSSL's SHA-1:
//                          OpenSSL hashing as many 64-byte blocks in one
//                          stream as the derivation compresses (counter
//                          compressions), at sha1/openssl's rate. OpenSSL's
//                          own PBKDF2 pays for its general HMAC and EVP
//                          layers on every iteration, so pbkdf2_sha1/openssl
//                          alone says little about how close ours is to the
//                          hash's limit.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "zip/aes_cipher.h"
#include "zip/hmac_pbkdf2.h"
#include "zip/sha1.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kPassword[] = "Secret";
const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<uint8_t> Data() {
  std::vector<uint8_t> v(kMegabyte);
  uint32_t x = 1;
  for (auto& b : v) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  return v;
}

void Aes128CtrOurs(benchmark::State& state) {
  auto data = Data();
  qym::zip::TCipher_Rijndael aes(kKey, sizeof kKey);
  for (auto _ : state) {
    aes.EncodeBytes(data.data(), data.data(), data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void Aes128CtrOpenssl(benchmark::State& state) {
  auto data = Data();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const uint8_t iv[16] = {1};
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kKey, iv);
  int outLen = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(ctx, data.data(), &outLen, data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void Sha1Ours(benchmark::State& state) {
  const auto data = Data();
  uint8_t digest[20];
  for (auto _ : state) {
    qym::zip::Sha1Context ctx;
    qym::zip::Sha1Init(ctx);
    qym::zip::Sha1Update(ctx, data.data(), data.size());
    qym::zip::Sha1Final(ctx, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// OpenSSL's SHA-1 of `data`, once per benchmark iteration.
void OpensslSha1Runs(benchmark::State& state, const std::vector<uint8_t>& data) {
  uint8_t digest[20];
  unsigned digestLen = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, digest, &digestLen);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(ctx);
}

void Sha1Openssl(benchmark::State& state) {
  const auto data = Data();
  OpensslSha1Runs(state, data);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void Pbkdf2Sha1Ours(benchmark::State& state) {
  uint8_t out[34];
  for (auto _ : state) {
    qym::zip::Pbkdf2Sha1(kPassword, sizeof kPassword - 1, sizeof out, out, 1000, sizeof kSalt, kSalt);
    benchmark::DoNotOptimize(out);
  }
}

void Pbkdf2Sha1Openssl(benchmark::State& state) {
  uint8_t out[34];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(kPassword), sizeof kPassword - 1, kSalt, sizeof kSalt, 1000,
                      EVP_sha1(), sizeof out, out);
    benchmark::DoNotOptimize(out);
  }
}

// The SHA-1 block compressions of PBKDF2-HMAC-SHA1 for `bytes` of key
// (20 per block of the output) with a password of at most 64 bytes: the
// inner and outer pads once, then per output block and iteration one inner
// compression (salt and block number, or the last digest, fit one block)
// and one outer.
constexpr int64_t Pbkdf2Compressions(int64_t bytes, int64_t iterations) {
  return 2 + (bytes + 19) / 20 * iterations * 2;
}

void Pbkdf2Sha1Limit(benchmark::State& state) {
  constexpr int64_t kCompressions = Pbkdf2Compressions(34, 1000);
  // One block fewer than the compressions: the final padding block is the last.
  OpensslSha1Runs(state, std::vector<uint8_t>(size_t(kCompressions - 1) * 64, 0x5c));
  state.counters["compressions"] = double(kCompressions);
}

BENCHMARK(Aes128CtrOurs)->Name("aes128_ctr/ours");
BENCHMARK(Aes128CtrOpenssl)->Name("aes128_ctr/openssl");
BENCHMARK(Sha1Ours)->Name("sha1/ours");
BENCHMARK(Sha1Openssl)->Name("sha1/openssl");
BENCHMARK(Pbkdf2Sha1Ours)->Name("pbkdf2_sha1/ours");
BENCHMARK(Pbkdf2Sha1Openssl)->Name("pbkdf2_sha1/openssl");
BENCHMARK(Pbkdf2Sha1Limit)->Name("pbkdf2_sha1/sha1limit");

}  // namespace
