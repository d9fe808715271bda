// What the editing keys do to a typed-text buffer: the caret moves, the
// selection grows and shrinks, Backspace and Delete take characters away,
// and keys that move the caret where the buffer cannot follow (a word, a
// line or a page away) empty it, so that no autotext is ever matched
// against text that is no longer before the caret in the target.
#pragma once

#include <cstdint>

#include "app/typed_buffers.h"

namespace qym {

// Virtual keys of the editing keys.
enum TEditKey : uint8_t {
  ekBack = 0x08,
  ekPageUp = 0x21,
  ekPageDown = 0x22,
  ekEnd = 0x23,
  ekHome = 0x24,
  ekLeft = 0x25,
  ekUp = 0x26,
  ekRight = 0x27,
  ekDown = 0x28,
  ekDelete = 0x2E,
  ekA = 0x41,
  ekV = 0x56,
  ekX = 0x58,
  ekZ = 0x5A,
  // A character the system composed without saying which (an input
  // method's letter).
  ekNoName = 0xFC,
};

// What else the key asks for besides the change of the buffer.
struct TBufferKeyEffect {
  // `TakeBackCheck` runs (with `afterBackspace` for a plain Backspace).
  bool takeBack = false;
  bool afterBackspace = false;
  // The buffer was emptied: its auto-learn sentence ends without commit.
  bool emptied = false;
  // Ctrl+V: the clipboard's text goes into the buffer ("WatchClipboard").
  bool paste = false;
};

// The character a key takes away: a plain Backspace the one before the
// caret, a plain Delete the one after it, when there is no selection.
enum class TDeletedSide { kNone, kBefore, kAfter };
TDeletedSide DeletedSide(const AutoWordRec& buffer, uint8_t key, uint8_t modifiers);

// Carries the key with the modifier state (`macros::mbShift`, `mbAlt`,
// `mbCtrl`) out on the buffer and leaves it normalised; `fromChar`: the key
// came with a character. Alt held leaves the buffer alone.
TBufferKeyEffect ApplyBufferKey(AutoWordRec& buffer, uint8_t key, uint8_t modifiers, bool fromChar);

}  // namespace qym
