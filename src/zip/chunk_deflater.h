// Deflating a large entry chunk by chunk on several threads. Each chunk is
// deflated by a stream of its own, primed with the 32 KiB of the entry
// that precede it, and ends byte-aligned (a sync flush; the last chunk
// ends the stream): laid end to end in order, the pieces are one deflate
// stream. The chunks' bounds are the caller's, so the bytes do not depend
// on the number of threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "base/thread_sync.h"

namespace qym::zip {

// How much of the preceding input primes a chunk's deflater.
inline constexpr size_t kDeflateDictionary = 32768;

// A chunk handed to the deflater, and its result once deflated.
struct TDeflateChunk {
  // The input: `size` bytes at `data`, after `dictionarySize` bytes of the
  // entry that precede them at `data - dictionarySize`. They lie in the
  // caller's memory or in `own`.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t dictionarySize = 0;
  bool last = false;
  std::vector<uint8_t> own;
  // The result: the deflated piece and the CRC-32 of the input (the
  // stored value, not the register).
  std::vector<uint8_t> out;
  uint32_t crc = 0;
  std::exception_ptr error;
  bool done = false;
};

// The threads and the chunks in flight (no more than `Window()`); the
// destructor stops the threads and joins them, whatever was left undone.
class TChunkDeflater {
 public:
  // `threads` workers (at least 1; with 1 the caller's thread deflates each
  // chunk as it is handed in), deflating at `level`.
  TChunkDeflater(int level, int threads);
  ~TChunkDeflater();
  TChunkDeflater(const TChunkDeflater&) = delete;
  TChunkDeflater& operator=(const TChunkDeflater&) = delete;

  // The threads for `requested` (0: one a processor), never more than
  // `chunks` nor a bound on memory.
  static int ThreadsFor(int requested, int64_t chunks);

  size_t Window() const { return window_; }
  size_t InFlight() const { return chunks_.size(); }
  // A chunk to fill (its `own` buffer kept from an earlier use); `Submit`
  // hands it to the workers. Only when InFlight() < Window().
  TDeflateChunk& Prepare();
  void Submit();
  // The oldest chunk once deflated; its error, if it failed, is raised.
  TDeflateChunk& WaitFront();
  // True when the oldest chunk is deflated (or failed).
  bool FrontReady();
  void PopFront();

 private:
  struct TZStream;
  void Work(TZStream& stream);
  static void Deflate(TZStream& stream, TDeflateChunk& chunk);

  int level_;
  size_t window_;
  std::vector<std::unique_ptr<TZStream>> streams_;
  std::deque<std::unique_ptr<TDeflateChunk>> chunks_;  // in order; the last may be being prepared
  std::vector<std::unique_ptr<TDeflateChunk>> spare_;
  size_t submitted_ = 0;  // chunks_ handed to the workers (from the front)
  size_t taken_ = 0;      // of those, taken by a worker
  bool preparing_ = false;
  bool stop_ = false;
  TLock mutex_;
  TCondition work_, finished_;
  std::vector<std::thread> threads_;
};

// Deflates a document while it is still being written: each chunk of the
// mode's size that more bytes follow goes to the threads at once, so that
// little is left when the document is complete. The result is the deflate
// stream the archive makes of the whole document itself (the same chunks,
// the same bytes), ready for TZABaseArchiver::AddDeflatedStream. At most a
// window of chunks is in flight: the writer waits for the oldest when it
// gets that far ahead.
class TDeflateAhead {
 public:
  // Deflates at the compression `mode` with `threads` (0: one a processor
  // but the writer's).
  explicit TDeflateAhead(int mode, int threads = 0);

  // The document so far; its bytes up to here never change after. Does
  // nothing until at least two chunks are there.
  void Grown(std::string_view soFar);
  // True once a chunk went to the threads.
  bool Started() const { return handed_ > 0; }
  // Ends the stream with the rest of the whole document and waits for all
  // the chunks; raises what a chunk raised.
  void Finish(std::string_view whole);

  // After Finish: the deflate stream, the CRC-32 and the size of the
  // document.
  std::vector<uint8_t>& Deflated() { return deflated_; }
  uint32_t Crc() const { return crc_; }
  int64_t Size() const { return static_cast<int64_t>(handed_); }

 private:
  void Hand(std::string_view document, size_t size, bool last);
  void Collect(TDeflateChunk& piece);

  int mode_;
  size_t chunk_;
  int threads_;
  std::unique_ptr<TChunkDeflater> deflater_;  // made with the first chunk
  size_t handed_ = 0;
  std::vector<uint8_t> deflated_;
  uint32_t crc_ = 0;
};

}  // namespace qym::zip
