// Every picture that comes into a phrase passes one check first: a file
// that cannot be read, a damaged picture and one larger than a picture
// may be are refused with words that say why; a Halo cut picture comes in
// with the colours of the palette file beside it, and the phrase shows
// them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/unicode/uni_picture.h"
#include "editor/win32/picture_intake.h"
#include "store/phrases.h"
#include "support/picture_files.h"
#include "support/store_fakes.h"

namespace qym::test {
namespace {

// A folder of its own in the temporary folder, gone afterwards.
class PictureFolder {
 public:
  PictureFolder() {
    path_ = std::filesystem::temp_directory_path() / ("qym-intake-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(path_);
  }
  ~PictureFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::wstring Write(const std::wstring& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return file.wstring();
  }
  std::wstring Path(const std::wstring& name) const { return (path_ / name).wstring(); }

 private:
  std::filesystem::path path_;
};

std::string Narrowed(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(PictureIntake, WhatCannotBecomeAPictureIsRefusedWithItsReason) {
  PictureFolder folder;
  const std::string good = EncodeBmp(RgbPicture::Filled(3, 2, 10, 20, 30));
  // A bitmap whose header claims 100000 x 100000 pixels.
  std::string huge = good;
  const int32_t side = 100000;
  std::memcpy(&huge[18], &side, 4);
  std::memcpy(&huge[22], &side, 4);
  std::string damaged = EncodePng(RgbPicture::Filled(4, 4, 1, 2, 3));
  damaged.resize(damaged.size() / 2);
  const struct {
    const char* what;
    std::wstring path;
    const wchar_t* reason;  // a part of the message; none: taken
  } cases[] = {
      {"a good bitmap", folder.Write(L"good.bmp", good), nullptr},
      {"a file that is not there", folder.Path(L"missing.png"), L"could not be read"},
      {"a folder", folder.Path(L""), L"could not be read"},
      {"an empty file", folder.Write(L"empty.png", ""), L"empty"},
      {"a damaged picture", folder.Write(L"damaged.png", damaged), L""},
      {"a picture larger than a picture may be", folder.Write(L"huge.bmp", huge), L"megapixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TPictureIntake intake = TakeInPictureFile(c.path);
    if (!c.reason) {
      EXPECT_TRUE(intake.Taken()) << Narrowed(intake.error);
      EXPECT_EQ(intake.bytes, good);
      EXPECT_EQ(intake.extension, L".bmp");
      continue;
    }
    ASSERT_FALSE(intake.Taken());
    EXPECT_TRUE(intake.bytes.empty());
    EXPECT_NE(intake.error.find(c.reason), std::wstring::npos) << Narrowed(intake.error);
  }
  // Bytes from a drop or a paste pass the same check.
  EXPECT_TRUE(TakeInPictureBytes(good, L".bmp").Taken());
  EXPECT_NE(TakeInPictureBytes(huge, L".bmp").error.find(L"megapixels"), std::wstring::npos);
  EXPECT_FALSE(TakeInPictureBytes(damaged, L".png").Taken());
}

void Little16(std::string& out, uint16_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8);
}

// A Halo cut picture of one row with the indexes 0 to 255, a palette file
// of 256 entries beside it: the phrase holds a picture that shows every
// colour of the palette (none grey).
TEST(PictureIntake, AHaloCutPictureKeepsThePaletteBesideItInThePhrase) {
  PictureFolder folder;
  std::string cut;
  Little16(cut, 256);
  Little16(cut, 1);
  Little16(cut, 0);
  std::string row;
  for (int from = 0; from < 256; from += 127) {
    const int n = std::min(127, 256 - from);
    row += char(n);
    for (int i = from; i < from + n; ++i) row += char(i);
  }
  row += '\0';
  Little16(cut, uint16_t(row.size()));
  cut += row;
  // Entry i: red i, green 255 - i, blue 40; entries never cross a 512-byte
  // block (index 78 opens the second).
  std::string pal(2048, '\0');
  pal[12] = char(255);
  size_t block = 0, at = 40;
  for (int i = 0; i < 256; ++i) {
    if (at > 506) {
      block += 512;
      at = 0;
    }
    pal[block + at] = char(i);
    pal[block + at + 2] = char(255 - i);
    pal[block + at + 4] = char(40);
    at += 6;
  }
  const std::wstring path = folder.Write(L"colours.cut", cut);
  folder.Write(L"colours.pal", pal);
  const TPictureIntake intake = TakeInPictureFile(path);
  ASSERT_TRUE(intake.Taken()) << Narrowed(intake.error);
  qym::testing::StoreWorld world;
  TQymPhrase& phrase = *world.Phrase(world.main.get(), u"Colours");
  ASSERT_TRUE(phrase.SetContentFromStreams(u"", u"", u"", &intake.bytes, nullptr,
                                           std::u16string(intake.extension.begin(), intake.extension.end()), u""));
  // What the phrase holds, drawn as the output and the frame draw it.
  const std::wstring format(phrase.ImageFormat().begin(), phrase.ImageFormat().end());
  HBITMAP bitmap = PictureToBitmap(phrase.ImageBytes(), format);
  ASSERT_NE(bitmap, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 256;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(256);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, 1, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(bitmap);
  ASSERT_EQ(rows, 1);
  for (int i = 0; i < 256; ++i) {
    const uint32_t p = pixels[size_t(i)] & 0xFFFFFF;
    ASSERT_EQ(p, uint32_t(i) << 16 | uint32_t(255 - i) << 8 | 40u) << "index " << i;
  }
  // Without its palette the same picture is grey, as before.
  std::filesystem::remove(folder.Path(L"colours.pal"));
  const TPictureIntake grey = TakeInPictureFile(path);
  ASSERT_TRUE(grey.Taken());
  EXPECT_EQ(grey.extension, L".cut");
  EXPECT_EQ(grey.bytes, cut);
}

}  // namespace
}  // namespace qym::test
