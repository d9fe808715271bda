/*
 * Hands out small blocks by size class and finds a block's class again from its address alone,
 * with no header in front of the block. Allocate pops the class's freed list or cuts the next
 * block from its current span, and calls NewSpan when that span is spent. NewSpan records the
 * class in spanClass_, which Free and BlockSize look up; neither checks the pointer, so it must be
 * a block of this heap. Locks are taken in one order: the class's, then spanLock_.
 */
#include "app/win32/size_class_heap.h"

namespace qym {

namespace {

// Holds a slim lock for a scope.
class TLockHold {
 public:
  explicit TLockHold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~TLockHold() { ReleaseSRWLockExclusive(&lock_); }
  TLockHold(const TLockHold&) = delete;
  TLockHold& operator=(const TLockHold&) = delete;

 private:
  SRWLOCK& lock_;
};

}  // namespace

// Classes: 16-byte steps to 256 bytes (16 classes), 64-byte steps to 1 KB
// (12), 256-byte steps to 4 KB (12).
int TSizeClassHeap::ClassOf(std::size_t size) noexcept {
  // Zero would otherwise give class -1.
  if (size == 0) size = 1;
  if (size <= 256) return static_cast<int>((size + 15) / 16) - 1;
  // 300 bytes: (44 + 63) / 64 = 1, so class 16, whose blocks have 320 bytes.
  if (size <= 1024) return 16 + static_cast<int>((size - 256 + 63) / 64) - 1;
  return 28 + static_cast<int>((size - 1024 + 255) / 256) - 1;
}

// The inverse of ClassOf: the largest size of a class. Classes 15, 27 and 39 give 256, 1024 and
// 4096.
std::size_t TSizeClassHeap::ClassSize(int sizeClass) noexcept {
  if (sizeClass < 16) return std::size_t(sizeClass + 1) * 16;
  if (sizeClass < 28) return 256 + std::size_t(sizeClass - 15) * 64;
  return 1024 + std::size_t(sizeClass - 27) * 256;
}

TSizeClassHeap::~TSizeClassHeap() {
  if (char* base = base_.load()) VirtualFree(base, 0, MEM_RELEASE);
}

char* TSizeClassHeap::NewSpan(int sizeClass) noexcept {
  TLockHold hold(spanLock_);
  char* base = base_.load(std::memory_order_acquire);
  if (!base) {
    // A failed reservation is remembered and not tried again.
    if (failed_.load(std::memory_order_relaxed)) return nullptr;
    base = static_cast<char*>(VirtualAlloc(nullptr, kReserve, MEM_RESERVE, PAGE_NOACCESS));
    if (!base) {
      failed_.store(true, std::memory_order_relaxed);
      return nullptr;
    }
    spanNext_ = committedEnd_ = base;
    base_.store(base, std::memory_order_release);
  }
  if (spanNext_ == base + kReserve) return nullptr;
  // True once per 16 spans (1 MB / 64 KB). A failed commit changes nothing, so a later call can
  // try again.
  if (spanNext_ == committedEnd_) {
    if (!VirtualAlloc(committedEnd_, kCommitStep, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
    // The step's pages are made present in one call rather than by a fault
    // on the first touch of each (where the system refuses, they fault).
    if (VirtualLock(committedEnd_, kCommitStep)) VirtualUnlock(committedEnd_, kCommitStep);
    committedEnd_ += kCommitStep;
  }
  char* span = spanNext_;
  spanNext_ += kSpan;
  // Stored before the span is handed out, so a block's class is known before the block can be
  // freed.
  spanClass_[(span - base) / kSpan].store(static_cast<std::uint8_t>(sizeClass + 1), std::memory_order_release);
  return span;
}

void* TSizeClassHeap::Allocate(std::size_t size) noexcept {
  if (size > kLargest) return nullptr;
  const int sizeClass = ClassOf(size);
  const std::size_t blockSize = ClassSize(sizeClass);
  TClass& c = classes_[sizeClass];
  TLockHold hold(c.lock);
  // A freed block's first bytes hold the pointer to the next freed one; even the smallest block,
  // 16 bytes, has room for it.
  if (void* block = c.freed) {
    c.freed = *static_cast<void**>(block);
    return block;
  }
  // Both pointers start as null, so a class's first request also comes here for a span.
  if (static_cast<std::size_t>(c.end - c.next) < blockSize) {
    char* span = NewSpan(sizeClass);
    if (!span) return nullptr;
    // With 48-byte blocks a span holds 1365 and `end` lies 16 bytes before the span's own end.
    c.next = span;
    // The tail shorter than a block stays unused.
    c.end = span + kSpan / blockSize * blockSize;
  }
  void* block = c.next;
  c.next += blockSize;
  return block;
}

bool TSizeClassHeap::Owns(const void* block) const noexcept {
  const char* base = base_.load(std::memory_order_acquire);
  const char* p = static_cast<const char*>(block);
  return base && p >= base && p < base + kReserve;
}

std::size_t TSizeClassHeap::BlockSize(const void* block) const noexcept {
  const char* base = base_.load(std::memory_order_acquire);
  const std::size_t span = (static_cast<const char*>(block) - base) / kSpan;
  return ClassSize(spanClass_[span].load(std::memory_order_acquire) - 1);
}

void TSizeClassHeap::Free(void* block) noexcept {
  const char* base = base_.load(std::memory_order_acquire);
  const std::size_t span = (static_cast<const char*>(block) - base) / kSpan;
  TClass& c = classes_[spanClass_[span].load(std::memory_order_acquire) - 1];
  TLockHold hold(c.lock);
  *static_cast<void**>(block) = c.freed;
  c.freed = block;
}

std::size_t TSizeClassHeap::Committed() const noexcept {
  // Before the first span both pointers are null and the result is 0.
  TLockHold hold(spanLock_);
  return static_cast<std::size_t>(committedEnd_ - base_.load(std::memory_order_acquire));
}

}  // namespace qym
