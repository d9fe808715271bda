// One entry of an archive's directory: the 46 fixed bytes of its central
// directory header, then what the component keeps in memory about it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "zip/extra_field.h"
#include "base/streams.h"
#include "zip/za_types.h"

namespace qym::zip {

inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr size_t kCentralHeaderSize = 46;

struct TDirItem {
  // The central directory file header, in file order.
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;              // bit 0: encrypted
  uint16_t Method = 0;             // 0 stored, 8 deflate, 99 AES
  uint16_t Time = 0;               // DOS format
  uint16_t Date = 0;               // DOS format
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;     // 0xFFFFFFFF: see CompressedSize64
  uint32_t UncompressedSize = 0;   // 0xFFFFFFFF: see UncompressedSize64
  uint16_t NameLength = 0;         // bytes of the 8-bit name
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskNumberStart = 0;    // 0xFFFF: see DiskNumberStart32
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0; // Windows file attributes; 0x10 a folder
  uint32_t LocalHeaderOffset = 0;  // 0xFFFFFFFF: see LocalHeaderOffset64

  std::u16string Name;          // "/" separated; a folder ends in "/"
  // The name's bytes as the archive holds them, for an entry read from it:
  // written back unchanged (with the entry's flags) while the entry is
  // not rewritten, so other tools still find the name they wrote.
  std::optional<std::string> NameBytes;
  std::u16string PreviousName;
  std::string Comment;
  std::vector<TZAExtraField> ExtraFields;
  uint8_t EncryptionKind = 0;  // TZACryptoAlgorithm order: 0 none, 1 classic, 2-4 AES
  bool HasZip64 = false;
  int64_t UncompressedSize64 = 0;
  int64_t CompressedSize64 = 0;
  int64_t LocalHeaderOffset64 = 0;
  uint32_t DiskNumberStart32 = 0;
  bool Pending = false;
  std::string EntryPassword;
  // The content of a queued entry; owned when OwnsSource is set (the
  // pointer then holds it), borrowed otherwise.
  std::shared_ptr<TStream> SourceStream;
  bool OwnsSource = false;
  int64_t SourcePosition = 0;
  // The source holds the content's deflate stream already (from
  // SourcePosition to its end): nothing is deflated again, and the
  // content's CRC-32 is SourceCrc.
  bool SourceDeflated = false;
  uint32_t SourceCrc = 0;
  std::u16string SourceName;
  int16_t ActualMethod = 0;
  uint8_t CompressionMode = 0;
  TZAProcessOperation Operation = TZAProcessOperation::poAdd;

  // The 46 header bytes from and to their file form (little-endian).
  void LoadHeader(const uint8_t* bytes);
  void SaveHeader(uint8_t* bytes) const;
};

// The local header's offset and the sizes, from the 64-bit fields where the
// 32-bit ones hold all ones.
inline int64_t EffectiveOffset(const TDirItem& item) {
  return item.LocalHeaderOffset == 0xFFFFFFFFu ? item.LocalHeaderOffset64 : item.LocalHeaderOffset;
}
inline int64_t EffectiveCompressedSize(const TDirItem& item) {
  return item.CompressedSize == 0xFFFFFFFFu ? item.CompressedSize64 : item.CompressedSize;
}
inline int64_t EffectiveUncompressedSize(const TDirItem& item) {
  return item.UncompressedSize == 0xFFFFFFFFu ? item.UncompressedSize64 : item.UncompressedSize;
}

}  // namespace qym::zip
