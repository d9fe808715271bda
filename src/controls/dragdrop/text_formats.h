// Text through drag and drop: one piece of text in several forms at once
// (8-bit, UTF-16, RTF, OEM, CSV, "HTML Format", a locale), offered to and
// read from the clipboard formats of text, and offered as the virtual file
// "Text scrap.txt". Also the detector of the tree control's "Data Tree
// Data" format, which only tells whether a drop carries it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

// The name of the virtual file a text is offered as.
inline constexpr char16_t kTextScrapName[] = u"Text scrap.txt";

class TUnicodeTextClipboardFormat : public TCustomWideTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  // Dropped text ends at its first zero: no zeros or slack reach a phrase.
  TUnicodeTextClipboardFormat() { SetTrimZero(true); }
  uint16_t GetClipboardFormat() override { return kCfUnicodeText; }
};
class TRichTextClipboardFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Rich Text Format")
};
class TOEMTextClipboardFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint16_t GetClipboardFormat() override { return kCfOemText; }
};
class TCSVClipboardFormat : public TCustomStringListClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("CSV")
};
// The clipboard's HTML: its description header and document, as given.
class THTMLClipboardFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("HTML Format")
};
class TLocaleClipboardFormat : public TCustomDWORDClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint16_t GetClipboardFormat() override { return kCfLocale; }
  // A locale of 0 is none.
  bool HasData() override { return Value() != 0; }
};

// RTF of a plain text: "{\rtf1\ansi ", the text with "\", "{" and "}"
// escaped, line breaks as "\par", tabs as "\tab" and characters outside
// ASCII as "\uN?", then "}".
std::string PlainTextToRtf(std::u16string_view text);

class TTextDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TTextDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}

  const std::string& Text() const { return text_; }
  // Also takes the thread's locale while none is set.
  void SetText(std::string value);
  const std::u16string& UnicodeText() const { return unicodeText_; }
  void SetUnicodeText(std::u16string value);
  const std::string& RichText() const { return richText_; }
  void SetRichText(std::string value);
  const std::string& OEMText() const { return oemText_; }
  void SetOEMText(std::string value);
  const std::string& CSVText() const { return csvText_; }
  void SetCSVText(std::string value);
  // "HTML Format" data as the clipboard carries it.
  const std::string& HTML() const { return html_; }
  void SetHTML(std::string value);
  uint32_t Locale() const { return locale_; }
  void SetLocale(uint32_t value);

  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;

 private:
  std::string text_, richText_, oemText_, csvText_, html_;
  std::u16string unicodeText_;
  uint32_t locale_ = 0;
};

// "Data Tree Data": recognised, not read.
class TDTClipboardDataFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Data Tree Data")
  bool ReadData(const uint8_t*, size_t) override { return true; }
  bool WriteData(uint8_t*, size_t) override { return true; }
  size_t GetSize() override { return 1; }
  void Clear() override {}
};

class TDTDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TDTDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}
  bool Assign(TClipboardFormat& format) override;
  void Clear() override { present_ = false; }
  bool HasData() override { return present_; }

 private:
  bool present_ = false;
};

void RegisterTextFormats();

}  // namespace qym::dragdrop
