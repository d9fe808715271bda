// The lock and the condition of threads that hand each other work many
// times a second: a phrase file's extraction, tag scan and reading, the
// spare threads that take the start's jobs, the log, a save's deflating
// threads. Used as std::mutex and
// std::condition_variable are (with std::lock_guard and std::unique_lock).
//
// On Windows they are the system's slim lock and condition variable, which
// wait and wake within the process. Those of the C++ library there wait on
// kernel objects: every wait and every wake that finds a sleeper is a system
// call of its own, and under Wine a round trip to its server, which the
// start's other threads wait on meanwhile. Elsewhere they are the C++
// library's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

namespace qym {

class TCondition;

class TLock {
 public:
  TLock();
  ~TLock();
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  friend class TCondition;
  static constexpr size_t kBytes = 64;
  alignas(16) unsigned char state_[kBytes];
};

class TCondition {
 public:
  TCondition();
  ~TCondition();
  TCondition(const TCondition&) = delete;
  TCondition& operator=(const TCondition&) = delete;

  void notify_one();
  void notify_all();

  // Waits until woken (or woken without cause, as any condition may be).
  void wait(std::unique_lock<TLock>& lock);
  template <class Ready>
  void wait(std::unique_lock<TLock>& lock, Ready ready) {
    while (!ready()) wait(lock);
  }
  // As `wait`, for at most `most`; answers `ready()` at the end.
  template <class Rep, class Period, class Ready>
  bool wait_for(std::unique_lock<TLock>& lock, std::chrono::duration<Rep, Period> most, Ready ready) {
    return wait_until(lock, std::chrono::steady_clock::now() + most, ready);
  }
  template <class Duration, class Ready>
  bool wait_until(std::unique_lock<TLock>& lock, std::chrono::time_point<std::chrono::steady_clock, Duration> until,
                  Ready ready) {
    while (!ready()) {
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= left.zero()) return ready();
      WaitAtMost(lock, std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    return true;
  }

 private:
  // Waits until woken or `most` has passed.
  void WaitAtMost(std::unique_lock<TLock>& lock, std::chrono::milliseconds most);

  static constexpr size_t kBytes = 64;
  alignas(16) unsigned char state_[kBytes];
};

}  // namespace qym
