/*
 * Copies the fixed 46-byte part of a zip central directory record between a buffer and the fields.
 * Both directions use the same little-endian offsets, so a layout change must be made in both.
 */
#include "zip/dir_item.h"

#include "zip/crypto_bytes.h"

namespace qym::zip {

// Needs 46 readable bytes at any alignment. The signature is loaded without being checked, and a
// Zip64 marker of 0xFFFFFFFF in a size or offset stays as read.
void TDirItem::LoadHeader(const uint8_t* b) {
  Signature = LoadLE32(b);
  VersionMadeBy = LoadLE16(b + 4);
  VersionNeeded = LoadLE16(b + 6);
  Flags = LoadLE16(b + 8);
  Method = LoadLE16(b + 10);
  Time = LoadLE16(b + 12);
  Date = LoadLE16(b + 14);
  Crc32 = LoadLE32(b + 16);
  CompressedSize = LoadLE32(b + 20);
  UncompressedSize = LoadLE32(b + 24);
  NameLength = LoadLE16(b + 28);
  ExtraLength = LoadLE16(b + 30);
  CommentLength = LoadLE16(b + 32);
  DiskNumberStart = LoadLE16(b + 34);
  InternalAttributes = LoadLE16(b + 36);
  ExternalAttributes = LoadLE32(b + 38);
  LocalHeaderOffset = LoadLE32(b + 42);
}

// Needs room for 46 bytes; the three lengths must already be set.
void TDirItem::SaveHeader(uint8_t* b) const {
  StoreLE32(b, Signature);
  StoreLE16(b + 4, VersionMadeBy);
  StoreLE16(b + 6, VersionNeeded);
  StoreLE16(b + 8, Flags);
  StoreLE16(b + 10, Method);
  StoreLE16(b + 12, Time);
  StoreLE16(b + 14, Date);
  StoreLE32(b + 16, Crc32);
  StoreLE32(b + 20, CompressedSize);
  StoreLE32(b + 24, UncompressedSize);
  StoreLE16(b + 28, NameLength);
  StoreLE16(b + 30, ExtraLength);
  StoreLE16(b + 32, CommentLength);
  StoreLE16(b + 34, DiskNumberStart);
  StoreLE16(b + 36, InternalAttributes);
  StoreLE32(b + 38, ExternalAttributes);
  StoreLE32(b + 42, LocalHeaderOffset);
}

}  // namespace qym::zip
