/*
 * Turns a document file into a phrase that holds it as an embedded object, or says why that
 * failed. The checks run from the file's name and size to the finished object, and the folder is
 * touched only once the object has passed them. What can fail after the insertion takes the new
 * phrase out again. The result carries the outcome and, for some refusals, a detail that the
 * message text then shows.
 */
#include "editor/document_phrases.h"

#include "base/file_paths.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "editor/editor_drops.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/phrases.h"
#include "store/stored_limits.h"

namespace qym {

namespace {

// Replaces the first occurrence only; a text without the placeholder, as a translation may be,
// stays unchanged.
void Fill(std::u16string& text, std::u16string_view placeholder, const std::u16string& value) {
  if (const size_t at = text.find(placeholder); at != std::u16string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

bool IsWordProcessorClass(std::u16string_view progId) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  return WideLowerCase(progId).rfind(u"word.document", 0) == 0;
}

TDocumentPhraseResult AddWordDocumentPhrase(const std::u16string& path, TCustomQymFolder& folder,
                                            TCustomQymData* after, const std::u16string& owner,
                                            IDocumentEmbedder& embedder) {
  if (DroppedFileKind(path) != TDroppedFile::WordDocument) return {TDocumentOutcome::NotADocument};
  const std::optional<uint64_t> size = embedder.FileSize(path);
  if (!size) return {TDocumentOutcome::NoFile};
  // The object holds at least the document: a file larger than a phrase
  // file keeps of one entry is not handed to any program.
  if (std::string reason = EntryTooLarge("document", *size); !reason.empty())
    return {TDocumentOutcome::TooLarge, nullptr, UTF8ToWideString(reason)};
  TEmbeddedDocument document = embedder.Embed(path);
  switch (document.Status) {
    case TEmbedding::NoServer:
      return {TDocumentOutcome::NoServer};
    case TEmbedding::Damaged:
      return {TDocumentOutcome::Damaged};
    case TEmbedding::OtherKind:
      return {TDocumentOutcome::OtherKind, nullptr, document.ProgId};
    case TEmbedding::Embedded:
      break;
  }
  // An object without any bytes counts as damaged, even though the embedder reported success.
  if (document.Storage.empty()) return {TDocumentOutcome::Damaged};
  // The object's own class decides too: a file's class may be served by
  // another one.
  if (!IsWordProcessorClass(document.ProgId)) return {TDocumentOutcome::OtherKind, nullptr, document.ProgId};
  // Tests the object on its own, before a phrase exists that would have to be removed again.
  if (std::string reason = TQymPhrase::TooLargeToStore(u"", u"", u"", nullptr, &document.Storage); !reason.empty())
    return {TDocumentOutcome::TooLarge, nullptr, UTF8ToWideString(reason)};
  TCustomQymData* item = folder.InsertNew(after, ikPhrase, WideExtractFileName(path), owner);
  // The folder may give no item or one that is not a phrase; both end as a refusal.
  auto* phrase = item && item->IsPhrase() ? static_cast<TQymPhrase*>(item) : nullptr;
  if (!phrase) return {TDocumentOutcome::Refused};
  // What the file holds already and the document together must load again.
  if (std::string reason = phrase->ContentTooLarge(u"", u"", u"", nullptr, &document.Storage); !reason.empty()) {
    // The phrase is already in the folder at this point and has to be taken out before the refusal
    // is returned.
    folder.DeleteChild(phrase);
    return {TDocumentOutcome::TooLarge, nullptr, UTF8ToWideString(reason)};
  }
  // Success needs both: the content was accepted, and the phrase really reports an embedded object
  // afterwards.
  if (!phrase->SetContentFromStreams(u"", u"", u"", nullptr, &document.Storage, u"", u"") || !phrase->HasOleObject()) {
    // No empty phrase stays behind.
    folder.DeleteChild(phrase);
    return {TDocumentOutcome::Refused};
  }
  return {TDocumentOutcome::Added, phrase};
}

std::u16string DocumentRefusalText(const TDocumentPhraseResult& result, const std::u16string& path) {
  std::u16string text;
  switch (result.Outcome) {
    // Returns before the closing sentence is added, which would be untrue for an added document.
    case TDocumentOutcome::Added:
      return {};
    case TDocumentOutcome::NoFile:
      text = Translator().GetStringDef(2650, u"The document %file% was not found.");
      break;
    case TDocumentOutcome::NotADocument:
    // A wrong file type and a missing program share one message.
    case TDocumentOutcome::NoServer:
      text = Translator().GetStringDef(
          2651,
          u"No program on this computer can embed the document %file%. A word processor that opens documents of "
          u"its kind has to be installed first.");
      break;
    case TDocumentOutcome::Damaged:
      text = Translator().GetStringDef(
          2652, u"The document %file% could not be read: it is damaged, or not a document of its kind.");
      break;
    case TDocumentOutcome::TooLarge:
      text = Translator().GetStringDef(2653, u"The document %file% is too large to be kept in a phrase: %reason%.");
      break;
    case TDocumentOutcome::OtherKind:
      text = Translator().GetStringDef(
          2654, u"The document %file% is not a word-processor document (its program: %reason%).");
      break;
    case TDocumentOutcome::Refused:
      text = Translator().GetStringDef(2655, u"The folder takes no new phrase for the document %file%.");
      break;
  }
  Fill(text, u"%file%", u"\"" + path + u"\"");
  // A dash stands in for a missing detail, so the user never sees the bare placeholder; messages
  // without it are not affected.
  Fill(text, u"%reason%", result.Detail.empty() ? u"-" : result.Detail);
  return text + u"\n" + Translator().GetStringDef(3625, u"Nothing was moved or added.");
}

}  // namespace qym
