/*
 * Finds, reads, rebuilds and writes the central directory of a zip archive held in one stream or
 * spread over volumes. Reading starts at the end record, steps back by the directory's size and
 * parses the headers into Items. Where that way reports failure, the entries are collected by
 * scanning the stream for local header signatures. LocateDirectory leaves the positions of the end
 * records in members that DetectStub uses later, so it has to run first. Writing serializes Items
 * in memory and passes the bytes to the archiver, header by header when volumes are written.
 */
#include "zip/dir_manager.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/base_errors.h"
#include "zip/aes_crypto_transform.h"
#include "zip/base_archiver.h"
#include "zip/crc32.h"
#include "zip/crypto_bytes.h"
#include "zip/unicode_extended_info.h"
#include "zip/za_exception.h"
#include "zip/za_platform_text.h"

namespace qym::zip {
namespace {

const std::string kLocalSignatureBytes("PK\x03\x04", 4);
const std::string kDescriptorSignatureBytes("PK\x07\x08", 4);

// Reads exactly `count` bytes at `position`; false when the stream has
// fewer.
bool ReadAt(TStream& stream, int64_t position, void* buffer, int64_t count) {
  // A count of 0 succeeds after the seek without calling Read, so the data pointer of an empty
  // vector, which may be null, is not passed on.
  if (position < 0 || stream.Seek(position, SeekOrigin::Beginning) != position) return false;
  return count == 0 || stream.Read(buffer, count) == count;
}

// Calls `hit` with the position of each occurrence of `pattern` at or after
// `from`, in order, until it answers true; returns that position, or -1.
// The stream is read in windows of `window` bytes that overlap by the
// pattern's length less one, so every occurrence is seen once. `hit` may
// move the stream.
template <class Hit>
int64_t ScanFor(TStream& stream, int64_t from, std::string_view pattern, int64_t window, Hit&& hit) {
  const int64_t size = stream.Size();
  const auto length = static_cast<int64_t>(pattern.size());
  // A window shorter than the pattern could never hold a match, and the step at the end of the
  // loop would be zero or negative, so the scan would not move forward.
  if (from < 0 || length == 0 || window < length) return -1;
  // Sized by what is left of the stream when that is less than a window; the inner max keeps a
  // start beyond the end from giving a negative size.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(window, std::max<int64_t>(size - from, 0))));
  int64_t start = from;
  while (start + length <= size) {
    const int64_t n = std::min(window, size - start);
    // Each window seeks for itself, which is what allows hit to move the stream between matches.
    if (!ReadAt(stream, start, buffer.data(), n)) return -1;
    const uint8_t* begin = buffer.data();
    const uint8_t* end = begin + n;
    for (const uint8_t* p = begin; (p = std::search(p, end, pattern.begin(), pattern.end())) != end; ++p) {
      const int64_t at = start + (p - begin);
      if (hit(at)) return at;
    }
    if (start + n >= size) break;
    // With a window of 65535 and a 4-byte pattern the next window starts 65532 bytes further on. A
    // match at offset 65531 lies whole in the first window only; one at 65533 is cut there and
    // found whole in the second.
    start += n - (length - 1);
  }
  return -1;
}

// An offset of 0xFFFFFFFF would fit 32 bits but is the marker for the 64-bit field, so it goes
// there as well. EffectiveOffset reads either form back. The offset must not be negative, as the
// cast in the other branch would turn it into a different position.
void SetOffset(TDirItem& item, int64_t offset) {
  if (offset >= kAllOnes32) {
    item.LocalHeaderOffset = kAllOnes32;
    item.LocalHeaderOffset64 = offset;
    item.HasZip64 = true;
  } else {
    item.LocalHeaderOffset = static_cast<uint32_t>(offset);
  }
}

}  // namespace

// A stream other than the archiver's own counts as the caller's, and SwitchVolume then does
// nothing. The test uses the parameter, since OnCallerStream is declared, and so initialized,
// before the Archiver member.
TZADirManager::TZADirManager(TStream* stream, TZABaseArchiver& archiver, bool createNew)
    : ArchiveStream(stream),
      CreatesNew(createNew),
      OnCallerStream(stream != archiver.ownedStream_.get()),
      Archiver(archiver) {
  Reset();
  if (createNew) archiver.volumeInfo_.SetFirst(true);
}

// Comment, StubSize and the Zip64 members keep their values here; ReadDirectory clears StubSize
// itself and LocateDirectory sets HasZip64Records anew.
void TZADirManager::Reset() {
  Items.SetCount(0);
  EndRecord = TZAEndRecord();
}

// EndRecord and Comment are overwritten even when nothing is found, which leaves the comment
// empty. A caller that still needs the old comment must copy it first, as WriteDirectory does.
bool TZADirManager::FindEndRecord(uint32_t signature, int64_t& position) {
  return FindEndRecordIn(*ArchiveStream, signature, EndRecord, Comment, position);
}

bool TZADirManager::FindEndRecordIn(TStream& stream, uint32_t signature, TZAEndRecord& record, std::string& comment,
                                    int64_t& position) {
  comment.clear();
  record = TZAEndRecord();
  record.Signature = 0;
  position = -1;
  const int64_t size = stream.Size();
  const int64_t window = std::min(size, kEndSearchWindow);
  if (window < static_cast<int64_t>(kEndRecordSize)) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(window));
  if (!ReadAt(stream, size - window, buffer.data(), window)) return false;
  uint8_t sig[4];
  StoreLE32(sig, signature);
  // Walks backwards, so the matching record nearest the end wins. The index is that of the
  // signature's last byte, and stopping at 3 keeps i - 3 inside the buffer.
  for (int64_t i = window - 1; i >= 3; --i) {
    if (buffer[i] != sig[3] || buffer[i - 1] != sig[2] || buffer[i - 2] != sig[1] || buffer[i - 3] != sig[0])
      continue;
    const int64_t start = i - 3;
    // Fewer than 22 bytes left cannot hold a record; this also keeps the comment length and Load
    // within the buffer.
    if (window - start < static_cast<int64_t>(kEndRecordSize)) continue;
    // In a window of 65600 bytes, a record with a 5-byte comment starts at 65573, and 65573 + 22 +
    // 5 gives 65600. Signature bytes that merely occur inside a comment fail this sum unless the
    // length read after them happens to fit.
    const uint16_t commentLength = LoadLE16(&buffer[start + 20]);
    // The record and its comment must end the stream.
    if (start + static_cast<int64_t>(kEndRecordSize) + commentLength != window) continue;
    record.Load(&buffer[start]);
    comment.assign(reinterpret_cast<const char*>(&buffer[start + kEndRecordSize]), commentLength);
    // Turns the index in the window into a stream position: for a stream of 100000 bytes, 100000 -
    // 65600 + 65573 is 99973.
    position = size - window + start;
    return true;
  }
  return false;
}

// The search runs before repairDamaged_ is consulted, so EndRecord and Comment are refreshed even
// when the answer is true regardless.
bool TZADirManager::HasEndRecord() {
  int64_t position;
  const bool found = FindEndRecord(kEndRecordSignature, position);
  return Archiver.repairDamaged_ || found;
}

// Gives -1 without an end record and -2 when the stated directory size exceeds the bytes before
// the records. Otherwise the start is computed back from the records, not taken from the stored
// offset: records at 5000 and a size of 300 give 4700, however much data was prepended. As a side
// effect it refills EndRecord, Comment and the Zip64 members.
int64_t TZADirManager::LocateDirectory() {
  int64_t endPosition;
  HasZip64Records = false;
  if (!FindEndRecord(kEndRecordSignature, endPosition)) return -1;
  endRecordPosition_ = endPosition;
  TStream& stream = *ArchiveStream;
  int64_t recordPosition = endPosition;
  uint64_t directorySize = EndRecord.DirectorySize;
  uint8_t locator[kZip64LocatorSize];
  if (endPosition >= static_cast<int64_t>(kZip64LocatorSize) &&
      ReadAt(stream, endPosition - kZip64LocatorSize, locator, kZip64LocatorSize) &&
      LoadLE32(locator) == kZip64LocatorSignature) {
    HasZip64Records = true;
    Zip64Locator.Load(locator);
    // The locator's offset counts from the start of the zip data; with data
    // prepended the record stands right before the locator instead.
    const int64_t beforeLocator = endPosition - static_cast<int64_t>(kZip64LocatorSize + kZip64EndRecordSize);
    uint8_t record[kZip64EndRecordSize];
    int64_t found = -1;
    for (const int64_t candidate :
         {Zip64Locator.Offset <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
              ? static_cast<int64_t>(Zip64Locator.Offset)
              : int64_t{-1},
          beforeLocator}) {
      // The stored offset is tried first, then the place before the locator. Each counts only if
      // the record's signature is there; a stored offset too large for int64_t has become -1 and
      // is passed over.
      if (candidate >= 0 && ReadAt(stream, candidate, record, kZip64EndRecordSize) &&
          LoadLE32(record) == kZip64EndRecordSignature) {
        found = candidate;
        break;
      }
    }
    // A locator whose record cannot be found is raised as an error rather than returned as -1,
    // which would mean that there is no end record.
    if (found < 0) Archiver.Raise(40);
    Zip64EndRecord.Load(record);
    // With Zip64 records the directory ends where the Zip64 end record begins, so its size must be
    // subtracted from that position.
    recordPosition = found;
    zip64RecordPosition_ = found;
    directorySize = Zip64EndRecord.DirectorySize;
  }
  // Compared as unsigned before the cast, so a huge size cannot turn into a negative number and
  // pass. ReadEntries accepts -2 for volumes, where the directory may begin on an earlier one.
  if (directorySize > static_cast<uint64_t>(recordPosition)) return -2;
  return recordPosition - static_cast<int64_t>(directorySize);
}

// StubSize is cleared here because only a successful ReadEntries sets it; after a rebuild it stays
// 0.
void TZADirManager::ReadDirectory() {
  Reset();
  StubSize = 0;
  if (!ReadEntries()) Rebuild();
}

bool TZADirManager::ReadEntries() {
  const int64_t directoryStart = LocateDirectory();
  if (directoryStart == -1) return false;  // no end record
  // A count of 65535 refers to the Zip64 record; without that record the number of entries is
  // unknown.
  if (!HasZip64Records && EndRecord.TotalEntries == kAllOnes16) return false;
  // The disks: a single stream is always disk 0.
  uint32_t lastDisk = EndRecord.ThisDisk;
  // TotalDisks counts from 1 and disk numbers from 0, hence the subtraction. A total of 0 wraps to
  // 0xFFFFFFFF, which the next statement caps at the largest int32_t.
  if (lastDisk == kAllOnes16) lastDisk = HasZip64Records ? Zip64Locator.TotalDisks - 1 : 0;
  Archiver.volumeInfo_.LastVolumeNumber = static_cast<int32_t>(std::min<uint32_t>(lastDisk, std::numeric_limits<int32_t>::max()));
  // An archive on a caller's stream is read as a single stream even in multi-volume mode, since
  // SwitchVolume cannot change that stream.
  const bool volumes = Archiver.MultiVolume() && !OnCallerStream;
  if (!volumes && directoryStart < 0) return false;  // a directory larger than what precedes it

  const uint64_t directorySize = HasZip64Records ? Zip64EndRecord.DirectorySize : EndRecord.DirectorySize;
  uint64_t total = HasZip64Records ? Zip64EndRecord.TotalEntries : EndRecord.TotalEntries;
  // No count above what the directory can hold: 46 bytes per entry.
  total = std::min<uint64_t>(total, directorySize / kCentralHeaderSize);
  // Items is counted in int32_t, so the casts below depend on this cap.
  total = std::min<uint64_t>(total, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));

  std::vector<uint8_t> block;
  if (volumes) {
    // The directory starts on the volume and at the offset the end records
    // give, and may go on over the following volumes.
    const uint32_t startDisk = EndRecord.StartDisk != kAllOnes16 ? EndRecord.StartDisk
                               : HasZip64Records                ? Zip64EndRecord.StartDisk
                                                                : 0;
    const uint64_t offset = HasZip64Records ? Zip64EndRecord.DirectoryOffset : EndRecord.DirectoryOffset;
    if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        directorySize > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return false;
    // Must precede the read, because the offset counts from the start of this volume.
    SwitchVolume(static_cast<int32_t>(std::min<uint32_t>(startDisk, std::numeric_limits<int32_t>::max())));
    block = Archiver.ReadAcrossVolumes(static_cast<int64_t>(offset), static_cast<int64_t>(directorySize));
    DirectoryOffset = static_cast<int64_t>(offset);
  } else {
    // The entries are read from one block: the directory and whatever
    // follows it (an entry may run past the stated size).
    TStream& stream = *ArchiveStream;
    const int64_t size = stream.Size();
    // directoryStart is not negative here, as the check above returned for that case, so the block
    // is never larger than the stream.
    block.resize(static_cast<size_t>(size - directoryStart));
    if (!ReadAt(stream, directoryStart, block.data(), static_cast<int64_t>(block.size()))) return false;
    DirectoryOffset = directoryStart;
  }
  // Nor above what was read of it.
  total = std::min<uint64_t>(total, block.size() / kCentralHeaderSize);
  // Parsing is all or nothing: an error partway empties Items and returns false, and ReadDirectory
  // then rebuilds instead of keeping half a directory.
  try {
    Items.SetCount(static_cast<int32_t>(total));
    size_t at = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(total); ++i) {
      // The length check further down keeps at from passing the block's end, so this unsigned
      // subtraction cannot wrap.
      if (block.size() - at < kCentralHeaderSize) throw EReadError("Stream read error");
      const uint8_t* header = &block[at];
      // The three lengths are read straight from the header bytes because the whole entry must be
      // known to lie in the block before ParseEntry touches its name, extra fields and comment. A
      // name of 8 bytes with 24 bytes of extra fields and no comment makes 46 + 8 + 24 = 78 bytes.
      const size_t nameLength = LoadLE16(header + 28);
      const size_t extraLength = LoadLE16(header + 30);
      const size_t commentLength = LoadLE16(header + 32);
      const size_t length = kCentralHeaderSize + nameLength + extraLength + commentLength;
      if (block.size() - at < length) throw EReadError("Stream read error");
      const uint8_t* name = header + kCentralHeaderSize;
      ParseEntry(i, header, name, name + nameLength, name + nameLength + extraLength);
      at += length;
    }
  } catch (const qym::Error&) {
    Items.SetCount(0);
    return false;
  }
  // Only for a single disk: with several, the offsets count from the starts of different volumes
  // and cannot be compared with one stream.
  if (lastDisk == 0) DetectStub();
  return true;
}

std::u16string TZADirManager::NameFromBytes(std::string_view bytes, uint16_t flags, uint16_t versionMadeBy) const {
  if (flags & kFlagUtf8Name) return UTF8ToWideString(bytes);
  constexpr uint8_t kMadeOnUnix = 3;
  // The high byte names the system that made the entry: 0x031E >> 8 is 3. Bytes that are not valid
  // UTF-8 fall through to the code pages.
  if ((versionMadeBy >> 8) == kMadeOnUnix && IsValidUTF8(bytes)) return UTF8ToWideString(bytes);
  if (Archiver.Options.OEMFileNames) return AnsiToWide(OemToAnsi(bytes));
  return AnsiToWide(bytes);
}

// The kept bytes win over Name, so a changed Name reaches the file only once NameBytes is empty.
std::string TZADirManager::NameToBytes(const TDirItem& item) const {
  if (item.NameBytes) return *item.NameBytes;
  if (item.Flags & kFlagUtf8Name) return WideStringToUTF8(item.Name);
  if (Archiver.Options.OEMFileNames) return AnsiToOem(WideToAnsi(item.Name));
  return WideToAnsi(item.Name);
}

// The caller must have checked that all parts lie within the block. The header is loaded first
// because the lengths and flags used below come from it, and NameBytes is set before the extra
// fields are parsed, since one of them is checked against those bytes.
void TZADirManager::ParseEntry(int32_t index, const uint8_t* header, const uint8_t* name, const uint8_t* extra,
                               const uint8_t* comment) {
  TDirItem& item = Items.ItemAt(index);
  item.LoadHeader(header);
  // Classic encryption is assumed until an AES extra field replaces it in ParseExtraFields.
  if ((item.Flags & kFlagEncrypted) && item.VersionNeeded < kPrivateFormatVersion) item.EncryptionKind = 1;
  item.ActualMethod = static_cast<int16_t>(item.Method);
  item.NameBytes.emplace(reinterpret_cast<const char*>(name), item.NameLength);
  Items.Rename(index, NameFromBytes(*item.NameBytes, item.Flags, item.VersionMadeBy));
  ParseExtraFields(item, index, extra, item.ExtraLength);
  item.Comment.assign(reinterpret_cast<const char*>(comment), item.CommentLength);
}

void TZADirManager::ParseExtraFields(TDirItem& item, int32_t index, const uint8_t* extra, uint16_t length) {
  // Names in UTF-16 or UTF-8 beside the 8-bit one: the program's own block
  // before Info-ZIP's field; neither counts against the UTF-8 flag.
  std::optional<std::u16string> blockName;
  std::optional<std::u16string> pathName;
  size_t at = 0;
  while (at + 4 <= length) {
    TZAExtraField field;
    field.HeaderId = LoadLE16(extra + at);
    // A stated size beyond the end is cut to what remains: in 20 bytes of extra data, a first
    // field that claims 40 gets 16, and the loop then ends.
    const size_t size = std::min<size_t>(LoadLE16(extra + at + 2), length - at - 4);
    const uint8_t* data = extra + at + 4;
    field.Data.assign(data, data + size);
    at += 4 + size;
    if (field.HeaderId == kZip64ExtraId) {
      // The block holds only the values whose header field is all ones, in a fixed order. If just
      // the offset is marked, the first 8 bytes are the offset, so p advances only for values
      // actually taken.
      size_t p = 0;
      auto next64 = [&](int64_t& out) {
        if (p + 8 > size) return;
        const uint64_t v = LoadLE64(data + p);
        // A value above the int64_t range becomes -1; DetectStub skips entries with such an
        // offset.
        out = v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? -1 : static_cast<int64_t>(v);
        p += 8;
      };
      if (item.UncompressedSize == kAllOnes32) next64(item.UncompressedSize64);
      if (item.CompressedSize == kAllOnes32) next64(item.CompressedSize64);
      if (item.LocalHeaderOffset == kAllOnes32) next64(item.LocalHeaderOffset64);
      if (item.DiskNumberStart == kAllOnes16 && p + 4 <= size) item.DiskNumberStart32 = LoadLE32(data + p);
      item.HasZip64 = true;
    } else if (field.HeaderId == kUnicodeNameExtraId) {
      TUnicodeExtendedInfo info;
      if (info.LoadFromBuffer(data, size)) blockName = info.Name;
    } else if (field.HeaderId == kUnicodePathExtraId) {
      // Only for the name it was made for: a tool that renamed the entry
      // without knowing the field leaves it stale.
      const std::string& bytes = item.NameBytes ? *item.NameBytes : std::string();
      // The field holds a byte that must be 1, the CRC-32 of the 8-bit name and, from byte 5 on,
      // the name in UTF-8; 17 bytes of data thus carry a 12-byte name.
      if (size >= 5 && data[0] == 1 &&
          LoadLE32(data + 1) ==
              (Crc32Update(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ^ 0xFFFFFFFF))
        pathName = UTF8ToWideString({reinterpret_cast<const char*>(data + 5), size - 5});
    } else if (field.HeaderId == kAesExtraId && item.VersionNeeded < kPrivateFormatVersion) {
      if (const auto aes = ParseAesExtraBlock(data, size)) {
        item.EncryptionKind = EncryptionKindOfStrength(aes->Strength, item.EncryptionKind);
        // Method keeps the header's value, so it is written back as read; the method found inside
        // the AES field goes to ActualMethod alone.
        item.ActualMethod = static_cast<int16_t>(aes->Method);
      }
    }
    item.ExtraFields.push_back(std::move(field));
  }
  if (item.Flags & kFlagUtf8Name) return;
  // Renaming waits until all fields are read, so the order in which they are stored does not
  // decide which name wins.
  if (blockName)
    Items.Rename(index, *blockName);
  else if (pathName)
    Items.Rename(index, *pathName);
}

// Collects entries from the local headers alone, in file order. The first scan only establishes
// that there is a complete header, with error 35 if not; the second starts there and appends an
// item for each header it accepts.
void TZADirManager::Rebuild() {
  Items.SetCount(0);
  if (Archiver.MultiVolume()) Archiver.Raise(44);
  TStream& stream = *ArchiveStream;
  const int64_t size = stream.Size();
  // Data descriptors are searched forwards only: the next one found (or
  // that there is none) answers every later search up to it.
  int64_t descriptorAt = -2;  // -2 not searched yet, -1 none from descriptorFrom on
  int64_t descriptorFrom = 0;
  const int64_t first = ScanFor(stream, 0, kLocalSignatureBytes, kLocalSearchWindow, [&](int64_t position) {
    return position + static_cast<int64_t>(kLocalHeaderSize) <= size;
  });
  if (first < 0) Archiver.Raise(35);
  // The callback answers false on every path, so the scan runs to the end of the stream and its
  // result has no use.
  ScanFor(stream, first, kLocalSignatureBytes, kLocalSearchWindow, [&](int64_t position) {
    uint8_t bytes[kLocalHeaderSize];
    if (!ReadAt(stream, position, bytes, kLocalHeaderSize)) return false;
    TZALocalHeader h;
    h.Load(bytes);
    // Signature bytes also occur by chance inside file data. In a stream of 10000 bytes, a header
    // that claims 10000 or more compressed bytes cannot be genuine and is skipped.
    if (static_cast<int64_t>(h.CompressedSize) >= size || h.ExtraLength > kMaxRebuildExtraLength) return false;
    const int32_t index = Items.Count();
    Items.SetCount(index + 1);
    TDirItem& item = Items.ItemAt(index);
    item.Signature = kCentralHeaderSignature;
    // A local header has no made-by field, so the needed version stands in for both; a value of 20
    // has a high byte of 0 and does not trigger the Unix rule in NameFromBytes.
    item.VersionMadeBy = item.VersionNeeded = h.VersionNeeded;
    item.Flags = h.Flags;
    item.Method = h.Method;
    item.ActualMethod = static_cast<int16_t>(h.Method);
    item.Time = h.Time;
    item.Date = h.Date;
    item.Crc32 = h.Crc32;
    item.CompressedSize = h.CompressedSize;
    item.UncompressedSize = h.UncompressedSize;
    item.NameLength = h.NameLength;
    item.ExtraLength = h.ExtraLength;
    // Local headers carry no attributes either, so a size of 0 is taken as a folder. A data
    // descriptor exempts the entry, because its real size may be stored only there.
    item.ExternalAttributes = (h.UncompressedSize != 0 || (h.Flags & kFlagDataDescriptor)) ? 0x20 : kFolderAttribute;
    SetOffset(item, position);
    if ((item.Flags & kFlagEncrypted) && item.VersionNeeded < kPrivateFormatVersion) item.EncryptionKind = 1;
    const int64_t nameAt = position + static_cast<int64_t>(kLocalHeaderSize);
    std::string name(h.NameLength, '\0');
    // A name that runs past the end becomes empty, and the entry is kept.
    if (nameAt + h.NameLength > size || !ReadAt(stream, nameAt, name.data(), h.NameLength)) name.clear();
    Items.Rename(index, NameFromBytes(name, item.Flags, item.VersionMadeBy));
    // Moved only after the conversion above has used it, and before ParseExtraFields, which
    // computes a CRC-32 over these bytes.
    item.NameBytes = std::move(name);
    std::vector<uint8_t> extra(h.ExtraLength);
    if (ReadAt(stream, nameAt + h.NameLength, extra.data(), h.ExtraLength))
      ParseExtraFields(Items.ItemAt(index), index, extra.data(), h.ExtraLength);
    if (item.Flags & kFlagDataDescriptor) {
      const int64_t from = nameAt;
      // Headers arrive in rising order, so a descriptor found at 9000 also answers for headers at
      // 100 and 4000. Without this memory each of them would scan the same stretch again, and many
      // headers would make the rebuild quadratic.
      if (descriptorAt == -2 || (descriptorAt >= 0 && descriptorAt < from) || (descriptorAt == -1 && from < descriptorFrom)) {
        descriptorFrom = from;
        descriptorAt = ScanFor(stream, from, kDescriptorSignatureBytes, kLocalSearchWindow, [](int64_t) { return true; });
      }
      uint8_t d[kDataDescriptorSize];
      // When no complete descriptor can be read, the values from the local header stay.
      if (descriptorAt >= 0 && ReadAt(stream, descriptorAt, d, kDataDescriptorSize)) {
        TDirItem& target = Items.ItemAt(index);
        target.Crc32 = LoadLE32(d + 4);
        target.CompressedSize = LoadLE32(d + 8);
        target.UncompressedSize = LoadLE32(d + 12);
      }
    }
    return false;  // the next search starts right after this signature
  });
  // No directory was located, so its start is set to the end of the stream, behind every entry.
  DirectoryOffset = size;
}

// Needs Items filled and the end record positions set. Example: 1000 bytes precede the zip data
// and the first entry states offset 0. The scan from 0 accepts the header at 1000, so StubSize is
// 1000, and as 0 is below it every offset grows by 1000. Had the entry stated 1000, the same stub
// would be found and nothing shifted.
void TZADirManager::DetectStub() {
  TStream& stream = *ArchiveStream;
  StubSize = 0;
  // The directory need not list the entries in file order: the entry whose
  // local header comes first is the one the stub ends at.
  int32_t firstInFile = -1;
  int32_t firstWithData = -1;
  for (int32_t i = 0; i < Items.Count(); ++i) {
    const int64_t offset = EffectiveOffset(Items.ItemAt(i));
    if (offset < 0) continue;
    if (firstInFile < 0 || offset < EffectiveOffset(Items.ItemAt(firstInFile))) firstInFile = i;
    // Tracked apart from firstInFile, because the test for shifting the offsets looks only at
    // entries that have data.
    if (EffectiveCompressedSize(Items.ItemAt(i)) != 0 &&
        (firstWithData < 0 || offset < EffectiveOffset(Items.ItemAt(firstWithData))))
      firstWithData = i;
  }
  if (firstInFile >= 0) {
    const TDirItem& first = Items.ItemAt(firstInFile);
    const int64_t size = stream.Size();
    const int64_t start = EffectiveOffset(first);
    const int64_t accepted = ScanFor(stream, start, kLocalSignatureBytes, kByteSearchWindow, [&](int64_t position) {
      // A header at the very start means there is no stub; it is accepted unchecked and StubSize
      // stays 0.
      if (position == 0) return true;
      uint8_t bytes[kLocalHeaderSize];
      if (!ReadAt(stream, position, bytes, kLocalHeaderSize)) return false;
      TZALocalHeader h;
      h.Load(bytes);
      if (position + static_cast<int64_t>(kLocalHeaderSize) + h.NameLength > size) return false;
      // Signature bytes can occur inside the stub too, so the local header must agree with the
      // directory's entry before its position counts.
      if (h.VersionNeeded != first.VersionNeeded || h.Method != first.Method || h.Time != first.Time ||
          h.Date != first.Date)
        return false;
      // An entry followed by a data descriptor has no CRC-32 or sizes in
      // its local header.
      if (h.Flags & kFlagDataDescriptor) return true;
      return h.Crc32 == first.Crc32 && h.CompressedSize == first.CompressedSize &&
             h.UncompressedSize == first.UncompressedSize;
    });
    if (accepted > 0) StubSize = accepted;
  } else if (Items.Count() == 0) {
    // Without entries, everything ahead of the first end record counts as stub.
    StubSize = HasZip64Records ? zip64RecordPosition_ : endRecordPosition_;
  }
  // Offsets that count from the start of the zip data rather than of the
  // stream get the stub added, on every entry.
  if (firstWithData >= 0 && (EffectiveOffset(Items.ItemAt(firstWithData)) & 0xFFFFFFFF) < StubSize) {
    for (int32_t k = 0; k < Items.Count(); ++k) {
      TDirItem& entry = Items.ItemAt(k);
      const int64_t offset = EffectiveOffset(entry);
      // The bound keeps the sum within int64_t. SetOffset switches to the 64-bit field where
      // needed: 0xFFFFFF00 plus a stub of 0x200 gives 0x100000100.
      if (offset >= 0 && offset <= std::numeric_limits<int64_t>::max() - StubSize) SetOffset(entry, offset + StubSize);
    }
  }
}

int64_t TZADirManager::FindLocalHeader(int64_t position) {
  TStream& stream = *ArchiveStream;
  const int64_t size = stream.Size();
  return ScanFor(stream, position, kLocalSignatureBytes, kLocalSearchWindow,
                 [&](int64_t at) { return at + static_cast<int64_t>(kLocalHeaderSize) <= size; });
}

// Only the first signature found is tried. On false the three outputs are left untouched.
bool TZADirManager::FindDataDescriptor(int64_t position, uint32_t& crc, uint32_t& compressedSize,
                                       uint32_t& uncompressedSize) {
  TStream& stream = *ArchiveStream;
  const int64_t at =
      ScanFor(stream, position, kDescriptorSignatureBytes, kLocalSearchWindow, [](int64_t) { return true; });
  uint8_t d[kDataDescriptorSize];
  if (at < 0 || !ReadAt(stream, at, d, kDataDescriptorSize)) return false;
  crc = LoadLE32(d + 4);
  compressedSize = LoadLE32(d + 8);
  uncompressedSize = LoadLE32(d + 12);
  return true;
}

void TZADirManager::SwitchVolume(int32_t volume) {
  if (!OnCallerStream) Archiver.OpenVolumeForReading(volume);
}

// An empty pattern, or one longer than the 10000-byte window, gives -1 as well.
int64_t TZADirManager::SearchBytes(TStream& stream, int64_t position, const std::string& pattern) {
  return ScanFor(stream, position, pattern, kByteSearchWindow, [](int64_t) { return true; });
}

// First finds where to write and cuts the stream there, then serializes all headers, and last
// writes the end records, whose values depend on where the headers landed. Lengths and signatures
// in Items are updated on the way. A stream passed in remains ArchiveStream after the call.
void TZADirManager::WriteDirectory(bool atEnd, TStream* stream) {
  if (stream) ArchiveStream = stream;
  TStream& out = *ArchiveStream;
  // LocateDirectory replaces Comment with the one stored in the stream, which would undo a change
  // not yet written; the copy is put back afterwards.
  const std::string comment = Comment;
  int64_t position = -1;
  if (!atEnd) {
    const bool zip64 = HasZip64Records;
    position = LocateDirectory();
    HasZip64Records = zip64;
  }
  // Covers both -1 and -2: without a usable old directory the new one is appended.
  if (position < 0) position = out.Size();
  Comment = comment;
  if (out.Seek(position, SeekOrigin::Beginning) != position) Archiver.Raise(46);
  // Cuts off the old directory, so that no remains follow a shorter new one. When it is being
  // replaced, Items holds the only copy from here on.
  out.SetSize(position);

  // Each central header with its name, extra fields and comment.
  std::vector<uint8_t> bytes;
  std::vector<size_t> starts;
  const int32_t count = Items.Count();
  for (int32_t i = 0; i < count; ++i) {
    TDirItem& item = Items.ItemAt(i);
    // The Zip64 block carries, in order, the fields that hold all ones.
    std::vector<uint8_t> zip64;
    auto put64 = [&](int64_t v) {
      uint8_t b[8];
      StoreLE64(b, static_cast<uint64_t>(v));
      zip64.insert(zip64.end(), b, b + 8);
    };
    // This order must match the one in which ParseExtraFields takes the values. With the
    // compressed size and the offset marked, the block has 16 data bytes and adds 20 to the extra
    // length.
    if (item.UncompressedSize == kAllOnes32) put64(item.UncompressedSize64);
    if (item.CompressedSize == kAllOnes32) put64(item.CompressedSize64);
    if (item.LocalHeaderOffset == kAllOnes32) put64(item.LocalHeaderOffset64);
    if (item.DiskNumberStart == kAllOnes16) {
      uint8_t b[4];
      StoreLE32(b, item.DiskNumberStart32);
      zip64.insert(zip64.end(), b, b + 4);
    }
    size_t extraLength = zip64.empty() ? 0 : 4 + zip64.size();
    // A Zip64 field that was read in is left out here and in the copying loop below, since the
    // block has just been built anew. The sum must equal the bytes really appended, or a reader
    // would lose its place at the next header.
    for (const TZAExtraField& field : item.ExtraFields)
      if (field.HeaderId != kZip64ExtraId) extraLength += 4 + field.Data.size();
    const std::string name = NameToBytes(item);
    if (extraLength > kAllOnes16 || name.size() > kAllOnes16 || item.Comment.size() > kAllOnes16)
      Archiver.Raise(61, item.Name);
    item.Signature = kCentralHeaderSignature;
    item.ExtraLength = static_cast<uint16_t>(extraLength);
    item.NameLength = static_cast<uint16_t>(name.size());
    item.CommentLength = static_cast<uint16_t>(item.Comment.size());
    const size_t at = bytes.size();
    starts.push_back(at);
    bytes.resize(at + kCentralHeaderSize);
    // Saved before anything more is appended, because growing the vector may invalidate the
    // pointer.
    item.SaveHeader(&bytes[at]);
    bytes.insert(bytes.end(), name.begin(), name.end());
    if (!zip64.empty()) {
      uint8_t head[4];
      StoreLE16(head, kZip64ExtraId);
      StoreLE16(head + 2, static_cast<uint16_t>(zip64.size()));
      bytes.insert(bytes.end(), head, head + 4);
      bytes.insert(bytes.end(), zip64.begin(), zip64.end());
    }
    for (const TZAExtraField& field : item.ExtraFields) {
      if (field.HeaderId == kZip64ExtraId) continue;
      const std::vector<uint8_t> serialized = field.Serialized();
      bytes.insert(bytes.end(), serialized.begin(), serialized.end());
    }
    bytes.insert(bytes.end(), item.Comment.begin(), item.Comment.end());
  }
  // The closing offset lets starts[i + 1] - starts[i] give the length of the last header too.
  starts.push_back(bytes.size());
  const auto directorySize = static_cast<int64_t>(bytes.size());

  // Across volumes each header stays whole on one volume; the directory
  // starts where the first one lands.
  const bool volumes = Archiver.WritesVolumes();
  int64_t startDisk = 0;
  int64_t entriesOnDisk = count;
  DirectoryOffset = position;
  if (volumes) {
    for (int32_t i = 0; i < count; ++i) {
      const auto length = static_cast<int64_t>(starts[i + 1] - starts[i]);
      // EnsureRoom may move on to another volume, which shows only as a changed number. With five
      // headers and a change before the fourth, the count goes from 3 back to 0 and ends at 2.
      const int32_t before = Archiver.volumeInfo_.VolumeNumber;
      Archiver.EnsureRoom(length);
      if (i == 0) {
        startDisk = Archiver.volumeInfo_.VolumeNumber;
        // Read only after EnsureRoom, as the first header may land on a new volume.
        DirectoryOffset = Archiver.currentStream_->Position();
        entriesOnDisk = 0;
      } else if (Archiver.volumeInfo_.VolumeNumber != before) {
        entriesOnDisk = 0;
      }
      Archiver.WriteToArchive(&bytes[starts[i]], length);
      ++entriesOnDisk;
    }
    if (count == 0) startDisk = Archiver.volumeInfo_.VolumeNumber;
    // The headers are already written, so the buffer now collects the end records alone. For a
    // single stream it keeps the directory and the records are appended to it.
    bytes.clear();
  }
  const int64_t afterDirectory = volumes ? Archiver.currentStream_->Position() : position + directorySize;

  if (Comment.size() > kAllOnes16) Comment.resize(kAllOnes16);
  const size_t endSize = kEndRecordSize + Comment.size();
  // 65535 and 0xFFFFFFFF are markers in the end record, so a value that reaches them needs the
  // Zip64 records. This is decided before EnsureRoom because it changes the size asked for.
  bool zip64Records = afterDirectory >= kAllOnes32 || count >= 65535 || DirectoryOffset >= kAllOnes32 ||
                      startDisk > 65534 || Archiver.volumeInfo_.VolumeNumber > 65534;
  if (volumes) {
    const int32_t before = Archiver.volumeInfo_.VolumeNumber;
    Archiver.EnsureRoom(static_cast<int64_t>(endSize + (zip64Records ? kZip64EndRecordSize + kZip64LocatorSize : 0)));
    // If the end records moved to a fresh volume, that volume holds no headers.
    if (Archiver.volumeInfo_.VolumeNumber != before) entriesOnDisk = 0;
  }
  const int64_t thisDisk = volumes ? Archiver.volumeInfo_.VolumeNumber : 0;
  if (thisDisk > 65534) zip64Records = true;
  // Taken after EnsureRoom, so that the locator's offset refers to the volume the records are
  // written to.
  const int64_t recordsAt = volumes ? Archiver.currentStream_->Position() : afterDirectory;
  // 65534 is stored as it is; 65535 and 70000 both become 65535, which sends a reader to the Zip64
  // record.
  auto small16 = [](int64_t v) { return static_cast<uint16_t>(v > 65534 ? kAllOnes16 : v); };
  EndRecord = TZAEndRecord();
  EndRecord.ThisDisk = small16(thisDisk);
  EndRecord.StartDisk = small16(startDisk);
  EndRecord.EntriesOnDisk = small16(volumes ? entriesOnDisk : count);
  EndRecord.TotalEntries = small16(count);
  EndRecord.DirectorySize = static_cast<uint32_t>(std::min<int64_t>(directorySize, kAllOnes32));
  EndRecord.DirectoryOffset = static_cast<uint32_t>(std::min<int64_t>(DirectoryOffset, kAllOnes32));
  EndRecord.CommentLength = static_cast<uint16_t>(Comment.size());
  HasZip64Records = zip64Records;
  if (HasZip64Records) {
    Zip64EndRecord = TZAZip64EndRecord();
    Zip64EndRecord.ThisDisk = static_cast<uint32_t>(thisDisk);
    Zip64EndRecord.StartDisk = static_cast<uint32_t>(startDisk);
    Zip64EndRecord.EntriesOnDisk = static_cast<uint64_t>(volumes ? entriesOnDisk : count);
    Zip64EndRecord.TotalEntries = static_cast<uint64_t>(count);
    Zip64EndRecord.DirectorySize = static_cast<uint64_t>(directorySize);
    Zip64EndRecord.DirectoryOffset = static_cast<uint64_t>(DirectoryOffset);
    Zip64Locator = TZAZip64Locator();
    Zip64Locator.Disk = static_cast<uint32_t>(thisDisk);
    Zip64Locator.Offset = static_cast<uint64_t>(recordsAt);
    // Disks are numbered from 0, so the total is one more; ReadEntries subtracts it again.
    Zip64Locator.TotalDisks = static_cast<uint32_t>(thisDisk + 1);
    const size_t at = bytes.size();
    bytes.resize(at + kZip64EndRecordSize + kZip64LocatorSize);
    // LocateDirectory expects the locator directly before the end record and can fall back to the
    // record directly before the locator, so these must stay adjacent and in this order.
    Zip64EndRecord.Save(&bytes[at]);
    Zip64Locator.Save(&bytes[at + kZip64EndRecordSize]);
  }
  const size_t at = bytes.size();
  bytes.resize(at + kEndRecordSize);
  EndRecord.Save(&bytes[at]);
  bytes.insert(bytes.end(), Comment.begin(), Comment.end());
  // The end records end the last volume together: one block.
  Archiver.WriteToArchive(bytes.data(), static_cast<int64_t>(bytes.size()),
                          volumes ? static_cast<int64_t>(bytes.size()) : 0);
  Archiver.FinishLastVolume();
}

}  // namespace qym::zip
