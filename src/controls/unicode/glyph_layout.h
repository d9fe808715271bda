// Where a button puts its glyph and its caption: along the layout's axis
// the free room is shared out by the margin (from the edge to the glyph)
// and the spacing (from the glyph to the caption); -1 for either means
// "share out what is left". Pixels throughout; divisions truncate.
#pragma once

namespace qym {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

struct TLayoutSize {
  int X = 0, Y = 0;
  bool operator==(const TLayoutSize&) const = default;
};

struct TGlyphPlaces {
  TLayoutSize Glyph;  // top left of the glyph
  TLayoutSize Text;   // top left of the caption
  bool operator==(const TGlyphPlaces&) const = default;
};

// `client` the button's inside, `glyph` one glyph's size (0 x 0 without a
// glyph), `text` the caption's size (0 x 0 without a caption). With
// `rightToLeft` a glyph on the left goes to the right and back.
TGlyphPlaces CalcGlyphLayout(TLayoutSize client, TLayoutSize glyph, TLayoutSize text, TButtonLayout layout,
                             int margin, int spacing, bool rightToLeft = false);

}  // namespace qym
