// Phrase files: a folder of the item tree that is stored on its own. The
// file knows where it lives (a local file, a phrase server or a web
// address), the format version of the content being read, whether it may
// be written (read-only, locked by another user, expired), and the
// modification protocol by which a phrase server grants writing. Local
// files are read and written here; server files reach their server through
// the connection the phrase-server client makes (file_link_port.h), web files
// through the download of online files.
//
// Every operation runs on the user-interface thread. The waits for a server
// keep processing window messages (and the calls worker threads hand over),
// so a server's answer can arrive while a wait runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/streams.h"
#include "store/file_messages.h"
#include "store/folders.h"

namespace qym {

class IDocumentTarget;
class IPhraseArchive;
class IOnlineDownload;
class IServerConnection;
class IStoredDocument;
class TStatusThread;
class TTextFeed;

enum TQymLocationKind : uint8_t {
  lkLocal = 0,
  lkServer = 1,
  lkWeb = 2,
};

// The format version a.b.c as a·1000000 + b·1000 + c; files are written in
// 7.0.6.
inline constexpr int32_t kCurrentFormatVersion = 7000006;
inline constexpr char16_t kCurrentFormatText[] = u"7.0.6";

// What became of an online file's downloaded content handed to the file.
enum TOnlineDelivery : uint8_t {
  odRead = 0,
  odFailed = 1,  // not readable: logged, the file stays empty and read-only
  odBusy = 2,    // the file was loading, saving or clearing: hand it again
};

// Answers to "TRYFILEMOD".
enum TWriteAnswer : uint8_t {
  waWaiting = 0,
  waGranted = 1,
  waRefused = 2,
};

// Log codes of the file classes.
enum TFileLogCode : int {
  flInfo = 0,
  flTrace = -1,
  flCacheUnreadable = 35,
  flOnlineUnreadable = 36,
  flSaveFailed = 37,
  flServerHandOverFailed = 38,
  flListSaveFailed = 39,
};

class TCustomQymFile : public TCustomQymFolder {
 public:
  ~TCustomQymFile() override;
  TCustomQymFile* AsFile() override { return this; }
  const TCustomQymFile* AsFile() const override { return this; }

  // ------------------------------------------------------------ location
  const std::u16string& FileName() const { return fileName_; }
  const std::u16string& Server() const { return server_; }
  const std::u16string& Url() const { return url_; }
  TQymLocationKind LocationKind() const { return locationKind_; }

  // --------------------------------------------------------------- state
  bool Connected() const { return connected_; }
  bool ReadOnly() const { return readOnly_; }
  bool LockedByOther() const { return lockedByOther_; }
  bool ServerCanWrite() const { return serverCanWrite_; }
  bool CanConfigEffective() const { return canConfigEffective_; }
  bool Modified() const { return modified_; }
  bool WriteRequested() const { return writeRequested_; }
  int32_t FormatVersion() const { return formatVersion_; }
  bool Expired() const { return expired_; }
  bool LoadFailed() const { return loadFailed_; }
  bool CanConfig() const { return canConfig_; }
  bool AutoFind() const { return autoFind_; }
  bool DoCache() const { return doCache_; }
  double ExpireDate() const { return expireDate_; }
  const std::u16string& LastConnected() const { return lastConnected_; }
  int32_t StatCount() const { return statCount_; }
  double StatValue() const { return statValue_; }
  bool InLoad() const { return inLoad_; }
  bool Loading() const { return loading_; }
  bool Offline() const { return offline_; }
  bool Saving() const { return saving_; }
  bool NoCache() const { return noCache_; }
  bool RegisterFailed() const { return registerFailed_; }
  bool UploadPending() const { return uploadPending_; }
  TWriteAnswer WriteAnswer() const { return writeAnswer_; }
  bool LoadedFromServer() const { return loadedFromServer_; }
  bool FromCache() const { return fromCache_; }
  bool PasswordPending() const { return passwordPending_; }
  bool PasswordRejected() const { return passwordRejected_; }
  const std::u16string& QueuedCommands() const { return queuedCommands_; }
  // The archive open during a load or a save, or none (plain XML).
  virtual IPhraseArchive* Archive() const { return archive_; }
  // Called between the items while the stored form's document `xml` is
  // written: the target of the save may begin its work on it.
  void DocumentGrown(const std::string& xml);

  // ------------------------------------------------------- derived values
  // Read-only attribute, expired, or a server file locked by another user
  // or not granted writing: every write below the file is refused.
  virtual bool IsReadOnly() const;
  bool IsConfigurable() const;
  bool IsNetworkFile() const { return locationKind_ == lkServer; }
  bool IsDataAvailable() const;
  std::u16string GetLocationText() const;

  // ------------------------------------------- operations of every file
  // Enters or leaves the loading state (every write check passes while it
  // holds); leaving it marks the file unmodified and reports it loaded.
  virtual void SetLoading(bool value);
  // Writes a modified local file; asks a server to take the new content.
  // A failure raises `EQymNetError` (text 904, CR, cause) and leaves the
  // file modified. A file that may not be written (its read-only
  // attribute, a failed load) is not saved and stays modified.
  virtual void Save();
  // Reads the file from its location. A local file that cannot be read
  // becomes read-only and is reported to the main window; other failures
  // raise `EQymNetError`.
  virtual void Load();
  // Starts the download of an online file on its own thread and returns;
  // a file that holds nothing yet reads its cached copy meanwhile. Without
  // a download client only the cache is read.
  virtual void LoadOnline();
  // The header of the file's own document.
  virtual void WriteHeaderXML(std::string& xml, bool cleanExport);
  // Changes the location (and loads from it); false when refused or
  // nothing changed.
  virtual bool SetSource(const std::u16string& fileName, const std::u16string& server,
                         TQymLocationKind kind, const std::u16string& url);
  // Saves a modified file within a modification the server granted. A file
  // that items were moved into or out of is saved together with the other
  // file of the move, as one step (`TQymMainFile::FlushTogether`).
  virtual void Flush();
  // Reads a modified file again.
  virtual void Revert();
  // Opens a modification: true when the file may be written now.
  virtual bool RequestWrite();
  virtual void EndModification();
  virtual void SetStatistics(int32_t count, double value);
  virtual void SetOffline(bool value);
  // Empties the file: deletes every child whatever the permissions and
  // resets the file's own hotkey, autotext, trigger options and expiry.
  virtual void Clear();

  void Reload() { Load(); }
  // A new name for a local file, which is then written there; true when
  // done.
  bool SetFileName(const std::u16string& name);
  void SetModified(bool value) {
    modified_ = value;
    if (value) ++edits_;
  }
  // Edits the phrase server has not confirmed, kept after a refused or
  // lost upload and sent again once the connection is back.
  bool EditsUnconfirmed() const { return unconfirmed_; }

  // ----------------------------------------- phrase-server connection
  void Connect();
  void Disconnect();
  // Appends a command for the server thread (followed by ";").
  void QueueCommand(const std::u16string& command);
  // The queued commands, emptied.
  std::u16string TakeCommands();
  // A status code of the connection named `serverName`, for the status
  // thread; codes of a connection that is no longer the file's are dropped
  // (logged).
  void PostStatus(int code, uintptr_t wParam, uintptr_t lParam, const std::u16string& serverName);
  // What a status code of the connection changes (on the user-interface
  // thread, through the status thread).
  void HandleStatus(int code, uintptr_t wParam, uintptr_t lParam);
  // The stored form to send to the server ("UPDATEFILE").
  void UploadToStream(TStream& stream);
  // The password for the server: the remembered one, or the user's answer
  // when none is remembered; with `clear` the remembered one is forgotten.
  // A server found by discovery gets no remembered password: the user is
  // asked, and an answer confirms the server. False, and nothing changed,
  // when the user is to be asked but cannot be yet (`CanAskPassword`): the
  // caller asks again later.
  bool GetServerPassword(bool clear, std::u16string& password);
  void SetServerPassword(const std::u16string& password);
  // The file's server came from discovery and the user has not confirmed
  // it yet.
  bool ServerUnconfirmed() const { return serverUnconfirmed_; }
  // Waits up to 4000 ms for the answer to "TRYFILEMOD"; true when granted.
  bool WaitForWriteAnswer();
  // Waits up to 4000 ms while an upload of an open modification is pending.
  void WaitForUpload();
  IServerConnection* Connection() const { return connection_.get(); }

  // ---------------------------------------------------------- locations
  // True when the file exists or an empty one could be made (its folder
  // too); false on any error.
  static bool CanCreateFile(const std::u16string& name);
  // Trimmed and lower-cased, the address begins with "http://",
  // "https://" or "www." and ends in ".qyb".
  static bool IsValidUrl(const std::u16string& url);

  // --------------------------------------------------------- state setters
  void SetLocationKind(TQymLocationKind kind);
  void SetAutoFind(bool value);
  void SetCanConfig(bool value);
  // Ignored while the file loads (the reader sets the version itself).
  void SetFormatVersion(int32_t value);
  void SetExpireDate(double value);
  void SetReadOnly(bool value);
  void SetLockedByOther(bool value);
  void SetCanWrite(bool value);
  void SetCanConfigEffective(bool value);
  void SetExpired(bool expired, bool loadFailed);
  void SetConnected(bool value);
  void RefreshReadOnly();
  void SetDoCache(bool value) { doCache_ = value; }
  void SetLastConnected(const std::u16string& value) { lastConnected_ = value; }
  void SetNoCache(bool value) { noCache_ = value; }
  void SetRegisterFailed(bool value) { registerFailed_ = value; }
  void SetUploadPending(bool value) { uploadPending_ = value; }
  void SetWriteAnswer(TWriteAnswer value) { writeAnswer_ = value; }
  void SetLoadedFromServer(bool value) { loadedFromServer_ = value; }

  // ------------------------------------------------ stored form (load/save)
  // Reads the cache of a server or web file (read-only afterwards).
  void LoadCache();
  // Writes the cache of a server or web file.
  void SaveCache();
  void DeleteCache();
  // "networkcache-<host>-<port>.qyb" in the user's data folder for a
  // server file; the last part of the address for a web file that keeps a
  // cache; else, and always without a data folder, empty.
  std::u16string GetCacheFileName() const;
  // The cache's name, or empty when the file has none or must not keep
  // one (such a cache is deleted).
  std::u16string UsableCacheName();
  // Writes the whole file in its stored form into `stream`.
  void SaveToArchiveStream(TStream& stream);
  // The content of a "GETFILE" answer, called synchronised by the server
  // thread; true asks the thread to request the file again (this file was
  // busy).
  bool LoadFromServerStream(TStream& stream);
  // The same with the content opened beforehand (decrypted and inflated
  // by the server thread, so that the user-interface thread only reads the
  // document), or none for an empty one; `failure` is why it could not be
  // opened.
  // `copy` is a digest of the server's stored form: the same as that of
  // the copy the file's unconfirmed edits were made on, the edits are
  // sent again instead; another, the user chooses (OnServerCopyChanged).
  bool LoadFromServerDocument(std::unique_ptr<IStoredDocument> document, const std::string& failure,
                              const std::string& copy = {});
  // A digest of a stored form as the server holds it.
  static std::string ServerCopyDigest(std::string_view stored);
  // The downloaded content of a web file; true when it was read or skipped
  // because the file was busy.
  bool LoadFromOnlineStream(TStream& stream);
  // The same with the content opened beforehand by the download thread (or
  // none for an empty one; `failure` is why it could not be opened), called
  // synchronised by that thread.
  TOnlineDelivery LoadFromOnlineDocument(std::unique_ptr<IStoredDocument>&& document, const std::string& failure);
  // The download failed: logged, the cache is read, and the description
  // becomes text 899 so that the user sees the offline copy.
  void OnlineLoadFailed(const std::u16string& text);
  // Ends a running download of this file (its content is not read).
  void StopDownload();
  bool Downloading() const { return download_ != nullptr; }
  // The document as a save writes it.
  void WriteDocument(std::string& xml);
  // The same with or without the file's entries (only the header).
  void WriteDocument(std::string& xml, bool withEntries);
  // Reads a document, which may still be arriving, into the (loading)
  // file.
  void ReadDocument(TTextFeed& document);
  // Reads stored bytes (archive form, or plain XML when allowed) into the
  // loading file; raises with the cause.
  void ReadStoredForm(std::string stored, bool plainAllowed);
  // Reads an opened stored form into the loading file.
  void ReadOpenedForm(std::unique_ptr<IStoredDocument> document);
  // Reads an opened stored form of another phrase file into `destination`
  // (this file or a folder of it), as an import: the items it holds are
  // appended to the destination, the elements of its root go to the
  // destination itself, and its pictures and documents come from its
  // archive. The document is read in `formatVersion` (files of the older
  // generation in 0); the file's own version stays. The file is modified
  // afterwards. Raises what the reading raises; what was read stays,
  // unless the file could not be loaded again with it (ImportDocument).
  void ImportOpenedForm(std::unique_ptr<IStoredDocument> document, TCustomQymFolder& destination,
                        int32_t formatVersion);
  // Writes `folder` (this file or a folder of it) into `target` as a phrase
  // file of its own, always as an archive under the fixed key: the
  // comment of six lines with the folder's import flags, the XML
  // declaration, "min_ver", the folder's options (no description, no file
  // options), then its children without the folders the user may not
  // write and without access rights; its pictures and documents as
  // entries. Raises on failure.
  void ExportFolderForm(TCustomQymFolder& folder, TStream& target);

  // ----------------------------------------------------- phrase document
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  // The file elements (location, server, address, ...).
  void WriteXML(std::string& xml, bool withPermissions) override;
  // Reads an imported document into `destination` (this file or a folder
  // of it) by the stored limits as it comes in: the file's values count
  // first, so a document that would take the file beyond what the reader
  // loads stops being read there. Then nothing of it stays and
  // `ETooLargeToStore` says why.
  void ImportDocument(TTextFeed& feed, TCustomQymFolder& destination);
  // The file elements, without an enclosing element.
  void SaveToStream(std::string& xml, bool skipReadOnly) override;
  // As an entry of the main file: its file elements.
  void CountStored(TStoredFootprint& footprint, int depth) const override;
  // Adds what the file's own document asks of the reader: its header and
  // all its items.
  void CountDocument(TStoredFootprint& footprint) const;
  // Sets the version from a "version" or "min_ver" text.
  void ReadFormatVersion(std::string_view text);

  void Assign(const TCustomQymData* source) override;
  // A file's entry may change when the main file may be written.
  bool IsWritable() const override;
  void Log(const std::u16string& text, int code) const;

 protected:
  TCustomQymFile(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFolder* parent,
                 const std::u16string& description, const TSharedText& owner);

  std::u16string DefaultDescription() const override;
  // Every write below the file passes while it loads (and while it is
  // cleared, unless during an update); none while it is read-only.
  std::optional<bool> FileWriteState(bool duringUpdate) const override;
  void MarkFileModified() override { SetModified(true); }
  // Closes the file, then the children go.
  void BeforeDestruction() override;
  // Flushes, waits for an upload, ends the connection and leaves the
  // discovery list; runs once.
  void CloseFile();
  void SetLoadingState(bool value) { loading_ = value; }
  void SetSavingState(bool value) { saving_ = value; }
  // The local save: backup, temporary file, replace. Raises `EQymNetError`
  // after logging the cause with code 37.
  void SaveLocal();
  // Writes the stored form (with or without the entries) to the temporary
  // file, flushes it and replaces the file by it, keeping the backup.
  // False when nothing was written (no name, the file may not be
  // written); raises the cause, the ".tmp" kept.
  bool WriteLocal(bool withEntries);
  // The stored form into `target`.
  void WriteStoredForm(TStream& target, bool withEntries);
  void LoadLocal();
  void LoadFromServer();
  // `LoadErrorText`, `LoadErrorFile` and `WM_FileLoadError` with `wParam`.
  void ReportLoadError(const std::u16string& text, uintptr_t wParam);
  // Entries the file on the disk holds as far as this program knows (-1:
  // unknown or no file).
  int32_t StoredEntries() const { return storedEntries_; }

 private:
  friend class TQymMainFile;
  friend class TExtendedFile;
  void SetWritableFromState();
  bool IsListOrMain() const { return Kind() == ikMainFile || Kind() == ikExtendedFile; }
  // A ".tmp" of an interrupted save is settled and, when it was kept,
  // reported.
  void KeepInterruptedSave();
  // `Flush` of this file alone.
  void FlushAlone();
  // Settles the ".tmp" an interrupted save left: an empty one, one that is
  // no whole phrase file, and one that holds what the file holds are
  // deleted; one that holds a whole phrase file different from the file is
  // kept as ".tmp.recovered", in the place of an earlier copy. True when it
  // was kept. Raises when it can be neither deleted nor kept.
  bool SettleInterruptedSave(const std::u16string& tmp);
  // Moves an automatic list's unreadable file aside and tells the user;
  // false when it could not be moved.
  bool MoveAsideDamagedList(const std::u16string& message);
  // Ends the file's own loading state and update, also after a failure.
  class TLoadScope;
  // A stored form received from a server or a web address replaces the
  // file's content: the file is current and writable until the form
  // says otherwise. False when nothing came; raises what the reading
  // raises.
  bool ReadReceivedForm(std::string stored);

  std::u16string fileName_;
  std::u16string server_;
  std::u16string url_;
  std::u16string lastConnected_;
  std::u16string queuedCommands_;
  std::unique_ptr<IServerConnection> connection_;
  std::unique_ptr<IOnlineDownload> download_;
  std::unique_ptr<TStatusThread> statusThread_;
  IPhraseArchive* archive_ = nullptr;
  // The target and the document of the stored form being written, or none.
  IDocumentTarget* documentTarget_ = nullptr;
  const std::string* writtenDocument_ = nullptr;
  // The ".tmp" a failed save of this file left (written over by the next).
  std::u16string ownTemporary_;
  double expireDate_ = 0;
  double statValue_ = 0;
  int32_t formatVersion_ = kCurrentFormatVersion;
  int32_t statCount_ = 0;
  int32_t storedEntries_ = -1;
  // The size of the document this file last read or wrote whole: the room
  // the next one is written into.
  size_t documentBytes_ = 0;
  TQymLocationKind locationKind_ = lkLocal;
  TWriteAnswer writeAnswer_ = waRefused;
  bool connected_ = false;
  bool readOnly_ = false;
  bool lockedByOther_ = false;
  bool serverCanWrite_ = true;
  bool canConfigEffective_ = false;
  bool modified_ = false;
  bool writeRequested_ = false;
  bool expired_ = false;
  bool loadFailed_ = false;
  bool canConfig_ = false;
  bool autoFind_ = true;
  bool doCache_ = true;
  bool inLoad_ = false;
  bool loading_ = false;
  bool offline_ = false;
  bool saving_ = false;
  bool noCache_ = false;
  bool registerFailed_ = false;
  bool uploadPending_ = false;
  // Edits the server has not confirmed (after a refusal or a lost
  // connection); the count of edits (SetModified) and the count the
  // upload on its way carries; the digest of the server's copy as last
  // loaded or confirmed, and of the upload on its way.
  bool unconfirmed_ = false;
  uint64_t edits_ = 0;
  uint64_t uploadedEdits_ = 0;
  std::string serverCopy_;
  std::string uploadCopy_;
  // An upload was refused or lost: the user is told, the edits stay.
  // `textNumber` the language text that says why; `reply` the server's
  // refusal code.
  void UploadNotConfirmed(int textNumber, int reply = 0);
  // The edits go to the server again.
  void SendEditsAgain();
  // Writes the file's content as a local phrase file beside the user's
  // documents; its name, empty when it could not be written.
  std::u16string KeepCopyOfEdits();
  bool loadedFromServer_ = false;
  bool fromCache_ = false;
  bool passwordPending_ = true;
  bool passwordRejected_ = false;
  bool serverUnconfirmed_ = false;
  // The next `SetSource` comes from discovery (set by the main file).
  bool discoveredSourcePending_ = false;
  // A file from the server is being handed over (status 1231 set the
  // loading state, 1232 ends it).
  bool downloadLoading_ = false;
  bool tornDown_ = false;
  // The last save wrote nothing (the file stays modified).
  bool saveSkipped_ = false;
};

// An included file (item kind 2): an extra phrase file whose location the
// main file stores as a "file" element; it loads while the main file is
// read.
class TQymFile : public TCustomQymFile {
 public:
  TQymFile(TQymMainFile* mainFile, TCustomQymFolder* parent, const std::u16string& description,
           const TSharedText& owner);

  // The "file" element of the main file's document; the content goes to
  // the file's own location.
  void SaveToStream(std::string& xml, bool skipReadOnly) override;
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
};

// The text and the file of the last failed load, for the main window.
std::u16string& LoadErrorText();
TCustomQymFile*& LoadErrorFile();

// The phrase-server password remembered while the program runs, one for
// every server file (the settings keep it scrambled).
std::u16string& ServerPassword();

}  // namespace qym
