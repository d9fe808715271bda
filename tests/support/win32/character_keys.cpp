#include "support/win32/character_keys.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace qym::test {
namespace {

constexpr DWORD kXmodmapWait = 30000;
// Wine reads the new keys when it handles X's notice of the change, on a
// busy machine seconds later.
constexpr DWORD kWineWait = 30000;

// Whether a key of the current layout types `ch` by itself (Wine's
// translation of each virtual key, as TranslateMessage does it).
bool OnAKey(wchar_t ch) {
  const BYTE none[256] = {};
  for (UINT vk = 1; vk < 255; ++vk) {
    wchar_t typed[8];
    // A dead key answers below zero and keeps its accent for the next key:
    // translated once more, it is let go.
    const int n = ToUnicodeEx(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), none, typed, 8, 0, GetKeyboardLayout(0));
    if (n < 0) ToUnicodeEx(VK_SPACE, MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC), none, typed, 8, 0, GetKeyboardLayout(0));
    if (n == 1 && typed[0] == ch) return true;
  }
  return false;
}

// The keysym xmodmap takes for a character, the one xdotool looks for when
// it types it: Latin-1 and the euro sign have keysyms of their own, any
// other character the keysym of its code point.
std::wstring KeysymName(wchar_t ch) {
  if (ch == L'\u20AC') return L"EuroSign";
  wchar_t name[8];
  std::swprintf(name, 8, L"U%04X", unsigned(ch));
  return name;
}

// The keycodes of `xmodmap -pke` ("keycode  93 =") that have no keysym.
std::vector<int> EmptyKeycodes(const std::string& table) {
  std::vector<int> empty;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    int code = 0;
    char rest[2] = {};
    if (std::sscanf(line.c_str(), "keycode %d = %1s", &code, rest) == 1) empty.push_back(code);
  }
  return empty;
}

std::string Hex(wchar_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(ch));
  return text;
}

}  // namespace

CharacterKeys::CharacterKeys(const std::wstring& chars, const TPumpUntil& pump) {
  // Asking Wine for the keys also opens this thread's connection to X,
  // which is the one that hears of the change.
  std::wstring wanted;
  for (wchar_t ch : chars)
    if (ch > 0x7F && wanted.find(ch) == std::wstring::npos && !OnAKey(ch)) wanted += ch;
  if (wanted.empty()) return;
  if (!HasUnixTool(L"xmodmap")) {
    problem_ = "xmodmap, which puts characters on keys of the X display, is missing";
    return;
  }
  const auto table = RunUnixCommand(L"xmodmap -pke", kXmodmapWait, pump);
  if (!table || table->exitCode != 0) {
    problem_ = "xmodmap could not read the X keymap: " + (table ? table->errors : std::string("it did not end"));
    return;
  }
  // The first empty keycode stays so: xdotool maps any other character
  // outside the keymap onto it.
  std::vector<int> spare = EmptyKeycodes(table->output);
  if (spare.size() < wanted.size() + 1) {
    problem_ = "the X keymap has " + std::to_string(spare.size()) + " empty keycodes, too few for " +
               std::to_string(wanted.size()) + " characters";
    return;
  }
  std::wstring command = L"xmodmap";
  for (size_t i = 0; i < wanted.size(); ++i) {
    keycodes_.push_back(spare[i + 1]);
    command += L" -e 'keycode " + std::to_wstring(keycodes_.back()) + L" = " + KeysymName(wanted[i]) + L"'";
  }
  const auto set = RunUnixCommand(command, kXmodmapWait, pump);
  if (!set || set->exitCode != 0) {
    problem_ = "xmodmap could not change the X keymap: " + (set ? set->errors : std::string("it did not end"));
    return;
  }
  const auto known = [&] { return std::all_of(wanted.begin(), wanted.end(), OnAKey); };
  if (!pump(known, kWineWait)) {
    problem_ = "Wine did not take the new keys within " + std::to_string(kWineWait / 1000) + " s; no key types";
    for (wchar_t ch : wanted)
      if (!OnAKey(ch)) problem_ += " " + Hex(ch);
  }
}

CharacterKeys::~CharacterKeys() {
  if (keycodes_.empty()) return;
  std::wstring command = L"xmodmap";
  for (int code : keycodes_) command += L" -e 'keycode " + std::to_wstring(code) + L" ='";
  // The display goes on to the next test as it was.
  RunUnixCommand(command, kXmodmapWait);
}

}  // namespace qym::test
