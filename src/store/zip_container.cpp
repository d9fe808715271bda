#include "store/zip_container.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <utility>
#include <vector>

#include "base/base_errors.h"
#include "base/job_thread.h"
#include "base/load_timeline.h"
#include "base/text_feed.h"
#include "services/scramble.h"
#include "store/phrase_archive_port.h"
#include "store/phrase_file.h"
#include "store/store_environment.h"
#include "store/store_errors.h"
#include "store/stored_limits.h"
#include "zip/chunk_deflater.h"
#include "zip/write_room.h"
#include "zip/za_exception.h"
#include "zip/zip_archive.h"

#ifndef QYM_PROGRAM_VERSION
#define QYM_PROGRAM_VERSION "0.0.0"
#endif

namespace qym {
namespace {

using zip::TZipArchive;

// The compression mode of the archives: the fastest.
constexpr int kKeyedArchiveMode = 1;

const std::string& ArchiveKey() {
  static const std::string key(kScrambleKey);
  return key;
}

// A stream that writes into a string, so that an entry is inflated right
// into the document's own buffer; it takes no more than `limit` bytes (a
// write past it fails, which ends the extraction).
class TStringStream final : public TStream {
 public:
  TStringStream(std::string& text, size_t limit) : text_(text), limit_(limit) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(text_.size()) - position_));
    if (n > 0) std::memcpy(buffer, text_.data() + position_, size_t(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    if (uint64_t(position_ + count) > limit_) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    if (position_ == int64_t(text_.size())) {
      text_.append(bytes, size_t(count));
    } else {
      if (position_ + count > int64_t(text_.size())) text_.resize(size_t(position_ + count));
      std::memcpy(text_.data() + position_, bytes, size_t(count));
    }
    position_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    return MovePosition(position_, int64_t(text_.size()), offset, origin);
  }
  int64_t Size() override { return int64_t(text_.size()); }
  void SetSize(int64_t size) override {
    if (uint64_t(size) > limit_) throw EStreamError("An entry is larger than it may be.");
    text_.resize(size_t(size));
    position_ = std::min(position_, size);
  }

 private:
  std::string& text_;
  size_t limit_;
  int64_t position_ = 0;
};

// An entry whose content is larger than the program holds.
class EEntryTooLarge : public EPhraseFileDamaged {
 public:
  EEntryTooLarge(std::u16string_view name, uint64_t size)
      : EPhraseFileDamaged("\"" + WideStringToUTF8(name) + "\" is larger than " +
                           std::to_string(kMaxHeldBytes >> 20) + " MB (" + std::to_string(size) + " bytes)") {}
};

// The room for an entry's content, made once: the size the archive
// declares, within what deflate can give from the stored bytes (of which
// the archive has `storedSize` in all, whatever its directory says); 0
// when there is no such entry. An entry that declares more than the
// program holds is refused before anything is made.
size_t EntryRoom(TZipArchive& zip, std::u16string_view name, size_t storedSize) {
  for (int32_t i = 0; i < zip.FileCount(); ++i) {
    const zip::TDirItem& item = zip.Entry(i);
    if (item.Name != name) continue;
    const uint64_t declared = uint64_t(std::max<int64_t>(zip::EffectiveUncompressedSize(item), 0));
    if (declared > kMaxHeldBytes) throw EEntryTooLarge(name, declared);
    const uint64_t packed = std::min<uint64_t>(uint64_t(zip::EffectiveCompressedSize(item)), storedSize);
    return size_t(std::min<uint64_t>(declared, packed * 1032 + 1024));
  }
  return 0;
}

// Extracts an entry into `text`, never more than it declares; `budget`
// (what the items may still take from this archive) goes down by what it
// takes.
void ExtractEntry(TZipArchive& zip, size_t storedSize, std::u16string_view entryName, std::string& text,
                  uint64_t& budget) {
  // Entries are stored with "/" between folders ("html_images\\" + name).
  std::u16string name(entryName);
  std::replace(name.begin(), name.end(), u'\\', u'/');
  text.clear();
  const size_t room = EntryRoom(zip, name, storedSize);
  if (room > budget) throw EEntryTooLarge(name, room);
  text.reserve(room);
  TStringStream target(text, room);
  zip.ExtractToStream(name, target);
  budget -= text.size();
}

// A stream that hands what the archive writes to a feed.
class TFeedStream final : public TStream, public zip::IWriteRoom {
 public:
  explicit TFeedStream(TTextFeed& feed) : feed_(feed) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    if (!feed_.Append(buffer, size_t(count))) return 0;
    size_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Beginning ? 0 : size_;
    return base + offset == size_ ? size_ : -1;  // it only ever grows at its end
  }
  int64_t Size() override { return size_; }
  void SetSize(int64_t size) override {
    if (size != size_) throw EStreamError("A feed cannot be resized.");
  }
  // The archive inflates straight into the feed's memory.
  std::span<uint8_t> WriteRoom() override {
    const std::span<char> room = feed_.Room();
    return {reinterpret_cast<uint8_t*>(room.data()), room.size()};
  }
  bool CommitRoom(int64_t count) override {
    if (size_ == 0) QYM_STAMP("x: first commit");
    if (count < 0 || !feed_.Commit(size_t(count))) return false;
    size_ += count;
    return true;
  }

 private:
  TTextFeed& feed_;
  int64_t size_ = 0;
};

// Archives stored in fewer bytes are decrypted and inflated where they are
// opened, not on a thread of their own.
constexpr size_t kExtractHereBytes = size_t(64) << 10;

// Why a document entry that fails its authentication code (or a wrong key)
// is refused.
constexpr char kDocumentFailsItsCode[] = "the document entry fails its authentication code";

// Reading: the stored bytes stay with the document while the items read
// their entries from the archive over them. The document is decrypted and
// inflated on a thread of its own while the items are already read from
// what has arrived. Its authentication code is checked either before
// anything is decrypted, so nothing of a damaged or foreign file is ever
// read, or (`checkAlong`, for a reader that undoes what it read) while it
// is decrypted, the feed then ending with the same error as the check
// first would have raised.
class TStoredArchive final : public IStoredDocument, public IPhraseArchive {
 public:
  TStoredArchive(std::string stored, bool checkAlong)
      : stored_(std::move(stored)), stream_(stored_.data(), stored_.size()), checkAlong_(checkAlong) {
    try {
      zip_.OpenArchiveStream(stream_, false);
      zip_.SetPassword(ArchiveKey());
    } catch (const std::exception& e) {
      throw EPhraseFileDamaged(e.what());
    }
    try {
      feed_ = std::make_unique<TTextFeed>(EntryRoom(zip_, kPhraseDocumentEntry, stored_.size()));
    } catch (const std::bad_alloc&) {
      throw EPhraseFileDamaged("the document is larger than the memory at hand");
    }
    // The items may take from the archive what it carries, and as much
    // again as the program holds of one thing.
    entryBudget_ = stored_.size() + kMaxHeldBytes;
    // A small archive (an automatic list, say) is made whole here: a thread
    // of its own would cost more than its document takes to make (under
    // Wine some 5-10 ms to make and start, against well under one for its
    // bytes).
    if (stored_.size() < kExtractHereBytes)
      Extract();
    else
      extraction_ = TJobThread([this] { Extract(); });
    QYM_STAMP("archive opened");
  }

  ~TStoredArchive() override {
    feed_->Cancel();
    if (extraction_.joinable()) extraction_.join();
    QYM_STAMP("extraction joined");
  }

  TTextFeed& Feed() override { return *feed_; }
  IPhraseArchive* Archive() override { return this; }
  bool CheckedAlong() const override { return checkAlong_; }

  bool ReadEntry(const std::u16string& name, std::string& bytes) override {
    try {
      // The document's thread has the first archive to itself.
      if (!entries_) {
        entries_ = std::make_unique<TEntrySource>(stored_);
        entries_->zip.OpenArchiveStream(entries_->stream, false);
        entries_->zip.SetPassword(ArchiveKey());
      }
      ExtractEntry(entries_->zip, stored_.size(), name, bytes, entryBudget_);
      return true;
    } catch (const std::exception&) {
      bytes.clear();
      return false;
    }
  }
  bool AddEntry(const std::u16string&, const std::string&) override { return false; }

 private:
  struct TEntrySource {
    explicit TEntrySource(const std::string& stored) : stream(stored.data(), stored.size()) {}
    TReadOnlyMemoryStream stream;
    TZipArchive zip;
  };

  void Extract() {
    QYM_STAMP("x: start");
    try {
      if (checkAlong_) {
        ExtractCheckingAlong();
      } else {
        // A wrong key and a missing entry fail alike; a damaged code fails
        // before any byte is read.
        if (!zip_.AuthenticateEntry(kPhraseDocumentEntry)) throw EPhraseFileDamaged(kDocumentFailsItsCode);
        QYM_STAMP("x: authenticated");
        TFeedStream target(*feed_);
        // Its code is not computed a second time: the bytes are in memory.
        zip_.ExtractAuthenticatedToStream(kPhraseDocumentEntry, target);
      }
      QYM_STAMP("x: finished");
      feed_->Finish();
    } catch (const EPhraseFileDamaged&) {
      feed_->Finish(std::current_exception());
    } catch (const std::exception& e) {
      feed_->Finish(std::make_exception_ptr(EPhraseFileDamaged(feed_->Cancelled() ? "the reading was abandoned" : e.what())));
    } catch (...) {
      feed_->Finish(std::make_exception_ptr(EPhraseFileDamaged("unknown error")));
    }
  }

  // The extraction computes the code over the bytes it decrypts and
  // fails at the end when it does not match. Whatever stops it, the
  // failure is the one the check first gives: a code that does not match
  // (or a wrong key) is reported as such, an archive the check cannot read
  // by the check's own error, and only an entry that passes has the
  // extraction's error.
  void ExtractCheckingAlong() {
    try {
      TFeedStream target(*feed_);
      zip_.ExtractToStream(kPhraseDocumentEntry, target);
    } catch (...) {
      if (feed_->Cancelled()) throw;
      TReadOnlyMemoryStream stream(stored_.data(), stored_.size());
      TZipArchive check;
      check.OpenArchiveStream(stream, false);
      check.SetPassword(ArchiveKey());
      if (!check.AuthenticateEntry(kPhraseDocumentEntry)) throw EPhraseFileDamaged(kDocumentFailsItsCode);
      throw;
    }
  }

  std::string stored_;
  TReadOnlyMemoryStream stream_;
  const bool checkAlong_;
  TZipArchive zip_;
  std::unique_ptr<TTextFeed> feed_;
  TJobThread extraction_;
  std::unique_ptr<TEntrySource> entries_;
  uint64_t entryBudget_ = 0;
};

// Writing: the items' entries are kept until the document is complete;
// then the archive is written in one commit, the document last.
class TArchiveTarget final : public IDocumentTarget, public IPhraseArchive {
 public:
  explicit TArchiveTarget(std::string comment) : comment_(std::move(comment)), ahead_(kKeyedArchiveMode) {}

  // The document is deflated while it is written.
  void Written(std::string_view soFar) override { ahead_.Grown(soFar); }

  IPhraseArchive* Archive() override { return this; }
  bool ReadEntry(const std::u16string& name, std::string& bytes) override {
    for (const auto& [entryName, entryBytes] : entries_)
      if (entryName == name) {
        bytes = entryBytes;
        return true;
      }
    return false;
  }
  bool AddEntry(const std::u16string& name, const std::string& bytes) override {
    for (auto& [entryName, entryBytes] : entries_)
      if (entryName == name) {
        entryBytes = bytes;
        return true;
      }
    entries_.emplace_back(name, bytes);
    return true;
  }

  void Finish(std::string_view document, TStream& target) override {
    std::vector<TKeyedEntry> entries;
    entries.reserve(entries_.size() + 1);
    uint64_t itemBytes = 0;
    for (const auto& [name, bytes] : entries_) {
      entries.push_back({name, bytes});
      itemBytes += bytes.size();
    }
    zip::TDeflateAhead* deflated = nullptr;
    if (ahead_.Started()) {
      ahead_.Finish(document);
      deflated = &ahead_;
    }
    entries.push_back({kPhraseDocumentEntry, document, deflated});
    const int64_t start = target.Position();
    WriteKeyedArchive(target, comment_, entries);
    // The reader lets the items take what the archive carries and as much
    // again as it holds of one thing: pictures that pack very small
    // cannot all come back.
    const uint64_t stored = uint64_t(std::max<int64_t>(target.Position() - start, 0));
    if (itemBytes > stored + kMaxHeldBytes)
      throw ETooLargeToStore("Its pictures and documents would take " + MegabytesText(itemBytes) +
                             " unpacked, a phrase file of " + MegabytesText(stored) + " holds at most " +
                             MegabytesText(stored + kMaxHeldBytes) + ".");
  }

 private:
  std::string comment_;
  std::vector<std::pair<std::u16string, std::string>> entries_;
  zip::TDeflateAhead ahead_;
};

}  // namespace

void WriteKeyedArchive(TStream& target, const std::string& comment, const std::vector<TKeyedEntry>& entries) {
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.SetComment(comment);
  zip.SetPassword(ArchiveKey());
  zip.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
  zip.SetCompressionMode(kKeyedArchiveMode);
  zip.BeginUpdate();
  // Every entry is dated with the save, as other tools show it.
  const TDateTime saved = Now();
  // Read at the commit, so they stay until it is done.
  std::deque<TReadOnlyMemoryStream> sources;
  for (const TKeyedEntry& entry : entries) {
    if (entry.deflated) {
      const std::vector<uint8_t>& deflated = entry.deflated->Deflated();
      sources.emplace_back(deflated.data(), deflated.size());
      zip.AddDeflatedStream(entry.name, sources.back(), entry.deflated->Size(), entry.deflated->Crc(), 0x20, saved);
      continue;
    }
    sources.emplace_back(entry.bytes.data(), entry.bytes.size());
    zip.AddFromStream(entry.name, sources.back(), false, 0, 0, 0x20, saved);
  }
  zip.EndUpdate();
  zip.CloseArchive();
}

namespace {

// Runs `read` over the archive of `stored` once its entry `name` passed its
// check under the fixed key; every failure is `EPhraseFileDamaged`.
template <class Read>
auto WithKeyedEntry(std::string_view stored, std::u16string_view name, Read read) {
  try {
    TReadOnlyMemoryStream stream(stored.data(), stored.size());
    TZipArchive zip;
    // The key is fixed: the archive never asks for another one.
    zip.OnPassword = [](zip::TZABaseArchiver&, const std::u16string&, std::string&, bool& skipFile) { skipFile = true; };
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword(ArchiveKey());
    // A wrong key and a damaged entry fail alike, before anything is read.
    if (!zip.AuthenticateEntry(name)) throw EPhraseFileDamaged("\"" + WideStringToUTF8(name) + "\" fails its authentication code");
    auto result = read(zip);
    zip.CloseArchive();
    return result;
  } catch (const EPhraseFileDamaged&) {
    throw;
  } catch (const std::exception& e) {
    throw EPhraseFileDamaged(e.what());
  }
}

}  // namespace

std::string ReadKeyedEntry(std::string_view stored, std::u16string_view name) {
  return WithKeyedEntry(stored, name, [&](TZipArchive& zip) {
    std::string bytes;
    uint64_t budget = kMaxHeldBytes;
    ExtractEntry(zip, stored.size(), name, bytes, budget);
    return bytes;
  });
}

std::string KeyedArchiveComment(std::string_view stored, std::u16string_view name) {
  return WithKeyedEntry(stored, name, [](TZipArchive& zip) { return zip.Comment(); });
}

std::string UncheckedArchiveComment(TStream& stream) {
  try {
    TZipArchive zip;
    zip.OnPassword = [](zip::TZABaseArchiver&, const std::u16string&, std::string&, bool& skipFile) { skipFile = true; };
    zip.OpenArchiveStream(stream, false);
    std::string comment = zip.Comment();
    zip.CloseArchive();
    return comment;
  } catch (const std::exception& e) {
    throw EPhraseFileDamaged(e.what());
  }
}

std::string PhraseArchiveComment(const TCustomQymFolder& file, std::u16string_view programVersion) {
  auto flag = [](bool value) { return value ? "-1" : "0"; };
  std::string comment = "7.0.6\r\n";
  comment += WideStringToUTF8(programVersion);
  for (bool value : {file.OnlyImport(), file.Silent(), file.Optimize(), file.DoMerge()}) {
    comment += "\r\n";
    comment += flag(value);
  }
  return comment;
}

std::u16string PhraseProgramVersion() {
  const std::u16string& version = StoreEnvironment().ProgramVersion;
  return version.empty() ? Widen(QYM_PROGRAM_VERSION) : version;
}

std::unique_ptr<IStoredDocument> TZipPhraseContainer::Open(std::string stored) {
  return std::make_unique<TStoredArchive>(std::move(stored), false);
}

std::unique_ptr<IStoredDocument> TZipPhraseContainer::OpenCheckingAlong(std::string stored) {
  return std::make_unique<TStoredArchive>(std::move(stored), true);
}

std::unique_ptr<IDocumentTarget> TZipPhraseContainer::Create(const TCustomQymFile& file) {
  return std::make_unique<TArchiveTarget>(PhraseArchiveComment(file, PhraseProgramVersion()));
}

std::unique_ptr<IDocumentTarget> CreateKeyedTarget(std::string comment) {
  return std::make_unique<TArchiveTarget>(std::move(comment));
}

IPhraseContainer& ZipPhraseContainer() {
  static TZipPhraseContainer container;
  return container;
}

}  // namespace qym
