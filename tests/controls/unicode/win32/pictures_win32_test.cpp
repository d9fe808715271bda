// The picture class: bitmaps, icons, metafiles, JPEG pictures and the
// image readers' formats load through one call by their extension.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <memory>
#include <tuple>

#include <zlib.h>

#include "controls/unicode/uni_picture.h"
#include "imaging/imaging_errors.h"
#include "support/win32/window_layer_support.h"
#include "support/picture_files.h"

namespace qym::test {
namespace {

// The colour the picture shows in its middle, drawn 1:1.
COLORREF MiddleColour(const TGraphic& graphic) {
  const int w = graphic.Width(), h = graphic.Height();
  return DrawnPixel(w, h, [&](HDC dc) { graphic.Draw(dc, RECT{0, 0, w, h}); }, w / 2, h / 2);
}

// An enhanced metafile that fills its 16 x 16 box with a colour.
std::string FilledMetafile(COLORREF colour) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT r{0, 0, 16, 16};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  std::string bytes(GetEnhMetaFileBits(metafile, 0, nullptr), '\0');
  GetEnhMetaFileBits(metafile, UINT(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
  DeleteEnhMetaFile(metafile);
  return bytes;
}

struct PictureCase {
  const wchar_t* extension;
  std::string bytes;
  int width, height;
  int tolerance;  // JPEG is lossy
};

TEST(Pictures, EveryFormatLoadsByItsExtensionAndShowsItsPixels) {
  const RgbPicture orange = RgbPicture::Filled(8, 6, 240, 130, 20);
  const COLORREF expected = RGB(240, 130, 20);
  const PictureCase cases[] = {
      {L".bmp", EncodeBmp(orange), 8, 6, 0},     {L".dib", EncodeBmp(orange), 8, 6, 0},
      {L".ICO", EncodeIco(RgbPicture::Filled(16, 16, 240, 130, 20)), 16, 16, 0},
      {L".jpg", EncodeJpeg(orange), 8, 6, 12},   {L".jpeg", EncodeJpeg(orange), 8, 6, 12},
      {L".png", EncodePng(orange), 8, 6, 0},     {L".gif", TinyGif(240, 130, 20), 2, 2, 0},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::filesystem::path(c.extension).string());
    TUniPicture picture;
    ASSERT_NO_THROW(picture.LoadFromBytes(c.bytes, c.extension));
    EXPECT_EQ(picture.Width(), c.width);
    EXPECT_EQ(picture.Height(), c.height);
    EXPECT_TRUE(Near(MiddleColour(*picture.Graphic()), expected, c.tolerance));
    // Saving gives the file back; a metafile of it can be made.
    EXPECT_EQ(picture.Graphic()->SaveToBytes(), c.bytes);
    EXPECT_FALSE(picture.Graphic()->EnhMetafileBytes().empty());
  }
}

TEST(Pictures, AMetafileStaysWhatItIs) {
  const std::string emf = FilledMetafile(RGB(0, 0, 255));
  TUniPicture picture;
  picture.LoadFromBytes(emf, L".emf");
  EXPECT_EQ(picture.Graphic()->EnhMetafileBytes(), emf);
  EXPECT_TRUE(Near(MiddleColour(*picture.Graphic()), RGB(0, 0, 255), 0));
  EXPECT_EQ(PictureToEnhMetafile(emf, L".EMF"), emf);
}

TEST(Pictures, DamagedOrUnknownPicturesFailWithAClearError) {
  const std::string jpeg = EncodeJpeg(RgbPicture::Filled(8, 8, 1, 2, 3));
  const struct {
    const wchar_t* extension;
    std::string bytes;
  } cases[] = {
      {L".jpg", jpeg.substr(0, 40)},
      {L".jpg", "not a picture"},
      {L".png", "not a picture"},
      {L".bmp", "BM"},
      {L".ico", std::string(6, '\0')},
      {L".emf", "nonsense"},
      {L".xyz", jpeg},
      {L"", jpeg},
  };
  for (const auto& c : cases) {
    TUniPicture picture;
    EXPECT_THROW(picture.LoadFromBytes(c.bytes, c.extension), imaging::EInvalidGraphic);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_TRUE(PictureToEnhMetafile(c.bytes, c.extension).empty());
  }
  try {
    TUniPicture().LoadFromBytes(jpeg, L".xyz");
  } catch (const imaging::EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }
}

// A gray PNG of `side` x `side` black pixels, its rows deflated one by one
// (a small file for a huge picture).
std::string HugeBlackPng(uint32_t side) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string row(size_t(side) + 1, '\0'), packed, chunk(1 << 16, '\0');
  for (uint32_t y = 0; y <= side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = y < side ? uInt(row.size()) : 0;
    const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = uInt(chunk.size());
      deflate(&z, flush);
      packed.append(chunk.data(), chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n", header;
  PutBig32(header, side);
  PutBig32(header, side);
  header += std::string("\x08\x00\x00\x00\x00", 5);
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", "");
  return png;
}

// A picture with more pixels than one may have (a small PNG file that
// declares 11,585 x 11,585 pixels, a bitmap header of as many) is refused
// with its size in the message, before anything of it is decoded.
TEST(Pictures, APictureLargerThanThePictureBudgetIsRefusedWithItsSize) {
  const std::string png = HugeBlackPng(11585);
  ASSERT_LT(png.size(), 1u << 20);
  std::string bmp = EncodeBmp(RgbPicture::Filled(2, 2, 1, 2, 3));
  for (int i = 0; i < 4; ++i) bmp[18 + i] = bmp[22 + i] = char((11585 >> (8 * i)) & 0xFF);
  for (const auto& [extension, bytes, label] : {std::tuple{L".png", png, "PNG"}, std::tuple{L".bmp", bmp, "BMP"}}) {
    SCOPED_TRACE(label);
    TUniPicture picture;
    try {
      picture.LoadFromBytes(bytes, extension);
      ADD_FAILURE() << "loaded";
    } catch (const imaging::EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Cannot load image. The ") + label +
                                           " image of 11585 x 11585 pixels is larger than the 32 megapixels a "
                                           "picture may have.");
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_TRUE(PictureToEnhMetafile(bytes, extension).empty()) << "nothing to paste";
  }
  // Within the budget a picture of as many bytes loads.
  TUniPicture picture;
  ASSERT_NO_THROW(picture.LoadFromBytes(HugeBlackPng(4000), L".png"));
  EXPECT_EQ(picture.Width(), 4000);
}

TEST(Pictures, TheListOfFormatsComesFromTheImageReadersRegistry) {
  const TPictureFormatList& formats = TUniPicture::Formats();
  EXPECT_EQ(formats.ClassOf(L"png"), &imaging::TPNGGraphicClass);
  EXPECT_EQ(formats.ClassOf(L".GIF"), &imaging::TGIFGraphicClass);
  EXPECT_EQ(formats.ClassOf(L".jpe"), &imaging::TJPEGImageClass);
  EXPECT_EQ(formats.ClassOf(L".tiff"), &imaging::TTIFFGraphicClass);
  EXPECT_EQ(formats.ClassOf(L".emf"), &imaging::TMetafileClass);
  EXPECT_EQ(formats.ClassOf(L".nothing"), nullptr);
  EXPECT_GE(formats.Entries().size(), 20u);
}

TEST(Pictures, AFileNamedInUnicodeLoads) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring file = std::wstring(dir) + L"Gr\u00FC\u00DFe \u4E16\u754C \U0001F600.jpeg";
  {
    std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
    out << EncodeJpeg(RgbPicture::Filled(5, 7, 9, 9, 9));
  }
  TUniPicture picture;
  picture.LoadFromFile(file);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 7);
  DeleteFileW(file.c_str());
}

// A Halo Cut picture opened by its file name takes its colours from the
// palette file of the same name beside it; without one it is gray.
TEST(Pictures, AHaloCutPictureTakesThePaletteBesideItsFile) {
  // One row of 3 pixels, a run of three 9s.
  const std::string cut("\x03\x00\x01\x00\x00\x00\x03\x00\x83\x09\x00", 11);
  std::string pal(512, '\0');
  pal[12] = 9;  // the highest index
  for (int k = 0; k < 3; ++k) pal[40 + 6 * 9 + 2 * k] = char(std::array<int, 3>{200, 100, 50}[size_t(k)]);
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring base = std::wstring(dir) + L"qym halo \u00E9";
  std::ofstream(std::filesystem::path(base + L".cut"), std::ios::binary) << cut;
  TUniPicture gray;
  gray.LoadFromFile(base + L".cut");
  ASSERT_NE(gray.Graphic(), nullptr);
  EXPECT_TRUE(Near(MiddleColour(*gray.Graphic()), RGB(9, 9, 9), 0)) << "a gray ramp without a palette file";
  std::ofstream(std::filesystem::path(base + L".pal"), std::ios::binary) << pal;
  TUniPicture coloured;
  coloured.LoadFromFile(base + L".cut");
  ASSERT_NE(coloured.Graphic(), nullptr);
  EXPECT_TRUE(Near(MiddleColour(*coloured.Graphic()), RGB(200, 100, 50), 0));
  EXPECT_EQ(coloured.Graphic()->SaveToBytes(), cut) << "the picture keeps its own file's bytes";
  DeleteFileW((base + L".cut").c_str());
  DeleteFileW((base + L".pal").c_str());
}

}  // namespace
}  // namespace qym::test
