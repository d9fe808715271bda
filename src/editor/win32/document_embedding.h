// The system's OLE side of a document embedded into a phrase
// (editor/document_phrases.h): the object is made from the file by the
// program registered for the file's class (`OleCreateFromFile`, drawn as
// its content), saved into a storage in memory and closed again. A file
// whose class no program on this computer serves is told apart from one
// its program could not read.
#pragma once

#include <windows.h>

#include "editor/document_phrases.h"

namespace qym {

class TOleDocumentEmbedder : public IDocumentEmbedder {
 public:
  std::optional<uint64_t> FileSize(const std::u16string& path) override;
  TEmbeddedDocument Embed(const std::u16string& path) override;
};

// A message box over `owner` with what the user is told of a document that
// added nothing (DocumentRefusalText); nothing for an added one.
void TellDocumentRefused(HWND owner, const TDocumentPhraseResult& result, const std::u16string& path);

}  // namespace qym
