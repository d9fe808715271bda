#include "store/zip_container.h"

#include <deque>
#include <utility>
#include <vector>

#include "services/scramble.h"
#include "store/phrase_archive.h"
#include "store/phrase_file.h"
#include "store/store_environment.h"
#include "store/store_errors.h"
#include "zip/za_exception.h"
#include "zip/zip_archive.h"

#ifndef QYM_PROGRAM_VERSION
#define QYM_PROGRAM_VERSION "0.0.0"
#endif

namespace qym {
namespace {

using zip::TZipArchive;

const std::string& ArchiveKey() {
  static const std::string key(kScrambleKey);
  return key;
}

// Reading: the stored bytes stay with the document while the items read
// their entries from the archive over them.
class TStoredArchive final : public IStoredDocument, public IPhraseArchive {
 public:
  explicit TStoredArchive(std::string stored)
      : stored_(std::move(stored)), stream_(stored_.data(), stored_.size()) {
    try {
      zip_.OpenArchiveStream(stream_, false);
      zip_.SetPassword(ArchiveKey());
      // The extraction checks the password, the authentication code and
      // the CRC-32: a wrong key and a missing entry fail alike.
      zip_.ExtractToString(kPhraseDocumentEntry, document_);
    } catch (const std::exception& e) {
      throw EPhraseFileDamaged(e.what());
    }
  }

  std::string_view Document() const override { return document_; }
  IPhraseArchive* Archive() override { return this; }

  bool ReadEntry(const std::u16string& name, std::string& bytes) override {
    try {
      zip_.ExtractToString(name, bytes);
      return true;
    } catch (const std::exception&) {
      bytes.clear();
      return false;
    }
  }
  bool AddEntry(const std::u16string&, const std::string&) override { return false; }

 private:
  std::string stored_;
  TReadOnlyMemoryStream stream_;
  TZipArchive zip_;
  std::string document_;
};

// Writing: the items' entries are kept until the document is complete;
// then the archive is written in one commit, the document last.
class TArchiveTarget final : public IDocumentTarget, public IPhraseArchive {
 public:
  explicit TArchiveTarget(std::string comment) : comment_(std::move(comment)) {}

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
    TZipArchive zip;
    zip.OpenArchiveStream(target, true);
    zip.SetComment(comment_);
    zip.SetPassword(ArchiveKey());
    zip.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
    zip.BeginUpdate();
    // Read at the commit, so they stay until it is done.
    std::deque<TReadOnlyMemoryStream> sources;
    for (const auto& [name, bytes] : entries_) {
      sources.emplace_back(bytes.data(), bytes.size());
      zip.AddFromStream(name, sources.back(), false, 0, 0, 0x20);
    }
    sources.emplace_back(document.data(), document.size());
    zip.AddFromStream(kPhraseDocumentEntry, sources.back(), false, 0, 0, 0x20);
    zip.EndUpdate();
    zip.CloseArchive();
  }

 private:
  std::string comment_;
  std::vector<std::pair<std::u16string, std::string>> entries_;
};

}  // namespace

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
  const std::u16string& version = StoreSettings().ProgramVersion;
  return version.empty() ? Widen(QYM_PROGRAM_VERSION) : version;
}

std::unique_ptr<IStoredDocument> TZipPhraseContainer::Open(std::string stored) {
  return std::make_unique<TStoredArchive>(std::move(stored));
}

std::unique_ptr<IDocumentTarget> TZipPhraseContainer::Create(const TCustomQymFile& file) {
  return std::make_unique<TArchiveTarget>(PhraseArchiveComment(file, PhraseProgramVersion()));
}

IPhraseContainer& ZipPhraseContainer() {
  static TZipPhraseContainer container;
  return container;
}

}  // namespace qym
