// What a reader learnt from a picture's header.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/color_manager.h"

namespace qym::imaging {

// How the pixel data is packed.
enum TCompressionKind : uint8_t {
  ckUnknown = 0,
  ckNone = 1,
  ckRunLength = 2,
  ckPackBits = 3,
  ckLZW = 4,
  ckFax3 = 5,
  ckFaxMH = 6,
  ckFax4 = 7,
  ckFaxMHWord = 8,
  ckDeflate = 9,
  ckJPEG = 10,
  ckOldJPEG = 11,
  ckThunderscan = 12,
  ckNeXT = 13,
  ckIT8CTPAD = 14,
  ckIT8LW = 15,
  ckIT8MP = 16,
  ckIT8BL = 17,
  ckPixarFilm = 18,
  ckPixarLog = 19,
  ckDCS = 20,
  ckJBIG = 21,
  ckPhotoCDHuffman = 22,
};

// Options of TImageProperties, one byte.
using TImageOptions = uint8_t;
inline constexpr TImageOptions ipTiled = 1;         // TIFF tiles
inline constexpr TImageOptions ipBigEndian = 2;     // multi-byte values are big-endian
inline constexpr TImageOptions ipMinIsWhite = 4;    // zero is white
inline constexpr TImageOptions ipBitsReversed = 8;  // bits of each byte stored lowest first
inline constexpr TImageOptions ipGammaApplied = 16; // a PNG gamma chunk was applied

struct TImageProperties {
  uint32_t Version = 0;
  TImageOptions Options = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelColorSpace ColorSpace = pcsUnknown;
  uint8_t BitsPerSample = 0;
  uint8_t SamplesPerPixel = 0;
  uint8_t BitsPerPixel = 0;
  TCompressionKind Compression = ckUnknown;
  float Gamma = 0.0f;
  float XResolution = 0.0f;
  float YResolution = 0.0f;
  bool Interlaced = false;
  bool HasAlpha = false;
  uint32_t FirstDirectory = 0;
  uint32_t PlanarConfig = 0;  // 1 interleaved, 2 planar, 0 when not stated
  int32_t RowCursor = 0;
  uint32_t TileWidth = 0;
  uint32_t TileLength = 0;
  int32_t BytesPerLine = 0;
  std::vector<uint32_t> RowsPerStrip;
  std::vector<uint8_t> YCbCrSubSampling;
  std::vector<uint8_t> JPEGTables;
  int32_t JPEGColorMode = 0;
  int32_t JPEGTablesMode = 0;
  int32_t StripIndex = 0;
  int32_t StripCount = 0;
  int32_t Predictor = 0;
  bool Overview = false;
  uint8_t Rotation = 0;
  uint16_t ImageCount = 0;
  bool LocalColorTable = false;
  bool BottomUp = false;
  uint8_t Channels = 0;
  uint8_t FilterMode = 0;
};

}  // namespace qym::imaging
