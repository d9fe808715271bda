#include "base/small_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace qym {
namespace {

// A range of address space as the program reserves it, here plain memory;
// the commits are recorded.
struct TRange {
  explicit TRange(size_t spans) : size(spans * TSmallBlocks::kSpanSize) {
    memory.reset(static_cast<std::byte*>(std::aligned_alloc(TSmallBlocks::kSpanSize, size)));
  }
  struct TFree {
    void operator()(std::byte* p) const { std::free(p); }
  };
  std::unique_ptr<std::byte, TFree> memory;
  size_t size;
};

std::vector<std::pair<size_t, size_t>> commits;  // offsets from the range's start
std::byte* rangeBase = nullptr;
bool commitFails = false;
bool RecordCommit(void* from, size_t bytes) {
  commits.emplace_back(static_cast<std::byte*>(from) - rangeBase, bytes);
  return !commitFails;
}
bool CommitAnything(void*, size_t) { return true; }
std::vector<std::pair<size_t, size_t>> aheads;
void RecordAhead(void* from, size_t bytes) {
  // Told only of what is committed already.
  EXPECT_FALSE(commits.empty());
  if (!commits.empty()) EXPECT_EQ(commits.back(), std::make_pair(size_t(static_cast<std::byte*>(from) - rangeBase), bytes));
  aheads.emplace_back(static_cast<std::byte*>(from) - rangeBase, bytes);
}

class SmallBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    commits.clear();
    aheads.clear();
    commitFails = false;
  }
  std::unique_ptr<TSmallBlocks> Make(TRange& range, TSmallBlocks::TCommit commit = RecordCommit,
                                     TSmallBlocks::TAhead ahead = nullptr) {
    rangeBase = range.memory.get();
    return std::make_unique<TSmallBlocks>(range.memory.get(), range.size, commit, ahead);
  }
};

TEST_F(SmallBlocks, EachSizeGetsAnAlignedBlockOfItsClassThatHoldsIt) {
  struct TCase {
    size_t size, classSize;
  };
  const size_t span = TSmallBlocks::kSpanSize;
  const TCase cases[] = {{0, 16},    {1, 16},    {16, 16},   {17, 32},   {100, 112},  {266, 272},
                         {512, 512}, {513, 576}, {577, 640}, {1000, 1024}, {1024, 1024}, {1025, 0},
                         {4096, 0},  {span / 2, 0}, {span / 2 + 1, span}, {span, span}, {span + 1, 2 * span},
                         {2 * span, 2 * span}, {2 * span + 1, 4 * span}, {5 * span, 8 * span},
                         {TSmallBlocks::kLargestLargeBlock - 1, TSmallBlocks::kLargestLargeBlock},
                         {TSmallBlocks::kLargestLargeBlock, TSmallBlocks::kLargestLargeBlock},
                         {TSmallBlocks::kLargestLargeBlock + 1, 0}};
  TRange range(256);
  auto heap = Make(range);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(TSmallBlocks::ClassSize(c.size), c.classSize);
    void* block = heap->Allocate(c.size);
    if (c.classSize == 0) {
      EXPECT_EQ(block, nullptr);
      continue;
    }
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(heap->Owns(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % TSmallBlocks::kAlignment, 0u);
    EXPECT_EQ(heap->BlockSize(block), c.classSize);
    std::memset(block, 0x5a, c.classSize);
    heap->Free(block);
  }
  int local = 0;
  EXPECT_FALSE(heap->Owns(&local));
}

// A block the test holds, filled with its own mark.
struct THeld {
  unsigned char* block;
  size_t size;
  unsigned char mark;
};

// Many blocks of mixed sizes, each filled with its own number: a block
// handed out twice or overlapping another would change another's bytes.
TEST_F(SmallBlocks, BlocksOfAllClassesNeverOverlap) {
  TRange range(256);
  auto heap = Make(range);
  std::vector<THeld> held;
  for (int i = 0; i < 20000; ++i) {
    const size_t size = 1 + (size_t(i) * 7919) % TSmallBlocks::kLargestBlock;
    auto* block = static_cast<unsigned char*>(heap->Allocate(size));
    ASSERT_NE(block, nullptr) << i;
    const auto mark = static_cast<unsigned char>(i);
    std::memset(block, mark, size);
    held.push_back({block, size, mark});
    // Free every third one at once, so that freed blocks are taken again.
    if (i % 3 == 0) {
      heap->Free(held.back().block);
      held.pop_back();
    }
  }
  for (const THeld& h : held)
    for (size_t at = 0; at < h.size; ++at) ASSERT_EQ(h.block[at], h.mark) << "size " << h.size << " byte " << at;
}

TEST_F(SmallBlocks, AFreedBlockIsTakenAgainBeforeANewOneWhicheverThreadFreedIt) {
  TRange range(8);
  auto heap = Make(range);
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(heap->Allocate(40));
  std::thread([&] { heap->Free(blocks[3]); }).join();
  heap->Free(blocks[7]);
  EXPECT_EQ(heap->Allocate(33), blocks[7]);
  EXPECT_EQ(heap->Allocate(48), blocks[3]);
  // Another class does not take them.
  void* other = heap->Allocate(64);
  for (void* b : blocks) EXPECT_NE(other, b);
}

// The chunks of the object pools: each takes a span of its own, with
// nothing else in it, and a freed one is the next one handed out.
TEST_F(SmallBlocks, ABlockOfMoreThanHalfASpanTakesASpanOfItsOwn) {
  const size_t span = TSmallBlocks::kSpanSize;
  TRange range(6);
  auto heap = Make(range);
  void* small = heap->Allocate(100);
  std::vector<std::byte*> chunks;
  for (size_t size : {span, span / 2 + 16, span}) {
    auto* chunk = static_cast<std::byte*>(heap->Allocate(size));
    ASSERT_NE(chunk, nullptr) << size;
    EXPECT_EQ(size_t(chunk - rangeBase) % span, 0u) << size;
    std::memset(chunk, 0x7e, span);
    chunks.push_back(chunk);
  }
  EXPECT_EQ(heap->SpansTaken(), 4u);
  // The small class goes on in its own span, away from the chunks.
  for (int i = 0; i < 20; ++i) {
    auto* block = static_cast<std::byte*>(heap->Allocate(100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((block - rangeBase) / span, (static_cast<std::byte*>(small) - rangeBase) / span);
  }
  for (std::byte* chunk : chunks)
    for (size_t at = 0; at < span; at += 512) ASSERT_EQ(chunk[at], std::byte{0x7e});
  heap->Free(chunks[1]);
  EXPECT_EQ(heap->Allocate(span), chunks[1]);
  // Two spans are left: two more chunks, then none.
  EXPECT_NE(heap->Allocate(span), nullptr);
  EXPECT_NE(heap->Allocate(span), nullptr);
  EXPECT_EQ(heap->Allocate(span), nullptr);
}

// The large blocks (arrays that grow by doubling, the rooms of text feeds):
// each takes a run of spans of its own, and a freed one is the next one of
// its size class handed out, so the next array that grows through that size
// finds its pages in use already. Blocks of mixed sizes, small and large,
// held and freed in turn, never share a byte.
TEST_F(SmallBlocks, ALargeBlockTakesARunOfSpansAndAFreedOneServesTheNextOfItsSize) {
  const size_t span = TSmallBlocks::kSpanSize;
  TRange range(256);
  auto heap = Make(range);
  std::vector<THeld> held;
  const size_t sizes[] = {100, 40000, 70000, 128 << 10, 200000, 3 * span + 5, 1100000, 3200000};
  for (int i = 0; i < 400; ++i) {
    const size_t size = sizes[size_t(i) * 5 % std::size(sizes)];
    auto* block = static_cast<unsigned char*>(heap->Allocate(size));
    ASSERT_NE(block, nullptr) << i << ": " << size;
    if (size > span) {
      EXPECT_EQ(size_t(block - reinterpret_cast<unsigned char*>(rangeBase)) % span, 0u) << size;
      EXPECT_GE(heap->BlockSize(block), size);
    }
    const auto mark = static_cast<unsigned char>(i);
    std::memset(block, mark, size);
    held.push_back({block, size, mark});
    // Hold at most eight: the rest are freed, oldest first, and taken again.
    if (held.size() > 8) {
      heap->Free(held.front().block);
      held.erase(held.begin());
    }
  }
  for (const THeld& h : held)
    for (size_t at = 0; at < h.size; at += 97) ASSERT_EQ(h.block[at], h.mark) << "size " << h.size << " byte " << at;
  // The large sizes were taken again and again from what was freed: the
  // spans taken stay within what eight blocks at once can need.
  EXPECT_LE(heap->SpansTaken(), 8 * (TSmallBlocks::kLargestLargeBlock / span) + 4);

  // A freed large block is the next one of its class, whichever size in the
  // class asks; another class does not take it.
  auto* grown = static_cast<std::byte*>(heap->Allocate(600000));  // a class of 1 MB
  ASSERT_NE(grown, nullptr);
  heap->Free(grown);
  EXPECT_NE(heap->Allocate(300000), static_cast<void*>(grown));
  EXPECT_EQ(heap->Allocate(1 << 20), static_cast<void*>(grown));
}

// A large block that no longer fits in the range is refused and takes
// nothing: smaller blocks are still served from what is left.
TEST_F(SmallBlocks, ALargeBlockBeyondTheRangeTakesNoSpans) {
  const size_t span = TSmallBlocks::kSpanSize;
  TRange range(6);
  auto heap = Make(range);
  ASSERT_NE(heap->Allocate(100), nullptr);
  EXPECT_EQ(heap->Allocate(6 * span), nullptr);
  EXPECT_EQ(heap->SpansTaken(), 1u);
  void* four = heap->Allocate(4 * span);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four, static_cast<void*>(rangeBase + span));
  EXPECT_EQ(heap->SpansTaken(), 5u);
  EXPECT_NE(heap->Allocate(span), nullptr);
  EXPECT_EQ(heap->Allocate(span), nullptr);
}

// A large block's pages are committed, and told ahead, before it is handed
// out, with one step more after it.
TEST_F(SmallBlocks, ALargeBlockIsCommittedAndToldAheadBeforeItIsHandedOut) {
  const size_t step = TSmallBlocks::kCommitStep;
  TRange range(2 * TSmallBlocks::kLargestLargeBlock / TSmallBlocks::kSpanSize);
  auto heap = Make(range, RecordCommit, RecordAhead);
  auto* block = static_cast<std::byte*>(heap->Allocate(2 * step));
  ASSERT_EQ(block, rangeBase);
  const std::vector<std::pair<size_t, size_t>> expected = {{0, step}, {step, step}, {2 * step, step}};
  EXPECT_EQ(commits, expected);
  EXPECT_EQ(aheads, expected);
  auto* next = static_cast<std::byte*>(heap->Allocate(TSmallBlocks::kLargestLargeBlock));
  ASSERT_EQ(next, rangeBase + 2 * step);
  EXPECT_EQ(commits.back().first + commits.back().second, 2 * step + TSmallBlocks::kLargestLargeBlock + step);
  EXPECT_EQ(aheads, commits);
}

TEST_F(SmallBlocks, PagesAreCommittedInStepsFromTheStartAsSpansAreTaken) {
  const size_t span = TSmallBlocks::kSpanSize, step = TSmallBlocks::kCommitStep;
  TRange range(2 * step / span + 3);
  auto heap = Make(range);
  EXPECT_TRUE(commits.empty());
  // One span per class: a new class takes a new span.
  for (size_t size = 16; size <= 16 * (step / span + 1); size += 16) ASSERT_NE(heap->Allocate(size), nullptr);
  EXPECT_EQ(heap->SpansTaken(), step / span + 1);
  const std::vector<std::pair<size_t, size_t>> expected = {{0, step}, {step, step}};
  EXPECT_EQ(commits, expected);
}

// With a helper told of each step ahead, a step is committed and told
// before any block of it is handed out, one step before the spans need it,
// and the last step ends with the range.
TEST_F(SmallBlocks, StepsAreCommittedAndToldOneAheadOfTheSpans) {
  const size_t span = TSmallBlocks::kSpanSize, step = TSmallBlocks::kCommitStep;
  const size_t spansPerStep = step / span;
  TRange range(2 * spansPerStep + 3);
  auto heap = Make(range, RecordCommit, RecordAhead);
  EXPECT_TRUE(commits.empty());
  // The k-th class (16-byte steps to 512, then 64-byte steps): each new
  // class takes a new span.
  auto nthClass = [](size_t k) { return k <= 32 ? 16 * k : 512 + 64 * (k - 32); };
  std::vector<std::pair<size_t, size_t>> expected = {{0, step}, {step, step}};
  for (size_t spans = 1; spans <= range.size / span; ++spans) {
    SCOPED_TRACE(spans);
    auto* block = static_cast<std::byte*>(heap->Allocate(nthClass(spans)));
    ASSERT_NE(block, nullptr);
    ASSERT_FALSE(aheads.empty());
    EXPECT_LT(size_t(block - rangeBase), aheads.back().first + aheads.back().second);
    if (spans == spansPerStep + 1) expected.emplace_back(2 * step, range.size - 2 * step);
    EXPECT_EQ(commits, expected);
    EXPECT_EQ(aheads, expected);
  }
  EXPECT_EQ(heap->SpansTaken(), range.size / span);
  EXPECT_EQ(heap->Allocate(nthClass(range.size / span + 1)), nullptr);
  EXPECT_EQ(commits, expected);
}

TEST_F(SmallBlocks, AUsedUpRangeAnswersNullAndStillServesWhatWasFreed) {
  TRange range(2);
  auto heap = Make(range);
  // Two spans: two classes, then no more.
  void* small = heap->Allocate(16);
  void* large = heap->Allocate(1024);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(heap->Allocate(200), nullptr);
  // The class of 1024 fills its span, then has nothing more.
  std::vector<void*> larges{large};
  while (void* b = heap->Allocate(1000)) larges.push_back(b);
  EXPECT_EQ(larges.size(), TSmallBlocks::kSpanSize / 1024);
  EXPECT_EQ(heap->SpansTaken(), 2u);
  heap->Free(larges[5]);
  EXPECT_EQ(heap->Allocate(1024), larges[5]);
  EXPECT_EQ(heap->Allocate(1024), nullptr);
  EXPECT_NE(heap->Allocate(10), nullptr);
}

TEST_F(SmallBlocks, AFailedCommitTakesNoSpan) {
  TRange range(4);
  auto heap = Make(range);
  commitFails = true;
  EXPECT_EQ(heap->Allocate(100), nullptr);
  EXPECT_EQ(heap->SpansTaken(), 0u);
  commitFails = false;
  void* block = heap->Allocate(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, static_cast<void*>(range.memory.get()));
  EXPECT_EQ(commits.size(), 2u);
}

// Threads make blocks, mark them, and hand half of them to the next thread,
// which checks the marks and frees them: what a loading thread does with
// the items a window thread frees later.
TEST_F(SmallBlocks, ThreadsThatFreeEachOthersBlocksNeverShareOne) {
  constexpr int kThreads = 4, kRounds = 20000;
  TRange range(1024);
  auto heap = Make(range, CommitAnything);
  struct TMarked {
    uint32_t* block;
    uint32_t mark;
    size_t words;
  };
  std::mutex handedLock;
  std::vector<std::vector<TMarked>> handed(kThreads);
  std::vector<std::string> faults(kThreads);
  auto check = [](const TMarked& m) {
    for (size_t w = 0; w < m.words; ++w)
      if (m.block[w] != m.mark) return false;
    return true;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<TMarked> own;
      for (int i = 0; i < kRounds; ++i) {
        const size_t words = 1 + (size_t(i) * 31 + size_t(t) * 17) % (TSmallBlocks::kLargestBlock / 4);
        auto* block = static_cast<uint32_t*>(heap->Allocate(words * 4));
        if (!block) {
          faults[t] = "no block";
          return;
        }
        const uint32_t mark = uint32_t(t) << 24 | uint32_t(i);
        for (size_t w = 0; w < words; ++w) block[w] = mark;
        own.push_back({block, mark, words});
        if (own.size() == 16) {
          std::vector<TMarked> mine;
          {
            std::lock_guard lock(handedLock);
            for (size_t k = 0; k < own.size(); k += 2) handed[(t + 1) % kThreads].push_back(own[k]);
            mine.swap(handed[t]);
          }
          for (size_t k = 1; k < own.size(); k += 2) mine.push_back(own[k]);
          own.clear();
          for (const TMarked& m : mine) {
            if (!check(m)) {
              faults[t] = "a block changed under its owner";
              return;
            }
            heap->Free(m.block);
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
  for (const auto& list : handed)
    for (const TMarked& m : list) EXPECT_TRUE(check(m));
}

}  // namespace
}  // namespace qym
