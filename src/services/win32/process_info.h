// Drives, running processes and their program files, the applications with
// visible windows; whether the process runs elevated, objects created with
// administrator rights, session-change notices and the terminal client
// name. None of them raises but `CreateElevatedComObject`: a failure gives
// an empty or false answer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/app_lists.h"

namespace qym {

// ---- drives ----
// The drive roots and their types, read now.
std::vector<TDriveRoot> ListLogicalDrives();
// `PathDriveKind` over the drives of now, without the system's box for an
// empty card or floppy drive.
int GetPathDriveKind(std::u16string_view path);
// The size of a drive in megabytes; 0 when the root is not listed or
// cannot be read.
uint64_t GetDriveSizeMB(std::u16string_view root);

// ---- processes ----
// The full path of a process's program file: QueryFullProcessImageNameW
// first (it answers for elevated and 32-bit processes too), else the main
// module's name; empty on any failure.
std::u16string GetProcessExePath(DWORD processId);
// The program file of a window's process; with a module name, only when the
// main module has that name.
std::u16string GetWindowExePath(HWND window, std::u16string_view moduleName = {});
struct TProcessEntry {
  std::u16string exeName;  // the program file name, without folder
  DWORD processId = 0;
};
std::vector<TProcessEntry> ListProcesses();
// The programs with visible top-level windows, with their file descriptions.
std::vector<TRunningApp> ListRunningApps();

// ---- elevation, sessions, terminal client ----
bool IsProcessElevated();
// The object of `classId` through the elevation moniker (the consent
// prompt belongs to `owner`), or plainly when the process runs elevated
// already. Raises EOSError with the failing HRESULT.
void* CreateElevatedComObject(HWND owner, const CLSID& classId, const IID& interfaceId);
// Session-change notices for a window (WM_WTSSESSION_CHANGE); false when
// the system has no terminal-services library.
bool RegisterSessionNotification(HWND window, DWORD flags);
bool UnregisterSessionNotification(HWND window);
// The client name of this process's terminal session (8-bit); empty when
// there is none or anything fails.
std::string GetTerminalClientName();

}  // namespace qym
