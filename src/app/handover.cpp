/*
 * Finds the request in a second start's arguments and converts its text to bytes and back.
 * Decoding alternates between runs of valid UTF-8 and runs of other bytes. Each pass moves on by
 * at least one byte, because the byte that stops the first run is taken by the second.
 */
#include "app/handover.h"

#include <array>

#include "base/code_pages.h"

namespace qym {
namespace {

// The order has to follow `THandOverKind`, which is converted to and from a position here. The
// spellings are in lower case because only the argument is lowered.
constexpr std::array<const char16_t*, 6> kOptions = {u"-import=", u"-open=",    u"-addrun=",
                                                     u"-addfolder=", u"-embfile=", u"-execphrase="};

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(s[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

const char16_t* HandOverOption(THandOverKind kind) {
  // Kinds count from 1 and the array from 0, so `Open`, 2, gives entry 1.
  return kOptions[static_cast<unsigned>(kind) - 1];
}

std::optional<THandOverRequest> FindHandOverRequest(const std::vector<std::u16string>& args) {
  for (const std::u16string& arg : args) {
    for (size_t k = 0; k < kOptions.size(); ++k) {
      const std::u16string_view option = kOptions[k];
      if (!StartsWithNoCase(arg, option)) continue;
      std::u16string rest = arg.substr(option.size());
      if (rest.empty()) return std::nullopt;
      return THandOverRequest{static_cast<THandOverKind>(k + 1), std::move(rest)};
    }
  }
  return std::nullopt;
}

std::string EncodeHandOverText(std::u16string_view text) {
  std::string bytes = WideStringToUTF8(text);
  bytes.push_back('\0');
  return bytes;
}

std::u16string DecodeHandOverText(std::string_view bytes, unsigned codePage) {
  if (auto zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    // The longest valid UTF-8 run from here.
    size_t j = i;
    while (j < bytes.size()) {
      const auto b0 = static_cast<unsigned char>(bytes[j]);
      size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
      if (j + len > bytes.size() || !IsValidUTF8(bytes.substr(j, len))) break;
      j += len;
    }
    out += UTF8ToWideString(bytes.substr(i, j - i));
    // The following run of bytes that are no valid UTF-8 goes through the
    // code page.
    size_t k = j;
    while (k < bytes.size()) {
      const auto b0 = static_cast<unsigned char>(bytes[k]);
      size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
      if (k + len <= bytes.size() && IsValidUTF8(bytes.substr(k, len))) break;
      // Going on by single bytes finds a valid sequence right behind a bad byte: in E9 41 only E9
      // goes through the code page.
      ++k;
    }
    if (k > j) {
      std::u16string part = CodePageToWide(bytes.substr(j, k - j), codePage);
      // When the code page gives nothing, each byte becomes one U+FFFD, so the loss stays visible.
      out += part.empty() ? std::u16string(k - j, u'\uFFFD') : part;
    }
    i = k;
  }
  return out;
}

}  // namespace qym
