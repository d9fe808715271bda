// Completion in a combo box: the edit part completes the typed text with
// the first item it starts, and the list styles select an item by the
// letters typed within 1250 ms of each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qym {

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// True for the styles with an edit part.
inline bool HasEditPart(TComboBoxStyle style) { return style == csDropDown || style == csSimple; }

// What completion needs of a combo box (the window on Win32, a fake in
// tests). Text positions are in UTF-16 characters.
class IComboView {
 public:
  virtual ~IComboView() = default;
  virtual TComboBoxStyle Style() = 0;
  // The first item after `after` (-1: from the first) that starts with the
  // text without regard to case, wrapping round; -1 when none.
  virtual int FindPrefix(int after, std::u16string_view text) = 0;
  // The item equal to the text without regard to case; -1 when none.
  virtual int FindExact(std::u16string_view text) = 0;
  virtual std::u16string Item(int index) = 0;
  virtual int ItemIndex() = 0;
  virtual void SetItemIndex(int index) = 0;
  virtual std::u16string Text() = 0;
  virtual void SetText(std::u16string_view text) = 0;
  virtual int SelStart() = 0;
  virtual int SelLength() = 0;
  virtual void SetSel(int start, int length) = 0;
  virtual bool DroppedDown() = 0;
  virtual void SetDroppedDown(bool value) = 0;
  // The user picked another item: the click, then the select notice.
  virtual void SelectionChanged() = 0;
};

// Milliseconds of the system's tick count.
class ITickClock {
 public:
  virtual ~ITickClock() = default;
  virtual uint32_t TickCount() = 0;
};
ITickClock& SystemTickClock();

class TComboCompletion {
 public:
  // The search window of the list styles.
  static constexpr uint32_t kSearchWindowMs = 1250;

  TComboCompletion(IComboView& view, ITickClock& clock) : view_(view), clock_(&clock) {}
  void SetClock(ITickClock& clock) { clock_ = &clock; }

  bool AutoComplete = true;
  bool AutoDropDown = false;
  bool AutoCloseUp = false;

  // A character typed into the edit part (csDropDown, csSimple only); the
  // character to pass on, 0 when the completion took it. `uniqueOnly`:
  // complete only when one item matches; `keepCase`: the typed letters keep
  // the user's case.
  char16_t EditKeyPress(char16_t c, bool uniqueOnly = false, bool keepCase = true);
  // A character typed into a list style; the character to pass on.
  char16_t ListKeyPress(char16_t c);
  // Selects the first item the text starts and, with an edit part,
  // completes the text with the rest of the item, selected; false when no
  // item matches.
  bool MatchItem(std::u16string_view text, bool uniqueOnly, bool keepCase);

  const std::u16string& SearchText() const { return searchText_; }

 private:
  IComboView& view_;
  ITickClock* clock_;
  std::u16string searchText_;
  uint32_t lastSearchTime_ = 0;
};

}  // namespace qym
