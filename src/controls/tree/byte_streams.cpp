/*
 * Implements positioned reading and writing over a growing vector, a borrowed memory block and a
 * file. ReadBuffer and WriteBuffer build on each stream's own Read and Write and turn a short
 * transfer into an exception. The Seek methods here all go through NewPosition, which stops at 0
 * but sets no upper limit, so a position may lie past the end; reads there return 0 bytes.
 */
#include "controls/tree/byte_streams.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace qym::tree {

namespace {

int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? current : size;
  int64_t pos = base + offset;
  return pos < 0 ? 0 : pos;
}

}  // namespace

// Measures by seeking to the end and back, so a stream that relies on it needs a working soEnd and
// has its position restored afterwards.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

// A short read throws only after Read has moved the position, so the bytes it did deliver are
// consumed.
void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// ---- TMemoryStream ----

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // After a seek past the end, resize fills the gap with zeros: with 4 bytes held, position 6 and
  // count 2, the vector grows to 8 and bytes 4 and 5 are 0.
  if (pos_ + count > data_.size()) data_.resize(pos_ + count);
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = static_cast<size_t>(NewPosition(static_cast<int64_t>(pos_), Size(), offset, origin));
  return static_cast<int64_t>(pos_);
}

void TMemoryStream::SetSize(int64_t newSize) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
  if (pos_ > data_.size()) pos_ = data_.size();
}

// ---- TReadOnlyMemoryStream ----

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= size_) return 0;
  size_t n = std::min(count, size_ - pos_);
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

size_t TReadOnlyMemoryStream::Write(const void*, size_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = static_cast<size_t>(NewPosition(static_cast<int64_t>(pos_), Size(), offset, origin));
  return static_cast<int64_t>(pos_);
}

void TReadOnlyMemoryStream::SetSize(int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

// ---- TFileReadStream ----

TFileReadStream::TFileReadStream(const std::u16string& fileName) {
  std::filesystem::path path(fileName);
  file_.open(path, std::ios::binary | std::ios::in);
  if (!file_) throw EFOpenError("Cannot open file \"" + path.string() + "\"");
  file_.seekg(0, std::ios::end);
  size_ = static_cast<int64_t>(file_.tellg());
  file_.seekg(0, std::ios::beg);
}

size_t TFileReadStream::Read(void* buffer, size_t count) {
  if (pos_ >= size_ || count == 0) return 0;
  // A read that ran into the end leaves failbit set, which would make seekg fail, so the state is
  // cleared first.
  file_.clear();
  file_.seekg(pos_);
  file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  auto n = static_cast<size_t>(file_.gcount());
  pos_ += static_cast<int64_t>(n);
  return n;
}

size_t TFileReadStream::Write(const void*, size_t) {
  throw EWriteError("Stream write error");
}

int64_t TFileReadStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = NewPosition(pos_, size_, offset, origin);
  return pos_;
}

}  // namespace qym::tree
