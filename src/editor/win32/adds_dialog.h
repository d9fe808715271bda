// `TAddsDlg` ("Text addition", text 57): the text a folder puts before and
// after every phrase inside it, and whether its subfolders take them too.
// The edits' context menu is the macro menu, whose choice goes in at the
// caret. The editor's "Text addition" command fills it from the folder and
// writes it back on OK.
#pragma once

#include <windows.h>

#include <memory>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/win32/detail_frames.h"
#include "macros/macro_menus.h"

namespace qym {

class TCustomQymFolder;

class TAddsDlg : public TUniForm {
 public:
  explicit TAddsDlg(const macros::TMacroMenuSwitches& switches = {});
  ~TAddsDlg() override;

  // The folder's leading and trailing text and its inherit flag.
  void Fill(const TCustomQymFolder& folder);
  // Writes them into the folder through its setters.
  void Apply(TCustomQymFolder& folder) const;
  // `UniFormShow`: the controls laid out.
  void UniFormShow();
  // `LeftAddEditContextPopup`: the macro menu at the screen point; the
  // chosen macro goes in at the edit's caret.
  void LeftAddEditContextPopup(TUniEdit& edit, int x, int y);

  TUniLabel *TipLbl, *LeftAddLbl, *RightAddLbl;
  TMenuEdit *LeftAddEdit, *RightAddEdit;
  TUniCheckBox* InheritCheck;
  TUniButton *OkBtn, *CancelBtn;
  THelpButton* HelpBtn;
  TUniPopupMenu& MacroPopup() { return *macroPopup_; }

 private:
  macros::TMacroMenuSwitches switches_;
  macros::TMacroDialogHost host_;
  std::unique_ptr<TUniPopupMenu> macroPopup_;
};

}  // namespace qym
