// The access-rights dialog (`TSecurityDialog`, "Set permissions..."): the
// six lists of a folder, file or list (users, groups and domains that may
// read and write it), its owner, and whether its rights are handed down
// to everything inside it. A button beside each list opens the name
// picker with the network's users, groups or domains; the list takes the
// picker's ticks when it closes. OK makes the change through the rules of
// editor/access_rights.h; a change the user may not make keeps the
// dialog open and shows the refusing list's label in red.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/name_picker.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "store/permissions.h"

namespace qym {

class TCustomQymData;

// The kinds of names a list holds.
enum class TAccessNames { Users, Groups, Domains };

class TSecurityDialog : public TUniForm {
 public:
  TSecurityDialog();
  ~TSecurityDialog() override;

  // The item, its six lists, its owner and its Inherit flag into the
  // controls, and who asks when OK is pressed.
  void Fill(TCustomQymData& item, const TUserIdentity& who);
  // `SetOwner`: text 108 when the user owns the item, else 107.
  void SetOwner(const std::u16string& owner);
  // The six lists as the edits hold them.
  TAccessLists EditedLists() const;
  // Opens the picker beside a list's button (the refusal code of the list,
  // 1 to 6).
  void OpenPicker(int list);
  // OK: the change, or the refusing list shown. True when it closes.
  bool Apply();
  // The picker while it is open, else none.
  TSelPermissionsDlg* OpenPickerWindow() const;

  // The names the network offers, comma-separated; the system's look-ups
  // unless a caller sets its own. Failures give nothing.
  std::function<std::u16string(TAccessNames)> LookupNames;

  // By refusal code less one: read domains, write domains, read groups,
  // write groups, read users, write users.
  std::array<TUniLabel*, 6> Labels{};
  std::array<TUniEdit*, 6> Edits{};
  std::array<TUniButton*, 6> PickerButtons{};
  TUniLabel* OwnLabel = nullptr;
  TUniCheckBox* InheritCheck = nullptr;
  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;
  THelpButton* HelpBtn = nullptr;

 private:
  void Layout();
  void ResetLabels();
  void InheritCheckClick();
  void PickerClosed();

  TCustomQymData* item_ = nullptr;
  TUserIdentity who_;
  bool settingInherit_ = false;
  int openList_ = 0;       // the list whose picker was used last; 0 none
  int pickerList_ = 0;     // the list whose picker is open
  int refused_ = 0;        // the list shown refusing; 0 none
  std::unique_ptr<TSelPermissionsDlg> picker_;
};

// `TPermTest` ("PermTest", "-hidden" only): who asks, for a test of what
// that user may do with an item.
class TPermTest : public TUniForm {
 public:
  TPermTest();
  TUserIdentity Identity() const;

  TUniEdit* UserEdit = nullptr;
  TUniEdit* GroupEdit = nullptr;
  TUniEdit* DomainEdit = nullptr;
  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;
};

// `CanWriteItemClick`: asks who, then says "Yes" or "No" to whether that
// user may read (or write) the item. Nothing for other items than
// folders, files and lists.
void TestItemPermission(HWND owner, const TCustomQymData& item, bool write);

// The dialog for one item over `owner`; true when the change was made.
bool ShowSecurityDialog(HWND owner, TCustomQymData& item, const TUserIdentity& who);

}  // namespace qym
