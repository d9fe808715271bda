// Jobs on threads made ahead of need: a spare thread takes a job at once,
// the maker waits for its end as for a thread's, and jobs beyond the spare
// threads get threads of their own.
#include "base/job_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qym {
namespace {

// A gate the test opens once; jobs wait at it.
struct TGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int arrived = 0;

  void Arrive() {
    std::lock_guard lock(mutex);
    ++arrived;
    changed.notify_all();
  }
  void WaitForArrivals(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arrived >= count; });
  }
  void PassWhenOpen() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// Takes every spare thread still waiting, so that a test starts with none.
void UseUpSpareThreads() {
  while (SpareThreadCount() > 0) TJobThread([] {}).join();
}

TEST(JobThread, ASpareThreadTakesTheJobAndJoinWaitsForItsEnd) {
  UseUpSpareThreads();
  MakeSpareThreads(1);
  ASSERT_EQ(SpareThreadCount(), 1);
  TGate gate;
  std::thread::id ranOn;
  int result = 0;  // written by the job, read after the join: no race when join waits
  TJobThread job([&] {
    ranOn = std::this_thread::get_id();
    gate.Arrive();
    gate.PassWhenOpen();
    result = 42;
  });
  EXPECT_EQ(SpareThreadCount(), 0);
  gate.WaitForArrivals(1);
  std::atomic<bool> joined{false};
  std::thread joiner([&] {
    job.join();
    joined = true;
  });
  EXPECT_FALSE(joined.load()) << "join returned while the job was still held";
  gate.Open();
  joiner.join();
  EXPECT_TRUE(joined.load());
  EXPECT_EQ(result, 42);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(job.joinable());
}

TEST(JobThread, WithoutSpareThreadsAJobGetsAThreadOfItsOwn) {
  UseUpSpareThreads();
  std::thread::id ranOn;
  int result = 0;
  TJobThread job([&] {
    ranOn = std::this_thread::get_id();
    result = 7;
  });
  EXPECT_TRUE(job.joinable());
  job.join();
  EXPECT_EQ(result, 7);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(SpareThreadCount(), 0);
}

// Four jobs that can only end together, with two spare threads: none may
// wait for another's thread.
TEST(JobThread, MoreJobsThanSpareThreadsAllRunAtOnce) {
  UseUpSpareThreads();
  MakeSpareThreads(2);
  TGate gate;
  std::atomic<int> ended{0};
  std::vector<TJobThread> jobs;
  for (int i = 0; i < 4; ++i)
    jobs.emplace_back([&] {
      gate.Arrive();
      gate.WaitForArrivals(4);
      ++ended;
    });
  EXPECT_EQ(SpareThreadCount(), 0);
  for (TJobThread& job : jobs) job.join();
  EXPECT_EQ(ended.load(), 4);
}

// Made meanwhile: they come, each taking a job as the others do.
TEST(JobThread, SpareThreadsMadeMeanwhileComeAndTakeJobs) {
  UseUpSpareThreads();
  MakeSpareThreadsMeanwhile(3);
  // Bounded: the maker has made three threads long before.
  for (int waited = 0; SpareThreadCount() < 3 && waited < 10000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(SpareThreadCount(), 3);
  std::atomic<int> ended{0};
  {
    std::vector<TJobThread> jobs;
    for (int i = 0; i < 3; ++i) jobs.emplace_back([&] { ++ended; });
    EXPECT_EQ(SpareThreadCount(), 0);
  }
  EXPECT_EQ(ended.load(), 3);
}

// Destroyed, or given another job, while its job runs: it waits for that
// job's end first.
TEST(JobThread, AJobThreadLetGoWaitsForItsJob) {
  for (const int spares : {0, 2}) {
    SCOPED_TRACE(spares);
    UseUpSpareThreads();
    MakeSpareThreads(spares);
    std::atomic<int> ended{0};
    {
      TJobThread first([&] { ++ended; });
      first = TJobThread([&] { ++ended; });
    }
    EXPECT_EQ(ended.load(), 2);
  }
}

}  // namespace
}  // namespace qym
