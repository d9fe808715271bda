// The scrambling of stored and sent values (proxy and server passwords,
// values of phrase files of older versions): the bytes XOR a cycling key,
// optionally wrapped in Base64 and UTF-8. Every caller passes kScrambleKey.
#pragma once

#include <string>
#include <string_view>

#include "base/text_convert.h"

namespace qym {

inline constexpr std::string_view kScrambleKey = "#51Kwprt]fazqmlc+8";

// max(DL, KL) scrambled bytes, the decimal digits of the data length DL
// and one byte holding the number of those digits. Empty when the data or
// the key is empty.
std::string ScrambleText(std::string_view data, std::string_view key);

// The data back from ScrambleText's form. The length trailer is checked:
// one that is not a count of decimal digits within the text, or a length
// larger than the scrambled bytes before it, gives an empty result.
std::string UnscrambleText(std::string_view scrambled, std::string_view key);

std::string ScrambleToBase64(std::string_view data, std::string_view key);
// UnscrambleText of the Base64-decoded text; text that is not Base64
// gives an empty result.
std::string UnscrambleBase64(std::string_view text, std::string_view key);

// buffer[i] ^= key[(offset + i + 1) mod KL] for i < count.
void XorWithKey(char* buffer, size_t count, size_t offset, std::string_view key);

// Values of phrase files 5.1.0 to 6.0.55: Base64, XorWithKey from offset
// 0, then UTF-8. Raises EBase64Error for text that is not Base64.
std::u16string DecodeScrambledUtf8(std::string_view text, std::string_view key);

}  // namespace qym
