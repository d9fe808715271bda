/*
 * Takes one snapshot of the clipboard into a content record: plain text first, then the rich
 * forms, then a picture, where later steps depend on what earlier ones found. The list of formats
 * is fetched once, and the private marks are judged before any text or picture is read. HTML goes
 * through a cutter that finds its place in a lower-cased copy and cuts the original bytes there; a
 * bitmap gets a file header put in front. One buffer serves the successive reads, so its bytes are
 * copied or converted before the next one.
 */
#include "app/clipboard_reader.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "base/text_convert.h"

namespace qym {
namespace {

// Both marks are in lower case because they are compared with lowered text; a capital here would
// never match.
constexpr std::string_view kStartMark = "<!--startfragment-->";
constexpr std::string_view kEndMark = "<!--endfragment-->";

// Changes only A to Z and keeps the length, so an offset found in the lowered copy also holds in
// the original bytes.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The bytes of a memory format up to its first zero.
std::string_view UpToZero(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

// A byte offset of the CF_HTML description ("StartFragment:0000000123").
std::string::size_type HeaderOffset(std::string_view data, std::string_view lowerData, std::string_view name) {
  const size_t at = lowerData.find(name);
  if (at == std::string_view::npos) return std::string::npos;
  size_t i = at + name.size();
  // At most ten digits are taken, which keeps the number well inside 64 bits; "0000000123" gives
  // 123.
  std::string digits;
  while (i < data.size() && data[i] >= '0' && data[i] <= '9' && digits.size() < 10) digits += data[i++];
  if (digits.empty()) return std::string::npos;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  // An offset equal to the size is still valid for `substr` and gives an empty piece; a larger
  // start would make it throw.
  return value > data.size() ? std::string::npos : size_t(value);
}

// Zero is the default of the format numbers in the options, so a format that was not set never
// counts as present.
bool Has(const std::vector<uint32_t>& formats, uint32_t format) {
  return format != 0 && std::find(formats.begin(), formats.end(), format) != formats.end();
}

void LittleEndian32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::u16string ReadHtmlFragment(std::string_view data) {
  data = UpToZero(data);
  const std::string lower = AsciiLower(data);
  if (lower.find("content=word.document") != std::string::npos) {
    // The word processor's HTML keeps its document with the styles.
    const size_t html = lower.find("<html");
    const size_t end = lower.find(kEndMark);
    // An end mark in front of "<html" fails this test, and the data is then cut at the marks like
    // any other HTML.
    if (html != std::string::npos && (end == std::string::npos || end > html)) {
      std::u16string text =
          UTF8ToWideString(data.substr(html, end == std::string::npos ? std::string_view::npos : end - html));
      // The first start mark, found without regard to case, goes.
      const std::u16string mark = Widen(kStartMark);
      // The text is UTF-16 by now and byte offsets no longer fit it, so the mark is searched
      // again. The sum in the condition avoids the wrap-around that a subtraction would give for a
      // text shorter than the mark.
      for (size_t i = 0; i + mark.size() <= text.size(); ++i) {
        bool same = true;
        for (size_t k = 0; k < mark.size() && same; ++k) {
          char16_t c = text[i + k];
          if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
          same = c == mark[k];
        }
        if (same) {
          text.erase(i, mark.size());
          break;
        }
      }
      return text;
    }
  }
  size_t start = lower.find(kStartMark);
  size_t end = std::string::npos;
  if (start != std::string::npos) {
    start += kStartMark.size();
    end = lower.find(kEndMark, start);
  } else {
    // No marks: the offsets of the description header.
    start = HeaderOffset(data, lower, "startfragment:");
    end = HeaderOffset(data, lower, "endfragment:");
    if (start == std::string::npos) return {};
  }
  // A missing end, or one before the start, means the rest of the data: start 120 with end 100
  // takes everything from 120 on.
  if (end == std::string::npos || end < start) end = data.size();
  return UTF8ToWideString(data.substr(start, end - start));
}

std::string BitmapFileBytes(std::string_view dib) {
  constexpr uint32_t kHeader = 14;
  if (dib.size() < 40) return {};
  // Each byte is made unsigned first; a signed one of 0x80 or more would fill the higher bits with
  // ones.
  const uint32_t infoSize = uint8_t(dib[0]) | uint32_t(uint8_t(dib[1])) << 8 | uint32_t(uint8_t(dib[2])) << 16 |
                            uint32_t(uint8_t(dib[3])) << 24;
  std::string out = "BM";
  LittleEndian32(out, uint32_t(kHeader + dib.size()));
  LittleEndian32(out, 0);
  LittleEndian32(out, kHeader + std::min<uint32_t>(infoSize, uint32_t(dib.size())));
  out.append(dib);
  return out;
}

bool ReadClipboard(IClipboard& clipboard, const TClipboardReadOptions& options, TClipboardContent& content,
                   std::string& error) {
  content = TClipboardContent{};
  error.clear();
  if (!clipboard.Open()) return false;
  try {
    const std::vector<uint32_t> formats = clipboard.Formats();
    TClipboardFormatData data;
    for (uint32_t mark : options.PrivateFormats) content.Private = content.Private || Has(formats, mark);
    // This format marks by its value: four zero bytes make the content private, while 01 00 00 00
    // or fewer than four bytes do not.
    if (!content.Private && Has(formats, options.HistoryFormat) && clipboard.Read(options.HistoryFormat, data) &&
        data.Bytes.size() >= 4 && data.Bytes.compare(0, 4, std::string(4, '\0')) == 0)
      content.Private = true;
    if (content.Private) {
      clipboard.Close();
      return true;
    }
    // The 8-bit text is also tried when the Unicode text is listed but its read fails.
    if (Has(formats, cfUnicodeText) && clipboard.Read(cfUnicodeText, data))
      content.Text = UnicodeTextOfBytes(data.Bytes);
    else if (Has(formats, cfText) && clipboard.Read(cfText, data))
      content.Text = StringToWideStringEx(UpToZero(data.Bytes), options.CodePage);
    if (options.WantRich) {
      if (!content.Text.empty() && Has(formats, options.RtfFormat) && clipboard.Read(options.RtfFormat, data))
        content.Rtf = StringToWideStringEx(UpToZero(data.Bytes), options.CodePage);
      if (Has(formats, options.HtmlFormat) && clipboard.Read(options.HtmlFormat, data))
        content.Html = ReadHtmlFragment(data.Bytes);
    }
    // Without the rich forms a picture is taken only when there is no text.
    if (options.WantPicture && (options.WantRich || content.Text.empty())) {
      if ((options.SaveMeta || (content.Rtf.empty() && content.Html.empty())) && Has(formats, cfEnhMetafile) &&
          clipboard.Read(cfEnhMetafile, data)) {
        content.Picture = data.Bytes;
        content.PictureExt = u".wmf";
      } else if (Has(formats, cfBitmap) && clipboard.Read(cfBitmap, data)) {
        content.Picture = BitmapFileBytes(data.Bytes);
        if (!content.Picture.empty()) content.PictureExt = u".bmp";
      }
    }
  } catch (const std::exception& e) {
    // The result is still true after a failure, so a caller has to look at `error` as well.
    error = e.what();
  }
  clipboard.Close();
  return true;
}

}  // namespace qym
