/*
 * Answers from the mode, execute key and arrow flag set beforehand through Open, SetExecKey and
 * ArrowUsed, and changes none of them.
 */
#include "popup_keys.h"

namespace qym::hook {
namespace {

constexpr std::uint8_t kVkReturn = 0x0D, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

}  // namespace

bool PopupKeys::Captures(std::uint8_t vk, Modifiers mods) const {
  if (mode_ == Mode::kClosed) return false;
  // Shift does not count here, so Shift+Down is taken just as Down is.
  const bool plain = !mods.ctrl && !mods.alt && !mods.win;
  switch (vk) {
    case kVkUp:
    case kVkDown:
      return plain && (mode_ == Mode::kAll || mode_ == Mode::kUpDown);
    case kVkLeft:
    case kVkRight:
      return plain && (mode_ == Mode::kAll || mode_ == Mode::kLeftRight);
    default:
      break;
  }
  // 0 means no execute key. With 0x20D the low byte 0x0D matches Enter, and Shift alone must be
  // held.
  if (execKey_ && vk == (execKey_ & 0xFF)) {
    // The execute key with exactly its own modifiers.
    const bool exact = mods.shift == ((execKey_ & 0x200) != 0) && mods.ctrl == ((execKey_ & 0x400) != 0) &&
                       mods.alt == ((execKey_ & 0x800) != 0) && mods.win == ((execKey_ & 0x1000) != 0);
    if (exact) return true;
  }
  return vk == kVkReturn && arrowUsed_ && plain;
}

}  // namespace qym::hook
