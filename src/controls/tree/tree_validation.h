// The validation worker: the one background thread of the process that
// builds the position caches of trees (the walk over every visible node
// that lets a tall tree find the row at a pixel position quickly), one tree
// at a time, while the trees' own thread goes on.
//
// Trees that build their caches in the background hold the worker from
// their construction to their destruction: the first one starts the
// thread, the last one ends it and joins it. A tree asks for a build by
// queuing itself and waking the worker; the worker takes the trees first
// come first served. It reports what it does as tree-state changes that it
// hands to the tree's own thread and waits for ("synchronous messages":
// the window's message in the Windows build, a mailbox for a tree without
// a window), so that every state change happens on the tree's thread.
//
// The worker only reads the tree: node links, visibility, expansion and
// row heights, never measuring a row (that asks the application and its
// drawing surface) and never touching a window. The tree's thread keeps
// it out before it changes any of these: it raises the tree's stop
// request, which the walk tests before every step, and, when the worker is
// on the tree now, waits until it has left, delivering the worker's
// messages meanwhile. A tree is taken out of the queue, or waited for,
// before anything it owns is freed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace qym::tree {

class TBaseDataTree;

class TValidationWorker {
 public:
  // The worker of the process; nullptr while no tree holds it.
  static TValidationWorker* Current();
  // A tree starts holding the worker (the first one starts its thread).
  static void Acquire();
  // A tree stops holding it: the tree is taken out of the queue or waited
  // for, and the last one ends the thread and joins it.
  static void Release(TBaseDataTree& Tree);

  // Appends Tree to the queue unless it is queued already; the caller
  // wakes the worker. A null tree is refused ("Tree must not be nil.").
  void QueueTree(TBaseDataTree* Tree);
  void DequeueTree(TBaseDataTree* Tree);
  // Takes Tree out of the queue; false when the worker is on it now (it is
  // then in the queue only when it was queued again meanwhile, and stays).
  bool Withdraw(TBaseDataTree* Tree);
  void Wake();

  // Whether the worker is on Tree now (compared, never used).
  bool IsActive(const TBaseDataTree* Tree) const;
  // Whether Tree is queued or the worker is on it.
  bool Involves(const TBaseDataTree* Tree) const;
  // Waits at most `slice` for the worker to leave Tree; answers whether it
  // is off it.
  bool WaitWhileActive(const TBaseDataTree* Tree, std::chrono::milliseconds slice) const;

  int UserCount() const { return userCount_; }
  // Builds the worker ran to their end or stopped (for the tests).
  uint64_t Runs() const;

 private:
  TValidationWorker();
  ~TValidationWorker();
  void Execute();
  void RunOne(TBaseDataTree& Tree);

  mutable std::mutex lock_;
  // The wake event: auto-reset, signalled by Wake and by the worker itself
  // while trees remain queued.
  mutable std::condition_variable wake_;
  // Signalled whenever the worker leaves a tree.
  mutable std::condition_variable released_;
  bool signalled_ = false;
  bool terminate_ = false;
  std::deque<TBaseDataTree*> pending_;
  TBaseDataTree* active_ = nullptr;
  uint64_t runs_ = 0;
  // Changed on the trees' thread only.
  int userCount_ = 0;
  std::thread thread_;
};

// The synchronous message of a tree without a window: the worker hands a
// state change over and waits until the tree's thread has made it
// (Dispatch, called where that thread waits or idles).
class TTreeStateMailbox {
 public:
  // Worker thread.
  void Send(TBaseDataTree& Tree, uint32_t EnterBits, uint32_t LeaveBits);
  // The tree's thread: makes the change waiting, if any; answers whether
  // there was one.
  bool Dispatch();

 private:
  struct TChange {
    uint32_t Enter;
    uint32_t Leave;
  };
  std::mutex lock_;
  std::condition_variable changed_;
  TBaseDataTree* tree_ = nullptr;
  TChange change_{};
  bool waiting_ = false;
  uint64_t sent_ = 0;
  uint64_t done_ = 0;
};

}  // namespace qym::tree
