// A document that is still arriving: a reader that waits for it keeps
// doing its waiting work (a window thread answers its messages so).
#include "base/text_feed.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qym {
namespace {

TEST(TextFeed, AReaderWaitingForBytesOrTheEndDoesItsWaitingWork) {
  TTextFeed feed(16);
  std::mutex mutex;
  std::condition_variable worked;
  int runs = 0;
  const std::thread::id reader = std::this_thread::get_id();
  bool onReader = true;
  feed.SetWaitingWork(
      [&] {
        std::lock_guard lock(mutex);
        ++runs;
        onReader = onReader && std::this_thread::get_id() == reader;
        worked.notify_all();
      },
      std::chrono::milliseconds(1));
  // The producer gives its bytes only once the waiting reader has worked
  // three times, and ends the feed after three more.
  std::thread producer([&] {
    std::unique_lock lock(mutex);
    worked.wait(lock, [&] { return runs >= 3; });
    feed.Append("abc", 3);
    const int seen = runs;
    worked.wait(lock, [&] { return runs >= seen + 3; });
    feed.Finish();
  });
  EXPECT_EQ(feed.WaitBeyond(0), "abc");
  feed.WaitComplete();
  producer.join();
  EXPECT_GE(runs, 6);
  EXPECT_TRUE(onReader) << "the work runs on the thread that waits";
}

}  // namespace
}  // namespace qym
