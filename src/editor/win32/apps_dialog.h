// The applications dialog (`TAppsDialog`, "Applications"): the detail
// frames edit an item's application filter in it, the programs it works
// in and those it does not, and for folders whether both lists are handed
// down. A browse button beside each list opens the name picker under it
// with the applications that have windows now; the list takes the
// picker's ticks when the picker closes. The rules behind it are in
// editor/apps_dialog_rules.h.
#pragma once

#include <windows.h>

#include <memory>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/name_picker.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/apps_dialog_rules.h"

namespace qym {

class TAppsDialog : public TUniForm {
 public:
  TAppsDialog();
  ~TAppsDialog() override;

  // Puts the values into the controls with the dialog's own questions
  // off, and shows or hides the two inherit boxes.
  void Fill(const TAppsDialogValues& values, bool showInheritBoxes);
  TAppsDialogValues Values() const;
  // Places the rows for the shown boxes and the tip's length.
  void Layout();
  // Opens the picker under the list's edit (1 allowed, 2 declined).
  void OpenPicker(int list);
  // The picker while it is open, else none.
  TSelPermissionsDlg* OpenPickerWindow() const;
  // The picker, made at its first opening.
  TSelPermissionsDlg* Picker() const { return picker_.get(); }

  TUniLabel* TipLabel = nullptr;
  TUniLabel* AllowLabel = nullptr;
  TUniEdit* AllowAppEdit = nullptr;
  TUniButton* BrowseAppsBtn1 = nullptr;
  TUniLabel* DeclineLabel = nullptr;
  TUniEdit* DeclineappEdit = nullptr;
  TUniButton* BrowseAppsBtn2 = nullptr;
  TUniCheckBox* InheritAppCheck = nullptr;
  TUniCheckBox* InheritSubAppCheck = nullptr;
  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;
  THelpButton* HelpBtn = nullptr;

 private:
  bool Confirm();
  void InheritClicked(bool sub);
  void PickerClosed();

  // Set while a caller fills the controls: no question is asked.
  bool filling_ = false;
  bool inheritBoxes_ = true;
  std::unique_ptr<TSelPermissionsDlg> picker_;
  // The edit whose picker is open.
  TUniEdit* pickerEdit_ = nullptr;
};

// Shows the dialog modally over `owner` on the values; true on OK, with
// the values as the user left them.
bool ShowAppsDialog(HWND owner, TAppsDialogValues& values, bool showInheritBoxes);

// The application picker under an edit of application names: the running
// programs, the edit's names added and ticked, the names of `otherList`
// left out; placed at the edit's lower left corner with its width.
void PopupAppPicker(TSelPermissionsDlg& picker, TUniWinControl& edit, const std::u16string& otherList);

}  // namespace qym
