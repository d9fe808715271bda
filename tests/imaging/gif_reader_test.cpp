/*
 * Checks the GIF reader in two ways. WriteGif makes pictures with giflib, ReadWithGiflib decodes
 * them again, and GifOracle compares TGIFGraphic with that result pixel by pixel. GifBuilder puts
 * files together byte by byte, with LiteralLzw supplying the image data, for headers, sizes and
 * damage that need exact control; LoadError turns a failed load of such a file into its message.
 * Random pixels and colours are seeded from the case, so a failing case can be repeated.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/gif_reader.h"
#include "imaging/imaging_errors.h"
#include "picture_test_util.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_util::ColorAt;
using testing_util::IndexAt;
using testing_util::TestRandom;

// --- pictures written by giflib ----------------------------------------------------------

struct GifCase {
  const char* name;
  int colorBits;  // colour table of 2^colorBits entries: code size max(2, colorBits)
  bool interlaced;
  bool localTable;
  bool extensions;
  int width = 41;
  int height = 29;
};

// giflib calls this for each piece of output. UserData is the pointer given to EGifOpen, and a
// return value other than length counts as a write error.
int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct WrittenGif {
  Bytes file;
  std::vector<Bytes> rows;  // palette indexes in display order
  std::vector<GifColorType> colors;
};

// Fills a table of 2^bits random colours, since giflib takes only powers of two, and copies it to
// keep when that is not null. giflib copies the colours, and the caller frees the result with
// GifFreeMapObject.
ColorMapObject* MakeMap(int bits, TestRandom& random, std::vector<GifColorType>* keep) {
  std::vector<GifColorType> colors(static_cast<size_t>(1) << bits);
  for (auto& c : colors) c = GifColorType{random.Byte(), random.Byte(), random.Byte()};
  if (keep) *keep = colors;
  return GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
}

WrittenGif WriteGif(const GifCase& c) {
  WrittenGif w;
  TestRandom random(static_cast<uint32_t>(c.colorBits * 100 + c.interlaced * 10 + c.localTable * 3 + c.extensions));
  const unsigned top = (1u << c.colorBits) - 1;
  for (int y = 0; y < c.height; ++y) {
    Bytes row(static_cast<size_t>(c.width));
    for (int x = 0; x < c.width; ++x)
      // Runs and repeats for the LZW table to learn, with some noise.
      row[static_cast<size_t>(x)] = static_cast<uint8_t>(((x / 3 + y / 2) + (random.Byte() % 4 == 0 ? random.Byte() : 0)) & top);
    w.rows.push_back(row);
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&w.file, AppendGif, &error);
  EXPECT_NE(gif, nullptr);
  // The version must be set before EGifPutScreenDesc, which writes the signature.
  EGifSetGifVersion(gif, true);
  std::vector<GifColorType> global;
  // With a local table the global one has just two entries, so for 2 bits and up a reader that
  // takes the wrong table shows a wrong palette size.
  ColorMapObject* globalMap = MakeMap(c.localTable ? 1 : c.colorBits, random, &global);
  EGifPutScreenDesc(gif, c.width, c.height, 8, 0, globalMap);
  if (c.extensions) {
    const GifByteType control[4] = {0x01, 10, 0, 3};  // transparent index 3
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    // Comma and semicolon are the bytes that start an image and end the file, so the comment must
    // be skipped by its block lengths and not by searching.
    const char comment[] = "a comment with , and ; inside";
    EGifPutComment(gif, comment);
    const GifByteType app[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loop[3] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, app);
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    // An extension label nobody knows, its sub-blocks full of separators.
    const GifByteType odd[6] = {0x2C, 0x3B, 0x21, 0x2C, 0x00, 0x2C};
    EGifPutExtensionLeader(gif, 0x77);
    // The zero inside the data is not a block terminator; EGifPutExtensionTrailer writes the real
    // one.
    EGifPutExtensionBlock(gif, 6, odd);
    EGifPutExtensionBlock(gif, 6, odd);
    EGifPutExtensionTrailer(gif);
  }
  ColorMapObject* localMap = nullptr;
  if (c.localTable) localMap = MakeMap(c.colorBits, random, &w.colors);
  else w.colors = global;
  EGifPutImageDesc(gif, 0, 0, c.width, c.height, c.interlaced, localMap);
  if (c.interlaced) {
    // First row and step of the four passes. For 29 rows they store 4 + 4 + 7 + 14 lines,
    // beginning 0, 8, 16, 24, 4.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < c.height; y += step[pass])
        EGifPutLine(gif, w.rows[static_cast<size_t>(y)].data(), c.width);
  } else {
    for (auto& row : w.rows) EGifPutLine(gif, row.data(), c.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(globalMap);
  if (localMap) GifFreeMapObject(localMap);
  return w;
}

struct ReadState {
  const Bytes* data;
  size_t at = 0;
};

int ReadGifData(GifFileType* gif, GifByteType* out, int length) {
  auto* state = static_cast<ReadState*>(gif->UserData);
  // The position stays within the size, so the subtraction cannot wrap. At the end n is 0, and
  // giflib reports the short read as an error.
  const size_t n = std::min<size_t>(static_cast<size_t>(length), state->data->size() - state->at);
  std::memcpy(out, state->data->data() + state->at, n);
  state->at += n;
  return static_cast<int>(n);
}

struct GiflibPicture {
  std::vector<Bytes> rows;
  std::vector<GifColorType> colors;
};

// Decodes the first image into rows and the colour table that applies to it. On failure it records
// a test failure and returns an empty picture, which then stops the caller at its row comparison.
GiflibPicture ReadWithGiflib(const Bytes& file) {
  GiflibPicture picture;
  ReadState state{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&state, ReadGifData, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    ADD_FAILURE() << "giflib could not read the picture";
    if (gif) DGifCloseFile(gif, &error);
    return picture;
  }
  const SavedImage& image = gif->SavedImages[0];
  const int width = image.ImageDesc.Width;
  for (int y = 0; y < image.ImageDesc.Height; ++y)
    picture.rows.emplace_back(image.RasterBits + y * width, image.RasterBits + (y + 1) * width);
  // A local table takes precedence over the global one. Both belong to gif, so the colours are
  // copied before it is closed.
  const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
  picture.colors.assign(map->Colors, map->Colors + map->ColorCount);
  DGifCloseFile(gif, &error);
  return picture;
}

class GifOracle : public testing::TestWithParam<GifCase> {};

TEST_P(GifOracle, DecodesAsGiflibDoes) {
  const GifCase& c = GetParam();
  const WrittenGif w = WriteGif(c);
  const GiflibPicture oracle = ReadWithGiflib(w.file);
  // giflib must first return what was written, so that later differences point at the reader under
  // test.
  ASSERT_EQ(oracle.rows, w.rows);

  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(w.file);
  gif.LoadFromStream(stream);
  ASSERT_EQ(gif.Width(), c.width);
  ASSERT_EQ(gif.Height(), c.height);
  EXPECT_EQ(gif.PixelFormat(), pf8bit);
  EXPECT_FALSE(gif.Transparent());
  ASSERT_EQ(gif.GetPalette().size(), oracle.colors.size());
  for (size_t i = 0; i < oracle.colors.size(); ++i) {
    EXPECT_EQ(gif.GetPalette()[i].red, oracle.colors[i].Red);
    EXPECT_EQ(gif.GetPalette()[i].blue, oracle.colors[i].Blue);
  }
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      ASSERT_EQ(IndexAt(gif, x, y), oracle.rows[static_cast<size_t>(y)][static_cast<size_t>(x)])
          << "pixel " << x << "," << y;
}

std::vector<GifCase> AllGifCases() {
  std::vector<GifCase> cases;
  for (int bits = 1; bits <= 8; ++bits) {
    cases.push_back(GifCase{"plain", bits, false, false, false});
    cases.push_back(GifCase{"interlaced", bits, true, false, false});
    cases.push_back(GifCase{"local_table", bits, false, true, false});
    cases.push_back(GifCase{"extensions", bits, true, true, true});
  }
  // Large enough for the 12-bit table to fill and clear again.
  cases.push_back(GifCase{"large", 8, false, false, true, 701, 203});
  cases.push_back(GifCase{"large_interlaced", 4, true, true, false, 333, 257});
  // With one row, the passes starting at rows 4, 2 and 1 are empty.
  cases.push_back(GifCase{"one_pixel", 2, true, false, false, 1, 1});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Giflib, GifOracle, testing::ValuesIn(AllGifCases()),
                         [](const testing::TestParamInfo<GifCase>& info) {
                           return std::string(info.param.name) + "_colors" + std::to_string(1 << info.param.colorBits) +
                                  "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// --- pictures built byte by byte -----------------------------------------------------------

// LZW data with only literal codes: a clear code before the table would
// make the codes wider.
Bytes LiteralLzw(const Bytes& pixels, unsigned codeSize) {
  const unsigned clear = 1u << codeSize, width = codeSize + 1;
  // Literals allowed between clears. Code size 2 gives 8 - 4 - 2 - 1 = 1, a clear before each
  // pixel; code size 4 gives 32 - 16 - 2 - 1 = 13.
  const unsigned perClear = (1u << width) - clear - 2 - 1;
  Bytes out;
  uint32_t bits = 0;
  unsigned held = 0;
  auto put = [&](unsigned code) {
    // Codes are packed from the lowest bit up. Pixels 0, 1 at code size 2 are the codes 4, 0, 4,
    // 1, 5 of three bits each, which become the bytes 0x04 0x53.
    bits |= code << held;
    held += width;
    while (held >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      held -= 8;
    }
  };
  // Starting at the limit makes a clear code come before the first pixel.
  unsigned sinceClear = perClear;
  for (uint8_t p : pixels) {
    if (sinceClear >= perClear) {
      put(clear);
      sinceClear = 0;
    }
    // Pixels must be below clear, or they would read as a clear, end or table code.
    put(p);
    ++sinceClear;
  }
  put(clear + 1);
  if (held) out.push_back(static_cast<uint8_t>(bits));
  return out;
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Calls are chained in file order, each appending to file and returning the builder. Tests copy
// file out before the temporary builder goes away.
struct GifBuilder {
  Bytes file;
  explicit GifBuilder(const char* signature = "GIF89a") { file.assign(signature, signature + 6); }
  GifBuilder& Screen(unsigned w, unsigned h, int tableBits = 0) {
    Put16(file, w);
    Put16(file, h);
    // The top bit announces a table and the low three bits hold its size less one: 3 bits give
    // 0x82 and eight entries.
    file.push_back(tableBits ? static_cast<uint8_t>(0x80 | (tableBits - 1)) : 0);
    file.push_back(0);
    file.push_back(0);
    for (int i = 0; tableBits && i < (1 << tableBits); ++i) file.insert(file.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    return *this;
  }
  GifBuilder& Raw(const Bytes& b) {
    file.insert(file.end(), b.begin(), b.end());
    return *this;
  }
  GifBuilder& Image(unsigned w, unsigned h, const Bytes& pixels, unsigned codeSize = 2, uint8_t flags = 0,
                    int localBits = 0, bool truncate = false) {
    file.push_back(0x2C);
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, w);
    Put16(file, h);
    file.push_back(static_cast<uint8_t>(flags | (localBits ? 0x80 | (localBits - 1) : 0)));
    for (int i = 0; localBits && i < (1 << localBits); ++i) file.insert(file.end(), {uint8_t(200), uint8_t(i), 0});
    file.push_back(static_cast<uint8_t>(codeSize));
    const Bytes data = LiteralLzw(pixels, codeSize);
    for (size_t at = 0; at < data.size(); at += 255) {
      const size_t n = std::min<size_t>(255, data.size() - at);
      file.push_back(static_cast<uint8_t>(n));
      file.insert(file.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + n));
    }
    if (truncate) return *this;
    file.push_back(0);
    return *this;
  }
  GifBuilder& Trailer() {
    file.push_back(0x3B);
    return *this;
  }
};

std::string LoadError(const Bytes& file) {
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(file);
  try {
    gif.LoadFromStream(stream);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(GifReader, LowerCaseSignatureIsAccepted) {
  const Bytes file = GifBuilder("gif89a").Screen(2, 1, 1).Image(2, 1, {0, 1}).Trailer().file;
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(file);
  EXPECT_TRUE(gif.CanLoadStream(stream));
  gif.LoadFromStream(stream);
  EXPECT_EQ(gif.ImageProperties().Version, 89u);
  ASSERT_EQ(gif.GetPalette().size(), 2u);
  EXPECT_EQ(IndexAt(gif, 1, 0), 1u);
}

TEST(GifReader, ZeroImageSizeTakesTheScreensSize) {
  const Bytes file = GifBuilder().Screen(3, 2, 2).Image(0, 0, {1, 2, 3, 3, 2, 1}).Trailer().file;
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(file);
  gif.LoadFromStream(stream);
  EXPECT_EQ(gif.Width(), 3);
  EXPECT_EQ(gif.Height(), 2);
  EXPECT_EQ(IndexAt(gif, 0, 1), 3u);
}

TEST(GifReader, LocalTableReplacesTheGlobalOne) {
  // The last argument asks for a local table of 2 bits, four entries against the global two; entry
  // 3 is 200, 3, 0.
  const Bytes file = GifBuilder().Screen(2, 1, 1).Image(2, 1, {0, 3}, 2, 0, 2).Trailer().file;
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(file);
  gif.LoadFromStream(stream);
  ASSERT_EQ(gif.GetPalette().size(), 4u);
  EXPECT_EQ(gif.GetPalette()[3], (TPaletteEntry{200, 3, 0, 0}));
}

TEST(GifReader, InterlacedRowsOfTenArePlacedInPassOrder) {
  // Stored row i holds the value i; display row y must show its storage index.
  Bytes pixels;
  for (uint8_t i = 0; i < 10; ++i) pixels.push_back(i);
  const Bytes file = GifBuilder().Screen(1, 10, 4).Image(1, 10, pixels, 4, 0x40).Trailer().file;
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(file);
  gif.LoadFromStream(stream);
  // Passes over ten rows: 0 and 8, then 4, then 2 and 6, then the odd rows. The second stored row
  // lands on display row 8.
  const unsigned order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(IndexAt(gif, 0, static_cast<int>(order[i])), i);
}

TEST(GifReader, TruncatedDataIsTakenAsFarAsItGoes) {
  Bytes pixels(64, 1);
  const Bytes file = GifBuilder().Screen(8, 8, 1).Image(8, 8, pixels, 2, 0, 0, true).file;
  // 64 pixels take 129 codes of three bits, 49 bytes. Without the last three, 46 bytes hold 122
  // codes, a clear and a pixel in turn, so 61 pixels arrive and the last three stay 0.
  Bytes cut(file.begin(), file.end() - 3);
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(cut);
  gif.LoadFromStream(stream);
  EXPECT_EQ(IndexAt(gif, 0, 0), 1u);
  EXPECT_EQ(IndexAt(gif, 7, 7), 0u);
}

TEST(GifReader, Failures) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  Bytes wideCode = GifBuilder().Screen(2, 1, 1).Image(2, 1, {0, 1}).Trailer().file;
  // Signature 6, screen header 7, two colours 6 and image descriptor 10 bytes come before it.
  wideCode[6 + 7 + 6 + 10] = 12;  // the LZW minimum code size
  // nothing_decodes holds the byte 0x07, whose first three-bit code is 7, above the end code 5 and
  // not yet defined. huge_image_tiny_data claims 65535 x 65535 pixels but carries two.
  // ends_in_extension promises five comment bytes and holds one.
  const Case cases[] = {
      {"not_gif", Bytes(30, 'x'), "Cannot load image. Invalid or unexpected GIF image format."},
      // A file with no image is refused, not loaded empty.
      {"trailer_only", GifBuilder().Screen(4, 4, 1).Trailer().file,
       "Cannot load image. Invalid or unexpected GIF image format."},
      {"code_size_twelve", wideCode, "Cannot load image. Compression error found in GIF file."},
      {"huge_image_tiny_data", GifBuilder().Screen(2, 1, 1).Image(65535, 65535, {0, 1}).Trailer().file,
       "Cannot load image. The GIF image is too large."},
      {"nothing_decodes", GifBuilder().Screen(2, 1, 1).Raw({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 1, 0x07, 0, 0x3B}).file,
       "Cannot load image. Compression error found in GIF file."},
      {"ends_in_header", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, "Stream read error."},
      {"ends_in_extension", GifBuilder().Screen(2, 1, 1).Raw({0x21, 0xFE, 5, 'a'}).file, "Stream read error."},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.message) << c.name;
}

TEST(GifReader, ReadImageProperties) {
  // The image differs from the screen: 2 x 1 against 5 x 4, and a 2-bit local table against 3
  // bits, so the properties have to come from the image descriptor.
  const Bytes file = GifBuilder("GIF87a").Screen(5, 4, 3).Image(2, 1, {0, 1}, 2, 0x40, 2).Trailer().file;
  TGIFGraphic gif;
  TReadOnlyMemoryStream stream(file);
  ASSERT_TRUE(gif.ReadImageProperties(stream, 0));
  const TImageProperties& p = gif.ImageProperties();
  EXPECT_EQ(p.Version, 87u);
  EXPECT_EQ(p.Width, 2);
  EXPECT_EQ(p.Height, 1);
  EXPECT_TRUE(p.LocalColorTable);
  EXPECT_TRUE(p.Interlaced);
  EXPECT_EQ(p.BitsPerSample, 2);
  EXPECT_EQ(p.Compression, ckLZW);
  EXPECT_EQ(p.ColorSpace, pcsIndexed);
}

}  // namespace
}  // namespace qym::imaging
