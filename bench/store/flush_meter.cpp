/*
 * Times each intercepted fsync around the real call and adds it to two process-wide atomics, which
 * Flushes reads.
 */
#include "store/flush_meter.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>

namespace qym::bench {
namespace {

std::atomic<long long> calls{0};
std::atomic<long long> nanoseconds{0};

}  // namespace

FlushTotals Flushes() {
  return {calls.load(), double(nanoseconds.load()) / 1e9};
}

}  // namespace qym::bench

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  // RTLD_NEXT skips this definition; a plain lookup could find it again and recurse.
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  const auto start = std::chrono::steady_clock::now();
  const int result = real(fd);
  const auto spent = std::chrono::steady_clock::now() - start;
  // Failed flushes count too: result is not looked at.
  qym::bench::nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
  ++qym::bench::calls;
  return result;
}
