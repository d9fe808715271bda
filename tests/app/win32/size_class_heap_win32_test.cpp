// The program's heap of small blocks: each size gets a block of the
// smallest class that holds it, freed blocks are used again, and blocks
// handed out to several threads at once (and freed by others) never share
// a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/win32/size_class_heap.h"

namespace qym {
namespace {

// Three tests drive a TSizeClassHeap, each on an instance of its own. The first walks a table of
// sizes and expected blocks, the second repeats one set of requests and watches the committed
// memory, and the third lets threads trade marked blocks, then compares the blocks still held as
// address ranges. A null block is an expected answer only in the first test; the other two ask for
// 1 to kLargest bytes and fail on one.
struct BlockCase {
  std::size_t size;
  std::size_t block;  // 0: not given, the system's heap serves it
};

TEST(SizeClassHeap, EachSizeGetsTheSmallestClassThatHoldsIt) {
  // The sizes sit on the edges of classes: 256 fits its block exactly, while 257 moves up to 320.
  // A request for 0 bytes still gets a real block of 16.
  const BlockCase cases[] = {
      {0, 16},      {1, 16},      {16, 16},     {17, 32},     {255, 256},   {256, 256},
      {257, 320},   {1000, 1024}, {1024, 1024}, {1025, 1280}, {4095, 4096}, {4096, 4096},
      {4097, 0},    {1 << 20, 0},
  };
  auto heap = std::make_unique<TSizeClassHeap>();
  int onStack = 0;
  EXPECT_FALSE(heap->Owns(&onStack));
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.size);
    void* block = heap->Allocate(c.size);
    if (!c.block) {
      EXPECT_EQ(block, nullptr);
      continue;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(heap->Owns(block));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(heap->BlockSize(block), c.block);
    // The whole block is the caller's.
    std::memset(block, 0x5A, c.block);
    EXPECT_EQ(static_cast<unsigned char*>(block)[c.block - 1], 0x5A);
    heap->Free(block);
  }
}

TEST(SizeClassHeap, BlocksFreedServeLaterRequestsSoChurnDoesNotGrowIt) {
  auto heap = std::make_unique<TSizeClassHeap>();
  // The fixed seed repeats the same sizes on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> size(1, TSizeClassHeap::kLargest);
  std::vector<std::size_t> sizes(20000);
  for (std::size_t& s : sizes) s = size(random);
  std::vector<void*> blocks;
  std::size_t committed = 0;
  for (int round = 0; round < 10; ++round) {
    for (std::size_t s : sizes) blocks.push_back(heap->Allocate(s));
    ASSERT_TRUE(std::none_of(blocks.begin(), blocks.end(), [](void* b) { return b == nullptr; }));
    // Taken while all 20,000 blocks of the first round are out. Later rounds ask for the same
    // sizes, so any growth means that freed blocks were not used again.
    if (round == 0) committed = heap->Committed();
    EXPECT_EQ(heap->Committed(), committed) << "round " << round;
    // Freed in another order than made.
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (void* b : blocks) heap->Free(b);
    blocks.clear();
  }
  // A Committed() that returned 0 throughout would pass the comparisons above.
  EXPECT_GT(committed, 0u);
}

// Four threads allocate blocks of every size, fill each with a mark of its
// own, free some themselves and give others to the next thread to free.
TEST(SizeClassHeap, BlocksOfThreadsAtOnceNeverOverlapAndKeepTheirBytes) {
  auto heap = std::make_unique<TSizeClassHeap>();
  constexpr int kThreads = 4;
  constexpr int kSteps = 20000;
  struct Live {
    unsigned char* block;
    std::size_t size;
    unsigned char mark;
  };
  std::vector<std::vector<Live>> live(kThreads);
  std::vector<std::vector<unsigned char*>> handedOver(kThreads);
  std::vector<std::mutex> handOverLocks(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  // The outer vectors have their full size before the first thread starts and never grow. Each
  // thread touches only its own entry of live and failures; handedOver is shared and needs its
  // entry's lock.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 random(100 + t);
      std::uniform_int_distribution<std::size_t> size(1, TSizeClassHeap::kLargest);
      std::vector<Live>& mine = live[t];
      for (int step = 0; step < kSteps && failures[t].empty(); ++step) {
        const unsigned action = random() % 4;
        // An empty list forces an allocation, which also keeps the modulo by mine.size() below
        // from dividing by zero.
        if (action < 2 || mine.empty()) {
          const std::size_t s = size(random);
          auto* block = static_cast<unsigned char*>(heap->Allocate(s));
          if (!block) {
            failures[t] = "no block for " + std::to_string(s);
            break;
          }
          const auto mark = static_cast<unsigned char>(random());
          std::memset(block, mark, s);
          mine.push_back({block, s, mark});
          continue;
        }
        const std::size_t pick = random() % mine.size();
        const Live chosen = mine[pick];
        mine[pick] = mine.back();
        mine.pop_back();
        // Checked before the block is given up, since its next owner may overwrite it.
        if (std::any_of(chosen.block, chosen.block + chosen.size,
                        [&](unsigned char b) { return b != chosen.mark; }))
          failures[t] = "a block's bytes changed while it was held";
        if (action == 2) {
          heap->Free(chosen.block);
        } else {
          std::lock_guard hold(handOverLocks[(t + 1) % kThreads]);
          handedOver[(t + 1) % kThreads].push_back(chosen.block);
        }
        std::vector<unsigned char*> toFree;
        {
          std::lock_guard hold(handOverLocks[t]);
          // Swapping the list out keeps the lock short, and the frees then run outside it.
          toFree.swap(handedOver[t]);
        }
        for (unsigned char* b : toFree) heap->Free(b);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;

  std::vector<std::pair<unsigned char*, std::size_t>> all;
  for (const std::vector<Live>& mine : live)
    for (const Live& l : mine) {
      EXPECT_TRUE(std::all_of(l.block, l.block + l.size, [&](unsigned char b) { return b == l.mark; }));
      // The whole block counts, not just the bytes asked for: a request for 257 enters as 320.
      all.emplace_back(l.block, heap->BlockSize(l.block));
    }
  ASSERT_GT(all.size(), 1000u);
  // Once sorted by address, comparing neighbours is enough. Blocks may touch, so an end equal to
  // the next start passes.
  std::sort(all.begin(), all.end());
  for (std::size_t i = 1; i < all.size(); ++i)
    ASSERT_LE(all[i - 1].first + all[i - 1].second, all[i].first) << "blocks " << i - 1 << " and " << i << " overlap";
}

}  // namespace
}  // namespace qym
