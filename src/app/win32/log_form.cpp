/*
 * Shows the lines of a log model in a topmost tool window with a box for each category. The model
 * holds the lines and the visible categories; the list box has only a copy. A click is passed to
 * the model and changes no row here: the rows follow when the model calls back, either to refill
 * the whole list or to append one line. The constructor hooks these callbacks and the destructor
 * unhooks them, so the model must outlive the form.
 */
#include "app/win32/log_form.h"

#include <cstdlib>

namespace qym {
namespace {

// Box ids run upwards from here, one for each category, and must stay below kClearId, since
// WM_COMMAND recognises the boxes by their range.
constexpr int kBoxBase = 100;
constexpr int kClearId = 200;
// Panel heights at 96 dpi. The lowest row of boxes ends at 79 + 17 = 96, inside the 105; the
// button ends at 8 + 25 = 33, inside the 41.
constexpr int kTopPanel = 105;
constexpr int kBottomPanel = 41;

std::u16string SystemDateTimeText() {
  // Zeroed buffers make a failed format call yield an empty part rather than stray characters.
  wchar_t date[128] = {}, time[128] = {};
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128, nullptr);
  GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, time, 128);
  return FromW(std::wstring(date) + L" " + time);
}

}  // namespace

TLogForm::TLogForm(TLogViewerModel& model)
    : TUniForm(L"TLogForm", L"Log viewer", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
               WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 482, 359),
      model_(model) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  font_ = CreateFontIndirectW(&ncm.lfMessageFont);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  // The boxes fill column by column, four to a column: category 5 gets xs[1] and ys[1], so 166 and
  // 33. The grid holds 12 categories; a thirteenth would index past `xs`.
  const int xs[3] = {10, 166, 322};
  const int ys[4] = {10, 33, 56, 79};
  for (int c = 0; c < kLogCategoryCount; ++c) {
    boxes_[c] = CreateWindowExW(0, L"BUTTON", ToW(LogCategoryName(c)).c_str(),
                                WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, Scale(xs[c / 4]),
                                Scale(ys[c % 4]), Scale(150), Scale(17), Handle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxBase + c)), inst, nullptr);
    SendMessageW(boxes_[c], BM_SETCHECK, BST_CHECKED, 0);
  }
  // The size is a placeholder until Layout runs at the end of the constructor.
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                          0, 0, 10, 10, Handle(), nullptr, inst, nullptr);
  clear_ = CreateWindowExW(0, L"BUTTON", L"Clear", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0,
                           Scale(75), Scale(25), Handle(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kClearId)), inst, nullptr);
  for (HWND h : boxes_) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(clear_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  model_.OnListChanged = [this] { Refill(); };
  model_.OnRowAdded = [this](const std::u16string& text) {
    LRESULT i = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToW(text).c_str()));
    // Selecting the new row scrolls it into view. A negative index means the list box could not
    // add it, and the selection then stays where it was.
    if (i >= 0) SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  };
  Refill();
  CenterOnScreen();
  Layout();
}

TLogForm::~TLogForm() {
  // The callbacks hold `this`; left in the model, they would call into a destroyed form.
  model_.OnListChanged = nullptr;
  model_.OnRowAdded = nullptr;
  if (font_) DeleteObject(font_);
}

// Shown without activation, so the window the user is typing in keeps the focus.
void TLogForm::Show() { ShowWindow(Handle(), SW_SHOWNOACTIVATE); }

void TLogForm::Layout() {
  RECT rc;
  GetClientRect(Handle(), &rc);
  const int top = Scale(kTopPanel), bottom = Scale(kBottomPanel);
  // The list takes what the panels leave: at 96 dpi a client height of 300 gives 300 - 105 - 41 =
  // 154, and a height of 120 gives 0 instead of -26.
  MoveWindow(list_, 0, top, rc.right, rc.bottom - top - bottom > 0 ? rc.bottom - top - bottom : 0, TRUE);
  MoveWindow(clear_, Scale(10), rc.bottom - bottom + Scale(8), Scale(75), Scale(25), TRUE);
}

void TLogForm::Refill() {
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  // Listed() yields indexes into Stored(), so a row number in the list box is not an index of a
  // stored line.
  for (size_t i : model_.Listed())
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToW(model_.Stored()[i].text).c_str()));
  LRESULT n = SendMessageW(list_, LB_GETCOUNT, 0, 0);
  if (n > 0) SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  // The boxes are set from the model, so they also show a category that changed without being
  // clicked. BM_SETCHECK sends no BN_CLICKED, so this does not loop back into WndProc.
  for (int c = 0; c < kLogCategoryCount; ++c)
    SendMessageW(boxes_[c], BM_SETCHECK, model_.Visible(c) ? BST_CHECKED : BST_UNCHECKED, 0);
}

LRESULT TLogForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_CLOSE:
      // Closing only hides the form; its callbacks stay hooked and the list goes on filling.
      Hide();
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kClearId && HIWORD(wParam) == BN_CLICKED) {
        model_.Clear();
        return 0;
      }
      if (id >= kBoxBase && id < kBoxBase + kLogCategoryCount && HIWORD(wParam) == BN_CLICKED) {
        const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // An automatic check box has already toggled when BN_CLICKED arrives, so this reads the
        // new state.
        const bool checked = SendMessageW(boxes_[id - kBoxBase], BM_GETCHECK, 0, 0) == BST_CHECKED;
        model_.CategoryClicked(id - kBoxBase, checked, ctrl);
        return 0;
      }
      break;
    }
    case WM_WINDOWPOSCHANGING: {
      // Snap to the edges of the work area.
      auto wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!(wp->flags & SWP_NOMOVE)) {
        RECT area;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        const int snap = Scale(10);
        // With a snap distance of 10 and the area's left edge at 0, an x of 7 or -9 becomes 0,
        // while 10 stays.
        if (std::abs(wp->x - area.left) < snap) wp->x = area.left;
        if (std::abs(wp->y - area.top) < snap) wp->y = area.top;
        if (!(wp->flags & SWP_NOSIZE)) {
          // The right edge is x + cx: with the area ending at 1920 and a width of 482, an x of
          // 1433 ends at 1915 and is moved to 1438.
          if (std::abs(area.right - (wp->x + wp->cx)) < snap) wp->x = area.right - wp->cx;
          if (std::abs(area.bottom - (wp->y + wp->cy)) < snap) wp->y = area.bottom - wp->cy;
        }
      }
      break;
    }
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

// Installing makes no window; each call of the factory makes a new form, owned by whoever receives
// the pointer.
void InstallWin32LogViewer(TLogger& logger) {
  logger.DateTimeText = SystemDateTimeText;
  logger.MakeViewerWindow = [](TLogViewerModel& model) -> std::unique_ptr<ILogViewerWindow> {
    return std::make_unique<TLogForm>(model);
  };
}

}  // namespace qym
