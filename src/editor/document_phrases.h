// A phrase that holds a word-processor document (".doc", ".docx") as an
// embedded object, for a document dropped on the phrase tree or named by
// "-embfile=". The system's OLE makes the object from the file through the
// program registered for the file's class; the object's storage becomes
// the phrase's document, and the phrase is named after the file.
//
// A document comes from someone else: its file is bounded before any
// program reads it (what a phrase file can keep of one entry), and a file
// without a program for its class, one its program cannot read (damaged),
// one whose object is no word-processor document, or one too large to be
// kept adds nothing and says why (`DocumentRefusalText`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TQymPhrase;

// What the system's OLE made of a document file.
enum class TEmbedding {
  Embedded,  // `Storage` holds the object, `ProgId` its class
  NoServer,   // no program on this computer embeds the file's class
  Damaged,    // its program could not read it
  OtherKind,  // the file's class is no word processor's (`ProgId`): no
              // program was asked to read it
};

struct TEmbeddedDocument {
  TEmbedding Status = TEmbedding::Damaged;
  // The object as structured-storage bytes.
  std::string Storage;
  // The program identifier of the object's class, lower-cased
  // ("word.document.12"); empty when it has none.
  std::u16string ProgId;
};

// A class of word-processor documents: its program identifier begins with
// "word.document" (any case).
bool IsWordProcessorClass(std::u16string_view progId);

// The system's OLE (win32/document_embedding.h) and the file system.
class IDocumentEmbedder {
 public:
  virtual ~IDocumentEmbedder() = default;
  // The size of the file; none when it is no file.
  virtual std::optional<uint64_t> FileSize(const std::u16string& path) = 0;
  // The object the file's program makes of the file, saved into a storage;
  // only a word processor's program is asked (IsWordProcessorClass).
  virtual TEmbeddedDocument Embed(const std::u16string& path) = 0;
};

enum class TDocumentOutcome {
  Added,
  NoFile,           // the file does not exist
  NotADocument,     // not ".doc" or ".docx"
  TooLarge,         // the file, or its object, larger than a phrase file keeps
  NoServer,         // no program for its class on this computer
  Damaged,          // its program could not read it
  OtherKind,        // its object is no word-processor document
  Refused,          // the folder took no new phrase
};

struct TDocumentPhraseResult {
  TDocumentOutcome Outcome = TDocumentOutcome::Refused;
  TQymPhrase* Phrase = nullptr;
  // TooLarge: why; OtherKind: the object's program identifier.
  std::u16string Detail;
};

// `AddWordDocumentPhrase`: a phrase holding the document at `path` as an
// embedded object, inserted into `folder` after `after` (none: first),
// owned by `owner`, named after the file; only when the object's program
// identifier begins with "word.document".
TDocumentPhraseResult AddWordDocumentPhrase(const std::u16string& path, TCustomQymFolder& folder,
                                            TCustomQymData* after, const std::u16string& owner,
                                            IDocumentEmbedder& embedder);

// What the user is told of a document that added nothing (in the interface
// language); empty for an added one.
std::u16string DocumentRefusalText(const TDocumentPhraseResult& result, const std::u16string& path);

}  // namespace qym
