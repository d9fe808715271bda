// Reads PNG files: the chunk stream with CRC checks, every colour type and
// depth, the five row filters, Adam7 interlacing, gamma, background and
// transparency.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "imaging/lz77_decoder.h"
#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TPNGGraphic : public TReaderGraphic {
 public:
  TPNGGraphic();
  ~TPNGGraphic() override;

  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "PNG"; }

  // Palette alpha values of an indexed image (tRNS); they do not change the
  // bitmap.
  const std::vector<uint8_t>& TransparencyTable() const { return transparency_; }
  // 0x00BBGGRR; 0xFFFFFF unless a bKGD chunk gave another.
  uint32_t BackgroundColor() const { return backgroundColor_; }

 private:
  struct ChunkHeader {
    uint32_t length = 0;
    std::array<uint8_t, 4> type{};
  };

  void ReadChunkHeader();
  void ReadChunkData();
  void SkipChunk();
  bool IsChunk(const char* type) const;
  uint8_t ColorType() const { return header_[9]; }
  uint8_t BitDepth() const { return header_[8]; }
  void SetupColors();
  void ApplyPalette();
  void ReadBackground();
  void ReadTransparency();
  uint32_t GrayForTarget(uint16_t value) const;
  // A gray sample's level as the bitmap shows it.
  uint32_t GrayLevel(uint16_t value) const;
  void LoadImageData();
  bool InflateRow(uint8_t* row, size_t length);
  bool FetchImageData();
  void FillBackground(int fromRow, int toRow);

  std::unique_ptr<TLZ77Decoder> decoder_;
  std::vector<uint8_t> raw_;
  const uint8_t* current_ = nullptr;
  size_t currentLeft_ = 0;
  ChunkHeader chunk_;
  uint32_t crc_ = 0;
  size_t sourceBpp_ = 1;
  Palette palette_;
  bool havePalette_ = false;
  std::vector<uint8_t> transparency_;
  uint32_t transparentColor_ = 0x1FFFFFFF;
  uint32_t backgroundColor_ = 0xFFFFFF;
  int backgroundIndex_ = -1;
  std::array<uint8_t, 13> header_{};
  std::vector<uint8_t> storedPalette_;  // the PLTE chunk as stored
  bool truncated_ = false;              // the file ended inside the image data
  bool colorsReady_ = false;
  bool imageLoaded_ = false;
};

}  // namespace qym::imaging
