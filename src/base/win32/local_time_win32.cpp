// The local wall clock from the system's time zone. The C library's
// `localtime_s` reads the time zone afresh on its first call, which under
// Wine takes some 5 ms at the program's start; the system keeps it read.
#include <windows.h>

#include <cstdint>

#include "base/date_time.h"

namespace qym {

bool LocalTimeOf(std::time_t t, std::tm& tm) {
  if (t < 0) return false;
  const uint64_t ticks = (uint64_t(t) + 11644473600ull) * 10000000ull;
  const FILETIME instant{DWORD(ticks), DWORD(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&instant, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = local.wYear;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = local.wMonth - 1;
  tm.tm_mday = local.wDay;
  tm.tm_hour = local.wHour;
  tm.tm_min = local.wMinute;
  tm.tm_sec = local.wSecond;
  tm.tm_wday = local.wDayOfWeek;
  tm.tm_yday = kDaysBefore[tm.tm_mon] + local.wDay - 1 + (leap && local.wMonth > 2 ? 1 : 0);
  // Daylight time when the wall clock stands further from UTC than the
  // zone's standard offset.
  TIME_ZONE_INFORMATION zone{};
  if (GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID) {
    FILETIME localTicks{};
    SystemTimeToFileTime(&local, &localTicks);
    const int64_t offsetMinutes =
        ((int64_t(localTicks.dwHighDateTime) << 32 | localTicks.dwLowDateTime) - int64_t(ticks)) / 600000000;
    tm.tm_isdst = offsetMinutes != -int64_t(zone.Bias + zone.StandardBias) ? 1 : 0;
  }
  return true;
}

}  // namespace qym
