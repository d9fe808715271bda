/*
 * Runs the dialog that edits two lists of program names and two inherit boxes, and the picker
 * window that fills either list. ShowAppsDialog is the whole round: Fill puts the values in, the
 * form runs modally, and Values reads the controls back on OK. Clicks on the inherit boxes go
 * through InheritClicked to shared rules, which may ask Confirm first. One picker serves both
 * edits: OpenPicker notes the edit in pickerEdit_, and PickerClosed writes the ticked names back
 * there. The flag filling_ marks changes made by code, so that they raise no question.
 */
#include "editor/win32/apps_dialog.h"

#include <algorithm>

#include "editor/win32/language_text.h"
#include "services/help_topics.h"
#include "services/translator.h"
#include "services/win32/process_info.h"

namespace qym {
namespace {

constexpr int kWidth = 400;        // client width at 96 dpi
constexpr int kMargin = 12;
constexpr int kBrowseWidth = 25;
constexpr int kButtonWidth = 75;

}  // namespace

TAppsDialog::TAppsDialog()
    : TUniForm(L"TAppsDialog", L"", DialogStyle(), WS_EX_DLGMODALFRAME, kWidth, 200) {
  SetTag(120);
  SetCaption(LangText(120, u"Applications"));
  TipLabel = &Add<TUniLabel>();
  TipLabel->SetName(L"TipLabel");
  TipLabel->SetWordWrap(true);
  TipLabel->SetAutoSize(false);
  TipLabel->SetShowAccelChar(false);
  TipLabel->SetCaption(
      LangText(747, u"Choose the programs in which this item works. Separate program files with \"|\"."));
  // The handler captures list by value; 1 stands for the allowed programs and 2 for the declined
  // ones, as in OpenPicker.
  auto row = [this](TUniLabel*& label, TUniEdit*& edit, TUniButton*& browse, const wchar_t* editName, int number,
                    const char16_t* english, int list) {
    label = &Add<TUniLabel>();
    label->SetCaption(LangText(number, english));
    edit = &Add<TUniEdit>();
    edit->SetName(editName);
    edit->SetTabStop(true);
    label->SetFocusControl(edit);
    browse = &Add<TUniButton>();
    browse->SetName(list == 1 ? L"BrowseAppsBtn1" : L"BrowseAppsBtn2");
    browse->SetCaption(L"...");
    browse->SetTabStop(true);
    browse->OnClick = [this, list](TUniWinControl&) { OpenPicker(list); };
  };
  row(AllowLabel, AllowAppEdit, BrowseAppsBtn1, L"AllowAppEdit", 185, u"&Execute in following applications:", 1);
  row(DeclineLabel, DeclineappEdit, BrowseAppsBtn2, L"DeclineappEdit", 186,
      u"&Do not execute in following applications:", 2);
  InheritAppCheck = &Add<TUniCheckBox>();
  InheritAppCheck->SetName(L"InheritAppCheck");
  InheritAppCheck->SetCaption(LangText(188, u"&Inherit"));
  InheritAppCheck->SetTabStop(true);
  InheritSubAppCheck = &Add<TUniCheckBox>();
  InheritSubAppCheck->SetName(L"InheritSubAppCheck");
  InheritSubAppCheck->SetCaption(LangText(98, u"Including su&bfolders"));
  InheritSubAppCheck->SetTabStop(true);
  // The box depends on the inherit box, which starts unticked; InheritClicked sets its enabled
  // state from then on.
  InheritSubAppCheck->SetEnabled(false);
  InheritAppCheck->OnClick = [this](TUniWinControl&) { InheritClicked(false); };
  InheritSubAppCheck->OnClick = [this](TUniWinControl&) { InheritClicked(true); };
  OkBtn = &Add<TUniButton>();
  OkBtn->SetCaption(LangText(813, u"&OK"));
  OkBtn->SetModalResult(mrOk);
  OkBtn->SetDefault(true);
  OkBtn->SetTabStop(true);
  CancelBtn = &Add<TUniButton>();
  CancelBtn->SetCaption(LangText(814, u"&Cancel"));
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  CancelBtn->SetTabStop(true);
  HelpBtn = &Add<THelpButton>();
  HelpBtn->SetCaption(LangText(816, u"&Help"));
  HelpBtn->HelpKeyword = ToW(kHelpApplications);
  HelpBtn->SetTabStop(true);
  SetActiveControl(AllowAppEdit);
  OnShow = [this](TUniForm&) {
    Layout();
    BringToFront();
  };
  Layout();
}

TAppsDialog::~TAppsDialog() = default;

// The order matters: filling_ goes up before the first tick so that no question appears,
// InheritClicked(false) then brings the lower box in line with the upper one, and its own tick is
// set after that, since the rules may have changed it. A lower tick without the upper one is
// dropped.
void TAppsDialog::Fill(const TAppsDialogValues& values, bool showInheritBoxes) {
  filling_ = true;
  inheritBoxes_ = showInheritBoxes;
  AllowAppEdit->SetText(ToW(values.allowed));
  DeclineappEdit->SetText(ToW(values.declined));
  InheritAppCheck->SetChecked(values.inherit);
  InheritClicked(false);
  InheritSubAppCheck->SetChecked(values.inherit && values.inheritSub);
  InheritAppCheck->SetVisible(showInheritBoxes);
  InheritSubAppCheck->SetVisible(showInheritBoxes);
  filling_ = false;
  // The layout comes last because the row positions depend on whether the inherit boxes are shown.
  Layout();
}

TAppsDialogValues TAppsDialog::Values() const {
  TAppsDialogValues values;
  values.allowed = FromW(AllowAppEdit->Text());
  values.declined = FromW(DeclineappEdit->Text());
  values.inherit = InheritAppCheck->Checked();
  values.inheritSub = InheritSubAppCheck->Checked();
  return values;
}

void TAppsDialog::Layout() {
  const int inner = kWidth - 2 * kMargin;
  TAppsDialogMeasures m;
  m.tipHeight = std::max(13, int(MessageTextSize96(TipLabel->Caption(), inner, Dpi()).cy));
  const TAppsDialogLayout l = LayoutAppsDialog(m, inheritBoxes_);
  TipLabel->SetBounds(kMargin, l.tipTop, inner, m.tipHeight);
  // The edit gives up room for the browse button and a gap of 4: inner is 376, so the edit is 347
  // wide, the button starts at 363 and ends at 388, level with the right margin.
  const int editWidth = inner - kBrowseWidth - 4;
  AllowLabel->SetBounds(kMargin, l.allowLabelTop, inner, m.labelHeight);
  AllowAppEdit->SetBounds(kMargin, l.allowEditTop, editWidth, m.editHeight);
  BrowseAppsBtn1->SetBounds(kMargin + editWidth + 4, l.allowEditTop, kBrowseWidth, m.editHeight);
  DeclineLabel->SetBounds(kMargin, l.declineLabelTop, inner, m.labelHeight);
  DeclineappEdit->SetBounds(kMargin, l.declineEditTop, editWidth, m.editHeight);
  BrowseAppsBtn2->SetBounds(kMargin + editWidth + 4, l.declineEditTop, kBrowseWidth, m.editHeight);
  if (inheritBoxes_) {
    InheritAppCheck->SetBounds(kMargin, l.inheritTop, inner, m.checkHeight);
    InheritSubAppCheck->SetBounds(kMargin + 16, l.subTop, inner - 16, m.checkHeight);
  }
  // Three buttons of 75 with gaps of 6 end at the right margin: the first starts at 400 - 12 - 225
  // - 12 = 151, the next at 232 and 313.
  int left = kWidth - kMargin - 3 * kButtonWidth - 2 * 6;
  for (TUniButton* button : {OkBtn, CancelBtn, static_cast<TUniButton*>(HelpBtn)}) {
    button->SetBounds(left, l.buttonTop, kButtonWidth, m.buttonHeight);
    left += kButtonWidth + 6;
  }
  SetClientSize(kWidth, l.clientHeight);
}

// No is the default button, so a quick Enter leaves the settings of the items inside as they are.
bool TAppsDialog::Confirm() {
  return ShowMessageBox(Handle(),
                        Translator().GetStringDef(896, u"The application settings of all items inside will be "
                                                       u"replaced. Continue?"),
                        Translator().GetStringDef(823, u"Attention"),
                        MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

// The rules work on a plain copy of the two boxes' state, and the result is then written back to
// the controls. A refused question therefore shows up as a box that springs back.
void TAppsDialog::InheritClicked(bool sub) {
  TInheritBoxes boxes{InheritAppCheck->Enabled(), InheritAppCheck->Checked(), InheritSubAppCheck->Enabled(),
                      InheritSubAppCheck->Checked()};
  if (sub)
    SubBoxClicked(boxes, filling_, [this] { return Confirm(); });
  else
    InheritBoxClicked(boxes, filling_, [this] { return Confirm(); });
  // Setting a box runs its click again: the filling flag keeps that quiet.
  const bool wasFilling = filling_;
  filling_ = true;
  InheritAppCheck->SetChecked(boxes.inherit);
  InheritSubAppCheck->SetChecked(boxes.sub);
  InheritSubAppCheck->SetEnabled(boxes.subEnabled);
  // The old value is put back instead of false, because Fill calls this method while its own
  // filling is still under way.
  filling_ = wasFilling;
}

void TAppsDialog::OpenPicker(int list) {
  TUniEdit* edit = list == 1 ? AllowAppEdit : DeclineappEdit;
  TUniEdit* other = list == 1 ? DeclineappEdit : AllowAppEdit;
  if (!picker_) {
    picker_ = std::make_unique<TSelPermissionsDlg>();
    picker_->OnDeactivate = [this](TSelPermissionsDlg&) { PickerClosed(); };
  }
  // This must be set before the picker appears: PickerClosed returns at once while it is null, and
  // it names the edit that takes the ticks.
  pickerEdit_ = edit;
  PopupAppPicker(*picker_, *edit, FromW(other->Text()));
}

void PopupAppPicker(TSelPermissionsDlg& picker, TUniWinControl& edit, const std::u16string& otherList) {
  TNamePickerList names;
  PreparePicker(names, ListRunningApps(), FromW(edit.Text()), otherList);
  picker.SetSeparator(kAppListSeparator);
  std::vector<std::pair<std::u16string, std::u16string>> lines;
  for (const TPickerEntry& entry : names.Entries()) lines.emplace_back(entry.key, entry.text);
  picker.LoadCandidates(lines);
  picker.SetCheckedText(FromW(edit.Text()));
  RECT r{};
  GetWindowRect(edit.Handle(), &r);
  // The picker takes its width at 96 dpi while the window rectangle is in pixels: an edit 522
  // pixels wide at 144 dpi gives 522 * 96 / 144 = 348.
  picker.Popup({r.left, r.bottom}, MulDiv(r.right - r.left, 96, edit.Dpi()));
}

TSelPermissionsDlg* TAppsDialog::OpenPickerWindow() const {
  return picker_ && pickerEdit_ && picker_->Visible() ? picker_.get() : nullptr;
}

void TAppsDialog::PickerClosed() {
  if (!picker_ || !pickerEdit_) return;
  // The close is posted, not sent, so the picker handles it after this deactivation handler has
  // returned.
  PostMessageW(picker_->Handle(), WM_CLOSE, 0, 0);
  TUniEdit* edit = pickerEdit_;
  // Cleared before the edit is written, so that a second deactivation during the close finds
  // nothing to do.
  pickerEdit_ = nullptr;
  const std::u16string picked = PickedList(picker_->List(), FromW(edit->Text()));
  // An unchanged list is not written again, which leaves the edit's text and caret alone.
  if (picked != FromW(edit->Text())) edit->SetText(ToW(picked));
}

bool ShowAppsDialog(HWND owner, TAppsDialogValues& values, bool showInheritBoxes) {
  TAppsDialog dialog;
  SetFormOwner(dialog, owner);
  dialog.Fill(values, showInheritBoxes);
  // Centred after Fill, whose layout settles the final height. On any answer but OK the caller's
  // values stay untouched.
  CenterOnWindow(dialog, owner);
  if (dialog.ShowModal() != mrOk) return false;
  values = dialog.Values();
  return true;
}

}  // namespace qym
