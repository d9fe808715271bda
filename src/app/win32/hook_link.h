// The link to the keyboard hook library "qymkey.dll" beside the program
// file: its version check and the call of its SetHook.
#pragma once

#include <windows.h>

#include <string>

namespace qym {

inline constexpr wchar_t kHookLibraryName[] = L"qymkey.dll";

// The hook library's file version.
struct THookLibraryVersion {
  bool found = false;  // the file exists and carries a version
  unsigned major = 0, minor = 0, release = 0;

  // The version as a number in three-digit groups (6.0.155 is 6000155).
  unsigned Number() const { return major * 1000000 + minor * 1000 + release; }
  // The program works with exactly one version of its hook library.
  bool IsRequired() const { return found && major == 6 && minor == 0 && release == 155; }
};

// The file version of the hook library in `folder` (ending in "\").
THookLibraryVersion ReadHookLibraryVersion(const std::wstring& folder);

enum class THookLinkError {
  kNone,
  kWrongVersion,  // missing, or not version 6.0.155
  kNoHook,        // the library could not be loaded, or SetHook returned 0
};

struct THookLinkResult {
  DWORD hookThreadId = 0;  // `HookThreadId`: where the hook's thread messages go
  // The library's SetOutputTarget (none in a library without it).
  void(WINAPI* setOutputTarget)(HWND, DWORD) = nullptr;
  // Its SetQuestion (none in a library without it).
  void(WINAPI* setQuestion)(BOOL) = nullptr;
  // Its AltGrRead (none in a library without it).
  BOOL(WINAPI* altGrRead)() = nullptr;
  THookLinkError error = THookLinkError::kNone;
};

// Checks the version of the hook library in `folder`, loads it and calls
// its SetHook with the main window. The library stays loaded for the rest
// of the program's run.
THookLinkResult StartHookLibrary(const std::wstring& folder, HWND mainWindow);
// The same with the library's version as its caller read it before.
THookLinkResult StartHookLibrary(const std::wstring& folder, HWND mainWindow, const THookLibraryVersion& version);

// The program's message for an error: "qymkey.dll is too old, please
// reinstall Quillorymatic." or "Unable to set keyboard hook."; empty for none.
const wchar_t* HookLinkErrorText(THookLinkError error);

}  // namespace qym
