// The tree's hot paths: allocating a million uninitialised nodes at once,
// scrolling a page of a million rows while their position cache is built
// in the background,
// building the phrase tree's 100,000 initialised nodes with captions,
// finding the node at a height in a million visible rows, sorting many
// siblings, and writing and reading the tree stream.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_validation.h"

namespace {

using namespace qym::tree;
using qym::TMemoryStream;
using qym::TStream;

constexpr uint32_t kMillion = 1000000;

size_t HeapInUse() { return mallinfo2().uordblks; }

// SetChildCount of a million top-level nodes with pointer-sized user data:
// the node records are allocated and linked, none is initialised (no
// OnInitNode, no caption).
void BM_TreeBulkAllocUninit(benchmark::State& state) {
  double bytesPerNode = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TBaseDataTree>();
    tree->SetNodeDataSize(sizeof(void*));
    size_t before = HeapInUse();
    state.ResumeTiming();
    tree->SetChildCount(nullptr, kMillion);
    state.PauseTiming();
    bytesPerNode = static_cast<double>(HeapInUse() - before) / kMillion;
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_node"] = bytesPerNode;
}
BENCHMARK(BM_TreeBulkAllocUninit)->Name("tree_bulk_alloc_uninit/ours")->Unit(benchmark::kMillisecond);

// The phrase tree as the editor shows a phrase file: 1,000 folders of 100
// phrases added one by one (AddChild with the item as the node's data, in
// one update), then every node initialised, its caption taken from its
// item into the node. The items exist before; freeing the tree is not
// timed.
struct PhraseItem {
  std::u16string name;
};

struct PhraseNodeData {
  const PhraseItem* item;
  std::u16string caption;
};

void BM_TreeBuildPhrases(benchmark::State& state) {
  constexpr int kFolders = 1000, kPhrases = 100;
  std::vector<PhraseItem> folders, phrases;
  for (int f = 0; f < kFolders; ++f) folders.push_back({u"Folder " + std::u16string(1, char16_t(u'A' + f % 26))});
  for (int p = 0; p < kFolders * kPhrases; ++p)
    phrases.push_back({u"Kind regards and phrase number " + std::u16string(1, char16_t(u'a' + p % 26))});
  double bytesPerNode = 0;
  uint32_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TBaseDataTree>();
    tree->SetNodeDataSize(sizeof(PhraseNodeData));
    tree->OnInitNode = [](TBaseDataTree& t, PDataNode, PDataNode node, TDataNodeInitStates&) {
      auto* data = t.GetNodeData<PhraseNodeData>(node);
      std::construct_at(&data->caption, data->item->name);
    };
    tree->OnFreeNode = [](TBaseDataTree& t, PDataNode node) {
      if (node->States & vsInitialized) std::destroy_at(&t.GetNodeData<PhraseNodeData>(node)->caption);
    };
    const size_t before = HeapInUse();
    state.ResumeTiming();
    tree->BeginUpdate();
    size_t p = 0;
    for (const PhraseItem& folder : folders) {
      PDataNode node = tree->AddChild(nullptr, const_cast<PhraseItem*>(&folder));
      for (int k = 0; k < kPhrases; ++k) tree->AddChild(node, &phrases[p++]);
    }
    tree->EndUpdate();
    tree->InitRecursive(nullptr, true);
    state.PauseTiming();
    nodes = tree->TotalCount();
    bytesPerNode = static_cast<double>(HeapInUse() - before) / nodes;
    uint32_t initialised = 0;
    for (PDataNode n = tree->GetFirstInitialized(); n; n = tree->GetNextInitialized(n)) ++initialised;
    if (nodes != kFolders * (kPhrases + 1) || initialised != nodes ||
        tree->GetNodeData<PhraseNodeData>(tree->GetLastNoInit())->caption != phrases.back().name)
      state.SkipWithError("the tree is incomplete");
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
  state.counters["bytes_per_node"] = bytesPerNode;
}
BENCHMARK(BM_TreeBuildPhrases)->Name("tree_build_phrases/ours")->Unit(benchmark::kMillisecond);

// The last of a million visible rows, with the position cache built.
void BM_TreeNodeAt(benchmark::State& state) {
  TBaseDataTree tree;
  tree.SetNodeDataSize(sizeof(void*));
  tree.SetChildCount(nullptr, kMillion);
  int lastRow = static_cast<int>(kMillion - 1) * static_cast<int>(tree.DefaultNodeHeight());
  int top = 0;
  PDataNode last = tree.GetNodeAt(0, lastRow, false, top);  // builds the cache
  if (last != tree.RootNode()->LastChild) state.SkipWithError("wrong node");
  for (auto _ : state) benchmark::DoNotOptimize(tree.GetNodeAt(0, lastRow, false, top));
}
BENCHMARK(BM_TreeNodeAt)->Name("tree_node_at/ours");

// The hardest place for the cache: halfway between two entries, the most
// rows away from any known position.
void BM_TreeNodeAtWorst(benchmark::State& state) {
  TBaseDataTree tree;
  tree.SetNodeDataSize(sizeof(void*));
  tree.SetChildCount(nullptr, kMillion);
  int row = static_cast<int>(CacheThreshold * 250 + CacheThreshold / 2) * static_cast<int>(tree.DefaultNodeHeight());
  int top = 0;
  tree.GetNodeAt(0, row, false, top);
  for (auto _ : state) benchmark::DoNotOptimize(tree.GetNodeAt(0, row, false, top));
}
BENCHMARK(BM_TreeNodeAtWorst)->Name("tree_node_at_worst/ours");

// Sorting 100,000 siblings by an integer key held in the user data.
void BM_TreeSort(benchmark::State& state) {
  constexpr uint32_t kSiblings = 100000;
  TBaseDataTree tree;
  tree.SetNodeDataSize(sizeof(uint32_t));
  tree.SetChildCount(nullptr, kSiblings);
  tree.OnCompareNodes = [](TBaseDataTree& t, PDataNode a, PDataNode b, TColumnIndex, int& result) {
    uint32_t ka = *t.GetNodeData<uint32_t>(a), kb = *t.GetNodeData<uint32_t>(b);
    result = ka < kb ? -1 : ka > kb ? 1 : 0;
  };
  std::mt19937 random(42);
  for (auto _ : state) {
    state.PauseTiming();
    for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling) *tree.GetNodeData<uint32_t>(n) = random();
    state.ResumeTiming();
    tree.Sort(nullptr, 0, sdAscending, false);
  }
}
BENCHMARK(BM_TreeSort)->Name("tree_sort/ours")->Unit(benchmark::kMillisecond);

// 1,000 folders of 99 entries, each node with eight bytes of user data that
// the stream carries in its user chunk.
constexpr uint32_t kStreamFolders = 1000;
constexpr uint32_t kStreamEntries = 99;

void SaveUserData(TBaseDataTree& tree, PDataNode node, TStream& stream) {
  if (node) stream.WriteBuffer(tree.GetNodeData<uint64_t>(node), sizeof(uint64_t));
}

void LoadUserData(TBaseDataTree& tree, PDataNode node, TStream& stream) {
  if (node) stream.ReadBuffer(tree.GetNodeData<uint64_t>(node), sizeof(uint64_t));
}

std::unique_ptr<TBaseDataTree> StreamSourceTree() {
  auto tree = std::make_unique<TBaseDataTree>();
  tree->SetNodeDataSize(sizeof(uint64_t));
  tree->OnSaveNode = SaveUserData;
  tree->SetChildCount(nullptr, kStreamFolders);
  uint64_t key = 1;
  for (PDataNode folder = tree->GetFirstNoInit(); folder; folder = folder->NextSibling) {
    *tree->GetNodeData<uint64_t>(folder) = key++;
    tree->SetChildCount(folder, kStreamEntries);
    for (PDataNode entry = folder->FirstChild; entry; entry = entry->NextSibling)
      *tree->GetNodeData<uint64_t>(entry) = key++;
  }
  return tree;
}

// The stream keeps its memory between rounds, so the writing is measured
// rather than the allocator.
void BM_TreeStreamSave(benchmark::State& state) {
  auto tree = StreamSourceTree();
  TMemoryStream stream;
  for (auto _ : state) {
    stream.SetSize(0);
    tree->SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tree->TotalCount()));
}
BENCHMARK(BM_TreeStreamSave)->Name("tree_stream_save/ours")->Unit(benchmark::kMillisecond);

// Loading checks the whole stream first, then reads the nodes.
void BM_TreeStreamLoad(benchmark::State& state) {
  TMemoryStream stream;
  StreamSourceTree()->SaveToStream(stream);
  TBaseDataTree tree;
  tree.SetNodeDataSize(sizeof(uint64_t));
  tree.OnLoadNode = LoadUserData;
  for (auto _ : state) {
    state.PauseTiming();
    tree.Clear();
    stream.SetPosition(0);
    state.ResumeTiming();
    tree.LoadFromStream(stream);
  }
  if (tree.TotalCount() != kStreamFolders * (kStreamEntries + 1)) state.SkipWithError("wrong node count");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tree.TotalCount()));
}
BENCHMARK(BM_TreeStreamLoad)->Name("tree_stream_load/ours")->Unit(benchmark::kMillisecond);

// A tree that hears the validation worker as a window would, through a
// mailbox its thread empties: a page of 600 pixels, a million rows.
class TValidatedTree : public TBaseDataTree {
 public:
  TValidatedTree() {
    SetBounds(400, 600);
    UseValidationWorker();
  }
  ~TValidatedTree() override { ReleaseValidationWorker(); }
  bool HandleAllocated() const override { return true; }
  void SendTreeStateChange(uint32_t EnterBits, uint32_t LeaveBits) override {
    mailbox.Send(*this, EnterBits, LeaveBits);
  }
  void PumpStateMessages() override {
    while (mailbox.Dispatch()) {
    }
  }
  // Delivers the worker's messages until it has finished with the tree.
  void AwaitBuild() {
    TValidationWorker& worker = *TValidationWorker::Current();
    while (worker.Involves(this)) {
      if (!mailbox.Dispatch()) std::this_thread::yield();
    }
  }
  TTreeStateMailbox mailbox;
};

// One page scrolled while the position cache of a million rows is built
// anew in the background, as after a change of the tree: the scroll bar's
// page message, then the rows of the new page found as painting finds
// them (the row at the top, then the next visible ones). Counter
// build_ms: how long the build took (from the request until the cache is
// usable), measured around the page.
void BM_TreeValidate(benchmark::State& state) {
  TValidatedTree tree;
  tree.SetRootNodeCount(kMillion);
  tree.AwaitBuild();
  double buildMs = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (tree.OffsetY() - 2 * tree.ClientHeight() <= -static_cast<int>(tree.RangeY())) tree.SetOffsetY(0);
    const auto start = std::chrono::steady_clock::now();
    tree.InvalidateCache();
    tree.ValidateCache();
    // The worker takes the tree and reports that it builds: the build runs.
    tree.mailbox.Dispatch();
    while (!tree.TreeStates().Contains(tsValidating) && TValidationWorker::Current()->Involves(&tree))
      tree.mailbox.Dispatch();
    state.ResumeTiming();
    tree.DoScrollMessage(true, scPageDown);
    int top = 0;
    PDataNode node = tree.GetNodeAt(0, 0, true, top);
    for (int y = top; node && y < tree.ClientHeight(); y += node->NodeHeight, ++rows)
      node = tree.GetNextVisibleNoInit(node);
    benchmark::DoNotOptimize(node);
    state.PauseTiming();
    tree.AwaitBuild();
    buildMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!tree.TreeStates().Contains(tsUseCache)) state.SkipWithError("the build did not finish");
    state.ResumeTiming();
  }
  state.counters["build_ms"] = buildMs / static_cast<double>(state.iterations());
  state.counters["rows_per_page"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TreeValidate)->Name("tree_validate/ours")->Unit(benchmark::kMillisecond);

}  // namespace
