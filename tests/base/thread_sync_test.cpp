// The lock and condition of the threads that hand each other work: they
// exclude, hand on every item without a lost wake, time out no sooner than
// asked, and wake every waiter at once. The same checks run on the native
// build and, under Wine, on the system's slim lock and condition variable.
#include "base/thread_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace qym {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Longer than any wait of a working handoff, even on a loaded machine: a
// lost wake shows as a failure with what was seen, not as a hung test.
constexpr auto kGiveUp = 60s;

TEST(ThreadSync, TheLockExcludes) {
  TLock lock;
  long counter = 0;
  constexpr int kThreads = 4, kEach = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        std::lock_guard held(lock);
        ++counter;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long(kThreads) * kEach);
}

TEST(ThreadSync, TryLockFailsWhileAnotherThreadHoldsTheLock) {
  TLock lock;
  std::unique_lock held(lock);
  bool taken = true;
  std::thread([&] { taken = lock.try_lock(); }).join();
  EXPECT_FALSE(taken);
  held.unlock();
  std::thread([&] {
    taken = lock.try_lock();
    if (taken) lock.unlock();
  }).join();
  EXPECT_TRUE(taken);
}

// A box of one item between a producer and a consumer, each waking the
// other: every item arrives, in order.
TEST(ThreadSync, EveryItemHandedThroughABoxOfOneArrivesInOrder) {
  struct TBox {
    TLock lock;
    TCondition filled, emptied;
    std::optional<int> item;
  } box;
  constexpr int kItems = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      std::unique_lock held(box.lock);
      if (!box.emptied.wait_for(held, kGiveUp, [&] { return !box.item; })) return;
      box.item = i;
      box.filled.notify_one();
    }
  });
  int expected = 0;
  for (; expected < kItems; ++expected) {
    std::unique_lock held(box.lock);
    if (!box.filled.wait_for(held, kGiveUp, [&] { return box.item.has_value(); })) break;
    if (*box.item != expected) break;
    box.item.reset();
    box.emptied.notify_one();
  }
  producer.join();
  EXPECT_EQ(expected, kItems) << "the consumer stopped there";
}

TEST(ThreadSync, AWaitWithATimeLimitEndsNoSoonerThanAskedWhenNothingComes) {
  for (const auto most : {0ms, 1ms, 15ms, 40ms}) {
    TLock lock;
    TCondition condition;
    std::unique_lock held(lock);
    const auto start = Clock::now();
    EXPECT_FALSE(condition.wait_for(held, most, [] { return false; })) << most.count() << " ms";
    EXPECT_GE(Clock::now() - start, most) << most.count() << " ms";
    EXPECT_TRUE(held.owns_lock());
  }
}

TEST(ThreadSync, AWaitWithATimeLimitEndsTrueOnceAnotherThreadMakesItReady) {
  TLock lock;
  TCondition condition;
  bool ready = false;
  std::thread maker([&] {
    std::lock_guard held(lock);
    ready = true;
    condition.notify_one();
  });
  std::unique_lock held(lock);
  EXPECT_TRUE(condition.wait_for(held, kGiveUp, [&] { return ready; }));
  held.unlock();
  maker.join();
}

TEST(ThreadSync, NotifyAllWakesEveryWaiter) {
  TLock lock;
  TCondition changed;
  bool open = false;
  int waiting = 0, passed = 0;
  constexpr int kWaiters = 6;
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      std::unique_lock held(lock);
      ++waiting;
      changed.notify_all();
      if (changed.wait_for(held, kGiveUp, [&] { return open; })) ++passed;
    });
  {
    std::unique_lock held(lock);
    ASSERT_TRUE(changed.wait_for(held, kGiveUp, [&] { return waiting == kWaiters; })) << waiting << " waiting";
    open = true;
    changed.notify_all();
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(passed, kWaiters);
}

}  // namespace
}  // namespace qym
