// The disk's flushes of a save, measured apart: the benchmark executable
// puts its own fsync in front of the C library's (every fsync of the
// program's code linked into it comes here), counts the calls and adds up
// their time. A save's time less its flush time is its own work.
#pragma once

namespace qym::bench {

struct FlushTotals {
  long long calls = 0;
  double seconds = 0;
};

// The flushes since the program started.
FlushTotals Flushes();

}  // namespace qym::bench
