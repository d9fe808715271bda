// Message numbers shared by the main window, the hook library and the
// program's threads.
#pragma once

#include "store/file_messages.h"

namespace qym {

// Every number below is this base, 1024, plus an offset, and the decimal in the trailing comment
// is that sum: `kWmUser + 20` is 1044. Windows leaves the range from here up to 0x7FFF to a
// program's own window classes.
inline constexpr unsigned kWmUser = 0x0400;

// Posted by the hook library to the main window.
inline constexpr unsigned WM_HookChar = kWmUser + 1;            // 1025
inline constexpr unsigned WM_HookKey = kWmUser + 2;             // 1026
inline constexpr unsigned WM_HookCapsLock = kWmUser + 3;        // 1027
inline constexpr unsigned WM_HookMouseClick = kWmUser + 4;      // 1028
inline constexpr unsigned WM_HookFatal = kWmUser + 5;           // 1029
// The offset jumps from 5 to 8 because 6 and 7 belong to the hook thread's group below. The two
// groups interleave, so a new number has to be checked against both lists.
inline constexpr unsigned WM_HookInjectedInput = kWmUser + 8;   // 1032
inline constexpr unsigned WM_HookPing = kWmUser + 18;           // 1042

// Thread messages of the hook thread.
inline constexpr unsigned HM_PopupKeysAll = kWmUser + 6;        // 1030
// The phrase output posts 1 here when it starts and 0 when it ends. In between it repeats the 1,
// at least 250 ms apart, so that the hook goes on holding back the user's keys.
inline constexpr unsigned HM_Suspend = kWmUser + 7;             // 1031
inline constexpr unsigned HM_Disable = kWmUser + 9;             // 1033
inline constexpr unsigned HM_SetExecKey = kWmUser + 10;         // 1034
inline constexpr unsigned HM_SetIgnoreCaps = kWmUser + 11;      // 1035
inline constexpr unsigned HM_PopupKeyUsed = kWmUser + 12;       // 1036
inline constexpr unsigned HM_PopupKeysLeftRight = kWmUser + 14; // 1038
inline constexpr unsigned HM_PopupKeysUpDown = kWmUser + 15;    // 1039
inline constexpr unsigned HM_PopupKeysNone = kWmUser + 16;      // 1040
inline constexpr unsigned HM_SetBlockEnter = kWmUser + 17;      // 1041
// This is the same value as `WM_HookPing`, 1042. The two stay apart by where they are posted: this
// one to the hook thread, the other to the main window.
inline constexpr unsigned HM_Ping = kWmUser + 18;               // 1042

// Main window.
inline constexpr unsigned WM_PastePhrase = kWmUser + 20;        // 1044
inline constexpr unsigned WM_ShowInstance = kWmUser + 21;       // 1045
inline constexpr unsigned WM_EditFocusedNode = kWmUser + 22;    // 1046
// WM_FileLoadError (1047) and WM_FileLoadWarning (1048): store/file_messages.h.
inline constexpr unsigned WM_UpdateConnectError = kWmUser + 25; // 1049
inline constexpr unsigned WM_UpdateResult = kWmUser + 27;       // 1051
inline constexpr unsigned WM_RunInstaller = kWmUser + 29;       // 1053
inline constexpr unsigned WM_ConvertNewItem = kWmUser + 30;     // 1054
inline constexpr unsigned WM_BadHotkeyWarning = kWmUser + 31;   // 1055
inline constexpr unsigned WM_UpdateDeclined = kWmUser + 32;     // 1056
inline constexpr unsigned WM_UpdateAskDownload = kWmUser + 33;  // 1057
inline constexpr unsigned WM_TypedByHandReminder = kWmUser + 40; // 1064
inline constexpr unsigned WM_PasteIntoBuffer = kWmUser + 41;    // 1065
inline constexpr unsigned WM_TargetActivated = kWmUser + 50;    // 1074

}  // namespace qym
