/*
 * Fills the editor's detail pane: one frame per slot shows the selected item's fields and writes
 * them back. LoadItem copies the item into the controls, UpdateLayout decides what is shown and
 * enabled, PlaceControls sets the positions and UpdateDetailLabels words the application and
 * access lines. Most edits reach the item in StoreItem; the description, the access rights and the
 * application lists are written at once. The flags loading_ and refreshing_ silence the click
 * handlers while code sets the controls. EditorMacroHost at the end supplies the macro menus with
 * the main file's autotexts.
 */
#include "editor/win32/detail_frames.h"

#include <algorithm>

#include "base/text_convert.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_dialogs.h"
#include "editor/apps_dialog_rules.h"
#include "editor/editor_settings.h"
#include "editor/win32/apps_dialog.h"
#include "editor/win32/security_dialog.h"
#include "editor/frame_lines.h"
#include "editor/phrase_frame_rules.h"
#include "services/message_dialogs.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"
#include "services/win32/process_info.h"
#include "store/extended_file.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "services/win32/registry_lookups.h"
#include "store/phrase_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

// The index is the boundary mode itself, and BoundaryModeText adds the same number to 135 for the
// language text. Mode 5, for example, is text 140 with the fallback "Enter". A new entry must keep
// both in step.
const wchar_t* const kBoundaryNames[] = {L"None",   L"All", L"Standard", L"Letters", L"Numbers", L"Enter",
                                         L"Tab",    L"Space", L"Point",  L"Comma",   L"Custom",  L"Refine"};

constexpr int kListWidth = 92;

}  // namespace

// n must lie between 0 and 11, the bounds of the table, as it is used as an index without a test.
std::wstring BoundaryModeText(int n) { return LangText(135 + n, kBoundaryNames[n]); }

// The base class handles the message first, so OnExit runs when the edit has finished losing the
// focus and its text can be read.
LRESULT TExitEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = TUniEdit::WndProc(msg, wParam, lParam);
  if (msg == WM_KILLFOCUS && OnExit) OnExit(*this);
  return result;
}

// A click arrives as a WM_COMMAND with STN_CLICKED in the high word. True with result 0 marks the
// message as handled; other messages are left to the caller.
bool TClickLabel::Notify(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != STN_CLICKED) return false;
  Click();
  result = 0;
  return true;
}

LRESULT TMenuEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CONTEXTMENU && OnContextMenu) {
    // The casts to short keep the sign, as a screen left of or above the main one has negative
    // coordinates: the word 0xFFF6 is -10, not 65526.
    int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    // Windows sends -1, -1 when the menu was asked for from the keyboard; the menu then opens at
    // the edit's lower left corner.
    if (x == -1 && y == -1) {
      RECT r{};
      GetWindowRect(WindowHandle(), &r);
      x = r.left;
      y = r.bottom;
    }
    OnContextMenu(x, y);
    // Returning without the base class keeps the edit's standard menu from opening as well.
    return 0;
  }
  return TUniEdit::WndProc(msg, wParam, lParam);
}

namespace {
// Goes down through all nested controls, so edits inside a group box are reached too. Edits
// without a window are passed over, as they hold no selection on the screen.
void ClearEditSelections(TUniWinControl& control) {
  for (const auto& child : control.Controls()) {
    if (auto* edit = dynamic_cast<TUniCustomEdit*>(child.get()); edit && edit->HandleAllocated()) {
      edit->SetSelStart(0);
      edit->SetSelLength(0);
    }
    ClearEditSelections(*child);
  }
}
}  // namespace

void TDetailFrame::ClearSelection() { ClearEditSelections(*this); }

// Shows a search hit in the edit that belongs to the field. A field without an edit, or one whose
// edit is hidden at the moment, is ignored.
void TDetailFrame::SelectHit(int field, int position, int length) {
  TUniCustomEdit* edit = SearchFieldEdit(field);
  if (!edit || !edit->Visible()) return;
  // The selection stays shown while the focus is elsewhere.
  SetWindowLongPtrW(edit->Handle(), GWL_STYLE, GetWindowLongPtrW(edit->Handle(), GWL_STYLE) | ES_NOHIDESEL);
  // Hits count from 1 and the selection from 0: position 5 with length 3 starts the selection at 4
  // and covers the fifth to the seventh character.
  edit->SetSelStart(position - 1);
  edit->SetSelLength(length);
}

// The frame starts hidden; LoadItem shows it once it holds an item.
TDetailFrame::TDetailFrame(int slot) : slot_(slot) {
  SetBevelOuter(bvNone);
  SetName(L"DataFrame" + std::to_wstring(slot));
  SetVisible(false);
}

void TSepFrame::LoadItem(TCustomQymData* item, bool) {
  item_ = item;
  SetVisible(true);
}

// ---------------------------------------------------------------- triggers

// The frame's rows top down; which of them a kind of item shows is the
// slot's (Has...).
TTriggerFrame::TTriggerFrame(int slot, TEditorSettings& settings) : TDetailFrame(slot), settings_(settings) {
  // The frame settles the hints of its disabled controls itself.
  SetShowHint(true);
  MakeDescriptionRow();
  if (HasValues()) MakeValueRows();
  MakeTriggerRows();
  // Rows that a slot lacks are not made at all, so the other methods test the pointer or the
  // matching Has... call before they use such a control.
  if (HasOptions()) {
    caseCheck_ = AddCheck(L"CaseCheck", 156, L"&Case sensitive");
    remCharCheck_ = AddCheck(L"RemCharCheck", 96, L"&Remove trailing character");
    autoPasteCheck_ = AddCheck(L"AutoPasteCheck", 86, L"&Paste automatically");
  }
  if (HasInherit()) {
    inheritCheck_ = AddCheck(L"InheritCheck", 97, L"&Inherit autotext options");
    subsCheck_ = AddCheck(L"SubsCheck", 98, L"Including su&bfolders");
    inheritCheck_->OnClick = [this](TUniWinControl&) { InheritClicked(*inheritCheck_); };
    subsCheck_->OnClick = [this](TUniWinControl&) { InheritClicked(*subsCheck_); };
    MakeAccessLine();
  }
  if (HasInfo()) MakeInfoRows();
  if (HasListOptions()) MakeListOptions();
  if (HasAppsLine()) MakeAppsLine();
  if (Slot() == 1) {
    infoPage_ = &Add<TUniLabel>();
    infoPage_->SetWordWrap(true);
    infoPage_->SetCaption(LangText(75, L"This is your main phrase file. Switch on the extended options (right click on "
                                   L"the autotext field or choose them in the settings) to change its options."));
    infoPage_->SetVisible(false);
  }
}

// Slot 4, the phrase frame, is the exception here. In the other slots, controls whose windows were
// put off get them in MakeShownWindows once they are visible.
bool TTriggerFrame::MakesChildWindowLater(const TUniWinControl&) const { return Slot() != 4; }

// Covers an item loaded before the frame had a window: MakeShownWindows did nothing then, so it is
// run again as soon as the base class has made the window.
void TTriggerFrame::CreateWnd() {
  TDetailFrame::CreateWnd();
  MakeShownWindows();
}

void TTriggerFrame::MakeShownWindows() {
  // Before the first item the rows are not yet hidden or shown for it.
  if (!laidOut_ || !HandleAllocated()) return;
  // Handle() is called for its side effect, the making of the window. Hidden controls stay without
  // one until a later call finds them visible.
  for (const auto& control : Controls())
    if (control->Visible() && !control->HandleAllocated()) control->Handle();
}

TUniCheckBox* TTriggerFrame::AddCheck(const wchar_t* name, int number, const wchar_t* english) {
  TUniCheckBox& box = Add<TUniCheckBox>();
  box.SetName(name);
  box.SetCaption(LangText(number, english));
  box.SetTabStop(true);
  return &box;
}

// The loading_ test in OnChange keeps the text that LoadItem puts into the edit from being written
// back to the item.
void TTriggerFrame::MakeDescriptionRow() {
  descLbl_ = &Add<TUniLabel>();
  descLbl_->SetCaption(LangText(40, L"&Description"));
  desc_ = &Add<TExitEdit>();
  desc_->SetName(L"DescEdit");
  desc_->SetTabStop(true);
  descLbl_->SetFocusControl(desc_);
  desc_->OnChange = [this](TUniWinControl&) {
    // The description is written through at once, so the tree follows
    // the typing.
    if (item_ && !loading_) item_->SetDescription(FromW(desc_->Text()));
  };
  desc_->OnExit = [this](TUniWinControl&) {
    if (OnDescExit) OnDescExit(*this);
  };
}

// A variable's value and increment: labelled spin edits over the whole
// 32-bit range.
void TTriggerFrame::MakeValueRows() {
  // These edits have no change handler: a new value reaches the variable in StoreItem.
  auto spin = [this](TUniLabel*& label, TStdSpinEdit*& edit, int number, const wchar_t* english) {
    label = &Add<TUniLabel>();
    label->SetCaption(LangText(number, english));
    edit = &Add<TStdSpinEdit>();
    edit->SetMin(INT32_MIN);
    edit->SetMax(INT32_MAX);
    edit->SetTabStop(true);
    label->SetFocusControl(edit);
  };
  spin(valueLbl_, valueEdit_, 200, L"&Value");
  spin(incLbl_, incEdit_, 201, L"&Increment");
}

// The shortcut, and the autotext between its prefix and postfix lists,
// with the autotext field's menu.
void TTriggerFrame::MakeTriggerRows() {
  shortLbl_ = &Add<TUniLabel>();
  shortLbl_->SetCaption(LangText(41, L"&Shortcut"));
  shortEdit_ = &Add<TVisualHotkeyEdit>();
  shortEdit_->SetName(L"ShortEdit");
  shortEdit_->SetHotkeyTag(78);
  shortEdit_->SetRestrictHotkeys(settings_.RestrictHotkeys);
  leadLbl_ = &Add<TUniLabel>();
  leadLbl_->SetCaption(LangText(168, L"Prefix"));
  leftEdit_ = &Add<TUniComboBox>();
  leftEdit_->SetName(L"LeftEdit");
  leftEdit_->SetStyle(csDropDownList);
  leftEdit_->SetTabStop(true);
  abbrevLbl_ = &Add<TUniLabel>();
  abbrevLbl_->SetCaption(LangText(42, L"&Autotext"));
  abbrevEdit_ = &Add<TMenuEdit>();
  abbrevEdit_->OnContextMenu = [this](int x, int y) { ATextPopupPopup(x, y); };
  aTextPopup_ = std::make_unique<TUniPopupMenu>();
  addAtextItem_ = &aTextPopup_->Items().Add(LangText(130, L"&Add Autotext"), scNone,
                                            [this](TUniMenuItem&) { AddATextBtnClick(); });
  defItem_ = &aTextPopup_->Items().Add(LangText(132, L"&Revert to defaults"), scNone,
                                       [this](TUniMenuItem&) { DefItemClick(); });
  aTextPopup_->Items().AddSeparator();
  showExtItem_ = &aTextPopup_->Items().Add(LangText(131, L"Show &extended options"), scNone, [this](TUniMenuItem&) {
    if (OnToggleSimpleMode) OnToggleSimpleMode();
  });
  abbrevEdit_->SetName(L"AbbrevEdit");
  abbrevEdit_->SetTabStop(true);
  abbrevLbl_->SetFocusControl(abbrevEdit_);
  // The autotext itself waits for StoreItem.
  abbrevEdit_->OnChange = [this](TUniWinControl&) { UpdateRemCharEnabled(); };
  trailLbl_ = &Add<TUniLabel>();
  trailLbl_->SetCaption(LangText(169, L"Postfix"));
  rightEdit_ = &Add<TUniComboBox>();
  rightEdit_->SetName(L"RightEdit");
  rightEdit_->SetStyle(csDropDownList);
  rightEdit_->SetTabStop(true);
  leftEdit_->OnSelect = [this](TUniWinControl&) { ListChanged(*leftEdit_, true); };
  rightEdit_->OnSelect = [this](TUniWinControl&) { ListChanged(*rightEdit_, false); };
}

// The access-rights line: who may change the item; unticking the box lifts
// the restrictions.
void TTriggerFrame::MakeAccessLine() {
  accessCheck_ = AddCheck(L"AccessCheck", 0, L"");
  accessCheck_->OnClick = [this](TUniWinControl&) { AccessCheckClick(); };
  accessLbl_ = &Add<TUniLabel>();
  accessLbl_->SetName(L"AccessLbl");
  // The label works as part of the box: setting the tick runs the box's own click handler, so this
  // leads to AccessCheckClick just as a click on the box does.
  accessLbl_->OnClick = [this](TUniWinControl&) {
    if (accessCheck_->Enabled()) accessCheck_->SetChecked(!accessCheck_->Checked());
  };
  accessMoreLbl_ = &Add<TClickLabel>();
  accessMoreLbl_->SetName(L"AccessMoreLbl");
  accessMoreLbl_->SetCaption(L"(" + LangText(80, L"more") + L")");
  accessMoreLbl_->OnClick = [this](TUniWinControl&) {
    AccessItemClick();
    UpdateDetailLabels();
  };
}

// Makes both forms of the information, a memo to edit it and a label to read it; UpdateLayout
// shows at most one of them.
void TTriggerFrame::MakeInfoRows() {
  infoLbl_ = &Add<TUniLabel>();
  infoLbl_->SetCaption(LangText(85, L"I&nformation:"));
  infoMemo_ = &Add<TUniMemo>();
  infoMemo_->SetName(L"InfoMemo");
  infoMemo_->SetTabStop(true);
  infoLbl_->SetFocusControl(infoMemo_);
  infoText_ = &Add<TUniLabel>();
  infoText_->SetWordWrap(true);
  infoText_->SetVisible(false);
}

// An automatic list's options: cleared on exit, its size, and (for the
// clipboard history) plain text and trimmed spaces, which are settings.
void TTriggerFrame::MakeListOptions() {
  // The controls below belong to the group box and not to the frame, so a loop over the frame's
  // own controls misses them. UpdateLayout has a second loop for them.
  optGroup_ = &Add<TUniGroupBox>();
  optGroup_->SetCaption(LangText(235, L"Options"));
  clearCheck_ = &optGroup_->Add<TUniCheckBox>();
  clearCheck_->SetCaption(LangText(236, L"C&lear on exit"));
  clearCheck_->SetTabStop(true);
  maxLbl_ = &optGroup_->Add<TUniLabel>();
  maxLbl_->SetCaption(LangText(237, L"&Maximum items to store:"));
  maxEdit_ = &optGroup_->Add<TStdSpinEdit>();
  maxEdit_->SetMin(1);
  maxEdit_->SetMax(9999);
  maxEdit_->SetDefaultValue(1);
  maxEdit_->SetTabStop(true);
  maxLbl_->SetFocusControl(maxEdit_);
  plainCheck_ = &optGroup_->Add<TUniCheckBox>();
  plainCheck_->SetCaption(LangText(210, L"Save &without text formatting"));
  plainCheck_->SetTabStop(true);
  // This box and the trim box change the shared settings right at the click, without StoreItem;
  // loading_ keeps LoadItem's own ticks from counting as clicks.
  plainCheck_->OnClick = [this](TUniWinControl&) {
    if (!loading_) settings_.PlainOnly = plainCheck_->Checked();
  };
  trimCheck_ = &optGroup_->Add<TUniCheckBox>();
  trimCheck_->SetCaption(LangText(211, L"&Trim spaces"));
  trimCheck_->SetTabStop(true);
  trimCheck_->OnClick = [this](TUniWinControl&) {
    if (!loading_) settings_.TrimSpaces = trimCheck_->Checked();
  };
}

// The application line: its box, the applications' text and "(more)".
void TTriggerFrame::MakeAppsLine() {
  appsCheck_ = AddCheck(L"AllowAppsCheck", 0, L"");
  appsCheck_->SetCaption(L"");
  appsLbl_ = &Add<TClickLabel>();
  appsLbl_->SetName(L"AllowAppsLbl");
  appsLbl_->SetShowAccelChar(false);
  appsMoreLbl_ = &Add<TClickLabel>();
  appsMoreLbl_->SetName(L"AllowAppsMoreLbl");
  appsMoreLbl_->SetCaption(L"(" + LangText(80, L"more") + L")");
  appsCheck_->OnClick = [this](TUniWinControl&) { AllowAppsCheckClick(); };
  appsLbl_->OnClick = [this](TUniWinControl&) {
    if (appsCheck_->Enabled()) appsCheck_->SetChecked(!appsCheck_->Checked());
  };
  appsMoreLbl_->OnClick = [this](TUniWinControl&) {
    AppsItemClick();
    UpdateDetailLabels();
  };
}

// Fills the two boundary lists once. It must run before LoadItem selects entries, because an index
// means nothing in an empty list.
void TTriggerFrame::Prepare() {
  if (listsFilled_) return;
  FillLists();
  listsFilled_ = true;
}

// The position of an entry is its boundary mode: LoadItem selects by the mode and StoreItem writes
// the position back as the mode. Entries must therefore stay in the order of the modes, with no
// gap and no sorting.
void TTriggerFrame::FillLists() {
  leftEdit_->Items().Clear();
  rightEdit_->Items().Clear();
  for (int n = 0; n <= bmCustom; ++n) {
    leftEdit_->Items().Add(FromW(BoundaryModeText(n)));
    rightEdit_->Items().Add(FromW(BoundaryModeText(n)));
  }
  // Offered in the postfix list alone, and just where RefineAllowed permits it.
  if (RefineAllowed()) rightEdit_->Items().Add(FromW(BoundaryModeText(bmPrefix)));
  leftEdit_->SetDropDownCount(11);
  rightEdit_->SetDropDownCount(rightEdit_->Items().Count());
}

// Gives the folder whose switches for shortcuts and autotexts govern the item: a folder answers
// for itself, another item through its parent. The result is null without an item or without a
// parent, so callers test it.
const TCustomQymFolder* TTriggerFrame::TriggerFolder() const {
  if (!item_) return nullptr;
  if (const TCustomQymFolder* folder = item_->AsFolder()) return folder;
  return item_->Parent();
}

// Tells whether the autotext options may be edited. It relies on mayWrite_, so UpdateLayout
// refreshes that flag before it calls this method.
bool TTriggerFrame::OptionsFree() const {
  const TQymData* data = item_ ? item_->AsData() : nullptr;
  const TCustomQymFolder* folder = TriggerFolder();
  return data && mayWrite_ && folder && folder->DoAutotext() && !data->InheritsAutotextOptions();
}

// An item whose kind does not suit the slot is ignored, and the frame keeps what it showed before.
// With descriptionOnly the description is refreshed and the other controls keep what the user has
// entered.
void TTriggerFrame::LoadItem(TCustomQymData* item, bool descriptionOnly) {
  TQymData* data = item ? item->AsData() : nullptr;
  const bool fits = data && ((Slot() == 1 && item->Kind() == ikMainFile) || (Slot() == 2 && item->Kind() == ikFile) ||
                             (Slot() == 3 && item->AsFolder() && item->Kind() != ikExtendedFile) ||
                             (Slot() == 4 && item->Kind() == ikPhrase) || (Slot() == 5 && item->Kind() == ikVariable) ||
                             (Slot() == 7 && item->Kind() == ikExtendedFile));
  if (!fits) return;
  // From here until the end the handlers treat changes as not made by the user. The catch block
  // lowers the flag too, since a flag left up would mute the frame for good.
  loading_ = true;
  try {
    Prepare();
    item_ = item;
    desc_->SetText(ToW(item->Description()));
    if (!descriptionOnly) {
      shortEdit_->SetHotkey(data->Shortcut());
      abbrevEdit_->SetText(ToW(data->Autotext()));
      leftEdit_->SetItemIndex(data->AutoModeLeft());
      // A mode that has no entry in this list selects nothing (-1). StoreItem skips a negative
      // index, so the item then keeps its mode.
      rightEdit_->SetItemIndex(data->AutoModeRight() < rightEdit_->Items().Count() ? data->AutoModeRight() : -1);
      leftChars_ = data->GetLeftChars();
      rightChars_ = data->GetRightChars();
      if (HasOptions()) {
        caseCheck_->SetChecked(data->CaseSensitive());
        // The box carries the opposite of the stored flag: ticked means that AutoPaste() is false.
        // StoreItem turns it round again, so the two lines must change together.
        autoPasteCheck_->SetChecked(!data->AutoPaste());
        remCharCheck_->SetChecked(data->RemChar());
      }
      if (const TCustomQymFolder* folder = item->AsFolder(); folder && HasInherit()) {
        inheritCheck_->SetChecked(folder->InheritAutotextOptions());
        subsCheck_->SetChecked(folder->InheritSubs());
      }
      if (const TCustomQymFolder* folder = item->AsFolder(); folder && HasInfo()) {
        // The memo holds every line break as CR LF.
        std::u16string info;
        const std::u16string& stored = folder->Info();
        for (size_t i = 0; i < stored.size(); ++i) {
          const char16_t c = stored[i];
          // A pair counts as one break, hence the extra step: "a\nb\r\nc" becomes "a\r\nb\r\nc",
          // with no line doubled.
          if (c == u'\r' && i + 1 < stored.size() && stored[i + 1] == u'\n') {
            info += u"\r\n";
            ++i;
          } else if (c == u'\r' || c == u'\n' || c == u'\u2028') {
            info += u"\r\n";
          } else {
            info += c;
          }
        }
        infoMemo_->SetText(ToW(info));
        // A leading "$$$" is a mark and not part of the text, so the label drops the three
        // characters. The memo keeps them, so that storing it does not lose the mark.
        infoText_->SetCaption(ToW(info.rfind(u"$$$", 0) == 0 ? info.substr(3) : info));
      }
      if (HasValues()) {
        // The cast relies on the test of the kind at the top of the method.
        const auto* variable = static_cast<const TQymVariable*>(item);
        valueEdit_->SetPosition(variable->Value());
        incEdit_->SetPosition(variable->Increment());
      }
      if (HasListOptions()) {
        const auto* list = static_cast<const TExtendedFile*>(item);
        clearCheck_->SetChecked(list->ClearOnExit());
        // Brings the count into the range of the spin edit: 0 shows as 1 and 20000 as 9999. The
        // next StoreItem writes the number shown.
        maxEdit_->SetPosition(std::clamp<int32_t>(list->MaxCount(), 1, 9999));
        plainCheck_->SetChecked(settings_.PlainOnly);
        trimCheck_->SetChecked(settings_.TrimSpaces);
      }
      // The main file shows its Info page in simple mode.
      if (Slot() == 1) ShowInfoPage(!expertMode_);
      // Runs after the fields are set because it reads some of them, such as the inherit tick, and
      // after ShowInfoPage because infoShown_ cuts it short.
      UpdateLayout();
      UpdateRemCharEnabled();
    }
  } catch (...) {
    // The frame is still shown with what was loaded so far, and the error goes on to the caller.
    loading_ = false;
    laidOut_ = true;
    MakeShownWindows();
    SetVisible(true);
    throw;
  }
  loading_ = false;
  // Must be set before MakeShownWindows, which does nothing until the first layout is done.
  laidOut_ = true;
  MakeShownWindows();
  SetVisible(true);
}

// Writes the controls into the item, the reverse of LoadItem. It does nothing while no item is
// loaded. The autotext menu calls it as well, so it can run in the middle of an edit.
void TTriggerFrame::StoreItem() {
  TQymData* data = item_ ? item_->AsData() : nullptr;
  if (!data) return;
  item_->SetDescription(FromW(desc_->Text()));
  // A shortcut the control refused is not written: the item keeps its own.
  if (!shortEdit_->IsBadHotkey()) data->SetShortcut(shortEdit_->Hotkey());
  data->SetAutotext(FromW(abbrevEdit_->Text()));
  TCustomQymFolder* folder = item_->AsFolder();
  // The memo is hidden in simple mode and for marked read-only text. The stored information is
  // then left alone.
  if (HasInfo() && folder && infoMemo_->Visible()) folder->SetInfo(FromW(infoMemo_->Text()));
  if (HasValues()) {
    auto* variable = static_cast<TQymVariable*>(item_);
    variable->SetValue(valueEdit_->Position());
    variable->SetIncrement(incEdit_->Position());
  }
  if (HasOptions()) {
    data->SetCaseSensitive(caseCheck_->Checked());
    data->SetRemChar(remCharCheck_->Checked());
    data->SetAutoPaste(!autoPasteCheck_->Checked());
  }
  if (leftEdit_->ItemIndex() >= 0) data->SetAutoModeLeft(static_cast<uint8_t>(leftEdit_->ItemIndex()));
  if (rightEdit_->ItemIndex() >= 0) data->SetAutoModeRight(static_cast<uint8_t>(rightEdit_->ItemIndex()));
  data->SetLeftChars(leftChars_);
  data->SetRightChars(rightChars_);
  if (HasInherit() && folder) {
    folder->SetInheritAutotextOptions(inheritCheck_->Checked());
    folder->SetInheritSubs(subsCheck_->Checked());
    // Comes after the folder's own options are set, so that the items inside receive the new
    // values. It runs at each store while the box is ticked, not just when the tick changes.
    if (inheritCheck_->Checked()) folder->PropagateAutotextOptions(subsCheck_->Checked());
  }
  if (HasListOptions()) {
    auto* list = static_cast<TExtendedFile*>(item_);
    list->SetClearOnExit(clearCheck_->Checked());
    list->SetMaxCount(maxEdit_->Position());
  }
}

// Field 2 is the autotext; the base class answers for the other numbers.
TUniCustomEdit* TTriggerFrame::SearchFieldEdit(int field) {
  if (field == 2) return abbrevEdit_;
  return TDetailFrame::SearchFieldEdit(field);
}

// The hotkey is taken when the focus is in the shortcut edit or in a window inside it, and is
// dropped otherwise.
void TTriggerFrame::TakeHotkey(TExShortcut hotkey) {
  HWND focus = ::GetFocus();
  if (shortEdit_->HandleAllocated() && focus && (focus == shortEdit_->WindowHandle() ||
                                                 IsChild(shortEdit_->WindowHandle(), focus)))
    shortEdit_->SetHotkey(hotkey);
}

void TTriggerFrame::UpdateListHint(TUniComboBox& list, bool left) {
  list.SetHint(ToW(BoundaryListHint(left, list.ItemIndex(), left ? leftChars_ : rightChars_,
                                    [](int n) { return Translator().GetStringDef(n, u""); })));
  list.SetShowHint(true);
}

// Deals with a choice in either boundary list. "Custom" asks for the characters, in escaped form
// so that special ones can be typed; choosing no prefix boundary may bring up optional dialog 15.
// The caller passes the set by reference and gets it back changed.
void BoundaryListChosen(TUniComboBox& list, bool prefix, std::u16string& chars, TUniForm* owner) {
  const int entry = list.ItemIndex();
  if (entry == bmCustom) {
    std::wstring value = ToW(EscapeCharSet(chars));
    // Cancelled, the set stays as it was.
    if (WideInputQuery(LangText(prefix ? 181 : 182, prefix ? L"Prefix characters" : L"Postfix characters"),
                       LangText(183, L"Characters:"), value))
      chars = UnescapeCharSet(FromW(value));
    // Runs after a cancel too: the entry is worked out from the set in force. A typed set that
    // matches a standard one therefore selects that mode and not "Custom".
    list.SetItemIndex(CharSetToBoundaryMode(chars, prefix));
  } else if (prefix && entry == bmNothing && IsOptionalDialogEnabled(15)) {
    TWin32CheckBoxDialogs dialogs(owner);
    RunOptionalDialog(15, nullptr, dialogs, TranslatorText);
  }
}

void TTriggerFrame::ListChanged(TUniComboBox& list, bool left) {
  if (loading_) return;
  BoundaryListChosen(list, left, left ? leftChars_ : rightChars_, Form());
  UpdateRemCharEnabled();
  UpdateListHint(list, left);
}

// Ticking either box asks first, with No as the default button. On No the tick is taken back under
// loading_, so that the change does not come in here as a new click.
void TTriggerFrame::InheritClicked(TUniCheckBox& box) {
  if (loading_) return;
  if (box.Checked()) {
    const int answer = ShowMessageBox(Form() ? Form()->Handle() : nullptr, Translator().GetStringDef(895, u"The "
                                      u"autotext options of this folder will be copied to its items. Continue?"),
                                      Translator().GetStringDef(823, u"Confirm"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
    if (answer != IDYES) {
      loading_ = true;
      box.SetChecked(false);
      loading_ = false;
    }
  }
  // This test reads the box again, so it also catches a tick just refused above. The subfolder box
  // cannot stay ticked without the inherit box.
  if (&box == inheritCheck_ && !inheritCheck_->Checked()) {
    loading_ = true;
    subsCheck_->SetChecked(false);
    loading_ = false;
  }
  subsCheck_->SetEnabled(inheritCheck_->Enabled() && inheritCheck_->Checked());
}

// The trailing character can be removed only if a boundary character follows the autotext, so the
// box is disabled for the postfix modes bmNothing and bmPrefix.
void TTriggerFrame::UpdateRemCharEnabled() {
  if (!remCharCheck_) return;
  const int right = rightEdit_->ItemIndex();
  remCharCheck_->SetEnabled(OptionsFree() && right != bmNothing && right != bmPrefix);
}

void TTriggerFrame::ShowInfoPage(bool info) {
  infoShown_ = info;
  // The loop also touches infoPage_, which needs the opposite state; that is why the page is set
  // after it. With info false it shows rows that may not suit the item, and UpdateLayout has to
  // hide those again.
  for (const auto& control : Controls()) control->SetVisible(!info);
  if (infoPage_) infoPage_->SetVisible(info);
}

// Sets what is visible and enabled from the item, the governing folder and the mode. The steps
// build on each other: the right to write comes first, each row then narrows it, and the positions
// follow last.
void TTriggerFrame::UpdateLayout() {
  if (!item_) return;
  if (infoShown_) {
    PlaceControls();
    return;
  }
  const TQymData* data = item_->AsData();
  const TCustomQymFolder* folder = TriggerFolder();
  mayWrite_ = item_->CanWrite(false);
  // Starts from the same state for the whole frame; the rows below that need more than the right
  // to write override it.
  for (const auto& control : Controls()) control->SetEnabled(mayWrite_);
  if (optGroup_)
    for (const auto& control : optGroup_->Controls()) control->SetEnabled(mayWrite_);
  const bool doShortcuts = folder && folder->DoShortcuts();
  const bool doAutotext = folder && folder->DoAutotext();
  // Expert mode shows the row even if the folder has shortcuts switched off. The edit is then
  // disabled, and its hint tells why. The autotext row follows the same rule.
  shortLbl_->SetVisible(doShortcuts || expertMode_);
  shortEdit_->SetVisible(shortLbl_->Visible());
  shortLbl_->SetEnabled(mayWrite_ && doShortcuts);
  shortEdit_->SetEnabled(mayWrite_ && doShortcuts);
  const bool autotextRow = doAutotext || expertMode_;
  abbrevLbl_->SetVisible(autotextRow);
  abbrevEdit_->SetVisible(autotextRow);
  abbrevLbl_->SetEnabled(mayWrite_ && doAutotext);
  abbrevEdit_->SetEnabled(mayWrite_ && doAutotext);
  // The lists and option boxes need both: expert mode and an autotext row to stand beside.
  const bool block = autotextRow && expertMode_;
  const bool free = OptionsFree();
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{leadLbl_, leftEdit_, trailLbl_, rightEdit_}) {
    c->SetVisible(block);
    c->SetEnabled(free);
  }
  for (TUniCheckBox* c : {caseCheck_, autoPasteCheck_, inheritCheck_}) {
    if (!c) continue;
    c->SetVisible(block);
    c->SetEnabled(free);
  }
  if (remCharCheck_) remCharCheck_->SetVisible(block);
  UpdateRemCharEnabled();
  if (subsCheck_) {
    subsCheck_->SetVisible(block);
    // Runs after the loop above, because it depends on the enabled state that the loop gives the
    // inherit box.
    subsCheck_->SetEnabled(inheritCheck_->Enabled() && inheritCheck_->Checked());
  }
  if (HasInfo()) {
    const auto* f = item_->AsFolder();
    const std::u16string& info = f ? f->Info() : std::u16string();
    // Text marked with "$$$" can be edited when hidden features and expert mode are both on, and
    // is read-only otherwise.
    const bool readOnlyInfo = info.rfind(u"$$$", 0) == 0 && !(hiddenFeatures_ && expertMode_);
    infoMemo_->SetVisible(!readOnlyInfo && expertMode_);
    // In simple mode ordinary information appears as a label too, but an empty one takes no room.
    infoText_->SetVisible(readOnlyInfo || (!expertMode_ && !info.empty()));
    infoLbl_->SetVisible(infoMemo_->Visible());
  }
  if (HasListOptions()) {
    // The plain text and trim boxes belong to list kind 0 alone. PlaceControls later takes the
    // height of the group from their visibility.
    const bool history = TExtendedFile::GetExtendedListKind(item_) == 0;
    plainCheck_->SetVisible(history);
    trimCheck_->SetVisible(history);
  }
  if (HasAppsLine()) {
    // A filter has no effect on an item that nothing can trigger, so the line needs autotexts or
    // shortcuts to be switched on, besides write access and a filter of the item's own.
    const bool free = mayWrite_ && data && !data->InheritsApps() && (doAutotext || doShortcuts);
    for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{appsCheck_, appsLbl_, appsMoreLbl_}) {
      c->SetVisible(expertMode_);
      c->SetEnabled(free);
    }
  }
  if (accessCheck_) {
    accessCheck_->SetVisible(expertMode_);
    accessLbl_->SetVisible(expertMode_);
    const TCustomQymFolder* parent = item_->Parent();
    // While the parent has restrictions in force the box is locked, as they cannot be lifted from
    // here. It is free without a parent, with default rights there, or with the parent's rights
    // switched off.
    accessCheck_->SetEnabled(mayWrite_ && (!parent || parent->Permissions().IsDefault() ||
                                           !parent->GetPermissionsEnabled()));
    accessLbl_->SetEnabled(mayWrite_);
    accessMoreLbl_->SetEnabled(mayWrite_);
  }
  UpdateDisabledHints();
  UpdateListHint(*leftEdit_, true);
  UpdateListHint(*rightEdit_, false);
  // The positions must be set before the labels: UpdateAccessLine starts from the label's left
  // edge, and UpdateAppsLine reuses the row height noted in appsTop_.
  PlaceControls();
  UpdateDetailLabels();
}

// Prepares the texts that HintAt hands out later, so they have to be refreshed whenever the item
// or its folder's switches change. The number 0 means that there is nothing to explain and gives
// an empty text.
void TTriggerFrame::UpdateDisabledHints() {
  const TQymData* data = item_ ? item_->AsData() : nullptr;
  const TCustomQymFolder* folder = TriggerFolder();
  TTriggerFacts facts;
  facts.DoShortcuts = folder && folder->DoShortcuts();
  facts.DoAutotext = folder && folder->DoAutotext();
  facts.InheritsAutotextOptions = data && data->InheritsAutotextOptions();
  facts.InheritsApps = data && data->InheritsApps();
  const TDisabledHints hints = DisabledHints(facts, !HasListOptions());
  auto text = [](int number) { return number == 0 ? std::u16string() : Translator().GetStringDef(number, u""); };
  shortcutHint_ = text(hints.Shortcut);
  triggerHint_ = text(hints.Trigger);
  appsHint_ = text(hints.Apps);
  if (hints.Apps == 965 && data) {
    const std::u16string owner = data->GetAppRestrictionOwner();
    // The search goes on behind the inserted name. With "%s" at 10 and a name of 4 characters it
    // continues at 14, so a name that itself contains "%s" cannot keep the loop running.
    for (size_t at = appsHint_.find(u"%s"); at != std::u16string::npos; at = appsHint_.find(u"%s", at + owner.size()))
      appsHint_.replace(at, 2, owner);
  }
}

// The window rectangle comes in screen coordinates and is mapped to the frame's, in which the
// cursor position is given. On a hit the control's rectangle becomes the area for which the hint
// holds.
bool TTriggerFrame::CursorOver(THintRequest& request, TUniWinControl* control) const {
  if (!control || !control->Visible() || !control->HandleAllocated()) return false;
  RECT r{};
  GetWindowRect(control->WindowHandle(), &r);
  MapWindowPoints(nullptr, WindowHandle(), reinterpret_cast<POINT*>(&r), 2);
  if (!PtInRect(&r, request.CursorPos)) return false;
  request.CursorRect = r;
  return true;
}

// Returns a pointer to one of the frame's stored texts, or null if no case fits. The autotext
// label and edit count even when they are enabled; the other controls count while disabled.
const std::u16string* TTriggerFrame::HintAt(THintRequest& request) {
  auto disabledOver = [&](TUniWinControl* c) { return c && !c->Enabled() && CursorOver(request, c); };
  if (disabledOver(shortEdit_) || disabledOver(shortLbl_)) return &shortcutHint_;
  if (CursorOver(request, abbrevLbl_) || CursorOver(request, abbrevEdit_) || disabledOver(leftEdit_) ||
      disabledOver(leadLbl_) || disabledOver(rightEdit_) || disabledOver(trailLbl_) || disabledOver(remCharCheck_) ||
      disabledOver(inheritCheck_) || disabledOver(subsCheck_) || disabledOver(caseCheck_) ||
      disabledOver(autoPasteCheck_))
    return &triggerHint_;
  if (disabledOver(appsCheck_) || disabledOver(appsLbl_) || disabledOver(appsMoreLbl_)) return &appsHint_;
  return nullptr;
}

// Only the disabled controls explain themselves here (and the autotext
// row always); the others get the mouse and their own hints.
bool TTriggerFrame::HintRequested(THintRequest& request) {
  const std::u16string* text = HintAt(request);
  if (!text) {
    const POINT at = request.CursorPos;
    // A small square around the cursor, from 48, 28 to 52, 32 for a cursor at 50, 30. The next
    // move leaves it, so another control close by is asked about in good time.
    request.CursorRect = {at.x - 2, at.y - 2, at.x + 2, at.y + 2};
    return false;
  }
  request.Text = ToW(*text);
  // A control that is disabled for a reason without a text shows no hint.
  return !text->empty();
}

namespace {
// The English words of the access line's texts.
std::u16string DefaultLineText(int n) {
  switch (n) {
    case 724: return u"Everybody may change this";
    case 725: return u"Only you may change this";
    case 726: return u"Only %s may change this";
    case 727: return u"Only the group %s may change this";
    case 728: return u"Only the domain %s may change this";
    case 1020: return u"Only some %s may change this";
    case 1021: return u"domains";
    case 1022: return u"groups";
    case 1023: return u"users";
    // Serves as the fallback for text 729 as well, the short form that UpdateAccessLine uses.
    default: return u"Changes are restricted";
  }
}
}  // namespace

// The access line's text (its short form when the
// long one does not fit) and its box, ticked while restrictions apply.
void TTriggerFrame::UpdateAccessLine() {
  if (!item_ || !accessCheck_) return;
  // Setting the tick below runs AccessCheckClick, which would open the dialog or lift the
  // restrictions. This flag makes it return at once.
  refreshing_ = true;
  const TQymPermissions& permissions = item_->Permissions();
  auto text = [](int n) { return Translator().GetStringDef(n, DefaultLineText(n)); };
  std::wstring line = ToW(ComposeLineText(AccessLineText(permissions, StoreEnvironment().WindowsUserName), text));
  RECT client{};
  if (HandleAllocated()) GetClientRect(WindowHandle(), &client);
  // The "(more)" link shows while restrictions apply.
  const bool link = expertMode_ && !permissions.IsDefault() && permissions.Enabled();
  const int moreWidth = link ? MessageTextSize96(accessMoreLbl_->Caption(), 0, Dpi()).cx + 4 : 0;
  // The room is reckoned at 96 dpi. A client 600 pixels wide at 144 dpi counts 400; with the label
  // at 27 and 44 for the link, 400 - 27 - 6 - 44 = 323 is left for the text.
  const int room = MulDiv(client.right, 96, Dpi()) - accessLbl_->Bounds().Left - 6 - moreWidth;
  if (MessageTextSize96(line, 0, Dpi()).cx > room) line = ToW(text(729));
  accessLbl_->SetCaption(line);
  const TBounds bounds = accessLbl_->Bounds();
  // The label is made just as wide as its text, so that the link can follow it directly.
  const int width = std::min(room, int(MessageTextSize96(line, 0, Dpi()).cx) + 2);
  accessLbl_->SetBounds(bounds.Left, bounds.Top, width, 15);
  accessMoreLbl_->SetBounds(bounds.Left + width + 2, bounds.Top, moreWidth, 15);
  accessMoreLbl_->SetVisible(link);
  accessCheck_->SetChecked(link);
  refreshing_ = false;
}

// The access-rights dialog on the item; the item's node is repainted when
// the change was made.
void TTriggerFrame::AccessItemClick() {
  if (!item_) return;
  TUniForm* form = Form();
  if (ShowSecurityDialog(form ? form->Handle() : nullptr, *item_, item_->Identity())) item_->RepaintNode();
}

// Ticking opens the access dialog; unticking lifts the restrictions
// (handed down when the folder hands its rights down).
void TTriggerFrame::AccessCheckClick() {
  // The first two flags tell ticks set by code from clicks of the user.
  if (refreshing_ || loading_ || !item_) return;
  if (accessCheck_->Checked()) {
    AccessItemClick();
  } else {
    item_->SetPermissionsEnabled(false);
    if (TCustomQymFolder* folder = item_->AsFolder(); folder && folder->InheritAccess()) folder->PropagatePermissions();
  }
  // Reads the state back from the item. A tick whose dialog was cancelled therefore goes away
  // again, as the item still has no restriction.
  UpdateDetailLabels();
}

// Top to bottom, at 96 dpi: description, value row, shortcut, autotext
// row with the lists beside it, the option boxes, the information text.
void TTriggerFrame::PlaceControls() {
  RECT client{};
  if (HandleAllocated()) GetClientRect(WindowHandle(), &client);
  // Without a window the client size is 0 and the floor of 300 applies. Rows may then reach beyond
  // a narrow frame, but their widths do not turn negative.
  const int width = std::max(300, MulDiv(client.right, 96, Dpi()));
  const int inner = width - 16;
  int y = 8;
  if (infoShown_) {
    infoPage_->SetBounds(8, y, inner, 120);
    return;
  }
  descLbl_->SetBounds(8, y, inner, 15);
  y += 21;
  desc_->SetBounds(8, y, inner, 23);
  y += 23 + 12;
  if (HasValues()) {
    // Two equal columns with a gap of 12: an inner width of 284 gives 136 each, the second
    // starting at 156 and ending at 292, the row's right edge.
    const int half = (inner - 12) / 2;
    valueLbl_->SetBounds(8, y, half, 15);
    incLbl_->SetBounds(20 + half, y, half, 15);
    y += 21;
    valueEdit_->SetBounds(8, y, half, 23);
    incEdit_->SetBounds(20 + half, y, half, 23);
    y += 23 + 12;
  }
  y = PlaceTriggerRows(y, inner);
  // The visibility of this one box stands for the whole block, since UpdateLayout shows and hides
  // them together.
  if (caseCheck_ && caseCheck_->Visible()) {
    for (TUniCheckBox* c : {caseCheck_, remCharCheck_, autoPasteCheck_}) {
      c->SetBounds(8, y, inner, 19);
      y += 19 + 6;
    }
    if (inheritCheck_) {
      y += 6;
      inheritCheck_->SetBounds(8, y, inner, 19);
      y += 19 + 6;
      subsCheck_->SetBounds(24, y, inner - 16, 19);
      y += 19 + 6;
    }
    y += 12;
  }
  if (appsCheck_ && appsCheck_->Visible()) {
    // Noted in a member because UpdateAppsLine places this row again whenever its text changes,
    // without a full layout.
    appsTop_ = y;
    PlaceAppsLine();
    y += 19 + 12;
  }
  if (optGroup_) {
    const bool history = plainCheck_->Visible();
    // The last row decides the height: the trim box ends at 94 + 19 = 113, inside 117. Without the
    // two lower boxes the spin edit is last and ends at 67, inside 74.
    optGroup_->SetBounds(8, y, inner, history ? 117 : 74);
    clearCheck_->SetBounds(10, 20, inner - 20, 19);
    const SIZE label = MessageTextSize96(maxLbl_->Caption(), 0, Dpi());
    maxLbl_->SetBounds(10, 47, label.cx, 15);
    maxEdit_->SetBounds(10 + label.cx + 6, 44, 80, 23);
    plainCheck_->SetBounds(10, 72, inner - 20, 19);
    trimCheck_->SetBounds(10, 94, inner - 20, 19);
    y += (history ? 117 : 74) + 12;
  }
  if (accessCheck_ && accessCheck_->Visible()) {
    accessCheck_->SetBounds(8, y, 17, 19);
    accessLbl_->SetBounds(8 + 19, y + 2, inner - 19, 15);
    y += 19 + 12;
  }
  if (HasInfo()) {
    // This is the lower limit for the information text, which takes what the rows above leave.
    // With a client height of 500 the limit is 488; a memo at 321 then gets 488 - 321 - 6 = 161,
    // and 40 is the least.
    const int height = std::max(60, MulDiv(client.bottom, 96, Dpi()) - 12);
    if (infoMemo_->Visible()) {
      infoLbl_->SetBounds(8, y, inner, 15);
      y += 21;
      infoMemo_->SetBounds(8, y, inner, std::max(40, height - y - 6));
    } else if (infoText_->Visible()) {
      infoText_->SetBounds(8, y, inner, std::max(40, height - y));
    }
  }
}

// The shortcut row, then the autotext row with the lists beside it.
int TTriggerFrame::PlaceTriggerRows(int y, int inner) {
  // A hidden row takes no height, so the rows below move up. The return value is where the next
  // row starts.
  if (shortEdit_->Visible()) {
    shortLbl_->SetBounds(8, y, inner, 15);
    y += 21;
    shortEdit_->SetBounds(8, y, std::min(inner, 360), 25);
    y += 25 + 9;
  }
  if (abbrevEdit_->Visible()) {
    const bool lists = leftEdit_->Visible();
    // With the lists shown the edit stands between them with gaps of 6. For an inner width of 284
    // it starts at 106 and is 88 wide, ending at 194, and the right list starts at 200.
    const int abbrevLeft = lists ? 8 + kListWidth + 6 : 8;
    const int abbrevWidth = lists ? inner - 2 * kListWidth - 12 : inner;
    if (lists) {
      leadLbl_->SetBounds(8, y, kListWidth, 15);
      trailLbl_->SetBounds(8 + inner - kListWidth, y, kListWidth, 15);
    }
    abbrevLbl_->SetBounds(abbrevLeft, y, abbrevWidth, 15);
    y += 21;
    if (lists) {
      leftEdit_->SetBounds(8, y, kListWidth, 23);
      rightEdit_->SetBounds(8 + inner - kListWidth, y, kListWidth, 23);
    }
    abbrevEdit_->SetBounds(abbrevLeft, y, abbrevWidth, 23);
    y += 23 + 12;
  }
  return y;
}

// The autotext menu: what the controls hold goes into the item first.
void TTriggerFrame::ATextPopupPopup(int x, int y) {
  // The menu's states below are read from the item, so without this store they would reflect the
  // options before the user's latest changes.
  StoreItem();
  const TQymData* data = item_ ? item_->AsData() : nullptr;
  addAtextItem_->SetEnabled(mayWrite_ && !abbrevEdit_->Text().empty());
  defItem_->SetVisible(expertMode_);
  defItem_->SetEnabled(data && mayWrite_ && !data->HasDefaultAutotextOptions() && !data->InheritsAutotextOptions());
  showExtItem_->SetChecked(expertMode_);
  aTextPopup_->Popup(x, y);
}

// "Add Autotext": a new alternative after a "|", its placeholder selected.
void TTriggerFrame::AddATextBtnClick() {
  std::wstring text = abbrevEdit_->Text();
  const std::wstring placeholder = LangText(883, L"new autotext");
  // An empty text or one that ends in a bar gets no second bar. "abc" becomes "abc|new autotext"
  // with the selection at 4 and 12 long, so typing replaces the placeholder.
  if (!text.empty() && text.back() != L'|') text += L'|';
  text += placeholder;
  abbrevEdit_->SetText(text);
  abbrevEdit_->SetFocus();
  abbrevEdit_->SetSelStart(int(text.size() - placeholder.size()));
  abbrevEdit_->SetSelLength(int(placeholder.size()));
}

// "Revert to defaults": the standard boundaries and options; the item
// changes at the next store.
void TTriggerFrame::DefItemClick() {
  leftEdit_->SetItemIndex(bmDefault);
  rightEdit_->SetItemIndex(bmDefault);
  // The character sets are reset along with the list entries, since StoreItem writes them
  // separately from the modes.
  leftChars_ = EffectiveCharsBefore();
  rightChars_ = StoreValues().CharsAfter.str();
  if (HasOptions()) {
    loading_ = true;
    caseCheck_->SetChecked(false);
    remCharCheck_->SetChecked(false);
    // Unticked stands for automatic pasting here, because the box carries the opposite of the
    // stored flag.
    autoPasteCheck_->SetChecked(false);
    loading_ = false;
  }
  UpdateRemCharEnabled();
}

// A ticked box opens the applications dialog; an unticked one switches
// the filter off (and hands that down where the folder hands its lists
// down).
void TTriggerFrame::AllowAppsCheckClick() {
  if (refreshing_ || loading_ || !item_) return;
  TQymData* data = item_->AsData();
  if (!data) return;
  if (appsCheck_->Checked()) {
    AppsItemClick();
  } else {
    // Switches the filter off without touching the two program lists here.
    data->SetAppsEnabled(false);
    if (TCustomQymFolder* folder = item_->AsFolder(); folder && folder->InheritApps())
      folder->PropagateApps(folder->InheritSubApps());
  }
  // Sets the box from the item again, so a tick whose dialog was cancelled does not stay.
  UpdateDetailLabels();
}

// The box, then the text centred on it, the link 2 pixels after the text.
void TTriggerFrame::PlaceAppsLine() {
  const int width = MessageTextSize96(appsLbl_->Caption(), 0, Dpi()).cx + 2;
  const int moreWidth = MessageTextSize96(appsMoreLbl_->Caption(), 0, Dpi()).cx + 2;
  appsCheck_->SetBounds(8, appsTop_, 16, 19);
  appsLbl_->SetBounds(26, appsTop_ + 2, width, 15);
  appsMoreLbl_->SetBounds(26 + width + 2, appsTop_ + 2, moreWidth, 15);
}

// The applications dialog on the item's lists; folders also choose there
// whether the lists go down to what they hold.
void TTriggerFrame::AppsItemClick() {
  TQymData* data = item_ ? item_->AsData() : nullptr;
  if (!data) return;
  TCustomQymFolder* folder = item_->AsFolder();
  TAppsDialogValues values{data->AllowedApps(), data->DeclineApps(), folder && folder->InheritApps(),
                           folder && folder->InheritSubApps()};
  TUniForm* form = Form();
  // On a cancel the item and its folder flags stay exactly as they were.
  if (!ShowAppsDialog(form ? form->Handle() : nullptr, values, folder != nullptr)) return;
  data->SetAllowedApps(values.allowed);
  data->SetDeclineApps(values.declined);
  // OK switches the filter on, even if it was off before. It comes ahead of the propagation below,
  // which hands the folder's settings down.
  data->SetAppsEnabled(true);
  if (folder) {
    folder->SetInheritApps(values.inherit);
    folder->SetInheritSubApps(values.inheritSub);
    if (values.inherit) folder->PropagateApps(values.inheritSub);
  }
}

// `UpdateDetailLabels`: the application and access lines from the item.
void TTriggerFrame::UpdateDetailLabels() {
  // The two lines may show or hide their links, so MakeShownWindows comes last and gives windows
  // to those that have just become visible.
  UpdateAppsLine();
  UpdateAccessLine();
  MakeShownWindows();
}

// The application line's text, link and box from the item.
void TTriggerFrame::UpdateAppsLine() {
  const TQymData* data = item_ ? item_->AsData() : nullptr;
  if (!data || !appsCheck_) return;
  refreshing_ = true;
  try {
    // The running programs are looked up only for an item with a restriction; the line of an
    // unrestricted item is composed with an empty list.
    const std::vector<TRunningApp> running = data->HasAppRestriction() ? ListRunningApps() : std::vector<TRunningApp>{};
    RECT client{};
    if (HandleAllocated()) GetClientRect(WindowHandle(), &client);
    // Leaves out the 26 before the label and a margin of 8. For a width of 400 that is 366, and
    // with a link 40 wide a text of up to 320 passes the test below.
    const int room = std::max(300, MulDiv(client.right, 96, Dpi())) - 26 - 8;
    const int moreWidth = MessageTextSize96(appsMoreLbl_->Caption(), 0, Dpi()).cx;
    const std::u16string text = AppFilterLineText(
        *data, running, TranslatorText,
        [&](const std::u16string& t) { return room - MessageTextSize96(ToW(t), 0, Dpi()).cx - moreWidth - 6 >= 0; });
    appsLbl_->SetCaption(ToW(text));
    const bool restricted = data->HasAppRestriction();
    appsMoreLbl_->SetVisible(expertMode_ && restricted);
    appsCheck_->SetChecked(restricted);
    PlaceAppsLine();
  } catch (...) {
    // Lowered on an error too, or both lines' boxes would ignore the user's clicks from then on.
    refreshing_ = false;
    throw;
  }
  refreshing_ = false;
}

LRESULT TTriggerFrame::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = TDetailFrame::WndProc(msg, wParam, lParam);
  // Until an item is loaded there is nothing to place, and LoadItem does the layout itself.
  if (msg == WM_SIZE && item_) {
    PlaceControls();
    // The lines take their long or their short text by the room they have.
    const int width = LOWORD(lParam);
    // A change of height alone leaves the line texts as they are. That spares the text measuring
    // and the lookup of running programs on such a change.
    if (width != placedWidth_ && !infoShown_) {
      placedWidth_ = width;
      UpdateDetailLabels();
    }
  }
  return result;
}

}  // namespace qym

namespace qym {

// Puts together what a macro menu and its dialogs need to know about the item. The callbacks hold
// a plain pointer to the main file, so the host must not be used after that file is gone.
macros::TMacroDialogHost EditorMacroHost(const TCustomQymData* item, const macros::TMacroMenuSwitches& switches,
                                         int mailMode, HWND owner) {
  macros::TMacroDialogHost host;
  host.Switches = switches;
  host.MailMode = mailMode;
  // The lookup is made for mail mode 2 alone; in the other modes the left side already settles the
  // result.
  host.MailClientInstalled = mailMode == 2 && IsOutlookInstalled();
  host.Owner = owner;
  TQymMainFile* file = item ? item->MainFile() : nullptr;
  // Without an item or a main file the list stays empty, and the test below finds no autotext
  // ambiguous.
  host.AutotextList = [file] {
    std::vector<std::u16string> list;
    if (file) file->GetAutotextList(list);
    return list;
  };
  host.IsAmbiguousAutotext = [file](const std::u16string& text, bool& isFolder) {
    isFolder = false;
    if (!file) return false;
    std::vector<TQymData*> items;
    file->FindAllByAutotext(text, items, true);
    // A single folder counts as ambiguous as well. Two phrases with the text give true with
    // isFolder false, one folder gives true with isFolder true, and one phrase gives false.
    isFolder = items.size() == 1 && items[0]->Kind() == ikFolder;
    return items.size() > 1 || isFolder;
  };
  return host;
}

}  // namespace qym
