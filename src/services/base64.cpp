#include "services/base64.h"

#include <array>
#include <cstdint>

namespace qym {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

// 0..63 for the alphabet, kSkip for line breaks and blanks, kPad for "=".
constexpr uint8_t kBad = 0xFF, kSkip = 0xFE, kPad = 0xFD;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  t['\r'] = t['\n'] = t[' '] = t['\t'] = kSkip;
  t['='] = kPad;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// The value of a character already moved to its place in a group of four
// (`shift` 18, 12, 6 or 0); anything but a data character has the top bit.
constexpr uint32_t kNotData = 0x80000000u;
constexpr std::array<uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<uint32_t, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = kDecode[c] < 64 ? uint32_t(kDecode[c]) << shift : kNotData;
  return t;
}
constexpr std::array<uint32_t, 256> kShift18 = MakeShiftedTable(18), kShift12 = MakeShiftedTable(12),
                                    kShift6 = MakeShiftedTable(6), kShift0 = MakeShiftedTable(0);

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  const size_t chars = (bytes.size() + 2) / 3 * 4;
  std::string out;
  out.reserve(chars + (chars / kLineLength) * 2);
  size_t lineChars = 0;
  auto put4 = [&](char a, char b, char c, char d) {
    if (lineChars == kLineLength) {
      out += "\r\n";
      lineChars = 0;
    }
    out += a;
    out += b;
    out += c;
    out += d;
    lineChars += 4;
  };
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    put4(kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]);
  }
  if (const size_t rest = bytes.size() - i) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    put4(kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '=');
  }
  return out;
}

bool TryDecodeBase64(std::string_view text, std::string& bytes) {
  // Written through a pointer into room for the longest result; the
  // phrase-file reader decodes every value with it.
  bytes.resize(text.size() / 4 * 3 + 3);
  char* out = bytes.data();
  uint32_t acc = 0;
  int n = 0;
  size_t pads = 0;
  // Whole groups of four data characters are decoded at once; the first
  // group holding anything else (a line break, the filling, a bad
  // character) leaves the rest to the character-wise loop below.
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const inEnd = in + text.size();
  while (inEnd - in >= 4) {
    const uint8_t a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]], d = kDecode[in[3]];
    if ((a | b | c | d) >= 64) break;
    const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
    out[0] = static_cast<char>(group >> 16);
    out[1] = static_cast<char>((group >> 8) & 0xFF);
    out[2] = static_cast<char>(group & 0xFF);
    out += 3;
    in += 4;
  }
  text.remove_prefix(static_cast<size_t>(in - reinterpret_cast<const unsigned char*>(text.data())));
  for (unsigned char ch : text) {
    const uint8_t v = kDecode[ch];
    if (v < 64) {
      if (pads) return false;  // data after the filling
      acc = (acc << 6) | v;
      if (++n == 4) {
        out[0] = static_cast<char>(acc >> 16);
        out[1] = static_cast<char>((acc >> 8) & 0xFF);
        out[2] = static_cast<char>(acc & 0xFF);
        out += 3;
        acc = 0;
        n = 0;
      }
    } else if (v == kPad) {
      ++pads;
      if (n + pads > 4 || n < 2) return false;
    } else if (v != kSkip) {
      return false;
    }
  }
  if (n == 1) return false;
  if (pads && n + pads != 4) return false;
  if (n == 2) *out++ = static_cast<char>(acc >> 4);
  if (n == 3) {
    *out++ = static_cast<char>(acc >> 10);
    *out++ = static_cast<char>((acc >> 2) & 0xFF);
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  return true;
}

size_t DecodeBase64AsciiTo(std::string_view text, char16_t* const start) {
  char16_t* out = start;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();
  uint32_t seen = 0;  // every decoded byte or-ed together
  while (end - in >= 4) {
    const uint32_t group = kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
    if (group & kNotData) break;
    seen |= group;
    out[0] = char16_t(group >> 16);
    out[1] = char16_t((group >> 8) & 0xFF);
    out[2] = char16_t(group & 0xFF);
    out += 3;
    in += 4;
  }
  const size_t rest = static_cast<size_t>(end - in);
  if (rest == 1 || rest > 4) return kNotAscii64;
  if (rest >= 2) {
    const uint8_t a = kDecode[in[0]], b = kDecode[in[1]];
    const uint8_t c = rest > 2 ? kDecode[in[2]] : kPad;
    const uint8_t d = rest > 3 ? kDecode[in[3]] : kPad;
    if ((a | b) >= 64 || d != kPad) return kNotAscii64;
    if (c < 64) {
      // "abc=" or "abc": two bytes.
      const uint32_t acc = (uint32_t(a) << 12) | (uint32_t(b) << 6) | c;
      const uint32_t x = acc >> 10, y = (acc >> 2) & 0xFF;
      seen |= (x << 8) | y;
      *out++ = char16_t(x);
      *out++ = char16_t(y);
    } else if (c == kPad && (rest == 4 || rest == 2)) {
      // "ab==" or "ab": one byte.
      const uint32_t x = ((uint32_t(a) << 6) | b) >> 4;
      seen |= x;
      *out++ = char16_t(x);
    } else {
      return kNotAscii64;
    }
  }
  // Each byte of `seen` must be below 0x80.
  if (seen & 0x808080u) return kNotAscii64;
  return static_cast<size_t>(out - start);
}

bool TryDecodeBase64Ascii(std::string_view text, std::u16string& wide) {
  wide.resize(text.size() / 4 * 3 + 3);
  const size_t count = DecodeBase64AsciiTo(text, wide.data());
  if (count == kNotAscii64) return false;
  wide.resize(count);
  return true;
}

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  if (!TryDecodeBase64(text, bytes)) throw EBase64Error("Input is not a valid Base64 text.");
  return bytes;
}

}  // namespace qym
