#include "app/win32/hook_link.h"

#include "services/win32/system_info.h"

#include <vector>

namespace qym {

namespace {

// By the system's version functions: a version resource of any name.
THookLibraryVersion ReadVersionResource(const std::wstring& file) {
  THookLibraryVersion version;
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
  if (!size) return version;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return version;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof *info)
    return version;
  version.found = true;
  version.major = HIWORD(info->dwFileVersionMS);
  version.minor = LOWORD(info->dwFileVersionMS);
  version.release = HIWORD(info->dwFileVersionLS);
  return version;
}

}  // namespace

// The version resource is read from one mapping of the file as data: the
// system's version functions map it twice (once for the size, once for the
// bytes), and under Wine each mapping costs a millisecond or more before the
// main phrase file's load can begin.
THookLibraryVersion ReadHookLibraryVersion(const std::wstring& folder) {
  THookLibraryVersion version;
  const std::wstring file = folder + kHookLibraryName;
  HMODULE image = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return ReadVersionResource(file);
  VS_FIXEDFILEINFO info{};
  if (ReadModuleFixedVersion(image, info)) {
    version.found = true;
    version.major = HIWORD(info.dwFileVersionMS);
    version.minor = LOWORD(info.dwFileVersionMS);
    version.release = HIWORD(info.dwFileVersionLS);
  }
  FreeLibrary(image);
  // A version resource by another name (or one that could not be read so)
  // is read the system's way.
  return version.found ? version : ReadVersionResource(file);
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
  if (result.hookThreadId)
    result.setOutputTarget =
        reinterpret_cast<decltype(result.setOutputTarget)>(GetProcAddress(library, "SetOutputTarget"));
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
