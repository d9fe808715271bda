// Which of the user's key presses are quiet: presses that cannot make the
// program do anything, so that the gate (key_gate.h) need not close behind
// them until the program has handled them.
//
// The program acts on a typed character only where it may end an autotext
// (the last character of one, a character from which a longer one is
// completed, a character an autotext's boundary accepts after it), steer
// an open menu at the caret, or edit its copy of the typed text by a key
// that types no character. The program computes the characters of the
// first kind from its autotexts and settings and gives them to the hook
// (`ActingChars`); every other printable character it only notes.
//
// A quiet press passes the gate as soon as the keys before it have, and
// holds up none behind it. It matters under Wine on an X input method: a
// letter composed of a dead key and a vowel reaches the hook with no name
// and the target reads it from its input method's last composition, and a
// key's AltGr level from the last X event the target read; a key held up
// in the gate and sent again later may come out as a later composition or
// at a later level. With the keys before such a letter quiet (the dead key,
// the letters of a word) nothing holds it up.
//
// A press is quiet when the program hears of it and does not hold it back,
// no menu at the caret takes keys, it is no shortcut (AltGr is none), and
// - it types printable characters none of which may act, and follows no
//   dead key (the composition the target makes of the two is unknown
//   here), or
// - it is a dead key (it types nothing until the next key) that follows
//   no other dead key, or
// - it is an OEM-specific key that types nothing (Wine's AltGr comes as
//   such a key);
// and no OEM-specific key is held down with it (the level it types at is
// then unknown here). Until the program has given its characters no press
// is quiet.
//
// Portable: no Windows types, nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dead_key_composer.h"

namespace qym::hook {

// The characters that may make the program act, one bit each: bit c % 8 of
// byte c / 8 (the program's form of them, `kHookActingCharsBytes` bytes).
class ActingChars {
 public:
  static constexpr std::size_t kBytes = 0x10000 / 8;

  // From the program's bytes; false (and nothing set) when they are not as
  // many as the set has.
  bool Assign(const std::uint8_t* bytes, std::size_t size);
  bool Has(char16_t c) const { return (bytes_[c >> 3] >> (c & 7)) & 1; }

 private:
  std::uint8_t bytes_[kBytes] = {};
};

// Virtual keys the system leaves to the keyboard's maker.
bool IsOemSpecificKey(std::uint8_t vk);

// What the keyboard procedure knows of a press of the user's.
struct PressFacts {
  bool reported = false;   // the program hears of it, and it is not held back
  bool shortcut = false;   // with Ctrl, Alt or Win, other than as AltGr
  bool menuKeys = false;   // a menu at the caret takes keys
  bool translated = false; // `chars` is what the layout made of it
  KeyChars chars;
  bool afterDeadKey = false;  // a dead key was typed before it and not yet composed
  bool oemSpecific = false;   // its virtual key is an OEM-specific one
  bool levelUnknown = false;  // another OEM-specific key is held down
};

// Whether the press is quiet; `acting` none until the program gave its
// characters.
bool IsQuietPress(const PressFacts& press, const ActingChars* acting);

}  // namespace qym::hook
