/*
 * Hands out blocks of one size cut from larger chunks, so that many small objects need few system
 * allocations. TBlockPool grows by ever larger chunks and can drop them all at once.
 * TSharedBlockPool works under a lock with chunks of one fixed size, sorted by address so that
 * Free can find a block's chunk from the pointer alone.
 */
#include "base/block_pool.h"

#include <algorithm>
#include <functional>
#include <thread>

namespace qym {
namespace {

// The first chunk holds a few blocks (a small list stays small); each new
// chunk doubles the last, up to a size that keeps one chunk well below the
// size at which the system allocator maps memory of its own.
constexpr size_t kFirstChunkBlocks = 16;
constexpr size_t kLargestChunkBytes = 64 * 1024;

// A block must have room for a pointer, because a free one stores the link to the next in itself.
// Rounding keeps neighbouring blocks aligned: with an alignment of 16, a size of 20 becomes 32.
size_t RoundedBlockSize(size_t size) {
  constexpr size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  size = std::max(size, sizeof(void*));
  return (size + align - 1) / align * align;
}

}  // namespace

TBlockPool::TBlockPool(size_t blockSize)
    : blockSize_(RoundedBlockSize(blockSize)), nextChunkBlocks_(kFirstChunkBlocks) {}

// The chunks themselves do not move, so blocks already handed out stay valid and now belong to the
// new pool. The old pool is left empty and keeps its block size.
TBlockPool::TBlockPool(TBlockPool&& other) noexcept
    : blockSize_(other.blockSize_),
      chunks_(std::move(other.chunks_)),
      free_(std::exchange(other.free_, nullptr)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      nextChunkBlocks_(std::exchange(other.nextChunkBlocks_, kFirstChunkBlocks)) {
  other.chunks_.clear();
}

TBlockPool& TBlockPool::operator=(TBlockPool&& other) noexcept {
  if (this != &other) {
    blockSize_ = other.blockSize_;
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    free_ = std::exchange(other.free_, nullptr);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    nextChunkBlocks_ = std::exchange(other.nextChunkBlocks_, kFirstChunkBlocks);
  }
  return *this;
}

// Every block handed out becomes invalid here, and no destructors run for objects still in them.
void TBlockPool::Release() noexcept {
  chunks_.clear();
  free_ = nullptr;
  next_ = end_ = nullptr;
  nextChunkBlocks_ = kFirstChunkBlocks;
}

void* TBlockPool::Grow() {
  const size_t blocks = nextChunkBlocks_;
  const size_t bytes = blocks * blockSize_;
  // Room first, so that the push below cannot throw and lose the chunk.
  if (chunks_.size() == chunks_.capacity()) chunks_.reserve(std::max<size_t>(8, 2 * chunks_.size()));
  chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
  std::byte* chunk = chunks_.back().get();
  // Blocks of 32 bytes start with a chunk of 512 bytes and double up to 65536, where 2 * `bytes`
  // passes the limit and the size stays.
  if (2 * bytes <= kLargestChunkBytes) nextChunkBlocks_ = 2 * blocks;
  // The first block goes to the caller; the rest of the chunk lies between `next_` and `end_`.
  next_ = chunk + blockSize_;
  end_ = chunk + bytes;
  return chunk;
}

// ------------------------------------------------------------ shared pool

TSharedBlockPool::TSharedBlockPool(size_t blockSize)
    : blockSize_(RoundedBlockSize(blockSize)),
      firstBlock_(RoundedBlockSize(sizeof(TChunk))),
      blocksPerChunk_((kChunkBytes - firstBlock_) / blockSize_) {
  // A block size that does not fit once into a chunk behind its header is refused here, so
  // Allocate can count on at least one block per chunk.
  if (blocksPerChunk_ == 0) throw std::bad_alloc();
}

TSharedBlockPool::TLock::TLock(const TSharedBlockPool& pool) : flag_(pool.locked_) {
  while (flag_.exchange(true, std::memory_order_acquire)) {
    while (flag_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
}

size_t TSharedBlockPool::Chunks() const {
  TLock lock(*this);
  return chunks_.size();
}

TSharedBlockPool::TChunk* TSharedBlockPool::ChunkOf(void* block) const {
  // Finds the first chunk that starts after the block; the one before it holds the block. With
  // chunks at 1000 and 5000, block 1200 belongs to the first. The block must come from this pool.
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), static_cast<const void*>(block),
                                      [](const void* b, const TChunk* c) { return std::less<const void*>()(b, c); });
  return *(after - 1);
}

void TSharedBlockPool::List(TChunk* chunk) noexcept {
  chunk->prev = nullptr;
  chunk->next = withFree_;
  if (withFree_) withFree_->prev = chunk;
  withFree_ = chunk;
  chunk->listed = true;
}

void TSharedBlockPool::Unlist(TChunk* chunk) noexcept {
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    withFree_ = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
  chunk->listed = false;
}

void* TSharedBlockPool::Allocate() {
  TLock lock(*this);
  if (TChunk* chunk = withFree_) {
    TFreeBlock* block = chunk->free;
    chunk->free = block->next;
    ++chunk->live;
    // Only chunks with a freed block stay in the list, so the head taken above has one to give.
    if (!chunk->free) Unlist(chunk);
    return block;
  }
  if (!cutting_ || cutting_->cut == blocksPerChunk_) {
    // Room in the list first: once the chunk is made nothing throws.
    if (chunks_.size() == chunks_.capacity()) chunks_.reserve(std::max<size_t>(16, 2 * chunks_.size()));
    auto* chunk = ::new (::operator new(kChunkBytes)) TChunk;
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk, std::less<const TChunk*>()), chunk);
    cutting_ = chunk;
  }
  ++cutting_->live;
  return BlockAt(cutting_, cutting_->cut++);
}

void TSharedBlockPool::Free(void* block) noexcept {
  if (!block) return;
  TLock lock(*this);
  TChunk* chunk = ChunkOf(block);
  // The chunk still being cut stays even when empty, since `cutting_` points to it. Allocate
  // replaces it only when it is fully cut and no freed block is left, so by then all its blocks
  // are in use and a later Free can release it.
  if (--chunk->live == 0 && chunk != cutting_) {
    // Every block of the chunk is free: the chunk goes.
    if (chunk->listed) Unlist(chunk);
    chunks_.erase(std::lower_bound(chunks_.begin(), chunks_.end(), chunk, std::less<const TChunk*>()));
    chunk->~TChunk();
    ::operator delete(static_cast<void*>(chunk));
    return;
  }
  auto* freed = static_cast<TFreeBlock*>(block);
  freed->next = chunk->free;
  chunk->free = freed;
  if (!chunk->listed) List(chunk);
}

}  // namespace qym
