// A heap for the small blocks of a whole process (strings, items, list
// entries: up to `kLargestBlock` bytes), shared by all its threads. It
// serves them from one range of address space the caller reserves: the
// range is cut into spans of `kSpanSize` bytes, each span holds blocks of
// one size class, and a freed block goes to its class's free list, from
// which the next request of that class is served. A block's class is found
// from its address alone, so blocks carry no header and any thread may free
// a block another made.
//
// A block of more than half a span up to a whole span (the chunks of the
// pools that hold many objects of one class) takes a span of its own, its
// class's only block: its pages are committed, and touched ahead, as the
// small blocks' are. A larger block, up to `kLargestLargeBlock` (the arrays
// that grow by doubling, the rooms of the text feeds), takes a run of
// spans: its size is rounded up to a power of two spans, and a freed one is
// the next one of its size handed out, so a grown array's old block serves
// the next array that grows through that size, with its pages faulted in
// already. Sizes above a small block and up to half a span are not served.
//
// Each class has a lock of its own, held for a few instructions; taking a
// new span takes a second one. Memory is never given back to the system:
// freed blocks stay with their class for the next requests.
//
// The caller gives the range and a way to make its pages usable (`commit`,
// called for whole, growing steps of `kCommitStep` bytes from the range's
// start); `Allocate` answers null once the range is full or a commit fails,
// and for sizes above `kLargestBlock`: the caller then takes the memory
// elsewhere, and `Owns` tells the blocks apart when they are freed.
//
// With `ahead`, the heap keeps one step more committed than its spans need
// and tells `ahead` of each step it commits, before any block of it is
// handed out: the caller may have another thread take the step's first
// touches (the system's page faults) off the threads that allocate. What
// touches the step must leave its bytes as they are, even once blocks of
// it are in use.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace qym {

class TSmallBlocks {
 public:
  static constexpr size_t kLargestBlock = 1024;
  static constexpr size_t kSpanSize = size_t(64) << 10;
  static constexpr size_t kLargestLargeBlock = size_t(4) << 20;
  static constexpr size_t kCommitStep = size_t(1) << 20;
  // Every block is aligned so, as the system's allocator aligns its blocks.
  static constexpr size_t kAlignment = 16;
  // The largest range served; a larger one is used up to this size.
  static constexpr size_t kLargestRange = size_t(2) << 30;

  using TCommit = bool (*)(void* from, size_t bytes);
  using TAhead = void (*)(void* from, size_t bytes);

  // `base` is aligned to `kSpanSize`; `size` is a whole number of spans.
  TSmallBlocks(void* base, size_t size, TCommit commit, TAhead ahead = nullptr) noexcept;
  TSmallBlocks(const TSmallBlocks&) = delete;
  TSmallBlocks& operator=(const TSmallBlocks&) = delete;

  // A block of at least `size` bytes (a block of `kAlignment` bytes for 0);
  // null for sizes not served (above `kLargestBlock` up to half a span,
  // above `kLargestLargeBlock`) or when the range is used up.
  void* Allocate(size_t size) noexcept;
  // True for a block `Allocate` gave (or any address within the range).
  bool Owns(const void* block) const noexcept {
    return reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(base_) < size_;
  }
  // Takes back a block `Allocate` gave.
  void Free(void* block) noexcept;

  // The size of the class that serves `size` bytes (0 for a size not served).
  static size_t ClassSize(size_t size) noexcept;
  // The size of `block`'s class.
  size_t BlockSize(const void* block) const noexcept;
  // The spans taken so far, all classes together.
  size_t SpansTaken() const noexcept { return spansTaken_.load(std::memory_order_relaxed); }

 private:
  // 16-byte steps up to 512 bytes, then 64-byte steps up to the largest.
  static constexpr size_t kFineLimit = 512;
  // The small classes, the class of whole spans, then those of 2, 4, ...
  // spans up to the largest large block.
  static constexpr size_t kSmallClassCount = kFineLimit / 16 + (kLargestBlock - kFineLimit) / 64;
  static constexpr size_t kSpanClass = kSmallClassCount;
  static constexpr size_t kLargeClassCount = std::countr_zero(kLargestLargeBlock / kSpanSize);
  static constexpr size_t kClassCount = kSmallClassCount + 1 + kLargeClassCount;
  static constexpr size_t kMaxSpans = kLargestRange / kSpanSize;

  struct TFreeBlock {
    TFreeBlock* next;
  };
  class TSpinLock {
   public:
    void Lock() noexcept;
    void Unlock() noexcept { busy_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> busy_{false};
  };
  struct alignas(64) TClass {
    TSpinLock lock;
    TFreeBlock* free = nullptr;
    std::byte* next = nullptr;  // the unused rest of the class's newest span
    std::byte* end = nullptr;
  };

  // Of a size served.
  static size_t ClassIndex(size_t size) noexcept;
  static bool Served(size_t size) noexcept {
    return size <= kLargestBlock || (size > kSpanSize / 2 && size <= kLargestLargeBlock);
  }
  static size_t SizeOfClass(size_t index) noexcept;
  // `count` new spans in a row for class `index`; null when there are none.
  std::byte* TakeSpans(size_t index, size_t count) noexcept;

  std::byte* const base_;
  const size_t size_;
  const TCommit commit_;
  const TAhead ahead_;
  std::array<TClass, kClassCount> classes_{};
  TSpinLock spanLock_;
  size_t committed_ = 0;  // under spanLock_
  std::atomic<size_t> spansTaken_{0};
  // Each span's class (index + 1; 0 for a span not taken).
  std::array<uint8_t, kMaxSpans> spanClass_{};
};

}  // namespace qym
