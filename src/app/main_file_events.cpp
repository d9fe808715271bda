/*
 * Turns phrase file and network events into the counters, flags and one-time boxes behind the tray
 * icon's state, and also builds the load error report and restores a file from its backup. Each
 * box has a pair of flags: one lets it be shown, the other remembers that its code came. Showing
 * the box flips both, and a successful registration flips them back.
 */
#include "app/main_file_events.h"

#include "base/file_system.h"

namespace qym {

int TMainFileCounters::NetworkModeChanged(bool isServerFile) {
  if (isServerFile)
    ++serverFiles_;
  else if (serverFiles_ > 0)
    --serverFiles_;
  // A file reported as not a server file while the count is 0 leaves it at 0, so the count never
  // goes negative.
  return serverFiles_;
}

void TMainFileCounters::LockChanged(bool locked) {
  if (locked)
    ++lockedCount_;
  else if (lockedCount_ > 0)
    --lockedCount_;
}

void TMainFileCounters::Registered(bool accepted) {
  registrationFailed_ = !accepted;
  // A refused registration only sets the failure flag; boxes already shown stay used up and the
  // tray keeps their notices.
  if (!accepted) return;
  may1237_ = may1239_ = may1240_ = may1248_ = true;
  got1237_ = got1239_ = got1240_ = got1248_ = false;
}

TNoticeBox TMainFileCounters::NetworkError(int code) {
  // Done for any code, even one that brings no box, so a repeated error also ends the waiting
  // state.
  if (fileLoading_ && loadCount_ == 0) fileLoading_ = false;
  if (code == 1237 && may1237_) {
    may1237_ = false;
    got1237_ = true;
    return {TNoticeBox::kError, 825, 866};
  }
  if (code == 1248 && may1248_) {
    may1248_ = false;
    got1248_ = true;
    return {TNoticeBox::kWarning, 825, 878};
  }
  return {};
}

TNoticeBox TMainFileCounters::ServerMessage(int code) {
  TNoticeBox box;
  if (code == 1239 && may1239_) {
    serverNotice_ = true;
    may1239_ = false;
    got1239_ = true;
    box = {TNoticeBox::kInformation, 837, 849};
  } else if (code == 1240 && may1240_) {
    serverNotice_ = true;
    may1240_ = false;
    got1240_ = true;
    box = {TNoticeBox::kInformation, 837, 850};
  } else if (code == 1241) {
    serverNotice_ = true;
  }
  // A box answers the load that was waiting for the server.
  if (box.kind != TNoticeBox::kNone && fileLoading_ && loadCount_ == 0) fileLoading_ = false;
  return box;
}

TTrayState TMainFileCounters::TrayState() const {
  TTrayState state;
  // The flag alone counts as one load: flag set with 0 loads gives 1, flag set with 2 loads gives
  // 2, neither gives 0.
  state.loadCount = FileLoading() ? (loadCount_ > 0 ? loadCount_ : 1) : 0;
  state.saveCount = saveCount_;
  state.serverFiles = serverFiles_;
  state.connections = connections_;
  state.lockedCount = lockedCount_;
  state.networkState = registrationFailed_;
  state.notice1239 = got1239_;
  state.notice1240 = got1240_;
  state.error1237 = got1237_;
  state.error1248 = got1248_;
  return state;
}

std::string ErrorReportText(const std::u16string& title, const std::u16string& errorText,
                            const std::u16string& windowsVersion, const std::u16string& phraseFile) {
  std::u16string error;
  for (size_t i = 0; i < errorText.size(); ++i) {
    error += errorText[i];
    // "a\rb" becomes "a\r\nb" and a CR at the very end also gets its LF, while an existing "\r\n"
    // stays as it is.
    if (errorText[i] == u'\r' && (i + 1 >= errorText.size() || errorText[i + 1] != u'\n')) error += u'\n';
  }
  std::u16string text = u"Error log: \r\n" + title + u"\r\n" + error + u"\r\nWindows Version: " + windowsVersion;
  if (!phraseFile.empty()) text += u"\r\nPhrase file: " + phraseFile;
  return "\xEF\xBB\xBF" + WideStringToUTF8(text);
}

std::u16string RestoreFromBackup(const std::u16string& fileName) {
  const std::u16string backup = fileName + u".bak";
  if (fileName.empty() || !WideFileExists(backup)) return {};
  std::u16string aside = fileName + u".damaged";
  // Takes the first free name, so earlier damaged copies survive: ".damaged", then ".damaged2",
  // ".damaged3" and so on.
  for (int n = 2; WideFileExists(aside); ++n) aside = fileName + u".damaged" + Widen(std::to_string(n));
  // A phrase file that is missing altogether counts as moved, so its backup can still be restored.
  const bool moved = !WideFileExists(fileName) || WideRenameFile(fileName, aside);
  if (!moved) return {};
  if (!WideCopyFile(backup, fileName, false)) {
    // The damaged file goes back where it was rather than leave nothing.
    if (WideFileExists(aside)) WideRenameFile(aside, fileName);
    return {};
  }
  return aside;
}

}  // namespace qym
