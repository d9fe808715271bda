#include "base/block_pool.h"

#include <algorithm>

namespace qym {
namespace {

// The first chunk holds a few blocks (a small list stays small); each new
// chunk doubles the last, up to a size that keeps one chunk well below the
// size at which the system allocator maps memory of its own.
constexpr size_t kFirstChunkBlocks = 16;
constexpr size_t kLargestChunkBytes = 64 * 1024;

size_t RoundedBlockSize(size_t size) {
  constexpr size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  size = std::max(size, sizeof(void*));
  return (size + align - 1) / align * align;
}

}  // namespace

TBlockPool::TBlockPool(size_t blockSize)
    : blockSize_(RoundedBlockSize(blockSize)), nextChunkBlocks_(kFirstChunkBlocks) {}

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
  if (2 * bytes <= kLargestChunkBytes) nextChunkBlocks_ = 2 * blocks;
  next_ = chunk + blockSize_;
  end_ = chunk + bytes;
  return chunk;
}

}  // namespace qym
