// The main window's start-up and shutdown without windows: the start-up
// steps logged in their order with "-debug", the shutdown steps each on a
// guard of its own, and which drives a device notice names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_log.h"

namespace qym {

// The start-up steps as the debug log names them, in their order.
enum class TStartStep {
  kFolders,           // the folder globals
  kHookVersion,       // the hook library's version checked
  kLanguage,          // the language library loaded
  kCommandLine,       // the command line parsed
  kPreload,           // the settings read, the main phrase file's load begun
                      // on its thread (before the main window is made)
  kWindow,            // the main window made
  kAutoLearn,         // the settings handed to the program's parts, the
                      // auto-learn engine and its word store
  kTrayIcon,          // the tray icon shown, "TaskbarCreated" registered
  kBusy,              // the busy state entered
  kHook,              // the keyboard hook set (before the phrase files load)
  kTrayMenu,          // the tray menu's own entries, the caption
  kLogHeader,         // the log header
  kApplyLanguage,     // the interface language applied
  kMainFile,          // the main phrase file created and loaded
  kClipboardFormats,  // the clipboard formats registered
  kWinEventHook,      // the WinEvent hook installed
  kFirstTarget,       // the first target taken
  kHookSettings,      // the hook thread told its settings
  kSessionNotice,     // session change notices registered
  kDebugInfo,         // the machine's details logged
  kReady,             // the busy state left
};
// "Start-up: ", the step's name and the milliseconds since the process
// started ("Start-up: ready at 1234 ms"): the log's clock has whole seconds.
// With the processor time the process has taken so far (`cpuMs` not
// negative), ", CPU " and its milliseconds follow: what the steps cost
// apart from the waits of a busy machine, and what the process took
// before its first step (loading its libraries).
std::u16string StartStepText(TStartStep step, int64_t msSinceStart, int64_t cpuMs = -1);

// One shutdown step: its name for the log and what it does.
struct TShutdownStep {
  std::u16string name;
  std::function<void()> run;
};

// Runs every step in its order; a step that throws is logged (its name,
// the message, "ErrorCode: #15") and the next step still runs, so a
// failure never keeps the phrase files, the word store or the settings
// from being saved, nor the hook thread from being stopped. Returns the
// number of steps that failed.
int RunShutdownSteps(const std::vector<TShutdownStep>& steps, TMainLog& log);

// The drive roots ("A:\" to "Z:\") of the set bits of a volume notice's
// unit mask, bit 0 first.
std::vector<std::u16string> DriveRootsOfUnitMask(uint32_t unitMask);
// Whether a volume notice names the drive whose root is `programRoot`
// (compared without regard to the letter's case); every set bit counts.
bool UnitMaskNamesDrive(uint32_t unitMask, std::u16string_view programRoot);

}  // namespace qym
