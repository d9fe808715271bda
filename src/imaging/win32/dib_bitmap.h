// Turns a bitmap filled by the readers into a device-independent bitmap for
// the picture classes: the header with its colour table, and the rows.
#pragma once

#include <windows.h>

#include <vector>

#include "imaging/bitmap.h"

namespace qym::imaging {

struct DeviceIndependentBitmap {
  // BITMAPINFOHEADER followed by the colour table (palette formats).
  std::vector<uint8_t> info;
  // The rows, top row first (the header's height is negative).
  std::vector<uint8_t> bits;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// Raises EInvalidGraphic for an empty bitmap or a custom pixel format.
DeviceIndependentBitmap MakeDeviceIndependentBitmap(const Bitmap& bitmap);

// A DIB section holding the bitmap's pixels; the caller owns the handle.
HBITMAP CreateBitmapHandle(const Bitmap& bitmap);

}  // namespace qym::imaging
