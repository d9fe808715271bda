// The fixed records of a zip archive besides the central directory header
// (dir_item.h): local file header, end of central directory record, its
// Zip64 form and locator, data descriptor. All fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::zip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kZip64EndRecordSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kDataDescriptorSize = 16;  // with its signature
inline constexpr size_t kZip64LocalBlockSize = 20;  // id, size 16, two 64-bit sizes

inline constexpr uint32_t kAllOnes32 = 0xFFFFFFFF;
inline constexpr uint16_t kAllOnes16 = 0xFFFF;

// Version values the component writes.
inline constexpr uint16_t kVersionOemNames = 20;      // 2.0
inline constexpr uint16_t kVersionAnsiNames = 0x0B14; // 2.0, made on an NTFS system
inline constexpr uint16_t kVersionZip64 = 45;         // 4.5
// From this version needed on an entry belongs to the component's private
// format: no classic-cipher or AES reading rules apply to it.
inline constexpr uint16_t kPrivateFormatVersion = 0x4114;

// General purpose flag bits.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagFolder = 0x0002;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8Name = 0x0800;

inline constexpr uint32_t kFolderAttribute = 0x10;

struct TZALocalHeader {
  uint32_t Signature = kLocalHeaderSignature;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;

  void Load(const uint8_t* bytes);
  void Save(uint8_t* bytes) const;
};

struct TZAEndRecord {
  uint32_t Signature = kEndRecordSignature;
  uint16_t ThisDisk = 0;
  uint16_t StartDisk = 0;
  uint16_t EntriesOnDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t DirectorySize = 0;
  uint32_t DirectoryOffset = 0;
  uint16_t CommentLength = 0;

  void Load(const uint8_t* bytes);
  void Save(uint8_t* bytes) const;
};

struct TZAZip64EndRecord {
  uint32_t Signature = kZip64EndRecordSignature;
  uint64_t RecordSize = 44;
  uint16_t VersionMadeBy = kVersionZip64;
  uint16_t VersionNeeded = kVersionZip64;
  uint32_t ThisDisk = 0;
  uint32_t StartDisk = 0;
  uint64_t EntriesOnDisk = 0;
  uint64_t TotalEntries = 0;
  uint64_t DirectorySize = 0;
  uint64_t DirectoryOffset = 0;

  void Load(const uint8_t* bytes);
  void Save(uint8_t* bytes) const;
};

struct TZAZip64Locator {
  uint32_t Signature = kZip64LocatorSignature;
  uint32_t Disk = 0;
  uint64_t Offset = 0;
  uint32_t TotalDisks = 1;

  void Load(const uint8_t* bytes);
  void Save(uint8_t* bytes) const;
};

}  // namespace qym::zip
