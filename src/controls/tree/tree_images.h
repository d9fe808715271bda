// Image lists as the tree sees them, the rules by which the process-wide
// lists are built from picture strips and system drawing, and the expand
// and collapse buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/tree/tree_blend.h"
#include "controls/tree/tree_geometry.h"

namespace qym::tree {

// An image list: equally sized images drawn by index. The window side holds
// the platform's list; the tree asks only for sizes and sets the colours
// that drawing uses.
class TCustomImageList {
 public:
  virtual ~TCustomImageList() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int Count() const = 0;
  // Mask-type lists draw with the mask style added.
  virtual bool IsMaskList() const { return false; }
  // The background colour of the list (clNone: transparent).
  virtual TColor BkColor() const { return clNone; }
  // The colour that blended and selected drawing mixes in.
  TColor BlendColor() const { return blendColor_; }
  void SetBlendColor(TColor value) { blendColor_ = value; }

 private:
  TColor blendColor_ = clNone;
};

// The kinds of check images of the process-wide lists and their resource
// names; ckCustom has none.
const char* CheckImageResourceName(int checkImageKind);
inline constexpr const char* UtilityImagesResourceName = "DT_UTILITIES";

// A horizontal strip of square images, as the image resources hold them:
// the images are Height by Height pixels, as many as fit the width (left to
// right), and the strip's top-left pixel gives their transparent colour.
struct TImageStrip {
  int Size = 0;
  TColor TransparentColor = clNone;
  std::vector<TPixelImage> Images;
};
// Splits a picture into its square images. A picture with a height below 1
// is refused: "Internal image "<Name>" is missing or corrupt.".
TImageStrip SplitImageStrip(const TPixelImage& strip, const std::string& name);

// The colour mapping of picture resources loaded for the current system
// colours: white, silver, grey and black become the window, button face,
// button shadow and button text colours. Answers the mapped colour
// (unchanged when it is none of the four).
TColor MapSystemColor(TColor color);
void MapSystemColors(TPixelImage& image);

// The images of the system-drawn check lists: what image Index (0 to 24)
// shows. Index 0 is empty; 1 to 20 are drawn by the platform's frame-control
// routine; 21 to 24 are copied from the flat or dark check images.
struct TSystemCheckImage {
  enum TKind { ckEmpty, ckRadio, ckCheckBox, ckThreeState, ckCopied } Kind = ckEmpty;
  bool Hot = false;
  bool Pushed = false;
  bool Inactive = false;
  bool Checked = false;
  int CopiedIndex = -1;  // for ckCopied
};
inline constexpr int SystemCheckImageCount = 25;
TSystemCheckImage SystemCheckImageAt(int index);

// The expand (plus) and collapse (minus) buttons: 9 by 9 pixels with the
// transparent colour 0xFF00FF.
inline constexpr int ButtonSize = 9;
struct TButtonStyleColors {
  TColor TreeColor = clWhite;    // the tree's Color, resolved
  TColor WindowColor = clWhite;  // the system window colour
  TColor LineColor = 0x808080;   // TreeLineColor, resolved
  TColor FontColor = clBlack;    // the tree font's colour, resolved
};
// Rectangle buttons in the fill modes tree colour, window colour and
// transparent; triangle buttons (black, pointing right and down). The
// shaded mode comes from picture resources instead.
void BuildRectangleButtons(int fillMode, const TButtonStyleColors& colors, TPixelImage& plus, TPixelImage& minus);
void BuildTriangleButtons(TPixelImage& plus, TPixelImage& minus);

}  // namespace qym::tree
