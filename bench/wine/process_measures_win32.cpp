/*
 * Reads the calling process's own CPU time and page-fault count from Windows; both are running
 * totals since the process started.
 */
#include "store/process_measures.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>

namespace qym::bench {

double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  // FILETIME counts units of 100 ns, so 10,000 make a millisecond: 150,000 ticks give 15 ms.
  return double(ticks(kernel) + ticks(user)) / 1e4;
}

long ProcessPageFaults() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  // Wine answers 0 always: not counted.
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) || counters.PageFaultCount == 0)
    return -1;
  return long(counters.PageFaultCount);
}

}  // namespace qym::bench
