/*
 * Draws the tool bar's pictures as black strokes on white and turns them into transparent images.
 * MakeRichBarImages hands MakeBarImageList a callback that picks the strokes for each picture
 * number. Letters come from the system's message font, and the other strokes are rectangles on a
 * grid of 16 cells, so the drawings scale with the picture.
 */
#include "editor/win32/rich_bar_pictures.h"

#include <algorithm>
#include <cstdint>

#include "editor/win32/bar_picture_canvas.h"

namespace qym {
namespace {

// White ground, black strokes; the darkness of a pixel becomes the
// picture's opacity (premultiplied black).
uint32_t DarknessAsOpacity(uint32_t colour) {
  // White gives 0 and stays clear, black gives full opacity, and the grey 0x808080 gives 255 - 128
  // = 127 for a smoothed edge. The colour channels stay 0, which is black.
  const int darkest = std::min({int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)});
  return uint32_t(255 - darkest) << 24;
}

class TPictureCanvas : public TBarPictureCanvas {
 public:
  explicit TPictureCanvas(int size) : TBarPictureCanvas(size, RGB(255, 255, 255), DarknessAsOpacity) {}

  // A letter centred in the square, in the system's message font at the
  // picture's scale.
  void Letter(const wchar_t* text, int weight, bool italic, bool underline, int percent) {
    NONCLIENTMETRICSW metrics{};
    // The system call checks this size, so it must be set first.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    // A negative height asks for the height of the characters without the internal leading. A
    // picture of 16 pixels at 85 percent gives 13; 8 is the least.
    font.lfHeight = -std::max(8, Size() * percent / 100);
    font.lfWidth = 0;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfQuality = ANTIALIASED_QUALITY;
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ previous = SelectObject(Dc(), handle);
    SetBkMode(Dc(), TRANSPARENT);
    SetTextColor(Dc(), RGB(0, 0, 0));
    RECT all{0, 0, Size(), Size()};
    DrawTextW(Dc(), text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The font must be out of the device context before it is deleted.
    SelectObject(Dc(), previous);
    DeleteObject(handle);
  }
  // A bar on the 16-cell grid of the picture.
  void Bar(int left, int top, int right, int bottom) {
    // Rounds to the nearest pixel: cell 3 of a 20 pixel picture is (60 + 8) / 16 = 4.
    auto at = [this](int cell) { return (cell * Size() + 8) / 16; };
    // A bar is at least one pixel wide and high, so equal edges still draw a thin line, as the
    // link's middle bar does.
    RECT r{at(left), at(top), std::max(at(right), at(left) + 1), std::max(at(bottom), at(top) + 1)};
    FillRect(Dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  // Lines of text as a paragraph shows them: 0 left, 1 centred, 2 right,
  // 3 justified.
  void Paragraph(int alignment) {
    const int widths[] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
      const int w = alignment == 3 ? 12 : widths[i];
      const int left = alignment == 0 ? 2 : alignment == 1 ? 8 - w / 2 : 14 - w;
      Bar(left, 3 + i * 3, left + w, 4 + i * 3);
    }
  }
};

}  // namespace

HIMAGELIST MakeRichBarImages(int dpi) {
  return MakeBarImageList<TPictureCanvas>(dpi, rbCount, [](TPictureCanvas& canvas, int picture) {
    switch (picture) {
      case rbFont: canvas.Letter(L"A", FW_NORMAL, false, false, 85); canvas.Bar(3, 14, 13, 15); break;
      case rbBold: canvas.Letter(L"B", FW_BOLD, false, false, 85); break;
      case rbItalic: canvas.Letter(L"I", FW_SEMIBOLD, true, false, 85); break;
      case rbUnderline: canvas.Letter(L"U", FW_NORMAL, false, true, 80); break;
      case rbAlignLeft: canvas.Paragraph(0); break;
      case rbAlignCenter: canvas.Paragraph(1); break;
      case rbAlignRight: canvas.Paragraph(2); break;
      case rbJustify: canvas.Paragraph(3); break;
      case rbNumbered:
      case rbBulleted:
        // Three items: a mark and a line each.
        for (int i = 0; i < 3; ++i) {
          const int top = 3 + i * 4;
          if (picture == rbBulleted)
            canvas.Bar(2, top, 4, top + 2);
          else
            canvas.Bar(2, top - 1, 3, top + 2);
          canvas.Bar(6, top, 14, top + 1);
        }
        break;
      case rbLink:
        // Two chain links.
        canvas.Bar(1, 6, 8, 7);
        canvas.Bar(1, 9, 8, 10);
        canvas.Bar(1, 6, 2, 10);
        canvas.Bar(8, 6, 15, 7);
        canvas.Bar(8, 9, 15, 10);
        canvas.Bar(14, 6, 15, 10);
        canvas.Bar(5, 8, 11, 8);
        break;
      default:
        canvas.Bar(1, 7, 15, 9);
        break;
    }
  });
}

}  // namespace qym
