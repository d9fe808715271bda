// Feeds outside data to the tree's stream readers: whole-tree streams,
// pasted node chunks (clipboard and drag data) and header streams. Whatever
// the bytes, a reader either refuses them or leaves a tree whose totals,
// counts and links are right, and that writes out and reads back again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"

namespace {

using namespace qym::tree;
using qym::TMemoryStream;
using qym::TReadOnlyMemoryStream;
using qym::TStream;

struct Totals {
  uint32_t count;
  uint32_t height;
};

// A recount of the subtree that traps on any stored total that differs.
Totals Recount(const TBaseDataTree& tree, PDataNode node) {
  uint32_t count = 1;
  uint64_t shown = 0;
  uint32_t records = 0;
  PDataNode prev = nullptr;
  for (PDataNode c = node->FirstChild; c; c = c->NextSibling) {
    if (c->Parent != node || c->PrevSibling != prev) __builtin_trap();
    Totals t = Recount(tree, c);
    count += t.count;
    if (c->States & vsVisible) shown += t.height;
    prev = c;
    ++records;
  }
  if (node->LastChild != prev || node->ChildCount != records) __builtin_trap();
  uint64_t own = node == tree.RootNode() ? tree.DefaultNodeHeight() : node->NodeHeight;
  uint64_t height = own + ((node->States & vsExpanded) ? shown : 0);
  if (node->TotalCount != count || node->TotalHeight != static_cast<uint32_t>(height)) __builtin_trap();
  return {count, static_cast<uint32_t>(height)};
}

void CheckTree(TBaseDataTree& tree) {
  Recount(tree, tree.RootNode());
  uint32_t visible = 0;
  for (PDataNode n = tree.GetFirstVisibleNoInit(); n; n = tree.GetNextVisibleNoInit(n)) ++visible;
  if (visible != tree.VisibleCount()) __builtin_trap();
  int32_t selected = 0;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
    if (n->States & vsSelected) ++selected;
  if (selected != tree.SelectionCount()) __builtin_trap();
  int top = 0;
  tree.GetNodeAt(0, static_cast<int>(tree.RootNode()->TotalHeight / 2), false, top);
}

void Exercise(TBaseDataTree& tree) {
  CheckTree(tree);
  // What was read writes out and reads back.
  TMemoryStream saved;
  tree.SaveToStream(saved);
  TBaseDataTree again;
  again.TreeOptions().SetSelectionOptions(tree.SelectionOptions());
  saved.SetPosition(0);
  again.LoadFromStream(saved);
  if (again.TotalCount() != tree.TotalCount()) __builtin_trap();
  CheckTree(again);
  tree.FullExpand();
  tree.SortTree(NoColumn, sdAscending, false);
  CheckTree(tree);
  tree.FullCollapse();
  CheckTree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t control = data[0];
  TReadOnlyMemoryStream stream(data + 1, size - 1);
  TBaseDataTree tree;
  tree.SetNodeDataSize(8);
  if (control & 0x10) tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  // A user-data reader that takes a few bytes, or too many.
  uint8_t take = static_cast<uint8_t>((control >> 5) * 3);
  tree.OnLoadNode = [take](TBaseDataTree& t, PDataNode n, TStream& s) {
    if (!n) return;
    uint8_t buffer[24];
    int64_t got = s.Read(buffer, take);
    if (got >= 8) *t.GetNodeData<uint64_t>(n) = *reinterpret_cast<uint64_t*>(buffer);
  };
  try {
    switch (control & 0x03) {
      case 0:
        tree.LoadFromStream(stream);
        break;
      case 1: {
        tree.SetChildCount(nullptr, 3);
        PDataNode target = (control & 0x04) ? tree.GetFirstNoInit()->NextSibling : nullptr;
        static constexpr TDTNodeAttachMode modes[] = {amAddChildLast, amInsertAfter};
        tree.AddNodesFromStream(stream, target, modes[(control >> 3) & 1], false);
        break;
      }
      default:
        tree.Header().ReadFromStream(stream);
        tree.Header().Columns().RecomputeLefts(true);
        break;
    }
  } catch (const qym::Error&) {
    // Refused: the tree must still be whole.
  }
  try {
    Exercise(tree);
  } catch (const qym::Error&) {
    __builtin_trap();  // a tree that was read must write and read back
  }
  return 0;
}
