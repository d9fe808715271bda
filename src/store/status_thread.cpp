/*
 * Post queues a code with its two parameters under a lock and then sets an event. The worker loop
 * takes one message a turn and, with the lock released, hands it to the file through
 * SynchronizeWithFile. Ending the thread is left to TFileThread.
 */
#include "store/status_thread.h"

#include "store/phrase_file.h"
#include "store/server_session.h"

namespace qym {

class TStatusThread::TWork : public TFileWork {
 public:
  void Post(int code, uintptr_t wParam, uintptr_t lParam) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({code, wParam, lParam});
    }
    queued_.Set();
  }

 protected:
  void Execute() override {
    while (!Terminated()) {
      TMessage message{};
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          // Reset under the lock, so no wake-up is lost: a Post that pushes after this also sets
          // the event after it.
          queued_.Reset();
        } else {
          message = queue_.front();
          queue_.pop_front();
        }
      }
      // Code 0 means nothing was taken, so a posted 0 never reaches the file.
      if (message.code == 0) {
        queued_.WaitFor(kWaitSlice);
        continue;
      }
      try {
        SynchronizeWithFile(
            [&](TCustomQymFile& file) { file.HandleStatus(message.code, message.wParam, message.lParam); });
      } catch (...) {
        // A failure of one code's handling leaves the next codes to come.
      }
    }
  }
  void WakeUp() override { queued_.Set(); }

 private:
  struct TMessage {
    int code;
    uintptr_t wParam;
    uintptr_t lParam;
  };
  std::mutex mutex_;
  std::deque<TMessage> queue_;
  TManualResetEvent queued_;
};

TStatusThread::TStatusThread(TCustomQymFile& file)
    : work_(std::make_shared<TWork>()), thread_(std::make_unique<TFileThread>(file, work_)) {}

TStatusThread::~TStatusThread() = default;

void TStatusThread::Post(int code, uintptr_t wParam, uintptr_t lParam) { work_->Post(code, wParam, lParam); }

bool TStatusThread::Stop(unsigned boundMs) { return thread_->Stop(boundMs); }

}  // namespace qym
