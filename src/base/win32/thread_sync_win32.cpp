/*
 * Implements the portable lock and condition on the system's slim lock and condition variable,
 * which live inside the objects' own state_ bytes.
 */
#include "base/thread_sync.h"

#include <windows.h>

namespace qym {
namespace {

SRWLOCK* Slim(unsigned char* state) { return reinterpret_cast<SRWLOCK*>(state); }
CONDITION_VARIABLE* Variable(unsigned char* state) { return reinterpret_cast<CONDITION_VARIABLE*>(state); }

}  // namespace

TLock::TLock() {
  // The header's byte buffer must hold the system's structure, or the build stops here.
  static_assert(sizeof(SRWLOCK) <= kBytes);
  InitializeSRWLock(Slim(state_));
}
// A slim lock holds nothing to let go.
TLock::~TLock() = default;
void TLock::lock() { AcquireSRWLockExclusive(Slim(state_)); }
bool TLock::try_lock() { return TryAcquireSRWLockExclusive(Slim(state_)) != 0; }
void TLock::unlock() { ReleaseSRWLockExclusive(Slim(state_)); }

TCondition::TCondition() {
  static_assert(sizeof(CONDITION_VARIABLE) <= kBytes);
  InitializeConditionVariable(Variable(state_));
}
TCondition::~TCondition() = default;
void TCondition::notify_one() { WakeConditionVariable(Variable(state_)); }
void TCondition::notify_all() { WakeAllConditionVariable(Variable(state_)); }

// Releases the lock while asleep and holds it again on return. Wakes can be spurious, so callers
// must recheck their condition.
void TCondition::wait(std::unique_lock<TLock>& lock) {
  SleepConditionVariableSRW(Variable(state_), Slim(lock.mutex()->state_), INFINITE, 0);
}

// Returns nothing, so a timeout looks like a wake. A count of -5 waits 0 ms, and 5000000000 is cut
// to 4294967294.
void TCondition::WaitAtMost(std::unique_lock<TLock>& lock, std::chrono::milliseconds most) {
  // INFINITE is one above the longest finite wait.
  const auto ms = most.count() <= 0 ? 0 : most.count() >= INFINITE ? INFINITE - 1 : DWORD(most.count());
  SleepConditionVariableSRW(Variable(state_), Slim(lock.mutex()->state_), ms, 0);
}

}  // namespace qym
