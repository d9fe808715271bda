// The name picker (`TSelPermissionsDlg`): a borderless light-green window
// with a check list of names, opened under the edit it fills and shown
// without holding the rest of the program. It closes when it loses the
// activation (the opener posts it WM_CLOSE from OnDeactivate) and the
// opener then takes the ticked names. What it holds and how names go in
// and out is `TNamePickerList` (name_picker_rules.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/unicode/name_picker_rules.h"
#include "controls/unicode/uni_check_list_box.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"

namespace qym {

// The picker's list: Enter and Escape close the picker.
class TPickerCheckList : public TUniCheckListBox {
 public:
  std::function<bool(WPARAM key)> OnCloseKey;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TSelPermissionsDlg : public TUniForm {
 public:
  TSelPermissionsDlg();

  void SetSeparator(char16_t separator) { list_.SetSeparator(separator); }
  void LoadCandidates(const std::vector<std::pair<std::u16string, std::u16string>>& lines);
  void AddEntries(std::u16string_view text, bool clear);
  void RemoveEntries(std::u16string_view text);
  void SetCheckedText(std::u16string_view text);
  std::u16string GetCheckedText() const { return list_.GetCheckedText(); }
  // A tick changed since the picker was last shown.
  bool Changed() const { return list_.Changed(); }
  const TNamePickerList& List() const { return list_; }

  // Shows the picker with its top left corner at the screen point (in
  // pixels), `width` wide at 96 dpi and as high as its rows, and gives it
  // the keyboard.
  void Popup(POINT topLeft, int width);

  // Hides the picker and reports it as OnDeactivate does.
  void Close();

  // The picker lost the activation (or was closed with Enter or Escape).
  std::function<void(TSelPermissionsDlg&)> OnDeactivate;

  TUniCheckListBox& CheckList() { return *pList_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The check list shows the entries as they are now.
  void Refill();

  TNamePickerList list_;
  TUniPanel* frame_ = nullptr;
  TPickerCheckList* pList_ = nullptr;
  bool filling_ = false;
  // Shown and not yet reported as deactivated.
  bool open_ = false;
};

}  // namespace qym
