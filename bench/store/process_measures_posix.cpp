/*
 * Asks the kernel for the calling process's running totals since its start.
 */
#include "store/process_measures.h"

#include <sys/resource.h>
#include <time.h>

namespace qym::bench {

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // 2 s and 500,000 ns give 2000.5.
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long ProcessPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Faults served without I/O plus those that needed it.
  return usage.ru_minflt + usage.ru_majflt;
}

}  // namespace qym::bench
