// Pictures through drag and drop: device-independent bitmaps (CF_DIB),
// bitmap handles (CF_BITMAP) with their palette (CF_PALETTE), metafile
// pictures and enhanced metafiles, and the data formats of a bitmap and a
// metafile. A bitmap is held as a packed DIB (its header, colour table or
// masks, and pixels); the handles of the system are made and read on the
// Win32 side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/dragdrop/data_formats.h"

namespace qym::dragdrop {

// What the header of a packed DIB tells, checked against its size.
struct TDibInfo {
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  // Where the pixels start, from the start of the DIB: after the header,
  // the masks of a 40-byte header with bit fields, and the colour table.
  uint64_t pixelOffset = 0;
};
std::optional<TDibInfo> ReadDibInfo(std::string_view dib);
// The BMP file of a packed DIB (a 14-byte file header in front, its pixel
// offset taken from the DIB's header); none for a DIB that cannot be one.
std::optional<std::string> DibToBmpFile(std::string_view dib);
// The packed DIB of a BMP file.
std::optional<std::string> BmpFileToDib(std::string_view file);

// A palette's entries: red, green, blue and flags, one byte each.
using TPaletteEntries = std::vector<uint32_t>;

class TGDIClipboardFormat : public TClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  explicit TGDIClipboardFormat(uint32_t mediumMask = kTymedGdi) : TClipboardFormat(mediumMask) {}
};

class TPaletteClipboardFormat : public TGDIClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint16_t GetClipboardFormat() override { return kCfPalette; }
  TPaletteEntries& Palette() { return palette_; }
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
  bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) override;
  bool HasData() override { return !palette_.empty(); }
  void Clear() override { palette_.clear(); }

 private:
  TPaletteEntries palette_;
};

class TCustomBitmapClipboardFormat : public TGDIClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  using TGDIClipboardFormat::TGDIClipboardFormat;
  const std::string& Dib() const { return dib_; }
  void SetDib(std::string dib) { dib_ = std::move(dib); }
  bool HasData() override { return !dib_.empty(); }
  void Clear() override { dib_.clear(); }

 private:
  std::string dib_;
};

class TBitmapClipboardFormat : public TCustomBitmapClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TBitmapClipboardFormat() : TCustomBitmapClipboardFormat(kTymedGdi) {}
  uint16_t GetClipboardFormat() override { return kCfBitmap; }
  // Win32: the bitmap handle (with the source's palette when it has one).
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
  bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) override;
};

class TDIBClipboardFormat : public TCustomBitmapClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TDIBClipboardFormat() : TCustomBitmapClipboardFormat(kTymedHGlobal) {}
  uint16_t GetClipboardFormat() override { return kCfDib; }
  // A received block is taken when its header describes it.
  bool ReadBlock(std::string_view block);
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
  bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) override;
};

// An enhanced metafile as its bits.
class TCustomMetaFileClipboardFormat : public TClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  using TClipboardFormat::TClipboardFormat;
  const std::string& Bits() const { return bits_; }
  void SetBits(std::string bits) { bits_ = std::move(bits); }
  bool HasData() override { return !bits_.empty(); }
  void Clear() override { bits_.clear(); }

 private:
  std::string bits_;
};

class TMetaFileClipboardFormat : public TCustomMetaFileClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TMetaFileClipboardFormat() : TCustomMetaFileClipboardFormat(kTymedMfPict) {}
  uint16_t GetClipboardFormat() override { return kCfMetafilePict; }
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
};

class TEnhMetaFileClipboardFormat : public TCustomMetaFileClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TEnhMetaFileClipboardFormat() : TCustomMetaFileClipboardFormat(kTymedEnhMf) {}
  uint16_t GetClipboardFormat() override { return kCfEnhMetafile; }
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
};

class TBitmapDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TBitmapDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}
  // The picture as a packed DIB.
  const std::string& Dib() const { return dib_; }
  void SetDib(std::string dib);
  const TPaletteEntries& Palette() const { return palette_; }
  void SetPalette(TPaletteEntries palette);
  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  void Clear() override;
  bool HasData() override { return !dib_.empty(); }

 private:
  std::string dib_;
  TPaletteEntries palette_;
};

class TMetaFileDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TMetaFileDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}
  // The enhanced metafile's bits.
  const std::string& Bits() const { return bits_; }
  bool Assign(TClipboardFormat& format) override;
  void Clear() override;
  bool HasData() override { return !bits_.empty(); }

 private:
  std::string bits_;
};

void RegisterGraphicFormats();

}  // namespace qym::dragdrop
