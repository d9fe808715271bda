/*
 * Copies a picture's header data, colour table and rows into the memory layout GDI reads, and from
 * there into a DIB section on request. The handle path builds the in-memory form first and takes
 * both the section's format and its pixels from it, so the two always agree.
 */
#include "imaging/win32/dib_bitmap.h"

#include <cstring>

#include "imaging/imaging_errors.h"

namespace qym::imaging {

DeviceIndependentBitmap MakeDeviceIndependentBitmap(const Bitmap& bitmap) {
  if (bitmap.Empty()) RaiseGraphicError("The picture is empty.");
  const unsigned bits = bitmap.BitsPerPixel();
  if (bits == 0) RaiseGraphicError("The picture's pixel format cannot be shown.");
  // Full table for the depth: 2 entries at 1 bit, 256 at 8 bits, none above that.
  const size_t colors = bits <= 8 ? (size_t{1} << bits) : 0;

  DeviceIndependentBitmap dib;
  dib.info.assign(sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.info.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = bitmap.Width();
  // A negative height tells GDI the top row comes first; a positive one would show the picture
  // upside down.
  header->biHeight = -bitmap.Height();
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bits);
  header->biCompression = BI_RGB;  // 16 bits per pixel with BI_RGB are 5-5-5
  header->biSizeImage = static_cast<DWORD>(bitmap.Pixels().size());
  header->biClrUsed = static_cast<DWORD>(colors);

  auto* table = reinterpret_cast<RGBQUAD*>(dib.info.data() + sizeof(BITMAPINFOHEADER));
  const Palette& palette = bitmap.GetPalette();
  // A short palette leaves the remaining entries black from the zero fill; surplus colours are
  // dropped.
  for (size_t i = 0; i < colors && i < palette.size(); ++i) {
    table[i].rgbRed = palette[i].red;
    table[i].rgbGreen = palette[i].green;
    table[i].rgbBlue = palette[i].blue;
  }
  dib.bits = bitmap.Pixels();
  return dib;
}

HBITMAP CreateBitmapHandle(const Bitmap& bitmap) {
  const DeviceIndependentBitmap dib = MakeDeviceIndependentBitmap(bitmap);
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (handle == nullptr || bits == nullptr) {
    if (handle) DeleteObject(handle);
    RaiseGraphicError("The picture's bitmap could not be made.");
  }
  // Rows are copied as they are, so they must already have the DIB stride, a multiple of 4 bytes:
  // 10 pixels at 24 bits take 32.
  std::memcpy(bits, dib.bits.data(), dib.bits.size());
  return handle;
}

}  // namespace qym::imaging
