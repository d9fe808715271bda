// The readers of Targa, PCX, SGI, RLA, Photoshop, Paint Shop Pro, portable
// maps, Halo cut, Autodesk and Photo-CD on files built byte by byte: the
// cases ImageMagick does not write, the mends and the failures.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/streams.h"
#include "imaging/bitmap.h"
#include "imaging/imaging_errors.h"
#include "imaging/photo_cd_reader.h"
#include "imaging/portable_map_readers.h"
#include "imaging/psd_psp_readers.h"
#include "imaging/sgi_rla_readers.h"
#include "imaging/targa_pcx_readers.h"
#include "picture_test_util.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_util::ColorAt;
using testing_util::Rgba;

// Appends the low `bytes` bytes of v, least significant first; higher bits are dropped. Little(b,
// 0x9119, 2) appends 19 91 in hex. A count above 4 would shift a 32-bit value by its full width,
// which is undefined.
void Little(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The same with the most significant byte first: Big(b, 474, 2) appends 01 DA. Fields must be
// appended in file order, since neither helper seeks.
void Big(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Takes the string by its stored length, so zero bytes inside it survive, provided the std::string
// was itself built with an explicit length.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

using testing_util::Loaded;

// The result carries the error text, empty on success, and the log lines, so one call serves for
// pictures, mended files and failures.
Loaded Load(TReaderGraphic& reader, const Bytes& file) { return testing_util::LoadBytes(reader, file); }

// --- Targa --------------------------------------------------------------------------------

Bytes TargaHeader(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                  uint8_t mapType = 0, uint16_t mapLength = 0, uint8_t mapBits = 0) {
  // Builds the 18 bytes before any colour map or pixels: 3 here, then 2 + 2 + 1 for the map, 4 for
  // the origin, 4 for the size and 2 for depth and descriptor. A descriptor of 0x20 means top row
  // first, 0 means bottom row first.
  Bytes b{0, mapType, imageType};
  Little(b, 0, 2);
  Little(b, mapLength, 2);
  b.push_back(mapBits);
  Little(b, 0, 4);
  Little(b, width, 2);
  Little(b, height, 2);
  b.push_back(depth);
  b.push_back(descriptor);
  return b;
}

TEST(TargaReader, SavesRunLengthRowsAndReadsThemBack) {
  // Two equal 24-bit pixels: the header, then 81 and the pixel once.
  TTargaGraphic targa;
  const Bytes source = [] {
    Bytes b = TargaHeader(2, 2, 1, 24, 0x20);
    b.insert(b.end(), {1, 2, 3, 1, 2, 3});
    return b;
  }();
  ASSERT_EQ(Load(targa, source).error, "");
  TUniMemoryStream saved;
  targa.SaveToStream(saved);
  Bytes bytes(static_cast<size_t>(saved.Size()));
  saved.SetPosition(0);
  saved.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  // 18 header bytes and one run packet: 0x81 stands for two pixels (low seven bits plus one),
  // followed by the three bytes of the pixel.
  ASSERT_EQ(bytes.size(), 18u + 4);
  // Byte 2 is the image type. The source was type 2, plain true colour; the saved file is type 10,
  // its run-length form.
  EXPECT_EQ(bytes[2], 10);
  EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.end()), (Bytes{0x81, 1, 2, 3}));
  TTargaGraphic again;
  ASSERT_EQ(Load(again, bytes).error, "");
  // Samples are stored blue, green, red, so the bytes 1, 2, 3 come back as red 3, green 2, blue 1.
  EXPECT_EQ(ColorAt(again, 1, 0), (Rgba{3, 2, 1, 255}));
}

TEST(TargaReader, SixteenBitPixelsAndColourMaps) {
  // 16 bits: two bytes a pixel, 5 bits a sample, bottom row first.
  Bytes file = TargaHeader(2, 1, 2, 16, 0);
  file.insert(file.end(), {0x1F, 0x00, 0x00, 0x7C});  // blue (bottom), red (top)
  TTargaGraphic targa;
  ASSERT_EQ(Load(targa, file).error, "");
  EXPECT_EQ(targa.PixelFormat(), pf15bit);
  // Byte 1 is the high byte of the little-endian pixel 0x7C00, whose five red bits are set. The
  // blue pixel 0x001F would give 0 here.
  EXPECT_EQ(targa.ScanLine(0)[1], 0x7C) << "the top row is the red one";

  // A palette picture with a 16-bit colour map; a true-colour picture with
  // a map entry size of 0 and no map is recognised.
  Bytes mapped = TargaHeader(1, 2, 1, 8, 0x20, 1, 2, 16);
  // The map holds 0x7C00 (red) and 0x03E0 (green), then come the pixel indexes 1 and 0, so the
  // green entry is shown first. A full five-bit sample of 31 becomes 31 * 8 = 248, not 255.
  mapped.insert(mapped.end(), {0x00, 0x7C, 0xE0, 0x03, 1, 0});
  TTargaGraphic palette;
  ASSERT_EQ(Load(palette, mapped).error, "");
  EXPECT_EQ(ColorAt(palette, 0, 0), (Rgba{0, 248, 0, 255}));
  EXPECT_EQ(ColorAt(palette, 1, 0), (Rgba{248, 0, 0, 255}));
  Bytes plain = TargaHeader(2, 1, 1, 24, 0);
  plain.insert(plain.end(), {1, 2, 3});
  TReadOnlyMemoryStream stream(plain);
  EXPECT_TRUE(TTargaGraphic().CanLoadStream(stream));
}

TEST(TargaReader, CutFileShowsTheRowsItHolds) {
  Bytes file = TargaHeader(2, 2, 4, 24, 0x20);
  // Writes 14 bytes where four rows of 6 need 24: two whole rows and 2 bytes of the third. The log
  // counts that begun row as read, hence 3 of 4.
  for (int i = 0; i < 2 * 3 * 2 + 2; ++i) file.push_back(static_cast<uint8_t>(10 + i));
  TTargaGraphic targa;
  const Loaded loaded = Load(targa, file);
  ASSERT_EQ(loaded.error, "");
  ASSERT_EQ(loaded.log.size(), 1u);
  EXPECT_EQ(loaded.log[0], "The TGA file ends early: 3 of 4 rows were read, the rest is blank.");
  // Pixel (1, 1) starts at byte 6 + 3 = 9, so its bytes are 19, 20, 21 in blue, green, red order.
  EXPECT_EQ(ColorAt(targa, 1, 1), (Rgba{21, 20, 19, 255}));
  EXPECT_EQ(ColorAt(targa, 1, 3), (Rgba{0, 0, 0, 255}));
  // No pixel data at all, or no pixel data in the file's kind: no picture.
  EXPECT_EQ(Load(targa, TargaHeader(2, 2, 4, 24, 0x20)).error, "Stream read error.");
  EXPECT_EQ(Load(targa, TargaHeader(0, 2, 4, 24, 0x20)).error,
            "Cannot load image. Invalid or unexpected TGA image format.");
}

// --- PCX -----------------------------------------------------------------------------------

Bytes PcxHeader(uint8_t manufacturer, uint8_t bits, uint8_t planes, uint16_t width, uint16_t height,
                uint16_t bytesPerLine, uint16_t paletteInfo = 1) {
  // Builds the 128-byte header. The third byte, 1, says that the rows are run-length packed, so
  // pixel data appended by a test must be in that form.
  Bytes b{manufacturer, 5, 1, bits};
  Little(b, 0, 4);
  // The header stores the last column and row, not the size: a width of 4 is written as 3. A width
  // or height of 0 would wrap around.
  Little(b, width - 1u, 2);
  Little(b, height - 1u, 2);
  Little(b, 72, 4);
  // Sixteen palette entries (16 * i, i, 7). Each index gives a different colour, so a wrongly
  // assembled index shows up in the test.
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i), 7});
  b.push_back(0);
  b.push_back(planes);
  Little(b, bytesPerLine, 2);
  Little(b, paletteInfo, 2);
  b.resize(128, 0);
  return b;
}

TEST(PcxReader, FourPlanesOfOneBitUseTheHeaderPalette) {
  // The plane bytes are below 0xC0, so the packing takes them as literals. Plane p supplies bit p
  // of the index: pixel 0 is set in plane 0 alone and gives 1, while pixel 3 is set in all four
  // planes and gives 15, the colour (240, 15, 7).
  Bytes file = PcxHeader(10, 1, 4, 4, 1, 1);
  // Planes 0 to 3 of pixels 0..3: pixel 0 = 1, pixel 1 = 2, pixel 2 = 4, pixel 3 = 15.
  file.insert(file.end(), {0x90, 0x50, 0x30, 0x10});
  TPCXGraphic pcx;
  ASSERT_EQ(Load(pcx, file).error, "");
  EXPECT_EQ(pcx.PixelFormat(), pf4bit);
  EXPECT_EQ(ColorAt(pcx, 0, 0), (Rgba{16, 1, 7, 255}));
  EXPECT_EQ(ColorAt(pcx, 1, 0), (Rgba{32, 2, 7, 255}));
  EXPECT_EQ(ColorAt(pcx, 2, 0), (Rgba{64, 4, 7, 255}));
  EXPECT_EQ(ColorAt(pcx, 3, 0), (Rgba{240, 15, 7, 255}));
}

TEST(PcxReader, EightBitsWithoutPaletteBlockAndFailures) {
  Bytes file = PcxHeader(10, 8, 1, 2, 1, 2);
  // 0xC2 is a run of 2, so both pixels hold index 7. The file ends there, without the 256-colour
  // block that may follow the pixels.
  file.insert(file.end(), {0xC2, 7});
  TPCXGraphic pcx;
  ASSERT_EQ(Load(pcx, file).error, "");
  EXPECT_TRUE(pcx.GetPalette().empty());
  EXPECT_EQ(pcx.ScanLine(0)[1], 7);
  // Not a PCX file: no picture (not an empty one).
  EXPECT_EQ(Load(pcx, PcxHeader(11, 8, 1, 2, 1, 2)).error,
            "Cannot load image. Invalid or unexpected PCX or SCR image format.");
  // One bit in two planes is refused as a colour format. The file is a bare header, and the format
  // error is the one reported, not a read error.
  EXPECT_EQ(Load(pcx, PcxHeader(10, 1, 2, 8, 1, 1)).error, "Invalid color format in PCX file.");
}

// --- SGI and RLA -----------------------------------------------------------------------

TEST(SgiReader, PlanesBottomRowFirstAndCutFiles) {
  // 2 x 2 RGB, stored: all red bytes (bottom row first), then green, then blue.
  Bytes file;
  Big(file, 474, 2);
  // Storage 0 means rows kept as they are, without packing; 1 is the number of bytes per sample.
  // Dimension, width, height and channel count follow, and the header is filled up to 512 bytes.
  file.insert(file.end(), {0, 1});
  Big(file, 3, 2);
  Big(file, 2, 2);
  Big(file, 2, 2);
  Big(file, 3, 2);
  file.resize(512, 0);
  const Bytes planes{1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
  Bytes whole = file;
  whole.insert(whole.end(), planes.begin(), planes.end());
  TSGIGraphic sgi;
  ASSERT_EQ(Load(sgi, whole).error, "");
  // Each plane holds its bottom row first: red is 1, 2 for the bottom and 3, 4 for the top. The
  // bottom left pixel therefore takes the first byte of each plane.
  EXPECT_EQ(ColorAt(sgi, 0, 1), (Rgba{1, 11, 21, 255}));
  EXPECT_EQ(ColorAt(sgi, 1, 0), (Rgba{4, 14, 24, 255}));
  // Cut inside the blue plane: every row has red and green, the log says so.
  const Bytes cut(whole.begin(), whole.end() - 3);
  const Loaded loaded = Load(sgi, cut);
  ASSERT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.log.size(), 1u);
  EXPECT_EQ(ColorAt(sgi, 0, 1), (Rgba{1, 11, 21, 255}));
  EXPECT_EQ(ColorAt(sgi, 1, 0), (Rgba{4, 14, 0, 255}));
}

// Builds a header of 740 bytes, a table of row offsets and the packed rows. The order of bottom
// and top decides which way up the rows are shown; the stored rows themselves are the same for (0,
// 1) and (1, 0).
Bytes RlaFile(int16_t bottom, int16_t top, const char* gamma) {
  Bytes h(740, 0);
  auto put16 = [&](size_t at, int v) {
    h[at] = static_cast<uint8_t>(v >> 8);
    h[at + 1] = static_cast<uint8_t>(v);
  };
  put16(8, 0);
  put16(10, 1);  // two pixels wide
  put16(12, bottom);
  put16(14, top);
  put16(20, 3);
  put16(26, 0xFFFE);
  // Copies the digits without a terminator; the zero-filled header supplies it.
  std::memcpy(h.data() + 28, gamma, std::strlen(gamma));
  std::memcpy(h.data() + 580, "RGB", 3);
  put16(658, 8);
  // Both bounds are inclusive and may come in either order: (0, 1) and (1, 0) each give two rows.
  const int rows = std::abs(bottom - top) + 1;
  Bytes data;
  std::vector<uint32_t> offsets;
  for (int y = 0; y < rows; ++y) {
    // Offsets count from the start of the file and are taken before the row is appended. With two
    // rows the data starts at 740 + 8 = 748; a row takes 3 * (2 + 3) = 15 bytes, so the second
    // starts at 763.
    offsets.push_back(static_cast<uint32_t>(740 + 4 * rows + data.size()));
    for (int c = 0; c < 3; ++c) {
      // Two literal bytes: (y, c) and (y, c) + 100.
      const Bytes packed{0xFE, static_cast<uint8_t>(y * 10 + c), static_cast<uint8_t>(y * 10 + c + 100)};
      // Each channel of a row is preceded by its packed length, here 3: the count byte 0xFE (two
      // literals) and two samples.
      Big(data, static_cast<uint32_t>(packed.size()), 2);
      data.insert(data.end(), packed.begin(), packed.end());
    }
  }
  // The table must directly follow the header, as the offsets above already count its 4 bytes per
  // row.
  for (uint32_t o : offsets) Big(h, o, 4);
  h.insert(h.end(), data.begin(), data.end());
  return h;
}

TEST(RlaReader, RowsAndGamma) {
  TRLAGraphic rla;
  // Active bottom below top: the first stored row is the bottom one.
  ASSERT_EQ(Load(rla, RlaFile(0, 1, "1.0")).error, "");
  ASSERT_EQ(rla.Height(), 2);
  // Stored row 0 is at the bottom here, and its second pixel is c + 100 for channel c. With the
  // bounds swapped below, the same row is at the top.
  EXPECT_EQ(ColorAt(rla, 1, 1), (Rgba{100, 101, 102, 255}));
  EXPECT_EQ(ColorAt(rla, 0, 0), (Rgba{10, 11, 12, 255}));
  ASSERT_EQ(Load(rla, RlaFile(1, 0, "1.0")).error, "");
  EXPECT_EQ(ColorAt(rla, 0, 0), (Rgba{0, 1, 2, 255}));
  // A gamma of 2.2 with the screen's 2.2: every sample through the table.
  ASSERT_EQ(Load(rla, RlaFile(0, 1, "2.2")).error, "");
  EXPECT_TRUE(rla.ImageProperties().Options & ipGammaApplied);
  const auto& table = rla.ColorManager().GammaLookup();
  // The unchanged samples would be 100, 101 and 102. The expected colour is looked up in the table
  // of the reader's own colour manager, so the test holds no gamma values of its own.
  EXPECT_EQ(ColorAt(rla, 1, 1), (Rgba{table[100], table[101], table[102], 255}));
}

// --- Photoshop ---------------------------------------------------------------------------

Bytes PsdFile(uint16_t mode, uint16_t channels, uint16_t depth, uint32_t width, uint32_t height, const Bytes& modeData,
              uint16_t compression, const Bytes& data) {
  // Builds the sections in file order: header, mode data, resources, layers, merged picture. The
  // first three variable sections carry a 4-byte length, so a reader can step over them. Height
  // comes before width, and numbers are big-endian.
  Bytes b = Text("8BPS");
  Big(b, 1, 2);
  b.resize(b.size() + 6, 0);
  Big(b, channels, 2);
  Big(b, height, 4);
  Big(b, width, 4);
  Big(b, depth, 2);
  Big(b, mode, 2);
  Big(b, static_cast<uint32_t>(modeData.size()), 4);
  b.insert(b.end(), modeData.begin(), modeData.end());
  Big(b, 4, 4);
  b.insert(b.end(), {1, 2, 3, 4});  // resources
  Big(b, 0, 4);                     // no layers
  Big(b, compression, 2);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(PsdReader, IndexedCmykAndExtraChannels) {
  // The table is planar: 256 reds, then 256 greens, then 256 blues. Entry 1 therefore lies at 1,
  // 257 and 513, not in three neighbouring bytes.
  Bytes table(768, 0);
  table[1] = 200;        // red of entry 1
  table[256 + 1] = 100;  // green
  table[512 + 1] = 50;   // blue
  TPSDGraphic psd;
  ASSERT_EQ(Load(psd, PsdFile(2, 1, 8, 2, 1, table, 0, {0, 1})).error, "");
  EXPECT_EQ(ColorAt(psd, 1, 0), (Rgba{200, 100, 50, 255}));

  // CMYK at 255 everywhere is no ink: white.
  ASSERT_EQ(Load(psd, PsdFile(4, 4, 8, 1, 1, {}, 0, {255, 255, 255, 255})).error, "");
  EXPECT_EQ(ColorAt(psd, 0, 0), (Rgba{255, 255, 255, 255}));

  // Five channels, PackBits: red, green, blue and the first alpha are shown.
  Bytes packed;
  // With compression 1 the packed lengths of the rows of all channels come first, one 2-byte count
  // for each, before any packed data.
  for (int c = 0; c < 5; ++c) Big(packed, 2, 2);
  // 0xFF repeats the next byte twice, filling a row of two pixels. The channels hold 10, 20, 30,
  // 40 and 50; the fifth value does not appear in the picture.
  for (int c = 0; c < 5; ++c) packed.insert(packed.end(), {0xFF, static_cast<uint8_t>(10 * (c + 1))});
  ASSERT_EQ(Load(psd, PsdFile(3, 5, 8, 2, 1, {}, 1, packed)).error, "");
  EXPECT_EQ(psd.PixelFormat(), pf32bit);
  EXPECT_EQ(ColorAt(psd, 1, 0), (Rgba{10, 20, 30, 40}));

  // Bitmap mode: 1 bit, 0 is white.
  ASSERT_EQ(Load(psd, PsdFile(0, 1, 1, 10, 1, {}, 0, {0x80, 0x40})).error, "");
  EXPECT_EQ(ColorAt(psd, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ColorAt(psd, 1, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(ColorAt(psd, 9, 0), (Rgba{0, 0, 0, 255}));
}

TEST(PsdReader, CutFileShowsTheRowsItHolds) {
  Bytes data;
  // Leaves out 3 of 24 bytes, so red and green are whole and blue has 5 of its 8 samples. Pixel
  // (1, 1) is sample 3 of each plane: 3, 8 + 3 and 16 + 3.
  for (int i = 0; i < 3 * 4 * 2 - 3; ++i) data.push_back(static_cast<uint8_t>(i));
  TPSDGraphic psd;
  const Loaded loaded = Load(psd, PsdFile(3, 3, 8, 2, 4, {}, 0, data));
  ASSERT_EQ(loaded.error, "");
  EXPECT_EQ(loaded.log.size(), 1u);
  EXPECT_EQ(ColorAt(psd, 1, 1), (Rgba{3, 11, 19, 255}));
  EXPECT_EQ(Load(psd, PsdFile(3, 3, 32, 2, 4, {}, 0, data)).error, "Invalid color format in PSD or PDD file.");
}

// --- Paint Shop Pro ----------------------------------------------------------------------

// A file of major version 5 with a vector layer first, then a raster layer
// of three channels packed with `compression`.
Bytes PspFile(uint16_t compression) {
  // The picture is small enough for a channel to fit one literal packet: 3 * 2 = 6 bytes.
  const uint32_t w = 3, h = 2;
  Bytes file = Text("Paint Shop Pro Image File\n\x1a");
  file.resize(32, 0);
  Little(file, 5, 2);
  Little(file, 0, 2);
  // Wraps content in a 10-byte block header: a 4-byte mark, a 2-byte id and a 4-byte length that
  // counts the content alone. Blocks nest, so the inner ones must be finished before the outer
  // length is known.
  auto block = [](uint16_t id, const Bytes& content) {
    Bytes b = Text("~BK");
    b.push_back(0);
    Little(b, id, 2);
    Little(b, static_cast<uint32_t>(content.size()), 4);
    b.insert(b.end(), content.begin(), content.end());
    return b;
  };
  Bytes attributes;
  // Unlike a block length, this chunk length counts its own 4 bytes. The fields written take 25
  // bytes, and the resize below fills up to the announced 46.
  Little(attributes, 46, 4);
  Little(attributes, w, 4);
  Little(attributes, h, 4);
  attributes.resize(attributes.size() + 8, 0);  // resolution
  attributes.push_back(1);
  Little(attributes, compression, 2);
  Little(attributes, 24, 2);
  attributes.resize(46, 0);
  const Bytes general = block(0, attributes);
  auto layer = [&](uint8_t type, uint8_t base) {
    Bytes content;
    // The first layer chunk is 122 bytes: its length, the 2-byte name length, the name 'L', and
    // 115 bytes of which the layer type is the first.
    Little(content, 4 + 2 + 1 + 115, 4);
    Little(content, 1, 2);
    content.push_back('L');
    content.push_back(type);
    content.resize(content.size() + 114, 0);
    // A second chunk of 8 bytes, its own length included: one bitmap and three channels. The
    // channel blocks follow it.
    Little(content, 8, 4);
    Little(content, 1, 2);
    Little(content, 3, 2);
    for (uint16_t channel = 1; channel <= 3; ++channel) {
      Bytes raw;
      // Sample i of a channel is base + 20 * channel + i. For the raster layer, pixel (2, 1) is i
      // = 5, which gives 125, 145 and 165; the vector layer with base 0 would give 25, 45 and 65.
      for (uint32_t i = 0; i < w * h; ++i) raw.push_back(static_cast<uint8_t>(base + channel * 20 + i));
      Bytes packed = raw;
      if (compression == 1) {
        // A count below 128 announces literals, so a single 6 in front of the samples makes a
        // valid packet.
        packed.insert(packed.begin(), static_cast<uint8_t>(raw.size()));
      } else if (compression == 2) {
        // compressBound gives the room needed at worst; compress then sets size to the length
        // used. Without the second resize the block would carry unused bytes and announce a wrong
        // length.
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        packed.resize(size);
        compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
        packed.resize(size);
      }
      Bytes c;
      // The 16 bytes of this chunk are its own length, the packed and unpacked sizes, the bitmap
      // type and the channel type, where 1 to 3 stand for red, green and blue.
      Little(c, 16, 4);
      Little(c, static_cast<uint32_t>(packed.size()), 4);
      Little(c, static_cast<uint32_t>(raw.size()), 4);
      Little(c, 0, 2);
      Little(c, channel, 2);
      c.insert(c.end(), packed.begin(), packed.end());
      const Bytes b = block(5, c);
      content.insert(content.end(), b.begin(), b.end());
    }
    return block(4, content);
  };
  Bytes layers = layer(2, 0);  // a vector layer: passed over
  const Bytes raster = layer(1, 100);
  layers.insert(layers.end(), raster.begin(), raster.end());
  file.insert(file.end(), general.begin(), general.end());
  // One outer block holds both layers. It comes after the general attributes, which give the size
  // and compression needed to read the layers.
  const Bytes start = block(3, layers);
  file.insert(file.end(), start.begin(), start.end());
  return file;
}

TEST(PspReader, FirstRasterLayerInEveryCompression) {
  for (uint16_t compression : {0, 1, 2}) {
    TPSPGraphic psp;
    const Bytes file = PspFile(compression);
    TReadOnlyMemoryStream stream(file);
    EXPECT_TRUE(psp.CanLoadStream(stream));
    ASSERT_EQ(Load(psp, file).error, "") << compression;
    EXPECT_EQ(ColorAt(psp, 2, 1), (Rgba{125, 145, 165, 255})) << compression;
  }
  Bytes jpeg = PspFile(0);
  // The offset adds the 36-byte file header, the 10-byte block header and the 21 bytes before the
  // field: chunk length, width, height, resolution and its unit. It changes the low byte of the
  // little-endian number, turning 0 into 3.
  jpeg[32 + 4 + 10 + 4 + 4 + 4 + 8 + 1] = 3;  // compression field of the attributes
  TPSPGraphic psp;
  EXPECT_EQ(Load(psp, jpeg).error, "Cannot load image. The compression scheme is not supported for PSP files.");
}

// --- portable maps, Halo cut, Autodesk -----------------------------------------------------

TEST(PortableMapReader, TextAndRawVariants) {
  struct Case {
    const char* name;
    std::string file;
    int width;
    std::vector<Rgba> firstRow;
  };
  const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
  // Raw cases with a zero byte give the string length, as a plain literal would stop at the zero.
  // Scaling rounds: 0x8000 of 65535 becomes 127.5, shown as 128, and 5 of 15 becomes 85. In the
  // bitmap kinds 1 is black, so 0xA0, bits 101, is black, white, black.
  const Case cases[] = {
      {"p1_with_comment", "P1\n# a comment\n3 2\n1 0 1\n0 1 0\n", 3, {black, white, black}},
      {"p1_without_spaces", "P1\n3 2\n101\n010\n", 3, {black, white, black}},
      {"p3", "P3\n1 1 255\n10 20 30\n", 1, {{10, 20, 30, 255}}},
      // Everything on the magic number's line.
      {"p3_one_line", "P3 1 1 255 10 20 30", 1, {{10, 20, 30, 255}}},
      {"p6_comment_after_magic", "P6 # made by hand\n2 1\n255\n\x01\x02\x03\x04\x05\x06", 2,
       {{1, 2, 3, 255}, {4, 5, 6, 255}}},
      // Two bytes a sample above 255, scaled to the maximum.
      {"p5_16bit", std::string("P5\n2 1\n65535\n\xFF\xFF\x80\x00", 18), 2, {white, {128, 128, 128, 255}}},
      {"p2_max_15", "P2\n2 1\n15\n15 5\n", 2, {white, {85, 85, 85, 255}}},
      // Narrower than a byte.
      {"p4_width_3", std::string("P4\n3 1\n\xA0", 8), 3, {black, white, black}},
  };
  for (const Case& c : cases) {
    TPPMGraphic ppm;
    ASSERT_EQ(Load(ppm, Text(c.file)).error, "") << c.name;
    ASSERT_EQ(ppm.Width(), c.width) << c.name;
    for (size_t x = 0; x < c.firstRow.size(); ++x)
      EXPECT_EQ(ColorAt(ppm, static_cast<int>(x), 0), c.firstRow[x]) << c.name << " pixel " << x;
  }
}

TEST(PortableMapReader, CutFilesAndFailures) {
  TPPMGraphic ppm;
  // Five of the six samples are present, so the last row is half there. That still gives a picture
  // and one log line, whereas the header without samples below is a failure.
  const Loaded cut = Load(ppm, Text("P5\n2 3\n255\n\x01\x02\x03\x04\x05"));
  ASSERT_EQ(cut.error, "");
  EXPECT_EQ(cut.log.size(), 1u);
  EXPECT_EQ(ColorAt(ppm, 1, 1), (Rgba{4, 4, 4, 255}));
  EXPECT_EQ(Load(ppm, Text("P5\n2 3\n255\n")).error, "Stream read error in PPM file.");
  EXPECT_EQ(Load(ppm, Text("P6\n2")).error, "Stream read error in PPM file.");
  EXPECT_EQ(Load(ppm, Text("Q6\n2 2 255\n")).error,
            "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.");
}

TEST(CutReader, PaletteFileBesideThePicture) {
  // Two rows of 3: a run of three 9s; then literal 1, 2, 3.
  Bytes cut;
  // The picture header is width, height and a zero word. After it each row starts with its byte
  // count, which includes the closing 0.
  Little(cut, 3, 2);
  Little(cut, 2, 2);
  Little(cut, 0, 2);
  const Bytes rows[] = {{0x83, 9, 0}, {0x03, 1, 2, 3, 0}};
  for (const Bytes& r : rows) {
    Little(cut, static_cast<uint32_t>(r.size()), 2);
    cut.insert(cut.end(), r.begin(), r.end());
  }
  TCUTGraphic reader;
  ASSERT_EQ(Load(reader, cut).error, "");
  EXPECT_EQ(ColorAt(reader, 2, 0), (Rgba{9, 9, 9, 255})) << "a gray ramp without a palette file";

  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() / ("qym_cut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Entries start at byte 40 and take six bytes, a 16-bit word for each of red, green and blue.
  // The loop fills the low bytes, so entry 3 is (30, 31, 32).
  Bytes pal(512, 0);
  pal[12] = 9;  // highest index
  for (int i = 0; i <= 9; ++i)
    for (int k = 0; k < 3; ++k) pal[40 + 6 * i + 2 * k] = static_cast<uint8_t>(i * 10 + k);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the reader opens it. The palette is found by its name: the same as the picture's, with
  // the ending pal.
  std::ofstream(folder / "image.pal", std::ios::binary).write(reinterpret_cast<const char*>(pal.data()), 512);
  std::ofstream(folder / "image.cut", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  TCUTGraphic withPalette;
  withPalette.LoadFromFile((folder / "image.cut").u16string());
  EXPECT_EQ(ColorAt(withPalette, 0, 0), (Rgba{90, 91, 92, 255}));
  EXPECT_EQ(ColorAt(withPalette, 2, 1), (Rgba{30, 31, 32, 255}));
  std::filesystem::remove_all(folder);
}

// A full palette of 256 entries spans four 512-byte blocks: an entry
// starts the next block only when it would start beyond byte 506 of its
// own (index 77 still stands at 502, index 78 opens the second block).
TEST(CutReader, AFullPaletteKeepsEveryColourAcrossItsBlocks) {
  Bytes cut;
  Little(cut, 256, 2);
  Little(cut, 1, 2);
  Little(cut, 0, 2);
  // One row of the indexes 0 to 255 in literal runs.
  Bytes row;
  // A literal count has seven bits, so 256 indexes need runs of 127, 127 and 2. With three counts
  // and the closing 0 the row takes 260 bytes.
  for (int from = 0; from < 256; from += 127) {
    const int n = std::min(127, 256 - from);
    row.push_back(static_cast<uint8_t>(n));
    for (int i = from; i < from + n; ++i) row.push_back(static_cast<uint8_t>(i));
  }
  row.push_back(0);
  Little(cut, static_cast<uint32_t>(row.size()), 2);
  cut.insert(cut.end(), row.begin(), row.end());
  // Entry i: red i, green 255 - i, blue i / 2.
  auto entry = [](int i) { return Rgba{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255}; };
  // Offsets worked out by hand, on both sides of each block border. The first block holds 78
  // entries after its 40 header bytes; a following one has room for 85, so 78 + 85 = 163 opens the
  // third.
  const struct {
    int index;
    size_t offset;
  } placed[] = {{0, 40}, {76, 496}, {77, 502}, {78, 512}, {162, 1016}, {163, 1024}, {247, 1528}, {248, 1536}, {255, 1578}};
  Bytes pal(2048, 0);
  pal[12] = 255;  // highest index
  size_t block = 0, at = 40;
  for (int i = 0; i < 256; ++i) {
    // The test is on where an entry starts: index 77 at 502 stays, while 78 would start at 508 and
    // moves to 512. The bytes left at the end of the block stay zero.
    if (at > 506) {
      block += 512;
      at = 0;
    }
    const Rgba e = entry(i);
    for (int k = 0; k < 3; ++k) pal[block + at + 2 * k] = (k == 0 ? e.r : k == 1 ? e.g : e.b);
    at += 6;
  }
  // Checks the file built above against the fixed offsets first, so a fault in the layout loop is
  // not mistaken for one in the reader.
  for (const auto& p : placed) {
    const Rgba e = entry(p.index);
    EXPECT_EQ(pal[p.offset], e.r) << "index " << p.index;
    EXPECT_EQ(pal[p.offset + 2], e.g) << "index " << p.index;
  }
  const auto folder = std::filesystem::temp_directory_path() / ("qym_cut256_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "full.pal", std::ios::binary)
      .write(reinterpret_cast<const char*>(pal.data()), static_cast<std::streamsize>(pal.size()));
  std::ofstream(folder / "full.cut", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  TCUTGraphic reader;
  reader.LoadFromFile((folder / "full.cut").u16string());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ColorAt(reader, i, 0), entry(i)) << "index " << i;
  std::filesystem::remove_all(folder);
}

TEST(AutodeskReader, PaletteOfSixtyFourthsAndRows) {
  // The fields take 16 bytes: mark, width, height, position, depth 8 with no packing, and the data
  // size of 4. The header is then filled up to 32, where the palette starts.
  Bytes file;
  Little(file, 0x9119, 2);
  Little(file, 2, 2);
  Little(file, 2, 2);
  Little(file, 0, 4);
  file.insert(file.end(), {8, 0});
  Little(file, 4, 4);
  file.resize(32, 0);
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {static_cast<uint8_t>(i % 64), 63, 0});
  file.insert(file.end(), {1, 2, 3, 4});
  TAutodeskGraphic cel;
  ASSERT_EQ(Load(cel, file).error, "");
  // The fourth index is 4, whose entry is (4, 63, 0). Samples run from 0 to 63 and are multiplied
  // by 4, so the brightest is 252.
  EXPECT_EQ(ColorAt(cel, 1, 1), (Rgba{16, 252, 0, 255}));
  file[0] = 0;
  EXPECT_EQ(Load(cel, file).error, "Cannot load image. Invalid or unexpected Autodesk image format.");
}

// --- Photo-CD ----------------------------------------------------------------------------

TEST(PhotoCdReader, EnlargesAPlane) {
  const uint8_t a = 10, b = 20, c = 30, d = 60;
  // The 2 x 2 source sits in the top left corner of a plane with rows 4 bytes apart, because the
  // enlargement to 4 x 4 is done in place.
  Bytes plane(4 * 4, 0);
  plane[0] = a;
  plane[1] = b;
  plane[4] = c;
  plane[5] = d;
  EnlargePlane(plane.data(), 2, 2, 4);
  // Source samples land on even columns and rows, with rounded averages between them. The last
  // column and row have no further neighbour and repeat the one before. In numbers the first row
  // is 10, 15, 20, 20 and the second 20, 30, 40, 40.
  const Bytes want{a, (a + b + 1) / 2, b, b,                                  //
                   (a + c + 1) / 2, (a + b + c + d + 2) / 4, (b + d + 1) / 2, (b + d + 1) / 2,
                   c, (c + d + 1) / 2, d, d,                                  //
                   c, (c + d + 1) / 2, d, d};
  EXPECT_EQ(plane, want);
}

Bytes PhotoCd(uint8_t rotation, bool whole) {
  // The base image starts at sector 96 of 2048 bytes, so the pixel rows can simply be appended.
  // The signature opens sector 1, and the turn is read from byte 3586.
  Bytes file(96 * 2048, 0);
  std::memcpy(file.data() + 2048, "PCD", 3);
  file[3586] = rotation;
  file[11] = 1;
  // Every pair of rows: luma 200 for the first row of the pair at column 0,
  // else 100; neutral chroma (PhotoYCC's zero is at 156 and 137).
  for (int pair = 0; pair < (whole ? 256 : 40); ++pair) {
    // A pair takes 2304 bytes: two luma rows of 768, then one row of 384 for each chroma channel,
    // shared by both rows. 256 pairs make 512 rows; the short file holds 40 pairs, 80 rows.
    Bytes luma(2 * 768, 100);
    luma[0] = 200;
    file.insert(file.end(), luma.begin(), luma.end());
    file.insert(file.end(), 384, 156);
    file.insert(file.end(), 384, 137);
  }
  return file;
}

TEST(PhotoCdReader, BaseImageTurnedAsTheFileSays) {
  TPCDGraphic pcd;
  {
    const Bytes file = PhotoCd(0, true);
    TReadOnlyMemoryStream stream(file);
    EXPECT_TRUE(pcd.CanLoadStream(stream));
    // Image 4 is reported as 3072 wide, four times the base image, although this file holds pixel
    // data for the base image alone. The plain load below gives the base width of 768.
    ASSERT_TRUE(pcd.ReadImageProperties(stream, 4));
    EXPECT_EQ(pcd.ImageProperties().Width, 3072);
    EXPECT_EQ(pcd.ImageProperties().Compression, ckPhotoCDHuffman);
  }
  ASSERT_EQ(Load(pcd, PhotoCd(0, true)).error, "");
  ASSERT_EQ(pcd.Width(), 768);
  const Rgba topLeft = ColorAt(pcd, 0, 0);
  // Only the first row of a pair starts with luma 200, so pixel (0, 0) must be brighter than the
  // one below it. Neutral chroma makes red and green equal.
  EXPECT_GT(topLeft.r, ColorAt(pcd, 0, 1).r);
  EXPECT_EQ(topLeft.r, topLeft.g);
  // A quarter turn: 512 wide, the top left pixel now at the bottom left.
  ASSERT_EQ(Load(pcd, PhotoCd(1, true)).error, "");
  ASSERT_EQ(pcd.Width(), 512);
  ASSERT_EQ(pcd.Height(), 768);
  EXPECT_EQ(ColorAt(pcd, 0, 767), topLeft);
  // Cut short: the rows it holds.
  const Loaded cut = Load(pcd, PhotoCd(0, false));
  ASSERT_EQ(cut.error, "");
  EXPECT_EQ(cut.log.size(), 1u);
}

// --- limits ----------------------------------------------------------------------------------

// The picture budget: 128 MB at 32 bits per pixel, 2^25 pixels.
TEST(PixelCap, TakesTwoToTheTwentyFifthPixels) {
  Bitmap bitmap;
  bitmap.SetPixelFormat(pf1bit);
  // 8192 * 4096 is 2^13 * 2^12 = 2^25, exactly at the limit. One column more is 4096 pixels over
  // it and throws, even at 1 bit per pixel: the limit counts pixels, not the bytes this format
  // needs.
  bitmap.SetSize(8192, 4096);
  EXPECT_EQ(bitmap.Width(), 8192);
  bitmap.ReleaseImage();
  bitmap.SetPixelFormat(pf1bit);
  EXPECT_THROW(bitmap.SetSize(8193, 4096), EInvalidGraphic);
}

}  // namespace
}  // namespace qym::imaging
