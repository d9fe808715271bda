// Byte streams: the abstract stream, a memory stream, a read-only stream over
// memory held elsewhere, and file streams named by UTF-16 paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"

namespace qym {

enum class SeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Bytes moved (0 at the end or on failure).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position, or -1 when the stream cannot move there.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size();
  // Raises EStreamError when the size cannot be set.
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }

  // Move exactly `count` bytes or raise EReadError "Stream read error" /
  // EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from the source's position; 0 copies the whole
  // source from its beginning. Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// The seek of a stream over memory: `position` moved by `offset` from the
// beginning, itself or `size`; -1 (and no move) before the beginning.
int64_t MovePosition(int64_t& position, int64_t size, int64_t offset, SeekOrigin origin);

// A stream held in memory. Writing past the end extends it; a gap left by a
// seek beyond the end, or by growing the size, reads as zero bytes. The
// memory grows ahead of the size, so many small writes stay cheap.
class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t size) override;

  uint8_t* Memory() { return data_.get(); }
  const uint8_t* Memory() const { return data_.get(); }
  std::string_view View() const { return {reinterpret_cast<const char*>(data_.get()), static_cast<size_t>(size_)}; }
  void Clear();
  // Replaces the content with the whole of `source` and puts the position at
  // 0; when reading fails the content is kept as it was.
  void LoadFromStream(TStream& source);
  // Writes the whole content to `target`.
  void SaveToStream(TStream& target);

 private:
  // Makes room for `size` bytes, at least doubling the room.
  void Reserve(int64_t size);

  // Holds the content in its first size_ bytes of room_; what lies beyond
  // is spare room whose bytes are never filled before they are written.
  std::unique_ptr<uint8_t[]> data_;
  size_t room_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// A read-only stream over bytes the caller owns and keeps alive while the
// stream is used (clipboard and drag data, a picture already in memory);
// nothing is copied. Seeking beyond the end is allowed and reads nothing there.
// Write and SetSize raise EStreamError "Can't write to a read-only resource
// stream".
class TReadOnlyMemoryStream : public TStream {
 public:
  TReadOnlyMemoryStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(static_cast<int64_t>(size)) {}
  explicit TReadOnlyMemoryStream(std::span<const uint8_t> bytes)
      : TReadOnlyMemoryStream(bytes.data(), bytes.size()) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t size) override;

  const uint8_t* Memory() const { return data_; }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t position_ = 0;
};

// A file opened or created by UTF-16 name; the stream owns the handle.
class TUniFileStream : public TStream {
 public:
  // `mode` fmCreate (0xFFFF) creates the file or truncates an existing one
  // (read and write access, no sharing); any other value opens an existing
  // file with the access and sharing it encodes (see file_system.h). Raises
  // EFCreateError "Cannot create file "%s". %s" or EFOpenError "Cannot open
  // file "%s". %s" with the full path and the system's error text.
  TUniFileStream(std::u16string_view fileName, uint16_t mode);
  ~TUniFileStream() override;

  const std::u16string& FileName() const { return fileName_; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  // Forces what was written onto the disk (FileFlush); raises
  // EWriteError "Cannot flush file "%s". %s" on failure.
  void FlushToDisk();

  FileHandle Handle() const { return handle_; }

 private:
  FileHandle handle_ = kInvalidFileHandle;
  std::u16string fileName_;
};

// A memory stream that loads and saves whole files by UTF-16 name.
class TUniMemoryStream : public TMemoryStream {
 public:
  // Opens the file for reading while denying others write access.
  void LoadFromFile(std::u16string_view fileName);
  // Creates or truncates the file and writes the whole content.
  void SaveToFile(std::u16string_view fileName);
};

}  // namespace qym
