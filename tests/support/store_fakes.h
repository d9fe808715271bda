// Recording stand-ins for the views, events and windows the item model
// talks to, and a main file and phrase file for the tests.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "services/process_folders.h"
#include "store/file_link_port.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym::testing {

// ----------------------------------------------------------------- tree

struct FakeNode {
  // Null means the node stands at the top level. Siblings relies on this to choose between a
  // parent's children and the tree's roots_.
  FakeNode* parent = nullptr;
  // Non-owning pointers in display order; the storage of the nodes belongs to
  // RecordingTree::nodes_.
  std::vector<FakeNode*> children;
  TCustomQymData* item = nullptr;
  // Counts the InvalidateNode calls for this node; repaints does the same for RepaintNode, so a
  // test can tell the two requests apart.
  int invalidations = 0;
  int repaints = 0;
};

// An in-memory tree whose handles are simply the addresses of its FakeNode objects. Nodes are
// linked through parent and children, with roots_ as the list of the top level, and a deleted node
// is unlinked but its memory is kept until the tree itself goes.
class RecordingTree : public IDataTree {
 public:
  TTreeNode AddChild(TTreeNode parent, TCustomQymData* item) override {
    FakeNode* node = NewNode(item);
    // The index is the current number of siblings, so the node is appended. A null parent handle
    // stands for the top level and takes the length of roots_ instead.
    Attach(node, Node(parent), Node(parent) ? Node(parent)->children.size() : roots_.size());
    return Handle(node);
  }
  TTreeNode InsertNode(TTreeNode target, TAttachMode mode, TCustomQymData* item) override {
    FakeNode* node = NewNode(item);
    // Mode and target are settled in Place, which MoveTo uses too, so new and moved nodes follow
    // the same placement rules.
    Place(node, Node(target), mode);
    return Handle(node);
  }
  void MoveTo(TTreeNode source, TTreeNode target, TAttachMode mode) override {
    ++moves;
    FakeNode* node = Node(source);
    // The node must leave its old list before Place looks up the target, because the removal can
    // shift the target's index. With siblings A, B, C, moving A before C first leaves B, C; C is
    // then found at index 1 and the result is B, A, C.
    Detach(node);
    Place(node, Node(target), mode);
  }
  void SetNodeData(TTreeNode node, TCustomQymData* item) override { Node(node)->item = item; }
  void DeleteNode(TTreeNode handle) override {
    FakeNode* node = Node(handle);
    // Read before the node goes: a depth of 0 means that no BeginUpdate is waiting for its
    // EndUpdate. Nested updates count as open until the outermost one ends.
    if (updateDepth == 0) ++deletesOutsideUpdate;
    // Detach takes the node out of its sibling list and Drop then counts it and its descendants as
    // gone. Drop doesn't touch the parent's list, so without Detach the deleted node would still
    // show up in ChildTexts.
    Detach(node);
    Drop(node);
  }
  void InvalidateNode(TTreeNode node) override { ++Node(node)->invalidations; }
  void RepaintNode(TTreeNode node) override { ++Node(node)->repaints; }
  void BeginUpdate() override { ++updateDepth; }
  void EndUpdate() override { --updateDepth; }

  // Node and Handle are inverse casts with no lookup, so a handle must come from this tree. A null
  // handle turns into a null node, which AddChild and ChildTexts take as the top level.
  static FakeNode* Node(TTreeNode handle) { return reinterpret_cast<FakeNode*>(handle); }
  static TTreeNode Handle(FakeNode* node) { return reinterpret_cast<TTreeNode>(node); }

  // The descriptions of the items under a node (none: the top level).
  std::vector<std::string> ChildTexts(TTreeNode parent) const {
    std::vector<std::string> texts;
    // Only the direct children are listed, in display order. A node whose item is null yields "<no
    // data>" instead of being skipped, so positions in the result match positions in the tree.
    for (FakeNode* c : Node(parent) ? Node(parent)->children : roots_)
      texts.push_back(c->item ? WideStringToUTF8(c->item->Description()) : "<no data>");
    return texts;
  }
  // Nodes created and not yet dropped, descendants included. It is a separate count because nodes_
  // keeps the deleted nodes as well.
  size_t LiveNodes() const { return live_; }

  // BeginUpdate adds one and EndUpdate takes one off, so a test can check for 0 to see that the
  // calls were balanced.
  int updateDepth = 0;
  int moves = 0;
  // Nodes deleted while no update was open.
  int deletesOutsideUpdate = 0;

 private:
  // Creates the node without linking it; the caller must follow with Attach or Place, or the node
  // counts as live but appears in no list.
  FakeNode* NewNode(TCustomQymData* item) {
    nodes_.push_back(std::make_unique<FakeNode>());
    nodes_.back()->item = item;
    ++live_;
    return nodes_.back().get();
  }
  // Returns the list itself, not a copy, since Attach and Detach change it in place.
  std::vector<FakeNode*>& Siblings(FakeNode* parent) { return parent ? parent->children : roots_; }
  void Attach(FakeNode* node, FakeNode* parent, size_t index) {
    node->parent = parent;
    auto& list = Siblings(parent);
    // The index is capped at the length of the list, so a larger one appends instead of running
    // past the end.
    list.insert(list.begin() + long(std::min(index, list.size())), node);
  }
  void Place(FakeNode* node, FakeNode* target, TAttachMode mode) {
    // For LastChild the target is the new parent and may be null for the top level. In the other
    // modes the target is a sibling and must not be null, as its parent is read.
    if (mode == TAttachMode::LastChild) {
      Attach(node, target, target ? target->children.size() : roots_.size());
    } else {
      auto& list = Siblings(target->parent);
      // The index of the target itself is used, so the node lands directly before it: in A, B, C
      // with target B, the new node X gives A, X, B, C.
      Attach(node, target->parent, size_t(std::find(list.begin(), list.end(), target) - list.begin()));
    }
  }
  void Detach(FakeNode* node) {
    auto& list = Siblings(node->parent);
    // The node must be in the list its parent pointer leads to, because the result of the search
    // goes to erase unchecked. The pointer is therefore cleared only after the removal.
    list.erase(std::find(list.begin(), list.end(), node));
    node->parent = nullptr;
  }
  void Drop(FakeNode* node) {
    // Goes through the whole subtree, so deleting a folder node with two childless children lowers
    // live_ by 3. The children need no Detach, as their parent's list is cleared right after.
    for (FakeNode* c : node->children) Drop(c);
    node->children.clear();
    --live_;
  }

  // Owns the nodes through unique_ptr so that their addresses, which serve as handles, stay the
  // same when the vector grows. Entries are not removed on deletion, so a test can still read the
  // counters of a deleted node.
  std::vector<std::unique_ptr<FakeNode>> nodes_;
  std::vector<FakeNode*> roots_;
  size_t live_ = 0;
};

// ----------------------------------------------------------------- menu

class RecordingEntry : public IMenuEntry {
 public:
  // The role is only stored, for tests to read; it changes nothing in how the entry behaves.
  explicit RecordingEntry(TMenuEntryRole role = TMenuEntryRole::Plain) : role(role) {}

  // The column indexes captions directly and must be 0, 1 or 2.
  void SetCaption(int column, const std::u16string& text) override { captions[size_t(column)] = text; }
  void SetHint(const std::u16string& text) override { hint = text; }
  void SetVisible(bool value) override { visible = value; }
  bool Visible() const override { return visible; }
  void SetData(TCustomQymData* item) override { data = item; }
  TCustomQymData* Data() const override { return data; }
  IMenuEntry* ParentEntry() const override { return parent; }
  int Count() const override { return int(children.size()); }
  IMenuEntry* Entry(int index) const override { return children[size_t(index)].get(); }
  // Compares addresses among the direct children only; an entry deeper in a submenu gives -1, like
  // one from another menu.
  int IndexOf(const IMenuEntry* entry) const override {
    for (size_t i = 0; i < children.size(); ++i)
      if (children[i].get() == entry) return int(i);
    return -1;
  }
  IMenuEntry* InsertNew(int index, TMenuEntryRole r) override {
    // Goes through InsertEntry so that the new entry gets its parent set in the same way. The
    // returned pointer is non-owning; the entry belongs to this menu.
    InsertEntry(index, std::make_unique<RecordingEntry>(r));
    return children[size_t(index)].get();
  }
  void InsertEntry(int index, std::unique_ptr<IMenuEntry> entry) override {
    // Ownership passes from the interface pointer to the concrete type. The cast is unchecked, so
    // the entry has to be a RecordingEntry, which is what InsertNew and FakeMenuFactory create.
    auto* e = static_cast<RecordingEntry*>(entry.release());
    e->parent = this;
    // The index must lie between 0 and Count(), where Count() appends.
    children.insert(children.begin() + index, std::unique_ptr<RecordingEntry>(e));
  }
  void DeleteEntry(IMenuEntry* entry) override {
    // Destroys the entry together with its submenu, so pointers to them end here. The entry must
    // be a direct child, since the -1 that IndexOf gives for others is no position to erase.
    children.erase(children.begin() + IndexOf(entry));
  }

  RecordingEntry* Child(int i) const { return children[size_t(i)].get(); }
  // Column-0 captions of the submenu; hidden entries in brackets.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& c : children) {
      const std::string t = WideStringToUTF8(c->captions[0]);
      texts.push_back(c->visible ? t : "(" + t + ")");
    }
    return texts;
  }

  TMenuEntryRole role;
  std::u16string captions[3];
  std::u16string hint;
  bool visible = true;
  TCustomQymData* data = nullptr;
  // Non-owning link back to the menu that holds this entry in children; null for a root and for an
  // entry not yet inserted.
  RecordingEntry* parent = nullptr;
  std::vector<std::unique_ptr<RecordingEntry>> children;
};

// A floating tool bar without a window: what it was asked to show, where.
class RecordingToolbar : public IToolbarMenu {
 public:
  RecordingToolbar(IToolbarEvents& events, std::u16string caption, std::vector<RecordingToolbar*>& live)
      : events(events), caption(std::move(caption)), live_(live) {
    // Enters the tool bar in the factory's list, and the destructor takes it out again. This lets
    // a test see which tool bars exist although their owner is elsewhere; the list must outlive
    // the tool bar.
    live_.push_back(this);
  }
  ~RecordingToolbar() override { live_.erase(std::find(live_.begin(), live_.end(), this)); }

  IMenuEntry& RootEntry() override { return root; }
  void PopupAt(int x, int y, int mode) override {
    pops.push_back({x, y, mode});
    // The window counts as open from the first popup on; Close clears only shown and leaves
    // windowOpen as it is.
    windowOpen = shown = true;
    left = x;
    top = y;
  }
  bool WindowOpen() const override { return windowOpen; }
  int Left() const override { return left; }
  int Top() const override { return top; }
  bool Collapsed() const override { return collapsed; }
  void SetCollapsed(bool value) override { collapsed = value; }
  bool Shown() const override { return shown; }
  void Close(int reason) override {
    // Reason 0 reports the closing but leaves the tool bar shown; any other reason hides it. The
    // flag is set before the event because the handler may destroy the object, after which no
    // member can be touched.
    if (reason != 0) shown = false;
    events.ToolbarClosed(reason);  // may free this tool bar
  }
  // The object's own address serves as window handle, which makes it unique among the existing
  // tool bars; before the first popup it is 0.
  std::uintptr_t Window() const override { return windowOpen ? std::uintptr_t(this) : 0; }

  // The user drags the window to a new place.
  void MoveTo(int x, int y) {
    // The position is stored before the event goes out, so a handler that asks Left() and Top()
    // gets the new place.
    left = x;
    top = y;
    events.ToolbarMoved();
  }

  struct Pop {
    int x, y, mode;
  };
  IToolbarEvents& events;
  std::u16string caption;
  RecordingEntry root;
  std::vector<Pop> pops;
  int left = 0, top = 0;
  bool windowOpen = false, shown = false, collapsed = false;

 private:
  std::vector<RecordingToolbar*>& live_;
};

// Produces the recording entries and tool bars for the model. Tool bars are owned by the caller,
// while the factory keeps plain pointers to those still alive.
class FakeMenuFactory : public IMenuEntryFactory {
 public:
  std::unique_ptr<IMenuEntry> NewEntry(TMenuEntryRole role) override {
    return std::make_unique<RecordingEntry>(role);
  }
  std::unique_ptr<IToolbarMenu> NewToolbar(IToolbarEvents& events, const std::u16string& caption) override {
    return std::make_unique<RecordingToolbar>(events, caption, toolbars);
  }
  // Plays a single desktop with its origin at 0, 0; the right and bottom limits are outside. So
  // 1279, 1023 is on it, while 1280, 0 and -1, 0 are not.
  bool PointOnDesktop(int x, int y) override { return x >= 0 && y >= 0 && x < 1280 && y < 1024; }

  // The tool bars that exist, oldest first.
  std::vector<RecordingToolbar*> toolbars;
};

// --------------------------------------------------------------- events

// Records every event of the main file as one line: its name, then the
// description of the item or file and the further arguments.
class RecordingEvents : public IMainFileEvents {
 public:
  // Most handlers pass their item to Add, which gives a line such as "click:Greeting" for an item
  // described as Greeting. The menu entry is not recorded.
  void OnPopupItemClick(IMenuEntry&, TCustomQymData& item) override { Add("click", item); }
  void OnShowItem(IMenuEntry&, TCustomQymData& item) override { Add("show", item); }
  void OnNewPhraseFromClipboard(IMenuEntry&, TCustomQymFolder& folder) override {
    Add("newphrase", folder);
  }
  void OnConnected(TCustomQymFile& file) override { Add("connected", file); }
  void OnDisconnected(TCustomQymFile& file) override { Add("disconnected", file); }
  void OnRightsChanged(bool anyWritable, bool configurable) override {
    // Two digits, the first for anyWritable and the second for configurable: "rights:10" means
    // something is writable but not configurable.
    lines.push_back(std::string("rights:") + (anyWritable ? "1" : "0") + (configurable ? "1" : "0"));
  }
  void OnNetworkError(TCustomQymFile& file, int code) override { Add("neterror", file, code); }
  void OnServerMessage(TCustomQymFile& file, int code) override { Add("servermessage", file, code); }
  // The bool picks the Add overload with a number, so the line ends in 1 for accepted and 0 for
  // refused, as in "registered:Team:1".
  void OnRegistered(TCustomQymFile& file, bool accepted) override { Add("registered", file, accepted); }
  void OnDownloadStart(TCustomQymFile& file) override { Add("downloadstart", file); }
  void OnDownloadEnd(TCustomQymFile& file) override { Add("downloadend", file); }
  void OnFileStateChanged(TCustomQymFile& file) override { Add("filestate", file); }
  void OnLockChanged(TCustomQymFile& file, bool locked) override { Add("lock", file, locked); }
  void OnDoStatsChanged(TCustomQymFile& file, bool enabled) override { Add("dostats", file, enabled); }
  void OnItemChanged(TCustomQymData& item) override { Add("changed", item); }
  void OnLoadStart(TCustomQymFile& file) override { Add("loadstart", file); }
  void OnLoaded(TCustomQymFile& file) override { Add("loaded", file); }
  void OnSaveStart(TCustomQymFile& file) override { Add("savestart", file); }
  void OnSaveEnd(TCustomQymFile& file) override { Add("saveend", file); }
  void OnUploadFailed(TCustomQymFile&, const std::u16string& text) override {
    lines.push_back("uploadfailed:" + WideStringToUTF8(text));
  }
  bool OnServerCopyChanged(TCustomQymFile& file) override {
    Add("servercopychanged", file);
    // The line is written whatever the answer is; a test sets keepEditsAsCopy beforehand to choose
    // the branch the model takes.
    return keepEditsAsCopy;
  }
  void OnEditsKeptAsCopy(TCustomQymFile&, const std::u16string& path) override {
    lines.push_back("keptascopy:" + WideStringToUTF8(path));
  }
  // The answer to OnServerCopyChanged.
  bool keepEditsAsCopy = true;
  void OnServerFound(const std::u16string& address) override {
    lines.push_back("serverfound:" + WideStringToUTF8(address));
  }
  // Answers with `confirmFoundServers`; the line names the file, the server
  // it uses, the one found and the sender.
  bool OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found, const std::u16string& sender) override {
    // For a file Team on server old, with new reported by bob, the line reads
    // "confirmserver:Team:old>new from bob".
    lines.push_back("confirmserver:" + WideStringToUTF8(file.Description()) + ":" + WideStringToUTF8(file.Server()) +
                    ">" + WideStringToUTF8(found) + " from " + WideStringToUTF8(sender));
    return confirmFoundServers;
  }
  void OnLog(const std::u16string& text, int code) override {
    // The code is left out of the line, so tests compare the text alone.
    lines.push_back("log:" + WideStringToUTF8(text));
  }
  void OnItemRemoved(TCustomQymData& item) override { Add("removed", item); }
  void OnClearStart(TCustomQymFile& file) override { Add("clearstart", file); }
  void OnClearEnd(TCustomQymFile& file) override { Add("clearend", file); }
  void OnNetworkModeChanged(TCustomQymFile& file, bool isServer) override { Add("netmode", file, isServer); }
  void OnListRemoved(int kind) override { lines.push_back("listremoved:" + std::to_string(kind)); }
  // Here the description comes first and the kind last, unlike OnListRemoved, which has no list to
  // describe and writes the kind alone.
  void OnListCreated(int kind, TCustomQymFile& list) override { Add("listcreated", list, kind); }
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string&) override {
    // The password argument is left untouched, so the request goes unanswered as far as this
    // recorder is concerned; only the retry flag is noted.
    Add("passwordrequest", file, retry);
  }
  void OnPasswordMissing(TCustomQymFile& file, int value) override { Add("passwordmissing", file, value); }
  void OnCountChanged(TCustomQymFile& file) override { Add("count", file); }
  void OnToolbarDragStart(TToolbarDragStart&) override { lines.push_back("toolbardrag"); }
  void OnToolbarDrop(TToolbarDrop&) override { lines.push_back("toolbardrop"); }

  // Needs the whole line to match, arguments included; CountOf and Only go by prefix instead.
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  size_t CountOf(const std::string& prefix) const {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      // Searching backwards from position 0 can match only at the start, so this is a test for a
      // prefix. A short prefix catches several events: "load" counts both "loadstart" and "loaded"
      // lines.
      return l.rfind(prefix, 0) == 0;
    }));
  }
  // The lines that begin with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      for (const char* p : prefixes)
        if (l.rfind(p, 0) == 0) {
          out.push_back(l);
          // Stops at the first matching prefix, so a line that fits two of them is listed once.
          break;
        }
    return out;
  }

  std::vector<std::string> lines;
  bool confirmFoundServers = false;

 private:
  void Add(const char* what, TCustomQymData& item) {
    // The description is turned into text at the moment of the event, so the line stays valid when
    // the item is later renamed or freed.
    lines.push_back(std::string(what) + ":" + WideStringToUTF8(item.Description()));
  }
  void Add(const char* what, TCustomQymData& item, int value) {
    lines.push_back(std::string(what) + ":" + WideStringToUTF8(item.Description()) + ":" +
                    std::to_string(value));
  }
};

class RecordingHotkeyWindow : public IHotkeyWindow {
 public:
  // Like the system: an id already registered for the window is refused.
  bool RegisterHotKey(int id, unsigned, unsigned) override {
    // The duplicate test goes by id alone; the modifiers and the key are ignored, so two ids with
    // the same key combination are both accepted.
    if (std::find(registered.begin(), registered.end(), id) != registered.end()) return false;
    registered.push_back(id);
    return true;
  }
  bool UnregisterHotKey(int id) override {
    // The id must be registered at this point, because the search result is erased without a
    // check.
    registered.erase(std::find(registered.begin(), registered.end(), id));
    return true;
  }
  std::vector<int> registered;
};

// ---------------------------------------------------------------- files

class TestFile : public TCustomQymFile {
 public:
  TestFile(TQymItemKind kind, TQymMainFile* mainFile, TCustomQymFolder* parent,
           const std::u16string& description, std::u16string_view owner)
      : TCustomQymFile(kind, mainFile, parent, description, TSharedText(owner)) {}

  // Answers from a plain field, so a test can switch a file between read-only and writable at any
  // moment.
  bool IsReadOnly() const override { return readOnly; }
  IPhraseArchive* Archive() const override { return archive; }
  void SetLoading(bool value) { SetLoadingState(value); }

  bool readOnly = false;
  // Non-owning and null by default; a test that sets an archive has to keep it alive while the
  // file may use it.
  IPhraseArchive* archive = nullptr;
};

class TestMainFile : public TQymMainFile {
 public:
  TestMainFile(IDataTree* tree, IMenuEntry* trayRoot, IMenuEntryFactory* factory,
               IHotkeyWindow* hotkeys, const TUserIdentity& identity)
      : TQymMainFile(tree, trayRoot, factory, hotkeys, identity) {}

  bool IsReadOnly() const override { return readOnly; }
  IPhraseArchive* Archive() const override { return archive; }
  void SetLoading(bool value) { SetLoadingState(value); }

  TItemPtr NewFileItem(TQymItemKind kind, TCustomQymFolder* parent,
                       const std::u16string& description, std::u16string_view owner) override {
    // Makes the files created by the model TestFile objects too, so their readOnly and archive
    // fields can be set by tests. Ownership then moves into the TItemPtr.
    auto file = std::make_unique<TestFile>(kind, this, parent, description, owner);
    return TItemPtr(file.release());
  }

  bool readOnly = false;
  IPhraseArchive* archive = nullptr;
};

// ------------------------------------------------------------ fixture base

// A main file with a recording tree, tray menu, events and hotkey window,
// the language texts as "Text n", and helpers to build the tree.
class StoreWorld {
 public:
  explicit StoreWorld(TUserIdentity identity = {u"alice", u"SALES", u"staff"}) {
    // These settings are shared by the whole process, so they are reset before the main file is
    // built as well as in the destructor. Otherwise one test could see what another left behind.
    ResetStoreSettings();
    ProgramTempDir().clear();
    TQymPermissions::SetSuperUser(u"");
    // Installed before the main file is created, so texts are available during its construction.
    // Text number 12 comes out as "Text 12", which tests can compare without language files.
    StoreEnvironment().GetString = [](int n) {
      return u"Text " + UTF8ToWideString(std::to_string(n));
    };
    main = std::make_unique<TestMainFile>(&tree, &tray, &factory, &hotkeys, identity);
    // Attached only after construction, so the recorded lines start with what happens from here
    // on.
    main->SetEvents(&events);
  }
  ~StoreWorld() {
    // The main file goes first, while the settings and the recorders it was given pointers to
    // still exist; only then is the shared state reset.
    main.reset();
    ResetStoreSettings();
    ProgramTempDir().clear();
  }

  TQymFolder* Folder(TCustomQymFolder* parent, const char16_t* name) {
    // The cast is unchecked and relies on ikFolder producing a TQymFolder.
    return static_cast<TQymFolder*>(parent->InsertNew(parent->LastChild(), ikFolder, name, u""));
  }
  TQymPhrase* Phrase(TCustomQymFolder* parent, const char16_t* name,
                     const char16_t* autotext = u"") {
    auto* p = static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u""));
    // A refused insertion gives null, which is passed on to the caller. With an empty autotext
    // SetAutotext isn't called at all, so the phrase stays as InsertNew made it.
    if (p && *autotext) p->SetAutotext(autotext);
    return p;
  }
  // The items registered under an autotext, in any order.
  std::vector<void*> ItemsFor(const char16_t* autotext) {
    std::vector<void*> data;
    main->TriggerIndex().AutotextIndex().CollectData(autotext, data);
    return data;
  }
  // The same lookup for shortcuts, which have an index of their own beside the one for autotexts.
  std::vector<void*> ItemsFor(TExShortcut shortcut) {
    std::vector<void*> data;
    main->TriggerIndex().ShortcutIndex().CollectData(shortcut, data);
    return data;
  }

  RecordingTree tree;
  RecordingEntry tray{TMenuEntryRole::Plain};
  FakeMenuFactory factory;
  RecordingHotkeyWindow hotkeys;
  RecordingEvents events;
  // Declared last, after the tree, tray, factory, hotkeys and events it points to, so that it is
  // built after them and destroyed before them.
  std::unique_ptr<TestMainFile> main;
};

// A server connection that only has its server's name: the test plays
// what the connection's thread would report.
class NamedConnection : public IServerConnection {
 public:
  explicit NamedConnection(std::u16string name) : name_(std::move(name)) {}
  const std::u16string& ServerName() const override { return name_; }
  // Does nothing, as there is no thread to wake; queued commands stay where they are until the
  // test deals with them.
  void CommandsQueued() override {}
  void Stop() override {}

 private:
  std::u16string name_;
};

}  // namespace qym::testing
