// Buttons with a glyph and a UTF-16 caption: the speed button (a flat tool
// button that takes no focus and can stay down in a group) and the bitmap
// button (a push button with a picture). A glyph is a bitmap of one to four
// pictures side by side, for the states up, disabled, down and exclusive
// (down in a group); its bottom-left pixel is the transparent colour.
// Glyphs are given at 96 dpi and scaled.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include "controls/unicode/glyph_layout.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// The pictures of a glyph button, one image per state, for each dpi.
class TButtonGlyph {
 public:
  TButtonGlyph() = default;
  ~TButtonGlyph();
  TButtonGlyph(const TButtonGlyph&) = delete;
  TButtonGlyph& operator=(const TButtonGlyph&) = delete;

  // Copies the bitmap (nullptr: no glyph); `numGlyphs` 1 to 4.
  void Assign(HBITMAP bitmap, int numGlyphs);
  bool Empty() const { return width_ == 0; }
  int NumGlyphs() const { return numGlyphs_; }
  // One glyph's size at the dpi; 0 x 0 without a glyph.
  SIZE GlyphSize(int dpi) const;
  // The images at the dpi: up, disabled, down, exclusive (a state the
  // bitmap has no picture for shows the up picture, disabled a faded one).
  HIMAGELIST Images(int dpi);
  // The images in the order of a push button's image list: normal, hot,
  // pressed, disabled, defaulted, stylus hot.
  HIMAGELIST PushButtonImages(int dpi);

 private:
  // The pixels of one state's picture at 96 dpi (premultiplied BGRA).
  std::vector<uint32_t> StatePixels(TButtonState state) const;
  HIMAGELIST Build(int dpi, const std::vector<TButtonState>& states);
  void Clear();

  std::vector<uint32_t> pixels_;  // the whole bitmap, top down
  int width_ = 0, height_ = 0, numGlyphs_ = 1;
  std::map<int, HIMAGELIST> images_, pushButtonImages_;
};

// ---------------------------------------------------------- speed button

class TUniSpeedButton : public TUniWinControl {
 public:
  TUniSpeedButton();
  std::wstring ClassName() const override { return L"TUniSpeedButton"; }

  TButtonGlyph& Glyph() { return glyph_; }
  void SetGlyph(HBITMAP bitmap, int numGlyphs = 1);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  // From the edge to the glyph and from the glyph to the caption, at 96
  // dpi; -1 shares out the room left.
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  // Buttons of one group index above 0 stay down one at a time.
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value) { groupIndex_ = value; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  bool Down() const { return down_; }
  void SetDown(bool value);
  TButtonState State() const { return state_; }

  bool DialogChar(wchar_t c) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void TextChanged() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc);
  void Invalidate();
  void MouseUp(bool inside);

  TButtonGlyph glyph_;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1, spacing_ = 4, groupIndex_ = 0;
  bool flat_ = false, allowAllUp_ = false, down_ = false;
  bool mouseInside_ = false, dragging_ = false;
  TButtonState state_ = bsUp;
};

// --------------------------------------------------------- bitmap button

// A push button of the system's with the glyph beside its caption.
class TUniBitBtn : public TUniButton {
 public:
  std::wstring ClassName() const override { return L"TUniBitBtn"; }

  TButtonGlyph& Glyph() { return glyph_; }
  void SetGlyph(HBITMAP bitmap, int numGlyphs = 1);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  // From the edge to the glyph (-1: the glyph and caption stand together
  // in the middle) and from the glyph to the caption, at 96 dpi.
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);

 protected:
  void WindowCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyGlyph();

  TButtonGlyph glyph_;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1, spacing_ = 4;
};

}  // namespace qym
