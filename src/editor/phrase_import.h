// What the importers of other programs' phrases share: the program they
// run in (busy state, progress, questions, the editor's selection), the
// options of one run, and the frame every import keeps: a new folder for
// what it brings, one update of the main phrase file, duplicates removed
// on request, the folder kept for the importing user and shown in the
// editor.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TQymMainFile;
class TQymPhrase;

// The program an import runs in (the editor's commands and the import
// wizard answer; fakes in the tests).
class IImportHost {
 public:
  virtual ~IImportHost() = default;
  // The program's busy state (`EnableProgram`).
  virtual void Busy(bool busy) = 0;
  // A long import shows its progress: the message (a language text
  // number), then its end.
  virtual void ShowProgress(int textNumber) = 0;
  virtual void HideProgress() = 0;
  // Lets the program answer meanwhile.
  virtual void ProcessMessages() = 0;
  // A question with Yes and No (text and caption numbers): true for Yes.
  virtual bool Ask(int textNumber, int captionNumber) = 0;
  // A message with OK.
  virtual void Tell(int textNumber, int captionNumber) = 0;
  // A file that could not be read: its error text, in a box with caption
  // text 825 and the error icon.
  virtual void ShowError(const std::u16string& text) = 0;
  // The imported folder is selected in the editor's tree and shown.
  virtual void ShowImported(TCustomQymData& item) = 0;
  // Waits, the program answering meanwhile.
  virtual void Wait(int milliseconds) = 0;
  // An import's work runs apart (`cancel` given) or has ended (none):
  // meanwhile the program is not busy (it goes on expanding what the user
  // types), the editor takes no input, and the shown progress's Cancel
  // does `cancel`.
  virtual void OfferCancel(std::function<void()> cancel) { (void)cancel; }
};

// An import stopped before its end: cancelled by the user, or over its
// time. Nothing of it was taken.
class EImportStopped : public Error {
 public:
  using Error::Error;
};

// What the work of one import (reading, converting and checking the file)
// may take: a time from its start, and the user's Cancel. The work asks
// `Check` as it goes; the first call after either raises `EImportStopped`.
// `Cancel` may come from any thread.
class TImportBudget {
 public:
  static constexpr std::chrono::milliseconds kDefaultTime{30000};
  explicit TImportBudget(std::chrono::milliseconds time = kDefaultTime);
  void Cancel() noexcept { cancelled_ = true; }
  bool Cancelled() const noexcept { return cancelled_; }
  void Check();

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds time_;
  std::atomic<bool> cancelled_{false};
  unsigned calls_ = 0;
};

// Runs `work` on a thread of its own while the host answers keys and
// windows (`Wait`) and offers Cancel, which tells the budget; answers when
// the work ended, raising what it raised. The work touches no item of the
// tree: it reads bytes and makes values the caller then takes in.
void RunImportWork(IImportHost& host, TImportBudget& budget, const std::function<void()>& work);

// One import: `Silent` shows no progress and asks nothing, `Optimize`
// removes duplicates without asking.
struct TImportRun {
  bool Silent = false;
  bool Optimize = false;
  // "MaxDescLength": the longest description made from a phrase's text.
  int MaxDescLength = 96;
  // What reading and converting the file may take (`TImportBudget`).
  std::chrono::milliseconds Time{30000};
};

// The options of an import folder.
struct TImportFolderOptions {
  bool ShowInPopup = false;
  bool DoAutotext = true;
  bool DoShortcuts = false;
  bool AutoPaste = true;
  bool Replace = true;
};

// The busy state and one update of the main phrase file around an import,
// both ended however it ends; the update may end first.
class TImportScope {
 public:
  TImportScope(IImportHost& host, TQymMainFile* mainFile);
  ~TImportScope();
  TImportScope(const TImportScope&) = delete;
  TImportScope& operator=(const TImportScope&) = delete;
  void EndUpdate();

 private:
  IImportHost& host_;
  TQymMainFile* mainFile_;
};

// The progress of a run shown until the end of the scope (nothing when
// the run is silent).
class TProgressScope {
 public:
  TProgressScope(IImportHost& host, const TImportRun& run, int textNumber);
  ~TProgressScope();
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  void Hide();
  void Show();

 private:
  IImportHost& host_;
  bool silent_;
  int textNumber_;
  bool shown_ = false;
};

// The folder an import (or its part) fills: appended at the end of
// `parent`, owned by the current user, with these options; none when the
// folder may not be written.
TCustomQymFolder* NewImportFolder(TCustomQymFolder& parent, const std::u16string& description,
                                  const TImportFolderOptions& options);
// A phrase of plain text appended at the end of `folder`, owned by the
// current user; none when it cannot be made or its text is refused (the
// file could not be loaded again with it).
TQymPhrase* NewImportedPhrase(TCustomQymFolder& folder, const std::u16string& description, const std::u16string& text,
                              const std::u16string& autotext);
// The description a phrase's text gives: its first `maxLength` characters
// (a line break counting as one), control characters made blanks, trimmed.
std::u16string DescriptionOfText(const std::u16string& text, int maxLength);
// Only the current user may read and write the folder and what lies in it.
void KeepForCurrentUser(TCustomQymFolder& folder);

}  // namespace qym
