/*
 * Checks device-independent bitmap blocks, converts them to and from BMP files, and moves bitmaps,
 * palettes and metafile bits between clipboard formats and data formats. ReadDibInfo is the common
 * gate: the two file conversions and the DIB format's ReadBlock refuse whatever it refuses. Its
 * pixel offset is also what DibToBmpFile writes into the file header. The data formats keep plain
 * copies of the bytes and call Changing before a setter or Clear alters them.
 */
#include "controls/dragdrop/graphic_formats.h"

#include "controls/dragdrop/byte_fields.h"

namespace qym::dragdrop {

QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TGDIClipboardFormat, TClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TPaletteClipboardFormat, TGDIClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomBitmapClipboardFormat, TGDIClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TBitmapClipboardFormat, TCustomBitmapClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TDIBClipboardFormat, TCustomBitmapClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomMetaFileClipboardFormat, TClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TMetaFileClipboardFormat, TCustomMetaFileClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TEnhMetaFileClipboardFormat, TCustomMetaFileClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TBitmapDataFormat, TCustomDataFormat)
QYM_DEFINE_DATA_FORMAT(TMetaFileDataFormat, TCustomDataFormat)

namespace {

constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;
constexpr size_t kFileHeaderSize = 14;

}  // namespace

std::optional<TDibInfo> ReadDibInfo(std::string_view dib) {
  // Twelve bytes cover the core header, the shortest one accepted, so its fields need no further
  // length check.
  if (dib.size() < 12) return std::nullopt;
  TDibInfo info;
  info.headerSize = U32(dib, 0);
  uint64_t tableEntry = 4;
  if (info.headerSize == 12) {
    // The old core header: 16-bit sizes, three-byte colour entries.
    info.width = int32_t(U16(dib, 4));
    // Signed, so a negative height survives, while the width is unsigned: 0xFFFF gives width 65535
    // but height -1.
    info.height = int32_t(int16_t(U16(dib, 6)));
    if (U16(dib, 8) != 1) return std::nullopt;
    info.bitCount = uint16_t(U16(dib, 10));
    tableEntry = 3;
  } else {
    // The info header and its later versions.
    switch (info.headerSize) {
      case 40: case 52: case 56: case 108: case 124: break;
      default: return std::nullopt;
    }
    if (dib.size() < info.headerSize) return std::nullopt;
    info.width = int32_t(U32(dib, 4));
    info.height = int32_t(U32(dib, 8));
    if (U16(dib, 12) != 1) return std::nullopt;
    info.bitCount = uint16_t(U16(dib, 14));
    info.compression = U32(dib, 16);
    info.colorsUsed = U32(dib, 32);
  }
  switch (info.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  // A negative height passes; it marks rows stored from the top down. INT32_MIN is refused because
  // its negation does not fit in 32 bits. A stored width of 0x80000000 or more has become negative
  // and is refused too.
  if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN) return std::nullopt;
  uint64_t masks = 0;
  // Only the 40-byte header is followed by separate masks, three or four of 4 bytes each; the
  // longer headers hold them in their own fields.
  if (info.headerSize == 40 && info.compression == kBiBitFields) masks = 12;
  if (info.headerSize == 40 && info.compression == kBiAlphaBitFields) masks = 16;
  uint64_t colours = info.colorsUsed;
  if (info.bitCount <= 8) {
    const uint64_t most = uint64_t(1) << info.bitCount;
    // A count of 0 means the full table, and a larger count is cut to it. Above 8 bits the count
    // stands as given.
    if (colours == 0 || colours > most) colours = most;
  }
  // Worked out in 64 bits, so a huge colour count cannot wrap to a small offset that passes the
  // next check. An 8-bit bitmap with a 40-byte header and a count of 0 gives 40 + 256 * 4 = 1064;
  // with the core header it is 12 + 256 * 3 = 780.
  info.pixelOffset = uint64_t(info.headerSize) + masks + colours * tableEntry;
  if (info.pixelOffset > dib.size()) return std::nullopt;
  return info;
}

std::optional<std::string> DibToBmpFile(std::string_view dib) {
  const std::optional<TDibInfo> info = ReadDibInfo(dib);
  // The file's size field has 32 bits and must also hold the 14 added bytes.
  if (!info || dib.size() > 0xFFFFFFFFull - kFileHeaderSize) return std::nullopt;
  std::string file(kFileHeaderSize, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, uint32_t(dib.size() + kFileHeaderSize));
  // Counted from the start of the file, so 1064 becomes 1078.
  PutU32(file, 10, uint32_t(info->pixelOffset + kFileHeaderSize));
  file.append(dib);
  return file;
}

std::optional<std::string> BmpFileToDib(std::string_view file) {
  if (file.size() <= kFileHeaderSize || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  std::string dib(file.substr(kFileHeaderSize));
  if (!ReadDibInfo(dib)) return std::nullopt;
  return dib;
}

// A refused block leaves the DIB held before unchanged.
bool TDIBClipboardFormat::ReadBlock(std::string_view block) {
  if (!ReadDibInfo(block)) return false;
  SetDib(std::string(block));
  return true;
}

// ---- data formats

void TBitmapDataFormat::SetDib(std::string dib) {
  Changing();
  dib_ = std::move(dib);
}

void TBitmapDataFormat::SetPalette(TPaletteEntries palette) {
  Changing();
  palette_ = std::move(palette);
}

// Bitmap and palette arrive as separate formats, so each call fills one field and leaves the other
// alone.
bool TBitmapDataFormat::Assign(TClipboardFormat& format) {
  if (auto* bitmap = dynamic_cast<TCustomBitmapClipboardFormat*>(&format)) {
    dib_ = bitmap->Dib();
    return true;
  }
  if (auto* palette = dynamic_cast<TPaletteClipboardFormat*>(&format)) {
    palette_ = palette->Palette();
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TBitmapDataFormat::AssignTo(TClipboardFormat& format) {
  if (auto* bitmap = dynamic_cast<TCustomBitmapClipboardFormat*>(&format)) {
    bitmap->SetDib(dib_);
    return true;
  }
  if (auto* palette = dynamic_cast<TPaletteClipboardFormat*>(&format)) {
    palette->Palette() = palette_;
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void TBitmapDataFormat::Clear() {
  Changing();
  dib_.clear();
  palette_.clear();
}

bool TMetaFileDataFormat::Assign(TClipboardFormat& format) {
  if (auto* metafile = dynamic_cast<TCustomMetaFileClipboardFormat*>(&format)) {
    bits_ = metafile->Bits();
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

void TMetaFileDataFormat::Clear() {
  Changing();
  bits_.clear();
}

void RegisterGraphicFormats() {
  RegisterDataFormat(TBitmapDataFormat::Class());
  RegisterDataFormat(TMetaFileDataFormat::Class());
  const TFormatScopes both{scSource, scTarget};
  RegisterFormatConversion(TBitmapDataFormat::Class(), TDIBClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(TBitmapDataFormat::Class(), TBitmapClipboardFormat::Class(), 1, both, {ddGet});
  RegisterFormatConversion(TBitmapDataFormat::Class(), TPaletteClipboardFormat::Class(), 1, both, {ddGet});
  // Metafiles are registered for targets only, while the bitmap conversions serve sources as well.
  RegisterFormatConversion(TMetaFileDataFormat::Class(), TEnhMetaFileClipboardFormat::Class(), 0, {scTarget},
                           {ddGet});
  RegisterFormatConversion(TMetaFileDataFormat::Class(), TMetaFileClipboardFormat::Class(), 1, {scTarget},
                           {ddGet});
}

}  // namespace qym::dragdrop
