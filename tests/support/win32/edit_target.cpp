// The program the output tests type into: one multi-line edit control
// without a scroll bar, or with the argument "rich" a rich-edit control
// (RICHEDIT50W), which takes the focus whenever the window is activated.
// It is built twice, for the phrase output tests (paste_target.exe) and
// the keyboard output and typing tests (macro_edit_target.exe), each with
// its own window class and title (QYM_TARGET_CLASS, QYM_TARGET_TITLE).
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
//
// Arguments: "rich"; "title=<text>" gives the window another title;
// "record=<path>" writes the control's text, UTF-8, to that file at every change, so that a test
// that cannot send the window messages (it runs in another Wine prefix)
// reads what arrived.
#include <windows.h>
#include <richedit.h>
#include <richole.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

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
std::wstring recordPath;

void RecordText() {
  if (recordPath.empty()) return;
  const int length = GetWindowTextLengthW(control);
  std::wstring text(size_t(length) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  text.resize(size_t(length));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, utf8.data(), bytes, nullptr, nullptr);
  const std::wstring temporary = recordPath + L".tmp";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(temporary.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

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
      // The plain edit has no scroll bar (its text still scrolls with the
      // caret): Wine repaints an edit's scroll bar at every character
      // typed, which made up about two thirds of the time each key took
      // to arrive and nine tenths of the target's work.
      control = CreateWindowExW(WS_EX_CLIENTEDGE, rich ? MSFTEDIT_CLASS : L"Edit", L"",
                                WS_CHILD | WS_VISIBLE | (rich ? WS_VSCROLL : 0) | ES_MULTILINE | ES_WANTRETURN |
                                    ES_AUTOVSCROLL,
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
      if (HIWORD(wp) == EN_CHANGE) {
        lastChange = NowMicroseconds();
        RecordText();
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR args, int) {
  (void)args;
  std::wstring title = QYM_TARGET_TITLE;
  int argc = 0;
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) {
      const std::wstring arg = argv[i];
      if (arg == L"rich") rich = true;
      if (arg.rfind(L"title=", 0) == 0) title = arg.substr(6);
      if (arg.rfind(L"record=", 0) == 0) recordPath = arg.substr(7);
    }
    LocalFree(argv);
  }
  if (rich && !LoadLibraryW(L"msftedit.dll")) return 2;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = QYM_TARGET_CLASS;
  if (!RegisterClassExW(&wc)) return 1;
  HWND window = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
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
