// Pictures the imaging benchmarks decode, made when they start: photographs
// (smooth light and shade with sensor noise) and screenshots (flat windows,
// bars and lines of "text" in a few colours).
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_pictures {

using Bytes = std::vector<uint8_t>;

struct Picture {
  int width, height;
  Bytes rgb;      // 3 bytes per pixel
  Bytes indexes;  // one byte per pixel, for the GIF
  std::vector<GifColorType> colors;
};

inline uint32_t Next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Smooth light and shade with sensor noise.
inline Picture Photograph(int width, int height, uint32_t seed) {
  Picture p{width, height, Bytes(static_cast<size_t>(width) * height * 3), Bytes(static_cast<size_t>(width) * height), {}};
  uint32_t s = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const int noise = static_cast<int>(Next(s) % 9) - 4;
      const int r = (x * 255 / width + y / 5 + noise) & 0xFF;
      const int g = ((x + y) * 200 / (width + height) + 30 + noise) & 0xFF;
      const int b = (255 - y * 255 / height + ((x / 40) % 2) * 20 + noise) & 0xFF;
      p.rgb[3 * i] = static_cast<uint8_t>(r);
      p.rgb[3 * i + 1] = static_cast<uint8_t>(g);
      p.rgb[3 * i + 2] = static_cast<uint8_t>(b);
      p.indexes[i] = static_cast<uint8_t>((r & 0xE0) | ((g >> 3) & 0x1C) | (b >> 6));
    }
  for (int i = 0; i < 256; ++i)
    p.colors.push_back(GifColorType{static_cast<GifByteType>(i & 0xE0), static_cast<GifByteType>((i & 0x1C) << 3),
                                    static_cast<GifByteType>((i & 3) << 6)});
  return p;
}

// Flat windows, bars and lines of "text" in a few colours.
inline Picture Screenshot(int width, int height, uint32_t seed) {
  static const uint8_t kColors[8][3] = {{255, 255, 255}, {240, 240, 240}, {0, 0, 0},     {0, 120, 215},
                                        {200, 200, 200}, {30, 30, 30},    {255, 200, 0}, {90, 160, 90}};
  Picture p{width, height, Bytes(static_cast<size_t>(width) * height * 3), Bytes(static_cast<size_t>(width) * height), {}};
  uint32_t s = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int c = 1;
      if (y < 30) c = 3;                                       // title bar
      else if (x < 200) c = 4;                                 // side panel
      else if ((y / 18) % 2 == 0 && (x % 300) < 260) {         // lines of text
        const uint32_t h = (static_cast<uint32_t>(x / 7) * 2654435761u) ^ static_cast<uint32_t>(y / 18 * 40503);
        c = ((h >> 7) % 3 == 0 && (y % 18) > 4 && (y % 18) < 14 && (x % 7) < 5 && (Next(s) % 4)) ? 5 : 0;
      } else if ((x / 150 + y / 120) % 5 == 0) c = 6;
      else if (x > width - 20) c = 7;
      const size_t i = static_cast<size_t>(y) * width + x;
      std::memcpy(&p.rgb[3 * i], kColors[c], 3);
      p.indexes[i] = static_cast<uint8_t>(c);
    }
  for (auto& c : kColors) p.colors.push_back(GifColorType{c[0], c[1], c[2]});
  return p;
}

}  // namespace bench_pictures
