/*
 * Times page-down scrolling of a large tree in a real window, all on the calling thread. The form
 * answers the tree's callbacks with row content computed from the node's index, so no phrase data
 * is stored. The driver sends scroll messages straight to the tree's window, and the final offset
 * decides whether the timings count.
 */
#include "wine/tree_page_scroll.h"

#include <windows.h>

#include <memory>

#include "base/text_convert.h"
#include "controls/tree/win32/data_string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "controls/unicode/uni_forms.h"
#include "support/win32/win32_support.h"

namespace qym::bench {

using namespace qym::tree;

namespace {

const std::u16string kCaption = u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600 ";

// A tree of a million phrase rows with captions, images and check boxes,
// as the phrase tree shows them.
class TScrollForm : public TUniForm {
 public:
  TScrollForm() : TUniForm(L"TTreeBenchForm", L"Tree", WS_OVERLAPPED | WS_CAPTION, 0, 400, 600) {
    images_ = std::make_unique<TImageList>(16, 16);
    for (TColor c : {0x2020C0u, 0x20A020u}) images_->Add(TPixelImage(16, 16, ColorToPixel(c)));
    tree = &Add<TDataStringTree>();
    tree->SetBounds(0, 0, 400, 600);
    tree->SetImages(images_.get());
    tree->TreeOptions().SetMiscOptions(tree->MiscOptions() + toCheckSupport);
    tree->OnGetText = [](TCustomDataStringTree&, PDataNode node, TColumnIndex, TDSTTextType, std::u16string& text) {
      text = kCaption + Widen(std::to_string(node->Index));
    };
    tree->OnGetImageIndex = [](TBaseDataTree&, PDataNode node, TDTImageKind kind, TColumnIndex, bool&, int& index) {
      // Even rows get the first image, odd rows the second; for other kinds `index` stays as the
      // tree passed it.
      if (kind == ikNormal || kind == ikSelected) index = static_cast<int>(node->Index % 2);
    };
    tree->OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode node, TDataNodeInitStates&) {
      node->CheckType = ctCheckBox;
    };
  }
  TDataStringTree* tree;

 private:
  std::unique_ptr<TImageList> images_;
};

}  // namespace

std::vector<double> TreePageScroll(int rounds, int pagesPerRound, std::string& failure) {
  TScrollForm form;
  form.Show();
  form.tree->SetRootNodeCount(1000000);
  HWND window = form.tree->WindowHandle();
  if (!window || !IsWindowVisible(window)) {
    failure = "the tree could not be shown";
    return {};
  }
  // Paints the first view now, so that its cost stays out of the timed rounds.
  UpdateWindow(window);
  std::vector<double> perPage;
  for (int round = -1; round < rounds; ++round) {
    const double start = test::NowMs();
    for (int page = 0; page < pagesPerRound; ++page) {
      SendMessageW(window, WM_VSCROLL, SB_PAGEDOWN, 0);
      // No message loop runs here, so the paint must be forced; otherwise the scrolls would be
      // timed without their painting.
      UpdateWindow(window);
    }
    const double ms = (test::NowMs() - start) / pagesPerRound;
    if (round >= 0) perPage.push_back(ms);
  }
  // The warming round scrolls too, hence `rounds + 1`: 10 rounds of 100 pages must end 1,100
  // client heights down, as a negative offset.
  if (form.tree->OffsetY() != -(rounds + 1) * pagesPerRound * form.tree->ClientHeight()) {
    failure = "the tree did not scroll by whole pages";
    return {};
  }
  return perPage;
}

}  // namespace qym::bench
