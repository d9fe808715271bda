// Helpers for the tree tests: a tree that records what it asks of its
// window, a brute-force recount of every total, and small builders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/tree/base_data_tree.h"
#include "support/byte_streams.h"

namespace qym::tree::testing {

using testing_support::BytesStream;
using testing_support::ReadValue;
using testing_support::WriteValue;

// A tree without a window that records timer requests and can pretend to
// have a window.
class TestTree : public TBaseDataTree {
 public:
  TestTree() = default;
  explicit TestTree(TOptionsFactory factory) : TBaseDataTree(factory) {}

  using TBaseDataTree::AdjustTotalCount;
  using TBaseDataTree::AdjustTotalHeight;
  using TBaseDataTree::CreateNodeRecord;
  using TBaseDataTree::DoChecking;
  using TBaseDataTree::DoFocusNode;
  using TBaseDataTree::FindNodeInSelection;
  using TBaseDataTree::InitChildren;
  using TBaseDataTree::InitNode;
  using TBaseDataTree::InternalAddFromStream;
  using TBaseDataTree::InternalConnectNode;
  using TBaseDataTree::InternalDisconnectNode;
  using TBaseDataTree::InternalRemoveFromSelection;
  using TBaseDataTree::ReadNode;
  using TBaseDataTree::SetComponentState;

  bool HandleAllocated() const override { return hasWindow; }
  void SetTimer(unsigned Id, unsigned Milliseconds) override { timers[Id] = Milliseconds; }
  void KillTimer(unsigned Id) override { timers.erase(Id); }
  void Invalidate() override { ++invalidations; }
  void RecreateWnd() override { ++recreations; }
  void RegisterDropTarget(bool Register) override { dropTargetRegistrations.push_back(Register); }

  void SetOffsets(int x, int y) {
    offsetX_ = x;
    offsetY_ = y;
  }

  bool hasWindow = false;
  std::map<unsigned, unsigned> timers;
  int invalidations = 0;
  int recreations = 0;
  std::vector<bool> dropTargetRegistrations;
};

// Every node of a tree in tree order, without initialising anything.
inline std::vector<PDataNode> AllNodes(const TBaseDataTree& tree) {
  std::vector<PDataNode> nodes;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n)) nodes.push_back(n);
  return nodes;
}

struct RecountResult {
  uint32_t count;
  uint32_t height;
};

// Recomputes the totals of Node's subtree from scratch and checks every
// stored total, link and index against them.
inline RecountResult RecountSubtree(const TBaseDataTree& tree, PDataNode node, bool denseIndexes,
                                    std::string& error) {
  uint32_t count = 1;
  uint64_t shownChildren = 0;
  uint32_t childRecords = 0;
  PDataNode prev = nullptr;
  for (PDataNode c = node->FirstChild; c; c = c->NextSibling) {
    if (c->Parent != node) error += "bad parent link; ";
    if (c->PrevSibling != prev) error += "bad previous-sibling link; ";
    if (denseIndexes && c->Index != childRecords) error += "index not dense; ";
    if (prev && c->Index <= prev->Index) error += "indexes out of order; ";
    RecountResult r = RecountSubtree(tree, c, denseIndexes, error);
    count += r.count;
    if (c->States & vsVisible) shownChildren += r.height;
    prev = c;
    ++childRecords;
  }
  if (node->LastChild != prev) error += "bad last-child link; ";
  if (node->ChildCount != childRecords) error += "ChildCount differs from the child records; ";
  uint32_t own = node == tree.RootNode() ? tree.DefaultNodeHeight() : node->NodeHeight;
  uint64_t height = own + ((node->States & vsExpanded) ? shownChildren : 0);
  if (node->TotalCount != count) error += "TotalCount wrong; ";
  if (node->TotalHeight != height) error += "TotalHeight wrong; ";
  return {count, static_cast<uint32_t>(height)};
}

struct VisibleRow {
  PDataNode node;
  int64_t top;
  int64_t height;
};

// The shown rows in order, found by brute force.
inline std::vector<VisibleRow> VisibleRows(const TBaseDataTree& tree) {
  std::vector<VisibleRow> rows;
  int64_t top = 0;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n)) {
    bool shown = (n->States & vsVisible) != 0;
    for (PDataNode p = n->Parent; shown && p != tree.RootNode(); p = p->Parent)
      shown = (p->States & vsVisible) && (p->States & vsExpanded);
    if (!shown) continue;
    rows.push_back({n, top, n->NodeHeight});
    top += n->NodeHeight;
  }
  return rows;
}

// Checks totals, links, indexes, the visible count and the row lookup of a
// tree against a recount; answers a description of what differs.
inline std::string CheckTreeInvariants(TBaseDataTree& tree, bool denseIndexes, int probes = 64,
                                       uint32_t seed = 1) {
  std::string error;
  RecountSubtree(tree, tree.RootNode(), denseIndexes, error);
  std::vector<VisibleRow> rows = VisibleRows(tree);
  if (tree.VisibleCount() != rows.size())
    error += "visible count " + std::to_string(tree.VisibleCount()) + " but " + std::to_string(rows.size()) +
             " rows; ";
  int64_t total = rows.empty() ? 0 : rows.back().top + rows.back().height;
  auto expect = [&](int64_t y) {
    PDataNode want = nullptr;
    int64_t wantTop = 0;
    auto it = std::upper_bound(rows.begin(), rows.end(), y, [](int64_t v, const VisibleRow& r) { return v < r.top; });
    // Rows of height 0 share their top with the next row; the lookup
    // answers the last row whose range holds y.
    while (it != rows.begin()) {
      --it;
      if (y < it->top + it->height) {
        want = it->node;
        wantTop = it->top;
      }
      break;
    }
    int top = -12345;
    PDataNode got = tree.GetNodeAt(0, static_cast<int>(y), false, top);
    if (got != want) error += "GetNodeAt(" + std::to_string(y) + ") wrong; ";
    if (want && top != wantTop) error += "NodeTop wrong at " + std::to_string(y) + "; ";
  };
  if (!rows.empty()) {
    expect(0);
    expect(total - 1);
    expect(total);
    // Every visible row may have height 0: then no y falls inside a row.
    uint32_t state = seed;
    for (int i = 0; total > 0 && i < probes; ++i) {
      state = state * 1664525u + 1013904223u;
      expect(static_cast<int64_t>(state % static_cast<uint32_t>(total)));
    }
    for (const TCacheEntry& e : tree.PositionCache()) {
      expect(e.AbsoluteTop);
      if (e.AbsoluteTop > 0) expect(static_cast<int64_t>(e.AbsoluteTop) - 1);
    }
  }
  // Selection flags and count agree.
  int flagged = 0;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
    if (n->States & vsSelected) ++flagged;
  if (tree.UpdateCount() == 0 && flagged != tree.SelectionCount()) error += "selection count differs from flags; ";
  return error;
}

// A node as a test writes it into a stream by hand.
struct NodeShape {
  uint32_t height = 18;
  uint16_t states = vsInitialized | vsVisible;
  std::vector<NodeShape> children;
  std::string user;  // user chunk body, none when empty
  int32_t childCountOverride = -1;
  std::vector<std::pair<int32_t, std::string>> extraChunks;  // (type, body)
};

inline void PutI32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// One node's anchor chunk in the layout of the given version.
inline void AppendNode(std::vector<uint8_t>& out, const NodeShape& shape, int version = 2) {
  std::vector<uint8_t> base;
  uint32_t count = shape.childCountOverride >= 0 ? static_cast<uint32_t>(shape.childCountOverride)
                                                : static_cast<uint32_t>(shape.children.size());
  PutI32(base, static_cast<int32_t>(count));
  PutI32(base, static_cast<int32_t>(shape.height));
  if (version >= 2) {
    base.push_back(static_cast<uint8_t>(shape.states));
    base.push_back(static_cast<uint8_t>(shape.states >> 8));
    base.insert(base.end(), {50, 0, 0});
    PutI32(base, 0);
  } else {
    base.push_back(static_cast<uint8_t>(shape.states));
    base.insert(base.end(), {50, 0, 0});
  }
  for (const NodeShape& child : shape.children) AppendNode(base, child, version);
  std::vector<uint8_t> body;
  PutI32(body, BaseChunk);
  PutI32(body, static_cast<int32_t>(base.size()));
  body.insert(body.end(), base.begin(), base.end());
  if (!shape.user.empty()) {
    PutI32(body, UserChunk);
    PutI32(body, static_cast<int32_t>(shape.user.size()));
    body.insert(body.end(), shape.user.begin(), shape.user.end());
  }
  for (const auto& [type, chunk] : shape.extraChunks) {
    PutI32(body, type);
    PutI32(body, static_cast<int32_t>(chunk.size()));
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  PutI32(out, AnchorChunk);
  PutI32(out, static_cast<int32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

inline std::vector<uint8_t> StreamHeader(int version = 2) {
  std::vector<uint8_t> out = {0x45, 0x20, 0x44, 0, 0x54, 0, static_cast<uint8_t>(version), 0, 0x20, 0, 0x46, 0x20};
  return out;
}

// A whole-tree stream: header, count (version 2) and the top-level nodes.
inline std::vector<uint8_t> TreeStream(const std::vector<NodeShape>& nodes, int version = 2) {
  std::vector<uint8_t> out = StreamHeader(version);
  if (version >= 2) PutI32(out, static_cast<int32_t>(nodes.size()));
  for (const NodeShape& n : nodes) AppendNode(out, n, version);
  return out;
}

}  // namespace qym::tree::testing
