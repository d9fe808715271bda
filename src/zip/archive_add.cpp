// Adding entries by stream: queuing an entry, and writing a queued entry
// during a commit (local header, compressed and encrypted data, the header
// written again with the sizes).
#include <zlib.h>

#include <algorithm>

#include "base/base_errors.h"
#include "base/wide_strings.h"
#include "zip/aes_crypto_transform.h"
#include "zip/base_archiver.h"
#include "zip/chunk_deflater.h"
#include "zip/classic_cipher.h"
#include "zip/compression_tables.h"
#include "zip/crc32.h"
#include "zip/crypto_bytes.h"
#include "zip/dir_manager.h"
#include "zip/unicode_extended_info.h"
#include "zip/za_exception.h"

namespace qym::zip {
namespace {

// Queues entries in the directory together with their source, size and attributes, and later
// writes a queued entry at the archive's current position. Queuing fills a TDirItem and compresses
// nothing. WriteEntry puts down a provisional local header, lets CompressEntry send the source
// through deflate, CRC-32 and encryption, and then overwrites the header with the values
// CompressEntry left in the item. The length of header, name and extra fields must therefore be
// settled before the first data byte. The buffers, the cancel flag and the byte total for the
// progress are members shared between entries.
bool IsAes(TZACryptoAlgorithm kind) {
  return kind == TZACryptoAlgorithm::caAES_128 || kind == TZACryptoAlgorithm::caAES_192 ||
         kind == TZACryptoAlgorithm::caAES_256;
}

// Kinds that are not AES also end at 128, so callers check IsAes before they use the result.
unsigned AesKeyBits(TZACryptoAlgorithm kind) {
  switch (kind) {
    case TZACryptoAlgorithm::caAES_192: return 192;
    case TZACryptoAlgorithm::caAES_256: return 256;
    default: return 128;
  }
}

// All ones in the 32-bit field is a marker and not a size: the real one is then in
// UncompressedSize64. This undoes what SetQueuedSize stores.
int64_t QueuedSize(const TDirItem& item) {
  return item.UncompressedSize == kAllOnes32 ? item.UncompressedSize64 : item.UncompressedSize;
}

// Puts `field` into the entry's extra fields, replacing one of its id.
void ReplaceExtraField(TDirItem& item, TZAExtraField field) {
  for (TZAExtraField& f : item.ExtraFields) {
    // The block is exchanged in its place, so the order of the other blocks stays as it was; an id
    // not found yet goes to the end.
    if (f.HeaderId == field.HeaderId) {
      f = std::move(field);
      return;
    }
  }
  item.ExtraFields.push_back(std::move(field));
}

void RemoveExtraField(TDirItem& item, uint16_t headerId) {
  std::erase_if(item.ExtraFields, [&](const TZAExtraField& f) { return f.HeaderId == headerId; });
}

// Closes zlib's deflater on every path.
class Deflater {
 public:
  // With `active` false the object does nothing at all, so CompressEntry can declare it for stored
  // and multi-chunk entries too.
  Deflater(int level, bool active) : active_(active) {
    if (!active_) return;
    // Negative window bits give a raw deflate stream without zlib's header and checksum, which is
    // the form a zip entry holds.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      active_ = false;
      throw ECompressionError();
    }
  }
  ~Deflater() {
    if (active_) deflateEnd(&stream_);
  }
  // Ends the deflater; its error counts unless the entry was cancelled.
  void End(bool cancelled) {
    if (!active_) return;
    // Cleared before deflateEnd, so that the destructor does not end the stream a second time,
    // even when the next line throws.
    active_ = false;
    // deflateEnd reports an error for a stream dropped halfway, which is just what a cancel leaves
    // behind.
    if (deflateEnd(&stream_) != Z_OK && !cancelled) throw ECompressionError();
  }
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
  bool active_;
};

}  // namespace

// Without copyToBuffer the caller's stream is only referenced, so it has to stay alive and keep
// its content until the entry has been written.
void TZABaseArchiver::AddFromStream(std::u16string_view fileName, TStream& stream, bool copyToBuffer, int64_t position,
                                    int64_t count, uint32_t attr, TDateTime dateTime) {
  RequireOpen();
  RequireModifiable();
  reportProgress_ = false;
  // BeginUpdate is matched by either CancelUpdate or EndUpdate. EndUpdate stands outside the try
  // block, so an error from it does not lead to a CancelUpdate here.
  BeginUpdate();
  try {
    QueueEntry(fileName, attr, dateTime, stream, copyToBuffer, position, count);
  } catch (...) {
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

// Takes content that is already raw deflate data, running from the stream's current position to
// its end. `size` and `crc` describe the content before deflation, and `crc` is the finished
// CRC-32. The folder bit is masked out of the attributes because a folder entry is written without
// data.
void TZABaseArchiver::AddDeflatedStream(std::u16string_view fileName, TStream& deflated, int64_t size, uint32_t crc,
                                        uint32_t attr, TDateTime dateTime) {
  RequireOpen();
  RequireModifiable();
  reportProgress_ = false;
  BeginUpdate();
  try {
    TDirItem item;
    int32_t index = -1;
    // Names in the archive use forward slashes: "docs\a.txt" is queued as "docs/a.txt". The name
    // as given goes along separately for the events.
    const std::u16string name = WideStringReplace(WideExcludeTrailingBackslash(fileName), u"\\", u"/", rfReplaceAll);
    if (PrepareQueuedItem(name, std::u16string(fileName), attr & ~kFolderAttribute, DateTimeToDos(dateTime), item,
                          index)) {
      // The empty deleter makes this a reference without ownership; the caller keeps the stream
      // alive until the commit has read it.
      item.SourceStream = std::shared_ptr<TStream>(&deflated, [](TStream*) {});
      item.OwnsSource = false;
      item.SourcePosition = deflated.Position();
      item.SourceDeflated = true;
      item.SourceCrc = crc;
      // Overrides the method PrepareQueuedItem chose from the component's settings, since the
      // bytes are deflated whatever those say.
      item.Method = 8;
      item.ActualMethod = 8;
      // This is the size of the content. The length of the deflate data is taken from the stream
      // when the entry is written.
      SetQueuedSize(item, size);
      dirManager_->Items.SetItem(index, item);
    }
  } catch (...) {
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

// Returns without an error when the overwrite mode keeps the existing entry; the stream is not
// touched then.
void TZABaseArchiver::QueueEntry(std::u16string_view fileName, uint32_t attr, TDateTime dateTime, TStream& stream,
                                 bool copyToBuffer, int64_t position, int64_t count) {
  TDirItem item;
  int32_t index = -1;
  const std::u16string name = WideStringReplace(WideExcludeTrailingBackslash(fileName), u"\\", u"/", rfReplaceAll);
  if (!PrepareQueuedItem(name, std::u16string(fileName), attr, DateTimeToDos(dateTime), item, index)) return;

  int64_t size = 0;
  // The item's attributes are tested and not `attr`, because PrepareQueuedItem passes them through
  // the store event first. A folder gets no source and a size of 0.
  if (!(item.ExternalAttributes & kFolderAttribute)) {
    if (copyToBuffer) {
      auto copy = std::make_shared<TMemoryStream>();
      const int64_t saved = stream.Position();
      // A count of 0 copies the whole stream and ignores the position. With 100 bytes and position
      // 40 the copy holds all 100, while the branch without a copy queues the last 60.
      if (count == 0) {
        position = 0;
        count = stream.Size();
      }
      // Checked before SetSize, so a negative count does not reach the allocation.
      if (count < 0 || position < 0) throw EReadError("Stream read error");
      copy->SetSize(count);
      stream.SetPosition(position);
      try {
        stream.ReadBuffer(copy->Memory(), count);
      } catch (...) {
        // The caller finds the stream where it left it, after a failed read as well as after a
        // good one.
        stream.SetPosition(saved);
        throw;
      }
      stream.SetPosition(saved);
      item.SourceStream = std::move(copy);
      item.OwnsSource = true;
      item.SourcePosition = 0;
      size = count;
    } else {
      // The caller's stream, read at the commit: `count` bytes from
      // `position`, or all that follow it.
      item.SourceStream = std::shared_ptr<TStream>(&stream, [](TStream*) {});
      item.OwnsSource = false;
      item.SourcePosition = position;
      // A position past the end gives size 0 instead of a negative one.
      size = count != 0 ? count : std::max<int64_t>(stream.Size() - position, 0);
    }
  }
  SetQueuedSize(item, size);
  dirManager_->Items.SetItem(index, item);
}

// Decides whether the name may be queued and fills everything in `item` but its source and size.
// On true, `index` is the slot the caller must store the item in; on false the old entry stays and
// nothing is to be stored.
bool TZABaseArchiver::PrepareQueuedItem(std::u16string name, const std::u16string& originalName, uint32_t attr,
                                        TDosDateTime dos, TDirItem& item, int32_t& index) {
  TZADirArray& items = dirManager_->Items;
  uint32_t attributes = attr;
  std::string comment;
  // Comes before the lookup, so that the search for an existing entry uses the name as the event
  // leaves it.
  DoOnStoreFile(name, attributes, comment, originalName);
  // The format keeps the comment's length in 16 bits: a comment of 70000 bytes is cut to 65535.
  if (comment.size() > kAllOnes16) comment.resize(kAllOnes16);

  item = TDirItem();
  if (items.FindByName(name, index)) {
    const TDirItem& old = items.ItemAt(index);
    bool replace = true;
    switch (Options.OverwriteMode) {
      case TZAOverwriteMode::omAlways:
        break;
      case TZAOverwriteMode::omNever:
        replace = false;
        break;
      case TZAOverwriteMode::omPrompt: {
        std::u16string dest = WideStringReplace(old.Name, u"/", u"\\", rfReplaceAll);
        // Starts as false, so the old entry stays unless the event confirms the overwrite.
        bool confirm = false;
        DoOnConfirmOverwrite(originalName, dest, confirm);
        replace = confirm;
        break;
      }
      case TZAOverwriteMode::omIfNewer:
        // Date in the high half and time in the low half make one number that sorts by date first:
        // date 0x5821 with time 0x6000 gives 0x58216000. Equal stamps replace nothing, here or in
        // omIfOlder.
        replace = dos.Packed() > ((uint32_t{old.Date} << 16) | old.Time);
        break;
      case TZAOverwriteMode::omIfOlder:
        replace = dos.Packed() < ((uint32_t{old.Date} << 16) | old.Time);
        break;
    }
    if (!replace) return false;
    // A replaced entry keeps the extra blocks it had; writing it puts new
    // name and encryption blocks in place of the old ones.
    item.ExtraFields = old.ExtraFields;
    item.Operation = TZAProcessOperation::poUpdate;
  } else {
    // A new entry takes the slot after the last: with 5 entries the index is 5 and the count
    // becomes 6. The slot has no content of its own until the caller's SetItem.
    index = items.Count();
    items.SetCount(index + 1);
    item.Operation = TZAProcessOperation::poAdd;
  }

  UpdateCompressionMethod();
  const bool folder = (attributes & kFolderAttribute) != 0;
  item.Name = name;
  item.Pending = true;
  // The password is fixed for this entry now; a later change of password_ does not alter how it is
  // written.
  item.EntryPassword = password_;
  item.CompressionMode = folder ? 0 : compressionMode_;
  item.Signature = kCentralHeaderSignature;
  // A negative CompressionMethod means that none was chosen: the mode then decides, 0 giving
  // stored and anything else deflate.
  const int16_t method = CompressionMethod >= 0 ? CompressionMethod : (compressionMode_ != 0 ? 8 : 0);
  item.Method = static_cast<uint16_t>(method);
  item.ActualMethod = method;
  item.VersionMadeBy = item.VersionNeeded = Options.OEMFileNames ? kVersionOemNames : kVersionAnsiNames;
  item.Flags = password_.empty() ? 0 : kFlagEncrypted;
  item.Time = dos.Time;
  item.Date = dos.Date;
  // A placeholder that also goes into the first local header, until CompressEntry has the real
  // value.
  item.Crc32 = 0xFFFFFFFF;
  item.ExternalAttributes = attributes;
  item.Comment = std::move(comment);
  item.CommentLength = static_cast<uint16_t>(item.Comment.size());
  // Assigns the flags outright, which also drops the encryption flag, so it has to come before the
  // UTF-8 flag is added below.
  if (folder) {
    item.Method = 0;
    item.ActualMethod = 0;
    item.Crc32 = 0;
    item.Flags = kFlagFolder;
  }
  // A name beyond ASCII is written in UTF-8 and says so, so that other
  // tools read it too; the Unicode block still follows for older readers.
  if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c >= 0x80; })) item.Flags |= kFlagUtf8Name;
  return true;
}

// Sizes from 4294967295 up go into the 64-bit field, that number included, because all ones in the
// 32-bit field is the marker. HasZip64 is only set here and not cleared by a small size.
void TZABaseArchiver::SetQueuedSize(TDirItem& item, int64_t size) const {
  if (size >= kAllOnes32 || Zip64Mode == TZip64Mode::zmAlways) {
    item.UncompressedSize = kAllOnes32;
    item.UncompressedSize64 = size;
    item.HasZip64 = true;
  } else {
    item.UncompressedSize = static_cast<uint32_t>(size);
  }
}

// Returns false on a cancel and throws on an error. After either, part of the entry may stand in
// the archive behind the starting offset; taking it back is left to the caller.
bool TZABaseArchiver::WriteEntry(int32_t index) {
  UpdateCompressionMethod();
  TZADirManager& dm = *dirManager_;
  TStream& stream = *currentStream_;
  TDirItem& item = dm.Items.ItemAt(index);
  const TZAProcessOperation operation = item.Operation;
  const std::u16string shownName = operation == TZAProcessOperation::poAdd ? item.SourceName : item.Name;
  bool cancel = false;
  // Asked before the source is opened or a byte is written, so a cancel here leaves the archive
  // stream as it was.
  DoOnFileProgress(shownName, 0, operation, TZAProgressPhase::ppStart, cancel);
  if (cancel) {
    cancelled_ = true;
    return false;
  }

  // An entry queued from a file reads the file now.
  const bool folder = (item.ExternalAttributes & kFolderAttribute) != 0;
  std::unique_ptr<TStream> file;
  if (!item.SourceStream && !folder) file = OpenSourceFile(item.SourceName);

  // The source is put back where it was however the entry ends; an owned
  // copy is freed once the entry is written (a failed entry may be tried
  // again).
  TStream* source = file ? file.get() : item.SourceStream.get();
  const int64_t sourceWasAt = source ? source->Position() : 0;
  // Declared after `file` and so destroyed before it: the position is put back while the opened
  // file still exists.
  struct Restore {
    TStream* source;
    int64_t position;
    ~Restore() {
      if (source) source->SetPosition(position);
    }
  } restore{source, sourceWasAt};

  // A file is taken as it is when the commit reads it.
  if (file) SetQueuedSize(item, file->Size());
  const int64_t sourceSize = folder ? 0 : QueuedSize(item);
  if (source) source->SetPosition(item.SourcePosition);

  // The entry's own password decides whether it is encrypted; the method
  // is the component's at this moment.
  const TZACryptoAlgorithm kind =
      folder || item.EntryPassword.empty() ? TZACryptoAlgorithm::caNoEncryption : EncryptionMethod;
  // The flag set at queuing followed the password alone. If EncryptionMethod is now
  // caNoEncryption, a queued password does not count and the flag has to go.
  if (kind == TZACryptoAlgorithm::caNoEncryption)
    item.Flags &= static_cast<uint16_t>(~kFlagEncrypted);
  else
    item.Flags |= kFlagEncrypted;
  // An empty entry has no deflate data: it is stored.
  if (sourceSize == 0) {
    item.Method = 0;
    item.ActualMethod = 0;
  }
  // The extraction tests this number, 1 for classic and 2 to 4 for AES, so the enum's values must
  // keep to that.
  item.EncryptionKind = static_cast<uint8_t>(kind);

  const int64_t offset = stream.Position();
  // The same marker rule as for the sizes: an offset that does not fit below all ones is kept in
  // the 64-bit field.
  if (offset >= kAllOnes32 || Zip64Mode == TZip64Mode::zmAlways) {
    item.LocalHeaderOffset = kAllOnes32;
    item.LocalHeaderOffset64 = offset;
    item.HasZip64 = true;
  } else {
    item.LocalHeaderOffset = static_cast<uint32_t>(offset);
  }
  item.DiskNumberStart = 0;
  const bool zip64 = item.HasZip64 || sourceSize >= kAllOnes32;
  item.VersionMadeBy = item.VersionNeeded =
      zip64 ? kVersionZip64 : (Options.OEMFileNames ? kVersionOemNames : kVersionAnsiNames);
  // Raised before the header is written. A compressed size that turns out too large is caught at
  // the end of CompressEntry.
  if (Zip64Mode == TZip64Mode::zmDisabled && item.HasZip64) Raise(43, item.SourceName);

  TZALocalHeader header;
  header.VersionNeeded = item.VersionNeeded;
  header.Flags = item.Flags;
  // An AES entry carries method 99 in its header; the real method, 0 or 8, goes into the AES extra
  // block.
  header.Method = IsAes(kind) ? kAesMethod : item.Method;
  header.Time = item.Time;
  header.Date = item.Date;
  header.Crc32 = item.Crc32;
  // Not known yet; the second writing of the header fills it in.
  header.CompressedSize = 0;
  header.UncompressedSize = item.UncompressedSize;
  const std::string name = dm.NameToBytes(item);
  if (name.size() > kAllOnes16) Raise(61, item.Name);
  header.NameLength = static_cast<uint16_t>(name.size());

  std::vector<uint8_t> extra;
  const bool zip64Block = item.UncompressedSize == kAllOnes32;
  // Reserves the block, still zero, as the first of the extra fields. The sizes are patched in
  // afterwards at the place right behind the name, so no other block may come before it.
  if (zip64Block) extra.resize(kZip64LocalBlockSize);
  auto addBlock = [&](TZAExtraField field) {
    // Serialized before the field is moved into the item, which leaves nothing to read.
    const std::vector<uint8_t> bytes = field.Serialized();
    extra.insert(extra.end(), bytes.begin(), bytes.end());
    ReplaceExtraField(item, std::move(field));
  };
  if (UnicodeFilenames)
    addBlock(BuildUnicodeNameBlock(item.Name));
  else
    RemoveExtraField(item, kUnicodeNameExtraId);
  if (IsAes(kind))
    addBlock(TAESCryptoTransform(AesKeyBits(kind), 2, static_cast<uint16_t>(item.ActualMethod), *Salts)
                 .BuildExtraBlock());
  else
    RemoveExtraField(item, kAesExtraId);
  // The limit holds for all blocks together, as their total length has 16 bits in the header.
  if (extra.size() > kAllOnes16) Raise(61, item.Name);
  header.ExtraLength = static_cast<uint16_t>(extra.size());

  std::vector<uint8_t> head(kLocalHeaderSize);
  header.Save(head.data());
  head.insert(head.end(), name.begin(), name.end());
  head.insert(head.end(), extra.begin(), extra.end());
  WriteToArchive(head.data(), static_cast<int64_t>(head.size()), static_cast<int64_t>(head.size()));

  // A folder has no source. The archive stream merely fills the reference then, and with a size of
  // 0 nothing is read from it.
  if (!CompressEntry(item, source ? *source : stream, sourceSize, kind)) return false;

  // The header again, now with the CRC-32 and the sizes.
  header.Crc32 = item.Crc32;
  header.CompressedSize = item.CompressedSize;
  header.UncompressedSize = item.UncompressedSize;
  header.Method = IsAes(kind) ? kAesMethod : item.Method;
  // Kept so that the stream can return behind the data after the header has been patched.
  const int64_t end = stream.Position();
  stream.SetPosition(offset);
  // Only the fixed part is written again. Name and extra lengths are unchanged, so the bytes
  // behind it stay where they are.
  header.Save(head.data());
  WriteToArchive(head.data(), kLocalHeaderSize);
  if (zip64Block) {
    uint8_t block[kZip64LocalBlockSize];
    StoreLE16(block, kZip64ExtraId);
    StoreLE16(block + 2, 16);
    StoreLE64(block + 4, static_cast<uint64_t>(item.UncompressedSize64));
    // The two sizes need not both be large: 5 GiB of content may deflate to 1 GiB, and the
    // compressed size is then in the 32-bit field.
    StoreLE64(block + 12, static_cast<uint64_t>(item.CompressedSize == kAllOnes32 ? item.CompressedSize64
                                                                                   : item.CompressedSize));
    stream.SetPosition(offset + static_cast<int64_t>(kLocalHeaderSize + name.size()));
    WriteToArchive(block, sizeof block);
  }
  // The next entry is written from here, so the stream must not stay inside this entry's header.
  stream.SetPosition(end);
  // Done after the header was saved, since the code above needs the real method. ActualMethod
  // still holds it.
  if (IsAes(kind)) item.Method = kAesMethod;
  if (item.OwnsSource) {
    // The reset below can free the stream, and Restore's destructor would then set the position of
    // an object that no longer exists.
    restore.source = nullptr;
    item.SourceStream.reset();
    item.OwnsSource = false;
  }
  cancel = false;
  // The entry is complete by now, so a cancel given in this event does not change the result.
  DoOnFileProgress(shownName, 100, operation, TZAProgressPhase::ppEnd, cancel);
  return true;
}

// Expects the source at item.SourcePosition. The data take one of three routes: ready deflate data
// are copied, a larger entry is deflated in chunks by threads, and the rest runs through a single
// loop. On success the item holds the CRC-32 and both sizes; the compressed size includes the
// encryption header, prefix and authentication code. False means cancelled.
bool TZABaseArchiver::CompressEntry(TDirItem& item, TStream& source, int64_t sourceSize, TZACryptoAlgorithm kind) {
  TStream& stream = *currentStream_;
  const bool preDeflated = item.SourceDeflated && sourceSize > 0;
  const bool deflating = item.ActualMethod == 8 && sourceSize > 0 && !preDeflated;
  // Capped by the source's size, so a small entry needs only a small buffer, and kept at 1 or more
  // for an empty one.
  const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(ChunkSizeForMode(item.CompressionMode), sourceSize));
  // An entry of several chunks is deflated on several threads, a chunk
  // each; one of a single chunk by the one deflater.
  const bool inChunks = deflating && sourceSize > chunk;
  if (static_cast<int64_t>(readBuffer_.size()) < chunk) readBuffer_.Grow(static_cast<size_t>(chunk));
  // A tenth and 12 bytes more than the input, rounded up to a multiple of 256: a chunk of 1000
  // gives 1112 and then 1280.
  const int64_t outSize = (chunk + chunk / 10 + 12 + 255) & ~int64_t{255};
  if (deflating && !inChunks && static_cast<int64_t>(outBuffer_.size()) < outSize)
    outBuffer_.Grow(static_cast<size_t>(outSize));
  Deflater deflater(item.CompressionMode, deflating && !inChunks);

  int64_t compressed = 0;
  // Held in its running form, with the final inversion left to the end. An entry without data thus
  // ends with 0.
  uint32_t crc = 0xFFFFFFFF;
  TClassicKeys keys{};
  std::unique_ptr<TAESCryptoTransform> aes;
  const bool classic = kind == TZACryptoAlgorithm::caPkzipClassic;

  // Encrypts (in place) and writes what the entry's data are made of.
  auto emit = [&](uint8_t* data, int64_t count) {
    if (count <= 0) return;
    // The ciphertext overwrites `data`, so only the archiver's own buffers may come here. A source
    // used in place is read by deflate, and what arrives is deflate's output.
    if (classic) ClassicEncryptRange(static_cast<size_t>(count), 0, data, keys);
    if (aes) aes->EncryptChunk(data, data, static_cast<size_t>(count));
    // A short write (a full disk) ends the entry with its error.
    if (!WriteWithRetry(stream, data, count)) Raise(46);
    compressed += count;
  };

  // The caller's value is finished; inverting it gives the running form that the code at the end
  // inverts back.
  if (preDeflated) crc = item.SourceCrc ^ 0xFFFFFFFF;
  if (classic) {
    // The header's check bytes are the CRC-32's: the source is read once
    // for it first.
    int64_t done = 0;
    while (!preDeflated && done < sourceSize) {
      const int64_t n = std::min(chunk, sourceSize - done);
      if (source.Read(readBuffer_.data(), n) != n) throw EZAException(34, Name, {sourceSize, done});
      crc = Crc32Update(crc, readBuffer_.data(), static_cast<size_t>(n));
      done += n;
    }
    // The first pass moved the source, and the data are now to be read from the start again.
    source.SetPosition(item.SourcePosition);
    const uint32_t final = crc ^ 0xFFFFFFFF;
    uint8_t header[kClassicHeaderSize];
    Salts->FillSalt(header, 10);
    // The two highest bytes of the CRC-32, the highest last: for 0x12345678 they are 0x34 and
    // 0x12. ClassicHeaderMatches compares the last one.
    header[10] = static_cast<uint8_t>(final >> 16);
    header[11] = static_cast<uint8_t>(final >> 24);
    // The keys change with each byte they encrypt. The header has to be the first thing sent
    // through them, as the decryption does the same.
    ClassicInitKeys(item.EntryPassword, keys);
    emit(header, kClassicHeaderSize);
  } else if (IsAes(kind)) {
    aes = std::make_unique<TAESCryptoTransform>(AesKeyBits(kind), 2, static_cast<uint16_t>(item.ActualMethod), *Salts);
    aes->SetDirection(TZACryptoDirection::Encrypt);
    aes->UsePassword(item.EntryPassword);
    std::vector<uint8_t> prefix = aes->BuildPrefix();
    // Written directly, because emit would encrypt it. It still counts towards the compressed
    // size.
    if (!WriteWithRetry(stream, prefix.data(), static_cast<int64_t>(prefix.size()))) Raise(46);
    compressed += static_cast<int64_t>(prefix.size());
  }

  // A source in memory is deflated where it lies, its bytes not copied
  // first (deflate reads them and writes elsewhere).
  const uint8_t* inPlace = nullptr;
  if (deflating)
    if (auto* memory = dynamic_cast<TReadOnlyMemoryStream*>(&source)) {
      const int64_t at = memory->Position();
      // Used in place only if the whole range lies in memory. Otherwise the ordinary reads run and
      // report what is missing.
      if (at >= 0 && at <= memory->Size() && memory->Size() - at >= sourceSize) inPlace = memory->Memory() + at;
    }

  int64_t read = 0;
  bool cancel = false;
  // The progress before each chunk; false when the user cancels.
  auto carryOn = [&] {
    // Without progress events there is nobody to cancel, so the work goes on.
    if (!reportProgress_) return true;
    const double done = static_cast<double>(read);
    DoOnFileProgress(item.SourceName, done / static_cast<double>(sourceSize) * 100, item.Operation,
                     TZAProgressPhase::ppProcess, cancel);
    if (!cancel)
      DoOnOverallProgress(totalBytes_ > 0 ? (static_cast<double>(doneBytes_) + done) / static_cast<double>(totalBytes_) * 100
                                          : 50,
                          item.Operation, TZAProgressPhase::ppProcess, cancel);
    // The local flag ends with this function; the member is what the code below tests.
    if (cancel) cancelled_ = true;
    return !cancel;
  };
  if (inChunks) {
    // The chunks go to the threads as far as the window allows, and their
    // pieces come back, are encrypted and written in order. Leaving early
    // (a cancel, a failed write, a failed read) stops and joins the threads.
    TChunkDeflater pieces(item.CompressionMode,
                          TChunkDeflater::ThreadsFor(DeflateThreads, (sourceSize + chunk - 1) / chunk));
    std::vector<uint8_t> previous;  // the input's last bytes, for a source not in memory
    uint32_t combined = 0;
    while (true) {
      // carryOn is tested last, so a progress event is sent only when a chunk is really about to
      // be prepared.
      while (read < sourceSize && pieces.InFlight() < pieces.Window() && carryOn()) {
        const int64_t n = std::min(chunk, sourceSize - read);
        TDeflateChunk& piece = pieces.Prepare();
        piece.size = static_cast<size_t>(n);
        piece.last = read + n == sourceSize;
        if (inPlace) {
          piece.data = inPlace + read;
          // The input just before a chunk serves as its dictionary, so that matches can reach back
          // across the border. The first chunk has none.
          piece.dictionarySize = static_cast<size_t>(std::min<int64_t>(read, kDeflateDictionary));
          // Moves the source on as a read would have done.
          source.Seek(n, SeekOrigin::Current);
        } else {
          const size_t dictionary = previous.size();
          // Dictionary and chunk lie one behind the other in a buffer of the piece's own, the same
          // layout as in a memory source.
          piece.own.resize(dictionary + static_cast<size_t>(n));
          std::copy(previous.begin(), previous.end(), piece.own.begin());
          if (source.Read(piece.own.data() + dictionary, n) != n) throw EZAException(34, Name, {sourceSize, read});
          const size_t kept = std::min<size_t>(static_cast<size_t>(n), kDeflateDictionary);
          // Taken before Submit, after which the piece belongs to a thread.
          previous.assign(piece.own.end() - static_cast<ptrdiff_t>(kept), piece.own.end());
          piece.data = piece.own.data() + dictionary;
          piece.dictionarySize = dictionary;
        }
        pieces.Submit();
        read += n;
      }
      // Nothing in flight after the filling loop means that the whole source was read and its
      // pieces were written.
      if (cancelled_ || pieces.InFlight() == 0) break;
      TDeflateChunk& piece = pieces.WaitFront();
      emit(piece.out.data(), static_cast<int64_t>(piece.out.size()));
      // Joins the pieces' CRC-32 values without reading the data again. This needs the length of
      // the later piece and the order of the source; 0 is the CRC-32 of no data.
      combined = static_cast<uint32_t>(crc32_combine(combined, piece.crc, static_cast<z_off_t>(piece.size)));
      pieces.PopFront();
    }
    // A classic entry has its CRC-32 from the first pass. The combined value is finished and is
    // put back into the running form.
    if (!classic) crc = combined ^ 0xFFFFFFFF;
  }
  if (preDeflated) {
    // The deflate stream as it is, a chunk at a time; the progress counts
    // the content.
    const int64_t stored = std::max<int64_t>(source.Size() - item.SourcePosition, 0);
    int64_t copied = 0;
    while (copied < stored) {
      // With 25 of 100 stored bytes copied and a content of 1000, the progress stands at 250.
      read = static_cast<int64_t>(static_cast<double>(copied) / static_cast<double>(stored) * static_cast<double>(sourceSize));
      if (!carryOn()) break;
      const int64_t n = std::min(chunk, stored - copied);
      if (source.Read(readBuffer_.data(), n) != n) throw EZAException(34, Name, {stored, copied});
      emit(readBuffer_.data(), n);
      copied += n;
    }
    // Set exactly, since the calculation above is rounded and the size check at the end compares
    // with sourceSize.
    read = copied == stored ? sourceSize : read;
  }
  while (!inChunks && !preDeflated && read < sourceSize) {
    if (!carryOn()) break;
    const int64_t n = std::min(chunk, sourceSize - read);
    uint8_t* data;
    if (inPlace) {
      // zlib's next_in may not be const, but deflate does not write there; inPlace is set only
      // when deflating.
      data = const_cast<uint8_t*>(inPlace + read);
      source.Seek(n, SeekOrigin::Current);
    } else {
      // A short read just ends the loop; the comparison of `read` with sourceSize below raises the
      // error.
      if (source.Read(readBuffer_.data(), n) != n) break;
      data = readBuffer_.data();
    }
    // Must come before emit, which for a stored entry encrypts this very buffer.
    if (!classic) crc = Crc32Update(crc, data, static_cast<size_t>(n));
    const bool last = read + n == sourceSize;
    if (deflating) {
      // A sync flush after every chunk but the last, which finishes.
      z_stream& z = deflater.Stream();
      z.next_in = data;
      z.avail_in = static_cast<uInt>(n);
      while (true) {
        z.next_out = outBuffer_.data();
        z.avail_out = static_cast<uInt>(outSize);
        const int result = ::deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (result == Z_STREAM_ERROR) throw ECompressionError();
        emit(outBuffer_.data(), outSize - static_cast<int64_t>(z.avail_out));
        // The last chunk runs until the stream is finished. For the others, space left in the
        // output shows that the flush is complete; a full buffer may mean more is waiting.
        if (last ? result == Z_STREAM_END : z.avail_out != 0) break;
      }
    } else {
      emit(data, n);
    }
    read += n;
  }
  doneBytes_ += sourceSize;
  deflater.End(cancelled_);
  if (cancelled_) return false;
  if (aes) {
    // The code can be finished only after the last chunk went through EncryptChunk, and it stands
    // right behind the data.
    std::vector<uint8_t> mac = aes->FinishMac();
    if (!WriteWithRetry(stream, mac.data(), static_cast<int64_t>(mac.size()))) Raise(46);
    compressed += static_cast<int64_t>(mac.size());
  }
  if (read != sourceSize) throw EZAException(34, Name, {sourceSize, read});

  item.Crc32 = crc ^ 0xFFFFFFFF;
  if (compressed >= kAllOnes32 || Zip64Mode == TZip64Mode::zmAlways) {
    item.CompressedSize = kAllOnes32;
    item.CompressedSize64 = compressed;
    item.HasZip64 = true;
  } else {
    item.CompressedSize = static_cast<uint32_t>(compressed);
  }
  if (read >= kAllOnes32 || Zip64Mode == TZip64Mode::zmAlways) {
    item.UncompressedSize = kAllOnes32;
    item.UncompressedSize64 = read;
    item.HasZip64 = true;
  } else {
    item.UncompressedSize = static_cast<uint32_t>(read);
  }
  // The compressed size is known only now. A stored entry of 4294967290 bytes passes the check in
  // WriteEntry, but the 12 bytes of a classic header bring it to 4294967302.
  if (Zip64Mode == TZip64Mode::zmDisabled && item.HasZip64) Raise(41, item.SourceName);
  return true;
}

}  // namespace qym::zip
