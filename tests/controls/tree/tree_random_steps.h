// Random structural changes of two trees (moves may cross between them),
// for the tests that check a tree against a recount after long sequences.
#pragma once

#include <random>
#include <vector>

#include "base/streams.h"

#include "tree_test_support.h"

namespace qym::tree::testing {

// Applies random structural operations to two trees it owns, a_ and b_, drawing all its choices
// from one generator started from the seed. Step chooses a tree, then an operation, and gets its
// nodes from Pick and its attach mode from Mode. Most operations stay inside the chosen tree; the
// crossing move and the stream copy put nodes into the other one. The caller runs Step as often as
// it likes and examines the trees through First and Second. Draws it makes through Random come
// from the same generator and so shift the choices that follow.
template <class Tree>
class RandomTreeSteps {
 public:
  explicit RandomTreeSteps(uint32_t seed) : random_(seed) {
    for (Tree* t : {&a_, &b_}) {
      t->TreeOptions().SetSelectionOptions({toMultiSelect});
      t->SetNodeDataSize(sizeof(void*));
      // Sorting by height in reverse order moves nodes around.
      t->OnCompareNodes = [](TBaseDataTree&, PDataNode x, PDataNode y, TColumnIndex, int& result) {
        // Taller nodes come first when ascending: heights 18 for x and 40 for y give 22, so x goes
        // after y.
        result = int(y->NodeHeight) - int(x->NodeHeight);
      };
    }
  }

  Tree& First() { return a_; }
  Tree& Second() { return b_; }
  std::mt19937& Random() { return random_; }

  // Collects the nodes afresh on each call, since any step may have deleted some. An empty tree
  // gives null even without allowNil; with it, about one pick in ten is null too.
  PDataNode Pick(Tree& tree, bool allowNil) {
    std::vector<PDataNode> nodes = AllNodes(tree);
    if (nodes.empty() || (allowNil && random_() % 10 == 0)) return nullptr;
    return nodes[random_() % nodes.size()];
  }

  TDTNodeAttachMode Mode() {
    static constexpr TDTNodeAttachMode modes[] = {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast};
    return modes[random_() % 4];
  }

  // One random operation on one of the trees (moves may cross).
  void Step() {
    Tree& tree = random_() % 4 == 0 ? b_ : a_;
    Tree& other = &tree == &a_ ? b_ : a_;
    // Cases 5 and 6, and 8 and 9, share a body, which gives those operations twice the weight.
    switch (random_() % 17) {
      case 0:
        tree.AddChild(Pick(tree, true));
        break;
      case 1:
        tree.InsertNode(Pick(tree, true), Mode());
        break;
      case 2:
        // A picked node gets 0 to 4 children, which can also remove some. With null, only a_
        // grows, by 200 to 599 root nodes and only below 2600 nodes in total.
        if (PDataNode n = Pick(tree, true))
          tree.SetChildCount(n, random_() % 5);
        else if (&tree == &a_ && tree.TotalCount() < 2600)
          tree.SetChildCount(nullptr, tree.RootNodeCount() + 200 + random_() % 400);
        break;
      case 3:
        tree.DeleteNode(Pick(tree, false), true);
        break;
      case 4:
        // Now and then the whole tree goes.
        tree.DeleteChildren(random_() % 40 == 0 ? nullptr : Pick(tree, false));
        break;
      case 5:
      case 6: {
        PDataNode source = Pick(tree, false);
        PDataNode target = Pick(tree, true);
        // A node cannot move next to or below itself or into its own subtree. A null target
        // passes.
        if (source && target && (target == source || tree.HasAsParent(target, source))) break;
        tree.MoveTo(source, target, Mode(), random_() % 5 == 0 && target != source);
        break;
      }
      case 7: {
        PDataNode source = Pick(tree, false);
        PDataNode target = Pick(other, false);
        if (source && target) tree.MoveTo(source, target, Mode(), false);
        break;
      }
      case 8:
      case 9:
        if (PDataNode n = Pick(tree, false)) tree.ToggleNode(n);
        break;
      case 10:
        if (random_() % 8 == 0)
          tree.FullExpand(Pick(tree, true));
        else if (random_() % 2 == 0)
          tree.FullCollapse(Pick(tree, true));
        break;
      case 11:
        // Heights run from 0 to 59, so rows without any height occur as well.
        if (PDataNode n = Pick(tree, false)) tree.SetNodeHeight(n, random_() % 60);
        if (random_() % 30 == 0) tree.SetDefaultNodeHeight(10 + random_() % 20);
        break;
      case 12:
        if (PDataNode n = Pick(tree, false)) tree.SetSelected(n, !tree.GetSelected(n));
        break;
      case 13:
        tree.Sort(Pick(tree, true), NoColumn, random_() % 2 ? sdAscending : sdDescending, true);
        break;
      case 14: {
        // A subtree copied through the tree stream, as a paste does.
        PDataNode source = Pick(tree, false);
        if (!source || source->TotalCount > 400) break;
        TMemoryStream stream;
        tree.WriteNode(stream, source);
        // Writing leaves the position behind the data, so reading has to start again from 0.
        stream.SetPosition(0);
        other.AddNodesFromStream(stream, Pick(other, true), Mode(), false);
        break;
      }
      case 15:
        if (random_() % 4 == 0) tree.DeleteSelectedNodes();
        break;
      case 16:
        if (PDataNode n = Pick(tree, false)) tree.ReinitNode(n, random_() % 2 == 0);
        break;
    }
  }

 private:
  std::mt19937 random_;
  Tree a_, b_;
};

}  // namespace qym::tree::testing
