#include "base/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qym {
namespace {

TEST(BlockPool, HandsOutDistinctAlignedBlocksThatLieTogether) {
  TBlockPool pool(40);
  ASSERT_GE(pool.BlockSize(), 40u);
  EXPECT_EQ(pool.BlockSize() % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
  std::set<void*> seen;
  void* previous = nullptr;
  int adjacent = 0;
  for (int i = 0; i < 5000; ++i) {
    void* block = pool.Allocate();
    ASSERT_TRUE(seen.insert(block).second) << i;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    if (previous && static_cast<std::byte*>(block) == static_cast<std::byte*>(previous) + pool.BlockSize())
      ++adjacent;
    previous = block;
  }
  // Only the first block of each chunk starts somewhere else.
  EXPECT_GT(adjacent, 4900);
}

TEST(BlockPool, FreedBlocksAreHandedOutAgainBeforeNewOnes) {
  TBlockPool pool(24);
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(pool.Allocate());
  pool.Free(blocks[10]);
  pool.Free(blocks[70]);
  EXPECT_EQ(pool.Allocate(), blocks[70]);
  EXPECT_EQ(pool.Allocate(), blocks[10]);
  void* fresh = pool.Allocate();
  for (void* b : blocks) EXPECT_NE(fresh, b);
}

TEST(BlockPool, BlocksFreedOnAnotherThreadComeBackToTheOwner) {
  // The pool keeps no per-thread state: a block freed by another thread
  // (the owner hands its objects over, one thread at a time) is reused.
  TBlockPool pool(32);
  std::vector<void*> blocks;
  std::thread maker([&] {
    for (int i = 0; i < 64; ++i) blocks.push_back(pool.Allocate());
  });
  maker.join();
  std::thread freer([&] {
    for (void* b : blocks) pool.Free(b);
  });
  freer.join();
  std::set<void*> again;
  for (int i = 0; i < 64; ++i) again.insert(pool.Allocate());
  EXPECT_EQ(again, std::set<void*>(blocks.begin(), blocks.end()));
}

TEST(BlockPool, MovedPoolKeepsItsBlocksAndTheSourceStartsEmpty) {
  TBlockPool source(16);
  void* a = source.Allocate();
  void* b = source.Allocate();
  source.Free(a);
  TBlockPool moved(std::move(source));
  EXPECT_EQ(moved.Allocate(), a);  // the free list went along
  // The source is empty and still works; it never hands out a moved block.
  void* c = source.Allocate();
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  TBlockPool assigned(16);
  assigned = std::move(moved);
  void* d = assigned.Allocate();
  EXPECT_NE(d, a);
  EXPECT_NE(d, b);
  source.Free(c);
  source.Release();
  EXPECT_NE(source.Allocate(), nullptr);
}

// Counts living objects; a negative value makes the constructor throw.
struct TCounted {
  static inline int living = 0;
  std::string text;
  explicit TCounted(int value) : text(std::to_string(value)) {
    if (value < 0) throw std::invalid_argument("negative");
    ++living;
  }
  ~TCounted() { --living; }
};

TEST(ObjectPool, MakesAndDestroysObjectsAndTakesBackTheBlockOfAFailedOne) {
  TObjectPool<TCounted> pool;
  std::vector<TCounted*> objects;
  for (int i = 0; i < 300; ++i) objects.push_back(pool.Make(i));
  EXPECT_EQ(TCounted::living, 300);
  EXPECT_EQ(objects[123]->text, "123");
  TCounted* gone = objects[5];
  pool.Destroy(gone);
  EXPECT_EQ(TCounted::living, 299);
  EXPECT_THROW(pool.Make(-1), std::invalid_argument);
  EXPECT_EQ(TCounted::living, 299);
  // The block of the failed object went back: the next object takes it.
  TCounted* next = pool.Make(7);
  EXPECT_EQ(next, gone);
  objects[5] = next;
  for (TCounted* o : objects) pool.Destroy(o);
  EXPECT_EQ(TCounted::living, 0);
}

// The shared pool: distinct aligned blocks; a chunk goes once all its
// blocks are free, and the chunk new blocks are cut from stays.
TEST(SharedBlockPool, GivesChunksBackOnceAllTheirBlocksAreFree) {
  TSharedBlockPool pool(264);
  const size_t perChunk = pool.BlocksPerChunk();
  ASSERT_GT(perChunk, 100u);
  std::vector<void*> blocks;
  std::set<void*> seen;
  for (size_t i = 0; i < 3 * perChunk + 1; ++i) {
    void* block = pool.Allocate();
    ASSERT_TRUE(seen.insert(block).second) << i;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    std::memset(block, 0xA5, 264);  // the whole block is the caller's
    blocks.push_back(block);
  }
  EXPECT_EQ(pool.Chunks(), 4u);
  // All but one block of the first chunk: it stays, and its freed blocks
  // come back before new ones are cut.
  for (size_t i = 1; i < perChunk; ++i) pool.Free(blocks[i]);
  EXPECT_EQ(pool.Chunks(), 4u);
  void* again = pool.Allocate();
  EXPECT_TRUE(std::find(blocks.begin() + 1, blocks.begin() + long(perChunk), again) != blocks.begin() + long(perChunk));
  pool.Free(again);
  pool.Free(blocks[0]);
  EXPECT_EQ(pool.Chunks(), 3u);
  // The second chunk emptied in another order; the last, still being cut
  // from, stays however empty.
  for (size_t i = 2 * perChunk; i-- > perChunk;) pool.Free(blocks[i]);
  EXPECT_EQ(pool.Chunks(), 2u);
  pool.Free(blocks[3 * perChunk]);
  EXPECT_EQ(pool.Chunks(), 2u);
  for (size_t i = 2 * perChunk; i < 3 * perChunk; ++i) pool.Free(blocks[i]);
  EXPECT_EQ(pool.Chunks(), 1u);
  pool.Free(nullptr);
}

// Threads that make and free blocks at once never get the same block.
TEST(SharedBlockPool, ThreadsShareItSafely) {
  TSharedBlockPool pool(48);
  constexpr int kThreads = 4, kRounds = 20, kBlocks = 2000;
  std::vector<std::vector<void*>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::vector<void*>& mine = held[size_t(t)];
        for (int i = 0; i < kBlocks; ++i) {
          auto* block = static_cast<uint64_t*>(pool.Allocate());
          block[0] = uint64_t(t);
          block[5] = uint64_t(i);
          mine.push_back(block);
        }
        // Each block still holds what this thread wrote into it.
        for (size_t i = 0; i < mine.size(); ++i) {
          const auto* block = static_cast<const uint64_t*>(mine[i]);
          if (block[0] != uint64_t(t) || block[5] != uint64_t(i % kBlocks)) {
            ADD_FAILURE() << "thread " << t << " found another's block";
            return;
          }
        }
        // Half go back, every other one.
        std::vector<void*> kept;
        for (size_t i = 0; i < mine.size(); ++i) (i % 2 ? pool.Free(mine[i]) : kept.push_back(mine[i]));
        for (void* b : kept) pool.Free(b);
        mine.clear();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pool.Chunks(), 1u);
}

}  // namespace
}  // namespace qym
