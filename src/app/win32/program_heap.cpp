// The program's operator new and delete: blocks up to 4 KB from its size
// class heap, larger ones (and any the heap cannot give) from the C
// library. Linked into quillorymatic.exe alone.
#include <cstdlib>
#include <new>

#include "app/win32/size_class_heap.h"

namespace {

// Never destroyed: static objects and other threads free blocks until the
// process ends.
union TProgramHeap {
  constexpr TProgramHeap() : heap() {}
  ~TProgramHeap() {}
  qym::TSizeClassHeap heap;
};

constinit TProgramHeap program;

void* AllocateBlock(std::size_t size) noexcept {
  if (void* block = program.heap.Allocate(size)) return block;
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
  for (;;) {
    if (void* block = AllocateBlock(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void FreeBlock(void* block) noexcept {
  if (!block) return;
  if (program.heap.Owns(block))
    program.heap.Free(block);
  else
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateBlock(size); }
void operator delete(void* block) noexcept { FreeBlock(block); }
void operator delete[](void* block) noexcept { FreeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { FreeBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { FreeBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { FreeBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { FreeBlock(block); }
