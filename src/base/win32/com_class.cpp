/*
 * Answers questions about a COM class from its registration. The installed test needs a program
 * id, then a server path under the machine-wide CLSID key, and last the server file itself; the
 * first step that fails gives false.
 */
#include "base/win32/com_class.h"

#include <objbase.h>

#include <string>

#include "base/file_system.h"
#include "base/wide_case.h"

namespace qym {
namespace {

// Reads the unnamed value of `subKey`. The size is in bytes and leaves out the last unit of the
// zeroed buffer, so the text is terminated whatever is stored.
std::u16string DefaultValue(HKEY key, const wchar_t* subKey) {
  wchar_t value[MAX_PATH + 1] = {};
  LONG size = sizeof(value) - sizeof(wchar_t);
  if (RegQueryValueW(key, subKey, value, &size) != ERROR_SUCCESS) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(value));
}

}  // namespace

std::u16string ProgIdOfClass(REFCLSID classId) {
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(classId, &progId)) || !progId) return {};
  std::u16string id(reinterpret_cast<const char16_t*>(progId));
  // The system allocated the string, so it is copied first and then released with the COM
  // allocator.
  CoTaskMemFree(progId);
  return WideLowerCase(id);
}

bool IsCOMClassInstalled(REFCLSID classId) {
  LPOLESTR progId = nullptr;
  if (FAILED(ProgIDFromCLSID(classId, &progId))) return false;
  CoTaskMemFree(progId);
  // A GUID in braces takes 38 characters and a terminator, which fits in 40.
  wchar_t guid[40] = {};
  if (StringFromGUID2(classId, guid, 40) == 0) return false;
  const std::wstring keyName = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + guid;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::u16string server = DefaultValue(key, L"InProcServer32");
  if (server.empty()) server = DefaultValue(key, L"InProcServer");
  RegCloseKey(key);
  return !server.empty() && WideFileExists(server);
}

}  // namespace qym
