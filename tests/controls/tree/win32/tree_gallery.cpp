// The tree's pages of the gallery: a phrase tree with lines, buttons,
// check boxes, images and a selection, and a two-column list whose long
// captions are shortened to their column; trees in use; headers in their
// styles; the translucent picture of a drag.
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

// Three phrase trees in use: one renaming a node in its editor, one with a
// rubber band being drawn, one with the tool tip of a caption its row cuts.
class TTreeInputGalleryForm : public TUniForm {
 public:
  TTreeInputGalleryForm()
      : TUniForm(L"TTreeInputGalleryForm", L"Phrases in use", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 620,
                 236) {
    images_ = PhraseImages();
    for (int i = 0; i < 3; ++i) {
      TDataStringTree& tree = Add<TDataStringTree>();
      trees_[i] = &tree;
      tree.SetBounds(8 + i * 204, 8, 196, 188);
      tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoChangeScale);
      tree.TreeOptions().SetSelectionOptions({toMultiSelect});
      tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toEditable);
      tree.SetImages(images_.get());
      tree.SetHintMode(hmTooltip);
      tree.SetShowHint(true);
      tree.OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType type,
                          std::u16string& text) {
        if (type != ttNormal) return;
        text = t.GetNodeLevel(node) == 0 ? u"Folder " + Widen(std::to_string(node->Index + 1))
                                         : kWorld + u" " + Widen(std::to_string(node->Index + 1));
        if (t.GetNodeLevel(node) == 1 && node->Index == 2) text += u" \u2014 a phrase whose caption runs on";
      };
      tree.OnGetImageIndex = [](TBaseDataTree& t, PDataNode node, TDTImageKind kind, TColumnIndex, bool&,
                                int& index) {
        if (kind == ikNormal || kind == ikSelected) index = t.GetNodeLevel(node) == 0 ? 0 : 1;
      };
      tree.Handle();
      tree.SetRootNodeCount(3);
      for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) tree.SetChildCount(n, 3);
      tree.SetExpanded(tree.GetFirst(), true);
      tree.SetExpanded(tree.GetFirst()->NextSibling, true);
    }
    // The actions wait until the gallery has brought the page to the front.
    OnShow = [this](TUniForm&) { SetTimer(Handle(), 1, 60, nullptr); };
  }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == 1) {
      KillTimer(Handle(), 1);
      ShowUse();
      SetTimer(Handle(), 2, 200, nullptr);
      return 0;
    }
    if (msg == WM_TIMER && wParam == 2) {
      KillTimer(Handle(), 2);
      ShowToolTip();
      return 0;
    }
    return TUniForm::WndProc(msg, wParam, lParam);
  }

 private:
  PDataNode Row(TDataStringTree& tree, int row) {
    PDataNode node = tree.GetFirstVisible();
    for (int i = 0; i < row && node; ++i) node = tree.GetNextVisible(node);
    return node;
  }
  void ShowUse() {
    // A band from beside the second row down to the fifth.
    TDataStringTree& band = *trees_[1];
    const TRect from = band.GetDisplayRect(Row(band, 1), NoColumn, false);
    const TRect to = band.GetDisplayRect(Row(band, 4), NoColumn, false);
    band.MouseDown(mbLeft, {}, band.ClientWidth() - band.Scaled(12), from.Top + from.Height() / 3);
    for (int step = 1; step <= 4; ++step)
      band.MouseMove({}, band.ClientWidth() - band.Scaled(12) - step * band.Scaled(30),
                     from.Top + (to.Top + to.Height() / 2 - from.Top) * step / 4);
    // The picture keeps the band; the mouse goes free for the tool tip.
    ReleaseCapture();
    // Renaming a phrase: the editor over its text, the text selected.
    TDataStringTree& editing = *trees_[0];
    editing.SetFocus();
    editing.EditNode(Row(editing, 2), NoColumn);
  }
  // The tool tip of the cut caption, once the page is in front: a window
  // brought to the front afterwards would cover it on a display without a
  // window manager.
  void ShowToolTip() {
    TDataStringTree& tip = *trees_[2];
    const TRect cut = tip.GetDisplayRect(Row(tip, 3), NoColumn, true, true);
    TUniWinControl::THintRequest request;
    request.CursorPos = {cut.Left + tip.Scaled(20), (cut.Top + cut.Bottom) / 2};
    GetClientRect(tip.WindowHandle(), &request.CursorRect);
    if (tip.HintRequested(request) && request.OwnWindow) tip.ShowOwnHint(request);
  }

  std::unique_ptr<TImageList> images_;
  TDataStringTree* trees_[3] = {};
};

QYM_GALLERY_PAGE("tree-input", [] { return std::make_unique<TTreeInputGalleryForm>(); });

// Columns of phrases: the name with its picture and the sort glyph, the
// autotext and the folder; in the button style and in the XP style with a
// hot cell, a pressed one and the drop mark of a column drag.
class TTreeHeaderGalleryForm : public TUniForm {
 public:
  TTreeHeaderGalleryForm()
      : TUniForm(L"TTreeHeaderGalleryForm", L"Phrase columns", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 620, 200) {
    images_ = PhraseImages();
    for (int i = 0; i < 2; ++i) {
      TDataStringTree& tree = Add<TDataStringTree>();
      trees[i] = &tree;
      tree.SetBounds(8 + i * 306, 8, 298, 184);
      tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoChangeScale);
      tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toShowVertGridLines);
      tree.SetImages(images_.get());
      TDTHeader& header = tree.Header();
      header.SetImages(images_.get());
      header.SetOptions(header.Options() + hoVisible + hoShowImages + hoShowSortGlyphs + hoHotTrack +
                        hoColumnResize + hoDrag);
      header.SetFont(tree.Font());
      for (const char16_t* caption : {u"Phrase", u"Autotext", u"Folder — " u"世界"})
        header.Columns().Add()->SetText(caption);
      header.Columns()[0].SetImageIndex(1);
      header.Columns()[1].SetAlignment(taCenter);
      header.SetSortColumn(0);
      header.SetSortDirection(i == 0 ? sdAscending : sdDescending);
      tree.OnGetText = [](TCustomDataStringTree&, PDataNode node, TColumnIndex column, TDSTTextType type,
                          std::u16string& text) {
        if (type != ttNormal) return;
        const std::u16string n = Widen(std::to_string(node->Index + 1));
        text = column == 0 ? kWorld + u" " + n : column == 1 ? u"qq" + n : u"Folder " + n;
      };
      tree.OnGetImageIndex = [](TBaseDataTree&, PDataNode, TDTImageKind kind, TColumnIndex column, bool&,
                                int& index) {
        if ((kind == ikNormal || kind == ikSelected) && column == 0) index = 1;
      };
      tree.Handle();
      header.SetHeight(static_cast<uint32_t>(tree.Scaled(20)));
      header.Columns()[0].SetWidth(tree.Scaled(120));
      header.Columns()[1].SetWidth(tree.Scaled(70));
      header.Columns()[2].SetWidth(tree.Scaled(96));
      tree.SetRootNodeCount(6);
    }
    TDTHeader& xp = trees[1]->Header();
    xp.SetStyle(hsXPStyle);
    xp.Columns().HotIndex = 1;
    xp.Columns().PressedIndex = 2;
    xp.Columns().DraggedIndex = 0;
    xp.Columns().DropTargetIndex = 2;
    xp.Columns().DropBeforeTarget = false;
  }
  TDataStringTree* trees[2] = {};

 private:
  std::unique_ptr<TImageList> images_;
};

QYM_GALLERY_PAGE("tree-header", [] { return std::make_unique<TTreeHeaderGalleryForm>(); });

// A tree whose drag picture the page shows without a drag.
class TPictureTree : public TDataStringTree {
 public:
  using TDataStringTree::ClientToScreen;
  using TDataStringTree::MoveOwnDragImage;
  using TDataStringTree::PrepareDragImage;
  using TDataStringTree::ShowOwnDragImage;
};

// Two selected phrases dragged over their tree: their rows fade out from
// the middle of the picture, the tree shows through, and the picture has
// followed the mouse down and to the right.
void ShowDragPicture(const gallery::TCapture& capture) {
  auto form = std::make_unique<TUniForm>(L"TTreeDragGalleryForm", L"Dragging phrases",
                                         WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 320, 300);
  auto images = PhraseImages();
  auto& tree = form->Add<TPictureTree>();
  tree.SetBounds(8, 8, 304, 284);
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoChangeScale);
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetImages(images.get());
  tree.OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType type,
                      std::u16string& text) {
    if (type != ttNormal) return;
    text = t.GetNodeLevel(node) == 0 ? u"Folder " + Widen(std::to_string(node->Index + 1))
                                     : kWorld + u" " + Widen(std::to_string(node->Index + 1));
  };
  tree.OnGetImageIndex = [](TBaseDataTree& t, PDataNode node, TDTImageKind kind, TColumnIndex, bool&, int& index) {
    if (kind == ikNormal || kind == ikSelected) index = t.GetNodeLevel(node) == 0 ? 0 : 1;
  };
  tree.Handle();
  tree.SetRootNodeCount(3);
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) tree.SetChildCount(n, 4);
  tree.SetExpanded(tree.GetFirst(), true);
  tree.SetExpanded(tree.GetFirst()->NextSibling, true);
  PDataNode first = tree.GetFirst()->FirstChild->NextSibling;
  tree.SetSelected(first, true);
  tree.SetSelected(first->NextSibling, true);
  SetWindowPos(form->Handle(), HWND_TOP, 16, 16, 0, 0, SWP_NOSIZE);
  form->Show();
  SetForegroundWindow(form->Handle());
  for (int i = 0; i < 6; ++i) {
    Application().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  const TRect row = tree.GetDisplayRect(first, NoColumn, true);
  const TPoint hotSpot{(row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2};
  tree.SetDragWidth(static_cast<uint32_t>(tree.Scaled(200)));
  tree.SetDragHeight(static_cast<uint32_t>(tree.Scaled(90)));
  tree.PrepareDragImage(hotSpot, nullptr);
  tree.ShowOwnDragImage(true);
  TPoint screen = tree.ClientToScreen(hotSpot);
  for (int step = 0; step < 6; ++step) {
    screen = {screen.X + tree.Scaled(6), screen.Y + tree.Scaled(14)};
    tree.MoveOwnDragImage(screen);
  }
  capture();
  tree.ShowOwnDragImage(false);
}

QYM_GALLERY_MODAL_PAGE("tree-drag-image", ShowDragPicture);

}  // namespace
}  // namespace qym::tree::testing
