// Any bytes as the HTML of a phrase, read as UTF-8. The view's document of
// it, written back as HTML and read again, is the same document (every
// paragraph, run, format and character), and so is its plain text; the
// plain text has no line break inside a paragraph; what an editing host is
// given comes back from it as the text with its head (a byte order mark
// at its start dropped); the hidden parts
// are listed each once, in their order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_convert.h"
#include "editor/html_document.h"

namespace {

using namespace qym;

bool Same(const THtmlDocument& a, const THtmlDocument& b) {
  if (a.size() != b.size()) return false;
  for (size_t p = 0; p < a.size(); ++p) {
    if (a[p].kind != b[p].kind || a[p].align != b[p].align || a[p].runs.size() != b[p].runs.size()) return false;
    for (size_t r = 0; r < a[p].runs.size(); ++r)
      if (a[p].runs[r].text != b[p].runs[r].text || !a[p].runs[r].SameFormat(b[p].runs[r])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string html = UTF8ToWideString(bytes);

  const THtmlDocument document = ParseHtml(html);
  for (const THtmlParagraph& p : document) {
    if (p.kind == THtmlBlock::Rule && !p.runs.empty()) __builtin_trap();
    for (const THtmlRun& run : p.runs) {
      if (run.text.empty() || run.size < 0 || run.size > 7 || run.color < -1 || run.color > 0xFFFFFF) __builtin_trap();
      if (run.text.find_first_of(u"\r\n") != std::u16string::npos) __builtin_trap();
    }
  }
  const std::u16string written = WriteHtml(document);
  const THtmlDocument again = ParseHtml(written);
  if (!Same(document, again)) __builtin_trap();
  if (HtmlBodyText(again) != HtmlBodyText(document)) __builtin_trap();
  if (HtmlSourceContent(html).text != HtmlBodyText(document)) __builtin_trap();

  // A byte order mark at the start is no character of the document.
  std::u16string withHead = HtmlWithHead(html);
  if (withHead.starts_with(u'\uFEFF')) withHead.erase(0, 1);
  if (HtmlFromHost(HtmlForHost(html)) != withHead) __builtin_trap();
  if (HtmlFromHost("\xEF\xBB\xBF" + HtmlForHost(written)) != written) __builtin_trap();

  const std::vector<THtmlHiddenPart> parts = HtmlHiddenParts(html);
  for (size_t i = 1; i < parts.size(); ++i)
    if (int(parts[i - 1]) >= int(parts[i])) __builtin_trap();
  if (!HtmlHiddenParts(written).empty()) __builtin_trap();
  return 0;
}
