// Message numbers shared by the main window, the hook library and the
// program's threads.
#pragma once

namespace qym {

inline constexpr unsigned kWmUser = 0x0400;

// Posted by the hook library to the main window.
inline constexpr unsigned WM_HookChar = kWmUser + 1;            // 1025
inline constexpr unsigned WM_HookKey = kWmUser + 2;             // 1026
inline constexpr unsigned WM_HookCapsLock = kWmUser + 3;        // 1027
inline constexpr unsigned WM_HookMouseClick = kWmUser + 4;      // 1028
inline constexpr unsigned WM_HookFatal = kWmUser + 5;           // 1029
inline constexpr unsigned WM_HookInjectedInput = kWmUser + 8;   // 1032
inline constexpr unsigned WM_HookPing = kWmUser + 18;           // 1042
// The answer to `HM_KeysHandled` with a request number (WParam): the keys
// the program cleared are on their way to the windows.
inline constexpr unsigned WM_HookKeysSent = kWmUser + 19;       // 1043
// A pass mark (WParam its number) came through the hook: every key the
// program sent before it has passed on to the windows.
inline constexpr unsigned WM_HookMarkPassed = kWmUser + 34;     // 1058

// Thread messages of the hook thread.
inline constexpr unsigned HM_PopupKeysAll = kWmUser + 6;        // 1030
// HM_Suspend: WParam 1 while an output runs (said again, it tells that it
// goes on), 2 when it goes on in a call that tells nothing until it
// returns (a program starting), 0 when it is over.
inline constexpr unsigned HM_Suspend = kWmUser + 7;             // 1031 (LParam: the output's number, 0 none)
inline constexpr unsigned kHookSuspendInCall = 2;
inline constexpr unsigned HM_Disable = kWmUser + 9;             // 1033
inline constexpr unsigned HM_SetExecKey = kWmUser + 10;         // 1034
inline constexpr unsigned HM_SetIgnoreCaps = kWmUser + 11;      // 1035
inline constexpr unsigned HM_PopupKeyUsed = kWmUser + 12;       // 1036
inline constexpr unsigned HM_PopupKeysLeftRight = kWmUser + 14; // 1038
inline constexpr unsigned HM_PopupKeysUpDown = kWmUser + 15;    // 1039
inline constexpr unsigned HM_PopupKeysNone = kWmUser + 16;      // 1040
inline constexpr unsigned HM_SetBlockEnter = kWmUser + 17;      // 1041
inline constexpr unsigned HM_Ping = kWmUser + 18;               // 1042
// The program has handled the reports up to the sequence number in WParam
// (hook_thread.h): their keys, and the events behind them up to the next
// report it has not handled, may go on. A non-zero LParam asks for
// `WM_HookKeysSent` with that number once they are sent.
inline constexpr unsigned HM_KeysHandled = kWmUser + 13;        // 1037
// The window an output types into (WParam; 0: not known), for the output
// numbered as `HM_Suspend` numbers it (LParam): while that output runs,
// the hook keeps the program's own key presses from any window of another
// program that the user went to. Not posted: handed to the hook library
// at once (its SetOutputTarget), so that it holds for the very next key
// the program sends.
inline constexpr unsigned HM_OutputTarget = kWmUser + 26;       // 1050
// The program begins to ask a question of an output that no typed key may
// answer (WParam 1) or has done (0): keys of a run the user types on
// through its appearance keep waiting for the target. Not posted: handed
// to the hook library at once (its SetQuestion).
inline constexpr unsigned HM_Question = kWmUser + 35;           // 1059
// WParam 1: an action of the running output waits for another program (a
// mail program's send window); until WParam 0, or the output's end, the
// keys the user types go to the window that has the focus at once,
// unreported, while those typed before keep waiting for the output.
inline constexpr unsigned HM_OtherProgramsTurn = kWmUser + 36;  // 1060

// `WM_HookChar` and `WM_HookKey`: LParam bits 32-46 carry the sequence
// number the program answers with `HM_KeysHandled` (0: no answer wanted),
// bit 47 tells that the key waits in the hook until then, bit 48 that no
// window was in front when it was pressed.
inline constexpr unsigned kHookReportSeqShift = 32;
inline constexpr unsigned kHookReportSeqMask = 0x7FFF;
inline constexpr unsigned long long kHookReportWaitsBit = 0x800000000000ull;
// Bit 48: no window was in front when the key was pressed; it reached none.
inline constexpr unsigned long long kHookReportNoWindowBit = 0x1000000000000ull;

// WM_HookInjectedInput: WParam bits 0-15 the virtual key, bit 16 set for an
// extended key; LParam bits 0-15 the scan code (0 for a simulated character,
// VK_PACKET, whose scan code would be the character), bits 16-31 the low
// half of the extra information.
inline constexpr unsigned kHookInjectedExtendedBit = 0x10000;

// Posted by the hook library while keys wait long, for the program's log:
// WParam bits 0-15 the events waiting, bits 16-31 the reports the program
// has not cleared, bits 32-34 what the oldest event waits for (the hook's
// gate tells: 1 its report, 2 the program's clearance, 3 an output's end,
// 4 its sending), bit 35 an output runs, bit 36 keys pass unheld, bit 37 a
// window of the program is in front, bits 40-55 what last told the hook
// that the program lives (a message number, or one of the marks below);
// LParam bits 0-23 how long the oldest event has waited (ms), bits 24-47
// how long ago the program was last heard of (ms), bits 48-62 the number
// of the last report the program cleared.
inline constexpr unsigned WM_HookKeysHeld = kWmUser + 28;       // 1052
inline constexpr unsigned kHookHeardOwnKey = 0xFFFF;   // a key of the program's own
inline constexpr unsigned kHookHeardWindow = 0xFFFE;   // a window of the program asking, in front
inline constexpr unsigned kHookHeardMark = 0xFFFD;     // an output's resume mark

// WM_HookChar and WM_HookKey: LParam bits 16-23 give the modifier keys as
// they were when the key was pressed, in the bits the program reads them
// in (Shift 0x02, Alt 0x04, Ctrl 0x08, Caps Lock on 0x20), with 0x80 set to
// say that they are given. By the time the program processes a key the
// user may long have let go of Shift.
inline constexpr unsigned kHookModifierShift = 16;
inline constexpr unsigned kHookModifiersGiven = 0x80;
inline constexpr unsigned kHookModShift = 0x02;
inline constexpr unsigned kHookModAlt = 0x04;
inline constexpr unsigned kHookModCtrl = 0x08;
inline constexpr unsigned kHookModCapsLock = 0x20;

// The extra information (dwExtraInfo) of every key and click the program
// simulates itself. The hook library passes such input on unreported and
// never holds it back, so an Enter or Tab that the program sends on is not
// caught again; it only traces the keys with WM_HookInjectedInput.
inline constexpr unsigned long long kOwnInputExtraInfo = 0x51594D4Bu;
// The extra information of the mark the program sends as input behind the
// last key of an output: a Unicode key release whose character is the
// output's number (`HM_Suspend` LParam). The hook library takes it in and
// ends the output's suspension there, in the order of input.
inline constexpr unsigned long long kOwnResumeExtraInfo = 0x51594D52u;
// The extra information of the mark the program sends as input behind its
// keys to learn when the hook library has let them pass: a Unicode key
// release whose character is the mark's number (1 to 0x7FFF). The hook
// library takes it in, so that no window gets it, and answers with
// `WM_HookMarkPassed` behind the traces of the keys before it.
inline constexpr unsigned long long kOwnPassMarkExtraInfo = 0x51594D50u;

// Main window.
inline constexpr unsigned WM_PastePhrase = kWmUser + 20;        // 1044
inline constexpr unsigned WM_ShowInstance = kWmUser + 21;       // 1045
inline constexpr unsigned WM_EditFocusedNode = kWmUser + 22;    // 1046
inline constexpr unsigned WM_FileLoadError = kWmUser + 23;      // 1047
inline constexpr unsigned WM_FileLoadWarning = kWmUser + 24;    // 1048
inline constexpr unsigned WM_UpdateConnectError = kWmUser + 25; // 1049
inline constexpr unsigned WM_UpdateResult = kWmUser + 27;       // 1051
inline constexpr unsigned WM_RunInstaller = kWmUser + 29;       // 1053
inline constexpr unsigned WM_ConvertNewItem = kWmUser + 30;     // 1054
inline constexpr unsigned WM_BadHotkeyWarning = kWmUser + 31;   // 1055
inline constexpr unsigned WM_UpdateDeclined = kWmUser + 32;     // 1056
inline constexpr unsigned WM_UpdateAskDownload = kWmUser + 33;  // 1057
inline constexpr unsigned WM_TypedByHandReminder = kWmUser + 40; // 1064
inline constexpr unsigned WM_PasteIntoBuffer = kWmUser + 41;    // 1065
// The question of a Delete in the menu at the caret, asked once the key
// that asked for it has been handled.
inline constexpr unsigned WM_MenuQuestion = kWmUser + 42;       // 1066
inline constexpr unsigned WM_TargetActivated = kWmUser + 50;    // 1074
inline constexpr unsigned WM_TrayIcon = kWmUser + 60;          // 1084: the notification-area icon's mouse messages

}  // namespace qym
