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
#include <cstdint>
#include <memory>
#include <atomic>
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

// The memory of one class's many objects, shared by every thread and every
// owner (a class gives it as its own operator new and delete): blocks of
// one size are cut from chunks, a freed block is handed out again first,
// and a chunk goes back to `operator delete` once all of its blocks are
// free (the chunks are `kChunkBytes` blocks of `operator new`: the
// program's heap serves each from a span of its own). Cheaper than the
// system allocator for a great many objects made one after another, which
// then lie together in memory.
class TSharedBlockPool {
 public:
  explicit TSharedBlockPool(size_t blockSize);
  TSharedBlockPool(const TSharedBlockPool&) = delete;
  TSharedBlockPool& operator=(const TSharedBlockPool&) = delete;
  // The chunks still in use stay (their blocks may outlive the pool).
  ~TSharedBlockPool() = default;

  // An uninitialised block; throws std::bad_alloc.
  void* Allocate();
  // Takes back a block of this pool.
  void Free(void* block) noexcept;

  // The bytes of each chunk, and how many blocks one holds.
  static constexpr size_t kChunkBytes = 64 * 1024;
  size_t BlocksPerChunk() const { return blocksPerChunk_; }
  // Chunks held now (for tests).
  size_t Chunks() const;

 private:
  struct TFreeBlock {
    TFreeBlock* next;
  };
  // At the start of each chunk.
  struct TChunk {
    TChunk* prev = nullptr;  // the chunks with free blocks
    TChunk* next = nullptr;
    TFreeBlock* free = nullptr;
    size_t live = 0;     // blocks handed out
    size_t cut = 0;      // blocks ever cut from the chunk
    bool listed = false;  // in the list of chunks with free blocks
  };

  // The chunk that holds `block`: the last one that starts at or before it.
  TChunk* ChunkOf(void* block) const;
  std::byte* BlockAt(TChunk* chunk, size_t index) const {
    return reinterpret_cast<std::byte*>(chunk) + firstBlock_ + index * blockSize_;
  }
  void List(TChunk* chunk) noexcept;
  void Unlist(TChunk* chunk) noexcept;

  // The pool's lock: held for a few instructions, and nearly always by
  // the one thread that makes the objects, so a flag taken in one atomic
  // step (yielding while another thread holds it) is all it needs.
  class TLock {
   public:
    explicit TLock(const TSharedBlockPool& pool);
    ~TLock() { flag_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool>& flag_;
  };

  const size_t blockSize_;
  const size_t firstBlock_;  // the offset of a chunk's first block
  const size_t blocksPerChunk_;
  mutable std::atomic<bool> locked_{false};
  TChunk* withFree_ = nullptr;  // chunks with freed blocks
  TChunk* cutting_ = nullptr;   // the chunk new blocks are cut from
  std::vector<TChunk*> chunks_;  // every chunk, by address
};

}  // namespace qym
