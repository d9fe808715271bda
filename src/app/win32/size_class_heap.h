// The program's small blocks (up to 4 KB: items, their texts, tree nodes,
// index entries) come from here rather than from the system heap. Under
// Wine every system heap call takes the heap's lock, searches its free
// lists and splits a block, and a 100,000-phrase file makes about a million
// of them at start. Here a block's size picks one of 40 size classes; each
// class hands out its freed blocks first, then the next block of a 64 KB
// span of its own. Spans come from one range of address space reserved at
// first use and committed 1 MB at a time; memory freed stays with its class.
// Thread-safe: a lock per class, another for handing out spans.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qym {

class TSizeClassHeap {
 public:
  static constexpr std::size_t kLargest = 4096;
  static constexpr std::size_t kSpan = 64 * 1024;
  static constexpr std::size_t kReserve = std::size_t{4} << 30;
  static constexpr std::size_t kCommitStep = 1024 * 1024;
  static constexpr int kClasses = 40;

  constexpr TSizeClassHeap() = default;
  TSizeClassHeap(const TSizeClassHeap&) = delete;
  TSizeClassHeap& operator=(const TSizeClassHeap&) = delete;
  // Gives its range back to the system. The program's own heap is never
  // destroyed: its blocks may be freed until the process ends.
  ~TSizeClassHeap();

  // A block of at least `size` bytes aligned to 16; nullptr when `size` is
  // above kLargest or the range is used up (the caller asks the system).
  void* Allocate(std::size_t size) noexcept;
  // Whether `block` lies in this heap's range.
  bool Owns(const void* block) const noexcept;
  // Takes back a block this heap gave.
  void Free(void* block) noexcept;
  // The usable size of a block this heap gave.
  std::size_t BlockSize(const void* block) const noexcept;
  // Bytes of the range committed so far.
  std::size_t Committed() const noexcept;

 private:
  struct TClass {
    SRWLOCK lock = SRWLOCK_INIT;
    void* freed = nullptr;
    char* next = nullptr;
    char* end = nullptr;
  };

  static int ClassOf(std::size_t size) noexcept;
  static std::size_t ClassSize(int sizeClass) noexcept;
  // The start of a new span for `sizeClass`; nullptr when none is left.
  char* NewSpan(int sizeClass) noexcept;

  std::atomic<char*> base_{nullptr};
  std::atomic<bool> failed_{false};
  mutable SRWLOCK spanLock_ = SRWLOCK_INIT;
  char* spanNext_ = nullptr;
  char* committedEnd_ = nullptr;
  std::array<TClass, kClasses> classes_{};
  // Per span: its class + 1 (0 while unused).
  std::array<std::atomic<std::uint8_t>, kReserve / kSpan> spanClass_{};
};

}  // namespace qym
