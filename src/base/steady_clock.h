// Milliseconds of the steady clock, for time-outs and intervals.
#pragma once

#include <chrono>
#include <cstdint>

namespace qym {

inline uint64_t SteadyMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace qym
