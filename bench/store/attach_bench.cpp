// A loaded main file given its views, as the window thread does once the
// loading thread hands the file over: 1,000 folders of 100 phrases, each
// with its autotext and hotkey, get their nodes in the phrase tree (the
// tree control itself, holding the validation worker as the editor's tree
// does, without a window: the editor has not been shown), the tray menu's
// root and the hotkey window. Only AttachViews is timed; making the file
// and freeing it are not.
#include <benchmark/benchmark.h>

#include <memory>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_validation.h"
#include "store/main_file.h"
#include "store/phrase_bench_document.h"
#include "support/store_fakes.h"

namespace qym {
namespace {

using namespace qym::bench;

// The editor's tree as the item model sees it (the editor's own view of
// the tree control, without a window).
class TWorkerTree : public tree::TBaseDataTree {
 public:
  TWorkerTree() {
    SetNodeDataSize(sizeof(void*));
    UseValidationWorker();
  }
  ~TWorkerTree() override { ReleaseValidationWorker(); }
  void SendTreeStateChange(uint32_t EnterBits, uint32_t LeaveBits) override {
    mailbox.Send(*this, EnterBits, LeaveBits);
  }
  void PumpStateMessages() override {
    while (mailbox.Dispatch()) {
    }
  }
  tree::TTreeStateMailbox mailbox;
};

class TTreeView : public IDataTree {
 public:
  explicit TTreeView(TWorkerTree& tree) : tree_(tree) {}
  TTreeNode AddChild(TTreeNode parent, TCustomQymData* item) override { return tree_.AddChild(parent, item); }
  TTreeNode InsertNode(TTreeNode node, TAttachMode mode, TCustomQymData* item) override {
    return tree_.InsertNode(node, mode == TAttachMode::Before ? tree::amInsertBefore : tree::amAddChildLast, item);
  }
  void MoveTo(TTreeNode source, TTreeNode target, TAttachMode mode) override {
    tree_.MoveTo(source, target, mode == TAttachMode::Before ? tree::amInsertBefore : tree::amAddChildLast, false);
  }
  void SetNodeData(TTreeNode node, TCustomQymData* item) override {
    *static_cast<TCustomQymData**>(tree_.GetNodeData(node)) = item;
  }
  void DeleteNode(TTreeNode node) override { tree_.DeleteNode(node); }
  void InvalidateNode(TTreeNode node) override {
    if (tree_.HandleAllocated()) tree_.InvalidateNode(node);
  }
  void RepaintNode(TTreeNode node) override {
    if (tree_.HandleAllocated()) tree_.RepaintNode(node);
  }
  void BeginUpdate() override { tree_.BeginUpdate(); }
  void EndUpdate() override { tree_.EndUpdate(); }

 private:
  TWorkerTree& tree_;
};

void BM_MainFileAttach(benchmark::State& state) {
  ResetStoreSettings();
  uint32_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto main = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr,
                                               TUserIdentity{u"user", u"DOMAIN", u"staff"});
    main->SetMenusOnDemand(true);
    AddBenchPhrases(*main, kSynthetic, kFolders, true);
    auto tree = std::make_unique<TWorkerTree>();
    TTreeView view(*tree);
    testing::RecordingEntry tray;
    testing::FakeMenuFactory factory;
    testing::RecordingHotkeyWindow hotkeys;
    state.ResumeTiming();
    main->AttachViews(&view, &tray, &factory, &hotkeys);
    state.PauseTiming();
    nodes = tree->TotalCount();
    if (nodes != uint32_t(kFolders * (kPhrasesPerFolder + 1) + 1))
      state.SkipWithError("the tree does not hold every item");
    // The items' nodes go in one update, as the tree's own nodes do below.
    view.BeginUpdate();
    main.reset();
    view.EndUpdate();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_MainFileAttach)->Name("main_file_attach/ours")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
