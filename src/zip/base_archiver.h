// The archive engine behind TZipArchive: opens an archive on a file, in
// memory or on a stream the caller owns, creates new archives, closes them,
// keeps the archive comment, and groups changes into update blocks that are
// committed as one rewrite of the archive, rolled back byte for byte when
// the rewrite fails. Entries are added from streams and extracted into
// streams.
//
// Archives come from files, servers and web addresses: every byte read is
// treated as hostile (see dir_manager.h); extraction works in bounded
// windows and stops past an entry's declared size.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"
#include "base/string_list.h"
#include "base/text_convert.h"
#include "zip/dir_item.h"
#include "zip/dos_date_time.h"
#include "zip/salt_source.h"
#include "zip/za_events.h"
#include "zip/za_files.h"
#include "zip/za_options.h"
#include "zip/za_types.h"

namespace qym::zip {

class TZADirManager;
class TZACryptoTransform;
class TAESCryptoTransform;
struct TClassicKeys;

// The internal state of a directory search.
struct TInternalSearchRec {
  int32_t Index = 0;  // where the search continues: the entry found last
  bool Started = false;  // an entry was found, the next search goes past it
  std::u16string Mask;    // "/" separators, at most 259 characters
  bool HasWildcards = false;
  uint32_t AttrMask = 0;
  std::u16string BaseFolder;
  bool UseMaskLists = false;
};

// What a directory search found.
struct TZAArchiveItem {
  std::u16string EntryFileName;  // the last part of the stored name
  std::u16string EntryFolder;    // the folder part, "\" separated, with a trailing "\"
  int64_t PackedSize = 0;
  int64_t UnpackedSize = 0;
  double PackRate = 0;  // (1 - packed / unpacked) * 100; 100 for an empty entry; never below 0
  bool IsEncrypted = false;
  uint16_t FileTime = 0;
  uint16_t FileDate = 0;
  uint32_t FileCrc = 0;
  uint32_t FileAttributes = 0;
  std::string EntryComment;
  TInternalSearchRec Search;
};

// A buffer the archiver reads into and inflates into: it grows as an entry
// needs and is never cleared, since every use writes what it then reads
// (clearing the inflater's window cost more than a small entry's whole
// extraction).
class TWorkBuffer {
 public:
  uint8_t* data() { return bytes_.get(); }
  size_t size() const { return size_; }
  // Room for `n` bytes; what it held is not kept when it grows.
  void Grow(size_t n) {
    if (n <= size_) return;
    bytes_.reset(new uint8_t[n]);
    size_ = n;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

class TZABaseArchiver {
 public:
  // File modes of the archive file.
  static constexpr uint16_t kModeCreate = 0xFFFF;
  static constexpr uint16_t kModeReadWrite = 34;  // read and write, others may only read
  static constexpr uint16_t kModeRead = 64;       // read, others may do anything
  static constexpr uint16_t kModeReadDenyWrite = 32;

  static constexpr int kCopyBufferSize = 1000000;
  static constexpr int kInflateChunk = 1048576;
  // Inflated data go out in windows of this size as they fill.
  static constexpr int kInflateWindow = 262144;
  static constexpr uint32_t kSearchAttributes = 0x28BF;
  static constexpr int kMaxMaskLength = 259;

  TZABaseArchiver();
  TZABaseArchiver(const TZABaseArchiver&) = delete;
  TZABaseArchiver& operator=(const TZABaseArchiver&) = delete;
  // Closes the archive, committing a pending block; never raises.
  virtual ~TZABaseArchiver();

  // ---- Published properties ----
  bool ExtractCorruptedFiles = false;
  // The threads that deflate an entry of several chunks (0: one a
  // processor); the archive's bytes are the same for any number.
  int DeflateThreads = 0;
  TZACompressionLevel CompressionLevel() const { return compressionLevel_; }
  // Sets CompressionMode 0, 1, 6 or 9 for clNone, clFastest, clNormal, clMax.
  void SetCompressionLevel(TZACompressionLevel level);
  uint8_t CompressionMode() const { return compressionMode_; }
  // Code 5 above 9; keeps CompressionLevel in step.
  void SetCompressionMode(int mode);
  // "4.00 "; writing it changes nothing.
  std::u16string CurrentVersion() const;
  void SetCurrentVersion(std::u16string_view) {}
  const std::string& Password() const { return password_; }
  virtual void SetPassword(const std::string& value);
  std::u16string FileName;
  std::u16string BaseDir;
  std::u16string TempDir;  // empty: the user's temporary folder
  TZASpanningMode SpanningMode() const { return spanningMode_; }
  virtual void SetSpanningMode(TZASpanningMode mode) { spanningMode_ = mode; }
  TZASpanningOptions SpanningOptions;
  std::u16string SFXStub;
  TZAOptions Options;
  TUniStringList FileMasks;
  TUniStringList ExclusionMasks;
  TUniStringList NoCompressionMasks;
  void SetFileMasks(const TUniStrings& masks) { FileMasks.Assign(masks); }
  void SetExclusionMasks(const TUniStrings& masks) { ExclusionMasks.Assign(masks); }
  void SetNoCompressionMasks(const TUniStrings& masks) { NoCompressionMasks.Assign(masks); }
  bool InMemory() const { return inMemory_; }
  // Moves an open archive between memory and the file FileName.
  void SetInMemory(bool value);

  TZAFileProgressEvent OnFileProgress;
  TZAProgressEvent OnOverallProgress;
  TZACopyTempFileProgressEvent OnCopyTempFileProgress;
  TZAConfirmOverwriteEvent OnConfirmOverwrite;
  TZAConfirmProcessFileEvent OnConfirmProcessFile;
  TZANotifyEvent AfterOpen;
  TZAOnPasswordEvent OnPassword;
  TZAProcessFileFailureEvent OnProcessFileFailure;
  TZAOnRequestBlankVolumeEvent OnRequestBlankVolume;
  TZAOnRequestFirstVolumeEvent OnRequestFirstVolume;
  TZAOnRequestLastVolumeEvent OnRequestLastVolume;
  TZAOnRequestMiddleVolumeEvent OnRequestMiddleVolume;
  TZAOnDiskFullEvent OnDiskFull;
  TZAOnStoreFileEvent OnStoreFile;
  TZAOnExtractFileEvent OnExtractFile;

  TZip64Mode Zip64Mode = TZip64Mode::zmAuto;
  bool UnicodeFilenames = false;
  TZACryptoAlgorithm EncryptionMethod = TZACryptoAlgorithm::caNoEncryption;

  // The component's name, put before its error messages when not empty.
  std::u16string Name;

  // The archive comment, 8-bit text. Writing it outside an update block
  // rewrites the directory at once; inside one the commit writes it.
  std::string Comment() const;
  void SetComment(std::string_view text);

  // ---- Opening and closing ----
  // Opens FileName (or a new archive in memory), choosing the file mode:
  // read-write, read-only when that fails, create when the file is missing.
  void OpenArchive();
  // Closes any open archive and opens FileName with `mode` (0xFFFF creates).
  void OpenArchiveMode(uint16_t mode);
  // The archive lives on the caller's stream, which must outlive it.
  // `create` empties the stream and writes an empty archive.
  void OpenArchiveStream(TStream& stream, bool create);
  // Commits a pending update block, then releases the directory and the
  // stream (not a caller's). A failed commit is raised after the archive
  // is closed; the archive keeps its former content.
  void CloseArchive();

  // ---- Update blocks ----
  // Blocks nest; the outermost EndUpdate commits every queued change as one
  // rewrite. A commit that fails leaves the archive byte for byte as it
  // was and raises.
  void BeginUpdate();
  void EndUpdate();

  // ---- Entries ----
  // Queues `stream`'s content as the entry `fileName` and commits it unless
  // an update block is open. With `copyToBuffer` the content (`count`
  // bytes from `position`, the whole stream when `count` is 0) is copied at
  // once; otherwise the stream is read at the commit and must stay alive
  // and unchanged until then.
  void AddFromStream(std::u16string_view fileName, TStream& stream, bool copyToBuffer = true, int64_t position = 0,
                     int64_t count = 0, uint32_t attr = 0x20, TDateTime dateTime = 0);
  // Queues the entry `fileName` whose content (`size` bytes with the
  // CRC-32 `crc`) `deflated` holds as a raw deflate stream, from its
  // position to its end; the stream is read at the commit as it is (and
  // encrypted as any entry), and must stay alive and unchanged until then.
  void AddDeflatedStream(std::u16string_view fileName, TStream& deflated, int64_t size, uint32_t crc,
                         uint32_t attr = 0x20, TDateTime dateTime = 0);
  // Writes the entry's content into `stream` at its position. Code 15 when
  // there is no such entry, 8 when the entry fails its checks (CRC-32,
  // authentication code, size, a wrong or withheld password).
  void ExtractToStream(std::u16string_view fileName, TStream& stream);
  void ExtractToString(std::u16string_view fileName, std::string& text);
  std::string ExtractToString(std::u16string_view fileName);
  // Whether the entry's stored data pass their authentication code with the
  // archive's password, checked before anything is decrypted (the data
  // can then be used while they are being extracted). False for a wrong
  // password or a differing code; true for an entry without such a code,
  // whose CRC-32 the extraction checks. Code 15 when there is no entry.
  bool AuthenticateEntry(std::u16string_view fileName);
  // As ExtractToStream, for an entry AuthenticateEntry has just passed with
  // the same password: its authentication code is not computed a second
  // time. Only for an archive whose bytes cannot change in between (one
  // held in memory); any other entry is extracted and checked in full.
  void ExtractAuthenticatedToStream(std::u16string_view fileName, TStream& stream);
  // Whether `password` opens the entry: its verifier and a test extraction
  // with it. Unencrypted entries answer true.
  bool IsFilePasswordValid(std::u16string_view fileName, const std::string& password);

  // ---- Directory search ----
  bool FindFirst(std::u16string_view mask, TZAArchiveItem& rec, std::u16string_view baseFolder, uint32_t attr);
  bool FindNext(TZAArchiveItem& rec);

  // ---- Volumes ----
  // The file name of volume `index` (from 0; -1 the last) of the archive
  // `name` in the current spanning mode. Split volumes are numbered
  // ".z01", ".z02"... (the letter in the case of the archive's own
  // extension, so that other tools find them on file systems that tell
  // cases apart) or "_001" and on with AdvancedNaming; a split
  // self-extractor starts with its ".exe" and ends with ".zip". With
  // `mustExist` the other naming is tried when the name is missing.
  std::u16string VolumeName(std::u16string_view name, int32_t index, bool mustExist) const;
  // Makes the given volume the open one: a new blank volume while the
  // archive is being created, else the existing volume (asking for it
  // through the volume events; code 45 when the request is declined).
  void OpenVolume(const TZAVolumeNumberInfo& volume);
  // The free bytes of the disk that holds `path`.
  int64_t FreeSpace(std::u16string_view path) { return Disks->FreeSpace(path); }
  const TZAVolumeNumberInfo& VolumeInfo() const { return volumeInfo_; }
  const std::u16string& VolumeFileName() const { return volumeFileName_; }

  // ---- State ----
  bool IsOpen() const { return isOpen_; }
  bool InUpdate() const { return updateDepth_ > 0; }
  int32_t UpdateDepth() const { return updateDepth_; }
  uint16_t OpenMode() const { return openMode_; }
  // The entries of the open archive (0 when none is open).
  int32_t FileCount() const;
  const TDirItem& Entry(int32_t index) const;
  // Bytes before the first entry (a self-extractor or other prepended data).
  int64_t StubSize() const;

  // ---- Seams ----
  // Where salts (and the classic cipher's random header bytes) come from.
  SaltSource* Salts = &DefaultSaltSource();
  // The confirmation boxes of the default event actions; none answers the
  // safe choice.
  TZAConfirmBox ConfirmBox;
  // Free space, removable media and volume labels of the disks volumes go
  // to, and the removal of moved sources.
  TZADisks* Disks = &DefaultDisks();

 protected:
  // The virtual operations, in slot order.
  virtual void UpdateCompressionMethod();
  virtual void DoOnOverallProgress(double progress, TZAProcessOperation operation, TZAProgressPhase phase,
                                   bool& cancel);
  virtual void DoOnFileProgress(const std::u16string& fileName, double progress, TZAProcessOperation operation,
                                TZAProgressPhase phase, bool& cancel);
  virtual void DoOnCopyTempFileProgress(double progress, TZAProgressPhase phase, bool& cancel);
  virtual void DoOnConfirmOverwrite(const std::u16string& sourceFileName, std::u16string& destFileName, bool& confirm);
  virtual void DoOnConfirmProcessFile(const std::u16string& fileName, TZAProcessOperation operation, bool& confirm);
  // Without a handler the password is withheld (SkipFile): the program's
  // archives never ask anyone.
  virtual void DoOnPassword(const std::u16string& fileName, std::string& newPassword, bool& skipFile);
  virtual void DoOnProcessFileFailure(const std::u16string& fileName, TZAProcessOperation operation, int nativeError,
                                      int errorCode, const std::u16string& errorMessage, TZAAction& action);
  virtual void DoOnRequestBlankVolume(int volumeNumber, std::u16string& volumeFileName, bool& cancel);
  virtual void DoOnRequestFirstVolume(std::u16string& volumeFileName, bool& cancel);
  virtual void DoOnRequestLastVolume(std::u16string& volumeFileName, bool& cancel);
  virtual void DoOnRequestMiddleVolume(int volumeNumber, std::u16string& volumeFileName, bool& cancel);
  virtual void DoOnDiskFull(int volumeNumber, const std::u16string& volumeFileName, bool& cancel);
  virtual void DoOnStoreFile(std::u16string& fileName, uint32_t& fileAttr, std::string& comment,
                             const std::u16string& originalFileName);
  virtual void DoOnExtractFile(std::u16string& fileName, uint32_t& fileAttr, const std::string& comment);

  // Opens or creates the archive file and temporary files; a test may
  // put a stream that fails in between.
  virtual std::unique_ptr<TStream> CreateFileStream(std::u16string_view fileName, uint16_t mode);

  // CloseArchive for destructors: a failure is dropped.
  void CloseQuietly() noexcept;

  // Queues the file or folder `sourceName` as an entry under its stored
  // name (StoredNameOf with BaseDir and Options.StorePath), dated with the
  // file, and commits unless an update block is open. The file is read by
  // the commit (code 61 for a name longer than 259 characters, 33 when it
  // cannot be opened); with `move` it is removed once the commit has
  // written the archive (27 for a file, 60 for a folder that stays). The
  // program adds only streams; this serves the component's own users.
  void AddFile(std::u16string_view sourceName, bool move = false);

  // The method new entries get (8 deflate, 0 stored; -1 in the engine).
  int16_t CompressionMethod = -1;
  bool ZipFormat = true;

 private:
  friend class TZADirManager;

  // Checks of every operation.
  void RequireOpen() const;
  void RequireNoUpdate() const;
  void RequireModifiable() const;
  void CancelUpdate();
  bool MultiVolume() const { return spanningMode_ != TZASpanningMode::smNone; }
  TZABoxAnswer AskBox(const std::u16string& text, TZABoxButtons buttons, TZABoxAnswer safe);
  [[noreturn]] void Raise(int code) const;
  [[noreturn]] void Raise(int code, std::u16string_view name) const;

  // The volume-aware write: code 46 when fewer bytes were written. In a
  // multi-volume mode the bytes fill the volume and go on on the next one;
  // a block of `mustFit` bytes (a header) is not split unless it is larger
  // than a volume.
  void WriteToArchive(const void* buffer, int64_t count, int64_t mustFit = 0);
  // Volumes (archive_volumes.cpp).
  friend class TZAVolumeReader;
  bool WritesVolumes() const;
  // Bytes the open volume may still take: its size limit less what it
  // holds, and never more than the disk's free space.
  int64_t VolumeRoom();
  // Moves to the next volume unless `length` bytes fit on this one (or it
  // is still empty).
  void EnsureRoom(int64_t length);
  void OpenVolumeForWriting(int32_t number);
  void OpenVolumeForReading(int32_t number);
  // Reading went past the end of the open volume: opens the next one;
  // false when there is none.
  bool NextVolumeForReading();
  void AttachVolume(std::unique_ptr<TStream> stream, const std::u16string& name);
  // Opening an existing archive file: finds its last volume and the
  // multi-volume mode it is in, and leaves that volume open.
  void DetectVolumeMode();
  // Reads `count` bytes of the directory from `offset` on the open volume,
  // continuing on the following volumes; fewer when the volumes end.
  std::vector<uint8_t> ReadAcrossVolumes(int64_t offset, int64_t count);
  // After the directory of a new multi-volume archive: its last volume
  // takes the last volume's name.
  void FinishLastVolume();
  // The stream an entry's data are read from, its volume opened.
  TStream& EntrySource(const TDirItem& item);
  // In a commit of a multi-volume archive an entry is first written into a
  // temporary file, then copied into the volumes.
  bool WriteEntryToTemp(int32_t index);
  void CopyEntryToVolumes(int32_t index);
  void DropEntryTemp();
  // A new multi-volume archive whose commit failed: its volumes go and the
  // archive is closed.
  void DiscardVolumes();
  // Removes the sources of moved entries after a commit.
  void RemoveMovedSources();
  // Copies `count` bytes from source's position to target's position
  // through a buffer of 1,000,000 bytes.
  void CopyWithProgress(TStream& source, TStream& target, int64_t count, bool report = false);
  // Writes all `count` bytes; a short write asks the disk-full event and
  // tries again unless it cancels. False when cancelled.
  bool WriteWithRetry(TStream& stream, const void* data, int64_t count);
  std::u16string TempFileName();
  void CloseStreams();
  // Reads the directory of the stream just opened, or starts a new one
  // (written at once with `writeEmpty`); the archive is then open. A
  // failure closes the streams.
  void AttachDirectory(bool create, bool writeEmpty);
  void CopySfxStub();

  // Committing (the outermost EndUpdate).
  void Commit();
  // Counts the entries to write and their bytes for the progress; the
  // first of them, or -1.
  int32_t CountPending();
  // The first entry that differs from the snapshot (or the count of the
  // shorter list).
  int32_t FirstChangedEntry() const;
  // Copies the archive from the truncation point on, for the entries that
  // move and for a rollback; drops the copy once the commit is written.
  void KeepTail(int32_t firstChanged);
  void DropTail();
  // Writes the entries from the truncation point on; the failure that
  // aborted the writing, or none.
  std::exception_ptr WriteEntriesFromCut(bool volumes);
  // Writes one pending entry, asking the failure event what to do when it
  // fails: again, without the entry, or abort (with the failure).
  enum class TEntryWrite { Written, Skipped, Aborted };
  TEntryWrite WriteEntryOrAsk(int32_t index, bool volumes, std::exception_ptr& failure);
  // An entry left out after a failure: a new one leaves the archive (false),
  // a replaced one keeps its old data (true).
  bool KeepSkippedEntry(int32_t index);
  // After the directory is written: the moved sources go, the entries are
  // no longer pending, the progress ends.
  void FinishCommit(TZAProcessOperation operation);
  // Puts the directory back as it was before the block and, when the
  // commit had changed the stream, the bytes from the truncation point on.
  void RollBack(bool streamTouched);
  void CopyUnchangedEntry(int32_t index, const TDirItem& old);
  int64_t EntryBlockLength(TStream& stream, int64_t position, const TDirItem& item);

  // Adding.
  void QueueEntry(std::u16string_view fileName, uint32_t attr, TDateTime dateTime, TStream& stream, bool copyToBuffer,
                  int64_t position, int64_t count);
  void QueueFileEntry(std::u16string_view sourceName, bool move);
  // Makes `item` the queued form of the entry `name`: false when an entry
  // of that name stays (OverwriteMode), else `index` is its position.
  bool PrepareQueuedItem(std::u16string name, const std::u16string& originalName, uint32_t attr, TDosDateTime dos,
                         TDirItem& item, int32_t& index);
  // The queued entry's size: Zip64 values when it needs them.
  void SetQueuedSize(TDirItem& item, int64_t size) const;
  // Writes pending entry `index` at the end of the stream; false when it
  // was cancelled.
  bool WriteEntry(int32_t index);
  // The file an entry is queued from, opened for reading with
  // Options.ShareMode: code 61 for a name longer than 259 characters, 33
  // when it cannot be opened.
  std::unique_ptr<TStream> OpenSourceFile(const std::u16string& name);
  bool CompressEntry(TDirItem& item, TStream& source, int64_t sourceSize, TZACryptoAlgorithm kind);

  // Extracting.
  bool FindItemByName(std::u16string_view name, int32_t& index);
  // True when the entry passed its checks; a failure raises code 8 unless
  // ExtractCorruptedFiles is on.
  bool ExtractEntry(int32_t index, TStream& target);
  // The AES decryption of the entry with the archive's password, or none
  // for an entry without AES.
  std::unique_ptr<TAESCryptoTransform> AesDecryptor(const TDirItem& item) const;
  // The bytes stored for the entry from `dataStart`, never past the central
  // directory nor the stream; -1 when unknown.
  int64_t EntryDataSize(const TDirItem& item, TStream& source, int64_t dataStart) const;
  bool TestEntry(int32_t index);
  // Inflates (or copies) the entry's data into target; false when the
  // entry failed.
  bool InflateEntry(TDirItem& item, TStream& source, int64_t dataStart, int64_t compressedSize,
                    TZACryptoTransform* aes, TStream& target, uint32_t& crc, int64_t& produced);
  // Reads and decrypts the classic cipher's 12-byte header; the keys are
  // then ready for the data.
  bool ClassicHeaderMatches(TStream& source, const TDirItem& item, const std::string& password,
                            TClassicKeys& keys);
  int64_t EntryDataStart(const TDirItem& item, TStream& source);
  void FillSearchRecord(int32_t index, TZAArchiveItem& rec);

  // Properties.
  TZACompressionLevel compressionLevel_ = TZACompressionLevel::clFastest;
  uint8_t compressionMode_ = 1;
  std::string password_;
  TZASpanningMode spanningMode_ = TZASpanningMode::smNone;
  bool inMemory_ = false;

  // Engine state.
  int32_t updateDepth_ = 0;
  bool isOpen_ = false;
  bool callerOwnsStream_ = false;
  std::u16string volumeFileName_;
  TZAVolumeNumberInfo volumeInfo_;
  uint16_t openMode_ = kModeCreate;
  int32_t processedCount_ = 0;
  int32_t totalCount_ = 0;
  int64_t totalBytes_ = 0;
  int64_t doneBytes_ = 0;
  int64_t fileDone_ = 0;
  int64_t fileSize_ = 0;
  bool cancelled_ = false;
  bool reportProgress_ = false;
  bool skipEntry_ = false;
  // The entry AuthenticateEntry last passed, and with which password; -1
  // when none (or the archive was opened, closed or updated since).
  int32_t authenticated_ = -1;
  std::string authenticatedPassword_;
  // The decryptor that passed it, whose keys its extraction takes over
  // (once) instead of deriving them again.
  std::unique_ptr<TAESCryptoTransform> authenticatedAes_;
  bool trustAuthenticated_ = false;  // during ExtractAuthenticatedToStream
  bool repairDamaged_ = true;
  bool passwordGiven_ = false;
  bool committedOnce_ = false;
  bool createdHere_ = false;  // this opening created the archive
  bool volumeWrites_ = true;  // writes go to the volumes, not to an entry's temporary file
  int64_t diskFullRequired_ = 0;
  int64_t diskFullAvailable_ = 0;
  std::unique_ptr<TStream> volumeReader_;
  std::unique_ptr<TStream> entryTemp_;
  std::u16string entryTempName_;
  std::unique_ptr<TZADirManager> dirManager_;
  TStream* currentStream_ = nullptr;
  std::unique_ptr<TStream> ownedStream_;
  std::string snapshotComment_;

  // The rewrite in progress.
  std::unique_ptr<TStream> tailCopy_;
  std::u16string tailFileName_;
  int64_t truncationPoint_ = 0;

  // Buffers and the inflater, kept between entries.
  TWorkBuffer readBuffer_;
  TWorkBuffer outBuffer_;
  z_stream inflater_{};
  bool inflaterReady_ = false;
};

}  // namespace qym::zip
