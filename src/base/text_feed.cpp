/*
 * Passes a document's bytes from one producer to its readers through a buffer that is never
 * reallocated. The producer writes beyond the published size, then Publish stores the new size,
 * and readers look only at bytes below it. Sizes and flags are atomics; the mutex covers sleeping,
 * waking and the stored error. A destroyed feed gives its buffer to ReleaseLater, which frees
 * small blocks at once and queues large ones for a background thread.
 */
#include "base/text_feed.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace qym {

namespace {

// The thread that lets large blocks go, made at the first one and kept for
// the rest of the process (never destroyed: a block handed over as the
// process ends goes with the process).
class TLateRelease {
 public:
  static TLateRelease& Instance() {
    static TLateRelease* const release = new TLateRelease;
    return *release;
  }

  void Release(TReleasedBlock block) {
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        // Set before the attempt, so a failed thread start is not repeated; running_ then stays
        // false and callers free their own blocks.
        started_ = true;
        try {
          std::thread([this] { Run(); }).detach();
          running_ = true;
        } catch (...) {
        }
      }
      if (running_) {
        blocks_.push_back(std::move(block));
        ++handed_;
        changed_.notify_all();
        return;
      }
    }
    block.reset();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    // Blocks handed over after this point do not lengthen the wait.
    const uint64_t handed = handed_;
    changed_.wait(lock, [&] { return !running_ || released_ >= handed; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !blocks_.empty(); });
      std::vector<TReleasedBlock> blocks;
      blocks.swap(blocks_);
      // Freeing happens with the lock open, so Release and Wait are not held up by it.
      lock.unlock();
      blocks.clear();
      lock.lock();
      // Blocks queued during the freeing are still alive: with 5 handed over and 2 of them queued
      // meanwhile, 3 are released.
      released_ = handed_ - blocks_.size();
      changed_.notify_all();
    }
  }

  TLock mutex_;
  TCondition changed_;
  std::vector<TReleasedBlock> blocks_;
  uint64_t handed_ = 0, released_ = 0;
  bool started_ = false, running_ = false;
};

}  // namespace

void ReleaseLater(TReleasedBlock block, size_t size) {
  if (!block) return;
  if (size < kReleaseLaterBytes) {
    block.reset();
    return;
  }
  TLateRelease::Instance().Release(std::move(block));
}

void WaitForLateReleases() { TLateRelease::Instance().Wait(); }

TTextFeed::TTextFeed(size_t capacity)
    : own_(std::make_unique_for_overwrite<char[]>(capacity ? capacity : 1)), capacity_(capacity) {
  data_ = own_.get();
}

// The const_cast is never written through: done_ starts true, so Room is empty and Commit refuses.
// own_ stays null, which makes the destructor's ReleaseLater return early.
TTextFeed::TTextFeed(std::string_view complete)
    : data_(const_cast<char*>(complete.data())), capacity_(complete.size()), size_(complete.size()), done_(true) {}

TTextFeed::~TTextFeed() {
  ReleaseLater(TReleasedBlock(own_.release(), [](char* block) { delete[] block; }), capacity_);
}

bool TTextFeed::Append(const void* data, size_t count) {
  const std::span<char> room = Room();
  if (count > room.size()) return false;
  if (count != 0) std::memcpy(room.data(), data, count);
  return Commit(count);
}

std::span<char> TTextFeed::Room() {
  if (cancelled_.load(std::memory_order_acquire) || done_.load(std::memory_order_relaxed)) return {};
  // Relaxed is enough, as only the producer changes size_.
  const size_t size = size_.load(std::memory_order_relaxed);
  return {data_ + size, capacity_ - size};
}

bool TTextFeed::Commit(size_t count) {
  if (cancelled_.load(std::memory_order_acquire) || done_.load(std::memory_order_relaxed)) return false;
  const size_t size = size_.load(std::memory_order_relaxed);
  // Compared by subtraction because size never exceeds capacity_, while size + count could wrap.
  if (count > capacity_ - size) return false;
  if (count != 0) Publish(size + count);
  return true;
}

void TTextFeed::Publish(size_t size) {
  // Readers that found nothing new sleep; only then is the lock worth it.
  // Both sides order their two steps fully, so a reader that goes to
  // sleep either sees the new size or is seen waiting.
  size_.store(size, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) > 0) {
    // A sleeping reader held this lock from its last check until it slept, so the wake cannot fall
    // between the two.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
}

void TTextFeed::Finish(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  // The first call wins; a later error is dropped.
  if (done_.load(std::memory_order_relaxed)) return;
  error_ = std::move(error);
  done_.store(true, std::memory_order_release);
  changed_.notify_all();
}

void TTextFeed::SetWaitingWork(std::function<void()> work, std::chrono::milliseconds every) {
  waitingWork_ = std::move(work);
  workEvery_ = every;
  lastWork_ = std::chrono::steady_clock::now();
}

std::string_view TTextFeed::WaitBeyond(size_t known) {
  std::string_view now = Available();
  if (now.size() > known || Complete()) return now;
  std::unique_lock lock(mutex_);
  // Counts the reader in before its first check under the lock, as Publish relies on. The
  // destructor counts it out even when the waiting work throws.
  struct TWaiter {
    std::atomic<int>& waiters;
    explicit TWaiter(std::atomic<int>& w) : waiters(w) { waiters.fetch_add(1, std::memory_order_seq_cst); }
    ~TWaiter() { waiters.fetch_sub(1, std::memory_order_relaxed); }
  } waiter(waiters_);
  WaitFor(lock, [&] {
    return size_.load(std::memory_order_seq_cst) > known || done_.load(std::memory_order_acquire) ||
           cancelled_.load(std::memory_order_acquire);
  });
  return Available();
}

// A timeout is not reported: the caller compares the returned size with `known`.
std::string_view TTextFeed::WaitBeyondFor(size_t known, std::chrono::milliseconds most) {
  std::string_view now = Available();
  if (now.size() > known || Complete()) return now;
  std::unique_lock lock(mutex_);
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  changed_.wait_for(lock, most, [&] {
    return size_.load(std::memory_order_seq_cst) > known || done_.load(std::memory_order_acquire) ||
           cancelled_.load(std::memory_order_acquire);
  });
  waiters_.fetch_sub(1, std::memory_order_relaxed);
  return Available();
}

void TTextFeed::WaitComplete() {
  {
    std::unique_lock lock(mutex_);
    WaitFor(lock, [&] { return done_.load(std::memory_order_acquire); });
  }
  if (std::exception_ptr error = Error()) std::rethrow_exception(error);
}

std::exception_ptr TTextFeed::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void TTextFeed::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_.store(true, std::memory_order_release);
  changed_.notify_all();
}

}  // namespace qym
