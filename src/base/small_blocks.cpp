#include "base/small_blocks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace qym {

void TSmallBlocks::TSpinLock::Lock() noexcept {
  for (int tries = 0; busy_.exchange(true, std::memory_order_acquire); ++tries) {
    // The lock is held for a few instructions: spin a little, then give
    // the processor to the holder, which may have been put aside.
    while (busy_.load(std::memory_order_relaxed)) {
      if (tries < 64) {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
        _mm_pause();
#endif
      } else if (tries < 128) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      ++tries;
    }
  }
}

TSmallBlocks::TSmallBlocks(void* base, size_t size, TCommit commit, TAhead ahead) noexcept
    : base_(static_cast<std::byte*>(base)),
      size_(std::min(size, kLargestRange) / kSpanSize * kSpanSize),
      commit_(commit),
      ahead_(ahead) {}

size_t TSmallBlocks::ClassIndex(size_t size) noexcept {
  if (size > kSpanSize) return kSpanClass + std::bit_width((size - 1) / kSpanSize);
  if (size > kLargestBlock) return kSpanClass;
  if (size <= kFineLimit) return size == 0 ? 0 : (size - 1) / 16;
  return kFineLimit / 16 + (size - kFineLimit - 1) / 64;
}

size_t TSmallBlocks::SizeOfClass(size_t index) noexcept {
  if (index >= kSpanClass) return kSpanSize << (index - kSpanClass);
  if (index < kFineLimit / 16) return (index + 1) * 16;
  return kFineLimit + (index - kFineLimit / 16 + 1) * 64;
}

size_t TSmallBlocks::ClassSize(size_t size) noexcept {
  return Served(size) ? SizeOfClass(ClassIndex(size)) : 0;
}

size_t TSmallBlocks::BlockSize(const void* block) const noexcept {
  const size_t span = (static_cast<const std::byte*>(block) - base_) / kSpanSize;
  return SizeOfClass(spanClass_[span] - 1);
}

std::byte* TSmallBlocks::TakeSpans(size_t index, size_t count) noexcept {
  spanLock_.Lock();
  std::byte* span = nullptr;
  const size_t taken = spansTaken_.load(std::memory_order_relaxed);
  const size_t end = (taken + count) * kSpanSize;
  if (end <= size_) {
    // With `ahead_`, one step more than the span needs.
    const size_t wanted = std::min(size_, ahead_ ? end + kCommitStep : end);
    while (committed_ < wanted) {
      const size_t step = std::min(kCommitStep, size_ - committed_);
      if (!commit_(base_ + committed_, step)) break;
      if (ahead_) ahead_(base_ + committed_, step);
      committed_ += step;
    }
    if (end <= committed_) {
      span = base_ + taken * kSpanSize;
      spanClass_[taken] = static_cast<uint8_t>(index + 1);
      spansTaken_.store(taken + count, std::memory_order_relaxed);
    }
  }
  spanLock_.Unlock();
  return span;
}

void* TSmallBlocks::Allocate(size_t size) noexcept {
  if (!Served(size)) return nullptr;
  const size_t index = ClassIndex(size);
  const size_t blockSize = SizeOfClass(index);
  TClass& cls = classes_[index];
  cls.lock.Lock();
  void* block = nullptr;
  if (TFreeBlock* freed = cls.free) {
    cls.free = freed->next;
    block = freed;
    // Freed blocks lie anywhere (a whole dictionary freed, then read again,
    // pops blocks scattered over the range): the next one of the class is
    // fetched now, so that its link is at hand for the next request instead
    // of each request waiting for memory in turn.
#if defined(__GNUC__) || defined(__clang__)
    if (cls.free != nullptr) __builtin_prefetch(cls.free, 1);
#endif
  } else if (index >= kSpanClass) {
    // One block to a run of spans: only the run's first span is marked.
    block = TakeSpans(index, blockSize / kSpanSize);
  } else {
    if (size_t(cls.end - cls.next) < blockSize) {
      if (std::byte* span = TakeSpans(index, 1)) {
        cls.next = span;
        cls.end = span + kSpanSize / blockSize * blockSize;
      }
    }
    if (size_t(cls.end - cls.next) >= blockSize) {
      block = cls.next;
      cls.next += blockSize;
    }
  }
  cls.lock.Unlock();
  return block;
}

void TSmallBlocks::Free(void* block) noexcept {
  const size_t span = (static_cast<std::byte*>(block) - base_) / kSpanSize;
  TClass& cls = classes_[spanClass_[span] - 1];
  auto* freed = static_cast<TFreeBlock*>(block);
  cls.lock.Lock();
  freed->next = cls.free;
  cls.free = freed;
  cls.lock.Unlock();
}

}  // namespace qym
