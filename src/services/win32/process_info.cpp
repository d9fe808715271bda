/*
 * Asks Windows about drives, processes, windows, elevation and terminal sessions. Most functions
 * stand alone and answer a failed system call with an empty list, an empty text, 0 or false;
 * creating an elevated COM object throws instead. The list of running programs goes from visible
 * windows to their process ids and on to the paths of their executables. The session functions
 * share one table of pointers, filled at first use, in which an entry may be null.
 */
#include "services/win32/process_info.h"

#include <objbase.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>

#include "base/base_errors.h"
#include "base/text_convert.h"
#include "services/win32/system_info.h"

namespace qym {
namespace {

std::u16string FromWide(const wchar_t* s, size_t n) { return std::u16string(s, s + n); }
std::u16string FromWide(const wchar_t* s) { return FromWide(s, wcslen(s)); }
std::wstring ToWide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

// No system box for a drive without a medium while `T` runs.
template <class T>
auto WithoutCriticalErrorBoxes(T work) {
  // The error mode belongs to the whole process, so the old one is put back as soon as the work is
  // done. The result is held meanwhile, which is why `T` must return a value.
  const UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  auto result = work();
  SetErrorMode(old);
  return result;
}

// Needs a handle with the rights to query the process and read its memory. With a module name
// given, the path is returned only if its file name matches without regard to case; a name with
// folders in it would not match.
std::u16string MainModulePath(HANDLE process, std::u16string_view moduleName) {
  HMODULE module = nullptr;
  DWORD needed = 0;
  // There is room for one handle only. The first module of a process is its executable, so the
  // others are not needed.
  if (!EnumProcessModules(process, &module, sizeof module, &needed) || !module) return {};
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameExW(process, module, path, MAX_PATH);
  if (n == 0) return {};
  std::u16string full = FromWide(path, n);
  if (!moduleName.empty()) {
    const size_t slash = full.find_last_of(u"\\/");
    const std::u16string base = slash == std::u16string::npos ? full : full.substr(slash + 1);
    // The lengths are passed because a view need not end in a zero.
    if (CompareStringOrdinal(reinterpret_cast<const wchar_t*>(base.c_str()), int(base.size()),
                             reinterpret_cast<const wchar_t*>(moduleName.data()), int(moduleName.size()),
                             TRUE) != CSTR_EQUAL)
      return {};
  }
  return full;
}

}  // namespace

// The system returns the roots one after another, each with a zero behind it. For C: and D: the
// first call asks for 9 characters and the second reports 8 without the final zero. The loop then
// cuts at 3 and 7 and stops at 8.
std::vector<TDriveRoot> ListLogicalDrives() {
  std::vector<TDriveRoot> drives;
  const DWORD size = GetLogicalDriveStringsW(0, nullptr);
  if (size == 0) return drives;
  std::wstring buffer(size + 1, L'\0');
  const DWORD n = GetLogicalDriveStringsW(size + 1, buffer.data());
  // A count above the buffer size means that the list grew between the two calls and nothing
  // usable was copied.
  if (n == 0 || n > size + 1) return drives;
  for (size_t pos = 0; pos < n;) {
    const size_t end = buffer.find(L'\0', pos);
    if (end == std::wstring::npos || end == pos) break;
    const std::wstring root = buffer.substr(pos, end - pos);
    drives.push_back({FromWide(root.c_str()), GetDriveTypeW(root.c_str())});
    pos = end + 1;
  }
  return drives;
}

int GetPathDriveKind(std::u16string_view path) {
  // A network path needs no drive list.
  if (path.substr(0, 2) == u"\\\\") return 3;
  // Only the path's own drive is asked for its type: each drive asked costs
  // some 4 ms under Wine, which the program's start paid for every drive.
  const char16_t letter = path.size() >= 2 && path[1] == u':' ? char16_t(path[0] & ~0x20) : 0;
  // Clearing bit 0x20 makes a letter upper case. Drive C is bit 2 of the mask, so "c:" tests the
  // value 4. A path without a drive letter, or with a drive that does not exist, gives 0.
  if (letter < u'A' || letter > u'Z' || !(GetLogicalDrives() & (1u << (letter - u'A')))) return 0;
  const wchar_t root[] = {wchar_t(letter), L':', L'\\', 0};
  return WithoutCriticalErrorBoxes(
      [&] { return PathDriveKind(path, {TDriveRoot{FromWide(root), GetDriveTypeW(root)}}); });
}

uint64_t GetDriveSizeMB(std::u16string_view root) {
  return WithoutCriticalErrorBoxes([&]() -> uint64_t {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(ToWide(root).c_str(), &available, &total, &free)) return 0;
    // Whole megabytes, rounded down: 1,500,000 bytes give 1. A result of 0 can therefore mean a
    // failed query or less than one megabyte.
    return total.QuadPart / 1024 / 1024;
  });
}

std::u16string GetProcessExePath(DWORD processId) {
  // The limited right is granted for more processes than the full query right, elevated ones among
  // them, so it is tried first. The module list below is the fallback and needs the stronger
  // rights.
  if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)) {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    const BOOL ok = QueryFullProcessImageNameW(h, 0, path, &size);
    CloseHandle(h);
    if (ok && size > 0) return FromWide(path, size);
  }
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!h) return {};
  std::u16string path = MainModulePath(h, {});
  CloseHandle(h);
  return path;
}

// Without a module name this is the path of the window's process. With one, the result is empty
// unless the executable has that file name, and only the module list is tried.
std::u16string GetWindowExePath(HWND window, std::u16string_view moduleName) {
  DWORD processId = 0;
  if (!GetWindowThreadProcessId(window, &processId) || processId == 0) return {};
  if (moduleName.empty()) return GetProcessExePath(processId);
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!h) return {};
  std::u16string path = MainModulePath(h, moduleName);
  CloseHandle(h);
  return path;
}

std::vector<TProcessEntry> ListProcesses() {
  std::vector<TProcessEntry> list;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return list;
  PROCESSENTRY32W entry{};
  // Must be set before the first call, which fails when the size is wrong.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    list.push_back({FromWide(entry.szExeFile), entry.th32ProcessID});
  CloseHandle(snapshot);
  return list;
}

std::vector<TRunningApp> ListRunningApps() {
  std::vector<TRunningApp> list;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        // Returning TRUE continues the enumeration. Hidden windows are dropped before their
        // process is opened.
        if (!IsWindowVisible(window)) return TRUE;
        auto& apps = *reinterpret_cast<std::vector<TRunningApp>*>(param);
        const std::u16string path = GetWindowExePath(window);
        // Runs once for each visible window, so a program with three windows reaches AddRunningApp
        // three times with the same path.
        if (!path.empty()) AddRunningApp(apps, path, GetFileDescription(path));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

// A token that cannot be opened or queried counts as not elevated.
bool IsProcessElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

// Creates the object directly when this process is elevated, and otherwise through the elevation
// moniker, for which Windows may ask the user's consent. The caller owns the returned reference; a
// failure or a refusal raises EOSError with the HRESULT.
void* CreateElevatedComObject(HWND owner, const CLSID& classId, const IID& interfaceId) {
  void* object = nullptr;
  HRESULT hr;
  if (IsProcessElevated()) {
    hr = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                          interfaceId, &object);
  } else {
    wchar_t id[64] = {};
    // A class id in braces takes 38 characters and a zero, so 64 is enough. The moniker expects it
    // in this form after "new:".
    StringFromGUID2(classId, id, 64);
    const std::wstring moniker = std::wstring(L"Elevation:Administrator!new:") + id;
    BIND_OPTS3 options{};
    options.cbStruct = sizeof options;
    // The elevated object has to live in another process, as this one keeps its own rights. The
    // window below becomes the owner of the consent prompt.
    options.dwClassContext = CLSCTX_LOCAL_SERVER;
    options.hwnd = owner;
    hr = CoGetObject(moniker.c_str(), &options, interfaceId, &object);
  }
  if (FAILED(hr)) {
    char text[64];
    std::snprintf(text, sizeof text, "OLE error %08lX", static_cast<unsigned long>(hr));
    throw EOSError(int(hr), text);
  }
  return object;
}

namespace {

// The terminal-services functions, looked up once; none on a system
// without the library.
struct TSessionFunctions {
  using Register = BOOL(WINAPI*)(HWND, DWORD);
  using Unregister = BOOL(WINAPI*)(HWND);
  using Query = BOOL(WINAPI*)(HANDLE, DWORD, int, LPSTR*, DWORD*);
  using Free = void(WINAPI*)(PVOID);
  Register registerNotification = nullptr;
  Unregister unregisterNotification = nullptr;
  Query querySession = nullptr;
  Free freeMemory = nullptr;
  TSessionFunctions() {
    // A copy that is already loaded is used first. The library is not freed here, so the pointers
    // stay valid for the life of the process.
    HMODULE library = GetModuleHandleW(L"wtsapi32.dll");
    if (!library) library = LoadLibraryW(L"wtsapi32.dll");
    if (!library) return;
    registerNotification = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(library, "WTSRegisterSessionNotification")));
    unregisterNotification = reinterpret_cast<Unregister>(
        reinterpret_cast<void*>(GetProcAddress(library, "WTSUnRegisterSessionNotification")));
    querySession = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(library, "WTSQuerySessionInformationA")));
    freeMemory = reinterpret_cast<Free>(reinterpret_cast<void*>(GetProcAddress(library, "WTSFreeMemory")));
  }
};

const TSessionFunctions& SessionFunctions() {
  static const TSessionFunctions functions;
  return functions;
}

}  // namespace

bool RegisterSessionNotification(HWND window, DWORD flags) {
  const auto call = SessionFunctions().registerNotification;
  // False both when the function is missing and when the system refuses.
  return call && call(window, flags);
}

bool UnregisterSessionNotification(HWND window) {
  const auto call = SessionFunctions().unregisterNotification;
  return call && call(window);
}

std::string GetTerminalClientName() {
  const TSessionFunctions& f = SessionFunctions();
  // Both are needed: without the second, the buffer handed out by the first could not be given
  // back.
  if (!f.querySession || !f.freeMemory) return {};
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return {};
  LPSTR buffer = nullptr;
  DWORD bytes = 0;
  constexpr int kClientName = 10;  // WTSClientName
  if (!f.querySession(nullptr, session, kClientName, &buffer, &bytes) || !buffer) return {};
  // The count includes the final zero, so 4 bytes for "PC1" give 3 characters, and 1 byte gives an
  // empty name. The text is copied before its buffer is freed.
  std::string name = bytes > 1 ? std::string(buffer, bytes - 1) : std::string();
  f.freeMemory(buffer);
  // The name ends at its first zero.
  if (const size_t zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
  return name;
}

}  // namespace qym
