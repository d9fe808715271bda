// Palettes for indexed and gray bitmaps: from a colour table stored in the
// file, stretched to the index range of the target bits, or a gray ramp.
#include <cstring>

#include "imaging/color_manager.h"
#include "imaging/sample_words.h"

namespace qym::imaging {

uint8_t TColorManager::PaletteByte(uint8_t v) const {
  return (targetFlags_ & sfGamma) ? gammaLookup_[v] : v;
}

// Swaps the bytes first if the source asks for it, then scales to 8 bits. Dividing by 257 maps the
// full range exactly: 65535 gives 255 and 0x8080 (32896) gives 128.
uint8_t TColorManager::PaletteWord(uint16_t v) const {
  if (sourceFlags_ & sfSwapBytes) v = SwapWord(v);
  return PaletteByte(static_cast<uint8_t>(v / 257));
}

// Fills at most 256 entries from one interleaved table or three separate planes, then resamples
// them if source and target sample bits differ. Without usable data the entries keep their default
// values, and the palette still gets its full size.
Palette TColorManager::BuildPalette(RowSources data, TPaletteLayout layout, uint32_t colorCount,
                                    bool blueFirst) const {
  const uint32_t entries = colorCount > 256 ? 256 : colorCount;
  Palette palette(entries);
  const bool planar = layout == plPlanes8 || layout == plPlanes8Extra || layout == plPlanes16 ||
                      layout == plPlanes16Extra;
  const size_t needed = planar ? 3 : 1;
  // The planar layouts need three pointers and the others one; a single null among them means no
  // table is read at all.
  bool haveData = data.size() >= needed;
  for (size_t i = 0; haveData && i < needed; ++i) haveData = data[i] != nullptr;

  if (haveData && entries > 0) {
    const uint8_t* p0 = static_cast<const uint8_t*>(data[0]);
    const uint8_t* p1 = planar ? static_cast<const uint8_t*>(data[1]) : nullptr;
    const uint8_t* p2 = planar ? static_cast<const uint8_t*>(data[2]) : nullptr;
    for (uint32_t i = 0; i < entries; ++i) {
      TPaletteEntry& e = palette[i];
      switch (layout) {
        case plTriples8:
        case plQuads8: {
          const uint8_t* q = p0 + i * (layout == plTriples8 ? 3 : 4);
          const uint8_t first = PaletteByte(q[0]), second = PaletteByte(q[1]), third = PaletteByte(q[2]);
          e.red = blueFirst ? third : first;
          e.green = second;
          e.blue = blueFirst ? first : third;
          break;
        }
        case plTriples16:
        case plQuads16: {
          const uint8_t* q = p0 + i * (layout == plTriples16 ? 6 : 8);
          const uint8_t first = PaletteWord(LoadWord(q)), second = PaletteWord(LoadWord(q + 2)),
                        third = PaletteWord(LoadWord(q + 4));
          // The 16-bit tables name their order the other way round.
          e.red = blueFirst ? first : third;
          e.green = second;
          e.blue = blueFirst ? third : first;
          break;
        }
        case plPlanes8:
        case plPlanes8Extra:
          e.red = PaletteByte(p0[i]);
          e.green = PaletteByte(p1[i]);
          e.blue = PaletteByte(p2[i]);
          break;
        case plPlanes16:
        case plPlanes16Extra:
          e.red = PaletteWord(LoadWord(p0 + 2 * i));
          e.green = PaletteWord(LoadWord(p1 + 2 * i));
          e.blue = PaletteWord(LoadWord(p2 + 2 * i));
          break;
      }
    }
  }

  // Stretch or shrink to the indexes PackedIndexRow writes for the target bits.
  const uint32_t sourceTop = (1u << sourceSampleBits_) - 1;
  const uint32_t targetTop = (1u << targetSampleBits_) - 1;
  // With equal depths the table is already indexed correctly and is returned as read.
  if (targetSampleBits_ <= 8 && targetTop != sourceTop) {
    palette.resize(256);  // every entry beyond the table stays black
    auto entryFor = [&](uint32_t j) {
      // Maps a target index to its source index, both ends meeting. From 4 to 8 bits, j = 17 takes
      // 17 * 15 / 255 = 1 and j = 255 takes 15; from 8 to 4 bits, j = 1 takes 17.
      const uint32_t from = static_cast<uint32_t>((static_cast<uint64_t>(j) * sourceTop) / targetTop);
      // Indexes beyond the 256 entries held are not in the table.
      return from < 256 ? palette[from] : TPaletteEntry{};
    };
    if (sourceTop > targetTop) {
      // The remapping is done in place. When shrinking, the source index is never below j, so
      // going upwards reads only entries not yet replaced.
      for (uint32_t j = 0; j <= targetTop; ++j) palette[j] = entryFor(j);
    } else {
      // When stretching, the source index is never above j, so the walk must go downwards;
      // upwards, low entries would be overwritten before they were read.
      for (uint32_t j = targetTop + 1; j-- > 0;) palette[j] = entryFor(j);
    }
    palette.resize(targetTop + 1);
  }
  return palette;
}

// Spreads a ramp over the indexes of a whole pixel, at most 256. Two bits give four entries with
// step 255 / 3 = 85: 0, 85, 170, 255. With whiteFirst the same values are stored from the other
// end, so entry 0 gets 255 before gamma.
Palette TColorManager::BuildGrayPalette(bool whiteFirst) const {
  const unsigned bits = static_cast<unsigned>(targetSampleBits_) * targetSampleCount_;
  const unsigned entries = bits >= 8 ? 256u : (1u << bits);
  const unsigned top = entries - 1;
  const unsigned step = top == 0 ? 255 : 255 / top;
  const bool gamma = (targetFlags_ & sfGamma) != 0;
  Palette palette(entries);
  for (unsigned i = 0; i <= top; ++i) {
    const unsigned index = i * step > 255 ? 255 : i * step;
    const uint8_t v = gamma ? gammaLookup_[index] : static_cast<uint8_t>(index);
    TPaletteEntry& e = palette[whiteFirst ? top - i : i];
    e.red = e.green = e.blue = v;
  }
  return palette;
}

}  // namespace qym::imaging
