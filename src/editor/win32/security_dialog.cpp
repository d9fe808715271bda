/*
 * Lets the user edit who may read and write an item, with six name lists, a box for inheriting and
 * a picker for names. Fill must run before the dialog is shown: it keeps the item and the user and
 * copies the lists into the edits. OK goes through Apply, which hands the edited lists to
 * ApplyAccessDialog and keeps the dialog open with the refusing list marked if the user would lose
 * access. The refusal codes double as list numbers, so code minus one indexes the labels, edits
 * and buttons. A small second form tests an item's rights for a typed identity.
 */
#include "editor/win32/security_dialog.h"

#include "base/text_convert.h"
#include "editor/access_rights.h"
#include "services/help_topics.h"
#include "services/translator.h"
#include "services/win32/system_info.h"
#include "store/folders.h"
#include "store/items.h"

namespace qym {
namespace {

constexpr int kWidth = 470;  // client width at 96 dpi
constexpr int kMargin = 12;
constexpr int kBrowseWidth = 25;
constexpr int kButtonWidth = 75;

std::u16string Lang(int number, const char16_t* english) { return Translator().GetStringDef(number, english); }

// Row by row, users first: the refusal codes of the read and the write
// list.
struct TRow {
  int read, write;
};
constexpr TRow kRows[] = {{pcReadUser, pcWriteUser}, {pcReadGroup, pcWriteGroup}, {pcReadDomain, pcWriteDomain}};
// These tables run by refusal code, from domains to users, while kRows sets the order on the
// screen. A change to one table must be made in the others too.
const wchar_t* const kEditNames[6] = {L"RDEdit", L"WDEdit", L"RGEdit", L"WGEdit", L"RUEdit", L"WUEdit"};
const wchar_t* const kLabelNames[6] = {L"RDLbl", L"WDLbl", L"RGLbl", L"WGLbl", L"RULbl", L"WULbl"};
const int kLabelTexts[6] = {105, 106, 103, 104, 101, 102};
const char16_t* const kLabelEnglish[6] = {u"&Domains with read access", u"Do&mains with write access",
                                          u"&Groups with read access",  u"G&roups with write access",
                                          u"&Users with read access",   u"U&sers with write access"};

TAccessNames NamesOf(int list) {
  // Relies on the codes rising from domains through groups to users: the write code of the groups
  // lies below pcReadUser but not below pcReadGroup, so it gives Groups.
  return list >= pcReadUser ? TAccessNames::Users : list >= pcReadGroup ? TAccessNames::Groups : TAccessNames::Domains;
}

// A failed lookup gives an empty text, so the picker can still open, just without names from the
// system.
std::u16string SystemNames(TAccessNames names) {
  try {
    const std::string text = names == TAccessNames::Users    ? GetUserList()
                             : names == TAccessNames::Groups ? GetGroupList()
                                                             : GetDomainList();
    return StringToWideStringEx(text, DefaultSystemCodePage());
  } catch (const std::exception&) {
    return u"";
  }
}

}  // namespace

TSecurityDialog::TSecurityDialog()
    : TUniForm(L"TSecurityDialog", L"", DialogStyle(), WS_EX_DLGMODALFRAME, kWidth, 260) {
  SetTag(100);
  SetCaption(ToW(Lang(100, u"Set permissions...")));
  LookupNames = SystemNames;
  OwnLabel = &Add<TUniLabel>();
  OwnLabel->SetName(L"OwnLabel");
  // A name may hold an ampersand, which is then shown as it is instead of underlining the next
  // letter.
  OwnLabel->SetShowAccelChar(false);
  OwnLabel->SetAutoSize(false);
  for (const TRow& row : kRows) {
    for (int list : {row.read, row.write}) {
      const int i = list - 1;
      TUniLabel& label = Add<TUniLabel>();
      label.SetName(kLabelNames[i]);
      label.SetAutoSize(false);
      label.SetWordWrap(true);
      label.SetCaption(ToW(Lang(kLabelTexts[i], kLabelEnglish[i])));
      TUniEdit& edit = Add<TUniEdit>();
      edit.SetName(kEditNames[i]);
      edit.SetTabStop(true);
      label.SetFocusControl(&edit);
      TUniButton& button = Add<TUniButton>();
      button.SetName((L"BitBtn" + std::to_wstring(list)).c_str());
      button.SetCaption(L"...");
      button.SetTabStop(true);
      // The list number is captured by value, since the loop variable is gone when the button is
      // clicked.
      button.OnClick = [this, list](TUniWinControl&) { OpenPicker(list); };
      Labels[i] = &label;
      Edits[i] = &edit;
      PickerButtons[i] = &button;
    }
  }
  InheritCheck = &Add<TUniCheckBox>();
  InheritCheck->SetName(L"InheritCheck");
  InheritCheck->SetCaption(ToW(Lang(109, u"&Inherit")));
  InheritCheck->SetTabStop(true);
  InheritCheck->OnClick = [this](TUniWinControl&) { InheritCheckClick(); };
  OkBtn = &Add<TUniButton>();
  OkBtn->SetName(L"OkBtn");
  OkBtn->SetCaption(ToW(Lang(813, u"&OK")));
  OkBtn->SetDefault(true);
  OkBtn->SetTabStop(true);
  // Unlike Cancel, OK has no fixed modal result, because Apply may refuse and the dialog must then
  // stay.
  OkBtn->OnClick = [this](TUniWinControl&) {
    if (Apply()) SetModalResult(mrOk);
  };
  CancelBtn = &Add<TUniButton>();
  CancelBtn->SetName(L"CancelBtn");
  CancelBtn->SetCaption(ToW(Lang(814, u"&Cancel")));
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  CancelBtn->SetTabStop(true);
  HelpBtn = &Add<THelpButton>();
  HelpBtn->SetName(L"HelpBtn");
  HelpBtn->SetCaption(ToW(Lang(816, u"&Help")));
  HelpBtn->HelpKeyword = ToW(kHelpPermissions);
  HelpBtn->SetTabStop(true);
  SetActiveControl(Edits[pcReadUser - 1]);
  // Each showing starts without an old refusal, and clearing openList_ makes the picker look its
  // names up anew. ResetLabels comes before Layout, which sizes the rows by refused_.
  OnShow = [this](TUniForm&) {
    ResetLabels();
    openList_ = 0;
    Layout();
    BringToFront();
  };
  Layout();
}

TSecurityDialog::~TSecurityDialog() = default;

void TSecurityDialog::Layout() {
  // With the constants above a column is (470 - 24 - 16) / 2 = 215 wide, and its edit 215 - 25 - 4
  // = 186.
  const int column = (kWidth - 2 * kMargin - 16) / 2;
  const int editWidth = column - kBrowseWidth - 4;
  OwnLabel->SetBounds(kMargin, 12, kWidth - 2 * kMargin, 15);
  int y = 38;
  for (const TRow& row : kRows) {
    // A refusing list's label takes two lines for its reason.
    const int labelHeight = refused_ == row.read || refused_ == row.write ? 30 : 15;
    int left = kMargin;
    for (int list : {row.read, row.write}) {
      const int i = list - 1;
      Labels[i]->SetBounds(left, y, column, labelHeight);
      Edits[i]->SetBounds(left, y + labelHeight + 4, editWidth, 23);
      PickerButtons[i]->SetBounds(left + editWidth + 4, y + labelHeight + 4, kBrowseWidth, 23);
      left += column + 16;
    }
    // A plain row takes 54, a refusing one 69. The form therefore is 272 high without a refusal
    // and 287 with one.
    y += labelHeight + 4 + 23 + 12;
  }
  InheritCheck->SetBounds(kMargin, y, kWidth - 2 * kMargin, 19);
  y += 19 + 16;
  int left = kWidth - kMargin - 3 * kButtonWidth - 2 * 6;
  for (TUniButton* button : {OkBtn, CancelBtn, static_cast<TUniButton*>(HelpBtn)}) {
    button->SetBounds(left, y, kButtonWidth, 25);
    left += kButtonWidth + 6;
  }
  SetClientSize(kWidth, y + 25 + kMargin);
}

// Also forgets the refusing list, but does not move anything; a caller that shows the dialog has
// to run Layout afterwards.
void TSecurityDialog::ResetLabels() {
  refused_ = 0;
  for (int i = 0; i < 6; ++i) {
    Labels[i]->SetFontColor(0, true);
    Labels[i]->SetBold(false);
    Labels[i]->SetCaption(ToW(Lang(kLabelTexts[i], kLabelEnglish[i])));
  }
}

void TSecurityDialog::Fill(TCustomQymData& item, const TUserIdentity& who) {
  // Just the address is kept, so the item must live as long as the dialog uses it. The user must
  // be stored before SetOwner, which compares the owner with it.
  item_ = &item;
  who_ = who;
  const TQymPermissions& p = item.Permissions();
  const std::u16string* lists[6] = {&p.ReadDomains(), &p.WriteDomains(), &p.ReadGroups(),
                                    &p.WriteGroups(),  &p.ReadUsers(),   &p.WriteUsers()};
  for (int i = 0; i < 6; ++i) Edits[i]->SetText(ToW(*lists[i]));
  SetOwner(p.Owner());
  const TCustomQymFolder* folder = item.AsFolder();
  // Ticking the box here is not the user's doing and must not raise the question of
  // InheritCheckClick. Items that are not folders get a clear, disabled box.
  settingInherit_ = true;
  InheritCheck->SetChecked(folder && folder->InheritAccess());
  InheritCheck->SetEnabled(folder != nullptr);
  settingInherit_ = false;
  ResetLabels();
}

void TSecurityDialog::SetOwner(const std::u16string& owner) {
  std::u16string line = OwnerLineNumber(owner, who_.User) == 108 ? Lang(108, u"Owner: you") : Lang(107, u"Owner: %s");
  if (const size_t at = line.find(u"%s"); at != std::u16string::npos) line.replace(at, 2, owner);
  OwnLabel->SetCaption(ToW(line));
}

TAccessLists TSecurityDialog::EditedLists() const {
  TAccessLists lists;
  std::u16string* out[6] = {&lists.ReadDomains, &lists.WriteDomains, &lists.ReadGroups,
                            &lists.WriteGroups,  &lists.ReadUsers,   &lists.WriteUsers};
  for (int i = 0; i < 6; ++i) *out[i] = FromW(Edits[i]->Text());
  return lists;
}

void TSecurityDialog::InheritCheckClick() {
  // Unticking needs no question. The question defaults to No, and any answer but Yes takes the
  // tick back under the guard.
  if (settingInherit_ || !InheritCheck->Checked()) return;
  const bool yes = ShowMessageBox(Handle(),
                                  Lang(895, u"The permissions of all items inside will be replaced. Continue?"),
                                  Lang(823, u"Attention"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
  if (yes) return;
  settingInherit_ = true;
  InheritCheck->SetChecked(false);
  settingInherit_ = false;
}

bool TSecurityDialog::Apply() {
  if (!item_) return true;
  const uint8_t code = ApplyAccessDialog(*item_, who_, EditedLists(), InheritCheck->Checked());
  // Codes from pcReadDomain to pcWriteUser name the list that refuses; with any other code the
  // dialog may close.
  if (code < pcReadDomain || code > pcWriteUser) return true;
  // Clears the mark of an earlier attempt first, so that a single list is marked at a time.
  ResetLabels();
  TUniLabel& label = *Labels[code - 1];
  label.SetFontColor(RGB(0xFF, 0, 0));
  label.SetBold(true);
  label.SetCaption(ToW(Lang(kLabelTexts[code - 1], kLabelEnglish[code - 1]) + u" " +
                       Lang(113, u"(you would lose your own access)")));
  refused_ = code;
  // The marked label now needs two lines, so the rows below move down and the form grows by 15.
  Layout();
  return false;
}

void TSecurityDialog::OpenPicker(int list) {
  if (!picker_) {
    // Made at the first use and kept for later ones, so the names already looked up stay in it.
    picker_ = std::make_unique<TSelPermissionsDlg>();
    picker_->OnDeactivate = [this](TSelPermissionsDlg&) { PickerClosed(); };
  }
  picker_->SetSeparator(u',');
  // The network is asked once for each kind of names in a row.
  if (openList_ == 0 || NamesOf(openList_) != NamesOf(list)) picker_->AddEntries(LookupNames(NamesOf(list)), true);
  picker_->SetCheckedText(FromW(Edits[list - 1]->Text()));
  // openList_ outlives the picker's closing and tells which names it holds: write users after read
  // users needs no new lookup. pickerList_ is the list being edited and goes back to 0 on closing.
  openList_ = pickerList_ = list;
  RECT r{};
  GetWindowRect(PickerButtons[list - 1]->Handle(), &r);
  // Opens at the upper right corner of the button, in screen coordinates.
  picker_->Popup({r.right, r.top}, 200);
}

TSelPermissionsDlg* TSecurityDialog::OpenPickerWindow() const {
  return picker_ && pickerList_ && picker_->Visible() ? picker_.get() : nullptr;
}

void TSecurityDialog::PickerClosed() {
  if (!picker_ || !pickerList_) return;
  // Posted rather than sent, so that the window closes after this handler has returned.
  PostMessageW(picker_->Handle(), WM_CLOSE, 0, 0);
  const int list = pickerList_;
  // Set to 0 before the close message is handled, so a further deactivation returns at the top and
  // does not write the edit twice.
  pickerList_ = 0;
  // Without a change the edit keeps the text just as the user typed it.
  if (picker_->Changed()) Edits[list - 1]->SetText(ToW(picker_->GetCheckedText()));
}

TPermTest::TPermTest() : TUniForm(L"TPermTest", L"PermTest", DialogStyle(), WS_EX_DLGMODALFRAME, 280, 150) {
  int y = 12;
  // Adds a label and its edit and moves y down by 31, so the order of the calls is the order on
  // the form.
  auto row = [&](const wchar_t* caption) {
    TUniLabel& label = Add<TUniLabel>();
    label.SetCaption(caption);
    label.SetBounds(kMargin, y + 4, 70, 15);
    TUniEdit& edit = Add<TUniEdit>();
    edit.SetTabStop(true);
    edit.SetBounds(kMargin + 74, y, 280 - 2 * kMargin - 74, 23);
    label.SetFocusControl(&edit);
    y += 23 + 8;
    return &edit;
  };
  UserEdit = row(L"&User:");
  GroupEdit = row(L"&Group:");
  DomainEdit = row(L"&Domain:");
  OkBtn = &Add<TUniButton>();
  OkBtn->SetCaption(L"&OK");
  OkBtn->SetModalResult(mrOk);
  OkBtn->SetDefault(true);
  OkBtn->SetTabStop(true);
  CancelBtn = &Add<TUniButton>();
  CancelBtn->SetCaption(L"&Cancel");
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  CancelBtn->SetTabStop(true);
  y += 4;
  OkBtn->SetBounds(280 - kMargin - 2 * kButtonWidth - 6, y, kButtonWidth, 25);
  CancelBtn->SetBounds(280 - kMargin - kButtonWidth, y, kButtonWidth, 25);
  SetClientSize(280, y + 25 + kMargin);
  SetActiveControl(UserEdit);
}

TUserIdentity TPermTest::Identity() const {
  // The domain comes before the group here, other than in the rows of the form.
  return {FromW(UserEdit->Text()), FromW(DomainEdit->Text()), FromW(GroupEdit->Text())};
}

void TestItemPermission(HWND owner, const TCustomQymData& item, bool write) {
  if (!HasAccessRights(item)) return;
  TPermTest dialog;
  SetFormOwner(dialog, owner);
  CenterOnWindow(dialog, owner);
  if (dialog.ShowModal() != mrOk) return;
  const TUserIdentity who = dialog.Identity();
  // Asks for the rights without changing the item; the answer is shown as Yes only for pcAllowed.
  const uint8_t code = write ? item.Permissions().CheckWrite(who, false) : item.Permissions().CheckRead(who, false);
  ShowMessageBox(owner, code == pcAllowed ? u"Yes" : u"No", u"PermTest", MB_OK);
}

bool ShowSecurityDialog(HWND owner, TCustomQymData& item, const TUserIdentity& who) {
  TSecurityDialog dialog;
  SetFormOwner(dialog, owner);
  dialog.Fill(item, who);
  CenterOnWindow(dialog, owner);
  // True means that Apply has let OK close the dialog; cancelling gives false without Apply having
  // accepted anything.
  return dialog.ShowModal() == mrOk;
}

}  // namespace qym
