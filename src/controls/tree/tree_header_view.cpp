// The header on the screen: painting the band and its cells (button styles,
// visual styles, glyphs, captions, drop marks, owner drawing), the layout
// of a cell, and the mouse and keyboard: hot tracking, clicks, sizing a
// column at its splitter and dragging a column to another position.
#include <algorithm>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_header.h"
#include "controls/tree/tree_text_tools.h"

namespace qym::tree {

namespace {

// A null list measures 0 by 0, so the layout arithmetic needs no separate case for a header
// without images.
TSize ListSize(const TCustomImageList* list) { return list ? TSize{list->Width(), list->Height()} : TSize{}; }

// Swaps left and right for right-to-left columns; a centred alignment passes through unchanged.
// LayoutCell works with the mirrored value from then on, so its left branch also serves
// right-justified columns that read right to left.
TAlignment Mirrored(TAlignment a, bool rightToLeft) {
  if (!rightToLeft) return a;
  return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}

// `steps` steps from `from` towards `to`, per channel, a step being a third
// of the distance rounded to a whole number.
TColor Stepped(TColor from, TColor to, int steps) {
  // The step is rounded first and then multiplied, so three steps need not land exactly on the
  // target colour. The clamp keeps the result within one byte, which stops it from spilling into
  // the neighbouring channel when shifted back.
  auto channel = [&](int shift) {
    const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
    const double third = double(b - a) / 3.0;
    // The conversion to int cuts towards zero, so half is added or subtracted by sign to round
    // both directions alike: -10.67 becomes -11, not -10.
    const int step = int(third >= 0 ? third + 0.5 : third - 0.5);
    return uint32_t(std::clamp(a + step * steps, 0, 255)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// The right end is exclusive, and an empty or reversed span draws nothing, so callers may pass
// edges computed from very narrow cells.
void HLine(ITreeCanvas& c, int left, int right, int y, TColor color) {
  if (right > left) c.FillRect({left, y, right, y + 1}, color);
}
void VLine(ITreeCanvas& c, int x, int top, int bottom, TColor color) {
  if (bottom > top) c.FillRect({x, top, x + 1, bottom}, color);
}

}  // namespace

// ---- Layout ----

void TDataTreeColumn::LayoutCell(ITreeCanvas& Canvas, const TRect& Cell, bool WithGlyph, bool WithSortGlyph,
                                 TPoint& GlyphAt, TPoint& SortGlyphAt, TRect& CaptionRect) const {
  // The outputs are cleared before the early return, so a cell with nothing to show yields zero
  // points and an empty caption rectangle instead of leftovers from the caller.
  GlyphAt = SortGlyphAt = {};
  CaptionRect = {};
  const bool withText = !text_.empty();
  if (!withText && !WithGlyph && !WithSortGlyph) return;
  const int W = Cell.Width(), H = Cell.Height();
  const TSize glyph = WithGlyph ? ListSize(Header().Images()) : TSize{};
  const TSize sort = WithSortGlyph ? ListSize(TreePlatform().UtilityImages()) : TSize{};
  TSize text{};
  if (withText) {
    text = Canvas.TextExtent(text_);
    // Two pixels on top of the measured width. DrawCaption compares the plain text extent with the
    // rectangle's width, so a caption that is not narrowed by the limits below is not shortened.
    text.Width += 2;
  }
  // Gaps are counted for the parts that exist; a missing text or glyph leaves no hole between its
  // neighbours.
  const int textSpacing = withText ? spacing_ : 0;
  const int glyphSpacing = WithGlyph ? spacing_ : 0;
  const bool rtl = ReadsRightToLeft();
  const TAlignment alignment = Mirrored(alignment_, rtl);
  const bool stacked = layout_ == blGlyphTop || layout_ == blGlyphBottom;
  TPoint g{}, s{}, t{};

  // A sort glyph standing alone is centred regardless of the alignment; the limits at the end
  // still apply to it.
  if (!withText && !WithGlyph) {
    s = {(W - sort.Width) / 2, (H - sort.Height) / 2};
  } else {
    // Vertically.
    if (!WithGlyph || !stacked) {
      g.Y = (H - glyph.Height) / 2;
      t.Y = (H - text.Height) / 2;
    } else if (layout_ == blGlyphTop) {
      // Glyph, gap and text are centred as one block. With a height of 40, a glyph of 16, text of
      // 13 and spacing 4, the block takes 33, so the glyph starts at 3 and the text at 23.
      g.Y = (H - glyph.Height - text.Height - spacing_) / 2;
      t.Y = g.Y + glyph.Height + spacing_;
    } else {
      t.Y = (H - glyph.Height - text.Height - spacing_) / 2;
      g.Y = t.Y + text.Height + spacing_;
    }
    s.Y = (H - sort.Height) / 2;
    // Horizontally.
    if (alignment == taLeftJustify) {
      // x is the running left edge of the free space, and each part placed pushes it right. With
      // margin and spacing 4, a glyph of 16 and text of 30, the glyph lands at 4, the text at 24
      // and a left-to-right sort glyph at 58.
      int x = margin_;
      if (rtl && WithSortGlyph) {
        s.X = x;
        x += sort.Width + spacing_;
      }
      if (stacked) {
        t.X = x;
        g.X = std::max(x, (W - glyph.Width) / 2);
        // Stacked parts share the horizontal space, so the sort glyph has to start beyond
        // whichever of the two reaches further right.
        x = std::max(t.X + text.Width + textSpacing, g.X + glyph.Width + glyphSpacing);
      } else if (layout_ == blGlyphLeft) {
        g.X = x;
        x += glyph.Width + glyphSpacing;
        t.X = x;
        x += text.Width + textSpacing;
      } else {
        t.X = x;
        x += text.Width + textSpacing;
        g.X = x;
        x += glyph.Width + glyphSpacing;
      }
      if (!rtl && WithSortGlyph) s.X = x;
    } else if (alignment == taRightJustify) {
      // The same walk in the other direction: x is now the right edge of the free space and moves
      // left. The parts are therefore placed from right to left, and a left-to-right sort glyph
      // goes first, at the outer edge.
      int x = W - margin_;
      if (!rtl && WithSortGlyph) {
        s.X = x - sort.Width;
        x = s.X - spacing_;
      }
      if (stacked) {
        t.X = x - text.Width;
        g.X = std::min(x - glyph.Width, (W - glyph.Width) / 2);
        x = std::min(t.X - textSpacing, g.X - glyphSpacing);
      } else if (layout_ == blGlyphLeft) {
        t.X = x - text.Width;
        x = t.X - textSpacing;
        g.X = x - glyph.Width;
        x = g.X - glyphSpacing;
      } else {
        g.X = x - glyph.Width;
        x = g.X - glyphSpacing;
        t.X = x - text.Width;
        x = t.X - textSpacing;
      }
      if (rtl && WithSortGlyph) s.X = x - sort.Width;
    } else {
      int left, right;
      if (stacked) {
        g.X = (W - glyph.Width) / 2;
        // The text moves left by half the sort glyph's width, which makes up for part of the room
        // the sort glyph takes beside it.
        t.X = (W - text.Width) / 2 - (WithSortGlyph ? sort.Width / 2 : 0);
        left = std::min(g.X, t.X);
        right = std::max(g.X + glyph.Width, t.X + text.Width);
      } else {
        // The sort glyph is not part of the centred group; it is attached outside afterwards. For
        // a width of 100, a glyph of 16, spacing 4 and text of 30, the group is 50 wide and starts
        // at 25, the text at 45, and a left-to-right sort glyph at 79.
        const int group = glyph.Width + glyphSpacing + text.Width;
        left = (W - group) / 2;
        if (layout_ == blGlyphLeft) {
          g.X = left;
          t.X = left + glyph.Width + glyphSpacing;
        } else {
          t.X = left;
          g.X = left + text.Width + textSpacing;
        }
        right = left + group;
      }
      // The sort glyph sits at the reading end of the content: left of it when reading right to
      // left, otherwise right of it.
      if (WithSortGlyph) s.X = rtl ? left - spacing_ - sort.Width : right + spacing_;
    }
  }

  // Final limits: nothing leaves [Margin, W - Margin]; the glyphs narrow
  // what the text may take.
  int leftLimit = margin_, rightLimit = W - margin_;
  // The parts are limited in order of priority: sort glyph, header glyph, then text, each inside
  // what the earlier ones left. The maximum is applied after the minimum, so in a cell too narrow
  // for both limits the left one wins.
  if (WithSortGlyph) {
    s.X = std::min(s.X, rightLimit - sort.Width);
    s.X = std::max(s.X, leftLimit);
    if (withText || WithGlyph) {
      if (rtl)
        leftLimit = s.X + sort.Width + spacing_;
      else
        rightLimit = s.X - spacing_;
    }
  }
  if (WithGlyph) {
    g.X = std::min(g.X, rightLimit - glyph.Width);
    g.X = std::max(g.X, leftLimit);
    // A stacked glyph lies above or below the text, so it leaves the text's horizontal limits
    // alone; just the side-by-side layouts narrow them.
    if (layout_ == blGlyphRight)
      rightLimit = g.X - spacing_;
    else if (layout_ == blGlyphLeft)
      leftLimit = g.X + glyph.Width + spacing_;
  }
  if (withText) {
    t.X = std::max(t.X, leftLimit);
    // The outer maximum keeps the right edge from falling left of the text's start. When the
    // glyphs use up the space, the caption gets a width of zero, not a negative one.
    CaptionRect = {Cell.Left + t.X, Cell.Top + t.Y, Cell.Left + std::max(t.X, std::min(t.X + text.Width, rightLimit)),
                   Cell.Top + t.Y + text.Height};
  }
  GlyphAt = {Cell.Left + g.X, Cell.Top + g.Y};
  SortGlyphAt = {Cell.Left + s.X, Cell.Top + s.Y};
}

// ---- Painting ----

void TDTHeader::DrawStyledButton(ITreeCanvas& Canvas, const TRect& R, bool WithSplitter, bool Pressed, bool Hot) {
  constexpr TColor kNormal = 0xDBEAEB, kHot = 0xF3F8FA, kPressed = 0xD8DFDE, kDark = 0xB8C7CB;
  // Pressed takes precedence over hot here and in the decoration below, so a pressed cell under
  // the mouse shows no hot bar.
  Canvas.FillRect(R, Pressed ? kPressed : Hot ? kHot : kNormal);
  if (!Pressed && !Hot && WithSplitter) {
    VLine(Canvas, R.Right - 2, R.Top + 3, R.Bottom - 5 + 1, 0xB2C5C7);
    VLine(Canvas, R.Right - 1, R.Top + 3, R.Bottom - 5 + 1, clWhite);
  }
  if (Pressed) {
    VLine(Canvas, R.Left, R.Top, R.Bottom, 0x97A5A5);
    HLine(Canvas, R.Left, R.Right, R.Bottom - 1, 0x97A5A5);
    VLine(Canvas, R.Right - 1, R.Top, R.Bottom, 0x97A5A5);
    VLine(Canvas, R.Left + 1, R.Top, R.Bottom - 1, 0xB8C2C1);
    HLine(Canvas, R.Left + 1, R.Right - 1, R.Top, 0xB8C2C1);
    VLine(Canvas, R.Left + 2, R.Top + 1, R.Bottom - 1, 0xC9D1D0);
    HLine(Canvas, R.Left + 2, R.Right - 1, R.Top + 1, 0xC9D1D0);
  } else if (!Hot) {
    // Three rows fade from the face colour to the dark edge. In the lowest channel the face is 235
    // and the edge 203, a step of -11, so the rows get 224, 213 and 203.
    HLine(Canvas, R.Left, R.Right, R.Bottom - 3, Stepped(kNormal, kDark, 1));
    HLine(Canvas, R.Left, R.Right, R.Bottom - 2, Stepped(kNormal, kDark, 2));
    HLine(Canvas, R.Left, R.Right, R.Bottom - 1, kDark);
  } else if (TCustomImageList* bar = TreePlatform().UtilityImages()) {
    // The orange bar: its left part, middle parts and right part.
    const int y = R.Bottom - 3, width = R.Width();
    const TImageDrawStyle style;
    // Draws a strip three pixels high out of a taller image: the image is placed 13 pixels above
    // the strip, and the clip hides everything but its rows from 13 on. The clip is removed
    // afterwards, not restored, so a caller that had set one must set it again.
    auto part = [&](int index, int x, int visible) {
      if (visible <= 0) return;
      const TRect clip{x, y, x + visible, y + 3};
      Canvas.SetClipRect(&clip);
      Canvas.DrawImage(*bar, index, x, y - 13, style);
      Canvas.SetClipRect(nullptr);
    };
    if (width > 32) {
      part(6, R.Left, 16);
      for (int x = R.Left + 16; x + 32 <= R.Right; x += 16) part(7, x, 16);
      part(8, R.Right - 16, 16);
    } else {
      // In a narrow cell the two end parts overlap, so the order matters: the left part is drawn
      // last, over the right one. At a width of 20 the right part covers 4 to 20 and the left part
      // then takes 0 to 10.
      part(8, R.Right - 16, 16);
      part(6, R.Left, width / 2);
    }
  }
}

void TDTHeader::DrawCaption(ITreeCanvas& Canvas, const std::u16string& Text, const TRect& R, bool Enabled, bool Hot,
                            uint32_t DrawFormat) {
  std::u16string shown = Text;
  // Measured on the canvas that draws the text, with its current font, so the font must be
  // selected before this call. PaintHeaderBand does that once for the whole buffer.
  if (Canvas.TextExtent(Text).Width > R.Width()) {
    shown = ShortenText([&](std::u16string_view s) { return Canvas.TextExtent(s).Width; }, Text, R.Width(),
                        (DrawFormat & DT_RTLREADING_FLAG) != 0, 0);
  }
  Canvas.SetTextBackground(false, clNone);
  const TColor normal = font_.Color;
  if (Enabled) {
    Canvas.SetFontColor(Hot ? tree_->Colors().HeaderHotColor() : normal);
    TRect r = R;
    Canvas.DrawFormattedText(shown, r, DrawFormat);
  } else {
    // Disabled text is drawn twice for an engraved look: a highlight copy one pixel down and
    // right, then the shadow-coloured text over it. In reverse order the highlight would cover the
    // text.
    TRect shadow = R.Offset(1, 1);
    Canvas.SetFontColor(clBtnHighlight);
    Canvas.DrawFormattedText(shown, shadow, DrawFormat);
    TRect r = R;
    Canvas.SetFontColor(clBtnShadow);
    Canvas.DrawFormattedText(shown, r, DrawFormat);
  }
  // Puts the header font's colour back, so that later drawing on this canvas, such as an
  // owner-draw handler's, does not inherit the hot or disabled colour.
  Canvas.SetFontColor(normal);
}

void TDTHeader::PaintHeaderBand(ITreeCanvas& Canvas, const TRect& Area, int ScrollOffset) {
  if (Area.IsEmpty()) return;
  int headerLeft, headerTop, headerRight, headerBottom;
  tree_->GetHeaderRect(headerLeft, headerTop, headerRight, headerBottom);
  const int height = static_cast<int>(height_);
  // Everything is drawn into an off-screen bitmap and copied at the end, so half-painted cells do
  // not show. The bitmap has the full header height even when Area is lower; without a bitmap
  // nothing is painted.
  std::unique_ptr<ITreeBitmap> buffer =
      Canvas.CreateBitmap(std::max(Area.Width(), headerRight - headerLeft), height, true);
  if (!buffer) return;
  // Shifts the buffer's origin to the area's corner, so all drawing below, the application's
  // handlers included, keeps using window coordinates.
  buffer->SetWindowOrigin({Area.Left, Area.Top});
  ITreeCanvas& c = buffer->Canvas();
  c.SetFont(font_);
  const bool designing = tree_->IsDesigning();
  // Advanced drawing needs the option and both handlers. If one of them is missing, the simple
  // handler is used when assigned. At design time neither applies and the header draws itself.
  const bool advanced = options_.Contains(hoOwnerDraw) && tree_->OnAdvancedHeaderDraw &&
                        tree_->OnHeaderDrawQueryElements && !designing;
  const bool simple = !advanced && options_.Contains(hoOwnerDraw) && tree_->OnHeaderDraw && !designing;
  const bool themed = tree_->TreeStates().Contains(tsUseThemes);
  const TRect band{Area.Left, Area.Top, Area.Left + buffer->Width(), Area.Top + height};

  // The band's background.
  bool backgroundDone = false;
  // The band is queried with no column set, and of the answer just the background counts here. The
  // cells are queried separately in the loop below.
  if (advanced) {
    THeaderPaintInfo info;
    info.Canvas = &c;
    info.CellRect = band;
    THeaderPaintElements elements;
    tree_->OnHeaderDrawQueryElements(*this, info, elements);
    if (elements.Contains(hpeBackground)) {
      tree_->OnAdvancedHeaderDraw(*this, info, {hpeBackground});
      backgroundDone = true;
    }
  }
  if (!backgroundDone) {
    // The theme call reports whether it painted. On failure, as without themes, the style's own
    // background is used, so the buffer gets filled either way.
    if (!(themed && c.DrawThemePart(tcHeader, HP_HEADERITEMRIGHT_PART, HIS_NORMAL_STATE, band))) {
      if (style_ == hsXPStyle)
        DrawStyledButton(c, band, false, false, false);
      else
        c.FillRect(band, background_);
    }
  }

  // The cells, left to right over the visible columns.
  const std::vector<TDataTreeColumn*> visible = columns_->VisibleColumnsInOrder();
  const TDataTreeColumn* lastVisible = visible.empty() ? nullptr : visible.back();
  int edge = Area.Left;
  bool scrolled = false;
  int clippedUpTo = Area.Left;
  TCustomImageList* utility = TreePlatform().UtilityImages();
  for (TDataTreeColumn* column : visible) {
    // The scroll offset is added once, at the first column that is not fixed, so the fixed columns
    // in front stay put. With a fixed column of 60 and an offset of -40, the next column starts at
    // 20.
    if (!scrolled && !column->Options().Contains(coFixed)) {
      edge += ScrollOffset;
      scrolled = true;
    }
    const TRect cell{edge, Area.Top, edge + column->Width(), Area.Top + height};
    edge = cell.Right;
    if (cell.Left > Area.Right) break;
    // Clipping starts where the previous cell ended, which keeps a scrolled column from painting
    // over the fixed ones. A column running from 20 to 120 behind a fixed one of 60 is drawn from
    // 60 on.
    const TRect clipped{std::max({cell.Left, clippedUpTo, Area.Left}), cell.Top, std::min(cell.Right, Area.Right),
                        cell.Bottom};
    // Columns scrolled out of sight or wholly behind the fixed ones are skipped here, before the
    // application's handlers are asked about them.
    if (clipped.IsEmpty()) continue;
    clippedUpTo = clipped.Right;
    c.SetClipRect(&clipped);

    THeaderPaintInfo info;
    info.Canvas = &c;
    info.Column = column;
    info.CellRect = cell;
    const TColumnIndex index = column->Index();
    // TrackHotColumn updates HotIndex whatever the options say, so hot tracking and the column's
    // enabled state have to be checked when painting.
    info.Hot = index == columns_->HotIndex && options_.Contains(hoHotTrack) && column->Options().Contains(coEnabled);
    info.Pressed = index == columns_->PressedIndex;
    if (column->Options().Contains(coShowDropMark) && index == columns_->DropTargetIndex &&
        index != columns_->DraggedIndex)
      info.DropMarkMode = columns_->DropBeforeTarget ? dmmLeft : dmmRight;
    info.Enabled = column->Options().Contains(coEnabled) && tree_->Enabled();
    info.WithGlyph = options_.Contains(hoShowImages) && images_ && column->ImageIndex() >= 0;
    info.WithSortGlyph = index == sortColumn_ && options_.Contains(hoShowSortGlyphs);
    // The right border is dropped when all of this holds: the style is not thick buttons, the
    // header resizes automatically, this is the last visible column, and the tree has a bevel.
    info.WithRightBorder = !(style_ != hsThickButtons && options_.Contains(hoAutoResize) && column == lastVisible &&
                             tree_->HasBevel());
    // Stays empty unless advanced drawing is active, so the tests on it below then let the
    // built-in drawing run.
    THeaderPaintElements claimed;
    if (advanced) tree_->OnHeaderDrawQueryElements(*this, info, claimed);
    // Such a cell belongs entirely to the handler: neither the background nor glyphs, caption and
    // drop mark are drawn here.
    const bool ownerCell = simple && column->Style() == vsOwnerDraw;

    // The cell's background.
    if (!ownerCell) {
      if (claimed.Contains(hpeBackground)) {
        tree_->OnAdvancedHeaderDraw(*this, info, {hpeBackground});
      } else if (!(themed && c.DrawThemePart(tcHeader, HP_HEADERITEM_PART,
                                             info.Pressed ? HIS_PRESSED_STATE
                                                          : info.Hot ? HIS_HOT_STATE : HIS_NORMAL_STATE,
                                             cell))) {
        if (style_ == hsXPStyle) {
          DrawStyledButton(c, cell, info.WithRightBorder, info.Pressed, info.Hot);
        } else {
          uint32_t edgeKind, flags;
          const bool plateHot = style_ == hsPlates && info.Hot && column->Options().Contains(coAllowClick) &&
                                column->Options().Contains(coEnabled);
          // Each style picks the edge and its sides; unpressed buttons omit the right side, which
          // is added after the switch when the cell has a right border. A plate that is not hot
          // gets a soft edge on all sides, a hot one the edge of a flat button.
          switch (style_) {
            case hsThickButtons:
              edgeKind = EDGE_RAISED_EDGE;
              flags = info.Pressed ? BF_RECT_FLAG | BF_MIDDLE_FLAG | BF_SOFT_FLAG | BF_ADJUST_FLAG | BF_FLAT_FLAG
                                   : BF_LEFT_FLAG | BF_TOP_FLAG | BF_BOTTOM_FLAG | BF_MIDDLE_FLAG | BF_SOFT_FLAG |
                                         BF_ADJUST_FLAG;
              break;
            case hsFlatButtons:
              edgeKind = info.Pressed ? BDR_SUNKENOUTER_EDGE : BDR_RAISEDINNER_EDGE;
              flags = info.Pressed ? BF_RECT_FLAG | BF_MIDDLE_FLAG | BF_ADJUST_FLAG
                                   : BF_LEFT_FLAG | BF_TOP_FLAG | BF_BOTTOM_FLAG | BF_MIDDLE_FLAG | BF_ADJUST_FLAG;
              break;
            default:  // plates
              edgeKind = info.Pressed ? BDR_SUNKENOUTER_EDGE : BDR_RAISEDINNER_EDGE;
              flags = info.Pressed ? BF_RECT_FLAG | BF_MIDDLE_FLAG | BF_ADJUST_FLAG
                      : plateHot   ? BF_LEFT_FLAG | BF_TOP_FLAG | BF_BOTTOM_FLAG | BF_MIDDLE_FLAG | BF_ADJUST_FLAG
                                   : BF_RECT_FLAG | BF_MIDDLE_FLAG | BF_SOFT_FLAG | BF_ADJUST_FLAG;
              break;
          }
          if (info.WithRightBorder) flags |= BF_RIGHT_FLAG;
          c.DrawEdge(cell, edgeKind, flags);
        }
      }
    }

    // The content (the background's drawing may have changed the clip).
    c.SetClipRect(&clipped);
    if (ownerCell) {
      tree_->OnHeaderDraw(*this, c, column, cell, info.Hot, info.Pressed, info.DropMarkMode);
    } else {
      const TRect inner = cell.Inflated(-2, -2);
      uint32_t format = DT_LEFT_FLAG | DT_NOPREFIX_FLAG;
      if (column->ReadsRightToLeft()) format |= DT_RTLREADING_FLAG;
      column->LayoutCell(c, inner, info.WithGlyph, info.WithSortGlyph, info.GlyphAt, info.SortGlyphAt,
                         info.CaptionRect);
      // The pressed look moves the finished layout one pixel down and right. This has to follow
      // LayoutCell, whose limits would otherwise take the shift back in tight cells.
      if (info.Pressed) {
        info.GlyphAt = {info.GlyphAt.X + 1, info.GlyphAt.Y + 1};
        info.SortGlyphAt = {info.SortGlyphAt.X + 1, info.SortGlyphAt.Y + 1};
        info.CaptionRect = info.CaptionRect.Offset(1, 1);
      }
      const TSize glyphSize = ListSize(images_);
      // When space runs out, the sort glyph wins and the header glyph is left out rather than
      // overlapped. With margin 4 and both images 16 wide, an inner width of 40 puts them at 4 and
      // 20 and both show; at 39 the sort glyph is at 19 and the header glyph goes. Right-to-left
      // cells skip this test.
      if (info.WithGlyph && !claimed.Contains(hpeHeaderGlyph) &&
          (!info.WithSortGlyph || column->ReadsRightToLeft() || info.SortGlyphAt.X >= info.GlyphAt.X + glyphSize.Width)) {
        TImageDrawStyle style;
        style.Enabled = info.Enabled;
        c.DrawImage(*images_, column->ImageIndex(), info.GlyphAt.X, info.GlyphAt.Y, style);
      }
      if (!claimed.Contains(hpeText) && !column->Text().empty())
        DrawCaption(c, column->Text(), info.CaptionRect, info.Enabled,
                    info.Hot && options_.Contains(hoHotTrack) && !themed, format);
      if (info.WithSortGlyph && !claimed.Contains(hpeSortGlyph) && utility) {
        // Ascending takes image 3, descending image 2, and themed drawing the pair two places
        // further on: 5 and 4.
        const int glyph = (sortDirection_ == sdAscending ? 3 : 2) + (themed ? 2 : 0);
        c.DrawImage(*utility, glyph, info.SortGlyphAt.X, info.SortGlyphAt.Y, TImageDrawStyle{});
      }
      if (info.DropMarkMode != dmmNone && !claimed.Contains(hpeDropMark) && utility) {
        const int y = (inner.Top + inner.Bottom - utility->Height()) / 2;
        if (info.DropMarkMode == dmmLeft)
          c.DrawImage(*utility, 0, inner.Left, y, TImageDrawStyle{});
        else
          c.DrawImage(*utility, 1, inner.Right - 16, y, TImageDrawStyle{});
      }
      // The background was handled before the content, so it is taken out here. The remaining
      // claimed parts go to the handler in one call, on top of the built-in drawing and with the
      // final positions in info.
      const THeaderPaintElements own = claimed - THeaderPaintElements{hpeBackground};
      if (advanced && !own.Empty()) tree_->OnAdvancedHeaderDraw(*this, info, own);
    }
    c.SetClipRect(nullptr);
  }
  Canvas.CopyBitmap(*buffer, Area.Left, Area.Top, Area.Width(), Area.Height(), Area.Left, Area.Top);
}

// ---- The mouse and the keyboard ----

TPoint TDTHeader::HeaderPoint(TPoint P) const { return {P.X, P.Y + static_cast<int>(height_)}; }

// Callers pass old and new indexes unchecked, NoColumn among them; the check here turns those into
// no action.
void TDTHeader::RepaintCell(TColumnIndex Column) {
  if (columns_->IsColumnIndex(Column)) RepaintHeader(Column);
}

// Taking the dragged column out moves the positions behind it down by one, so the result depends
// on the direction. Moving 1 before 4 gives 3 and after 4 gives 4; moving 4 before 1 gives 1 and
// after 1 gives 2.
TColumnPosition TDTHeader::DroppedColumnPosition(TColumnPosition Dragged, TColumnPosition Target, bool Before) {
  if (Before) return Dragged < Target ? Target - 1 : Target;
  return Dragged < Target ? Target : Target + 1;
}

bool TDTHeader::SplitterAt(TPoint P) {
  // Cleared on each call, so a miss also forgets the column found earlier. TrackLeft keeps its old
  // value and is meaningful after a hit.
  columns_->SizingIndex = NoColumn;
  if (columns_->Count() == 0) return false;
  int x = tree_->OffsetX() + tree_->RangeX();
  const std::vector<TDataTreeColumn*> visible = columns_->VisibleColumnsInOrder();
  // Walks the right edges from the last visible column leftwards. Where the zones of narrow
  // columns overlap, the column further right is found first.
  for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
    TDataTreeColumn& column = **it;
    // The zone reaches further to the right than to the left: an edge at 100 catches 98 through
    // 104. A hit on a column that cannot be resized ends the search instead of trying its
    // neighbour.
    if (x - 3 < P.X && P.X < x + 5) {
      if (!column.Options().Contains(coResizable)) return false;
      columns_->SizingIndex = column.Index();
      TrackLeft = x - column.Width();
      return true;
    }
    x -= column.Width();
  }
  return false;
}

bool TDTHeader::TrackHotColumn(TPoint P) {
  const TPoint q = HeaderPoint(P);
  const TColumnIndex hot = columns_->ColumnAtPoint(q.X, q.Y, true);
  if (hot == columns_->HotIndex) return false;
  const TColumnIndex old = columns_->HotIndex;
  // The index changes before the two repaints, so that painting sees the new state for both the
  // old and the new cell. The return value tells NCMouseMove whether to restart its timer.
  columns_->HotIndex = hot;
  RepaintCell(old);
  RepaintCell(hot);
  return true;
}

TColumnIndex TDTHeader::TrackPressedColumn(TPoint P) {
  const TPoint q = HeaderPoint(P);
  const TColumnIndex column = columns_->ColumnAtPoint(q.X, q.Y, true);
  if (columns_->IsColumnIndex(column) && column != columns_->PressedIndex &&
      (*columns_)[column].Options().Contains(coAllowClick) && (*columns_)[column].Options().Contains(coEnabled)) {
    const TColumnIndex old = columns_->PressedIndex;
    columns_->PressedIndex = column;
    RepaintCell(old);
    RepaintCell(column);
  }
  // Returns the column under the point even when it refuses clicks and was not marked as pressed;
  // the caller still decides from it whether a drag may begin.
  return column;
}

void TDTHeader::ProcessClick(TPoint P, TMouseButton Button, bool Force, bool Double) {
  const TPoint q = HeaderPoint(P);
  const TColumnIndex column = columns_->ColumnAtPoint(q.X, q.Y, true);
  // Without Force, the release must happen over the column that was pressed. Right and middle
  // clicks pass Force, since PressedIndex is set for the left button alone.
  if (columns_->IsColumnIndex(column) && (*columns_)[column].Options().Contains(coAllowClick) &&
      (Force || column == columns_->PressedIndex)) {
    // Set before the handler runs and kept afterwards, because the double-click code reads it to
    // decide whether to raise its own event.
    columns_->ClickedIndex = column;
    TShiftState shift;
    if (Double) shift.Include(ssDouble);
    if (tree_->OnHeaderClick) tree_->OnHeaderClick(*this, column, Button, shift, q.X, q.Y);
    RepaintCell(column);
  } else {
    columns_->ClickedIndex = NoColumn;
  }
}

void TDTHeader::PrepareColumnDrag(TPoint P, TPoint Start) {
  columns_->DropTargetIndex = NoColumn;
  // The dragged column is looked up from where the button went down. By now the mouse has passed
  // the drag threshold and may already be over a neighbour.
  const TPoint startClient = HeaderPoint(tree_->ScreenToClient(Start));
  columns_->DraggedIndex = columns_->ColumnAtPoint(startClient.X, startClient.Y, true);
  if (!columns_->IsColumnIndex(columns_->DraggedIndex)) return;
  tree_->PrepareColumnDragImage(columns_->DraggedIndex, P);
}

void TDTHeader::DragColumnTo(TPoint P) {
  const TPoint q = HeaderPoint(tree_->ScreenToClient(P));
  int left = 0, right = 0;
  const TColumnIndex column = columns_->ColumnAndBoundsAt(q.X, q.Y, left, right, true);
  bool repaint = false;
  // Outside the columns the last target is kept, so a release just beside them still drops there,
  // as long as the point is within the tree window.
  if (columns_->IsColumnIndex(column)) {
    repaint = column != columns_->DropTargetIndex;
    // The middle of the target decides the side: for a column from 100 to 180, X 139 means before
    // and 140 means after.
    const bool before = q.X < (left + right) / 2;
    repaint = repaint || before != columns_->DropBeforeTarget;
    columns_->DropBeforeTarget = before;
    if (repaint) {
      const TColumnIndex old = columns_->DropTargetIndex;
      columns_->DropTargetIndex = column;
      RepaintCell(old);
      RepaintCell(column);
    }
  }
  tree_->MoveColumnDragImage(P, repaint);
}

bool TDTHeader::TrackHeaderMouse(THeaderMessage& Message) {
  const TPoint p = Message.Pos;
  // The first move after pressing on a splitter just switches from pending to tracking; the width
  // follows from the next move on.
  if (states_.Contains(hdrTrackPending)) {
    tree_->StopTimer(HeaderTimer);
    states_.Exclude(hdrTrackPending);
    states_.Include(hdrTracking);
  } else if (states_.Contains(hdrTracking)) {
    // The new width is the distance from the column's left edge, which SplitterAt stored when the
    // button went down: with the edge at 200 and the mouse at 275 the width asked for is 75.
    if (columns_->IsColumnIndex(columns_->SizingIndex)) {
      (*columns_)[columns_->SizingIndex].SetWidth(p.X - TrackLeft);
      tree_->UpdateWindow();
    }
  } else if (states_.Contains(hdrDragPending)) {
    const TPoint screen = Message.ScreenPos;
    bool allowed = options_.Contains(hoDrag);
    // Asked before the threshold test, so the handler can be called several times for one press,
    // on each move until the drag starts.
    if (allowed && tree_->OnHeaderDragging) tree_->OnHeaderDragging(*this, columns_->PressedIndex, allowed);
    const TSize threshold = tree_->DragThreshold();
    if (!allowed ||
        (std::abs(screen.X - DragStart.X) <= threshold.Width && std::abs(screen.Y - DragStart.Y) <= threshold.Height))
      return false;
    tree_->StopTimer(HeaderTimer);
    const TColumnIndex pressed = columns_->PressedIndex;
    // Clearing the pressed column keeps the release that ends the drag from counting as a click,
    // since ProcessClick compares against it.
    columns_->PressedIndex = NoColumn;
    columns_->HotIndex = NoColumn;
    RepaintCell(pressed);
    PrepareColumnDrag(screen, DragStart);
    states_.Exclude(hdrDragPending);
    states_.Include(hdrDragging);
  } else if (states_.Contains(hdrDragging)) {
    DragColumnTo(Message.ScreenPos);
  } else {
    return false;
  }
  Message.Result = 0;
  return true;
}

// A column drag or a sizing ends (cancelled: by focus loss or Escape).
void TDTHeader::EndHeaderStates(bool Cancelled, TPoint Screen) {
  // Ends the activity but leaves the flags in states_ alone; the callers clear them afterwards.
  // For a sizing or a pending state, releasing the mouse capture is all that happens here.
  tree_->SetMouseCapture(false);
  if (states_.Contains(hdrDragging)) {
    tree_->EndColumnDragImage();
    const TColumnIndex dragged = columns_->DraggedIndex;
    const TColumnIndex target = columns_->DropTargetIndex;
    if (!Cancelled && columns_->IsColumnIndex(dragged)) {
      // A drop outside the tree window is reported to the application and moves nothing. Inside
      // it, the column moves if there is a target other than itself.
      if (!tree_->PointInTreeWindow(Screen)) {
        if (tree_->OnHeaderDraggedOut) tree_->OnHeaderDraggedOut(*this, dragged, Screen);
      } else if (columns_->IsColumnIndex(target) && target != dragged) {
        TDataTreeColumn& column = (*columns_)[dragged];
        // Read before the move, because the event reports the position the column came from.
        const TColumnPosition old = column.Position();
        column.SetPosition(DroppedColumnPosition(old, (*columns_)[target].Position(), columns_->DropBeforeTarget));
        if (tree_->OnHeaderDragged) tree_->OnHeaderDragged(*this, dragged, old);
      }
    }
    columns_->DropTargetIndex = NoColumn;
    RepaintHeader();
  }
}

bool TDTHeader::HandleHeaderMessage(THeaderMessage& Message) {
  const TPoint p = Message.Pos;
  const TPoint q = HeaderPoint(p);
  const bool inHeader = InHeader(p.X, p.Y);
  // Taken once on entry, before the cases below change the states.
  const bool busy = !states_.Empty();
  switch (Message.Kind) {
    case THeaderMessageKind::Size:
      if (options_.Contains(hoAutoResize) && !tree_->TreeStates().Contains(tsWindowCreating)) {
        FitAutoSizeColumn(InvalidColumn, false);
        RepaintHeader();
      }
      return false;
    case THeaderMessageKind::KeyDown:
      if (Message.Key != keys::Escape) return false;
      [[fallthrough]];
    case THeaderMessageKind::KillFocus:
      // Escape and focus loss cancel a running drag or sizing. A cancelled sizing keeps the width
      // reached so far, and merely pending states are left for the button's release.
      if (states_.Contains(hdrDragging)) {
        EndHeaderStates(true, Message.ScreenPos);
        states_.Exclude(hdrDragging);
        return true;
      }
      if (states_.Contains(hdrTracking)) {
        tree_->SetMouseCapture(false);
        states_.Exclude(hdrTracking);
        return true;
      }
      return false;
    case THeaderMessageKind::SetCursor: {
      // During a sizing the split cursor stays even when the mouse leaves the splitter. Returning
      // here also keeps SplitterAt below from overwriting the SizingIndex and TrackLeft in use.
      if (busy) {
        Message.Result = 1;
        Message.Cursor = states_.Contains(hdrTracking) || states_.Contains(hdrTrackPending) ? crHeaderSplit : 0;
        return true;
      }
      if (!inHeader || !options_.Contains(hoColumnResize)) return false;
      int cursor = SplitterAt(p) ? crHeaderSplit : tree_->Cursor();
      if (tree_->OnGetHeaderCursor) tree_->OnGetHeaderCursor(*this, cursor);
      if (cursor == tree_->Cursor()) return false;
      Message.Cursor = cursor;
      Message.Result = 1;
      return true;
    }
    case THeaderMessageKind::NCMouseMove:
      if (tree_->OnHeaderMouseMove) tree_->OnHeaderMouseMove(*this, Message.Shift, q.X, q.Y);
      if (inHeader) {
        const bool changed = TrackHotColumn(p);
        // The timer is restarted when the hot column changed or the mouse left the pressed one. It
        // then watches for the mouse leaving the header, which the Timer case handles. The move
        // itself is not consumed.
        if (!changed && (columns_->PressedIndex == NoColumn || columns_->PressedIndex == columns_->HotIndex))
          return false;
        tree_->StopTimer(HeaderTimer);
        tree_->SetTimer(HeaderTimer, 50);
      }
      return false;
    case THeaderMessageKind::NCLButtonDown: {
      tree_->CancelHint();
      tree_->StopTimer(ScrollTimer);
      tree_->DoStateChange({}, {tsScrolling, tsScrollPending});
      tree_->StopTimer(EditTimer);
      tree_->DoStateChange({}, {tsEditPending});
      // Stored before the header test, in screen coordinates, as both the drag threshold and
      // PrepareColumnDrag use it.
      DragStart = Message.ScreenPos;
      if (!inHeader) return false;
      if (tree_->OnHeaderMouseDown) tree_->OnHeaderMouseDown(*this, mbLeft, Message.Shift, q.X, q.Y);
      // The splitter has precedence over the column: a press on it marks no column as pressed, so
      // its release does not become a click.
      if (options_.Contains(hoColumnResize) && SplitterAt(p)) {
        columns_->HotIndex = NoColumn;
        TrackStart = p;
        states_.Include(hdrTrackPending);
      } else {
        const TColumnIndex pressed = TrackPressedColumn(p);
        if (options_.Contains(hoDrag) && columns_->IsColumnIndex(pressed) &&
            (*columns_)[pressed].Options().Contains(coDraggable))
          states_.Include(hdrDragPending);
      }
      // A press that starts neither a sizing nor a possible drag takes no mouse capture and is
      // passed on.
      if (states_.Empty()) return false;
      tree_->SetMouseCapture(true);
      Message.Result = 0;
      return true;
    }
    case THeaderMessageKind::NCLButtonUp:
    case THeaderMessageKind::LButtonUp: {
      tree_->CancelHint();
      bool consumed = false;
      const bool wasBusy = busy;
      if (busy) {
        EndHeaderStates(false, Message.ScreenPos);
        consumed = true;
      }
      if (Message.Kind == THeaderMessageKind::NCLButtonUp) {
        // Runs after EndHeaderStates. A press that never became a drag still has its PressedIndex
        // and counts as a click; after a real drag or sizing there is none.
        ProcessClick(p, mbLeft, false, false);
        if (tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(*this, mbLeft, Message.Shift, q.X, q.Y);
      } else {
        // This message also arrives for releases in the client area, so the click and the mouse-up
        // event are limited to cases where the header was involved.
        if (columns_->PressedIndex != NoColumn) ProcessClick(p, mbLeft, false, false);
        if (wasBusy && tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(*this, mbLeft, Message.Shift, q.X, q.Y);
      }
      // The cells are repainted while their indexes are still known; clearing them first would
      // make both calls do nothing.
      RepaintCell(columns_->SizingIndex);
      RepaintCell(columns_->PressedIndex);
      columns_->SizingIndex = NoColumn;
      columns_->PressedIndex = NoColumn;
      states_ = states_ - THeaderStates{hdrDragging, hdrDragPending, hdrTracking, hdrTrackPending};
      if (consumed) Message.Result = 0;
      return consumed;
    }
    case THeaderMessageKind::NCLButtonDblClk:
    case THeaderMessageKind::NCRButtonDblClk:
    case THeaderMessageKind::NCMButtonDblClk: {
      if (!inHeader) return false;
      const TMouseButton button = Message.Kind == THeaderMessageKind::NCLButtonDblClk   ? mbLeft
                                  : Message.Kind == THeaderMessageKind::NCRButtonDblClk ? mbRight
                                                                                        : mbMiddle;
      // A double click on a splitter fits the column to its content, but not below its minimum
      // width: content of 6 with a minimum of 10 gives 10. Elsewhere it counts as a forced click.
      if (options_.Contains(hoDblClickResize) && SplitterAt(p) && columns_->SizingIndex >= 0) {
        TDataTreeColumn& column = (*columns_)[columns_->SizingIndex];
        ResizeAnimated(columns_->SizingIndex,
                       std::max(column.MinWidth(), tree_->GetMaxColumnWidth(columns_->SizingIndex)));
      } else {
        ProcessClick(p, button, true, true);
      }
      if (columns_->ClickedIndex >= 0 && tree_->OnHeaderDblClick) {
        TShiftState shift = Message.Shift;
        shift.Include(ssDouble);
        tree_->OnHeaderDblClick(*this, columns_->ClickedIndex, button, shift, q.X, q.Y);
      }
      return false;
    }
    case THeaderMessageKind::NCRButtonDown:
    case THeaderMessageKind::NCMButtonDown:
      if (inHeader && tree_->OnHeaderMouseDown)
        tree_->OnHeaderMouseDown(*this, Message.Kind == THeaderMessageKind::NCRButtonDown ? mbRight : mbMiddle,
                                 Message.Shift, q.X, q.Y);
      return false;
    case THeaderMessageKind::NCRButtonUp:
      if (tree_->IsDesigning()) return false;
      tree_->CancelHint();
      if (!inHeader) return false;
      ProcessClick(p, mbRight, true, false);
      if (tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(*this, mbRight, Message.Shift, q.X, q.Y);
      columns_->PressedIndex = NoColumn;
      columns_->SizingIndex = NoColumn;
      // The timers, the hot column and pending scrolling are cleared before the menu opens. The
      // message is consumed when a menu is set; otherwise it goes on to the tree.
      if (popupMenu_) {
        tree_->StopTimer(ScrollTimer);
        tree_->StopTimer(HeaderTimer);
        columns_->HotIndex = NoColumn;
        tree_->DoStateChange({}, {tsScrolling, tsScrollPending});
        tree_->ShowHeaderPopupMenu(Message.ScreenPos);
        Message.Result = 0;
        return true;
      }
      return false;
    case THeaderMessageKind::NCMButtonUp:
      if (!inHeader) return false;
      ProcessClick(p, mbMiddle, true, false);
      if (tree_->OnHeaderMouseUp) tree_->OnHeaderMouseUp(*this, mbMiddle, Message.Shift, q.X, q.Y);
      columns_->PressedIndex = NoColumn;
      return false;
    case THeaderMessageKind::Timer:
      if (Message.TimerId != HeaderTimer) return false;
      // The timer keeps running while the mouse is in the header and no other column is pressed.
      // Once that fails, it stops and the hot, clicked and pressed columns are all forgotten.
      if (inHeader && (columns_->PressedIndex == NoColumn || columns_->PressedIndex == columns_->HotIndex))
        return true;
      tree_->StopTimer(HeaderTimer);
      columns_->HotIndex = NoColumn;
      columns_->ClickedIndex = NoColumn;
      columns_->PressedIndex = NoColumn;
      RepaintHeader();
      Message.Result = 0;
      return true;
    case THeaderMessageKind::MouseMove:
      return TrackHeaderMouse(Message);
  }
  return false;
}

}  // namespace qym::tree
