// Pools of equal-sized blocks for the many small objects of one owner (the
// entries of an index): blocks are cut from chunks that grow with use, a
// freed block goes to a free list and is handed out again, and the chunks
// are given back together when the pool is emptied or goes. One allocation
// serves a whole chunk of objects, and objects made one after another lie
// next to each other in memory.
//
// A pool belongs to its owner and follows the owner's threading rules: it
// holds no global or per-thread state, so objects made on one thread and
// freed on another are safe whenever the owner itself is used safely.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qym {

// The untyped pool: blocks of `blockSize` bytes, aligned for any object of
// at most that size with the default alignment.
class TBlockPool {
 public:
  explicit TBlockPool(size_t blockSize);
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;
  TBlockPool(TBlockPool&& other) noexcept;
  TBlockPool& operator=(TBlockPool&& other) noexcept;
  ~TBlockPool() = default;

  size_t BlockSize() const { return blockSize_; }

  // An uninitialised block; throws std::bad_alloc.
  void* Allocate() {
    if (free_) {
      TFreeBlock* block = free_;
      free_ = block->next;
      return block;
    }
    if (next_ != end_) {
      std::byte* block = next_;
      next_ += blockSize_;
      return block;
    }
    return Grow();
  }
  // Takes back a block of this pool.
  void Free(void* block) noexcept {
    auto* freed = static_cast<TFreeBlock*>(block);
    freed->next = free_;
    free_ = freed;
  }
  // Gives every chunk back; blocks handed out become invalid.
  void Release() noexcept;

 private:
  struct TFreeBlock {
    TFreeBlock* next;
  };

  void* Grow();

  size_t blockSize_;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  TFreeBlock* free_ = nullptr;
  std::byte* next_ = nullptr;  // the unused rest of the newest chunk
  std::byte* end_ = nullptr;
  size_t nextChunkBlocks_;
};

// A pool of `T` objects: `Make` constructs one in a block, `Destroy` ends
// it and takes the block back. The owner destroys its objects before the
// pool goes or is released.
template <class T>
class TObjectPool {
 public:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned objects");

  TObjectPool() : pool_(sizeof(T)) {}

  template <class... Args>
  T* Make(Args&&... args) {
    void* block = pool_.Allocate();
    try {
      return ::new (block) T(std::forward<Args>(args)...);
    } catch (...) {
      pool_.Free(block);
      throw;
    }
  }
  void Destroy(T* object) noexcept {
    object->~T();
    pool_.Free(object);
  }
  void Release() noexcept { pool_.Release(); }

 private:
  TBlockPool pool_;
};

}  // namespace qym
