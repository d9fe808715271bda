// The memory the test process holds (Linux): what is resident now and the
// peak since `ResetResidentPeak`, so that a test can tell how much one
// piece of work took at its height, apart from what the process held
// before.
#pragma once

#include <cstdio>

namespace qym::testing_support {

// In MB; -1 each where the system does not tell.
struct TResidentMemory {
  long Now = -1;
  long Peak = -1;
};

inline TResidentMemory ResidentMemory() {
  TResidentMemory memory;
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return memory;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    long kb = 0;
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) memory.Now = kb / 1024;
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) memory.Peak = kb / 1024;
  }
  std::fclose(status);
  return memory;
}

// The peak starts again from what is resident now; false where the system
// does not allow it (the test then cannot measure).
inline bool ResetResidentPeak() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return false;
  const bool written = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && written;
}

// What a piece of work took at its height above what the process held
// before it, in MB; -1 when it cannot be told.
template <class Work>
long PeakAbove(Work work) {
  if (!ResetResidentPeak()) return -1;
  const long before = ResidentMemory().Now;
  work();
  const long peak = ResidentMemory().Peak;
  return before < 0 || peak < 0 ? -1 : peak - before;
}

}  // namespace qym::testing_support
