// The window in which a tree shows its hints and tool tips: it measures
// the text the tree gives, keeps itself on the desktop and comes up plainly,
// fading in or sliding down over a copy of the screen beneath it.
#pragma once

#include <windows.h>

#include <string>

#include "controls/tree/base_data_tree.h"
#include "controls/unicode/uni_controls.h"

namespace qym::tree {

class TDataTreeHintWindow : public TUniWinControl {
 public:
  TDataTreeHintWindow();
  ~TDataTreeHintWindow() override;
  std::wstring ClassName() const override { return L"TDataTreeHintWindow"; }

  // The window's rectangle for the hint data (a tool tip's is placed so
  // that its text covers the cell's); empty when there is nothing to show.
  RECT CalcHintRect(int MaxWidth, const TDTHintData& Data);
  // Shows the window at Rect (screen), held on the desktop.
  void ActivateHint(RECT Rect);
  void ReleaseHint();
  const TDTHintData& Data() const { return data_; }
  // Whether no tree hint window exists or shows (an animation stops).
  static bool Gone();

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void InternalPaint(int Step, int StepSize);
  void DrawHint();
  void FreeBuffers();
  bool AnimationStep(int Step, int StepSize);

  TDTHintData data_;
  HFONT font_ = nullptr;
  bool ownFont_ = false;
  int textHeight_ = 0;
  TDTHintAnimationType animation_ = hatNone;
  int width_ = 0, height_ = 0;
  HBITMAP underlay_ = nullptr;
  HBITMAP drawBuffer_ = nullptr;
  HBITMAP fadeBuffer_ = nullptr;
};

}  // namespace qym::tree
