/*
 * Carries a phrase file through its life at a local, server or web place: choosing the source,
 * connecting, saving, uploading, clearing and closing. Whether it is read-only is derived from
 * several flags, and their setters pass the result on to the main file and its events. A write
 * runs from RequestWrite through Save and WaitForUpload to EndModification, with the server's
 * commands collected in one queue. The connection reports through PostStatus, and HandleStatus
 * turns each code into state. The waits process messages, so that state can change in the middle
 * of a method.
 */
#include "base/wide_strings.h"
#include "store/phrase_file.h"

#include <cstdio>
#include <utility>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/text_convert.h"
#include "services/number_text.h"
#include "services/process_folders.h"
#include "services/sha256.h"
#include "store/file_operations.h"
#include "services/key_case.h"
#include "store/file_link_port.h"
#include "store/item_text.h"
#include "store/main_file.h"
#include "store/server_session.h"
#include "store/status_thread.h"
#include "store/store_errors.h"

namespace qym {
namespace {

// How long the modification protocol waits for the server.
constexpr uint64_t kServerAnswerWait = 4000;

std::u16string Trimmed(const std::u16string& text) { return std::u16string(WideTrim(text)); }

// Waits while `busy` holds, at most `ms` milliseconds, processing window
// messages and handed-over calls in between.
template <class Busy>
void WaitWhile(Busy busy, uint64_t ms) {
  const uint64_t start = StoreTickCount();
  while (busy() && StoreTickCount() - start < ms) {
    StoreProcessMessages();
    // The call just processed may have ended the wait; then there is no need to sleep.
    if (!busy()) break;
    StoreSleep(1);
  }
}

// Two decimals: 3.14159 gives "3.14", or "3,14" where the separator is a comma.
std::u16string DecimalWithSeparator(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::u16string text = Widen(buffer);
  const char16_t separator = CurrentDecimalSeparator();
  for (char16_t& c : text)
    if (c == u'.') c = separator;
  return text;
}

}  // namespace

std::u16string& LoadErrorText() {
  static std::u16string text;
  return text;
}

// A bare pointer that owns nothing; CloseFile resets it when the file it names goes.
TCustomQymFile*& LoadErrorFile() {
  static TCustomQymFile* file = nullptr;
  return file;
}

// One remembered password for the whole program; empty means that GetServerPassword has to ask.
std::u16string& ServerPassword() {
  static std::u16string password;
  return password;
}

// -------------------------------------------------------------- lifecycle

TCustomQymFile::TCustomQymFile(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFolder* parent,
                               const std::u16string& description, const TSharedText& owner)
    : TCustomQymFolder(kind, mainFile, this, parent, description, owner) {
  // A file included while its owning file has a write request open joins it, so that FlushAlone
  // does not open and close one of its own.
  if (TCustomQymFile* owning = parent ? parent->OwnerFile() : nullptr)
    writeRequested_ = owning->WriteRequested();
}

TCustomQymFile::~TCustomQymFile() = default;

TCustomQymData* TCustomQymData::ItemOf(TCustomQymFile* file) { return file; }

// True lets a change through, false refuses it, and no value leaves the decision to the caller.
// Loading is tested first, because a read-only file must still be filled with its content.
std::optional<bool> TCustomQymFile::FileWriteState(bool duringUpdate) const {
  if (Loading() || (Clearing() && !duringUpdate)) return true;
  if (IsReadOnly()) return false;
  return std::nullopt;
}

void TCustomQymFile::BeforeDestruction() {
  // Comes before the base class takes its part down, because the Flush inside still needs the
  // content.
  CloseFile();
  if (MainFile() && MainFile() != this) MainFile()->ForgetMoves(*this);
  TCustomQymFolder::BeforeDestruction();
}

void TCustomQymFile::CloseFile() {
  if (!tornDown_) {
    // Set before the work starts: the waits below process messages, and a second call arriving
    // through them must find nothing to do.
    tornDown_ = true;
    try {
      Flush();
    } catch (const std::exception& e) {
      // A file that cannot be written when it goes keeps its last saved
      // content; the cause is in the log.
      Log(u"Flush on close: " + UTF8ToWideString(e.what()), flSaveFailed);
    }
    // An upload under an open write request gets up to four seconds to be confirmed before the
    // connection is dropped.
    WaitForUpload();
    if (statusThread_) {
      const uint64_t start = StoreTickCount();
      statusThread_->Stop(StoreValues().WaitThreadsTerminate ? StoreEnvironment().ThreadJoinBound : kWaitSlice * 4);
      statusThread_.reset();
      Log(u"statThread terminated in " + Widen(std::to_string(StoreTickCount() - start)) + u" ms", flTrace);
    }
    Disconnect();
    StopDownload();
    if (TQymMainFile* main = MainFile()) {
      main->RemoveFromServerSearch(this);
      if (IsNetworkFile() && main->Events()) main->Events()->OnNetworkModeChanged(*this, false);
    }
    if (LoadErrorFile() == this) LoadErrorFile() = nullptr;
  }
}

std::u16string TCustomQymFile::DefaultDescription() const {
  switch (Kind()) {
    case ikMainFile: return u"Quillorymatic";
    case ikFile: return StoreText(txtIncludedFile);
    default: return Description();  // the automatic lists name themselves by their kind
  }
}

TQymFile::TQymFile(TQymMainFile* mainFile, TCustomQymFolder* parent,
                   const std::u16string& description, const TSharedText& owner)
    : TCustomQymFile(ikFile, mainFile, parent, description, owner) {}

// --------------------------------------------------------- derived values

bool TCustomQymFile::IsReadOnly() const {
  // The lock and the server's right count only at a server place; readOnly_ and expired_ count
  // everywhere.
  return readOnly_ || expired_ ||
         (locationKind_ == lkServer && (lockedByOther_ || !serverCanWrite_));
}

bool TCustomQymFile::IsConfigurable() const {
  return locationKind_ != lkServer || canConfigEffective_;
}

bool TCustomQymFile::IsDataAvailable() const {
  return locationKind_ != lkServer || loadedFromServer_ || fromCache_;
}

std::u16string TCustomQymFile::GetLocationText() const {
  // While the content comes from the cache, the text names the cache file and not the server or
  // address.
  if ((locationKind_ == lkServer || locationKind_ == lkWeb) && fromCache_) return GetCacheFileName();
  switch (locationKind_) {
    case lkServer: return server_;
    case lkWeb: return url_;
    default: return fileName_;
  }
}

bool TCustomQymFile::IsWritable() const {
  // The main file itself answers false; other files go by the main file's permission when there is
  // one.
  if (Kind() == ikMainFile) return false;
  return MainFile() ? MainFile()->CanWrite(false) : CanWrite(false);
}

void TCustomQymFile::Log(const std::u16string& text, int code) const {
  if (MainFile())
    if (IMainFileEvents* events = MainFile()->Events()) events->OnLog(text, code);
}

void TCustomQymFile::Assign(const TCustomQymData* source) {
  if (!source || source == this) return;
  if (const TCustomQymFile* s = source->AsFile()) {
    // Only settings are taken over: the location, the connection and the read-only flags stay this
    // file's own.
    autoFind_ = s->autoFind_;
    doCache_ = s->doCache_;
    SetExpireDate(s->expireDate_);
  }
  TCustomQymFolder::Assign(source);
}

// ---------------------------------------------------------- state setters

void TCustomQymFile::SetWritableFromState() { SetWritable(!IsReadOnly()); }

void TCustomQymFile::SetLoading(bool value) {
  if (value == loading_) return;
  // Done while loading_ is still true, when FileWriteState lets changes through whatever the
  // read-only flags say.
  if (!value && Kind() == ikFile && Description().empty()) {
    // An included file that never got its own content.
    SetDescription(StoreText(txtIncludedFileNotLoaded));
    SetExpired(true, true);
  }
  loading_ = value;
  formatVersion_ = kCurrentFormatVersion;
  TQymMainFile* main = MainFile();
  if (value) {
    if (main && main->Events()) main->Events()->OnLoadStart(*this);
  } else {
    // What a load filled in is no edit. The mark falls before FileLoaded, so that the main file
    // sees the file unmodified.
    modified_ = false;
    if (main) main->FileLoaded(*this);
  }
}

void TCustomQymFile::SetFormatVersion(int32_t value) {
  if (!loading_) formatVersion_ = value;
}

void TCustomQymFile::SetExpireDate(double value) {
  if (value == expireDate_) return;
  expireDate_ = value;
  modified_ = true;
}

void TCustomQymFile::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  SetWritableFromState();
  // The derived state is passed, not `value`: clearing the flag on an expired file leaves it
  // read-only.
  if (MainFile()) MainFile()->SetAnyWritable(this, !IsReadOnly());
}

void TCustomQymFile::SetLockedByOther(bool value) {
  if (value == lockedByOther_) return;
  lockedByOther_ = value;
  SetWritableFromState();
  if (TQymMainFile* main = MainFile()) {
    main->SetAnyWritable(this, !IsReadOnly());
    if (main->Events()) main->Events()->OnLockChanged(*this, lockedByOther_);
  }
}

void TCustomQymFile::SetCanWrite(bool value) {
  if (value == serverCanWrite_) return;
  // Taken before the change, so that the event is raised only when the result turns. For an
  // expired file, a granted right changes nothing and raises none.
  const bool wasReadOnly = IsReadOnly();
  serverCanWrite_ = value;
  SetWritableFromState();
  if (TQymMainFile* main = MainFile()) {
    if (wasReadOnly != IsReadOnly() && main->Events()) main->Events()->OnFileStateChanged(*this);
    main->SetAnyWritable(this, !IsReadOnly());
  }
}

void TCustomQymFile::SetCanConfigEffective(bool value) {
  if (value == canConfigEffective_) return;
  canConfigEffective_ = value;
  if (MainFile()) MainFile()->SetConfigurable(this, IsConfigurable());
}

void TCustomQymFile::SetExpired(bool expired, bool loadFailed) {
  // Stored before the early return, because the reason may change while the file stays expired.
  loadFailed_ = loadFailed;
  if (expired == expired_) return;
  const bool wasReadOnly = IsReadOnly();
  expired_ = expired;
  if (TQymMainFile* main = MainFile()) {
    if (wasReadOnly != IsReadOnly() && main->Events()) main->Events()->OnFileStateChanged(*this);
    main->SetAnyWritable(this, !IsReadOnly());
  }
}

void TCustomQymFile::RefreshReadOnly() {
  const int32_t attr = WideFileGetAttr(fileName_);
  // A negative answer means there are no attributes to read, and the file counts as writable. The
  // flags are set directly, so neither the main file nor its events hear of it here.
  readOnly_ = attr >= 0 && (attr & faReadOnly);
  lockedByOther_ = false;
  SetWritableFromState();
}

void TCustomQymFile::SetLocationKind(TQymLocationKind kind) {
  if (kind == locationKind_) return;
  TQymMainFile* main = MainFile();
  // Told before locationKind_ changes, so a handler that asks the file still sees the old kind.
  if ((kind == lkServer || locationKind_ == lkServer) && main && main->Events())
    main->Events()->OnNetworkModeChanged(*this, kind == lkServer);
  locationKind_ = kind;
  if (kind == lkServer) {
    SetLockedByOther(false);
    // A file at a server starts read-only and opens when the server reports its state
    // (ssFileState).
    SetReadOnly(true);
    if (autoFind_ && main) main->AddToServerSearch(this);
  } else if (main) {
    main->RemoveFromServerSearch(this);
  }
  if (main) {
    main->SetConfigurable(this, IsConfigurable());
    main->SetAnyWritable(this, !IsReadOnly());
  }
}

void TCustomQymFile::SetAutoFind(bool value) {
  autoFind_ = value;
  TQymMainFile* main = MainFile();
  if (!main) return;
  // The search is for network files that want it and have no connection; in every other case the
  // file is taken off it.
  if (IsNetworkFile() && value && !connected_)
    main->AddToServerSearch(this);
  else
    main->RemoveFromServerSearch(this);
}

void TCustomQymFile::SetCanConfig(bool value) {
  canConfig_ = value;
  // Without a connection the right counts only if it belongs to the server last connected to, not
  // to one named since.
  if (IsNetworkFile() && !connected_ && lastConnected_ == server_) SetCanConfigEffective(value);
}

void TCustomQymFile::SetConnected(bool value) {
  // Runs even when the file is already disconnected or offline, since RequestWrite or
  // WaitForUpload may be waiting for one of these two values to change.
  if (!value) {
    writeAnswer_ = waRefused;
    uploadPending_ = false;
  }
  if (value == connected_ || offline_) return;
  connected_ = value;
  TQymMainFile* main = MainFile();
  IMainFileEvents* events = main ? main->Events() : nullptr;
  if (events) {
    if (value)
      events->OnConnected(*this);
    else
      events->OnDisconnected(*this);
  }
  if (value || !IsNetworkFile()) return;
  if (loadedFromServer_) {
    // With caching forbidden or the registration failed, nothing of the server's content may stay;
    // otherwise it moves to the cache and the file goes on from there.
    if (noCache_ || registerFailed_) {
      DeleteCache();
      Clear();
    } else {
      SaveCache();
      fromCache_ = true;
    }
    loadedFromServer_ = false;
    passwordPending_ = true;
  } else if (noCache_ || registerFailed_) {
    DeleteCache();
    Clear();
  }
  // Off its server the file can be read but not edited.
  SetReadOnly(true);
  if (events) events->OnFileStateChanged(*this);
}

// -------------------------------------------------------------- location

bool TCustomQymFile::CanCreateFile(const std::u16string& name) {
  try {
    // An existing file is accepted as it is, without a test whether it can be written.
    if (WideFileExists(name)) return true;
    const std::u16string dir = WideExtractFilePath(name);
    if (!dir.empty() && !WideDirectoryExists(dir) && !WideForceDirectories(dir)) return false;
    // Creating the file is the test: missing folders are made, and the new file stays at the
    // place.
    const FileHandle handle = WideFileCreate(name);
    if (handle == kInvalidFileHandle) return false;
    FileClose(handle);
    return true;
  } catch (...) {
    return false;
  }
}

bool TCustomQymFile::IsValidUrl(const std::u16string& url) {
  const std::u16string text = KeyLowerCase(WideTrim(url));
  const std::u16string_view view = text;
  // "https://" too: the web client speaks TLS where the system has it.
  const bool scheme = view.substr(0, 7) == u"http://" || view.substr(0, 8) == u"https://" || view.substr(0, 4) == u"www.";
  // The text must end in ".qyb" whatever its case: "LIST.QYB" passes this part, "list.qyb?x=1"
  // does not.
  return scheme && view.size() >= 4 && view.substr(view.size() - 4) == u".qyb";
}

bool TCustomQymFile::SetSource(const std::u16string& fileName, const std::u16string& server,
                               TQymLocationKind kind, const std::u16string& url) {
  if (offline_) return false;
  const std::u16string newName = Trimmed(fileName);
  const std::u16string newServer = Trimmed(server);
  const std::u16string newUrl = Trimmed(url);
  if (TQymMainFile* main = MainFile()) {
    const std::u16string& place = kind == lkServer ? newServer : kind == lkWeb ? newUrl : newName;
    // Asked before anything changes, so a place taken by another file leaves this one as it was.
    if (!main->IsSourceFree(place, kind, this)) return false;
  }
  if (kind == locationKind_) {
    const std::u16string& current = kind == lkServer ? server_ : kind == lkWeb ? url_ : fileName_;
    const std::u16string& wanted = kind == lkServer ? newServer : kind == lkWeb ? newUrl : newName;
    // The same place again is no change and answers false.
    if (wanted == current) return false;
  }
  if (loading_) return true;
  passwordPending_ = true;
  passwordRejected_ = false;
  // A server the user names is the user's; one that discovery found waits
  // for the user's confirmation before it gets a password.
  serverUnconfirmed_ = std::exchange(discoveredSourcePending_, false) && kind == lkServer;
  if (kind == lkLocal && !CanCreateFile(newName)) return false;
  if (kind == lkWeb && !IsValidUrl(newUrl)) return false;
  // Must come before the new names are stored, so that the edits go to the old place.
  Save();
  // An empty name leaves the old one standing, so a file can keep its path, server and address
  // side by side while one of them is in use.
  if (!newServer.empty()) server_ = newServer;
  if (!newName.empty()) fileName_ = newName;
  if (!newUrl.empty()) url_ = newUrl;
  // With the kind unchanged a load is enough; SetLocationKind would return at once.
  if (kind == locationKind_) {
    Load();
  } else {
    SetLocationKind(kind);
    if (kind == lkServer) {
      Disconnect();
      Load();
      // The connection reports itself through handed-over calls.
      WaitWhile([&] { return !connected_ && connection_; },
                uint64_t(2 * StoreValues().ConnectTimeout));
      // Tested after the wait, because reports handled during it may have set these flags. A
      // server that did not answer in time leaves the file with its cache.
      if (noCache_ || registerFailed_)
        DeleteCache();
      else if (!connected_)
        LoadCache();
    } else {
      Load();
    }
  }
  if (TQymMainFile* main = MainFile()) {
    if (IMainFileEvents* events = main->Events()) {
      if (Kind() == ikFile) main->SetModified(true);
      events->OnItemChanged(*this);
    }
  }
  // A write request that was open at the old place is made again at the new one.
  if (IsNetworkFile() && writeRequested_) QueueCommand(u"TRYFILEMOD");
  return true;
}

bool TCustomQymFile::SetFileName(const std::u16string& name) {
  if (locationKind_ != lkLocal || name == fileName_) return false;
  fileName_ = name;
  // Without the mark the Flush below could return at once, and nothing would be written under the
  // new name.
  modified_ = true;
  Flush();
  if (MainFile()) MainFile()->SetModified(true);
  return true;
}

// ------------------------------------------------ modification protocol

bool TCustomQymFile::RequestWrite() {
  // Set even when the answer turns out to be no, so a refused request still has to be closed with
  // EndModification, as FlushAlone does.
  writeRequested_ = true;
  // Where there is no server to ask, or nothing may be written, the answer is yes at once and no
  // command is sent.
  if (!IsNetworkFile() || !connected_ || IsReadOnly()) return true;
  // Must stand before the command is queued: an older answer left here would end the wait at once.
  writeAnswer_ = waWaiting;
  QueueCommand(u"TRYFILEMOD");
  return WaitForWriteAnswer();
}

bool TCustomQymFile::WaitForWriteAnswer() {
  WaitWhile([&] { return writeAnswer_ == waWaiting; }, kServerAnswerWait);
  // When the four seconds run out the value is still waWaiting, which counts as refused.
  return writeAnswer_ == waGranted;
}

void TCustomQymFile::WaitForUpload() {
  WaitWhile([&] { return writeRequested_ && uploadPending_; }, kServerAnswerWait);
}

void TCustomQymFile::EndModification() {
  writeRequested_ = false;
  if (IsNetworkFile()) QueueCommand(u"ENDFILEMOD");
}

void TCustomQymFile::Flush() {
  // Files the main file saves as a group go out through it; FlushAlone is the way for a single
  // file.
  if (TQymMainFile* main = MainFile(); main && main->SavesTogether(*this)) {
    main->FlushTogether(*this);
    return;
  }
  FlushAlone();
}

void TCustomQymFile::FlushAlone() {
  if (!modified_) return;
  // Tells a request made here from one the caller holds open; only the former is closed at the
  // end, also when Save raises.
  bool opened = false;
  if (!writeRequested_) {
    if (!RequestWrite()) {
      EndModification();
      return;
    }
    opened = true;
  }
  try {
    Save();
    // A file that was not written keeps its edits marked; a server file
    // keeps them until the server confirms the upload (ssUploaded).
    if (!saveSkipped_ && locationKind_ != lkServer) modified_ = false;
    // Comes before EndModification, because WaitForUpload waits only while writeRequested_ is
    // true.
    WaitForUpload();
  } catch (...) {
    if (opened) EndModification();
    throw;
  }
  if (opened) EndModification();
}

void TCustomQymFile::Revert() {
  if (modified_) Load();
  modified_ = false;
}

void TCustomQymFile::SetStatistics(int32_t count, double value) {
  statCount_ = count;
  statValue_ = value;
  // The figures are kept in any case but sent only for content loaded from the server. With a
  // point as separator, 12 and 3.5 are queued as "STATS 12 3.50;".
  if (IsNetworkFile() && connection_ && loadedFromServer_ && StoreValues().DoStats)
    QueueCommand(u"STATS " + Widen(std::to_string(count)) + u" " + DecimalWithSeparator(value));
}

void TCustomQymFile::SetOffline(bool value) {
  if (value == offline_) return;
  // Changed first, because Connect refuses to work while it is true and SetConnected then ignores
  // the end of the connection.
  offline_ = value;
  if (value)
    Disconnect();
  else if (IsNetworkFile())
    Load();
}

// --------------------------------------------------- server connection

void TCustomQymFile::Connect() {
  TQymMainFile* main = MainFile();
  if (offline_ || !main || !main->NetworkEnabled() || WideTrim(server_).empty()) return;
  // "host" and "host:1026" are the same server: its connection stays.
  if (loadedFromServer_ && connection_ && connection_->ServerName() == ServerNameOf(server_)) return;
  Log(u"Network -> Creating new Network Connection: " + server_, flInfo);
  uploadPending_ = false;
  // An answer or a pending upload of the earlier connection means nothing to the new one.
  writeAnswer_ = waRefused;
  Disconnect();
  SetCanWrite(false);
  // A server that is not the one last connected to is taken to allow configuration until it says
  // otherwise; for the same server the last known answer holds.
  SetCanConfigEffective(lastConnected_.empty() || lastConnected_ != server_ ? true : canConfig_);
  // Commands still waiting for the old connection must not reach the new server.
  queuedCommands_.clear();
  const auto& connector = StoreCallbacks().ServerConnector;
  if (!connector) {
    Log(u"No phrase-server client to connect to " + server_, flInfo);
    return;
  }
  connection_ = connector(*this);
}

void TCustomQymFile::Disconnect() {
  if (!connection_) return;
  connection_->Stop();
  connection_.reset();
}

// Commands gather in one text, each closed by ";": two calls give "TRYFILEMOD;UPDATEFILE;".
// Without a connection they stay until TakeCommands fetches them or Connect clears them.
void TCustomQymFile::QueueCommand(const std::u16string& command) {
  queuedCommands_ += command;
  queuedCommands_ += u';';
  if (connection_) connection_->CommandsQueued();
}

std::u16string TCustomQymFile::TakeCommands() {
  std::u16string commands;
  // The swap empties the queue in the same step, so a command is handed out once.
  commands.swap(queuedCommands_);
  return commands;
}

void TCustomQymFile::UploadToStream(TStream& stream) {
  // The upload stays pending until the server confirms it, refuses it or
  // the connection ends.
  if (!connection_) {
    uploadPending_ = false;
    return;
  }
  // The stream may already hold other bytes; the digest below covers only those added from here.
  const uint64_t start = stream.Size();
  SaveToArchiveStream(stream);
  uploadPending_ = true;
  // Compared when the confirmation comes: if the count was 7 here and is 8 by then, an edit was
  // made in between and the file stays modified.
  uploadedEdits_ = edits_;
  TMemoryStream* memory = dynamic_cast<TMemoryStream*>(&stream);
  // Only a memory stream can be looked at again; for another kind the digest is left empty.
  uploadCopy_ = memory ? ServerCopyDigest(memory->View().substr(size_t(start))) : std::string();
}

std::string TCustomQymFile::ServerCopyDigest(std::string_view stored) {
  // Empty bytes give an empty text and not the digest of nothing, so "no copy" can be told from a
  // real one.
  return stored.empty() ? std::string() : Sha256Hex(Sha256(stored));
}

// Puts the file back to unsaved, so that the edits stay marked for a later save, and tells the log
// and the user. `reply` fills the text's %reply% where it has one.
void TCustomQymFile::UploadNotConfirmed(int textNumber, int reply) {
  uploadPending_ = false;
  unconfirmed_ = true;
  modified_ = true;
  std::u16string text = StoreText(textNumber);
  if (text.empty()) text = u"\"%file%\" was not saved on the phrase server %server%.";
  text = WideStringReplace(text, u"%file%", Description(), rfReplaceAll);
  text = WideStringReplace(text, u"%server%", server_, rfReplaceAll);
  text = WideStringReplace(text, u"%reply%", Widen(std::to_string(reply)), rfReplaceAll);
  Log(text, flSaveFailed);
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnUploadFailed(*this, text);
}

void TCustomQymFile::SendEditsAgain() {
  Log(u"Sending the unconfirmed edits again: " + server_, flInfo);
  // The order matters: the modification is opened, the file sent, and the modification closed.
  QueueCommand(u"TRYFILEMOD");
  QueueCommand(u"UPDATEFILE");
  QueueCommand(u"ENDFILEMOD");
  // Set here and not first when the transfer starts, so that a connection lost in between is
  // reported as a lost upload.
  uploadPending_ = true;
}

std::u16string TCustomQymFile::KeepCopyOfEdits() {
  const std::u16string base = DocumentsDir().empty() ? UserDataDir() : DocumentsDir();
  if (base.empty()) return {};
  // Control characters and those a Windows file name cannot hold become "_": "a/b:c" gives
  // "a_b_c".
  std::u16string stem;
  for (char16_t c : Description())
    stem += c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos ? u'_' : c;
  if (stem.empty()) stem = u"phrases";
  // A free name is looked for, so an earlier copy is not overwritten.
  const std::u16string name = FirstFreeName(base + stem + u" - unsent edits.qyb");
  if (name.empty()) return {};
  try {
    TMemoryStream stored;
    SaveToArchiveStream(stored);
    WriteFileFlushed(StoreFileOperations(), name, stored.View());
  } catch (const std::exception& e) {
    Log(u"The unsent edits could not be kept as a copy: " + UTF8ToWideString(e.what()), flSaveFailed);
    return {};
  }
  return name;
}

bool TCustomQymFile::GetServerPassword(bool clear, std::u16string& password) {
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  const bool question = serverUnconfirmed_ || ServerPassword().empty();
  // False means that nobody can be asked now. Nothing has changed yet, so the caller can try again
  // later.
  if (question && events && !events->CanAskPassword()) return false;
  if (serverUnconfirmed_) {
    // The remembered password is the user's for the servers the user
    // chose; a server that answered a broadcast could be anyone's.
    std::u16string answer;
    if (events) events->OnPasswordRequest(*this, passwordRejected_, answer);
    // Giving a password counts as the confirmation. An empty answer leaves the server unconfirmed,
    // and the next call asks again.
    if (!answer.empty()) serverUnconfirmed_ = false;
    password = answer;
    passwordPending_ = false;
    return true;
  }
  // The answer is written straight into the remembered password, so later calls need not ask.
  if (ServerPassword().empty() && events) events->OnPasswordRequest(*this, passwordRejected_, ServerPassword());
  password = ServerPassword();
  // Cleared after the copy was taken, so this caller still gets the password while the next one
  // has to ask.
  if (clear) ServerPassword().clear();
  passwordPending_ = false;
  return true;
}

void TCustomQymFile::SetServerPassword(const std::u16string& password) { ServerPassword() = password; }

void TCustomQymFile::PostStatus(int code, uintptr_t wParam, uintptr_t lParam, const std::u16string& serverName) {
  if (!MainFile()) return;
  // A connection already replaced may still report, and its news must not change the state of the
  // new one. Without any connection the report is let through.
  if (connection_ && connection_->ServerName() != serverName) {
    Log(u"Message from old connection ignored: " + serverName, flInfo);
    return;
  }
  if (!statusThread_) statusThread_ = std::make_unique<TStatusThread>(*this);
  statusThread_->Post(code, wParam, lParam);
}

void TCustomQymFile::HandleStatus(int code, uintptr_t wParam, uintptr_t lParam) {
  TQymMainFile* main = MainFile();
  IMainFileEvents* events = main ? main->Events() : nullptr;
  // Taken before the switch, so that the end of the method can tell whether the report turned the
  // read-only state.
  const bool wasReadOnly = IsReadOnly();
  switch (code) {
    case ssConnected:
      lastConnected_ = server_;
      loadedFromServer_ = false;
      SetConnected(true);
      if (main) main->RemoveFromServerSearch(this);
      break;
    case ssDisconnected: {
      // Read before SetConnected, which clears the flag.
      const bool lost = uploadPending_;
      SetConnected(false);
      loadedFromServer_ = false;
      if (autoFind_ && main) main->AddToServerSearch(this);
      // Told once the file stands disconnected: while the user reads, the
      // connection may come back and the file hear of it.
      if (lost) UploadNotConfirmed(txtUploadLost);
      break;
    }
    case ssCommunicationError:
    case ssFileStateError:
    case ssUnexpectedReply:
    case ssServerTooOld:
    case ssWaitFailed:
    case ssRegisterRefused:
      if (events) events->OnNetworkError(*this, code);
      break;
    case ssFileState:
      // A nonzero wParam means read-only; otherwise lParam tells whether someone else holds the
      // lock. Reports (0, 1) leave readOnly_ false and lockedByOther_ true, which is read-only all
      // the same.
      if (wParam) {
        SetReadOnly(true);
        SetLockedByOther(false);
      } else {
        SetReadOnly(false);
        SetLockedByOther(lParam != 0);
      }
      break;
    case ssCanWrite: SetCanWrite(wParam != 0); break;
    case ssCanConfig:
      canConfig_ = wParam != 0;
      SetCanConfigEffective(wParam != 0);
      break;
    case ssDownloadStart:
      if (!loading_) {
        // Remembers that the loading state was begun here; ssDownloadEnd must not end a load that
        // something else started.
        downloadLoading_ = true;
        SetLoading(true);
      }
      if (events) events->OnDownloadStart(*this);
      break;
    case ssDownloadEnd:
      if (events) events->OnDownloadEnd(*this);
      if (downloadLoading_) {
        downloadLoading_ = false;
        // A hand-over the file was too busy for replaced nothing: its edits
        // stay marked.
        const bool modified = modified_;
        // Ending the load clears modified_, which is why the value is put back after it.
        SetLoading(false);
        modified_ = modified;
      }
      break;
    case ssRegistered:
      noCache_ = lParam != 0;
      registerFailed_ = wParam == 0;
      if (events) events->OnRegistered(*this, wParam != 0);
      break;
    case ssNotRegistered:
    case ssLicenceExpired:
      registerFailed_ = true;
      if (events) events->OnServerMessage(*this, code);
      break;
    case ssVersionAccepted:
      if (wParam && events) events->OnServerMessage(*this, code);
      break;
    case ssUploaded:
      uploadPending_ = false;
      // The digest of the bytes sent becomes that of the server's copy, now that the server has
      // confirmed them.
      serverCopy_ = uploadCopy_;
      // Edits made while the upload was on its way stay unsaved.
      if (edits_ == uploadedEdits_) {
        modified_ = false;
        unconfirmed_ = false;
      }
      if (events) events->OnSaveEnd(*this);
      break;
    case ssUploadRefused:
      UploadNotConfirmed(txtUploadRefused, int(wParam));
      break;
    case ssWriteGranted: writeAnswer_ = waGranted; break;
    case ssWriteRefused: writeAnswer_ = waRefused; break;
    case ssPasswordRefused:
      passwordRejected_ = true;
      // Forgotten so that the next request asks the user again; passwordRejected_ lets the
      // question say why.
      ServerPassword().clear();
      break;
    case ssPasswordMissing:
      if (events) events->OnPasswordMissing(*this, int(wParam));
      break;
    case ssDoStats:
      if (events) events->OnDoStatsChanged(*this, wParam != 0);
      break;
    default: break;
  }
  if ((code == ssFileState || code == ssCanWrite) && wasReadOnly != IsReadOnly()) {
    SetWritableFromState();
    // RequestWrite sends nothing for a read-only file, so a request still open is sent once the
    // file can be written.
    if (writeRequested_ && !IsReadOnly()) QueueCommand(u"TRYFILEMOD");
    if (events) events->OnFileStateChanged(*this);
  }
}

// ----------------------------------------------------------------- clear

void TCustomQymFile::Clear() {
  Log(u"Clear, count = " + Widen(std::to_string(ChildCount())), flInfo);
  if (Clearing()) {
    // A clear started from inside a clear (an event handler) would free
    // the children the running one is walking.
    Log(u"Warning: Clear procedure is already being running", flInfo);
    return;
  }
  if (Loading())
    Log(u"Warning: Clear on Load", flInfo);
  else if (Saving())
    Log(u"Warning: Clear on Save!", flInfo);
  SetClearing(true);
  IDataTree* tree = MainFile() ? MainFile()->DataTree() : nullptr;
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  if (tree) tree->BeginUpdate();
  if (events) events->OnClearStart(*this);
  // Shared by both ways out, so that an error also closes the tree's update. The clearing flag
  // falls last: a handler of OnClearEnd still cannot start another clear.
  auto finish = [&] {
    if (tree) tree->EndUpdate();
    if (events) events->OnClearEnd(*this);
    expireDate_ = 0;
    SetClearing(false);
  };
  try {
    // The index entries of everything below go in one pass, not one by one;
    // a file without children has none (the pass walks the whole index).
    if (TQymMainFile* main = MainFile(); main && FirstChild())
      main->TriggerIndex().RemoveItems(
          [this](const TQymData* item) { return item != this && item->IsInside(this); });
    while (TCustomQymData* child = FirstChild()) FreeChild(child);
    // The file's own settings return to their defaults while the clearing flag is set, when
    // FileWriteState allows it outside an update even for a read-only file.
    SetShortcut(0);
    SetAutotext(std::u16string());
    SetDoShortcuts(true);
    SetDoAutotext(true);
    SetAutoPaste(true);
    SetReplace(true);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  Log(u"Clear end", flInfo);
}

}  // namespace qym
