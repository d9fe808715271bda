// The program's own `operator new` and `operator delete`: small blocks come
// from `TSmallBlocks` over a range of address space reserved at the first
// request, larger ones (and every block once that range is used up) from
// the C library's heap as before. The system's heap takes a lock and
// searches its free lists on every call, and under Wine costs several
// times as much per block as the small-block heap; the phrase file's load
// alone makes some 300,000 blocks.
//
// Only the C++ allocations take this way: memory of malloc, of the system
// or of other modules never reaches it. Blocks of the C library's heap are
// still freed there, whichever way they came.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/small_blocks.h"

namespace {

using qym::TSmallBlocks;

enum : int { kUnset, kSetting, kReady, kUnavailable };
std::atomic<int> heapState{kUnset};
alignas(TSmallBlocks) unsigned char heapPlace[sizeof(TSmallBlocks)];

TSmallBlocks& Heap() { return *std::launder(reinterpret_cast<TSmallBlocks*>(heapPlace)); }

bool CommitPages(void* from, size_t bytes) {
  return VirtualAlloc(from, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// The small-block heap, made at the first request; null when the address
// space could not be reserved.
TSmallBlocks* SmallBlocks() noexcept {
  int state = heapState.load(std::memory_order_acquire);
  if (state == kReady) return &Heap();
  if (state == kUnset && heapState.compare_exchange_strong(state, kSetting, std::memory_order_acq_rel)) {
    void* range = VirtualAlloc(nullptr, TSmallBlocks::kLargestRange, MEM_RESERVE, PAGE_NOACCESS);
    if (range) new (heapPlace) TSmallBlocks(range, TSmallBlocks::kLargestRange, CommitPages);
    heapState.store(range ? kReady : kUnavailable, std::memory_order_release);
    return range ? &Heap() : nullptr;
  }
  // Another thread makes it now (the first requests come before any thread
  // is started, so this is not expected).
  while ((state = heapState.load(std::memory_order_acquire)) == kSetting) SwitchToThread();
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
