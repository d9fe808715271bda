// The program's own `operator new` and `operator delete`: small blocks, the
// chunks of the object pools (more than half of 64 KB up to 64 KB, a span
// each) and large blocks up to 4 MB (a run of spans each) come from
// `TSmallBlocks` over a range of address space reserved at the first
// request; blocks above 4 MB (the room of a large document, the index
// arrays of a large phrase file) each from pages of their own, given back
// to the system when the block is freed; other sizes (and every block once
// that range is used up) from the C library's heap as before. Under Wine
// that heap maps each block of some 500 KB or more afresh, faulted page by
// page by the thread that fills it, and unmaps it when it is freed: the
// index arrays that grow by doubling while a phrase file loads paid so on
// the loading thread for every size they passed through. Here a freed large
// block serves the next of its size, and a new one lies in pages the
// touchers have taken. The system's heap takes a lock and searches its free
// lists on every call, and under Wine costs several times as much per block
// as the small-block heap; the phrase file's load alone makes some 300,000
// blocks.
//
// The pages of the range are committed a step ahead of the spans, and
// threads of the heap's own (the touchers) make each page of a step
// present as it is committed, and each page of a block above 4 MB as it is
// made: the system's page faults (some 19,000 for a large phrase file, its
// document's room and the phrases' pool most of them) are then taken there
// and not by the threads that load the file. A first touch of a page costs
// a fault each; the touchers first lock a piece of 256 KB in memory and
// unlock it, which makes all its pages present in one system call (under
// Wine about half the cost of the faults; where the system refuses, as
// Windows does beyond a process's working set, the touch alone does it).
// The touch is an atomic "or" with zero, which leaves the byte as it is,
// so a page already in use meanwhile keeps what was written to it.
//
// Only the C++ allocations take this way: memory of malloc, of the system
// or of other modules never reaches it. Blocks of the C library's heap are
// still freed there, whichever way they came.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "base/process_heap.h"

namespace {

using qym::TSmallBlocks;

bool CommitPages(void* from, size_t bytes) {
  return VirtualAlloc(from, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

inline void TouchPage(unsigned char* page) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("lock orb $0, (%0)" : : "r"(page) : "memory");
#else
  __atomic_fetch_or(page, 0, __ATOMIC_RELAXED);
#endif
}

// Makes the pages of [from, to) present, leaving their bytes as they are.
void MakePresent(unsigned char* from, unsigned char* to) {
  if (VirtualLock(from, to - from)) VirtualUnlock(from, to - from);
  for (; from < to; from += 4096) TouchPage(from);
}

// What one toucher takes at a time.
constexpr size_t kPiece = size_t(256) << 10;

// The heap's range: the pages committed so far end at `commitEnd`; the
// touchers have taken those before `claimed`.
std::atomic<unsigned char*> commitEnd{nullptr};
std::atomic<unsigned char*> claimed{nullptr};

// The blocks above 4 MB that live now, each with the pages the touchers
// have still to take and the touchers at work in it. A block freed waits
// until no toucher is at work in it before its pages go.
struct THugeBlock {
  unsigned char* begin = nullptr;  // null: a free slot
  unsigned char* last = nullptr;   // the pages the touchers have still to take: [begin, last)
  std::atomic<int> busy{0};
};
constexpr size_t kHugeSlots = 16;
std::array<THugeBlock, kHugeSlots> hugeBlocks;
SRWLOCK hugeLock = SRWLOCK_INIT;
std::atomic<int> newWork{0};  // changes whenever there is more to take, of the range or of a huge block
// A piece of a huge block to take, the last one not taken yet, its block's
// count of touchers raised; null when there is none.
THugeBlock* ClaimHuge(unsigned char*& from, unsigned char*& to) {
  AcquireSRWLockExclusive(&hugeLock);
  for (THugeBlock& block : hugeBlocks) {
    if (!block.begin || block.begin >= block.last) continue;
    to = block.last;
    from = size_t(to - block.begin) > kPiece ? to - kPiece : block.begin;
    block.last = from;
    block.busy.fetch_add(1, std::memory_order_acquire);
    ReleaseSRWLockExclusive(&hugeLock);
    return &block;
  }
  ReleaseSRWLockExclusive(&hugeLock);
  return nullptr;
}

// A piece of the heap's committed steps to take; false when the touchers
// have taken every step committed so far.
bool ClaimStep(unsigned char*& from, unsigned char*& to) {
  for (from = claimed.load(std::memory_order_relaxed);;) {
    unsigned char* const end = commitEnd.load(std::memory_order_acquire);
    if (from >= end) return false;
    to = std::min(from + kPiece, end);
    if (claimed.compare_exchange_weak(from, to, std::memory_order_relaxed)) return true;
  }
}

// The touchers take the huge blocks first, each from its end towards its
// start, then the heap's committed steps, a piece at a time (a huge block
// made meanwhile goes before the step's next piece), and sleep on the
// count of work until it changes. A huge block is mostly a document that one thread
// fills from its start as fast as it inflates: a toucher that began there
// too would touch behind it what it had faulted already. From the end the
// two meet once every page is present, each page taken by one of them.
// The document's filling is what the load waits for; the threads that
// allocate small blocks meet the committed steps later, as they go.
// Waiting on an address, and waking a waiter, stays within the process:
// under Wine an event's wake is a round trip to the server, taken by the
// thread that commits a step (mostly the one that loads the phrase file),
// once for every megabyte it commits.
DWORD WINAPI Touch(void*) {
  for (;;) {
    int work = newWork.load(std::memory_order_acquire);
    unsigned char *from, *to;
    if (THugeBlock* block = ClaimHuge(from, to)) {
      MakePresent(from, to);
      block->busy.fetch_sub(1, std::memory_order_release);
      continue;
    }
    if (ClaimStep(from, to)) {
      MakePresent(from, to);
      continue;
    }
    WaitOnAddress(&newWork, &work, sizeof work, INFINITE);
  }
}

// Two touchers where the machine has processors to spare for them, else
// one; none when no thread can be made (the threads that allocate then
// take the faults as before).
bool TouchersRun() {
  static const bool running = [] {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const int wanted = system.dwNumberOfProcessors >= 4 ? 2 : 1;
    int made = 0;
    for (int i = 0; i < wanted; ++i) {
      HANDLE thread =
          CreateThread(nullptr, 64 << 10, Touch, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
      if (!thread) break;
      CloseHandle(thread);
      ++made;
    }
    return made > 0;
  }();
  return running;
}

void MoreWork() {
  newWork.fetch_add(1, std::memory_order_release);
  WakeByAddressAll(&newWork);
}

// Told of each committed step, in order, under the heap's lock.
void TouchAhead(void* from, size_t bytes) {
  auto* begin = static_cast<unsigned char*>(from);
  if (!commitEnd.load(std::memory_order_relaxed)) {
    claimed.store(begin, std::memory_order_relaxed);
    commitEnd.store(begin, std::memory_order_release);
  }
  if (!TouchersRun()) return;
  commitEnd.store(begin + bytes, std::memory_order_release);
  MoreWork();
}

// A block above 4 MB in pages of its own, handed to the touchers; null
// when every slot is taken (the C library's heap then serves it, its pages
// faulted by its users).
void* AllocateHugeBlock(size_t bytes) {
  const bool touched = TouchersRun();
  AcquireSRWLockExclusive(&hugeLock);
  for (THugeBlock& slot : hugeBlocks) {
    if (slot.begin) continue;
    auto* block = static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (block) {
      slot.begin = block;
      // Whole pages: the pieces taken from the end keep to their bounds.
      slot.last = touched ? block + ((bytes + 4095) & ~size_t(4095)) : block;
    }
    ReleaseSRWLockExclusive(&hugeLock);
    if (block && touched) MoreWork();
    return block;
  }
  ReleaseSRWLockExclusive(&hugeLock);
  return nullptr;
}

// A block above 4 MB goes back to the system once no toucher is at work in
// it. Such a block starts on the system's allocation bound (64 KB), which
// the C library's blocks, each after a header of its heap, do not: other
// blocks are told apart at once.
bool ReleaseHugeBlock(void* block) {
  if (reinterpret_cast<uintptr_t>(block) & 0xFFFF) return false;
  auto* begin = static_cast<unsigned char*>(block);
  THugeBlock* slot = nullptr;
  AcquireSRWLockExclusive(&hugeLock);
  for (THugeBlock& s : hugeBlocks)
    if (s.begin == begin) {
      slot = &s;
      s.last = s.begin;  // nothing more is taken of it
      break;
    }
  ReleaseSRWLockExclusive(&hugeLock);
  if (!slot) return false;
  // A toucher finishes its piece: some 64 pages.
  while (slot->busy.load(std::memory_order_acquire) > 0) SwitchToThread();
  // The slot is free before the pages go: a block the system makes at the
  // same address next is never found in two slots.
  AcquireSRWLockExclusive(&hugeLock);
  slot->begin = slot->last = nullptr;
  ReleaseSRWLockExclusive(&hugeLock);
  VirtualFree(block, 0, MEM_RELEASE);
  return true;
}

// The pages of the heap: reserved and committed by the system, made present
// ahead by the touchers.
struct TWindowsPages {
  static void* Reserve() { return VirtualAlloc(nullptr, TSmallBlocks::kLargestRange, MEM_RESERVE, PAGE_NOACCESS); }
  static bool Commit(void* from, size_t bytes) { return CommitPages(from, bytes); }
  static constexpr TSmallBlocks::TAhead kAhead = TouchAhead;
  static void Pause() { SwitchToThread(); }
  static void* AllocateHuge(size_t bytes) { return AllocateHugeBlock(bytes); }
  static bool ReleaseHuge(void* block) { return ReleaseHugeBlock(block); }
};

using TThisProcessHeap = qym::TProcessHeap<TWindowsPages>;

}  // namespace

#include "base/process_heap_operators.inc"
