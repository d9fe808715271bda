// Freed memory stays with the benchmark process, so neither side of a
// comparison pays for fresh pages from the system on every run. Every
// benchmark that builds or parses large documents includes this.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qym::bench {

inline const bool kWarmHeap = [] {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  return true;
}();

}  // namespace qym::bench
