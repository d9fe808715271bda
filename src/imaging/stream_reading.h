// How the picture readers read the base streams: every read is measured
// against the bytes left before anything is read, and a stream that ends
// before the bytes a header or chunk announced raises EStreamReadError
// "Stream read error.".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/streams.h"
#include "imaging/imaging_errors.h"

namespace qym::imaging {

[[noreturn]] void RaiseStreamRead();

// The bytes after the position; 0 when the position is at or past the end.
inline uint64_t Remaining(TStream& stream) {
  const int64_t size = stream.Size();
  const int64_t position = stream.Position();
  return position < size ? static_cast<uint64_t>(size - position) : 0;
}

// Reads exactly `count` bytes; when fewer are left nothing is read and
// EStreamReadError is raised.
inline void ReadExact(TStream& stream, void* buffer, size_t count) {
  if (count == 0) return;
  if (Remaining(stream) < count || stream.Read(buffer, static_cast<int64_t>(count)) != static_cast<int64_t>(count))
    RaiseStreamRead();
}

inline uint8_t ReadByte(TStream& stream) {
  uint8_t b;
  ReadExact(stream, &b, 1);
  return b;
}

// Moves forward `count` bytes; raises EStreamReadError when fewer are left.
inline void Skip(TStream& stream, uint64_t count) {
  const int64_t size = stream.Size();
  const int64_t position = stream.Position();
  const uint64_t remaining = position < size ? static_cast<uint64_t>(size - position) : 0;
  if (remaining < count) RaiseStreamRead();
  stream.SetPosition(position + static_cast<int64_t>(count));
}

// Multi-byte values as files store them.
inline uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The stream's bytes from its position on, when it holds them in memory;
// nullptr for other streams. The position does not move.
inline const uint8_t* BytesInMemory(TStream& stream) {
  const int64_t position = stream.Position();
  if (auto* m = dynamic_cast<TReadOnlyMemoryStream*>(&stream)) return m->Memory() + position;
  if (auto* m = dynamic_cast<TMemoryStream*>(&stream)) return m->Memory() + position;
  return nullptr;
}

// Reads up to `count` bytes, as many as the stream still holds; returns the
// bytes read.
inline size_t ReadUpTo(TStream& stream, void* buffer, size_t count) {
  const size_t take = static_cast<size_t>(std::min<uint64_t>(count, Remaining(stream)));
  if (take == 0) return 0;
  return static_cast<size_t>(stream.Read(buffer, static_cast<int64_t>(take)));
}

}  // namespace qym::imaging
