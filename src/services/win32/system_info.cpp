/*
 * Answers questions about the user, the network, files, drives and the Windows version, asking
 * anew on each call. The network answers come from a LAN manager object made for the one call;
 * those about groups and users first find the workgroup's domain controller. Versions are read
 * either from a file through the system's version functions or straight from a module's resource,
 * with the file as fallback. Most failures become a fixed text, an empty one or false, while the
 * two directory look-ups throw.
 */
#include "services/win32/system_info.h"

#include "base/file_paths.h"
#include "services/win32/process_info.h"
#include "services/windows_version.h"

#include <nb30.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

namespace qym {
namespace {

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
std::u16string U(const wchar_t* s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string(); }

// An empty result is the one sign of failure. The pointers VerQueryValueW returns lie inside this
// block, so callers must keep it alive while they use them.
std::vector<char> VersionData(const std::u16string& name) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(W(name), &handle);
  std::vector<char> data(size);
  if (!size || !GetFileVersionInfoW(W(name), 0, size, data.data())) data.clear();
  return data;
}

// The fourth part of the version, the low word of dwFileVersionLS, is left out: MS 0x00020005 with
// LS 0x00010007 gives "2.5.1".
std::u16string VersionText(const VS_FIXEDFILEINFO& info) {
  return Widen(std::to_string(HIWORD(info.dwFileVersionMS)) + "." + std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
               std::to_string(HIWORD(info.dwFileVersionLS)));
}

}  // namespace

std::string GetCurrentUserName() {
  char name[257] = {};
  DWORD size = 257;
  return GetUserNameA(name, &size) ? std::string(name) : std::string();
}

std::string GetLocalComputerName() {
  char name[17] = {};
  DWORD size = 17;
  return GetComputerNameA(name, &size) ? std::string(name) : std::string();
}

std::string GetWorkgroupName() { return TWin32LanManager().WorkgroupName().value; }

namespace {

// The domain controller of the workgroup, asked through `lan`.
std::string DomainControllerOf(TWin32LanManager& lan) {
  return lan.DomainControllerName(lan.WorkgroupName().value).value;
}

}  // namespace

std::string GetDomainControllerName() {
  TWin32LanManager lan;
  return DomainControllerOf(lan);
}

std::string GetCurrentUserGroups() {
  TWin32LanManager lan;
  return lan.UserGroups(DomainControllerOf(lan), GetCurrentUserName()).value;
}

std::string GetGroupList() {
  TWin32LanManager lan;
  return lan.GroupList(DomainControllerOf(lan)).value;
}

std::string GetUserList() {
  TWin32LanManager lan;
  return lan.UserList(DomainControllerOf(lan)).value;
}

std::string GetDomainList() { return TWin32LanManager().DomainList().value; }

std::string GetMacAddress(bool withDashes) {
  const std::string notFound = "mac not found";
  HMODULE api = LoadLibraryW(L"netapi32.dll");
  // Netbios is looked up at run time, so a system without the library or the function gives the
  // "not found" text instead of keeping the program from starting.
  auto netbios = api ? reinterpret_cast<decltype(::Netbios)*>(reinterpret_cast<void*>(GetProcAddress(api, "Netbios")))
                     : nullptr;
  if (!netbios) {
    if (api) FreeLibrary(api);
    return notFound;
  }
  std::string result = notFound;
  LANA_ENUM lanas{};
  NCB ncb{};
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
  ncb.ncb_length = sizeof lanas;
  if (netbios(&ncb) == NRC_GOODRET && lanas.length > 0) {
    // The control block is cleared before each command so that nothing of the last one stays in
    // it. The adapter has to be reset before NCBASTAT can query it; only the first enumerated
    // adapter is asked.
    ncb = NCB{};
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lanas.lana[0];
    if (netbios(&ncb) == NRC_GOODRET) {
      struct {
        ADAPTER_STATUS status;
        NAME_BUFFER names[30];
      } adapter{};
      ncb = NCB{};
      ncb.ncb_command = NCBASTAT;
      ncb.ncb_lana_num = lanas.lana[0];
      // Netbios names are padded with blanks to their full length; "*" asks for the local adapter
      // itself.
      std::memset(ncb.ncb_callname, ' ', NCBNAMSZ);
      ncb.ncb_callname[0] = '*';
      ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&adapter);
      ncb.ncb_length = sizeof adapter;
      if (netbios(&ncb) == NRC_GOODRET) {
        result.clear();
        for (int i = 0; i < 6; ++i) {
          char pair[4];
          std::snprintf(pair, sizeof pair, "%02X", adapter.status.adapter_address[i]);
          if (withDashes && i) result += '-';
          result += pair;
        }
      }
    }
  }
  FreeLibrary(api);
  return result;
}

std::string GetCurrentUserDN() {
  const TDirectoryLookup dn = TWin32DirectoryService().CurrentUserDN();
  // A service that is not available and gives no reason is reported with the system's text for an
  // unsupported call; a given reason goes out as it is. Without an error, even an empty value is
  // returned.
  if (!dn.available && dn.error.empty()) throw EDirectoryError(SystemErrorText(ERROR_CALL_NOT_IMPLEMENTED));
  if (!dn.error.empty()) throw EDirectoryError(dn.error);
  return WideStringToStringEx(dn.value, CP_ACP);
}

std::u16string GetLdapAttribute(const std::u16string& name, const std::u16string& dn) {
  const TDirectoryLookup value = TWin32DirectoryService().LdapAttribute(name, dn);
  if (!value.available && value.error.empty()) throw EDirectoryError(SystemErrorText(ERROR_CALL_NOT_IMPLEMENTED));
  if (!value.error.empty()) throw EDirectoryError(value.error);
  return value.value;
}

bool ReadFileFixedVersion(const std::u16string& name, VS_FIXEDFILEINFO& info) {
  const std::vector<char> data = VersionData(name);
  VS_FIXEDFILEINFO* found = nullptr;
  UINT len = 0;
  if (data.empty() || !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&found), &len) || !found ||
      len < sizeof *found)
    return false;
  // `found` points into `data`, which ends with this call, so the structure is copied out; on
  // failure `info` stays untouched.
  info = *found;
  return true;
}

std::u16string GetFileVersionText(const std::u16string& name) {
  VS_FIXEDFILEINFO info{};
  return ReadFileFixedVersion(name, info) ? VersionText(info) : u"0.0.0";
}

bool ReadModuleFixedVersion(HMODULE module, VS_FIXEDFILEINFO& info) {
  // VS_VERSIONINFO: its length, the value's length and type, the key
  // "VS_VERSION_INFO" with its end, then the fixed file information on a
  // four-byte boundary.
  constexpr wchar_t kKey[] = L"VS_VERSION_INFO";
  // 6 bytes for the three WORDs and 32 for the key with its end, rounded up to a multiple of 4: (6
  // + 32 + 3) & ~3 = 40.
  constexpr size_t kFixedAt = (6 + sizeof kKey + 3) & ~size_t(3);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  if (!found) return false;
  const DWORD size = SizeofResource(module, found);
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  // The size is checked before any byte is read: 40 + 52 = 92 bytes are the least that is
  // accepted.
  if (!data || size < kFixedAt + sizeof info) return false;
  WORD valueLength = 0;
  std::memcpy(&valueLength, data + 2, sizeof valueLength);
  VS_FIXEDFILEINFO read{};
  std::memcpy(&read, data + kFixedAt, sizeof read);
  // Up to here the layout was only assumed; length, key and signature must all confirm it before
  // `info` is written.
  if (valueLength < sizeof read || std::memcmp(data + 6, kKey, sizeof kKey) != 0 || read.dwSignature != 0xFEEF04BD)
    return false;
  info = read;
  return true;
}

std::u16string GetModuleVersionText(HMODULE module) {
  VS_FIXEDFILEINFO info{};
  if (ReadModuleFixedVersion(module, info)) return VersionText(info);
  // A version resource by another name is read the system's way.
  wchar_t file[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, file, MAX_PATH);
  // A return of MAX_PATH means the path was cut off, so it is not used and the answer is "0.0.0".
  return n && n < MAX_PATH ? GetFileVersionText(U(file)) : u"0.0.0";
}

std::u16string GetFileDescription(const std::u16string& name) {
  const std::vector<char> data = VersionData(name);
  if (data.empty()) return {};
  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &len) ||
      len < sizeof(Translation))
    return {};
  wchar_t key[64];
  // The texts are filed under a key made of language and code page: 0x0409 with 0x04B0 gives
  // "\StringFileInfo\040904B0\FileDescription". Other listed languages are not tried.
  swprintf(key, 64, L"\\StringFileInfo\\%04X%04X\\FileDescription", translations[0].language,
           translations[0].codePage);
  wchar_t* text = nullptr;
  if (!VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &len) || !text) return {};
  std::u16string description = U(text);
  if (description.size() > 64) description.resize(64);
  return description;
}

std::u16string ExpandLongPath(const std::u16string& path) {
  // Without a buffer the call returns the size including the closing zero, with one the length
  // without it. So `got >= n` means the long form has grown in between, and the path goes back
  // unchanged.
  const DWORD n = GetLongPathNameW(W(path), nullptr, 0);
  if (!n) return path;
  std::wstring buf(n, L'\0');
  const DWORD got = GetLongPathNameW(W(path), buf.data(), n);
  if (!got || got >= n) return path;
  buf.resize(got);
  return std::u16string(buf.begin(), buf.end());
}

void DeleteFolderTree(const std::u16string& path) {
  std::u16string target = path;
  if (!target.empty() && target.back() == u'\\') target.pop_back();
  if (target.empty()) return;
  std::wstring from(target.begin(), target.end());
  from.append(2, L'\0');  // a list of one name, ended by two zeros
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // Leaving out FOF_ALLOWUNDO is what keeps the files from the recycle bin; the flags given
  // suppress progress, questions and error boxes.
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;  // 0x414
  SHFileOperationW(&op);
}

bool IsOnDriveOf(const std::u16string& path, const std::u16string& file) {
  const std::u16string a = WideExtractFileDrive(path), b = WideExtractFileDrive(file);
  // An ordinal comparison that ignores case, so "c:" equals "C:" whatever the user's locale.
  return CompareStringOrdinal(W(a), static_cast<int>(a.size()), W(b), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsOnProgramDrive(const std::u16string& path) {
  wchar_t program[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
  return IsOnDriveOf(path, std::u16string(reinterpret_cast<const char16_t*>(program), n));
}

bool IsNonLocalPath(const std::u16string& path) {
  // Network paths such as "\\server\share" and relative ones, "C:name" included, end here as
  // non-local.
  if (path.size() < 3 || path[1] != u':' || path[2] != u'\\') return true;
  const wchar_t letter = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(path[0])));
  if (letter < L'A' || letter > L'Z') return true;
  // Bit 0 stands for A, so D is bit 3. A letter without a drive must return before GetDriveTypeW,
  // whose answer for it would fall under `default` and give true.
  if (!(GetLogicalDrives() & (1u << (letter - L'A')))) return false;
  const wchar_t root[] = {letter, L':', L'\\', 0};
  switch (GetDriveTypeW(root)) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_CDROM:
      return false;
    default:
      return true;
  }
}

std::u16string GetDriveSerialText(char16_t letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  DWORD serial = 0;
  if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
  uint64_t value = serial;
  // A drive without a serial number (some cards and network drives) is
  // told by its size.
  if (!serial) value = GetDriveSizeMB(std::u16string{letter, u':', u'\\'});
  char text[24];
  // The low 32 bits as eight digits with leading zeros: a size of 500000 MB gives "0007A120".
  std::snprintf(text, sizeof text, "%8.8llX", static_cast<unsigned long long>(value & 0xFFFFFFFFu));
  return Widen(text);
}

std::string GetWindowsVersionText() {
  // The version the system really runs: GetVersionEx reports Windows 8 to
  // every program without a manifest that names the later systems.
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!rtlGetVersion || rtlGetVersion(&v) != 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v))) return "Unknown";
#pragma GCC diagnostic pop
  }
  DWORD build = v.dwBuildNumber;
  // On the Windows 9x line the high word of the build number repeats the major and minor version,
  // so only the low word is kept.
  if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) build &= 0xFFFF;
  const std::string name = WindowsVersionName(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, build,
                                              v.wProductType == VER_NT_WORKSTATION || v.wProductType == 0);
  if (v.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS && v.dwPlatformId != VER_PLATFORM_WIN32_NT) return name;
  const std::string servicePack = WideStringToStringEx(U(v.szCSDVersion), CP_ACP);
  char text[256];
  if (!servicePack.empty())
    std::snprintf(text, sizeof text, "%s (Build %lu: %s)", name.c_str(), static_cast<unsigned long>(build),
                  servicePack.c_str());
  else
    std::snprintf(text, sizeof text, "%s (Build %lu)", name.c_str(), static_cast<unsigned long>(build));
  return text;
}

bool PointInControl(HWND control, POINT point, bool onlyDisabled) {
  if (!control || (onlyDisabled && IsWindowEnabled(control))) return false;
  RECT bounds;
  if (!GetWindowRect(control, &bounds)) return false;
  // GetWindowRect answers in screen coordinates while `point` is in the parent's, so the
  // rectangle's corners are mapped as two points. PtInRect leaves out the right and bottom edges.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return PtInRect(&bounds, point) != FALSE;
}

}  // namespace qym
