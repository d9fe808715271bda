// Extracting entries: decryption, inflation in bounded windows, the checks
// of size, CRC-32 and authentication code, and the password test.
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "base/base_errors.h"
#include "zip/aes_crypto_transform.h"
#include "zip/base_archiver.h"
#include "zip/classic_cipher.h"
#include "zip/crc32.h"
#include "zip/crypto_bytes.h"
#include "zip/dir_manager.h"
#include "zip/null_stream.h"
#include "zip/write_room.h"
#include "zip/za_exception.h"

namespace qym::zip {
namespace {

// Extracts single entries to a stream or a string and can test a password or an authentication
// code separately. The public calls turn a name into an index; ExtractEntry then finds the data,
// has InflateEntry decrypt and inflate them into the target, and compares the size and the CRC-32
// or authentication code. Output reaches the target before those last checks, so an entry that
// fails may have left data there. A successful AuthenticateEntry keeps its transform for a
// following ExtractAuthenticatedToStream. The password, the cancel and skip flags, the inflater
// and the buffers are members shared by these calls.
bool IsAesKind(uint8_t kind) { return kind >= 2 && kind <= 4; }

// Marked as AES (method 99) without the encryption flag: its data are
// neither plain nor can they be decrypted.
bool AesWithoutFlag(const TDirItem& item) { return item.Method == kAesMethod && !(item.Flags & kFlagEncrypted); }

// Restores an option when the call ends, however it ends.
struct RestoreRecurse {
  TZAOptions& options;
  bool value;
  ~RestoreRecurse() { options.Recurse = value; }
};

}  // namespace

bool TZABaseArchiver::FindItemByName(std::u16string_view name, int32_t& index) {
  // An entry without a name is kept, but no name finds it.
  if (name.empty()) return false;
  if (dirManager_->Items.FindByName(name, index)) return true;
  TZAArchiveItem rec;
  // Runs only if no entry has exactly this name. The index then comes from the search record.
  if (!FindFirst(name, rec, u"", kSearchAttributes)) return false;
  index = rec.Search.Index;
  return true;
}

// The result of ExtractEntry is not passed on: a cancel returns normally, and so does a damaged
// entry when ExtractCorruptedFiles is set. An unknown name raises an error.
void TZABaseArchiver::ExtractToStream(std::u16string_view fileName, TStream& stream) {
  RequireOpen();
  RequireNoUpdate();
  reportProgress_ = true;
  RestoreRecurse restore{Options, Options.Recurse};
  Options.Recurse = false;
  cancelled_ = false;
  bool cancel = false;
  DoOnOverallProgress(0, TZAProcessOperation::poExtract, TZAProgressPhase::ppStart, cancel);
  int32_t index = -1;
  if (!FindItemByName(fileName, index)) Raise(15, fileName);
  // InflateEntry computes the overall progress from these two; with one entry it equals the
  // entry's own.
  totalCount_ = 1;
  processedCount_ = 0;
  const std::u16string sourceName = dirManager_->Items.ItemAt(index).SourceName;
  DoOnFileProgress(sourceName, 0, TZAProcessOperation::poExtract, TZAProgressPhase::ppStart, cancel);
  ExtractEntry(index, stream);
  DoOnFileProgress(sourceName, 100, TZAProcessOperation::poExtract, TZAProgressPhase::ppEnd, cancel);
  DoOnOverallProgress(0, TZAProcessOperation::poExtract, TZAProgressPhase::ppEnd, cancel);
}

// The earlier authentication counts only if the entry and the password are still the same;
// otherwise this is an ordinary extraction. The flag is cleared on both ways out, so it does not
// reach later calls.
void TZABaseArchiver::ExtractAuthenticatedToStream(std::u16string_view fileName, TStream& stream) {
  trustAuthenticated_ = true;
  try {
    ExtractToStream(fileName, stream);
  } catch (...) {
    trustAuthenticated_ = false;
    throw;
  }
  trustAuthenticated_ = false;
}

void TZABaseArchiver::ExtractToString(std::u16string_view fileName, std::string& text) {
  RequireOpen();
  RequireNoUpdate();
  reportProgress_ = false;
  RestoreRecurse restore{Options, Options.Recurse};
  Options.Recurse = false;
  cancelled_ = false;
  int32_t index = -1;
  if (!FindItemByName(fileName, index)) Raise(15, fileName);
  totalCount_ = 1;
  processedCount_ = 0;
  TMemoryStream target;
  ExtractEntry(index, target);
  // Assigned at the end, so an exception during the extraction leaves the caller's text unchanged.
  text.assign(target.View());
}

std::string TZABaseArchiver::ExtractToString(std::u16string_view fileName) {
  std::string text;
  ExtractToString(fileName, text);
  return text;
}

// Reads the name and extra lengths from the local header itself, because they may differ from
// those in the central directory. With an offset of 1000, a 30-byte header, a name of 8 and extra
// fields of 20, the data start at 1058. The result is -1 if there is no readable local header at
// the offset.
int64_t TZABaseArchiver::EntryDataStart(const TDirItem& item, TStream& source) {
  const int64_t offset = EffectiveOffset(item);
  uint8_t bytes[kLocalHeaderSize];
  if (offset < 0 || source.Seek(offset, SeekOrigin::Beginning) != offset ||
      source.Read(bytes, kLocalHeaderSize) != static_cast<int64_t>(kLocalHeaderSize) ||
      LoadLE32(bytes) != kLocalHeaderSignature)
    return -1;
  TZALocalHeader header;
  header.Load(bytes);
  return offset + static_cast<int64_t>(kLocalHeaderSize) + header.NameLength + header.ExtraLength;
}

// Gives null for entries that are not AES, which callers take as "use another way" and not as an
// error.
std::unique_ptr<TAESCryptoTransform> TZABaseArchiver::AesDecryptor(const TDirItem& item) const {
  if (item.VersionNeeded >= kPrivateFormatVersion || !IsAesKind(item.EncryptionKind)) return nullptr;
  auto aes = std::make_unique<TAESCryptoTransform>(AesKeyBitsOfKind(item.EncryptionKind), 2, 0, *Salts);
  aes->SetDirection(TZACryptoDirection::Decrypt);
  // The keys come from the salt read at the data's start.
  aes->Password = password_;
  return aes;
}

int64_t TZABaseArchiver::EntryDataSize(const TDirItem& item, TStream& source, int64_t dataStart) const {
  const int64_t compressedSize = EffectiveCompressedSize(item);
  // A -1 from EntryDataStart is passed on, so callers need to test only this result.
  if (dataStart < 0 || compressedSize < 0) return -1;
  // Across volumes the data end where the volumes do.
  if (MultiVolume() && !dirManager_->OnCallerStream) return compressedSize;
  // Never past the central directory, nor past the stream.
  const int64_t limit = dataStart <= dirManager_->DirectoryOffset ? dirManager_->DirectoryOffset : source.Size();
  // Data that start at 1000 with the directory at 5000 can have at most 4000 bytes, even if the
  // entry declares 6000.
  return std::min(compressedSize, std::max<int64_t>(limit - dataStart, 0));
}

// True means the entry was written completely and passed its checks. A failed one raises an error,
// or gives false if ExtractCorruptedFiles is set; a cancel gives false.
bool TZABaseArchiver::ExtractEntry(int32_t index, TStream& target) {
  TZADirManager& dm = *dirManager_;
  if (index < 0 || index >= dm.Items.Count()) Raise(16);
  TDirItem& item = dm.Items.ItemAt(index);
  TStream& source = EntrySource(item);
  // Both must match the last successful AuthenticateEntry: its result says nothing about another
  // entry or password.
  const bool trusted = trustAuthenticated_ && index == authenticated_ && password_ == authenticatedPassword_;
  std::unique_ptr<TAESCryptoTransform> aes =
      trusted && authenticatedAes_ ? std::move(authenticatedAes_) : AesDecryptor(item);
  // Also reached with a fresh decryptor, as the kept one is moved out by its first use.
  if (aes && trusted) aes->Authenticated = true;

  // InflateEntry sets these two flags but does not clear them, so what an earlier entry left has
  // to go.
  skipEntry_ = false;
  cancelled_ = false;
  bool failed = false;
  uint32_t crc = 0;
  int64_t produced = 0;
  const int64_t dataStart = EntryDataStart(item, source);
  const int64_t compressedSize = EntryDataSize(item, source, dataStart);
  if (compressedSize < 0 || AesWithoutFlag(item)) {
    failed = true;
  } else {
    // ActualMethod is used because Method is 99 for an AES entry, whatever its compression.
    switch (item.ActualMethod) {
      case 0:
      case 8:
        failed = !InflateEntry(item, source, dataStart, compressedSize, aes.get(), target, crc, produced);
        break;
      case 9:
        Raise(55);
      default:
        failed = true;
        break;
    }
  }
  // A withheld password gives no data: that is an error, not an empty
  // entry.
  if (skipEntry_) Raise(8);
  // Too much output is refused while inflating; this comparison finds data that ended too early.
  if (!failed && !cancelled_ && produced != EffectiveUncompressedSize(item)) failed = true;
  if (!failed && !cancelled_ && item.VersionNeeded < kPrivateFormatVersion) {
    if (aes) {
      // The compressed size includes the code, which is its last part: data at 1058 with 528 bytes
      // and a code of 10 put it at 1576.
      const int64_t macAt = dataStart + compressedSize - static_cast<int64_t>(aes->MacSize());
      try {
        // The code follows the data; across volumes the reading stands
        // right before it.
        if (&source == currentStream_) source.SetPosition(macAt);
        aes->LoadMac(source, 0);
        failed = aes->MacMismatch(item.Crc32, crc);
      } catch (const qym::Error&) {
        // A code that cannot be read counts as a damaged entry, so ExtractCorruptedFiles decides
        // about it too.
        failed = true;
      }
    } else if (crc != item.Crc32) {
      failed = true;
    }
  }
  // A cancel is the user's wish and raises nothing.
  if (failed && !cancelled_ && !ExtractCorruptedFiles) Raise(8);
  return !failed && !cancelled_;
}

// Checks the authentication code without decrypting or writing any content. An entry without
// encryption, or without an AES decryptor, has no such code and gives true; a wrong password,
// damaged data or a read error gives false.
bool TZABaseArchiver::AuthenticateEntry(std::u16string_view fileName) {
  RequireOpen();
  RequireNoUpdate();
  int32_t index = -1;
  if (!FindItemByName(fileName, index)) Raise(15, fileName);
  const TDirItem& item = dirManager_->Items.ItemAt(index);
  if (AesWithoutFlag(item)) return false;
  std::unique_ptr<TAESCryptoTransform> decryptor = AesDecryptor(item);
  if (!(item.Flags & kFlagEncrypted) || !decryptor) return true;
  TAESCryptoTransform& aes = *decryptor;
  TStream& source = EntrySource(item);
  const int64_t dataStart = EntryDataStart(item, source);
  const int64_t compressedSize = EntryDataSize(item, source, dataStart);
  const int64_t prefix = static_cast<int64_t>(aes.PrefixSize() + aes.MacSize());
  // The data must hold at least what stands before the content and the code behind it; otherwise
  // the size below would be negative.
  if (compressedSize < prefix) return false;
  try {
    source.SetPosition(dataStart);
    // The salt has to be loaded before the password can be verified, since the keys depend on it.
    aes.LoadPrefix(source, 0);
    if (!aes.VerifyPassword(password_)) return false;
    const int64_t size = compressedSize - prefix;
    // Every byte of the buffer is read into before it is looked at.
    const int64_t chunk = std::min<int64_t>(std::max<int64_t>(size, 1), kInflateChunk);
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunk));
    for (int64_t done = 0; done < size;) {
      const int64_t n = std::min<int64_t>(chunk, size - done);
      source.ReadBuffer(buffer.get(), n);
      // The code is computed over the encrypted bytes, so they go in as they were read.
      HmacUpdate(aes.MacContext, buffer.get(), static_cast<size_t>(n));
      done += n;
    }
    // The loop has read exactly the content, so the source now stands at the code.
    aes.LoadMac(source, 0);
    // No content was decrypted and there is no computed CRC-32. Passing the same value twice
    // leaves the code itself to decide.
    if (aes.MacMismatch(item.Crc32, item.Crc32)) return false;
    // Index, password and transform belong together and are stored only after success;
    // ExtractEntry compares the first two before it uses the third.
    authenticated_ = index;
    authenticatedPassword_ = password_;
    authenticatedAes_ = std::move(decryptor);
    return true;
  } catch (const qym::Error&) {
    return false;
  }
}

// Reads from the source's current position. On a match the source stands at the first content byte
// and `keys` have advanced past the header, ready for the content.
bool TZABaseArchiver::ClassicHeaderMatches(TStream& source, const TDirItem& item, const std::string& password,
                                           TClassicKeys& keys) {
  uint8_t header[kClassicHeaderSize];
  if (source.Read(header, kClassicHeaderSize) != static_cast<int64_t>(kClassicHeaderSize)) return false;
  ClassicDecryptHeader(password, keys, header);
  // With a data descriptor the CRC-32 was not known when the header was written, and the high byte
  // of the time takes its place. A CRC-32 of 0x12345678 gives 0x12, a time of 0x6A3F gives 0x6A.
  const uint8_t check =
      (item.Flags & kFlagDataDescriptor) ? static_cast<uint8_t>(item.Time >> 8) : static_cast<uint8_t>(item.Crc32 >> 24);
  // One byte is compared, so about one wrong password in 256 matches by chance.
  // IsFilePasswordValid therefore goes on to a test extraction.
  return header[kClassicHeaderSize - 1] == check;
}

// Returns false for damaged data, an unknown encryption or a cancel. A password the user withheld
// gives true with skipEntry_ set, which the caller must test. `crc` and `produced` are left for
// ExtractEntry to compare.
bool TZABaseArchiver::InflateEntry(TDirItem& item, TStream& source, int64_t dataStart, int64_t compressedSize,
                                   TZACryptoTransform* aes, TStream& target, uint32_t& crc, int64_t& produced) {
  TClassicKeys keys{};
  const bool classic = (item.Flags & kFlagEncrypted) && item.EncryptionKind == 1;
  int64_t size = compressedSize;
  if (item.Flags & kFlagEncrypted) {
    if (!classic && !aes) return false;  // an encryption this component does not know
    const int64_t prefix =
        classic ? static_cast<int64_t>(kClassicHeaderSize) : static_cast<int64_t>(aes->PrefixSize() + aes->MacSize());
    // Data shorter than their encryption prefix are damaged.
    if (size < prefix) return false;
    // From here on `size` is the content alone, without encryption header, prefix or code.
    size -= prefix;
    while (true) {
      // Each attempt starts again at the data's beginning, because the previous one has read the
      // header or the salt.
      source.SetPosition(dataStart);
      bool passed = false;
      if (classic) {
        passed = ClassicHeaderMatches(source, item, password_, keys);
      } else {
        aes->LoadPrefix(source, 0);
        passed = aes->VerifyPassword(password_);
      }
      if (passed) break;
      // During a password test the first answer stands.
      if (passwordGiven_) return false;
      std::string newPassword = password_;
      bool skip = false;
      DoOnPassword(item.Name, newPassword, skip);
      if (skip) {
        skipEntry_ = true;
        return true;
      }
      // Kept in the component, so the following entries are tried with this password first.
      password_ = newPassword;
      if (aes) aes->UsePassword(newPassword);
    }
  } else {
    source.SetPosition(dataStart);
  }

  const bool inflating = item.ActualMethod == 8;
  if (inflating) {
    // The inflater is set up once and reset for each further entry. Window bits of -15 mean raw
    // deflate data, as the writing side produces them.
    if (!inflaterReady_) {
      inflater_ = z_stream{};
      if (inflateInit2(&inflater_, -15) != Z_OK) throw EDecompressionError();
      inflaterReady_ = true;
    } else if (inflateReset(&inflater_) != Z_OK) {
      throw EDecompressionError();
    }
  }
  const int64_t expected = EffectiveUncompressedSize(item);
  const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(kInflateChunk, size));
  if (static_cast<int64_t>(readBuffer_.size()) < chunk) readBuffer_.Grow(static_cast<size_t>(chunk));

  crc = 0xFFFFFFFF;
  produced = 0;
  // Data with an authentication code are checked by it alone: their CRC-32
  // is not computed.
  const bool needCrc = !aes || classic || aes->MacSize() == 0;
  // Output goes to the target as it comes, and nothing past the declared
  // size is produced.
  auto deliver = [&](const uint8_t* data, int64_t count) {
    if (count <= 0) return true;
    // Compared as a difference, so a huge count cannot overflow the sum. A piece that is too long
    // is refused whole.
    if (count > expected - produced) return false;
    if (needCrc) crc = Crc32Update(crc, data, static_cast<size_t>(count));
    if (!WriteWithRetry(target, data, count)) Raise(46);
    produced += count;
    return true;
  };

  // Null for a target that does not offer its own memory; such a target is served from outBuffer_.
  IWriteRoom* const roomy = dynamic_cast<IWriteRoom*>(&target);
  // A target that offers memory of its own is read while it fills: its
  // first bytes come after a small piece was decrypted and inflated, and
  // the pieces grow to the full chunk and window as the output does.
  constexpr int64_t kFirstPiece = 65536, kFirstWindow = 16384;
  int64_t consumed = 0;
  bool ended = false;
  bool cancel = false;
  while (consumed < size) {
    if (reportProgress_) {
      const double part = static_cast<double>(consumed) / static_cast<double>(size);
      DoOnFileProgress(item.Name, part * 100, TZAProcessOperation::poExtract, TZAProgressPhase::ppProcess, cancel);
      if (!cancel)
        DoOnOverallProgress((part + processedCount_) / std::max(totalCount_, 1) * 100, TZAProcessOperation::poExtract,
                            TZAProgressPhase::ppProcess, cancel);
      if (cancel) {
        cancelled_ = true;
        return false;
      }
    }
    // With room in the target the pieces are 65536, 65536, 131072, 262144 and so on, each as long
    // as all before it, up to the full chunk.
    const int64_t n = std::min(roomy ? std::min(chunk, std::max(kFirstPiece, consumed)) : chunk, size - consumed);
    uint8_t* data = readBuffer_.data();
    if (source.Read(data, n) != n) return false;
    consumed += n;
    if (classic) ClassicDecryptBuffer(data, static_cast<size_t>(n), keys);
    if (aes) aes->DecryptChunk(data, data, static_cast<size_t>(n));
    // After the end of the deflate data the rest only goes through the
    // authentication code.
    if (ended) continue;
    if (!inflating) {
      if (!deliver(data, n)) return false;
      continue;
    }
    inflater_.next_in = data;
    inflater_.avail_in = static_cast<uInt>(n);
    while (true) {
      // A target that offers memory of its own gets its bytes made there,
      // a window at a time, never past the declared size; the last bytes
      // before that size, and any past it, take the buffer, where
      // `deliver` refuses what is too much.
      const std::span<uint8_t> room = roomy ? roomy->WriteRoom() : std::span<uint8_t>();
      // With enough room and content left, the windows are 16384, 16384, 32768 and so on, up to
      // kInflateWindow. At the declared size this becomes 0, and inflate can still reach the
      // stream's end through the buffer.
      const int64_t direct = std::min<int64_t>({static_cast<int64_t>(room.size()), expected - produced,
                                                int64_t{kInflateWindow}, std::max(kFirstWindow, produced)});
      if (direct > 0) {
        inflater_.next_out = room.data();
        inflater_.avail_out = static_cast<uInt>(direct);
      } else {
        // Made when first needed: a target with room never needs it.
        if (outBuffer_.size() < static_cast<size_t>(kInflateWindow)) outBuffer_.Grow(kInflateWindow);
        inflater_.next_out = outBuffer_.data();
        inflater_.avail_out = kInflateWindow;
      }
      const int result = inflate(&inflater_, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that inflate could not go on without more input, so it is not a
      // failure here.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
      if (direct > 0) {
        const int64_t made = direct - static_cast<int64_t>(inflater_.avail_out);
        // Read before CommitRoom hands the bytes over; the next turn asks for new room.
        if (needCrc) crc = Crc32Update(crc, room.data(), static_cast<size_t>(made));
        if (!roomy->CommitRoom(made)) Raise(46);
        produced += made;
      } else if (!deliver(outBuffer_.data(), kInflateWindow - static_cast<int64_t>(inflater_.avail_out))) {
        return false;
      }
      if (result == Z_STREAM_END) {
        ended = true;
        break;
      }
      // Input used up with output space left means that inflate holds nothing back. If the output
      // was filled, there may be more, so the loop runs again even without input.
      if (result == Z_BUF_ERROR || (inflater_.avail_in == 0 && inflater_.avail_out != 0)) break;
    }
  }
  crc ^= 0xFFFFFFFF;
  return true;
}

// The content goes to a null stream, but decryption, size and CRC-32 or code are checked as in a
// real extraction.
bool TZABaseArchiver::TestEntry(int32_t index) {
  TNullStream discard;
  return ExtractEntry(index, discard);
}

// Tries the cheap check at the start of the data first and extracts the entry only if that passes.
// An entry without encryption accepts any password; one with an unsupported method or encryption
// accepts none.
bool TZABaseArchiver::IsFilePasswordValid(std::u16string_view fileName, const std::string& password) {
  RequireOpen();
  TZAArchiveItem rec;
  if (!FindFirst(fileName, rec, u"", kSearchAttributes)) Raise(42, fileName);
  const int32_t index = rec.Search.Index;
  const TDirItem& item = dirManager_->Items.ItemAt(index);
  if (AesWithoutFlag(item)) return false;
  if (!(item.Flags & kFlagEncrypted)) return true;
  TStream& source = EntrySource(item);
  const int64_t dataStart = EntryDataStart(item, source);
  if (dataStart < 0 || (item.ActualMethod != 0 && item.ActualMethod != 8)) return false;
  const int64_t compressedSize = EffectiveCompressedSize(item);

  bool passed = false;
  if (item.VersionNeeded < kPrivateFormatVersion && IsAesKind(item.EncryptionKind)) {
    TAESCryptoTransform aes(AesKeyBitsOfKind(item.EncryptionKind), 2, 0, *Salts);
    aes.SetDirection(TZACryptoDirection::Decrypt);
    aes.Password = password;
    if (compressedSize < static_cast<int64_t>(aes.PrefixSize() + aes.MacSize())) return false;
    try {
      source.SetPosition(dataStart);
      aes.LoadPrefix(source, 0);
      passed = aes.VerifyPassword(password);
    } catch (const qym::Error&) {
      return false;
    }
  } else if (item.EncryptionKind == 1) {
    if (compressedSize < static_cast<int64_t>(kClassicHeaderSize)) return false;
    TClassicKeys keys{};
    source.SetPosition(dataStart);
    // In a multi-volume archive the header is not compared here, and the test extraction decides
    // alone.
    passed = MultiVolume() || ClassicHeaderMatches(source, item, password, keys);
  } else {
    return false;
  }
  if (!passed) return false;
  // A folder has no content to extract, so the check above is the answer.
  if (item.ExternalAttributes & kFolderAttribute) return true;

  // The verifier passed: a test extraction with the password decides.
  const std::string previous = password_;
  const bool report = reportProgress_;
  // Keeps InflateEntry from asking the user for another password, which would make a wrong one
  // look valid.
  passwordGiven_ = true;
  reportProgress_ = false;
  SetPassword(password);
  bool valid = false;
  try {
    valid = TestEntry(index);
  } catch (...) {
    // Any exception, such as the error for a damaged entry, counts as a wrong password and does
    // not leave this function.
    valid = false;
  }
  passwordGiven_ = false;
  reportProgress_ = report;
  // Reached after success and failure alike, since the catch above takes every exception; the
  // component's own password is back afterwards.
  SetPassword(previous);
  return valid;
}

}  // namespace qym::zip
