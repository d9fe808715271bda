// Reads TIFF files in either byte order: the image file directory, strips
// and tiles, every compression with a decoder here, the horizontal
// predictor, interleaved and planar samples, colour maps, YCbCr, extra
// samples and the chain of directories; and the TIFF preview inside EPS
// files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/decoder.h"
#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TTIFFGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  // Reads directory `imageIndex` (0 the first); false when the chain has
  // fewer directories or the directory lacks a size.
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  // Loads the first directory's image.
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "TIF/TIFF"; }

  // One directory entry, the value field as stored (file byte order).
  struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    std::array<uint8_t, 4> Value;
  };

 protected:
  // Reads the directory at `offset` (from the base position) into the sorted
  // table.
  void ReadDirectory(uint32_t offset);
  const TEntry* FindTag(uint32_t tag) const;
  uint32_t GetTagValue(uint32_t tag, uint32_t defaultValue) const;
  float GetTagFloat(uint32_t tag, float defaultValue) const;
  std::vector<uint32_t> GetTagCardinals(uint32_t tag) const;
  std::vector<float> GetTagFloats(uint32_t tag) const;
  std::vector<uint8_t> GetTagBytes(uint32_t tag) const;

 private:
  bool BigEndian() const { return (imageProperties_.Options & ipBigEndian) != 0; }
  uint16_t File16(const uint8_t* p) const;
  uint32_t File32(const uint8_t* p) const;
  // The values of an entry as 32-bit numbers, read from the value field or
  // the offset; `rational` gives pairs for RATIONAL entries.
  std::vector<uint32_t> EntryValues(const TEntry& e) const;
  // One load of a picture (tiff_reader.cpp).
  class TLoad;

  std::vector<TEntry> directory_;
};

// The TIFF preview of an EPS file with the binary header that points at it.
class TEPSGraphic : public TTIFFGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;
};

}  // namespace qym::imaging
