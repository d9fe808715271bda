// The byte streams the readers load from: a positioned source with a size,
// read exactly or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qym::imaging {

class ImageStream {
 public:
  virtual ~ImageStream() = default;
  virtual uint64_t Size() const = 0;
  virtual uint64_t Position() const = 0;
  // Positions beyond the end are kept; reads there return nothing.
  virtual void Seek(uint64_t position) = 0;
  // Reads up to `count` bytes; returns how many were read.
  virtual size_t Read(void* buffer, size_t count) = 0;

  uint64_t Remaining() const {
    const uint64_t size = Size(), pos = Position();
    return pos < size ? size - pos : 0;
  }
  // Reads exactly `count` bytes or raises EStreamReadError.
  void ReadBuffer(void* buffer, size_t count);
  uint8_t ReadByte();
  // Moves forward `count` bytes; raises EStreamReadError past the end.
  void Skip(uint64_t count);
};

// A stream over bytes held elsewhere (not owned).
class MemoryImageStream : public ImageStream {
 public:
  explicit MemoryImageStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override { position_ = position; }
  size_t Read(void* buffer, size_t count) override;

 private:
  std::span<const uint8_t> bytes_;
  uint64_t position_ = 0;
};

// A file opened read-only.
class FileImageStream : public ImageStream {
 public:
  // Raises EStreamReadError when the file cannot be opened.
  explicit FileImageStream(const std::u16string& fileName);
  ~FileImageStream() override;
  uint64_t Size() const override { return size_; }
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override;
  size_t Read(void* buffer, size_t count) override;

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace qym::imaging
