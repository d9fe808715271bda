/*
 * Looks up list items by the characters typed and writes the match back through view_. The two key
 * handlers only decide what to search for: the edit one takes the text before the selection, the
 * list one takes searchText_, which lives between calls. Both hand it to MatchItem and return 0
 * when it matched, so that the caller passes nothing on.
 */
#include "controls/unicode/combo_completion.h"

#include <algorithm>

#include "base/base_errors.h"

namespace qym {

bool TComboCompletion::MatchItem(std::u16string_view text, bool uniqueOnly, bool keepCase) {
  int index = view_.FindPrefix(-1, text);
  // The search wraps round, so a lone match is found again at its own index; another index means
  // that a second item matches.
  if (index >= 0 && uniqueOnly && view_.FindPrefix(index, text) != index) index = -1;
  if (index < 0) return false;
  const TComboBoxStyle style = view_.Style();
  const std::u16string item = view_.Item(index);
  // Must be read before the calls below alter the text and the index.
  const bool changed = style == csDropDown ? view_.Text() != item : index != view_.ItemIndex();
  if (AutoCloseUp && view_.FindExact(text) >= 0) view_.SetDroppedDown(false);
  view_.SetItemIndex(index);
  if (HasEditPart(style)) {
    std::u16string completed =
        keepCase ? std::u16string(text) + item.substr(std::min(text.size(), item.size())) : item;
    const int typed = int(text.size());
    view_.SetText(completed);
    // With keepCase, "ap" typed for the item "Apple" gives "apple" with start 2 and length 3, so
    // the next character types over "ple".
    view_.SetSel(typed, int(completed.size()) - typed);
  }
  if (changed) view_.SelectionChanged();
  return true;
}

char16_t TComboCompletion::EditKeyPress(char16_t c, bool uniqueOnly, bool keepCase) {
  if (!HasEditPart(view_.Style()))
    throw EUniInternalError(
        "Internal Error: UniCombo_AutoCompleteKeyPress is only for csSimple and csDropDown style combo boxes.");
  if (!AutoComplete || c == 8 || c == 27) return c;
  if (c == 9) {
    if (AutoDropDown && view_.DroppedDown()) view_.SetDroppedDown(false);
    return c;
  }
  if (AutoDropDown && !view_.DroppedDown()) {
    // Dropping the list down selects the whole text: the user's text and
    // selection come back.
    const std::u16string text = view_.Text();
    const int start = view_.SelStart(), length = view_.SelLength();
    view_.SetDroppedDown(true);
    view_.SetText(text);
    view_.SetSel(start, length);
  }
  const std::u16string text = view_.Text();
  const int start = view_.SelStart();
  // Only a selection that reaches the end of the text is a completion to
  // type over.
  if (start + view_.SelLength() != int(text.size())) return c;
  // With "apple" shown and "ple" selected, typing "r" searches for "apr".
  const std::u16string typed = text.substr(0, size_t(start)) + c;
  return MatchItem(typed, uniqueOnly, keepCase) ? 0 : c;
}

char16_t TComboCompletion::ListKeyPress(char16_t c) {
  if (!AutoComplete) return c;
  switch (c) {
    case 8:
      if (!searchText_.empty()) searchText_.pop_back();
      return c;
    case 9:
      if (AutoDropDown && view_.DroppedDown()) view_.SetDroppedDown(false);
      return c;
    case 27:
      return c;
    default:
      break;
  }
  if (AutoDropDown && !view_.DroppedDown()) view_.SetDroppedDown(true);
  const uint32_t now = clock_->TickCount();
  // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x100 is 512 ms.
  if (uint32_t(now - lastSearchTime_) >= kSearchWindowMs) searchText_.clear();
  lastSearchTime_ = now;
  // A character that matches nothing is not kept, though it has already restarted the window.
  if (!MatchItem(searchText_ + c, false, true)) return c;
  searchText_ += c;
  return 0;
}

}  // namespace qym
