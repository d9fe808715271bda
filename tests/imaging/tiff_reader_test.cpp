/*
 * Tests the TIFF reader, and the EPS reader that loads a TIFF preview, in two ways. For the first,
 * WriteTiff has libtiff encode a synthetic picture for each TiffCase, and the same bytes are read
 * by ReadWithLibtiff and by TTIFFGraphic, so libtiff's colours are the expected result. For the
 * second, TiffBuilder lays out small files entry by entry, which gives pixel values that can be
 * worked out by hand and allows files that are cut, inconsistent or far too large. libtiff works
 * on temporary files here, while the readers under test take their bytes from memory streams.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/imaging_errors.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"
#include "picture_test_util.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_util::ColorAt;
using testing_util::Rgba;
using testing_util::TestRandom;

// --- pictures written by libtiff ------------------------------------------------------

struct TiffCase {
  // Also names the temporary files, seeds the sample values and becomes the gtest parameter name,
  // so it must be unique and made of letters, digits and underscores.
  const char* name;
  uint16_t photometric;
  uint16_t bits;
  uint16_t samples;
  uint16_t compression;
  int tolerance = 0;          // colour difference allowed against libtiff's own reading
  bool tiled = false;
  bool planar = false;
  // 1 means no prediction, 2 horizontal differencing.
  uint16_t predictor = 1;
  bool bigEndian = false;
  uint32_t width = 53;
  uint32_t height = 37;
  // Not used when tiled is set. With subsampled YCbCr it has to be a multiple of subY, because
  // WriteTiff builds whole blocks within a strip.
  uint32_t rowsPerStrip = 8;
  uint16_t extraSample = 0;   // EXTRASAMPLE_* of the last sample when samples exceed the colours
  // GROUP3OPT_* bits, written for COMPRESSION_CCITTFAX3 alone.
  uint32_t t4Options = 0;
  uint16_t subX = 1, subY = 1;  // YCbCr subsampling of uncompressed data
  uint16_t fillOrder = 1;
};

// The process id keeps test programs that run at the same time from overwriting each other's
// files.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("qym_tiff_" + std::to_string(::getpid()) + "_" + name + ".tif");
}

// A file that cannot be opened gives an empty result, which the caller has to check for.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Sample values of a picture with smooth areas, edges and some noise, so
// every compression has runs and changes to work on. Bilevel pictures get
// runs of every length, up to the width.
uint32_t SampleAt(const TiffCase& c, uint32_t x, uint32_t y, uint32_t s, TestRandom& random) {
  const uint32_t top = (1u << c.bits) - 1;
  if (c.bits == 1) {
    // The period runs from 3 to 92 pixels depending on the row: row 0 changes colour every 3
    // pixels, while row 10 has a period of 73 and so stays one colour across a 53-pixel picture.
    // About one pixel in 97 is then flipped, which breaks up the long runs.
    const uint32_t period = 3 + (y * 7) % 90;
    return ((x / period + y / 5) % 2 == 0) != ((random.Next() % 97) == 0);
  }
  uint32_t v = (x * 37 + y * 23 + s * 71) % 256;
  if ((x / 9 + y / 7) % 3 == 0) v = 200;  // flat patches
  v = (v + (random.Next() % 5)) & 0xFF;
  if (c.bits == 16) return (v << 8) | (random.Next() & 0xFF);
  // Scales the 8-bit value to the range of the sample: with 4 bits, 200 becomes 200 * 15 / 255 =
  // 11. The result never exceeds top, which PackRow relies on when it shifts samples into place.
  return v * top / 255;
}

// The whole picture as libtiff wants it for one chunk: rows of interleaved
// samples, or one plane.
struct Samples {
  std::vector<std::vector<uint32_t>> planes;  // [plane][y * width * chunkSamples + x * chunkSamples + s]
};

// Packs count samples into out, which must have room for (count * bits + 7) / 8 bytes. Depths
// other than 8 and 16 must divide 8, since a sample is written into a single byte and cannot
// straddle two.
void PackRow(const TiffCase& c, const uint32_t* values, size_t count, uint8_t* out) {
  if (c.bits == 8) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(values[i]);
  } else if (c.bits == 16) {
    for (size_t i = 0; i < count; ++i) {
      const uint16_t v = static_cast<uint16_t>(values[i]);
      std::memcpy(out + 2 * i, &v, 2);  // libtiff takes machine order
    }
  } else {
    std::memset(out, 0, (count * c.bits + 7) / 8);
    for (size_t i = 0; i < count; ++i) {
      const size_t bit = i * c.bits;
      // The first sample takes the highest bits. With 4 bits, sample 0 is shifted by 8 - 4 - 0 = 4
      // and sample 1 by 8 - 4 - 4 = 0. Samples are ORed in, so the buffer has to be cleared first.
      out[bit / 8] |= static_cast<uint8_t>(values[i] << (8 - c.bits - bit % 8));
    }
  }
}

// Writes the case with libtiff and returns the file's bytes.
Bytes WriteTiff(const TiffCase& c) {
  const auto path = TempPath(c.name);
  // The mode letters b and l choose the byte order of the file, whatever the machine's own order
  // is.
  TIFF* tif = TIFFOpen(path.string().c_str(), c.bigEndian ? "wb" : "wl");
  if (tif == nullptr) {
    ADD_FAILURE() << "libtiff could not create " << path;
    return {};
  }
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
  // The compression has to be set before the predictor, Group 3 and JPEG tags further down,
  // because libtiff knows those tags only once their codec is selected. Likewise the bit depth
  // comes before the colour map, whose length depends on it, and the sample count before the extra
  // samples.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_FILLORDER, c.fillOrder);
  if (c.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
  if (c.extraSample) {
    uint16_t extra = c.extraSample;
    const int colours = c.photometric == PHOTOMETRIC_RGB ? 3 : c.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
    // The case must have more samples than colours, or extras would be empty and extras[0] out of
    // range. RGB with 5 samples gives two extras: the first gets the type from the case, the
    // second stays unspecified.
    std::vector<uint16_t> extras(static_cast<size_t>(c.samples - colours), EXTRASAMPLE_UNSPECIFIED);
    extras[0] = extra;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extras.size()), extras.data());
  }
  if (c.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.t4Options);
  const bool ycbcrJpeg = c.compression == COMPRESSION_JPEG && c.photometric == PHOTOMETRIC_YCBCR;
  if (c.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
  // In this mode libtiff takes RGB rows and converts them to YCbCr itself, so the picture goes
  // through the ordinary row and tile paths below and not through the hand-made blocks.
  if (ycbcrJpeg) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (c.photometric == PHOTOMETRIC_YCBCR && !ycbcrJpeg) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, c.subX, c.subY);
  std::vector<uint16_t> map;
  if (c.photometric == PHOTOMETRIC_PALETTE) {
    TestRandom random(5);
    const size_t n = size_t{1} << c.bits;
    map.resize(3 * n);
    // Multiplying by 257 repeats the byte in both halves, 0x12 becoming 0x1212, so cutting a
    // 16-bit map entry down to 8 bits gives back the same byte whether by shifting or by scaling.
    for (auto& v : map) v = static_cast<uint16_t>(random.Byte() * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  if (c.tiled) {
    // TIFF requires tile sides to be multiples of 16, so this is the smallest tile. The loops
    // below use the same 16 as a literal and have to change with it.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
  }

  // Every sample of the picture, [plane][row][x * chunkSamples + s].
  TestRandom random(static_cast<uint32_t>(std::hash<std::string>{}(c.name)));
  const unsigned planes = c.planar ? c.samples : 1;
  const unsigned chunkSamples = c.planar ? 1 : c.samples;
  std::vector<std::vector<uint32_t>> values(planes, std::vector<uint32_t>(size_t{c.width} * c.height * chunkSamples));
  for (uint32_t y = 0; y < c.height; ++y)
    for (uint32_t x = 0; x < c.width; ++x)
      for (unsigned s = 0; s < c.samples; ++s) {
        const unsigned plane = c.planar ? s : 0;
        const size_t at = (size_t{y} * c.width + x) * chunkSamples + (c.planar ? 0 : s);
        uint32_t v = SampleAt(c, x, y, s, random);
        // Keeps the second and third samples between 96 and 159: the remainder is 0 to 63, and 128
        // - 32 is added to it.
        if (c.photometric == PHOTOMETRIC_YCBCR && s > 0) v = 128 + (v % 64) - 32;  // modest chroma
        // Where the last sample is the alpha, the full value makes the pixel opaque, and
        // associated (premultiplied) colours are then equal to the plain ones.
        if (c.extraSample == EXTRASAMPLE_ASSOCALPHA && s + 1u == c.samples) v = (1u << c.bits) - 1;
        values[plane][at] = v;
      }

  const bool subsampled = c.photometric == PHOTOMETRIC_YCBCR && !ycbcrJpeg && (c.subX != 1 || c.subY != 1);
  // Bytes in one row of a chunk, rounded up because rows start on a byte boundary: 53 one-bit
  // pixels take 7 bytes.
  auto rowBytes = [&](uint32_t pixels) { return (size_t{pixels} * c.bits * chunkSamples + 7) / 8; };
  if (subsampled) {
    // Blocks of subX x subY luma samples followed by their Cb and Cr.
    const uint32_t blocksAcross = (c.width + c.subX - 1) / c.subX;
    // A width of 53 with subX 2 makes 27 blocks across, and a 2x2 block takes 4 + 2 = 6 bytes, so
    // a full strip of 8 rows holds 4 * 27 * 6 = 648 bytes. The last strip begins at row 32 and
    // still gets three rows of blocks for its 5 picture rows.
    for (uint32_t strip = 0; strip * c.rowsPerStrip < c.height; ++strip) {
      Bytes data;
      for (uint32_t by = strip * c.rowsPerStrip; by < std::min(c.height, (strip + 1) * c.rowsPerStrip); by += c.subY)
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
          uint32_t cb = 0, cr = 0;
          for (uint32_t dy = 0; dy < c.subY; ++dy)
            for (uint32_t dx = 0; dx < c.subX; ++dx) {
              // Blocks that reach past the right or bottom edge repeat the last column or row. At
              // width 53, the last block covers columns 52 and 53, and column 53 is read from 52.
              const uint32_t x = std::min(c.width - 1, bx * c.subX + dx), y = std::min(c.height - 1, by + dy);
              const size_t at = (size_t{y} * c.width + x) * 3;
              data.push_back(static_cast<uint8_t>(values[0][at]));
              // The chroma of a block is that of its top left pixel, not an average.
              if (dx == 0 && dy == 0) {
                cb = values[0][at + 1];
                cr = values[0][at + 2];
              }
            }
          data.push_back(static_cast<uint8_t>(cb));
          data.push_back(static_cast<uint8_t>(cr));
        }
      // Raw, because the data is already in its stored form and must not pass through libtiff's
      // own encoding. This suits uncompressed cases only.
      TIFFWriteRawStrip(tif, strip, data.data(), static_cast<tmsize_t>(data.size()));
    }
  } else if (c.tiled) {
    const uint32_t across = (c.width + 15) / 16, down = (c.height + 15) / 16;
    for (unsigned plane = 0; plane < planes; ++plane)
      for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
          // Tiles are stored at full size even where the picture ends inside them, and the part
          // outside stays zero. At 53 x 37 there are 4 x 3 tiles, with the last column holding 5
          // picture columns and the last row 5 picture rows.
          Bytes tile(rowBytes(16) * 16, 0);
          for (uint32_t r = 0; r < 16 && ty * 16 + r < c.height; ++r) {
            std::vector<uint32_t> row(size_t{16} * chunkSamples, 0);
            for (uint32_t i = 0; i < 16 && tx * 16 + i < c.width; ++i)
              for (unsigned s = 0; s < chunkSamples; ++s)
                row[i * chunkSamples + s] =
                    values[plane][((size_t{ty} * 16 + r) * c.width + tx * 16 + i) * chunkSamples + s];
            PackRow(c, row.data(), row.size(), tile.data() + r * rowBytes(16));
          }
          // The index takes the plane into account, as the tiles of a separate plane follow those
          // of the plane before.
          const uint32_t index = TIFFComputeTile(tif, tx * 16, ty * 16, 0, static_cast<uint16_t>(plane));
          TIFFWriteEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size()));
        }
  } else {
    // Rows are written in order and one plane after the other, because a compressed strip can only
    // be filled from its top downwards.
    for (unsigned plane = 0; plane < planes; ++plane)
      for (uint32_t y = 0; y < c.height; ++y) {
        Bytes row(rowBytes(c.width));
        PackRow(c, values[plane].data() + size_t{y} * c.width * chunkSamples, size_t{c.width} * chunkSamples,
                row.data());
        TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(plane));
      }
  }
  // Closing flushes the last strip and writes the directory, so the file is complete only after
  // this.
  TIFFClose(tif);
  Bytes file = ReadFile(path);
  std::filesystem::remove(path);
  return file;
}

// libtiff's own reading of the file, as red, green, blue and alpha, top row
// first.
std::vector<uint32_t> ReadWithLibtiff(const Bytes& file, const std::string& name) {
  const auto path = TempPath(name + "_read");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  std::vector<uint32_t> raster;
  TIFF* tif = TIFFOpen(path.string().c_str(), "r");
  if (tif != nullptr) {
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    raster.resize(size_t{w} * h);
    // The top left orientation puts pixel x, y at y * w + x, as the comparison expects. On failure
    // the raster is emptied, and the caller notices by its size.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) raster.clear();
    TIFFClose(tif);
  }
  std::filesystem::remove(path);
  return raster;
}

class TiffOracle : public testing::TestWithParam<TiffCase> {
 protected:
  static void SetUpTestSuite() {
    // The handler is global to libtiff, so warnings stay silent for the rest of the program, not
    // just for this suite.
    TIFFSetWarningHandler(nullptr);
  }
};

TEST_P(TiffOracle, DecodesAsLibtiffReadsIt) {
  const TiffCase& c = GetParam();
  const Bytes file = WriteTiff(c);
  ASSERT_FALSE(file.empty());
  const std::vector<uint32_t> oracle = ReadWithLibtiff(file, c.name);
  ASSERT_EQ(oracle.size(), size_t{c.width} * c.height) << "libtiff cannot read its own file";

  TTIFFGraphic tiff;
  std::vector<std::string> log;
  tiff.SetOnLog([&](const std::string& m) { log.push_back(m); });
  TReadOnlyMemoryStream stream(file);
  ASSERT_TRUE(tiff.CanLoadStream(stream));
  // The stream is not rewound in between, so the test also depends on CanLoadStream leaving it in
  // a position to load from.
  tiff.LoadFromStream(stream);
  ASSERT_EQ(tiff.Width(), static_cast<int>(c.width));
  ASSERT_EQ(tiff.Height(), static_cast<int>(c.height));
  // The message is evaluated only when the check fails, that is when the log has a first entry.
  EXPECT_TRUE(log.empty()) << log.front();
  int worst = 0;
  for (uint32_t y = 0; y < c.height; ++y)
    for (uint32_t x = 0; x < c.width; ++x) {
      const uint32_t o = oracle[size_t{y} * c.width + x];
      const Rgba want{static_cast<uint8_t>(TIFFGetR(o)), static_cast<uint8_t>(TIFFGetG(o)),
                      static_cast<uint8_t>(TIFFGetB(o)), static_cast<uint8_t>(TIFFGetA(o))};
      const Rgba got = ColorAt(tiff, static_cast<int>(x), static_cast<int>(y));
      // Alpha counts only for bitmaps of 32 bits, as the other formats have no alpha of their own
      // to compare.
      const int diff = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                                 tiff.PixelFormat() == pf32bit ? std::abs(got.a - want.a) : 0});
      worst = std::max(worst, diff);
      // Stops at the first pixel that is off, so a broken case gives one message and not one for
      // every pixel.
      ASSERT_LE(diff, c.tolerance) << "pixel " << x << "," << y << " got " << int(got.r) << "," << int(got.g) << ","
                                   << int(got.b) << "," << int(got.a) << " want " << int(want.r) << ","
                                   << int(want.g) << "," << int(want.b) << "," << int(want.a);
    }
}

std::vector<TiffCase> AllTiffCases() {
  constexpr uint16_t kGray = PHOTOMETRIC_MINISBLACK, kWhite = PHOTOMETRIC_MINISWHITE, kRgb = PHOTOMETRIC_RGB,
                     kPalette = PHOTOMETRIC_PALETTE, kCmyk = PHOTOMETRIC_SEPARATED, kYcc = PHOTOMETRIC_YCBCR;
  constexpr uint16_t kNone = COMPRESSION_NONE, kLzw = COMPRESSION_LZW, kZip = COMPRESSION_ADOBE_DEFLATE,
                     kPack = COMPRESSION_PACKBITS, kJpeg = COMPRESSION_JPEG, kG3 = COMPRESSION_CCITTFAX3,
                     kG4 = COMPRESSION_CCITTFAX4, kMh = COMPRESSION_CCITTRLE;
  // Fields are filled by position, so a new field in TiffCase belongs at its end or every row here
  // has to be adapted. Lossless cases of up to 8 bits in gray, palette or RGB must match exactly.
  // 16-bit, CMYK and JPEG cases may differ by 1, and uncompressed or LZW YCbCr by 3, since the
  // conversion to 8-bit RGB can round differently. The subsampled JPEG strips have 16 rows because
  // libtiff wants a multiple of 8 times the vertical sampling. Strips of 7 or 9 rows in a height
  // of 30 end with a short one.
  std::vector<TiffCase> cases = {
      {"gray8_none", kGray, 8, 1, kNone},
      {"gray8_lzw_predictor", kGray, 8, 1, kLzw, 0, false, false, 2},
      {"gray8_deflate_tiles", kGray, 8, 1, kZip, 0, true},
      {"gray8_packbits_bigendian", kGray, 8, 1, kPack, 0, false, false, 1, true},
      {"gray16_none", kGray, 16, 1, kNone, 1},
      {"gray16_lzw_predictor_bigendian", kGray, 16, 1, kLzw, 1, false, false, 2, true},
      // Whole tiles: libtiff's own colour reading misplaces 16-bit gray in
      // tiles cut by the picture's edge.
      {"gray16_deflate_tiles", kGray, 16, 1, kZip, 1, true, false, 1, false, 64, 48},
      {"gray4_lzw", kGray, 4, 1, kLzw},
      {"gray2_none", kGray, 2, 1, kNone},
      {"gray1_none", kGray, 1, 1, kNone},
      {"white1_packbits", kWhite, 1, 1, kPack},
      {"white1_lzw_tiles", kWhite, 1, 1, kLzw, 0, true},
      {"white8_none", kWhite, 8, 1, kNone},
      {"grayalpha8_none", kGray, 8, 2, kNone, 0, false, false, 1, false, 53, 37, 8, EXTRASAMPLE_ASSOCALPHA},
      {"palette8_lzw", kPalette, 8, 1, kLzw},
      {"palette8_none_tiles", kPalette, 8, 1, kNone, 0, true},
      {"palette4_packbits", kPalette, 4, 1, kPack},
      {"palette2_none_bigendian", kPalette, 2, 1, kNone, 0, false, false, 1, true},
      {"palette1_deflate", kPalette, 1, 1, kZip},
      {"rgb8_none", kRgb, 8, 3, kNone},
      {"rgb8_lzw", kRgb, 8, 3, kLzw},
      {"rgb8_lzw_predictor", kRgb, 8, 3, kLzw, 0, false, false, 2},
      {"rgb8_deflate", kRgb, 8, 3, kZip},
      {"rgb8_deflate_predictor_tiles", kRgb, 8, 3, kZip, 0, true, false, 2},
      {"rgb8_packbits", kRgb, 8, 3, kPack},
      {"rgb8_none_bigendian_one_strip", kRgb, 8, 3, kNone, 0, false, false, 1, true, 53, 37, 37},
      {"rgb8_planar_lzw", kRgb, 8, 3, kLzw, 0, false, true},
      {"rgb8_planar_deflate_tiles", kRgb, 8, 3, kZip, 0, true, true},
      {"rgb16_none", kRgb, 16, 3, kNone, 1},
      {"rgb16_deflate_predictor_bigendian", kRgb, 16, 3, kZip, 1, false, false, 2, true},
      {"rgb16_planar_lzw_bigendian", kRgb, 16, 3, kLzw, 1, false, true, 1, true},
      {"rgba8_associated_lzw", kRgb, 8, 4, kLzw, 0, false, false, 1, false, 53, 37, 8, EXTRASAMPLE_ASSOCALPHA},
      {"rgba8_associated_planar_tiles", kRgb, 8, 4, kNone, 0, true, true, 1, false, 53, 37, 8,
       EXTRASAMPLE_ASSOCALPHA},
      {"rgb8_two_extra_samples", kRgb, 8, 5, kLzw, 0, false, false, 1, false, 53, 37, 8, EXTRASAMPLE_ASSOCALPHA},
      {"cmyk8_none", kCmyk, 8, 4, kNone, 1},
      {"cmyk8_lzw_tiles", kCmyk, 8, 4, kLzw, 1, true},
      {"cmyk8_planar_deflate", kCmyk, 8, 4, kZip, 1, false, true},
      {"ycbcr8_none_full", kYcc, 8, 3, kNone, 3},
      {"ycbcr8_lzw_full_bigendian", kYcc, 8, 3, kLzw, 3, false, false, 1, true},
      {"rgb8_jpeg", kRgb, 8, 3, kJpeg, 1},
      {"ycbcr8_jpeg", kYcc, 8, 3, kJpeg, 1, false, false, 1, false, 64, 40, 16},
      {"ycbcr8_jpeg_tiles", kYcc, 8, 3, kJpeg, 1, true},
      {"gray8_jpeg", kGray, 8, 1, kJpeg, 1},
      {"fax_g3_1d", kWhite, 1, 1, kG3, 0, false, false, 1, false, 300, 40, 40},
      {"fax_g3_1d_fill_bits", kWhite, 1, 1, kG3, 0, false, false, 1, false, 300, 40, 40, 0, GROUP3OPT_FILLBITS},
      {"fax_g3_2d", kWhite, 1, 1, kG3, 0, false, false, 1, false, 300, 40, 40, 0, GROUP3OPT_2DENCODING},
      {"fax_g3_2d_strips", kWhite, 1, 1, kG3, 0, false, false, 1, false, 2600, 30, 7, 0, GROUP3OPT_2DENCODING},
      {"fax_g4", kWhite, 1, 1, kG4, 0, false, false, 1, false, 300, 40, 40},
      {"fax_g4_wide_strips", kWhite, 1, 1, kG4, 0, false, false, 1, false, 2600, 30, 9},
      {"fax_g4_tiles", kWhite, 1, 1, kG4, 0, true},
      {"fax_mh", kWhite, 1, 1, kMh, 0, false, false, 1, false, 300, 40, 40},
      {"fax_g4_lsb_first", kWhite, 1, 1, kG4, 0, false, false, 1, false, 300, 40, 40},
      {"fax_g3_2d_black_zero", kGray, 1, 1, kG3, 0, false, false, 1, false, 300, 40, 40, 0, GROUP3OPT_2DENCODING},
  };
  for (auto& c : cases)
    if (std::string(c.name) == "fax_g4_lsb_first") c.fillOrder = FILLORDER_LSB2MSB;
  // 53 x 37 is odd in both directions, so with a factor of 2 the blocks at the edge are only
  // partly filled.
  TiffCase sub21{"ycbcr8_none_subsampled_2x1", kYcc, 8, 3, kNone, 3};
  sub21.subX = 2;
  sub21.subY = 1;
  TiffCase sub22{"ycbcr8_none_subsampled_2x2", kYcc, 8, 3, kNone, 3};
  sub22.subX = 2;
  sub22.subY = 2;
  cases.push_back(sub21);
  cases.push_back(sub22);
  return cases;
}

std::string TiffCaseName(const testing::TestParamInfo<TiffCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Libtiff, TiffOracle, testing::ValuesIn(AllTiffCases()), TiffCaseName);

}  // namespace
}  // namespace qym::imaging

namespace qym::imaging {
namespace {

// --- files built entry by entry ------------------------------------------------------------

// A TIFF file with one or more directories, each followed by its strips.
class TiffBuilder {
 public:
  // Tag, Strips, Gray and NextDirectory return the builder so that calls can be chained, and the
  // first three act on the newest directory. Build adds the strip offsets (273) and strip byte
  // counts (279) itself, so they must not be given through Tag.
  explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {}
  // Adds the tag, or replaces it.
  TiffBuilder& Tag(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    auto& entries = dirs_.back().entries;
    // Replacing lets a test call Gray first and then override one of its tags, as the failure
    // cases do, without a duplicate entry in the directory.
    std::erase_if(entries, [&](const Entry& e) { return e.tag == tag; });
    entries.push_back({tag, type, std::move(values)});
    return *this;
  }
  TiffBuilder& Strips(std::vector<Bytes> strips) {
    dirs_.back().strips = std::move(strips);
    return *this;
  }
  TiffBuilder& NextDirectory() {
    dirs_.emplace_back();
    return *this;
  }
  // A picture of `width` x `height` 8-bit gray pixels in strips of `rows`.
  TiffBuilder& Gray(uint32_t width, uint32_t height, uint32_t rows, uint8_t first = 0) {
    // Width, height, bits per sample, compression (1 for none) and photometric (1 for black as
    // zero), all as type 3, a 16-bit number.
    Tag(256, 3, {width}).Tag(257, 3, {height}).Tag(258, 3, {8}).Tag(259, 3, {1}).Tag(262, 3, {1});
    // With rows 0 the rows per strip tag is left out and the whole picture becomes a single strip.
    if (rows) Tag(278, 3, {rows});
    std::vector<Bytes> strips;
    for (uint32_t y = 0; y < height; y += rows ? rows : height) {
      Bytes s;
      for (uint32_t r = y; r < std::min(height, y + (rows ? rows : height)); ++r)
        for (uint32_t x = 0; x < width; ++x) s.push_back(static_cast<uint8_t>(first + r * 16 + x));
      strips.push_back(s);
    }
    return Strips(strips);
  }
  // Each directory is laid out as entry count, entries, offset of the next directory, long values
  // and then strips. Offsets have to be known before the data they point at is written, so the
  // sizes are added up first. For a 5 x 4 picture with 2 rows per strip there are 8 entries from
  // byte 8, so long values start at 8 + 2 + 96 + 4 = 110. The two lists of strip offsets and sizes
  // take 8 bytes each, which puts the strips at 126 and 136.
  Bytes Build() const {
    Bytes out = big_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    Put32(out, 8);
    for (size_t d = 0; d < dirs_.size(); ++d) {
      const Dir& dir = dirs_[d];
      std::vector<Entry> entries = dir.entries;
      // Strip data right after the directory and its long values.
      entries.push_back({273, 4, std::vector<uint32_t>(dir.strips.size(), 0)});
      std::vector<uint32_t> counts;
      for (const Bytes& s : dir.strips) counts.push_back(static_cast<uint32_t>(s.size()));
      entries.push_back({279, 4, counts});
      // TIFF wants the entries in ascending order of tag, whatever order the calls were made in.
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
      const size_t start = out.size();
      size_t extra = start + 2 + 12 * entries.size() + 4;
      const size_t extraStart = extra;
      for (const Entry& e : entries)
        if (Size(e) > 4) extra += Size(e);
      size_t dataAt = extra;
      for (Entry& e : entries)
        if (e.tag == 273)
          for (size_t i = 0; i < dir.strips.size(); ++i) {
            e.values[i] = static_cast<uint32_t>(dataAt);
            dataAt += dir.strips[i].size();
          }
      Put16(out, static_cast<uint16_t>(entries.size()));
      Bytes longValues;
      for (const Entry& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        // A rational (type 5) is one value made of two 32-bit numbers, so its count is half the
        // length of the list.
        Put32(out, static_cast<uint32_t>(e.values.size() / (e.type == 5 ? 2 : 1)));
        Bytes packed;
        for (uint32_t v : e.values) {
          if (e.type == 3) Put16(packed, static_cast<uint16_t>(v));
          else if (e.type == 1) packed.push_back(static_cast<uint8_t>(v));
          else Put32(packed, v);
        }
        // Values of up to 4 bytes sit in the entry itself, starting at its first byte, and the
        // rest is padded with zeros. The limit has to match the Size(e) > 4 test above, or the
        // strip offsets would be wrong.
        if (packed.size() <= 4) {
          packed.resize(4, 0);
          out.insert(out.end(), packed.begin(), packed.end());
        } else {
          Put32(out, static_cast<uint32_t>(extraStart + longValues.size()));
          longValues.insert(longValues.end(), packed.begin(), packed.end());
        }
      }
      // By now dataAt has moved past the last strip of this directory, which is exactly where the
      // next directory begins. 0 marks the last one.
      Put32(out, d + 1 < dirs_.size() ? static_cast<uint32_t>(dataAt) : 0);
      out.insert(out.end(), longValues.begin(), longValues.end());
      for (const Bytes& s : dir.strips) out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  }

 private:
  struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;
  };
  struct Dir {
    std::vector<Entry> entries;
    std::vector<Bytes> strips;
  };
  // Bytes the values take in the file. The widths must agree with the ones that Build packs; a
  // rational comes out at 8 because it is held as two numbers.
  static size_t Size(const Entry& e) { return e.values.size() * (e.type == 3 ? 2 : e.type == 1 ? 1 : 4); }
  void Put16(Bytes& b, uint16_t v) const {
    if (big_) b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    else b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  }
  void Put32(Bytes& b, uint32_t v) const {
    if (big_) {
      Put16(b, static_cast<uint16_t>(v >> 16));
      Put16(b, static_cast<uint16_t>(v));
    } else {
      Put16(b, static_cast<uint16_t>(v));
      Put16(b, static_cast<uint16_t>(v >> 16));
    }
  }

  bool big_;
  // Starts with one empty directory, so Tag and Strips have something to act on before any
  // NextDirectory call.
  std::vector<Dir> dirs_{1};
};

// Uses a new reader for each file, so nothing is left over from the one before.
std::string TiffLoadError(const Bytes& file) {
  TTIFFGraphic tiff;
  return testing_util::LoadBytes(tiff, file).error;
}

TEST(TiffReader, BothByteOrdersLoadTheSameBitmap) {
  for (uint32_t rows : {0u, 2u, 0xFFFFFFFFu}) {
    TTIFFGraphic little, big;
    const Bytes a = TiffBuilder(false).Gray(5, 4, rows == 0xFFFFFFFFu ? 0 : rows).Build();
    const Bytes b = TiffBuilder(true).Gray(5, 4, rows == 0xFFFFFFFFu ? 0 : rows).Build();
    TReadOnlyMemoryStream sa(a), sb(b);
    little.LoadFromStream(sa);
    big.LoadFromStream(sb);
    EXPECT_EQ(little.Pixels(), big.Pixels());
    // The bottom right pixel, in the last strip for every strip size tried.
    EXPECT_EQ(ColorAt(little, 4, 3).r, 3 * 16 + 4);
  }
}

TEST(TiffReader, PropertiesOfEachDirectory) {
  const Bytes file = TiffBuilder()
                         .Gray(5, 4, 2)
                         .Tag(282, 5, {100, 1})
                         .Tag(296, 3, {3})
                         .NextDirectory()
                         .Gray(7, 3, 3)
                         .Build();
  TTIFFGraphic tiff;
  TReadOnlyMemoryStream stream(file);
  ASSERT_TRUE(tiff.ReadImageProperties(stream, 0));
  EXPECT_EQ(tiff.ImageProperties().Width, 5);
  // 100 pixels per unit with unit 3, the centimetre, is 100 * 2.54 = 254 per inch.
  EXPECT_FLOAT_EQ(tiff.ImageProperties().XResolution, 254.0f);
  // Reading moves the stream, so it is rewound before each further call.
  stream.SetPosition(0);
  ASSERT_TRUE(tiff.ReadImageProperties(stream, 1));
  EXPECT_EQ(tiff.ImageProperties().Width, 7);
  EXPECT_EQ(tiff.ImageProperties().Height, 3);
  stream.SetPosition(0);
  // Directories count from 0 and the file has two. An index past the last gives false, not an
  // exception.
  EXPECT_FALSE(tiff.ReadImageProperties(stream, 2));
  stream.SetPosition(0);
  // Loading takes the first.
  tiff.LoadFromStream(stream);
  EXPECT_EQ(tiff.Width(), 5);
}

TEST(TiffReader, StripListLongerThanRowsPerStrip) {
  // Three strips of 2, 2 and 2 rows for a picture of 5: the last value is
  // used for strips beyond the list, rows past the height are passed over.
  const Bytes file = TiffBuilder().Gray(3, 5, 2).Tag(278, 4, {2}).Build();
  TTIFFGraphic tiff;
  TReadOnlyMemoryStream stream(file);
  tiff.LoadFromStream(stream);
  EXPECT_EQ(ColorAt(tiff, 2, 4).r, 4 * 16 + 2);
}

TEST(TiffReader, CutFileShowsTheRowsItHolds) {
  const Bytes whole = TiffBuilder().Gray(6, 8, 2).Build();
  std::vector<std::string> log;
  // Cut inside the third strip: rows 0 to 3 whole, row 4 in part.
  const Bytes cut(whole.begin(), whole.end() - 2 * 6 - 3 - 6);
  TTIFFGraphic tiff;
  tiff.SetOnLog([&](const std::string& m) { log.push_back(m); });
  TReadOnlyMemoryStream stream(cut);
  tiff.LoadFromStream(stream);
  // A shortened file gives a single message, not one for each strip that is missing.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("The TIF/TIFF file ends early"), std::string::npos) << log[0];
  EXPECT_EQ(ColorAt(tiff, 5, 3).r, 3 * 16 + 5);
  EXPECT_EQ(ColorAt(tiff, 5, 7).r, 0) << "rows the file does not hold are blank";
  // Nothing of the pixel data at all: no picture.
  const Bytes headerOnly(whole.begin(), whole.end() - 48);
  EXPECT_EQ(TiffLoadError(headerOnly), "Stream read error.");
}

TEST(TiffReader, Failures) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  // 5000 x 5000 is 25 million pixels and passes the size limit, so that file fails later, when its
  // 16 pixel bytes run out. 8000 x 8000 is 64 million and is refused by the limit itself. In
  // directory_past_the_end the directory announces 20 entries but the file stops after two more
  // bytes.
  const Case cases[] = {
      {"not_tiff", Bytes(40, 'x'), "Cannot load image. Invalid or unexpected TIF/TIFF image format."},
      {"version_43", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0},
       "Cannot load image. Invalid or unexpected TIF/TIFF image format."},
      {"no_width", TiffBuilder().Tag(257, 3, {4}).Build(),
       "Cannot load image. Invalid or unexpected TIF/TIFF image format."},
      {"jbig", TiffBuilder().Gray(4, 4, 4).Tag(259, 3, {34661}).Build(),
       "Cannot load image. The compression scheme is not supported for TIF/TIFF files."},
      {"old_jpeg", TiffBuilder().Gray(4, 4, 4).Tag(259, 3, {6}).Build(),
       "Cannot load image. The compression scheme is not supported for TIF/TIFF files."},
      {"directory_past_the_end", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 20, 0, 1, 1},
       "Stream read error."},
      // A header asking for far more pixels than the file holds.
      {"huge_header_tiny_file", TiffBuilder().Gray(4, 4, 4).Tag(256, 4, {60000}).Tag(257, 4, {60000}).Build(),
       "Cannot load image. The TIF/TIFF image of 60000 x 60000 pixels is larger than the 32 megapixels a picture "
       "may have."},
      {"large_header_tiny_file", TiffBuilder().Gray(4, 4, 4).Tag(256, 4, {5000}).Tag(257, 4, {5000}).Build(),
       "Stream read error."},
      // More pixels than a picture may have.
      {"over_the_budget", TiffBuilder().Gray(4, 4, 4).Tag(256, 4, {8000}).Tag(257, 4, {8000}).Build(),
       "Cannot load image. The TIF/TIFF image of 8000 x 8000 pixels is larger than the 32 megapixels a picture may "
       "have."},
      {"three_bits", TiffBuilder().Gray(4, 4, 4).Tag(258, 3, {3}).Build(), "Invalid color format in TIF/TIFF file."},
      {"palette_without_map", TiffBuilder().Gray(4, 4, 4).Tag(262, 3, {3}).Build(),
       "Invalid color format in TIF/TIFF file."},
  };
  for (const Case& c : cases) EXPECT_EQ(TiffLoadError(c.file), c.message) << c.name;
}

// The EPS header points at the TIFF preview; a preview of length 0 is not
// offered.
TEST(EpsReader, LoadsThePreview) {
  const Bytes tiff = TiffBuilder().Gray(3, 2, 2, 5).Build();
  const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n";
  // Builds the 30-byte binary EPS header: 4 identifying bytes, six little-endian numbers and a
  // 2-byte checksum, where FFFF means that it is not to be checked. The numbers are offset and
  // length of the PostScript, of a metafile (both 0 here) and of the TIFF. The PostScript starts
  // at 30 and the TIFF right behind it.
  auto eps = [&](uint32_t tiffLength) {
    Bytes out{0xC5, 0xD0, 0xD3, 0xC6};
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(30);
    put(static_cast<uint32_t>(ps.size()));
    put(0);
    put(0);
    put(static_cast<uint32_t>(30 + ps.size()));
    put(tiffLength);
    out.insert(out.end(), {0xFF, 0xFF});
    out.insert(out.end(), ps.begin(), ps.end());
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
  };
  TEPSGraphic reader;
  const Bytes good = eps(static_cast<uint32_t>(tiff.size()));
  TReadOnlyMemoryStream stream(good);
  EXPECT_TRUE(reader.CanLoadStream(stream));
  reader.LoadFromStream(stream);
  // Column 2 of row 1 in a picture that starts at 5: 5 + 1 * 16 + 2 = 23.
  EXPECT_EQ(ColorAt(reader, 2, 1).r, 5 + 16 + 2);
  // The TIFF bytes are still in the file; just the length in the header is 0, and that alone has
  // to decide.
  const Bytes empty = eps(0);
  TReadOnlyMemoryStream emptyStream(empty);
  EXPECT_FALSE(reader.CanLoadStream(emptyStream));
  Bytes wrong = good;
  wrong[0] = 0;
  TReadOnlyMemoryStream wrongStream(wrong);
  try {
    reader.LoadFromStream(wrongStream);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected EPS image format.");
  }
}

}  // namespace
}  // namespace qym::imaging
