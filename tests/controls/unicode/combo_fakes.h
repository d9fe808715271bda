// A combo box as completion sees it, kept in memory, with a clock the
// tests move; it answers as the system's combo box does (prefix search
// without regard to case, wrapping round; selecting an item with an edit
// part puts its text there, all selected).
#pragma once

#include <string>
#include <vector>

#include "base/wide_case.h"
#include "controls/unicode/combo_completion.h"

namespace qym::test {

class FakeClock : public ITickClock {
 public:
  uint32_t now = 0;
  uint32_t TickCount() override { return now; }
};

class FakeCombo : public IComboView {
 public:
  FakeCombo(TComboBoxStyle style, std::vector<std::u16string> items) : style_(style), items_(std::move(items)) {}

  TComboBoxStyle Style() override { return style_; }
  int FindPrefix(int after, std::u16string_view text) override {
    const int n = int(items_.size());
    for (int k = 1; k <= n; ++k) {
      const int i = ((after < 0 ? -1 : after) + k) % n;
      const std::u16string& item = items_[size_t(i)];
      if (item.size() >= text.size() && WideSameText(item.substr(0, text.size()), text)) return i;
    }
    return -1;
  }
  int FindExact(std::u16string_view text) override {
    for (size_t i = 0; i < items_.size(); ++i)
      if (WideSameText(items_[i], text)) return int(i);
    return -1;
  }
  std::u16string Item(int index) override { return items_.at(size_t(index)); }
  int ItemIndex() override { return itemIndex; }
  void SetItemIndex(int index) override {
    itemIndex = index;
    if (HasEditPart(style_)) {
      text = index >= 0 ? items_[size_t(index)] : u"";
      selStart = 0;
      selLength = int(text.size());
    }
  }
  std::u16string Text() override { return HasEditPart(style_) ? text : (itemIndex >= 0 ? Item(itemIndex) : u""); }
  void SetText(std::u16string_view value) override {
    text = value;
    selStart = int(text.size());
    selLength = 0;
  }
  int SelStart() override { return selStart; }
  int SelLength() override { return selLength; }
  void SetSel(int start, int length) override {
    selStart = start;
    selLength = length;
  }
  bool DroppedDown() override { return dropped; }
  void SetDroppedDown(bool value) override {
    dropped = value;
    // Dropping the list down selects the whole text, as the system does.
    if (value && HasEditPart(style_)) {
      selStart = 0;
      selLength = int(text.size());
    }
  }
  void SelectionChanged() override { ++selectionNotices; }

  // What the edit part does with a character nobody took.
  void TypeIntoEdit(char16_t c) {
    if (c == 8) {
      if (selLength > 0) {
        text.erase(size_t(selStart), size_t(selLength));
      } else if (selStart > 0) {
        text.erase(size_t(--selStart), 1);
      }
    } else {
      text.replace(size_t(selStart), size_t(selLength), 1, c);
      ++selStart;
    }
    selLength = 0;
  }

  std::u16string text;
  int selStart = 0, selLength = 0, itemIndex = -1, selectionNotices = 0;
  bool dropped = false;

 private:
  TComboBoxStyle style_;
  std::vector<std::u16string> items_;
};

}  // namespace qym::test
