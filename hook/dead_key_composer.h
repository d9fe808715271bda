// Dead keys: the character that a layout's dead key and the key after it
// type together. The hook library translates keys on its own thread while
// the target program translates the same keys on its thread; it therefore
// composes dead keys itself instead of relying on the layout's dead-key
// state, which belongs to the target. Portable: no Windows types.
#pragma once

namespace qym::hook {

// What the keyboard layout made of one key press.
struct KeyChars {
  int count = 0;           // characters in `chars`; -1 for a dead key
  char16_t chars[4] = {};  // the characters, or the dead key's accent
};

// An accent that the layout names but that has no character of its own
// (the layout's text could not be converted); it types nothing.
inline constexpr char16_t kUnknownAccent = 0xFFFD;

// The combining mark of a dead key's accent as layouts report it ("´", "`",
// "^", "~", "¨", "°", "¸", "ˇ"...); 0 when the accent is not known.
char16_t AccentMark(char16_t accent);

// The letter that `base` with `accent` composes to; 0 when they do not
// compose.
char16_t ComposeAccent(char16_t accent, char16_t base);

// Whether `letter` is a base letter carrying `accent` ("é" carries "´").
bool CarriesAccent(char16_t letter, char16_t accent);

// What X's input method types for a dead key's accent and the next key's
// character: the composed letter, or for the blank the accent's own
// character of the typewriter's ("'" for the acute); 0 when not known.
char16_t ComposeAsX(char16_t accent, char16_t base);

// A dead key whose press came to no hook (X's input method took it in):
// its press lies somewhere between the user's key event before its release
// and that release (or the letter composed with it, when that came first).
// What a modifier (Shift, X's AltGr) did in that span tells whether the
// dead key was pressed with it.
struct ModifierSpan {
  bool downAtStart = false;  // down at the key event before
  bool pressed = false;      // pressed in the span
  bool released = false;     // let go of in the span
  bool downAtEnd = false;    // down at the end of the span

  // The span that begins now.
  static ModifierSpan From(bool down) { return ModifierSpan{down, false, false, down}; }
  void Went(bool down) {
    (down ? pressed : released) = true;
    downAtEnd = down;
  }
};

// Whether the dead key was pressed with the modifier of `span`: a modifier
// pressed in the span was pressed for it, unless it is still down for a
// letter typed with it after (`letterWith`: the dead key may have been
// pressed before it, rolling over into the letter); one down before and
// let go of in the span without a press was let go of before it.
enum class PressedWith : unsigned char { kNo, kYes, kUnknown };
PressedWith DeadKeyPressedWith(const ModifierSpan& span, bool letterWith);

// Turns the layout's results of the keys typed, in order, into the
// characters they type.
class DeadKeyComposer {
 public:
  // Most characters one key can type: the layout's four, after an accent.
  static constexpr int kMaxOut = 5;

  // The characters typed by a key the layout translated as `key`; writes
  // them to `out` and returns their number. A dead key types nothing until
  // the next key; a key without characters leaves a pending dead key alone.
  int Feed(const KeyChars& key, char16_t out[kMaxOut]);

  bool Pending() const { return accent_ != 0; }
  char16_t PendingAccent() const { return accent_; }
  void Reset() { accent_ = 0; }

 private:
  char16_t accent_ = 0;
};

}  // namespace qym::hook
