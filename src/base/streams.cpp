/*
 * Reads and writes bytes through one interface, `TStream`, over memory or a file. The helpers of
 * the base class (size, exact reads and writes, copying) rest on the virtual Read, Write and Seek,
 * which may move fewer bytes than asked; the Buffer methods turn that into exceptions. The memory
 * streams share `MovePosition` for seeking, and the file stream passes its calls to the file
 * functions with the handle it owns.
 */
#include "base/streams.h"

#include <algorithm>
#include <cstring>

#include "base/base_errors.h"
#include "base/sys_error.h"
#include "base/text_convert.h"

namespace qym {

// Seeks to the end and back, so the position is moved for a moment even though only the size is
// asked.
int64_t TStream::Size() {
  const int64_t position = Seek(0, SeekOrigin::Current);
  const int64_t size = Seek(0, SeekOrigin::End);
  Seek(position, SeekOrigin::Beginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A short read counts as an error, though the bytes that came are in the buffer and the position
  // has moved.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // 0 stands for the whole source from its start; another count copies from the source's current
  // position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
  int64_t done = 0;
  while (done < count) {
    // 150000 bytes go as 65536, 65536 and 18928.
    const int64_t n = std::min(count - done, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

// TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_.get() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = position_ + count;
  if (end > static_cast<int64_t>(room_)) Reserve(end);
  // A seek may have gone past the end; the gap is zeroed so that no stale bytes show. With size 10
  // and position 15, writing 5 bytes clears 10 to 14 and makes the size 20.
  if (position_ > size_) std::memset(data_.get() + size_, 0, static_cast<size_t>(position_ - size_));
  std::memcpy(data_.get() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  if (end > size_) size_ = end;
  return count;
}

void TMemoryStream::Reserve(int64_t size) {
  // At least doubles, so that many small writes copy little: from a room of 100, a need of 101
  // gives 200 and a need of 500 gives 500.
  const size_t room = static_cast<size_t>(std::max(size, 2 * static_cast<int64_t>(room_)));
  // The new room is not cleared; Write and SetSize zero what they expose beyond the old size.
  std::unique_ptr<uint8_t[]> data = std::make_unique_for_overwrite<uint8_t[]>(room);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), static_cast<size_t>(size_));
  data_ = std::move(data);
  room_ = room;
}

int64_t MovePosition(int64_t& position, int64_t size, int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position;
  if (origin == SeekOrigin::End) base = size;
  // A target before the start gives -1 and leaves the position alone; one past `size` is allowed.
  if (base + offset < 0) return -1;
  position = base + offset;
  return position;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) { return MovePosition(position_, size_, offset, origin); }

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Stream size error");
  if (size > static_cast<int64_t>(room_)) Reserve(size);
  // Room kept from an earlier, larger size may hold old bytes.
  if (size > size_) std::memset(data_.get() + size_, 0, static_cast<size_t>(size - size_));
  size_ = size;
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.reset();
  room_ = 0;
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  if (size < 0) throw EReadError("Stream read error");
  // Filled before the members change, so a read that throws leaves the old content in place.
  std::unique_ptr<uint8_t[]> data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  source.ReadBuffer(data.get(), size);
  data_ = std::move(data);
  room_ = static_cast<size_t>(size);
  size_ = size;
  position_ = 0;
}

// Writes the whole content whatever the position, which stays as it is.
void TMemoryStream::SaveToStream(TStream& target) { target.WriteBuffer(data_.get(), size_); }

// TReadOnlyMemoryStream

int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TReadOnlyMemoryStream::Write(const void*, int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  return MovePosition(position_, size_, offset, origin);
}

void TReadOnlyMemoryStream::SetSize(int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

// TUniFileStream

TUniFileStream::TUniFileStream(std::u16string_view fileName, uint16_t mode) : fileName_(fileName) {
  const bool create = mode == fmCreate;
  handle_ = create ? WideFileCreate(fileName) : WideFileOpen(fileName, mode);
  if (handle_ != kInvalidFileHandle) return;
  // Taken at once, since building the text below may change the system's last error.
  const int error = LastOSError();
  const std::string text = "\"" + WideStringToUTF8(WideExpandFileName(fileName)) + "\". " +
                           WideStringToUTF8(WideSysErrorMessage(error));
  // The destructor does not run after a throw here, and there is no handle to close.
  if (create) throw EFCreateError("Cannot create file " + text);
  throw EFOpenError("Cannot open file " + text);
}

TUniFileStream::~TUniFileStream() { FileClose(handle_); }

int64_t TUniFileStream::Read(void* buffer, int64_t count) {
  const int64_t n = FileRead(handle_, buffer, count);
  // A failure looks like the end of the file to Read's callers; ReadBuffer makes an exception of
  // it.
  return n < 0 ? 0 : n;
}

int64_t TUniFileStream::Write(const void* buffer, int64_t count) {
  const int64_t n = FileWrite(handle_, buffer, count);
  return n < 0 ? 0 : n;
}

int64_t TUniFileStream::Seek(int64_t offset, SeekOrigin origin) {
  // FileSeek takes the origin as a number, so the order of SeekOrigin's values matters.
  return FileSeek(handle_, offset, static_cast<int>(origin));
}

void TUniFileStream::SetSize(int64_t size) {
  const int64_t position = Position();
  if (!FileSetEnd(handle_, size)) RaiseLastOSError();
  // Setting the end does not move the file's position, so one beyond a shortened end is pulled
  // back to it.
  SetPosition(std::min(position, size));
}

void TUniFileStream::FlushToDisk() {
  if (FileFlush(handle_)) return;
  const int error = LastOSError();
  throw EWriteError("Cannot flush file \"" + WideStringToUTF8(WideExpandFileName(fileName_)) + "\". " +
                    WideStringToUTF8(WideSysErrorMessage(error)));
}

// TUniMemoryStream

void TUniMemoryStream::LoadFromFile(std::u16string_view fileName) {
  TUniFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TUniMemoryStream::SaveToFile(std::u16string_view fileName) {
  // An existing file is emptied on opening, before the first byte is written.
  TUniFileStream file(fileName, static_cast<uint16_t>(fmCreate));
  SaveToStream(file);
}

}  // namespace qym
