// Targa, PCX, SGI, portable map, Photoshop, JPEG and icon pictures written by
// ImageMagick's convert at test time decode to the pixels ImageMagick reads
// back from the same files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "imaging/format_registry.h"
#include "imaging/imaging_errors.h"
#include "picture_test_util.h"
#include "support/temp_folder.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_util::ColorAt;
using testing_util::Rgba;
using testing_util::TestRandom;

namespace fs = std::filesystem;

// Odd sizes make row padding count: a bilevel row has 53 pixels, 7 bytes with 3 bits unused.
constexpr int kWidth = 53, kHeight = 37;

// A file that cannot be opened gives no bytes, which the size check on the oracle then catches.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The command goes through the shell with its output discarded; 0 means that it ran and succeeded.
int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Whether ImageMagick's convert is there and works.
bool ConvertWorks() {
  // The static lets the first call run the probe and later calls reuse its answer.
  static const bool works = [] {
    FILE* pipe = popen("convert -version 2>/dev/null", "r");
    if (pipe == nullptr) return false;
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
    // The text is checked as well as the exit status, since another program may be called convert.
    // pclose comes first, so the pipe is closed whichever way the test goes.
    return pclose(pipe) == 0 && text.find("ImageMagick") != std::string::npos;
  }();
  return works;
}

// A picture with gradients, flat patches, noise and a transparent corner.
Bytes SourcePicture(bool alpha) {
  Bytes rgba(size_t{kWidth} * kHeight * 4);
  TestRandom random(11);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = rgba.data() + (size_t{static_cast<size_t>(y)} * kWidth + x) * 4;
      // Blocks of 8 by 6 pixels, one in three of them flat, give the run-length cases long runs
      // between noisy pixels.
      const bool flat = (x / 8 + y / 6) % 3 == 0;
      // The largest value is 52 * 4 + 7 = 215, so red does not wrap; green reaches 36 * 6 + 7 =
      // 223.
      p[0] = flat ? 200 : static_cast<uint8_t>(x * 4 + (random.Byte() & 7));
      p[1] = flat ? 40 : static_cast<uint8_t>(y * 6 + (random.Byte() & 7));
      p[2] = flat ? 90 : static_cast<uint8_t>((x + y) * 3);
      // Alpha runs from 128 to 236 down the picture, apart from the 10 by 10 corner at 0.
      p[3] = alpha ? static_cast<uint8_t>(x < 10 && y < 10 ? 0 : 128 + y * 3) : 255;
    }
  return rgba;
}

struct MagickCase {
  const char* name;
  // It also picks the reader, so it must be an extension known to ImageFormats().
  const char* extension;  // also the format ImageMagick writes
  const char* options;
  // Largest difference allowed per channel; 0 asks for exact pixels.
  int tolerance = 0;
  bool alpha = false;      // the source has transparent parts and the bitmap keeps alpha
};

class MagickOracle : public testing::TestWithParam<MagickCase> {};

TEST_P(MagickOracle, DecodesAsImageMagickReadsIt) {
  if (!ConvertWorks()) GTEST_SKIP() << "ImageMagick's convert is not available";
  const MagickCase& c = GetParam();
  testing_support::TempFolder folder;
  const fs::path source = folder / "source.rgba", file = folder / (std::string("picture.") + c.extension),
                 oracle = folder / "oracle.rgba";
  WriteFile(source, SourcePicture(c.alpha));
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  // Raw RGBA has no header, so size and depth must stand before the input name. The prefix before
  // the output name fixes the format, whatever the file is called.
  ASSERT_EQ(RunTool("convert -size " + size + " -depth 8 rgba:" + source.string() + (c.alpha ? "" : " -alpha off") + " " +
                c.options + " " + std::string(c.extension) + ":" + file.string()),
            0);
  // The first image (a Photoshop file also holds its layers), turned as the
  // file says.
  ASSERT_EQ(RunTool("convert " + std::string(c.extension) + ":" + file.string() + "[0] -auto-orient -depth 8 rgba:" +
                    oracle.string()),
            0);
  const Bytes want = ReadFile(oracle);
  // Four bytes per pixel: 53 * 37 * 4 = 7844. The loop below indexes want by position, so a short
  // file has to stop the test here.
  ASSERT_EQ(want.size(), size_t{kWidth} * kHeight * 4);

  std::unique_ptr<TReaderGraphic> reader = ImageFormats().CreateReader(UTF8ToWideString(c.extension));
  const Bytes bytes = ReadFile(file);
  TReadOnlyMemoryStream stream(bytes);
  // The check runs on the same stream that is loaded next, so it must not use up the data.
  EXPECT_TRUE(reader->CanLoadStream(stream));
  std::vector<std::string> log;
  reader->SetOnLog([&](const std::string& m) { log.push_back(m); });
  reader->LoadFromStream(stream);
  ASSERT_EQ(reader->Width(), kWidth);
  ASSERT_EQ(reader->Height(), kHeight);
  // A message from the reader counts as a failure here. log.front() is evaluated when the check
  // fails, and then log is not empty.
  EXPECT_TRUE(log.empty()) << log.front();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* w = want.data() + (size_t{static_cast<size_t>(y)} * kWidth + x) * 4;
      const Rgba got = ColorAt(*reader, x, y);
      // The bytes of w are promoted to int, so a difference can go below zero before abs. The
      // worst channel decides.
      int diff = std::max({std::abs(got.r - w[0]), std::abs(got.g - w[1]), std::abs(got.b - w[2])});
      // Alpha is compared where the case keeps it; the other cases start from an opaque source.
      if (c.alpha) diff = std::max(diff, std::abs(got.a - w[3]));
      // Stops at the first bad pixel, where an EXPECT could report up to 1961.
      ASSERT_LE(diff, c.tolerance) << "pixel " << x << "," << y << " got " << int(got.r) << "," << int(got.g) << ","
                                   << int(got.b) << "," << int(got.a) << " want " << int(w[0]) << "," << int(w[1])
                                   << "," << int(w[2]) << "," << int(w[3]);
    }
}

// Cases without a tolerance must match exactly. 16-bit portable maps and JPEG may be off by 1 and
// CMYK Photoshop by 2, since converting samples or colours rounds. The two alpha cases start from
// the source with the transparent corner. The first field becomes the test name, so each must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Convert, MagickOracle,
    testing::Values(MagickCase{"tga_truecolor", "tga", "-type TrueColor -compress None"},
                    MagickCase{"tga_truecolor_rle", "tga", "-type TrueColor -compress RLE"},
                    MagickCase{"tga_alpha_rle", "tga", "-type TrueColorAlpha -compress RLE", 0, true},
                    MagickCase{"tga_palette", "tga", "-type Palette -colors 60 -compress None"},
                    MagickCase{"tga_palette_rle", "tga", "-type Palette -colors 200 -compress RLE"},
                    MagickCase{"tga_gray", "tga", "-type Grayscale -compress None"},
                    MagickCase{"tga_gray_rle", "tga", "-type Grayscale -compress RLE"},
                    MagickCase{"tga_top_down", "tga", "-type TrueColor -orient TopLeft"},
                    MagickCase{"pcx_truecolor", "pcx", "-type TrueColor"},
                    MagickCase{"pcx_palette", "pcx", "-type Palette -colors 100"},
                    MagickCase{"pcx_gray", "pcx", "-type Grayscale"},
                    MagickCase{"pcx_bilevel", "pcx", "-monochrome"},
                    MagickCase{"sgi_truecolor_rle", "sgi", "-type TrueColor -compress RLE"},
                    MagickCase{"sgi_truecolor", "sgi", "-type TrueColor -compress None"},
                    MagickCase{"sgi_alpha", "sgi", "-type TrueColorAlpha", 0, true},
                    MagickCase{"sgi_gray", "sgi", "-type Grayscale"},
                    MagickCase{"sgi_truecolor_16bit", "sgi", "-type TrueColor -depth 16 -compress None"},
                    MagickCase{"sgi_truecolor_16bit_rle", "sgi", "-type TrueColor -depth 16 -compress RLE"},
                    MagickCase{"ppm_raw", "ppm", ""},
                    MagickCase{"ppm_text", "ppm", "-compress None"},
                    MagickCase{"ppm_16bit", "ppm", "-depth 16", 1},
                    MagickCase{"pgm_raw", "pgm", ""},
                    MagickCase{"pgm_text", "pgm", "-compress None"},
                    MagickCase{"pgm_16bit", "pgm", "-depth 16", 1},
                    MagickCase{"pbm_raw", "pbm", ""},
                    MagickCase{"pbm_text", "pbm", "-compress None"},
                    MagickCase{"psd_truecolor_rle", "psd", "-type TrueColor"},
                    MagickCase{"psd_truecolor", "psd", "-type TrueColor -compress None"},
                    MagickCase{"psd_gray", "psd", "-type Grayscale"},
                    MagickCase{"psd_truecolor_16bit", "psd", "-type TrueColor -depth 16"},
                    MagickCase{"psd_cmyk", "psd", "-colorspace CMYK", 2},
                    MagickCase{"jpg_truecolor", "jpg", "-quality 92", 1},
                    MagickCase{"jpg_gray", "jpg", "-colorspace Gray -quality 92", 1},
                    MagickCase{"ico_truecolor", "ico", ""},
                    MagickCase{"ico_palette", "ico", "-type Palette -colors 16"}),
    [](const testing::TestParamInfo<MagickCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym::imaging
