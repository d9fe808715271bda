// Archives spread over volumes: numbered files in one folder (splitting)
// or removable disks that carry the same name (spanning). Volume names,
// opening volumes, writing across them, finding the mode of an existing
// archive, reading across volumes, and the self-extractor stub.
#include <algorithm>
#include <limits>

#include "base/base_errors.h"
#include "base/file_paths.h"
#include "base/wide_case.h"
#include "zip/base_archiver.h"
#include "zip/crypto_bytes.h"
#include "zip/dir_manager.h"
#include "zip/za_exception.h"
#include "zip/za_file_ops.h"

namespace qym::zip {

// Reads the archive as the volumes follow each other: a read that reaches
// the end of a volume goes on at the start of the next one. Positions are
// those of the volume that is open.
class TZAVolumeReader final : public TStream {
 public:
  // The reader keeps a reference only, so the archiver must outlive it.
  explicit TZAVolumeReader(TZABaseArchiver& archiver) : archiver_(archiver) {}

  // Moves on only while bytes are still wanted: a read that ends exactly at a volume's end leaves
  // that volume open, and the next read changes it. With 10 bytes left and 30 asked for, 10 come
  // from this volume and 20 from the next. A result below `count` means that no further volume
  // followed.
  int64_t Read(void* buffer, int64_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const int64_t n = archiver_.currentStream_->Read(out + done, count - done);
      if (n > 0) done += n;
      if (done < count && (n <= 0 || archiver_.currentStream_->Position() >= archiver_.currentStream_->Size()) &&
          !archiver_.NextVolumeForReading())
        break;
    }
    return done;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  // Stays within the open volume; an offset past its end does not lead into the next one.
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return archiver_.currentStream_->Seek(offset, origin); }
  int64_t Size() override { return archiver_.currentStream_->Size(); }
  void SetSize(int64_t) override { throw EStreamError("A volume is not resized while it is read"); }

 private:
  TZABaseArchiver& archiver_;
};

namespace {

constexpr int64_t kMinVolumeFreeSpace = 65536;
// Opening an existing spanned archive asks for its last disk at most this
// often before it gives up.
constexpr int kMaxLastDiskRequests = 16;

// Pads with zeros on the left and never cuts: 7 in width 3 gives "007", 1234 gives "1234".
std::u16string Digits(int64_t n, int width) {
  std::u16string s;
  for (char c : std::to_string(n)) s += static_cast<char16_t>(c);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), u'0');
  return s;
}

bool HasExeExtension(std::u16string_view name) { return WideSameText(WideExtractFileExt(name), u".exe"); }

// Volume names take the case of the archive's extension: ".zip" gives
// ".z01", ".ZIP" and a name without extension ".Z01".
bool LowerCaseExtension(std::u16string_view name) {
  const std::u16string ext = WideExtractFileExt(name);
  bool lower = false;
  // One capital decides, so ".Zip" counts as upper case, as does an extension without letters.
  for (char16_t c : ext) {
    if (c >= u'A' && c <= u'Z') return false;
    if (c >= u'a' && c <= u'z') lower = true;
  }
  return lower;
}

// The end record that ends `stream`, and the disk it lies on (from the
// Zip64 locator when the record holds 0xFFFF); false when there is none.
bool ProbeEndRecord(TStream& stream, uint32_t& disk) {
  TZAEndRecord record;
  std::string comment;
  int64_t position = -1;
  if (!TZADirManager::FindEndRecordIn(stream, kEndRecordSignature, record, comment, position)) return false;
  disk = record.ThisDisk;
  // The locator lies directly before the end record, so there must be room for it. If it is not
  // there, `disk` stays 0xFFFF and the record still counts as found.
  if (disk == kAllOnes16 && position >= static_cast<int64_t>(kZip64LocatorSize)) {
    uint8_t bytes[kZip64LocatorSize];
    stream.SetPosition(position - static_cast<int64_t>(kZip64LocatorSize));
    if (stream.Read(bytes, kZip64LocatorSize) == static_cast<int64_t>(kZip64LocatorSize) &&
        LoadLE32(bytes) == kZip64LocatorSignature) {
      TZAZip64Locator locator;
      locator.Load(bytes);
      // The locator holds a count while disks are numbered from 0: 70000 disks make 69999 the
      // last. A count of 0 must not wrap around.
      disk = locator.TotalDisks > 0 ? locator.TotalDisks - 1 : 0;
    }
  }
  return true;
}

}  // namespace

// ---- Names ----

std::u16string TZABaseArchiver::VolumeName(std::u16string_view name, int32_t index, bool mustExist) const {
  // Index -1 stands for the last volume, which bears the archive's own name. Split "a.zip" gives
  // "a.z01" for index 0, "a.z02" for 1 and "a.zip" for -1; advanced naming gives "a_001.zip" for
  // 0. A split "a.exe" starts with "a.exe" and ends with "a.zip". The result depends on
  // `spanningMode_`, which must be set first.
  const bool stub = StubSize() > 0 || !SFXStub.empty() || HasExeExtension(name);
  const bool spanning = spanningMode_ == TZASpanningMode::smSpanning;
  const bool lower = LowerCaseExtension(name);
  if (index < 0) {
    if (spanningMode_ == TZASpanningMode::smSplitting && stub) return WideChangeFileExt(name, lower ? u".zip" : u".ZIP");
    return std::u16string(name);
  }
  const std::u16string ext = spanning && stub ? std::u16string(u".exe") : WideExtractFileExt(name);
  auto named = [&](bool advanced) -> std::u16string {
    // A split self-extractor starts with the program the user opens,
    // whatever the naming of the volumes after it.
    if (!spanning && index == 0 && stub)
      return HasExeExtension(name) ? std::u16string(name) : WideChangeFileExt(name, u".exe");
    if (advanced) return WideChangeFileExt(name, u"") + u"_" + Digits(index + 1, 3) + ext;
    if (spanning) return WideChangeFileExt(name, ext);
    return WideChangeFileExt(name, std::u16string(lower ? u".z" : u".Z") + Digits(index + 1, 2));
  };
  // With `mustExist` the other naming is tried too, so a set can be read whatever the option says
  // now. When neither file exists the name of the chosen naming comes back, so callers still have
  // to check that it exists.
  const std::u16string first = named(SpanningOptions.AdvancedNaming);
  if (!mustExist || WideFileExists(first)) return first;
  const std::u16string other = named(!SpanningOptions.AdvancedNaming);
  return WideFileExists(other) ? other : first;
}

// ---- Opening volumes ----

void TZABaseArchiver::OpenVolume(const TZAVolumeNumberInfo& volume) {
  // A plain archive has one stream, which is opened once and then kept.
  if (!MultiVolume()) {
    if (!currentStream_) AttachVolume(CreateFileStream(FileName, openMode_), FileName);
    return;
  }
  // A request for the last volume without a number takes the one recorded in `volumeInfo_`.
  const int32_t number = volume.VolumeKind == TZAVolumeNumberInfo::vkLast && volume.VolumeNumber < 0
                             ? volumeInfo_.LastVolumeNumber
                             : volume.VolumeNumber;
  // Volumes are written only until the first commit of a new archive; from then on the set is
  // there to be read.
  if (openMode_ == kModeCreate && !committedOnce_)
    OpenVolumeForWriting(number);
  else
    OpenVolumeForReading(number);
}

// Takes ownership of the stream and closes the one held before. `currentStream_` and the directory
// manager's pointer do not own it and must change together with it, or they would point at a
// destroyed stream.
void TZABaseArchiver::AttachVolume(std::unique_ptr<TStream> stream, const std::u16string& name) {
  ownedStream_ = std::move(stream);
  currentStream_ = ownedStream_.get();
  volumeFileName_ = name;
  if (dirManager_) dirManager_->ArchiveStream = currentStream_;
}

void TZABaseArchiver::OpenVolumeForWriting(int32_t number) {
  // A volume in work is closed (and on a removable disk written out)
  // before the next is asked for.
  if (ownedStream_) {
    if (auto* file = dynamic_cast<TUniFileStream*>(ownedStream_.get());
        file && spanningMode_ == TZASpanningMode::smSpanning)
      FlushFileBuffers(file->Handle());
    ownedStream_.reset();
    currentStream_ = nullptr;
    // The pointers are cleared at once because the steps below can raise before a new stream is
    // attached.
    if (dirManager_) dirManager_->ArchiveStream = nullptr;
  }
  std::u16string name = VolumeName(FileName, number, false);
  const bool spanning = spanningMode_ == TZASpanningMode::smSpanning;
  // Spanning needs disks that can be changed: elsewhere it is refused
  // rather than written as something else.
  if (spanning && !Disks->IsRemovable(name)) Raise(45);
  bool cancel = false;
  DoOnRequestBlankVolume(number, name, cancel);
  if (cancel) Raise(45);
  TZAVolumeNumberInfo info;
  // The last number is unknown while the set is being written; FinishLastVolume fills it in.
  info.LastVolumeNumber = -1;
  if (number == 0)
    info.SetFirst(true);
  else
    info.SetNumber(number);
  const int64_t limit = SpanningOptions.VolumeSizeFor(info);
  while (true) {
    const int64_t free = Disks->FreeSpace(name);
    // A negative free size means unknown and is accepted, and a negative limit means no limit.
    // More than 65536 bytes must be free, and a spanned disk must also hold a whole volume. With a
    // limit of 1000000 and 500000 free, splitting goes ahead while spanning asks for another disk.
    if (free < 0 || (free > kMinVolumeFreeSpace && (limit < 0 || !spanning || free >= limit))) break;
    // Both figures are set before the event is raised; without a limit the required size is 65537,
    // the least the check above accepts.
    diskFullRequired_ = limit < 0 ? kMinVolumeFreeSpace + 1 : limit;
    diskFullAvailable_ = free;
    cancel = false;
    DoOnDiskFull(number, name, cancel);
    if (cancel) Raise(45);
  }
  AttachVolume(CreateFileStream(name, kModeCreate), name);
  volumeInfo_ = info;
  // Labels count from 1, so volume 0 becomes "pkback# 001".
  if (spanning) Disks->SetVolumeLabel(name, u"pkback# " + Digits(number + 1, 3));
}

// Makes volume `number` the current one, and does nothing when it is open already.
// `LastVolumeNumber` must be known, since it decides which volume bears the archive's own name.
void TZABaseArchiver::OpenVolumeForReading(int32_t number) {
  if (currentStream_ && volumeInfo_.VolumeNumber == number) return;
  const int32_t last = volumeInfo_.LastVolumeNumber;
  const bool isLast = number == last;
  std::u16string name = VolumeName(FileName, isLast ? -1 : number, true);
  bool cancel = false;
  // The last volume is tested first, so volume 0 of a set that ends at 0 is asked for as the last
  // one.
  if (isLast)
    DoOnRequestLastVolume(name, cancel);
  else if (number == 0)
    DoOnRequestFirstVolume(name, cancel);
  else
    DoOnRequestMiddleVolume(number, name, cancel);
  if (cancel || !WideFileExists(name)) Raise(45);
  std::unique_ptr<TStream> stream;
  try {
    // Create mode is for new files; a volume that already holds data is opened for reading and
    // writing instead.
    stream = CreateFileStream(name, openMode_ == kModeCreate ? kModeReadWrite : openMode_);
  } catch (const qym::Error&) {
    Raise(45);
  }
  AttachVolume(std::move(stream), name);
  if (isLast) {
    volumeInfo_.VolumeNumber = number;
    volumeInfo_.VolumeKind = TZAVolumeNumberInfo::vkLast;
  } else if (number == 0) {
    volumeInfo_.SetFirst(true);
  } else {
    volumeInfo_.SetNumber(number);
  }
  // Put back after SetFirst or SetNumber, so the end of the set stays known whatever they do to
  // this field.
  volumeInfo_.LastVolumeNumber = last;
}

// Returns false when there is nothing to go on to: a single file, a caller's stream, an unknown
// number or the last volume. A next volume that cannot be had raises error 45 instead.
bool TZABaseArchiver::NextVolumeForReading() {
  if (!MultiVolume() || !dirManager_ || dirManager_->OnCallerStream) return false;
  const int32_t number = volumeInfo_.VolumeNumber;
  if (number < 0 || number >= volumeInfo_.LastVolumeNumber) return false;
  OpenVolumeForReading(number + 1);
  currentStream_->SetPosition(0);
  return true;
}

// Opens the volume on which the entry starts and returns a stream that reads on into the following
// ones. The stream is not positioned at the entry; that is left to the caller. One reader serves
// all entries, as it looks up `currentStream_` at each call.
TStream& TZABaseArchiver::EntrySource(const TDirItem& item) {
  if (!MultiVolume() || !dirManager_ || dirManager_->OnCallerStream) return *currentStream_;
  // 0xFFFF refers to the 32-bit disk number, which is used only if the directory has Zip64
  // records; otherwise disk 0 is taken.
  const uint32_t disk = item.DiskNumberStart != kAllOnes16 ? item.DiskNumberStart
                        : dirManager_->HasZip64Records  ? item.DiskNumberStart32
                                                        : 0;
  // The cap keeps a disk number above the int32_t range from turning negative, which VolumeName
  // would take for the last volume.
  OpenVolumeForReading(static_cast<int32_t>(std::min<uint32_t>(disk, std::numeric_limits<int32_t>::max())));
  if (!volumeReader_) volumeReader_ = std::make_unique<TZAVolumeReader>(*this);
  return *volumeReader_;
}

// `offset` counts from the start of the volume that is open. The block is empty when the seek
// fails and shorter than `count` when the set ends early, so callers must compare its size.
std::vector<uint8_t> TZABaseArchiver::ReadAcrossVolumes(int64_t offset, int64_t count) {
  std::vector<uint8_t> block;
  if (offset < 0 || currentStream_->Seek(offset, SeekOrigin::Beginning) != offset) return block;
  TZAVolumeReader reader(*this);
  // Grown as the bytes arrive, in steps from 64 KB up to 1 MB: the size a
  // directory claims is not trusted.
  constexpr int64_t kLargestStep = 1 << 20;
  for (int64_t step = 1 << 16; static_cast<int64_t>(block.size()) < count; step = std::min(2 * step, kLargestStep)) {
    const int64_t n = std::min<int64_t>(step, count - static_cast<int64_t>(block.size()));
    const size_t at = block.size();
    block.resize(at + static_cast<size_t>(n));
    const int64_t got = reader.Read(block.data() + at, n);
    // Cuts off the part of the step that was not filled, so the block holds only bytes that were
    // read.
    block.resize(at + static_cast<size_t>(std::max<int64_t>(got, 0)));
    if (got < n) break;
  }
  return block;
}

// ---- The mode of an existing archive ----

void TZABaseArchiver::DetectVolumeMode() {
  const bool removable = Disks->IsRemovable(FileName);
  spanningMode_ = !WideFileExists(FileName) && removable ? TZASpanningMode::smSpanning : TZASpanningMode::smNone;
  repairDamaged_ = false;
  // Sets the flag again on every way out, including an exception, so it is false only during the
  // detection.
  struct Repair {
    bool& flag;
    ~Repair() { flag = true; }
  } repair{repairDamaged_};
  uint32_t disk = 0;
  for (int request = 0;; ++request) {
    std::u16string name = FileName;
    // In spanning mode each round asks for the last disk, since the end record lies there.
    if (spanningMode_ == TZASpanningMode::smSpanning) {
      bool cancel = false;
      DoOnRequestLastVolume(name, cancel);
      if (cancel || !WideFileExists(name)) Raise(45);
    }
    AttachVolume(CreateFileStream(name, openMode_), name);
    disk = 0;
    bool found = ProbeEndRecord(*currentStream_, disk);
    // A self-extractor without its own end record may be the first volume
    // of a split set that ends in a ".zip" beside it.
    if (!found && HasExeExtension(FileName)) {
      const std::u16string zipName = WideChangeFileExt(FileName, LowerCaseExtension(FileName) ? u".zip" : u".ZIP");
      if (WideFileExists(zipName)) {
        AttachVolume(CreateFileStream(zipName, openMode_), zipName);
        found = ProbeEndRecord(*currentStream_, disk);
      }
    }
    // An end record on disk 0 means the whole archive is in this one file.
    if (found && disk == 0) {
      spanningMode_ = TZASpanningMode::smNone;
      break;
    }
    // Splitting is assumed first because VolumeName builds its names by the mode. The volume
    // before the last one then decides: if "a.zip" ends on disk 2, an existing "a.z02" proves a
    // split set, and without it the set is taken as spanned. Here disk 0 means that no end record
    // was found.
    spanningMode_ = TZASpanningMode::smSplitting;
    const bool exists = disk == 0 ? WideFileExists(FileName) : WideFileExists(VolumeName(FileName, static_cast<int32_t>(disk) - 1, true));
    if (exists) {
      if (disk == 0) spanningMode_ = TZASpanningMode::smNone;
    } else if (HasExeExtension(FileName) || (disk == 0 && !removable)) {
      spanningMode_ = TZASpanningMode::smNone;
    } else {
      spanningMode_ = TZASpanningMode::smSpanning;
    }
    // Another round follows only when spanning is assumed and the disk had no end record, as with
    // a wrong disk in the drive.
    if (found || spanningMode_ == TZASpanningMode::smNone) break;
    if (request + 1 >= kMaxLastDiskRequests) Raise(45);
  }
  if (MultiVolume()) {
    // The end record lies on the last volume, which is the one attached now, so its disk number
    // serves as both the last and the current number.
    volumeInfo_.LastVolumeNumber = static_cast<int32_t>(std::min<uint32_t>(disk, std::numeric_limits<int32_t>::max()));
    volumeInfo_.VolumeNumber = volumeInfo_.LastVolumeNumber;
    volumeInfo_.VolumeKind = TZAVolumeNumberInfo::vkLast;
  }
}

// ---- Writing across volumes ----

bool TZABaseArchiver::WritesVolumes() const {
  // `volumeWrites_` is off while WriteEntryToTemp runs, so the same writing code then fills the
  // temporary file without changing volumes.
  return MultiVolume() && volumeWrites_ && dirManager_ && !dirManager_->OnCallerStream;
}

// The smaller of what the limit leaves and what the disk has free: limit 1000, position 900 and 50
// free give 50. It can be zero or negative. A negative free size is unknown and is left out.
int64_t TZABaseArchiver::VolumeRoom() {
  const int64_t limit = SpanningOptions.VolumeSizeFor(volumeInfo_);
  int64_t room = limit < 0 ? std::numeric_limits<int64_t>::max() : limit - currentStream_->Position();
  const int64_t free = Disks->FreeSpace(volumeFileName_);
  if (free >= 0) room = std::min(room, free);
  return room;
}

void TZABaseArchiver::EnsureRoom(int64_t length) {
  if (!WritesVolumes()) return;
  // A volume still at position 0 is kept even if `length` does not fit, because a fresh one would
  // offer no more by its limit.
  if (currentStream_->Position() > 0 && VolumeRoom() < length) OpenVolumeForWriting(volumeInfo_.VolumeNumber + 1);
}

// Splits the data wherever a volume ends. A positive `mustFit` first asks for that many bytes in
// one piece, which keeps a record from being torn apart unless it is larger than a volume.
void TZABaseArchiver::WriteToArchive(const void* buffer, int64_t count, int64_t mustFit) {
  if (count <= 0) return;
  if (!WritesVolumes()) {
    if (currentStream_->Write(buffer, count) != count) Raise(46);
    return;
  }
  if (mustFit > 0) EnsureRoom(mustFit);
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t room = VolumeRoom();
    // The room is measured again after the change, as the new volume may have another limit or
    // less free space.
    if (room <= 0) {
      OpenVolumeForWriting(volumeInfo_.VolumeNumber + 1);
      continue;
    }
    const int64_t n = std::min(room, count);
    if (currentStream_->Write(p, n) != n) Raise(46);
    p += n;
    count -= n;
  }
}

// Gives the last volume its final name, which could not be known before the writing ended. If
// "a.zip" took three volumes, the third was written as "a.z03" and becomes "a.zip" here.
void TZABaseArchiver::FinishLastVolume() {
  if (!WritesVolumes()) return;
  const int32_t last = volumeInfo_.VolumeNumber;
  // A set of one volume is a plain archive under the archive's own name.
  const std::u16string target = last == 0 ? FileName : VolumeName(FileName, -1, false);
  if (!WideSameText(volumeFileName_, target)) {
    if (auto* file = dynamic_cast<TUniFileStream*>(ownedStream_.get())) FlushFileBuffers(file->Handle());
    const std::u16string written = volumeFileName_;
    // The file is closed before it is renamed, and the pointer is cleared so that nothing uses the
    // old stream meanwhile.
    ownedStream_.reset();
    currentStream_ = nullptr;
    if (WideFileExists(target) && !WideDeleteFile(target)) Raise(36, target);
    if (!WideRenameFile(written, target)) Raise(36, target);
    AttachVolume(CreateFileStream(target, kModeReadWrite), target);
    // The reopened stream starts at its beginning; moving to the end lets writing go on behind the
    // data.
    currentStream_->Seek(0, SeekOrigin::End);
  }
  volumeInfo_.LastVolumeNumber = last;
  volumeInfo_.VolumeNumber = last;
  volumeInfo_.VolumeKind = TZAVolumeNumberInfo::vkLast;
}

// Writes the entry to a temporary file by swapping `currentStream_`. On success the file stays
// open for CopyEntryToVolumes, which copies it and drops it; on failure it is dropped here.
bool TZABaseArchiver::WriteEntryToTemp(int32_t index) {
  entryTempName_ = TempFileName();
  entryTemp_ = CreateFileStream(entryTempName_, kModeCreate);
  TStream* volume = currentStream_;
  // Restores the volume stream and volume writing on return and on exception alike.
  struct Back {
    TZABaseArchiver& a;
    TStream* volume;
    ~Back() {
      a.currentStream_ = volume;
      a.volumeWrites_ = true;
    }
  } back{*this, volume};
  currentStream_ = entryTemp_.get();
  volumeWrites_ = false;
  bool written = false;
  try {
    written = WriteEntry(index);
  } catch (...) {
    // The guard acts only after this block, so the stream is put back here, before the temporary
    // one it points at is destroyed.
    currentStream_ = volume;
    DropEntryTemp();
    throw;
  }
  if (!written) {
    currentStream_ = volume;
    DropEntryTemp();
  }
  return written;
}

void TZABaseArchiver::DropEntryTemp() {
  // The stream goes first so that the file is closed when it is deleted. With no temporary file
  // there is nothing to do, so a second call does no harm.
  entryTemp_.reset();
  if (!entryTempName_.empty()) {
    WideDeleteFile(entryTempName_);
    entryTempName_.clear();
  }
}

void TZABaseArchiver::CopyEntryToVolumes(int32_t index) {
  TStream& temp = *entryTemp_;
  const int64_t size = temp.Size();
  uint8_t head[kLocalHeaderSize];
  temp.SetPosition(0);
  temp.ReadBuffer(head, kLocalHeaderSize);
  TZALocalHeader header;
  header.Load(head);
  // The name and extra fields have variable lengths given in the fixed part: 30 bytes, a name of 9
  // and 20 of extra fields make 59.
  const int64_t headerLength = static_cast<int64_t>(kLocalHeaderSize) + header.NameLength + header.ExtraLength;
  // The local header with its name and extra fields stays on one volume;
  // where it lands is where the entry starts.
  EnsureRoom(headerLength);
  // Position and volume number are read after EnsureRoom, which may have opened a new volume;
  // earlier values would send the directory to the wrong place.
  const int64_t offset = currentStream_->Position();
  const int32_t disk = volumeInfo_.VolumeNumber;
  TDirItem& item = dirManager_->Items.ItemAt(index);
  // All ones is itself the Zip64 marker, so an offset of exactly 0xFFFFFFFF needs the 64-bit field
  // too. With Zip64 disabled the entry is refused before its header is copied.
  if (offset >= kAllOnes32) {
    if (Zip64Mode == TZip64Mode::zmDisabled) Raise(43, item.SourceName);
    item.LocalHeaderOffset = kAllOnes32;
    item.LocalHeaderOffset64 = offset;
    item.HasZip64 = true;
  } else {
    item.LocalHeaderOffset = static_cast<uint32_t>(offset);
  }
  // 65535 is the marker here, which leaves 65534 as the highest disk number the 16-bit field can
  // hold.
  if (disk > 65534) {
    if (Zip64Mode == TZip64Mode::zmDisabled) Raise(43, item.SourceName);
    item.DiskNumberStart = kAllOnes16;
    item.DiskNumberStart32 = static_cast<uint32_t>(disk);
    item.HasZip64 = true;
  } else {
    item.DiskNumberStart = static_cast<uint16_t>(disk);
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(std::max(size, headerLength), kCopyBufferSize)));
  temp.SetPosition(0);
  temp.ReadBuffer(buffer.data(), headerLength);
  WriteToArchive(buffer.data(), headerLength, headerLength);
  bool cancel = false;
  DoOnCopyTempFileProgress(0, TZAProgressPhase::ppStart, cancel);
  // The data after the header may be divided at any byte, so no length has to fit.
  for (int64_t done = headerLength; done < size;) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(buffer.size()), size - done);
    temp.ReadBuffer(buffer.data(), n);
    WriteToArchive(buffer.data(), n);
    done += n;
    DoOnCopyTempFileProgress(100.0 * static_cast<double>(done) / static_cast<double>(size), TZAProgressPhase::ppProcess,
                             cancel);
  }
  DoOnCopyTempFileProgress(100, TZAProgressPhase::ppEnd, cancel);
  DropEntryTemp();
}

void TZABaseArchiver::DiscardVolumes() {
  DropEntryTemp();
  // A number of -1 means no volume was opened; it becomes 0, so the loop still covers the first
  // name.
  const int32_t last = std::max(volumeInfo_.VolumeNumber, 0);
  const std::u16string current = volumeFileName_;
  ownedStream_.reset();
  currentStream_ = nullptr;
  // Split volumes lie side by side; of a spanned set only the disk in the
  // drive is in reach.
  if (spanningMode_ == TZASpanningMode::smSplitting)
    for (int32_t n = 0; n <= last; ++n) WideDeleteFile(VolumeName(FileName, n, false));
  // Covers the spanned disk, and also a last split volume that FinishLastVolume has already
  // renamed to a name without a number.
  if (!current.empty()) WideDeleteFile(current);
  isOpen_ = false;
  CloseStreams();
}

// ---- The self-extractor stub ----

void TZABaseArchiver::CopySfxStub() {
  std::unique_ptr<TStream> stub = CreateFileStream(SFXStub, fmOpenRead | fmShareDenyWrite);
  const int64_t size = stub->Size();
  if (MultiVolume()) {
    TZAVolumeNumberInfo first;
    first.SetFirst(true);
    const int64_t limit = SpanningOptions.VolumeSizeFor(first);
    // The stub is copied straight to the current stream and cannot go on to another volume, so it
    // must fit whole on the first. A stub exactly as large as the limit is accepted.
    if (limit >= 0 && size > limit) Raise(47);
  }
  TStream& stream = *currentStream_;
  // Empties the stream, so the stub has to be copied before any entry is written.
  stream.SetSize(0);
  stream.SetPosition(0);
  CopyWithProgress(*stub, stream, size);
  // Records how many bytes lie before the archive's own data.
  dirManager_->StubSize = size;
}

}  // namespace qym::zip
