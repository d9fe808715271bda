// Update blocks, change notification, tree states, form loading, copying
// and the published properties.
#include <gtest/gtest.h>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// Drives a tree through its public calls and checks what it reports back and what state it ends
// in. Callbacks append to local vectors or bump counters, while TestTree records timer requests,
// invalidations and window recreations, so nothing here needs a real window or waits for time to
// pass. Several tests install their callbacks only after the setup calls, because changes made
// during setup would otherwise be recorded too. Expected lists are compared whole, so an extra,
// missing or reordered notification fails the test.
TEST(TreeUpdate, NestedBlocksDeliverOneAccumulatedStructureChange) {
  TestTree tree;
  PDataNode p1 = tree.AddChild(nullptr), p2 = tree.AddChild(nullptr);
  std::vector<TUpdateState> updates;
  std::vector<std::pair<PDataNode, TChangeReason>> changes;
  tree.OnUpdating = [&](TBaseDataTree&, TUpdateState s) { updates.push_back(s); };
  tree.OnStructureChange = [&](TBaseDataTree&, PDataNode n, TChangeReason r) { changes.push_back({n, r}); };
  tree.BeginUpdate();
  tree.BeginUpdate();
  tree.AddChild(p1);
  tree.EndUpdate();
  tree.AddChild(p2);
  EXPECT_TRUE(changes.empty());
  tree.EndUpdate();
  // The inner BeginUpdate and the inner EndUpdate each report usUpdate; usBegin and usEnd belong
  // to the outermost pair.
  EXPECT_EQ(updates, (std::vector<TUpdateState>{usBegin, usUpdate, usUpdate, usEnd}));
  ASSERT_EQ(changes.size(), 1u);
  // Two children were added, under p1 and then p2. The single notice names the later parent, and
  // crAccumulated replaces the separate reasons.
  EXPECT_EQ(changes[0].first, p2);
  EXPECT_EQ(changes[0].second, crAccumulated);
  EXPECT_EQ(tree.UpdateCount(), 0);
}

TEST(TreeUpdate, StructureChangeThenChangeAtTheEndOfABlock) {
  TestTree tree;
  tree.SetRootNodeCount(2);
  std::vector<std::string> order;
  tree.OnStructureChange = [&](TBaseDataTree&, PDataNode, TChangeReason) { order.push_back("structure"); };
  tree.OnChange = [&](TBaseDataTree&, PDataNode) { order.push_back("change"); };
  tree.BeginUpdate();
  // The selection is made before the node is added, so the expected order below comes from
  // EndUpdate and not from the order of these calls.
  tree.SetSelected(tree.GetFirstNoInit(), true);
  tree.AddChild(nullptr);
  tree.EndUpdate();
  EXPECT_EQ(order, (std::vector<std::string>{"structure", "change"}));
}

TEST(TreeUpdate, ChangeDelay) {
  TestTree tree;
  tree.hasWindow = true;
  tree.SetRootNodeCount(3);
  std::vector<PDataNode> fired;
  tree.OnChange = [&](TBaseDataTree&, PDataNode n) { fired.push_back(n); };
  std::vector<PDataNode> n = AllNodes(tree);
  tree.SetSelected(n[0], true);
  tree.SetSelected(n[1], true);
  // Selecting n[0] fires once. Selecting n[1] without multi-selection first clears n[0] and then
  // selects n[1], which fires twice more.
  EXPECT_EQ(fired.size(), 3u) << "without a delay every change fires at once (the clear too)";
  fired.clear();
  tree.SetChangeDelay(200);
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetSelected(n[0], true);
  tree.SetSelected(n[2], true);
  EXPECT_TRUE(fired.empty());
  ASSERT_EQ(tree.timers.count(ChangeTimer), 1u);
  EXPECT_EQ(tree.timers[ChangeTimer], 200u);
  // TestTree only notes the timer in its map and never runs it, so the test plays the expiry
  // itself. Two selections then yield one event, for the last node changed.
  tree.ChangeTimerExpired();
  EXPECT_EQ(fired, (std::vector<PDataNode>{n[2]}));
  EXPECT_EQ(tree.timers.count(ChangeTimer), 0u);
  EXPECT_FALSE(tree.TreeStates().Contains(tsChangePending));
}

TEST(TreeUpdate, SynchModeDeliversAtOnceDespiteADelay) {
  TestTree tree;
  tree.SetChangeDelay(500);
  std::vector<TChangeReason> reasons;
  tree.OnStructureChange = [&](TBaseDataTree&, PDataNode, TChangeReason r) { reasons.push_back(r); };
  // With the delay set, the insertion is only marked as pending; its reason never reaches the
  // callback, as the later check of the whole list shows.
  tree.InsertNode(nullptr, amAddChildLast);
  EXPECT_TRUE(reasons.empty());
  EXPECT_TRUE(tree.TreeStates().Contains(tsStructureChangePending));
  tree.DoStateChange({tsSynchMode});
  tree.StructureChange(nullptr, crChildDeleted);
  // Delivered at once with the reason given; the pending notice goes with it.
  EXPECT_EQ(reasons, (std::vector<TChangeReason>{crChildDeleted}));
  EXPECT_FALSE(tree.TreeStates().Contains(tsStructureChangePending));
}

TEST(TreeUpdate, StateChangesAreAnnouncedOnlyWhenSomethingChanges) {
  TestTree tree;
  int fired = 0;
  tree.OnStateChange = [&](TBaseDataTree&, TDataTreeStates, TDataTreeStates) { ++fired; };
  tree.BeginUpdate();
  EXPECT_EQ(fired, 1);
  // BeginUpdate has already entered tsUpdating, so entering it again leaves the counter at 1.
  tree.DoStateChange({tsUpdating});
  EXPECT_EQ(fired, 1);
  tree.DoStateChange({tsHint}, {tsHint});
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(tree.TreeStates().Contains(tsHint)) << "named in both means cleared";
  tree.EndUpdate();
}

TEST(TreeUpdate, FormLoadingCreatesTheNodesInLoaded) {
  TestTree tree;
  tree.BeginLoading();
  // While loading, the count is only remembered and no node exists yet, which is why the node data
  // size can still follow it.
  tree.SetRootNodeCount(5);
  tree.SetNodeDataSize(24);
  EXPECT_EQ(tree.TotalCount(), 0u);
  EXPECT_TRUE(tree.TreeStates().Contains(tsNeedRootCountUpdate));
  tree.Loaded();
  EXPECT_EQ(tree.RootNodeCount(), 5u);
  // The hidden root is not counted here: the tree answers 5, while the root's own stored total,
  // which includes itself, is 6.
  EXPECT_EQ(tree.TotalCount(), 5u);
  EXPECT_EQ(tree.NodeDataSize(), 24);
  EXPECT_FALSE(tree.TreeStates().Contains(tsNeedRootCountUpdate));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeUpdate, OldOptionNames) {
  TestTree tree;
  // Each known name lands in the option set it belongs to under its new name; the unknown one adds
  // nothing to any set.
  tree.ReadOldOptions({"voMultiSelect", "voShowRoot", "voNoSuchOption"});
  EXPECT_EQ(tree.PaintOptions(), TDTPaintOptions{toShowRoot});
  EXPECT_EQ(tree.SelectionOptions(), TDTSelectionOptions{toMultiSelect});
  EXPECT_TRUE(tree.AutoOptions().Empty());
  EXPECT_TRUE(tree.MiscOptions().Empty());
  EXPECT_TRUE(tree.AnimationOptions().Empty());
}

TEST(TreeUpdate, AssignCopiesPropertiesAndTheTopLevelCountOnly) {
  TestTree source;
  source.SetNodeDataSize(sizeof(int));
  source.SetRootNodeCount(4);
  *source.GetNodeData<int>(source.GetFirstNoInit()) = 99;
  source.SetDefaultNodeHeight(22);
  source.SetIndent(30);
  source.TreeOptions().SetSelectionOptions({toMultiSelect, toFullRowSelect});
  source.Colors().SetHotColor(0x123456);
  TestTree copy;
  copy.Assign(source);
  EXPECT_EQ(copy.RootNodeCount(), 4u);
  // The 99 stays in the source: the copy makes its own four nodes, and their data starts at zero.
  EXPECT_EQ(*copy.GetNodeData<int>(copy.GetFirstNoInit()), 0);
  EXPECT_EQ(copy.DefaultNodeHeight(), 22u);
  EXPECT_EQ(copy.Indent(), 30u);
  EXPECT_EQ(copy.SelectionOptions(), source.SelectionOptions());
  EXPECT_EQ(copy.Colors().HotColor(), 0x123456u);
}

// A new tree gives every node the default height of 18 pixels: the rows
// follow each other 18 pixels apart, and a node set higher moves the rows
// below it.
TEST(TreeUpdate, ANewTreesRowsLieOneDefaultHeightApart) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  std::vector<PDataNode> roots;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling) roots.push_back(n);
  ASSERT_EQ(roots.size(), 3u);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(tree.GetNodeAt(0, 18 * row), roots[row]) << row;
    // A row owns its top pixel up to the one before the next top: row 1 covers 18 to 35. The first
    // y past the last row, 54, finds nothing.
    EXPECT_EQ(tree.GetNodeAt(0, 18 * row + 17), roots[row]) << row;
  }
  EXPECT_EQ(tree.GetNodeAt(0, 3 * 18), nullptr);
  // The lookups above ran with the old heights, so the answers below also show that no outdated
  // row position is used. Row 0 now covers 0 to 29, which moves row 1 from 18 to 30.
  tree.SetNodeHeight(roots[0], 30);
  EXPECT_EQ(tree.GetNodeAt(0, 18), roots[0]);
  EXPECT_EQ(tree.GetNodeAt(0, 30), roots[1]);
}

TEST(TreeUpdate, SettersReactOnlyToChanges) {
  TestTree tree;
  tree.hasWindow = true;
  int before = tree.invalidations;
  // 4 and lmNormal are what a new tree already has, so setting them must not repaint. The later
  // values differ, and each costs one invalidation.
  tree.SetMargin(4);
  tree.SetLineMode(lmNormal);
  EXPECT_EQ(tree.invalidations, before);
  tree.SetMargin(6);
  tree.SetLineMode(lmBands);
  EXPECT_EQ(tree.invalidations, before + 2);
  tree.SetBorderStyle(bsSingle);
  EXPECT_EQ(tree.recreations, 0);
  // A border change goes through RecreateWnd, whereas margin and line mode only invalidate.
  tree.SetBorderStyle(bsNone);
  EXPECT_EQ(tree.recreations, 1);
}

TEST(TreeUpdate, RemovedComponentsAreForgotten) {
  TestTree tree;
  // The setters and Notification may only store and compare these pointers; following one would
  // read a plain int as a component.
  int imagesStandIn = 0, customStandIn = 0, menuStandIn = 0;
  auto* images = reinterpret_cast<TCustomImageList*>(&imagesStandIn);
  auto* custom = reinterpret_cast<TCustomImageList*>(&customStandIn);
  auto* menu = reinterpret_cast<TPopupMenu*>(&menuStandIn);
  tree.SetImages(images);
  tree.SetCustomCheckImages(custom);
  tree.SetCheckImageKind(ckCustom);
  EXPECT_EQ(tree.CheckImages(), custom);
  tree.SetPopupMenu(menu);
  // The header holds the same image list as the tree, so one removal notice has to clear both
  // references.
  tree.Header().SetImages(images);
  tree.Notification(images, opRemove);
  tree.Notification(custom, opRemove);
  tree.Notification(menu, opInsert);
  EXPECT_EQ(tree.Images(), nullptr);
  EXPECT_EQ(tree.Header().Images(), nullptr);
  EXPECT_EQ(tree.CustomCheckImages(), nullptr);
  // Losing the custom images also moves the kind away from ckCustom, which would have no list left
  // to draw from.
  EXPECT_EQ(tree.CheckImageKind(), ckLightCheck);
  EXPECT_EQ(tree.PopupMenu(), menu) << "only removals count";
  tree.Notification(menu, opRemove);
  EXPECT_EQ(tree.PopupMenu(), nullptr);
}

TEST(TreeUpdate, LoadedRebuildsColumnPositionsFromTheStoredValues) {
  TestTree tree;
  tree.BeginLoading();
  TDataTreeColumns& columns = tree.Header().Columns();
  for (int i = 0; i < 4; ++i) columns.Add();
  // Stored positions as form data gives them, one of them damaged (taken
  // twice): every column still gets exactly one place.
  for (auto [column, position] : {std::pair{0, 2u}, {1, 0u}, {2, 2u}, {3, 1u}}) columns[column].SetPosition(position);
  tree.Header().SetMainColumn(7);
  tree.Loaded();
  // Read by position: column 1 asked for 0 and column 3 for 1. Columns 0 and 2 both asked for 2;
  // the lower index keeps it and column 2 takes the free place 3.
  EXPECT_EQ(columns.PositionMap(), (std::vector<TColumnIndex>{1, 3, 0, 2}));
  EXPECT_FALSE(columns.PositionsStale());
  EXPECT_EQ(tree.Header().MainColumn(), 3) << "clamped after loading";
  // Column 2 stands last, so its left edge is the summed width of the three columns before it, 50
  // pixels each.
  EXPECT_EQ(columns[2].LeftEdge(), 150);
}

}  // namespace
}  // namespace qym::tree::testing
