/*
 * Checks the PNG reader against libpng and against files assembled by hand. The parameterised test
 * writes a picture with libpng, reads it back with libpng for the raw samples, and compares every
 * pixel the reader shows with what those samples should become. Most other tests build a file
 * chunk by chunk, so that a checksum can be spoilt, a chunk left out or the data cut short, and
 * then look at the error text, the log, the pixels or the properties. The row filters are also
 * tested directly, without a file around them.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/gif_reader.h"
#include "imaging/imaging_errors.h"
#include "imaging/png_filters.h"
#include "imaging/png_reader.h"
#include "picture_test_util.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_util::ColorAt;
using testing_util::Rgba;
using testing_util::TestRandom;

// --- pictures written by libpng --------------------------------------------------------

struct PngCase {
  // The cases are filled in by position, so the order of these fields matters. Width and height
  // come last and may be left out; at 37 pixels a row of 1, 2 or 4-bit samples ends inside a byte,
  // which exercises the padding bits.
  int colorType;
  int depth;
  bool interlaced;
  int filters;  // PNG_FILTER_* mask given to libpng
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* filterName;
  int width = 37;
  int height = 23;
};

int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Rounds up to whole bytes: 37 pixels of 1 bit give (37 + 7) / 8 = 5.
size_t RowBytes(const PngCase& c) { return (static_cast<size_t>(c.width) * c.depth * Channels(c.colorType) + 7) / 8; }

struct WrittenPng {
  Bytes file;
  std::vector<Bytes> rows;  // what was written, libpng's row layout
  std::vector<png_color> palette;
};

// Called by libpng for each piece of output; the pointer it hands back is the one given to
// png_set_write_fn, here the file's byte vector.
void AppendData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Writes a picture of smooth gradients and noise with libpng: the filter is
// forced, and the image data is split into small chunks so that chunk
// borders fall inside rows.
WrittenPng WritePng(const PngCase& c, png_uint_32 gammaFixed = 0) {
  WrittenPng w;
  // The seed comes from the case alone, so a failing case fails with the same picture again. The
  // gamma value is not part of it: one case written with and without gamma holds the same pixels.
  TestRandom random(static_cast<uint32_t>(c.colorType * 1000 + c.depth * 10 + c.interlaced + c.filters));
  const size_t rowBytes = RowBytes(c);
  for (int y = 0; y < c.height; ++y) {
    Bytes row(rowBytes);
    // The gradient rises by 3 a byte and 5 a row and wraps at 256; the noise adds 0 to 15.
    for (size_t i = 0; i < rowBytes; ++i)
      row[i] = static_cast<uint8_t>((i * 3 + y * 5) + (random.Byte() & 0x0F));
    w.rows.push_back(row);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to here, so this must be set before the writing calls
  // below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the picture";
    return w;
  }
  png_set_write_fn(png, &w.file, AppendData, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(c.width), static_cast<png_uint_32>(c.height), c.depth,
               c.colorType, c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
    // The palette is as long as the depth allows, so whatever index the noise produces has an
    // entry. Blue is the entry's own number, which keeps the entries distinct: a wrong index
    // always shows as a wrong colour.
    const int entries = 1 << c.depth;
    for (int i = 0; i < entries; ++i)
      w.palette.push_back(png_color{random.Byte(), random.Byte(), static_cast<png_byte>(i)});
    png_set_PLTE(png, info, w.palette.data(), entries);
  }
  // The value is gamma times 100000, as the chunk stores it; 0 writes no gamma chunk.
  if (gammaFixed) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(gammaFixed));
  // A mask with one filter forces it, while PNG_ALL_FILTERS leaves the choice to libpng row by
  // row.
  png_set_filter(png, 0, c.filters);
  // Limits an image data chunk to 61 bytes; one row of the default width in 8-bit RGB is already
  // 111 bytes before compression.
  png_set_compression_buffer_size(png, 61);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // Full rows are handed over for interlaced pictures too; png_write_image makes the Adam7 passes
  // from them itself.
  for (auto& row : w.rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return w;
}

struct ReadState {
  const Bytes* data;
  size_t at = 0;
};

// png_error does not return but jumps to the setjmp in ReadWithLibpng, so the copy below runs only
// when enough bytes are left.
void ReadData(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (state->at + length > state->data->size()) png_error(png, "read past the end");
  std::memcpy(out, state->data->data() + state->at, length);
  state->at += length;
}

// libpng's reading of the file: its raw samples, rows top to bottom.
std::vector<Bytes> ReadWithLibpng(const Bytes& file) {
  std::vector<Bytes> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadState state{&file};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng could not read the picture";
    return {};
  }
  png_set_read_fn(png, &state, ReadData);
  // The identity transform keeps depth, packing and palette indexes as stored, so Sample can read
  // the rows; interlaced passes are already merged into full rows.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_bytepp pointers = png_get_rows(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // The rows belong to libpng and go away with the read structure, so they are copied before it is
  // destroyed.
  for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) rows.emplace_back(pointers[y], pointers[y] + rowBytes);
  png_destroy_read_struct(&png, &info, nullptr);
  return rows;
}

// The index counts samples, not pixels. 16-bit samples are stored high byte first, and narrow ones
// fill a byte from its top: at depth 2, index 5 starts at bit 10, which is byte 1 shifted right by
// 8 - 2 - 2 = 4.
unsigned Sample(const Bytes& row, int depth, size_t index) {
  switch (depth) {
    case 16: return (row[2 * index] << 8) | row[2 * index + 1];
    case 8: return row[index];
    default: {
      const size_t bit = index * depth;
      return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }
  }
}

// What a sample becomes in the bitmap: 16 bits narrowed by value div 257,
// narrow gray spread over 0 to 255.
uint8_t Level(unsigned v, int depth) {
  // 257 is 65535 / 255, so 0xFFFF gives 255. The division truncates: 0x0100 gives 0, where taking
  // the high byte would give 1.
  if (depth == 16) return static_cast<uint8_t>(v / 257);
  // At depth 2 the largest value is 3, so a sample of 2 becomes 2 * 255 / 3 = 170.
  if (depth < 8) return static_cast<uint8_t>(v * 255 / ((1u << depth) - 1));
  return static_cast<uint8_t>(v);
}

// Turns the raw samples of one pixel into the colour ColorAt should report. Palette indexes are
// used unscaled, and the alpha of gray pictures is dropped, so only the RGB type with alpha can
// expect anything but 255 there.
Rgba Expected(const PngCase& c, const WrittenPng& w, const Bytes& row, int x) {
  const int ch = Channels(c.colorType);
  auto s = [&](int k) { return Sample(row, c.depth, static_cast<size_t>(x) * ch + k); };
  switch (c.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      const uint8_t v = Level(s(0), c.depth);
      return {v, v, v, 255};
    }
    case PNG_COLOR_TYPE_PALETTE: {
      const png_color& e = w.palette[s(0)];
      return {e.red, e.green, e.blue, 255};
    }
    case PNG_COLOR_TYPE_RGB:
      return {Level(s(0), c.depth), Level(s(1), c.depth), Level(s(2), c.depth), 255};
    default:
      return {Level(s(0), c.depth), Level(s(1), c.depth), Level(s(2), c.depth), Level(s(3), c.depth)};
  }
}

// There is no 2-bit bitmap format among the expected ones, so 2-bit pictures widen to 4 bits.
// 16-bit samples are narrowed to 8, and gray with alpha needs 8 bits because its pixels keep the
// gray alone.
TPixelFormat ExpectedFormat(const PngCase& c) {
  switch (c.colorType) {
    case PNG_COLOR_TYPE_RGB: return pf24bit;
    case PNG_COLOR_TYPE_RGB_ALPHA: return pf32bit;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return pf8bit;
    default: return c.depth == 1 ? pf1bit : c.depth <= 4 ? pf4bit : pf8bit;
  }
}

class PngOracle : public testing::TestWithParam<PngCase> {};

TEST_P(PngOracle, DecodesAsLibpngReadsIt) {
  const PngCase& c = GetParam();
  const WrittenPng w = WritePng(c);
  // The expected samples come from reading the file back, not from the rows that were written, so
  // the file itself is the reference. Only the palette is taken from the writer.
  const std::vector<Bytes> oracle = ReadWithLibpng(w.file);
  ASSERT_EQ(oracle.size(), static_cast<size_t>(c.height));

  TPNGGraphic png;
  TReadOnlyMemoryStream stream(w.file);
  png.LoadFromStream(stream);
  ASSERT_EQ(png.Width(), c.width);
  ASSERT_EQ(png.Height(), c.height);
  EXPECT_EQ(png.PixelFormat(), ExpectedFormat(c));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // ColorAt hides the bitmap's layout, so one comparison serves packed indexes, palette
      // colours and true colour alike. The assertion stops at the first wrong pixel, which avoids
      // hundreds of messages for one broken row.
      const Rgba want = Expected(c, w, oracle[static_cast<size_t>(y)], x);
      const Rgba got = ColorAt(png, x, y);
      ASSERT_EQ(got, want) << "pixel " << x << "," << y << " got " << int(got.r) << "," << int(got.g) << ","
                           << int(got.b) << "," << int(got.a) << " want " << int(want.r) << "," << int(want.g)
                           << "," << int(want.b) << "," << int(want.a);
    }
}

// The table lists the 15 pairs of colour type and depth that PNG allows. With two interlace
// settings and six filter choices they give 180 cases, and three odd sizes follow.
std::vector<PngCase> AllPngCases() {
  struct Type {
    int colorType;
    std::vector<int> depths;
  };
  const Type types[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                        {PNG_COLOR_TYPE_RGB, {8, 16}},
                        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                        {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
  const std::pair<int, const char*> filters[] = {{PNG_FILTER_NONE, "none"}, {PNG_FILTER_SUB, "sub"},
                                                 {PNG_FILTER_UP, "up"},     {PNG_FILTER_AVG, "average"},
                                                 {PNG_FILTER_PAETH, "paeth"}, {PNG_ALL_FILTERS, "mixed"}};
  std::vector<PngCase> cases;
  for (const Type& t : types)
    for (int depth : t.depths)
      for (bool interlaced : {false, true})
        for (const auto& f : filters) cases.push_back(PngCase{t.colorType, depth, interlaced, f.first, f.second});
  // In a 1 x 1 interlaced picture only the first of the seven passes has a pixel; the others are
  // empty and must take no bytes from the data.
  cases.push_back(PngCase{PNG_COLOR_TYPE_RGB, 8, true, PNG_ALL_FILTERS, "mixed", 1, 1});
  // At 3 x 2 pixels, passes 1, 4, 6 and 7 hold something while 2, 3 and 5 are empty, so empty
  // passes fall between filled ones.
  cases.push_back(PngCase{PNG_COLOR_TYPE_GRAY, 1, true, PNG_ALL_FILTERS, "mixed", 3, 2});
  // A long row, 301 * 4 = 1204 bytes, for the filter that depends on three neighbours.
  cases.push_back(PngCase{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, PNG_FILTER_PAETH, "paeth", 301, 7});
  return cases;
}

// Names must be unique within the suite, so the size is part of them: rgb8_adam7_mixed_1x1 and
// rgb8_adam7_mixed_37x23 differ in nothing else.
std::string PngCaseName(const testing::TestParamInfo<PngCase>& info) {
  const PngCase& c = info.param;
  const char* type = c.colorType == PNG_COLOR_TYPE_GRAY         ? "gray"
                     : c.colorType == PNG_COLOR_TYPE_RGB        ? "rgb"
                     : c.colorType == PNG_COLOR_TYPE_PALETTE    ? "indexed"
                     : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? "grayalpha"
                                                                : "rgba";
  return std::string(type) + std::to_string(c.depth) + (c.interlaced ? "_adam7_" : "_") + c.filterName + "_" +
         std::to_string(c.width) + "x" + std::to_string(c.height);
}

INSTANTIATE_TEST_SUITE_P(Libpng, PngOracle, testing::ValuesIn(AllPngCases()), PngCaseName);

// The row filters undone at every pixel width, against the filters'
// definitions: random rows above and random rows wanted, filtered here byte
// by byte; rows of a few pixels and of many (the wide loops and their ends),
// with ties of the Paeth distances among them.
TEST(PngFilters, EachFilterUndoneAsDefinedAtEveryPixelWidth) {
  // a is the byte to the left, b the one above and c the one above left. The nearest to a + b - c
  // wins, and ties go to a, then b: a = 1, b = 4, c = 3 has the distances 1, 2 and 1, so a is
  // taken.
  auto paeth = [](int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  TestRandom random(77);
  // These are the whole-byte pixel sizes that PNG's colour types and depths can give.
  for (const size_t bpp : {1, 2, 3, 4, 6, 8})
    for (const size_t pixels : {1, 2, 5, 3001})
      for (uint8_t filter = 1; filter <= 4; ++filter) {
        const size_t n = pixels * bpp;
        Bytes prior(n), wanted(n), row(n);
        for (size_t i = 0; i < n; ++i) {
          // Narrow values now and then, so that the distances tie.
          prior[i] = i % 7 == 0 ? random.Byte() % 4 : random.Byte();
          wanted[i] = i % 5 == 0 ? random.Byte() % 4 : random.Byte();
        }
        for (size_t i = 0; i < n; ++i) {
          // Neighbours are taken from the wanted bytes, not the filtered ones, because a decoder
          // predicts from what it has already restored. Left of the first pixel they count as 0.
          const int a = i >= bpp ? wanted[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
          // The average is taken in int, so a + b may pass 255 without wrapping.
          const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
          // The difference is kept modulo 256: wanted 3 with predictor 5 is stored as 254, and
          // adding 5 wraps back to 3.
          row[i] = static_cast<uint8_t>(wanted[i] - predictor);
        }
        // The row is restored in place, so afterwards it must equal the wanted bytes.
        UnfilterRow(filter, row.data(), prior.data(), n, bpp);
        for (size_t i = 0; i < n; ++i)
          ASSERT_EQ(row[i], wanted[i]) << "filter " << int(filter) << ", " << bpp << " bytes a pixel, " << pixels
                                       << " pixels, byte " << i;
      }
}

TEST(PngReader, GammaChunkPassesColoursThroughTheTable) {
  for (uint32_t gamma : {45455u, 100000u}) {
    PngCase c{PNG_COLOR_TYPE_RGB, 8, false, PNG_FILTER_NONE, "none"};
    const WrittenPng w = WritePng(c, gamma);
    TPNGGraphic png;
    TReadOnlyMemoryStream stream(w.file);
    png.LoadFromStream(stream);
    EXPECT_TRUE(png.ImageProperties().Options & ipGammaApplied);
    // With 45455 the product is almost exactly 1 and colours hardly change; with 100000 the
    // exponent is 1 / 2.2, about 0.45, which lifts the middle tones.
    const double exponent = 1.0 / (static_cast<float>(gamma / 100000.0) * 2.2f);
    for (int x = 0; x < c.width; ++x) {
      const unsigned red = w.rows[0][3 * static_cast<size_t>(x)];
      const auto want = static_cast<uint8_t>(std::lround(255 * std::pow(red / 255.0, exponent)));
      // A difference of 1 is allowed for rounding in the reader's table.
      ASSERT_NEAR(ColorAt(png, x, 0).r, want, 1) << gamma << " at " << x;
    }
  }
}

// The reader takes its colour settings anew with every load: a picture
// without gamma after one with gamma is not gamma-corrected.
TEST(PngReader, SettingsOfAnEarlierLoadDoNotCarryOver) {
  PngCase c{PNG_COLOR_TYPE_RGB, 8, false, PNG_FILTER_NONE, "none"};
  // Both files hold the same pixels, as the gamma does not enter the random seed; a table kept
  // from the first load would show in the second.
  const WrittenPng withGamma = WritePng(c, 100000);
  const WrittenPng plain = WritePng(c);
  TPNGGraphic png;
  TReadOnlyMemoryStream first(withGamma.file);
  png.LoadFromStream(first);
  TReadOnlyMemoryStream second(plain.file);
  png.LoadFromStream(second);
  // Byte 15 is the red of pixel 5, at three bytes a pixel.
  EXPECT_EQ(ColorAt(png, 5, 5).r, plain.rows[5][15]);
}

// --- pictures built chunk by chunk -----------------------------------------------------

void Put32(Bytes& b, uint32_t v) {
  // Most significant byte first, as PNG stores its numbers: 300 is written as 0, 0, 1, 44.
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Appends chunks in the order of the calls and does not check them, so invalid files can be built
// as easily as valid ones. file() returns a reference into the builder; when a chain starts from a
// temporary, the bytes must be copied or used within the same statement, as the tests do.
class PngBuilder {
 public:
  PngBuilder() { file_.assign({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}); }
  PngBuilder& Chunk(const char* type, const Bytes& data, bool damageCrc = false) {
    // The length counts the data alone, without type or checksum, so an empty chunk still takes 12
    // bytes.
    Put32(file_, static_cast<uint32_t>(data.size()));
    const size_t start = file_.size();
    file_.insert(file_.end(), type, type + 4);
    file_.insert(file_.end(), data.begin(), data.end());
    // The checksum covers the four type bytes and the data but not the length, hence the start
    // after the length and the 4 added to the size.
    uint32_t crc = static_cast<uint32_t>(crc32(0, file_.data() + start, static_cast<uInt>(4 + data.size())));
    // Flipping one bit makes the stored value certain to differ from the right one.
    Put32(file_, damageCrc ? crc ^ 1 : crc);
    return *this;
  }
  PngBuilder& Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, bool damage = false,
                     uint8_t compression = 0) {
    Bytes d;
    Put32(d, width);
    Put32(d, height);
    // The two closing zeros are the filter method and no interlacing, which makes the 13 bytes of
    // a header.
    d.insert(d.end(), {depth, colorType, compression, 0, 0});
    return Chunk("IHDR", d, damage);
  }
  // Image data of rows with filter type 0, split into pieces of `piece` bytes.
  PngBuilder& Data(const std::vector<Bytes>& rows, size_t piece = 0, size_t keep = SIZE_MAX, bool damage = false) {
    Bytes raw;
    for (const Bytes& row : rows) {
      raw.push_back(0);
      raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives room for the worst case; compress then puts the real length into size.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    // Cutting here shortens the compressed stream while the chunks around it stay well formed,
    // with correct lengths and checksums. That differs from a file that is itself cut off.
    packed.resize(std::min<size_t>(size, keep));
    // A piece size of 0 means one chunk for everything.
    if (piece == 0) piece = packed.size();
    for (size_t at = 0; at < packed.size(); at += piece)
      Chunk("IDAT", Bytes(packed.begin() + static_cast<ptrdiff_t>(at),
                          packed.begin() + static_cast<ptrdiff_t>(std::min(packed.size(), at + piece))),
            damage);
    return *this;
  }
  PngBuilder& End() { return Chunk("IEND", {}); }
  const Bytes& file() const { return file_; }

 private:
  Bytes file_;
};

// Values are 16 * x + y, so pixel 3 of row 2 is 50. They wrap from x = 16 on; the tests with wider
// pictures overwrite them with noise.
std::vector<Bytes> GrayRows(int width, int height) {
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    Bytes row(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>(x * 16 + y);
    rows.push_back(row);
  }
  return rows;
}

// Returns an empty string when the load succeeds. The default argument is made anew for each call,
// so no state passes from one file to the next.
std::string LoadError(const Bytes& file, TReaderGraphic&& reader = TPNGGraphic()) {
  return testing_util::LoadBytes(reader, file).error;
}

TEST(PngReader, BuiltPictureLoads) {
  const auto rows = GrayRows(4, 3);
  const Bytes file = PngBuilder().Header(4, 3, 8, 0).Data(rows, 5).End().file();
  TPNGGraphic png;
  TReadOnlyMemoryStream stream(file);
  // The same stream goes on to the load without a rewind, so loading must work from wherever this
  // check leaves it.
  EXPECT_TRUE(png.CanLoadStream(stream));
  png.LoadFromStream(stream);
  EXPECT_EQ(ColorAt(png, 3, 2).r, rows[2][3]);
}

TEST(PngReader, Failures) {
  const auto rows = GrayRows(4, 3);
  // Used only for the truncated case, which keeps the 8 signature bytes, the 25 of the header
  // chunk and the 4 length bytes of the next chunk.
  const Bytes whole = PngBuilder().Header(4, 3, 8, 0).Data(rows).file();
  // Payload of the chunk ABCD. The capital first letter marks a chunk as critical, so an unknown
  // one must be refused rather than skipped.
  const Bytes bad4{1, 2, 3, 4};
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  const Bytes palette20(20, 7);
  // For the size limits, 8000 x 8000 is 64 million pixels and 5000 x 6000 is 30 million, on either
  // side of 32 megapixels. Deflate can expand about 1032 to 1, so 70000 bytes could fill either
  // picture, and the refusal comes from the pixel limit rather than from too short a file.
  const Case cases[] = {
      {"first_chunk_not_header", PngBuilder().Chunk("gAMA", {0, 1, 0x86, 0xA0}).End().file(),
       "Cannot load image. Invalid or unexpected PNG image format."},
      {"zero_width", PngBuilder().Header(0, 3, 8, 0).End().file(),
       "Cannot load image. Invalid or unexpected PNG image format."},
      {"not_png", Bytes(40, 'x'), "Cannot load image. Invalid or unexpected PNG image format."},
      {"header_crc", PngBuilder().Header(4, 3, 8, 0, true).Data(rows).End().file(),
       "Cannot load image. CRC error found in PNG file."},
      {"palette_crc", PngBuilder().Header(4, 3, 8, 3).Chunk("PLTE", Bytes(6, 1), true).Data(rows).End().file(),
       "Cannot load image. CRC error found in PNG file."},
      {"gamma_crc", PngBuilder().Header(4, 3, 8, 0).Chunk("gAMA", {0, 1, 0x86, 0xA0}, true).Data(rows).End().file(),
       "Cannot load image. CRC error found in PNG file."},
      {"background_crc", PngBuilder().Header(4, 3, 8, 0).Chunk("bKGD", {0, 9}, true).Data(rows).End().file(),
       "Cannot load image. CRC error found in PNG file."},
      {"transparency_crc", PngBuilder().Header(4, 3, 8, 0).Chunk("tRNS", {0, 9}, true).Data(rows).End().file(),
       "Cannot load image. CRC error found in PNG file."},
      {"data_crc", PngBuilder().Header(4, 3, 8, 0).Data(rows, 0, SIZE_MAX, true).End().file(),
       "Cannot load image. CRC error found in PNG file."},
      {"critical_chunk", PngBuilder().Header(4, 3, 8, 0).Chunk("ABCD", bad4).Data(rows).End().file(),
       "Cannot load PNG image. Unexpected but critical chunk detected."},
      {"palette_of_20_bytes", PngBuilder().Header(4, 3, 8, 3).Chunk("PLTE", palette20).Data(rows).End().file(),
       "Cannot load image. Palette in PNG file is invalid."},
      {"indexed_without_palette", PngBuilder().Header(4, 3, 8, 3).Data(rows).End().file(),
       "Cannot load image. Palette in PNG file is invalid."},
      {"bad_depth", PngBuilder().Header(4, 3, 3, 0).Data(rows).End().file(), "Invalid color format in PNG file."},
      {"bad_color_type", PngBuilder().Header(4, 3, 8, 5).Data(rows).End().file(),
       "Invalid color format in PNG file."},
      {"compression_method", PngBuilder().Header(4, 3, 8, 0, false, 1).Data(rows).End().file(),
       "Cannot load image. The compression scheme is not supported for PNG files."},
      {"garbage_data", PngBuilder().Header(4, 3, 8, 0).Chunk("IDAT", Bytes(12, 0xFF)).End().file(),
       "Cannot load image. Compression error found in PNG file."},
      // A picture without image data is refused, not loaded empty.
      {"no_image_data", PngBuilder().Header(4, 3, 8, 0).End().file(),
       "Cannot load image. Invalid or unexpected PNG image format."},
      // A header asking for more pixels than the rest of the file could fill.
      {"huge_header_tiny_file", PngBuilder().Header(60000, 60000, 8, 6).Data(rows).End().file(),
       "Cannot load image. The PNG image is too large."},
      // More pixels than a picture may have, with data enough to fill them:
      // refused before anything is decoded; fewer are decoded (the junk
      // data then fails).
      {"over_the_budget", PngBuilder().Header(8000, 8000, 8, 0).Chunk("IDAT", Bytes(70000, 0)).End().file(),
       "Cannot load image. The PNG image of 8000 x 8000 pixels is larger than the 32 megapixels a picture may have."},
      {"within_the_budget", PngBuilder().Header(5000, 6000, 8, 0).Chunk("IDAT", Bytes(70000, 0)).End().file(),
       "Cannot load image. Compression error found in PNG file."},
      // Cut before any image data.
      {"truncated_file", Bytes(whole.begin(), whole.begin() + 8 + 25 + 4), "Stream read error."},
  };
  // The texts are compared whole, so rewording a message in the reader means changing it here too.
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.message) << c.name;
  // A PNG given to the GIF reader.
  EXPECT_EQ(LoadError(PngBuilder().Header(4, 3, 8, 0).Data(rows).End().file(), TGIFGraphic()),
            "Cannot load image. Invalid or unexpected GIF image format.");
}

// A file cut inside its image data shows the rows it holds, the rest blank,
// and says so in the log; interlaced data shows its first passes.
TEST(PngReader, CutFileShowsTheRowsItHolds) {
  auto rows = GrayRows(64, 40);
  // Noise hardly compresses, so a cut at half the file leaves roughly half the rows.
  TestRandom random(3);
  for (auto& row : rows)
    for (auto& v : row) v = random.Byte();
  const Bytes whole = PngBuilder().Header(64, 40, 8, 0).Data(rows, 500).End().file();
  // Cutting 12 bytes removes exactly the end chunk; 20 also take the last data chunk's checksum
  // and four bytes of its data.
  for (size_t cut : {whole.size() / 2, whole.size() - 12, whole.size() - 20}) {
    const Bytes file(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    TPNGGraphic png;
    std::vector<std::string> log;
    png.SetOnLog([&](const std::string& m) { log.push_back(m); });
    TReadOnlyMemoryStream stream(file);
    png.LoadFromStream(stream);
    // One note for each cut file, not one for each missing row or chunk.
    ASSERT_EQ(log.size(), 1u) << cut;
    EXPECT_NE(log[0].find("The PNG file ends early"), std::string::npos) << log[0];
    EXPECT_EQ(ColorAt(png, 7, 0).r, rows[0][7]);
    EXPECT_EQ(ColorAt(png, 63, 1).r, rows[1][63]);
    if (cut == whole.size() / 2) {
      EXPECT_NE(ColorAt(png, 9, 39).r, rows[39][9]) << "the last rows are blank";
    }
  }
}

// A 1-bit gray transparency value of 1 is white, as the pixel 1 is; the
// background index of a 2-bit palette picture names the file's palette
// entry.
TEST(PngReader, NarrowTransparencyAndBackgroundAsStored) {
  const Bytes gray = PngBuilder()
                         .Header(8, 1, 1, 0)
                         .Chunk("tRNS", {0, 1})
                         .Data({Bytes{0xF0}})
                         .End()
                         .file();
  TPNGGraphic png;
  TReadOnlyMemoryStream grayStream(gray);
  png.LoadFromStream(grayStream);
  // The stored 1 has to be spread to 255 as the pixels are, or the transparent colour would match
  // no pixel of the picture.
  EXPECT_EQ(png.TransparentColor(), 0xFFFFFFu);
  EXPECT_EQ(ColorAt(png, 0, 0), (Rgba{255, 255, 255, 255}));

  // 2-bit indexes, four palette entries, background entry 2; the data ends
  // after the first row, so the second shows the background.
  const Bytes indexed = PngBuilder()
                            .Header(4, 2, 2, 3)
                            .Chunk("PLTE", {10, 10, 10, 20, 20, 20, 200, 100, 50, 40, 40, 40})
                            .Chunk("bKGD", {2})
                            .Data({Bytes{0x1B}})
                            .End()
                            .file();
  TPNGGraphic palette;
  TReadOnlyMemoryStream indexedStream(indexed);
  palette.LoadFromStream(indexedStream);
  // Red is in the lowest byte of a colour value, then green, then blue.
  EXPECT_EQ(palette.BackgroundColor(), 200u | (100u << 8) | (50u << 16));
  // The row byte 0x1B is 00 01 10 11 in binary, so its pixels use entries 0 to 3 in order.
  EXPECT_EQ(ColorAt(palette, 1, 0), (Rgba{20, 20, 20, 255}));
  EXPECT_EQ(ColorAt(palette, 3, 1), (Rgba{200, 100, 50, 255}));
}

TEST(PngReader, AncillaryChunksAreSkippedUnchecked) {
  const auto rows = GrayRows(4, 3);
  // Both chunks start with a small letter and so may be skipped: one has a wrong checksum, the
  // other an unknown type after the image data. The gamma, background and transparency chunks are
  // ancillary too, but a wrong checksum there is an error, as the failure cases show.
  const Bytes file =
      PngBuilder().Header(4, 3, 8, 0).Chunk("tEXt", {'a', 0, 'b'}, true).Data(rows).Chunk("zzZz", {1}).End().file();
  EXPECT_EQ(LoadError(file), "");
}

TEST(PngReader, DataThatEndsEarlyLeavesTheBackground) {
  auto rows = GrayRows(64, 40);
  TestRandom random(7);
  for (auto& row : rows)
    for (auto& v : row) v = random.Byte();
  PngBuilder b;
  // The gray background is a 16-bit number, here 200.
  b.Header(64, 40, 8, 0).Chunk("bKGD", {0, 200});
  // Keep a part of the stream only: some rows decode, the rest stays background.
  const Bytes file = b.Data(rows, 33, 300).End().file();
  TPNGGraphic png;
  TReadOnlyMemoryStream stream(file);
  png.LoadFromStream(stream);
  EXPECT_EQ(ColorAt(png, 5, 0).r, rows[0][5]);
  EXPECT_EQ(ColorAt(png, 5, 39).r, 200);
}

TEST(PngReader, TransparencyAndBackground) {
  // Every sample is 10, so the pixels do not match the transparent colour 10, 20, 30; the test is
  // about the properties, not the pixels.
  std::vector<Bytes> rgb(2, Bytes(6, 10));
  // In an RGB picture both chunks hold three 16-bit numbers, so at depth 8 the value is in the
  // second byte of each pair.
  const Bytes file = PngBuilder()
                         .Header(2, 2, 8, 2)
                         .Chunk("bKGD", {0, 1, 0, 2, 0, 3})
                         .Chunk("tRNS", {0, 10, 0, 20, 0, 30})
                         .Data(rgb)
                         .End()
                         .file();
  TPNGGraphic png;
  TReadOnlyMemoryStream stream(file);
  png.LoadFromStream(stream);
  EXPECT_TRUE(png.Transparent());
  EXPECT_EQ(png.TransparentColor(), 10u | (20u << 8) | (30u << 16));
  EXPECT_EQ(png.BackgroundColor(), 1u | (2u << 8) | (3u << 16));

  const Bytes indexed = PngBuilder()
                            .Header(2, 2, 8, 3)
                            .Chunk("PLTE", {1, 2, 3, 4, 5, 6})
                            .Chunk("tRNS", {0, 128})
                            .Data({Bytes{0, 1}, Bytes{1, 0}})
                            .End()
                            .file();
  TPNGGraphic palette;
  TReadOnlyMemoryStream indexedStream(indexed);
  palette.LoadFromStream(indexedStream);
  // An indexed picture has one alpha value for each palette entry, which goes to the table instead
  // of naming a single transparent colour.
  EXPECT_FALSE(palette.Transparent());
  EXPECT_EQ(palette.TransparencyTable(), (Bytes{0, 128}));
  EXPECT_EQ(ColorAt(palette, 1, 0), (Rgba{4, 5, 6, 255}));
}

TEST(PngReader, ReadImagePropertiesFindsTheGamma) {
  const auto rows = GrayRows(4, 3);
  // 0xB18F is 45455, a gamma of 0.45455. The rows are shorter than 16-bit gray with alpha needs, 4
  // bytes instead of 16, but reading the properties does not depend on them.
  const Bytes file = PngBuilder().Header(4, 3, 16, 4).Chunk("gAMA", {0, 0, 0xB1, 0x8F}).Data(rows).End().file();
  TPNGGraphic png;
  TReadOnlyMemoryStream stream(file);
  ASSERT_TRUE(png.ReadImageProperties(stream, 0));
  const TImageProperties& p = png.ImageProperties();
  EXPECT_EQ(p.Width, 4);
  EXPECT_EQ(p.ColorSpace, pcsGrayAlpha);
  // Two samples of 16 bits, gray and alpha.
  EXPECT_EQ(p.BitsPerPixel, 32);
  EXPECT_TRUE(p.HasAlpha);
  EXPECT_TRUE(p.Options & ipBigEndian);
  EXPECT_NEAR(p.Gamma, 0.45455f, 1e-5);
}

TEST(PngReader, ProgressIsReportedAndEnds) {
  const auto rows = GrayRows(4, 3);
  const Bytes file = PngBuilder().Header(4, 3, 8, 0).Data(rows).End().file();
  TPNGGraphic png;
  std::vector<std::pair<TProgressStage, std::string>> events;
  png.SetOnProgress([&](TReaderGraphic&, TProgressStage stage, uint8_t, bool, const TRect&, const std::string& m) {
    events.emplace_back(stage, m);
  });
  TReadOnlyMemoryStream stream(file);
  png.LoadFromStream(stream);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), std::make_pair(psStarting, std::string("Preparing...")));
  EXPECT_EQ(events.back().first, psEnding);
  int rowsSeen = 0;
  // Adds 1 for each running event; a picture of three rows that is not interlaced must give
  // exactly three.
  for (const auto& e : events) rowsSeen += e.first == psRunning;
  EXPECT_EQ(rowsSeen, 3);
}

}  // namespace
}  // namespace qym::imaging
