// The program's own `operator new` and `operator delete`: small blocks, the
// chunks of the object pools (more than half of 64 KB up to 64 KB, a span
// each) and large blocks up to 4 MB (a run of spans each) come from
// `TSmallBlocks` over a range of address space reserved at the first
// request; other sizes (and every block once that range is used up) from
// the C library's heap as before. Under Wine that heap maps each block of
// some 500 KB or more afresh, faulted page by page by the thread that fills
// it, and unmaps it when it is freed: the index arrays that grow by doubling
// while a phrase file loads paid so on the loading thread for every size
// they passed through. Here a freed large block serves the next of its size,
// and a new one lies in pages the toucher has taken. The system's
// heap takes a lock and searches its free lists on every call, and under
// Wine costs several times as much per block as the small-block heap; the
// phrase file's load alone makes some 300,000 blocks.
//
// The pages of the range are committed a step ahead of the spans, and a
// thread of the heap's own touches each page of a step as it is committed:
// the system's page faults (some 14,000 for a large phrase file, the
// phrases' pool nearly half of them) are then taken there and not by the
// thread that loads the file. The touch is an atomic "or" with zero, which
// leaves the byte as it is, so a page already in use meanwhile keeps what
// was written to it.
//
// Only the C++ allocations take this way: memory of malloc, of the system
// or of other modules never reaches it. Blocks of the C library's heap are
// still freed there, whichever way they came.
#include <windows.h>

#include <atomic>

#include "base/process_heap.h"

namespace {

using qym::TSmallBlocks;

bool CommitPages(void* from, size_t bytes) {
  return VirtualAlloc(from, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// The pages committed so far end here; the toucher has touched those
// before `touched`.
std::atomic<unsigned char*> commitEnd{nullptr};
unsigned char* touched = nullptr;  // the toucher's own
enum : int { kNoToucher, kToucherRuns, kToucherFailed };
int toucher = kNoToucher;  // under the heap's lock

inline void TouchPage(unsigned char* page) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("lock orb $0, (%0)" : : "r"(page) : "memory");
#else
  __atomic_fetch_or(page, 0, __ATOMIC_RELAXED);
#endif
}

// The toucher sleeps on the address of the committed end until it moves.
// Waiting on an address, and waking a waiter, stays within the process:
// under Wine an event's wake is a round trip to the server, taken by the
// thread that commits a step (mostly the one that loads the phrase file),
// once for every megabyte it commits.
DWORD WINAPI TouchCommitted(void*) {
  for (;;) {
    unsigned char* end = commitEnd.load(std::memory_order_acquire);
    for (; touched < end; touched += 4096) TouchPage(touched);
    WaitOnAddress(&commitEnd, &end, sizeof end, INFINITE);
  }
}

// Told of each committed step, in order, under the heap's lock.
void TouchAhead(void* from, size_t bytes) {
  auto* begin = static_cast<unsigned char*>(from);
  if (toucher == kNoToucher) {
    touched = begin;
    commitEnd.store(begin, std::memory_order_release);
    HANDLE thread = CreateThread(nullptr, 64 << 10, TouchCommitted, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
    // Without it the allocating threads take the faults as before.
    toucher = thread ? kToucherRuns : kToucherFailed;
    if (thread) CloseHandle(thread);
  }
  if (toucher != kToucherRuns) return;
  commitEnd.store(begin + bytes, std::memory_order_release);
  WakeByAddressSingle(&commitEnd);
}

// The pages of the heap: reserved and committed by the system, touched
// ahead by the toucher.
struct TWindowsPages {
  static void* Reserve() { return VirtualAlloc(nullptr, TSmallBlocks::kLargestRange, MEM_RESERVE, PAGE_NOACCESS); }
  static bool Commit(void* from, size_t bytes) { return CommitPages(from, bytes); }
  static constexpr TSmallBlocks::TAhead kAhead = TouchAhead;
  static void Pause() { SwitchToThread(); }
};

using TThisProcessHeap = qym::TProcessHeap<TWindowsPages>;

}  // namespace

#include "base/process_heap_operators.inc"
