// The system timer's resolution, which sets how finely the process's short
// waits (a Sleep of 1 ms, a timed wait) keep to their time: with the
// default steps of some 15 ms a wait of 1 ms lasts a whole step. It is
// asked for through the system's core library, mapped in every process,
// rather than the multimedia library, which the program then needs only
// for sounds.
#pragma once

namespace qym {

// Asks for steps of `ms` milliseconds (`set`), or gives such a request back.
// Requests of the process add up: the finest one asked for holds until it
// is given back.
void SetTimerResolution(unsigned ms, bool set);

// Steps of `ms` milliseconds for as long as it lives.
class TTimerPeriod {
 public:
  explicit TTimerPeriod(unsigned ms) : ms_(ms) { SetTimerResolution(ms_, true); }
  ~TTimerPeriod() { SetTimerResolution(ms_, false); }
  TTimerPeriod(const TTimerPeriod&) = delete;
  TTimerPeriod& operator=(const TTimerPeriod&) = delete;

 private:
  unsigned ms_;
};

}  // namespace qym
