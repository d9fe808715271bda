/*
 * XORs bytes with a repeating key, which both scrambles and restores them. ScrambleText fills
 * short data up to the key's length and appends a trailer, from which UnscrambleText learns how
 * many bytes are data. XorWithKey keeps the length and starts at the key's second byte, so the two
 * forms are not interchangeable.
 */
#include "services/scramble.h"

#include <algorithm>

#include "services/base64.h"

namespace qym {

std::string ScrambleText(std::string_view data, std::string_view key) {
  if (data.empty() || key.empty()) return {};
  const size_t dl = data.size(), kl = key.size();
  // Bytes past the data are filler made from the key and data[0]: 3 data bytes and a 5-byte key
  // give 5 bytes, then "3", then a byte of value 1, 7 in all.
  std::string out(std::max(dl, kl), '\0');
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = k < dl ? static_cast<char>(key[k % kl] ^ data[k]) : static_cast<char>(key[k] ^ data[0]);
  const std::string digits = std::to_string(dl);
  out += digits;
  out += static_cast<char>(digits.size());
  return out;
}

std::string UnscrambleText(std::string_view s, std::string_view key) {
  if (s.empty() || key.empty()) return {};
  const size_t digitCount = static_cast<unsigned char>(s.back());
  // The trailer must fit before the count byte and be all digits.
  if (digitCount == 0 || digitCount > s.size() - 1 || digitCount > 18) return {};
  const size_t scrambledBytes = s.size() - 1 - digitCount;
  size_t dl = 0;
  for (char c : s.substr(scrambledBytes, digitCount)) {
    if (c < '0' || c > '9') return {};
    dl = dl * 10 + static_cast<size_t>(c - '0');
  }
  if (dl == 0 || dl > scrambledBytes) return {};
  std::string out(dl, '\0');
  for (size_t k = 0; k < dl; ++k) out[k] = static_cast<char>(s[k] ^ key[k % key.size()]);
  return out;
}

std::string ScrambleToBase64(std::string_view data, std::string_view key) {
  return EncodeBase64(ScrambleText(data, key));
}

std::string UnscrambleBase64(std::string_view text, std::string_view key) {
  std::string bytes;
  if (!TryDecodeBase64(text, bytes)) return {};
  return UnscrambleText(bytes, key);
}

// Passing the count of bytes already handled as offset lets a longer text be worked through in
// pieces.
void XorWithKey(char* buffer, size_t count, size_t offset, std::string_view key) {
  if (key.empty()) return;
  for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(buffer[i] ^ key[(offset + i + 1) % key.size()]);
}

std::u16string DecodeScrambledUtf8(std::string_view text, std::string_view key) {
  if (text.empty()) return {};
  std::string bytes = DecodeBase64(text);
  XorWithKey(bytes.data(), bytes.size(), 0, key);
  return UTF8ToWideString(bytes);
}

}  // namespace qym
