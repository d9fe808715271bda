// The validation worker: the background build of the position cache, its
// queue, its state changes delivered on the tree's thread, its life with
// the trees that hold it, and a long run of random changes made while it
// builds (run it under ThreadSanitizer with scripts/tsan.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "controls/tree/tree_validation.h"
#include "tree_random_steps.h"

namespace qym::tree::testing {
namespace {

using namespace std::chrono_literals;

// A tree that hears the worker through a mailbox, as a tree with a window
// hears it through its window's messages, and notes from which thread the
// window is asked for anything.
class WorkerTree : public TestTree {
 public:
  WorkerTree() {
    hasWindow = true;
    UseValidationWorker();
  }
  ~WorkerTree() override { ReleaseValidationWorker(); }

  void SendTreeStateChange(uint32_t EnterBits, uint32_t LeaveBits) override {
    if (onSend) onSend(EnterBits, LeaveBits);
    mailbox.Send(*this, EnterBits, LeaveBits);
  }
  void PumpStateMessages() override {
    while (mailbox.Dispatch()) {
    }
  }

  // The window seam, asked on the tree's thread only.
  void Invalidate() override { NoteThread(); }
  void InvalidateRect(const TRect*) override { NoteThread(); }
  void SetScrollBar(bool Vertical, const TScrollBarSetting& Setting, bool Redraw) override {
    NoteThread();
    ++scrollBarUpdates;
    TestTree::SetScrollBar(Vertical, Setting, Redraw);
  }
  void UpdateWindow() override { NoteThread(); }

  // Delivers the worker's messages until `done` holds (at most 10 s).
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!mailbox.Dispatch()) std::this_thread::sleep_for(100us);
    }
    return true;
  }
  bool BuildDone() {
    return PumpUntil([&] { return !TValidationWorker::Current()->Involves(this); });
  }

  void NoteThread() {
    if (std::this_thread::get_id() != owner) foreignCalls.fetch_add(1);
  }

  TTreeStateMailbox mailbox;
  std::function<void(uint32_t, uint32_t)> onSend;  // on the worker's thread
  std::thread::id owner = std::this_thread::get_id();
  std::atomic<int> foreignCalls{0};
  int scrollBarUpdates = 0;
};

// A tree that holds the worker but hears nothing from it (no window).
class SilentWorkerTree : public TestTree {
 public:
  SilentWorkerTree() { UseValidationWorker(); }
  ~SilentWorkerTree() override { ReleaseValidationWorker(); }
};

// Delivers the trees' messages until the worker has none of them queued
// or in hand.
void Settle(std::initializer_list<WorkerTree*> trees) {
  TValidationWorker& worker = *TValidationWorker::Current();
  auto busy = [&] {
    for (WorkerTree* t : trees)
      if (worker.Involves(t)) return true;
    return false;
  };
  while (busy())
    for (WorkerTree* t : trees) t->PumpStateMessages();
}

// Parks the worker on `tree`: the tree is queued and the worker waits in
// the first state change it hands over, which nobody delivers yet. The
// worker must have no tree in hand or queued.
void ParkWorkerOn(WorkerTree& tree) {
  std::atomic<bool> parked{false};
  tree.onSend = [&](uint32_t, uint32_t) { parked = true; };
  tree.InvalidateCache();
  tree.ValidateCache();
  while (!parked) std::this_thread::sleep_for(100us);
  tree.onSend = nullptr;
}

TEST(ValidationWorker, BuildsTheCacheInTheBackgroundAndReportsOnTheTreesThread) {
  WorkerTree tree;
  tree.SetRootNodeCount(5000);
  tree.OnStateChange = [&](TBaseDataTree&, TDataTreeStates, TDataTreeStates) {
    if (std::this_thread::get_id() != tree.owner) tree.foreignCalls.fetch_add(1);
  };
  tree.ValidateCache();
  ASSERT_TRUE(tree.PumpUntil([&] { return tree.TreeStates().Contains(tsUseCache); }))
      << "the cache never became usable";
  EXPECT_FALSE(tree.TreeStates().Contains(tsValidating));
  EXPECT_FALSE(tree.TreeStates().Contains(tsValidationNeeded));
  ASSERT_EQ(tree.PositionCache().size(), 3u);  // nodes 0 and 2000 and 4000
  EXPECT_EQ(tree.PositionCache()[1].AbsoluteTop, 2000u * tree.DefaultNodeHeight());
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  EXPECT_EQ(tree.foreignCalls.load(), 0) << "the window or an event was reached from the worker's thread";
}

TEST(ValidationWorker, ATreeQueuedTwiceBeforeTheWorkerRunsIsBuiltOnce) {
  std::atomic<int> builds{0};
  WorkerTree busy, tree;
  busy.SetRootNodeCount(3000);
  tree.SetRootNodeCount(3000);
  Settle({&busy, &tree});
  ParkWorkerOn(busy);
  tree.onSend = [&](uint32_t enter, uint32_t) { builds += (enter & kStateBitValidating) != 0; };
  TValidationWorker& worker = *TValidationWorker::Current();
  worker.QueueTree(&tree);
  worker.QueueTree(&tree);
  worker.Wake();
  const uint64_t runs = worker.Runs();
  ASSERT_TRUE(busy.BuildDone());
  ASSERT_TRUE(tree.PumpUntil([&] { return worker.Runs() >= runs + 2; }));
  std::this_thread::sleep_for(20ms);
  tree.PumpStateMessages();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(worker.Runs(), runs + 2);
}

TEST(ValidationWorker, AQueuedTreeGoesWithoutWaitingWhileAnotherIsBuilt) {
  WorkerTree busy;
  busy.SetRootNodeCount(3000);
  Settle({&busy});
  ParkWorkerOn(busy);
  auto queued = std::make_unique<WorkerTree>();
  queued->SetRootNodeCount(3000);
  queued->ValidateCache();
  ASSERT_TRUE(TValidationWorker::Current()->Involves(queued.get()));
  // Waiting for the worker here would never end: nobody delivers the busy
  // tree's message.
  queued.reset();
  EXPECT_TRUE(TValidationWorker::Current()->IsActive(&busy));
  EXPECT_TRUE(busy.BuildDone());
}

// The worker is on the tree when it goes, or when it is cleared: the tree
// delivers the worker's messages until the worker has left, and only then
// frees a node.
TEST(ValidationWorker, NoNodeIsFreedWhileTheWorkerIsOnTheTree) {
  WorkerTree keeper;  // holds the worker while the tree under test goes
  for (bool destroy : {false, true}) {
    int freedWhileActive = 0, freed = 0;
    auto tree = std::make_unique<WorkerTree>();
    tree->SetRootNodeCount(4000);
    TValidationWorker& worker = *TValidationWorker::Current();
    tree->OnFreeNode = [&](TBaseDataTree& t, PDataNode) {
      ++freed;
      freedWhileActive += TValidationWorker::Current()->IsActive(&t);
    };
    for (PDataNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
    }  // every node initialised: each one's freeing is seen
    Settle({tree.get()});
    ParkWorkerOn(*tree);
    ASSERT_TRUE(worker.IsActive(tree.get()));
    if (destroy)
      tree.reset();
    else
      tree->Clear();
    EXPECT_EQ(freed, 4000) << (destroy ? "destroyed" : "cleared");
    EXPECT_EQ(freedWhileActive, 0) << (destroy ? "destroyed" : "cleared");
  }
}

TEST(ValidationWorker, TheLastTreeEndsTheWorkerAndANewTreeStartsAnother) {
  ASSERT_EQ(TValidationWorker::Current(), nullptr) << "a tree of an earlier test is still alive";
  {
    WorkerTree first;
    SilentWorkerTree second;
    ASSERT_NE(TValidationWorker::Current(), nullptr);
    EXPECT_EQ(TValidationWorker::Current()->UserCount(), 2);
  }
  EXPECT_EQ(TValidationWorker::Current(), nullptr);
  WorkerTree again;
  ASSERT_NE(TValidationWorker::Current(), nullptr);
  again.SetRootNodeCount(2500);
  again.ValidateCache();
  EXPECT_TRUE(again.PumpUntil([&] { return again.TreeStates().Contains(tsUseCache); }));
}

TEST(ValidationWorker, ATreeThatHearsNothingIsBuiltWithoutStateChanges) {
  SilentWorkerTree tree;
  tree.SetRootNodeCount(2500);
  TValidationWorker& worker = *TValidationWorker::Current();
  const uint64_t runs = worker.Runs();
  const TDataTreeStates before = tree.TreeStates();
  tree.InvalidateCache();
  tree.ValidateCache();
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (worker.Runs() == runs && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100us);
  EXPECT_EQ(worker.Runs(), runs + 1);
  EXPECT_FALSE(tree.TreeStates().Contains(tsUseCache));
  EXPECT_FALSE(tree.TreeStates().Contains(tsValidating));
  EXPECT_TRUE(tree.TreeStates().Contains(tsValidationNeeded) == before.Contains(tsValidationNeeded) ||
              tree.TreeStates().Contains(tsValidationNeeded));
  // Lookups walk without the cache and still answer right.
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(ValidationWorker, ANullTreeIsRefused) {
  WorkerTree tree;
  TValidationWorker& worker = *TValidationWorker::Current();
  for (auto call : {&TValidationWorker::QueueTree, &TValidationWorker::DequeueTree}) {
    try {
      (worker.*call)(nullptr);
      ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
      EXPECT_STREQ(e.what(), "Tree must not be nil.");
    }
  }
}

// Rows of their own heights: the worker neither measures a row (that asks
// the application) nor updates the scroll bars; the tree's thread does
// both.
TEST(ValidationWorker, RowsAreMeasuredAndBarsUpdatedOnTheTreesThreadOnly) {
  std::atomic<int> foreignMeasures{0};
  WorkerTree tree;
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toVariableNodeHeight);
  tree.OnMeasureItem = [&](TBaseDataTree&, PDataNode node, int& height) {
    if (std::this_thread::get_id() != tree.owner) ++foreignMeasures;
    height = 10 + static_cast<int>(node->Index % 7);
  };
  tree.SetRootNodeCount(6000);
  Settle({&tree});
  // Rows whose measuring is due (as after a change of their text).
  for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
    n->States &= static_cast<uint16_t>(~vsHeightMeasured);
  tree.InvalidateCache();
  tree.ValidateCache();
  ASSERT_TRUE(tree.PumpUntil([&] { return tree.TreeStates().Contains(tsUseCache); }));
  const int barsBefore = tree.scrollBarUpdates;
  EXPECT_EQ(foreignMeasures.load(), 0);
  // A row's height changes: the cache is built anew.
  tree.SetNodeHeight(tree.GetLastNoInit(), 40);
  EXPECT_FALSE(tree.TreeStates().Contains(tsUseCache));
  ASSERT_TRUE(tree.PumpUntil([&] { return tree.TreeStates().Contains(tsUseCache); }));
  EXPECT_GT(tree.scrollBarUpdates, barsBefore) << "a complete cache of own heights updates the bars";
  EXPECT_EQ(foreignMeasures.load(), 0);
  EXPECT_EQ(tree.foreignCalls.load(), 0);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// A build that raises counts as stopped; the worker goes on with the next
// one (it does not end).
TEST(ValidationWorker, ABuildThatRaisesLeavesTheWorkerRunning) {
  struct RaisingTree : WorkerTree {
    bool DoValidateCache() override {
      if (raise) {
        raise = false;
        throw std::runtime_error("no memory for the cache");
      }
      return WorkerTree::DoValidateCache();
    }
    std::atomic<bool> raise{false};
  } tree;
  tree.SetRootNodeCount(3000);
  Settle({&tree});
  tree.raise = true;
  tree.InvalidateCache();
  tree.ValidateCache();
  ASSERT_TRUE(tree.PumpUntil([&] { return !tree.raise && !TValidationWorker::Current()->Involves(&tree); }));
  EXPECT_FALSE(tree.TreeStates().Contains(tsUseCache));
  EXPECT_FALSE(tree.TreeStates().Contains(tsValidating)) << "the last state change came all the same";
  tree.ValidateCache();
  EXPECT_TRUE(tree.PumpUntil([&] { return tree.TreeStates().Contains(tsUseCache); })) << "the next build runs";
}

// A handler of the worker's state change that changes the tree must not
// wait for the worker (which waits for the handler): the worker sees the
// stop request instead and builds again afterwards.
TEST(ValidationWorker, ChangingTheTreeInsideAStateChangeDoesNotWaitForTheWorker) {
  bool changed = false;
  WorkerTree tree;
  tree.SetRootNodeCount(3000);
  tree.OnStateChange = [&](TBaseDataTree& t, TDataTreeStates enter, TDataTreeStates) {
    if (enter.Contains(tsValidating) && !changed) {
      changed = true;
      t.AddChild(nullptr);
    }
  };
  tree.ValidateCache();
  ASSERT_TRUE(tree.PumpUntil([&] { return changed && tree.TreeStates().Contains(tsUseCache); }));
  EXPECT_EQ(tree.RootNodeCount(), 3001u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// In an update, the first change takes the tree out of the worker's queue
// and later ones find nothing to take out; a build asked for between two
// changes is taken out again by the next one, whatever that change is. The
// worker is parked on another tree meanwhile, so the queued tree stays
// queued until a change takes it out.
TEST(ValidationWorker, EachChangeAfterABuildWasAskedForTakesTheTreeOutOfTheQueue) {
  struct Change {
    const char* name;
    std::function<void(WorkerTree&)> make;
  };
  const Change changes[] = {
      {"added", [](WorkerTree& t) { t.AddChild(nullptr); }},
      {"inserted", [](WorkerTree& t) { t.InsertNode(t.GetFirstNoInit(), amInsertAfter); }},
      {"deleted", [](WorkerTree& t) { t.DeleteNode(t.GetLastNoInit()); }},
      {"counted", [](WorkerTree& t) { t.SetRootNodeCount(t.RootNodeCount() + 3); }},
      {"moved", [](WorkerTree& t) { t.MoveTo(t.GetFirstNoInit(), t.GetLastNoInit(), amInsertAfter, false); }},
  };
  WorkerTree busy, tree;
  busy.SetRootNodeCount(3000);
  tree.SetRootNodeCount(3000);
  Settle({&busy, &tree});
  ParkWorkerOn(busy);
  TValidationWorker& worker = *TValidationWorker::Current();
  tree.BeginUpdate();
  for (const Change& change : changes) {
    tree.InvalidateCache();
    tree.ValidateCache();
    ASSERT_TRUE(worker.Involves(&tree)) << change.name;
    for (int n = 0; n < 3; ++n) {
      change.make(tree);
      EXPECT_FALSE(worker.Involves(&tree)) << change.name << ", change " << n;
    }
  }
  tree.EndUpdate();
  EXPECT_TRUE(worker.Involves(&tree)) << "the end of the update asks for a build";
  ASSERT_TRUE(busy.BuildDone());
  ASSERT_TRUE(tree.PumpUntil([&] { return tree.TreeStates().Contains(tsUseCache); }));
  EXPECT_EQ(tree.RootNodeCount(), 3000u + 3 + 3 - 3 + 3 * 3);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// 100,000 random changes of two trees while the worker builds their caches;
// the worker's messages are delivered now and then, as a message loop
// would. Every total and every lookup must equal a recount, and nothing
// may race (ThreadSanitizer: scripts/tsan.sh).
TEST(ValidationWorker, RandomChangesWhileTheWorkerBuilds) {
  RandomTreeSteps<WorkerTree> work(7);
  WorkerTree& a = work.First();
  WorkerTree& b = work.Second();
  std::mt19937& random = work.Random();
  a.SetRootNodeCount(2500);
  int cacheUsed = 0;
  constexpr int kOperations = 100000;
  for (int i = 0; i < kOperations; ++i) {
    const bool block = random() % 20 == 0;
    if (block) a.BeginUpdate();
    work.Step();
    if (block) a.EndUpdate();
    if (random() % 3 == 0) {
      a.PumpStateMessages();
      b.PumpStateMessages();
    }
    if (random() % 50 == 0) a.ValidateCache();
    if (a.TreeStates().Contains(tsUseCache) && !a.PositionCache().empty()) {
      ++cacheUsed;
      // A lookup through the cache answers what a walk does.
      const int y = static_cast<int>(random() % std::max<uint32_t>(1, a.RootNode()->TotalHeight));
      int top = 0, walkTop = 0;
      PDataNode cached = a.GetNodeAt(0, y, false, top);
      PDataNode walked = nullptr;
      for (const VisibleRow& row : VisibleRows(a))
        if (y >= row.top && y < row.top + row.height) {
          walked = row.node;
          walkTop = static_cast<int>(row.top);
        }
      if (walked) {
        ASSERT_EQ(cached, walked) << "operation " << i;
        ASSERT_EQ(top, walkTop) << "operation " << i;
      }
    }
    if (a.TotalCount() < 1500) a.SetChildCount(nullptr, a.RootNodeCount() + 1000);
    if (i % 1000 == 999) {
      // The recount reads the cache itself: the worker leaves it first.
      Settle({&a, &b});
      for (WorkerTree* t : {&a, &b}) ASSERT_EQ(CheckTreeInvariants(*t, true, 24, static_cast<uint32_t>(i)), "")
          << "operation " << i;
    }
  }
  EXPECT_GT(cacheUsed, 100) << "the worker's caches took part";
  EXPECT_EQ(a.foreignCalls.load() + b.foreignCalls.load(), 0);
}

}  // namespace
}  // namespace qym::tree::testing
