/*
 * Computes both top-left corners in one pass. Mirroring settles the layout first, then the cross
 * axis is centred, and each -1 is resolved into a distance before the positions along the axis are
 * derived from it.
 */
#include "controls/unicode/glyph_layout.h"

namespace qym {

TGlyphPlaces CalcGlyphLayout(TLayoutSize client, TLayoutSize glyph, TLayoutSize text, TButtonLayout layout,
                             int margin, int spacing, bool rightToLeft) {
  if (rightToLeft) {
    if (layout == blGlyphLeft)
      layout = blGlyphRight;
    else if (layout == blGlyphRight)
      layout = blGlyphLeft;
  }
  TGlyphPlaces places;
  const bool across = layout == blGlyphLeft || layout == blGlyphRight;
  // Across the axis both are centred.
  if (across) {
    // The added 1 rounds an odd remainder up: 25 - 16 leaves 9, which gives 5.
    places.Glyph.Y = (client.Y - glyph.Y + 1) / 2;
    places.Text.Y = (client.Y - text.Y + 1) / 2;
  } else {
    places.Glyph.X = (client.X - glyph.X + 1) / 2;
    places.Text.X = (client.X - text.X + 1) / 2;
  }
  // This also turns a spacing of -1 into 0, so the margin alone shares out the room.
  if (text.X == 0 || glyph.X == 0) spacing = 0;
  const int room = across ? client.X : client.Y;
  const int glyphSize = across ? glyph.X : glyph.Y;
  const int textSize = across ? text.X : text.Y;
  if (margin == -1 && spacing == -1) {
    // Room 100, glyph 16 and text 40 leave 44, so both become 14.
    margin = spacing = (room - (glyphSize + textSize)) / 3;
  } else if (margin == -1) {
    margin = (room - (glyphSize + spacing + textSize) + 1) / 2;
  } else if (spacing == -1) {
    spacing = (room - margin - glyphSize - textSize) / 2;
  }
  int glyphAt = 0, textAt = 0;
  if (layout == blGlyphLeft || layout == blGlyphTop) {
    glyphAt = margin;
    textAt = glyphAt + glyphSize + spacing;
  } else {
    // Counted from the far edge: with room 100, margin 4, glyph 16, spacing 4 and text 40 the
    // glyph lands at 80 and the text at 36.
    glyphAt = room - margin - glyphSize;
    textAt = glyphAt - spacing - textSize;
  }
  (across ? places.Glyph.X : places.Glyph.Y) = glyphAt;
  (across ? places.Text.X : places.Text.Y) = textAt;
  return places;
}

}  // namespace qym
