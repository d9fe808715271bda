// The program the output tests type into: one multi-line edit control, or
// with the argument "rich" a rich-edit control (RICHEDIT50W), which takes
// the focus whenever the window is activated. It is built twice, for the
// phrase output tests (paste_target.exe) and the keyboard output and
// typing tests (macro_edit_target.exe), each with its own window class and
// title (QYM_TARGET_CLASS, QYM_TARGET_TITLE).
//
// It answers kAskEffects (WM_APP + 1, WParam the first and LParam the end
// position of a range) with the character effects (CFE_BOLD, CFE_ITALIC...)
// the whole range has, -1 when it has none in common; the caret and
// selection stay. It answers kAskChangeTime (WM_APP + 2) with the
// performance counter, in microseconds, of the last change of the
// control's text. It answers kAskObjects (WM_APP + 3) with the number of
// objects (pictures, documents) embedded in a rich-edit control. It
// answers kAskKeyPresses (WM_APP + 4, WParam a virtual key) with the number
// of times that key went down in the window.
#include <windows.h>
#include <richedit.h>
#include <richole.h>

#include <cwchar>

#ifndef QYM_TARGET_CLASS
#define QYM_TARGET_CLASS L"QymPasteTarget"
#define QYM_TARGET_TITLE L"Paste target"
#endif

namespace {

constexpr UINT kAskEffects = WM_APP + 1;
constexpr UINT kAskChangeTime = WM_APP + 2;
constexpr UINT kAskObjects = WM_APP + 3;
constexpr UINT kAskKeyPresses = WM_APP + 4;

LONGLONG lastChange = 0;
LRESULT keyPresses[256] = {};

LONGLONG NowMicroseconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<LONGLONG>(static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart));
}

HWND control = nullptr;
bool rich = false;

LRESULT AskEffects(WPARAM start, LPARAM end) {
  if (!rich) return -1;
  CHARRANGE saved{};
  SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
  CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(end)};
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
  // Only the effects the whole range shares.
  return static_cast<LRESULT>(format.dwEffects & format.dwMask & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE));
}

LRESULT AskObjects() {
  if (!rich) return 0;
  IRichEditOle* ole = nullptr;
  if (!SendMessageW(control, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) || !ole) return 0;
  const LRESULT count = ole->GetObjectCount();
  ole->Release();
  return count;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      control = CreateWindowExW(WS_EX_CLIENTEDGE, rich ? MSFTEDIT_CLASS : L"Edit", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                                10, 10, 360, 240, hwnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
      if (!control) return -1;
      if (rich) {
        // Plain by default: the system font some systems give a new
        // control is bold.
        CHARFORMAT2W plain{};
        plain.cbSize = sizeof plain;
        plain.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
        SendMessageW(control, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&plain));
        SendMessageW(control, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&plain));
        SendMessageW(control, EM_SETEVENTMASK, 0, ENM_CHANGE);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) SetFocus(control);
      return 0;
    case WM_SETFOCUS:
      SetFocus(control);
      return 0;
    case kAskEffects:
      return AskEffects(wp, lp);
    case kAskChangeTime:
      return static_cast<LRESULT>(lastChange);
    case kAskObjects:
      return AskObjects();
    case kAskKeyPresses:
      return keyPresses[wp & 0xFF];
    case WM_COMMAND:
      if (HIWORD(wp) == EN_CHANGE) lastChange = NowMicroseconds();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR args, int) {
  rich = args && std::wcsstr(args, L"rich") != nullptr;
  if (rich && !LoadLibraryW(L"msftedit.dll")) return 2;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = QYM_TARGET_CLASS;
  if (!RegisterClassExW(&wc)) return 1;
  HWND window = CreateWindowExW(0, wc.lpszClassName, QYM_TARGET_TITLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                400, 300, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_KEYDOWN) ++keyPresses[msg.wParam & 0xFF];
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
