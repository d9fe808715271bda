/*
 * Gives importers their common frame: a time budget, a worker thread for the slow part, scopes
 * that undo busy state and progress, and helpers that put folders and phrases into the tree.
 * Reading and converting belong in RunImportWork, whose work calls TImportBudget::Check as it
 * goes. The tree is filled afterwards on the caller's thread, since the worker must not touch its
 * items. Work that stops calling Check cannot be interrupted, as the worker is always joined.
 */
#include "editor/phrase_import.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "services/macro_scan.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {
namespace {

// An item outside a main file gives an empty user name.
std::u16string CurrentUser(const TCustomQymData& item) {
  return item.MainFile() ? item.MainFile()->UserName() : std::u16string();
}

}  // namespace

TImportBudget::TImportBudget(std::chrono::milliseconds time)
    : deadline_(std::chrono::steady_clock::now() + time), time_(time) {}

// A cancel is seen at every call, the time limit only at calls 1, 257, 513 and so on. `calls_` is
// a plain counter, so one thread alone may call this; Cancel sets an atomic flag and may come from
// another.
void TImportBudget::Check() {
  if (cancelled_) throw EImportStopped("The import was cancelled; nothing of it was taken.");
  // The clock is read at the first call and every so many after it: the
  // work calls often.
  if ((calls_++ & 255) != 0) return;
  if (std::chrono::steady_clock::now() < deadline_) return;
  throw EImportStopped("The import took longer than " + std::to_string(time_.count() / 1000) +
                       " seconds and was stopped; nothing of it was taken.");
}

void RunImportWork(IImportHost& host, TImportBudget& budget, const std::function<void()>& work) {
  struct TShared {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
  } shared;
  // An exception leaving a thread would end the program, so it is caught here and handed over
  // through `shared`, which is declared first and so outlives the worker.
  std::thread worker([&] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(shared.lock);
    shared.error = error;
    shared.done = true;
    shared.ended.notify_all();
  });
  // The worker is joined however the wait ends.
  struct TJoin {
    std::thread& worker;
    TImportBudget& budget;
    IImportHost& host;
    ~TJoin() {
      // When the host raises, for instance out of Wait, the work is told to stop; otherwise the
      // join would last until it ended by itself. An error of the work, raised again below, also
      // leaves the budget cancelled.
      if (std::uncaught_exceptions() > 0) budget.Cancel();
      worker.join();
      try {
        // Withdraws the callback, which refers to the caller's budget. A destructor must not
        // raise, so errors are dropped.
        host.OfferCancel(nullptr);
      } catch (...) {
      }
    }
  } join{worker, budget, host};
  host.OfferCancel([&budget] { budget.Cancel(); });
  for (;;) {
    {
      std::unique_lock lock(shared.lock);
      if (shared.ended.wait_for(lock, std::chrono::milliseconds(2), [&] { return shared.done; })) break;
    }
    // Called with the lock released, so the worker can store its result while the program answers.
    host.Wait(15);
  }
  std::lock_guard lock(shared.lock);
  if (shared.error) std::rethrow_exception(shared.error);
}

TImportScope::TImportScope(IImportHost& host, TQymMainFile* mainFile) : host_(host), mainFile_(mainFile) {
  host_.Busy(true);
  if (mainFile_) mainFile_->BeginUpdate();
}

// Undoes the constructor in reverse: the update ends while the program is still busy.
TImportScope::~TImportScope() {
  EndUpdate();
  host_.Busy(false);
}

void TImportScope::EndUpdate() {
  if (mainFile_) mainFile_->EndUpdate();
  // Clearing the pointer makes a second call, such as the destructor's after an early end, do
  // nothing.
  mainFile_ = nullptr;
}

TProgressScope::TProgressScope(IImportHost& host, const TImportRun& run, int textNumber)
    : host_(host), silent_(run.Silent), textNumber_(textNumber) {
  Show();
}

TProgressScope::~TProgressScope() { Hide(); }

// `shown_` pairs the host's calls: repeated Show or Hide calls reach it once, and a silent run
// never does.
void TProgressScope::Show() {
  if (silent_ || shown_) return;
  host_.ShowProgress(textNumber_);
  shown_ = true;
}

void TProgressScope::Hide() {
  if (!shown_) return;
  shown_ = false;
  host_.HideProgress();
}

// Callers must check for null, which comes back when nothing was inserted or the item is no
// folder.
TCustomQymFolder* NewImportFolder(TCustomQymFolder& parent, const std::u16string& description,
                                  const TImportFolderOptions& options) {
  TCustomQymData* item = parent.InsertNew(parent.LastChild(), ikFolder, description, CurrentUser(parent));
  TCustomQymFolder* folder = item ? item->AsFolder() : nullptr;
  if (!folder) return nullptr;
  folder->SetShowInPopup(options.ShowInPopup);
  folder->SetDoAutotext(options.DoAutotext);
  folder->SetDoShortcuts(options.DoShortcuts);
  folder->SetAutoPaste(options.AutoPaste);
  folder->SetReplace(options.Replace);
  return folder;
}

TQymPhrase* NewImportedPhrase(TCustomQymFolder& folder, const std::u16string& description, const std::u16string& text,
                              const std::u16string& autotext) {
  TCustomQymData* item = folder.InsertNew(folder.LastChild(), ikPhrase, description, CurrentUser(folder));
  if (!item || !item->IsPhrase()) return nullptr;
  auto* phrase = static_cast<TQymPhrase*>(item);
  // A text the file could not be loaded again with is not taken (the file's
  // log says why): no empty phrase stays in its place.
  if (!phrase->SetContentFromStreams(text, u"", u"", nullptr, nullptr, u"", u"")) {
    // The phrase is already in the tree by now, so it has to be deleted, not merely left
    // unreturned.
    phrase->Delete();
    return nullptr;
  }
  if (!autotext.empty()) phrase->SetAutotext(autotext);
  return phrase;
}

std::u16string DescriptionOfText(const std::u16string& text, int maxLength) {
  // Zero or a negative length takes no characters at all.
  const size_t length = maxLength > 0 ? size_t(maxLength) : 0;
  // A line break is one blank.
  std::u16string oneLine;
  oneLine.reserve(text.size());
  for (size_t i = 0; i < text.size() && oneLine.size() < length; ++i) {
    // Skips the CR of a pair so that only the LF counts: "ab\r\ncd" with a length of 4 takes "ab",
    // the LF and "c".
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    oneLine += text[i];
  }
  return CleanControlChars(oneLine);
}

// Without a main file there is no user to keep the folder for, and its rights stay as they are.
void KeepForCurrentUser(TCustomQymFolder& folder) {
  const TQymMainFile* main = folder.MainFile();
  if (!main) return;
  TAccessLists lists;
  lists.ReadUsers = main->UserName();
  lists.WriteUsers = main->UserName();
  // Domains and groups are emptied as well, since an entry there would name others besides the
  // user.
  lists.ReadDomains.clear();
  lists.WriteDomains.clear();
  lists.ReadGroups.clear();
  lists.WriteGroups.clear();
  folder.ChangePermissionsTree(main->UserIdentity(), lists, true);
}

}  // namespace qym
