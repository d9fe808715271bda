// The main phrase file at start-up: which file the program opens, its load
// with the count logged, and the main file's events as the main window
// takes them until their handlers come (each one is logged).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "base/text_convert.h"
#include "store/main_file.h"

namespace qym {

// The main phrase file name: a non-empty name of an existing file as it
// stands; otherwise "phrases.qyb" in `documentsDir`, or, when that is
// empty, in the program's folder (both end in a path delimiter).
std::u16string SetPhraseFileName(std::u16string_view name, const std::u16string& documentsDir, const std::u16string& programDir);

// Where the main phrase file comes from: its local file, server or web
// address by `kind`, and whether the user chose that place.
struct TMainFileLocation {
  TQymLocationKind kind = lkLocal;
  std::u16string fileName;
  std::u16string server;
  std::u16string url;
  bool locationChanged = false;
};

// Gives the main file its location, which loads it (a server file waits
// for its connection a moment, then works from its cache). A failure is
// logged with "ErrorCode: #12" and start-up goes on with what was loaded.
// The main file then learns whether the user chose its location, and the
// phrase count and the milliseconds since `startTick` (by `tickCount`) are
// logged.
void LoadMainPhraseFile(TQymMainFile& main, const TMainFileLocation& location, uint64_t startTick,
                        const std::function<uint64_t()>& tickCount);
// The same for a local file.
void LoadMainPhraseFile(TQymMainFile& main, const std::u16string& fileName, bool locationChanged,
                        uint64_t startTick, const std::function<uint64_t()>& tickCount);

// The automatic lists of the settings file ("DoClipCache", "DoLastUsed",
// "DoAutoLearnFolder", "DoAutoCorrectFolder"); by default the clipboard
// history and the last used phrases on, the auto-learn and autocorrect
// lists off.
struct TListSettings {
  bool clipboard = true;
  bool autoLearn = false;
  bool lastUsed = true;
  bool autocorrect = false;
};

// Switches the main file's automatic lists as the settings say; the lists
// live in the documents folder, so without one none is made (logged).
void ApplyListSettings(TQymMainFile& main, const TListSettings& settings);

// What the main window makes of `WM_FileLoadError`: the line it logs and,
// for a local file (WParam 0) whose backup exists, the backup it offers to
// restore (empty when there is none).
struct TLoadErrorReport {
  std::u16string text;
  std::u16string backup;
};
TLoadErrorReport DescribeLoadError(const std::u16string& errorText, const TCustomQymFile* file, uintptr_t wParam);

// The message of the error dialog of a local phrase file that did not
// load: the file's name, the error, and the dialog's question.
std::u16string LoadErrorDialogMessage(const std::u16string& errorText, const std::u16string& fileName,
                                  const std::u16string& question);

// The numeric addresses of a host (`INetwork::Resolve`).
using TResolveHost = std::function<std::vector<std::string>(const std::string& host)>;

// A phrase server as the user is shown it: its location as given and, when
// that names the host by a name, its addresses ("phrases.example:1026
// (10.0.0.7)"); `knownAddress` is an address it is known to have (the one
// an answer came from), used instead of resolving.
std::u16string DescribeServer(const std::u16string& server, const TResolveHost& resolve,
                              const std::u16string& knownAddress = {});

// The question whether `file` moves to the server `found` that answered
// from `sender`: the found server, the file and the server it uses now
// (language text 2601, "none" 2602 when it uses none).
std::u16string FoundServerQuestion(const TCustomQymFile& file, const std::u16string& found, const std::u16string& sender,
                                   const std::function<std::u16string(int number)>& text, const TResolveHost& resolve);

// The password questions of phrase files. A file whose password is still
// to be asked for, or a retry while no file was refused, is asked for with
// the password box (language texts 880, or 881 for a retry, and 882),
// which names the file and its server (texts 2603 and 2604); an empty
// answer refuses and remembers the file. Any other request is refused at
// once.
class TPasswordRequests {
 public:
  using TAsk = std::function<std::u16string(const std::u16string& caption, const std::u16string& prompt)>;
  using TText = std::function<std::u16string(int number)>;
  TPasswordRequests(TAsk ask, TText text, TResolveHost resolve = {})
      : ask_(std::move(ask)), text_(std::move(text)), resolve_(std::move(resolve)) {}

  void Request(TCustomQymFile& file, bool retry, std::u16string& password);
  // The server told that the file's password is missing.
  void Missing(TCustomQymFile& file) { refused_ = &file; }
  const TCustomQymFile* Refused() const { return refused_; }

 private:
  TAsk ask_;
  TText text_;
  TResolveHost resolve_;
  const TCustomQymFile* refused_ = nullptr;
};

// Logs every event of the main file: its log lines as they are, the
// others by name with the item or file and their arguments.
class TMainFileEventLog : public IMainFileEvents {
 public:
  void OnPopupItemClick(IMenuEntry& entry, TCustomQymData& item) override;
  void OnShowItem(IMenuEntry& entry, TCustomQymData& item) override;
  void OnNewPhraseFromClipboard(IMenuEntry& entry, TCustomQymFolder& folder) override;
  void OnConnected(TCustomQymFile& file) override;
  void OnDisconnected(TCustomQymFile& file) override;
  void OnRightsChanged(bool anyWritable, bool configurable) override;
  void OnNetworkError(TCustomQymFile& file, int code) override;
  void OnServerMessage(TCustomQymFile& file, int code) override;
  void OnRegistered(TCustomQymFile& file, bool accepted) override;
  void OnDownloadStart(TCustomQymFile& file) override;
  void OnDownloadEnd(TCustomQymFile& file) override;
  void OnFileStateChanged(TCustomQymFile& file) override;
  void OnLockChanged(TCustomQymFile& file, bool locked) override;
  void OnDoStatsChanged(TCustomQymFile& file, bool enabled) override;
  void OnItemChanged(TCustomQymData& item) override;
  void OnLoadStart(TCustomQymFile& file) override;
  void OnLoaded(TCustomQymFile& file) override;
  void OnSaveStart(TCustomQymFile& file) override;
  void OnSaveEnd(TCustomQymFile& file) override;
  void OnServerFound(const std::u16string& address) override;
  bool OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found, const std::u16string& sender) override;
  void OnLog(const std::u16string& text, int code) override;
  void OnItemRemoved(TCustomQymData& item) override;
  void OnClearStart(TCustomQymFile& file) override;
  void OnClearEnd(TCustomQymFile& file) override;
  void OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) override;
  void OnListRemoved(int kind) override;
  void OnListCreated(int kind, TCustomQymFile& list) override;
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override;
  void OnPasswordMissing(TCustomQymFile& file, int value) override;
  void OnCountChanged(TCustomQymFile& file) override;
  void OnToolbarDragStart(TToolbarDragStart& drag) override;
  void OnToolbarDrop(TToolbarDrop& drop) override;

  // Off: the events are handled without their lines (events told again
  // that were logged when they happened).
  void SetEventLogging(bool on) { eventLogging_ = on; }

 protected:
  // One logged line; the Win32 side and the tests may catch it.
  virtual void LogEvent(const std::u16string& line);

 private:
  bool eventLogging_ = true;
};

}  // namespace qym
