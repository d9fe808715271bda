// Writes the small saved corpus of the tree-stream fuzz target: each file
// is a control byte (which reader, which options) followed by the data.
// Run once by hand: make_tree_stream_corpus <folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"

using namespace qym::tree;
using qym::TMemoryStream;
using qym::TStream;

namespace {

void Write(const std::filesystem::path& folder, const std::string& name, uint8_t control,
           const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.put(static_cast<char>(control));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> BytesOf(const TMemoryStream& stream) {
  const std::string_view bytes = stream.View();
  return {bytes.begin(), bytes.end()};
}

// A small tree: two folders, one expanded, a few leaves with user data, a
// selected node and check boxes.
void Fill(TBaseDataTree& tree) {
  tree.SetNodeDataSize(8);
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.OnSaveNode = [](TBaseDataTree& t, PDataNode n, TStream& s) {
    if (n && n->Index % 2 == 0) s.WriteBuffer(t.GetNodeData<uint64_t>(n), sizeof(uint64_t));
  };
  PDataNode a = tree.AddChild(nullptr);
  PDataNode b = tree.AddChild(nullptr);
  for (int i = 0; i < 3; ++i) *tree.GetNodeData<uint64_t>(tree.AddChild(a)) = 0x1111 * (i + 1);
  PDataNode c = tree.AddChild(b);
  tree.AddChild(c);
  tree.SetExpanded(a, true);
  tree.SetNodeHeight(b, 30);
  tree.SetSelected(a->LastChild, true);
  c->CheckType = ctCheckBox;
  c->CheckState = csCheckedNormal;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  TBaseDataTree tree;
  Fill(tree);

  TMemoryStream whole;
  tree.SaveToStream(whole);
  Write(folder, "whole_tree", 0x10, BytesOf(whole));
  Write(folder, "whole_tree_single", 0x00 | (2 << 5), BytesOf(whole));

  TMemoryStream empty;
  TBaseDataTree none;
  none.SaveToStream(empty);
  Write(folder, "empty_tree", 0x00, BytesOf(empty));

  TMemoryStream one;
  tree.SaveToStream(one, tree.GetFirstNoInit());
  Write(folder, "one_subtree", 0x10 | (3 << 5), BytesOf(one));

  // Version 1: no count, the old state byte.
  std::vector<uint8_t> v1 = {0x45, 0x20, 0x44, 0, 0x54, 0, 1, 0, 0x20, 0, 0x46, 0x20};
  for (uint8_t state : {0x01, 0x81}) {
    std::vector<uint8_t> node = {1, 0, 0, 0, 28, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 18, 0, 0, 0,
                                 state, 50, 0, 0};
    v1.insert(v1.end(), node.begin(), node.end());
  }
  Write(folder, "version_one", 0x10, v1);

  // Pasted node chunks, as the clipboard carries them.
  TMemoryStream clip;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling) tree.WriteNode(clip, n);
  Write(folder, "paste_last_child", 0x01 | 0x10, BytesOf(clip));
  Write(folder, "paste_after", 0x01 | 0x04 | 0x08, BytesOf(clip));

  // Header streams.
  TBaseDataTree columns;
  for (int i = 0; i < 3; ++i) columns.Header().Columns().Add()->SetText(u"Col");
  columns.Header().Columns()[0].SetPosition(2);
  columns.Header().SetSortColumn(1);
  TMemoryStream header;
  columns.Header().WriteToStream(header);
  Write(folder, "header_v3", 0x02, BytesOf(header));
  return 0;
}
