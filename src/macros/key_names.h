// The keys of key macros: the 59 key names, the characters Caps Lock does
// not change, and `SimRec`, one key of a key macro with the keys held
// inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/text_convert.h"

namespace qym::macros {

// A key name and the set-1 scan code it presses (0: no key). Keys of the
// navigation block carry the 0xE0 prefix of extended keys, so that they are
// never taken for the numeric keypad keys of the same code.
struct TKeyName {
  const char16_t* Name;
  uint16_t ScanCode;
};

inline constexpr int kKeyNameCount = 59;
const TKeyName& KeyNameTable(int index);

// The scan code of a key name, compared after upper-casing; nothing when the
// name is not in the table.
std::optional<uint16_t> LookupKeyName(std::u16string_view name);

// `IsCapsNeutralChar`: one of the 49 characters whose case Caps Lock does
// not change.
bool IsCapsNeutralChar(char16_t c);

// Highest repetition count of one key record; larger counts are cut to it.
inline constexpr int32_t kMaxKeyCount = 100000;

struct SimRec {
  uint16_t Key = 0;     // set-1 scan code held during playback; 0: none
  std::u16string Chars;     // typed while the key is held ("-chars")
  int32_t Count = 1;    // repetitions ("-count")
  std::unique_ptr<SimRec> Next;  // the record played while this key is held

  SimRec() = default;
  SimRec(const SimRec&) = delete;
  SimRec& operator=(const SimRec&) = delete;
  ~SimRec();
};

// `ParseSimKey`: fills the key, characters and count of `rec` from a key
// macro's text: the key name, a blank and the options. The nested record
// is left as it is.
void ParseSimKey(std::u16string_view text, SimRec& rec);

// `FreeSimRec`: frees a record and the records nested in it, innermost
// first, without deep recursion.
void FreeSimRec(std::unique_ptr<SimRec>& rec);

}  // namespace qym::macros
