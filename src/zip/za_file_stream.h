// A stream on a file, opened with the mode numbers of the class library:
// 0xFFFF creates (or truncates) the file for reading and writing; any other
// mode opens an existing file with the access of its two low bits (0 read,
// 1 write, 2 both) and the sharing of mode / 16 (0 and 1 none, 2 others may
// read, 3 others may write, 4 others may read and write). Sharing is kept
// by the Windows build; the portable build ignores it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/text_convert.h"
#include "zip/za_stream.h"

namespace qym::zip {

inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// "Cannot create file "%s". %s" and "Cannot open file "%s". %s".
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The system's message for an error code, trimmed; "Unspecified error (%d)
// from system." when it has none.
WideString SystemErrorText(int code);

class TUniFileStream final : public Stream {
 public:
  TUniFileStream(WideStringView fileName, uint16_t mode);
  ~TUniFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;

  const WideString& FileName() const { return fileName_; }

 private:
  struct Handle;
  WideString fileName_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace qym::zip
