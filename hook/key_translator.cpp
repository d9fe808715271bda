#include "key_translator.h"

#include <algorithm>

namespace qym::hook {
namespace {

// ToUnicodeEx flag: do not change the keyboard state (its pending dead
// key); known from Windows 10 version 1607 (build 14393) on.
constexpr UINT kNoStateChange = 0x4;

bool WindowsKeepsState() noexcept {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return false;
  auto getVersion = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
  if (!getVersion) return false;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (getVersion(&info) != 0) return false;
  return info.dwMajorVersion > 10 || (info.dwMajorVersion == 10 && info.dwBuildNumber >= 14393);
}

}  // namespace

KeyTranslator::KeyTranslator() noexcept : keepsState_(WindowsKeepsState()) {}

HKL KeyTranslator::LayoutOf(HWND window) noexcept {
  if (window != layoutWindow_) {
    const DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    // A window gone meanwhile is asked about again next time.
    layoutWindow_ = thread ? window : nullptr;
    layoutThread_ = thread;
  }
  return GetKeyboardLayout(layoutThread_);
}

KeyTranslator::AltGrTable& KeyTranslator::TableOf(HKL layout) noexcept {
  for (AltGrTable& t : tables_)
    if (t.layout == layout) return t;
  AltGrTable& t = tables_[nextTable_];
  nextTable_ = (nextTable_ + 1) % 3;
  t = AltGrTable{};
  t.layout = layout;
  // Which keys type which characters at the AltGr level, from the layout's
  // own character-to-key table.
  auto add = [&](char16_t c) {
    const SHORT scan = VkKeyScanExW(static_cast<wchar_t>(c), layout);
    if (scan == -1) return;
    const unsigned vk = scan & 0xFF, shift = (scan >> 8) & 0xFF;
    if ((shift & 6) != 6 || (shift & ~7u)) return;  // Ctrl+Alt (AltGr), maybe with Shift
    char16_t& slot = t.chars[vk][shift & 1];
    if (!slot) slot = c;
    t.hasAltGr = true;
  };
  for (char16_t c = 0x21; c < 0x7F; ++c) add(c);
  for (char16_t c = 0xA1; c < 0x180; ++c) add(c);
  add(0x20AC);  // euro sign
  return t;
}

bool KeyTranslator::HasAltGr(HKL layout) noexcept { return TableOf(layout).hasAltGr; }

int KeyTranslator::ToChars(UINT vk, UINT scan, const BYTE state[256], HKL layout, wchar_t* buf,
                           int size) noexcept {
  return ToUnicodeEx(vk, scan, state, buf, size, keepsState_ ? kNoStateChange : 0, layout);
}

char16_t KeyTranslator::AltGrChar(HKL layout, UINT vk, bool shift) noexcept {
  return TableOf(layout).chars[vk & 0xFF][shift ? 1 : 0];
}

KeyChars KeyTranslator::Translate(UINT vk, UINT scan, const BYTE state[256], HKL layout) noexcept {
  return keepsState_ ? TranslateKeepingState(vk, scan, state, layout) : TranslateGivingBack(vk, scan, state, layout);
}

KeyChars KeyTranslator::TranslateKeepingState(UINT vk, UINT scan, const BYTE state[256], HKL layout) noexcept {
  wchar_t buf[8] = {};
  const int n = ToChars(vk, scan, state, layout, buf, 8);
  KeyChars result;
  if (n < 0) {
    result.count = -1;
    result.chars[0] = buf[0];
  } else {
    result.count = std::min(n, 4);
    std::copy(buf, buf + result.count, result.chars);
  }
  return result;
}

// Without the flag every translation changes the layout's dead-key state,
// which the target program's own translation of the same keys relies on:
// a dead key is never translated here (the layout's key table names it),
// a translation that left a dead key pending is undone, and one that took
// the target's pending dead key gives it back.
KeyChars KeyTranslator::TranslateGivingBack(UINT vk, UINT scan, const BYTE state[256], HKL layout) noexcept {
  KeyChars result;
  const UINT mapped = MapVirtualKeyExW(vk, MAPVK_VK_TO_CHAR, layout);
  if (mapped & 0x80000000u) {
    dead_.pending = true;
    dead_.vk = vk;
    dead_.scan = scan;
    dead_.layout = layout;
    dead_.accent = static_cast<char16_t>(mapped & 0xFFFF);
    std::copy(state, state + 256, dead_.state);
    result.count = -1;
    result.chars[0] = dead_.accent;
    return result;
  }
  wchar_t buf[8] = {};
  const int n = ToChars(vk, scan, state, layout, buf, 8);
  wchar_t scratch[8];
  if (n < 0) {
    // A dead key the key table did not name: take it out again.
    const BYTE none[256] = {};
    ToChars(VK_SPACE, MapVirtualKeyExW(VK_SPACE, MAPVK_VK_TO_VSC, layout), none, layout, scratch, 8);
    result.count = -1;
    result.chars[0] = buf[0];
    return result;
  }
  if (n > 0 && dead_.pending && dead_.layout == layout) {
    if (n >= 2 || CarriesAccent(static_cast<char16_t>(buf[0]), dead_.accent))
      ToChars(dead_.vk, dead_.scan, dead_.state, layout, scratch, 8);
  }
  if (n > 0) dead_.pending = false;
  result.count = std::min(n, 4);
  std::copy(buf, buf + result.count, result.chars);
  return result;
}

}  // namespace qym::hook
