// The benchmarks' `operator new` and `operator delete`: the program's own
// heap of small blocks (`base/small_blocks.h`), as the program itself
// allocates (`src/app/win32/program_heap.cpp`), over address space reserved
// here with the POSIX calls. What the program's code does in a benchmark
// is then paid at the price the program pays for its blocks, not at the
// C library's. The peers allocate with malloc and are not touched. No
// thread touches pages ahead here: a benchmark's first run takes their
// faults, its later runs reuse the freed blocks.
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/small_blocks.h"

namespace {

using qym::TSmallBlocks;

enum : int { kUnset, kSetting, kReady, kUnavailable };
std::atomic<int> heapState{kUnset};
alignas(TSmallBlocks) unsigned char heapPlace[sizeof(TSmallBlocks)];

TSmallBlocks& Heap() { return *std::launder(reinterpret_cast<TSmallBlocks*>(heapPlace)); }

bool CommitPages(void* from, size_t bytes) { return mprotect(from, bytes, PROT_READ | PROT_WRITE) == 0; }

// The range starts on a span's bound: one span more is reserved for that.
void* ReserveRange() {
  const size_t bytes = TSmallBlocks::kLargestRange + TSmallBlocks::kSpanSize;
  void* raw = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t span = TSmallBlocks::kSpanSize;
  return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + span - 1) & ~(span - 1));
}

// The heap, made at the first request; null when no range was had.
TSmallBlocks* SmallBlocks() noexcept {
  int state = heapState.load(std::memory_order_acquire);
  if (state == kReady) return &Heap();
  if (state == kUnset && heapState.compare_exchange_strong(state, kSetting, std::memory_order_acq_rel)) {
    void* range = ReserveRange();
    if (range) new (heapPlace) TSmallBlocks(range, TSmallBlocks::kLargestRange, CommitPages);
    heapState.store(range ? kReady : kUnavailable, std::memory_order_release);
    return range ? &Heap() : nullptr;
  }
  while ((state = heapState.load(std::memory_order_acquire)) == kSetting) {
  }
  return state == kReady ? &Heap() : nullptr;
}

void* Allocate(size_t size) {
  for (;;) {
    if (TSmallBlocks* heap = SmallBlocks())
      if (void* block = heap->Allocate(size)) return block;
    if (void* block = std::malloc(size ? size : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Release(void* block) noexcept {
  if (!block) return;
  if (heapState.load(std::memory_order_acquire) == kReady && Heap().Owns(block)) {
    Heap().Free(block);
    return;
  }
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
