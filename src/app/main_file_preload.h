// The main phrase file loaded on a thread of its own while the program's
// windows, tray icon and keyboard hook are made, instead of after them.
//
// The thread makes the main file without views or event handler, applies
// what the caller prepares (settings that come before a load) and loads
// its local file; the included files the document names are kept for
// later, so the thread reaches nothing but that one file. What the load
// tells the main window meanwhile is recorded. The window thread then takes
// the main file, gives it its views (`TQymMainFile::AttachViews`), its
// event handler and the recorded events, and loads the included files.
//
// Only a local main file is loaded so; the caller loads any other kind as
// before. Globals the load reads (the store's environment and settings,
// the permissions' super user) must be settled before the preload is made
// and left alone until `Take`.
//
// The thread never reaches the user: the interface texts the load needs
// are resolved when the preload is made, on the window thread, and what
// the load would post to the main window, show in a box or ask (a
// password) waits for the window thread (`WindowCalls`, `Events`).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/job_thread.h"
#include "store/main_file.h"
#include "store/main_file_event_port.h"
#include "store/store_environment.h"

namespace qym {

// The events a load raises, kept in their order to be told later; each is
// also told at once to `live` (when given), on the loading thread: the log
// of them, which tells when they happened. A password the load asks for is
// not asked on the loading thread: the load goes on without it, and the
// replay asks the handler and, given one, loads that file again.
class TRecordedFileEvents final : public IMainFileEvents {
 public:
  explicit TRecordedFileEvents(IMainFileEvents* live = nullptr) : live_(live) {}
  // Tells every recorded event to `events` in its order and forgets them.
  void Replay(IMainFileEvents& events);
  bool Empty() const { return calls_.empty(); }

  void OnConnected(TCustomQymFile& file) override;
  void OnDisconnected(TCustomQymFile& file) override;
  void OnRightsChanged(bool anyWritable, bool configurable) override;
  void OnNetworkError(TCustomQymFile& file, int code) override;
  void OnServerMessage(TCustomQymFile& file, int code) override;
  void OnFileStateChanged(TCustomQymFile& file) override;
  void OnLockChanged(TCustomQymFile& file, bool locked) override;
  void OnDoStatsChanged(TCustomQymFile& file, bool enabled) override;
  void OnItemChanged(TCustomQymData& item) override;
  void OnLoadStart(TCustomQymFile& file) override;
  void OnLoaded(TCustomQymFile& file) override;
  void OnSaveStart(TCustomQymFile& file) override;
  void OnSaveEnd(TCustomQymFile& file) override;
  void OnLog(const std::u16string& text, int code) override;
  void OnClearStart(TCustomQymFile& file) override;
  void OnClearEnd(TCustomQymFile& file) override;
  void OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) override;
  void OnCountChanged(TCustomQymFile& file) override;
  void OnListRemoved(int kind) override;
  void OnListCreated(int kind, TCustomQymFile& list) override;
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override;
  void OnPasswordMissing(TCustomQymFile& file, int value) override;

 private:
  IMainFileEvents* live_;
  std::vector<std::function<void(IMainFileEvents&)>> calls_;
};

class TMainFilePreload {
 public:
  struct TRequest {
    // The local file.
    std::u16string fileName;
    // Asked on the thread: the user the main file checks permissions for
    // (the system's answers may take a while).
    std::function<TUserIdentity()> identity;
    // On the thread, with the new main file before its load: what the
    // program sets before a load (menus on demand, network settings...).
    std::function<void(TQymMainFile&)> prepare;
    // On the thread after the load, whatever it gave: what the program
    // does next with the main file alone (its automatic lists).
    std::function<void(TQymMainFile&)> afterLoad;
    // On the thread once it is done, whatever happened: to wake the
    // thread that waits for it.
    std::function<void()> finished;
    // Told each event of the load at once, on the thread (it must take
    // them there): the program's log of them.
    IMainFileEvents* live = nullptr;
    // Asked on the thread, when given: the user's name, at once. The load
    // then begins without waiting for `identity`, which the first check
    // that needs the domain or the groups waits for, else the end of the
    // load.
    std::function<std::u16string()> userName;
  };

  // Resolves the texts the load reads (on the caller's thread, which must
  // be the window thread) and starts the thread.
  explicit TMainFilePreload(TRequest request);
  // Waits for the thread; a main file not taken goes with it.
  ~TMainFilePreload();
  TMainFilePreload(const TMainFilePreload&) = delete;
  TMainFilePreload& operator=(const TMainFilePreload&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the thread and hands over the main file (once; none when it
  // could not even be made). Its events are recorded until `TakeEvents`.
  std::unique_ptr<TQymMainFile> Take();
  // The events of the load, in their order, to be told to the caller's
  // handler without their log lines (`live` wrote those). The main file no
  // longer records: the caller gives it its handler.
  TRecordedFileEvents& Events() { return events_; }
  // What the load would have posted to the main window or shown in an
  // error box, to be passed on after the events (`Deliver`).
  TWindowThreadCalls& WindowCalls() { return windowCalls_; }
  // What the load raised (its message); empty when it raised nothing.
  const std::string& Failure() const { return failure_; }
  // The load's own time on its thread, in milliseconds, and the main
  // file's item count it left (before `afterLoad`).
  int64_t LoadMs() const { return loadMs_; }
  // When the thread reached each of its stages, in milliseconds since the
  // preload was made: the thread running, the user (with `userName`, the
  // name alone) known, the main file made and prepared, the local file
  // loaded, and done (after `afterLoad`).
  struct TStages {
    int64_t running = -1, user = -1, made = -1, loaded = -1, done = -1;
  };
  const TStages& Stages() const { return stages_; }
  int32_t LoadedCount() const { return loadedCount_; }

 private:
  void Run();

  TRequest request_;
  TRecordedFileEvents events_;
  TWindowThreadCalls windowCalls_;
  std::unique_ptr<TQymMainFile> file_;
  std::string failure_;
  int64_t loadMs_ = 0;
  std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
  TStages stages_;
  int32_t loadedCount_ = 0;
  std::atomic<bool> done_{false};
  TJobThread thread_;
};

}  // namespace qym
