#include "base/job_thread.h"

#include <deque>
#include <mutex>
#include <system_error>

#include "base/thread_sync.h"

namespace qym {

struct TJobThread::TJob {
  std::function<void()> run;
  TLock mutex;
  TCondition ended;
  bool done = false;
};

namespace {

// The spare threads and the jobs handed to them. Made once and never
// destroyed: spare threads still waiting when the process ends wait on it.
struct TSpares {
  TLock mutex;
  TCondition handed;
  std::deque<std::shared_ptr<TJobThread::TJob>> jobs;
  int idle = 0;  // spare threads not yet promised a job
};

TSpares& Spares() {
  static TSpares* const spares = new TSpares;
  return *spares;
}

void RunSpare(TSpares& spares) {
  std::shared_ptr<TJobThread::TJob> job;
  {
    std::unique_lock lock(spares.mutex);
    spares.handed.wait(lock, [&] { return !spares.jobs.empty(); });
    job = std::move(spares.jobs.front());
    spares.jobs.pop_front();
  }
  job->run();
  job->run = nullptr;  // what the job holds goes before it is seen to end
  std::lock_guard lock(job->mutex);
  job->done = true;
  job->ended.notify_all();
}

}  // namespace

void MakeSpareThreads(int count) {
  TSpares& spares = Spares();
  for (int i = 0; i < count; ++i) {
    {
      std::lock_guard lock(spares.mutex);
      ++spares.idle;
    }
    try {
      std::thread([&spares] { RunSpare(spares); }).detach();
    } catch (const std::system_error&) {
      std::lock_guard lock(spares.mutex);
      --spares.idle;
      return;
    }
  }
}

void MakeSpareThreadsMeanwhile(int count) {
  try {
    std::thread([count] { MakeSpareThreads(count); }).detach();
  } catch (const std::system_error&) {
    // No thread: the jobs get threads of their own.
  }
}

int SpareThreadCount() {
  TSpares& spares = Spares();
  std::lock_guard lock(spares.mutex);
  return spares.idle;
}

TJobThread::TJobThread(std::function<void()> job) {
  TSpares& spares = Spares();
  {
    std::lock_guard lock(spares.mutex);
    if (spares.idle > 0) {
      --spares.idle;
      job_ = std::make_shared<TJob>();
      job_->run = std::move(job);
      spares.jobs.push_back(job_);
      spares.handed.notify_one();
      return;
    }
  }
  own_ = std::thread(std::move(job));
}

TJobThread::~TJobThread() {
  if (joinable()) join();
}

TJobThread& TJobThread::operator=(TJobThread&& other) noexcept {
  if (this != &other) {
    if (joinable()) join();
    own_ = std::move(other.own_);
    job_ = std::move(other.job_);
  }
  return *this;
}

void TJobThread::join() {
  if (own_.joinable()) {
    own_.join();
    return;
  }
  if (!job_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "no job to join");
  {
    std::unique_lock lock(job_->mutex);
    job_->ended.wait(lock, [&] { return job_->done; });
  }
  job_.reset();
}

}  // namespace qym
