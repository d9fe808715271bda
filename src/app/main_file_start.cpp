/*
 * Covers the start-up path of the main phrase file. A name is chosen, the file is given its
 * location and loads from it, the automatic lists are switched, and the outcome goes to the log.
 * Failures that derive from std::exception are logged at each step instead of passed on, so
 * start-up continues with whatever did load. The other half builds texts for the user (load
 * errors, server descriptions, password prompts) from numbered language texts with %name% places.
 * The event log at the end turns each event into one line and sends it through a single virtual
 * method, which a derived class can catch.
 */
#include "app/main_file_start.h"

#include "base/file_system.h"
#include "services/process_folders.h"
#include "services/logger.h"
#include "store/extended_file.h"
#include "store/server_session.h"

namespace qym {
namespace {

// Takes flags too: a bool widens to 0 or 1, so true is logged as "1".
std::u16string Decimal(long long n) { return Widen(std::to_string(n)); }

std::u16string Named(const char* event, const TCustomQymData& item) {
  return Widen(event) + u": " + item.Description();
}

// For example, a lock event with `locked` true gives "OnLockChanged: ", the file's description and
// " 1".
std::u16string Named(const char* event, const TCustomQymData& item, long long value) {
  return Named(event, item) + u" " + Decimal(value);
}

}  // namespace

// A name that does not exist is dropped whole, its folder included. The default path is returned
// without a check, so the caller may get the name of a file that is not there yet.
std::u16string SetPhraseFileName(std::u16string_view name, const std::u16string& documentsDir, const std::u16string& programDir) {
  if (!name.empty() && WideFileExists(name)) return std::u16string(name);
  return (documentsDir.empty() ? programDir : documentsDir) + u"phrases.qyb";
}

void LoadMainPhraseFile(TQymMainFile& main, const std::u16string& fileName, bool locationChanged,
                        uint64_t startTick, const std::function<uint64_t()>& tickCount) {
  // The values are placed by member order. `fileName`, `server` and `url` have the same type, so
  // reordering them in the struct would still compile and load from the wrong place.
  LoadMainPhraseFile(main, TMainFileLocation{lkLocal, fileName, {}, {}, locationChanged}, startTick, tickCount);
}

void LoadMainPhraseFile(TQymMainFile& main, const TMainFileLocation& location, uint64_t startTick,
                        const std::function<uint64_t()>& tickCount) {
  // Only the load itself is guarded. After a failure the steps below still run, so the logged
  // count then tells how much was loaded before it.
  try {
    main.SetSource(location.fileName, location.server, location.kind, location.url);
  } catch (const std::exception& e) {
    Logger().Log(UTF8ToWideString(e.what()) + u"\r\nErrorCode: #12", false, lcExceptions);
  }
  main.SetLocationChanged(location.locationChanged);
  // `startTick` must come from the same counter as `tickCount`: 1000 at the start and 1250 now
  // give 250 ms. The values are unsigned, so a later start would give a huge number, not a
  // negative one.
  const uint64_t elapsed = tickCount() - startTick;
  Logger().Log(Decimal(main.ItemCount()) + u" phrases loaded in " + Decimal(static_cast<long long>(elapsed)) + u"ms",
               true, lcData);
}

void ApplyListSettings(TQymMainFile& main, const TListSettings& settings) {
  if (DocumentsDir().empty()) {
    Logger().Log(u"No documents folder: the automatic lists are not made", true, lcData);
    return;
  }
  // The position in this array is the list kind handed to `SetListEnabled`: 0 clipboard, 1
  // auto-learn, 2 last used, 3 autocorrect. The order differs from the one in which the settings
  // are usually named, and changing it would switch the wrong lists.
  const bool wanted[kExtendedListCount] = {settings.clipboard, settings.autoLearn, settings.lastUsed,
                                           settings.autocorrect};
  for (int kind = 0; kind < kExtendedListCount; ++kind) {
    // Guarded inside the loop, so a list that fails is logged and the remaining kinds are still
    // switched.
    try {
      main.SetListEnabled(kind, wanted[kind]);
    } catch (const std::exception& e) {
      Logger().Log(UTF8ToWideString(e.what()) + u"\r\nErrorCode: #12", false, lcExceptions);
    }
  }
}

// `file` may be null: the name in the text is then empty and no backup is offered.
TLoadErrorReport DescribeLoadError(const std::u16string& errorText, const TCustomQymFile* file, uintptr_t wParam) {
  TLoadErrorReport report;
  const std::u16string name = file ? file->GetLocationText() : std::u16string();
  report.text = u"Phrase file not loaded (" + Decimal(static_cast<long long>(wParam)) + u"): " + name + u": " + errorText;
  // The order matters: `file` is tested before it is used, and the disk is asked last, only for a
  // local file that has a name. The backup is the full file name with ".bak" added, as in
  // "phrases.qyb.bak".
  if (wParam == 0 && file && file->LocationKind() == lkLocal && !file->FileName().empty() &&
      WideFileExists(file->FileName() + u".bak"))
    report.backup = file->FileName() + u".bak";
  return report;
}

std::u16string LoadErrorDialogMessage(const std::u16string& errorText, const std::u16string& fileName,
                                  const std::u16string& question) {
  std::u16string message;
  if (!fileName.empty()) message = fileName + u"\r\r";
  return message + errorText + u"\r\r" + question;
}

std::u16string DescribeServer(const std::u16string& server, const TResolveHost& resolve,
                              const std::u16string& knownAddress) {
  // The host is parsed out so that it can be resolved and compared without the rest of the
  // location; the text shown still starts with `server` as given.
  const std::string host = ParseServerAddress(WideStringToUTF8(server)).Host;
  std::vector<std::string> addresses;
  if (!knownAddress.empty()) {
    addresses.push_back(WideStringToUTF8(knownAddress));
  } else if (resolve && !host.empty()) {
    // A host that cannot be resolved is no error here: the server is then shown without addresses.
    try {
      addresses = resolve(host);
    } catch (const std::exception&) {
      addresses.clear();
    }
  }
  std::u16string shown;
  for (const std::string& address : addresses) {
    // A server given by its numeric address resolves to itself; skipping that avoids showing the
    // same address twice.
    if (address == host) continue;
    if (!shown.empty()) shown += u", ";
    shown += UTF8ToWideString(address);
  }
  return shown.empty() ? server : server + u" (" + shown + u")";
}

namespace {

std::u16string ReplacedAll(std::u16string text, std::u16string_view what, const std::u16string& with) {
  // The search resumes behind the inserted text, so a replacement that contains `what` is not
  // replaced again and cannot loop forever. With "a%file%b" and "xy" the match is at 1 and the
  // next search starts at 3.
  for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

std::u16string FoundServerQuestion(const TCustomQymFile& file, const std::u16string& found, const std::u16string& sender,
                                   const std::function<std::u16string(int number)>& text, const TResolveHost& resolve) {
  std::u16string question = text(2601);
  // The sender's address is passed as known, so the found server is normally not resolved. The
  // server in use now has no known address and does go through `resolve`, which may take a while.
  question = ReplacedAll(question, u"%found%", DescribeServer(found, resolve, sender));
  question = ReplacedAll(question, u"%file%", file.Description());
  return ReplacedAll(question, u"%server%", file.Server().empty() ? text(2602) : DescribeServer(file.Server(), resolve));
}

void TPasswordRequests::Request(TCustomQymFile& file, bool retry, std::u16string& password) {
  // A pending file is asked for even after a refusal. A retry is asked for only while `refused_`
  // is null; the test does not compare files, so one refusal also silences retries for others
  // until a pending request clears it.
  if (file.PasswordPending() || (retry && !refused_)) {
    // Cleared before asking, so that an answered box leaves no refusal behind. If that password is
    // wrong, the retry finds null and asks again with text 881; an empty answer then sets
    // `refused_`, and the next retry ends below without a box.
    refused_ = nullptr;
    const std::u16string prompt = text_(retry ? 881 : 880) + u"\r\r" +
                                  ReplacedAll(text_(2603), u"%file%", file.Description()) + u"\r" +
                                  ReplacedAll(text_(2604), u"%server%", DescribeServer(file.Server(), resolve_));
    password = ask_(text_(882), prompt);
    if (password.empty()) refused_ = &file;
    return;
  }
  // Refused without a box: the caller gets an empty password, the same result as an empty answer.
  refused_ = &file;
  password.clear();
}

// The switch is tested here, after the caller has built the line, so `Description()` is still
// called on items and files while logging is off. An override replaces this test as well.
void TMainFileEventLog::LogEvent(const std::u16string& line) {
  if (eventLogging_) Logger().Log(line, false, lcData);
}

void TMainFileEventLog::OnPopupItemClick(IMenuEntry&, TCustomQymData& item) { LogEvent(Named("OnPopupItemClick", item)); }
void TMainFileEventLog::OnShowItem(IMenuEntry&, TCustomQymData& item) { LogEvent(Named("OnShowItem", item)); }
void TMainFileEventLog::OnNewPhraseFromClipboard(IMenuEntry&, TCustomQymFolder& folder) {
  LogEvent(Named("OnNewPhraseFromClipboard", folder));
}
void TMainFileEventLog::OnConnected(TCustomQymFile& file) { LogEvent(Named("OnConnected", file)); }
void TMainFileEventLog::OnDisconnected(TCustomQymFile& file) { LogEvent(Named("OnDisconnected", file)); }
void TMainFileEventLog::OnRightsChanged(bool anyWritable, bool configurable) {
  LogEvent(u"OnRightsChanged: " + Decimal(anyWritable) + u" " + Decimal(configurable));
}
void TMainFileEventLog::OnNetworkError(TCustomQymFile& file, int code) { LogEvent(Named("OnNetworkError", file, code)); }
void TMainFileEventLog::OnServerMessage(TCustomQymFile& file, int code) { LogEvent(Named("OnServerMessage", file, code)); }
void TMainFileEventLog::OnRegistered(TCustomQymFile& file, bool accepted) {
  LogEvent(Named("OnRegistered", file, accepted));
}
void TMainFileEventLog::OnDownloadStart(TCustomQymFile& file) { LogEvent(Named("OnDownloadStart", file)); }
void TMainFileEventLog::OnDownloadEnd(TCustomQymFile& file) { LogEvent(Named("OnDownloadEnd", file)); }
void TMainFileEventLog::OnFileStateChanged(TCustomQymFile& file) { LogEvent(Named("OnFileStateChanged", file)); }
void TMainFileEventLog::OnLockChanged(TCustomQymFile& file, bool locked) { LogEvent(Named("OnLockChanged", file, locked)); }
void TMainFileEventLog::OnDoStatsChanged(TCustomQymFile& file, bool enabled) {
  LogEvent(Named("OnDoStatsChanged", file, enabled));
}
void TMainFileEventLog::OnItemChanged(TCustomQymData& item) { LogEvent(Named("OnItemChanged", item)); }
void TMainFileEventLog::OnLoadStart(TCustomQymFile& file) { LogEvent(Named("OnLoadStart", file)); }
void TMainFileEventLog::OnLoaded(TCustomQymFile& file) { LogEvent(Named("OnLoaded", file)); }
void TMainFileEventLog::OnSaveStart(TCustomQymFile& file) { LogEvent(Named("OnSaveStart", file)); }
void TMainFileEventLog::OnSaveEnd(TCustomQymFile& file) { LogEvent(Named("OnSaveEnd", file)); }
void TMainFileEventLog::OnServerFound(const std::u16string& address) { LogEvent(u"OnServerFound: " + address); }
// Logs the offer and returns a fixed false. The user is not asked at this level; a class that
// wants an answer must override this.
bool TMainFileEventLog::OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found,
                                             const std::u16string& sender) {
  LogEvent(Named("OnConfirmFoundServer", file) + u" uses \"" + file.Server() + u"\", found " + found + u" from " + sender);
  return false;
}
// The line goes out as it is, without an event name, and the code is dropped.
void TMainFileEventLog::OnLog(const std::u16string& text, int) { LogEvent(text); }
void TMainFileEventLog::OnItemRemoved(TCustomQymData&) {}  // every item at shutdown: not worth a line
void TMainFileEventLog::OnClearStart(TCustomQymFile& file) { LogEvent(Named("OnClearStart", file)); }
void TMainFileEventLog::OnClearEnd(TCustomQymFile& file) { LogEvent(Named("OnClearEnd", file)); }
void TMainFileEventLog::OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) {
  LogEvent(Named("OnNetworkModeChanged", file, isServerFile));
}
void TMainFileEventLog::OnListRemoved(int kind) { LogEvent(u"OnListRemoved: " + Decimal(kind)); }
void TMainFileEventLog::OnListCreated(int kind, TCustomQymFile& list) { LogEvent(Named("OnListCreated", list, kind)); }
// The password is neither set nor written to the log; the caller's string stays as it was.
void TMainFileEventLog::OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string&) {
  LogEvent(Named("OnPasswordRequest", file, retry));
}
void TMainFileEventLog::OnPasswordMissing(TCustomQymFile& file, int value) {
  LogEvent(Named("OnPasswordMissing", file, value));
}
void TMainFileEventLog::OnCountChanged(TCustomQymFile& file) { LogEvent(Named("OnCountChanged", file)); }
void TMainFileEventLog::OnToolbarDragStart(TToolbarDragStart&) { LogEvent(u"OnToolbarDragStart"); }
void TMainFileEventLog::OnToolbarDrop(TToolbarDrop&) { LogEvent(u"OnToolbarDrop"); }

}  // namespace qym
