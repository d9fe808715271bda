// The hand-over of a request from a second start of the program to the
// running instance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"

namespace qym {

// Request kinds, the dwData of the WM_COPYDATA hand-over.
enum class THandOverKind : unsigned {
  Import = 1,      // "-import="
  Open = 2,        // "-open="
  AddRun = 3,      // "-addrun="
  AddFolder = 4,   // "-addfolder="
  EmbedFile = 5,   // "-embfile="
  ExecPhrase = 6,  // "-execphrase="
};

struct THandOverRequest {
  THandOverKind kind;
  std::u16string text;  // the argument after the "=", as typed
};

// The option text of a kind, e.g. u"-open=".
const char16_t* HandOverOption(THandOverKind kind);

// Walks the arguments (without the program name) and returns the first one
// that starts, regardless of case, with a request option. The walk stops at
// that argument; an empty rest gives no request.
std::optional<THandOverRequest> FindHandOverRequest(const std::vector<std::u16string>& args);

// The bytes sent for a request text: UTF-8 (ASCII stays byte for byte) with
// a terminating zero, as the receiving side expects.
std::string EncodeHandOverText(std::u16string_view text);

// Turns received bytes back into text: valid UTF-8 sequences as UTF-8, any
// other byte through the system code page `codePage`. A terminating zero and
// anything after it are dropped.
std::u16string DecodeHandOverText(std::string_view bytes, unsigned codePage);

}  // namespace qym
