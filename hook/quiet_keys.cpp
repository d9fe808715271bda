/*
 * Sorts presses into quiet ones and ones the gate must wait for, refusing whenever a fact is
 * missing or unclear.
 */
#include "quiet_keys.h"

namespace qym::hook {

bool ActingChars::Assign(const std::uint8_t* bytes, std::size_t size) {
  // Checked before the first byte is copied, so a refused call leaves the earlier set whole.
  if (!bytes || size != kBytes) return false;
  for (std::size_t i = 0; i < kBytes; ++i) bytes_[i] = bytes[i];
  return true;
}

bool IsOemSpecificKey(std::uint8_t vk) {
  return (vk >= 0x92 && vk <= 0x96) || vk == 0xE1 || vk == 0xE3 || vk == 0xE4 || vk == 0xE6 ||
         (vk >= 0xE9 && vk <= 0xF5);
}

bool IsQuietPress(const PressFacts& press, const ActingChars* acting) {
  if (!acting || !press.reported || press.shortcut || press.menuKeys || !press.translated || press.levelUnknown)
    return false;
  const KeyChars& chars = press.chars;
  // A dead key types nothing by itself; after another one, the two may
  // type both accents.
  if (chars.count < 0) return !press.afterDeadKey;
  // A key that types nothing may still be an editing key, so only the OEM-specific ones pass.
  if (chars.count == 0) return press.oemSpecific;
  if (press.afterDeadKey) return false;
  for (int i = 0; i < chars.count && i < 4; ++i) {
    const char16_t c = chars.chars[i];
    // Control characters, DEL and surrogate halves never count as printable.
    const bool printable = c >= 0x20 && c != 0x7F && (c < 0xD800 || c > 0xDFFF);
    if (!printable || acting->Has(c)) return false;
  }
  return true;
}

}  // namespace qym::hook
