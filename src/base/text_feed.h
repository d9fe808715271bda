// Bytes of a document that may still be arriving: one producer (a thread
// that decrypts and inflates a phrase file, say) appends, any number of
// readers look at the part that is there and wait for more. The memory is
// made once for the size announced, so what a reader holds never moves; a
// producer that would go past it fails. A feed made over complete bytes
// never waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "base/thread_sync.h"

namespace qym {

// Hands `block` back to the system on a thread of its own, soon: the pages
// of a large block, once written, take the system a while to take back
// (some 3 ms for the 20 MB of a large phrase file under Wine), which the
// thread that lets the block go need not wait for. Blocks of less than
// `kReleaseLaterBytes` go at once; so do they all when no thread can be
// made.
using TReleasedBlock = std::unique_ptr<char[], void (*)(char*)>;
void ReleaseLater(TReleasedBlock block, size_t size);
inline constexpr size_t kReleaseLaterBytes = size_t(1) << 20;
// Waits until every block handed to `ReleaseLater` so far is gone.
void WaitForLateReleases();

class TTextFeed {
 public:
  // Room for `capacity` bytes, filled by `Append` and ended by `Finish`.
  explicit TTextFeed(size_t capacity);
  // Complete bytes, read where they lie (they must outlive the feed).
  explicit TTextFeed(std::string_view complete);
  // The room of a large document goes back to the system on a thread of
  // its own (`ReleaseLater`).
  ~TTextFeed();
  TTextFeed(const TTextFeed&) = delete;
  TTextFeed& operator=(const TTextFeed&) = delete;

  // --- the producer
  // Appends `count` bytes; false when they do not fit, or when the feed
  // was cancelled (the producer then stops).
  bool Append(const void* data, size_t count);
  // The room after the bytes there, where the producer may make the next
  // ones in place; `Commit` then hands on `count` of them, as `Append`
  // would (false when they do not fit or the feed was cancelled).
  // Empty once the feed is finished or cancelled.
  std::span<char> Room();
  bool Commit(size_t count);
  // No more bytes come; with `error`, the document could not be made and
  // readers get that error once they reach the end of what came.
  void Finish(std::exception_ptr error = nullptr);

  // --- readers
  // Every byte there now.
  std::string_view Available() const { return {data_, size_.load(std::memory_order_acquire)}; }
  // Waits until more than `known` bytes are there or nothing more comes;
  // answers every byte there then.
  std::string_view WaitBeyond(size_t known);
  // Waits until the producer has finished; raises its error.
  void WaitComplete();
  // As WaitBeyond, for at most `most`, and without the waiting work: for a
  // helper thread that reads ahead of the one that does that work.
  std::string_view WaitBeyondFor(size_t known, std::chrono::milliseconds most);
  // True once the producer has finished.
  bool Complete() const { return done_.load(std::memory_order_acquire); }
  // The producer's error, once complete; null when none.
  std::exception_ptr Error() const;

  // The room made for the document (its size for complete bytes).
  size_t Capacity() const { return capacity_; }

  // Makes the producer's next `Append` fail and wakes every reader, who
  // then see the feed as complete.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // While a reader waits for bytes (or for the end), `work` runs on the
  // reader's thread every `every`: a window thread that reads answers its
  // messages so. Set before reading starts.
  void SetWaitingWork(std::function<void()> work, std::chrono::milliseconds every);
  // Waits on `changed` under `lock` until `ready`, running the waiting work
  // meanwhile as the feed's own waits do: for a reader that waits on what
  // a helper thread makes of the feed's bytes.
  template <class Ready>
  void WaitDoingWork(std::unique_lock<TLock>& lock, TCondition& changed, Ready ready);

 private:
  // Makes the first `size` bytes visible to readers and wakes those who
  // wait.
  void Publish(size_t size);
  // Waits under `lock` until `ready`, running the waiting work meanwhile.
  template <class Ready>
  void WaitFor(std::unique_lock<TLock>& lock, Ready ready) {
    WaitDoingWork(lock, changed_, ready);
  }

  std::unique_ptr<char[]> own_;
  char* data_ = nullptr;
  size_t capacity_ = 0;
  std::atomic<size_t> size_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<int> waiters_{0};
  mutable TLock mutex_;
  TCondition changed_;
  std::exception_ptr error_;
  std::function<void()> waitingWork_;
  std::chrono::milliseconds workEvery_{0};
  std::chrono::steady_clock::time_point lastWork_;
};

template <class Ready>
void TTextFeed::WaitDoingWork(std::unique_lock<TLock>& lock, TCondition& changed, Ready ready) {
  if (!waitingWork_) {
    changed.wait(lock, ready);
    return;
  }
  // Many short waits make a long one too: the work runs whenever its time
  // has come, however the waiting is cut up.
  for (;;) {
    if (std::chrono::steady_clock::now() - lastWork_ >= workEvery_) {
      lock.unlock();
      waitingWork_();
      lock.lock();
      lastWork_ = std::chrono::steady_clock::now();
    }
    if (changed.wait_until(lock, lastWork_ + workEvery_, ready)) return;
  }
}

}  // namespace qym
