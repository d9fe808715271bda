/*
 * Converts between UTF-16 and UTF-7, where units outside the direct set travel as Base64 runs
 * opened by '+'. kDirect decides which units the encoder passes unchanged, and kInverse gives the
 * value of each Base64 digit. Both directions move bits through a small accumulator, 16 at a time
 * on the UTF-16 side and 6 on the Base64 side. The decoder notes invalid input as it goes and
 * throws only after its loop.
 */
#include "base/utf7.h"

#include <array>
#include <cstdint>

#include "base/base_errors.h"

namespace qym {
namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The tables are made by the compiler, so they need no first-use set-up and
// are safe to read from any thread.
constexpr std::array<int8_t, 128> MakeInverse() {
  std::array<int8_t, 128> t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < kBase64.size(); ++i) t[static_cast<unsigned char>(kBase64[i])] = static_cast<int8_t>(i);
  return t;
}

// Units that need no shifting: the direct characters, white space and the
// optional direct characters.
constexpr std::array<bool, 128> MakeDirect() {
  // '+', the backslash and '~' are in none of the lists, so they must be shifted.
  std::array<bool, 128> t{};
  constexpr std::string_view direct =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
  constexpr std::string_view space = "\t\r\n ";
  constexpr std::string_view optional = "!\"#$%&*;<=>@[]^_`{|}";
  for (char c : direct) t[static_cast<unsigned char>(c)] = true;
  for (char c : space) t[static_cast<unsigned char>(c)] = true;
  for (char c : optional) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr auto kInverse = MakeInverse();
constexpr auto kDirect = MakeDirect();

// The range test comes first to keep the index inside the table.
bool MustShift(char16_t c) { return c > 127 || !kDirect[c]; }
bool IsBase64(unsigned char b) { return b < 128 && kInverse[b] >= 0; }

[[noreturn]] void InvalidUtf7() { throw EUniGeneralError("Invalid UTF7"); }

}  // namespace

std::string WideStringToUTF7(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  bool shifted = false;
  uint32_t bits = 0;
  int bitCount = 0;
  const auto flush = [&] {
    while (bitCount >= 6) {
      bitCount -= 6;
      out += kBase64[(bits >> bitCount) & 0x3F];
    }
  };
  // One step past the last unit, so that a run still open there is padded and written.
  for (size_t i = 0; i <= s.size(); ++i) {
    const bool atEnd = i == s.size();
    const char16_t c = atEnd ? 0 : s[i];
    const bool must = !atEnd && MustShift(c);
    if (shifted) {
      if (must) {
        // At most 4 bits are left from earlier units, so 20 count here; older ones may shift out.
        bits = (bits << 16) | c;
        bitCount += 16;
        flush();
        continue;
      }
      if (bitCount > 0) {  // pad with zero bits to a whole Base64 digit
        bits <<= 6 - bitCount;
        bitCount = 6;
        flush();
      }
      bits = 0;
      // Without the '-', a following Base64 character would be read as part of the run, and a
      // literal '-' would be swallowed as its end.
      if (!atEnd && (c == u'-' || IsBase64(static_cast<unsigned char>(c)))) out += '-';
      shifted = false;
    }
    if (atEnd) break;
    if (must) {
      out += '+';
      if (c == u'+') {
        out += '-';
      } else {
        shifted = true;
        bits = c;
        bitCount = 16;
        flush();
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::u16string UTF7ToWideString(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  bool invalid = false;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b != '+') {
      if (b > 127) invalid = true;
      out += static_cast<char16_t>(b);
      continue;
    }
    // A shifted run.
    bool first = true;
    bool wrote = false;
    uint32_t bits = 0;
    int bitCount = 0;
    while (i < s.size() && IsBase64(static_cast<unsigned char>(s[i]))) {
      bits = (bits << 6) | static_cast<uint32_t>(kInverse[static_cast<unsigned char>(s[i++])]);
      bitCount += 6;
      first = false;
      if (bitCount >= 16) {
        bitCount -= 16;
        out += static_cast<char16_t>((bits >> bitCount) & 0xFFFF);
        wrote = true;
      }
    }
    // The run closes at a byte outside the alphabet or at the end.
    if (i < s.size() && s[i] == '-') {
      ++i;
      // "+-" stands for a plain '+' and skips the checks below.
      if (first) {
        out += u'+';
        continue;
      }
    }
    // A run must give at least one whole unit: "+A" has only 6 bits.
    if (!wrote) invalid = true;
    // Leftover bits must be zero padding: "+IKw" leaves 00, while "+IKx" leaves 01 and is invalid.
    if ((bits & ((1u << bitCount) - 1)) != 0) invalid = true;
  }
  if (invalid) InvalidUtf7();
  return out;
}

}  // namespace qym
