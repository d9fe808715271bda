/*
 * Loads the main phrase file on a separate thread and keeps the file's events so that they can be
 * replayed to another receiver later. `Run` builds the file, attaches the recorder, loads the
 * source, runs the caller's follow-up step and settles the user's identity before it marks itself
 * done. Each event goes at once to the live receiver, if there is one, and is also stored as a
 * call. `Take` waits for the thread and hands the file over; it returns null when the file could
 * not be made or its identity not settled.
 */
#include "app/main_file_preload.h"

#include <utility>

namespace qym {

// --------------------------------------------------------- recorded events

void TRecordedFileEvents::Replay(IMainFileEvents& events) {
  // The list is emptied before the first call runs, so events recorded during the replay land in a
  // fresh list instead of changing the one being walked, and a second replay does not repeat the
  // old ones.
  std::vector<std::function<void(IMainFileEvents&)>> calls;
  calls.swap(calls_);
  for (const auto& call : calls) call(events);
}

void TRecordedFileEvents::OnConnected(TCustomQymFile& file) {
  if (live_) live_->OnConnected(file);
  // The file is captured by reference here and in the handlers below, so it has to outlive the
  // replay; `Take` moves only the owning pointer, which leaves the file's address unchanged.
  calls_.push_back([&file](IMainFileEvents& e) { e.OnConnected(file); });
}
void TRecordedFileEvents::OnDisconnected(TCustomQymFile& file) {
  if (live_) live_->OnDisconnected(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnDisconnected(file); });
}
void TRecordedFileEvents::OnRightsChanged(bool anyWritable, bool configurable) {
  if (live_) live_->OnRightsChanged(anyWritable, configurable);
  calls_.push_back([=](IMainFileEvents& e) { e.OnRightsChanged(anyWritable, configurable); });
}
void TRecordedFileEvents::OnNetworkError(TCustomQymFile& file, int code) {
  if (live_) live_->OnNetworkError(file, code);
  calls_.push_back([&file, code](IMainFileEvents& e) { e.OnNetworkError(file, code); });
}
void TRecordedFileEvents::OnServerMessage(TCustomQymFile& file, int code) {
  if (live_) live_->OnServerMessage(file, code);
  calls_.push_back([&file, code](IMainFileEvents& e) { e.OnServerMessage(file, code); });
}
void TRecordedFileEvents::OnFileStateChanged(TCustomQymFile& file) {
  if (live_) live_->OnFileStateChanged(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnFileStateChanged(file); });
}
void TRecordedFileEvents::OnLockChanged(TCustomQymFile& file, bool locked) {
  if (live_) live_->OnLockChanged(file, locked);
  calls_.push_back([&file, locked](IMainFileEvents& e) { e.OnLockChanged(file, locked); });
}
void TRecordedFileEvents::OnDoStatsChanged(TCustomQymFile& file, bool enabled) {
  if (live_) live_->OnDoStatsChanged(file, enabled);
  calls_.push_back([&file, enabled](IMainFileEvents& e) { e.OnDoStatsChanged(file, enabled); });
}
void TRecordedFileEvents::OnItemChanged(TCustomQymData& item) {
  if (live_) live_->OnItemChanged(item);
  calls_.push_back([&item](IMainFileEvents& e) { e.OnItemChanged(item); });
}
void TRecordedFileEvents::OnLoadStart(TCustomQymFile& file) {
  if (live_) live_->OnLoadStart(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnLoadStart(file); });
}
void TRecordedFileEvents::OnLoaded(TCustomQymFile& file) {
  if (live_) live_->OnLoaded(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnLoaded(file); });
}
void TRecordedFileEvents::OnSaveStart(TCustomQymFile& file) {
  if (live_) live_->OnSaveStart(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnSaveStart(file); });
}
void TRecordedFileEvents::OnSaveEnd(TCustomQymFile& file) {
  if (live_) live_->OnSaveEnd(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnSaveEnd(file); });
}
void TRecordedFileEvents::OnLog(const std::u16string& text, int code) {
  if (live_) live_->OnLog(text, code);
  // The text is captured by value because the caller's string may be gone by the time of the
  // replay.
  calls_.push_back([text, code](IMainFileEvents& e) { e.OnLog(text, code); });
}
void TRecordedFileEvents::OnClearStart(TCustomQymFile& file) {
  if (live_) live_->OnClearStart(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnClearStart(file); });
}
void TRecordedFileEvents::OnClearEnd(TCustomQymFile& file) {
  if (live_) live_->OnClearEnd(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnClearEnd(file); });
}
void TRecordedFileEvents::OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) {
  if (live_) live_->OnNetworkModeChanged(file, isServerFile);
  calls_.push_back([&file, isServerFile](IMainFileEvents& e) { e.OnNetworkModeChanged(file, isServerFile); });
}
void TRecordedFileEvents::OnCountChanged(TCustomQymFile& file) {
  if (live_) live_->OnCountChanged(file);
  calls_.push_back([&file](IMainFileEvents& e) { e.OnCountChanged(file); });
}

void TRecordedFileEvents::OnListRemoved(int kind) {
  if (live_) live_->OnListRemoved(kind);
  calls_.push_back([kind](IMainFileEvents& e) { e.OnListRemoved(kind); });
}
void TRecordedFileEvents::OnListCreated(int kind, TCustomQymFile& list) {
  if (live_) live_->OnListCreated(kind, list);
  calls_.push_back([kind, &list](IMainFileEvents& e) { e.OnListCreated(kind, list); });
}

void TRecordedFileEvents::OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) {
  // The loading thread does not wait for an answer: whatever the live receiver puts here is
  // dropped and the load goes on with an empty password. The real question is asked in the replay.
  std::u16string unasked;
  if (live_) live_->OnPasswordRequest(file, retry, unasked);
  password.clear();
  calls_.push_back([&file, retry](IMainFileEvents& e) {
    std::u16string answer;
    e.OnPasswordRequest(file, retry, answer);
    // An empty answer leaves the file as it was loaded; any other is set as the password and the
    // file loaded again, since the first load had none.
    if (answer.empty()) return;
    file.SetServerPassword(answer);
    file.Reload();
  });
}
void TRecordedFileEvents::OnPasswordMissing(TCustomQymFile& file, int value) {
  if (live_) live_->OnPasswordMissing(file, value);
  calls_.push_back([&file, value](IMainFileEvents& e) { e.OnPasswordMissing(file, value); });
}

// ----------------------------------------------------------------- preload

TMainFilePreload::TMainFilePreload(TRequest request) : request_(std::move(request)), events_(request_.live) {
  thread_ = TJobThread([this] { Run(); });
}

TMainFilePreload::~TMainFilePreload() {
  // `Run` uses the members through `this`, so they must not go before it ends. After `Take` the
  // thread is already joined and this does nothing.
  if (thread_.joinable()) thread_.join();
}

void TMainFilePreload::Run() {
  const auto since = [this] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made_).count();
  };
  stages_.running = since();
  const TStoreThreadScope scope(windowCalls_);
  try {
    // With the user's name at hand, the load need not wait for the rest.
    const bool restToCome = request_.userName && request_.identity;
    TUserIdentity identity;
    if (restToCome)
      identity.User = request_.userName();
    else if (request_.identity)
      identity = request_.identity();
    stages_.user = since();
    file_ = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, std::move(identity));
    if (restToCome) file_->SetIdentityToCome(request_.identity);
    // Attached before `SetSource`, so that the events of the load itself are recorded.
    file_->SetEvents(&events_);
    // Holds for the load on this thread; `Take` switches it off again.
    file_->SetDefersIncludedFiles(true);
    if (request_.prepare) request_.prepare(*file_);
    stages_.made = since();
  } catch (...) {
    // Not loaded: the caller makes and loads its main file as before.
    file_.reset();
  }
  if (file_) {
    const auto start = std::chrono::steady_clock::now();
    try {
      file_->SetSource(request_.fileName, u"", lkLocal, u"");
    } catch (const std::exception& e) {
      failure_ = e.what();
      // An exception with an empty message still leaves a text, so a non-empty `failure_` marks a
      // failed load. The file object is kept in that case.
      if (failure_.empty()) failure_ = "The phrase file could not be loaded.";
    } catch (...) {
      failure_ = "The phrase file could not be loaded.";
    }
    // Counted before `afterLoad`, which may change the number of items.
    loadedCount_ = file_->ItemCount();
    stages_.loaded = since();
    if (request_.afterLoad) {
      try {
        request_.afterLoad(*file_);
      } catch (const std::exception& e) {
        // The load's own error comes first; an error of the follow-up step is kept only when the
        // load had none.
        if (failure_.empty()) failure_ = e.what();
      } catch (...) {
      }
    }
    // Covers the load and the follow-up step, but not the making of the file or the wait for the
    // identity below.
    loadMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The file goes to the window thread with the whole identity. A lookup
    // that failed fails the preload, as it did before the load.
    try {
      file_->SettleIdentity();
    } catch (...) {
      file_.reset();
    }
  }
  stages_.done = since();
  // The release store comes after the results are written, so a thread that sees true through an
  // acquire load also sees them. It is reached without a file too, so a waiting caller is not left
  // hanging.
  done_.store(true, std::memory_order_release);
  // Runs on the loading thread and before it ends, so calling `Take` from inside it would make the
  // thread join itself.
  if (request_.finished) request_.finished();
}

std::unique_ptr<TQymMainFile> TMainFilePreload::Take() {
  // The join makes everything `Run` wrote visible here, so the file can be used without a lock. A
  // second call finds no file and returns null.
  if (thread_.joinable()) thread_.join();
  if (file_) file_->SetDefersIncludedFiles(false);
  return std::move(file_);
}

}  // namespace qym
