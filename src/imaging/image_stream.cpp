/*
 * Supplies exact reads and checked skips on top of the virtual Read, Seek and Remaining, and
 * implements Read for memory and for files. Both sources keep their own position_, which Read
 * advances by the bytes delivered.
 */
#include "imaging/image_stream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"

namespace qym::imaging {

void ImageStream::ReadBuffer(void* buffer, size_t count) {
  if (count == 0) return;
  // Checking Remaining first makes a request that is too long fail before the position moves.
  if (Remaining() < count || Read(buffer, count) != count) throw EStreamReadError(texts::kStreamRead);
}

uint8_t ImageStream::ReadByte() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}

void ImageStream::Skip(uint64_t count) {
  if (Remaining() < count) throw EStreamReadError(texts::kStreamRead);
  Seek(Position() + count);
}

size_t MemoryImageStream::Read(void* buffer, size_t count) {
  // Also keeps the unsigned subtraction below from wrapping after a seek beyond the end.
  if (position_ >= bytes_.size()) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - position_));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

FileImageStream::FileImageStream(const std::u16string& fileName) {
  std::filesystem::path path(fileName);
#ifdef _WIN32
  file_ = _wfopen(path.c_str(), L"rb");
#else
  file_ = std::fopen(path.c_str(), "rb");
#endif
  if (file_ == nullptr) throw EStreamReadError(texts::kStreamRead);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // If the size cannot be determined, the stream counts as empty and reads return nothing.
  size_ = ec ? 0 : size;
}

FileImageStream::~FileImageStream() {
  if (file_) std::fclose(file_);
}

void FileImageStream::Seek(uint64_t position) { position_ = position; }

size_t FileImageStream::Read(void* buffer, size_t count) {
  if (position_ >= size_) return 0;
#ifdef _WIN32
  // Seek only records position_, so the file itself is positioned here before each read.
  if (_fseeki64(file_, static_cast<__int64>(position_), SEEK_SET) != 0) return 0;
#else
  if (fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0) return 0;
#endif
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(std::min<uint64_t>(count, size_ - position_)), file_);
  position_ += n;
  return n;
}

}  // namespace qym::imaging
