// The tree's input without a window: hit testing, the click rules, the
// rubber band, the key table, the incremental search, editing through an
// edit link, hint negotiation and the placement rules of the editor and
// the hint window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tree_window_fake.h"

namespace qym::tree::testing {
namespace {

// Records what an edit link is asked.
class RecordingLink : public IDTEditLink {
 public:
  // The log is held by reference and belongs to the tree under test, so its entries can still be
  // read after the tree has dropped the link at the end of an edit.
  explicit RecordingLink(std::vector<std::string>& log) : log_(log) {}
  bool BeginEdit() override { return Note("begin"); }
  bool CancelEdit() override { return Note("cancel"); }
  bool EndEdit() override { return Note("end"); }
  // The link agrees to every request, so an edit that does not start in these tests was stopped by
  // the tree or by OnEditing, not by the link.
  bool PrepareEdit(TBaseDataTree&, PDataNode, TColumnIndex) override { return Note("prepare"); }
  TRect GetBounds() const override { return bounds; }
  // Placing the editor is logged but reading its bounds is not, so the expected order "prepare",
  // "bounds", "begin" does not depend on how often the tree asks where the editor is.
  void SetBounds(TRect R) override {
    bounds = R;
    Note("bounds");
  }
  TRect bounds;

 private:
  bool Note(const char* what) {
    log_.push_back(what);
    return true;
  }
  std::vector<std::string>& log_;
};

// Replaces what would reach the window system with fields a test can read: running timers, beeps,
// menus and edit link calls. Nothing here fires on its own, so a test lets a delay run out by
// calling the tree's expiry method itself.
class InputTree : public WindowTree {
 public:
  // The sizes in the tests rest on this client of 200 by 120: six whole rows of 18 pixels fit, and
  // a y of 90 to 119 is still inside the client but below a tree of five rows.
  InputTree() {
    NameNodes(*this);
    SetBounds(200, 120);
  }
  using TBaseDataTree::HandleIncrementalSearch;

  // An entry exists exactly while its timer runs, because KillTimer erases it. Hence count() tells
  // whether a timer is running and the mapped value is its delay in milliseconds.
  void SetTimer(unsigned Id, unsigned Milliseconds) override { timers[Id] = Milliseconds; }
  void KillTimer(unsigned Id) override { timers.erase(Id); }
  void TakeFocus() override { focused = true; }
  void DoBeep() override { ++beeps; }
  TDTEditLinkRef CreateDefaultEditLink(PDataNode, TColumnIndex) override {
    // Each new link writes to the same log, so the entries of successive edits in one test follow
    // one another and back() is the latest call.
    return std::make_shared<RecordingLink>(editLog);
  }
  void ShowPopupMenu(TPopupMenu* Menu, TPoint) override { menusShown.push_back(Menu); }
  std::map<unsigned, unsigned> timers;
  std::vector<TPopupMenu*> menusShown;
  std::vector<std::string> editLog;
  int beeps = 0;
};

constexpr int kRow = 18;  // the default node height

// The label of the n-th visible row (rows of top-level nodes).
TPoint Label(int row) { return {30, row * kRow + 5}; }

// Turns a set of hit positions into text that a failure message shows readably. Names come out in
// the order of the enumeration, joined by one space, so expected strings must keep that order:
// "OnItem OnLabel", not "OnLabel OnItem". An empty set gives an empty string.
std::string Positions(THitPositions p) {
  // Indexed by the numeric value of THitPosition, so the order must follow the enumeration up to
  // hpRightOfClient; the "-" entry keeps the later names at their own indices.
  static const char* names[] = {"Above",   "Below",       "Nowhere",      "OnItem",        "OnButton",
                                "OnCheck", "-",           "OnLabel",      "LeftOfLabel",   "RightOfLabel",
                                "OnImage", "OnStateImage", "LeftOfClient", "RightOfClient"};
  std::string out;
  for (int i = 0; i <= hpRightOfClient; ++i)
    if (p.Contains(static_cast<THitPosition>(i))) out += (out.empty() ? "" : " ") + std::string(names[i]);
  return out;
}

// Collects row numbers from top to bottom, so the result does not depend on the order in which
// nodes were selected. A selected node inside a collapsed branch has no row and is left out.
std::vector<int> Selected(InputTree& tree) {
  std::vector<int> rows;
  int row = 0;
  for (PDataNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n), ++row)
    if (tree.GetSelected(n)) rows.push_back(row);
  return rows;
}

// Counts shown rows from the top until it meets the node. A null node or one inside a collapsed
// branch gives -1, so a test may pass FocusedNode() without checking it first.
int RowOf(InputTree& tree, PDataNode node) {
  int row = 0;
  for (PDataNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n), ++row)
    if (n == node) return row;
  return -1;
}

// ---- Hit testing ----

struct HitCase {
  const char* name;
  int x, y;
  // Written as Positions() prints it, in enumeration order.
  const char* positions;
  int row;  // -1: no node
};

TEST(TreeInput, HitTestPositionsOfEachPartOfARow) {
  // Rows: 0 "Node 1.0" (open, two children), 1 "Node 2.0", 2 "Node 2.1",
  // 3 "Node 1.1", 4 "Node 1.2"; 18 pixels each, the client 200 by 120.
  // Indent 18 with the root shown, margin 4, a text 56 wide (8 characters
  // of 6 plus the margins of 4).
  InputTree tree;
  tree.SetRootNodeCount(3);
  tree.SetChildCount(tree.GetFirst(), 2);
  tree.SetExpanded(tree.GetFirst(), true);
  // The x values follow from the layout: a top-level text starts at 4 + 18 = 22 and ends before 22
  // + 56 = 78, so 77 is its last pixel and 78 is beside it. A child's text starts one indent
  // further, at 40, so 45 hits it and 25 hits the indentation. For y, 59 / 18 gives row 3, and 100
  // is below the five rows, which end at 90.
  const HitCase cases[] = {
      {"LeftOfTheClient", -5, 10, "LeftOfClient", -1},
      {"AboveTheClient", 10, -3, "Above", -1},
      {"RightOfTheContent", 250, 10, "RightOfClient", -1},
      {"BelowTheContent", 10, 130, "Below", -1},
      {"BelowTheLastNode", 10, 100, "Nowhere", -1},
      {"ButtonZoneOfAParent", 3, 5, "OnItem OnButton", 0},
      {"IndentationOfAChild", 10, 23, "OnItem", 1},
      {"LastIndentLevelOfALeaf", 25, 41, "OnItem", 2},
      {"TextOfATopLevelNode", 30, 5, "OnItem OnLabel", 0},
      {"LastPixelOfTheText", 77, 59, "OnItem OnLabel", 3},
      {"RightOfTheText", 78, 59, "OnItem RightOfLabel", 3},
      {"TextOfAChild", 45, 23, "OnItem OnLabel", 1},
  };
  for (const HitCase& c : cases) {
    THitInfo hit;
    tree.GetHitTestInfoAt(c.x, c.y, true, hit);
    EXPECT_EQ(Positions(hit.HitPositions), c.positions) << c.name;
    // A hit without a node is compared as row -1, which keeps "no node" apart from row 0.
    EXPECT_EQ(hit.HitNode ? RowOf(tree, hit.HitNode) : -1, c.row) << c.name;
    EXPECT_EQ(hit.HitColumn, NoColumn) << c.name;
  }
  // Right-aligned text lies at the cell's far edge.
  tree.SetAlignment(taRightJustify);
  // Set against the right edge of the 200 pixel client, the 56 pixel text starts at about x 144,
  // so 100 is left of it and 150 is on it.
  THitInfo hit;
  tree.GetHitTestInfoAt(100, 59, true, hit);
  EXPECT_EQ(Positions(hit.HitPositions), "OnItem LeftOfLabel");
  tree.GetHitTestInfoAt(150, 59, true, hit);
  EXPECT_EQ(Positions(hit.HitPositions), "OnItem OnLabel");
}

// The whole last indent level of a parent acts as its button, not only the small picture. Such a
// click opens the node without giving it the focus.
TEST(TreeInput, AClickInTheLastIndentLevelTogglesOutsideTheButtonPicture) {
  InputTree tree;
  tree.SetRootNodeCount(2);
  tree.SetChildCount(tree.GetFirst(), 2);
  tree.MouseDown(mbLeft, {}, 1, 16);  // far from the 9 by 9 picture in the middle
  tree.MouseUp(mbLeft, {}, 1, 16);
  EXPECT_TRUE(tree.GetExpanded(tree.GetFirst()));
  EXPECT_EQ(tree.FocusedNode(), nullptr);
}

// ---- Click rules ----

struct ClickStep {
  // Label() turns the row into a point at x 30, which lies on the text of a top-level node. A row
  // past the last node gives a point below the tree.
  int row;
  TShiftState shift;
  TMouseButton button = mbLeft;
};

// One click rule: the setup clicks bring the tree into a known state, then a single click is
// judged twice. The two results differ where a press on a node could start a drag and the change
// of selection has to wait for the release.
struct ClickRule {
  const char* name;
  bool automaticDrag;
  // Each setup step is a full click, press and release, and also places the anchor that a later
  // Shift click measures from.
  std::vector<ClickStep> setup;
  ClickStep click;
  std::vector<int> afterPress;
  std::vector<int> afterRelease;
};

// Runs each rule on a fresh tree of five top-level nodes, so neither selection nor anchor carries
// over from one rule to the next.
TEST(TreeInput, ClickRulesOfAMultiSelectTree) {
  // The anchor explains the ranges. After plain clicks on 4 and 1 it is at 1, so Shift on 3
  // selects 1 to 3. After a plain click on 1 and Ctrl on 4 it has moved to 4, so Shift on 2
  // selects 2 to 4 and row 1 is dropped. Row 6 lies at y 6 * 18 + 5 = 113, inside the client but
  // below the last node.
  const ClickRule rules[] = {
      {"PlainClickSelectsOnlyTheNode", false, {{0, {}}, {1, {ssCtrl}}}, {2, {}}, {2}, {2}},
      {"CtrlClickAddsANode", false, {{0, {}}}, {1, {ssCtrl}}, {0, 1}, {0, 1}},
      {"CtrlClickRemovesASelectedNode", false, {{0, {}}, {1, {ssCtrl}}}, {0, {ssCtrl}}, {1}, {1}},
      {"ShiftClickSelectsTheRangeFromTheAnchor", false, {{4, {}}, {1, {}}}, {3, {ssShift}}, {1, 2, 3}, {1, 2, 3}},
      {"ShiftClickReplacesTheSelection", false, {{1, {}}, {4, {ssCtrl}}}, {2, {ssShift}}, {2, 3, 4}, {2, 3, 4}},
      {"CtrlShiftClickAddsTheRange", false, {{0, {}}, {4, {ssCtrl}}}, {2, {ssCtrl, ssShift}}, {0, 2, 3, 4},
       {0, 2, 3, 4}},
      {"WithDraggingASelectedNodeKeepsTheSelectionUntilRelease", true, {{0, {}}, {1, {ssCtrl}}}, {1, {}},
       {0, 1}, {1}},
      {"WithDraggingCtrlClickTogglesOnRelease", true, {{0, {}}}, {2, {ssCtrl}}, {0}, {0, 2}},
      {"AClickBelowTheNodesClears", false, {{0, {}}, {1, {ssCtrl}}}, {6, {}}, {}, {}},
      {"ARightClickSelectsLikeALeftOne", false, {{0, {}}}, {2, {}, mbRight}, {2}, {2}},
      {"WithDraggingARightClickOnASelectedNodeKeepsTheSelectionForTheMenu", true, {{0, {}}, {1, {ssCtrl}}},
       {1, {}, mbRight}, {0, 1}, {0, 1}},
  };
  for (const ClickRule& rule : rules) {
    InputTree tree;
    tree.SetRootNodeCount(5);
    tree.TreeOptions().SetSelectionOptions({toMultiSelect, toRightClickSelect});
    // Automatic dragging is what makes the tree put off a change of selection from the press to
    // the release.
    tree.SetDragMode(rule.automaticDrag ? dmAutomatic : dmManual);
    const auto press = [&](const ClickStep& s) {
      const TPoint p = Label(s.row);
      tree.MouseDown(s.button, s.shift, p.X, p.Y);
    };
    const auto release = [&](const ClickStep& s) {
      const TPoint p = Label(s.row);
      tree.MouseUp(s.button, s.shift, p.X, p.Y);
    };
    for (const ClickStep& s : rule.setup) {
      press(s);
      release(s);
    }
    // The selection is read between press and release; checking only after the release would not
    // show whether a change came too early.
    press(rule.click);
    EXPECT_EQ(Selected(tree), rule.afterPress) << rule.name << " after the press";
    release(rule.click);
    EXPECT_EQ(Selected(tree), rule.afterRelease) << rule.name << " after the release";
  }
}

// With the sibling constraint a Ctrl click leaves the anchor where it was, unlike in the plain
// multi-select rules above. Had the Ctrl click on row 3 moved it, the last click would select only
// 3 and 4.
TEST(TreeInput, SiblingConstraintKeepsTheAnchorOnCtrlClick) {
  InputTree tree;
  tree.SetRootNodeCount(5);
  tree.TreeOptions().SetSelectionOptions({toMultiSelect, toSiblingSelectConstraint});
  for (auto [row, shift] : {std::pair{1, TShiftState{}}, std::pair{3, TShiftState{ssCtrl}},
                            std::pair{4, TShiftState{ssShift}}}) {
    const TPoint p = Label(row);
    tree.MouseDown(mbLeft, shift, p.X, p.Y);
    tree.MouseUp(mbLeft, shift, p.X, p.Y);
  }
  // The range runs from row 1, where the plain click put the anchor.
  EXPECT_EQ(Selected(tree), (std::vector<int>{1, 2, 3, 4}));
}

// The first double click opens the node. The second is at x 150, past the text that ends at 78,
// and must leave the node open rather than close it again.
TEST(TreeInput, DoubleClickOnTheTextTogglesAndBesideItDoesNot) {
  InputTree tree;
  tree.SetRootNodeCount(2);
  tree.SetChildCount(tree.GetFirst(), 1);
  tree.MouseDblClick(mbLeft, {}, Label(0).X, Label(0).Y);
  EXPECT_TRUE(tree.GetExpanded(tree.GetFirst()));
  tree.MouseDblClick(mbLeft, {}, 150, Label(0).Y);  // beside the text
  EXPECT_TRUE(tree.GetExpanded(tree.GetFirst()));
}

// ---- The rubber band ----

TEST(TreeInput, RubberBandSelectsTheRowsItCrossesOnlyBeyondTheThreshold) {
  InputTree tree;
  tree.SetRootNodeCount(5);
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  const TPoint start{150, 12};  // right of the text of row 0
  // A press beside the text only prepares a band. The tree waits in tsDrawSelPending until the
  // mouse has moved far enough, so a slightly shaky click selects nothing through the band.
  tree.MouseDown(mbLeft, {}, start.X, start.Y);
  EXPECT_TRUE(tree.TreeStates().Contains(tsDrawSelPending));
  // Two pixels each way are still within the threshold, so the state stays pending and no row is
  // selected.
  tree.MouseMove({}, start.X - 2, start.Y + 2);  // within the threshold
  EXPECT_TRUE(tree.TreeStates().Contains(tsDrawSelPending));
  EXPECT_TRUE(Selected(tree).empty());
  // One move to row 2: the band covers rows 0 to 2 at once.
  tree.MouseMove({}, 40, 2 * kRow + 4);
  EXPECT_TRUE(tree.TreeStates().Contains(tsDrawSelecting));
  EXPECT_EQ(Selected(tree), (std::vector<int>{0, 1, 2}));
  // Back up: row 2 leaves the band.
  tree.MouseMove({}, 40, kRow + 4);
  EXPECT_EQ(Selected(tree), (std::vector<int>{0, 1}));
  // The release ends the drawing state and leaves the selection as the band last made it.
  tree.MouseUp(mbLeft, {}, 40, kRow + 4);
  EXPECT_FALSE(tree.TreeStates().Contains(tsDrawSelecting));
  EXPECT_EQ(Selected(tree), (std::vector<int>{0, 1}));
  // With Ctrl the band toggles what it crosses.
  tree.MouseDown(mbLeft, {ssCtrl}, 150, kRow + 4);
  // The band runs from y 22 in row 1 to y 40 in row 2. Row 1 was selected and is removed, row 2
  // was not and is added, row 0 is outside the band and keeps its state: {0, 1} becomes {0, 2}.
  tree.MouseMove({ssCtrl}, 40, 2 * kRow + 4);
  tree.MouseUp(mbLeft, {ssCtrl}, 40, 2 * kRow + 4);
  EXPECT_EQ(Selected(tree), (std::vector<int>{0, 2}));
}

TEST(TreeInput, EscapeDropsARubberBand) {
  InputTree tree;
  tree.SetRootNodeCount(5);
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.MouseDown(mbLeft, {}, 150, 5);
  // The move goes well past the threshold, so Escape has a band in progress to end and not just a
  // pending one.
  tree.MouseMove({}, 40, 50);
  uint16_t key = keys::Escape;
  tree.KeyDown(key, {});
  EXPECT_FALSE(tree.TreeStates().Contains(tsDrawSelecting));
  EXPECT_FALSE(tree.TreeStates().Contains(tsDrawSelPending));
}

// ---- Keys ----

struct KeyStep {
  uint16_t key;
  TShiftState shift;
};

// Describes the tree after a series of keys: which row has the focus, which rows are selected and
// whether the first node is open. The keys are sent in order without any check in between.
struct KeyCase {
  const char* name;
  int startRow;  // focused and selected by a click first
  std::vector<KeyStep> keys;
  int focusedRow;
  std::vector<int> selected;
  bool firstExpanded;
};

// The five rows are fewer than the six that fit in the client, so Page Down ends on row 4 and Page
// Up on row 0. Several cases need more than one key to reach their point: Left closes node 0, the
// first Right opens it again and only the second Right moves to its first child.
TEST(TreeInput, KeyTableMovesFocusAndSelection) {
  // Rows as the hit test: node 0 open with two children.
  const KeyCase cases[] = {
      {"DownMovesToTheNextRow", 0, {{keys::Down, {}}}, 1, {1}, true},
      {"DownOnTheLastRowStays", 4, {{keys::Down, {}}}, 4, {4}, true},
      {"ShiftDownExtendsFromTheAnchor", 1, {{keys::Down, {ssShift}}, {keys::Down, {ssShift}}}, 3, {1, 2, 3}, true},
      {"DownAfterShiftDownKeepsOneNode",
       1,
       {{keys::Down, {ssShift}}, {keys::Down, {ssShift}}, {keys::Down, {}}},
       4,
       {4},
       true},
      {"ShiftUpGivesBackWhatShiftDownTook", 1, {{keys::Down, {ssShift}}, {keys::Up, {ssShift}}}, 1, {1}, true},
      {"LeftCollapsesAnOpenNode", 0, {{keys::Left, {}}}, 0, {0}, false},
      {"LeftOnAChildGoesToTheParent", 2, {{keys::Left, {}}}, 0, {0}, true},
      {"RightExpandsThenEntersTheFirstChild", 0, {{keys::Left, {}}, {keys::Right, {}}, {keys::Right, {}}}, 1, {1},
       true},
      {"EndGoesToTheLastRow", 0, {{keys::End, {}}}, 4, {4}, true},
      {"ShiftHomeSelectsUpToTheFirstRow", 3, {{keys::Home, {ssShift}}}, 0, {0, 1, 2, 3}, true},
      {"UpMovesToThePreviousRow", 2, {{keys::Up, {}}}, 1, {1}, true},
      {"BackspaceGoesToTheParent", 2, {{keys::Back, {}}}, 0, {0}, true},
      {"ShiftLeftOnALaterChildSelectsUpToTheParent", 2, {{keys::Left, {ssShift}}}, 0, {0, 1, 2}, true},
      {"PageDownGoesToTheLastRowOfThePage", 0, {{keys::Next, {}}}, 4, {4}, true},
      {"PageUpGoesToTheFirstRowOfThePage", 4, {{keys::Prior, {}}}, 0, {0}, true},
      {"CtrlASelectsEveryRow", 1, {{keys::A, {ssCtrl}}}, 1, {0, 1, 2, 3, 4}, true},
      {"KeypadMinusCollapses", 0, {{keys::Subtract, {}}}, 0, {0}, false},
      {"KeypadPlusExpandsAgain", 0, {{keys::Subtract, {}}, {keys::Add, {}}}, 0, {0}, true},
      {"KeypadSlashCollapsesTheWholeBranch", 0, {{keys::Divide, {}}}, 0, {0}, false},
      {"KeypadStarExpandsTheWholeBranch", 0, {{keys::Divide, {}}, {keys::Multiply, {}}}, 0, {0}, true},
  };
  // Each case builds its own tree, since collapsing nodes and moving the anchor would otherwise
  // affect the cases after it.
  for (const KeyCase& c : cases) {
    InputTree tree;
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    tree.SetRootNodeCount(3);
    tree.SetChildCount(tree.GetFirst(), 2);
    tree.SetExpanded(tree.GetFirst(), true);
    PDataNode start = tree.GetFirstVisible();
    for (int row = 0; row < c.startRow; ++row) start = tree.GetNextVisible(start);
    // The x is taken from the text's own rectangle because the rows lie on two levels. The fixed x
    // 30 of Label() would hit a child row in its indentation, as a child's text starts at 40.
    const TPoint p{tree.GetDisplayRect(start, NoColumn, true).Left + 2, c.startRow * kRow + 5};
    tree.MouseDown(mbLeft, {}, p.X, p.Y);
    tree.MouseUp(mbLeft, {}, p.X, p.Y);
    // The keys are judged relative to the start row, so a wrong start ends the whole test here
    // instead of giving misleading failures below.
    ASSERT_EQ(RowOf(tree, tree.FocusedNode()), c.startRow) << c.name;
    // The step is copied, so the table stays as written whatever the tree does with the key it is
    // handed.
    for (KeyStep step : c.keys) tree.KeyDown(step.key, step.shift);
    EXPECT_EQ(RowOf(tree, tree.FocusedNode()), c.focusedRow) << c.name;
    EXPECT_EQ(Selected(tree), c.selected) << c.name;
    EXPECT_EQ(tree.GetExpanded(tree.GetFirst()), c.firstExpanded) << c.name;
  }
}

TEST(TreeInput, CtrlHomeScrollsToTheTopLeftWithoutMovingTheFocus) {
  InputTree tree;
  tree.SetRootNodeCount(40);
  PDataNode focused = tree.GetLast();
  tree.SetFocusedNode(focused);
  // 40 rows of 18 pixels are 720 high in a client of 120, so focusing the last node must scroll.
  // Without this check an offset that was zero all along would pass the test below.
  ASSERT_LT(tree.OffsetY(), 0);
  uint16_t key = keys::Home;
  tree.KeyDown(key, {ssCtrl});
  EXPECT_EQ(tree.OffsetY(), 0);
  EXPECT_EQ(tree.OffsetX(), 0);
  EXPECT_EQ(tree.FocusedNode(), focused);
}

// Space works like a mouse button on the check box: the key down only shows the pressed state and
// the key up changes the box.
TEST(TreeInput, SpaceTogglesACheckBoxOnReleaseAndAnotherKeyCancels) {
  InputTree tree;
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode node, TDataNodeInitStates&) {
    // The check type is set as the node is initialised, so nodes created by SetRootNodeCount have
    // a box by the time they are used.
    node->CheckType = ctCheckBox;
  };
  tree.SetRootNodeCount(3);
  tree.SetFocusedNode(tree.GetFirst());
  uint16_t key = keys::Space;
  tree.KeyDown(key, {});
  EXPECT_EQ(tree.GetCheckState(tree.GetFirst()), csUncheckedPressed);
  tree.KeyUp(keys::Space, {});
  EXPECT_EQ(tree.GetCheckState(tree.GetFirst()), csCheckedNormal);
  key = keys::Space;
  tree.KeyDown(key, {});
  key = keys::Down;
  // Another key while Space is held gives up the pending change. The release that follows must
  // leave the box checked; a toggle would have unchecked it.
  tree.KeyDown(key, {});
  tree.KeyUp(keys::Space, {});
  EXPECT_EQ(tree.GetCheckState(tree.GetFirst()), csCheckedNormal);
}

// ---- Incremental search ----

class SearchTree : public InputTree {
 public:
  explicit SearchTree(std::vector<std::u16string> texts) : texts_(std::move(texts)) {
    // The handler finds a text by the node's index among its siblings, which suits this tree
    // because it has only top-level nodes. The texts are stored before the nodes are created, so
    // they are there when the tree first asks.
    OnGetText = [this](TCustomDataStringTree&, PDataNode node, TColumnIndex, TDSTTextType, std::u16string& text) {
      text = texts_[node->Index];
    };
    SetRootNodeCount(static_cast<uint32_t>(texts_.size()));
    SetIncrementalSearch(isAll);
    // Gives the search a known start: the focus is on the first text before anything is typed.
    SetFocusedNode(GetFirst());
  }
  // Types the characters, each as the keyboard makes it.
  void Type(std::u16string chars) {
    // Each character comes as a key down followed by a key press, as both take part in typing. The
    // backspace character 8 is sent as keys::Back; any other character uses its own code as the
    // key.
    for (char16_t c : chars) {
      uint16_t key = c == 8 ? keys::Back : static_cast<uint16_t>(c);
      KeyDown(key, {});
      KeyPress(c);
    }
  }
  // Gives an empty text when no node has the focus.
  std::u16string Focused() { return FocusedNode() ? texts_[FocusedNode()->Index] : u""; }

 private:
  std::vector<std::u16string> texts_;
};

struct SearchCase {
  const char* name;
  std::u16string typed;
  // Holds one text for each typed character, backspace included, because the test reads it by the
  // character's index.
  std::vector<std::u16string> focusAfterEach;
};

// Trace of "be\b": "b" finds banana, "be" moves on to berry, and the backspace shortens the buffer
// to "b" and searches upwards, back to banana. With "bb" no text begins so, and the repeated
// letter moves on to the next text with "b", berry.
TEST(TreeInput, IncrementalSearchCyclesSameLettersAndShortensWithBackspace) {
  const SearchCase cases[] = {
      {"SameLetterCycles", u"bb", {u"banana", u"berry"}},
      {"SecondLetterExtends", u"be", {u"banana", u"berry"}},
      {"BackspaceSearchesBackwards", u"be\b", {u"banana", u"berry", u"banana"}},
      {"ADoubledLetterInTheTextExtends", u"cc", {u"cat", u"cc bar"}},
      {"NoMatchKeepsTheFocus", u"bz", {u"banana", u"banana"}},
  };
  for (const SearchCase& c : cases) {
    SearchTree tree({u"apple", u"banana", u"berry", u"cat", u"cc bar"});
    for (size_t i = 0; i < c.typed.size(); ++i) {
      tree.Type(c.typed.substr(i, 1));
      EXPECT_EQ(tree.Focused(), c.focusAfterEach[i]) << c.name << " after character " << i;
    }
    // Typing only moves the focus; the number of nodes stays as it was.
    EXPECT_EQ(tree.TotalCount(), 5u);
  }
  SearchTree tree({u"apple", u"banana", u"berry"});
  // The "z" fits no text, so it is refused with one beep and does not enter the buffer, which
  // keeps "b". The user can go on with a better letter.
  tree.Type(u"bz");
  EXPECT_EQ(tree.beeps, 1);
  EXPECT_EQ(tree.SearchBuffer(), u"b");
  EXPECT_EQ(tree.timers.at(SearchTimer), 1000u);
  // Called by hand in place of the timer of 1000 ms. When the pause is over the buffer is emptied,
  // so the next letter starts a new search.
  tree.SearchTimerExpired();
  EXPECT_EQ(tree.SearchBuffer(), u"");
  EXPECT_FALSE(tree.TreeStates().Contains(tsIncrementalSearching));
}

TEST(TreeInput, WithoutIncrementalSearchTypingChangesNothing) {
  SearchTree tree({u"apple", u"banana", u"berry"});
  tree.SetIncrementalSearch(isNone);
  tree.Type(u"b");
  EXPECT_EQ(tree.Focused(), u"apple");
  EXPECT_EQ(tree.SearchBuffer(), u"");
}

// ---- Editing ----

TEST(TreeInput, F2EditsUnlessRefusedAndEnterOrEscapeEnd) {
  InputTree tree;
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toEditable);
  tree.SetRootNodeCount(3);
  tree.SetFocusedNode(tree.GetFirst());
  bool allow = false;
  // The handler reads allow by reference, so the test can switch from refusing to allowing without
  // a new handler.
  tree.OnEditing = [&](TBaseDataTree&, PDataNode, TColumnIndex, bool& allowed) { allowed = allow; };
  std::vector<std::string> events;
  tree.OnEdited = [&](TBaseDataTree&, PDataNode, TColumnIndex) { events.push_back("edited"); };
  tree.OnEditCancelled = [&](TBaseDataTree&, TColumnIndex) { events.push_back("cancelled"); };
  uint16_t key = keys::F2;
  tree.KeyDown(key, {});
  EXPECT_FALSE(tree.IsEditing());
  // A refused edit must not reach a link at all, not even for its preparation.
  EXPECT_TRUE(tree.editLog.empty());
  allow = true;
  key = keys::F2;
  tree.KeyDown(key, {});
  ASSERT_TRUE(tree.IsEditing());
  // The order matters to a link: it learns its node first, then its place, and only then is it
  // asked to begin.
  EXPECT_EQ(tree.editLog, (std::vector<std::string>{"prepare", "bounds", "begin"}));
  // A plain pointer into the link that the tree owns. It is used only while the edit runs, as the
  // tree drops the link when the edit ends.
  auto* link = dynamic_cast<RecordingLink*>(tree.EditLink().get());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->bounds, tree.GetDisplayRect(tree.GetFirst(), NoColumn, true, true));
  EXPECT_TRUE(tree.DoEndEdit());
  EXPECT_FALSE(tree.IsEditing());
  EXPECT_EQ(tree.EditLink(), nullptr);
  key = keys::F2;
  tree.KeyDown(key, {});
  // The second edit is ended by Escape, which reports a cancel where DoEndEdit reported an
  // accepted edit. The event list at the end shows one of each and none twice.
  key = keys::Escape;
  tree.KeyDown(key, {});
  EXPECT_FALSE(tree.IsEditing());
  EXPECT_EQ(events, (std::vector<std::string>{"edited", "cancelled"}));
}

TEST(TreeInput, ClickOnTheSelectedNodeEditsAfterTheDelayAndADoubleClickDoesNot) {
  InputTree tree;
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toEditable);
  tree.SetRootNodeCount(3);
  const TPoint p = Label(1);
  tree.MouseDown(mbLeft, {}, p.X, p.Y);
  tree.MouseUp(mbLeft, {}, p.X, p.Y);
  EXPECT_EQ(tree.timers.count(EditTimer), 0u) << "the first click only selects";
  // The node is now selected already, so this click starts the wait for the editor instead of
  // merely selecting.
  tree.MouseDown(mbLeft, {}, p.X, p.Y);
  tree.MouseUp(mbLeft, {}, p.X, p.Y);
  ASSERT_EQ(tree.timers.count(EditTimer), 1u);
  EXPECT_EQ(tree.timers[EditTimer], 1000u);
  // A double click means something else than an edit, so it must stop the timer and clear the
  // pending state together; either one left behind could still open an editor.
  tree.MouseDblClick(mbLeft, {}, p.X, p.Y);
  EXPECT_EQ(tree.timers.count(EditTimer), 0u);
  EXPECT_FALSE(tree.TreeStates().Contains(tsEditPending));
  // Again, and this time the delay runs out.
  tree.MouseDown(mbLeft, {}, p.X, p.Y);
  tree.MouseUp(mbLeft, {}, p.X, p.Y);
  tree.EditTimerExpired();
  EXPECT_TRUE(tree.IsEditing());
  // A click elsewhere accepts the edit before it is handled.
  const TPoint q = Label(2);
  // The press ends the edit with EndEdit, not CancelEdit, and still does its own work: the focus
  // moves to row 2.
  tree.MouseDown(mbLeft, {}, q.X, q.Y);
  EXPECT_FALSE(tree.IsEditing());
  EXPECT_EQ(tree.editLog.back(), "end");
  EXPECT_EQ(RowOf(tree, tree.FocusedNode()), 2);
}

// A tree whose options do not make nodes editable, but whose OnEditing
// allows an edit alone: F2 renames, a click on the selected node and the
// wait do not.
TEST(TreeInput, OnEditingAloneAllowsF2ButNoClickAndWait) {
  InputTree tree;
  tree.SetRootNodeCount(3);
  std::vector<bool> proposed;
  tree.OnEditing = [&](TBaseDataTree&, PDataNode, TColumnIndex, bool& allowed) {
    // Records what the tree proposes before the handler overrides it. The single entry at the end
    // proves that the two clicks never asked and that only F2 did.
    proposed.push_back(allowed);
    allowed = true;
  };
  const TPoint p = Label(1);
  for (int click = 0; click < 2; ++click) {
    tree.MouseDown(mbLeft, {}, p.X, p.Y);
    tree.MouseUp(mbLeft, {}, p.X, p.Y);
  }
  EXPECT_EQ(tree.timers.count(EditTimer), 0u);
  EXPECT_FALSE(tree.TreeStates().Contains(tsEditPending));
  EXPECT_FALSE(tree.IsEditing());
  uint16_t key = keys::F2;
  tree.KeyDown(key, {});
  EXPECT_TRUE(tree.IsEditing());
  EXPECT_EQ(proposed, std::vector<bool>{false}) << "the tree proposes no edit; OnEditing decides";
}

// Delete pressed right after the click that would start the wait: the key
// is meant for the node as it is, and no editor opens later.
TEST(TreeInput, AKeyAfterTheClickOnTheSelectedNodeStopsTheWaitForTheEditor) {
  InputTree tree;
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toEditable);
  tree.SetRootNodeCount(3);
  int keys = 0;
  tree.OnKeyAction = [&](TBaseDataTree&, uint16_t&, TShiftState&, bool& doDefault) {
    ++keys;
    // The application takes the key for itself, yet the wait must end all the same. Stopping the
    // timer therefore cannot depend on the tree's own handling of the key.
    doDefault = false;
  };
  const TPoint p = Label(1);
  for (int click = 0; click < 2; ++click) {
    tree.MouseDown(mbLeft, {}, p.X, p.Y);
    tree.MouseUp(mbLeft, {}, p.X, p.Y);
  }
  ASSERT_EQ(tree.timers.count(EditTimer), 1u);
  uint16_t key = 0x2E;  // Delete, used by the application
  tree.KeyDown(key, {});
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(tree.timers.count(EditTimer), 0u);
  EXPECT_FALSE(tree.TreeStates().Contains(tsEditPending));
  EXPECT_FALSE(tree.IsEditing());
}

// The application's menu for a node: asked for the node under a right
// click and for the focused node by the menu key. The system's context
// message that trails a right click asks for nothing more; after the menu
// key's menu (which took the key's release) the next request is a new one.
TEST(TreeInput, PopupMenusAreAskedForByRightClickAndByTheMenuKey) {
  InputTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect, toRightClickSelect});
  tree.SetRootNodeCount(3);
  int menu = 0;
  // Only the pointer's value is used: ShowPopupMenu stores it and the test compares it.
  TPopupMenu* const theMenu = reinterpret_cast<TPopupMenu*>(&menu);  // never opened here
  std::vector<int> askedFor;
  tree.OnGetPopupMenu = [&](TBaseDataTree&, PDataNode node, TColumnIndex, TPoint, bool& askParent,
                            TPopupMenu*& answer) {
    askedFor.push_back(node ? static_cast<int>(node->Index) : -1);
    askParent = false;
    answer = theMenu;
  };
  const TPoint p = Label(2);
  tree.MouseDown(mbRight, {}, p.X, p.Y);
  tree.MouseUp(mbRight, {}, p.X, p.Y);
  // Guards the back() below, which must not be called on an empty vector. Only the last question
  // is compared, so the number of questions asked for one menu is left open.
  ASSERT_FALSE(askedFor.empty());
  EXPECT_EQ(askedFor.back(), 2);
  EXPECT_EQ(tree.menusShown, std::vector<TPopupMenu*>{theMenu});
  EXPECT_EQ(RowOf(tree, tree.FocusedNode()), 2) << "the right click selected like a left one";
  EXPECT_FALSE(tree.ContextMenuRequested()) << "the message after the click";

  // Moves the focus away from the clicked row, so the answer 0 below shows that the menu key goes
  // by the focused node and not by the last click.
  tree.SetFocusedNode(tree.GetFirst());
  uint16_t key = keys::Apps;
  tree.KeyDown(key, {});
  EXPECT_EQ(askedFor.back(), 0);
  EXPECT_EQ(tree.menusShown.size(), 2u);
  EXPECT_TRUE(tree.ContextMenuRequested()) << "Shift+F10 after the menu key's menu";
}

// F1 asks the focused node for its help context, then its parents up to
// the top level, until one answers; without an answer (or a handler, or a
// focused node) the control's own help shows. F1 with Shift is no help key.
class HelpTree : public InputTree {
 public:
  void ShowHelp(int Context) override { shown.push_back(Context); }
  std::vector<int> shown;
};

struct HelpCase {
  const char* what;
  int focusedLevel;            // 0: a top-level node, 1: its child, 2: the grandchild; -1: none
  // A level missing here leaves the context as the tree passed it in, which counts as no answer.
  std::map<int, int> answers;  // level -> context the node of that level answers
  bool handler;
  TShiftState shift;
  std::vector<int> asked;  // levels asked, in order
  std::vector<int> shown;  // contexts shown
};

// An empty list of shown contexts differs from {0}: with Shift no help appears at all, while 0
// stands for the control's own help. The first answer ends the search, so with answers at levels 2
// and 1 only level 2 is asked. A negative answer such as -3 is passed over like a missing one.
TEST(TreeInput, F1ShowsTheHelpOfTheFocusedNodeOrItsParentsElseTheControls) {
  const HelpCase cases[] = {
      {"the node answers", 2, {{2, 5}, {1, 7}}, true, {}, {2}, {5}},
      {"the parent answers", 2, {{1, 7}, {0, 9}}, true, {}, {2, 1}, {7}},
      {"the top level answers", 2, {{0, 9}}, true, {}, {2, 1, 0}, {9}},
      {"none answers", 1, {}, true, {}, {1, 0}, {0}},
      {"a negative answer is none", 1, {{1, -3}}, true, {}, {1, 0}, {0}},
      {"no handler", 2, {{2, 5}}, false, {}, {}, {0}},
      {"no focused node", -1, {{0, 9}}, true, {}, {}, {0}},
      {"Shift+F1", 2, {{2, 5}}, true, {ssShift}, {}, {}},
  };
  for (const HelpCase& c : cases) {
    HelpTree tree;
    PDataNode top = tree.AddChild(nullptr);
    PDataNode child = tree.AddChild(top);
    PDataNode grandchild = tree.AddChild(child);
    tree.AddChild(nullptr);
    tree.FullExpand();
    const PDataNode byLevel[] = {top, child, grandchild};
    std::vector<int> asked;
    if (c.handler)
      tree.OnGetHelpContext = [&](TBaseDataTree& t, PDataNode node, TColumnIndex column, int& context) {
        EXPECT_EQ(column, 0) << c.what;
        const int level = static_cast<int>(t.GetNodeLevel(node));
        asked.push_back(level);
        if (auto it = c.answers.find(level); it != c.answers.end()) context = it->second;
      };
    // Level -1 focuses nothing, and then the handler must not be called even though it is set.
    if (c.focusedLevel >= 0) tree.SetFocusedNode(byLevel[c.focusedLevel]);
    uint16_t key = keys::F1;
    tree.KeyDown(key, c.shift);
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(tree.shown, c.shown) << c.what;
  }
}

struct BoundsCase {
  const char* name;
  TRect text;
  TAlignment alignment;
  TRect bounds;
};

// A text 10 wide is widened to 30 with its aligned edge held: 40 to 50 becomes 40 to 70 when
// left-aligned, and 140 to 150 becomes 120 to 150 when right-aligned. The client width of 200 then
// cuts the right side and 0 the left.
TEST(TreeInput, EditorBoundsAreAtLeastThirtyWideAndClippedToTheClient) {
  const BoundsCase cases[] = {
      {"ShortTextGrowsRight", {40, 0, 50, 18}, taLeftJustify, {40, 0, 70, 18}},
      {"ShortRightAlignedTextGrowsLeft", {140, 0, 150, 18}, taRightJustify, {120, 0, 150, 18}},
      {"LongTextIsClipped", {40, 0, 400, 18}, taLeftJustify, {40, 0, 200, 18}},
      {"NeverLeftOfTheClient", {-20, 0, 100, 18}, taLeftJustify, {0, 0, 100, 18}},
  };
  for (const BoundsCase& c : cases) EXPECT_EQ(EditorBounds(c.text, c.alignment, 200), c.bounds) << c.name;
}

// ---- Hints ----

TEST(TreeInput, ToolTipOnlyForACutTextPlacedOverIt) {
  InputTree tree;
  tree.focused = true;
  tree.SetControlShowHint(true);
  tree.SetHintMode(hmTooltip);
  tree.OnGetText = [](TCustomDataStringTree&, PDataNode node, TColumnIndex, TDSTTextType, std::u16string& text) {
    // The second text has 59 characters of 6 pixels, with margins 362 wide, so it is cut in a
    // client of 200, while "short" fits.
    text = node->Index == 0 ? u"short" : u"a text far too long for the two hundred pixels of this tree";
  };
  tree.SetRootNodeCount(2);
  int pause = 500;
  // A tool tip replaces text the user is trying to read, so the tree sets the pause before it to
  // 0.
  tree.HintShowPause(pause);
  EXPECT_EQ(pause, 0);
  TTreeHintInfo info;
  info.CursorPos = {30, 5};
  EXPECT_FALSE(tree.HintShow(info)) << "a text that fits gets no tool tip";
  // HintShow fills in the structure, so it is cleared before each request; otherwise values from
  // an earlier answer could satisfy the checks.
  info = {};
  info.CursorPos = {60, kRow + 5};
  ASSERT_TRUE(tree.HintShow(info));
  const TRect text = tree.GetDisplayRect(tree.GetLast(), NoColumn, true, true);
  EXPECT_EQ(info.CursorRect, text);
  EXPECT_EQ(info.HintPos, (TPoint{text.Left, text.Top}));
  EXPECT_TRUE(info.OwnWindow);
  EXPECT_EQ(tree.HintData().HintNode, tree.GetLast());
  EXPECT_TRUE(tree.TreeStates().Contains(tsHint));
  // Within the same area nothing is asked again.
  info = {};
  info.CursorPos = {70, kRow + 6};
  EXPECT_FALSE(tree.HintShow(info));
  EXPECT_EQ(tree.LastHintRect(), text);
  // Leaving the tree forgets the area of the last hint, so coming back to the same text asks for
  // the hint again.
  tree.MouseLeave();
  EXPECT_TRUE(tree.LastHintRect().IsEmpty());
}

TEST(TreeInput, NodeHintsOpenBelowTheRowAndNotOverTheEditedNode) {
  InputTree tree;
  tree.focused = true;
  tree.SetControlShowHint(true);
  tree.SetControlHint(u"whole|long");
  tree.SetHintMode(hmHint);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toEditable);
  tree.SetRootNodeCount(3);
  TTreeHintInfo info;
  info.CursorPos = {30, kRow + 5};
  info.HintPos = {130, 125};
  ASSERT_TRUE(tree.HintShow(info));
  EXPECT_EQ(info.CursorRect, (TRect{0, kRow, 200, 2 * kRow}));
  // With these numbers the row ends at 36, and 36 + 2 = 38 is above the proposed 125, so the
  // expected y is 125 + 2 = 127.
  EXPECT_EQ(info.HintPos.Y, 2 * kRow + 2 > 125 ? 2 * kRow + 2 : 125 + 2);
  // Starts as something other than the default, so that the check below shows DoGetHint sets the
  // style itself.
  TDTTooltipLineBreakStyle style = hlbForceMultiLine;
  std::u16string text;
  tree.DoGetHint(tree.GetFirst(), NoColumn, style, text);
  EXPECT_EQ(text, u"whole|long") << "a node hint is the whole hint, not its short part";
  EXPECT_EQ(style, hlbDefault);
  // While the second row is edited it has no hint; the first one has.
  tree.EditNode(tree.GetNext(tree.GetFirst()), NoColumn);
  ASSERT_TRUE(tree.IsEditing());
  // Clears the remembered hint area. Without this the request below could be refused because the
  // mouse is still in the same row, and the test would not show that editing is the reason.
  tree.MouseLeave();
  info = {};
  info.CursorPos = {30, kRow + 5};
  EXPECT_FALSE(tree.HintShow(info));
  info = {};
  info.CursorPos = {30, 5};
  EXPECT_TRUE(tree.HintShow(info));
}

struct PlaceCase {
  const char* name;
  TRect hint;
  TRect placed;
};

// The window is moved and never resized. A hint from 1000 to 1100 reaches 76 past 1024 and so
// moves to 924. One that is 1100 wide cannot fit, and then the left edge wins: it starts at 0 and
// runs over the right side.
TEST(TreeInput, HintWindowIsHeldOnTheDesktop) {
  const TRect desktop{0, 0, 1024, 768};
  const PlaceCase cases[] = {
      {"Inside", {100, 100, 200, 120}, {100, 100, 200, 120}},
      {"PastTheRightEdgeEndsThere", {1000, 100, 1100, 120}, {924, 100, 1024, 120}},
      {"PastTheBottomEndsThere", {100, 760, 200, 780}, {100, 748, 200, 768}},
      {"PastTheCorner", {1000, 760, 1100, 780}, {924, 748, 1024, 768}},
      {"LeftOfTheDesktop", {-30, 100, 70, 120}, {0, 100, 100, 120}},
      {"AboveTheDesktop", {100, -10, 200, 10}, {100, 0, 200, 20}},
      {"WiderThanTheDesktopStartsAtItsLeft", {500, 100, 1600, 120}, {0, 100, 1100, 120}},
  };
  for (const PlaceCase& c : cases) EXPECT_EQ(KeepOnDesktop(c.hint, desktop), c.placed) << c.name;
}

}  // namespace
}  // namespace qym::tree::testing
