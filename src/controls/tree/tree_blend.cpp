#include "controls/tree/tree_blend.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qym::tree {

namespace {

// The part of R that lies inside both bitmaps, with the target point moved
// along; false when nothing is left.
bool ClipBlendArea(const TPixelSurface& source, const TPixelSurface& target, bool hasSource, TRect& r,
                   TPoint& point) {
  r = NormalizedRect(r);
  if (r.IsEmpty()) return false;
  if (!hasSource) {
    // The target's own pixels of R.
    r = IntersectRects(r, {0, 0, target.Width, target.Rows()});
    point = {r.Left, r.Top};
    return !r.IsEmpty();
  }
  // Inside the source.
  int dx = point.X - r.Left, dy = point.Y - r.Top;
  r = IntersectRects(r, {0, 0, source.Width, source.Rows()});
  if (r.IsEmpty()) return false;
  // Inside the target, in source coordinates.
  r = IntersectRects(r, {-dx, -dy, target.Width - dx, target.Rows() - dy});
  if (r.IsEmpty()) return false;
  point = {r.Left + dx, r.Top + dy};
  return true;
}

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One row of n pixels, channel by channel.
void BlendRowPlain(const uint8_t* s, uint8_t* d, int n, TBlendMode mode, int alpha, int bias, const uint8_t* k) {
  for (int i = 0; i < n; ++i, s += 4, d += 4) {
    int a = alpha;
    if (mode == bmPerPixelAlpha) a = s[3];
    if (mode == bmMasterAlpha) a = s[3] * alpha / 256;
    for (int c = 0; c < 4; ++c) {
      if (mode == bmConstantAlphaAndColor) {
        d[c] = static_cast<uint8_t>((d[c] * (256 - a) + k[c] * a) / 256);
      } else {
        int t = (s[c] * a + d[c] * (256 - a)) / 256;
        d[c] = Clamp255(t + bias);
      }
    }
  }
}

#if defined(__SSE2__)
// Two pixels at a time in 16-bit lanes; the rest goes the plain way.
void BlendRowVector(const uint8_t* s, uint8_t* d, int n, TBlendMode mode, int alpha, int bias, const uint8_t* k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(256);
  const __m128i constantAlpha = _mm_set1_epi16(static_cast<short>(alpha));
  const __m128i biasLanes = _mm_set1_epi16(static_cast<short>(bias));
  const __m128i color = _mm_setr_epi16(k[0], k[1], k[2], k[3], k[0], k[1], k[2], k[3]);
  int i = 0;
  for (; i + 2 <= n; i += 2, s += 8, d += 8) {
    __m128i dst = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
    __m128i a = constantAlpha;
    __m128i src = color;
    if (mode != bmConstantAlphaAndColor) {
      src = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
      if (mode != bmConstantAlpha) {
        // The alpha lane of each pixel into all four of its lanes.
        __m128i own = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
        a = mode == bmPerPixelAlpha ? own : _mm_srli_epi16(_mm_mullo_epi16(own, constantAlpha), 8);
      }
    }
    // s*A + d*(256-A) stays below 65281: the unsigned lanes hold it.
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, _mm_sub_epi16(full, a)));
    __m128i t = _mm_srli_epi16(sum, 8);
    if (mode != bmConstantAlphaAndColor) t = _mm_adds_epi16(t, biasLanes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(t, zero));
  }
  if (i < n) BlendRowPlain(s, d, n - i, mode, alpha, bias, k);
}
#endif

using RowBlender = void (*)(const uint8_t*, uint8_t*, int, TBlendMode, int, int, const uint8_t*);

void Blend(RowBlender blendRow, const TPixelSurface& source, const TPixelSurface& target, const TRect& area,
           TPoint targetPoint, TBlendMode mode, int constantAlpha, int bias) {
  const bool hasSource = mode != bmConstantAlphaAndColor;
  if (!target.Bits || (hasSource && !source.Bits)) return;
  TRect r = area;
  TPoint p = targetPoint;
  if (!ClipBlendArea(source, target, hasSource, r, p)) return;
  const int alpha = std::clamp(constantAlpha, 0, 255);
  // The colour of mode 3 in pixel order; the bias of the others within the
  // range that saturating 16-bit lanes keep.
  const uint8_t k[4] = {static_cast<uint8_t>(bias >> 16), static_cast<uint8_t>(bias >> 8), static_cast<uint8_t>(bias),
                        0};
  const int laneBias = std::clamp(bias, -32768, 32767);
  for (int y = 0; y < r.Height(); ++y) {
    uint8_t* d = target.Row(p.Y + y) + static_cast<size_t>(p.X) * 4;
    const uint8_t* s = hasSource ? source.Row(r.Top + y) + static_cast<size_t>(r.Left) * 4 : nullptr;
    blendRow(s, d, r.Width(), mode, alpha, laneBias, k);
  }
}

}  // namespace

void AlphaBlendPixels(const TPixelSurface& Source, const TPixelSurface& Target, const TRect& R, TPoint TargetPoint,
                      TBlendMode Mode, int ConstantAlpha, int Bias) {
#if defined(__SSE2__)
  Blend(BlendRowVector, Source, Target, R, TargetPoint, Mode, ConstantAlpha, Bias);
#else
  Blend(BlendRowPlain, Source, Target, R, TargetPoint, Mode, ConstantAlpha, Bias);
#endif
}

void AlphaBlendPixelsPlain(const TPixelSurface& Source, const TPixelSurface& Target, const TRect& R,
                           TPoint TargetPoint, TBlendMode Mode, int ConstantAlpha, int Bias) {
  Blend(BlendRowPlain, Source, Target, R, TargetPoint, Mode, ConstantAlpha, Bias);
}

void TPixelImage::Fill(const TRect& r, TColor color) {
  TRect c = IntersectRects(NormalizedRect(r), {0, 0, Width, Height});
  const uint32_t p = ColorToPixel(color);
  for (int y = c.Top; y < c.Bottom; ++y)
    for (int x = c.Left; x < c.Right; ++x) At(x, y) = p;
}

void TPixelImage::SetPixelColor(int x, int y, TColor color) {
  if (x >= 0 && y >= 0 && x < Width && y < Height) At(x, y) = ColorToPixel(color);
}

TColor TPixelImage::PixelColor(int x, int y) const { return PixelToColor(At(x, y) & 0xFFFFFF); }

}  // namespace qym::tree
