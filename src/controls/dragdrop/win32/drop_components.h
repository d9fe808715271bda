// The ready-made sources and targets: text out of the program, text onto
// its windows, and a bitmap out of the program.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "controls/dragdrop/graphic_formats.h"
#include "controls/dragdrop/text_formats.h"
#include "controls/dragdrop/win32/drop_source.h"
#include "controls/dragdrop/win32/drop_target.h"

namespace qym::dragdrop {

// A source of one text in its forms (8-bit, UTF-16, RTF, OEM, CSV,
// "HTML Format", locale); it is also offered as "Text scrap.txt". Setting
// a form while the source owns the clipboard lets the clipboard keep the
// earlier text first.
class TDropTextSource : public TCustomDropMultiSource {
 public:
  TDropTextSource();
  ~TDropTextSource() override;
  const char* ComponentClassName() const override { return "TDropTextSource"; }
  TTextDataFormat& TextFormat() { return *text_; }

  const std::string& Text() const { return text_->Text(); }
  void SetText(std::string value) { text_->SetText(std::move(value)); }
  const std::u16string& UnicodeText() const { return text_->UnicodeText(); }
  void SetUnicodeText(std::u16string value) { text_->SetUnicodeText(std::move(value)); }
  const std::string& RichText() const { return text_->RichText(); }
  void SetRichText(std::string value) { text_->SetRichText(std::move(value)); }
  const std::string& OEMText() const { return text_->OEMText(); }
  void SetOEMText(std::string value) { text_->SetOEMText(std::move(value)); }
  const std::string& CSVText() const { return text_->CSVText(); }
  void SetCSVText(std::string value) { text_->SetCSVText(std::move(value)); }
  const std::string& HTML() const { return text_->HTML(); }
  void SetHTML(std::string value) { text_->SetHTML(std::move(value)); }
  uint32_t Locale() const { return text_->Locale(); }
  void SetLocale(uint32_t value) { text_->SetLocale(value); }

 private:
  std::unique_ptr<TTextDataFormat> text_;
};

// A target of text; what was dropped reads back while OnDrop runs.
class TDropTextTarget : public TCustomDropMultiTarget {
 public:
  TDropTextTarget();
  ~TDropTextTarget() override;
  const char* ComponentClassName() const override { return "TDropTextTarget"; }
  TTextDataFormat& TextFormat() { return *text_; }
  const std::string& Text() const { return text_->Text(); }
  const std::u16string& UnicodeText() const { return text_->UnicodeText(); }
  // The dropped text as UTF-16: the UTF-16 text, or else the 8-bit text read
  // in the system's code page.
  std::u16string WideText() const;
  const std::string& RichText() const { return text_->RichText(); }
  const std::string& HTML() const { return text_->HTML(); }

 private:
  std::unique_ptr<TTextDataFormat> text_;
};

// A source of one bitmap (copy only).
class TDropBMPSource : public TCustomDropMultiSource {
 public:
  TDropBMPSource();
  ~TDropBMPSource() override;
  const char* ComponentClassName() const override { return "TDropBMPSource"; }
  TBitmapDataFormat& BitmapFormat() { return *bitmap_; }
  // Takes a copy of the bitmap (drawn through its palette when given).
  void SetBitmap(HBITMAP bitmap, HPALETTE palette = nullptr);
  // A bitmap of the picture held (the caller deletes it).
  HBITMAP CreateBitmap() const;

 private:
  std::unique_ptr<TBitmapDataFormat> bitmap_;
};

}  // namespace qym::dragdrop
