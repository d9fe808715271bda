/*
 * Checks TTIFFJPEGDecoder against JPEG data that libjpeg makes in memory, so the tests need no
 * sample pictures. WriteJpeg produces the data, Properties describes the matching strip as TIFF
 * tags would, and DecodeStrip takes the decoder through DecodeInit, Decode and DecodeEnd and
 * returns the pixels. The failure tests then make the properties, the tables or the data disagree
 * with what the decoder expects, and look for EGraphicCompression or for a message in the log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "imaging/imaging_errors.h"
#include "imaging/tiff_jpeg_decoder.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// A small JPEG written by libjpeg at test time: `components` 1 or 3, RGB
// input of a soft gradient.
Bytes WriteJpeg(int width, int height, int components, bool tablesOnly = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it. The standard one ends the process on a fatal error, so a bad argument here stops
  // the whole test program.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults follow from in_color_space and give RGB input 2x2 luma sampling, so the sampling
  // factors are changed after this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (components == 3) {
    // No chroma subsampling, as the TIFF tags below say.
    for (int i = 0; i < 3; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  }
  if (tablesOnly) {
    // Writes quantisation and Huffman tables without an image, the form that the JPEGTables tag
    // holds.
    jpeg_write_tables(&info);
  } else {
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width * components));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
          row[static_cast<size_t>(x * components + c)] = static_cast<JSAMPLE>(c == 0 ? 200 : c == 1 ? 100 : 30);
      JSAMPROW p = row.data();
      jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
  }
  // libjpeg sets buffer and size when it finishes the stream, so the copy has to wait until here.
  // The buffer is malloc memory that the caller owns, hence free.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&info);
  return out;
}

// Describes a single strip covering the whole picture. planar is the TIFF value: 1 for interleaved
// samples, 2 for separate planes, 0 for a tag that is absent.
TImageProperties Properties(int width, int height, int samples, uint32_t planar) {
  TImageProperties p;
  p.Width = width;
  p.Height = height;
  p.SamplesPerPixel = static_cast<uint8_t>(samples);
  p.BitsPerSample = 8;
  p.PlanarConfig = planar;
  p.ColorSpace = samples == 3 ? pcsYCbCr : pcsGray;
  p.BytesPerLine = width * samples;
  p.RowsPerStrip = {static_cast<uint32_t>(height)};
  return p;
}

// If Decode throws, DecodeEnd is skipped and the exception goes straight to the test. With a null
// log the messages are dropped.
Bytes DecodeStrip(TImageProperties& p, const Bytes& jpeg, std::vector<std::string>* log = nullptr) {
  TTIFFJPEGDecoder decoder(p, [log](const std::string& m) {
    if (log) log->push_back(m);
  });
  decoder.DecodeInit();
  Bytes out(static_cast<size_t>(p.BytesPerLine) * static_cast<size_t>(p.Height), 0);
  const uint8_t* source = jpeg.data();
  uint8_t* dest = out.data();
  decoder.Decode(source, dest, jpeg.size(), out.size());
  decoder.DecodeEnd();
  return out;
}

TEST(TiffJpegDecoder, ChunkyColourStripComesOutBlueFirst) {
  const Bytes jpeg = WriteJpeg(16, 8, 3);
  TImageProperties p = Properties(16, 8, 3, 1);
  const Bytes out = DecodeStrip(p, jpeg);
  // The picture is red 200, green 100, blue 30 throughout, so the first byte is blue and the last
  // is red. The margin of 4 allows for JPEG loss.
  EXPECT_NEAR(out[0], 30, 4);
  EXPECT_NEAR(out[1], 100, 4);
  EXPECT_NEAR(out[2], 200, 4);
  EXPECT_NEAR(out[out.size() - 1], 200, 4);
}

// Files that leave the planar configuration out store interleaved samples.
TEST(TiffJpegDecoder, AbsentPlanarConfigurationCountsAsInterleaved) {
  const Bytes jpeg = WriteJpeg(8, 8, 3);
  TImageProperties p = Properties(8, 8, 3, 0);
  EXPECT_NO_THROW(DecodeStrip(p, jpeg));
  // With separate planes a strip carries one component, but this JPEG has three.
  TImageProperties planar = Properties(8, 8, 3, 2);
  try {
    DecodeStrip(planar, jpeg);
    FAIL();
  } catch (const EGraphicCompression& e) {
    EXPECT_STREQ(e.what(), "Improper JPEG component count.");
  }
}

TEST(TiffJpegDecoder, HeaderChecks) {
  const Bytes jpeg = WriteJpeg(8, 8, 1);
  struct Case {
    const char* name;
    TImageProperties properties;
    const char* message;
  };
  TImageProperties wide = Properties(9, 8, 1, 1);
  TImageProperties deep = Properties(8, 8, 1, 1);
  deep.BitsPerSample = 12;
  TImageProperties sampled = Properties(8, 8, 1, 1);
  sampled.YCbCrSubSampling = {2, 2};
  TImageProperties fraction = Properties(8, 8, 1, 1);
  const Case cases[] = {{"size", wide, "Improper JPEG strip/tile size."},
                        {"precision", deep, "Improper JPEG data precision."},
                        {"sampling", sampled, "Improper JPEG sampling factors."}};
  // A copy, because DecodeStrip takes non-const properties and the table is const.
  for (Case c : cases) {
    try {
      DecodeStrip(c.properties, jpeg);
      ADD_FAILURE() << c.name;
    } catch (const EGraphicCompression& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  TTIFFJPEGDecoder decoder(fraction);
  decoder.DecodeInit();
  Bytes out(64);
  const uint8_t* source = jpeg.data();
  uint8_t* dest = out.data();
  // 8 x 8 pixels of one sample need 64 bytes, so room for 63 has to be refused.
  EXPECT_THROW(decoder.Decode(source, dest, jpeg.size(), 63), EGraphicCompression);
}

TEST(TiffJpegDecoder, SharedTables) {
  TImageProperties good = Properties(8, 8, 1, 1);
  good.JPEGTables = WriteJpeg(8, 8, 1, true);
  TTIFFJPEGDecoder decoder(good);
  EXPECT_NO_THROW(decoder.DecodeInit());

  TImageProperties bogus = Properties(8, 8, 1, 1);
  bogus.JPEGTables = WriteJpeg(8, 8, 1);  // a whole image, not tables only
  TTIFFJPEGDecoder second(bogus);
  try {
    second.DecodeInit();
    FAIL();
  } catch (const EGraphicCompression& e) {
    EXPECT_STREQ(e.what(), "Bogus JPEG tables field.");
  }
  TImageProperties garbage = Properties(8, 8, 1, 1);
  // These bytes lack the FF D8 that starts a JPEG stream.
  garbage.JPEGTables = Bytes(20, 0x42);
  TTIFFJPEGDecoder third(garbage);
  EXPECT_THROW(third.DecodeInit(), EGraphicCompression);
}

// A fatal library error fails the strip and the program goes on; warnings
// reach the log, never a message box.
TEST(TiffJpegDecoder, DamagedDataFailsTheStripAndWarningsAreLogged) {
  TImageProperties p = Properties(16, 8, 3, 1);
  EXPECT_THROW(DecodeStrip(p, Bytes(100, 0x33)), EGraphicCompression);

  TImageProperties large = Properties(128, 64, 3, 1);
  Bytes jpeg = WriteJpeg(128, 64, 3);
  jpeg.resize(jpeg.size() * 3 / 4);
  std::vector<std::string> log;
  EXPECT_NO_THROW(DecodeStrip(large, jpeg, &log));
  ASSERT_FALSE(log.empty());
  bool sawEnd = false;
  // Other warnings may be logged too, so the message is looked for anywhere in the log.
  for (const auto& m : log) sawEnd |= m == "JPEG decompression error. Unexpected end of input.";
  EXPECT_TRUE(sawEnd);
}

}  // namespace
}  // namespace qym::imaging
