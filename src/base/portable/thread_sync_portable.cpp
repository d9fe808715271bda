/*
 * Keeps a standard mutex or condition variable inside the raw bytes of `state_`. The constructors
 * build it there, the destructors end it by hand, and the calls between reach it through `Held`. A
 * wait borrows the mutex inside the caller's lock, which must be held.
 */
#include "base/thread_sync.h"

#include <condition_variable>
#include <new>

namespace qym {
namespace {

template <class T>
T& Held(unsigned char* state) {
  return *std::launder(reinterpret_cast<T*>(state));
}

}  // namespace

TLock::TLock() {
  // A library whose types outgrow the bytes stops the build here.
  static_assert(sizeof(std::mutex) <= kBytes && alignof(std::mutex) <= 16);
  new (state_) std::mutex;
}
TLock::~TLock() { Held<std::mutex>(state_).~mutex(); }
void TLock::lock() { Held<std::mutex>(state_).lock(); }
bool TLock::try_lock() { return Held<std::mutex>(state_).try_lock(); }
void TLock::unlock() { Held<std::mutex>(state_).unlock(); }

TCondition::TCondition() {
  static_assert(sizeof(std::condition_variable) <= kBytes && alignof(std::condition_variable) <= 16);
  new (state_) std::condition_variable;
}
TCondition::~TCondition() { Held<std::condition_variable>(state_).~condition_variable(); }
void TCondition::notify_one() { Held<std::condition_variable>(state_).notify_one(); }
void TCondition::notify_all() { Held<std::condition_variable>(state_).notify_all(); }

void TCondition::wait(std::unique_lock<TLock>& lock) {
  // The library's condition waits on the library's mutex the lock holds.
  std::unique_lock inner(Held<std::mutex>(lock.mutex()->state_), std::adopt_lock);
  Held<std::condition_variable>(state_).wait(inner);
  // The mutex is locked again and still belongs to `lock`; without release, `inner` would unlock
  // it.
  inner.release();
}

// Does not tell a notification from a time-out, so the caller checks its condition again.
void TCondition::WaitAtMost(std::unique_lock<TLock>& lock, std::chrono::milliseconds most) {
  std::unique_lock inner(Held<std::mutex>(lock.mutex()->state_), std::adopt_lock);
  Held<std::condition_variable>(state_).wait_for(inner, most);
  inner.release();
}

}  // namespace qym
