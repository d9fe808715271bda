/*
 * Runs a search while the user types and steps through its hits. Small control subclasses turn
 * window messages into callbacks, which TQuickSearch wires to Search, Step and the check box
 * handlers. A changed box goes through ReadOptions, which copies the boxes into options_ and then
 * calls Search; that shows the tree with a hit or the result list, and UpdateNextButton brings the
 * button and the layout up to date. While settingUp_ is set, Search and the box handlers return at
 * once, so several controls can be changed before one search runs.
 */
#include "editor/win32/quick_search.h"

#include <algorithm>

#include "editor/editor_layout.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"

namespace qym {
namespace {

// A language text with its "%d" places filled in order.
std::wstring WithNumbers(std::wstring text, std::initializer_list<int> numbers) {
  // Each number takes the first place still open: "&Next %d/%d" with 3 and 12 becomes "&Next
  // 3/12". Numbers beyond the last place are dropped.
  for (int n : numbers) {
    const size_t at = text.find(L"%d");
    if (at == std::wstring::npos) break;
    text.replace(at, 2, std::to_wstring(n));
  }
  return text;
}

// The high bit of the key state tells that the key is down, which makes the returned short
// negative.
bool CtrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// Client heights of the panel at 96 dpi: full and compact.
constexpr int kFullHeight = 170;
constexpr int kCompactHeight = 60;
constexpr int kRow = 22;

}  // namespace

// True means the key is used up; without a handler Enter is reported as not handled.
bool TSearchEdit::DialogKey(const MSG& key) {
  if (key.message != WM_KEYDOWN || key.wParam != VK_RETURN || !OnEnterKey) return false;
  OnEnterKey(CtrlHeld());
  return true;
}

LRESULT TSearchEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The message still goes on to the edit. A held key repeats WM_KEYDOWN, so the handler must bear
  // being called again with the same value.
  if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wParam == VK_CONTROL && OnCtrlKey) OnCtrlKey(msg == WM_KEYDOWN);
  return TUniEdit::WndProc(msg, wParam, lParam);
}

LRESULT TClickButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_RBUTTONUP && OnRightClick) {
    // The button finishes its own handling before the handler runs, and its result is kept for the
    // return.
    const LRESULT result = TUniButton::WndProc(msg, wParam, lParam);
    OnRightClick();
    return result;
  }
  if (msg == WM_MOUSEMOVE && OnMouseMove) OnMouseMove();
  if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wParam == VK_CONTROL && OnCtrlKey) OnCtrlKey(msg == WM_KEYDOWN);
  return TUniButton::WndProc(msg, wParam, lParam);
}

LRESULT TResultList::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The tree handles the click first, so the handler finds it in the state the click has left.
  const LRESULT result = TPhraseTreeControl::WndProc(msg, wParam, lParam);
  // The right button acts as a double click.
  if ((msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN) && OnDblClick) OnDblClick();
  return result;
}

LRESULT TSearchGroupBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST:
      // Its frame and caption take the mouse instead of the window behind.
      return HTCLIENT;
    case WM_LBUTTONDBLCLK:
      // The system's button class takes double clicks.
      if (OnDblClick) OnDblClick();
      return 0;
    default:
      break;
  }
  return TUniGroupBox::WndProc(msg, wParam, lParam);
}

TQuickSearch::TQuickSearch(TUniWinControl& parent, TEditorSettings& settings, TPhraseSearch& search)
    : settings_(settings), search_(search) {
  group_ = &parent.Add<TSearchGroupBox>();
  group_->OnDblClick = [this] { GroupDblClick(); };
  group_->SetName(L"SearchGroup");
  // The group and the option boxes have texts of their own (the numbers
  // 12 to 16 are the editor's commands in the language library).
  group_->SetCaption(LangText(2401, L"Quick search"));
  findEdit_ = &group_->Add<TSearchEdit>();
  findEdit_->SetName(L"FindEdit");
  findEdit_->SetTabStop(true);
  findEdit_->OnChange = [this](TUniWinControl&) { Search(); };
  findEdit_->OnEnterKey = [this](bool back) { Step(back); };
  findEdit_->OnCtrlKey = [this](bool ctrl) { UpdateNextButton(ctrl); };
  hotkeyEdit_ = &group_->Add<TExHotkeyEdit>();
  hotkeyEdit_->SetName(L"HotkeyFindEdit");
  hotkeyEdit_->SetTabStop(true);
  hotkeyEdit_->SetVisible(false);
  hotkeyEdit_->OnChange = [this](TUniWinControl&) { Search(); };
  nextBtn_ = &group_->Add<TClickButton>();
  nextBtn_->SetName(L"FindNextBtn");
  nextBtn_->SetTabStop(true);
  nextBtn_->SetEnabled(false);
  nextBtn_->SetHint(LangText(58, L"Next hit (Ctrl or the right mouse button: previous hit)"));
  nextBtn_->SetShowHint(true);
  nextBtn_->OnClick = [this](TUniWinControl&) { Step(CtrlHeld()); };
  // The right button steps back; the caption follows Ctrl while the mouse
  // is over the button.
  nextBtn_->OnRightClick = [this] { Step(true); };
  nextBtn_->OnCtrlKey = [this](bool ctrl) { UpdateNextButton(ctrl); };
  nextBtn_->OnMouseMove = [this] {
    const bool back = CtrlHeld();
    if (back != shownBack_) UpdateNextButton(back);
  };
  descCheck_ = &AddCheck(28, L"&Description", L"DescCheck");
  textCheck_ = &AddCheck(29, L"&Phrase Text", L"TextCheck");
  autoCheck_ = &AddCheck(30, L"&Autotext", L"AutoCheck");
  shortCheck_ = &AddCheck(31, L"&Shortcuts", L"ShortCheck");
  caseCheck_ = &AddCheck(2402, L"Match &case", L"CaseCheck");
  wordCheck_ = &AddCheck(2403, L"Match &whole word", L"WordCheck");
  exactCheck_ = &AddCheck(308, L"E&xact", L"ExactCheck");
  findAllCheck_ = &AddCheck(2404, L"Find A&ll", L"FindAllCheck");
  for (TUniCheckBox* box : {descCheck_, textCheck_, autoCheck_})
    box->OnClick = [this, box](TUniWinControl&) { TextBoxClicked(*box); };
  shortCheck_->OnClick = [this](TUniWinControl&) { HotkeyBoxClicked(); };
  for (TUniCheckBox* box : {caseCheck_, wordCheck_, exactCheck_, findAllCheck_})
    box->OnClick = [this](TUniWinControl&) { ReadOptions(); };

  // The boxes as the settings file has them: a digit other than "0" ticks
  // its box, a "0" leaves it.
  settingUp_ = true;
  // The order of the digits in the setting, which StoreSettings must share; it is not the order on
  // the screen. "1010" ticks the description and the phrase text. A shorter string leaves the
  // remaining boxes alone.
  TUniCheckBox* where[] = {descCheck_, autoCheck_, textCheck_, shortCheck_};
  for (size_t i = 0; i < 4 && i < settings.SearchWhere.size(); ++i)
    if (settings.SearchWhere[i] >= u'1' && settings.SearchWhere[i] <= u'9') where[i]->SetChecked(true);
  caseCheck_->SetChecked(settings.SearchCase);
  wordCheck_->SetChecked(settings.SearchWhole);
  exactCheck_->SetChecked(settings.SearchExact);
  findAllCheck_->SetChecked(settings.SearchAll);
  settingUp_ = false;
  // Either call fills options_ for the first time and sets which option boxes are enabled. If the
  // settings tick the shortcuts together with text fields, the shortcuts win. The editor's
  // callbacks are not set yet, so the search run from here just clears.
  if (shortCheck_->Checked()) HotkeyBoxClicked();
  else TextBoxClicked(*descCheck_);
  // With no field ticked nothing could be searched, so the panel starts hidden whatever state was
  // stored.
  SetState(FieldsOfBoxes() == 0 ? 0 : settings.SearchVisible);
}

TUniCheckBox& TQuickSearch::AddCheck(int number, const wchar_t* english, const wchar_t* name) {
  TUniCheckBox& box = group_->Add<TUniCheckBox>();
  box.SetName(name);
  box.SetCaption(number > 0 ? LangText(number, english) : std::wstring(english));
  box.SetTabStop(true);
  return box;
}

// The shortcuts exclude the text fields; otherwise the flags of the ticked boxes are joined, and 0
// means that nothing is searched.
int TQuickSearch::FieldsOfBoxes() const {
  if (shortCheck_->Checked()) return sfHotkey;
  return (descCheck_->Checked() ? sfDescription : 0) | (autoCheck_->Checked() ? sfAutotext : 0) |
         (textCheck_->Checked() ? sfText : 0);
}

bool TQuickSearch::FindAll() const { return findAllCheck_->Checked(); }

// `ReadSearchOptions`: the boxes into the options; the field that fits
// them shows; the search runs again.
void TQuickSearch::ReadOptions() {
  if (settingUp_) return;
  options_.Fields = FieldsOfBoxes();
  options_.CaseSensitive = caseCheck_->Checked();
  options_.WholeWord = wordCheck_->Checked();
  options_.Exact = exactCheck_->Checked();
  // Equality is enough, since FieldsOfBoxes gives the hotkey flag alone, without a text field.
  const bool byHotkey = options_.Fields == sfHotkey;
  findEdit_->SetVisible(!byHotkey);
  hotkeyEdit_->SetVisible(byHotkey);
  Search();
}

// `DescCheckClick`: a ticked text field unticks the hotkeys; the option
// boxes are usable while a text field is searched.
void TQuickSearch::TextBoxClicked(TUniCheckBox& box) {
  if (settingUp_) return;
  // Unticking the shortcuts must not start HotkeyBoxClicked, or the search would run before the
  // boxes agree.
  settingUp_ = true;
  if (box.Checked()) shortCheck_->SetChecked(false);
  settingUp_ = false;
  const bool text = !shortCheck_->Checked() && FieldsOfBoxes() != 0;
  for (TUniCheckBox* option : {caseCheck_, wordCheck_, exactCheck_, findAllCheck_}) option->SetEnabled(text);
  ReadOptions();
}

// The counterpart of TextBoxClicked: ticked shortcuts untick the text fields. When the shortcuts
// are unticked no text field comes back, so the option boxes are disabled and the search has no
// field.
void TQuickSearch::HotkeyBoxClicked() {
  if (settingUp_) return;
  settingUp_ = true;
  if (shortCheck_->Checked())
    for (TUniCheckBox* box : {descCheck_, textCheck_, autoCheck_}) box->SetChecked(false);
  settingUp_ = false;
  const bool text = !shortCheck_->Checked() && FieldsOfBoxes() != 0;
  for (TUniCheckBox* option : {caseCheck_, wordCheck_, exactCheck_, findAllCheck_}) option->SetEnabled(text);
  ReadOptions();
}

void TQuickSearch::Search() {
  if (settingUp_) return;
  const bool byHotkey = options_.Fields == sfHotkey;
  const std::u16string text = FromW(findEdit_->Text());
  const TExShortcut hotkey = hotkeyEdit_->Hotkey();
  const int items = ItemCount ? ItemCount() : 0;
  // A hotkey search needs just a hotkey that is set. A text search also asks QuickSearchStarts,
  // which weighs the text length and the item count against the two settings, so ReadOptions must
  // have set the fields before this point.
  const bool starts = options_.Fields != 0 &&
                      (byHotkey ? hotkey != 0
                                : QuickSearchStarts(int(text.size()), settings_.MinCharSearch, items,
                                                    settings_.SearchThreshold));
  if (starts && Root) {
    const TSearchMatch hit = search_.StartSearch(byHotkey ? u"" : text, byHotkey ? hotkey : 0, Root(), options_);
    // A search without a hit goes to the tree even when "Find All" is ticked, so the list is not
    // opened for nothing. ShowHit then gets a match whose Item is null and has to cope with it.
    if (!FindAll() || !hit.Item) {
      if (ShowTree) ShowTree();
      if (ShowHit) ShowHit(hit);
    } else if (ShowResults) {
      ShowResults(true);
    }
  } else {
    // The old results must go, because the button takes its count and position from the search
    // object.
    search_.ClearSearch();
    if (ShowTree) ShowTree();
  }
  UpdateNextButton(false);
}

void TQuickSearch::Step(bool back) {
  // Enter in the field arrives here without passing the button, so the button's enabled state has
  // to be tested for it too.
  if (!nextBtn_->Enabled()) return;
  const TSearchMatch hit = back ? search_.FindPreviousMatch(true) : search_.FindNextMatch(true);
  if (ShowHit) ShowHit(hit);
  UpdateNextButton(back);
  TUniWinControl& field = options_.Fields == sfHotkey ? static_cast<TUniWinControl&>(*hotkeyEdit_) : *findEdit_;
  if (field.Visible()) {
    // After a click on the button the user can go on typing. The caret goes to the end with
    // nothing selected, so that the next letter is added instead of replacing the text.
    field.SetFocus();
    if (&field == findEdit_) {
      findEdit_->SetSelStart(int(findEdit_->Text().size()));
      findEdit_->SetSelLength(0);
    }
  }
}

// `UpdateFindNextButton`: the button shows the position among the items
// found; it can step only when more than one item was found.
void TQuickSearch::UpdateNextButton(bool back) {
  const bool byHotkey = options_.Fields == sfHotkey;
  // The button shows when the field in use holds something, a field is searched, the panel is
  // visible and hits are not listed together.
  const bool active = (byHotkey || !findEdit_->Text().empty()) && (!byHotkey || hotkeyEdit_->Hotkey() != 0) &&
                      options_.Fields != 0 && !FindAll() && state_ != 0;
  const int count = search_.ResultCount();
  // The index counts from 0 and the caption from 1: index 2 of 7 hits shows 3/7. An index of -1 is
  // raised to 1, and without hits the caption reads 0/0.
  const int position = count > 0 ? std::clamp(search_.Index() + 1, 1, count) : 0;
  nextBtn_->SetVisible(active);
  if (active)
    nextBtn_->SetCaption(back ? WithNumbers(LangText(11, L"&Back %d/%d"), {position, count})
                              : WithNumbers(LangText(39, L"&Next %d/%d"), {position, count}));
  nextBtn_->SetEnabled(count > 1);
  shownBack_ = back;
  // In the compact panel the field tells in its hint what is searched.
  findEdit_->SetHint(state_ == 2 ? SearchFieldsText() : L"");
  findEdit_->SetShowHint(state_ == 2);
  // Place measures the caption and shares the row between field and button, so it must run after
  // both caption and visibility are set. A width of 0 means that the panel has not been placed
  // yet.
  if (width_ > 0) Place(left_, top_, width_);
}

void TQuickSearch::SetState(int state) {
  // The value may come straight from the settings, so one out of range is brought to the nearest
  // state.
  state_ = std::clamp(state, 0, 2);
  group_->SetVisible(state_ != 0);
  if (state_ == 0) {
    // Emptying the fields must not start a search for each of them; the results are cleared once
    // below.
    settingUp_ = true;
    findEdit_->SetText(L"");
    hotkeyEdit_->SetHotkey(0);
    settingUp_ = false;
    search_.ClearSearch();
  }
  const bool byHotkey = options_.Fields == sfHotkey;
  findEdit_->SetVisible(!byHotkey);
  hotkeyEdit_->SetVisible(byHotkey);
  for (TUniCheckBox* box :
       {descCheck_, textCheck_, autoCheck_, shortCheck_, caseCheck_, wordCheck_, exactCheck_, findAllCheck_})
    box->SetVisible(state_ == 1);
  // The owner is told before the focus is set, so it can make room for the panel first.
  if (PanelChanged) PanelChanged();
  // A focus can only go to a window that exists and is on the screen, which is not so while the
  // constructor runs.
  if (state_ != 0 && group_->HandleAllocated() && IsWindowVisible(group_->WindowHandle())) {
    if (byHotkey) hotkeyEdit_->SetFocus();
    else findEdit_->SetFocus();
  }
  UpdateNextButton(false);
}

void TQuickSearch::ToggleFull() { SetState(state_ == 0 ? 1 : 0); }

void TQuickSearch::ButtonRightClick() { SetState(state_ == 0 ? 1 : 0); }

void TQuickSearch::GroupDblClick() {
  // The compact panel hides the check boxes, so without a ticked field the user could not choose
  // one there; the full panel then stays.
  if (state_ == 2)
    SetState(1);
  else if (state_ == 1 && FieldsOfBoxes() != 0)
    SetState(2);
}

void TQuickSearch::EndFindAll() {
  // With the box already clear there is nothing to end, and no second search is run.
  if (!findAllCheck_->Checked()) return;
  findAllCheck_->SetChecked(false);
  // The box must be clear by now: Search asks FindAll, which reads the box itself, and so goes
  // back to the tree.
  ReadOptions();
}

std::wstring TQuickSearch::SearchFieldsText() const {
  std::wstring names;
  const struct {
    bool searched;
    int number;
    const wchar_t* english;
  } fields[] = {{shortCheck_->Checked(), 1, L"Hotkeys"},
                {descCheck_->Checked(), 2, L"Description"},
                {textCheck_->Checked(), 3, L"Phrase text"},
                {autoCheck_->Checked(), 4, L"Autotext"}};
  // The names are joined in the order of the table. Description and autotext give "Searching in:
  // Description, Autotext" with the English texts.
  for (const auto& field : fields) {
    if (!field.searched) continue;
    if (!names.empty()) names += L", ";
    names += LangText(field.number, field.english);
  }
  if (names.empty()) return names;
  std::wstring text = LangText(5, L"Searching in: %s");
  if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, names);
  return text;
}

// A full panel with no field ticked skips the compact state and hides, as GroupDblClick also
// refuses to shrink it.
void TQuickSearch::ButtonClick() {
  if (state_ == 0) SetState(1);
  else if (state_ == 1) SetState(FieldsOfBoxes() != 0 ? 2 : 0);
  else SetState(0);
}

int TQuickSearch::Height() const {
  if (state_ == 0) return 0;
  // The frame of the group box around its client area.
  return group_->Scaled((state_ == 1 ? kFullHeight : kCompactHeight) + 8);
}

void TQuickSearch::Place(int left, int top, int width) {
  // Kept so that UpdateNextButton can lay the row out again when the caption changes.
  left_ = left;
  top_ = top;
  width_ = width;
  group_->SetBoundsInPixels(left, top, width, Height());
  const auto px = [this](int at96) { return group_->Scaled(at96); };
  const int inner = std::max(0, width - px(20));
  int fieldWidth = inner;
  if (nextBtn_->Visible()) {
    // The caption's width in the button's own font (the message font), and
    // its margins.
    std::wstring caption;
    // An ampersand marks the access key and takes no room, so it is left out of the measured text.
    for (wchar_t c : nextBtn_->Caption())
      if (c != L'&') caption += c;
    const int buttonWidth = px(MessageTextSize96(caption, 0, group_->Dpi()).cx) + px(16);
    // For a width of 300 at 96 dpi, inner is 280; a caption 60 wide makes a button of 76 and
    // leaves 198 for the field. In a narrow panel the field keeps 40 and the button gets the rest.
    fieldWidth = std::max(px(40), inner - buttonWidth - px(6));
    nextBtn_->SetBoundsInPixels(px(10) + fieldWidth + px(6), px(22), inner - fieldWidth - px(6), px(25));
  }
  findEdit_->SetBoundsInPixels(px(10), px(23), fieldWidth, px(23));
  hotkeyEdit_->SetBoundsInPixels(px(10), px(23), fieldWidth, px(23));
  const int column = (inner - px(6)) / 2;
  TUniCheckBox* left4[] = {descCheck_, textCheck_, autoCheck_, shortCheck_};
  TUniCheckBox* right4[] = {caseCheck_, wordCheck_, exactCheck_, findAllCheck_};
  for (int i = 0; i < 4; ++i) {
    // The row height is scaled before it is multiplied, which keeps the rows evenly spaced at each
    // resolution.
    left4[i]->SetBoundsInPixels(px(10), px(56) + i * px(kRow), column, px(20));
    right4[i]->SetBoundsInPixels(px(10) + column + px(6), px(56) + i * px(kRow), column, px(20));
  }
}

void TQuickSearch::Clear() {
  // The guard holds back the searches of both change handlers. The boxes and the panel's state
  // stay as they are.
  settingUp_ = true;
  findEdit_->SetText(L"");
  hotkeyEdit_->SetHotkey(0);
  settingUp_ = false;
  search_.ClearSearch();
  UpdateNextButton(false);
}

void TQuickSearch::ListInserts(const std::u16string& text) {
  // All boxes and the text are set under the guard, so that TextBoxClicked below runs a single
  // search with the final values.
  settingUp_ = true;
  for (TUniCheckBox* box : {descCheck_, autoCheck_, shortCheck_, caseCheck_, wordCheck_, exactCheck_})
    box->SetChecked(false);
  textCheck_->SetChecked(true);
  findAllCheck_->SetChecked(true);
  findEdit_->SetText(ToW(text));
  settingUp_ = false;
  TextBoxClicked(*textCheck_);
  // Comes after the options are read, since SetState picks the visible field from them. Going to
  // state 1 does not empty the field, as state 0 would.
  if (state_ != 1) SetState(1);
}

void TQuickSearch::StoreSettings() const {
  std::u16string where;
  // Must follow the order in which the constructor reads the digits back.
  for (const TUniCheckBox* box : {descCheck_, autoCheck_, textCheck_, shortCheck_})
    where += box->Checked() ? u'1' : u'0';
  settings_.SearchWhere = where;
  settings_.SearchCase = caseCheck_->Checked();
  settings_.SearchWhole = wordCheck_->Checked();
  settings_.SearchExact = exactCheck_->Checked();
  settings_.SearchAll = findAllCheck_->Checked();
  settings_.SearchVisible = state_;
}

}  // namespace qym
