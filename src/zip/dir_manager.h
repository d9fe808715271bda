// The directory of one open archive: the entries (and their snapshot while
// an update block runs), the end records, the archive comment, the size of
// any data before the first entry (the stub) and where the central
// directory begins. It finds and reads the directory of an existing
// archive, rebuilds it from the local headers when there is none, and
// writes the central directory and the end records.
//
// Every byte read is treated as hostile: counts are capped by the bytes
// that can hold them, reads past the end lead to a rebuild, and nothing is
// allocated for more than the stream holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/streams.h"
#include "zip/dir_array.h"
#include "zip/zip_records.h"

namespace qym::zip {

class TZABaseArchiver;

class TZADirManager {
 public:
  // The window searched for the end record: the 22-byte record, the
  // longest comment and a little more.
  static constexpr int64_t kEndSearchWindow = 65600;
  static constexpr int64_t kLocalSearchWindow = 65535;
  static constexpr int64_t kByteSearchWindow = 10000;
  // Rebuilding trusts a local header only with at most this much extra data.
  static constexpr uint16_t kMaxRebuildExtraLength = 260;

  TZADirManager(TStream* stream, TZABaseArchiver& archiver, bool createNew);
  TZADirManager(const TZADirManager&) = delete;
  TZADirManager& operator=(const TZADirManager&) = delete;

  // Empties the entries and sets a blank end record.
  void Reset();
  // Searches the end of the stream for an end record with `signature` that
  // ends the stream together with its comment. Fills EndRecord and Comment
  // and gives the record's position (-1 when none).
  bool FindEndRecord(uint32_t signature, int64_t& position);
  static bool FindEndRecordIn(TStream& stream, uint32_t signature, TZAEndRecord& record, std::string& comment,
                              int64_t& position);
  // Whether the stream has an end record; only while the engine probes a
  // file for its multi-volume mode does the answer count, else it is true.
  bool HasEndRecord();
  // Fills Items from the archive; rebuilds from the local headers when no
  // end record is found or the entries cannot be read.
  void ReadDirectory();
  // Writes the central directory and the end records: over the old
  // directory (atEnd false) or at the end of the stream (atEnd true).
  void WriteDirectory(bool atEnd, TStream* stream = nullptr);
  // The first local header signature at or after `position` with 30 bytes
  // after it; -1 when none.
  int64_t FindLocalHeader(int64_t position);
  // The first data descriptor at or after `position`: its CRC-32 and sizes.
  bool FindDataDescriptor(int64_t position, uint32_t& crc, uint32_t& compressedSize, uint32_t& uncompressedSize);
  // Makes volume `volume` the one read and written, unless the archive
  // lives on a caller's stream.
  void SwitchVolume(int32_t volume);
  // The absolute position of the first occurrence of `pattern` at or after
  // `position`; -1 when none.
  static int64_t SearchBytes(TStream& stream, int64_t position, const std::string& pattern);

  // Where the central directory that the end records describe starts in
  // this stream (relative to the end record, so prepended data do not
  // matter); -1 when there is no end record.
  int64_t LocateDirectory();

  // An entry's name from its bytes: UTF-8 when the entry's flags say so,
  // or when a Unix system wrote bytes that are valid UTF-8 (the bytes of
  // its locale); else the OEM code page (with OEMFileNames) or the ANSI
  // one. The extra fields may still give a better name (ParseExtraFields).
  std::u16string NameFromBytes(std::string_view bytes, uint16_t flags, uint16_t versionMadeBy) const;
  // The bytes an entry's name is written with: those it was read with
  // while it keeps them; UTF-8 with the UTF-8 flag; else the code page.
  std::string NameToBytes(const TDirItem& item) const;

  TStream* ArchiveStream;
  bool CreatesNew;
  bool OnCallerStream;
  TZABaseArchiver& Archiver;
  TZADirArray Snapshot;
  TZADirArray Items;
  std::string Comment;
  TZAZip64Locator Zip64Locator;
  TZAZip64EndRecord Zip64EndRecord;
  TZAEndRecord EndRecord;
  int64_t StubSize = 0;
  bool HasZip64Records = false;
  int64_t DirectoryOffset = 0;

 private:
  // Reads the end records and the entries; false when the directory must
  // be rebuilt instead.
  bool ReadEntries();
  void ParseEntry(int32_t index, const uint8_t* header, const uint8_t* name, const uint8_t* extra,
                  const uint8_t* comment);
  void ParseExtraFields(TDirItem& item, int32_t index, const uint8_t* extra, uint16_t length);
  void Rebuild();
  void DetectStub();

  int64_t endRecordPosition_ = 0;
  int64_t zip64RecordPosition_ = 0;
};

}  // namespace qym::zip
