// Pictures: bitmaps, icons, metafiles and JPEG pictures, and every format
// the image readers read, chosen by file extension through one list of
// file formats that the readers' registry fills. A picture keeps its file
// bytes: saving writes what was loaded.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/format_registry.h"

namespace qym {

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  // Raises imaging::EInvalidGraphic when the bytes hold no such picture.
  virtual void LoadFromBytes(const std::string& bytes) = 0;
  // The file's bytes; a format that takes more from beside its file (the
  // palette of a Halo Cut picture) reads that too.
  virtual void LoadFromFile(const std::wstring& fileName);
  // The picture's file bytes.
  const std::string& SaveToBytes() const { return bytes_; }
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Draws the picture stretched into the rectangle.
  virtual void Draw(HDC dc, const RECT& rect) const = 0;
  // An enhanced metafile showing the picture (a metafile's own).
  virtual std::string EnhMetafileBytes() const;

 protected:
  std::string bytes_;
  int width_ = 0, height_ = 0;
};

// A picture held as a device-independent bitmap: bitmaps, JPEG pictures
// and everything the image readers read.
class TDibGraphic : public TGraphic {
 public:
  void Draw(HDC dc, const RECT& rect) const override;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info_.data()); }
  // The header with its colour table, as a bitmap file holds it.
  const std::vector<uint8_t>& InfoBytes() const { return info_; }
  const std::vector<uint8_t>& Bits() const { return bits_; }

 protected:
  std::vector<uint8_t> info_, bits_;
};

class TBitmapGraphic final : public TDibGraphic {
 public:
  void LoadFromBytes(const std::string& bytes) override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBitmapGraphic>(*this); }
};

// A picture of one of the image readers (PNG, GIF, JPEG, TIFF...); what a
// reader notes while reading (a file that ends early) goes to the log.
class TReaderPicture final : public TDibGraphic {
 public:
  explicit TReaderPicture(const imaging::TGraphicClass& graphicClass) : class_(&graphicClass) {}
  void LoadFromBytes(const std::string& bytes) override;
  // Through the reader's own file load, which may read beside the file.
  void LoadFromFile(const std::wstring& fileName) override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TReaderPicture>(*this); }

 private:
  std::unique_ptr<imaging::TReaderGraphic> NewReader() const;
  // Runs `load` on a new reader and takes its picture.
  template <class Load>
  void LoadThrough(Load load, std::string bytes);
  const imaging::TGraphicClass* class_;
};

class TIconGraphic final : public TGraphic {
 public:
  TIconGraphic() = default;
  TIconGraphic(const TIconGraphic& other);
  ~TIconGraphic() override;
  void LoadFromBytes(const std::string& bytes) override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TIconGraphic>(*this); }
  void Draw(HDC dc, const RECT& rect) const override;

 private:
  HICON icon_ = nullptr;
};

class TMetafileGraphic final : public TGraphic {
 public:
  TMetafileGraphic() = default;
  TMetafileGraphic(const TMetafileGraphic& other);
  ~TMetafileGraphic() override;
  // An enhanced metafile, or a Windows metafile with or without its
  // placeable header.
  void LoadFromBytes(const std::string& bytes) override;
  std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafileGraphic>(*this); }
  void Draw(HDC dc, const RECT& rect) const override;
  std::string EnhMetafileBytes() const override;

 private:
  HENHMETAFILE metafile_ = nullptr;
};

// The picture class's list of file formats: every extension with its
// description and class, as the image readers' registry hands them on.
class TPictureFormatList final : public imaging::TPictureFormats {
 public:
  struct TEntry {
    std::wstring Extension;  // without the dot
    std::wstring Description;
    const imaging::TGraphicClass* GraphicClass;
  };

  TPictureFormatList();
  void RegisterFileFormat(const std::u16string& extension, const std::u16string& description,
                          const imaging::TGraphicClass* graphicClass) override;
  void UnregisterGraphicClass(const imaging::TGraphicClass* graphicClass) override;

  const std::vector<TEntry>& Entries() const { return entries_; }
  // The class of an extension (with or without its dot); nullptr when
  // unknown.
  const imaging::TGraphicClass* ClassOf(const std::wstring& extension) const;
  // A new empty picture for the extension; raises imaging::EInvalidGraphic
  // "Unknown picture file extension (.%s)" for one nobody reads.
  std::unique_ptr<TGraphic> CreateGraphic(const std::wstring& extension) const;

 private:
  std::vector<TEntry> entries_;
  // Kept so that the registry's entries have a list to return to.
  std::unique_ptr<imaging::TFileFormatList> readers_;
};

class TUniPicture {
 public:
  // The formats of every picture, filled once.
  static const TPictureFormatList& Formats();

  // Loads a file named in UTF-16; the extension chooses the class.
  void LoadFromFile(const std::wstring& fileName);
  void LoadFromBytes(const std::string& bytes, const std::wstring& extension);
  TGraphic* Graphic() const { return graphic_.get(); }
  // Copies another picture; clears the picture.
  void Assign(const TUniPicture& source);
  void Clear() { graphic_.reset(); }
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

// Picture file bytes drawn into an enhanced metafile (a metafile stays
// what it is); empty when the bytes hold no picture of the extension.
std::string PictureToEnhMetafile(const std::string& bytes, const std::wstring& extension);
// Picture file bytes drawn at their size onto a white 24-bit bitmap (the
// caller deletes it); none when the bytes hold no picture of the extension.
HBITMAP PictureToBitmap(const std::string& bytes, const std::wstring& extension);

}  // namespace qym
