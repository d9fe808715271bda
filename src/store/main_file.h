// The main phrase file: the root of the item tree and the file the program
// opens at start. Besides being a file it holds what the whole tree
// shares: the user identity permission checks compare against, the phrase
// tree and the tray menu the items show themselves in, the autotext and
// hotkey indexes the typing monitor looks phrases up in, the included files
// and the rights over all files, the list of files waiting for a phrase
// server from discovery, and the events through which the tree reports to
// the main window.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/file_link_port.h"
#include "store/file_threads.h"
#include "store/main_file_event_port.h"
#include "store/permissions.h"
#include "store/phrase_file.h"
#include "store/trigger_index.h"

namespace qym {

class IDiscoveryThread;
class TExtendedFile;

class TQymMainFile : public TCustomQymFile {
 public:
  // `hotkeyWindow` is the window phrase hotkeys are registered for. The
  // file has no location yet; `SetSource` gives it one and loads it.
  TQymMainFile(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* menuFactory,
               IHotkeyWindow* hotkeyWindow, const TUserIdentity& identity);
  // Saves the modified files and stops the threads, then removes the whole
  // tree (views, index entries, children) while the main file still
  // stands. A derived main file whose members the items reach while they go
  // calls `TearDownTree` at the start of its own destructor.
  ~TQymMainFile() override;

  // ----------------------------------------------------------- identity
  // The domain and the groups of a user still looked up are waited for
  // (`SetIdentityToCome`).
  const TUserIdentity& UserIdentity() const { return context_.Identity(); }
  const std::u16string& UserName() const { return context_.identity.User; }
  const std::u16string& Domain() const { return context_.Identity().Domain; }
  const std::u16string& Groups() const { return context_.Identity().Groups; }
  // For a file made with the user's name alone while the system is still
  // asked for the rest: `rest` answers the whole identity (and may wait for
  // it), asked the first time a permission with lists is checked, or by
  // `SettleIdentity`. Only the thread that loads the file may ask before
  // the rest is settled: settle it before handing the file on.
  void SetIdentityToCome(std::function<TUserIdentity()> rest) { context_.identityToCome = std::move(rest); }
  // Waits for the rest of the identity, if any is to come; raises what
  // the lookup raised.
  void SettleIdentity() { context_.SettleIdentity(); }
  // The user name as the owner text new items share.
  const TSharedText& SharedUserName() const { return context_.userName; }
  // The identity and the views, as every item of the tree reaches them.
  const TItemTreeContext& Context() const { return context_; }

  // -------------------------------------------------------------- views
  IDataTree* DataTree() const { return context_.tree; }
  IMenuEntry* TrayRoot() const { return trayRoot_; }
  IMenuEntryFactory* MenuFactory() const { return context_.menuFactory; }
  IMainFileEvents* Events() const { return context_.events; }
  void SetEvents(IMainFileEvents* events) { context_.events = events; }

  bool ShowShortcutInMenu() const { return showShortcutInMenu_; }
  bool ShowAutotextInMenu() const { return showAutotextInMenu_; }
  // A change refreshes the popup entry of every item of the tree.
  void SetShowShortcutInMenu(bool value);
  void SetShowAutotextInMenu(bool value);
  // The main file has no popup entry of its own: the tray menu is its
  // entry, and its children get theirs. The tray menu itself stays when
  // the entries go, so that making them again (after a sort) lists them in
  // child order.
  bool CreateMenuItem() override;
  void DeleteMenuItem() override;
  // The tray menu's entries made folder by folder as the menus are about
  // to show (`PrepareMenu`), not at the load: the program's choice, set
  // before the files load.
  void SetMenusOnDemand(bool value);
  // Gives a main file made without views (its load may then run on a
  // thread of its own) the views of the program, on the thread they belong
  // to: a node for every item the user may read, in the tree's order, the
  // tray menu as its entry (with the menus made on demand), the hotkeys
  // its items carry registered with `hotkeyWindow`, and the floating tool
  // bars its folders show. For a main file that has no views yet.
  // Without a tree, the nodes come with `AttachTree`.
  void AttachViews(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* menuFactory,
                   IHotkeyWindow* hotkeyWindow);
  // Gives a main file whose views came without a tree its tree: a node for
  // every item the user may read then, as `AttachViews` would have made
  // (items made meanwhile got none). Nothing when it has a tree already.
  void AttachTree(IDataTree* tree);
  // While set, an included file read from the main file's document is not
  // loaded from its location but kept for `TakeDeferredFiles`: a load on a
  // thread of its own reaches no phrase server or web address and no other
  // file.
  void SetDefersIncludedFiles(bool value) { defersIncludedFiles_ = value; }
  bool DefersIncludedFiles() const { return defersIncludedFiles_; }
  void DeferIncludedFile(TCustomQymFile* file) { deferredFiles_.push_back(file); }
  // The included files kept so far that are still children of the main
  // file, in document order; the list is emptied.
  std::vector<TCustomQymFile*> TakeDeferredFiles();

  // ------------------------------------------------------------ indexes
  // The autotext and hotkey indexes the items register in.
  ITriggerIndex& Triggers() { return triggerIndex_; }
  TTriggerIndex& TriggerIndex() { return triggerIndex_; }
  const TTriggerIndex& TriggerIndex() const { return triggerIndex_; }
  bool AddAutotext(const std::u16string& text, TQymData* item) { return triggerIndex_.AddAutotext(text, item); }
  void RemoveAutotext(const std::u16string& text, TQymData* item) { triggerIndex_.RemoveAutotext(text, item); }
  bool AddShortcut(TExShortcut shortcut, TQymData* item) { return triggerIndex_.AddShortcut(shortcut, item); }
  void RemoveShortcut(TExShortcut shortcut, TQymData* item) { triggerIndex_.RemoveShortcut(shortcut, item); }
  // Nestable. During an update new index entries are appended; the
  // outermost end sorts the indexes once.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return triggerIndex_.IsUpdating(); }

  // ------------------------------------------------------------ look-ups
  // The autotext matcher's look-up: adds index entries (each once; the
  // item is the entry's data, the key the alternative as registered) whose
  // key equals `text` without regard to case and, with `withLonger`, those
  // whose key continues `text` by at least three characters. Nothing for an
  // empty text; `clear` empties the list first.
  void LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list, bool clear,
                      bool withLonger) const;
  // The items whose autotext alternative equals `text` without regard to
  // case; `clear` empties the list first.
  void FindAllByAutotext(std::u16string_view text, std::vector<TQymData*>& list, bool clear) const;
  // The first of them; none for an empty text.
  TQymData* FindByAutotext(std::u16string_view text) const;
  // The items with this hotkey, the list emptied first (an item registered
  // twice comes twice). Nothing for 0.
  void FindByShortcut(TExShortcut shortcut, std::vector<TQymData*>& list) const;
  // Every key of the autotext index that differs (with case) from the one
  // before it, in index order.
  void GetAutotextList(std::vector<std::u16string>& strings) const;

  // ---------------------------------------------------- files and rights
  // False when a file other than `except` already uses this location. Local
  // files compare their full paths without regard to case, server names
  // compare without regard to case, web addresses exactly.
  bool IsSourceFree(const std::u16string& text, TQymLocationKind kind,
                    const TCustomQymFile* except) const;
  bool Configurable() const { return configurable_; }
  bool AnyWritable() const { return anyWritable_; }
  void SetConfigurable(TCustomQymFile* file, bool value);
  void SetAnyWritable(TCustomQymFile* file, bool value);
  bool HasWritableFile() const;
  // The main file or an included file holds edits not saved yet (the
  // automatic lists keep their own entries and are left out).
  bool HasUnsavedEdits() const;
  // `OnLoaded`, then the file counts as unmodified.
  void FileLoaded(TCustomQymFile& file);
  // Makes an included file (kind 2) or an automatic list (kind 7) below
  // `parent`; none for other kinds.
  virtual TItemPtr NewFileItem(TQymItemKind kind, TCustomQymFolder* parent,
                               const std::u16string& description, std::u16string_view owner);

  // ----------------------------------------------------- automatic lists
  // The four lists (kinds of extended_file.h: 0 clipboard history, 1
  // auto-learn, 2 last used, 3 autocorrect); none while switched off.
  TExtendedFile* List(int kind) const;
  TExtendedFile* ClipboardList() const { return lists_[0]; }
  TExtendedFile* AutoLearnList() const { return lists_[1]; }
  TExtendedFile* LastUsedList() const { return lists_[2]; }
  TExtendedFile* AutocorrectList() const { return lists_[3]; }
  bool ListEnabled(int kind) const;
  bool ClipboardListEnabled() const { return listEnabled_[0]; }
  bool AutoLearnListEnabled() const { return listEnabled_[1]; }
  bool LastUsedListEnabled() const { return listEnabled_[2]; }
  bool AutocorrectListEnabled() const { return listEnabled_[3]; }
  // On: the list is made (when missing) with its file in the documents
  // folder, loaded, and reported (`OnListCreated`). Off: the list is
  // deleted (it saves itself first) and its file and backup are removed.
  // A changed switch marks the main file modified.
  void SetListEnabled(int kind, bool value);
  void SetClipboardListEnabled(bool value) { SetListEnabled(0, value); }
  void SetAutoLearnListEnabled(bool value) { SetListEnabled(1, value); }
  void SetLastUsedListEnabled(bool value) { SetListEnabled(2, value); }
  void SetAutocorrectListEnabled(bool value) { SetListEnabled(3, value); }
  // Deleting a list forgets it and reports it (`OnListRemoved`) unless the
  // file is being emptied; lists are deleted whatever the rights.
  bool DeleteChild(TCustomQymData* item) override;

  // The main file's own flush; with the included files (and, with
  // `includeLists`, the automatic lists). Each file is saved on its own:
  // one that cannot be written keeps none of the others from being saved.
  // Those not written are told afterwards, each with the message of its
  // failed save (`EPhraseFilesNotSaved`).
  using TCustomQymFile::Flush;
  void Flush(bool includeLists);
  bool RequestWrite() override;
  void EndModification() override;
  void Revert() override;
  void SetStatistics(int32_t count, double value) override;
  void SetOffline(bool value) override;
  bool SetSource(const std::u16string& fileName, const std::u16string& server,
                 TQymLocationKind kind, const std::u16string& url) override;
  // Empties the main file. The automatic lists go with the other children
  // (saving themselves) and come back, read again from their files: a list
  // exists while its flag is on.
  void Clear() override;
  void IncItemCount(int32_t n) override;
  void DecItemCount(int32_t n) override;

  // ---------------------------------------------- moves between files
  // An item went out of `from` into `to` (another phrase file or list):
  // from now on the two are saved together, as one step, until a save of
  // both succeeds.
  void NoteMoveBetweenFiles(TCustomQymFile& from, TCustomQymFile& to);
  // `file` is saved together with others. Moves whose files are both
  // unmodified again (reverted, loaded) are forgotten first.
  bool SavesTogether(const TCustomQymFile& file);
  // Saves `file` and every file linked to it by moves as one step: the
  // local files first, those that received items before those that gave
  // them. When one fails, or cannot be written after another was, every
  // local file already written gets back the bytes it held on the disk
  // (and its backup), all stay modified and linked, and the failure is
  // raised (`EQymNetError`). When the first cannot be written, nothing is.
  void FlushTogether(TCustomQymFile& file);
  // A file that goes takes its moves with it.
  void ForgetMoves(const TCustomQymFile& file);

  // ---------------------------------------------------------- phrase use
  int32_t PasteCount() const { return pasteCount_; }
  void IncPasteCount(int32_t n) { pasteCount_ += n; }

  // ----------------------------------------------------- floating tool bars
  bool ToolbarsVisible() const { return toolbarsVisible_; }
  const std::vector<TCustomQymFolder*>& Toolbars() const { return toolbars_; }
  void AddToolbar(TCustomQymFolder* folder);
  void RemoveToolbar(TCustomQymFolder* folder);
  // Closes every tool bar (they come back with ShowFloatingToolbars).
  void HideFloatingToolbars();
  // Closes the open submenus of the tool bars.
  void HideFloatingSubmenus();
  // Shows every tool bar that is not shown at its folder's position.
  void ShowFloatingToolbars();
  // The window is the window of one of the tool bars.
  bool IsToolbarMenu(std::uintptr_t window) const;
  // Each tool bar flagged for rebuilding is built again (when an update
  // ends).
  void RebuildToolbars();

  // ------------------------------------------------------------ discovery
  bool NetworkEnabled() const { return networkEnabled_; }
  // Starts or stops discovery. Every included file is then loaded again
  // (server files connect or stop); unsaved edits of local files are saved
  // first.
  void SetNetworkEnabled(bool value);
  int ListenUDPPort() const { return listenUDPPort_; }
  int ServerUDPPort() const { return serverUDPPort_; }
  void SetUDPPorts(int listenPort, int serverPort);
  bool LocationChanged() const { return locationChanged_; }
  void SetLocationChanged(bool value);
  const std::vector<TCustomQymFile*>& ServerSearchList() const { return serverSearchList_; }
  void AddToServerSearch(TCustomQymFile* file);
  void RemoveFromServerSearch(TCustomQymFile* file);
  void StartServerSearch();
  void StopServerSearchIfIdle();
  // Discovery found a server at `address` (called on the user-interface
  // thread; `sender` is the numeric address the answer came from): the
  // first file waiting for one moves to it. An answer without its
  // question's token moves a file only to another port of the host it
  // already uses; a move to another host needs the user's consent
  // (`IMainFileEvents::OnConfirmFoundServer`), and a server the user turned
  // down is not proposed again while the program runs.
  void ServerFound(const std::u16string& address, TAnswerForm form, const std::u16string& sender);
  TManualResetEvent& DiscoveryEvent() { return *discoveryEvent_; }
  // The event as the discovery thread holds it: it stays while the thread
  // runs, also past the main file.
  std::shared_ptr<TManualResetEvent> SharedDiscoveryEvent() const { return discoveryEvent_; }
  bool DiscoveryRunning() const { return discoveryThread_ != nullptr; }

  // ---------------------------------------------------- phrase document
  void ReadXMLTagStart(TPhraseElement& element, TXmlName id, TPhraseDocumentReader& reader) override;
  void ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) override;
  // The file header with the count of phrase insertions ("pp").
  void WriteHeaderXML(std::string& xml, bool cleanExport) override;

 protected:
  // Views, index entries and children go, in the order of the item
  // teardown; runs once.
  void TearDownTree();
  void BeforeDestruction() override;
  bool KeepsViewsUnread() const override { return true; }

 private:
  void RefreshMenuItems(TCustomQymFolder* folder);
  template <class Action>
  void ForEachChildFile(Action action);
  // The main file's node in its tree, then `attach` for every item the
  // user may read, each after its parent, in one update of the tree.
  template <class Attach>
  void AttachTreeNodes(Attach attach);
  void StartDiscovery();
  void StopDiscovery();
  // Makes the list of `kind`, gives it its file and loads it.
  void CreateList(int kind);
  // Before the files close one by one: each group of files linked by moves
  // is saved as one step; a group that cannot be is left as it is on the
  // disk (logged), so that no file of it is saved without the others.
  void SaveMovesBeforeClosing();
  // `file` and the files linked to it through moves, in any number of
  // steps.
  std::vector<TCustomQymFile*> MoveGroupOf(TCustomQymFile& file) const;

  TItemTreeContext context_;
  IMenuEntry* trayRoot_;
  TTriggerIndex triggerIndex_;
  std::vector<TCustomQymFolder*> toolbars_;
  std::vector<TCustomQymFile*> serverSearchList_;
  // Servers found by discovery that the user turned down (`ServerNameOf`).
  std::vector<std::u16string> declinedServers_;
  // The user is being asked about a found server.
  bool askingAboutServer_ = false;
  // Moves between files not yet saved: the file given, the file received.
  std::vector<std::pair<TCustomQymFile*, TCustomQymFile*>> fileMoves_;
  std::unique_ptr<IDiscoveryThread> discoveryThread_;
  TExtendedFile* lists_[4] = {nullptr, nullptr, nullptr, nullptr};
  bool listEnabled_[4] = {true, false, true, false};
  std::shared_ptr<TManualResetEvent> discoveryEvent_ = std::make_shared<TManualResetEvent>();
  int listenUDPPort_ = 1036;
  int serverUDPPort_ = 1037;
  int32_t pasteCount_ = 0;
  bool showShortcutInMenu_ = true;
  bool showAutotextInMenu_ = false;
  bool networkEnabled_ = false;
  bool configurable_ = true;
  bool anyWritable_ = true;
  bool locationChanged_ = false;
  bool toolbarsVisible_ = true;
  bool torndown_ = false;
  bool defersIncludedFiles_ = false;
  std::vector<TCustomQymFile*> deferredFiles_;
};

// One update of the main phrase file, ended however the work inside ends:
// a save or a command that fails never leaves the file updating (the
// editor stores no frame while it is).
class TMainFileUpdate {
 public:
  explicit TMainFileUpdate(TQymMainFile& main) : main_(main) { main_.BeginUpdate(); }
  ~TMainFileUpdate() { main_.EndUpdate(); }
  TMainFileUpdate(const TMainFileUpdate&) = delete;
  TMainFileUpdate& operator=(const TMainFileUpdate&) = delete;

 private:
  TQymMainFile& main_;
};

}  // namespace qym
