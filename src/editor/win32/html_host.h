// The HTML editing host of the phrase frame's HTML view. The platform's
// web browser control with its HTML engine edits HTML phrases where it is
// to be had; this host stands in for it with a rich edit: the document is
// read into paragraphs of formatted runs (editor/html_document.h), shown
// with their bold, italic, underline, fonts, colours, links, alignment,
// lists and rules, and written back as HTML from what the rich edit holds.
// It takes the engine's editing commands by their names, so the frame's
// tool bar and edit commands drive it as they would drive the engine.
//
// Pictures in a document are not shown (their markup is not kept), and
// "InsertImage" is not offered.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/html_document.h"

namespace qym {

class TUniRichEdit;

// What a command is given: a text ("FontName", "CreateLink") or a number
// ("FontSize" 1 to 7, "ForeColor" as 0xRRGGBB).
struct THtmlCommandValue {
  std::u16string Text;
  int Number = 0;
};

class THtmlEditHost {
 public:
  explicit THtmlEditHost(TUniRichEdit& edit) : edit_(edit) {}

  // `LoadHtml`: the document into the edit, read only unless `editable`.
  // S_OK.
  HRESULT LoadHtml(const std::u16string& html, bool editable);
  // `GetHtmlSource`: the edit's document as HTML.
  std::u16string GetHtmlSource() const;
  // `GetBodyText`: the plain text of the document.
  std::u16string GetBodyText() const;
  // The document as the edit holds it.
  THtmlDocument Document() const;
  // Whether the host carries out a command.
  static bool Supports(std::u16string_view command);
  // `execCommand` on the selection; false for a command it does not know.
  bool ExecCommand(std::u16string_view command, const THtmlCommandValue& value = {});
  // Bold, italic and underline of the selection set as the font dialog
  // chose them.
  void SetStyles(bool bold, bool italic, bool underline);

 private:
  void Fill(const THtmlDocument& document);

  TUniRichEdit& edit_;
  // The addresses of the links shown, by their text.
  std::vector<std::pair<std::u16string, std::u16string>> links_;
};

// The address of a new link, asked for ("CreateLink" of the engine asks
// itself); empty when the user cancels or gives none.
std::u16string AskLinkAddress();

}  // namespace qym
