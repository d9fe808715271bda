// Picture files made at test time: PNG (with zlib), JPEG (with libjpeg),
// a small GIF, BMP and ICO, all from the same RGB pixels.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace qym::test {

// Pixels, row by row from the top, 3 bytes each (red, green, blue).
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  static RgbPicture Filled(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    RgbPicture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
  }
};

inline void PutBig32(std::string& out, uint32_t v) {
  // The highest byte goes first, as PNG wants it: 258 becomes 00 00 01 02.
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}

inline void PngChunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below covers the four type characters and
  // the data. `type` must therefore have at least four characters.
  PutBig32(out, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBig32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

inline std::string EncodePng(const RgbPicture& p) {
  std::string raw;
  for (int y = 0; y < p.height; ++y) {
    // Each PNG row starts with a filter byte, 0 for unfiltered, so a row of 2 pixels takes 7
    // bytes.
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(p.rgb.data()) + size_t(y) * size_t(p.width) * 3, size_t(p.width) * 3);
  }
  // `size` goes in as the room available, an upper bound, and comes back as the length used, to
  // which `packed` is then cut.
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 6);
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBig32(header, uint32_t(p.width));
  PutBig32(header, uint32_t(p.height));
  // 8 bits a channel, colour type 2 (RGB), then the standard compression, the standard filtering
  // and no interlacing. The explicit length 5 keeps the zero bytes, at which a plain literal would
  // end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  PngChunk(png, "IHDR", header);
  PngChunk(png, "IDAT", packed);
  PngChunk(png, "IEND", "");
  return png;
}

inline std::string EncodeJpeg(const RgbPicture& p, int quality = 90) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error handler ends the process on a fatal libjpeg error, so no error return has
  // to be handled below.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output itself. `buffer` and `size` are valid only after
  // jpeg_finish_compress, and the caller frees the buffer.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(p.width);
  info.image_height = JDIMENSION(p.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(p.rgb.data()) + size_t(info.next_scanline) * size_t(p.width) * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return out;
}

// A 2 x 2 GIF of one colour: a two-entry colour table and four pixels of
// index 0.
inline std::string TinyGif(uint8_t r, uint8_t g, uint8_t b) {
  std::string gif = "GIF89a";
  gif += std::string("\x02\x00\x02\x00\x80\x00\x00", 7);  // 2 x 2, global table of 2
  gif += char(r);
  gif += char(g);
  gif += char(b);
  // The table's second colour, black, which no pixel uses.
  gif += std::string("\x00\x00\x00", 3);
  gif += std::string("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10);  // image descriptor
  // Minimum code size 2; 3-bit codes, each pixel after a clear code so the
  // table never grows: 4 0 4 0 4 0 4 0, end 5.
  gif += std::string("\x02\x04\x04\x41\x10\x05\x00\x3B", 8);
  return gif;
}

inline std::string EncodeBmp(const RgbPicture& p) {
  // Rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12.
  const uint32_t stride = (uint32_t(p.width) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * uint32_t(p.height);
  // 54 is the 14-byte file header plus the 40-byte information header. Fields not written below,
  // and the row padding, stay 0.
  std::string bmp(54 + imageSize, '\0');
  // memcpy allows offsets that are not aligned, such as 2. It writes the machine's own byte order,
  // so the file is right only on a little-endian one.
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&bmp[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, uint32_t(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(p.width));
  put32(22, uint32_t(p.height));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // A positive height means that the bottom row is stored first, so file row 0 takes picture
      // row height - 1. The channels are stored as blue, green, red.
      const uint8_t* s = &p.rgb[(size_t(p.height - 1 - y) * size_t(p.width) + size_t(x)) * 3];
      char* d = &bmp[54 + size_t(y) * stride + size_t(x) * 3];
      d[0] = char(s[2]);
      d[1] = char(s[1]);
      d[2] = char(s[0]);
    }
  return bmp;
}

// An icon file holding the bitmap as a 32-bit image with its mask.
inline std::string EncodeIco(const RgbPicture& p) {
  // The mask has one bit a pixel, its rows padded to 4 bytes: a width of 16 takes 4 bytes, 33
  // takes 8.
  const uint32_t maskStride = ((uint32_t(p.width) + 31) / 32) * 4;
  const uint32_t imageSize = 40 + uint32_t(p.width * p.height) * 4 + maskStride * uint32_t(p.height);
  std::string ico(6 + 16 + imageSize, '\0');
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&ico[at], &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&ico[at], &v, 4); };
  put16(2, 1);
  put16(4, 1);
  // The directory has one byte for each side; 256 becomes 0, which the icon format reads as 256.
  ico[6] = char(p.width);
  ico[7] = char(p.height);
  put16(10, 1);
  put16(12, 32);
  put32(14, imageSize);
  // The image starts after the 6-byte header and the single 16-byte directory entry.
  put32(18, 22);
  put32(22, 40);
  put32(26, uint32_t(p.width));
  // The height is doubled because it counts the colour rows and the mask rows together.
  put32(30, uint32_t(p.height) * 2);
  put16(34, 1);
  put16(36, 32);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* s = &p.rgb[(size_t(p.height - 1 - y) * size_t(p.width) + size_t(x)) * 3];
      // 62 is the image's offset 22 plus its 40-byte header. The mask behind the pixels stays 0,
      // which masks nothing out.
      char* d = &ico[62 + (size_t(y) * size_t(p.width) + size_t(x)) * 4];
      d[0] = char(s[2]);
      d[1] = char(s[1]);
      d[2] = char(s[0]);
      d[3] = char(0xFF);
    }
  return ico;
}

}  // namespace qym::test
