/*
 * Two topmost diagnostic windows for word learning, built on a common base that places them,
 * limits their size and hides them instead of destroying them on close. In the toolbar, user
 * changes go from the controls to `controller_`, while words, sentences, counters and settings
 * come in through the view methods; `showing_` keeps settings that are merely being displayed from
 * going out again as changes. The monitor sorts a list of verdicts into four stacked lists whose
 * borders can be dragged. Layout and stored bounds are reckoned at 96 dpi and converted where they
 * meet window pixels.
 */
#include "app/win32/autolearn_tool.h"

#include <commctrl.h>

#include <algorithm>

#include "controls/unicode/uni_translate.h"
#include "services/translator.h"

namespace qym {

namespace {

// Measures at 96 dpi.
constexpr int kMargin = 8;
constexpr int kLeftWidth = 190;
constexpr int kWordsWidth = 210;
constexpr int kLabel = 15;
constexpr int kButtonHeight = 25;
// Must not be 0, which `TrackPopupMenu` returns when the menu is dismissed without a choice.
constexpr UINT kClearCommand = 1;
// The window's client area at 96 dpi for the stored 623 x 485 window.
constexpr int kClientWidth = 607, kClientHeight = 446;
// History and debug views keep this many lines.
constexpr int kMostLines = 500;

std::wstring CountText(const wchar_t* name, int32_t value) { return std::wstring(name) + L" " + std::to_wstring(value); }

// Asks for the handle of a control before those of its children, down the whole tree, so that a
// parent's window is there before the windows inside it.
void CreateWindows(TUniWinControl& control) {
  control.Handle();
  for (const auto& child : control.Controls()) CreateWindows(*child);
}

// Gives back the control it was handed, so that adding, captioning and keeping the pointer fit in
// one expression.
template <class Control>
Control& Captioned(Control& control, const wchar_t* caption) {
  control.SetCaption(caption);
  return control;
}

// Lines are dropped at the end opposite to the new one, so the oldest goes first: with 500 lines
// present, a line put at the top pushes out index 500, a line put at the bottom pushes out index
// 0.
void AddLine(TUniListBox& list, const std::u16string& line, bool atTop) {
  TUniStrings& items = list.Items();
  if (atTop)
    items.Insert(0, line);
  else
    items.Add(line);
  while (items.Count() > kMostLines) items.Delete(atTop ? items.Count() - 1 : 0);
  // Scrolls to the newest line; this has to follow the trimming, which shifts the indexes.
  if (!atTop) list.SetTopIndex(std::max(0, items.Count() - 1));
}

// The window's place and size at 96 dpi while it shows; else what was kept.
TToolBounds BoundsOf(TUniForm& form, const TToolBounds& kept) {
  if (!IsWindowVisible(form.Handle())) return kept;
  RECT r;
  GetWindowRect(form.Handle(), &r);
  const int dpi = form.Dpi();
  // At 144 dpi a left edge of 300 pixels is kept as 200, and `ShowAt` turns it back into 300.
  // Position and size are those of the whole window with its frame, not of the client area.
  return {MulDiv(r.left, 96, dpi), MulDiv(r.top, 96, dpi), MulDiv(r.right - r.left, 96, dpi),
          MulDiv(r.bottom - r.top, 96, dpi)};
}

// Shown on top at the bounds, at least `smallest` (96 dpi) big, without
// taking the focus; a top-left corner outside the desktop moves the window
// to the desktop's top right corner.
void ShowAt(TUniForm& form, const TToolBounds& b, SIZE smallest) {
  const int dpi = form.Dpi();
  int left = MulDiv(b.Left, dpi, 96), top = MulDiv(b.Top, dpi, 96);
  // The minimum is applied before scaling, because the stored size and `smallest` are both 96 dpi
  // values.
  const int width = MulDiv(std::max<int>(b.Width, smallest.cx), dpi, 96);
  const int height = MulDiv(std::max<int>(b.Height, smallest.cy), dpi, 96);
  // The rectangle around all monitors; its left and top are negative when a monitor stands left of
  // or above the primary one, so 0 can't serve as its corner.
  const RECT desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                     GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                     GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // Only the corner is tested, so a window may still reach over the right or bottom edge. A point
  // exactly on `desktop.right` counts as outside. With a right edge of 1920 and a width of 623 the
  // window moves to 1297.
  if (!PtInRect(&desktop, POINT{left, top})) {
    left = desktop.right - width;
    top = desktop.top;
  }
  SetWindowPos(form.Handle(), HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

// The direction is part of the window style, so it is added before the window exists. A vertical
// track bar has its smallest position at the top, which the toolbar's reversed precision scale
// relies on.
void TUprightTrackBar::CreateParams(TCreateParams& params) {
  TUniTrackBar::CreateParams(params);
  params.Style |= TBS_VERT;
}

TToolWindow::TToolWindow(std::wstring className, std::wstring caption, int clientWidth, int clientHeight,
                         SIZE smallest, TToolBounds bounds)
    : TUniForm(std::move(className), std::move(caption), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
               WS_EX_TOPMOST | WS_EX_TOOLWINDOW, clientWidth, clientHeight),
      bounds_(bounds),
      smallest_(smallest) {}

void TToolWindow::CreateParams(TCreateParams& params) {
  TUniForm::CreateParams(params);
  // No owner: it stays when the program's other windows hide.
  params.ParentWindow = nullptr;
}

// Refreshes `bounds_` from the window while it shows; while it is hidden the values of the last
// call or of the constructor stay.
TToolBounds TToolWindow::StoredBounds() { return bounds_ = BoundsOf(*this, bounds_); }

// `BeforeShow` comes first so that a derived window can renew its texts before they are seen.
// `Layout` is called outright and doesn't depend on a size message, which an unchanged size need
// not bring.
void TToolWindow::ShowTool() {
  BeforeShow();
  ShowAt(*this, bounds_, smallest_);
  Layout();
}

LRESULT TToolWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The limit holds for the whole window with its frame, the same measure `ShowAt` applies, so
      // dragging can't make it smaller than showing does.
      info->ptMinTrackSize = {Scaled(smallest_.cx), Scaled(smallest_.cy)};
      return 0;
    }
    // A nonzero `lParam` is the handle of a control that sent the command; such a command goes on
    // to the base class even if its number equals `IDCANCEL`.
    case WM_COMMAND:
      // Escape (and closing) hides it; the bounds stay for the next show.
      if (LOWORD(wParam) != IDCANCEL || lParam != 0) break;
      [[fallthrough]];
    case WM_CLOSE:
      // Has to come before `Hide`: `BoundsOf` doesn't measure a hidden window, and the user's last
      // move or resize would be lost.
      StoredBounds();
      Hide();
      return 0;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

TAutoLearnTool::TAutoLearnTool(TLearnController* controller)
    : TToolWindow(L"TAutoLearnTool", L"AutoLearn Toolbar", kClientWidth, kClientHeight, {560, 440}, TToolBounds{}),
      controller_(controller) {
  PrecisionLabel = &Captioned(Add<TUniLabel>(), L"&Precision:");
  PrecisionBar = &Add<TUprightTrackBar>();
  PrecisionBar->SetRange(1, 10);
  PrecisionBar->SetTabStop(true);
  // A label takes no focus, so its access key leads to the control named here; the other labels
  // are tied to their controls in the same way.
  PrecisionLabel->SetFocusControl(PrecisionBar);
  PrecisionValue = &Add<TUniLabel>();
  PrecisionValue->SetShowAccelChar(false);
  // The top of the bar is the most generous level.
  PrecisionBar->OnChange = [this](TUniWinControl&) {
    // Position 1, at the top, is level 10 and position 10 is level 1. `SettingsChanged` uses the
    // same subtraction the other way round, so the two must change together.
    const int level = 11 - PrecisionBar->Position();
    PrecisionValue->SetCaption(std::to_wstring(level));
    if (!showing_) controller_->SetPrecision(level);
  };
  InsideCheck = &Captioned(Add<TUniCheckBox>(), L"Detect &inside words");
  InsideCheck->SetTabStop(true);
  InsideCheck->OnClick = [this](TUniWinControl&) {
    if (!showing_ && controller_) controller_->SetInsideWords(InsideCheck->Checked());
  };
  CountLabel = &Captioned(Add<TUniLabel>(), L"&Maximum suggestions count:");
  CountEdit = &Add<TStdSpinEdit>();
  CountEdit->SetMin(1);
  CountEdit->SetMax(50);
  CountEdit->SetDefaultValue(5);
  CountLabel->SetFocusControl(CountEdit);
  CountEdit->OnChange = [this](TUniWinControl&) {
    if (!showing_ && controller_) controller_->ChangeMaxSuggestCount(CountEdit->Position());
  };
  SettingsBtn = &Captioned(Add<TUniButton>(), L"Open &Settings");
  SettingsBtn->OnClick = [this](TUniWinControl&) {
    if (OnOpenSettings) OnOpenSettings();
  };
  LearnBtn = &Captioned(Add<TUniButton>(), L"&Learn from file");
  LearnBtn->OnClick = [this](TUniWinControl&) {
    if (OnLearnFromFile) OnLearnFromFile();
  };
  ClearBtn = &Captioned(Add<TUniButton>(), L"&Clear dictionary");
  // At once, without a question: a diagnostic window.
  ClearBtn->OnClick = [this](TUniWinControl&) {
    if (controller_) controller_->ClearDictionary();
  };
  DeclinedLabel = &Add<TUniLabel>();
  DeclinedLabel->SetShowAccelChar(false);
  NothingLabel = &Add<TUniLabel>();
  NothingLabel->SetShowAccelChar(false);

  WordsLabel = &Captioned(Add<TUniLabel>(), L"&Words:");
  WordList = &Add<TUniListBox>();
  WordList->SetTabStop(true);
  WordsLabel->SetFocusControl(WordList);

  TextLabel = &Captioned(Add<TUniLabel>(), L"Current &text:");
  TextView = &Add<TUniEdit>();
  TextView->SetReadOnly(true);
  TextView->SetTabStop(true);
  TextLabel->SetFocusControl(TextView);
  SentenceLabel = &Captioned(Add<TUniLabel>(), L"Current s&entence:");
  SentenceView = &Add<TUniEdit>();
  SentenceView->SetReadOnly(true);
  SentenceView->SetTabStop(true);
  SentenceLabel->SetFocusControl(SentenceView);
  HistoryLabel = &Captioned(Add<TUniLabel>(), L"&History:");
  HistoryList = &Add<TUniListBox>();
  HistoryList->SetTabStop(true);
  HistoryLabel->SetFocusControl(HistoryList);
  DebugLabel = &Captioned(Add<TUniLabel>(), L"&Debug:");
  DebugList = &Add<TUniListBox>();
  DebugList->SetTabStop(true);
  DebugLabel->SetFocusControl(DebugList);

  // All controls are added by now. The font and the word list below are sent to window handles,
  // and `Layout` needs every control pointer set.
  CreateWindows(*this);
  ApplyFixedFont();
  // Counters and words are fetched here to start with; the precision, inside-words and
  // maximum-count controls get their values through `SettingsChanged`.
  if (controller) CountersChanged(controller->DeclinedCount, controller->NoSuggestionCount);
  FillWords();
  Layout();
}

// It goes before the main window, whose controller outlives it.
TAutoLearnTool::~TAutoLearnTool() {
  // Detaches the view, so that the controller doesn't go on reporting to a destroyed window.
  if (controller_) controller_->SetView(nullptr);
  if (fixedFont_) DeleteObject(fixedFont_);
}


// The word list in a font whose characters are all as wide, so that the
// counts and ages stand in columns.
void TAutoLearnTool::ApplyFixedFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // Starts from the system's message font, so weight and character set follow the user's settings;
  // only height, pitch and face are replaced.
  LOGFONTW font = metrics.lfMessageFont;
  // 9 points in pixels: 12 at 96 dpi, 18 at 144. The negative sign asks for the height of the
  // characters without the extra leading.
  font.lfHeight = -MulDiv(9, Dpi(), 72);
  font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpyW(font.lfFaceName, L"Courier New");
  if (fixedFont_) DeleteObject(fixedFont_);
  fixedFont_ = CreateFontIndirectW(&font);
  SendMessageW(WordList->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), TRUE);
}

void TAutoLearnTool::FillWords() {
  TUniStringList words;
  if (controller_) controller_->ListLearnedWords(words, true);
  // Drawing is off while the list is refilled, so that a long dictionary isn't repainted word by
  // word. Switching it on again repaints nothing by itself, hence the `InvalidateRect` at the end.
  SendMessageW(WordList->Handle(), WM_SETREDRAW, FALSE, 0);
  WordList->Items().Clear();
  for (int i = 0; i < words.Count(); ++i) WordList->Items().Add(words[i]);
  SendMessageW(WordList->Handle(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(WordList->Handle(), nullptr, TRUE);
  RefreshCaption();
}

// The count is that of the lines shown, so whatever changes the word list has to call this
// afterwards.
void TAutoLearnTool::RefreshCaption() {
  SetCaption(L"AutoLearn Toolbar (" + std::to_wstring(WordList->Items().Count()) + L")");
}

void TAutoLearnTool::Layout() {
  RECT client;
  GetClientRect(Handle(), &client);
  // From here on everything is in 96 dpi units. The left and word columns have fixed widths and
  // the views take the rest: at a client width of 607 the words start at 208, the views at 428,
  // and the views are 171 wide.
  const int width = MulDiv(client.right, 96, Dpi()), height = MulDiv(client.bottom, 96, Dpi());
  int y = kMargin;
  PrecisionLabel->SetBounds(kMargin, y, kLeftWidth, kLabel);
  y += 18;
  PrecisionBar->SetBounds(kMargin, y, 32, 130);
  // 57 is half of what the 15 high label leaves of the 130 high bar, which centres the number
  // beside it.
  PrecisionValue->SetBounds(kMargin + 40, y + 57, 40, kLabel);
  y += 138;
  InsideCheck->SetBounds(kMargin, y, kLeftWidth, 19);
  y += 26;
  CountLabel->SetBounds(kMargin, y, kLeftWidth, kLabel);
  CountEdit->SetBounds(kMargin, y + 18, 64, 21);
  y += 48;
  for (TUniButton* button : {SettingsBtn, LearnBtn, ClearBtn}) {
    button->SetBounds(kMargin, y, kLeftWidth, kButtonHeight);
    y += kButtonHeight + 6;
  }
  y += 6;
  DeclinedLabel->SetBounds(kMargin, y, kLeftWidth, kLabel);
  NothingLabel->SetBounds(kMargin, y + 19, kLeftWidth, kLabel);

  const int wordsLeft = kMargin + kLeftWidth + 10;
  WordsLabel->SetBounds(wordsLeft, kMargin, kWordsWidth, kLabel);
  WordList->SetBounds(wordsLeft, kMargin + 18, kWordsWidth, std::max(40, height - 2 * kMargin - 18));

  const int viewsLeft = wordsLeft + kWordsWidth + 10;
  const int viewsWidth = std::max(80, width - viewsLeft - kMargin);
  y = kMargin;
  TextLabel->SetBounds(viewsLeft, y, viewsWidth, kLabel);
  TextView->SetBounds(viewsLeft, y + 18, viewsWidth, 21);
  y += 18 + 21 + 8;
  SentenceLabel->SetBounds(viewsLeft, y, viewsWidth, kLabel);
  SentenceView->SetBounds(viewsLeft, y + 18, viewsWidth, 21);
  y += 18 + 21 + 8;
  // History and debug share what is left.
  const int listHeight = std::max(40, (height - kMargin - y - 2 * 18 - 8) / 2);
  // At a client height of 446, `y` is 102 here and each list gets (446 - 8 - 102 - 36 - 8) / 2 =
  // 146.
  HistoryLabel->SetBounds(viewsLeft, y, viewsWidth, kLabel);
  HistoryList->SetBounds(viewsLeft, y + 18, viewsWidth, listHeight);
  y += 18 + listHeight + 8;
  DebugLabel->SetBounds(viewsLeft, y, viewsWidth, kLabel);
  // Reckoned from what is really left rather than from `listHeight`, so an odd pixel lost in the
  // halving goes to the debug list.
  DebugList->SetBounds(viewsLeft, y + 18, viewsWidth, std::max(40, height - kMargin - y - 18));
  InvalidateRect(Handle(), nullptr, TRUE);
}


// ------------------------------------------------------------ the views

void TAutoLearnTool::WordAdded(const std::u16string& entry, int32_t index) {
  TUniStrings& items = WordList->Items();
  // An index outside the list goes to the nearer end: with 10 words, -1 inserts at the top and 12
  // appends.
  items.Insert(std::clamp(index, 0, items.Count()), entry);
  RefreshCaption();
}

void TAutoLearnTool::WordDeleted(int32_t index) {
  // Unlike an insertion, an index out of range is ignored here; moved to the nearer end it would
  // delete some other word.
  if (index >= 0 && index < WordList->Items().Count()) WordList->Items().Delete(index);
  RefreshCaption();
}

void TAutoLearnTool::WordsCleared() {
  WordList->Items().Clear();
  RefreshCaption();
}

void TAutoLearnTool::SentenceChanged(const std::u16string& sentence) { SentenceView->SetCaption(ToW(sentence)); }

// The history has its newest sentence at the top, the debug list its newest line at the bottom.
void TAutoLearnTool::SentenceEnded(const std::u16string& sentence) { AddLine(*HistoryList, sentence, true); }

void TAutoLearnTool::DebugLine(const std::u16string& line) { AddLine(*DebugList, line, false); }

void TAutoLearnTool::TextChanged(const std::u16string& text) { TextView->SetCaption(ToW(text)); }

void TAutoLearnTool::CountersChanged(int32_t declined, int32_t nothingFound) {
  DeclinedLabel->SetCaption(CountText(L"PopupDeclined:", declined));
  NothingLabel->SetCaption(CountText(L"NothingFound:", nothingFound));
}

void TAutoLearnTool::SettingsChanged(int32_t level, bool insideWords, int32_t maxSuggestCount) {
  // While this is set, the change handlers of the controls pass nothing on, so showing the
  // controller's own values doesn't set them a second time.
  showing_ = true;
  PrecisionBar->SetPosition(11 - level);
  // Written here too, so that the number is right whether or not `SetPosition` raises `OnChange`.
  PrecisionValue->SetCaption(std::to_wstring(level));
  InsideCheck->SetChecked(insideWords);
  CountEdit->SetPosition(maxSuggestCount);
  showing_ = false;
}

// "Clear" of the context menu empties the history when it was opened over
// it, else the debug lines.
void TAutoLearnTool::ContextMenu(POINT at) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, kClearCommand, L"&Clear");
  // The list is picked before the menu opens, so moving the mouse to the menu item can't change
  // which list is emptied.
  HWND under = WindowFromPoint(at);
  TUniListBox* target = under == HistoryList->Handle() ? HistoryList : DebugList;
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: at the focused list.
    target = GetFocus() == HistoryList->Handle() ? HistoryList : DebugList;
    RECT r;
    GetWindowRect(target->Handle(), &r);
    at = {r.left + 8, r.top + 8};
  }
  // `TPM_RETURNCMD` makes the choice the return value instead of a `WM_COMMAND`, so the command
  // number can't clash with other commands of the window.
  const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr));
  DestroyMenu(menu);
  if (chosen == kClearCommand) target->Items().Clear();
}

LRESULT TAutoLearnTool::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      // A size message may come while the constructor is still adding controls. `DebugList` is the
      // last one added, so once it is set `Layout` finds them all.
      if (wParam != SIZE_MINIMIZED && DebugList) Layout();
      break;
    case WM_CONTEXTMENU: {
      const HWND over = reinterpret_cast<HWND>(wParam);
      // A right click on a list reaches this window as its parent, with the list's handle in
      // `wParam`; clicks elsewhere go on to the base class.
      if (over == HistoryList->WindowHandle() || over == DebugList->WindowHandle()) {
        // The casts to `short` keep the sign: screen coordinates are negative on a monitor left of
        // or above the primary one, and a menu asked for by key arrives as -1, -1, which
        // `ContextMenu` tests for.
        ContextMenu(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
      }
      break;
    }
    case WM_DPICHANGED:
      ApplyFixedFont();
      break;
    default:
      break;
  }
  return TToolWindow::WndProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- monitor

namespace {

constexpr int kMonitorWidth = 418, kMonitorHeight = 618;
// A list with its label is never 52 pixels high or lower.
constexpr int kSmallestPanel = 53;
// The part of a panel's height that its label takes; the smallest panel of 53 thus leaves 35 for
// the list.
constexpr int kPanelLabel = 18;
// The gap between two panels, which is also where the mouse takes hold of the border.
constexpr int kBorder = 6;

}  // namespace

TAutoMon::TAutoMon()
    : TToolWindow(L"TAutoMon", L"Autolearn Monitor", kMonitorWidth, kMonitorHeight, {251, 301}, {0, 0, 434, 657}) {
  SetTag(2100);
  const wchar_t* captions[kLists] = {L"Bad &context:", L"Bad &score:", L"S&ubsentence:", L"&Other:"};
  for (int i = 0; i < kLists; ++i) {
    Labels[i] = &Add<TUniLabel>();
    Labels[i]->SetCaption(captions[i]);
    // The labels carry the text numbers 2101 to 2104, following the window's tag 2100. The English
    // captions above are what they start with.
    SetTextNumber(Labels[i]->Handle(), 2101 + i);
    Lists[i] = &Add<TUniListBox>();
    Lists[i]->SetTabStop(true);
    Labels[i]->SetFocusControl(Lists[i]);
  }
  CreateWindows(*this);
  Layout();
}

// Replaces the contents of all four lists. `VerdictList` turns a verdict's code into a list index;
// a verdict with a negative one is shown nowhere. Drawing stays off from the clearing to the last
// addition.
void TAutoMon::ShowVerdicts(const learn::TVerdictList& verdicts) {
  for (TUniListBox* list : Lists) {
    SendMessageW(list->Handle(), WM_SETREDRAW, FALSE, 0);
    list->Items().Clear();
  }
  for (const learn::TVerdict& v : verdicts)
    if (const int i = VerdictList(v.Code); i >= 0) Lists[i]->Items().Add(v.Text);
  for (TUniListBox* list : Lists) {
    SendMessageW(list->Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list->Handle(), nullptr, TRUE);
  }
}

void TAutoMon::Layout() {
  RECT client;
  GetClientRect(Handle(), &client);
  const int width = MulDiv(client.right, 96, Dpi()), height = MulDiv(client.bottom, 96, Dpi());
  // What the four panels share once the margins and the three gaps are taken off: 618 - 16 - 18 =
  // 584, or 146 each at first.
  const int room = height - 2 * kMargin - (kLists - 1) * kBorder;
  // The last panel takes what the others leave; at first all are equal.
  int used = 0;
  for (int i = 0; i < kLists - 1; ++i) {
    // A height below the minimum counts as not yet set. The others are kept from one layout to the
    // next, so resizing the window changes the last panel first.
    if (heights_[i] < kSmallestPanel) heights_[i] = std::max(kSmallestPanel, room / kLists);
    used += heights_[i];
  }
  // Too little left for the last panel: the others give it back.
  for (int i = kLists - 2; i >= 0 && room - used < kSmallestPanel; --i) {
    // Goes from the lowest of the upper panels upwards, each giving no more than it has above the
    // minimum. With 146 each and room for 300, the last lacks 191: the third and second panels
    // give 93 each, the first 5, which leaves 141, 53, 53 and 53.
    const int give = std::min(heights_[i] - kSmallestPanel, kSmallestPanel - (room - used));
    heights_[i] -= give;
    used -= give;
  }
  // When even four smallest panels don't fit, the last keeps its minimum and reaches over the
  // bottom edge.
  heights_[kLists - 1] = std::max(kSmallestPanel, room - used);
  int y = kMargin;
  for (int i = 0; i < kLists; ++i) {
    Labels[i]->SetBounds(kMargin, y, width - 2 * kMargin, kLabel);
    Lists[i]->SetBounds(kMargin, y + kPanelLabel, width - 2 * kMargin, heights_[i] - kPanelLabel);
    y += heights_[i] + kBorder;
  }
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Gives the index of the panel above the border at this height, or -1. The 6 high gap is widened
// by one on both sides to be easier to hit: with panels of 146 the first border answers from 153
// to 160.
int TAutoMon::BorderAt(int y96) const {
  int y = kMargin;
  for (int i = 0; i < kLists - 1; ++i) {
    y += heights_[i];
    if (y96 >= y - 1 && y96 < y + kBorder + 1) return i;
    y += kBorder;
  }
  return -1;
}

// Runs at each show, so a language changed while the window was hidden appears the next time.
void TAutoMon::BeforeShow() { TranslateComponent(Translator(), this); }

LRESULT TAutoMon::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      // The last list is the last control added, so this holds `Layout` back until the constructor
      // has made them all.
      if (wParam != SIZE_MINIMIZED && Lists[kLists - 1]) Layout();
      break;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        // The message brings only a hit-test code and no position, so the mouse is asked for
        // directly.
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(Handle(), &p);
        if (dragging_ >= 0 || BorderAt(MulDiv(p.y, 96, Dpi())) >= 0) {
          SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
          // TRUE ends the handling; passed on, the message would let the default handling set the
          // usual cursor again.
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN: {
      const int y = MulDiv(short(HIWORD(lParam)), 96, Dpi());
      dragging_ = BorderAt(y);
      if (dragging_ >= 0) {
        // The start of the drag is kept, and each move is reckoned from it and not from the move
        // before, so rounding to 96 dpi doesn't add up.
        dragStart_ = y;
        dragHeights_[0] = heights_[dragging_];
        dragHeights_[1] = heights_[dragging_ + 1];
        // With the capture, moves and the button's release arrive even when the mouse has left the
        // window.
        SetCapture(Handle());
        return 0;
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (dragging_ >= 0) {
        // The border moves between its two panels, neither of which may
        // become 52 pixels or lower.
        const int total = dragHeights_[0] + dragHeights_[1];
        // Above the client area the captured mouse has a negative height, which the cast to
        // `short` preserves.
        const int moved = MulDiv(short(HIWORD(lParam)), 96, Dpi()) - dragStart_;
        // With two panels of 146 and the mouse 120 further down, 266 is cut to 292 - 53 = 239 and
        // the lower panel keeps 53. The limits can't cross, since `Layout` leaves no panel below
        // 53 and the total is therefore at least 106.
        heights_[dragging_] = std::clamp(dragHeights_[0] + moved, kSmallestPanel, total - kSmallestPanel);
        heights_[dragging_ + 1] = total - heights_[dragging_];
        Layout();
        return 0;
      }
      break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (dragging_ >= 0) {
        // Cleared before `ReleaseCapture`, which sends `WM_CAPTURECHANGED` back here at once; that
        // message then finds no drag to end. When another window takes the capture, the drag ends
        // the same way, with nothing left to release.
        dragging_ = -1;
        if (msg == WM_LBUTTONUP) ReleaseCapture();
        return 0;
      }
      break;
    default:
      break;
  }
  return TToolWindow::WndProc(msg, wParam, lParam);
}

}  // namespace qym
