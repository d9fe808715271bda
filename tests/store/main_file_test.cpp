// The main phrase file: its look-ups, its included files and the rights
// and discovery it keeps over all files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "services/base64.h"
#include "store/file_link_port.h"
#include "phrase_file_world.h"

namespace qym::testing {
namespace {

std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

std::vector<std::string> Keys(const std::vector<const TStringData*>& entries) {
  std::vector<std::string> keys;
  for (const TStringData* e : entries) keys.push_back(WideStringToUTF8(e->Key));
  std::sort(keys.begin(), keys.end());
  return keys;
}

// ------------------------------------------------------------- look-ups

TEST(MainFileLookup, RepeatedAlternativesOfOneAutotextGiveOneEntry) {
  PhraseFileWorld w;
  TQymPhrase* p = w.Phrase(w.main.get(), u"p", u"ab|AB|ab|");
  std::vector<const TStringData*> list;
  w.main->LookupAutotext(u"Ab", list, true, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Key, u"ab");
  EXPECT_EQ(list[0]->Data, p);
  p->SetAutotext(u"");
  w.main->LookupAutotext(u"ab", list, true, true);
  EXPECT_TRUE(list.empty());
}

TEST(MainFileLookup, LongerKeysNeedThreeMoreCharacters) {
  PhraseFileWorld w;
  for (const char16_t* autotext : {u"sig", u"SIG", u"signature", u"sign", u"sigs", u"si", u"zsig"})
    w.Phrase(w.main.get(), autotext, autotext);
  std::vector<const TStringData*> list;
  w.main->LookupAutotext(u"sig", list, true, true);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"SIG", "sig", "signature"}));
  w.main->LookupAutotext(u"sig", list, true, false);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"SIG", "sig"}));
  // An entry already in the list is not added again; without `clear` the
  // list keeps what it had.
  w.main->LookupAutotext(u"SIG", list, false, true);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"SIG", "sig", "signature"}));
  w.main->LookupAutotext(u"", list, true, true);
  EXPECT_EQ(list.size(), 3u);  // an empty text changes nothing
}

TEST(MainFileLookup, ItemsByAutotextAndByHotkey) {
  PhraseFileWorld w;
  TQymPhrase* p = w.Phrase(w.main.get(), u"p", u"hello");
  TQymPhrase* q = w.Phrase(w.main.get(), u"q", u"x|Hello");
  p->SetShortcut(0x441);
  q->SetShortcut(0x441);
  std::vector<TQymData*> items;
  w.main->FindAllByAutotext(u"HELLO", items, true);
  EXPECT_EQ(items.size(), 2u);
  EXPECT_TRUE(w.main->FindByAutotext(u"hello") == p || w.main->FindByAutotext(u"hello") == q);
  EXPECT_EQ(w.main->FindByAutotext(u""), nullptr);
  w.main->FindByShortcut(0x441, items);
  std::sort(items.begin(), items.end());
  std::vector<TQymData*> both{p, q};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(items, both);
  // The hotkey stays registered until its last item goes.
  p->SetShortcut(0);
  EXPECT_EQ(w.hotkeys.registered, std::vector<int>{0x441});
  q->SetShortcut(0);
  EXPECT_TRUE(w.hotkeys.registered.empty());
  w.main->FindByShortcut(0x441, items);
  EXPECT_TRUE(items.empty());
  std::vector<std::u16string> keys;
  w.main->GetAutotextList(keys);
  std::sort(keys.begin(), keys.end());  // equal keys stand in either order
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Hello", u"hello", u"x"}));
}

TEST(MainFileLookup, ItemsOfALoadBecomeFindableWhenItsUpdateEnds) {
  PhraseFileWorld w;
  TQymData* seenDuringLoad = reinterpret_cast<TQymData*>(1);
  w.events.lines.clear();
  struct Probe : RecordingEvents {
    TQymMainFile* main = nullptr;
    TQymData** seen = nullptr;
    void OnLoaded(TCustomQymFile& file) override {
      // The load's update has ended before the file reports itself loaded.
      if (&file == main) *seen = main->FindByAutotext(u"late");
    }
  } probe;
  probe.main = w.main.get();
  probe.seen = &seenDuringLoad;
  w.main->SetEvents(&probe);
  w.OpenMain(w.Path(u"a.qyb"),
             Document("7.0.6", "<phrase><autotext>" + B64(u"late") + "</autotext>\r\n<description>" +
                                   B64(u"L") + "</description>\r\n</phrase>\r\n"));
  ASSERT_NE(seenDuringLoad, nullptr);
  EXPECT_EQ(seenDuringLoad->Description(), u"L");
  EXPECT_FALSE(w.main->IsUpdating());
  w.main->SetEvents(&w.events);
}

TEST(MainFileLookup, ReloadingAnIncludedFileTakesOnlyItsOwnEntries) {
  PhraseFileWorld w;
  const std::u16string inc = w.Path(u"inc.qyb");
  w.WriteBytes(inc, Document("7.0.6", "<phrase><shortcut>1089</shortcut>\r\n<autotext>" + B64(u"in|also") +
                                          "</autotext>\r\n<description>" + B64(u"I") +
                                          "</description>\r\n</phrase>\r\n<phrase><shortcut>1090</shortcut>\r\n"
                                          "<description>" + B64(u"J") + "</description>\r\n</phrase>\r\n"));
  w.OpenMain(w.Path(u"main.qyb"), Document("7.0.6", "<phrase><shortcut>1089</shortcut>\r\n<autotext>" +
                                                         B64(u"out") + "</autotext>\r\n<description>" + B64(u"O") +
                                                         "</description>\r\n</phrase>\r\n<file><location>" +
                                                         B64(inc) + "</location>\r\n</file>\r\n"));
  TCustomQymFile* file = w.main->LastChild()->AsFile();
  ASSERT_EQ(w.main->TriggerIndex().AutotextIndex().Count(), 3);
  std::sort(w.hotkeys.registered.begin(), w.hotkeys.registered.end());
  EXPECT_EQ(w.hotkeys.registered, (std::vector<int>{1089, 1090}));
  file->Clear();
  EXPECT_EQ(w.main->TriggerIndex().AutotextIndex().Count(), 1);
  EXPECT_EQ(w.main->FindByAutotext(u"out")->Description(), u"O");
  EXPECT_EQ(w.main->FindByAutotext(u"in"), nullptr);
  // 1089 is still the main file's phrase's; 1090 had only the included one.
  EXPECT_EQ(w.hotkeys.registered, std::vector<int>{1089});
  file->Reload();
  EXPECT_EQ(w.main->FindByAutotext(u"also")->Description(), u"I");
  w.main.reset();
  EXPECT_TRUE(w.hotkeys.registered.empty());
}

// ----------------------------------------------------- included files

TEST(MainFileSources, OneLocationCannotBeOpenedTwice) {
  PhraseFileWorld w;
  const std::u16string mainPath = w.Path(u"Phrases.qyb");
  w.OpenMain(mainPath, "");
  auto* server = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"S", u""));
  server->SetLocationKind(lkServer);
  ASSERT_TRUE(server->SetSource(u"", u"Srv.Example", lkServer, u""));
  auto* other = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"O", u""));

  const struct {
    std::u16string text;
    TQymLocationKind kind;
    const TCustomQymFile* except;
    bool free;
  } rows[] = {
      {mainPath, lkLocal, other, false},
      {w.dir.Path() + u"PHRASES.QYB", lkLocal, other, false},        // letter case
      {w.dir.Path() + u"sub\\..\\phrases.qyb", lkLocal, other, false},  // another form of the path
      {mainPath, lkLocal, w.main.get(), true},                        // asking for its own place
      {w.dir.Path() + u"other.qyb", lkLocal, other, true},
      {u"srv.example", lkServer, other, false},
      {u"srv.example", lkServer, server, true},
      {u"srv.example", lkWeb, other, true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(w.main->IsSourceFree(r.text, r.kind, r.except), r.free) << WideStringToUTF8(r.text);
  EXPECT_FALSE(other->SetSource(w.dir.Path() + u"PHRASES.qyb", u"", lkLocal, u""));
  EXPECT_TRUE(other->FileName().empty());
}

TEST(MainFileSources, AnIncludedFileNamingTheMainFileIsNotLoadedTwice) {
  PhraseFileWorld w;
  const std::u16string mainPath = w.Path(u"main.qyb");
  w.OpenMain(mainPath, Document("7.0.6", "<phrase><description>" + B64(u"P") +
                                             "</description>\r\n</phrase>\r\n<file><location>" +
                                             B64(w.dir.Path() + u"MAIN.qyb") + "</location>\r\n</file>\r\n"));
  ASSERT_EQ(w.main->ChildCount(), 2);
  const TCustomQymFile* included = w.main->LastChild()->AsFile();
  EXPECT_EQ(included->ChildCount(), 0);
  EXPECT_TRUE(included->IsReadOnly());
  EXPECT_TRUE(included->LoadFailed());
  EXPECT_EQ(included->Description(), u"Text 335");
  EXPECT_TRUE(w.events.Has("log:Included file is already open: " + WideStringToUTF8(w.dir.Path()) + "MAIN.qyb"));
  // Its entry is kept.
  w.main->SetModified(true);
  w.main->Flush();
  EXPECT_NE(w.ReadBytes(mainPath).find("<file><location>"), std::string::npos);
}

TEST(MainFileSources, IncludedFilesLoadFromTheirEntriesAndUnreadableOnesAreMarked) {
  PhraseFileWorld w;
  const std::u16string good = w.Path(u"good.qyb");
  w.WriteBytes(good, Document("7.0.6", "<description>" + B64(u"Good") + "</description>\r\n<phrase><autotext>" +
                                           B64(u"inc") + "</autotext>\r\n<description>" + B64(u"I") +
                                           "</description>\r\n</phrase>\r\n"));
  w.OpenMain(w.Path(u"main.qyb"),
             Document("7.0.6", "<file><location>" + B64(good) + "</location>\r\n</file>\r\n<file><location>" +
                                   B64(w.Path(u"missing.qyb")) + "</location>\r\n</file>\r\n"));
  const TCustomQymFile* first = w.main->FirstChild()->AsFile();
  const TCustomQymFile* second = first->Next()->AsFile();
  EXPECT_EQ(first->Description(), u"Good");
  EXPECT_FALSE(first->IsReadOnly());
  EXPECT_EQ(w.main->FindByAutotext(u"inc")->Description(), u"I");
  // A missing file reads as empty: it has no description of its own.
  EXPECT_EQ(second->Description(), u"Text 335");
  EXPECT_TRUE(second->LoadFailed());
  EXPECT_EQ(w.events.Only({"loadstart", "loaded"}),
            (std::vector<std::string>{"loadstart:Text 1000", "loadstart:", "loaded:Good", "loadstart:",
                                      "loaded:Text 335", "loaded:Text 1000"}));
}

TEST(MainFileSources, SwitchingTheNetworkSavesUnsavedEditsBeforeFilesReload) {
  PhraseFileWorld w;
  const std::u16string inc = w.Path(u"inc.qyb");
  w.WriteBytes(inc, Document("7.0.6", "<description>" + B64(u"Inc") + "</description>\r\n"));
  w.OpenMain(w.Path(u"main.qyb"), Document("7.0.6", "<file><location>" + B64(inc) + "</location>\r\n</file>\r\n"));
  TCustomQymFile* file = w.main->FirstChild()->AsFile();
  w.Phrase(file, u"typed just now");
  ASSERT_TRUE(file->Modified());
  for (bool on : {true, false}) {
    w.main->SetNetworkEnabled(on);
    file = w.main->FirstChild()->AsFile();
    ASSERT_EQ(file->ChildCount(), 1);
    EXPECT_EQ(file->FirstChild()->Description(), u"typed just now");
    EXPECT_FALSE(file->Modified());
  }
}

// ------------------------------------------------------- rights, events

TEST(MainFileRights, AnyWritableFollowsTheFilesAndIsReported) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"m.qyb"), "");
  auto* inc = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"I", u""));
  w.events.lines.clear();
  w.main->SetReadOnly(true);
  EXPECT_TRUE(w.main->AnyWritable());  // the included file may be written
  EXPECT_TRUE(w.main->HasWritableFile());
  inc->SetReadOnly(true);
  EXPECT_FALSE(w.main->AnyWritable());
  EXPECT_FALSE(w.main->HasWritableFile());
  EXPECT_EQ(w.events.Only({"rights"}), (std::vector<std::string>{"rights:11", "rights:01"}));
  inc->SetLocationKind(lkServer);
  EXPECT_FALSE(w.main->Configurable());
  EXPECT_TRUE(w.events.Has("netmode:I:1"));
  EXPECT_EQ(w.main->ServerSearchList(), (std::vector<TCustomQymFile*>{inc}));
  EXPECT_TRUE(w.main->DiscoveryEvent().IsSet());
}

TEST(MainFileEvents, CountChangesAreReportedOutsideLoads) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"m.qyb"), Document("7.0.6", "<phrase><description>" + B64(u"A") +
                                                     "</description>\r\n</phrase>\r\n"));
  EXPECT_EQ(w.events.CountOf("count:"), 0u);
  TQymPhrase* p = w.Phrase(w.main.get(), u"B");
  EXPECT_EQ(w.events.CountOf("count:"), 1u);
  p->Delete();
  EXPECT_EQ(w.events.CountOf("count:"), 2u);
}

// ---------------------------------------------------------------- views

// What a recording tree shows under `node`: each item's description, its
// children in brackets.
std::string Shown(const FakeNode* node) {
  std::string text = WideStringToUTF8(node->item->Description());
  if (node->children.empty()) return text;
  text += "[";
  for (size_t i = 0; i < node->children.size(); ++i) text += (i ? "," : "") + Shown(node->children[i]);
  return text + "]";
}

// A main file read without views (as on the loading thread) gets them all
// at once: every item the user may read gets its node in its place, in
// folders nested deep, empty, or ending several levels at once, and an
// item the user may not read gets none, nor does anything inside it.
TEST(MainFileViews, AttachedViewsShowEveryItemTheUserMayReadInItsPlace) {
  PhraseFileWorld w;
  RecordingTree tree;
  RecordingEntry tray{TMenuEntryRole::Plain};
  FakeMenuFactory factory;
  RecordingHotkeyWindow hotkeys;
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"SALES", u"staff"});
  auto folder = [](TCustomQymFolder* parent, const char16_t* name, const char16_t* owner = u"") {
    return parent->AddNew(ikFolder, name, owner, false)->AsFolder();
  };
  auto phrase = [](TCustomQymFolder* parent, const char16_t* name) {
    return parent->AddNew(ikPhrase, name, u"", false);
  };
  std::vector<TCustomQymData*> unread;
  auto restricted = [&](TCustomQymFolder* parent, const char16_t* name) {
    TCustomQymFolder* f = folder(parent, name, u"root");
    f->Permissions().SetReadUsers(u"bob");
    f->Permissions().SetReadDomains(u"");
    f->Permissions().SetReadGroups(u"");
    unread.push_back(f);
    unread.push_back(phrase(f, u"inside"));
    return f;
  };
  phrase(folder(folder(folder(&main, u"A"), u"B"), u"C"), u"a");
  phrase(&main, u"b");
  restricted(&main, u"Hidden");
  folder(&main, u"Empty");
  TCustomQymFolder* f = folder(&main, u"F");
  restricted(f, u"Hidden too");
  phrase(f, u"c");
  phrase(folder(folder(f, u"G"), u"H"), u"d");
  restricted(&main, u"Hidden last");
  main.AttachViews(&tree, &tray, &factory, &hotkeys);
  ASSERT_NE(main.TreeNode(), nullptr);
  EXPECT_EQ(Shown(RecordingTree::Node(main.TreeNode())), "Text " + std::to_string(txtMainFileDescription) +
                                                             "[A[B[C[a]]],b,Empty,F[c,G[H[d]]]]");
  EXPECT_EQ(tree.updateDepth, 0);
  for (TCustomQymData* item : unread) EXPECT_EQ(item->TreeNode(), nullptr) << WideStringToUTF8(item->Description());
  // Each node carries its own item.
  std::vector<const FakeNode*> nodes{RecordingTree::Node(main.TreeNode())};
  while (!nodes.empty()) {
    const FakeNode* node = nodes.back();
    nodes.pop_back();
    EXPECT_EQ(RecordingTree::Node(node->item->TreeNode()), node) << WideStringToUTF8(node->item->Description());
    nodes.insert(nodes.end(), node->children.begin(), node->children.end());
  }
}

// The views without the tree, the tree later (the program's start gives
// the editor's tree its nodes once it is ready): items made in between get
// their nodes with the others, in their places; nothing has two; a second
// tree is not taken.
TEST(MainFileViews, ATreeAttachedAfterTheOtherViewsShowsWhatTheFileHoldsThen) {
  PhraseFileWorld w;
  RecordingTree tree, second;
  RecordingEntry tray{TMenuEntryRole::Plain};
  FakeMenuFactory factory;
  RecordingHotkeyWindow hotkeys;
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"SALES", u"staff"});
  TCustomQymFolder* a = main.AddNew(ikFolder, u"A", u"", false)->AsFolder();
  a->AddNew(ikPhrase, u"a", u"", false);
  main.AddNew(ikPhrase, u"b", u"", false);
  main.AttachViews(nullptr, &tray, &factory, &hotkeys);
  EXPECT_EQ(main.DataTree(), nullptr);
  EXPECT_EQ(main.TreeNode(), nullptr);
  // Made while the file has views but no tree.
  TCustomQymData* early = a->AddNew(ikPhrase, u"a2", u"", false);
  main.AddNew(ikFolder, u"C", u"", false)->AsFolder()->AddNew(ikPhrase, u"c", u"", false);
  EXPECT_EQ(early->TreeNode(), nullptr);
  main.AttachTree(&tree);
  ASSERT_NE(main.TreeNode(), nullptr);
  EXPECT_EQ(Shown(RecordingTree::Node(main.TreeNode())),
            "Text " + std::to_string(txtMainFileDescription) + "[A[a,a2],b,C[c]]");
  EXPECT_EQ(tree.updateDepth, 0);
  // Made once the tree is there: a node at once, as in any file.
  a->AddNew(ikPhrase, u"a3", u"", false);
  main.AttachTree(&second);
  EXPECT_EQ(main.DataTree(), &tree);
  EXPECT_EQ(Shown(RecordingTree::Node(main.TreeNode())),
            "Text " + std::to_string(txtMainFileDescription) + "[A[a,a2,a3],b,C[c]]");
}

// A main file that goes takes every node with it in one update of the
// tree (outside one, each delete has the tree measured and validated anew:
// minutes for a large file), after its changed files were saved.
TEST(MainFileViews, ClosingAFileOfManyPhrasesDeletesEveryNodeInOneUpdateAfterSaving) {
  PhraseFileWorld w;
  const std::u16string inc = w.Path(u"inc.qyb");
  w.WriteBytes(inc, Document("7.0.6", "<description>" + B64(u"Inc") + "</description>\r\n"));
  w.OpenMain(w.Path(u"main.qyb"), Document("7.0.6", "<file><location>" + B64(inc) + "</location>\r\n</file>\r\n"));
  TCustomQymFile* file = w.main->FirstChild()->AsFile();
  ASSERT_NE(file, nullptr);
  ASSERT_FALSE(file->LoadFailed());
  // Folders nested two deep in both files, phrases in each.
  for (TCustomQymFolder* top : {static_cast<TCustomQymFolder*>(w.main.get()), static_cast<TCustomQymFolder*>(file)})
    for (int f = 0; f < 5; ++f) {
      TCustomQymFolder* outer = w.Folder(top, u"outer");
      ASSERT_NE(outer, nullptr) << WideStringToUTF8(top->Description());
      TCustomQymFolder* folder = w.Folder(outer, u"inner");
      ASSERT_NE(folder, nullptr);
      for (int p = 0; p < 100; ++p) ASSERT_NE(w.Phrase(folder, u"phrase"), nullptr);
    }
  w.Phrase(w.main.get(), u"new in main");
  w.Phrase(file, u"new in included");
  ASSERT_TRUE(w.main->Modified());
  ASSERT_TRUE(file->Modified());
  ASSERT_EQ(w.tree.LiveNodes(), 2u + 2 * 5 * 102 + 2);
  w.main.reset();
  EXPECT_EQ(w.tree.LiveNodes(), 0u);
  EXPECT_EQ(w.tree.deletesOutsideUpdate, 0);
  EXPECT_EQ(w.tree.updateDepth, 0);
  EXPECT_NE(w.ReadBytes(w.Path(u"main.qyb")).find(B64(u"new in main")), std::string::npos);
  EXPECT_NE(w.ReadBytes(inc).find(B64(u"new in included")), std::string::npos);
}

// -------------------------------------------------------------- discovery

class FakeDiscovery : public IDiscoveryThread {
 public:
  explicit FakeDiscovery(int* stops) : stops_(stops) {}
  void Stop() override { ++*stops_; }

 private:
  int* stops_;
};

TEST(MainFileDiscovery, GoingOfflineStopsDiscoveryAndComingBackRestartsIt) {
  PhraseFileWorld w;
  int started = 0, stopped = 0;
  StoreCallbacks().DiscoveryStarter = [&](TQymMainFile&, int listen, int server) {
    EXPECT_EQ(listen, 1036);
    EXPECT_EQ(server, 1037);
    ++started;
    return std::make_unique<FakeDiscovery>(&stopped);
  };
  w.main->SetLocationChanged(false);  // the main file waits for a server
  w.main->SetNetworkEnabled(true);
  EXPECT_EQ(started, 1);
  w.main->StartServerSearch();
  EXPECT_TRUE(w.main->DiscoveryEvent().IsSet());
  w.main->SetOffline(true);
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(w.main->DiscoveryRunning());
  EXPECT_FALSE(w.main->DiscoveryEvent().IsSet());
  w.main->SetOffline(false);
  EXPECT_EQ(started, 2);
  EXPECT_TRUE(w.main->DiscoveryEvent().IsSet());
  w.main->SetUDPPorts(1036, 1037);  // the same ports: nothing restarts
  EXPECT_EQ(started, 2);
  w.main.reset();
  EXPECT_EQ(stopped, 2);
}

TEST(MainFileDiscovery, AFoundServerTakesTheFirstWaitingFileOnceTheUserAgrees) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"m.qyb"), "");
  w.main->SetLocationChanged(true);  // the user chose the main file's place
  auto* inc = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"I", u""));
  inc->SetLocationKind(lkServer);
  ASSERT_EQ(w.main->ServerSearchList().size(), 1u);
  w.events.confirmFoundServers = true;
  w.main->ServerFound(u" 10.0.0.7 ", TAnswerForm::Tokened, u"10.0.0.7");
  EXPECT_TRUE(w.events.Has("serverfound: 10.0.0.7 "));
  EXPECT_TRUE(w.events.Has("confirmserver:I:>10.0.0.7 from 10.0.0.7"));
  EXPECT_EQ(inc->Server(), u"10.0.0.7");
  // The user agreed to the server but gave it no password yet.
  EXPECT_TRUE(inc->ServerUnconfirmed());
  // The wait for the connection ran on the tick count, with messages.
  EXPECT_GE(w.ticks, 1000u + 1000u);
  EXPECT_GT(w.pumps, 0);
}

// What a found server does to a waiting file, by the server the file uses
// (empty: none yet), the answer and the user's reply when asked.
TEST(MainFileDiscovery, AFileMovesToAnotherHostOnlyOnATokenedAnswerTheUserAgreedTo) {
  const struct {
    const char16_t* uses;
    const char16_t* found;
    TAnswerForm form;
    bool userAgrees;
    bool asked;
    bool moved;
  } rows[] = {
      // A forged answer in the old form draws no file anywhere.
      {u"", u"10.99.0.1:5000", TAnswerForm::Untokened, true, false, false},
      {u"10.0.0.7", u"10.99.0.1:5000", TAnswerForm::Untokened, true, false, false},
      // Another host, answering the question: the user decides.
      {u"", u"10.0.0.8", TAnswerForm::Tokened, true, true, true},
      {u"", u"10.0.0.8", TAnswerForm::Tokened, false, true, false},
      {u"10.0.0.7", u"10.0.0.8:1030", TAnswerForm::Tokened, true, true, true},
      {u"10.0.0.7", u"10.0.0.8:1030", TAnswerForm::Tokened, false, true, false},
      // The host the user chose, on another port: an old server too.
      {u"10.0.0.7", u"10.0.0.7:1030", TAnswerForm::Untokened, false, false, true},
      {u"Phrases.Example", u"phrases.example:1030", TAnswerForm::Tokened, false, false, true},
  };
  for (const auto& row : rows) {
    PhraseFileWorld w;
    w.OpenMain(w.Path(u"m.qyb"), "");
    w.main->SetLocationChanged(true);
    auto* inc = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"I", u""));
    if (*row.uses)
      inc->SetSource(u"", row.uses, lkServer, u"");
    else
      inc->SetLocationKind(lkServer);
    ASSERT_EQ(w.main->ServerSearchList().size(), 1u);
    const std::u16string before = inc->Server();
    w.events.confirmFoundServers = row.userAgrees;
    const std::string what = WideStringToUTF8(std::u16string(row.uses) + u" finds " + row.found) +
                             (row.form == TAnswerForm::Tokened ? " tokened" : " untokened");
    w.main->ServerFound(row.found, row.form, u"10.0.0.8");
    EXPECT_EQ(w.events.CountOf("confirmserver:"), row.asked ? 1u : 0u) << what;
    if (row.asked)
      EXPECT_TRUE(w.events.Has("confirmserver:I:" + WideStringToUTF8(before) + ">" + WideStringToUTF8(row.found) +
                               " from 10.0.0.8"))
          << what << ::testing::PrintToString(w.events.lines);
    EXPECT_EQ(inc->Server(), row.moved ? std::u16string(row.found) : before) << what;
    if (row.moved) EXPECT_EQ(inc->ServerUnconfirmed(), row.asked) << what;
    // The same answer again: a server turned down is not proposed again.
    w.main->ServerFound(row.found, row.form, u"10.0.0.8");
    if (!row.moved) EXPECT_EQ(w.events.CountOf("confirmserver:"), row.asked ? 1u : 0u) << what;
  }
}

TEST(MainFileDiscovery, AnAnswerWhileTheUserIsAskedMovesNothing) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"m.qyb"), "");
  w.main->SetLocationChanged(true);
  auto* inc = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"I", u""));
  inc->SetLocationKind(lkServer);
  // The user's box runs the window messages: another answer comes meanwhile.
  class AskingEvents : public RecordingEvents {
   public:
    TQymMainFile* main = nullptr;
    bool OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found, const std::u16string& sender) override {
      RecordingEvents::OnConfirmFoundServer(file, found, sender);
      main->ServerFound(u"10.0.0.66", TAnswerForm::Tokened, u"10.0.0.66");
      return false;
    }
  } events;
  events.main = w.main.get();
  w.main->SetEvents(&events);
  w.main->ServerFound(u"10.0.0.8", TAnswerForm::Tokened, u"10.0.0.8");
  EXPECT_EQ(events.CountOf("confirmserver:"), 1u) << ::testing::PrintToString(events.lines);
  EXPECT_TRUE(inc->Server().empty());
  w.main->SetEvents(&w.events);
}

}  // namespace
}  // namespace qym::testing
