// The main window's side of the main phrase file's and the network's
// events, without windows: the counters the tray icon shows, the boxes of
// the server notices and errors that are shown once until the next
// successful registration, the "error.txt" report of a failed load and
// the restore of a phrase file from its backup.
#pragma once

#include <cstdint>
#include <string>

#include "app/tray_rules.h"
#include "base/text_convert.h"

namespace qym {

// A box the main window shows for a network event: caption and text
// numbers and its kind; `text` 0 means no box.
struct TNoticeBox {
  enum Kind { kNone, kError, kWarning, kInformation };
  Kind kind = kNone;
  int caption = 0;
  int text = 0;
};

class TMainFileCounters {
 public:
  // OnLoadStart / OnLoaded, OnSaveStart / OnSaveEnd.
  void LoadStarted() { ++loadCount_; }
  void Loaded() {
    if (loadCount_ > 0) --loadCount_;
  }
  void SaveStarted() { ++saveCount_; }
  void SaveEnded() {
    if (saveCount_ > 0) --saveCount_;
  }
  // The file-loading flag: set at start-up and by a download, cleared when
  // the phrase files have loaded.
  bool FileLoading() const { return fileLoading_ || loadCount_ > 0; }
  void SetFileLoading(bool on) { fileLoading_ = on; }
  int LoadCount() const { return loadCount_; }
  int SaveCount() const { return saveCount_; }

  // OnConnected / OnDisconnected.
  void Connected() {
    serverNotice_ = false;
    ++connections_;
  }
  void Disconnected() {
    if (connections_ > 0) --connections_;
  }
  // OnNetworkModeChanged; returns the new count of server files.
  int NetworkModeChanged(bool isServerFile);
  // OnLockChanged.
  void LockChanged(bool locked);
  // OnRegistered: a success clears the failure and lets every once-only
  // box be shown again.
  void Registered(bool accepted);
  // OnNetworkError: the box for 1237 or 1248 the first time since the last
  // registration. A stuck file-loading flag (set while nothing loads) is
  // cleared.
  TNoticeBox NetworkError(int code);
  // OnServerMessage: the box for 1239 or 1240 the first time; 1241 only
  // notes the notice.
  TNoticeBox ServerMessage(int code);

  bool ServerNotice() const { return serverNotice_; }
  // Phrase-server connections open now.
  int Connections() const { return connections_; }
  bool RegistrationFailed() const { return registrationFailed_; }
  // The state the tray icon shows (the busy and switched-off parts are
  // the caller's).
  TTrayState TrayState() const;

 private:
  int loadCount_ = 0;
  int saveCount_ = 0;
  int connections_ = 0;
  int serverFiles_ = 0;
  int lockedCount_ = 0;
  bool fileLoading_ = false;
  bool registrationFailed_ = false;
  bool serverNotice_ = false;
  // Received since the last registration (the tray hint names them).
  bool got1237_ = false, got1239_ = false, got1240_ = false, got1248_ = false;
  // The four once-only boxes may still be shown.
  bool may1237_ = true, may1239_ = true, may1240_ = true, may1248_ = true;
};

// The text of "error.txt" after a failed load: "Error log: ", the title,
// the error text with a line feed given to every lone carriage return,
// the Windows version and, when known, the phrase file's location. UTF-8
// with a byte order mark, so every name survives.
std::string ErrorReportText(const std::u16string& title, const std::u16string& errorText,
                            const std::u16string& windowsVersion, const std::u16string& phraseFile);

// Restores a phrase file from its backup ("<file>.bak"): the damaged file
// is kept aside under "<file>.damaged" (or "<file>.damaged2"... when that
// is taken), never deleted, then the backup is copied in its place.
// Returns the name the damaged file was kept under; empty when nothing
// was restored (no backup, or the file could not be moved aside or the
// backup copied, in which case the damaged file stays where it was).
std::u16string RestoreFromBackup(const std::u16string& fileName);

}  // namespace qym
