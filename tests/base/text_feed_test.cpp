// A document that is still arriving: a reader that waits for it keeps
// doing its waiting work (a window thread answers its messages so).
#include "base/text_feed.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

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

// A producer may make its bytes in the feed's own memory: readers see them
// once committed, never more than the room, and nothing once the feed is
// cancelled or finished.
TEST(TextFeed, BytesMadeInTheRoomReachReadersOnceCommitted) {
  TTextFeed feed(8);
  std::span<char> room = feed.Room();
  ASSERT_EQ(room.size(), 8u);
  std::memcpy(room.data(), "abcde", 5);
  EXPECT_EQ(feed.Available(), "") << "nothing is seen before the commit";
  std::thread reader([&] { EXPECT_EQ(feed.WaitBeyond(0), "abc"); });
  EXPECT_TRUE(feed.Commit(3));
  reader.join();
  room = feed.Room();
  ASSERT_EQ(room.size(), 5u);
  EXPECT_EQ(room.data(), feed.Available().data() + 3) << "the room follows what is there";
  EXPECT_FALSE(feed.Commit(6)) << "past the room";
  EXPECT_TRUE(feed.Append("de", 2));
  EXPECT_EQ(feed.Available(), "abcde");

  TTextFeed cancelled(8);
  cancelled.Cancel();
  EXPECT_TRUE(cancelled.Room().empty());
  EXPECT_FALSE(cancelled.Commit(1));
  TTextFeed finished(8);
  finished.Finish();
  EXPECT_TRUE(finished.Room().empty());
  EXPECT_FALSE(finished.Commit(1));
  EXPECT_EQ(finished.Available(), "");
}

// Blocks handed over to be released later, from several threads at once:
// a large one goes on another thread, a small one at once on the thread
// that lets it go, and none is lost; the wait ends once all are gone.
struct Released {
  static std::mutex mutex;
  static std::vector<std::pair<std::thread::id, size_t>> seen;  // the releasing thread, the size
  static void Record(char* block) {
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    delete[] block;
    std::lock_guard lock(mutex);
    seen.emplace_back(std::this_thread::get_id(), size);
  }
};
std::mutex Released::mutex;
std::vector<std::pair<std::thread::id, size_t>> Released::seen;

TEST(TextFeed, LargeBlocksAreReleasedOnAThreadOfTheirOwnAndTheWaitSeesThemAllGo) {
  const size_t sizes[] = {kReleaseLaterBytes, kReleaseLaterBytes - 1, 4 * kReleaseLaterBytes, 16};
  constexpr int kThreads = 4, kRounds = 25;
  std::vector<std::thread::id> handing(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      handing[t] = std::this_thread::get_id();
      for (int round = 0; round < kRounds; ++round)
        for (const size_t size : sizes) {
          // The block says its size; only its first bytes are written.
          char* block = new char[size];
          std::memcpy(block, &size, sizeof size);
          ReleaseLater(TReleasedBlock(block, Released::Record), size);
        }
    });
  for (std::thread& thread : threads) thread.join();
  WaitForLateReleases();
  std::lock_guard lock(Released::mutex);
  ASSERT_EQ(Released::seen.size(), size_t(kThreads * kRounds) * std::size(sizes)) << "every block is released";
  for (const auto& [thread, size] : Released::seen) {
    const bool byHander = std::find(handing.begin(), handing.end(), thread) != handing.end();
    EXPECT_EQ(byHander, size < kReleaseLaterBytes) << size << " bytes, released by the thread that let it go: "
                                                   << byHander;
  }
}

}  // namespace
}  // namespace qym
