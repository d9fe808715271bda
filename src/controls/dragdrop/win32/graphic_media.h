// Bitmaps of the system and the packed DIBs the graphic formats hold.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "controls/dragdrop/graphic_formats.h"

namespace qym::dragdrop {

// The packed DIB of a bitmap (its own depth up to 8 bits with its colour
// table, else 24 bits), drawn through `palette` when given; empty when it
// cannot be read.
std::string DibFromBitmap(HBITMAP bitmap, HPALETTE palette = nullptr);
// A bitmap of the screen's kind from a packed DIB (the caller deletes it);
// null for a DIB whose pixels its block does not hold.
HBITMAP BitmapFromDib(std::string_view dib);
HPALETTE PaletteFromEntries(const TPaletteEntries& entries);
TPaletteEntries EntriesOfPalette(HPALETTE palette);

}  // namespace qym::dragdrop
