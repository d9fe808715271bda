// Helpers of the tree window's tests and gallery pages: a form holding a
// tree, a tree of phrase-like captions with images and check boxes, and the
// tree's client area rendered through WM_PRINTCLIENT into pixels.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "controls/tree/win32/data_string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym::tree::testing {

inline const std::u16string kCaption = u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600";

// The colours of the four test images (0x00BBGGRR), solid squares.
inline constexpr TColor kImageColors[4] = {0x2020C0, 0x20A020, 0xC04020, 0x00A0E0};

// Four solid 16 by 16 images.
inline std::unique_ptr<TImageList> MakeSolidImages() {
  auto list = std::make_unique<TImageList>(16, 16);
  for (TColor c : kImageColors) {
    TPixelImage image(16, 16, ColorToPixel(c));
    list->Add(image);
  }
  return list;
}

// A form with a tree filling most of it and a button to take the focus
// elsewhere. Sizes at 96 dpi.
class TTreeForm : public TUniForm {
 public:
  explicit TTreeForm(int width = 320, int height = 400, const std::wstring& caption = L"Tree")
      : TUniForm(L"TTreeTestForm", caption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, width, height + 40) {
    tree = &Add<TDataStringTree>();
    tree->SetBounds(0, 0, width, height);
    button = &Add<TUniButton>();
    button->SetCaption(L"&Other");
    button->SetBounds(8, height + 8, 90, 26);
    button->SetTabStop(true);
  }
  TDataStringTree* tree;
  TUniButton* button;
};

// The captions, images and check boxes of the tests' trees: node n of a
// level gets kCaption and its number, image n mod 4 and a check box,
// checked for even numbers.
inline void DressTree(TDataStringTree& tree, TCustomImageList& images) {
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
  tree.SetImages(&images);
  tree.OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType type,
                      std::u16string& text) {
    if (type != ttNormal) return;
    text = kCaption + u" " + Widen(std::to_string(t.GetNodeLevel(node)) + "." + std::to_string(node->Index));
  };
  tree.OnGetImageIndex = [](TBaseDataTree&, PDataNode node, TDTImageKind kind, TColumnIndex, bool&, int& index) {
    if (kind == ikNormal || kind == ikSelected) index = static_cast<int>(node->Index % 4);
  };
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode node, TDataNodeInitStates&) {
    node->CheckType = ctCheckBox;
    node->CheckState = node->Index % 2 == 0 ? csCheckedNormal : csUncheckedNormal;
  };
}

// 250 top-level nodes with three children each; every other one open.
inline void BuildThousandNodes(TDataStringTree& tree) {
  tree.SetRootNodeCount(250);
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) {
    tree.SetChildCount(n, 3);
    if (n->Index % 2 == 0) tree.SetExpanded(n, true);
  }
}

// The client area's pixels (0x00RRGGBB).
struct Pixels {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Data;
  uint32_t At(int x, int y) const { return Data[static_cast<size_t>(y) * static_cast<size_t>(Width) + x]; }
  // The colour as 0x00BBGGRR.
  TColor ColorAt(int x, int y) const { return PixelToColor(At(x, y)); }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
};

// The window painted through WM_PRINTCLIENT into a 32-bit bitmap.
inline Pixels PrintClient(HWND window, LPARAM flags = PRF_CLIENT) {
  RECT client{};
  GetClientRect(window, &client);
  Pixels out;
  out.Width = client.right;
  out.Height = client.bottom;
  out.Data.assign(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height), 0xDEADBE);
  uint32_t* p = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateSection32(out.Width, out.Height, &p);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::fill(p, p + out.Data.size(), 0xDEADBE);  // what nothing painted keeps
  SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
  GdiFlush();
  for (size_t i = 0; i < out.Data.size(); ++i) out.Data[i] = p[i] & 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

inline TColor SystemColorOf(int index) { return static_cast<TColor>(GetSysColor(index)); }

}  // namespace qym::tree::testing
