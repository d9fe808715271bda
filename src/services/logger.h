// The diagnostic log: short English lines with a category, written to a
// UTF-8 file (on the desktop with "-debug") and shown in the log viewer.
// Logging never raises and never stops the program.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "base/thread_sync.h"

namespace qym {

// Categories 0..10.
enum TLogCategory : int {
  lcGeneral = 0,
  lcData = 1,
  lcPopups = 2,
  lcKeys = 3,
  lcAutoLearn = 4,
  lcClipboard = 5,
  lcUI = 6,
  lcStats = 7,
  lcExceptions = 8,
  lcCaret = 9,
  lcWindows = 10,
};
inline constexpr int kLogCategoryCount = 11;

// The name the viewer shows for a category ("General" ... "Windows").
const char16_t* LogCategoryName(int category);

// What the viewer keeps: every line received with its category, one
// visibility flag per category, and the rows currently listed.
class TLogViewerModel {
 public:
  struct Line {
    std::u16string text;
    int category;
  };

  TLogViewerModel();

  // Stores the line (a negative category as 0), then offers it to ShowLine.
  void AddLine(const std::u16string& text, int category);
  // Lists stored line i when its category is visible.
  void ShowLine(size_t i);
  // A click on a category box: a plain click sets that category's
  // visibility to `checked`; with Ctrl only that category stays visible.
  // Then the list is rebuilt from the stored lines.
  void CategoryClicked(int category, bool checked, bool ctrlHeld);
  // "Clear": forgets the stored lines and empties the list.
  void Clear();

  bool Visible(int category) const;
  const std::vector<Line>& Stored() const { return lines_; }
  const std::vector<size_t>& Listed() const { return listed_; }

  // Called after the listed rows changed (the window refreshes its list).
  std::function<void()> OnListChanged;
  // Called when a row was appended (the window adds it and selects it).
  std::function<void(const std::u16string&)> OnRowAdded;

 private:
  void Relist();

  std::vector<Line> lines_;
  std::vector<size_t> listed_;
  bool visible_[kLogCategoryCount];
};

// The window that shows a TLogViewerModel; the Win32 side implements it.
class ILogViewerWindow {
 public:
  virtual ~ILogViewerWindow() = default;
  virtual void Show() = 0;
};

class TUniFileStream;

// Lines may come from any thread (a phrase file that loads on a thread of
// its own logs what it does as it does it): each is written whole.
class TLogger {
 public:
  TLogger();
  ~TLogger();

  void Log(const std::u16string& msg, bool withTime, int category);
  void Log(std::string_view asciiMsg, bool withTime = false, int category = lcGeneral) {
    Log(Widen(asciiMsg), withTime, category);
  }

  // Takes the file when its folder exists (emptying an existing file);
  // otherwise the logger is left without a file.
  void SetLogFile(const std::u16string& fileName);
  // Truncates the log file to nothing; failures are ignored.
  void ClearLogFile();
  void SetEnabled(bool value) { enabled_ = value; }
  bool Enabled() const { return enabled_; }
  const std::u16string& LogFile() const { return fileName_; }
  void ShowViewer();
  // Creates the viewer window (hidden) when a maker is installed.
  void CreateViewerWindow();
  // Destroys the viewer window while the window layer still stands (the
  // program's end, before the process-wide objects go); a later
  // `ShowViewer` makes a new one.
  void DestroyViewerWindow() { viewerWindow_.reset(); }
  bool HasViewerWindow() const { return viewerWindow_ != nullptr; }

  TLogViewerModel& Viewer() { return viewer_; }

  // The date and time text of lines logged with time: the user's short
  // date format, a blank, the long time format. The Win32 side installs
  // the system's formats; the default is ISO-like.
  std::function<std::u16string()> DateTimeText;
  // Creates the viewer window when it is first shown.
  std::function<std::unique_ptr<ILogViewerWindow>(TLogViewerModel&)> MakeViewerWindow;

  // Number of lines of category 8 written so far (reported at exit).
  int ExceptionCount() const { return exceptionCount_; }

 private:
  void ClearFile();

  // Held while a line is written and while the file changes.
  TLock mutex_;
  std::u16string fileName_;
  // The file, open from the first line on; others may read and write it
  // meanwhile, and every line goes to its end at once.
  std::unique_ptr<TUniFileStream> file_;
  bool enabled_ = true;
  int exceptionCount_ = 0;
  TLogViewerModel viewer_;
  std::unique_ptr<ILogViewerWindow> viewerWindow_;
};

// The process-wide logger.
TLogger& Logger();

}  // namespace qym
