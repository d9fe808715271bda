// The pictures of the phrase frame's rich-text tool bar, drawn at run time
// at the screen's resolution: font, bold, italic, underline, and the
// paragraph aligned left, centred and right; the HTML view's tool bar adds
// the paragraph justified, the numbered and the bulleted list, the link
// and the horizontal rule.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace qym {

// The order of the pictures in the list.
enum TRichBarPicture {
  rbFont,
  rbBold,
  rbItalic,
  rbUnderline,
  rbAlignLeft,
  rbAlignCenter,
  rbAlignRight,
  rbJustify,
  rbNumbered,
  rbBulleted,
  rbLink,
  rbRule,
  rbCount
};

// A list of the pictures, 16 pixels square at 96 dpi and scaled to `dpi`,
// dark strokes on a transparent ground; the caller owns it.
HIMAGELIST MakeRichBarImages(int dpi);

}  // namespace qym
