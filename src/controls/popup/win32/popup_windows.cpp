/*
 * Turns a popup menu's state into Win32 windows: a window class that lays out, paints and
 * hit-tests the rows, and a system object that supplies fonts, text measurements, screen geometry
 * and delayed freeing. Input arrives in the window procedure, is converted to list coordinates and
 * passed to the menu item, which also supplies the look of each row when painting. Layout is
 * pushed in as an arrangement, and its rectangles then serve painting, mouse and drag handling
 * alike. The menu font is created on first need and shared by measuring and drawing, so both
 * agree. Closed menus wait in a list until a posted message frees them.
 */
#include "controls/popup/win32/popup_windows.h"

#include <windowsx.h>

#include <algorithm>
#include <map>

#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_hint_window.h"

namespace qym::popup {

// A system colour carries its index in the low byte and is looked up at each call, so a changed
// colour scheme shows at the next paint. Other values keep their low 24 bits.
COLORREF ColorToRgb(TColor color) {
  if (IsSystemColor(color)) return GetSysColor(int(color & 0xFF));
  return COLORREF(color & 0xFFFFFF);
}

namespace {

// The shift by one keeps a timer whose enum value is 0 from getting the id zero.
constexpr UINT_PTR TimerId(TMenuTimer timer) { return UINT_PTR(timer) + 1; }

// Frees the menus handed over once the message that closed them is done.
constexpr UINT kFreePendingMessage = WM_APP + 1;

void FillColor(HDC dc, const RECT& r, COLORREF color) {
  SetBkColor(dc, color);
  // With no text and ETO_OPAQUE this just fills the rectangle with the background colour, so no
  // brush has to be created. The DC keeps that background colour afterwards.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// A small solid triangle pointing up, down or right, centred in `r`.
void Triangle(HDC dc, const RECT& r, int dir, COLORREF color, int size) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  POINT p[3];
  if (dir == 0) {  // up
    p[0] = {cx - size, cy + size / 2};
    p[1] = {cx + size, cy + size / 2};
    // The tip gets one extra pixel. With the centre at (10, 10) and size 3 the points are (7, 11),
    // (13, 11) and (10, 8).
    p[2] = {cx, cy - size / 2 - 1};
  } else if (dir == 1) {  // down
    p[0] = {cx - size, cy - size / 2};
    p[1] = {cx + size, cy - size / 2};
    p[2] = {cx, cy + size / 2 + 1};
  } else {  // right
    p[0] = {cx - size / 2, cy - size};
    p[1] = {cx - size / 2, cy + size};
    p[2] = {cx + size / 2 + 1, cy};
  }
  HBRUSH brush = CreateSolidBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  // The old objects go back first, because a brush or pen must not be deleted while it is selected
  // into a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  // LineTo leaves out the end point, so x2, y2 itself is not painted.
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

TShiftState KeyShift() {
  TShiftState s = 0;
  // GetKeyState sets the high bit for a key that is down, which makes the result negative.
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

TShiftState MouseShift(WPARAM wParam) {
  TShiftState s = 0;
  if (wParam & MK_SHIFT) s |= ssShift;
  if (wParam & MK_CONTROL) s |= ssCtrl;
  // Mouse messages carry Shift and Ctrl in wParam but not Alt, so Alt is asked of the keyboard.
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPCHILDREN;
// WS_EX_NOACTIVATE keeps a click on a popup from taking the activation away from the window the
// user works in. The tool bar style leaves it out, as a tool bar may be activated.
constexpr DWORD kPopupExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
constexpr DWORD kToolbarStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD kToolbarExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// One window of a menu.
class TExForm final : public TUniForm, public IMenuWindow {
 public:
  TExForm(TExMenuItem& item, TWin32PopupSystem& system)
      : TUniForm(L"TExForm", L"", kPopupStyle, kPopupExStyle), item_(item), system_(system) {
    // A drop shadow like the system's menus.
    SetClassLongPtrW(Hwnd(), GCL_STYLE, GetClassLongPtrW(Hwnd(), GCL_STYLE) | CS_DROPSHADOW | CS_DBLCLKS);
  }
  // Clearing the shared flag tells a handler still on the stack (see Activated) that the form is
  // gone. Timers and the mouse capture belong to the window handle, so they are given up while it
  // still exists.
  ~TExForm() override {
    *alive_ = false;
    for (const auto& [timer, on] : timers_)
      if (on && HandleAllocated()) KillTimer(Hwnd(), TimerId(timer));
    if (HandleAllocated() && GetCapture() == Hwnd()) ReleaseCapture();
  }

  // IMenuWindow
  qym::WindowHandle Handle() const override { return qym::WindowHandle(TUniForm::Handle()); }
  // Stacks the parts from top to bottom and sizes the window to fit. With frame 1, width 100,
  // buttons of 10, two rows of 20 and info of 15, the list is {1, 11, 99, 51}, the info {1, 61,
  // 99, 76} and the client height 77.
  void Arrange(const TWindowArrangement& a) override {
    arrangement_ = a;
    // In tool bar mode the system draws the window's border, so no room is kept for a frame of our
    // own.
    const int frame = toolbar_ ? 0 : a.Frame;
    int y = frame;
    const int inner = std::max(a.Width - 2 * frame, 0);
    // Parts that are not shown keep an empty rectangle, which PtInRect never hits, so the mouse
    // code needs no test of its own for them.
    upRect_ = downRect_ = infoRect_ = {0, 0, 0, 0};
    if (a.ButtonsShown) {
      upRect_ = {frame, y, frame + inner, y + a.ButtonHeight};
      y += a.ButtonHeight;
    }
    int rows = 0;
    for (int h : a.RowHeights) rows += h;
    listRect_ = {frame, y, frame + inner, y + rows};
    y += rows;
    if (a.ButtonsShown) {
      downRect_ = {frame, y, frame + inner, y + a.ButtonHeight};
      y += a.ButtonHeight;
    }
    if (a.InfoShown) {
      infoRect_ = {frame, y, a.Width - frame, y + a.InfoHeight};
      y += a.InfoHeight;
    }
    // A height of 0 stands for the collapsed window: the client area vanishes while the rectangles
    // stay laid out.
    const int clientHeight = a.Height == 0 ? 0 : y + frame;
    RECT r{0, 0, a.Width, clientHeight};
    // The wanted size is that of the client area. The border and caption are added from the
    // window's current styles, so after a change of tool bar mode the window has to be arranged
    // again to get the right size.
    AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(Hwnd(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(Hwnd(), GWL_EXSTYLE)));
    SetWindowPos(Hwnd(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Hwnd(), nullptr, FALSE);
  }
  void SetSelectedRow(int row) override {
    // Only the arrangement is updated here; the colours of the selected row come from the item's
    // LookOf when the list is painted.
    arrangement_.SelectedRow = row;
    InvalidateRect(Hwnd(), &listRect_, FALSE);
  }
  void RepaintRows() override { InvalidateRect(Hwnd(), nullptr, FALSE); }
  void Move(int left, int top) override {
    SetWindowPos(Hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TRect BoundsRect() const override {
    RECT r;
    GetWindowRect(Hwnd(), &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  TPoint ClientOrigin() const override {
    POINT p{0, 0};
    ClientToScreen(Hwnd(), &p);
    return {p.x, p.y};
  }
  void ShowNoActivate() override {
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FocusList();
  }
  void BringToTop() override {
    // Unlike ShowNoActivate this lets the window be activated, but just while a window of this
    // thread is in front, so that another program does not lose the foreground.
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (OwnThreadInFront() ? 0 : SWP_NOACTIVATE));
    FocusList();
  }
  void BringToForeground() override {
    ShowWindow(Hwnd(), SW_SHOW);
    SetForegroundWindow(Hwnd());
    ::SetFocus(Hwnd());
  }
  void Raise() override {
    SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void HideWindow(int fadeMs) override {
    // Focus mark, hint and capture are dropped before the fade, since AnimateWindow does not
    // return until the animation has ended. The ShowWindow call after it hides the window when
    // there was no fade or the fade failed.
    listFocused_ = false;
    if (hint_) hint_->ReleaseHint();
    if (GetCapture() == Hwnd()) ReleaseCapture();
    if (fadeMs > 0 && IsWindowVisible(Hwnd()))
      AnimateWindow(Hwnd(), DWORD(fadeMs), AW_HIDE | AW_BLEND);
    ShowWindow(Hwnd(), SW_HIDE);
  }
  bool IsActive() const override {
    const HWND active = GetActiveWindow();
    // While another program is in front the window cannot be the active one, so the mark set by
    // FocusList stands in for it.
    return (active && active == Hwnd()) || (listFocused_ && !OwnThreadInFront());
  }
  void StartTimer(TMenuTimer timer, int ms) override {
    // The delay is raised to at least 1 ms. Starting a timer that is already running replaces it
    // and begins its delay anew.
    SetTimer(Hwnd(), TimerId(timer), UINT(std::max(ms, 1)), nullptr);
    timers_[timer] = true;
  }
  void StopTimer(TMenuTimer timer) override {
    auto found = timers_.find(timer);
    // Stopping a timer that was never started or is already stopped does nothing. An entry stays
    // true after the timer fires, because window timers repeat until they are killed.
    if (found == timers_.end() || !found->second) return;
    KillTimer(Hwnd(), TimerId(timer));
    found->second = false;
  }
  TPoint HintSize(const std::u16string& text, int maxWidth) override {
    const SIZE s = TUniHintWindow::HintSize(ToW(text), system_.MenuFont(), maxWidth);
    return {s.cx, s.cy};
  }
  void ShowHint(const std::u16string& text, const TRect& rect) override {
    Hint().ShowHintIn({rect.Left, rect.Top, rect.Right, rect.Bottom}, ToW(text), system_.MenuFont());
    // The list keeps the focus.
    if (IsWindowVisible(Hwnd()) && GetActiveWindow() == Hwnd()) ::SetFocus(Hwnd());
  }
  void RemoveHint() override {
    if (hint_) hint_->ReleaseHint();
  }
  // Gives 0 as long as no hint has been needed, so asking for the handle does not create the hint
  // window.
  qym::WindowHandle HintHandle() const override { return hint_ ? qym::WindowHandle(hint_->WindowHandle()) : 0; }
  void SetToolbarMode(bool on) override {
    toolbar_ = on;
    // This write replaces the whole style, so WS_VISIBLE has to be carried over from the present
    // state; without it a shown window would lose its visible bit.
    SetWindowLongPtrW(Hwnd(), GWL_STYLE, LONG_PTR(on ? kToolbarStyle : kPopupStyle) | (IsWindowVisible(Hwnd()) ? WS_VISIBLE : 0));
    SetWindowLongPtrW(Hwnd(), GWL_EXSTYLE, LONG_PTR(on ? kToolbarExStyle : kPopupExStyle));
    if (on) {
      // The system menu: no size or maximise commands; collapse and expand.
      GetSystemMenu(Hwnd(), TRUE);
      // The call above with TRUE puts back the default system menu, so switching the mode on twice
      // does not add the collapse command twice. This call fetches the fresh copy to edit.
      HMENU menu = GetSystemMenu(Hwnd(), FALSE);
      DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
      DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, kCollapseCommand, L"&Collapse/Expand");
    }
    // The system caches the frame, and SWP_FRAMECHANGED makes it apply the styles written above.
    SetWindowPos(Hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  void SetCaption(const std::u16string& caption) override { SetText(ToW(caption)); }
  void SetDragCursor(bool on) override {
    dragCursor_ = on;
    // The cursor changes at once, without waiting for the mouse to move; WM_SETCURSOR keeps the
    // drag cursor in place afterwards.
    SetCursor(LoadCursorW(nullptr, on ? IDC_SIZEALL : IDC_ARROW));
  }
  void SetDropTarget(bool on) override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND Hwnd() const { return TUniForm::Handle(); }
  TUniHintWindow& Hint() {
    if (!hint_) hint_ = std::make_unique<TUniHintWindow>();
    return *hint_;
  }
  // The program's own window is in front: the menu may take the focus.
  static bool OwnThreadInFront() {
    const HWND front = GetForegroundWindow();
    return front && GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId();
  }
  void FocusList() {
    // While another program is in front the keyboard stays there: the list
    // counts as focused (for its hints) without taking the focus, which the
    // system would hand the foreground with.
    listFocused_ = true;
    if (OwnThreadInFront()) ::SetFocus(Hwnd());
  }
  // WM_PAINT: drawn off screen, then shown at once.
  void PaintBuffered();
  void Paint(HDC dc, const RECT& client);
  void PaintRow(HDC dc, int row, const RECT& r);
  // A typed character for the list; a surrogate pair arrives in two.
  void TypedChar(char16_t c);
  void MouseMoved(WPARAM wParam, LPARAM lParam);
  void MouseButton(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Activated(WPARAM wParam, LPARAM lParam);
  // A tool bar snaps to the edges of its monitor's work area.
  void SnapToWorkArea(WINDOWPOS& pos);

  // Both are references, so the item and the system must outlive the window.
  TExMenuItem& item_;
  TWin32PopupSystem& system_;
  // The last layout given to Arrange. Painting and hit tests work from it and from the rectangles
  // below, which are in client coordinates.
  TWindowArrangement arrangement_;
  RECT upRect_{}, listRect_{}, downRect_{}, infoRect_{};
  std::map<TMenuTimer, bool> timers_;
  std::unique_ptr<TUniHintWindow> hint_;
  // Shared, so that a copy held on the stack can still be read after the form has been destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // First half of a surrogate pair, waiting for the second; 0 when none is pending.
  char16_t highSurrogate_ = 0;
  bool toolbar_ = false;
  bool listFocused_ = false;
  bool dragCursor_ = false;
  // True while a WM_MOUSELEAVE has been asked for and not yet received.
  bool tracking_ = false;
  // Set when a press began on a scroll button, so that the matching release is not taken for a
  // click on the list.
  bool buttonPressed_ = false;
  // Text and files dragged over the list (with the menu's drag and drop).
  struct TDrops {
    // The order of these members matters: `files` takes the address of `target`, and destruction
    // in reverse order lets `files` go before `target`, and `target` before `ole`.
    dragdrop::TDragDropOle ole;
    dragdrop::TDropTextTarget target;
    dragdrop::TFileDataFormat files{&target};
  };
  std::unique_ptr<TDrops> drops_;
};

// Switching on twice keeps the existing registration. Switching off destroys the target along with
// the data formats attached to it.
void TExForm::SetDropTarget(bool on) {
  if (!on) {
    drops_.reset();
    return;
  }
  if (drops_ || !HandleAllocated()) return;
  // Kept in a local until registration has succeeded, so a set `drops_` means that the window
  // really accepts drops.
  auto drops = std::make_unique<TDrops>();
  dragdrop::TDropTextTarget& target = drops->target;
  target.DragTypes = dragdrop::TDragTypes{dragdrop::dtCopy};
  // The row under the drag point is selected as the mouse would select it.
  auto over = [this](dragdrop::TCustomDropTarget&, dragdrop::TShiftState, POINT p, uint32_t&) {
    // The drag point is in client coordinates, and the item expects it relative to the top left of
    // the list. Points over the buttons, frame or info leave the selection alone.
    if (PtInRect(&listRect_, p)) item_.DragOver(p.x - listRect_.left, p.y - listRect_.top);
  };
  target.OnEnter = over;
  target.OnDragOver = over;
  target.OnDrop = [this](dragdrop::TCustomDropTarget&, dragdrop::TShiftState shift, POINT p, uint32_t& effect) {
    TExDropData data;
    // Reading through `drops_` works because a drop can only come after Register succeeded and the
    // local was moved there.
    data.Text = drops_->target.WideText();
    data.Rtf = drops_->target.RichText();
    data.Html = drops_->target.HTML();
    for (int i = 0; i < drops_->files.FileList().Count(); ++i) data.Files.push_back(drops_->files.FileList()[i]);
    // The shift set becomes the bit mask that drag and drop key states use, so Shift with Ctrl
    // gives both bits.
    data.KeyState = int((shift.Contains(dragdrop::ssShift) ? dragdrop::kMkShift : 0) |
                        (shift.Contains(dragdrop::ssCtrl) ? dragdrop::kMkControl : 0) |
                        (shift.Contains(dragdrop::ssAlt) ? dragdrop::kMkAlt : 0));
    POINT screen = p;
    ClientToScreen(Hwnd(), &screen);
    data.Point = {screen.x, screen.y};
    int taken = 0;
    item_.Drop(data, taken);
    // If the item leaves `taken` at 0, the source is told that nothing was dropped; otherwise the
    // effect offered stands.
    effect = taken ? effect : 0;
  };
  try {
    target.Register(Hwnd());
  } catch (const std::exception&) {
    // OLE refused the window: the menu takes no drops, as without the switch.
    return;
  }
  drops_ = std::move(drops);
}

// Paints from back to front: column backgrounds, then separator or arrow and check mark, then the
// texts. A separator row ends early, so it shows no text or marks.
void TExForm::PaintRow(HDC dc, int row, const RECT& r) {
  const TExMenuItem::TRowLook look = item_.LookOf(row);
  // Column backgrounds; the last reaches the right edge.
  int x = r.left;
  for (int c = 0; c < kColumnCount; ++c) {
    const int w = item_.ColumnWidth(c);
    // Each column starts where the one before ended, and the last is stretched so that no gap is
    // left at the right. A column of width 0 gives an empty cell and is skipped.
    RECT cell{x, r.top, c == kColumnCount - 1 ? r.right : x + w, r.bottom};
    if (cell.right > cell.left) FillColor(dc, cell, ColorToRgb(look.Background[size_t(c)]));
    x += w;
  }
  if (look.Separator) {
    // The dark and the light line together make a groove in the middle of the row. For a row from
    // 0 to 6, y is 2, so the lines lie at 2 and 3.
    const int y = r.top + (r.bottom - r.top - 1) / 2;
    Line(dc, r.left + 2, y, r.right - 2, y, RGB(128, 128, 128));
    Line(dc, r.left + 2, y + 1, r.right - 2, y + 1, RGB(255, 255, 255));
    return;
  }
  const int scale8 = system_.Scale(8);
  if (look.Arrow) {
    RECT a{r.right - scale8 - system_.Scale(5), r.top, r.right - system_.Scale(5), r.bottom};
    Triangle(dc, a, 2, ColorToRgb(look.Selected ? look.TextColor[0] : clMenuText), system_.Scale(3));
  }
  if (look.Check) {
    const int size = system_.Scale(10);
    // The mark is centred in the margin left of the text but stays at least one pixel inside the
    // row. With a size of 10, a margin of 20 gives an offset of 5; a margin of 8 would give -1 and
    // is raised to 1.
    const int cx = std::max(r.left + (item_.TextMargin() - size) / 2, r.left + 1);
    const int cy = (r.top + r.bottom - size) / 2 + 1;
    const COLORREF color = ColorToRgb(look.TextColor[0]);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (look.Radio && look.CheckedMark) {
      HBRUSH dot = CreateSolidBrush(color);
      SelectObject(dc, dot);
      Ellipse(dc, cx + 2, cy + 2, cx + size - 2, cy + size - 2);
      // Takes the dot's brush out of the DC so that it can be deleted on the next line.
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      DeleteObject(dot);
    } else {
      Rectangle(dc, cx, cy, cx + size, cy + size);
      if (look.CheckedMark) {
        MoveToEx(dc, cx + 2, cy + size / 2, nullptr);
        LineTo(dc, cx + size / 2 - 1, cy + size - 3);
        LineTo(dc, cx + size - 2, cy + 2);
      }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
  }
  SetBkMode(dc, TRANSPARENT);
  for (int c = 0; c < kColumnCount; ++c) {
    const std::u16string& text = look.Text[size_t(c)];
    if (text.empty()) continue;
    // Each text may run from its column's left edge to the end of the row; it is not cut at the
    // next column.
    RECT t{r.left + look.Left[size_t(c)], r.top, r.right, r.bottom};
    const std::wstring w = ToW(text);
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the letter after it, which
    // matters for names such as "A&B".
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP;
    if (look.Embossed) {
      RECT shifted = t;
      // The light copy goes down first, one pixel right and down, and the shadow-coloured text is
      // drawn over it, which gives the engraved look.
      OffsetRect(&shifted, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextW(dc, w.c_str(), int(w.size()), &shifted, flags);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
      SetTextColor(dc, ColorToRgb(look.TextColor[size_t(c)]));
    }
    DrawTextW(dc, w.c_str(), int(w.size()), &t, flags);
  }
}

void TExForm::Paint(HDC dc, const RECT& client) {
  const COLORREF background = ColorToRgb(arrangement_.Background);
  // The whole client area is filled first. The window does no background erasing of its own, so
  // whatever is not painted over later shows this colour.
  FillColor(dc, client, background);
  HGDIOBJ oldFont = SelectObject(dc, system_.MenuFont());
  if (!toolbar_ && arrangement_.Frame > 0) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
  }
  if (arrangement_.ButtonsShown) {
    const int size = system_.Scale(3);
    Triangle(dc, upRect_, 0, GetSysColor(arrangement_.UpEnabled ? COLOR_MENUTEXT : COLOR_GRAYTEXT), size);
    Triangle(dc, downRect_, 1, GetSysColor(arrangement_.DownEnabled ? COLOR_MENUTEXT : COLOR_GRAYTEXT), size);
  }
  int y = listRect_.top;
  const auto& rows = item_.Rows();
  // Stops at the shorter of the two lists, because the item's rows can change before a new
  // arrangement with matching heights arrives.
  for (size_t row = 0; row < rows.size() && row < arrangement_.RowHeights.size(); ++row) {
    const int h = arrangement_.RowHeights[row];
    RECT r{listRect_.left, y, listRect_.right, y + h};
    PaintRow(dc, int(row), r);
    y += h;
  }
  if (arrangement_.InfoShown) {
    FillColor(dc, infoRect_, ColorToRgb(arrangement_.InfoBackground));
    RECT t{infoRect_.left + item_.TextMargin() - system_.Scale(2), infoRect_.top + system_.Scale(2),
           infoRect_.right - system_.Scale(15), infoRect_.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRgb(arrangement_.InfoTextColor));
    const std::wstring text = ToW(arrangement_.InfoText);
    DrawTextW(dc, text.c_str(), int(text.size()), &t, DT_WORDBREAK | DT_NOPREFIX);
  }
  // The font belongs to the system object and must not stay selected in a DC that the caller is
  // about to delete.
  SelectObject(dc, oldFont);
}

// A press is handled by where it lands, a release first by where its press began. Coordinates
// passed on are relative to the list or the info area.
void TExForm::MouseButton(UINT msg, WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const TMouseButton button = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP   ? TMouseButton::Right
                              : msg == WM_MBUTTONDOWN || msg == WM_MBUTTONUP ? TMouseButton::Middle
                                                                             : TMouseButton::Left;
  const bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (down) {
    if (PtInRect(&upRect_, p) || PtInRect(&downRect_, p)) {
      buttonPressed_ = true;
      item_.ScrollButtonHover(PtInRect(&downRect_, p) != FALSE, true);
      return;
    }
    if (PtInRect(&listRect_, p)) {
      // With the capture, the move and release messages keep coming when the mouse leaves the
      // window. Coordinates can then be negative, which is why they are read as signed values.
      SetCapture(Hwnd());
      item_.ListMouseDown(button, p.x - listRect_.left, p.y - listRect_.top);
    }
    return;
  }
  if (buttonPressed_) {
    buttonPressed_ = false;
    // A release away from both buttons reports nothing here; the flag is cleared all the same, so
    // the next release is treated normally.
    if (PtInRect(&upRect_, p) || PtInRect(&downRect_, p)) item_.ScrollButtonHover(PtInRect(&downRect_, p) != FALSE, false);
    return;
  }
  // The capture is released before the item is told, so that whatever it starts in answer to the
  // click does not find the mouse still held by this window.
  if (GetCapture() == Hwnd()) ReleaseCapture();
  RECT client;
  GetClientRect(Hwnd(), &client);
  POINT screen = p;
  ClientToScreen(Hwnd(), &screen);
  if (PtInRect(&infoRect_, p)) {
    item_.InfoMouseUp(button, MouseShift(wParam), p.x - infoRect_.left, p.y - infoRect_.top);
    return;
  }
  // Inside the window but beside the list (a scroll button) is no list.
  const bool overList = PtInRect(&listRect_, p) || !PtInRect(&client, p);
  item_.ListMouseUp(button, MouseShift(wParam), p.x - listRect_.left, p.y - listRect_.top, {screen.x, screen.y},
                    overList);
}

void TExForm::PaintBuffered() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Hwnd(), &ps);
  RECT client;
  GetClientRect(Hwnd(), &client);
  HDC memory = CreateCompatibleDC(dc);
  // A collapsed tool bar has an empty client area, so the bitmap is kept at one pixel or more in
  // each direction.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
  HGDIOBJ old = SelectObject(memory, bitmap);
  Paint(memory, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(Hwnd(), &ps);
}

// Characters beyond the basic plane come as two messages: U+1F600 arrives as D83D, which is
// stored, and then DE00, and the list gets both in one string. If something other than a low
// surrogate follows, the stored half is dropped and the new character is passed alone.
void TExForm::TypedChar(char16_t c) {
  if (c >= 0xD800 && c <= 0xDBFF) {
    highSurrogate_ = c;
    return;
  }
  std::u16string typed;
  if (c >= 0xDC00 && c <= 0xDFFF && highSurrogate_) typed += highSurrogate_;
  highSurrogate_ = 0;
  typed += c;
  item_.ListKeyPress(typed);
}

void TExForm::MouseMoved(WPARAM wParam, LPARAM lParam) {
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (!tracking_) {
    // The system's leave notice works once per request, so it is asked for again on the first move
    // after each WM_MOUSELEAVE.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Hwnd(), 0};
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
  const bool pressed = (wParam & MK_LBUTTON) != 0;
  // While the list holds the capture, the scroll buttons are ignored and moves go on to the list,
  // even from outside it.
  if (GetCapture() != Hwnd() && (PtInRect(&upRect_, p) || PtInRect(&downRect_, p))) {
    item_.ScrollButtonHover(PtInRect(&downRect_, p) != FALSE, pressed);
    return;
  }
  item_.ScrollButtonLeave();
  if (PtInRect(&listRect_, p) || GetCapture() == Hwnd()) item_.ListMouseMove(p.x - listRect_.left, p.y - listRect_.top);
}

LRESULT TExForm::Activated(WPARAM wParam, LPARAM lParam) {
  // The item's reaction to the activation may destroy this form. The local copy keeps the flag
  // readable, and if it has turned false the method returns without touching a member.
  const std::shared_ptr<bool> alive = alive_;
  if (LOWORD(wParam) == WA_INACTIVE)
    item_.WindowDeactivated(qym::WindowHandle(lParam));
  else
    item_.WindowActivated();
  if (!*alive) return 0;
  const LRESULT result = TUniForm::WndProc(WM_ACTIVATE, wParam, lParam);
  // An activated window takes the keyboard focus for its list.
  if (LOWORD(wParam) != WA_INACTIVE && GetFocus() != Hwnd()) {
    listFocused_ = true;
    ::SetFocus(Hwnd());
  }
  return result;
}

void TExForm::SnapToWorkArea(WINDOWPOS& pos) {
  // Popups, pure size or order changes, and windows not yet visible are left as they are.
  if (!toolbar_ || (pos.flags & SWP_NOMOVE) || !IsWindowVisible(Hwnd())) return;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(Hwnd(), MONITOR_DEFAULTTONEAREST), &info);
  RECT now;
  GetWindowRect(Hwnd(), &now);
  // With SWP_NOSIZE the sizes in `pos` are not meaningful, so the present ones are used.
  const int w = (pos.flags & SWP_NOSIZE) ? now.right - now.left : pos.cx;
  const int h = (pos.flags & SWP_NOSIZE) ? now.bottom - now.top : pos.cy;
  const int snap = system_.Scale(10);
  const RECT& a = info.rcWork;
  if (std::abs(pos.x - a.left) < snap) pos.x = a.left;
  // With a snap of 10, a work area ending at 1920 and a width of 200, x = 1715 puts the right edge
  // at 1915, 5 away, and x becomes 1720. A distance of exactly 10 does not snap. If both sides are
  // near, the right one wins because it is tested last.
  if (std::abs(pos.x + w - a.right) < snap) pos.x = a.right - w;
  if (std::abs(pos.y - a.top) < snap) pos.y = a.top;
  if (std::abs(pos.y + h - a.bottom) < snap) pos.y = a.bottom - h;
}

LRESULT TExForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      PaintBuffered();
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, which prevents flicker; PaintBuffered covers the whole
      // client area anyway.
      return 1;
    case WM_MOUSEACTIVATE:
      // A click works on a popup without activating it. A tool bar takes the default path and can
      // be activated.
      if (!toolbar_) return MA_NOACTIVATE;
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      item_.ListKeyDown(uint16_t(wParam), KeyShift());
      return 0;
    case WM_CHAR:
      TypedChar(char16_t(wParam));
      return 0;
    case WM_MOUSEMOVE:
      MouseMoved(wParam, lParam);
      return 0;
    case WM_MOUSELEAVE:
      // Clearing the mark lets the next mouse move ask for a leave notice again.
      tracking_ = false;
      item_.ScrollButtonLeave();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      MouseButton(msg, wParam, lParam);
      return 0;
    case WM_SETCURSOR:
      if (dragCursor_ && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        return TRUE;
      }
      break;
    case WM_TIMER:
      // Compares with the ids made by TimerId; a timer with another id goes to the base class. A
      // new TMenuTimer value has to be added to this list, or its ticks never reach the item.
      for (TMenuTimer t : {TMenuTimer::Hint, TMenuTimer::SubPopup, TMenuTimer::Toolbar, TMenuTimer::Scroll,
                           TMenuTimer::Hide})
        if (wParam == TimerId(t)) {
          item_.TimerFired(t);
          return 0;
        }
      break;
    case WM_ACTIVATE:
      return Activated(wParam, lParam);
    case WM_EXITSIZEMOVE:
      item_.WindowMoved();
      return 0;
    case WM_WINDOWPOSCHANGING:
      SnapToWorkArea(*reinterpret_cast<WINDOWPOS*>(lParam));
      // The position has been corrected in place; the base class still gets the message with the
      // changed values.
      break;
    case WM_GETMINMAXINFO:
      if (toolbar_) {
        // A collapsed tool bar is its caption alone.
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(Hwnd(), GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(Hwnd(), GWL_EXSTYLE)));
        // The smallest height is that of the borders and caption around an empty client area; the
        // system's own minimum could otherwise stop the collapse.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.y = frame.bottom - frame.top;
        return 0;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION) {
        item_.ToggleCollapsed();
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam for itself, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        item_.WindowCloseRequested();
        return 0;
      }
      if (wParam == kCollapseCommand) {
        item_.ToggleCollapsed();
        return 0;
      }
      break;
    case WM_CLOSE:
      // The message is not passed on, because the default handling would destroy the window; what
      // closing means is left to the item.
      item_.WindowCloseRequested();
      return 0;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kFreePendingMessage) {
    // The user data is 0 until FreeLater has stored the system object, so an early message is
    // simply swallowed.
    if (auto* system = reinterpret_cast<TWin32PopupSystem*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      system->FreePending();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// ================================================================ system

TWin32PopupSystem::TWin32PopupSystem() {
  BOOL animation = FALSE, fade = FALSE;
  SystemParametersInfoW(SPI_GETMENUANIMATION, 0, &animation, 0);
  SystemParametersInfoW(SPI_GETMENUFADE, 0, &fade, 0);
  // Menus fade only if animation is on and fading is the chosen kind. A failed query leaves its
  // value off.
  fades_ = animation && fade;
  DWORD delay = 0;
  SystemParametersInfoW(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
  showDelay_ = int(delay);
}

TWin32PopupSystem::~TWin32PopupSystem() {
  // Menu windows refer back to this object, so waiting menus are freed while its font and
  // measuring DC still exist. Destroying the message window also discards a free message that is
  // still queued.
  pending_.clear();
  if (messageWindow_) DestroyWindow(messageWindow_);
  if (measureDc_) {
    // Puts the DC's first font back, so that `font_` is no longer selected when it is deleted.
    SelectObject(measureDc_, oldFont_);
    DeleteDC(measureDc_);
  }
  if (font_) DeleteObject(font_);
}

// Returns null when creating the window throws a standard exception, so callers have to check the
// result.
std::unique_ptr<IMenuWindow> TWin32PopupSystem::CreateMenuWindow(TExMenuItem& item) {
  EnsureFont();
  try {
    return std::make_unique<TExForm>(item, *this);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int TWin32PopupSystem::Scale(int at96) { return ScaleToDpi(at96, SystemDpi()); }

void TWin32PopupSystem::RefreshMenuFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using TParamsForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  // Looked up at run time because older Windows versions lack this function; the plain call below
  // then takes its place.
  static const auto paramsForDpi = reinterpret_cast<TParamsForDpi>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi"));
  const int dpi = SystemDpi();
  bool got = paramsForDpi && paramsForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, UINT(dpi));
  if (!got) got = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
  if (!got) {
    // Without the system's menu font: the message font's.
    GetObjectW(MessageFont(dpi), sizeof metrics.lfMenuFont, &metrics.lfMenuFont);
  }
  // An unchanged font keeps its handle, the cached widths and the generation number. The first
  // call always goes on, as there is no font yet.
  if (font_ && memcmp(&metrics.lfMenuFont, &logFont_, sizeof logFont_) == 0) return;
  logFont_ = metrics.lfMenuFont;
  // The cached widths belong to the old font; TextWidth sets the table up again when it finds it
  // empty.
  advances_.clear();
  HFONT font = CreateFontIndirectW(&logFont_);
  if (!measureDc_) {
    measureDc_ = CreateCompatibleDC(nullptr);
    oldFont_ = SelectObject(measureDc_, font);
  } else {
    // The new font replaces the old one in the DC first, so the old one can be deleted below.
    SelectObject(measureDc_, font);
  }
  if (font_) DeleteObject(font_);
  font_ = font;
  TEXTMETRICW tm{};
  GetTextMetricsW(measureDc_, &tm);
  textHeight_ = tm.tmHeight;
  // Counts real font changes, so a remembered number that differs shows that earlier measurements
  // are out of date.
  ++generation_;
}

void TWin32PopupSystem::EnsureFont() {
  if (!font_) RefreshMenuFont();
}

HFONT TWin32PopupSystem::MenuFont() {
  EnsureFont();
  return font_;
}

namespace {

// Characters whose widths simply add up in a line of text: no shaping, no
// joining, no combining marks, no direction or width controls.
bool AddsUp(char16_t c) {
  // Upper bounds in these tests are exclusive. Surrogates match none of the ranges, so text with a
  // pair is measured as a whole.
  if (c < 0x20) return false;
  if (c < 0x300) return true;                   // Latin
  if (c >= 0x370 && c < 0x530) return true;     // Greek, Cyrillic
  if (c >= 0x1E00 && c < 0x2000) return true;   // Latin and Greek extended
  // The gaps around this range leave out zero-width characters and direction marks (200B to 200F),
  // and line separators and direction controls (2028 to 202E).
  if (c >= 0x2010 && c < 0x2028) return true;   // dashes, quotes, ellipsis
  if (c >= 0x2030 && c < 0x205F) return true;   // more punctuation
  if (c >= 0x20A0 && c < 0x2300) return true;   // currency, letterlike, arrows, maths
  if (c >= 0x3000 && c < 0xA000) return true;   // CJK
  if (c >= 0xAC00 && c < 0xD7A4) return true;   // Hangul syllables
  if (c >= 0xFF01 && c < 0xFFEF) return true;   // full- and half-width forms
  return false;
}

}  // namespace

int TWin32PopupSystem::TextWidth(std::u16string_view text) {
  EnsureFont();
  // A folder's menu measures every one of its entries at each showing: the
  // widths of single characters are asked of the font once and added up
  // where that gives the text's width.
  if (advances_.empty()) advances_.assign(0x10000, -1);
  int width = 0;
  for (char16_t c : text) {
    if (!AddsUp(c)) {
      SIZE size{0, 0};
      // One character that does not add up sends the whole text to GDI, and the sum so far is
      // dropped. Otherwise "ab" with widths of 7 and 8 gives 15, without another call once both
      // are known.
      GetTextExtentPoint32W(measureDc_, reinterpret_cast<const wchar_t*>(text.data()), int(text.size()), &size);
      return size.cx;
    }
    int& advance = advances_[c];
    if (advance < 0) {
      const wchar_t one = wchar_t(c);
      SIZE size{0, 0};
      GetTextExtentPoint32W(measureDc_, &one, 1, &size);
      advance = size.cx;
    }
    width += advance;
  }
  return width;
}

int TWin32PopupSystem::TextHeight() {
  EnsureFont();
  return textHeight_;
}

int TWin32PopupSystem::WrappedTextHeight(std::u16string_view text, int width) {
  EnsureFont();
  RECT r{0, 0, width, 0};
  // DT_CALCRECT draws nothing: it wraps the text at the given width and moves the rectangle's
  // bottom to fit. The flags match those of the info text in Paint, so the measured height suits
  // what is drawn.
  DrawTextW(measureDc_, reinterpret_cast<const wchar_t*>(text.data()), int(text.size()), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  return r.bottom - r.top;
}

TRect TWin32PopupSystem::MonitorRect(WindowHandle window) {
  // Without a window the primary monitor is taken. If its data cannot be read, the primary
  // screen's size from the origin is returned.
  HMONITOR monitor = window ? MonitorFromWindow(reinterpret_cast<HWND>(window), MONITOR_DEFAULTTONEAREST)
                            : MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info))
    return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

TRect TWin32PopupSystem::DesktopRect() {
  // The origin is negative when a monitor lies left of or above the primary one: x = -1920 with a
  // width of 3840 gives a right edge of 1920.
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

TRect TWin32PopupSystem::WorkArea() {
  RECT r{0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right, r.bottom};
}

TPoint TWin32PopupSystem::CursorPos() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return {p.x, p.y};
}

WindowHandle TWin32PopupSystem::WindowAt(TPoint point) {
  return WindowHandle(WindowFromPoint({point.X, point.Y}));
}

// Keeps the program responsive while it waits, so handlers can run inside this call and change
// what the condition looks at.
void TWin32PopupSystem::WaitWhile(const std::function<bool()>& condition) {
  while (condition()) {
    // Wakes on input or after 1 ms, so the condition is tested again even when no message comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    MSG msg;
    // Leaves the loop on a quit request but does not remove it, so the outer message loop still
    // sees it and can end.
    if (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
    Application().ProcessMessages();
  }
}

// Takes over the menu. A null pointer is ignored, and the message window is created on first use.
void TWin32PopupSystem::FreeLater(std::unique_ptr<TExPopupMenu> menu) {
  if (!menu) return;
  if (!messageWindow_) {
    // A static local registers the window class once per process, however many system objects
    // there are.
    static const ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &MessageWindowProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TExPopupFreeWindow";
      return RegisterClassExW(&wc);
    }();
    (void)atom;
    // A message-only window is never shown; it exists to receive the posted free request.
    messageWindow_ = CreateWindowExW(0, L"TExPopupFreeWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (messageWindow_) SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Hidden now without telling anyone, freed when the message that closed it
  // is done.
  menu->OnHide = nullptr;
  menu->ClosePopup(hrReplaced);
  pending_.push_back(std::move(menu));
  // The post returns at once, so the menu outlives the handler now running. With several menus
  // waiting, the first message frees them all and later ones find the list empty. Without a
  // window, or if posting fails, they are freed right here.
  if (!messageWindow_ || !PostMessageW(messageWindow_, kFreePendingMessage, 0, 0)) pending_.clear();
}

void TWin32PopupSystem::FreePending() {
  // The list moves into a local first, so a FreeLater call made while these menus are being
  // destroyed adds to a separate list and does not disturb this one.
  std::vector<std::unique_ptr<TExPopupMenu>> menus = std::move(pending_);
  pending_.clear();
}

}  // namespace qym::popup
