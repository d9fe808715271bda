// The tree's pages of the gallery: a phrase tree with lines, buttons,
// check boxes, images and a selection, and a two-column list whose long
// captions are shortened to their column.
#include <windows.h>

#include <memory>

#include "base/text_convert.h"
#include "controls/tree/win32/data_string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "gallery/gallery.h"

namespace qym::tree::testing {
namespace {

const std::u16string kWorld = u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600";

// 16 by 16 pictures of a folder and of a phrase page.
std::unique_ptr<TImageList> PhraseImages() {
  auto list = std::make_unique<TImageList>(16, 16);
  TPixelImage folder(16, 16, ColorToPixel(clFuchsia));
  folder.Transparent = true;
  folder.Fill({1, 3, 7, 5}, 0x2A9ED8);
  folder.Fill({1, 4, 15, 14}, 0x2A9ED8);
  folder.Fill({2, 6, 14, 13}, 0x7FD6FF);
  TPixelImage page(16, 16, ColorToPixel(clFuchsia));
  page.Transparent = true;
  page.Fill({3, 1, 13, 15}, 0x808080);
  page.Fill({4, 2, 12, 14}, 0xFFFFFF);
  for (int y = 4; y < 13; y += 2) page.Fill({5, y, 11, y + 1}, 0xB06A2A);
  list->Add(folder);
  list->Add(page);
  return list;
}

class TTreeGalleryForm : public TUniForm {
 public:
  TTreeGalleryForm()
      : TUniForm(L"TTreeGalleryForm", L"Phrases \u2014 " + std::wstring(kWorld.begin(), kWorld.end()),
                 WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 560, 300) {
    images_ = PhraseImages();

    // The phrase tree: folders with phrases, check boxes, one selection.
    phrases = &Add<TDataStringTree>();
    phrases->SetBounds(8, 8, 260, 250);
    phrases->TreeOptions().SetAutoOptions(phrases->AutoOptions() + toAutoChangeScale);
    phrases->TreeOptions().SetMiscOptions(phrases->MiscOptions() + toCheckSupport);
    phrases->SetImages(images_.get());
    phrases->OnGetText = [](TCustomDataStringTree& tree, PDataNode node, TColumnIndex, TDSTTextType type,
                            std::u16string& text) {
      if (type != ttNormal) return;
      text = tree.GetNodeLevel(node) == 0 ? u"Folder " + Widen(std::to_string(node->Index + 1))
                                          : kWorld + u" " + Widen(std::to_string(node->Index + 1));
    };
    phrases->OnGetImageIndex = [](TBaseDataTree& tree, PDataNode node, TDTImageKind kind, TColumnIndex, bool&,
                                  int& index) {
      if (kind == ikNormal || kind == ikSelected) index = tree.GetNodeLevel(node) == 0 ? 0 : 1;
    };
    phrases->OnInitNode = [](TBaseDataTree& tree, PDataNode, PDataNode node, TDataNodeInitStates&) {
      node->CheckType = ctCheckBox;
      node->CheckState = node->Index % 3 == 0 ? csCheckedNormal : csUncheckedNormal;
      (void)tree;
    };
    // Rows are made once the window knows its dpi: they take the scaled height.
    phrases->Handle();
    phrases->SetRootNodeCount(5);
    for (PDataNode n = phrases->GetFirst(); n; n = phrases->GetNextSibling(n))
      phrases->SetChildCount(n, n->Index == 1 ? 4 : 2);
    PDataNode open = phrases->GetFirst()->NextSibling;
    phrases->SetExpanded(phrases->GetFirst(), true);
    phrases->SetExpanded(open, true);
    phrases->SetSelected(open->FirstChild->NextSibling, true);
    phrases->SetFocusedNode(open->FirstChild->NextSibling);

    // The search results: two columns, full-row blended selection, long
    // captions shortened to the first column.
    results = &Add<TDataStringTree>();
    results->SetBounds(280, 8, 272, 250);
    results->TreeOptions().SetAutoOptions(results->AutoOptions() + toAutoChangeScale);
    results->TreeOptions().SetPaintOptions((results->PaintOptions() - toShowRoot - toShowTreeLines - toShowButtons) +
                                           toUseBlendedSelection);
    results->TreeOptions().SetSelectionOptions(results->SelectionOptions() + toFullRowSelect);
    results->SetImages(images_.get());
    // The list keeps its own colour for a selection without the focus, as
    // the program's list does.
    results->Colors().SetUnfocusedSelectionColor(clBtnShadow);
    TDataTreeColumn* caption = results->Header().Columns().Add();
    TDataTreeColumn* where = results->Header().Columns().Add();
    results->OnGetText = [](TCustomDataStringTree&, PDataNode node, TColumnIndex column, TDSTTextType type,
                            std::u16string& text) {
      if (type != ttNormal) return;
      if (column == 1)
        text = u"Folder " + Widen(std::to_string(node->Index % 5 + 1));
      else
        text = kWorld + u" \u2014 a long phrase whose caption does not fit its column " +
               Widen(std::to_string(node->Index + 1));
    };
    results->OnGetImageIndex = [](TBaseDataTree&, PDataNode, TDTImageKind kind, TColumnIndex column, bool&,
                                  int& index) {
      if ((kind == ikNormal || kind == ikSelected) && column == 0) index = 1;
    };
    results->Handle();
    caption->SetWidth(results->Scaled(180));  // widths given at 96 dpi
    where->SetWidth(results->Scaled(88));
    results->SetRootNodeCount(12);
    results->SetSelected(results->GetFirst()->NextSibling, true);

    close = &Add<TUniButton>();
    close->SetCaption(L"&Close");
    close->SetBounds(472, 266, 80, 26);
    SetCancelButton(close);
  }

  TDataStringTree* phrases;
  TDataStringTree* results;
  TUniButton* close;

 private:
  std::unique_ptr<TImageList> images_;
};

QYM_GALLERY_PAGE("tree-phrases", [] {
  auto form = std::make_unique<TTreeGalleryForm>();
  form->OnShow = [f = form.get()](TUniForm&) { f->phrases->SetFocus(); };
  return form;
});

}  // namespace
}  // namespace qym::tree::testing
