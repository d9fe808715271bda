#include "editor/win32/rich_bar_pictures.h"

#include <algorithm>
#include <cstdint>

#include "controls/unicode/uni_graphics.h"

namespace qym {
namespace {

// A square drawing surface: white ground, black strokes; its darkness
// becomes the picture's opacity.
class TPictureCanvas {
 public:
  explicit TPictureCanvas(int size) : size_(size) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateTopDownBitmap(size, size, bits_);
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, size, size};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~TPictureCanvas() {
    SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  TPictureCanvas(const TPictureCanvas&) = delete;
  TPictureCanvas& operator=(const TPictureCanvas&) = delete;

  // A letter centred in the square, in the system's message font at the
  // picture's scale.
  void Letter(const wchar_t* text, int weight, bool italic, bool underline, int percent) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = -std::max(8, size_ * percent / 100);
    font.lfWidth = 0;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfQuality = ANTIALIASED_QUALITY;
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ previous = SelectObject(dc_, handle);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(0, 0, 0));
    RECT all{0, 0, size_, size_};
    DrawTextW(dc_, text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc_, previous);
    DeleteObject(handle);
  }
  // A bar on the 16-cell grid of the picture.
  void Bar(int left, int top, int right, int bottom) {
    auto at = [this](int cell) { return (cell * size_ + 8) / 16; };
    RECT r{at(left), at(top), std::max(at(right), at(left) + 1), std::max(at(bottom), at(top) + 1)};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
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
  // The picture as a bitmap of premultiplied black with the strokes'
  // darkness as opacity.
  HBITMAP TakeBitmap() {
    GdiFlush();
    for (int i = 0; i < size_ * size_; ++i) {
      const uint32_t p = bits_[i];
      const int darkest = std::min({int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)});
      bits_[i] = uint32_t(255 - darkest) << 24;
    }
    SelectObject(dc_, old_);
    HBITMAP taken = bitmap_;
    bitmap_ = nullptr;
    old_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    return taken;
  }

 private:
  int size_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace

HIMAGELIST MakeRichBarImages(int dpi) {
  const int size = std::max(16, MulDiv(16, dpi, 96));
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, rbCount, 0);
  for (int picture = 0; picture < rbCount; ++picture) {
    TPictureCanvas canvas(size);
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
    HBITMAP bitmap = canvas.TakeBitmap();
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  return list;
}

}  // namespace qym
