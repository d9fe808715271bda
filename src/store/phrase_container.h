// The stored form of a phrase file around its XML document, in one place:
// reading turns the stored bytes into the document (and opens the archive
// the items read their own entries from while the document is read);
// saving collects the entries the items add while the document is written
// and then writes the stored form. A plain-XML file is the document itself.
// The archive container plugs in here (`TStoreEnvironment::Container`, the zip
// container of zip_container.h in the program); without one, phrase files
// are read and written as plain XML and a file in archive form is refused
// with a clear error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/streams.h"
#include "base/text_feed.h"
#include "store/store_errors.h"

namespace qym {

class IPhraseArchive;
class TCustomQymFile;

// One opened stored form, while its document is read.
class IStoredDocument {
 public:
  virtual ~IStoredDocument() = default;
  // The XML document (UTF-8 bytes), which may still be arriving; a
  // document that cannot be made ends its feed with the error.
  virtual TTextFeed& Feed() = 0;
  // The archive the items read their entries from; none for plain XML.
  virtual IPhraseArchive* Archive() = 0;
  // True when the document's bytes arrive before the checks of the whole
  // are done (see IPhraseContainer::OpenCheckingAlong): their failure then
  // ends the feed, and whatever a reader made of the bytes before that end
  // must not stay.
  virtual bool CheckedAlong() const { return false; }
};

// One stored form being written.
class IDocumentTarget {
 public:
  virtual ~IDocumentTarget() = default;
  // The archive the items add their entries to while the document is
  // written; none for plain XML.
  virtual IPhraseArchive* Archive() = 0;
  // The document so far, between its items while it is written (its
  // bytes up to here do not change after): a target may begin its work on
  // them. Raises on failure.
  virtual void Written(std::string_view) {}
  // Writes the whole stored form with `document` to `target`; raises on
  // failure.
  virtual void Finish(std::string_view document, TStream& target) = 0;
};

// The archive container of phrase files.
class IPhraseContainer {
 public:
  virtual ~IPhraseContainer() = default;
  // Opens stored bytes in archive form; raises with the cause ("Phrase
  // file is damaged!") when they cannot be read.
  virtual std::unique_ptr<IStoredDocument> Open(std::string stored) = 0;
  // As Open, for a reader that undoes what it read when the feed ends with
  // an error: the document may arrive while its checks are still running
  // beside it, so that the reading starts sooner; a failed check ends the
  // feed with the error Open would have raised at once.
  virtual std::unique_ptr<IStoredDocument> OpenCheckingAlong(std::string stored) { return Open(std::move(stored)); }
  // Starts writing the stored form of `file` (its folder flags go into the
  // archive comment).
  virtual std::unique_ptr<IDocumentTarget> Create(const TCustomQymFile& file) = 0;
};

// The most a phrase file makes the program hold of any one thing: its
// stored form, the document inside, a picture or document it carries
// (256 MB). Anything larger is damaged and is never read whole.
inline constexpr uint64_t kMaxHeldBytes = uint64_t(256) << 20;

// True when stored bytes are in archive form: they begin with "PK".
bool IsArchiveForm(std::string_view stored);

// Opens stored bytes: the archive form through the installed container,
// anything else as plain XML when `plainAllowed` (local and cache files).
// Raises `EQymDataError` with the cause when the bytes cannot be read.
// With `checkAlong`, an archive is opened by `OpenCheckingAlong`.
std::unique_ptr<IStoredDocument> OpenStoredDocument(std::string stored, bool plainAllowed, bool checkAlong = false);

// The whole stored form in the file `name`, read while others may not
// write it; raises with the cause (a file larger than a phrase file may be
// is damaged).
std::string ReadStoredFile(const std::u16string& name);

// Starts writing the stored form of `file`: the installed container's, or
// plain XML without one.
std::unique_ptr<IDocumentTarget> CreateDocumentTarget(const TCustomQymFile& file);

// A stored form that cannot be read as a phrase file (a wrong key, a
// missing document entry, a damaged archive): the message is "Phrase file
// is damaged!", the cause is kept for the log.
class EPhraseFileDamaged : public EQymDataError {
 public:
  explicit EPhraseFileDamaged(std::string cause);
  const std::string& Cause() const { return cause_; }

 private:
  std::string cause_;
};

// The cause given for a file in archive form while no container is
// installed.
inline constexpr char kArchiveNotReadable[] =
    "The phrase file is stored as an archive; this version reads only plain XML phrase files.";
// The cause given for a stream that must be an archive but is not.
inline constexpr char kPhraseFileDamaged[] = "Phrase file is damaged!";

}  // namespace qym
