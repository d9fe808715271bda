// The editor's pictures at the screen's resolution: the phrase tree's 21,
// as large as the text beside them; the rich-text tool bar's seven,
// distinct, on buttons without captions that name themselves in their
// hints.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "controls/unicode/uni_com_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "editor/win32/phrase_tree.h"
#include "editor/win32/rich_bar_pictures.h"

namespace qym::test {
namespace {

// A picture of the list drawn on white: its pixels, top-down.
std::vector<COLORREF> Drawn(HIMAGELIST list, int index, int size) {
  HDC screen = GetDC(nullptr);
  // The memory context starts with a one-pixel monochrome bitmap, so the bitmap is made from the
  // screen's context; one made from `dc` would hold no colours.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, size, size};
  // The white ground gives transparent parts a known colour, so pixel lists of different pictures
  // can be compared and dark strokes counted.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
  std::vector<COLORREF> pixels;
  // Row by row, so pixel (x, y) lands at index y * size + x.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
  // A bitmap still selected into a context cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// 16 pixels at 96 dpi, 24 at 144: the pictures keep their shapes, scaled.
TEST(TreePictures, AreDrawnAtTheScreensResolution) {
  for (const auto& [dpi, size] : {std::pair{96, 16}, std::pair{144, 24}, std::pair{192, 32}}) {
    SCOPED_TRACE(dpi);
    const std::unique_ptr<tree::TImageList> images = MakeTreeImages(dpi);
    EXPECT_EQ(images->Width(), size);
    EXPECT_EQ(images->Height(), size);
    ASSERT_EQ(images->Count(), 21);
    // The folder (8) fills the same share of its square at every size.
    const tree::TPixelImage* folder = images->Picture(8);
    ASSERT_NE(folder, nullptr);
    // Counts pixels whose top byte, the alpha, is not zero; faint edge pixels count in full.
    int opaque = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) opaque += (folder->At(x, y) >> 24) != 0;
    // 14 by 11 of 256 is about 0.60, so with the tolerance 134 to 174 pixels pass at size 16, and
    // 301 to 392 at size 24.
    EXPECT_NEAR(double(opaque) / (size * size), 14.0 * 11.0 / 256.0, 0.08) << opaque;
  }
}

TEST(RichBarPictures, SevenDistinctPicturesAtTheScreensResolution) {
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    HIMAGELIST list = MakeRichBarImages(dpi);
    ASSERT_NE(list, nullptr);
    int width = 0, height = 0;
    ImageList_GetIconSize(list, &width, &height);
    EXPECT_EQ(width, MulDiv(16, dpi, 96));
    // The pictures must be square, since the width alone is passed to `Drawn` as the size below.
    EXPECT_EQ(height, width);
    ASSERT_EQ(ImageList_GetImageCount(list), int(rbCount));
    // Pictures with identical pixels collapse into one entry, so a duplicate leaves the set
    // smaller than `rbCount`.
    std::set<std::vector<COLORREF>> seen;
    for (int i = 0; i < rbCount; ++i) {
      const std::vector<COLORREF> pixels = Drawn(list, i, width);
      int dark = 0;
      // Dark means a channel sum below 384, an average under 128; the white ground sums to 765.
      for (COLORREF p : pixels) dark += (GetRValue(p) + GetGValue(p) + GetBValue(p)) < 3 * 128;
      // At width 16 this asks for at least 5 dark pixels, and the next check for at most 127 of
      // 256.
      EXPECT_GT(dark, width / 4) << "picture " << i << " shows strokes";
      EXPECT_LT(dark, width * width / 2) << "picture " << i << " keeps its ground";
      seen.insert(pixels);
    }
    EXPECT_EQ(seen.size(), size_t(rbCount)) << "every picture its own";
    ImageList_Destroy(list);
  }
}

TEST(RichBarPictures, AButtonWithAPictureAndNoCaptionShowsThePictureAlone) {
  TUniForm form(L"TRichBarForm", L"bar", WS_OVERLAPPEDWINDOW, 0, 300, 80);
  TUniToolBar& bar = form.Add<TUniToolBar>();
  bar.SetBounds(0, 0, 280, 30);
  bar.SetImages(MakeRichBarImages(96));
  TUniToolButton& bold = bar.AddButton();
  bold.SetImageIndex(rbBold);
  bold.SetHint(L"Bold");
  TUniToolButton& words = bar.AddButton(L"Words");
  form.Show();
  HWND window = bar.WindowHandle();
  ASSERT_NE(window, nullptr);
  TBBUTTON button{};
  // The tool bar belongs to this process, so the message can fill the local record through its
  // pointer.
  ASSERT_TRUE(SendMessageW(window, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button)));
  EXPECT_EQ(button.iBitmap, int(rbBold));
  EXPECT_EQ(button.fsStyle & BTNS_SHOWTEXT, 0) << "no words beside the picture";
  ASSERT_TRUE(SendMessageW(window, TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&button)));
  // A button never given an image index must carry this marker; index 0 would show the list's
  // first picture.
  EXPECT_EQ(button.iBitmap, I_IMAGENONE);
  EXPECT_NE(button.fsStyle & BTNS_SHOWTEXT, 0) << "a button without a picture shows its caption";
  (void)words;
}

}  // namespace
}  // namespace qym::test
