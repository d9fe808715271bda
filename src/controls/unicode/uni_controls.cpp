/*
 * Puts a system window behind each control and carries messages between the two. Handle() makes
 * the window on demand, parent first: CreateWnd registers a class wrapping a system class or
 * DefWindowProcW, the window's first message binds it to the control, and the children's windows
 * follow. StaticWndProc then finds the control in the window's user data and calls WndProc, which
 * offers notices about a child to that child's Notify and passes on what is left to the wrapped
 * procedure. Text, flags and bounds (at 96 dpi) are kept in the control, so a window can be
 * destroyed and made again.
 */
#include "controls/unicode/uni_controls.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/sys_error.h"
#include "controls/unicode/uni_forms.h"

namespace qym {
namespace {

// defaultProc is the procedure the class had before StaticWndProc took its place; Default and
// OrphanProc pass messages on to it.
struct TClassEntry {
  WNDPROC defaultProc;
  std::wstring systemClass;
};

// The layer's registered classes by their full name.
std::map<std::wstring, TClassEntry>& Classes() {
  static std::map<std::wstring, TClassEntry> classes;
  return classes;
}

// The control whose window is being created: its first message binds it.
TUniWinControl* creatingControl = nullptr;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The static makes this run once, at the first class registration; a failure is not reported here.
void LoadCommonControls() {
  static const bool loaded = [] {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)loaded;
}

std::wstring RegisterUnicodeClass(const std::wstring& className, const std::wstring& systemClass, UINT classStyle,
                                  WNDPROC windowProc, WNDPROC& defaultProc) {
  // A name registered before is reused as it stands, and the other arguments then have no effect.
  // One class name must therefore stand for one system class and style.
  const std::wstring name = className + L".UnicodeClass";
  auto found = Classes().find(name);
  if (found != Classes().end()) {
    defaultProc = found->second.defaultProc;
    return name;
  }
  LoadCommonControls();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!systemClass.empty()) {
    // The system class as the program's manifest makes it: common
    // controls 6 with visual styles.
    if (!GetClassInfoExW(nullptr, systemClass.c_str(), &wc)) RaiseLastOSError();
    // The original procedure is noted before wc.lpfnWndProc is overwritten below; without it the
    // system control would lose its behaviour.
    defaultProc = wc.lpfnWndProc;
    // The copy belongs to this module alone, so it must not inherit the application-wide flag of
    // the system class.
    wc.style &= ~UINT(CS_GLOBALCLASS);
  } else {
    wc.style = classStyle;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The program's icon, large for Alt+Tab and small for the caption and
    // the task bar, each drawn at its own size.
    wc.hIcon = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    defaultProc = DefWindowProcW;
  }
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = Instance();
  wc.lpszClassName = name.c_str();
  wc.lpszMenuName = nullptr;
  if (!RegisterClassExW(&wc)) {
    // A class of that name left by someone else is replaced.
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS || !UnregisterClassW(name.c_str(), Instance()) ||
        !RegisterClassExW(&wc))
      RaiseLastOSError();
  }
  // Entered only after the registration succeeded, so a failed one is tried again at the next
  // call.
  Classes()[name] = {defaultProc, systemClass};
  return name;
}

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(window, name, 256);
  return std::wstring(name, size_t(n > 0 ? n : 0));
}

// Windows of a layer class that no control serves any more (while their
// control goes) get the class's own procedure.
LRESULT OrphanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto found = Classes().find(ClassNameOf(hwnd));
  const WNDPROC proc = found != Classes().end() ? found->second.defaultProc : DefWindowProcW;
  return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
}

using TDpiForWindow = UINT(WINAPI*)(HWND);
using TDpiForSystem = UINT(WINAPI*)();
using TParamsForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// Gives null where the system's user32 lacks the function, so callers test the pointer and keep an
// older way as fallback.
FARPROC User32Function(const char* name) { return GetProcAddress(GetModuleHandleW(L"user32.dll"), name); }

// Every control of a form and its descendants gives up its window with it.
void Detach(TUniWinControl& control) {
  // With the user data cleared, StaticWndProc no longer finds the control and sends the window's
  // remaining messages to OrphanProc.
  if (HWND h = control.WindowHandle()) SetWindowLongPtrW(h, GWLP_USERDATA, 0);
  for (const auto& child : control.Controls()) Detach(*child);
}

}  // namespace

int SystemDpi() {
  static const auto dpiForSystem = reinterpret_cast<TDpiForSystem>(User32Function("GetDpiForSystem"));
  if (dpiForSystem) return int(dpiForSystem());
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND window) {
  static const auto dpiForWindow = reinterpret_cast<TDpiForWindow>(User32Function("GetDpiForWindow"));
  if (window && dpiForWindow) {
    const UINT dpi = dpiForWindow(window);
    if (dpi) return int(dpi);
  }
  return SystemDpi();
}

// One font per dpi is made and then kept in the map. Controls share it, so a caller must not
// delete it.
HFONT MessageFont(int dpi) {
  static std::map<int, HFONT> fonts;
  auto found = fonts.find(dpi);
  if (found != fonts.end()) return found->second;
  static const auto paramsForDpi = reinterpret_cast<TParamsForDpi>(User32Function("SystemParametersInfoForDpi"));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  bool scaled = false;
  if (paramsForDpi) scaled = paramsForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, UINT(dpi)) != FALSE;
  if (!scaled) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The plain call gives metrics for the system's dpi, so the height is scaled from there: -12
    // at 96 becomes -18 for 144. The sign stays, as a negative height means character height.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, SystemDpi());
  }
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  fonts[dpi] = font;
  return font;
}

// Measures in pixels at `dpi` and returns units of 96 dpi. An empty text is measured as a blank
// and so still has the height of a line; a wrapWidth of 0 or less means no wrapping.
SIZE MessageTextSize96(const std::wstring& text, int wrapWidth, int dpi) {
  const std::wstring measured = text.empty() ? L" " : text;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MessageFont(dpi));
  RECT r{0, 0, wrapWidth > 0 ? MulDiv(wrapWidth, dpi, 96) : 0, 0};
  DrawTextW(dc, measured.c_str(), int(measured.size()), &r,
            DT_CALCRECT | DT_LEFT | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Rounds up, so that the text still fits after scaling back: 101 pixels at 144 dpi are 67.33
  // units and give (9696 + 143) / 144 = 68.
  const auto to96 = [dpi](LONG pixels) { return LONG((pixels * 96 + dpi - 1) / dpi); };
  return SIZE{to96(r.right - r.left), to96(r.bottom - r.top)};
}

std::wstring WindowText(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  // One character more than the length, for the terminating null. The reported length can exceed
  // the real one, so the string is cut to what WM_GETTEXT copied.
  std::wstring text(size_t(length > 0 ? length : 0) + 1, L'\0');
  const LRESULT got = SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

// Looks through the layer's own class name to the system class beneath: a combo box answers
// "COMBOBOX", not the name it was registered under.
std::wstring BaseClassName(HWND window) {
  if (TUniWinControl* control = TUniWinControl::FromHandle(window))
    if (!control->SystemClass().empty()) return control->SystemClass();
  return ClassNameOf(window);
}

// ------------------------------------------------------------------ control

TUniWinControl::~TUniWinControl() {
  Application().ControlGone(*this);
  if (handle_) {
    // The windows go without their controls: what they held is not kept.
    Detach(*this);
    // Derived parts of the control are gone by now, so the tree is detached first and WM_DESTROY
    // reaches no SaveWindowState.
    HWND h = handle_;
    handle_ = nullptr;
    DestroyWindow(h);
  }
}

TUniWinControl* TUniWinControl::FromHandle(HWND window) {
  // The class's procedure is compared, not the window's, so a subclassed window is still
  // recognised. The process is checked too, because another process can have the same address
  // there, and its user data would be a pointer that means nothing here.
  if (!window || GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&StaticWndProc))
    return nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return nullptr;
  return reinterpret_cast<TUniWinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND TUniWinControl::Handle() {
  // CreateWnd uses parent_->handle_ as it finds it, so the parent's window has to exist first.
  if (!handle_ && parent_) parent_->Handle();
  // Creating the parent's window may have made this one too.
  if (!handle_) CreateWnd();
  return handle_;
}

TUniForm* TUniWinControl::Form() {
  TUniWinControl* root = this;
  while (root->parent_) root = root->parent_;
  // Null when the topmost control is not a form, as with a control not yet placed on one.
  return dynamic_cast<TUniForm*>(root);
}

void TUniWinControl::Adopt(std::unique_ptr<TUniWinControl> control) {
  control->parent_ = this;
  // The id comes from the form's counter. It becomes the window's child id, by which
  // WM_MEASUREITEM finds the control.
  if (TUniForm* form = Form()) control->id_ = form->NextControlId();
  controls_.push_back(std::move(control));
  // A control added to a window on the screen shows at once.
  if (handle_ && IsWindowVisible(handle_)) controls_.back()->Handle();
}

// Hands ownership to the caller and leaves the window alone; null if the control is not a direct
// child.
std::unique_ptr<TUniWinControl> TUniWinControl::Release(TUniWinControl& control) {
  auto it = std::find_if(controls_.begin(), controls_.end(), [&](const auto& c) { return c.get() == &control; });
  if (it == controls_.end()) return nullptr;
  std::unique_ptr<TUniWinControl> released = std::move(*it);
  controls_.erase(it);
  released->parent_ = nullptr;
  return released;
}

// The returned owner is dropped at once, which deletes the child.
void TUniWinControl::DeleteControl(TUniWinControl& child) { Release(child); }

void TUniWinControl::SetParent(TUniWinControl& parent) {
  if (&parent == parent_ || !parent_) return;
  const bool hadWindow = handle_ != nullptr;
  // The window goes while the old parent still holds the control; WM_DESTROY keeps its text for
  // the new window. Adopt may already make that window if the new parent is on the screen, hence
  // the second look at handle_ below.
  DestroyWnd();
  parent.Adopt(parent_->Release(*this));
  if (hadWindow && !handle_) Handle();
}

void TUniWinControl::CreateParams(TCreateParams& params) {
  params.Style |= (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED) | (tabStop_ ? WS_TABSTOP : 0);
}

void TUniWinControl::CreateWnd() {
  TCreateParams params;
  params.ParentWindow = parent_ ? parent_->handle_ : nullptr;
  CreateParams(params);
  // Must come before CreateWindowExW: it also fills defaultProc_, which the messages sent during
  // creation already need.
  const std::wstring windowClass =
      RegisterUnicodeClass(ClassName(), params.SystemClass, params.ClassStyle, &StaticWndProc, defaultProc_);
  systemClass_ = params.SystemClass;
  if (parent_) {
    const int dpi = parent_->Dpi();
    params.X = ScaleToDpi(bounds_.Left, dpi);
    params.Y = ScaleToDpi(bounds_.Top, dpi);
    params.Width = ScaleToDpi(bounds_.Width, dpi);
    params.Height = ScaleToDpi(bounds_.Height, dpi);
  }
  creatingControl = this;
  HWND created = CreateWindowExW(params.ExStyle, windowClass.c_str(), storedText_.c_str(), params.Style, params.X,
                                 params.Y, params.Width, params.Height, params.ParentWindow,
                                 parent_ ? reinterpret_cast<HMENU>(INT_PTR(id_)) : nullptr, Instance(), nullptr);
  // Read at once, before another call can overwrite it.
  const DWORD error = GetLastError();
  // Normally cleared by the first message already; this covers a creation that failed before any
  // message came.
  creatingControl = nullptr;
  if (!created) RaiseLastOSError(int(error ? error : ERROR_CANNOT_MAKE));
  handle_ = created;
  // The window takes the place of this control in its parent's tab order;
  // one made after its elder siblings' windows usually has it already (the
  // system adds a child below its siblings), and is not moved.
  if (parent_) {
    // Ends as the window of the nearest elder sibling that has one, or HWND_TOP if none has. The
    // system's tab order follows this z-order.
    HWND after = HWND_TOP;
    for (const auto& sibling : parent_->controls_) {
      if (sibling.get() == this) break;
      if (sibling->handle_) after = sibling->handle_;
    }
    if (GetWindow(handle_, GW_HWNDPREV) != (after == HWND_TOP ? nullptr : after))
      SetWindowPos(handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  WindowCreated();
  CreateChildWindows();
}

void TUniWinControl::CreateChildWindows() {
  for (const auto& child : controls_)
    if (!child->handle_ && !MakesChildWindowLater(*child)) child->CreateWnd();
}

void TUniWinControl::WindowCreated() {
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont(Dpi())), FALSE);
  // Written only where the window did not take the text it was given at creation.
  if (WindowText(handle_) != storedText_) SetWindowTextW(handle_, storedText_.c_str());
  if (parent_) UpdatePlacement();
}

void TUniWinControl::SaveWindowState() { storedText_ = WindowText(handle_); }

void TUniWinControl::DestroyWnd() {
  if (!handle_) return;
  // WM_DESTROY keeps what each window of the tree held; WM_NCDESTROY lets
  // go of the handles.
  DestroyWindow(handle_);
}

// The state travels through the members: SaveWindowState fills them during DestroyWnd, and
// WindowCreated writes them back during Handle(). The focus would be lost with the old window, so
// it is noted first.
void TUniWinControl::RecreateWnd() {
  if (!handle_) return;
  const bool focused = Focused();
  DestroyWnd();
  Handle();
  if (focused) SetFocus();
}

std::wstring TUniWinControl::Text() const { return handle_ ? WindowText(handle_) : storedText_; }

// While a window exists it holds the text, and storedText_ catches up only in SaveWindowState.
// TextChanged is called for real changes only.
void TUniWinControl::SetText(const std::wstring& text) {
  if (Text() == text) return;
  if (handle_)
    SetWindowTextW(handle_, text.c_str());
  else
    storedText_ = text;
  TextChanged();
}

void TUniWinControl::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, width, height};
  if (handle_) UpdatePlacement();
}

void TUniWinControl::SetBoundsInPixels(int left, int top, int width, int height) {
  const int dpi = Dpi();
  bounds_ = {MulDiv(left, 96, dpi), MulDiv(top, 96, dpi), MulDiv(width, 96, dpi), MulDiv(height, 96, dpi)};
  // The window gets the given pixels and not the rounded bounds: at 192 dpi, 101 pixels are kept
  // as 51 units, which would scale back to 102.
  if (handle_ && parent_)
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TUniWinControl::UpdatePlacement() {
  if (!handle_ || !parent_) return;
  const int dpi = Dpi();
  int width = ScaleToDpi(bounds_.Width, dpi), height = ScaleToDpi(bounds_.Height, dpi);
  // Lets the control correct the scaled size before it is compared and applied.
  AdjustSize(width, height);
  const int left = ScaleToDpi(bounds_.Left, dpi), top = ScaleToDpi(bounds_.Top, dpi);
  // A window already in its place is left there: a window made at its
  // bounds, a layout done again. Placing it costs a round of messages
  // (and under Wine a call to its server) and changes nothing.
  RECT now{};
  if (HWND parent = GetAncestor(handle_, GA_PARENT); parent && GetWindowRect(handle_, &now)) {
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
    if (now.left == left && now.top == top && now.right - now.left == width && now.bottom - now.top == height) return;
  }
  SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TUniWinControl::Dpi() const {
  // A control without a window takes the dpi of its nearest ancestor that has one, else the
  // system's.
  if (handle_) return WindowDpi(handle_);
  return parent_ ? parent_->Dpi() : SystemDpi();
}

void TUniWinControl::ApplyDpi() {
  if (handle_) {
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont(Dpi())), TRUE);
    UpdatePlacement();
  }
  for (const auto& child : controls_) child->ApplyDpi();
}

void TUniWinControl::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  if (handle_) ShowWindow(handle_, value ? SW_SHOWNA : SW_HIDE);
}

void TUniWinControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (handle_) EnableWindow(handle_, value);
}

void TUniWinControl::SetStyleBits(DWORD bits, bool on) {
  if (!handle_) return;
  const LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
  SetWindowLongPtrW(handle_, GWL_STYLE, on ? (style | LONG_PTR(bits)) : (style & ~LONG_PTR(bits)));
  // The system keeps frame data from the old style; SWP_FRAMECHANGED makes it apply the new bits.
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TUniWinControl::SetTabStop(bool value) {
  tabStop_ = value;
  SetStyleBits(WS_TABSTOP, value);
}

void TUniWinControl::SetTabOrder(int order) {
  if (!parent_) return;
  auto& siblings = parent_->controls_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; });
  std::unique_ptr<TUniWinControl> self = std::move(*it);
  siblings.erase(it);
  // Counted after this control was taken out, and held between 0 and the end. Moving A to 2 in A B
  // C D leaves B C D and gives B C A D, so A's window goes behind C's.
  const size_t at = std::min(size_t(std::max(order, 0)), siblings.size());
  siblings.insert(siblings.begin() + std::ptrdiff_t(at), std::move(self));
  if (!handle_) return;
  HWND after = HWND_TOP;
  for (size_t i = 0; i < at; ++i)
    if (siblings[i]->handle_) after = siblings[i]->handle_;
  SetWindowPos(handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TUniWinControl::SetFocus() { ::SetFocus(Handle()); }

bool TUniWinControl::Focused() const {
  const HWND focus = GetFocus();
  return handle_ && focus && (focus == handle_ || IsChild(handle_, focus));
}

void TUniWinControl::Click() {
  // A handler takes the click for itself; the linked action runs only when there is none.
  if (OnClick) {
    OnClick(*this);
    return;
  }
  actionLink_.Execute();
}

std::u16string TUniWinControl::ActionClientCaption() const { return FromW(Text()); }
void TUniWinControl::SetActionClientCaption(std::u16string_view caption) { SetText(ToW(caption)); }
std::u16string TUniWinControl::ActionClientHint() const { return FromW(hint_); }
void TUniWinControl::SetActionClientHint(std::u16string_view hint) { hint_ = ToW(hint); }
std::u16string TUniWinControl::ActionClientName() const { return FromW(name_); }

bool TUniWinControl::Notify(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT TUniWinControl::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
  // handle_ must still be set here, which is why StaticWndProc clears it only after the default
  // handling of WM_NCDESTROY.
  return CallWindowProcW(defaultProc_ ? defaultProc_ : DefWindowProcW, handle_, msg, wParam, lParam);
}

LRESULT TUniWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Notifications of children go back to the control they are about.
  TUniWinControl* about = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      about = FromHandle(reinterpret_cast<HWND>(lParam));
      break;
    case WM_NOTIFY:
      about = FromHandle(reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType != ODT_MENU) about = FromHandle(item->hwndItem);
      break;
    }
    case WM_DELETEITEM:
      about = FromHandle(reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem);
      break;
    case WM_MEASUREITEM: {
      // Asked while the child's window is still being made: found by id.
      const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      if (item->CtlType != ODT_MENU)
        for (const auto& child : controls_)
          if (child->id_ == int(item->CtlID)) about = child.get();
      break;
    }
    case WM_DESTROY:
      // Done before the default procedure sees the message, while the window still holds its
      // contents.
      SaveWindowState();
      break;
    default:
      break;
  }
  // A child that declines the notice leaves it to this window's default procedure, as does a
  // window that is no control of the layer.
  if (about && about != this) {
    LRESULT result = 0;
    if (about->Notify(msg, wParam, lParam, result)) return result;
  }
  return Default(msg, wParam, lParam);
}

LRESULT CALLBACK TUniWinControl::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TUniWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self && creatingControl) {
    // Emptied as soon as it is used, so that other windows made during this creation are not bound
    // to the same control.
    self = std::exchange(creatingControl, nullptr);
    self->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return OrphanProc(hwnd, msg, wParam, lParam);
  try {
    if (msg == WM_NCDESTROY) {
      const LRESULT result = self->Default(msg, wParam, lParam);
      // From here on the window has no control and the control has no window, so Handle() would
      // make a new one.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->handle_ = nullptr;
      return result;
    }
    return self->WndProc(msg, wParam, lParam);
  } catch (...) {
    HandleWindowException();
    return 0;
  }
}

}  // namespace qym
