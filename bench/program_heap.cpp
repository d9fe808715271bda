// The benchmarks' `operator new` and `operator delete`: the program's own
// heap of small blocks (`base/process_heap.h`), as the program itself
// allocates (`src/app/win32/program_heap.cpp`), over address space reserved
// here with the POSIX calls. What the program's code does in a benchmark
// is then paid at the price the program pays for its blocks, not at the
// C library's. The peers allocate with malloc and are not touched. No
// thread touches pages ahead here: a benchmark's first run takes their
// faults, its later runs reuse the freed blocks.
#include <sys/mman.h>

#include <cstdint>

#include "base/process_heap.h"

namespace {

using qym::TSmallBlocks;

struct TPosixPages {
  // The range starts on a span's bound: one span more is reserved for that.
  static void* Reserve() {
    const size_t bytes = TSmallBlocks::kLargestRange + TSmallBlocks::kSpanSize;
    void* raw = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t span = TSmallBlocks::kSpanSize;
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + span - 1) & ~(span - 1));
  }
  static bool Commit(void* from, size_t bytes) { return mprotect(from, bytes, PROT_READ | PROT_WRITE) == 0; }
  static constexpr TSmallBlocks::TAhead kAhead = nullptr;
  static void Pause() {}
};

using TThisProcessHeap = qym::TProcessHeap<TPosixPages>;

}  // namespace

#include "base/process_heap_operators.inc"
