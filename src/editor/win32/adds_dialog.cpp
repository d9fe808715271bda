/*
 * Builds the dialog in which a folder's leading text, trailing text and inherit flag are edited.
 * The constructor makes the controls and lays them out; the caller then runs Fill, shows the form
 * and runs Apply once the answer is OK. Fill also builds the macro host from the folder, and the
 * edits' context menu later lists its macros through that host. Nothing reaches the folder before
 * Apply.
 */
#include "editor/win32/adds_dialog.h"

#include <algorithm>

#include "editor/win32/language_text.h"
#include "services/help_topics.h"
#include "services/translator.h"
#include "store/folders.h"

namespace qym {
namespace {

constexpr int kClientWidth = 380;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kEditHeight = 23, kCheckHeight = 19;

}  // namespace

// The height of 200 is provisional: UniFormShow at the end sets the client height from the
// measured texts, and OnShow runs it once more when the form appears.
TAddsDlg::TAddsDlg(const macros::TMacroMenuSwitches& switches)
    : TUniForm(L"TAddsDlg", L"", DialogStyle(), WS_EX_DLGMODALFRAME, kClientWidth, 200), switches_(switches) {
  SetTag(57);
  SetCaption(LangText(57, u"Text addition"));
  TipLbl = &Add<TUniLabel>();
  TipLbl->SetName(L"TipLbl");
  TipLbl->SetWordWrap(true);
  TipLbl->SetAutoSize(false);
  TipLbl->SetShowAccelChar(false);
  TipLbl->SetCaption(LangText(53, u"The leading text is put before, the trailing text after every phrase of this folder "
                                  u"when it is inserted."));
  // The pointers come in by reference so that the row can set the members themselves. The menu
  // handler captures a copy, target, because it runs long after the parameter edit has gone out of
  // scope.
  auto row = [this](TUniLabel*& label, TMenuEdit*& edit, int number, const char16_t* english, const wchar_t* name) {
    label = &Add<TUniLabel>();
    label->SetCaption(LangText(number, english));
    edit = &Add<TMenuEdit>();
    edit->SetName(name);
    edit->SetTabStop(true);
    label->SetFocusControl(edit);
    TMenuEdit* target = edit;
    edit->OnContextMenu = [this, target](int x, int y) { LeftAddEditContextPopup(*target, x, y); };
  };
  row(LeftAddLbl, LeftAddEdit, 54, u"&Leading text:", L"LeftAddEdit");
  row(RightAddLbl, RightAddEdit, 55, u"&Trailing text:", L"RightAddEdit");
  InheritCheck = &Add<TUniCheckBox>();
  InheritCheck->SetName(L"InheritCheck");
  InheritCheck->SetCaption(LangText(56, u"&Inherit"));
  InheritCheck->SetTabStop(true);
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
  HelpBtn->HelpKeyword = ToW(kHelpTextAddition);
  HelpBtn->SetTabStop(true);
  macroPopup_ = std::make_unique<TUniPopupMenu>();
  SetActiveControl(LeftAddEdit);
  OnShow = [this](TUniForm&) { UniFormShow(); };
  UniFormShow();
}

TAddsDlg::~TAddsDlg() = default;

// The host's callbacks keep a pointer to the folder's main file, so that file must outlive the use
// of the menu.
void TAddsDlg::Fill(const TCustomQymFolder& folder) {
  host_ = EditorMacroHost(&folder, switches_, 0, Handle());
  InheritCheck->SetChecked(folder.InheritAdd());
  LeftAddEdit->SetText(ToW(folder.LeftAdd()));
  RightAddEdit->SetText(ToW(folder.RightAdd()));
}

void TAddsDlg::Apply(TCustomQymFolder& folder) const {
  folder.SetLeftAdd(FromW(LeftAddEdit->Text()));
  folder.SetRightAdd(FromW(RightAddEdit->Text()));
  folder.SetInheritAdd(InheritCheck->Checked());
}

void TAddsDlg::UniFormShow() {
  const int inner = kClientWidth - 2 * kMargin;
  const int dpi = WindowDpi(Handle());
  const int tipHeight = std::max<int>(15, MessageTextSize96(TipLbl->Caption(), inner, dpi).cy);
  const int labelHeight = std::max<int>(15, MessageTextSize96(L"Ag", 0, dpi).cy);
  int y = kMargin;
  TipLbl->SetBounds(kMargin, y, inner, tipHeight);
  y += tipHeight + 18;
  LeftAddLbl->SetBounds(kMargin, y, inner, labelHeight);
  y += labelHeight + 6;
  LeftAddEdit->SetBounds(kMargin, y, inner, kEditHeight);
  y += kEditHeight + 12;
  RightAddLbl->SetBounds(kMargin, y, inner, labelHeight);
  y += labelHeight + 6;
  RightAddEdit->SetBounds(kMargin, y, inner, kEditHeight);
  y += kEditHeight + 12;
  InheritCheck->SetBounds(kMargin, y, inner, kCheckHeight);
  y += kCheckHeight + 12;
  // The buttons are placed from the right edge with gaps of 6: Help starts at 380 - 12 - 75 = 293,
  // Cancel at 212 and OK at 131.
  HelpBtn->SetBounds(kClientWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight);
  CancelBtn->SetBounds(kClientWidth - kMargin - 2 * kButtonWidth - 6, y, kButtonWidth, kButtonHeight);
  OkBtn->SetBounds(kClientWidth - kMargin - 3 * kButtonWidth - 12, y, kButtonWidth, kButtonHeight);
  SetClientSize(kClientWidth, y + kButtonHeight + 12);
}

void TAddsDlg::LeftAddEditContextPopup(TUniEdit& edit, int x, int y) {
  // Kinds 0, 1, 2 and 9: no macro, values, the interpreter's and forms.
  host_.Switches = switches_;
  // Before a Fill the host may have no owner window yet, so the dialog takes that part.
  if (!host_.Owner) host_.Owner = Handle();
  // The callback holds the edit by reference, so the edit must still exist when a macro is chosen;
  // the form's own edits do.
  macros::FillMacroPopup(macroPopup_->Items(), macros::kEditFieldKinds, host_, [&edit](const std::u16string& text) {
    // Before the character at the caret; a selection stays.
    edit.SetSelLength(0);
    edit.SetSelText(ToW(text));
    edit.SetFocus();
  });
  macroPopup_->Popup(x, y);
}

}  // namespace qym
