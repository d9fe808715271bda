#include "controls/tree/tree_validation.h"

#include <algorithm>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

namespace {

// The one worker of the process. Changed on the trees' thread only; a
// process that ends with trees alive leaves it running (its thread waits
// for a wake that never comes and ends with the process).
TValidationWorker* g_worker = nullptr;

constexpr uint32_t kLeaveAfterBuild = kStateBitStopValidation | kStateBitValidating;

}  // namespace

TValidationWorker* TValidationWorker::Current() { return g_worker; }

void TValidationWorker::Acquire() {
  if (!g_worker) g_worker = new TValidationWorker();
  ++g_worker->userCount_;
}

void TValidationWorker::Release(TBaseDataTree& Tree) {
  TValidationWorker* worker = g_worker;
  if (!worker) return;
  --worker->userCount_;
  // The tree stops using the worker: out of the queue, or waited for.
  Tree.InterruptValidation();
  if (worker->userCount_ > 0) return;
  g_worker = nullptr;
  delete worker;
}

TValidationWorker::TValidationWorker() : thread_([this] { Execute(); }) {}

TValidationWorker::~TValidationWorker() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    terminate_ = true;
    signalled_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TValidationWorker::QueueTree(TBaseDataTree* Tree) {
  TreeAssert(Tree != nullptr, "Tree must not be nil.");
  std::lock_guard<std::mutex> hold(lock_);
  if (std::find(pending_.begin(), pending_.end(), Tree) == pending_.end()) pending_.push_back(Tree);
}

void TValidationWorker::DequeueTree(TBaseDataTree* Tree) {
  TreeAssert(Tree != nullptr, "Tree must not be nil.");
  std::lock_guard<std::mutex> hold(lock_);
  pending_.erase(std::remove(pending_.begin(), pending_.end(), Tree), pending_.end());
}

bool TValidationWorker::Withdraw(TBaseDataTree* Tree) {
  std::lock_guard<std::mutex> hold(lock_);
  if (active_ == Tree) return false;
  pending_.erase(std::remove(pending_.begin(), pending_.end(), Tree), pending_.end());
  return true;
}

void TValidationWorker::Wake() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    signalled_ = true;
  }
  wake_.notify_one();
}

bool TValidationWorker::IsActive(const TBaseDataTree* Tree) const {
  std::lock_guard<std::mutex> hold(lock_);
  return active_ == Tree;
}

bool TValidationWorker::Involves(const TBaseDataTree* Tree) const {
  std::lock_guard<std::mutex> hold(lock_);
  return active_ == Tree || std::find(pending_.begin(), pending_.end(), Tree) != pending_.end();
}

bool TValidationWorker::WaitWhileActive(const TBaseDataTree* Tree, std::chrono::milliseconds slice) const {
  std::unique_lock<std::mutex> hold(lock_);
  return released_.wait_for(hold, slice, [&] { return active_ != Tree; });
}

uint64_t TValidationWorker::Runs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return runs_;
}

void TValidationWorker::Execute() {
  for (;;) {
    TBaseDataTree* tree = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [&] { return signalled_; });
      signalled_ = false;
      if (terminate_) return;
      if (!pending_.empty()) {
        tree = pending_.front();
        pending_.pop_front();
        // More trees wait: the next pass does not wait for a wake.
        if (!pending_.empty()) signalled_ = true;
      }
      active_ = tree;
    }
    if (tree) RunOne(*tree);
    {
      std::lock_guard<std::mutex> hold(lock_);
      active_ = nullptr;
      if (tree) ++runs_;
    }
    released_.notify_all();
  }
}

// One build: the tree hears that it is being validated and its cache is not
// usable, then either that the cache is complete or that it is no longer
// being validated. A build that raises counts as stopped; the worker goes
// on with the next tree.
void TValidationWorker::RunOne(TBaseDataTree& Tree) {
  uint32_t result = 0;
  try {
    Tree.SendTreeStateChange(kStateBitValidating, kStateBitUseCache);
    if (!Tree.ValidationStopRequested() && Tree.DoValidateCache()) result = kStateBitUseCache;
  } catch (...) {
    result = 0;
  }
  try {
    Tree.SendTreeStateChange(result, kLeaveAfterBuild | (result ? kStateBitValidationNeeded : 0));
  } catch (...) {
  }
}

// ---- The mailbox ----

void TTreeStateMailbox::Send(TBaseDataTree& Tree, uint32_t EnterBits, uint32_t LeaveBits) {
  std::unique_lock<std::mutex> hold(lock_);
  tree_ = &Tree;
  change_ = {EnterBits, LeaveBits};
  waiting_ = true;
  const uint64_t ticket = ++sent_;
  changed_.wait(hold, [&] { return done_ >= ticket; });
}

bool TTreeStateMailbox::Dispatch() {
  TBaseDataTree* tree;
  TChange change;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!waiting_) return false;
    tree = tree_;
    change = change_;
  }
  // The worker waits meanwhile, as a sender of a window message does.
  try {
    tree->HandleTreeStateMessage(change.Enter, change.Leave);
  } catch (...) {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_ = false;
    ++done_;
    changed_.notify_all();
    throw;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting_ = false;
    ++done_;
  }
  changed_.notify_all();
  return true;
}

}  // namespace qym::tree
