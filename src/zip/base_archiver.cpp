// Opening, closing, update blocks, committing and rolling back, the
// archive comment, and the default actions of the events.
#include "zip/base_archiver.h"

#include <algorithm>

#include "base/base_errors.h"
#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/wide_strings.h"
#include "zip/aes_crypto_transform.h"
#include "zip/compression_tables.h"
#include "zip/crypto_bytes.h"
#include "zip/dir_manager.h"
#include "zip/za_exception.h"
#include "zip/za_file_ops.h"

namespace qym::zip {
namespace {

// Entry names keep forward slashes inside the archiver. Handlers such as OnFileProgress see
// backslashes, and a name that a handler may change is turned back with WithSlashes.
std::u16string WithBackslashes(std::u16string_view name) { return WideStringReplace(name, u"/", u"\\", rfReplaceAll); }
std::u16string WithSlashes(std::u16string_view name) { return WideStringReplace(name, u"\\", u"/", rfReplaceAll); }

}  // namespace

TZABaseArchiver::TZABaseArchiver() { TZABaseArchiver::UpdateCompressionMethod(); }

// Closing can commit a pending update block and so can throw, which a destructor must not let out;
// hence the quiet variant. The inflater is released only if it was set up.
TZABaseArchiver::~TZABaseArchiver() {
  CloseQuietly();
  if (inflaterReady_) inflateEnd(&inflater_);
}

// Swallows what CloseArchive rethrows, a failed commit included. The streams are already closed by
// then, because CloseArchive releases them before it rethrows. A caller who must know whether the
// last block was saved calls CloseArchive itself.
void TZABaseArchiver::CloseQuietly() noexcept {
  try {
    CloseArchive();
  } catch (...) {
  }
}

// ---- Properties ----

void TZABaseArchiver::SetCompressionLevel(TZACompressionLevel level) {
  // Level and mode are two views of one setting. Each setter derives the other value, so change
  // them together or they drift apart.
  compressionLevel_ = level;
  compressionMode_ = static_cast<uint8_t>(ModeOfLevel(level));
  UpdateCompressionMethod();
}

void TZABaseArchiver::SetCompressionMode(int mode) {
  // The range is checked before anything is assigned, so a refused mode leaves the old mode and
  // level in place.
  if (mode < 0 || mode > 9) Raise(5);
  compressionMode_ = static_cast<uint8_t>(mode);
  compressionLevel_ = LevelOfMode(mode);
  UpdateCompressionMethod();
}

std::u16string TZABaseArchiver::CurrentVersion() const { return u"4.00 "; }

void TZABaseArchiver::SetPassword(const std::string& value) { password_ = value; }

void TZABaseArchiver::UpdateCompressionMethod() { CompressionMethod = -1; }

// A closed archive has no directory manager and gives an empty comment instead of an error.
std::string TZABaseArchiver::Comment() const { return dirManager_ ? dirManager_->Comment : std::string(); }

void TZABaseArchiver::SetComment(std::string_view text) {
  RequireOpen();
  RequireModifiable();
  // The comment length is a 16-bit field in the end record: 65535 bytes still pass, 65536 do not.
  if (text.size() > kAllOnes16) throw qym::Error("The archive comment is longer than 65535 bytes");
  TZADirManager& dm = *dirManager_;
  const std::string previous = dm.Comment;
  dm.Comment.assign(text);
  // Inside an update block the text only changes the directory in memory. Commit writes it, and a
  // cancel or rollback brings back snapshotComment_.
  if (InUpdate() || MultiVolume()) return;
  // The low two bits of the mode hold the kind of access, and zero means read only. A caller's
  // stream is exempt because OpenArchiveStream does not set openMode_, which may still describe an
  // earlier archive.
  if ((openMode_ & 3) == 0 && !callerOwnsStream_) {
    dm.Comment = previous;
    Raise(32);
  }
  // The directory is rewritten in place; a failure puts the old one back.
  TStream& stream = *currentStream_;
  const int64_t size = stream.Size();
  int64_t start = dm.LocateDirectory();
  // Without a directory to replace, the new one is appended at the end and there are no old bytes
  // to keep.
  if (start < 0) start = size;
  dm.Comment.assign(text);
  // Everything from the directory to the end is held in memory. With a size of 1000 and a start of
  // 900, 100 bytes are saved, and a failure cuts the stream at 900 and writes them back.
  std::vector<uint8_t> old(static_cast<size_t>(size - start));
  stream.SetPosition(start);
  stream.ReadBuffer(old.data(), static_cast<int64_t>(old.size()));
  try {
    dm.WriteDirectory(false);
  } catch (...) {
    dm.Comment = previous;
    stream.SetPosition(start);
    stream.SetSize(start);
    stream.WriteBuffer(old.data(), static_cast<int64_t>(old.size()));
    throw;
  }
}

// Switching an open archive to a file commits its block, copies the whole memory stream to
// FileName and reopens it from there. Switching to memory closes the file and opens a new, empty
// archive in memory; the file's entries are not carried over.
void TZABaseArchiver::SetInMemory(bool value) {
  if (value != inMemory_ && isOpen_) {
    if (!value) {
      if (WideExtractFileName(FileName).empty()) Raise(29);
      // A pending block is committed first, so the file gets it too.
      if (updateDepth_ > 0) {
        // Collapses nested blocks, say a depth of 3, so that this single EndUpdate commits instead
        // of only counting down.
        updateDepth_ = 1;
        EndUpdate();
      }
      {
        // The inner scope ends the file stream's life before OpenArchive opens the same name
        // again.
        std::unique_ptr<TStream> file = CreateFileStream(FileName, kModeCreate);
        currentStream_->SetPosition(0);
        CopyWithProgress(*currentStream_, *file, currentStream_->Size());
      }
      CloseArchive();
      // The flag changes between closing and opening: CloseArchive still works on the old kind of
      // archive, while OpenArchive reads the flag to choose the new one.
      inMemory_ = false;
      OpenArchive();
    } else {
      CloseArchive();
      inMemory_ = true;
      OpenArchive();
    }
  }
  inMemory_ = value;
}

int32_t TZABaseArchiver::FileCount() const { return dirManager_ ? dirManager_->Items.Count() : 0; }

const TDirItem& TZABaseArchiver::Entry(int32_t index) const {
  if (!dirManager_) Raise(13);
  return dirManager_->Items.ItemAt(index);
}

int64_t TZABaseArchiver::StubSize() const { return dirManager_ ? dirManager_->StubSize : 0; }

// ---- Checks ----

void TZABaseArchiver::Raise(int code) const { throw EZAException(code, Name); }

void TZABaseArchiver::Raise(int code, std::u16string_view name) const {
  throw EZAException(code, Name, {std::u16string(name)});
}

// isOpen_ becomes true only at the end of AttachDirectory, once the directory is built and, for an
// existing archive, read. Methods that pass this check rely on dirManager_ being there.
void TZABaseArchiver::RequireOpen() const {
  if (!isOpen_) Raise(13);
}

void TZABaseArchiver::RequireNoUpdate() const {
  if (InUpdate()) Raise(26);
}

// A volume set that has entries can be changed only inside an update block, and BeginUpdate admits
// only a set that was created here and not yet committed.
void TZABaseArchiver::RequireModifiable() const {
  if (MultiVolume() && FileCount() > 0 && !InUpdate()) Raise(52);
}

void TZABaseArchiver::CancelUpdate() {
  // The queued entries never reached the archive: the directory goes back
  // to what the archive holds.
  if (updateDepth_ > 0 && dirManager_) {
    dirManager_->Items.Assign(dirManager_->Snapshot);
    dirManager_->Comment = snapshotComment_;
  }
  // The whole nesting ends at once. EndUpdate calls still owed by outer blocks find a depth of
  // zero and return without committing.
  updateDepth_ = 0;
}

// ---- Opening and closing ----

std::unique_ptr<TStream> TZABaseArchiver::CreateFileStream(std::u16string_view fileName, uint16_t mode) {
  return std::make_unique<TUniFileStream>(fileName, mode);
}

// Chooses the mode by trying. A missing file or an archive in memory is created, an existing file
// is opened for reading and writing if the system allows it, and otherwise for reading only.
void TZABaseArchiver::OpenArchive() {
  if (!inMemory_ && WideExtractFileName(FileName).empty()) Raise(9);
  uint16_t mode = kModeCreate;
  if (!inMemory_ && WideFileExists(FileName)) {
    try {
      // The returned stream is a temporary that dies at the end of this statement, so the file is
      // closed again before OpenArchiveMode opens it for real.
      CreateFileStream(FileName, kModeReadWrite);
      mode = kModeReadWrite;
    } catch (const qym::Error&) {
      mode = kModeRead;
    }
  }
  OpenArchiveMode(mode);
}

void TZABaseArchiver::OpenArchiveMode(uint16_t mode) {
  if (!inMemory_ && WideExtractFileName(FileName).empty()) Raise(10);
  // A missing file may be on a disk not yet in the drive.
  if (mode != kModeCreate && !inMemory_ && !WideFileExists(FileName) &&
      spanningMode_ != TZASpanningMode::smSpanning && !Disks->IsRemovable(FileName))
    Raise(12, FileName);
  // An archive in memory has no stored bytes to open, so it can only be created. This and the
  // other argument checks come before CloseArchive, so a refused call leaves the current archive
  // open.
  if (mode != kModeCreate && inMemory_) Raise(28);
  // Volumes are files: an archive in memory cannot have them.
  if (inMemory_ && MultiVolume()) Raise(51);
  committedOnce_ = false;
  CloseArchive();
  callerOwnsStream_ = false;
  // Set only after CloseArchive, which may still commit a block of the previous archive, and
  // EndUpdate reads openMode_ while doing so.
  openMode_ = mode;
  const bool create = mode == kModeCreate || inMemory_;
  // BeginUpdate consults this later: volumes may be written only by the archiver that created the
  // set.
  createdHere_ = create;
  volumeInfo_.Reset();
  try {
    if (inMemory_) {
      AttachVolume(std::make_unique<TMemoryStream>(), FileName);
    } else if (create && MultiVolume()) {
      OpenVolumeForWriting(0);
    } else if (create) {
      AttachVolume(CreateFileStream(FileName, mode), FileName);
    } else {
      DetectVolumeMode();
    }
  } catch (...) {
    // Covers failures before a directory manager exists. AttachDirectory closes the streams itself
    // when building, reading or writing the directory fails.
    CloseStreams();
    throw;
  }
  try {
    AttachDirectory(create, false);
  } catch (...) {
    // A first volume that could not be made an archive is not left behind.
    if (create && MultiVolume() && !inMemory_) WideDeleteFile(volumeFileName_);
    throw;
  }
}

// Works on a stream that stays the caller's. Only currentStream_ points to it and ownedStream_
// remains empty, so CloseStreams forgets the stream without freeing it.
void TZABaseArchiver::OpenArchiveStream(TStream& stream, bool create) {
  if (MultiVolume()) Raise(51);
  CloseArchive();
  callerOwnsStream_ = true;
  currentStream_ = &stream;
  try {
    // Creating discards whatever the caller's stream held. AttachDirectory then writes an empty
    // directory at once, so the stream is a complete archive even before the first entry.
    if (create) stream.SetSize(0);
  } catch (...) {
    CloseStreams();
    throw;
  }
  AttachDirectory(create, true);
}

// Last step of both ways of opening. With writeEmpty false a new archive gets no directory yet; a
// commit writes it, or CloseArchive does if the stream is still empty.
void TZABaseArchiver::AttachDirectory(bool create, bool writeEmpty) {
  try {
    dirManager_ = std::make_unique<TZADirManager>(currentStream_, *this, create);
    if (create) {
      // The stub must go in before any directory or entry, because it stands at the front of the
      // archive and Commit cuts behind it.
      if (!SFXStub.empty()) CopySfxStub();
      if (writeEmpty) dirManager_->WriteDirectory(true);
    } else {
      dirManager_->ReadDirectory();
    }
  } catch (...) {
    CloseStreams();
    throw;
  }
  // Set before AfterOpen runs, so that the handler already finds an open archive and can use
  // methods that require one.
  isOpen_ = true;
  if (AfterOpen) AfterOpen(*this);
}

// Also runs after a failed open, when some of these members are still empty. The directory manager
// was built on the current stream, so it goes before the stream does.
void TZABaseArchiver::CloseStreams() {
  dirManager_.reset();
  volumeReader_.reset();
  ownedStream_.reset();
  currentStream_ = nullptr;
  callerOwnsStream_ = false;
  updateDepth_ = 0;
  authenticated_ = -1;
  authenticatedAes_.reset();
  DropEntryTemp();
}

// Commits a block still open, gives an empty new archive its end record, and closes the streams
// whatever happened. A failure is kept and rethrown last, so the archiver is closed even when this
// throws.
void TZABaseArchiver::CloseArchive() {
  std::exception_ptr failure;
  if (isOpen_) {
    if (updateDepth_ > 0) {
      try {
        // As in SetInMemory, any nesting depth becomes 1 so that one EndUpdate commits.
        updateDepth_ = 1;
        EndUpdate();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // After a failed commit nothing more is written to the archive.
    if (!failure) {
      // A new archive that got no entry is still an archive: its end record.
      try {
        if (currentStream_ && currentStream_->Size() == 0) dirManager_->WriteDirectory(true);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    isOpen_ = false;
  }
  CloseStreams();
  if (failure) std::rethrow_exception(failure);
}

// ---- Writing ----

void TZABaseArchiver::CopyWithProgress(TStream& source, TStream& target, int64_t count, bool report) {
  // The buffer is never larger than the data needs, and the lower bound keeps it at one byte for a
  // count of zero, when the loop below does not run.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 1), kCopyBufferSize)));
  int64_t done = 0;
  bool cancel = false;
  if (report) DoOnCopyTempFileProgress(0, TZAProgressPhase::ppStart, cancel);
  while (done < count) {
    const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    // A short write is an error here. Commit catches it and rolls back, whereas WriteWithRetry
    // asks the user for space.
    if (target.Write(buffer.data(), n) != n) Raise(46);
    done += n;
    // The division holds because the loop is entered only with a count above zero. With 64 of 256
    // bytes copied the handler gets 25.
    if (report) DoOnCopyTempFileProgress(100.0 * static_cast<double>(done) / static_cast<double>(count),
                                         TZAProgressPhase::ppProcess, cancel);
  }
  if (report) DoOnCopyTempFileProgress(100, TZAProgressPhase::ppEnd, cancel);
}

// Writes the whole block or returns false. After a short write the user may free space, and the
// block is then written again from its beginning, over the part that got through.
bool TZABaseArchiver::WriteWithRetry(TStream& stream, const void* data, int64_t count) {
  if (count <= 0) return true;
  while (true) {
    const int64_t written = stream.Write(data, count);
    if (written == count) return true;
    // Finds where the block began. Starting at 1000 with 200 of 500 bytes written, the position is
    // 1200, and 1200 - 200 gives 1000 for the next try. A negative result counts as nothing
    // written.
    const int64_t position = stream.Position() - std::max<int64_t>(written, 0);
    // Starts as true so that a handler which throws before it answers counts as a refusal, and the
    // loop ends.
    bool cancel = true;
    try {
      // There is no volume here. The event adds one to the number, so a handler sees volume 0.
      DoOnDiskFull(-1, FileName, cancel);
    } catch (...) {
    }
    if (cancel) return false;
    stream.SetPosition(position);
  }
}

std::u16string TZABaseArchiver::TempFileName() { return CreateTempFile(TempDir, u"FC"); }

// ---- Update blocks ----

void TZABaseArchiver::BeginUpdate() {
  if (MultiVolume() && committedOnce_) Raise(62);
  // Only the outermost block opens the archive, checks it and takes the snapshot. Inner blocks
  // just raise the depth.
  if (updateDepth_ == 0) {
    authenticated_ = -1;
    authenticatedAes_.reset();
    if (!isOpen_) OpenArchive();
    if ((openMode_ & 3) == 0 && !callerOwnsStream_) Raise(32);
    // Volumes are written once, when the archive is made; an existing set
    // is not rewritten.
    if (MultiVolume() && !createdHere_) Raise(52);
    TZADirManager& dm = *dirManager_;
    // The flags are cleared before the snapshot is taken, so a restored directory has no pending
    // entries, and from here on Pending marks the work of this block alone.
    for (int32_t i = 0; i < dm.Items.Count(); ++i) dm.Items.ItemAt(i).Pending = false;
    dm.Snapshot.Assign(dm.Items);
    snapshotComment_ = dm.Comment;
  }
  // Raised last: if a check above throws, no block is open and no EndUpdate is owed.
  ++updateDepth_;
}

void TZABaseArchiver::EndUpdate() {
  // A call without an open block does nothing, which also covers blocks ended early by
  // CancelUpdate or CloseArchive.
  if (updateDepth_ == 0) return;
  if (updateDepth_ > 1) {
    --updateDepth_;
    return;
  }
  // Set before the commit, so a failed or cancelled one counts too: BeginUpdate then refuses
  // another block on a multi-volume archive until an archive is opened again.
  committedOnce_ = true;
  Commit();
  if (MultiVolume() && openMode_ == kModeCreate) openMode_ = kModeReadWrite;
}

// Measures an entry's whole block in the kept tail: local header, name, extra data, compressed
// data and any data descriptor. It moves the stream's position, so the caller must seek again
// before copying.
int64_t TZABaseArchiver::EntryBlockLength(TStream& stream, int64_t position, const TDirItem& item) {
  const int64_t compressed = EffectiveCompressedSize(item);
  uint8_t bytes[kLocalHeaderSize];
  int64_t length;
  // Sizes beyond what the kept tail holds belong to a damaged directory.
  if (compressed < 0 || compressed > stream.Size()) Raise(35);
  stream.SetPosition(position);
  if (stream.Read(bytes, kLocalHeaderSize) == static_cast<int64_t>(kLocalHeaderSize) &&
      LoadLE32(bytes) == kLocalHeaderSignature) {
    // The entry's own local header tells the length of what precedes the
    // data, whatever tool wrote it; a data descriptor follows the data.
    TZALocalHeader h;
    h.Load(bytes);
    // For example, a 30-byte header, a name of 8, extra data of 20 and 100 compressed bytes give
    // 158.
    length = static_cast<int64_t>(kLocalHeaderSize) + h.NameLength + h.ExtraLength + compressed;
    if (h.Flags & kFlagDataDescriptor) {
      uint8_t sig[4] = {};
      stream.SetPosition(position + length);
      // The format makes the descriptor's signature optional, so the bytes after the data are
      // inspected to see whether it is there.
      const bool withSignature = stream.Read(sig, 4) == 4 && LoadLE32(sig) == kDataDescriptorSignature;
      // A descriptor holds a 4-byte checksum and two sizes, of 4 bytes each or 8 with Zip64: 12 or
      // 20 bytes, plus 4 for the signature. The 158 bytes above become 174 with a signed plain
      // descriptor.
      length += (withSignature ? 4 : 0) + (item.HasZip64 ? 20 : 12);
    }
  } else {
    // Without a readable local header the length is worked out from the directory record. Each
    // extra field takes 4 bytes for its id and length besides its data.
    length = static_cast<int64_t>(kLocalHeaderSize) + item.NameLength + compressed;
    for (const TZAExtraField& field : item.ExtraFields) length += 4 + static_cast<int64_t>(field.Data.size());
    if (item.CompressedSize == kAllOnes32) length += 20;
  }
  if (position < 0 || position + length > stream.Size()) Raise(35);
  return length;
}

// The old record must come from the snapshot, since its offset still tells where the data lay
// before the cut. Entry data go to the current end of writing, and the new offset goes into the
// live directory.
void TZABaseArchiver::CopyUnchangedEntry(int32_t index, const TDirItem& old) {
  TStream& stream = *currentStream_;
  // The tail copy begins at the cut, so archive offsets shift by it: with a cut at 5000, an entry
  // at 7200 lies at 2200 in the tail.
  const int64_t tailPosition = EffectiveOffset(old) - truncationPoint_;
  if (!tailCopy_) Raise(7);
  const int64_t length = EntryBlockLength(*tailCopy_, tailPosition, old);
  // Taken before the copy, which moves the stream past the entry.
  const int64_t newOffset = stream.Position();
  tailCopy_->SetPosition(tailPosition);
  CopyWithProgress(*tailCopy_, stream, length);
  TDirItem& item = dirManager_->Items.ItemAt(index);
  // All ones in the 32-bit field means that the real offset is in the 64-bit one. An offset of
  // exactly that value must therefore go there too.
  if (newOffset >= kAllOnes32) {
    item.LocalHeaderOffset = kAllOnes32;
    item.LocalHeaderOffset64 = newOffset;
    item.HasZip64 = true;
  } else {
    item.LocalHeaderOffset = static_cast<uint32_t>(newOffset);
  }
}

// Resets the progress counters and totals the pending work for the coming commit. Returns the
// first pending index, or -1 when nothing is pending, in which case Commit reports a delete
// operation.
int32_t TZABaseArchiver::CountPending() {
  const TZADirManager& dm = *dirManager_;
  processedCount_ = totalCount_ = 0;
  totalBytes_ = doneBytes_ = fileDone_ = fileSize_ = 0;
  int32_t firstPending = -1;
  for (int32_t i = 0; i < dm.Items.Count(); ++i) {
    const TDirItem& item = dm.Items.ItemAt(i);
    if (!item.Pending) continue;
    if (firstPending < 0) firstPending = i;
    ++totalCount_;
    totalBytes_ += EffectiveUncompressedSize(item);
  }
  return firstPending;
}

// Compares live directory and snapshot position by position. From A, B, C, deleting B gives 1,
// because C now stands where B was; deleting C gives 2; appending D gives 3, the snapshot's count,
// so no old entry has to move.
int32_t TZABaseArchiver::FirstChangedEntry() const {
  const TZADirManager& dm = *dirManager_;
  const int32_t shorter = std::min(dm.Snapshot.Count(), dm.Items.Count());
  for (int32_t i = 0; i < shorter; ++i)
    if (dm.Snapshot.ItemAt(i).Name != dm.Items.ItemAt(i).Name || dm.Items.ItemAt(i).Pending) return i;
  return shorter;
}

void TZABaseArchiver::KeepTail(int32_t firstChanged) {
  const TZADirManager& dm = *dirManager_;
  TStream& first = *currentStream_;
  const int64_t size = first.Size();
  // With nothing behind the cut tailCopy_ stays empty, and a rollback only has to cut the stream.
  if (size <= truncationPoint_) return;
  if (inMemory_ || firstChanged >= dm.Snapshot.Count() || dynamic_cast<TMemoryStream*>(&first)) {
    tailCopy_ = std::make_unique<TMemoryStream>();
  } else {
    // The name is stored before the stream is made, so the file can still be deleted if opening it
    // fails.
    tailFileName_ = TempFileName();
    tailCopy_ = CreateFileStream(tailFileName_, kModeCreate);
  }
  first.SetPosition(truncationPoint_);
  CopyWithProgress(first, *tailCopy_, size - truncationPoint_);
}

void TZABaseArchiver::DropTail() {
  // The stream goes first, so that the file is closed when it is deleted.
  tailCopy_.reset();
  if (!tailFileName_.empty()) {
    WideDeleteFile(tailFileName_);
    tailFileName_.clear();
  }
}

// Writes one entry and, when that raises an archiver error, lets the failure event choose: retry
// loops, ignore reports the entry as skipped, anything else aborts. Other kinds of exception pass
// through to Commit, which rolls back.
TZABaseArchiver::TEntryWrite TZABaseArchiver::WriteEntryOrAsk(int32_t index, bool volumes,
                                                               std::exception_ptr& failure) {
  TZADirManager& dm = *dirManager_;
  const int64_t entryStart = currentStream_->Position();
  for (;;) {
    try {
      return (volumes ? WriteEntryToTemp(index) : WriteEntry(index)) ? TEntryWrite::Written : TEntryWrite::Skipped;
    } catch (const EZAException& e) {
      TZAAction action = TZAAction::fxaAbort;
      const TDirItem& failed = dm.Items.ItemAt(index);
      const std::u16string shown = failed.Operation == TZAProcessOperation::poUpdate ? failed.Name : failed.SourceName;
      // Without a current stream there is nothing to continue on, so nobody is asked and the
      // action stays abort.
      if (currentStream_) DoOnProcessFileFailure(shown, failed.Operation, e.Code, e.TextIndex, e.Message(), action);
      if (action != TZAAction::fxaRetry && action != TZAAction::fxaIgnore) {
        // The exception is stored, not thrown, so that Commit can restore the archive first and
        // then rethrow the original error.
        failure = std::current_exception();
        return TEntryWrite::Aborted;
      }
      // Cuts off the half-written entry before a retry or a skip. Across volumes the entry went
      // into a temporary file, so the volumes have nothing to cut.
      if (!volumes) {
        currentStream_->SetPosition(entryStart);
        currentStream_->SetSize(entryStart);
      }
      if (action == TZAAction::fxaIgnore) return TEntryWrite::Skipped;
    }
  }
}

// Decides what stands in for an entry that was not written. If the archive held one of that name,
// its old record and data are put back and the result is true; otherwise the entry leaves the
// directory and the result is false.
bool TZABaseArchiver::KeepSkippedEntry(int32_t index) {
  TZADirManager& dm = *dirManager_;
  TDirItem& skipped = dm.Items.ItemAt(index);
  int32_t old = -1;
  if (skipped.Operation == TZAProcessOperation::poAdd || !dm.Snapshot.FindByName(skipped.Name, old)) {
    // Only an added or moved entry may lack an older one. For any other operation the directory
    // and the snapshot contradict each other.
    if (skipped.Operation != TZAProcessOperation::poAdd && skipped.Operation != TZAProcessOperation::poMove) Raise(7);
    dm.Items.Delete(index);
    return false;
  }
  TDirItem record;
  dm.Snapshot.GetItem(old, record);
  dm.Items.SetItem(index, record);
  // The snapshot's record is passed because the live one gets its new offset during the copy.
  CopyUnchangedEntry(index, dm.Snapshot.ItemAt(old));
  return true;
}

std::exception_ptr TZABaseArchiver::WriteEntriesFromCut(bool volumes) {
  TZADirManager& dm = *dirManager_;
  for (int32_t i = 0; i < dm.Items.Count(); ++i) {
    TDirItem& item = dm.Items.ItemAt(i);
    // Entries whose data lie before the cut stay where they are.
    if (!item.Pending && EffectiveOffset(item) < truncationPoint_) continue;
    if (!item.Pending) {
      // The same index usually fits, but deletions shift entries. With A, B, C reduced to A, C,
      // the live index 1 is C while the snapshot has B there, so the name search finds 2.
      int32_t old = i;
      if (i >= dm.Snapshot.Count() || dm.Snapshot.ItemAt(i).Name != item.Name) {
        if (!dm.Snapshot.FindByName(item.Name, old)) Raise(7);
      }
      CopyUnchangedEntry(i, dm.Snapshot.ItemAt(old));
      continue;
    }
    // Across volumes an entry is written into a temporary file first and
    // copied into the volumes once it is complete.
    std::exception_ptr failure;
    const TEntryWrite result = WriteEntryOrAsk(i, volumes, failure);
    if (result == TEntryWrite::Aborted) return failure;
    // Checked before the result is used, since a cancelled entry must be neither counted nor
    // replaced by its old version. Commit sees cancelled_ and rolls back.
    if (cancelled_) return nullptr;
    if (result == TEntryWrite::Written) {
      if (volumes) CopyEntryToVolumes(i);
      ++processedCount_;
    } else if (!KeepSkippedEntry(i)) {
      // The entry was deleted and the next one moved into its index, so that index is visited
      // again.
      --i;
    }
  }
  return nullptr;
}

void TZABaseArchiver::FinishCommit(TZAProcessOperation operation) {
  TZADirManager& dm = *dirManager_;
  // The archive is written; the sources of moved entries go now. A
  // removal the failure event stopped is reported once the commit is done.
  std::exception_ptr removal;
  try {
    RemoveMovedSources();
  } catch (const EZAException&) {
    removal = std::current_exception();
  }
  for (int32_t i = 0; i < dm.Items.Count(); ++i) {
    TDirItem& item = dm.Items.ItemAt(i);
    item.Pending = false;
    // Releases the sources only after RemoveMovedSources has run, and ends the entries' pending
    // state so that a later block does not write them again.
    item.SourceStream.reset();
    item.OwnsSource = false;
  }
  bool cancel = false;
  DoOnOverallProgress(100, operation, TZAProgressPhase::ppEnd, cancel);
  // Asks Windows to push its cached data to the disk. Only a file stream has a handle for this;
  // memory streams and other streams of the caller are passed over.
  if (Options.FlushBuffers)
    if (auto* file = dynamic_cast<TUniFileStream*>(currentStream_)) FlushFileBuffers(file->Handle());
  if (removal) std::rethrow_exception(removal);
}

// The archive is cut where the first changed entry (or the directory)
// began; the entries from there on are written again, the unchanged ones
// copied from the kept tail, and then the directory. A failure, a cancel or
// an abort puts the archive back as it was.
void TZABaseArchiver::Commit() {
  // The block is over however the commit ends. Were the depth left at 1, CloseArchive would try to
  // commit again after a failure.
  updateDepth_ = 0;
  TZADirManager& dm = *dirManager_;
  cancelled_ = false;
  reportProgress_ = true;
  const int32_t firstPending = CountPending();
  const int32_t firstChanged = FirstChangedEntry();
  const TZAProcessOperation operation =
      firstPending >= 0 ? dm.Items.ItemAt(firstPending).Operation : TZAProcessOperation::poDelete;
  bool cancel = false;
  DoOnOverallProgress(0, operation, TZAProgressPhase::ppStart, cancel);
  // Nothing has been written yet, so restoring the directory in memory is enough.
  if (cancel) {
    dm.Items.Assign(dm.Snapshot);
    dm.Comment = snapshotComment_;
    return;
  }

  // What a rollback restores besides the bytes.
  const TZAEndRecord endRecord = dm.EndRecord;
  const TZAZip64EndRecord zip64EndRecord = dm.Zip64EndRecord;
  const TZAZip64Locator zip64Locator = dm.Zip64Locator;
  const bool hasZip64Records = dm.HasZip64Records;
  const int64_t directoryOffset = dm.DirectoryOffset;
  // A new multi-volume archive has nothing to go back to: its volumes go.
  const bool volumes = WritesVolumes();
  // With streamTouched false only the directory in memory is restored and the tail dropped. The
  // saved records return as well, since they must match the old bytes rather than a directory that
  // was partly rewritten.
  auto rollBack = [&](bool streamTouched) {
    if (volumes) {
      DiscardVolumes();
      return;
    }
    RollBack(streamTouched);
    dm.EndRecord = endRecord;
    dm.Zip64EndRecord = zip64EndRecord;
    dm.Zip64Locator = zip64Locator;
    dm.HasZip64Records = hasZip64Records;
    dm.DirectoryOffset = directoryOffset;
  };

  tailCopy_.reset();
  tailFileName_.clear();
  TStream& first = *currentStream_;
  // The cut is the old offset of the first changed entry. If no old entry changed it is the old
  // directory's start, and for an archive without entries the end of the stub, so the stub
  // survives.
  truncationPoint_ = firstChanged < dm.Snapshot.Count() ? EffectiveOffset(dm.Snapshot.ItemAt(firstChanged))
                     : dm.Snapshot.Count() == 0      ? dm.StubSize
                                                     : dm.DirectoryOffset;
  // A damaged directory can name an offset outside the archive. This is caught before SetSize,
  // while the bytes are still unchanged.
  if (truncationPoint_ < 0 || truncationPoint_ > first.Size()) {
    dm.Items.Assign(dm.Snapshot);
    dm.Comment = snapshotComment_;
    Raise(35);
  }
  bool touched = false;  // the archive's bytes have changed
  std::exception_ptr failure;
  try {
    // The tail is kept for the entries that move and for a rollback: in
    // memory when it is only the old directory or the archive is in memory,
    // else in a temporary file.
    KeepTail(firstChanged);
    // Set after the tail is complete and before the first cut. If KeepTail fails, a partial tail
    // must not be written over intact data; if SetSize fails midway, the bytes do need restoring.
    touched = true;
    first.SetPosition(truncationPoint_);
    first.SetSize(truncationPoint_);
    volumeInfo_.SetFirst(true);
    failure = WriteEntriesFromCut(volumes);
    // The directory is written last, when the final offsets are known. The tail is dropped only
    // afterwards, because a failure while writing the directory still needs it for the rollback.
    if (!cancelled_ && !failure) {
      dm.WriteDirectory(true);
      DropTail();
    }
  } catch (...) {
    rollBack(touched);
    throw;
  }
  if (cancelled_ || failure) {
    rollBack(touched);
    // A failure that stopped the commit is the caller's to know: the
    // archive is as it was, not saved.
    if (failure) std::rethrow_exception(failure);
    return;
  }
  FinishCommit(operation);
}

// Restores the directory from the snapshot and, if the stream was changed, the bytes from the
// tail.
void TZABaseArchiver::RollBack(bool streamTouched) {
  TZADirManager& dm = *dirManager_;
  dm.Items.Assign(dm.Snapshot);
  dm.Comment = snapshotComment_;
  if (streamTouched) {
    TStream& stream = *currentStream_;
    // Whatever the commit wrote is cut off and the tail appended. For an archive of 9000 bytes cut
    // at 5000, the 4000 kept bytes bring it back to 9000.
    stream.SetPosition(truncationPoint_);
    stream.SetSize(truncationPoint_);
    if (tailCopy_) {
      const int64_t size = tailCopy_->Size();
      tailCopy_->SetPosition(0);
      CopyWithProgress(*tailCopy_, stream, size);
    }
  }
  tailCopy_.reset();
  if (!tailFileName_.empty()) {
    WideDeleteFile(tailFileName_);
    tailFileName_.clear();
  }
}

// ---- Events without handlers ----

TZABoxAnswer TZABaseArchiver::AskBox(const std::u16string& text, TZABoxButtons buttons, TZABoxAnswer safe) {
  // Without a ConfirmBox the caller's cautious answer is used, so a run with nobody present
  // declines, aborts or cancels instead of waiting.
  return ConfirmBox ? ConfirmBox(text, buttons) : safe;
}

void TZABaseArchiver::DoOnOverallProgress(double progress, TZAProcessOperation operation, TZAProgressPhase phase,
                                          bool& cancel) {
  // Reset before each event, so the archiver goes on unless a handler asks to stop.
  cancel = false;
  if (OnOverallProgress) OnOverallProgress(*this, progress, operation, phase, cancel);
}

void TZABaseArchiver::DoOnFileProgress(const std::u16string& fileName, double progress, TZAProcessOperation operation,
                                       TZAProgressPhase phase, bool& cancel) {
  cancel = false;
  if (OnFileProgress) OnFileProgress(*this, WithBackslashes(fileName), progress, operation, phase, cancel);
}

void TZABaseArchiver::DoOnCopyTempFileProgress(double progress, TZAProgressPhase phase, bool& cancel) {
  cancel = false;
  if (OnCopyTempFileProgress) OnCopyTempFileProgress(*this, progress, phase, cancel);
}

void TZABaseArchiver::DoOnConfirmOverwrite(const std::u16string& sourceFileName, std::u16string& destFileName,
                                           bool& confirm) {
  // A handler replaces the question entirely. It may change the destination name, and confirm
  // keeps the caller's value if the handler does not set it.
  if (OnConfirmOverwrite) {
    OnConfirmOverwrite(*this, sourceFileName, destFileName, confirm);
    return;
  }
  const std::u16string text = ZAFormat("Overwrite file \"%s\" with \"%s\"", {destFileName, sourceFileName});
  switch (AskBox(text, TZABoxButtons::YesNoNoToAllYesToAll, TZABoxAnswer::No)) {
    case TZABoxAnswer::Yes:
      confirm = true;
      break;
    case TZABoxAnswer::NoToAll:
      confirm = false;
      // The answers for all files are stored in the options, so they outlast this file and also
      // this operation.
      Options.OverwriteMode = TZAOverwriteMode::omNever;
      break;
    case TZABoxAnswer::YesToAll:
      confirm = true;
      Options.OverwriteMode = TZAOverwriteMode::omAlways;
      break;
    default:
      confirm = false;
      break;
  }
}

void TZABaseArchiver::DoOnConfirmProcessFile(const std::u16string& fileName, TZAProcessOperation operation,
                                             bool& confirm) {
  confirm = true;
  if (OnConfirmProcessFile) OnConfirmProcessFile(*this, fileName, operation, confirm);
}

void TZABaseArchiver::DoOnPassword(const std::u16string& fileName, std::string& newPassword, bool& skipFile) {
  if (OnPassword) {
    OnPassword(*this, WithBackslashes(fileName), newPassword, skipFile);
    return;
  }
  // With no handler to supply a password, the file is skipped.
  skipFile = true;
}

void TZABaseArchiver::DoOnProcessFileFailure(const std::u16string& fileName, TZAProcessOperation operation,
                                             int nativeError, int errorCode, const std::u16string& errorMessage,
                                             TZAAction& action) {
  if (OnProcessFileFailure) {
    OnProcessFileFailure(*this, fileName, operation, nativeError, errorCode, errorMessage, action);
    return;
  }
  action = TZAAction::fxaAbort;
  // This error aborts without a question. Error 61 below offers abort or ignore but no retry; the
  // remaining errors offer all three.
  if (nativeError == 45) return;
  if (nativeError == 61) {
    if (AskBox(errorMessage, TZABoxButtons::AbortIgnore, TZABoxAnswer::Abort) == TZABoxAnswer::Ignore)
      action = TZAAction::fxaIgnore;
    return;
  }
  const std::u16string text = ZAFormat("%s. File processing error, possibly disk is full", {errorMessage});
  switch (AskBox(text, TZABoxButtons::AbortRetryIgnore, TZABoxAnswer::Abort)) {
    case TZABoxAnswer::Retry:
      action = TZAAction::fxaRetry;
      break;
    case TZABoxAnswer::Ignore:
      action = TZAAction::fxaIgnore;
      break;
    default:
      break;
  }
}

// Volumes are counted from 0 inside and from 1 for the user, so volume 0 asks for disk #1. Without
// a handler and outside spanning, cancel stays false and writing goes on.
void TZABaseArchiver::DoOnRequestBlankVolume(int volumeNumber, std::u16string& volumeFileName, bool& cancel) {
  cancel = false;
  if (OnRequestBlankVolume) {
    OnRequestBlankVolume(*this, volumeNumber + 1, volumeFileName, cancel);
  } else if (spanningMode_ == TZASpanningMode::smSpanning) {
    cancel = AskBox(ZAFormat("Please insert a blank disk #%d", {int64_t{volumeNumber} + 1}), TZABoxButtons::OkCancel,
                    TZABoxAnswer::Cancel) != TZABoxAnswer::Ok;
  }
}

void TZABaseArchiver::DoOnRequestFirstVolume(std::u16string& volumeFileName, bool& cancel) {
  cancel = false;
  if (OnRequestFirstVolume) {
    OnRequestFirstVolume(*this, volumeFileName, cancel);
  } else if (spanningMode_ == TZASpanningMode::smSpanning) {
    cancel = AskBox(u"Please insert the first disk", TZABoxButtons::OkCancel, TZABoxAnswer::Cancel) !=
             TZABoxAnswer::Ok;
  } else {
    // A missing first volume stops the work only when an existing archive is opened; while one is
    // being created the file is not expected yet.
    cancel = !WideFileExists(volumeFileName) && openMode_ != kModeCreate;
  }
}

void TZABaseArchiver::DoOnRequestLastVolume(std::u16string& volumeFileName, bool& cancel) {
  cancel = false;
  if (OnRequestLastVolume) {
    OnRequestLastVolume(*this, volumeFileName, cancel);
  } else if (spanningMode_ == TZASpanningMode::smSpanning) {
    cancel = AskBox(u"Please insert the last disk", TZABoxButtons::OkCancel, TZABoxAnswer::Cancel) != TZABoxAnswer::Ok;
    // Asks again until the file turns up on the inserted disk or the user cancels.
    while (!cancel && !WideFileExists(volumeFileName))
      cancel = AskBox(ZAFormat("File '%s' not found on inserted disk. Please insert last disk with required file",
                               {volumeFileName}),
                      TZABoxButtons::OkCancel, TZABoxAnswer::Cancel) != TZABoxAnswer::Ok;
  } else {
    cancel = !WideFileExists(volumeFileName);
  }
}

void TZABaseArchiver::DoOnRequestMiddleVolume(int volumeNumber, std::u16string& volumeFileName, bool& cancel) {
  cancel = false;
  if (OnRequestMiddleVolume) {
    OnRequestMiddleVolume(*this, volumeNumber + 1, volumeFileName, cancel);
  } else if (spanningMode_ == TZASpanningMode::smSpanning) {
    cancel = AskBox(ZAFormat("Please insert disk #%d", {int64_t{volumeNumber} + 1}), TZABoxButtons::OkCancel,
                    TZABoxAnswer::Cancel) != TZABoxAnswer::Ok;
  } else {
    cancel = !WideFileExists(volumeFileName);
  }
}

// Without a handler only a spanned archive can continue, since the user can change its disk. In
// any other mode the answer is cancel, and WriteWithRetry then gives up.
void TZABaseArchiver::DoOnDiskFull(int volumeNumber, const std::u16string& volumeFileName, bool& cancel) {
  if (OnDiskFull) {
    OnDiskFull(*this, volumeNumber + 1, volumeFileName, cancel);
    return;
  }
  // On a removable disk the user may clean it or put in another.
  cancel = spanningMode_ != TZASpanningMode::smSpanning ||
           AskBox(ZAFormat("Disk is full. Required free space: %d bytes, but available only: %d bytes. Clean the disk "
                           "or find another blank disk",
                           {diskFullRequired_, diskFullAvailable_}),
                  TZABoxButtons::OkCancel, TZABoxAnswer::Cancel) != TZABoxAnswer::Ok;
}

void TZABaseArchiver::DoOnStoreFile(std::u16string& fileName, uint32_t& fileAttr, std::string& comment,
                                    const std::u16string& originalFileName) {
  if (!OnStoreFile) return;
  // The handler works on a copy with backslashes. Its changes are turned back to slashes, so a
  // renamed entry keeps the form used in the archive.
  std::u16string shown = WithBackslashes(fileName);
  OnStoreFile(*this, shown, fileAttr, comment, originalFileName);
  fileName = WithSlashes(shown);
}

// Works like DoOnStoreFile, but the comment is read only: a handler can change the name and the
// attributes.
void TZABaseArchiver::DoOnExtractFile(std::u16string& fileName, uint32_t& fileAttr, const std::string& comment) {
  if (!OnExtractFile) return;
  std::u16string shown = WithBackslashes(fileName);
  OnExtractFile(*this, shown, fileAttr, comment);
  fileName = WithSlashes(shown);
}

}  // namespace qym::zip
