// Reading and writing the stored form of a phrase file: the local file with
// its backup and temporary copies, the cache of server and web files, and
// the document inside (through the container seam of phrase_container.h).
#include <filesystem>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/native_path.h"
#include "services/helpers.h"
#include "store/file_links.h"
#include "store/main_file.h"
#include "store/phrase_container.h"
#include "store/phrase_file.h"
#include "store/phrase_xml.h"
#include "store/store_errors.h"

namespace qym {
namespace {

constexpr char kDocumentStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n";
constexpr char kDocumentEnd[] = "</phrases>\r\n";

// Language text 904, a carriage return and the cause.
std::u16string LoadSaveError(const std::string& cause) {
  std::u16string text = StoreText(txtLoadSaveError);
  if (text.empty()) text = u"Phrase file error";
  return text + u"\r" + UTF8ToWideString(cause);
}

// The whole file as bytes, read while others may not write it.
std::string ReadWholeFile(const std::u16string& name) {
  TUniFileStream in(name, fmOpenRead | fmShareDenyWrite);
  const int64_t size = in.Size();
  std::string bytes;
  if (size > 0) {
    bytes.resize(size_t(size));
    in.ReadBuffer(bytes.data(), size);
  }
  return bytes;
}

void PostToMainWindow(unsigned message, uintptr_t wParam) {
  if (const auto& post = StoreSettings().PostToMainWindow) post(message, wParam);
}

bool HasNamePart(const std::u16string& name) { return !WideExtractFileName(name).empty(); }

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
  switch (locationKind_) {
    case lkServer: LoadFromServer(); break;
    case lkWeb: LoadOnline(); break;
    default: LoadLocal(); break;
  }
}

void TCustomQymFile::LoadFromServer() {
  if (connection_ && connection_->ServerName() == server_ && connected_)
    QueueCommand(u"GETFILE RELOAD");
  else
    Connect();
}

void TCustomQymFile::LoadOnline() {
  // Online files arrive through the download client; without it the file
  // works from its cache.
  Log(u"No download client for the online file " + url_, flInfo);
  SetDescription(StoreText(txtOnlineFileUnavailable));
  LoadCache();
}

void TCustomQymFile::LoadLocal() {
  WaitForUpload();
  uploadPending_ = false;
  writeAnswer_ = waRefused;
  Disconnect();
  Log(u"Loading Local file: " + fileName_, flInfo);
  SetExpired(false, false);
  SetReadOnly(false);
  try {
    TLoadScope scope(*this);
    try {
      if (WideFileExists(fileName_) && WideFileSize(fileName_) > 0)
        ReadStoredForm(ReadWholeFile(fileName_), true);
    } catch (const std::exception& e) {
      if (Kind() != ikExtendedFile) {
        SetReadOnly(true);
        LoadErrorText() = UTF8ToWideString(e.what());
        LoadErrorFile() = this;
        Log(u"Load failed: " + LoadErrorText(), flInfo);
        PostToMainWindow(WM_FileLoadError, 0);
        scope.End();
        return;
      }
      // A damaged automatic list is emptied silently.
      scope.End();
      Clear();
    }
    scope.End();
  } catch (const std::exception& e) {
    throw EQymNetError(LoadSaveError(e.what()));
  }
  const int32_t attr = WideFileGetAttr(fileName_);
  SetReadOnly(attr >= 0 && (attr & faReadOnly));
  SetLockedByOther(false);
  SetWritableFromState();
  if (TQymMainFile* main = MainFile())
    if (IMainFileEvents* events = main->Events()) events->OnItemChanged(*this);
  const std::u16string tmp = fileName_ + u".tmp";
  if (WideFileExists(tmp)) {
    PostToMainWindow(WM_FileLoadWarning, 0);
    WideDeleteFile(tmp);
  }
}

void TCustomQymFile::LoadCache() {
  const std::u16string cache = GetCacheFileName();
  if (cache.empty()) return;
  if (noCache_ || registerFailed_) {
    DeleteCache();
    return;
  }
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

void TCustomQymFile::ReadStoredForm(std::string stored, bool plainAllowed) {
  std::unique_ptr<IStoredDocument> document = OpenStoredDocument(std::move(stored), plainAllowed);
  struct TArchiveScope {
    TCustomQymFile& file;
    ~TArchiveScope() { file.archive_ = nullptr; }
  } archiveScope{*this};
  archive_ = document->Archive();
  ReadDocument(document->Document());
}

void TCustomQymFile::ReadDocument(std::string_view document) {
  TPhraseDocumentReader reader(*this);
  reader.Read(document);
}

// ------------------------------------------------------------------ save

void TCustomQymFile::WriteDocument(std::string& xml) {
  // Most of a document is its phrases; a few hundred bytes each.
  xml.reserve(xml.size() + 4096 + size_t(ItemCount()) * 256);
  xml += kDocumentStart;
  WriteHeaderXML(xml, false);
  SaveChildrenToStream(xml, false);
  xml += kDocumentEnd;
}

void TCustomQymFile::Save() {
  if (!modified_ || loading_ || StoreSettings().ProgramDriveRemoved) return;
  if (locationKind_ == lkLocal) {
    SaveLocal();
  } else if (locationKind_ == lkServer && !IsReadOnly() && loadedFromServer_) {
    QueueCommand(u"UPDATEFILE");
    uploadPending_ = true;
  }
}

// The new content goes to a temporary file beside the file, which then
// takes the file's place: the user's file is never written in place, so a
// failed save leaves it as it was.
void TCustomQymFile::SaveLocal() {
  const std::u16string name = fileName_;
  if (!HasNamePart(name)) return;
  const std::u16string dir = WideExtractFilePath(name);
  if (!dir.empty() && !WideDirectoryExists(dir)) {
    try {
      WideForceDirectories(dir);
    } catch (...) {
    }
  }
  const int32_t attr = WideFileGetAttr(name);
  if ((attr >= 0 && (attr & faReadOnly)) || IsReadOnly()) return;
  Log(u"Saving file: " + name, flInfo);
  saving_ = true;
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  if (events) events->OnSaveStart(*this);
  const std::u16string tmp = name + u".tmp";
  try {
    if (WideFileExists(name)) {
      try {
        const std::string old = ReadWholeFile(name);
        TUniFileStream backup(name + u".bak", fmCreate);
        backup.WriteBuffer(old.data(), int64_t(old.size()));
      } catch (const std::exception&) {
        // Without a backup the save still goes ahead.
      }
    }
    if (WideFileExists(tmp)) WideDeleteFile(tmp);
    {
      std::unique_ptr<IDocumentTarget> target = CreateDocumentTarget(*this);
      struct TArchiveScope {
        TCustomQymFile& file;
        ~TArchiveScope() { file.archive_ = nullptr; }
      } archiveScope{*this};
      archive_ = target->Archive();
      std::string xml;
      WriteDocument(xml);
      TUniFileStream out(tmp, fmCreate);
      target->Finish(xml, out);
    }
    std::error_code replaced;
    std::filesystem::rename(NativePath(tmp), NativePath(name), replaced);
    if (replaced)
      throw EQymDataError("Cannot replace \"" + WideStringToUTF8(name) + "\": " + replaced.message());
  } catch (const std::exception& e) {
    if (WideFileExists(tmp)) WideDeleteFile(tmp);
    if (events) events->OnSaveEnd(*this);
    saving_ = false;
    Log(u"SaveToFile: " + UTF8ToWideString(e.what()), flSaveFailed);
    throw EQymNetError(LoadSaveError(e.what()));
  }
  if (events) events->OnSaveEnd(*this);
  saving_ = false;
}

void TCustomQymFile::SaveToArchiveStream(TStream& stream) {
  saving_ = true;
  IMainFileEvents* events = MainFile() ? MainFile()->Events() : nullptr;
  if (events) events->OnSaveStart(*this);
  try {
    std::unique_ptr<IDocumentTarget> target = CreateDocumentTarget(*this);
    struct TArchiveScope {
      TCustomQymFile& file;
      ~TArchiveScope() { file.archive_ = nullptr; }
    } archiveScope{*this};
    archive_ = target->Archive();
    std::string xml;
    WriteDocument(xml);
    target->Finish(xml, stream);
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
  if (locationKind_ == lkServer) return UserDataDir() + u"networkcache.qyb";
  if (locationKind_ == lkWeb && doCache_) {
    const size_t slash = url_.rfind(u'/');
    return UserDataDir() + (slash == std::u16string::npos ? url_ : url_.substr(slash + 1));
  }
  return {};
}

void TCustomQymFile::DeleteCache() {
  const std::u16string cache = GetCacheFileName();
  if (!cache.empty() && WideFileExists(cache)) WideDeleteFile(cache);
}

void TCustomQymFile::SaveCache() {
  const std::u16string cache = GetCacheFileName();
  if (cache.empty()) return;
  if (noCache_ || registerFailed_) {
    DeleteCache();
    return;
  }
  const std::u16string dir = WideExtractFilePath(cache);
  if (!dir.empty() && !WideDirectoryExists(dir)) WideForceDirectories(dir);
  const int32_t attr = WideFileGetAttr(cache);
  if (attr >= 0 && (attr & faReadOnly)) return;
  const std::u16string tmp = cache + u".tmp";
  try {
    {
      TUniFileStream out(tmp, fmCreate);
      SaveToArchiveStream(out);
    }
    std::error_code replaced;
    std::filesystem::rename(NativePath(tmp), NativePath(cache), replaced);
    if (replaced)
      throw EQymDataError("Cannot replace \"" + WideStringToUTF8(cache) + "\": " + replaced.message());
  } catch (...) {
    if (WideFileExists(tmp)) WideDeleteFile(tmp);
    throw;
  }
}

}  // namespace qym
