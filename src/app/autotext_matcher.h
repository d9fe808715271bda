// The autotext matcher: which phrases and folders the text just typed asks
// for. The suffixes of the typed text, longest first, are looked up in the
// main phrase file's autotext index, then once more the suffixes of the
// text before its last character (an autotext followed by one more
// character); each hit must pass its item's boundary rules, application
// filter and letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_log.h"
#include "app/autotext_port.h"
#include "macros/keyboard_output.h"

namespace qym {

class TQymData;

struct TMatcherSettings {
  // "MaxAutotextLength" ("Hidden"): the longest suffix looked up.
  int MaxAutotextLength = 48;
  // "MinRefineLength" ("Expert"): from this suffix length on, longer
  // autotexts of items completed from a prefix are offered.
  int MinRefineLength = 3;

  // "GlobalPrefix" ("Expert"): a suffix counts only after this character.
  const std::u16string& GlobalPrefix() const { return globalPrefix_; }
  // Only one character can ever stand before a suffix: a longer text is cut
  // to its first character.
  void SetGlobalPrefix(std::u16string_view value) { globalPrefix_ = value.substr(0, 1); }

 private:
  std::u16string globalPrefix_;
};

// `GetCharsBeforeText`, `GetCharsAfterText`: the default boundary sets
// ("CharsBefore", "CharsAfter") in their stored form, NUL, tab, LF and CR
// written as "#0", "#9", "#10" and "#13".
std::u16string GetCharsBeforeText();
std::u16string GetCharsAfterText();

class TAutotextMatcher {
 public:
  TAutotextMatcher(macros::IClock& clock, TMainLog& log) : clock_(clock), log_(log) {}

  void SetSource(const IAutotextSource* source) { source_ = source; }
  const IAutotextSource* Source() const { return source_; }
  TMatcherSettings& Settings() { return settings_; }
  const TMatcherSettings& Settings() const { return settings_; }

  // `FindAutotextMatches`: fills `list` (emptied first) with the matching
  // items, each once, in the order of the passes; `usedPrefix` tells
  // whether "GlobalPrefix" was in force. `triggerChar` takes no part.
  void FindAutotextMatches(std::vector<TQymData*>& list, std::u16string_view text, std::u16string_view appName,
                           char16_t triggerChar, bool& usedPrefix);

 private:
  // One look-up and the filtering of its entries.
  void Collect(std::vector<TQymData*>& list, std::u16string_view suffix, bool withLonger, bool lengthTest,
               char16_t before, char16_t after, std::u16string_view appName);

  macros::IClock& clock_;
  TMainLog& log_;
  const IAutotextSource* source_ = nullptr;
  TMatcherSettings settings_;
  std::vector<const TStringData*> entries_;  // reused by every look-up
};

}  // namespace qym
