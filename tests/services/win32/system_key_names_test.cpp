// Key names from the keyboard driver: hotkeys on punctuation, numeric pad
// operators and Pause get a key part, and their texts read back.
#include <gtest/gtest.h>

#include <windows.h>

#include "base/text_convert.h"
#include "services/hotkeys.h"
#include "services/win32/system_key_names.h"

namespace qym {
namespace {

TEST(SystemKeyNames, KeysWithoutATableNameAreNamedByTheDriverAndReadBack) {
  const TKeyboardNames saved = KeyboardNames();
  InstallSystemKeyNames();
  for (uint8_t vk : {uint8_t(VK_OEM_PLUS), uint8_t(VK_OEM_COMMA), uint8_t(VK_OEM_1), uint8_t(VK_OEM_4),
                     uint8_t(VK_MULTIPLY), uint8_t(VK_SUBTRACT), uint8_t(VK_ADD), uint8_t(VK_PAUSE),
                     uint8_t(VK_SCROLL)}) {
    wchar_t expected[64] = {};
    GetKeyNameTextW(static_cast<LONG>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16), expected, 64);
    const std::u16string name = GetSystemKeyName(vk);
    EXPECT_FALSE(name.empty()) << "key " << int(vk);
    EXPECT_EQ(WideStringToUTF8(name), WideStringToUTF8(std::u16string(expected, expected + wcslen(expected))));
    const TExShortcut shortcut = TExShortcut(0x0C00 | vk);
    EXPECT_EQ(ExShortcutToText(shortcut), u"Ctrl-Alt-" + name);
    EXPECT_EQ(TextToExShortcut("Ctrl+Alt+" + WideStringToUTF8(name)), shortcut) << WideStringToUTF8(name);
  }
  KeyboardNames() = saved;
}

}  // namespace
}  // namespace qym
