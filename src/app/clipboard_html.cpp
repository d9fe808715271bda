/*
 * Builds the clipboard's HTML text in one go: the offsets are worked out from a fixed header
 * length before anything is written, then header, document start, fragment and document end follow
 * in that order.
 */
#include "app/clipboard_html.h"

#include <cstdio>

#include "base/text_convert.h"

namespace qym {

namespace {

constexpr std::string_view kDocumentStart =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
    "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>"
    "<!--StartFragment-->";
constexpr std::string_view kDocumentEnd = "<!--EndFragment--></body></html>";

void AppendLine(std::string& out, const char* name, size_t value) {
  char buf[48];
  // Pads with zeros to eight digits, so 97 is written as 00000097.
  std::snprintf(buf, sizeof buf, "%s%.8zu\r\n", name, value);
  out += buf;
}

}  // namespace

std::string MakeClipboardHtml(std::string_view fragment) {
  // The header is 97 bytes long as long as every offset has eight digits.
  constexpr size_t kHeaderLength = 97;
  const size_t startFragment = kHeaderLength + kDocumentStart.size();
  const size_t endFragment = startFragment + fragment.size();
  std::string out;
  out.reserve(endFragment + kDocumentEnd.size());
  // The five header lines take 13 + 20 + 18 + 24 + 22 = 97 bytes with their line ends; a changed
  // label or version text needs a new kHeaderLength.
  out += "Version:1.0\r\n";
  AppendLine(out, "StartHTML:", kHeaderLength);
  AppendLine(out, "EndHTML:", endFragment + kDocumentEnd.size());
  AppendLine(out, "StartFragment:", startFragment);
  AppendLine(out, "EndFragment:", endFragment);
  out += kDocumentStart;
  out += fragment;
  out += kDocumentEnd;
  return out;
}

}  // namespace qym
