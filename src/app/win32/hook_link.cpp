#include "app/win32/hook_link.h"

#include "controls/unicode/uni_forms.h"
#include "services/win32/system_info.h"

namespace qym {

namespace {

THookLibraryVersion VersionOf(const VS_FIXEDFILEINFO& info) {
  THookLibraryVersion version;
  version.found = true;
  version.major = HIWORD(info.dwFileVersionMS);
  version.minor = LOWORD(info.dwFileVersionMS);
  version.release = HIWORD(info.dwFileVersionLS);
  return version;
}

}  // namespace

// The version resource is read from one mapping of the file as data: the
// system's version functions map it twice (once for the size, once for the
// bytes), and under Wine each mapping costs a millisecond or more before the
// main phrase file's load can begin.
THookLibraryVersion ReadHookLibraryVersion(const std::wstring& folder) {
  const std::wstring file = folder + kHookLibraryName;
  VS_FIXEDFILEINFO info{};
  if (HMODULE image = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    const bool read = ReadModuleFixedVersion(image, info);
    FreeLibrary(image);
    if (read) return VersionOf(info);
  }
  // A version resource by another name (or one that could not be read so)
  // is read the system's way.
  if (ReadFileFixedVersion(FromW(file), info)) return VersionOf(info);
  return {};
}

THookLinkResult StartHookLibrary(const std::wstring& folder, HWND mainWindow) {
  return StartHookLibrary(folder, mainWindow, ReadHookLibraryVersion(folder));
}

THookLinkResult StartHookLibrary(const std::wstring& folder, HWND mainWindow, const THookLibraryVersion& version) {
  THookLinkResult result;
  if (!version.IsRequired()) {
    result.error = THookLinkError::kWrongVersion;
    return result;
  }
  // By its full path: never a library of the same name from elsewhere.
  HMODULE library = LoadLibraryExW((folder + kHookLibraryName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  using SetHookFunction = DWORD(WINAPI*)(HWND);
  auto setHook = library ? reinterpret_cast<SetHookFunction>(GetProcAddress(library, "SetHook")) : nullptr;
  result.hookThreadId = setHook ? setHook(mainWindow) : 0;
  if (result.hookThreadId) {
    result.setOutputTarget =
        reinterpret_cast<decltype(result.setOutputTarget)>(GetProcAddress(library, "SetOutputTarget"));
    result.setQuestion = reinterpret_cast<decltype(result.setQuestion)>(GetProcAddress(library, "SetQuestion"));
    result.altGrRead = reinterpret_cast<decltype(result.altGrRead)>(GetProcAddress(library, "AltGrRead"));
  }
  if (!result.hookThreadId) {
    result.error = THookLinkError::kNoHook;
    if (library) FreeLibrary(library);
  }
  return result;
}

const wchar_t* HookLinkErrorText(THookLinkError error) {
  switch (error) {
    case THookLinkError::kWrongVersion:
      return L"qymkey.dll is too old, please reinstall Quillorymatic.";
    case THookLinkError::kNoHook:
      return L"Unable to set keyboard hook.";
    default:
      return L"";
  }
}

}  // namespace qym
