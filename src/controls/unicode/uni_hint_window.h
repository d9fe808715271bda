// The window that shows a control's short hint: UTF-16 text on the
// system's tooltip colours, sized to the text.
#pragma once

#include "controls/unicode/uni_controls.h"

namespace qym {

class TUniHintWindow : public TUniWinControl {
 public:
  TUniHintWindow() = default;
  std::wstring ClassName() const override { return L"TUniHintWindow"; }

  // Shows the text with its top left corner at the screen point.
  void ActivateHint(int x, int y, const std::wstring& text, int dpi);
  void ReleaseHint();
  // The size the text needs at the dpi: its extent plus 6.
  SIZE CalcHintSize(const std::wstring& text, int dpi);
  // The same in `font`, lines broken at `maxWidth`.
  static SIZE HintSize(const std::wstring& text, HFONT font, int maxWidth);
  // Shows the text in `font` (owned by the caller) in `bounds`, in screen
  // coordinates, as they stand.
  void ShowHintIn(const RECT& bounds, const std::wstring& text, HFONT font);

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();
  int dpi_ = 96;
  HFONT font_ = nullptr;
};

}  // namespace qym
