// The tree stream: writing, reading, old versions, and refusing damaged or
// hostile data without changing the tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// A null node saves the whole tree, with the header and node count in front.
std::vector<uint8_t> Save(TBaseDataTree& tree, PDataNode node = nullptr) {
  BytesStream stream;
  tree.SaveToStream(stream, node);
  return stream.Bytes();
}

// Reads four bytes, lowest first; the caller must make sure that at + 3 is inside the vector. The
// top byte is made unsigned before the shift because a value of 0x80 or more would not fit a
// signed int once shifted by 24.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

TEST(TreeStream, EmptyTreeIsHeaderAndCount) {
  TestTree tree;
  std::vector<uint8_t> bytes = Save(tree);
  // Six 16-bit units, low byte first, make up the 12-byte header, and a 32-bit node count of zero
  // follows. Tests that patch streams rely on this layout: the count is at offset 12 and the first
  // node at 16.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x45, 0x20, 0x44, 0, 0x54, 0, 2, 0, 0x20, 0, 0x46, 0x20, 0, 0, 0, 0}));
  TestTree other;
  other.SetRootNodeCount(3);
  std::vector<PDataNode> copied;
  other.OnNodeCopied = [&](TBaseDataTree&, PDataNode n) { copied.push_back(n); };
  BytesStream stream(bytes);
  other.LoadFromStream(stream);
  EXPECT_EQ(other.TotalCount(), 0u);
  // Loading replaces the three nodes, and the copied event fires once with a null node for the
  // load as a whole.
  EXPECT_EQ(copied, (std::vector<PDataNode>{nullptr}));
}

TEST(TreeStream, ANodeWithoutUserDataHasNoUserChunk) {
  TestTree tree;
  PDataNode parent = tree.AddChild(nullptr);
  tree.AddChild(parent);
  tree.OnSaveNode = [&](TBaseDataTree&, PDataNode n, TStream& s) {
    // Writes one byte for the child and nothing for the parent, so one stream shows a node with a
    // user chunk and one without.
    if (n != parent) WriteValue<uint8_t>(s, 7);
  };
  std::vector<uint8_t> bytes = Save(tree);
  // Header, count, then the parent's anchor: its size is the base chunk
  // (8 + 17 + the child's anchor) and no user chunk.
  EXPECT_EQ(I32At(bytes, 16), AnchorChunk);
  // A chunk is 8 bytes of type and size followed by its body, and the size leaves out those 8
  // bytes. The child takes 8 for its anchor, 25 for its base chunk and 9 for its user chunk, 42 in
  // all.
  int32_t childAnchor = 8 + (8 + 17) + (8 + 1);
  // The child sits inside the parent's base chunk, so the parent's anchor size is 8 + 17 + 42 =
  // 67. A user chunk for the parent, even an empty one, would add at least 8.
  EXPECT_EQ(I32At(bytes, 20), 8 + 17 + childAnchor);
  EXPECT_EQ(bytes.size(), 16u + 8 + 8 + 17 + childAnchor);
}

TEST(TreeStream, RoundTripKeepsStructureStatesAndUserData) {
  TestTree tree;
  tree.SetNodeDataSize(sizeof(int32_t));
  tree.OnSaveNode = [](TBaseDataTree& t, PDataNode n, TStream& s) { WriteValue(s, *t.GetNodeData<int32_t>(n)); };
  int32_t next = 100;
  // Each initialised node takes the next number, so values that end up on the wrong node after
  // loading are noticed.
  tree.OnInitNode = [&](TBaseDataTree& t, PDataNode, PDataNode n, TDataNodeInitStates& s) {
    *t.GetNodeData<int32_t>(n) = next++;
    if (t.GetNodeLevel(n) == 0) s.Include(ivsHasChildren);
  };
  tree.OnInitChildren = [](TBaseDataTree&, PDataNode, uint32_t& c) { c = 2; };
  tree.SetRootNodeCount(3);
  PDataNode first = tree.GetFirst();
  tree.SetExpanded(first, true);
  // The height and the check values set here differ from node to node, so a loader that merely
  // left defaults in place would fail the comparison below.
  tree.SetNodeHeight(first->FirstChild, 40);
  first->LastChild->CheckType = ctCheckBox;
  first->LastChild->CheckState = csCheckedNormal;
  std::vector<uint8_t> bytes = Save(tree);

  TestTree copy;
  copy.SetNodeDataSize(sizeof(int32_t));
  int inits = 0;
  // Counts calls and sets nothing, so the data found in the copy can come only from the stream.
  copy.OnInitNode = [&](TBaseDataTree&, PDataNode, PDataNode, TDataNodeInitStates&) { ++inits; };
  copy.OnLoadNode = [](TBaseDataTree& t, PDataNode n, TStream& s) { *t.GetNodeData<int32_t>(n) = ReadValue<int32_t>(s); };
  BytesStream stream(bytes);
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.TotalCount(), tree.TotalCount());
  EXPECT_EQ(copy.VisibleCount(), tree.VisibleCount());
  std::vector<PDataNode> a = AllNodes(tree), b = AllNodes(copy);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(*copy.GetNodeData<int32_t>(b[i]), *tree.GetNodeData<int32_t>(a[i]));
    // Only bits inside the mask may come back. Being an equality, this also fails if the loaded
    // node has a bit set outside it.
    EXPECT_EQ(b[i]->States, a[i]->States & 0xDDE9);
    EXPECT_EQ(b[i]->NodeHeight, a[i]->NodeHeight);
    EXPECT_EQ(b[i]->CheckState, a[i]->CheckState);
    EXPECT_EQ(b[i]->CheckType, a[i]->CheckType);
  }
  EXPECT_EQ(inits, 0) << "nodes saved initialised come back initialised";
  EXPECT_EQ(CheckTreeInvariants(copy, true), "");
  copy.OnSaveNode = tree.OnSaveNode;
  // With the same save handler, the copy must produce the identical bytes, which also covers
  // fields that the loop above does not compare.
  EXPECT_EQ(Save(copy), bytes);
}

TEST(TreeStream, VersionOneHasNoCountAndAnOldSelectedBit) {
  // In this version no count follows the header, so the nodes come directly after it and the
  // reader has to find out from the data that there are three.
  std::vector<uint8_t> bytes = StreamHeader(1);
  NodeShape plain;
  plain.states = vsInitialized;
  NodeShape selected;
  // Here 0x80 marks the node as selected, and the loader must translate it. Neither shape sets
  // vsVisible, yet the second node is expected to be visible after loading.
  selected.states = 0x80 | vsInitialized;
  AppendNode(bytes, plain, 1);
  AppendNode(bytes, selected, 1);
  AppendNode(bytes, plain, 1);
  for (bool multi : {true, false}) {
    TestTree tree;
    if (multi) tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    BytesStream stream(bytes);
    tree.LoadFromStream(stream);
    ASSERT_EQ(tree.TotalCount(), 3u);
    PDataNode second = tree.GetFirstNoInit()->NextSibling;
    EXPECT_TRUE(second->States & vsVisible);
    // The old bit becomes a selection only where the tree allows several selected nodes; otherwise
    // it is dropped and the count stays 0.
    EXPECT_EQ(tree.GetSelected(second), multi);
    EXPECT_EQ(tree.SelectionCount(), multi ? 1 : 0);
    EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  }
}

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int helpContext;
};

class TreeStreamHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TreeStreamHeader, IsRejectedAfterTheTreeWasCleared) {
  TestTree tree;
  tree.SetRootNodeCount(4);
  BytesStream stream(GetParam().bytes);
  try {
    tree.LoadFromStream(stream);
    FAIL() << "accepted";
  } catch (const EDataTreeError& e) {
    EXPECT_EQ(e.HelpContext(), GetParam().helpContext);
  }
  // The four nodes are gone although the load failed. A caller who wants to keep the old content
  // has to save it before loading.
  EXPECT_EQ(tree.TotalCount(), 0u);
}

// Starts from a valid empty stream and replaces one 16-bit header unit, low byte first.
// WithUnit(3, 3) writes 3 and 0 to bytes 6 and 7.
std::vector<uint8_t> WithUnit(size_t unit, uint16_t value) {
  std::vector<uint8_t> b = TreeStream({});
  b[2 * unit] = static_cast<uint8_t>(value);
  b[2 * unit + 1] = static_cast<uint8_t>(value >> 8);
  return b;
}

// The help context tells the failures apart: 2004 for 4 bytes where 12 are needed, 2002 for a
// wrong unit, 2003 for a version that is not supported.
INSTANTIATE_TEST_SUITE_P(Cases, TreeStreamHeader,
                         ::testing::Values(HeaderCase{"TooShort", {0x45, 0x20, 0x44, 0}, 2004},
                                           HeaderCase{"NotT", WithUnit(2, u'X'), 2002},
                                           HeaderCase{"BadEnd", WithUnit(5, 0x2045), 2002},
                                           HeaderCase{"Version3", WithUnit(3, 3), 2003}),
                         [](const auto& info) { return std::string(info.param.name); });

// Saved streams hold 0x20 in this unit, but the loader accepts another value, so a stricter header
// check would break this behaviour.
TEST(TreeStream, IgnoresTheFifthHeaderUnit) {
  TestTree tree;
  BytesStream stream(WithUnit(4, u'?'));
  tree.LoadFromStream(stream);
  EXPECT_EQ(tree.TotalCount(), 0u);
}

// ---- Damaged and hostile data ----

struct BadStreamCase {
  const char* name;
  std::vector<uint8_t> nodes;  // node chunks as pasted (no header)
  // Selects the exception expected when pasting: ERangeError if true, EDataTreeError if false. The
  // whole-tree test accepts either.
  bool rangeError = false;
};

// Produces bare node chunks without header or count, the form that AddNodesFromStream reads.
std::vector<uint8_t> Nodes(const std::vector<NodeShape>& shapes) {
  std::vector<uint8_t> out;
  for (const NodeShape& s : shapes) AppendNode(out, s);
  return out;
}

// Shifting the value as unsigned gives the same bytes for negative numbers on every platform: -8
// becomes F8 FF FF FF.
void SetI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Each case starts from well-formed nodes and damages one thing. A plain node is 33 bytes: anchor
// type at 0, anchor size at 4, base chunk type at 8, its size at 12 and 17 bytes of body from 16.
// The offsets patched below depend on that layout.
std::vector<BadStreamCase> BadStreams() {
  std::vector<BadStreamCase> cases;
  {
    std::vector<uint8_t> b = Nodes({NodeShape{}});
    SetI32(b, 4, -8);
    cases.push_back({"NegativeAnchorSize", b});
  }
  {
    std::vector<uint8_t> b = Nodes({NodeShape{}});
    // When pasted behind the 33-byte good node, this anchor's body starts at 41, and 41 +
    // 0x7FFFFFF0 no longer fits a signed 32-bit integer. A bounds check that adds the two in 32
    // bits would wrap and let the size through.
    SetI32(b, 4, 0x7FFFFFF0);
    cases.push_back({"OversizedAnchor", b});
  }
  {
    std::vector<uint8_t> b = Nodes({NodeShape{}});
    SetI32(b, 12, -1);  // the base chunk's size
    cases.push_back({"NegativeBaseSize", b});
  }
  {
    NodeShape shape;
    // Claims a million children with no bytes behind them, so the count has to be checked against
    // the data before it is acted on.
    shape.childCountOverride = 1000000;
    cases.push_back({"ChildCountTooLarge", Nodes({shape})});
  }
  {
    NodeShape shape;
    shape.children = {NodeShape{}};
    shape.childCountOverride = 2;  // 33 bytes cannot hold two nodes
    cases.push_back({"ChildCountAboveTheBytes", Nodes({shape})});
  }
  {
    NodeShape shape;
    // Three bytes cannot be a whole number of two-byte characters.
    shape.extraChunks = {{CaptionChunk, "abc"}};
    cases.push_back({"OddCaption", Nodes({shape})});
  }
  {
    NodeShape shape;
    std::vector<uint8_t> second;
    AppendNode(second, NodeShape{});
    // The second node's base chunk, appended to the first node's anchor.
    shape.extraChunks = {{BaseChunk, std::string(second.begin() + 16, second.begin() + 16 + 17)}};
    cases.push_back({"TwoBaseChunks", Nodes({shape})});
  }
  {
    NodeShape deep;
    // Wraps the shape in a new parent on each pass, so the result has MaxStreamNodeDepth + 2
    // levels, counting the innermost node. Moving the shape avoids copying the whole nest every
    // time.
    for (size_t i = 0; i < MaxStreamNodeDepth + 1; ++i) {
      NodeShape parent;
      parent.children.push_back(std::move(deep));
      deep = std::move(parent);
    }
    cases.push_back({"TooDeep", Nodes({deep})});
  }
  {
    NodeShape shape;
    // Cut down to 16 bits, 70000 would become 4464 and pass for an ordinary height, so the value
    // has to be checked before it is narrowed.
    shape.height = 70000;
    cases.push_back({"HeightAbove65535", Nodes({shape}), true});
  }
  {
    std::vector<uint8_t> b = Nodes({NodeShape{}});
    // Three bytes are too few for another 8-byte chunk header, so they can be neither a node nor a
    // clean end of the data.
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    cases.push_back({"TrailingBytes", b});
  }
  {
    std::vector<uint8_t> b = Nodes({NodeShape{}});
    // A base chunk type stands where a node has to open with its anchor.
    SetI32(b, 0, BaseChunk);
    cases.push_back({"NoAnchor", b});
  }
  return cases;
}

class TreeHostileStream : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(TreeHostileStream, PasteIsRefusedWithTheTreeUnchanged) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  PDataNode target = tree.GetFirstNoInit();
  tree.AddChild(target);
  // The saved bytes serve as a snapshot, so the comparison after the failed paste covers states
  // and heights as well as the structure.
  std::vector<uint8_t> before = Save(tree);
  // A good node first: nothing of it may arrive either.
  std::vector<uint8_t> data = Nodes({NodeShape{}});
  data.insert(data.end(), GetParam().nodes.begin(), GetParam().nodes.end());
  BytesStream stream(data);
  if (GetParam().rangeError)
    EXPECT_THROW(tree.AddNodesFromStream(stream, target, amAddChildLast, false), ERangeError);
  else
    EXPECT_THROW(tree.AddNodesFromStream(stream, target, amAddChildLast, false), EDataTreeError);
  EXPECT_EQ(Save(tree), before);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST_P(TreeHostileStream, WholeTreeLoadIsRefusedLeavingNothingHalfRead) {
  TestTree tree;
  std::vector<uint8_t> data = StreamHeader();
  // At most two nodes follow. A smaller count could let the load finish before it reached the
  // damage, because nodes beyond the count are not read; with 3, even the case with stray bytes at
  // the end is forced to read them.
  PutI32(data, 3);  // the count reaches into the damaged part
  std::vector<uint8_t> good = Nodes({NodeShape{}});
  data.insert(data.end(), good.begin(), good.end());
  data.insert(data.end(), GetParam().nodes.begin(), GetParam().nodes.end());
  BytesStream stream(data);
  EXPECT_ANY_THROW(tree.LoadFromStream(stream));
  // The good node in front is discarded as well, so a failed load ends with an empty tree and not
  // with part of the stream.
  EXPECT_EQ(tree.TotalCount(), 0u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeHostileStream, ::testing::ValuesIn(BadStreams()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TreeStream, NegativeNodeCountIsRefused) {
  TestTree tree;
  std::vector<uint8_t> data = StreamHeader();
  PutI32(data, -1);
  // A readable node follows, so the negative count alone has to cause the refusal.
  std::vector<uint8_t> good = Nodes({NodeShape{}});
  data.insert(data.end(), good.begin(), good.end());
  BytesStream stream(data);
  EXPECT_THROW(tree.LoadFromStream(stream), EDataTreeError);
  EXPECT_EQ(tree.TotalCount(), 0u);
}

TEST(TreeStream, ACountBelowTheNodesPresentReadsOnlyThatMany) {
  TestTree tree;
  std::vector<uint8_t> data = TreeStream({NodeShape{}, NodeShape{}, NodeShape{}});
  // Lowers the count from 3 to 2. The third node stays in the stream unread, and that is no error
  // here, whereas a paste has no count and refuses leftover bytes.
  SetI32(data, 12, 2);
  BytesStream stream(data);
  tree.LoadFromStream(stream);
  EXPECT_EQ(tree.TotalCount(), 2u);
}

TEST(TreeStream, TransientStatesAndBadCheckValuesDoNotComeBack) {
  NodeShape shape;
  shape.states = vsInitialized | vsVisible | vsDeleting | vsClearing | vsToggling | vsChecking | vsInitialUserData;
  // vsHasChildren is left out of the stored states on purpose; the loader has to set it because a
  // child was read.
  shape.children = {NodeShape{}};
  std::vector<uint8_t> data = TreeStream({shape});
  // The first 16 bytes are header and count, the next 16 the anchor and base chunk headers, so the
  // base body starts at 32 and this field is byte 43.
  data[16 + 16 + 11] = 9;    // CheckState out of range
  data[16 + 16 + 12] = 200;  // CheckType out of range
  TestTree tree;
  BytesStream stream(data);
  tree.LoadFromStream(stream);
  PDataNode node = tree.GetFirstNoInit();
  EXPECT_EQ(node->States & (vsDeleting | vsClearing | vsToggling | vsChecking | vsInitialUserData), 0);
  EXPECT_TRUE(node->States & vsHasChildren) << "a node with children read has the flag";
  // Values out of range fall back to defaults instead of being stored.
  EXPECT_EQ(node->CheckState, csUncheckedNormal);
  EXPECT_EQ(node->CheckType, ctNone);
  EXPECT_EQ(tree.GetCheckImage(node), -1);
  // The node can be deleted normally: nothing of a deletion was pending.
  tree.DeleteNode(node);
  EXPECT_EQ(tree.TotalCount(), 0u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeStream, UserReaderIsKeptInsideItsChunk) {
  NodeShape shape;
  shape.user = "abcdef";
  shape.extraChunks = {{77, "unknown chunk"}};
  // Two identical nodes, because the second can be read only if the stream is back at the right
  // place after the handler for the first has run.
  std::vector<uint8_t> data = TreeStream({shape, shape});
  // Covers a handler that reads nothing, one that stops after 2 of the 6 bytes, and one that reads
  // all 6 and then seeks 40 back, far beyond the start of its chunk. In each case the tree must go
  // on from the end of the chunk, wherever the handler left off.
  for (int readBytes : {0, 2, 6}) {
    TestTree tree;
    int calls = 0;
    tree.OnLoadNode = [&](TBaseDataTree&, PDataNode, TStream& s) {
      ++calls;
      std::vector<uint8_t> buffer(static_cast<size_t>(readBytes));
      if (readBytes) s.ReadBuffer(buffer.data(), buffer.size());
      if (readBytes == 6) s.Seek(-40, SeekOrigin::Current);  // wanders off backwards
    };
    BytesStream stream(data);
    tree.LoadFromStream(stream);
    EXPECT_EQ(tree.TotalCount(), 2u);
    EXPECT_EQ(calls, 2);
  }
}

TEST(TreeStream, PastedNodesAndTheirOrder) {
  TestTree source;
  source.SetNodeDataSize(sizeof(int32_t));
  source.OnSaveNode = [](TBaseDataTree& t, PDataNode n, TStream& s) { WriteValue(s, *t.GetNodeData<int32_t>(n)); };
  TMemoryStream clip;
  for (int32_t key : {1, 2, 3}) {
    PDataNode n = source.AddChild(nullptr);
    *source.GetNodeData<int32_t>(n) = key;
    // Three nodes written one after another, with no header or count between them.
    source.WriteNode(clip, n);
  }
  struct Case {
    TDTNodeAttachMode mode;
    // Expected keys in the folder. Adding last keeps the stream order behind the existing 0.
    // Adding first and inserting after the anchor place each node at the same spot, so 1, 2, 3
    // comes out as 3, 2, 1.
    std::vector<int32_t> keys;
  } cases[] = {{amAddChildLast, {0, 1, 2, 3}}, {amAddChildFirst, {3, 2, 1, 0}}, {amInsertAfter, {3, 2, 1}}};
  for (const Case& c : cases) {
    TestTree target;
    target.SetNodeDataSize(sizeof(int32_t));
    target.OnLoadNode = [](TBaseDataTree& t, PDataNode n, TStream& s) {
      *t.GetNodeData<int32_t>(n) = ReadValue<int32_t>(s);
    };
    std::vector<TChangeReason> reasons;
    target.OnStructureChange = [&](TBaseDataTree&, PDataNode, TChangeReason r) { reasons.push_back(r); };
    PDataNode folder = target.AddChild(nullptr);
    PDataNode anchor = target.AddChild(folder);  // key 0
    // Creating the folder and the anchor may have reported changes too; only those of the paste
    // are to be counted.
    reasons.clear();
    // A fresh stream for each case starts at the beginning of the same clip data, so no case
    // depends on where the previous one stopped reading.
    TReadOnlyMemoryStream stream(clip.Memory(), static_cast<size_t>(clip.Size()));
    EXPECT_TRUE(target.AddNodesFromStream(stream, c.mode == amInsertAfter ? anchor : folder, c.mode, true));
    std::vector<int32_t> keys;
    for (PDataNode n = folder->FirstChild; n; n = n->NextSibling)
      if (n != anchor || c.mode != amInsertAfter) keys.push_back(*target.GetNodeData<int32_t>(n));
    EXPECT_EQ(keys, c.keys) << c.mode;
    // Three nodes arrive but the listener hears of one accumulated change.
    EXPECT_EQ(reasons, (std::vector<TChangeReason>{crAccumulated}));
    EXPECT_EQ(CheckTreeInvariants(target, true), "");
  }
}

// Reading takes care of the selection flags of the nodes read, and of
// nothing else: a node selected elsewhere keeps its selection.
TEST(TreeStream, PastingLeavesTheSelectionOfOtherNodesAlone) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  PDataNode last = tree.RootNode()->LastChild;
  tree.SetSelected(last, true);
  NodeShape selected;
  selected.states = vsInitialized | vsVisible | vsSelected;
  std::vector<uint8_t> data;
  AppendNode(data, selected);
  BytesStream stream(data);
  tree.AddNodesFromStream(stream, tree.GetFirstNoInit(), amAddChildLast, false);
  EXPECT_TRUE(tree.GetSelected(last));
  // The tree allows a single selected node, so keeping the stored flag would leave two nodes
  // selected and the count wrong.
  EXPECT_EQ(tree.SelectionCount(), 1);
  EXPECT_FALSE(tree.GetSelected(tree.GetFirstNoInit()->FirstChild)) << "single selection drops stored flags";
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeStream, RefusedCopiesAreDeletedAgain) {
  TestTree source;
  TMemoryStream clip;
  source.SetRootNodeCount(3);
  for (PDataNode n = source.GetFirstNoInit(); n; n = n->NextSibling) source.WriteNode(clip, n);
  TestTree target;
  int offered = 0;
  target.OnNodeCopying = [&](TBaseDataTree&, PDataNode, PDataNode parent, bool& allowed) {
    EXPECT_EQ(parent, nullptr);
    // Refuses the second node only. The first and third still arrive, so one refusal does not end
    // the paste: three are offered and two remain.
    allowed = ++offered != 2;
  };
  // Writing left the position at the end, so without going back there would be nothing to read.
  clip.SetPosition(0);
  target.AddNodesFromStream(clip, nullptr, amAddChildLast, false);
  EXPECT_EQ(offered, 3);
  EXPECT_EQ(target.TotalCount(), 2u);
  EXPECT_EQ(CheckTreeInvariants(target, true), "");
}

TEST(TreeStream, LoadFromFile) {
  TestTree tree;
  tree.SetRootNodeCount(4);
  std::vector<uint8_t> bytes = Save(tree);
  auto path = std::filesystem::temp_directory_path() / "qym_tree_stream_test.bin";
  {
    // The inner block closes the file, and so flushes it, before the tree opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TestTree loaded;
  loaded.LoadFromFile(path.u16string());
  std::filesystem::remove(path);
  EXPECT_EQ(loaded.TotalCount(), 4u);
  EXPECT_THROW(loaded.LoadFromFile(u"/nonexistent/qym/tree.bin"), EFOpenError);
}

TEST(TreeStream, ReadOnlyTreeDoesNotLoad) {
  TestTree tree;
  tree.SetRootNodeCount(2);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly);
  BytesStream stream(TreeStream({}));
  // The stream is a valid empty tree that would otherwise clear both nodes. A read-only tree skips
  // the load without throwing, so the caller gets no sign that nothing was read.
  tree.LoadFromStream(stream);
  EXPECT_EQ(tree.TotalCount(), 2u);
}

}  // namespace
}  // namespace qym::tree::testing
