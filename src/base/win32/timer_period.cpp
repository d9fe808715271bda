#include "base/win32/timer_period.h"

#include <windows.h>

extern "C" LONG NTAPI NtSetTimerResolution(ULONG desiredResolution, BOOLEAN setResolution, ULONG* currentResolution);

namespace qym {

void SetTimerResolution(unsigned ms, bool set) {
  // The system's units are 100 ns.
  ULONG current = 0;
  NtSetTimerResolution(ULONG(ms) * 10000, set ? TRUE : FALSE, &current);
}

}  // namespace qym
