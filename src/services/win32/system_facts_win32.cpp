// The system side of the number texts and file facts on Windows: the
// user's decimal separator and a file's times.
#include <windows.h>

#include "services/file_facts.h"
#include "services/number_text.h"

namespace qym {

char16_t CurrentDecimalSeparator() {
  wchar_t sep[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) > 1) return static_cast<char16_t>(sep[0]);
  return u'.';
}

bool FileTimeOf(const std::u16string& name, int kind, int64_t& unixSeconds) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(reinterpret_cast<const wchar_t*>(name.c_str()), GetFileExInfoStandard, &data))
    return false;
  const FILETIME& ft = kind == 0 ? data.ftCreationTime : data.ftLastWriteTime;
  const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  unixSeconds = ticks / 10000000 - 11644473600LL;
  return true;
}

}  // namespace qym
