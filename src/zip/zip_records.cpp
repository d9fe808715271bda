/*
 * Moves the fixed records of a zip archive between byte buffers and structs, one field at a time
 * at its offset in the format, so the padding and alignment of the structs play no part. Each Load
 * has a Save with the same offsets, and a change to one needs the same change in the other. The
 * caller provides a buffer of at least the record's size and compares the signature itself, since
 * Load takes whatever value it finds.
 */
#include "zip/zip_records.h"

#include "zip/crypto_bytes.h"

namespace qym::zip {

// The name starts right after these 30 bytes and the extra field after the name: with NameLength 9
// it starts at b + 39.
void TZALocalHeader::Load(const uint8_t* b) {
  Signature = LoadLE32(b);
  VersionNeeded = LoadLE16(b + 4);
  Flags = LoadLE16(b + 6);
  Method = LoadLE16(b + 8);
  Time = LoadLE16(b + 10);
  Date = LoadLE16(b + 12);
  Crc32 = LoadLE32(b + 14);
  CompressedSize = LoadLE32(b + 18);
  UncompressedSize = LoadLE32(b + 22);
  NameLength = LoadLE16(b + 26);
  ExtraLength = LoadLE16(b + 28);
}

// Low bytes go first, so the signature 0x04034B50 is written as 50 4B 03 04.
void TZALocalHeader::Save(uint8_t* b) const {
  StoreLE32(b, Signature);
  StoreLE16(b + 4, VersionNeeded);
  StoreLE16(b + 6, Flags);
  StoreLE16(b + 8, Method);
  StoreLE16(b + 10, Time);
  StoreLE16(b + 12, Date);
  StoreLE32(b + 14, Crc32);
  StoreLE32(b + 18, CompressedSize);
  StoreLE32(b + 22, UncompressedSize);
  StoreLE16(b + 26, NameLength);
  StoreLE16(b + 28, ExtraLength);
}

// The archive comment, CommentLength bytes long, follows at b + 22.
void TZAEndRecord::Load(const uint8_t* b) {
  Signature = LoadLE32(b);
  ThisDisk = LoadLE16(b + 4);
  StartDisk = LoadLE16(b + 6);
  EntriesOnDisk = LoadLE16(b + 8);
  TotalEntries = LoadLE16(b + 10);
  DirectorySize = LoadLE32(b + 12);
  DirectoryOffset = LoadLE32(b + 16);
  CommentLength = LoadLE16(b + 20);
}

void TZAEndRecord::Save(uint8_t* b) const {
  StoreLE32(b, Signature);
  StoreLE16(b + 4, ThisDisk);
  StoreLE16(b + 6, StartDisk);
  StoreLE16(b + 8, EntriesOnDisk);
  StoreLE16(b + 10, TotalEntries);
  StoreLE32(b + 12, DirectorySize);
  StoreLE32(b + 16, DirectoryOffset);
  StoreLE16(b + 20, CommentLength);
}

// RecordSize leaves out the signature and itself: 56 - 12 = 44, the struct's default.
void TZAZip64EndRecord::Load(const uint8_t* b) {
  Signature = LoadLE32(b);
  RecordSize = LoadLE64(b + 4);
  VersionMadeBy = LoadLE16(b + 12);
  VersionNeeded = LoadLE16(b + 14);
  ThisDisk = LoadLE32(b + 16);
  StartDisk = LoadLE32(b + 20);
  EntriesOnDisk = LoadLE64(b + 24);
  TotalEntries = LoadLE64(b + 32);
  DirectorySize = LoadLE64(b + 40);
  DirectoryOffset = LoadLE64(b + 48);
}

void TZAZip64EndRecord::Save(uint8_t* b) const {
  StoreLE32(b, Signature);
  StoreLE64(b + 4, RecordSize);
  StoreLE16(b + 12, VersionMadeBy);
  StoreLE16(b + 14, VersionNeeded);
  StoreLE32(b + 16, ThisDisk);
  StoreLE32(b + 20, StartDisk);
  StoreLE64(b + 24, EntriesOnDisk);
  StoreLE64(b + 32, TotalEntries);
  StoreLE64(b + 40, DirectorySize);
  StoreLE64(b + 48, DirectoryOffset);
}

// Offset is the position of the Zip64 end record, and Disk the volume that holds it.
void TZAZip64Locator::Load(const uint8_t* b) {
  Signature = LoadLE32(b);
  Disk = LoadLE32(b + 4);
  Offset = LoadLE64(b + 8);
  TotalDisks = LoadLE32(b + 16);
}

void TZAZip64Locator::Save(uint8_t* b) const {
  StoreLE32(b, Signature);
  StoreLE32(b + 4, Disk);
  StoreLE64(b + 8, Offset);
  StoreLE32(b + 16, TotalDisks);
}

}  // namespace qym::zip
