/*
 * Keeps one text in several forms with a locale, and converts between those fields and the
 * clipboard formats. Assign stores an incoming format in its matching field, while AssignTo fills
 * an outgoing one, in several cases deriving a missing form from another. The setters call
 * Changing before they store, so the owner can still use the old value, as a drop source does when
 * it flushes the clipboard. RegisterTextFormats ties the data formats to the clipboard formats
 * they read and write.
 */
#include "controls/dragdrop/text_formats.h"

#include <cctype>

#include "controls/dragdrop/code_page_text.h"

namespace qym::dragdrop {

QYM_DEFINE_CLIPBOARD_FORMAT(TUnicodeTextClipboardFormat, TCustomWideTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TRichTextClipboardFormat, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TOEMTextClipboardFormat, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TCSVClipboardFormat, TCustomStringListClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(THTMLClipboardFormat, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TLocaleClipboardFormat, TCustomDWORDClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TDTClipboardDataFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TTextDataFormat, TCustomDataFormat)
QYM_DEFINE_DATA_FORMAT(TDTDataFormat, TCustomDataFormat)

namespace {

// Ignores case by lowering the text against a lower-case pattern, so "{\RTF1" matches too, but a
// leading space does not. The cast to unsigned char keeps tolower defined for bytes above 0x7F.
bool StartsWithRtf(std::string_view text) {
  constexpr std::string_view kRtf = "{\\rtf";
  if (text.size() < kRtf.size()) return false;
  for (size_t i = 0; i < kRtf.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kRtf[i]) return false;
  return true;
}

template <class T>
bool Is(TClipboardFormat& format) {
  // A class descended from T matches as well, so one test on the custom group descriptor class
  // covers both its 8-bit and wide formats.
  return format.ClassType().InheritsFrom(T::Class());
}

}  // namespace

std::string PlainTextToRtf(std::u16string_view text) {
  std::string rtf = "{\\rtf1\\ansi ";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // Takes CR LF as one break; a lone CR or LF is one too, so "\r\n\n" gives two "\par".
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      rtf += "\\par\r\n";
    } else if (c == u'\t') {
      // The space ends the control word and is not part of the text; without it a following letter
      // would be read into the word.
      rtf += "\\tab ";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      rtf += '\\';
      rtf += char(c);
    } else if (c >= 0x20 && c < 0x80) {
      rtf += char(c);
    } else if (c != 0) {
      // A signed 16-bit number, with "?" for readers without Unicode.
      rtf += "\\u" + std::to_string(int(int16_t(c))) + "?";
    }
  }
  rtf += "}";
  return rtf;
}

void TTextDataFormat::SetText(std::string value) {
  Changing();
  text_ = std::move(value);
  // A locale set earlier stays. This happens for an empty value too, but not in Assign, which
  // stores the text alone.
  if (locale_ == 0) locale_ = ThreadLocale();
}

void TTextDataFormat::SetUnicodeText(std::u16string value) {
  Changing();
  unicodeText_ = std::move(value);
}

void TTextDataFormat::SetRichText(std::string value) {
  Changing();
  richText_ = std::move(value);
}

void TTextDataFormat::SetOEMText(std::string value) {
  Changing();
  oemText_ = std::move(value);
}

void TTextDataFormat::SetCSVText(std::string value) {
  Changing();
  csvText_ = std::move(value);
}

void TTextDataFormat::SetHTML(std::string value) {
  Changing();
  html_ = std::move(value);
}

void TTextDataFormat::SetLocale(uint32_t value) {
  Changing();
  locale_ = value;
}

bool TTextDataFormat::Assign(TClipboardFormat& format) {
  // Tested in the order of the formats' preference; stored without Changing.
  if (Is<TTextClipboardFormat>(format)) {
    text_ = static_cast<TCustomTextClipboardFormat&>(format).Text();
  } else if (Is<TRichTextClipboardFormat>(format)) {
    richText_ = static_cast<TCustomTextClipboardFormat&>(format).Text();
  } else if (Is<TUnicodeTextClipboardFormat>(format)) {
    unicodeText_ = static_cast<TCustomWideTextClipboardFormat&>(format).Text();
  } else if (Is<TOEMTextClipboardFormat>(format)) {
    oemText_ = static_cast<TCustomTextClipboardFormat&>(format).Text();
  } else if (Is<TCSVClipboardFormat>(format)) {
    csvText_ = static_cast<TCustomStringListClipboardFormat&>(format).LinesText();
  } else if (Is<THTMLClipboardFormat>(format)) {
    html_ = static_cast<TCustomTextClipboardFormat&>(format).Text();
  } else if (Is<TLocaleClipboardFormat>(format)) {
    locale_ = static_cast<TCustomDWORDClipboardFormat&>(format).Value();
  } else if (Is<TFileContentsClipboardFormat>(format)) {
    // Shares text_ with the 8-bit text format, so whichever of the two is assigned later stays.
    text_ = static_cast<TCustomTextClipboardFormat&>(format).Text();
  } else {
    return TCustomDataFormat::Assign(format);
  }
  return true;
}

bool TTextDataFormat::AssignTo(TClipboardFormat& format) {
  // For use only in branches whose test shows a format of this base; the wide, list, number and
  // descriptor branches make their own casts.
  auto& text = static_cast<TCustomTextClipboardFormat&>(format);
  // The 8-bit text, else what the other forms give in the ANSI code page.
  auto ansi = [&]() -> std::string {
    // The order matters when forms differ: text_ wins over the UTF-16 text, and the OEM text is
    // used, by way of UTF-16, only when both are empty.
    if (!text_.empty()) return text_;
    if (!unicodeText_.empty()) return WideToAnsi(unicodeText_);
    if (!oemText_.empty()) return WideToAnsi(OemToWide(oemText_));
    return {};
  };
  if (Is<TTextClipboardFormat>(format)) {
    text.SetText(ansi());
  } else if (Is<TRichTextClipboardFormat>(format)) {
    // Real RTF comes first, then 8-bit text that is RTF itself, which must not be escaped a second
    // time. Otherwise RTF is built, from the UTF-16 text if there is one, since the 8-bit text may
    // have lost characters.
    if (!richText_.empty())
      text.SetText(richText_);
    else if (StartsWithRtf(text_))
      text.SetText(text_);
    else if (!unicodeText_.empty() || !text_.empty())
      text.SetText(PlainTextToRtf(!unicodeText_.empty() ? unicodeText_ : AnsiToWide(text_)));
    else
      text.SetText({});
  } else if (Is<TUnicodeTextClipboardFormat>(format)) {
    static_cast<TCustomWideTextClipboardFormat&>(format).SetText(!unicodeText_.empty() ? unicodeText_
                                                                                       : AnsiToWide(text_));
  } else if (Is<TOEMTextClipboardFormat>(format)) {
    // Goes through UTF-16 because the ANSI and OEM code pages place characters above 0x7F
    // differently.
    text.SetText(!oemText_.empty() ? oemText_ : text_.empty() ? std::string() : WideToOem(AnsiToWide(text_)));
  } else if (Is<TCSVClipboardFormat>(format)) {
    static_cast<TCustomStringListClipboardFormat&>(format).Lines() = SplitLines(!csvText_.empty() ? csvText_ : text_);
  } else if (Is<THTMLClipboardFormat>(format)) {
    // No other form is turned into HTML; without html_ the format is given an empty text.
    text.SetText(html_);
  } else if (Is<TLocaleClipboardFormat>(format)) {
    static_cast<TCustomDWORDClipboardFormat&>(format).SetValue(locale_);
  } else if (Is<TFileContentsClipboardFormat>(format)) {
    text.SetText(ansi());
  } else if (Is<TCustomFileGroupDescriptorClipboardFormat>(format)) {
    auto& descriptor = static_cast<TCustomFileGroupDescriptorClipboardFormat&>(format);
    // Names the single virtual file; its bytes come from the file contents branch above, so the
    // two have to describe the same text.
    descriptor.SetDescriptor(MakeFileGroupDescriptor({kTextScrapName}, descriptor.Wide()));
  } else {
    return TCustomDataFormat::AssignTo(format);
  }
  return true;
}

void TTextDataFormat::Clear() {
  Changing();
  text_.clear();
  unicodeText_.clear();
  richText_.clear();
  oemText_.clear();
  csvText_.clear();
  html_.clear();
  locale_ = 0;
}

// The locale does not count: it only describes a text and is nothing to offer alone.
bool TTextDataFormat::HasData() {
  return !text_.empty() || !unicodeText_.empty() || !richText_.empty() || !oemText_.empty() || !csvText_.empty() ||
         !html_.empty();
}

// True while even one form is missing, so it can be true together with HasData, as after only an
// 8-bit text was assigned.
bool TTextDataFormat::NeedsData() {
  return text_.empty() || unicodeText_.empty() || richText_.empty() || oemText_.empty() || csvText_.empty() ||
         html_.empty();
}

bool TDTDataFormat::Assign(TClipboardFormat& format) {
  if (Is<TDTClipboardDataFormat>(format)) {
    present_ = true;
    return true;
  }
  // A format of another kind also withdraws an earlier recognition.
  present_ = false;
  return TCustomDataFormat::Assign(format);
}

void RegisterTextFormats() {
  const TFormatScopes both{scSource, scTarget};
  const TDataFormatClass& text = TTextDataFormat::Class();
  RegisterDataFormat(text);
  RegisterDataFormat(TDTDataFormat::Class());
  RegisterFormatConversion(TDTDataFormat::Class(), TDTClipboardDataFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, THTMLClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TTextClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TUnicodeTextClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TRichTextClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TOEMTextClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TCSVClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TLocaleClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(text, TFileContentsClipboardFormat::Class(), 1, both, {ddGet});
  // The descriptors are for sources only: a text is offered as a file, but a file list is not read
  // as text. File contents above go both ways.
  RegisterFormatConversion(text, TFileGroupDescritorClipboardFormat::Class(), 1, {scSource}, {ddGet});
  RegisterFormatConversion(text, TFileGroupDescritorWClipboardFormat::Class(), 1, {scSource}, {ddGet});
}

}  // namespace qym::dragdrop
