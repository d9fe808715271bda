// Threads that work for a phrase file (the phrase-server connection, the
// download of an online file, server discovery) never touch items: they
// hand calls to the user-interface thread and wait for them there. A file
// that lets go of such a thread first cuts the thread's pointer back to it,
// then tells the thread to end and waits for it a bounded time while it
// keeps running the thread's handed-over calls, so the two can never wait
// for each other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qym {

class TCustomQymFile;

// Calls handed from worker threads to the user-interface thread.
class TSynchronizer {
 public:
  // From a worker: runs `call` on the user-interface thread and waits until
  // it ran; an exception of the call is raised again here. On the
  // user-interface thread itself the call runs at once.
  void Synchronize(const std::function<void()>& call);
  // On the user-interface thread: runs every call handed over so far; true
  // when one ran.
  bool CheckSynchronize();
  // On the user-interface thread: waits until a call is handed over, a
  // thread pokes, or `ms` milliseconds passed.
  void WaitForCalls(unsigned ms);
  // Wakes `WaitForCalls` (a thread that ended does this).
  void Poke();
  // The thread whose calls run at once; the first caller of
  // `CheckSynchronize` when never set.
  void SetMainThread(std::thread::id id);
  // Called after a call was handed over, on the worker: the main window
  // posts itself a message so that its loop runs `CheckSynchronize`.
  void SetWakeMainThread(std::function<void()> wake);

 private:
  struct TPending {
    const std::function<void()>* call;
    bool done = false;
    std::exception_ptr error;
  };
  bool OnMainThread();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<TPending*> pending_;
  std::function<void()> wake_;
  std::thread::id mainThread_;
  bool mainThreadSet_ = false;
  bool poked_ = false;
};

// The process-wide synchronizer.
TSynchronizer& Synchronizer();

// An event that stays set until it is reset (the command event of a file,
// the discovery event of the main file).
class TManualResetEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event is set, or became set within `ms` milliseconds.
  bool WaitFor(unsigned ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// What runs on a file's thread. It is shared by the thread and the file's
// `TFileThread`, so a thread that outlives its bound still runs on live
// memory.
class TFileWork {
 public:
  virtual ~TFileWork() = default;
  bool Terminated() const { return terminated_.load(); }

 protected:
  // The thread's body; it ends soon after `Terminated` becomes true.
  virtual void Execute() = 0;
  // Called on the user-interface thread when the thread is told to end:
  // wakes the body's waits (sets its events).
  virtual void WakeUp() {}
  // From the body: runs `call` with the file on the user-interface thread
  // and waits for it. Nothing runs, and the answer is false, once the file
  // has let go of the thread.
  bool SynchronizeWithFile(const std::function<void(TCustomQymFile&)>& call);

 private:
  friend class TFileThread;
  std::atomic<bool> terminated_{false};
  TCustomQymFile* file_ = nullptr;  // read and cut on the user-interface thread only
};

// A running thread of a file; made on the user-interface thread.
class TFileThread {
 public:
  TFileThread(TCustomQymFile& file, std::shared_ptr<TFileWork> work);
  TFileThread(const TFileThread&) = delete;
  TFileThread& operator=(const TFileThread&) = delete;
  // Stops the thread within the settings' bound.
  ~TFileThread();

  // Cuts the pointer to the file, tells the thread to end, and waits up to
  // `boundMs` for it while running the calls it hands over. True when the
  // thread ended and was joined; false when it was left to end on its own.
  bool Stop(unsigned boundMs);
  bool Running() const { return thread_.joinable(); }
  TFileWork& Work() { return *work_; }

 private:
  struct TState {
    std::atomic<bool> done{false};
  };
  std::shared_ptr<TFileWork> work_;
  std::shared_ptr<TState> state_;
  std::thread thread_;
};

}  // namespace qym
