#include "app/win32/hook_link.h"

#include <vector>

namespace qym {

THookLibraryVersion ReadHookLibraryVersion(const std::wstring& folder) {
  THookLibraryVersion version;
  const std::wstring file = folder + kHookLibraryName;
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
