// Threads that work for a file: the file lets go of them without either
// side waiting for the other, and nothing reaches the file afterwards.
#include "store/file_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "phrase_file_world.h"

namespace qym::testing {
namespace {

// Hands one call to the file, waits until it is released, then tries a
// second call.
class TwoCalls : public TFileWork {
 public:
  TManualResetEvent release;
  TManualResetEvent finished;
  bool releaseOnWake = true;

  std::vector<std::string> Record() {
    std::lock_guard lock(mutex_);
    return record_;
  }

 protected:
  void Execute() override {
    Add(SynchronizeWithFile([&](TCustomQymFile& f) { Add("first:" + WideStringToUTF8(f.Description())); })
            ? "ran"
            : "skipped");
    release.WaitFor(10000);
    Add(SynchronizeWithFile([&](TCustomQymFile&) { Add("second"); }) ? "ran" : "skipped");
    finished.Set();
  }
  void WakeUp() override {
    if (releaseOnWake) release.Set();
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard lock(mutex_);
    record_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> record_;
};

void PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    Synchronizer().CheckSynchronize();
    Synchronizer().WaitForCalls(10);
  }
}

TEST(FileThreads, StoppingRunsTheThreadsCallsAndCutsItOffTheFile) {
  PhraseFileWorld w;
  auto work = std::make_shared<TwoCalls>();
  TFileThread thread(*w.main, work);
  PumpUntil([&] { return work->Record().size() == 2; });
  ASSERT_EQ(work->Record(), (std::vector<std::string>{"first:Text 1000", "ran"}));
  // The thread's second call arrives while the file waits for it to end;
  // the wait runs it, and it finds the file gone.
  EXPECT_TRUE(thread.Stop(10000));
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(work->Record(), (std::vector<std::string>{"first:Text 1000", "ran", "skipped"}));
  EXPECT_TRUE(work->Terminated());
}

TEST(FileThreads, AThreadBeyondTheBoundIsLeftToEndOnItsOwn) {
  auto work = std::make_shared<TwoCalls>();
  work->releaseOnWake = false;
  {
    PhraseFileWorld w;
    TFileThread thread(*w.main, work);
    PumpUntil([&] { return work->Record().size() == 2; });
    EXPECT_FALSE(thread.Stop(0));
  }
  // The file is gone; the thread still runs on its own memory and its
  // call does not reach the file.
  work->release.Set();
  PumpUntil([&] { return work->finished.IsSet(); });
  ASSERT_TRUE(work->finished.IsSet());
  EXPECT_EQ(work->Record().back(), "skipped");
}

TEST(FileThreads, ACallsFailureReachesTheThreadAndCallsOnTheMainThreadRunAtOnce) {
  Synchronizer().SetMainThread(std::this_thread::get_id());
  int ran = 0;
  Synchronizer().Synchronize([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      Synchronizer().Synchronize([] { throw std::runtime_error("refused"); });
    } catch (const std::exception& e) {
      caught = e.what();
    }
    done = true;
  });
  while (!done) {
    Synchronizer().CheckSynchronize();
    Synchronizer().WaitForCalls(10);
  }
  worker.join();
  EXPECT_EQ(caught, "refused");
}

}  // namespace
}  // namespace qym::testing
