// How much of the typed text before the caret a phrase output deletes: the
// autotext the user typed (with the global prefix and a trigger character
// that reached the target), and whether the user typed its start in upper
// case, which the output then follows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qym {

// The item whose autotext was typed, as the removal sees it.
struct TRemovalItem {
  std::u16string_view Autotext;  // alternatives separated by "|"
  bool Replace = true;           // the typed autotext is deleted
  bool RemChar = false;          // the trigger character is not typed again
  bool PrefixCompletion = false; // right boundary mode 11: completes a typed prefix
};

struct TRemovalSettings {
  bool BlockEnter = false;       // Enter and Tab never reached the target
  bool GlobalPrefix = false;     // a prefix character stands before every autotext
  int MinRefineLength = 3;
};

// The match state the removal reads and changes: `MatchedText` loses a
// trailing trigger character, `MatchTriggerChar` keeps only the character
// to type again after the phrase, `MatchLeadingKey` receives an Enter or
// Tab to type before it.
struct TMatchState {
  std::u16string MatchedText;
  std::u16string MatchTriggerChar;
  std::u16string MatchLeadingKey;
};

struct TRemoval {
  int32_t Count = 0;
  bool CapitalizeFirst = false;  // the user typed the first letter in upper case
  bool UpperCase = false;        // ... and the second too
};

// `CalcCharsToRemove` for the typed item. When several alternatives or
// prefix lengths fit, the longest wins, so no typed character stays behind.
TRemoval CalcCharsToRemove(const TRemovalItem& item, const TRemovalSettings& settings, TMatchState& match);

}  // namespace qym
