// The keyboard side of the system for the output: SendInput, the key state,
// keyboard layouts and the clock.
#pragma once

#include <windows.h>

#include "macros/keyboard_output.h"

namespace qym::macros {

// One keyboard layout (HKL) asked through VkKeyScanExW and MapVirtualKeyExW.
class TWin32KeyboardLayout final : public IKeyboardLayout {
 public:
  explicit TWin32KeyboardLayout(HKL layout) : layout_(layout) {}
  int16_t VkKeyScan(char16_t c) const override;
  uint16_t VirtualKeyToScanCode(uint16_t vk) const override;
  uint16_t ScanCodeToVirtualKey(uint16_t scan) const override;
  uint64_t Handle() const override { return reinterpret_cast<uintptr_t>(layout_); }

 private:
  HKL layout_;
};

class TWin32InputSystem final : public IInputSystem {
 public:
  bool SendKeyEvent(const TKeyEvent& event) override;
  void ProcessMessages() override;
  bool IsKeyDown(uint16_t vk) override;
  bool IsKeyToggled(uint16_t vk) override;
  bool IsAsyncKeyDown(uint16_t vk) override;
  void BlockUserInput(bool block) override;
  const IKeyboardLayout& OwnLayout() override;
  bool KeysReadWithAltGr() override { return altGrRead_ && altGrRead_() != FALSE; }
  // Where `KeysReadWithAltGr` asks: the keyboard hook, which sees the
  // user's keys as the window in front takes them (none: never).
  void SetAltGrProbe(BOOL(WINAPI* altGrRead)()) { altGrRead_ = altGrRead; }

 private:
  TWin32KeyboardLayout ownLayout_{nullptr};
  BOOL(WINAPI* altGrRead_)() = nullptr;
};

class TWin32Clock final : public IClock {
 public:
  uint64_t TickCount() override { return GetTickCount64(); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

// `GetWindowKeyboardLayout`: the layout of the thread that owns `wnd`.
HKL GetWindowKeyboardLayout(HWND wnd);

// `SwitchKeyboardLayout`: loads and activates the layout named `name` (such
// as "00000407") and asks the active window of another program to switch
// to it. Failures are ignored.
void SwitchKeyboardLayout(const std::u16string& name, HWND ownWindow, IInputSystem& input, IClock& clock);

}  // namespace qym::macros
