/*
 * Chooses between the two stored forms of a phrase file. Bytes that begin with "PK" go to the
 * installed container, others become a plain document whose feed is the bytes themselves. Writing
 * depends only on whether a container is installed, not on the form the file was read from.
 */
#include "store/phrase_container.h"

#include "store/store_environment.h"
#include "store/store_errors.h"

namespace qym {
namespace {

class TPlainDocument : public IStoredDocument {
 public:
  // The feed is built from bytes_, which is therefore declared, and so initialised, before it.
  explicit TPlainDocument(std::string bytes) : bytes_(std::move(bytes)), feed_(bytes_) {}
  TTextFeed& Feed() override { return feed_; }
  IPhraseArchive* Archive() override { return nullptr; }

 private:
  std::string bytes_;
  TTextFeed feed_;
};

class TPlainTarget : public IDocumentTarget {
 public:
  IPhraseArchive* Archive() override { return nullptr; }
  void Finish(std::string_view document, TStream& target) override {
    target.WriteBuffer(document.data(), int64_t(document.size()));
  }
};

}  // namespace

EPhraseFileDamaged::EPhraseFileDamaged(std::string cause)
    : EQymDataError(kPhraseFileDamaged), cause_(std::move(cause)) {}

bool IsArchiveForm(std::string_view stored) {
  // The size is tested first, so empty or one-byte content counts as plain.
  return stored.size() >= 2 && stored[0] == 'P' && stored[1] == 'K';
}

std::unique_ptr<IStoredDocument> OpenStoredDocument(std::string stored, bool plainAllowed, bool checkAlong) {
  if (IsArchiveForm(stored)) {
    IPhraseContainer* container = StoreEnvironment().Container;
    // Archive bytes are refused without a container even when plain XML is allowed.
    if (!container) throw EQymDataError(kArchiveNotReadable);
    return checkAlong ? container->OpenCheckingAlong(std::move(stored)) : container->Open(std::move(stored));
  }
  if (!plainAllowed) throw EPhraseFileDamaged("the content is no archive");
  return std::make_unique<TPlainDocument>(std::move(stored));
}

std::unique_ptr<IDocumentTarget> CreateDocumentTarget(const TCustomQymFile& file) {
  if (IPhraseContainer* container = StoreEnvironment().Container) return container->Create(file);
  return std::make_unique<TPlainTarget>();
}

}  // namespace qym
