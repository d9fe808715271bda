// Base64 in its MIME form: the standard alphabet, "=" filling the last
// group and a CR LF after every 76 output characters. Used for the values
// of phrase files and for the scrambled settings values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qym {

// Raised for text that is not Base64.
class EBase64Error : public Error {
 public:
  using Error::Error;
};

std::string EncodeBase64(std::string_view bytes);

// Decodes Base64, skipping line breaks and blanks. A missing "=" filling is
// accepted; a character outside the alphabet, "=" before the end or a
// group of a single character raise EBase64Error.
std::string DecodeBase64(std::string_view text);

// As DecodeBase64, but answers false instead of raising.
bool TryDecodeBase64(std::string_view text, std::string& bytes);

// The quick way for a value that is plain ASCII text: decodes `text` into
// `out`, one unit per byte, when it is whole groups of four characters (the
// last may be filled with "=" or cut short) and every decoded byte is below
// 0x80. `out` has room for Base64AsciiRoom(text.size()) units (the decoder
// writes whole blocks). Answers the units decoded, or kNotAscii64 for
// anything else (line breaks, bad characters, other bytes), leaving `out`
// unspecified; TryDecodeBase64 then decides.
inline constexpr size_t kNotAscii64 = size_t(-1);
constexpr size_t Base64AsciiRoom(size_t textSize) { return textSize / 4 * 3 + 32; }

namespace detail {
// Decodes the whole blocks of data characters from `in` on into bytes at
// `out`, moving both past them, and stops before the first block holding
// anything else or too near `end`. Writes up to kBase64BlockSlack bytes
// past the last block's bytes.
using TBase64Blocks = void (*)(const unsigned char*& in, const unsigned char* end, char*& out);
inline constexpr size_t kBase64BlockSlack = 8;
// TryDecodeBase64 with the block decoder `blocks` (nullptr: group by
// group); every one gives the same answers.
bool TryDecodeBase64Using(TBase64Blocks blocks, std::string_view text, std::string& bytes);
// nullptr first, then every block decoder this processor can run (for
// tests).
std::vector<TBase64Blocks> Base64BlockDecoders();

// The decoder DecodeBase64AsciiTo uses where the processor has no vector
// instructions for it; the same answers.
size_t DecodeBase64AsciiPortable(std::string_view text, char16_t* out);
// Every decoder DecodeBase64AsciiTo may use on this processor, the portable
// one first (for tests).
std::vector<size_t (*)(std::string_view, char16_t*)> Base64AsciiDecoders();
}  // namespace detail
size_t DecodeBase64AsciiTo(std::string_view text, char16_t* out);

}  // namespace qym
