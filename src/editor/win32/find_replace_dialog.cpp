/*
 * Runs the find and replace window: it gathers the fields and options into a `TFindReplaceQuery`,
 * hands that to `TFindReplace` for each step and enables its controls by what `FindReplaceStates`
 * answers. The search is either over text fields or over hotkeys, and each kind has its own pair
 * of edits in the same place. When the phrase text is the only field ticked, the window turns into
 * a resizable multi-line one, whose size is remembered in 96-dpi units. `changing_` marks changes
 * made by the code itself, so that the handlers for clicks, typing and resizing leave them alone.
 * Closing only hides the window.
 */
#include "editor/win32/find_replace_dialog.h"

#include <algorithm>

#include "controls/unicode/message_forms.h"
#include "editor/win32/language_text.h"
#include "services/help_topics.h"
#include "services/translator.h"
#include "store/folders.h"

namespace qym {
namespace {

// The layout at 96 dpi: the fixed window's client, the column of buttons,
// the smallest window of each mode.
constexpr int kSingleWidth = 499, kSingleHeight = 212;
// A remembered multi-line height under 287 is raised to 289: 280 becomes 289, while 287 stays.
constexpr int kMinMultiHeight = 287, kRaisedMultiHeight = 289;
constexpr int kButtonWidth = 98, kButtonHeight = 25;
constexpr int kMargin = 8;
constexpr int kFieldHeight = 21;
constexpr int kGroupHeight = 46;
// These are sizes of the whole window with its frame, as WM_GETMINMAXINFO wants them, unlike the
// client sizes above.
constexpr SIZE kMinMultiWindow{505, 230}, kMinSingleWindow{505, 215};

}  // namespace

TFindRepForm::TFindRepForm()
    : TUniForm(L"TFindRepForm", L"", DialogStyle(), WS_EX_DLGMODALFRAME, kSingleWidth, kSingleHeight) {
  SetCaption(LangText(290, u"Find and replace in"));
  auto check = [this](TUniWinControl& parent, const wchar_t* name, int number, const char16_t* english) {
    TUniCheckBox& box = parent.Add<TUniCheckBox>();
    box.SetName(name);
    box.SetCaption(LangText(number, english));
    box.SetTabStop(true);
    return &box;
  };
  SearchGroup = &Add<TUniGroupBox>();
  SearchGroup->SetName(L"SearchGroup");
  SearchGroup->SetCaption(LangText(291, u"Search"));
  DescCheck = check(*SearchGroup, L"DescCheck", 292, u"&Description");
  AutoCheck = check(*SearchGroup, L"AutoCheck", 293, u"&Autotext");
  TextCheck = check(*SearchGroup, L"TextCheck", 294, u"&Phrase Text");
  ShortCheck = check(*SearchGroup, L"ShortCheck", 295, u"&Shortcuts");
  FindLbl = &Add<TUniLabel>();
  FindLbl->SetCaption(LangText(300, u"F&ind:"));
  FindEdit = &Add<TFindMemo>();
  FindEdit->SetName(L"FindEdit");
  FindEdit->SetTabStop(true);
  HotkeyFindEdit = &Add<TExHotkeyEdit>();
  HotkeyFindEdit->SetName(L"HotkeyFindEdit");
  HotkeyFindEdit->SetTabStop(true);
  FindLbl->SetFocusControl(FindEdit);
  RepLbl = &Add<TUniLabel>();
  RepLbl->SetCaption(LangText(301, u"Rep&lace:"));
  RepEdit = &Add<TFindMemo>();
  RepEdit->SetName(L"RepEdit");
  RepEdit->SetTabStop(true);
  HotkeyRepEdit = &Add<TExHotkeyEdit>();
  HotkeyRepEdit->SetName(L"HotkeyRepEdit");
  HotkeyRepEdit->SetTabStop(true);
  RepLbl->SetFocusControl(RepEdit);
  OptGroup = &Add<TUniGroupBox>();
  OptGroup->SetName(L"OptGroup");
  OptGroup->SetCaption(LangText(305, u"Options"));
  CaseCheck = check(*OptGroup, L"CaseCheck", 306, u"Match &case");
  WordCheck = check(*OptGroup, L"WordCheck", 307, u"Match &whole word");
  ExactCheck = check(*OptGroup, L"ExactCheck", 308, u"E&xact");
  auto button = [this](const wchar_t* name, int number, const char16_t* english) {
    TUniButton& b = Add<TUniButton>();
    b.SetName(name);
    b.SetCaption(LangText(number, english));
    b.SetTabStop(true);
    return &b;
  };
  FindBtn = button(L"FindBtn", 310, u"&Find Next");
  FindPrevBtn = button(L"FindPrevBtn", 315, u"Find Pre&vious");
  RepBtn = button(L"RepBtn", 311, u"&Replace");
  RepAllBtn = button(L"RepAllBtn", 312, u"Replac&e All");
  CloseBtn = button(L"CloseBtn", 313, u"Close");
  HelpBtn = button(L"HelpBtn", 314, u"&Help");
  FindBtn->SetDefault(true);
  CloseBtn->SetCancel(true);
  SetCancelButton(CloseBtn);
  HelpBtn->HelpKeyword = ToW(kHelpFindReplace);
  HelpBtn->OnClick = [](TUniWinControl& help) { Application().HelpKeyword(help.HelpKeyword); };

  // Ticked before the click handlers are attached; `FieldsChanged` at the end of the constructor
  // brings the other controls in line.
  DescCheck->SetChecked(true);
  for (TUniCheckBox* box : {DescCheck, AutoCheck, TextCheck})
    box->OnClick = [this, box](TUniWinControl&) { TextBoxClicked(*box); };
  ShortCheck->OnClick = [this](TUniWinControl&) { HotkeyBoxClicked(); };
  for (TUniCheckBox* box : {CaseCheck, WordCheck, ExactCheck}) box->OnClick = [this](TUniWinControl&) { UpdateButtons(); };
  FindEdit->OnChange = [this](TUniWinControl&) { FindEditChange(); };
  RepEdit->OnChange = [this](TUniWinControl&) { FindEditChange(); };
  HotkeyFindEdit->OnChange = [this](TUniWinControl&) { UpdateButtons(); };
  HotkeyRepEdit->OnChange = [this](TUniWinControl&) { UpdateButtons(); };
  FindBtn->OnClick = [this](TUniWinControl&) { Run(&TFindReplace::FindNext); };
  FindPrevBtn->OnClick = [this](TUniWinControl&) { Run(&TFindReplace::FindPrevious); };
  RepBtn->OnClick = [this](TUniWinControl&) { Run(&TFindReplace::Replace); };
  RepAllBtn->OnClick = [this](TUniWinControl&) { ReplaceAll(); };
  // Posted, so that the button's click is over before the window hides, and closing takes the same
  // way through `WndProc` as the title bar's close button.
  CloseBtn->OnClick = [this](TUniWinControl&) { PostMessageW(Handle(), WM_CLOSE, 0, 0); };
  FieldsChanged();
  ApplyLayout();
  SetActiveControl(FindEdit);
}

void TFindMemo::SetSingleLine(bool single) {
  // `ApplyLayout` calls this on every pass, so an unchanged mode must not cost a new window.
  if (single == single_) return;
  single_ = single;
  // An edit control takes its wrapping style only when it is created, hence the new window.
  // Without a handle yet, `CreateParams` finds the flag later.
  if (HandleAllocated()) RecreateWnd();
}

void TFindMemo::CreateParams(TCreateParams& params) {
  TUniMemo::CreateParams(params);
  // Without ES_AUTOHSCROLL a multi-line edit wraps its text; the single-line mode sets it, so a
  // long line scrolls sideways instead.
  params.Style &= ~DWORD(WS_HSCROLL);
  if (single_)
    params.Style = (params.Style & ~DWORD(WS_VSCROLL | ES_AUTOVSCROLL)) | ES_AUTOHSCROLL;
}

// Hotkeys win over the text fields: with all four arguments true only `ShortCheck` ends up ticked.
// The handlers are held off meanwhile, and `FieldsChanged` runs once for the final state.
void TFindRepForm::SetFields(bool description, bool autotext, bool text, bool hotkeys) {
  changing_ = true;
  DescCheck->SetChecked(description && !hotkeys);
  AutoCheck->SetChecked(autotext && !hotkeys);
  TextCheck->SetChecked(text && !hotkeys);
  ShortCheck->SetChecked(hotkeys);
  changing_ = false;
  FieldsChanged();
}

TFindReplaceQuery TFindRepForm::Query() const {
  TFindReplaceQuery q;
  q.Find = FromW(FindEdit->Text());
  q.Replace = FromW(RepEdit->Text());
  q.FindHotkey = HotkeyFindEdit->Hotkey();
  q.ReplaceHotkey = HotkeyRepEdit->Hotkey();
  q.Description = DescCheck->Checked();
  q.Autotext = AutoCheck->Checked();
  q.Text = TextCheck->Checked();
  q.Hotkeys = ShortCheck->Checked();
  q.WholeWord = WordCheck->Checked();
  q.CaseSensitive = CaseCheck->Checked();
  q.Exact = ExactCheck->Checked();
  return q;
}

void TFindRepForm::ShowFor(TCustomQymData* item, HWND owner, const std::wstring& selected) {
  // A window already showing keeps its search and its root; without logic and view there is
  // nothing to run.
  if (!logic_ || !view_ || Visible()) return;
  logic_->Open(item);
  // `Open` settles the root for the item, so it is asked for only afterwards, and without one the
  // window stays hidden.
  if (!logic_->Root()) return;
  SetFormOwner(*this, owner);
  SetCaption(LangText(290, u"Find and replace in") + L" " + ToW(logic_->Root()->Description()));
  // "Find:" holds what the user sees selected, else nothing: text from
  // elsewhere (the clipboard's, a last search's) would be searched unseen
  // when the user clicks into the field and types.
  if (!ShortCheck->Checked()) {
    // The memos take the mode of the ticked fields first; `FindEditChange` then turns line breaks
    // of the selection into blanks unless the phrase text is searched.
    ApplyLayout();
    FindEdit->SetText(selected);
    FindEditChange();
  }
  UpdateButtons();
  SetMultiLineMode(TextCheck->Checked() && !DescCheck->Checked() && !AutoCheck->Checked());
  ApplyLayout();
  CenterOnWindow(*this, owner);
  Show();
  BringToFront();
  // With the text selected, typing replaces it at once.
  if (FindEdit->Visible()) FindEdit->SelectAll();
}

// Offers a pressed combination to the hotkey edit that has the focus. False means that it was not
// used here: the window is hidden or the focus is elsewhere.
bool TFindRepForm::TakeHotkey(TExShortcut hotkey) {
  if (!Visible()) return false;
  for (TExHotkeyEdit* edit : {HotkeyFindEdit, HotkeyRepEdit})
    if (edit->Visible() && edit->Focused()) {
      edit->SetHotkey(hotkey);
      UpdateButtons();
      return true;
    }
  return false;
}

// The steps share one signature, so the button handlers pass the method to call. The button states
// are worked out anew after the step.
void TFindRepForm::Run(void (TFindReplace::*step)(const TFindReplaceQuery&, IFindReplaceView&)) {
  if (!logic_ || !view_) return;
  (logic_->*step)(Query(), *view_);
  UpdateButtons();
}

void TFindRepForm::ReplaceAll() {
  if (!logic_ || !view_) return;
  logic_->ReplaceAll(Query(), *view_);
  UpdateButtons();
}

// `DescCheckClick`: a ticked text field unticks the hotkeys.
void TFindRepForm::TextBoxClicked(TUniCheckBox& box) {
  if (changing_) return;
  // Only ticking touches the hotkeys; unticking the last text field leaves all four boxes empty.
  // `changing_` keeps the untick from coming back through `HotkeyBoxClicked`.
  if (box.Checked()) {
    changing_ = true;
    ShortCheck->SetChecked(false);
    changing_ = false;
  }
  FieldsChanged();
}

// `ShortCheckClick`: hotkeys are searched alone.
void TFindRepForm::HotkeyBoxClicked() {
  if (changing_) return;
  if (ShortCheck->Checked()) {
    changing_ = true;
    for (TUniCheckBox* box : {DescCheck, AutoCheck, TextCheck}) box->SetChecked(false);
    changing_ = false;
  }
  FieldsChanged();
}

// Brings everything that depends on the four field boxes in line: which pair of edits shows, the
// window's mode and the buttons. The boxes must have their final state before the call.
void TFindRepForm::FieldsChanged() {
  const bool hotkeys = ShortCheck->Checked();
  FindEdit->SetVisible(!hotkeys);
  RepEdit->SetVisible(!hotkeys);
  HotkeyFindEdit->SetVisible(hotkeys);
  HotkeyRepEdit->SetVisible(hotkeys);
  // `Query` reads both pairs, shown or not, so the hidden find field is emptied. The replace
  // fields keep their contents for when they show again.
  if (hotkeys) {
    FindEdit->SetText(L"");
  } else {
    HotkeyFindEdit->SetHotkey(0);
  }
  // Phrase text together with the description or the autotext stays single-line, and so do
  // hotkeys, since ticking them unticks the phrase text.
  SetMultiLineMode(TextCheck->Checked() && !DescCheck->Checked() && !AutoCheck->Checked());
  UpdateButtons();
}

// `FindEditChange`: outside the phrase text a line break is a blank.
void TFindRepForm::FindEditChange() {
  // The corrected text set below would otherwise lead back into this handler.
  if (changing_) return;
  if (!TextCheck->Checked()) {
    for (TFindMemo* memo : {FindEdit, RepEdit}) {
      std::wstring text = memo->Text();
      bool changed = false;
      // Each break of two characters becomes one blank, so "a\r\nb" turns into "a b"; the loop
      // ends when no break is left.
      for (size_t at; (at = text.find(L"\r\n")) != std::wstring::npos; changed = true) text.replace(at, 2, L" ");
      if (changed) {
        changing_ = true;
        memo->SetText(text);
        // Setting the text moves the caret to the start, so it is put at the end, where typing or
        // pasting goes on.
        memo->SetSelStart(int(text.size()));
        changing_ = false;
      }
    }
  }
  UpdateButtons();
}

void TFindRepForm::UpdateButtons() {
  // Without logic the root counts as not writable.
  const TFindReplaceStates s = FindReplaceStates(Query(), logic_ && logic_->RootWritable());
  FindBtn->SetEnabled(s.Find);
  FindPrevBtn->SetEnabled(s.FindPrevious);
  RepBtn->SetEnabled(s.Replace);
  RepAllBtn->SetEnabled(s.ReplaceAll);
  FindEdit->SetEnabled(s.FindEdit);
  RepEdit->SetEnabled(s.ReplaceEdit);
  HotkeyFindEdit->SetEnabled(s.HotkeyFindEdit);
  HotkeyRepEdit->SetEnabled(s.HotkeyReplaceEdit);
  FindLbl->SetEnabled(s.FindLabel);
  RepLbl->SetEnabled(s.ReplaceLabel);
  for (TUniCheckBox* box : {CaseCheck, WordCheck, ExactCheck}) box->SetEnabled(s.Options);
}

// ---------------------------------------------------------------- layout

void TFindRepForm::SetMultiLineMode(bool on) {
  if (on == multiLine_) return;
  // Leaving the multi-line mode, the size the user gave the window is noted before `ApplyLayout`
  // shrinks it. It is kept at 96 dpi: 750 pixels at 144 dpi are noted as 500.
  if (!on && HandleAllocated()) {
    RECT client{};
    GetClientRect(Handle(), &client);
    MultiLineWidth = MulDiv(client.right, 96, Dpi());
    MultiLineHeight = MulDiv(client.bottom, 96, Dpi());
  }
  // Set before the layout, which picks style, size and memo mode by it.
  multiLine_ = on;
  ApplyLayout();
}

// Fits the window's style, its client size and all controls to the current mode. It can be called
// at any time, since style and size are touched only when they differ from what is wanted.
void TFindRepForm::ApplyLayout() {
  HWND window = Handle();
  const DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD wanted = multiLine_ ? (style | WS_THICKFRAME | WS_MAXIMIZEBOX) : (style & ~DWORD(WS_THICKFRAME | WS_MAXIMIZEBOX));
  if (wanted != style) {
    SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(wanted));
    // A changed frame style takes effect only with SWP_FRAMECHANGED; the other flags leave
    // position, size, order and activation alone.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  int width = kSingleWidth, height = kSingleHeight;
  if (multiLine_) {
    // The width may go down to 483, a little under the fixed layout's 499.
    width = std::max(MultiLineWidth, kSingleWidth - 16);
    height = MultiLineHeight < kMinMultiHeight ? kRaisedMultiHeight : MultiLineHeight;
  }
  RECT client{};
  GetClientRect(window, &client);
  if (MulDiv(client.right, 96, Dpi()) != width || MulDiv(client.bottom, 96, Dpi()) != height) {
    // Resizing sends WM_SIZE, which would note this size as the user's and start the layout again
    // from within.
    changing_ = true;
    SetClientSize(width, height);
    changing_ = false;
  }
  // At the fixed width of 499 the column is 377 wide: 98 go to the buttons and 24 to three
  // margins.
  const int left = kMargin, column = width - kButtonWidth - 3 * kMargin;
  // Everything but the two fields takes 160 of the height, so they share the rest: at 289 each
  // gets 64, at least 21 in any case.
  const int fieldHeight = multiLine_ ? std::max(kFieldHeight, (height - 160) / 2) : kFieldHeight;
  SearchGroup->SetBounds(left, 4, column, kGroupHeight);
  const int quarter = (column - 16) / 4;
  int x = 10;
  for (TUniCheckBox* box : {DescCheck, AutoCheck, TextCheck, ShortCheck}) {
    box->SetBounds(x, 18, quarter, 20);
    x += quarter;
  }
  int y = 58;
  FindLbl->SetBounds(left, y, column, 15);
  y += 16;
  FindEdit->SetBounds(left, y, column, fieldHeight);
  // The hotkey edit lies over the memo, of which `FieldsChanged` shows one, and stays one line
  // high in both modes.
  HotkeyFindEdit->SetBounds(left, y, column, kFieldHeight);
  y += fieldHeight + 8;
  RepLbl->SetBounds(left, y, column, 15);
  y += 16;
  RepEdit->SetBounds(left, y, column, fieldHeight);
  HotkeyRepEdit->SetBounds(left, y, column, kFieldHeight);
  y += fieldHeight + 8;
  OptGroup->SetBounds(left, y, column, kGroupHeight);
  // The middle box takes 10 from each neighbour for its longer caption: with a column of 377 a
  // third is 120, and the boxes get 110, 140 and 110.
  const int third = (column - 16) / 3;
  x = 10;
  for (TUniCheckBox* box : {CaseCheck, WordCheck, ExactCheck}) {
    box->SetBounds(x, 18, box == WordCheck ? third + 20 : third - 10, 20);
    x += box == WordCheck ? third + 20 : third - 10;
  }
  const int buttonLeft = width - kButtonWidth - kMargin;
  int top = kMargin;
  for (TUniButton* b : {FindBtn, FindPrevBtn, RepBtn, RepAllBtn}) {
    b->SetBounds(buttonLeft, top, kButtonWidth, kButtonHeight);
    top += kButtonHeight + 5;
  }
  // A wider gap sets Close and Help apart: the four buttons above start at 8, 38, 68 and 98, these
  // two at 138 and 168.
  top += 10;
  for (TUniButton* b : {CloseBtn, HelpBtn}) {
    b->SetBounds(buttonLeft, top, kButtonWidth, kButtonHeight);
    top += kButtonHeight + 5;
  }
  for (TFindMemo* memo : {FindEdit, RepEdit}) {
    memo->SetSingleLine(!multiLine_);
    // In the multi-line mode Enter makes a new line in the memo; otherwise it is left to the
    // default button, Find Next.
    memo->SetWantReturns(multiLine_);
  }
}

LRESULT TFindRepForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // The window is kept for the next time; its size goes back.
      if (multiLine_) {
        RECT client{};
        GetClientRect(Handle(), &client);
        MultiLineWidth = MulDiv(client.right, 96, Dpi());
        MultiLineHeight = MulDiv(client.bottom, 96, Dpi());
      }
      // Hidden first, so `OnClosed` finds the window gone from the screen. The message ends here
      // because the default handling of WM_CLOSE destroys the window.
      Hide();
      if (OnClosed) OnClosed(*this);
      return 0;
    case WM_SIZE:
      // `FormResize`: the user's size is the multi-line layout's.
      if (multiLine_ && !changing_ && wParam != SIZE_MINIMIZED && HandleAllocated()) {
        // WM_SIZE carries the new client size in pixels. A minimized window is left out, as its
        // size is not one to come back to.
        MultiLineWidth = MulDiv(LOWORD(lParam), 96, Dpi());
        MultiLineHeight = MulDiv(HIWORD(lParam), 96, Dpi());
        ApplyLayout();
      }
      break;
    case WM_GETMINMAXINFO: {
      // `FormCanResize`: never smaller than the mode's smallest window.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE least = multiLine_ ? kMinMultiWindow : kMinSingleWindow;
      // Raises the system's own minimum, never lowers it. The limits are in pixels, so 505 becomes
      // 1010 at 192 dpi.
      info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, Scaled(least.cx));
      info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, Scaled(least.cy));
      return 0;
    }
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

}  // namespace qym
