// qym_sendinput_floor.exe KEYS_AUTOTEXT KEYS_TEXT CLIPBOARD_AUTOTEXT
// CLIPBOARD_TEXT [BEFORE_MS BETWEEN_MS]: the least a text expander can do,
// the floor of trigger_to_output. A low-level keyboard hook on its main thread follows the
// typed letters; a blank typed behind one of the two autotexts (lower-case
// letters) is let through, then the window's message loop sends, in one
// SendInput call, a Backspace for each typed character and the blank, and
// the text: as KEYEVENTF_UNICODE key events for the first autotext, as
// Ctrl+V after putting the text on the clipboard for the second; then the
// blank again. No phrase file, no index, no matching beyond two string
// comparisons. With BEFORE_MS and BETWEEN_MS the clipboard route waits as
// the program's clipboard output does with its default settings: the
// Backspaces go first, then BEFORE_MS until the text is put on the
// clipboard and BETWEEN_MS until Ctrl+V; the window's messages (the hook's
// calls among them) are handled meanwhile.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT kTriggered = WM_APP + 1;

HWND window = nullptr;
std::wstring typed;
std::wstring autotexts[2], texts[2];
// The clipboard route's waits; none when both are 0.
DWORD waitBefore = 0, waitBetween = 0;

LRESULT CALLBACK KeyboardProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == WM_KEYDOWN) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
    if (!(key->flags & LLKHF_INJECTED)) {
      if (key->vkCode >= 'A' && key->vkCode <= 'Z') {
        typed += static_cast<wchar_t>(key->vkCode - 'A' + L'a');
      } else {
        for (int which = 0; which < 2; ++which)
          if (key->vkCode == VK_SPACE && typed == autotexts[which]) PostMessageW(window, kTriggered, which, 0);
        typed.clear();
      }
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

void AddKey(std::vector<INPUT>& inputs, WORD vk, wchar_t unit) {
  for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = vk ? static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) : unit;
    in.ki.dwFlags = up | (vk ? 0 : KEYEVENTF_UNICODE);
    inputs.push_back(in);
  }
}

void SetClipboardText(const std::wstring& text) {
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

// Waits `ms` while handling the thread's messages: the keyboard hook runs
// on this thread, and the keys sent before pass it meanwhile.
void WaitHandlingMessages(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Output(int which) {
  std::vector<INPUT> inputs;
  for (size_t i = 0; i <= autotexts[which].size(); ++i) AddKey(inputs, VK_BACK, 0);
  if (which == 0) {
    for (wchar_t c : texts[which]) AddKey(inputs, 0, c);
  } else {
    if (waitBefore || waitBetween) {
      SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
      inputs.clear();
      WaitHandlingMessages(waitBefore);
      SetClipboardText(texts[which]);
      WaitHandlingMessages(waitBetween);
    } else {
      SetClipboardText(texts[which]);
    }
    INPUT control{};
    control.type = INPUT_KEYBOARD;
    control.ki.wVk = VK_CONTROL;
    inputs.push_back(control);
    AddKey(inputs, 'V', 0);
    control.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(control);
  }
  AddKey(inputs, 0, L' ');
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTriggered) {
    Output(static_cast<int>(wp));
    return 0;
  }
  if (msg == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 7) return 2;
  autotexts[0] = argv[1];
  texts[0] = argv[2];
  autotexts[1] = argv[3];
  texts[1] = argv[4];
  if (argc == 7) {
    waitBefore = static_cast<DWORD>(_wtoi(argv[5]));
    waitBetween = static_cast<DWORD>(_wtoi(argv[6]));
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QymSendInputFloor";
  if (!RegisterClassExW(&wc)) return 1;
  window =
      CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, wc.hInstance, 0);
  if (!hook) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  UnhookWindowsHookEx(hook);
  return 0;
}
