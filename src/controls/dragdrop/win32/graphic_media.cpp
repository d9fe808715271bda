/*
 * Carries pictures and palettes between GDI handles and the byte blocks held by the clipboard
 * formats. DoGetData turns the handle or memory of a medium into bytes that the format keeps, and
 * DoSetData builds a new object from those bytes and places it in the medium. Bitmaps pass through
 * packed DIBs, palettes through arrays of entries, and both kinds of metafile end as enhanced
 * metafile bits. A bitmap is read together with the palette its source offers, so reading one
 * bitmap may ask the same data object twice.
 */
#include "controls/dragdrop/win32/graphic_media.h"

#include <cstring>
#include <vector>

#include "base/sys_error.h"
#include "controls/dragdrop/win32/ole_media.h"

namespace qym::dragdrop {

namespace {

// The screen's device context for the life of a scope.
class TScreenDC {
 public:
  TScreenDC() : dc_(GetDC(nullptr)) {}
  ~TScreenDC() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// Bytes of pixels a DIB's header asks for, when it is uncompressed.
std::optional<uint64_t> PixelBytes(const TDibInfo& info) {
  if (info.compression != BI_RGB && info.compression != BI_BITFIELDS && info.compression != 6) return std::nullopt;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
  // words, so 16 bytes. The sum is done in 64 bits so that a large width cannot wrap.
  const uint64_t stride = (uint64_t(info.width) * info.bitCount + 31) / 32 * 4;
  // A negative height marks a top-down DIB. It is widened before the sign changes, because the
  // lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t height = info.height < 0 ? -int64_t(info.height) : info.height;
  return stride * uint64_t(height);
}

}  // namespace

std::string DibFromBitmap(HBITMAP bitmap, HPALETTE palette) {
  BITMAP facts{};
  if (!bitmap || !GetObjectW(bitmap, sizeof facts, &facts) || facts.bmWidth <= 0 || facts.bmHeight <= 0) return {};
  // Planes count towards the depth, which is then rounded up to one a DIB can have: 2 or 3 bits
  // become 4, 5 to 7 become 8, and 16 or 32 become 24.
  WORD bits = facts.bmBitsPixel * facts.bmPlanes;
  if (bits > 8)
    bits = 24;
  else if (bits > 4)
    bits = 8;
  else if (bits > 1)
    bits = 4;
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint64_t stride = (uint64_t(facts.bmWidth) * bits + 31) / 32 * 4;
  const uint64_t image = stride * uint64_t(facts.bmHeight);
  // Refused before the block is allocated; the size must also fit the 32-bit biSizeImage.
  if (image > 0x7FFFFFFF) return {};
  // One block holds header, colour table and pixels in that order. A bitmap of 10 by 2 at 8 bits
  // takes 40 + 256 * 4 + 12 * 2 = 1088 bytes. The zero fill covers the header fields not set
  // below.
  std::string dib(sizeof(BITMAPINFOHEADER) + colours * 4 + image, '\0');
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = facts.bmWidth;
  header->biHeight = facts.bmHeight;
  header->biPlanes = 1;
  header->biBitCount = bits;
  header->biCompression = BI_RGB;
  header->biSizeImage = DWORD(image);
  TScreenDC screen;
  // The palette must be selected and realized before GetDIBits, which translates the colours
  // through the palette of the device context.
  HPALETTE old = palette ? SelectPalette(screen.Get(), palette, FALSE) : nullptr;
  if (palette) RealizePalette(screen.Get());
  const int lines = GetDIBits(screen.Get(), bitmap, 0, UINT(facts.bmHeight),
                              dib.data() + sizeof(BITMAPINFOHEADER) + colours * 4,
                              reinterpret_cast<BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
  // The old palette goes back before the context is released, and before a caller deletes the one
  // it lent.
  if (palette) SelectPalette(screen.Get(), old, FALSE);
  // A partly read image counts as a failure, so no caller gets a block with blank rows.
  if (lines != facts.bmHeight) return {};
  // GetDIBits may have set fields of its own; the colour table is whole.
  header->biClrUsed = 0;
  header->biClrImportant = 0;
  return dib;
}

HBITMAP BitmapFromDib(std::string_view dib) {
  const std::optional<TDibInfo> info = ReadDibInfo(dib);
  if (!info) return nullptr;
  const std::optional<uint64_t> pixels = PixelBytes(*info);
  // CreateDIBitmap takes the pixel length from the header, not from the block. At 100 by 100 and
  // 24 bits it reads 300 * 100 = 30000 bytes, so a shorter block is turned away here.
  if (pixels && *pixels > dib.size() - info->pixelOffset) return nullptr;
  // The header is copied so that the system reads aligned memory.
  std::vector<uint64_t> copy((dib.size() + 7) / 8);
  std::memcpy(copy.data(), dib.data(), dib.size());
  const auto* bytes = reinterpret_cast<const char*>(copy.data());
  TScreenDC screen;
  // CBM_INIT makes the system fill the new bitmap from the pixels; without it the contents would
  // stay undefined.
  return CreateDIBitmap(screen.Get(), reinterpret_cast<const BITMAPINFOHEADER*>(bytes), CBM_INIT,
                        bytes + info->pixelOffset, reinterpret_cast<const BITMAPINFO*>(bytes), DIB_RGB_COLORS);
}

// The caller owns the palette and deletes it. No entries, or more than 256, give null.
HPALETTE PaletteFromEntries(const TPaletteEntries& entries) {
  if (entries.empty() || entries.size() > 256) return nullptr;
  // LOGPALETTE already contains one entry, so the block is one entry larger than needed.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(entries.size());
  std::memcpy(palette->palPalEntry, entries.data(), entries.size() * sizeof(PALETTEENTRY));
  return CreatePalette(palette);
}

TPaletteEntries EntriesOfPalette(HPALETTE palette) {
  if (!palette) return {};
  // With a null buffer the call only tells the number of entries, which sizes the array for the
  // second call.
  const UINT count = GetPaletteEntries(palette, 0, 0, nullptr);
  TPaletteEntries entries(count);
  if (count) GetPaletteEntries(palette, 0, count, reinterpret_cast<PALETTEENTRY*>(entries.data()));
  return entries;
}

// ---- formats

bool TPaletteClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM& medium) {
  if (!medium.hBitmap) return false;
  // STGMEDIUM has no palette member, so a palette travels in the bitmap field of a GDI medium.
  palette_ = EntriesOfPalette(reinterpret_cast<HPALETTE>(medium.hBitmap));
  return !palette_.empty();
}

bool TPaletteClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM& medium) {
  HPALETTE palette = PaletteFromEntries(palette_);
  if (!palette) return false;
  medium.tymed = TYMED_GDI;
  medium.hBitmap = reinterpret_cast<HBITMAP>(palette);
  return true;
}

bool TBitmapClipboardFormat::DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) {
  if (!medium.hBitmap) return false;
  // The source's palette, when it offers one.
  TPaletteClipboardFormat palette;
  HPALETTE handle = nullptr;
  // Without a palette from the source the handle stays null, and the colours are read through the
  // context's own palette.
  if (source && palette.GetData(source)) handle = PaletteFromEntries(palette.Palette());
  SetDib(DibFromBitmap(medium.hBitmap, handle));
  if (handle) DeleteObject(handle);
  return HasData();
}

bool TBitmapClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM& medium) {
  HBITMAP bitmap = BitmapFromDib(Dib());
  if (!bitmap) return false;
  medium.tymed = TYMED_GDI;
  medium.hBitmap = bitmap;
  return true;
}

bool TDIBClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM& medium) {
  std::string bytes;
  bool empty = false;
  // ReadBlock runs only when bytes were read; an empty medium fails here although ReadMediumBytes
  // counts it as read.
  return ReadMediumBytes(medium, bytes, empty) && !empty && ReadBlock(bytes);
}

bool TDIBClipboardFormat::DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) {
  // The header is checked before memory is allocated. Only global memory is offered, so a request
  // for a stream alone fails.
  return ReadDibInfo(Dib()) && WriteMediumBytes(Dib(), formatEtc.tymed, kTymedHGlobal, medium);
}

namespace {

std::string EnhMetaFileBits(HENHMETAFILE metafile) {
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  std::string bits(size, '\0');
  // The size may be 0 for a bad handle, and a second call that gives another length leaves the
  // result empty.
  if (size && GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(bits.data())) != size) bits.clear();
  return bits;
}

}  // namespace

bool TMetaFileClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM& medium) {
  // The medium holds a block with a METAFILEPICT, which in turn holds the metafile handle, so the
  // block stays locked while either is used.
  const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
  if (!picture) return false;
  // Unlocks on each way out, exceptions included.
  struct TUnlock {
    HGLOBAL memory;
    ~TUnlock() { GlobalUnlock(memory); }
  } unlock{medium.hMetaFilePict};
  const UINT size = GetMetaFileBitsEx(picture->hMF, 0, nullptr);
  if (size == 0) RaiseLastOSError();
  std::vector<BYTE> bits(size);
  if (GetMetaFileBitsEx(picture->hMF, size, bits.data()) < size) RaiseLastOSError();
  TScreenDC screen;
  // The picture supplies the mapping mode and extents, which the bare metafile bits lack.
  HENHMETAFILE metafile = SetWinMetaFileBits(size, bits.data(), screen.Get(), picture);
  if (!metafile) RaiseLastOSError();
  SetBits(EnhMetaFileBits(metafile));
  DeleteEnhMetaFile(metafile);
  return true;
}

bool TEnhMetaFileClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM& medium) {
  if (!medium.hEnhMetaFile) return false;
  SetBits(EnhMetaFileBits(medium.hEnhMetaFile));
  return HasData();
}

}  // namespace qym::dragdrop
