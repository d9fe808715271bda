// The heap of a whole process for its C++ blocks: one `TSmallBlocks`, made
// at the first request over a range of address space `TPages` reserves,
// the C library's heap for what it does not serve (sizes it does not take,
// every block once its range is used up, all of them when no range could
// be had). A process defines its `operator new` and `operator delete` with
// it by naming it `TThisProcessHeap` and including
// `base/process_heap_operators.inc` in one source file.
//
// `TPages` gives:
//   static void* Reserve();   the range: `TSmallBlocks::kLargestRange`
//                             bytes from a span's bound, or null
//   static bool Commit(void* from, size_t bytes);   makes pages usable
//   static constexpr TSmallBlocks::TAhead kAhead;   told of each committed
//                                                   step, or null
//   static void Pause();      lets another thread run
// and may give, for the blocks larger than the heap's largest:
//   static void* AllocateHuge(size_t bytes);   such a block, or null
//   static bool ReleaseHuge(void* block);      takes back a block of
//                                              AllocateHuge; false for any
//                                              other block
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "base/small_blocks.h"

namespace qym {

template <class TPages>
class TProcessHeap {
 public:
  static void* Allocate(size_t size) {
    for (;;) {
      if (TSmallBlocks* heap = Blocks())
        if (void* block = heap->Allocate(size)) return block;
      if constexpr (requires { TPages::AllocateHuge(size); })
        if (size > TSmallBlocks::kLargestLargeBlock)
          if (void* block = TPages::AllocateHuge(size)) return block;
      if (void* block = std::malloc(size ? size : 1)) return block;
      std::new_handler handler = std::get_new_handler();
      if (!handler) throw std::bad_alloc();
      handler();
    }
  }

  static void Release(void* block) noexcept {
    if (!block) return;
    if (state_.load(std::memory_order_acquire) == kReady && Heap().Owns(block)) {
      Heap().Free(block);
      return;
    }
    if constexpr (requires { TPages::ReleaseHuge(block); })
      if (TPages::ReleaseHuge(block)) return;
    std::free(block);
  }

 private:
  enum : int { kUnset, kSetting, kReady, kUnavailable };

  static TSmallBlocks& Heap() noexcept { return *std::launder(reinterpret_cast<TSmallBlocks*>(place_)); }

  // The heap, made at the first request; null when no range was had.
  static TSmallBlocks* Blocks() noexcept {
    int state = state_.load(std::memory_order_acquire);
    if (state == kReady) return &Heap();
    if (state == kUnset && state_.compare_exchange_strong(state, kSetting, std::memory_order_acq_rel)) {
      void* range = TPages::Reserve();
      if (range) new (place_) TSmallBlocks(range, TSmallBlocks::kLargestRange, TPages::Commit, TPages::kAhead);
      state_.store(range ? kReady : kUnavailable, std::memory_order_release);
      return range ? &Heap() : nullptr;
    }
    // Another thread makes it now (the first requests come before any
    // thread is started, so this is not expected).
    while ((state = state_.load(std::memory_order_acquire)) == kSetting) TPages::Pause();
    return state == kReady ? &Heap() : nullptr;
  }

  static inline std::atomic<int> state_{kUnset};
  alignas(TSmallBlocks) static inline unsigned char place_[sizeof(TSmallBlocks)];
};

}  // namespace qym
