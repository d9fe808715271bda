/*
 * Builds the set in two stages. The visit over the autotexts puts boundary characters straight
 * into the result and key characters, lowered, into a second set, which is then spread to every
 * letter case. Whenever the answer is uncertain (no source, a failed visit, an unknown mode) the
 * result is all characters, which costs waiting but misses nothing.
 */
#include "app/acting_chars.h"

#include <string_view>

#include "services/key_case.h"
#include "store/store_environment.h"
#include "store/trigger_items.h"

namespace qym {

TActingChars ComputeActingChars(const IAutotextSource* source, const TMatcherSettings& settings) {
  TActingChars acting;
  if (!source) {
    acting.AddAll();
    return acting;
  }
  // The lowered characters that end a match: every character whose lowered
  // form is one of them acts.
  TActingChars lowered;
  bool anyLowered = false;
  auto addKeyChar = [&](char16_t c) {
    lowered.Add(KeyCharLower(c));
    anyLowered = true;
  };
  auto addAll = [&](std::u16string_view chars) {
    for (char16_t c : chars) acting.Add(c);
  };
  bool all = false;
  // An index into the key, counted from 0: a minimum of 3 gives 2, so "hello" adds l, l and o.
  const size_t refineFrom = size_t(settings.MinRefineLength > 1 ? settings.MinRefineLength - 1 : 0);
  const bool visited = source->VisitAutotexts([&](const TStringData& entry) {
    const std::u16string_view key = entry.Key;
    if (all || key.empty()) return;
    // Added before the item is looked up, so an entry without one still counts.
    addKeyChar(key.back());
    const TQymData* item = EntryItem(entry);
    if (!item) return;
    switch (item->AutoModeRight()) {
      case bmNothing:
        return;
      case bmPrefix:
        for (size_t i = refineFrom; i < key.size(); ++i) addKeyChar(key[i]);
        return;
      case bmDefault:
        addAll(StoreValues().CharsAfter.str());
        return;
      case bmCustom:
        addAll(item->RightChars());
        return;
      case bmLetters: case bmDigits: case bmLineBreak: case bmTab: case bmBlank: case bmPeriod: case bmComma:
        addAll(item->GetRightChars());
        return;
      default:  // any character after it, or a mode that accepts any
        all = true;
        return;
    }
  });
  if (!visited || all) {
    acting.AddAll();
    return acting;
  }
  // Tests all 65536 code units, so a stored "a" brings in "A" too.
  if (anyLowered)
    for (uint32_t c = 0; c <= 0xFFFF; ++c)
      if (lowered.Has(KeyCharLower(char16_t(c)))) acting.Add(char16_t(c));
  return acting;
}

}  // namespace qym
