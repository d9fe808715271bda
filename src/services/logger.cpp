#include "services/logger.h"

#include <ctime>

#include "base/date_time.h"
#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/streams.h"

namespace qym {
namespace {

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
  for (bool& v : visible_) v = true;
}

bool TLogViewerModel::Visible(int category) const {
  return category >= 0 && category < kLogCategoryCount && visible_[category];
}

void TLogViewerModel::AddLine(const std::u16string& text, int category) {
  lines_.push_back({text, category < 0 ? 0 : category});
  ShowLine(lines_.size() - 1);
}

void TLogViewerModel::ShowLine(size_t i) {
  if (i >= lines_.size() || !Visible(lines_[i].category)) return;
  listed_.push_back(i);
  if (OnRowAdded) OnRowAdded(lines_[i].text);
}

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

void TLogViewerModel::Relist() {
  listed_.clear();
  if (OnListChanged) OnListChanged();
  for (size_t i = 0; i < lines_.size(); ++i) ShowLine(i);
}

// ---- logger ----

TLogger::TLogger() : DateTimeText(DefaultDateTimeText) {}
TLogger::~TLogger() = default;

void TLogger::SetLogFile(const std::u16string& fileName) {
  const std::u16string folder = WideExtractFilePath(fileName);
  if (fileName.empty() || folder.empty() || !WideDirectoryExists(folder)) {
    fileName_.clear();
    return;
  }
  fileName_ = fileName;
  if (WideFileExists(fileName_)) ClearLogFile();
}

void TLogger::ClearLogFile() {
  if (fileName_.empty()) return;
  try {
    TUniFileStream file(fileName_, fmOpenWrite | fmShareDenyNone);
    file.SetSize(0);
  } catch (...) {
  }
}

void TLogger::Log(const std::u16string& msg, bool withTime, int category) {
  if (!enabled_ || fileName_.empty()) return;
  try {
    if (category == lcExceptions) ++exceptionCount_;
    std::u16string line;
    if (category > 0) line += u"[" + DecimalText(category) + u"] ";
    if (withTime) line += u"(" + (DateTimeText ? DateTimeText() : DefaultDateTimeText()) + u") ";
    line += msg;

    // Opened and closed for every line, so the file is complete at every
    // moment and other programs can read it while the program runs.
    std::string bytes;
    std::unique_ptr<TUniFileStream> file;
    if (WideFileExists(fileName_)) {
      file = std::make_unique<TUniFileStream>(fileName_, fmOpenWrite | fmShareDenyNone);
      file->Seek(0, SeekOrigin::End);
    } else {
      file = std::make_unique<TUniFileStream>(fileName_, fmCreate);
      bytes = "\xEF\xBB\xBF";
    }
    bytes += WideStringToUTF8(line);
    bytes += "\r\n";
    file->WriteBuffer(bytes.data(), bytes.size());
    file.reset();
    viewer_.AddLine(line, category);
  } catch (...) {
    // The line is lost; logging must never disturb the program.
  }
}

void TLogger::CreateViewerWindow() {
  try {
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
