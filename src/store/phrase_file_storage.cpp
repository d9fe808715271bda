// Reading and writing the stored form of a phrase file: the local file with
// its backup and temporary copies, the cache of server and web files, the
// streams of phrase servers and web addresses, and the document inside
// (through the container seam of phrase_container.h).
//
// A local save never writes the user's file in place: the new content goes
// to FileName + ".tmp", is flushed to the disk, and then takes the file's
// place in one step of the file system, the old content becoming
// FileName + ".bak". Whatever fails, the file holds its old or its new
// content whole, and a ".tmp" that may hold the only copy of the user's
// work is never deleted.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/load_timeline.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "services/file_facts.h"
#include "services/process_folders.h"
#include "store/file_link_port.h"
#include "store/file_operations.h"
#include "store/main_file.h"
#include "store/phrase_container.h"
#include "store/phrase_file.h"
#include "store/phrase_xml.h"
#include "store/server_session.h"
#include "store/store_errors.h"
#include "store/stored_limits.h"
#include "store/zip_container.h"
#include "zip/sha1.h"

namespace qym {
namespace {

constexpr char kDocumentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n";
constexpr char kDocumentEnd[] = "</phrases>\r\n";

// How often a load that waits for its document answers the program's
// messages.
constexpr std::chrono::milliseconds kAnswerEvery{kAnswerMessagesEveryMs};

// Language text 904, a carriage return and the cause.
std::u16string LoadSaveError(const std::string& cause) {
  std::u16string text = StoreText(txtLoadSaveError);
  if (text.empty()) text = u"Phrase file error";
  return text + u"\r" + UTF8ToWideString(cause);
}

// A stored form larger than the program holds is damaged when read, and
// refused when it would be written.
void CheckStoredSize(int64_t size, bool writing = false) {
  if (uint64_t(size) <= kMaxHeldBytes) return;
  if (writing)
    throw ETooLargeToStore("The phrase file would take " + MegabytesText(uint64_t(size)) +
                           ", a phrase file holds at most " + MegabytesText(kMaxHeldBytes) + ".");
  throw EPhraseFileDamaged("it is larger than " + std::to_string(kMaxHeldBytes >> 20) + " MB (" +
                           std::to_string(size) + " bytes)");
}

// The whole file as bytes, read while others may not write it.
std::string ReadWholeFile(const std::u16string& name) {
  TUniFileStream in(name, fmOpenRead | fmShareDenyWrite);
  const int64_t size = in.Size();
  CheckStoredSize(size);
  std::string bytes;
  if (size > 0) {
    bytes.resize(size_t(size));
    in.ReadBuffer(bytes.data(), size);
  }
  return bytes;
}

// The whole of a caller's stream from its beginning.
std::string ReadWholeStream(TStream& stream) {
  const int64_t size = stream.Size();
  CheckStoredSize(size);
  std::string bytes;
  if (size > 0) {
    bytes.resize(size_t(size));
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), size);
  }
  return bytes;
}

void PostToMainWindow(unsigned message, uintptr_t wParam) { StorePostToMainWindow(message, wParam); }

bool HasNamePart(const std::u16string& name) { return !WideExtractFileName(name).empty(); }

bool HasReadOnlyAttribute(const std::u16string& name) {
  const int32_t attr = WideFileGetAttr(name);
  return attr >= 0 && (attr & faReadOnly);
}

// A name part that every file system takes: the characters Windows
// reserves and control characters become "_", trailing dots and blanks go,
// and it is kept short.
std::u16string SafeNamePart(std::u16string_view text) {
  constexpr size_t kMaxLength = 64;
  std::u16string out;
  for (char16_t c : text) {
    if (out.size() == kMaxLength) break;
    const bool reserved = c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' ||
                          c == u'\\' || c == u'|' || c == u'?' || c == u'*' || c == 0x7F;
    out += reserved ? u'_' : c;
  }
  while (!out.empty() && (out.back() == u'.' || out.back() == u' ')) out.pop_back();
  return out;
}

std::u16string HexText(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08x", unsigned(value));
  return Widen(buffer);
}

// The stored form a server or a web address sent, opened (archive form
// only); none for an empty one or when it cannot be opened (`failure` says
// why).
std::unique_ptr<IStoredDocument> OpenReceivedStream(TStream& stream, std::string& failure) {
  try {
    std::string stored = ReadWholeStream(stream);
    if (!stored.empty()) return OpenStoredDocument(std::move(stored), false);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  return nullptr;
}

}  // namespace

// The loading state of one load: the file is emptied and enters loading,
// the main file an update; both end once, also when the load fails.
class TCustomQymFile::TLoadScope {
 public:
  explicit TLoadScope(TCustomQymFile& file) : file_(file) {
    file_.Clear();
    file_.SetLoading(true);
    file_.inLoad_ = true;
    if (TQymMainFile* main = file_.MainFile()) {
      main->BeginUpdate();
      updating_ = true;
    }
  }
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;
  ~TLoadScope() {
    try {
      End();
    } catch (...) {
    }
  }
  void End() {
    if (ended_) return;
    ended_ = true;
    if (updating_) file_.MainFile()->EndUpdate();
    file_.inLoad_ = false;
    file_.SetLoading(false);
  }

 private:
  TCustomQymFile& file_;
  bool updating_ = false;
  bool ended_ = false;
};

// ------------------------------------------------------------------ load

void TCustomQymFile::Load() {
  Permissions().SetAll();
  if (locationKind_ != lkWeb) StopDownload();
  switch (locationKind_) {
    case lkServer: LoadFromServer(); break;
    case lkWeb: LoadOnline(); break;
    default: LoadLocal(); break;
  }
}

void TCustomQymFile::LoadFromServer() {
  if (connection_ && connection_->ServerName() == ServerNameOf(server_) &&
      connected_)
    QueueCommand(u"GETFILE RELOAD");
  else
    Connect();
}

void TCustomQymFile::LoadOnline() {
  const auto& downloader = StoreCallbacks().OnlineDownloader;
  if (!downloader) {
    // Without a download client the file works from its cache.
    Log(u"No download client for the online file " + url_, flInfo);
    SetDescription(StoreText(txtOnlineFileUnavailable));
    LoadCache();
    return;
  }
  StopDownload();
  // The download runs on its own thread; meanwhile a file that holds
  // nothing yet works from its cached copy, so its phrases are there at
  // once.
  if (ChildCount() == 0 && !fromCache_) LoadCache();
  Log(u"Downloading online file: " + url_, flInfo);
  download_ = downloader(*this);
}

void TCustomQymFile::StopDownload() {
  if (!download_) return;
  std::unique_ptr<IOnlineDownload> download = std::move(download_);
  download->Stop();
}

void TCustomQymFile::ReportLoadError(const std::u16string& text, uintptr_t wParam) {
  LoadErrorText() = text;
  LoadErrorFile() = this;
  PostToMainWindow(WM_FileLoadError, wParam);
}

void TCustomQymFile::LoadLocal() {
  WaitForUpload();
  uploadPending_ = false;
  writeAnswer_ = waRefused;
  Disconnect();
  Log(u"Loading Local file: " + fileName_, flInfo);
  SetExpired(false, false);
  SetReadOnly(false);
  bool keepReadOnly = false;
  try {
    TLoadScope scope(*this);
    try {
      QYM_STAMP("load start");
      if (WideFileExists(fileName_) && WideFileSize(fileName_) > 0)
        ReadStoredForm(ReadWholeFile(fileName_), true);
    } catch (const std::exception& e) {
      const std::u16string message = UTF8ToWideString(e.what());
      if (const auto* damaged = dynamic_cast<const EPhraseFileDamaged*>(&e))
        Log(u"Load failed: " + message + u" (" + UTF8ToWideString(damaged->Cause()) + u")", flInfo);
      else
        Log(u"Load failed: " + message, flInfo);
      if (Kind() != ikExtendedFile) {
        // Nothing is ever written over a file that could not be read; the
        // main window offers its backup.
        SetReadOnly(true);
        scope.End();
        ReportLoadError(message, 0);
        return;
      }
      // An automatic list starts empty, but its file is first moved aside,
      // so that the next save cannot write over what may still be read.
      scope.End();
      Clear();
      keepReadOnly = !MoveAsideDamagedList(message);
    }
    scope.End();
    QYM_STAMP("load end");
  } catch (const std::exception& e) {
    throw EQymNetError(LoadSaveError(e.what()));
  }
  storedEntries_ = WideFileExists(fileName_) ? ChildCount() : -1;
  SetReadOnly(keepReadOnly || HasReadOnlyAttribute(fileName_));
  SetLockedByOther(false);
  SetWritableFromState();
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
  KeepInterruptedSave();
}

bool TCustomQymFile::MoveAsideDamagedList(const std::u16string& message) {
  std::u16string aside;
  try {
    aside = MoveAside(StoreFileOperations(), fileName_, u".damaged");
  } catch (const std::exception& e) {
    const std::u16string cause = UTF8ToWideString(e.what());
    Log(u"Damaged list not moved aside: " + cause, flListSaveFailed);
    ReportLoadError(message + u"\r" + u"The list file could not be moved aside and stays read-only: " + cause, 0);
    return false;
  }
  Log(u"Damaged list moved aside: " + aside, flInfo);
  ReportLoadError(message + u"\r" + u"The list file was moved aside to: " + aside, 0);
  return true;
}

// A ".tmp" beside the file is what an interrupted save left. Only one that
// holds a whole phrase file other than the one just read may hold work
// that would otherwise be lost: that one is kept, and the user is told.
void TCustomQymFile::KeepInterruptedSave() {
  const std::u16string tmp = fileName_ + u".tmp";
  ownTemporary_.clear();
  bool kept = false;
  try {
    kept = SettleInterruptedSave(tmp);
  } catch (const std::exception& e) {
    Log(u"An interrupted save was found and left as it is: " + tmp + u" (" + UTF8ToWideString(e.what()) + u")",
        flInfo);
    kept = true;
  }
  if (kept) PostToMainWindow(WM_FileLoadWarning, 0);
}

namespace {

// What a stored form holds, told apart from other contents without
// keeping them: the digest of its document read whole (the time of
// writing in its header left out), or none when it is no whole phrase
// document.
std::optional<std::array<uint8_t, zip::kSha1DigestLength>> DocumentDigest(const std::u16string& name) {
  try {
    std::unique_ptr<IStoredDocument> stored = OpenStoredDocument(ReadWholeFile(name), true);
    TTextFeed& feed = stored->Feed();
    feed.WaitComplete();
    std::string_view document = feed.Available();
    const size_t end = document.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos || !document.substr(0, end + 1).ends_with("</phrases>"))
      return std::nullopt;
    zip::Sha1Context sha;
    zip::Sha1Init(sha);
    auto hash = [&](std::string_view part) {
      zip::Sha1Update(sha, reinterpret_cast<const uint8_t*>(part.data()), part.size());
    };
    const size_t from = document.find("<modified>");
    const size_t to = from == std::string_view::npos ? from : document.find("</modified>", from);
    if (to == std::string_view::npos) {
      hash(document);
    } else {
      hash(document.substr(0, from));
      hash(document.substr(to));
    }
    std::array<uint8_t, zip::kSha1DigestLength> digest{};
    zip::Sha1Final(sha, digest.data());
    return digest;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

bool TCustomQymFile::SettleInterruptedSave(const std::u16string& tmp) {
  const std::u16string recovered = tmp + u".recovered";
  // Copies kept by earlier versions beside the newest: ".recovered.2" and
  // on.
  for (const WideFindData& older : WideFindFiles(recovered + u".*")) {
    const std::u16string name = WideExtractFilePath(tmp) + older.name;
    if ((older.attributes & faDirectory) == 0 && WideDeleteFile(name)) Log(u"An older recovered copy was deleted: " + name, flInfo);
  }
  if (!WideFileExists(tmp)) return false;
  IFileOperations& ops = StoreFileOperations();
  const int64_t size = WideFileSize(tmp);
  const auto digest = size > 0 ? DocumentDigest(tmp) : std::nullopt;
  if (!digest || (WideFileExists(fileName_) && DocumentDigest(fileName_) == digest)) {
    if (!WideDeleteFile(tmp)) throw EQymDataError("\"" + WideStringToUTF8(tmp) + "\" cannot be deleted.");
    Log(u"The temporary file of an interrupted save was deleted (" +
            (size <= 0 ? std::u16string(u"empty") : !digest ? u"no whole phrase file" : u"the file holds the same") + u")",
        flInfo);
    return false;
  }
  ops.ReplaceFile(recovered, tmp, std::u16string());
  Log(u"An interrupted save was found and kept as: " + recovered, flInfo);
  return true;
}

std::u16string TCustomQymFile::UsableCacheName() {
  std::u16string cache = GetCacheFileName();
  if (!cache.empty() && (noCache_ || registerFailed_)) {
    DeleteCache();
    cache.clear();
  }
  return cache;
}

void TCustomQymFile::LoadCache() {
  const std::u16string cache = UsableCacheName();
  if (cache.empty()) return;
  if (loading_) return;
  Log(u"Loading Cache file: " + cache, flInfo);
  SetExpired(false, false);
  SetReadOnly(false);
  try {
    TLoadScope scope(*this);
    try {
      if (WideFileExists(cache) && WideFileSize(cache) > 0) ReadStoredForm(ReadWholeFile(cache), true);
    } catch (const std::exception& e) {
      Log(UTF8ToWideString(e.what()), flCacheUnreadable);
    }
    SetReadOnly(true);
    SetLockedByOther(false);
    SetWritableFromState();
    if (TQymMainFile* main = MainFile())
      if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
    scope.End();
  } catch (const std::exception& e) {
    throw EQymNetError(LoadSaveError(e.what()));
  }
  fromCache_ = true;
}

bool TCustomQymFile::ReadReceivedForm(std::string stored) {
  SetExpired(false, false);
  SetReadOnly(false);
  if (stored.empty()) return false;
  ReadStoredForm(std::move(stored), false);
  return true;
}

bool TCustomQymFile::LoadFromServerStream(TStream& stream) {
  std::string failure;
  std::unique_ptr<IStoredDocument> document = OpenReceivedStream(stream, failure);
  return LoadFromServerDocument(std::move(document), failure);
}

bool TCustomQymFile::LoadFromServerDocument(std::unique_ptr<IStoredDocument> document, const std::string& failure,
                                            const std::string& copy) {
  if (!connection_ || offline_) return false;
  Log(u"Loading Network file: " + server_, flInfo);
  // A load, save or clear of this file further up the stack: the server
  // thread asks again.
  if (Clearing() || saving_ || inLoad_) return true;
  if (unconfirmed_ && modified_ && failure.empty() && !copy.empty()) {
    IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
    if (copy == serverCopy_) {
      // The server still holds the copy the edits were made on: they
      // take its place.
      fromCache_ = false;
      loadedFromServer_ = true;
      SetExpired(false, false);
      SetReadOnly(false);
      SendEditsAgain();
      return false;
    }
    // Another user saved meanwhile: the user keeps the edits as a copy or
    // lets them go; the server's copy is loaded either way.
    const std::u16string kept = events && events->OnServerCopyChanged(*this) ? KeepCopyOfEdits() : std::u16string();
    Log(kept.empty() ? u"The server's copy changed; the unsent edits were let go: " + server_
                     : u"The server's copy changed; the unsent edits were kept as " + kept,
        flInfo);
    if (events && !kept.empty()) events->OnEditsKeptAsCopy(*this, kept);
    unconfirmed_ = false;
    modified_ = false;
  }
  fromCache_ = false;
  try {
    TLoadScope scope(*this);
    try {
      SetExpired(false, false);
      SetReadOnly(false);
      if (!failure.empty()) throw EQymDataError(failure);
      if (document) ReadOpenedForm(std::move(document));
    } catch (const std::exception& e) {
      SetExpired(true, true);
      registerFailed_ = false;
      // What the file holds now is not the server's: it never takes the
      // place of the cached copy.
      loadedFromServer_ = false;
      scope.End();
      ReportLoadError(UTF8ToWideString(e.what()), 1);
      return false;
    }
    registerFailed_ = false;
    scope.End();
  } catch (const std::exception& e) {
    throw EQymNetError(LoadSaveError(e.what()));
  }
  loadedFromServer_ = true;
  serverCopy_ = copy;
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
  SetStatistics(statCount_, statValue_);
  return false;
}

bool TCustomQymFile::LoadFromOnlineStream(TStream& stream) {
  std::string failure;
  std::unique_ptr<IStoredDocument> document = OpenReceivedStream(stream, failure);
  return LoadFromOnlineDocument(std::move(document), failure) != odFailed;
}

TOnlineDelivery TCustomQymFile::LoadFromOnlineDocument(std::unique_ptr<IStoredDocument>&& document,
                                                       const std::string& failure) {
  if (locationKind_ != lkWeb) return odFailed;
  Log(u"Loading online file: " + url_, flInfo);
  // A load, save or clear of this file further up the stack: the download
  // hands its content over again a moment later.
  if (Clearing() || saving_ || inLoad_) return odBusy;
  fromCache_ = false;
  bool read = false;
  try {
    TLoadScope scope(*this);
    try {
      SetExpired(false, false);
      SetReadOnly(false);
      if (!failure.empty()) throw EQymDataError(failure);
      if (document) {
        ReadOpenedForm(std::move(document));
        read = true;
      }
    } catch (const std::exception& e) {
      Log(UTF8ToWideString(e.what()), flOnlineUnreadable);
      SetReadOnly(true);
    }
    if (read) {
      noCache_ = false;
      registerFailed_ = false;
      try {
        SaveCache();
      } catch (const std::exception& e) {
        Log(u"SaveCache: " + UTF8ToWideString(e.what()), flSaveFailed);
      }
    }
    scope.End();
  } catch (const std::exception& e) {
    throw EQymNetError(LoadSaveError(e.what()));
  }
  // Online content is always read-only.
  SetReadOnly(true);
  SetWritableFromState();
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
  return read ? odRead : odFailed;
}

void TCustomQymFile::OnlineLoadFailed(const std::u16string& text) {
  Log(text, flInfo);
  LoadCache();
  // The cached copy names itself: the description tells the user that this
  // is the offline copy once it is read (the write checks pass while the
  // file is in its loading state, and the file stays unmodified).
  const bool wasModified = modified_;
  loading_ = true;
  SetDescription(StoreText(txtOnlineFileUnavailable));
  loading_ = false;
  modified_ = wasModified;
}

void TCustomQymFile::ReadStoredForm(std::string stored, bool plainAllowed) {
  QYM_STAMP("file read");
  // What is read of the document goes again when its checks fail, so it
  // need not wait for them.
  ReadOpenedForm(OpenStoredDocument(std::move(stored), plainAllowed, true));
}

void TCustomQymFile::ReadOpenedForm(std::unique_ptr<IStoredDocument> document) {
  struct TArchiveScope {
    TCustomQymFile& file;
    ~TArchiveScope() { file.archive_ = nullptr; }
  } archiveScope{*this};
  archive_ = document->Archive();
  TTextFeed& feed = document->Feed();
  // While the reading waits for the document to arrive, the program keeps
  // answering.
  if (StoreEnvironment().AnswerMessages) feed.SetWaitingWork(StoreAnswerMessages, kAnswerEvery);
  try {
    ReadDocument(feed);
    QYM_STAMP("read done");
    // The reading stops at the end of the outermost element; the document
    // must still pass its checks to the end.
    feed.WaitComplete();
    QYM_STAMP("feed complete");
    documentBytes_ = feed.Available().size();
  } catch (...) {
    // A document read while its checks ran beside it: whatever stopped the
    // reading, a failed check is what the load meets, and none of what was
    // read stays.
    if (document->CheckedAlong()) {
      try {
        feed.WaitComplete();
      } catch (...) {
        Clear();
        throw;
      }
    }
    try {
      throw;
    } catch (const EPhraseFileTooLarge&) {
      // Refused whole: what was read of it goes, and its memory with it.
      Clear();
      throw;
    } catch (...) {
      // A stored form that fails its checks after part of it was read: none
      // of what was read stays.
      if (feed.Complete() && feed.Error()) Clear();
      throw;
    }
  }
}

std::string ReadStoredFile(const std::u16string& name) { return ReadWholeFile(name); }

void TCustomQymFile::ImportOpenedForm(std::unique_ptr<IStoredDocument> document, TCustomQymFolder& destination,
                                      int32_t formatVersion) {
  // Every write check passes while the file reads, as in a load; the
  // file's own version and archive come back however the reading ends.
  struct TImportScope {
    TCustomQymFile& file;
    bool wasLoading;
    int32_t version;
    ~TImportScope() {
      file.archive_ = nullptr;
      file.loading_ = wasLoading;
      file.formatVersion_ = version;
      file.modified_ = true;
    }
  } scope{*this, loading_, formatVersion_};
  archive_ = document->Archive();
  formatVersion_ = formatVersion;
  loading_ = true;
  TTextFeed& feed = document->Feed();
  if (StoreEnvironment().AnswerMessages) feed.SetWaitingWork(StoreAnswerMessages, kAnswerEvery);
  ImportDocument(feed, destination);
}

void TCustomQymFile::ImportDocument(TTextFeed& feed, TCustomQymFolder& destination) {
  TStoredFootprint held;
  CountDocument(held);
  TCustomQymData* const lastBefore = destination.LastChild();
  const auto refuse = [&](const std::string& reason) {
    // Nothing of the document stays.
    while (destination.LastChild() && destination.LastChild() != lastBefore)
      destination.ExtractChild(destination.LastChild());
    throw ETooLargeToStore("The phrases were not imported: \"" + WideStringToUTF8(Description()) +
                           "\" could not be loaded again with them, " + reason + ". Nothing of them was taken.");
  };
  TPhraseDocumentReader reader(*this);
  reader.HoldBeside(held.Decoded.Used());
  try {
    reader.Read(feed, destination);
    feed.WaitComplete();
  } catch (const EPhraseFileTooLarge&) {
    refuse("its values would take more than " + MegabytesText(kMaxDecodedBytesPerFile) +
           " once unpacked, a phrase file holds at most " + MegabytesText(kMaxDecodedBytesPerFile));
  }
  TStoredFootprint footprint;
  CountDocument(footprint);
  if (const std::string reason = FootprintTooLarge(footprint); !reason.empty()) refuse(reason);
}

void TCustomQymFile::ExportFolderForm(TCustomQymFolder& folder, TStream& target) {
  std::unique_ptr<IDocumentTarget> stored = CreateKeyedTarget(PhraseArchiveComment(folder, PhraseProgramVersion()));
  struct TArchiveScope {
    TCustomQymFile& file;
    ~TArchiveScope() { file.archive_ = nullptr; }
  } archiveScope{*this};
  archive_ = stored->Archive();
  std::string xml = kDocumentStart;
  folder.WriteOptionsXML(xml);
  folder.SaveChildrenToStream(xml, true);
  xml += kDocumentEnd;
  // The folder's own values are counted too, though an export writes only
  // some of them.
  TStoredFootprint footprint;
  folder.CountStored(footprint, 1);
  if (const std::string reason = FootprintTooLarge(footprint); !reason.empty())
    throw ETooLargeToStore("The exported file could not be loaded again: " + reason + ".");
  if (xml.size() > kMaxHeldBytes)
    throw ETooLargeToStore("Its phrases would take " + MegabytesText(xml.size()) + ", a phrase file holds at most " +
                           MegabytesText(kMaxHeldBytes) + ".");
  stored->Finish(xml, target);
}

void TCustomQymFile::ReadDocument(TTextFeed& document) {
  TPhraseDocumentReader reader(*this);
  reader.Read(document);
}

// ------------------------------------------------------------------ save

void TCustomQymFile::WriteDocument(std::string& xml) { WriteDocument(xml, true); }

void TCustomQymFile::WriteDocument(std::string& xml, bool withEntries) {
  // Most of a document is its phrases, a few hundred bytes each; it is
  // seldom much larger than the one last read or written, which it is
  // given room for, so that it is never copied while it grows.
  size_t room = 4096;
  if (withEntries) room += std::max(size_t(ItemCount()) * 256, documentBytes_ + documentBytes_ / 8);
  xml.reserve(xml.size() + room);
  const size_t start = xml.size();
  xml += kDocumentStart;
  WriteHeaderXML(xml, false);
  if (withEntries) SaveChildrenToStream(xml, false);
  xml += kDocumentEnd;
  if (withEntries) documentBytes_ = xml.size() - start;
}

void TCustomQymFile::DocumentGrown(const std::string& xml) {
  if (documentTarget_ && writtenDocument_ == &xml) documentTarget_->Written(xml);
}

void TCustomQymFile::WriteStoredForm(TStream& target, bool withEntries) {
  std::unique_ptr<IDocumentTarget> stored = CreateDocumentTarget(*this);
  std::string xml;
  struct TArchiveScope {
    TCustomQymFile& file;
    ~TArchiveScope() {
      file.archive_ = nullptr;
      file.documentTarget_ = nullptr;
      file.writtenDocument_ = nullptr;
    }
  } archiveScope{*this};
  archive_ = stored->Archive();
  // The target may begin its work on the document while it is written.
  documentTarget_ = stored.get();
  writtenDocument_ = &xml;
  WriteDocument(xml, withEntries);
  documentTarget_ = nullptr;
  writtenDocument_ = nullptr;
  if (withEntries) {
    TStoredFootprint footprint;
    CountDocument(footprint);
    if (const std::string reason = FootprintTooLarge(footprint); !reason.empty())
      throw ETooLargeToStore("The phrase file could not be loaded again: " + reason + ".");
  }
  if (xml.size() > kMaxHeldBytes)
    throw ETooLargeToStore("Its phrases would take " + MegabytesText(xml.size()) + ", a phrase file holds at most " +
                           MegabytesText(kMaxHeldBytes) + ".");
  stored->Finish(xml, target);
}

void TCustomQymFile::Save() {
  saveSkipped_ = false;
  if (!modified_ || loading_ || StoreEnvironment().ProgramDriveRemoved) return;
  if (locationKind_ == lkLocal) {
    SaveLocal();
  } else if (locationKind_ == lkServer && !IsReadOnly() && loadedFromServer_) {
    QueueCommand(u"UPDATEFILE");
    uploadPending_ = true;
  }
}

void TCustomQymFile::SaveLocal() {
  try {
    saveSkipped_ = !WriteLocal(true);
  } catch (const std::exception& e) {
    Log(u"SaveToFile: " + UTF8ToWideString(e.what()), flSaveFailed);
    throw EQymNetError(LoadSaveError(e.what()));
  }
}

bool TCustomQymFile::WriteLocal(bool withEntries) {
  const std::u16string name = fileName_;
  if (!HasNamePart(name)) return false;
  const std::u16string dir = WideExtractFilePath(name);
  if (!dir.empty() && !WideDirectoryExists(dir)) {
    try {
      WideForceDirectories(dir);
    } catch (...) {
    }
  }
  if (HasReadOnlyAttribute(name)) {
    Log(u"Not saved, the file is read-only: " + name, flInfo);
    return false;
  }
  if (IsReadOnly()) {
    Log(u"Not saved, the file may not be written: " + name, flTrace);
    return false;
  }
  Log(u"Saving file: " + name, flInfo);
  saving_ = true;
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  if (events) events->OnSaveStart(*this);
  struct TSaveScope {
    TCustomQymFile& file;
    IMainFileEvents* events;
    ~TSaveScope() {
      if (events) events->OnSaveEnd(file);
      file.saving_ = false;
    }
  } saveScope{*this, events};

  TMemoryStream stored;
  WriteStoredForm(stored, withEntries);
  // A file the program could not load again is not written.
  CheckStoredSize(stored.Size(), true);
  // The backup keeps the previous content; an automatic list keeps the
  // last backup that had entries rather than an empty one.
  const bool backup = Kind() != ikExtendedFile || storedEntries_ != 0;
  SaveReplacing(StoreFileOperations(), name, stored.View(), backup ? name + u".bak" : std::u16string(), ownTemporary_,
                [this](const std::u16string& tmp) { SettleInterruptedSave(tmp); });
  storedEntries_ = withEntries ? ChildCount() : 0;
  return true;
}

void TCustomQymFile::SaveToArchiveStream(TStream& stream) {
  saving_ = true;
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  if (events) events->OnSaveStart(*this);
  try {
    WriteStoredForm(stream, true);
  } catch (const std::exception& e) {
    if (events) events->OnSaveEnd(*this);
    saving_ = false;
    throw EQymNetError(LoadSaveError(e.what()));
  }
  if (events) events->OnSaveEnd(*this);
  saving_ = false;
}

// ----------------------------------------------------------------- cache

std::u16string TCustomQymFile::GetCacheFileName() const {
  // Without a data folder (it could not be made) there is no cache: a bare
  // name would land in whatever folder the process happens to work in.
  if (UserDataDir().empty()) return {};
  if (locationKind_ == lkServer) {
    // One cache per server: host and port, so that files of different
    // servers never read each other's content.
    const TServerAddress address = ParseServerAddress(WideStringToUTF8(server_));
    const std::u16string host = UTF8ToWideString(address.Host);
    const int port = address.Port;
    return UserDataDir() + u"networkcache-" + SafeNamePart(WideLowerCase(host)) + u"-" +
           Widen(std::to_string(port)) + u".qyb";
  }
  if (locationKind_ == lkWeb && doCache_) {
    // The last part of the address, made safe for a file name, with a short
    // hash of the whole address, so that two addresses that end alike keep
    // caches of their own.
    const size_t slash = url_.rfind(u'/');
    const std::u16string last = slash == std::u16string::npos ? url_ : url_.substr(slash + 1);
    std::u16string stem = SafeNamePart(last);
    std::u16string extension;
    const size_t dot = stem.rfind(u'.');
    if (dot != std::u16string::npos && stem.size() - dot <= 6) {
      extension = stem.substr(dot);
      stem.resize(dot);
    }
    if (stem.empty()) stem = u"online";
    if (extension.empty()) extension = u".qyb";
    return UserDataDir() + stem + u"-" + HexText(Crc32(WideStringToUTF8(url_))) + extension;
  }
  return {};
}

void TCustomQymFile::DeleteCache() {
  const std::u16string cache = GetCacheFileName();
  if (!cache.empty() && WideFileExists(cache)) WideDeleteFile(cache);
}

void TCustomQymFile::SaveCache() {
  const std::u16string cache = UsableCacheName();
  if (cache.empty()) return;
  const std::u16string dir = WideExtractFilePath(cache);
  if (!dir.empty() && !WideDirectoryExists(dir)) WideForceDirectories(dir);
  if (HasReadOnlyAttribute(cache)) return;
  // A cache is made again from its source: a failed write leaves no copy.
  IFileOperations& ops = StoreFileOperations();
  const std::u16string tmp = cache + u".tmp";
  try {
    TMemoryStream stored;
    SaveToArchiveStream(stored);
    WriteFileFlushed(ops, tmp, stored.View());
    ops.ReplaceFile(cache, tmp, std::u16string());
  } catch (...) {
    if (WideFileExists(tmp)) WideDeleteFile(tmp);
    throw;
  }
}

}  // namespace qym
