#include "zip/chunk_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "zip/compression_tables.h"
#include "zip/crc32.h"
#include "zip/za_exception.h"

namespace qym::zip {

// A worker's deflater, reset for each chunk.
struct TChunkDeflater::TZStream {
  explicit TZStream(int level) {
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw ECompressionError();
  }
  ~TZStream() { deflateEnd(&z); }
  TZStream(const TZStream&) = delete;
  TZStream& operator=(const TZStream&) = delete;
  z_stream z{};
};

int TChunkDeflater::ThreadsFor(int requested, int64_t chunks) {
  // Each thread holds a few chunks in flight: beyond this many they add
  // memory and no speed.
  constexpr int kMostThreads = 16;
  int threads = requested > 0 ? requested : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, kMostThreads);
  return static_cast<int>(std::clamp<int64_t>(chunks, 1, threads));
}

TChunkDeflater::TChunkDeflater(int level, int threads) : level_(level) {
  threads = std::max(threads, 1);
  // Every worker busy, one chunk waiting for each of them to finish, and
  // the one being written out.
  window_ = threads == 1 ? 1 : static_cast<size_t>(threads) + 2;
  streams_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) streams_.push_back(std::make_unique<TZStream>(level_));
  if (threads == 1) return;
  try {
    threads_.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { Work(*streams_[static_cast<size_t>(i)]); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

TChunkDeflater::~TChunkDeflater() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

TDeflateChunk& TChunkDeflater::Prepare() {
  std::unique_ptr<TDeflateChunk> chunk;
  if (!spare_.empty()) {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  } else {
    chunk = std::make_unique<TDeflateChunk>();
  }
  chunk->data = nullptr;
  chunk->size = chunk->dictionarySize = 0;
  chunk->last = chunk->done = false;
  chunk->crc = 0;
  chunk->error = nullptr;
  TDeflateChunk& prepared = *chunk;
  std::lock_guard lock(mutex_);
  chunks_.push_back(std::move(chunk));
  preparing_ = true;
  return prepared;
}

void TChunkDeflater::Submit() {
  if (threads_.empty()) {
    TDeflateChunk& chunk = *chunks_.back();
    Deflate(*streams_.front(), chunk);
    chunk.done = true;
    ++submitted_;
    ++taken_;
    preparing_ = false;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    ++submitted_;
    preparing_ = false;
  }
  work_.notify_one();
}

TDeflateChunk& TChunkDeflater::WaitFront() {
  std::unique_lock lock(mutex_);
  TDeflateChunk& front = *chunks_.front();
  finished_.wait(lock, [&] { return front.done; });
  if (front.error) std::rethrow_exception(front.error);
  return front;
}

bool TChunkDeflater::FrontReady() {
  std::lock_guard lock(mutex_);
  return !chunks_.empty() && chunks_.front()->done;
}

void TChunkDeflater::PopFront() {
  std::lock_guard lock(mutex_);
  spare_.push_back(std::move(chunks_.front()));
  chunks_.pop_front();
  --submitted_;
  --taken_;
}

void TChunkDeflater::Work(TZStream& stream) {
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [&] { return stop_ || taken_ < submitted_; });
    if (stop_) return;
    TDeflateChunk& chunk = *chunks_[taken_++];
    lock.unlock();
    Deflate(stream, chunk);
    lock.lock();
    chunk.done = true;
    finished_.notify_all();
  }
}

void TChunkDeflater::Deflate(TZStream& stream, TDeflateChunk& chunk) {
  try {
    z_stream& z = stream.z;
    if (deflateReset(&z) != Z_OK) throw ECompressionError();
    if (chunk.dictionarySize > 0 &&
        deflateSetDictionary(&z, chunk.data - chunk.dictionarySize, static_cast<uInt>(chunk.dictionarySize)) != Z_OK)
      throw ECompressionError();
    chunk.crc = Crc32Update(0xFFFFFFFF, chunk.data, chunk.size) ^ 0xFFFFFFFF;
    // Room for the whole piece at once as a rule; the flush's marker and
    // the end of the stream take a few bytes beyond the bound.
    chunk.out.resize(deflateBound(&z, static_cast<uLong>(chunk.size)) + 16);
    z.next_in = const_cast<Bytef*>(chunk.data);
    z.avail_in = static_cast<uInt>(chunk.size);
    const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t produced = 0;
    while (true) {
      z.next_out = chunk.out.data() + produced;
      z.avail_out = static_cast<uInt>(chunk.out.size() - produced);
      const int result = ::deflate(&z, flush);
      if (result == Z_STREAM_ERROR) throw ECompressionError();
      produced = chunk.out.size() - z.avail_out;
      if (chunk.last ? result == Z_STREAM_END : z.avail_out != 0) break;
      chunk.out.resize(chunk.out.size() * 2);
    }
    chunk.out.resize(produced);
  } catch (...) {
    chunk.error = std::current_exception();
  }
}

TDeflateAhead::TDeflateAhead(int mode, int threads)
    : mode_(mode), chunk_(ChunkSizeForMode(mode)), threads_(threads) {}

void TDeflateAhead::Grown(std::string_view soFar) {
  // A chunk goes when more follows it: only then is it known not to be
  // the last.
  while (soFar.size() > handed_ + chunk_) {
    if (!deflater_) {
      // The writer of the document keeps a processor busy: the threads
      // take the others.
      constexpr int64_t kManyChunks = 1 << 16;
      const int threads = threads_ > 0 ? threads_ : std::max(1, TChunkDeflater::ThreadsFor(0, kManyChunks) - 1);
      deflater_ = std::make_unique<TChunkDeflater>(mode_, TChunkDeflater::ThreadsFor(threads, kManyChunks));
    }
    // The pieces that are done are collected first, so that the window
    // is seldom full.
    while (deflater_->InFlight() > 0 && deflater_->FrontReady()) Collect(deflater_->WaitFront());
    if (deflater_->InFlight() == deflater_->Window()) Collect(deflater_->WaitFront());
    Hand(soFar, chunk_, false);
  }
}

void TDeflateAhead::Finish(std::string_view whole) {
  if (whole.size() < handed_) throw ECompressionError();
  if (!deflater_) deflater_ = std::make_unique<TChunkDeflater>(mode_, 1);
  while (whole.size() > handed_) {
    const size_t n = std::min(chunk_, whole.size() - handed_);
    if (deflater_->InFlight() == deflater_->Window()) Collect(deflater_->WaitFront());
    Hand(whole, n, handed_ + n == whole.size());
  }
  while (deflater_->InFlight() > 0) Collect(deflater_->WaitFront());
  deflater_.reset();
}

void TDeflateAhead::Hand(std::string_view document, size_t size, bool last) {
  // The chunk and the input before it are copied: the document's memory
  // may move while it grows.
  const size_t dictionary = std::min(handed_, kDeflateDictionary);
  TDeflateChunk& piece = deflater_->Prepare();
  piece.own.resize(dictionary + size);
  std::memcpy(piece.own.data(), document.data() + handed_ - dictionary, dictionary + size);
  piece.data = piece.own.data() + dictionary;
  piece.dictionarySize = dictionary;
  piece.size = size;
  piece.last = last;
  deflater_->Submit();
  handed_ += size;
}

void TDeflateAhead::Collect(TDeflateChunk& piece) {
  deflated_.insert(deflated_.end(), piece.out.begin(), piece.out.end());
  crc_ = static_cast<uint32_t>(crc32_combine(crc_, piece.crc, static_cast<z_off_t>(piece.size)));
  deflater_->PopFront();
}

}  // namespace qym::zip
