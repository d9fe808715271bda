// Threads made ahead of need. A thread's start costs its maker a while
// (under Wine some 4 ms between the call and the thread's first step, more
// while another thread holds the loader's lock, as a window thread often
// does during a program's start). A program that knows which jobs its start
// will run on threads of their own (a phrase file's load, its document's
// extraction, its tag scan) makes that many spare threads first, before its
// windows; a `TJobThread` made later hands its job to a spare thread, which
// starts it at once. Each spare thread runs one job and ends; once none is
// left, a job gets a thread of its own, as a `std::thread` would.
//
// A `TJobThread` is used as a `std::thread` is, with one difference: it
// joins when destroyed still joinable, where a `std::thread` would end the
// program.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace qym {

// Makes `count` spare threads more; those that cannot be made are left out.
void MakeSpareThreads(int count);
// The same from a thread of its own, the caller going on at once (making a
// thread costs its maker a while too: under Wine some 1.5 ms each). A job
// that comes before a spare thread is ready gets a thread of its own.
void MakeSpareThreadsMeanwhile(int count);
// The spare threads waiting for a job now.
int SpareThreadCount();

class TJobThread {
 public:
  TJobThread() = default;
  // Starts `job` on a spare thread, or else on a thread of its own. As for
  // a `std::thread`, an exception that leaves `job` ends the program.
  explicit TJobThread(std::function<void()> job);
  ~TJobThread();
  TJobThread(TJobThread&& other) noexcept = default;
  TJobThread& operator=(TJobThread&& other) noexcept;
  TJobThread(const TJobThread&) = delete;
  TJobThread& operator=(const TJobThread&) = delete;

  bool joinable() const { return own_.joinable() || job_ != nullptr; }
  // Waits until the job has ended.
  void join();

  struct TJob;

 private:
  std::thread own_;            // the job's own thread, when no spare one took it
  std::shared_ptr<TJob> job_;  // the job a spare thread took
};

}  // namespace qym
