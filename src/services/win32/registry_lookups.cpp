/*
 * Finds out from the registry whether other programs are there, which version they have and where
 * their files lie. Two small readers carry it: one fetches a text, the other only tells that a
 * value exists, and each closes its key before it returns. A failed read becomes empty text, a
 * version of 0 or a step to the next place to look.
 */
#include "services/win32/registry_lookups.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace qym {
namespace {

// A string value; empty when the key or value is missing.
std::u16string RegistryText(HKEY root, const wchar_t* key, const wchar_t* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  std::u16string text;
  // The first query only fetches the type and the size in bytes; a value that is not text gives
  // empty text. REG_EXPAND_SZ comes back with its %variables% unexpanded.
  if (RegQueryValueExW(h, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    // Registry texts need not be stored with a closing zero, so the buffer is one zeroed unit
    // longer than the data.
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(h, value, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf.data()), &size) == ERROR_SUCCESS)
      text.assign(reinterpret_cast<const char16_t*>(buf.c_str()));
  }
  RegCloseKey(h);
  return text;
}

bool ValueExists(HKEY root, const wchar_t* key, const wchar_t* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  const bool found = RegQueryValueExW(h, value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(h);
  return found;
}

bool FileExists(const std::u16string& name) {
  const DWORD attr = GetFileAttributesW(reinterpret_cast<const wchar_t*>(name.c_str()));
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The number after the program's prefix ("Word.Application.12" → 12).
int VersionAfter(const wchar_t* key, size_t prefixLength) {
  // A null value name reads the key's default value.
  const std::u16string text = RegistryText(HKEY_CLASSES_ROOT, key, nullptr);
  if (text.size() <= prefixLength) return 0;
  int value = 0;
  for (size_t i = prefixLength; i < text.size(); ++i) {
    // One non-digit makes the whole version 0. The test against 100000 comes before the
    // multiplication, so `value` never passes 1000009 and cannot overflow.
    if (text[i] < u'0' || text[i] > u'9' || value > 100000) return 0;
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}

}  // namespace

int GetWordVersion() { return VersionAfter(L"Word.Application\\CurVer", 17); }
bool IsWordVersionAtLeast(int version) { return GetWordVersion() >= version; }
int GetOutlookVersion() { return VersionAfter(L"Outlook.Application\\CurVer", 20); }
bool IsOutlookInstalled() { return GetOutlookVersion() > 0; }

std::u16string GetAutoHotkeyScriptPath() {
  wchar_t documents[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
    const std::u16string inDocuments = std::u16string(reinterpret_cast<const char16_t*>(documents)) + u"\\autohotkey.ahk";
    if (FileExists(inDocuments)) return inDocuments;
  }
  const std::u16string folder = RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\AutoHotkey", L"InstallDir");
  return folder.empty() ? std::u16string() : folder + u"\\autohotkey.ahk";
}

std::u16string GetDirectAccessDataPath() {
  constexpr wchar_t kKey[] = L"Software\\Nagarsoft\\Direct Access";
  // Existence decides, not content: an empty user value still hides the machine's.
  if (ValueExists(HKEY_CURRENT_USER, kKey, L"Data")) return RegistryText(HKEY_CURRENT_USER, kKey, L"Data");
  return RegistryText(HKEY_LOCAL_MACHINE, kKey, L"Data");
}

std::u16string GetGhostTyperRecentFiles(bool firstOnly) {
  constexpr wchar_t kKey[] = L"SOFTWARE\\GhostTyperXML\\MRU";
  std::u16string files;
  for (int i = 0;; ++i) {
    const std::wstring name = L"MRU" + std::to_wstring(i);
    // The first missing number ends the list, while an empty entry or a vanished file is only
    // skipped: MRU2 is still found when the file of MRU1 is gone.
    if (!ValueExists(HKEY_CURRENT_USER, kKey, name.c_str())) break;
    const std::u16string file = RegistryText(HKEY_CURRENT_USER, kKey, name.c_str());
    if (file.empty() || !FileExists(file)) continue;
    if (firstOnly) return file;
    files += file + u"|";
  }
  return files;
}

}  // namespace qym
