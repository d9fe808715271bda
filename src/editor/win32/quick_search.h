// The quick search under the phrase tree: a text field (or, when only
// hotkeys are searched, a hotkey field) that searches the whole main
// phrase file while the user types, check boxes for the fields and the
// matching rules, and a button that steps to the next hit (the previous
// one with Ctrl or the right button). The panel is hidden, full, or
// reduced to the field row. It owns no state of the search itself: the
// editor's search object holds the results, and the editor shows a hit
// in the tree and its frame, or every hit in the result list.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/editor_settings.h"
#include "editor/phrase_search.h"
#include "editor/win32/phrase_tree.h"

namespace qym {

// The field of the quick search: Enter steps, Ctrl+Enter steps back;
// Ctrl going down or up is reported (the button's caption follows it).
class TSearchEdit : public TUniEdit {
 public:
  std::function<void(bool back)> OnEnterKey;
  std::function<void(bool ctrl)> OnCtrlKey;
  bool DialogKey(const MSG& key) override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A button that also reports the right button's click, the mouse moving
// over it and Ctrl going down or up while it has the focus.
class TClickButton : public TUniButton {
 public:
  std::function<void()> OnRightClick;
  std::function<void()> OnMouseMove;
  std::function<void(bool ctrl)> OnCtrlKey;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// `ListTree`, the result list: a double click on it, or the right button.
class TResultList : public TPhraseTreeControl {
 public:
  std::function<void()> OnDblClick;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// The panel's group box: a double click on it (outside its controls).
class TSearchGroupBox : public TUniGroupBox {
 public:
  std::function<void()> OnDblClick;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TQuickSearch {
 public:
  TQuickSearch(TUniWinControl& parent, TEditorSettings& settings, TPhraseSearch& search);

  // What the search needs of the editor.
  std::function<TCustomQymData*()> Root;    // the main phrase file
  std::function<int()> ItemCount;           // its items, through all folders
  std::function<void(const TSearchMatch&)> ShowHit;
  std::function<void(bool refill)> ShowResults;  // the result list, filled anew
  std::function<void()> ShowTree;                // the phrase tree again
  std::function<void()> PanelChanged;            // shown, hidden or resized

  TUniGroupBox& Panel() { return *group_; }
  TSearchEdit& FindEdit() { return *findEdit_; }
  TUniButton& NextButton() { return *nextBtn_; }
  // 0 hidden, 1 full, 2 compact.
  int State() const { return state_; }
  void SetState(int state);
  // The panel's height in pixels for its state (0 when hidden).
  int Height() const;
  void Place(int left, int top, int width);
  // `FindDetActExecute` (Ctrl+F): hidden becomes full, else hidden.
  void ToggleFull();
  // `FindDetBtnClick`: hidden, full, compact, hidden.
  void ButtonClick();
  // `FindDetBtnMouseUp` with the right button: hidden becomes full, else
  // hidden.
  void ButtonRightClick();
  // `SearchGroupDblClick`: compact becomes full; full becomes compact when
  // a field is searched.
  void GroupDblClick();
  // `ListTreeDblClick`: "Find All" unticked, which searches again and
  // shows the phrase tree.
  void EndFindAll();
  // `GetSearchFieldsText`: the fields searched, for the compact panel's
  // hint (empty when none).
  std::wstring SearchFieldsText() const;
  // `FindEditChange`: a new search for what the field holds.
  void Search();
  // `FindNextBtnMouseUp`: the next hit, or the previous one.
  void Step(bool back);
  // Closing the editor empties both fields.
  void Clear();
  // Lists the phrases that insert `text` ("{#insert " and an autotext):
  // phrase text only, every hit listed.
  void ListInserts(const std::u16string& text);
  // The boxes as the settings file keeps them.
  void StoreSettings() const;
  bool FindAll() const;

 private:
  TUniCheckBox& AddCheck(int number, const wchar_t* english, const wchar_t* name);
  void ReadOptions();
  void TextBoxClicked(TUniCheckBox& box);
  void HotkeyBoxClicked();
  void UpdateNextButton(bool back);
  int FieldsOfBoxes() const;

  TEditorSettings& settings_;
  TPhraseSearch& search_;
  TSearchGroupBox* group_ = nullptr;
  TSearchEdit* findEdit_ = nullptr;
  TExHotkeyEdit* hotkeyEdit_ = nullptr;
  TClickButton* nextBtn_ = nullptr;
  TUniCheckBox *descCheck_ = nullptr, *textCheck_ = nullptr, *autoCheck_ = nullptr, *shortCheck_ = nullptr;
  TUniCheckBox *caseCheck_ = nullptr, *wordCheck_ = nullptr, *exactCheck_ = nullptr, *findAllCheck_ = nullptr;
  TSearchOptions options_;
  int state_ = 0;
  // The button's caption is the one for stepping back.
  bool shownBack_ = false;
  // While the program sets the boxes their clicks are not the user's.
  bool settingUp_ = false;
  // The panel's last place, in pixels.
  int left_ = 0, top_ = 0, width_ = 0;
};

}  // namespace qym
