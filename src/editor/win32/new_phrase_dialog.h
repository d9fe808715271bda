// `TNewPhraseDesc`, the new-phrase dialog ("Input phrase description",
// text 750): description, hotkey, autotext with the boundary lists and the
// three trigger options, "Execute only in" the program the phrase comes
// from, the storage format, and "Don't show this message again". It only
// collects values: its caller fills it from a request (the target folder's
// options, the content there is), shows it and makes the phrase from the
// answer (editor/new_phrase_rules.h).
//
// One dialog lives as long as the program and serves the new phrase from
// the selection; a second request while it shows only brings it forward.
// Every showing starts with an empty hotkey and autotext and the two last
// boxes unticked.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/new_phrase_rules.h"
#include "editor/win32/detail_frames.h"

namespace qym {

class TNewPhraseDesc : public TUniForm {
 public:
  // `hiddenFeatures` ("-hidden"): the postfix list offers "Refine".
  explicit TNewPhraseDesc(bool hiddenFeatures = false);
  ~TNewPhraseDesc() override;

  // What the callers set: every value of the request.
  void Fill(const TNewPhraseRequest& request);
  // Shows the dialog modally on a filled request; its answer.
  TNewPhraseAnswer Execute(const TNewPhraseRequest& request);
  // The values as the dialog holds them, with the result.
  TNewPhraseAnswer Answer(int result) const;

  void SetSaveFormats(const TOfferedFormats& offered);
  int GetSaveFormat() const;
  bool HasSaveChoice() const { return formats_.HasSaveChoice(); }
  void SelectSaveFormat(int code);
  // `SetApplication`: the program offered for "Execute only in" (empty:
  // none), shown in expert mode by its display name.
  void SetApplication(const std::u16string& exeName);
  // `TakeHotkey`: a registered hotkey pressed while the dialog is active
  // goes into the hotkey edit when that has the focus.
  void TakeHotkey(TExShortcut hotkey);
  void Translate();
  // `UpdateLayout`: visibility, enabling, the rows' places and the height.
  void UpdateLayout();
  // "Show extended options": the program switches simple mode and answers
  // whether expert mode is on afterwards.
  std::function<bool()> OnToggleSimpleMode;

  bool ExpertMode = false;
  bool InheritsOptions = false;
  bool AutotextAllowed = true;
  bool ShortcutsAllowed = true;
  std::u16string SourceExeName, AppDisplayName;
  std::u16string LeftChars, RightChars;

  TUniLabel* DescLbl = nullptr;
  TUniEdit* DescEdit = nullptr;
  TUniLabel* ShortLbl = nullptr;
  TVisualHotkeyEdit* ShortEdit = nullptr;
  TUniLabel* AbbrevLabel = nullptr;
  TMenuEdit* AbbrevEdit = nullptr;
  TUniLabel* LeadLbl = nullptr;
  TUniComboBox* LeftEdit = nullptr;
  TUniLabel* TrailLbl = nullptr;
  TUniComboBox* RightEdit = nullptr;
  TUniPanel* OptPanel = nullptr;
  TUniCheckBox* CaseCheck = nullptr;
  TUniCheckBox* RemCharCheck = nullptr;
  TUniCheckBox* AutoPasteCheck = nullptr;
  TUniCheckBox* AppCheck = nullptr;
  TUniLabel* SaveRichCheck = nullptr;
  TUniComboBox* SaveCombo = nullptr;
  TUniCheckBox* NoInsertDlgCheck = nullptr;
  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;
  TUniMenuItem* AddAtextItem = nullptr;
  TUniMenuItem* ShowExtItem = nullptr;

 private:
  // `FormShow`: empty hotkey and autotext, the boxes unticked, the layout,
  // the description focused.
  void FormShow();
  TNewPhraseFlags Flags() const;
  // The formats the list offers now.
  TOfferedFormats OfferedOf() const;
  void FillLists();
  void SaveComboChange();
  void AppCheckClick();
  void LeftEditChange(TUniComboBox& list, bool prefix);
  void UpdateTriggerHints();
  void ATextPopupPopup(int x, int y);
  void AddATextBtnClick();
  void ShowExtItemClick();

  bool hiddenFeatures_;
  TSaveFormatList formats_;
  std::unique_ptr<TUniPopupMenu> aTextPopup_;
  // While the dialog sets its own controls: their notices are not the user's.
  bool filling_ = false;
};

}  // namespace qym
