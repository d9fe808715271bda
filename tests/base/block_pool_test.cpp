#include "base/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace qym
