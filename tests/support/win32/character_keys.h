// Characters beyond the X keyboard map put on keys of their own, so that
// xdotool types them as it types any key of the map.
#pragma once

#include <string>
#include <vector>

#include "support/win32/win32_support.h"

namespace qym::test {

// While it lives, each of `chars` that no key of the X display types gets a
// spare keycode of its own (xmodmap); it waits, pumping with `pump`, until
// Wine has read the new keys (each character then has a virtual key) and
// empties the keycodes again when it ends.
//
// Without it xdotool maps such a character onto a spare keycode just before
// pressing it and empties the keycode right after. Wine reads the keymap
// when it handles the mapping's notice, which on a busy machine comes once
// the keycode is empty again: the key types nothing. A character on a key
// of its own is pressed without any mapping.
//
// Wine gives a new key a virtual key of its own only while it has unused
// ones left, a handful: put on keys only the characters a test types.
class CharacterKeys {
 public:
  explicit CharacterKeys(const std::wstring& chars, const TPumpUntil& pump = PumpUntil);
  ~CharacterKeys();
  CharacterKeys(const CharacterKeys&) = delete;
  CharacterKeys& operator=(const CharacterKeys&) = delete;

  // Empty once every character has a key Wine knows; else what went wrong.
  const std::string& Problem() const { return problem_; }

 private:
  std::vector<int> keycodes_;
  std::string problem_;
};

}  // namespace qym::test
