/*
 * Runs the dialog that asks for a new phrase's description, shortcut, autotext, trigger options
 * and save format. Execute passes a request through Fill into the controls, shows the dialog
 * modally and lets Answer read the controls back. What is visible or enabled comes from
 * NewPhraseVisibility, fed by Flags with the present state, and UpdateLayout applies it and places
 * everything. While code rather than the user changes controls, filling_ is set so that the
 * trigger lists and the program check box do not react.
 */
#include "editor/win32/new_phrase_dialog.h"

#include <algorithm>

#include "base/wide_strings.h"
#include "controls/unicode/message_forms.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"
#include "services/win32/system_info.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

constexpr int kClientWidth = 400;
constexpr int kHotkeyWidth = 360;
constexpr int kCheckRow = 21;

// The English words of the "Save as" entries and their hints.
const char16_t* const kFormatNames[] = {u"Web link", u"Plain text", u"RTF", u"HTML", u"Picture", u"Word document"};
// Both tables are indexed by save format code, 0 to 5, in the same order as the flags in
// OfferedOf. A new format needs the same position in all three.
const char16_t* const kFormatHints[] = {u"Stores the text as a web link",     u"Stores the plain text",
                                        u"Stores the formatted text (RTF)",    u"Stores the text as HTML",
                                        u"Stores the picture",                 u"Stores the whole document"};

// Looks each text up when it is called, so hints built later follow the language in use by then.
TTextOf DialogTextOf() {
  return [](int number, const std::u16string& current) { return Translator().GetStringDef(number, current); };
}

}  // namespace

// Creates all controls and menu items first, because Translate, SetSaveFormats and UpdateLayout at
// the end dereference them. The height of 200 is provisional; UpdateLayout sets the real client
// size.
TNewPhraseDesc::TNewPhraseDesc(bool hiddenFeatures)
    : TUniForm(L"TNewPhraseDesc", L"", DialogStyle(), WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW, kClientWidth, 200),
      hiddenFeatures_(hiddenFeatures) {
  SetTag(750);
  auto label = [this](const wchar_t* name) {
    TUniLabel& l = Add<TUniLabel>();
    l.SetName(name);
    return &l;
  };
  auto check = [](TUniWinControl& parent, const wchar_t* name) {
    TUniCheckBox& box = parent.Add<TUniCheckBox>();
    box.SetName(name);
    box.SetTabStop(true);
    return &box;
  };
  auto list = [this](const wchar_t* name) {
    TUniComboBox& box = Add<TUniComboBox>();
    box.SetName(name);
    box.SetStyle(csDropDownList);
    box.SetTabStop(true);
    return &box;
  };
  DescLbl = label(L"DescLbl");
  DescEdit = &Add<TUniEdit>();
  DescEdit->SetName(L"DescEdit");
  DescEdit->SetTabStop(true);
  DescLbl->SetFocusControl(DescEdit);
  ShortLbl = label(L"ShortLbl");
  ShortEdit = &Add<TVisualHotkeyEdit>();
  ShortEdit->SetName(L"ShortEdit");
  ShortEdit->SetHotkeyTag(78);
  ShortEdit->SetTabStop(true);
  ShortLbl->SetFocusControl(ShortEdit);
  LeadLbl = label(L"LeadLbl");
  LeftEdit = list(L"LeftEdit");
  AbbrevLabel = label(L"AbbrevLabel");
  AbbrevEdit = &Add<TMenuEdit>();
  AbbrevEdit->SetName(L"AbbrevEdit");
  AbbrevEdit->SetTabStop(true);
  AbbrevLabel->SetFocusControl(AbbrevEdit);
  AbbrevEdit->OnContextMenu = [this](int x, int y) { ATextPopupPopup(x, y); };
  TrailLbl = label(L"TrailLbl");
  RightEdit = list(L"RightEdit");
  // Both lists share one handler; the flag says which side's characters it works on, true for the
  // prefix.
  LeftEdit->OnSelect = [this](TUniWinControl&) { LeftEditChange(*LeftEdit, true); };
  RightEdit->OnSelect = [this](TUniWinControl&) { LeftEditChange(*RightEdit, false); };
  OptPanel = &Add<TUniPanel>();
  OptPanel->SetName(L"OptPanel");
  OptPanel->SetBevelOuter(bvNone);
  CaseCheck = check(*OptPanel, L"CaseCheck");
  RemCharCheck = check(*OptPanel, L"RemCharCheck");
  AutoPasteCheck = check(*OptPanel, L"AutoPasteCheck");
  AppCheck = check(*this, L"AppCheck");
  AppCheck->OnClick = [this](TUniWinControl&) { AppCheckClick(); };
  SaveRichCheck = label(L"SaveRichCheck");
  SaveCombo = list(L"SaveCombo");
  SaveRichCheck->SetFocusControl(SaveCombo);
  SaveCombo->OnSelect = [this](TUniWinControl&) { SaveComboChange(); };
  NoInsertDlgCheck = check(*this, L"NoInsertDlgCheck");
  OkBtn = &Add<TUniButton>();
  OkBtn->SetName(L"OkBtn");
  OkBtn->SetDefault(true);
  OkBtn->SetTabStop(true);
  // OK with Shift or Ctrl held opens the editor at the new phrase.
  OkBtn->OnClick = [this](TUniWinControl&) {
    // GetKeyState sets the top bit of its SHORT while a key is down, so a held key reads as
    // negative whatever the toggle bit says.
    SetModalResult(OkButtonResult(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0));
  };
  CancelBtn = &Add<TUniButton>();
  CancelBtn->SetName(L"CancelBtn");
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  CancelBtn->SetTabStop(true);
  aTextPopup_ = std::make_unique<TUniPopupMenu>();
  // The menu owns its items; the two item pointers are valid only as long as aTextPopup_ lives.
  AddAtextItem = &aTextPopup_->Items().Add(L"", scNone, [this](TUniMenuItem&) { AddATextBtnClick(); });
  aTextPopup_->Items().AddSeparator();
  ShowExtItem = &aTextPopup_->Items().Add(L"", scNone, [this](TUniMenuItem&) { ShowExtItemClick(); });
  SetActiveControl(DescEdit);
  OnShow = [this](TUniForm&) { FormShow(); };
  Translate();
  // Plain text alone is on offer until Fill brings the request's formats.
  SetSaveFormats({false, true, false, false, false, false});
  UpdateLayout();
}

TNewPhraseDesc::~TNewPhraseDesc() = default;

// ---------------------------------------------------------------- texts

void TNewPhraseDesc::Translate() {
  SetCaption(LangText(750, u"Input phrase description"));
  DescLbl->SetCaption(LangText(751, u"&Description"));
  ShortLbl->SetCaption(LangText(752, u"&Shortcut"));
  AbbrevLabel->SetCaption(LangText(42, u"&Autotext"));
  LeadLbl->SetCaption(LangText(168, u"Prefix"));
  TrailLbl->SetCaption(LangText(169, u"Postfix"));
  CaseCheck->SetCaption(LangText(156, u"Case sensitive"));
  RemCharCheck->SetCaption(LangText(96, u"Remove trailing character"));
  AutoPasteCheck->SetCaption(LangText(86, u"Paste automatically"));
  SaveRichCheck->SetCaption(LangText(754, u"Save as"));
  NoInsertDlgCheck->SetCaption(LangText(755, u"Do&n't show this message again"));
  OkBtn->SetCaption(LangText(813, u"&OK"));
  CancelBtn->SetCaption(LangText(814, u"Cancel"));
  AddAtextItem->SetCaption(LangText(130, u"Add Autotext"));
  ShowExtItem->SetCaption(LangText(131, u"Show extended options"));
  FillLists();
  // Offers the same formats again, only to rebuild the entries with captions in the current
  // language.
  SetSaveFormats(OfferedOf());
  // The check box caption has the program's name worked into a translated text, so it must be
  // composed anew.
  if (!SourceExeName.empty()) SetApplication(SourceExeName);
  UpdateTriggerHints();
}

TOfferedFormats TNewPhraseDesc::OfferedOf() const {
  TOfferedFormats offered;
  bool* flags[] = {&offered.WebLink, &offered.PlainText, &offered.Rtf,
                   &offered.Html,    &offered.Picture,   &offered.WordDocument};
  // The code is the index into flags: codes 1 and 3 set PlainText and Html. A code outside 0 to 5
  // would reach past the array.
  for (int code : formats_.Codes()) *flags[code] = true;
  return offered;
}

void TNewPhraseDesc::FillLists() {
  filling_ = true;
  // Clearing the lists loses the selection, so both positions are kept here and put back at the
  // end.
  const int left = LeftEdit->ItemIndex(), right = RightEdit->ItemIndex();
  LeftEdit->Items().Clear();
  RightEdit->Items().Clear();
  // Modes are added from 0 upwards without gaps, so an entry's position is its mode. Fill and
  // Answer pass list positions as modes and depend on this order.
  for (int mode = 0; mode <= bmCustom; ++mode) {
    LeftEdit->Items().Add(FromW(BoundaryModeText(mode)));
    RightEdit->Items().Add(FromW(BoundaryModeText(mode)));
  }
  // "Refine" only with the hidden features.
  if (hiddenFeatures_) RightEdit->Items().Add(FromW(BoundaryModeText(bmPrefix)));
  LeftEdit->SetDropDownCount(LeftEdit->Items().Count());
  RightEdit->SetDropDownCount(RightEdit->Items().Count());
  LeftEdit->SetItemIndex(left);
  RightEdit->SetItemIndex(right < RightEdit->Items().Count() ? right : -1);
  filling_ = false;
}

void TNewPhraseDesc::UpdateTriggerHints() {
  LeftEdit->SetHint(ToW(BoundaryListHint(true, LeftEdit->ItemIndex(), LeftChars, DialogTextOf())));
  RightEdit->SetHint(ToW(BoundaryListHint(false, RightEdit->ItemIndex(), RightChars, DialogTextOf())));
}

// ---------------------------------------------------------------- filling and answering

void TNewPhraseDesc::Fill(const TNewPhraseRequest& request) {
  filling_ = true;
  DescEdit->SetText(ToW(request.Description));
  ShortEdit->SetRestrictHotkeys(request.RestrictHotkeys);
  SetSaveFormats(request.Formats);
  // Must come before RemCharCheck is set below: selecting a web link ticks that box, and the
  // request's own RemChar is to have the last word.
  SelectSaveFormat(request.LastFormat);
  ExpertMode = request.ExpertMode;
  InheritsOptions = request.InheritsOptions;
  AutotextAllowed = request.AutotextAllowed;
  ShortcutsAllowed = request.ShortcutsAllowed;
  CaseCheck->SetChecked(request.CaseSensitive);
  AutoPasteCheck->SetChecked(request.AutoPasteChecked);
  RemCharCheck->SetChecked(request.RemChar);
  // A mode the list has no entry for leaves nothing selected. The left list ends at bmCustom, so
  // bmCustom + 1 gives -1.
  LeftEdit->SetItemIndex(request.LeftMode < LeftEdit->Items().Count() ? request.LeftMode : -1);
  RightEdit->SetItemIndex(request.RightMode < RightEdit->Items().Count() ? request.RightMode : -1);
  LeftChars = request.LeftChars;
  RightChars = request.RightChars;
  // Needs ExpertMode from above, which decides whether the program check box shows.
  SetApplication(request.Application);
  filling_ = false;
  UpdateLayout();
}

TNewPhraseAnswer TNewPhraseDesc::Execute(const TNewPhraseRequest& request) {
  Fill(request);
  return Answer(ShowModal());
}

TNewPhraseAnswer TNewPhraseDesc::Answer(int result) const {
  TNewPhraseAnswer answer;
  answer.Result = result;
  answer.Description = FromW(DescEdit->Text());
  // A combination the edit refused is not taken.
  answer.Shortcut = ShortEdit->IsBadHotkey() ? TExShortcut(0) : ShortEdit->Hotkey();
  answer.Autotext = FromW(AbbrevEdit->Text());
  answer.CaseSensitive = CaseCheck->Checked();
  answer.AutoPaste = !AutoPasteCheck->Checked();
  answer.RemChar = RemCharCheck->Checked();
  answer.LeftMode = LeftEdit->ItemIndex();
  answer.RightMode = RightEdit->ItemIndex();
  answer.LeftChars = LeftChars;
  answer.RightChars = RightChars;
  // A hidden check box counts as off, even if it is still ticked.
  answer.ExecuteOnlyIn = AppCheck->Visible() && AppCheck->Checked();
  answer.SaveFormat = GetSaveFormat();
  answer.HasSaveChoice = HasSaveChoice();
  answer.DoNotShowAgain = NoInsertDlgCheck->Checked();
  return answer;
}

// ---------------------------------------------------------------- save formats

void TNewPhraseDesc::SetSaveFormats(const TOfferedFormats& offered) {
  formats_.SetSaveFormats(offered);
  // Keeps the position, not the format. With an unchanged offer, as from Translate, that is the
  // same entry; Fill selects the request's format straight afterwards.
  const int chosen = SaveCombo->ItemIndex();
  SaveCombo->Items().Clear();
  for (int code : formats_.Codes()) SaveCombo->Items().Add(FromW(LangText(kSaveFormatTextBase + code, kFormatNames[code])));
  // An empty offer still gives a drop-down count of 1.
  SaveCombo->SetDropDownCount(std::max(1, SaveCombo->Items().Count()));
  if (chosen >= 0 && chosen < SaveCombo->Items().Count()) SaveCombo->SetItemIndex(chosen);
  SaveRichCheck->SetVisible(formats_.HasSaveChoice());
  SaveCombo->SetVisible(formats_.HasSaveChoice());
}

int TNewPhraseDesc::GetSaveFormat() const { return formats_.FormatAt(SaveCombo->ItemIndex()); }

void TNewPhraseDesc::SelectSaveFormat(int code) {
  SaveCombo->SetItemIndex(formats_.IndexOf(code));
  // Gives a selection made by code the same follow-up as the user's choice: the hint, and the tick
  // for a web link.
  SaveComboChange();
}

void TNewPhraseDesc::SaveComboChange() {
  // With nothing selected there is no code to index the hints with; the old hint stays.
  if (SaveCombo->ItemIndex() < 0) return;
  const int code = GetSaveFormat();
  // A web link takes its trigger character away with the address.
  if (code == sfWebLink) RemCharCheck->SetChecked(true);
  // Indexed by the format's code, not by its position in the list, which differs as soon as an
  // earlier format is not offered.
  SaveCombo->SetHint(LangText(kSaveFormatHintBase + code, kFormatHints[code]));
}

// ---------------------------------------------------------------- the program

void TNewPhraseDesc::SetApplication(const std::u16string& exeName) {
  // Kept even when empty: Flags derives HasApplication from it, and Translate uses it to compose
  // the caption again.
  SourceExeName = exeName;
  if (exeName.empty()) {
    AppCheck->SetVisible(false);
    return;
  }
  AppDisplayName = GetAppDisplayName(exeName, [](const std::u16string& file) { return GetFileDescription(file); });
  AppCheck->SetCaption(ToW(WideStringReplace(Translator().GetStringDef(748, u"Execute only in %s"), u"%s",
                                             AppDisplayName, 0)));
  AppCheck->SetVisible(ExpertMode);
}

void TNewPhraseDesc::AppCheckClick() {
  // The question is for a tick set by the user; unticking, changes by code and a switched-off
  // dialog 9 pass without it.
  if (filling_ || !AppCheck->Checked() || !IsOptionalDialogEnabled(9)) return;
  const std::u16string text = WideStringReplace(
      Translator().GetStringDef(897, u"This phrase will only be inserted in %s. Continue?"), u"%s", AppDisplayName, 0);
  // Any answer but Yes takes the tick back, closing the question included. The flag keeps this
  // change from entering the handler again.
  if (ShowOptionalDialogText(this, 9, text) != mrYes) {
    filling_ = true;
    AppCheck->SetChecked(false);
    filling_ = false;
  }
}

void TNewPhraseDesc::TakeHotkey(TExShortcut hotkey) {
  // Without a window the edit cannot have the focus, so the shortcut is dropped.
  if (!ShortEdit->HandleAllocated()) return;
  const HWND edit = ShortEdit->WindowHandle();
  const HWND focus = GetFocus();
  // The focus may sit in a child window of the edit, hence IsChild. GetFocus gives null when the
  // focus belongs to another thread's window, and the shortcut is then ignored too.
  if (focus && (focus == edit || IsChild(edit, focus))) ShortEdit->SetHotkey(hotkey);
}

// ---------------------------------------------------------------- triggers

void TNewPhraseDesc::LeftEditChange(TUniComboBox& list, bool prefix) {
  if (filling_) return;
  BoundaryListChosen(list, prefix, prefix ? LeftChars : RightChars, this);
  UpdateTriggerHints();
  // Flags reads the postfix from RightEdit, so a new choice there can change whether the trailing
  // character may be removed.
  RemCharCheck->SetEnabled(NewPhraseVisibility(Flags()).RemCharEnabled);
}

void TNewPhraseDesc::ATextPopupPopup(int x, int y) {
  // Worked out at each opening, since it depends on the autotext typed so far; the items must be
  // set before Popup shows them.
  const TAutotextMenuState state = AutotextMenuState(FromW(AbbrevEdit->Text()), Flags());
  AddAtextItem->SetEnabled(state.AddEnabled);
  ShowExtItem->SetEnabled(state.ShowExtendedEnabled);
  ShowExtItem->SetChecked(state.ShowExtendedChecked);
  RemCharCheck->SetEnabled(NewPhraseVisibility(Flags()).RemCharEnabled);
  aTextPopup_->Popup(x, y);
}

void TNewPhraseDesc::AddATextBtnClick() {
  const TAddedAutotext added =
      AddAutotextAlternative(FromW(AbbrevEdit->Text()), Translator().GetStringDef(883, u"new autotext"));
  // The text goes in first, because replacing it would discard a selection made earlier. The new
  // part ends up selected, so typing overwrites it.
  AbbrevEdit->SetText(ToW(added.Text));
  AbbrevEdit->SetFocus();
  AbbrevEdit->SetSelStart(added.SelStart);
  AbbrevEdit->SetSelLength(added.SelLength);
}

void TNewPhraseDesc::ShowExtItemClick() {
  if (!OnToggleSimpleMode) return;
  // The callback switches the mode and returns the one now in force. If that equals ExpertMode
  // nothing changed, and no new layout is needed.
  const bool expert = OnToggleSimpleMode();
  if (expert == ExpertMode) return;
  ExpertMode = expert;
  UpdateLayout();
}

// ---------------------------------------------------------------- showing and layout

TNewPhraseFlags TNewPhraseDesc::Flags() const {
  // Collected afresh on each call, so the rules see the current list selection and program instead
  // of a stored copy.
  TNewPhraseFlags flags;
  flags.ExpertMode = ExpertMode;
  flags.InheritsOptions = InheritsOptions;
  flags.AutotextAllowed = AutotextAllowed;
  flags.ShortcutsAllowed = ShortcutsAllowed;
  flags.HasApplication = !SourceExeName.empty();
  flags.HasSaveChoice = formats_.HasSaveChoice();
  flags.Postfix = RightEdit->ItemIndex();
  return flags;
}

void TNewPhraseDesc::FormShow() {
  // Empties what Fill does not set, so no shortcut, autotext or tick survives from an earlier
  // showing. Values put into these controls before the dialog shows are lost.
  filling_ = true;
  ShortEdit->ClearHotkey();
  AbbrevEdit->SetText(L"");
  AppCheck->SetChecked(false);
  NoInsertDlgCheck->SetChecked(false);
  filling_ = false;
  // Comes before centring because it can change the window's size.
  UpdateLayout();
  CenterOnScreen();
  BringToFront();
  DescEdit->SetFocus();
  // Selects the whole suggested description, so that typing replaces it.
  DescEdit->SetSelStart(0);
  DescEdit->SetSelLength(int(DescEdit->Text().size()));
}

void TNewPhraseDesc::UpdateLayout() {
  // One visibility result serves both the controls and the layout below, so the places always
  // match what is shown.
  const TNewPhraseVisibility v = NewPhraseVisibility(Flags());
  UpdateTriggerHints();
  ShortLbl->SetVisible(v.ShortRow);
  ShortEdit->SetVisible(v.ShortRow);
  AbbrevLabel->SetVisible(v.AutotextRow);
  AbbrevEdit->SetVisible(v.AutotextRow);
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{OptPanel, LeadLbl, LeftEdit, TrailLbl, RightEdit})
    c->SetVisible(v.Options);
  CaseCheck->SetEnabled(v.CaseEnabled);
  AutoPasteCheck->SetEnabled(v.AutoPasteEnabled);
  RemCharCheck->SetEnabled(v.RemCharEnabled);
  AppCheck->SetVisible(v.AppCheck);
  SaveRichCheck->SetVisible(v.SaveRow);
  SaveCombo->SetVisible(v.SaveRow);

  const int dpi = WindowDpi(Handle());
  TNewPhraseMeasures m;
  m.ClientWidth = kClientWidth;
  // "Ag" has both an ascender and a descender, so its height covers a full line; the default label
  // height is the lower limit.
  m.LabelHeight = std::max<int>(m.LabelHeight, MessageTextSize96(L"Ag", 0, dpi).cy);
  m.HotkeyHeight = 25;
  // Room for the three check boxes of the panel: 3 * 21 = 63, with the boxes at 0, 21 and 42.
  m.OptPanelHeight = 3 * kCheckRow;
  m.SaveLabelWidth = std::max<int>(20, MessageTextSize96(SaveRichCheck->Caption(), 0, dpi).cx);
  const TNewPhraseLayout l = LayoutNewPhraseDialog(m, v);
  auto place = [](TUniWinControl& c, const TPlace& p) { c.SetBounds(p.left, p.top, p.width, p.height); };
  place(*DescLbl, l.DescLabel);
  place(*DescEdit, l.DescEdit);
  place(*ShortLbl, l.ShortLabel);
  // The shortcut edit is capped at 360: a layout width of 380 becomes 360, while 300 stays 300.
  place(*ShortEdit, {l.ShortEdit.left, l.ShortEdit.top, std::min(l.ShortEdit.width, kHotkeyWidth), l.ShortEdit.height});
  place(*AbbrevLabel, l.AbbrevLabel);
  place(*AbbrevEdit, l.AbbrevEdit);
  place(*LeadLbl, l.LeadLabel);
  place(*LeftEdit, l.LeftList);
  place(*TrailLbl, l.TrailLabel);
  place(*RightEdit, l.RightList);
  place(*OptPanel, l.OptPanel);
  const int checkWidth = l.OptPanel.width;
  // These boxes are children of OptPanel, so their places count from the panel's corner, not the
  // dialog's.
  CaseCheck->SetBounds(0, 0, checkWidth, m.CheckHeight);
  RemCharCheck->SetBounds(0, kCheckRow, checkWidth, m.CheckHeight);
  AutoPasteCheck->SetBounds(0, 2 * kCheckRow, checkWidth, m.CheckHeight);
  place(*AppCheck, l.AppCheck);
  place(*SaveRichCheck, l.SaveLabel);
  place(*SaveCombo, l.SaveList);
  place(*OkBtn, l.OkButton);
  place(*CancelBtn, l.CancelButton);
  place(*NoInsertDlgCheck, l.NoInsertCheck);
  // The height is a result of the layout, so the window can be sized only now; the width stays at
  // kClientWidth.
  SetClientSize(m.ClientWidth, l.ClientHeight);
}

}  // namespace qym
