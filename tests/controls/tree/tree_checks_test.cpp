// Check boxes, radio buttons and tri-state propagation.
#include <gtest/gtest.h>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// Exercises check states on a tri-state parent with three check box children. The handlers record,
// in order, which nodes were asked for permission and which were reported as changed, and refuse
// the node in refused, if one is set. Click asks first and changes only when allowed; tests that
// write CheckState directly bypass both events to prepare a starting position. Tables at the end
// cover the next state after a click and the image indexes.
class TreeChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.OnChecking = [this](TBaseDataTree&, PDataNode n, TCheckState& state, bool& allowed) {
      checking.push_back(n);
      if (n == refused) allowed = false;
      (void)state;
    };
    tree.OnChecked = [this](TBaseDataTree&, PDataNode n) { checked.push_back(n); };
    parent = tree.AddChild(nullptr);
    parent->CheckType = ctTriStateCheckBox;
    for (int i = 0; i < 3; ++i) {
      PDataNode c = tree.AddChild(parent);
      c->CheckType = ctCheckBox;
      kids.push_back(c);
    }
  }
  // The click path: ask, then change.
  void Click(PDataNode n, TCheckState state) {
    // A refusal ends the click here: DoCheckClick doesn't run and the node keeps its state.
    if (tree.DoChecking(n, state)) tree.DoCheckClick(n, state);
  }
  TestTree tree;
  PDataNode parent = nullptr;
  PDataNode refused = nullptr;
  std::vector<PDataNode> kids, checking, checked;
};

TEST_F(TreeChecks, CheckingTheParentChecksEveryChild) {
  Click(parent, csCheckedNormal);
  for (PDataNode c : kids) EXPECT_EQ(c->CheckState, csCheckedNormal);
  EXPECT_EQ(parent->CheckState, csCheckedNormal);
  // Permission is asked from the parent down, but the changes below are reported children first,
  // so the parent's event comes when its children are final.
  EXPECT_EQ(checking, (std::vector<PDataNode>{parent, kids[0], kids[1], kids[2]}));
  EXPECT_EQ(checked, (std::vector<PDataNode>{kids[0], kids[1], kids[2], parent}));
  // The marker for a running propagation must be gone once the click is done.
  EXPECT_FALSE(tree.TreeStates().Contains(tsCheckPropagation));
}

TEST_F(TreeChecks, ARefusedChildLeavesTheParentMixed) {
  refused = kids[1];
  Click(parent, csCheckedNormal);
  EXPECT_EQ(kids[1]->CheckState, csUncheckedNormal);
  // Two of three children are checked, so the parent turns mixed although the click asked for
  // checked.
  EXPECT_EQ(parent->CheckState, csMixedNormal);
}

TEST_F(TreeChecks, TheLastCheckedChildChecksTheParent) {
  // Written directly, so the parent isn't updated until the click on the third child.
  kids[0]->CheckState = csCheckedNormal;
  kids[1]->CheckState = csCheckedNormal;
  Click(kids[2], csCheckedNormal);
  EXPECT_EQ(parent->CheckState, csCheckedNormal);
  Click(kids[0], csUncheckedNormal);
  // Two of the three children are still checked.
  EXPECT_EQ(parent->CheckState, csMixedNormal);
}

TEST_F(TreeChecks, ARadioButtonUnchecksItsSiblingsQuietly) {
  for (PDataNode c : kids) c->CheckType = ctRadioButton;
  kids[0]->CheckState = csCheckedNormal;
  Click(kids[2], csCheckedNormal);
  EXPECT_EQ(kids[0]->CheckState, csUncheckedNormal);
  EXPECT_EQ(kids[2]->CheckState, csCheckedNormal);
  // The first button lost its check mark without OnChecking being raised for it.
  EXPECT_EQ(checking, (std::vector<PDataNode>{kids[2]}));
}

TEST_F(TreeChecks, ReadOnlyRefusesWithoutAsking) {
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly);
  TCheckState state = csCheckedNormal;
  EXPECT_FALSE(tree.DoChecking(kids[0], state));
  // The empty list shows that the option refuses before the handler is called.
  EXPECT_TRUE(checking.empty());
}

struct NextStateCase {
  TCheckType type;
  TCheckState from, to;
};

class TreeNextCheckState : public ::testing::TestWithParam<NextStateCase> {};

TEST_P(TreeNextCheckState, AClickNeverGivesTheMixedState) {
  TestTree tree;
  EXPECT_EQ(tree.NextCheckStateFor(GetParam().type, GetParam().from), GetParam().to);
}

// A pressed state counts like its unpressed one, so csUncheckedPressed leads to checked. Only the
// ctNone row yields the mixed state. Cases are named by position, so a new row in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, TreeNextCheckState,
    ::testing::Values(NextStateCase{ctCheckBox, csMixedNormal, csCheckedNormal},
                      NextStateCase{ctCheckBox, csCheckedNormal, csUncheckedNormal},
                      NextStateCase{ctTriStateCheckBox, csUncheckedPressed, csCheckedNormal},
                      NextStateCase{ctRadioButton, csUncheckedNormal, csCheckedNormal},
                      NextStateCase{ctButton, csCheckedNormal, csUncheckedNormal},
                      NextStateCase{ctNone, csUncheckedNormal, csMixedNormal}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TreeCheckImages, ImageIndexes) {
  TestTree tree;
  PDataNode n = tree.AddChild(nullptr);
  // A new node has no check type, and -1 stands for no image.
  EXPECT_EQ(tree.GetCheckImage(n), -1);
  struct Row {
    TCheckType type;
    TCheckState state;
    // The expected index while the node is enabled. A pressed image lies two above the normal one,
    // as in 9 and 11 for an unchecked box.
    int enabled;
  } rows[] = {{ctCheckBox, csUncheckedNormal, 9},       {ctCheckBox, csUncheckedPressed, 11},
              {ctTriStateCheckBox, csCheckedNormal, 13}, {ctCheckBox, csMixedNormal, 17},
              {ctRadioButton, csUncheckedNormal, 1},     {ctRadioButton, csCheckedPressed, 7},
              {ctButton, csCheckedNormal, 21},           {ctRadioButton, csMixedPressed, 19}};
  for (const Row& r : rows) {
    n->CheckType = r.type;
    n->CheckState = r.state;
    EXPECT_EQ(tree.GetCheckImage(n), r.enabled) << r.type << "/" << r.state;
  }
  n->CheckType = ctCheckBox;
  n->CheckState = csCheckedNormal;
  n->States |= vsDisabled;
  // The disabled image lies three above the enabled one: 13 + 3.
  EXPECT_EQ(tree.GetCheckImage(n), 16);
  EXPECT_EQ(TBaseDataTree::PressedCheckState(csMixedNormal), csMixedPressed);
  EXPECT_EQ(TBaseDataTree::UnpressedCheckState(csCheckedPressed), csCheckedNormal);
}

}  // namespace
}  // namespace qym::tree::testing
