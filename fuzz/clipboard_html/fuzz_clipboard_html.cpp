// What another program put on the clipboard, read as the clipboard history
// and a new phrase from the selection read it: the fragment of "HTML
// Format" (by its marks, by its header's offsets, or a word processor's
// whole document), the texts, the RTF and a bitmap made a ".bmp" file. The
// first byte chooses which formats the clipboard offers; the rest is split
// among them at zero bytes. A fragment the program wraps itself reads back
// as it was.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard_html.h"
#include "app/clipboard_port.h"
#include "app/clipboard_reader.h"
#include "base/text_convert.h"

namespace {

using namespace qym;

constexpr uint32_t kRtf = 0xC001, kHtml = 0xC002;

class TClipboardOf final : public IClipboard {
 public:
  std::vector<TClipboardFormatData> formats;
  bool Open() override { return true; }
  void Close() override {}
  bool Empty() override { return true; }
  bool IsHeldOpen() override { return false; }
  uint32_t SequenceNumber() override { return 1; }
  std::vector<uint32_t> Formats() override {
    std::vector<uint32_t> numbers;
    for (const auto& f : formats) numbers.push_back(f.Format);
    return numbers;
  }
  bool Read(uint32_t format, TClipboardFormatData& data) override {
    for (const auto& f : formats)
      if (f.Format == format) {
        data = f;
        return true;
      }
    return false;
  }
  bool Write(const TClipboardFormatData&) override { return false; }
  bool WriteOnRequest(const TClipboardFormatData&) override { return false; }
  uint32_t RequestCount() override { return 0; }
  uint32_t RegisterFormat(std::u16string_view) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The whole as the HTML format alone.
  const std::u16string fragment = ReadHtmlFragment(all);
  std::u16string body = fragment;
  ExtractHtmlBody(body);
  // A fragment the program wraps reads back whole (a fragment of its own
  // holds no marks, no zero byte and is UTF-8).
  const std::string own = WideStringToUTF8(fragment);
  std::string lower = own;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (own.find('\0') == std::string::npos && lower.find("<!--") == std::string::npos &&
      lower.find("content=word.document") == std::string::npos &&
      ReadHtmlFragment(MakeClipboardHtml(own)) != UTF8ToWideString(own))
    __builtin_trap();

  // The clipboard with the formats the first byte names.
  const uint32_t offered[] = {cfUnicodeText, cfText, kRtf, kHtml, cfBitmap, cfEnhMetafile};
  TClipboardOf clipboard;
  size_t at = 0;
  for (size_t i = 0; i < std::size(offered); ++i) {
    if (!(data[0] & (1u << i))) continue;
    const size_t end = std::min(all.size(), all.find('\0', at) == std::string_view::npos ? all.size() : all.find('\0', at) + 1);
    TClipboardFormatData format;
    format.Format = offered[i];
    format.Bytes = std::string(all.substr(std::min(at, all.size()), end - std::min(at, end)));
    clipboard.formats.push_back(format);
    at = end;
  }
  TClipboardReadOptions options;
  options.WantPicture = data[0] & 0x40;
  options.SaveMeta = data[0] & 0x80;
  options.RtfFormat = kRtf;
  options.HtmlFormat = kHtml;
  TClipboardContent content;
  std::string error;
  ReadClipboard(clipboard, options, content, error);
  return 0;
}
