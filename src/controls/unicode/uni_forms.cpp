#include "controls/unicode/uni_forms.h"

#include <exception>
#include <set>
#include <string_view>

#include "controls/unicode/uni_translate.h"

namespace qym {
namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The application whose message loop runs; the program has one.
TUniApplication* currentApplication = nullptr;

void RegisterFormClass(const std::wstring& name, WNDPROC proc) {
  static std::set<std::wstring> registered;
  if (registered.count(name)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconW(Instance(), L"MAINICON");
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);
  registered.insert(name);
}

}  // namespace

TUniForm::TUniForm(std::wstring className, std::wstring caption, DWORD style, DWORD exStyle,
                   int clientWidth, int clientHeight)
    : className_(std::move(className)) {
  const std::wstring wndClass = WindowClassName();
  RegisterFormClass(wndClass, &TUniForm::StaticWndProc);
  int w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  if (clientWidth > 0 && clientHeight > 0) {
    RECT r{0, 0, Scale(clientWidth), Scale(clientHeight)};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  handle_ = CreateWindowExW(exStyle, wndClass.c_str(), caption.c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, w, h, nullptr, nullptr, Instance(), this);
}

TUniForm::~TUniForm() {
  if (handle_) {
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

int TUniForm::Scale(int pixelsAt96) {
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    int d = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return d > 0 ? d : 96;
  }();
  return MulDiv(pixelsAt96, dpi, 96);
}

TUniForm* TUniForm::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  const std::wstring prefix = L".UnicodeClass";
  wchar_t name[256] = {};
  const int n = GetClassNameW(hwnd, name, 256);
  if (n <= static_cast<int>(prefix.size()) || std::wstring_view(name + n - prefix.size()) != prefix) return nullptr;
  if (GetClassLongPtrW(hwnd, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&TUniForm::StaticWndProc)) return nullptr;
  return reinterpret_cast<TUniForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

TFormTexts& TUniForm::Texts() {
  if (!texts_) texts_ = std::make_unique<TFormTexts>();
  return *texts_;
}

void TUniForm::Show() { ShowWindow(handle_, SW_SHOW); }
void TUniForm::Hide() { ShowWindow(handle_, SW_HIDE); }
bool TUniForm::Visible() const { return handle_ && IsWindowVisible(handle_); }

void TUniForm::BringToFront() {
  if (IsIconic(handle_)) ShowWindow(handle_, SW_RESTORE);
  SetForegroundWindow(handle_);
}

void TUniForm::SetCaption(const std::wstring& caption) { SetWindowTextW(handle_, caption.c_str()); }

std::wstring TUniForm::Caption() const {
  int n = GetWindowTextLengthW(handle_);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(handle_, s.data(), n + 1);
  s.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return s;
}

void TUniForm::CenterOnScreen() {
  RECT wr, area;
  GetWindowRect(handle_, &wr);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  SetWindowPos(handle_, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TUniForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return Default(msg, wParam, lParam);
}

LRESULT TUniForm::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(handle_, msg, wParam, lParam);
}

LRESULT CALLBACK TUniForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto self = static_cast<TUniForm*>(cs->lpCreateParams);
    self->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto self = reinterpret_cast<TUniForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // Nothing escapes into the system's code that called this.
  try {
    return self->WndProc(msg, wParam, lParam);
  } catch (const std::exception& e) {
    TUniApplication::HandleException(e.what());
  } catch (...) {
    TUniApplication::HandleException({});
  }
  return 0;
}

TUniApplication::TUniApplication() {
  if (!currentApplication) currentApplication = this;
}

TUniApplication::~TUniApplication() {
  DestroyForms();
  if (currentApplication == this) currentApplication = nullptr;
}

void TUniApplication::HandleException(const std::string& message) {
  if (!currentApplication || !currentApplication->OnException) return;
  try {
    currentApplication->OnException(message);
  } catch (...) {
    // The report of a failure never fails the loop.
  }
}

int TUniApplication::Run() {
  MSG m{};
  for (;;) {
    // The queue ran empty: the application is idle until the next message.
    if (OnIdle && !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      try {
        OnIdle();
      } catch (const std::exception& e) {
        HandleException(e.what());
      } catch (...) {
        HandleException({});
      }
    }
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0 || r == -1) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}

void TUniApplication::Terminate() { PostQuitMessage(0); }

void TUniApplication::DestroyForms() {
  while (!forms_.empty()) forms_.pop_back();
}

}  // namespace qym
