/*
 * Appends categorised log lines to a UTF-8 file and mirrors them in a model that a viewer window
 * can filter. A line passes from Log to the file first and then to the model, which stores it and
 * reports it through callbacks if its category is visible. Nothing is logged until SetLogFile has
 * accepted a name. One mutex covers writing, changing and emptying the file, and Log also holds it
 * while the model's callbacks run.
 */
#include "services/logger.h"

#include <ctime>

#include "base/date_time.h"
#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/streams.h"

namespace qym {
namespace {

// Indexed by TLogCategory value, so the order must follow that enum.
constexpr const char16_t* kCategoryNames[kLogCategoryCount] = {
    u"General", u"Data", u"Popups", u"Keys", u"AutoLearn", u"Clipboard",
    u"UI", u"Stats", u"Exceptions", u"Caret", u"Windows"};

std::u16string DefaultDateTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  LocalTimeOf(now, tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return Widen(buf);
}

std::u16string DecimalText(int n) { return Widen(std::to_string(n)); }

}  // namespace

const char16_t* LogCategoryName(int category) {
  return category >= 0 && category < kLogCategoryCount ? kCategoryNames[category] : u"";
}

// ---- viewer model ----

TLogViewerModel::TLogViewerModel() {
  // The array has no initialiser in the class, so its flags would be indeterminate without this
  // loop.
  for (bool& v : visible_) v = true;
}

bool TLogViewerModel::Visible(int category) const {
  return category >= 0 && category < kLogCategoryCount && visible_[category];
}

// A category of 11 or more is stored as it is but never listed, because Visible answers false for
// it.
void TLogViewerModel::AddLine(const std::u16string& text, int category) {
  lines_.push_back({text, category < 0 ? 0 : category});
  ShowLine(lines_.size() - 1);
}

void TLogViewerModel::ShowLine(size_t i) {
  if (i >= lines_.size() || !Visible(lines_[i].category)) return;
  listed_.push_back(i);
  if (OnRowAdded) OnRowAdded(lines_[i].text);
}

// With Ctrl, `checked` is ignored: a Ctrl click on 3 leaves only Keys visible, even if the box was
// just unchecked.
void TLogViewerModel::CategoryClicked(int category, bool checked, bool ctrlHeld) {
  if (category < 0 || category >= kLogCategoryCount) return;
  if (ctrlHeld) {
    for (int c = 0; c < kLogCategoryCount; ++c) visible_[c] = (c == category);
  } else {
    visible_[category] = checked;
  }
  Relist();
}

void TLogViewerModel::Clear() {
  lines_.clear();
  listed_.clear();
  if (OnListChanged) OnListChanged();
}

// OnListChanged runs while the list is still empty; the visible rows then arrive one by one
// through OnRowAdded, in stored order.
void TLogViewerModel::Relist() {
  listed_.clear();
  if (OnListChanged) OnListChanged();
  for (size_t i = 0; i < lines_.size(); ++i) ShowLine(i);
}

// ---- logger ----

TLogger::TLogger() : DateTimeText(DefaultDateTimeText) {}
// Defined here because destroying file_ needs the complete TUniFileStream, which the header only
// declares.
TLogger::~TLogger() = default;

void TLogger::SetLogFile(const std::u16string& fileName) {
  std::lock_guard lock(mutex_);
  file_.reset();
  const std::u16string folder = WideExtractFilePath(fileName);
  if (fileName.empty() || folder.empty() || !WideDirectoryExists(folder)) {
    fileName_.clear();
    return;
  }
  fileName_ = fileName;
  if (WideFileExists(fileName_)) ClearFile();
}

void TLogger::ClearLogFile() {
  std::lock_guard lock(mutex_);
  ClearFile();
}

// Takes no lock itself; both callers already hold the mutex.
void TLogger::ClearFile() {
  if (fileName_.empty()) return;
  try {
    if (file_) {
      file_->SetSize(0);
      return;
    }
    TUniFileStream file(fileName_, fmOpenWrite | fmShareDenyNone);
    file.SetSize(0);
  } catch (...) {
  }
}

void TLogger::Log(const std::u16string& msg, bool withTime, int category) {
  std::lock_guard lock(mutex_);
  if (!enabled_ || fileName_.empty()) return;
  try {
    if (category == lcExceptions) ++exceptionCount_;
    std::u16string line;
    // Category 3 with time gives "[3] (time) msg"; category 0 gets no number.
    if (category > 0) line += u"[" + DecimalText(category) + u"] ";
    if (withTime) line += u"(" + (DateTimeText ? DateTimeText() : DefaultDateTimeText()) + u") ";
    line += msg;

    // Each line is written through at once, so the file is complete at
    // every moment and other programs can read it while the program runs;
    // the file stays open between lines (opening it is a system call
    // sequence of its own for every line).
    if (!file_) {
      if (!WideFileExists(fileName_)) {
        TUniFileStream created(fileName_, fmCreate);
        created.WriteBuffer("\xEF\xBB\xBF", 3);
      }
      file_ = std::make_unique<TUniFileStream>(fileName_, fmOpenWrite | fmShareDenyNone);
    }
    std::string bytes = WideStringToUTF8(line);
    bytes += "\r\n";
    try {
      // Another program (a second start) may have written meanwhile.
      file_->Seek(0, SeekOrigin::End);
      file_->WriteBuffer(bytes.data(), bytes.size());
    } catch (...) {
      // Dropping the stream makes the next line reopen the file, or create it again if it has
      // gone.
      file_.reset();
      throw;
    }
    viewer_.AddLine(line, category);
  } catch (...) {
    // The line is lost; logging must never disturb the program.
  }
}

void TLogger::CreateViewerWindow() {
  try {
    // If the maker throws, viewerWindow_ stays null and a later call tries again.
    if (!viewerWindow_ && MakeViewerWindow) viewerWindow_ = MakeViewerWindow(viewer_);
  } catch (...) {
  }
}

void TLogger::ShowViewer() {
  CreateViewerWindow();
  try {
    if (viewerWindow_) viewerWindow_->Show();
  } catch (...) {
  }
}

TLogger& Logger() {
  static TLogger logger;
  return logger;
}

}  // namespace qym
