// The tree's drag and drop and header with real X mouse events under Wine:
// nodes dragged within a tree move, nodes dragged to another tree are
// copied, the translucent picture follows the mouse, nodes dragged into
// another program arrive there as their text, and a column of a
// tree with a header is sized by dragging its edge. Also the data object's
// and the format enumerator's COM rules.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "controls/dragdrop/drag_effects.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/win32/data_string_tree.h"
#include "controls/unicode/uni_forms.h"
#include "support/win32/win32_support.h"
#include "support/win32/peer_program.h"
#include "support/win32/window_layer_support.h"

namespace qym::tree::testing {
namespace {

// Nodes named by a tag in their data ("A", "B"...), which the tree stream
// carries, so a node keeps its name wherever it goes.
void TagNodes(TDataStringTree& tree) {
  tree.SetNodeDataSize(sizeof(int));
  tree.OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType, std::u16string& text) {
    text = u"Node " + Widen(std::string(1, char(*t.GetNodeData<int>(node))));
  };
  tree.OnSaveNode = [](TBaseDataTree& t, PDataNode node, TStream& stream) {
    stream.Write(t.GetNodeData<int>(node), sizeof(int));
  };
  tree.OnLoadNode = [](TBaseDataTree& t, PDataNode node, TStream& stream) {
    stream.Read(t.GetNodeData<int>(node), sizeof(int));
  };
}

PDataNode AddTagged(TDataStringTree& tree, PDataNode parent, char tag) {
  PDataNode node = tree.AddChild(parent);
  *tree.GetNodeData<int>(node) = tag;
  return node;
}

std::string Tags(TDataStringTree& tree) {
  std::string out;
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNext(n)) out += char(*tree.GetNodeData<int>(n));
  return out;
}

// What an application's handlers do: take every drag of a tree; a drop
// from the tree itself moves the nodes (the target moves them itself), one
// from another tree copies them through the tree stream.
void TakeTreeDrops(TDataStringTree& tree) {
  tree.OnDragOver = [](TBaseDataTree&, TBaseDataTree* source, TShiftState, TDragState, TPoint, TDTDropMode,
                       uint32_t&, bool& accept) { accept = source != nullptr; };
  tree.OnDragDrop = [&tree](TBaseDataTree&, TBaseDataTree* source, IDataObject* data, const std::vector<uint16_t>&,
                            TShiftState, TPoint, uint32_t& effect, TDTDropMode mode) {
    const TDTNodeAttachMode attach = mode == dmAbove   ? amInsertBefore
                                     : mode == dmBelow ? amInsertAfter
                                                       : amAddChildLast;
    const bool move = source == &tree && effect == dragdrop::kDropEffectMove;
    tree.ProcessOLEData(source, data, tree.DropTargetNode(), attach, move);
  };
}

// Two trees side by side on a form shown at a fixed place of the screen.
class TTwoTrees : public TUniForm {
 public:
  TTwoTrees() : TUniForm(L"TTwoTreesForm", L"Trees", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 520, 320) {
    for (TDataStringTree** tree : {&left, &right}) {
      *tree = &Add<TDataStringTree>();
      (*tree)->SetDragMode(dmAutomatic);
      (*tree)->ClipboardFormats().Add("Data Tree Data");
      TagNodes(**tree);
      TakeTreeDrops(**tree);
    }
    left->SetBounds(10, 10, 240, 260);
    right->SetBounds(270, 10, 240, 260);
  }
  TDataStringTree* left;
  TDataStringTree* right;
};

// The screen point of a node's row: Right true in the lower half of the
// row beyond its text (where a drop lands below it), else on its text.
POINT ScreenPointOf(TDataStringTree& tree, PDataNode node, bool right) {
  const TRect text = tree.GetDisplayRect(node, NoColumn, true);
  const TRect row = tree.GetDisplayRect(node, NoColumn, false);
  POINT p = right ? POINT{text.Right + 30, (row.Top + row.Bottom) / 2 + row.Height() / 4}
                  : POINT{(text.Left + text.Right) / 2, (row.Top + row.Bottom) / 2};
  ClientToScreen(tree.WindowHandle(), &p);
  return p;
}

class TreeRealDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasUnixTool(L"xdotool")) GTEST_SKIP() << "needs Wine and xdotool";
    form = std::make_unique<TTwoTrees>();
    SetWindowPos(form->Handle(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    form->Show();
    ASSERT_TRUE(test::Foreground(*form));
    for (TDataStringTree* tree : {form->left, form->right})
      ASSERT_TRUE(test::PumpForms([&] { return IsWindowVisible(tree->WindowHandle()) != FALSE; }));
  }
  std::unique_ptr<TTwoTrees> form;
};

TEST_F(TreeRealDrag, NodesDraggedWithinATreeMove) {
  TDataStringTree& tree = *form->left;
  for (char tag : std::string("ABCDE")) AddTagged(tree, nullptr, tag);
  test::PumpForms([] { return false; }, 200);
  PDataNode a = tree.GetFirst();
  PDataNode d = a->NextSibling->NextSibling->NextSibling;
  ASSERT_TRUE(test::XDrag(ScreenPointOf(tree, a, false), ScreenPointOf(tree, d, true)));
  EXPECT_TRUE(test::PumpForms([&] { return Tags(tree) == "BCDAE"; }, 5000))
      << "the left tree holds " << Tags(tree) << ", the right one " << Tags(*form->right);
  EXPECT_EQ(tree.TotalCount(), 5u) << "a move within the tree keeps the moved node";
  EXPECT_EQ(form->right->TotalCount(), 0u);
  EXPECT_FALSE(tree.TreeStates().Contains(tsOLEDragging));
}

// The drag of two nodes to the other tree copies them (the source keeps
// its nodes), and the source's picture follows the mouse over the target:
// the picture keeps its place relative to the mouse at every step.
TEST_F(TreeRealDrag, NodesDraggedToAnotherTreeAreCopiedUnderAPictureThatFollowsTheMouse) {
  TDataStringTree& source = *form->left;
  TDataStringTree& target = *form->right;
  source.TreeOptions().SetSelectionOptions(source.SelectionOptions() + toMultiSelect);
  for (char tag : std::string("ABC")) AddTagged(source, nullptr, tag);
  PDataNode parent = source.GetFirst();
  AddTagged(source, parent, 'x');
  source.SetExpanded(parent, true);
  AddTagged(target, nullptr, 'T');
  source.SetSelected(parent, true);
  source.SetSelected(parent->NextSibling, true);  // "B"; "x" goes with "A"
  test::PumpForms([] { return false; }, 200);
  struct TSeen {
    TRect picture;
    POINT cursor;
  };
  std::vector<TSeen> seen;
  const auto takeDrops = target.OnDragOver;
  target.OnDragOver = [&](TBaseDataTree& sender, TBaseDataTree* from, TShiftState shift, TDragState state, TPoint pt,
                          TDTDropMode mode, uint32_t& effect, bool& accept) {
    takeDrops(sender, from, shift, state, pt, mode, effect, accept);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (state == dsDragMove) seen.push_back({source.DragImage().DragImageRect(), cursor});
  };
  RECT area{};
  GetWindowRect(target.WindowHandle(), &area);
  const POINT from = ScreenPointOf(source, parent, false);
  const POINT to{(area.left + area.right) / 2, area.bottom - 40};
  ASSERT_TRUE(test::XDrag(from, to, 16));
  EXPECT_TRUE(test::PumpForms([&] { return Tags(target) == "TAxB"; }, 5000))
      << "the right tree holds " << Tags(target);
  EXPECT_EQ(Tags(source), "AxBC") << "a copy leaves the source whole";
  // The picture moved with the mouse: while it showed, the mouse kept its
  // place in it.
  std::vector<TSeen> shown;
  std::copy_if(seen.begin(), seen.end(), std::back_inserter(shown), [](const TSeen& s) { return !s.picture.IsEmpty(); });
  ASSERT_GE(shown.size(), 3u) << "the picture showed over the target at " << shown.size() << " of " << seen.size()
                              << " moves (shell drawn: " << source.DragImage().ShellDrawn() << ")";
  const int dx = shown.front().cursor.x - shown.front().picture.Left;
  const int dy = shown.front().cursor.y - shown.front().picture.Top;
  for (const TSeen& s : shown) {
    EXPECT_EQ(s.cursor.x - s.picture.Left, dx) << "at " << s.cursor.x << "," << s.cursor.y;
    EXPECT_EQ(s.cursor.y - s.picture.Top, dy) << "at " << s.cursor.x << "," << s.cursor.y;
  }
  EXPECT_NE(shown.front().picture.Left, shown.back().picture.Left) << "the picture moved";
  EXPECT_TRUE(source.DragImage().DragImageRect().IsEmpty()) << "the picture is gone after the drop";
}

// Nodes dragged into another program arrive there as the tree's UTF-16
// text of the dragged nodes, one line each, characters beyond the basic
// plane included, a text holding the separator quoted (its own quotes
// doubled); that program copies, so the tree keeps its nodes.
TEST_F(TreeRealDrag, NodesDraggedIntoAnotherProgramArriveAsTheirText) {
  TDataStringTree& source = *form->left;
  source.TreeOptions().SetSelectionOptions(source.SelectionOptions() + toMultiSelect);
  source.ClipboardFormats().Add("Unicode text");
  const std::u16string texts[] = {u"Gr\u00FC\u00DFe {a}\\b \u4E2D\u6587", u"\U0001F600 \"x\"\ty"};
  const auto tagText = source.OnGetText;
  source.OnGetText = [&](TCustomDataStringTree& tree, PDataNode node, TColumnIndex column, TDSTTextType type,
                         std::u16string& text) {
    tagText(tree, node, column, type, text);
    text = texts[text == u"Node A" ? 0 : 1];
  };
  AddTagged(source, nullptr, 'A');
  AddTagged(source, nullptr, 'B');
  AddTagged(source, nullptr, 'C');
  source.SetSelected(source.GetFirst(), true);
  source.SetSelected(source.GetFirst()->NextSibling, true);
  test::TPeer peer(L"target", RECT{600, 40, 960, 340});
  ASSERT_TRUE(peer.Editor()) << "the peer program did not come up";
  test::PumpForms([] { return false; }, 200);
  const std::u16string lines = texts[0] + u"\r\n\"\U0001F600 \"\"x\"\"\ty\"\r\n";
  const std::wstring wanted(lines.begin(), lines.end());
  ASSERT_TRUE(test::XDrag(ScreenPointOf(source, source.GetFirst(), false), peer.Centre(), 16));
  EXPECT_TRUE(test::PumpForms([&] { return test::TextOf(peer.Editor()) == wanted; }, 10000))
      << "the other program shows: " << test::Utf8Of(test::TextOf(peer.Editor()));
  EXPECT_EQ(Tags(source), "ABC");
  EXPECT_FALSE(source.TreeStates().Contains(tsOLEDragging));
}

TEST_F(TreeRealDrag, AColumnIsSizedByDraggingItsEdge) {
  TDataStringTree& tree = *form->right;
  for (int width : {90, 80}) tree.Header().Columns().Add()->SetWidth(width);
  tree.Header().Columns()[0].SetText(u"Name");
  tree.Header().Columns()[1].SetText(u"Value");
  tree.Header().SetOptions(tree.Header().Options() + hoVisible + hoColumnResize);
  AddTagged(tree, nullptr, 'A');
  ASSERT_TRUE(test::PumpForms([&] { return tree.HeaderRect().bottom > tree.HeaderRect().top; }));
  // The first column's right edge in the header band, on the screen.
  POINT client{90, -static_cast<int>(tree.Header().Height()) / 2};
  ClientToScreen(tree.WindowHandle(), &client);
  ASSERT_TRUE(test::XDrag(client, POINT{client.x + 40, client.y}, 8));
  EXPECT_TRUE(test::PumpForms([&] { return tree.Header().Columns()[0].Width() == 130; }, 5000))
      << "the column is " << tree.Header().Columns()[0].Width() << " wide";
  EXPECT_EQ(tree.Header().Columns()[1].LeftEdge(), 130);
  EXPECT_TRUE(tree.Header().States().Empty());
}

// ---- The data object's COM rules ----

class TreeDataObject : public ::testing::Test {
 protected:
  void SetUp() override {
    tree = &form.Add<TDataStringTree>();
    tree->SetBounds(0, 0, 200, 200);
    tree->ClipboardFormats().Add("Data Tree Data");
    tree->ClipboardFormats().Add("Unicode text");
    object = dragdrop::TComPtr<TDTDataObject>(TDTDataObject::Create(tree, false));
  }
  TUniForm form{L"TTreeDataObjectForm", L"Data", WS_OVERLAPPED | WS_CAPTION, 0, 220, 220};
  TDataStringTree* tree = nullptr;
  dragdrop::TComPtr<TDTDataObject> object;
};

TEST_F(TreeDataObject, TheEnumeratorHandsOutWhatIsLeftAndSkipsOnlyWhatThereIs) {
  dragdrop::TComPtr<IEnumFORMATETC> list;
  ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, list.Out()), S_OK);
  // The tree offers two formats; one more is set into the object.
  FORMATETC extra{0xC123, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_EQ(object->SetData(&extra, &medium, TRUE), S_OK);
  ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, list.Out()), S_OK);
  FORMATETC formats[5]{};
  ULONG fetched = 0;
  EXPECT_EQ(list->Next(5, formats, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 3u);
  EXPECT_EQ(formats[0].cfFormat, TreeGlobals().FormatTreeData);
  EXPECT_EQ(formats[2].cfFormat, 0xC123);
  EXPECT_EQ(list->Next(1, formats, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  list->Reset();
  EXPECT_EQ(list->Skip(1), S_OK);
  EXPECT_EQ(list->Skip(2), S_OK) << "exactly two left";
  EXPECT_EQ(list->Skip(3), S_FALSE);
  dragdrop::TComPtr<IEnumFORMATETC> clone;
  list->Reset();
  list->Skip(1);
  ASSERT_EQ(list->Clone(clone.Out()), S_OK);
  EXPECT_EQ(clone->Next(1, formats, nullptr), S_OK);
  EXPECT_EQ(formats[0].cfFormat, kFormatUnicodeText) << "the clone starts where its original stood";
  dragdrop::TComPtr<IEnumFORMATETC> none;
  EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, none.Out()), OLE_S_USEREG);
  EXPECT_FALSE(none);
}

TEST_F(TreeDataObject, TheReferenceIsReadButNotOfferedAndAWrongMediumAsksNobody) {
  FORMATETC reference{TreeGlobals().FormatTreeReference, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(object->QueryGetData(&reference), DV_E_FORMATETC);
  STGMEDIUM medium{};
  ASSERT_EQ(object->GetData(&reference, &medium), S_OK);
  ReleaseStgMedium(&medium);
  EXPECT_EQ(tree->GetTreeFromDataObject(object.Get()), static_cast<TBaseDataTree*>(tree));
  int asked = 0;
  tree->OnRenderOLEData = [&](TDataStringTree&, const FORMATETC&, STGMEDIUM&, bool, HRESULT&) { ++asked; };
  FORMATETC wrong{kFormatUnicodeText, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  EXPECT_EQ(object->GetData(&wrong, &medium), DV_E_TYMED);
  EXPECT_EQ(asked, 0);
}

TEST_F(TreeDataObject, SetDataKeepsACopyAndRefusesToCopyAPicture) {
  FORMATETC format{0xC200, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = dragdrop::GlobalFromBytes("kept");
  ASSERT_EQ(object->SetData(&format, &medium, FALSE), S_OK);
  ReleaseStgMedium(&medium);  // the object holds its own copy
  int asked = 0;
  tree->OnRenderOLEData = [&](TDataStringTree&, const FORMATETC&, STGMEDIUM&, bool, HRESULT&) { ++asked; };
  STGMEDIUM out{};
  ASSERT_EQ(object->GetData(&format, &out), S_OK);
  std::string bytes;
  bool empty = false;
  ASSERT_TRUE(dragdrop::ReadMediumBytes(out, bytes, empty));
  EXPECT_EQ(bytes.substr(0, 4), "kept");
  EXPECT_EQ(out.pUnkForRelease, static_cast<IUnknown*>(static_cast<IDataObject*>(object.Get())))
      << "handed out shared, released through the object";
  ReleaseStgMedium(&out);
  EXPECT_EQ(asked, 0) << "the tree was not asked";
  FORMATETC picture{0xC201, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM gdi{};
  gdi.tymed = TYMED_GDI;
  gdi.hBitmap = CreateBitmap(1, 1, 1, 1, nullptr);
  EXPECT_EQ(object->SetData(&picture, &gdi, FALSE), DV_E_TYMED);
  DeleteObject(gdi.hBitmap);
  EXPECT_TRUE(std::any_of(object->OfferedFormats().begin(), object->OfferedFormats().end(),
                          [](const TFormatEtc& f) { return f.cfFormat == 0xC201; }))
      << "the format stays offered, without data";
}

TEST_F(TreeDataObject, TheDragManagerEndsADragOnEscapeOrBothButtons) {
  IDTDragManager* manager = tree->GetDragManager();
  ASSERT_NE(manager, nullptr);
  dragdrop::TComPtr<IDropSource> source;
  ASSERT_EQ(manager->QueryInterface(IID_IDropSource, source.OutVoid()), S_OK);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

// The clipboard keeps a copied tree's data after the tree is gone.
TEST(TreeClipboard, ACopyOutlivesItsTree) {
  TUniForm form(L"TTreeClipboardForm", L"Clipboard", WS_OVERLAPPED | WS_CAPTION, 0, 220, 220);
  auto* tree = &form.Add<TDataStringTree>();
  TagNodes(*tree);
  tree->ClipboardFormats().Add("Data Tree Data");
  tree->ClipboardFormats().Add("Unicode text");
  AddTagged(*tree, nullptr, 'Q');
  tree->SetSelected(tree->GetFirst(), true);
  ASSERT_TRUE(tree->CopyToClipboard());
  form.RemoveControl(*tree);
  EXPECT_EQ(test::ClipboardText(), u"Node Q\r\n");
  auto* other = &form.Add<TDataStringTree>();
  TagNodes(*other);
  ASSERT_TRUE(other->PasteFromClipboard());
  EXPECT_EQ(Tags(*other), "Q");
}

}  // namespace
}  // namespace qym::tree::testing
