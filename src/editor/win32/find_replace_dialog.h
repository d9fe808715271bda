// `TFindRepForm`, the find-and-replace window of the editor: it searches
// the descriptions, autotexts, plain phrase texts or hotkeys inside one
// folder, steps from hit to hit and replaces one hit or all of them. It
// stays beside the editor without holding it up (not modal), above it.
// While the phrase text is the only field searched, the two fields grow
// into tall word-wrapping ones in a window the user can size, whose size
// is kept for the next time; otherwise the window is small and fixed.
// What can be used and what a button does is decided by
// editor/find_replace.h; the window only shows it.
#pragma once

#include <windows.h>

#include <functional>

#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/find_replace.h"

namespace qym {

// A memo of one line without scroll bars, or of several that wrap.
class TFindMemo : public TUniMemo {
 public:
  void SetSingleLine(bool single);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  bool single_ = true;
};

class TFindRepForm : public TUniForm {
 public:
  TFindRepForm();

  // The steps run on this (the editor gives it its search and view).
  void Attach(TFindReplace& logic, IFindReplaceView& view) {
    logic_ = &logic;
    view_ = &view;
  }
  // `FormShow` for the folder of `item` (the dialog must be attached):
  // caption, empty hit, "Find:" holding `selected` (the text selected in
  // the editor when it opened it; empty when nothing was).
  void ShowFor(TCustomQymData* item, HWND owner, const std::wstring& selected);
  // The multi-line layout's client size at 96 dpi, kept by the editor.
  int MultiLineWidth = 483;
  int MultiLineHeight = 277;
  // The window was closed: the size goes back to the settings.
  std::function<void(TFindRepForm&)> OnClosed;

  // `TakeHotkey`: a hotkey the system delivered goes into the focused
  // hotkey field; false when neither has the focus.
  bool TakeHotkey(TExShortcut hotkey);
  // The fields and boxes as a query.
  TFindReplaceQuery Query() const;
  // `UpdateButtons` (the editor calls it when the folder's rights may
  // have changed).
  void UpdateButtons();
  bool MultiLineMode() const { return multiLine_; }
  // Ticks the field boxes as a user's clicks would.
  void SetFields(bool description, bool autotext, bool text, bool hotkeys);

  TUniGroupBox *SearchGroup, *OptGroup;
  TUniCheckBox *DescCheck, *AutoCheck, *TextCheck, *ShortCheck, *CaseCheck, *WordCheck, *ExactCheck;
  TUniLabel *FindLbl, *RepLbl;
  TFindMemo *FindEdit, *RepEdit;
  TExHotkeyEdit *HotkeyFindEdit, *HotkeyRepEdit;
  TUniButton *FindBtn, *FindPrevBtn, *RepBtn, *RepAllBtn, *CloseBtn, *HelpBtn;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void TextBoxClicked(TUniCheckBox& box);
  void HotkeyBoxClicked();
  // The boxes' consequences: option boxes, which fields show, the layout.
  void FieldsChanged();
  void FindEditChange();
  void SetMultiLineMode(bool on);
  // Places the controls for the mode and the client size (96 dpi).
  void ApplyLayout();
  void Run(void (TFindReplace::*step)(const TFindReplaceQuery&, IFindReplaceView&));
  void ReplaceAll();

  TFindReplace* logic_ = nullptr;
  IFindReplaceView* view_ = nullptr;
  bool multiLine_ = false;
  bool changing_ = false;
};

}  // namespace qym
