/*
 * Lets worker threads run calls on the user-interface thread and ends a file's worker without the
 * two waiting for each other. A worker blocks in Synchronize on a record on its own stack, while
 * CheckSynchronize takes records off the queue, runs them unlocked and marks them done. Stop cuts
 * the work's pointer to its file first, then keeps serving that queue until the thread reports its
 * end or the bound passes. Queue, flags and main thread id share one mutex, with one condition for
 * new calls and one for finished ones.
 */
#include "store/file_threads.h"

#include <chrono>

#include "store/store_environment.h"

namespace qym {

// ------------------------------------------------------------ synchronizer

TSynchronizer& Synchronizer() {
  static TSynchronizer synchronizer;
  return synchronizer;
}

void TSynchronizer::SetMainThread(std::thread::id id) {
  std::lock_guard lock(mutex_);
  mainThread_ = id;
  mainThreadSet_ = true;
}

void TSynchronizer::SetWakeMainThread(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

bool TSynchronizer::OnMainThread() {
  std::lock_guard lock(mutex_);
  return mainThreadSet_ && mainThread_ == std::this_thread::get_id();
}

void TSynchronizer::Synchronize(const std::function<void()>& call) {
  if (OnMainThread()) {
    call();
    return;
  }
  // The queue holds only a pointer to this record on the worker's stack, so the function must not
  // return before `done` is set.
  TPending pending{&call, false, nullptr};
  std::function<void()> wake;
  {
    std::unique_lock lock(mutex_);
    pending_.push_back(&pending);
    wake = wake_;
  }
  queued_.notify_all();
  // Called on a copy and without the lock, so the wake function may itself use the synchronizer.
  if (wake) wake();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return pending.done; });
  if (pending.error) std::rethrow_exception(pending.error);
}

bool TSynchronizer::CheckSynchronize() {
  bool ran = false;
  for (;;) {
    TPending* next = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (!mainThreadSet_) {
        mainThread_ = std::this_thread::get_id();
        mainThreadSet_ = true;
      }
      if (pending_.empty()) return ran;
      next = pending_.front();
      pending_.pop_front();
    }
    try {
      (*next->call)();
    } catch (...) {
      next->error = std::current_exception();
    }
    {
      // Once `done` is set and the lock is free the worker may return and its record is gone, so
      // `next` is not touched after this block.
      std::lock_guard lock(mutex_);
      next->done = true;
    }
    finished_.notify_all();
    ran = true;
  }
}

void TSynchronizer::WaitForCalls(unsigned ms) {
  std::unique_lock lock(mutex_);
  queued_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !pending_.empty() || poked_; });
  poked_ = false;
}

void TSynchronizer::Poke() {
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  queued_.notify_all();
}

// ----------------------------------------------------------------- event

void TManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void TManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool TManualResetEvent::WaitFor(unsigned ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return set_; });
}

// ------------------------------------------------------------ file thread

bool TFileWork::SynchronizeWithFile(const std::function<void(TCustomQymFile&)>& call) {
  bool ran = false;
  Synchronizer().Synchronize([&] {
    if (TCustomQymFile* file = file_) {
      call(*file);
      ran = true;
    }
  });
  return ran;
}

TFileThread::TFileThread(TCustomQymFile& file, std::shared_ptr<TFileWork> work)
    : work_(std::move(work)), state_(std::make_shared<TState>()) {
  work_->file_ = &file;
  // The thread holds shares of the work and the state and never captures `this`, so it can go on
  // after a detach.
  thread_ = std::thread([work = work_, state = state_] {
    try {
      work->Execute();
    } catch (...) {
      // A thread's failure ends the thread; it reports through its own
      // handed-over calls.
    }
    state->done = true;
    Synchronizer().Poke();
  });
}

TFileThread::~TFileThread() {
  // With a bound of 0, Stop serves the queue once and detaches a thread that is not done by then.
  Stop(StoreValues().WaitThreadsTerminate ? StoreEnvironment().ThreadJoinBound : 0);
}

bool TFileThread::Stop(unsigned boundMs) {
  if (!thread_.joinable()) return true;
  work_->file_ = nullptr;
  work_->terminated_ = true;
  work_->WakeUp();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    Synchronizer().CheckSynchronize();
    if (state_->done) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      // The thread no longer reaches the file and owns what it uses; it
      // ends on its own.
      thread_.detach();
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Waits in slices of 1 to 10 ms: with 250 ms left it waits 10, with less than 1 ms left it
    // waits 1.
    Synchronizer().WaitForCalls(unsigned(left > 10 ? 10 : (left < 1 ? 1 : left)));
  }
  thread_.join();
  return true;
}

}  // namespace qym
