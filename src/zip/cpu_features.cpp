/*
 * Answers from a cached cpuid probe combined with a process-wide switch. The switch is read on
 * every query, so a change affects the next answer without a new probe. Off x86 all the features
 * stay false.
 */
#include "zip/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QYM_ZIP_X86 1
#endif

namespace qym::zip {
namespace {

// Relaxed access is enough, as the flag publishes no other data.
std::atomic<bool> portableForced{false};

CpuFeatures Probe() {
  CpuFeatures f;
#ifdef QYM_ZIP_X86
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  const bool ssse3 = (c >> 9) & 1;
  const bool sse41 = (c >> 19) & 1;
  f.aes = ((c >> 25) & 1) && ((d >> 26) & 1);  // AES-NI and SSE2
  f.clmul = ((c >> 1) & 1) && sse41;          // PCLMULQDQ
  // Leaf 7 is read only if the processor reports it. That read overwrites c, so the SSSE3 and
  // SSE4.1 bits are extracted beforehand.
  unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    f.sha = ((b >> 29) & 1) && ssse3 && sse41;
  }
#endif
  return f;
}

}  // namespace

const CpuFeatures& DetectedCpuFeatures() {
  // Initialised on the first call, even when several threads arrive together.
  static const CpuFeatures features = Probe();
  return features;
}

bool UseAesInstructions() {
  return DetectedCpuFeatures().aes && !portableForced.load(std::memory_order_relaxed);
}

bool UseShaInstructions() {
  return DetectedCpuFeatures().sha && !portableForced.load(std::memory_order_relaxed);
}

bool UseClmulInstructions() {
  return DetectedCpuFeatures().clmul && !portableForced.load(std::memory_order_relaxed);
}

namespace detail {
void ForcePortableCrypto(bool on) { portableForced.store(on, std::memory_order_relaxed); }
bool PortableCryptoForced() { return portableForced.load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace qym::zip
