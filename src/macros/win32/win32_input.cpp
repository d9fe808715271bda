/*
 * Turns the output's key events into `SendInput` calls and answers its questions about keys and
 * layouts. `TWin32KeyboardLayout` hands its `HKL` to every mapping call, so a layout can be
 * queried without being active. `SwitchKeyboardLayout` does change the active layout, and uses the
 * given input system and clock for its pauses.
 */
#include "macros/win32/win32_input.h"

#include "macros/win32/win32_windows.h"
#include "services/program_messages.h"

namespace qym::macros {

// The low byte is the virtual key and the high byte the shift state; -1 means the layout has no
// key for the character.
int16_t TWin32KeyboardLayout::VkKeyScan(char16_t c) const {
  return static_cast<int16_t>(VkKeyScanExW(static_cast<WCHAR>(c), layout_));
}

uint16_t TWin32KeyboardLayout::VirtualKeyToScanCode(uint16_t vk) const {
  // The extended mapping keeps the E0 or E1 prefix in the high byte; the plain one is the
  // fallback.
  UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC_EX, layout_);
  if (scan == 0) scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout_);
  return static_cast<uint16_t>(scan);
}

uint16_t TWin32KeyboardLayout::ScanCodeToVirtualKey(uint16_t scan) const {
  UINT vk = MapVirtualKeyExW(scan, MAPVK_VSC_TO_VK_EX, layout_);
  // The plain mapping gets the low byte alone: 0xE01D is retried as 0x1D.
  if (vk == 0) vk = MapVirtualKeyExW(scan & 0xFF, MAPVK_VSC_TO_VK, layout_);
  return static_cast<uint16_t>(vk);
}

bool TWin32InputSystem::SendKeyEvent(const TKeyEvent& event) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = event.Scan;
  DWORD flags = 0;
  if (event.Unicode) {
    // In this mode `wScan` holds a UTF-16 unit and `wVk` must stay 0.
    flags |= KEYEVENTF_UNICODE;
  } else {
    // The virtual key always rides along: a scan-code event without it is
    // not typed everywhere.
    input.ki.wVk = event.Vk;
    if (event.ByScanCode) flags |= KEYEVENTF_SCANCODE;
  }
  if (event.Extended) flags |= KEYEVENTF_EXTENDEDKEY;
  if (event.KeyUp) flags |= KEYEVENTF_KEYUP;
  input.ki.dwFlags = flags;
  // Marked as the program's own, so the hook library neither reports it as
  // typing nor holds it back.
  input.ki.dwExtraInfo = static_cast<ULONG_PTR>(kOwnInputExtraInfo);
  return SendInput(1, &input, sizeof input) == 1;
}

void TWin32InputSystem::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posted again so that the outer message loop also sees the request to quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// `GetKeyState` follows the messages this thread has taken; `GetAsyncKeyState` tells the state at
// the moment of the call.
bool TWin32InputSystem::IsKeyDown(uint16_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }
bool TWin32InputSystem::IsKeyToggled(uint16_t vk) { return (GetKeyState(vk) & 1) != 0; }
bool TWin32InputSystem::IsAsyncKeyDown(uint16_t vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
void TWin32InputSystem::BlockUserInput(bool block) { BlockInput(block ? TRUE : FALSE); }

const IKeyboardLayout& TWin32InputSystem::OwnLayout() {
  // The reference returned stays valid, but the next call overwrites the layout behind it.
  ownLayout_ = TWin32KeyboardLayout(GetKeyboardLayout(0));
  return ownLayout_;
}

HKL GetWindowKeyboardLayout(HWND wnd) { return GetKeyboardLayout(GetWindowThreadProcessId(wnd, nullptr)); }

void SwitchKeyboardLayout(const std::u16string& name, HWND ownWindow, IInputSystem& input, IClock& clock) {
  WaitMs(input, clock, 150);
  const std::wstring wideName(name.begin(), name.end());
  if (HKL layout = LoadKeyboardLayoutW(wideName.c_str(), KLF_ACTIVATE | KLF_SUBSTITUTE_OK | KLF_SETFORPROCESS)) {
    TWin32WindowSystem windows;
    if (HWND target = ToHwnd(windows.FindActiveForeignWindow(FromHwnd(ownWindow)))) {
      // Posted, not sent, so a window that is slow to respond does not hold up the switch.
      PostMessageW(target, WM_INPUTLANGCHANGEREQUEST, 0, reinterpret_cast<LPARAM>(layout));
      SetForegroundWindow(target);
    }
    input.ProcessMessages();
  }
  WaitMs(input, clock, 150);
}

}  // namespace qym::macros
