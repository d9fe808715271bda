// Points, sizes and rectangles of the tree's painting and scrolling, and
// the colour values it works with.
#pragma once

#include <algorithm>
#include <cstdint>

#include "controls/tree/tree_types.h"

namespace qym::tree {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and bottom are outside the rectangle, as the platform counts them.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Left <= Right and Top <= Bottom, swapping as needed.
inline TRect NormalizedRect(const TRect& r) {
  return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
          std::max(r.Top, r.Bottom)};
}

// The common part of two rectangles; empty (all zero) when there is none.
inline TRect IntersectRects(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  return r.IsEmpty() ? TRect{} : r;
}

// The smallest rectangle holding both; an empty one counts for nothing.
inline TRect UnionRects(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// Colour values beyond the system colours of tree_types.h. Plain colours
// are 0x00BBGGRR; clNone and clDefault are markers, not colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clHighlightText = 0xFF00000E;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clBtnHighlight = 0xFF000014;
inline constexpr TColor clGrayText = 0xFF000011;

// The platform's "no colour" and "default colour" of image-list drawing.
inline constexpr uint32_t CLR_NONE_VALUE = 0xFFFFFFFF;
inline constexpr uint32_t CLR_DEFAULT_VALUE = 0xFF000000;

// A value with the top bit set names a system colour by its low byte.
inline bool IsSystemColor(TColor c) { return (c & 0x80000000u) != 0; }

// A colour with system colours resolved through the tree platform.
TColor ColorToRGB(TColor color);

// The colour value for image-list drawing: clNone and clDefault become the
// platform's markers.
uint32_t ImageListColor(TColor color);

}  // namespace qym::tree
