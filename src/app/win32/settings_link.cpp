/*
 * Collects from Windows the values that the settings code works with and turns them into the
 * program's own types. The three functions share no state here and need no order among themselves.
 * Where a query fails, they leave a field at its default or return a fixed fallback instead of
 * reporting an error.
 */
#include "app/win32/settings_link.h"

#include <windows.h>

#include "app/win32/program_folders.h"
#include "base/text_convert.h"
#include "controls/unicode/uni_forms.h"
#include "services/process_folders.h"
#include "services/translator.h"
#include "services/win32/system_info.h"

namespace qym {

TSettingsEnvironment ProgramSettingsEnvironment() {
  TSettingsEnvironment env;
  env.commonDir = CommonDataDir();
  env.userDir = UserDataDir();
  const TProgramFolders& folders = ProgramFolders();
  env.programDir = FromW(folders.programDir);
  // An empty path has no first character to read, so the drive key then keeps its default. The
  // lambda holds its own copy of the letter and so does not depend on this function's locals when
  // it runs.
  if (!folders.programFile.empty()) {
    const char16_t drive = char16_t(folders.programFile[0]);
    env.driveKey = TDriveKey([drive] { return Narrow(GetDriveSerialText(drive)); });
  }
  env.codePage = GetACP();
  env.now = Now();
  return env;
}

int AutomaticLanguageIndex() {
  char buf[16] = {};
  // The Windows primary language id of English, kept when the query or the parsing below fails.
  int primary = 9;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTLANGUAGE, buf, sizeof buf) > 0) {
    // Four hexadecimal digits; the last two are the primary language.
    const std::string digits(buf);
    char* end = nullptr;
    // "0407" gives "07" and so 7; "0c0a" gives 10. Too short a string leaves `end` null, which the
    // next line tests before reading through it.
    const long value = digits.size() >= 2 ? std::strtol(digits.substr(digits.size() - 2).c_str(), &end, 16) : -1;
    if (end && *end == '\0' && value >= 0) primary = int(value);
  }
  const int index = Translator().IndexOfLanguageId(primary);
  return index < 0 ? 0 : index;
}

std::pair<std::u16string, int> SystemProxy() {
  // Only a proxy the user switched on counts.
  DWORD enabled = 0;
  DWORD enabledSize = sizeof enabled;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                   L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &enabledSize) != ERROR_SUCCESS ||
      enabled == 0)
    return {u"", -1};
  wchar_t buf[1024] = {};
  // The size is in bytes, 2048 here, not in characters. A longer value makes the call fail and
  // counts as no proxy.
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                   L"ProxyServer", RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
    return {u"", -1};
  return ParseSystemProxy(FromW(buf));
}

}  // namespace qym
