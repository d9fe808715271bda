// The main phrase file loaded on a thread of its own and then given its
// views and events ends as the same main file a load with its views from
// the start makes: the same tree, hotkeys, indexes and events.
#include "app/main_file_preload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/main_file_start.h"
#include "services/process_folders.h"
#include "services/program_messages.h"
#include "store/zip_container.h"
#include "support/store_fakes.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing::FakeMenuFactory;
using testing::FakeNode;
using testing::RecordingEntry;
using testing::RecordingEvents;
using testing::RecordingHotkeyWindow;
using testing::RecordingTree;
using testing::RecordingToolbar;
using testing_support::TempFolder;

const TUserIdentity kAlice{u"alice", u"SALES", u"staff"};
const TUserIdentity kBob{u"bob", u"SALES", u"staff"};

// The store as the program sets it up, the language texts as "Text n";
// what the files post to the main window or show in a box is kept, and so
// is every text asked for, post or box made off the thread that made the
// world (the window thread's own: the translator and the window).
class PreloadWorld {
 public:
  PreloadWorld() : owner_(std::this_thread::get_id()) {
    ResetStoreSettings();
    TQymPermissions::SetSuperUser(u"");
    StoreEnvironment().Container = &ZipPhraseContainer();
    StoreEnvironment().GetString = [this](int n) {
      Note("text " + std::to_string(n));
      const int language = language_.load();
      return (language ? u"Language " + UTF8ToWideString(std::to_string(language)) + u" text " : u"Text ") +
             UTF8ToWideString(std::to_string(n));
    };
    StoreCallbacks().PostToMainWindow = [this](unsigned message, uintptr_t wParam) {
      Note("post " + std::to_string(message));
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.emplace_back(message, wParam);
    };
    StoreCallbacks().ShowErrorBox = [this](const std::u16string& caption, const std::u16string& text) {
      Note("box " + WideStringToUTF8(caption));
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(WideStringToUTF8(caption + u": " + text));
    };
  }
  ~PreloadWorld() {
    ResetStoreSettings();
    DocumentsDir().clear();
  }

  std::vector<std::pair<unsigned, uintptr_t>> TakePosted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(posted_, {});
  }
  std::vector<std::string> TakeBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(boxes_, {});
  }
  // The interface language the texts are in, as the window thread sets it
  // (0: "Text n").
  void SetLanguage(int language) { language_.store(language); }
  // What reached the translator or the window from another thread.
  std::vector<std::string> TakeOffThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(offThread_, {});
  }

 private:
  void Note(const std::string& what) {
    if (std::this_thread::get_id() == owner_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    offThread_.push_back(what);
  }

  const std::thread::id owner_;
  std::atomic<int> language_{0};
  std::mutex mutex_;
  std::vector<std::pair<unsigned, uintptr_t>> posted_;
  std::vector<std::string> boxes_;
  std::vector<std::string> offThread_;
};

TCustomQymData* Add(TCustomQymFolder& parent, TQymItemKind kind, const std::u16string& description) {
  TCustomQymData* item = parent.InsertNew(parent.LastChild(), kind, description, u"");
  EXPECT_NE(item, nullptr) << WideStringToUTF8(description);
  return item;
}

// The documents folder, where the automatic lists and the tool bars'
// places are kept, made in `dir`.
void UseDocumentsIn(TempFolder& dir) {
  DocumentsDir() = dir.File(u"docs\\");
  std::filesystem::create_directory(dir / "docs");
}

// Bob's main file: folders of phrases with autotexts and hotkeys, a
// separator, a folder only Bob may read, and a local file it includes.
void WriteMainFile(const std::u16string& path, const std::u16string& includedPath) {
  {
    TQymMainFile included(nullptr, nullptr, nullptr, nullptr, kBob);
    included.SetSource(includedPath, u"", lkLocal, u"");
    auto* inside = static_cast<TQymPhrase*>(Add(included, ikPhrase, u"Inside"));
    inside->SetAutotext(u"ins");
    inside->SetShortcut(0x0649);
    included.Flush();
  }
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, kBob);
  main.SetSource(path, u"", lkLocal, u"");
  auto* letters = Add(main, ikFolder, u"Letters")->AsFolder();
  auto* thanks = static_cast<TQymPhrase*>(Add(*letters, ikPhrase, u"Thanks"));
  thanks->SetAutotext(u"thx|ty");
  thanks->SetShortcut(0x0654);
  // Letters shows as a floating tool bar.
  letters->ShowFloatingToolbar(300, 200);
  auto* inner = Add(*letters, ikFolder, u"Inner")->AsFolder();
  static_cast<TQymPhrase*>(Add(*inner, ikPhrase, u"Deep"))->SetAutotext(u"dp");
  Add(*letters, ikSeparator, u"");
  static_cast<TQymPhrase*>(Add(*letters, ikPhrase, u"Regards"))->SetShortcut(0x0652);
  auto* own = Add(main, ikFolder, u"Bob only")->AsFolder();
  static_cast<TQymPhrase*>(Add(*own, ikPhrase, u"Secret"))->SetAutotext(u"sec");
  EXPECT_EQ(own->ChangePermissions(kBob, TAccessLists{u"bob", u"bob", u"", u"", u"", u""}), pcAllowed);
  auto* file = Add(main, ikFile, u"Shared")->AsFile();
  ASSERT_NE(file, nullptr);
  file->SetSource(includedPath, u"", lkLocal, u"");
  main.Flush();
}

// What a main file shows of itself through its views and indexes.
struct Seen {
  std::string tree;
  std::vector<int> hotkeys;
  std::vector<std::string> events;
  int32_t items = 0;
  bool readOnly = false;
  std::vector<std::u16string> autotexts;
  std::vector<std::pair<unsigned, uintptr_t>> posted;
  // The floating tool bars: caption, entries and where each was shown.
  std::vector<std::string> toolbars;
};

struct Views {
  RecordingTree tree;
  RecordingEntry tray{TMenuEntryRole::Plain};
  FakeMenuFactory factory;
  RecordingHotkeyWindow hotkeys;
  RecordingEvents events;

  Seen Of(TQymMainFile& main, PreloadWorld& world) {
    Seen seen;
    seen.tree = DescribeTree(main);
    seen.hotkeys = hotkeys.registered;
    std::sort(seen.hotkeys.begin(), seen.hotkeys.end());
    seen.events = events.lines;
    std::sort(seen.events.begin(), seen.events.end());
    seen.items = main.ItemCount();
    seen.readOnly = main.ReadOnly();
    main.GetAutotextList(seen.autotexts);
    seen.posted = world.TakePosted();
    for (const RecordingToolbar* toolbar : factory.toolbars) {
      std::string shown = WideStringToUTF8(toolbar->caption) + ":";
      for (const std::string& text : toolbar->root.Texts()) shown += text + ",";
      for (const RecordingToolbar::Pop& pop : toolbar->pops)
        shown += " at " + std::to_string(pop.x) + "," + std::to_string(pop.y);
      seen.toolbars.push_back(shown);
    }
    return seen;
  }

  // The tree as text: "description[children],...", from the main file's
  // node.
  std::string DescribeTree(const TQymMainFile& main) const {
    if (!main.TreeNode()) return "<no node>";
    const std::string below = Describe(RecordingTree::Node(main.TreeNode()));
    return WideStringToUTF8(main.Description()) + (below.empty() ? "" : "[" + below + "]");
  }

 private:
  std::string Describe(const FakeNode* node) const {
    std::string text;
    const std::vector<std::string> names = tree.ChildTexts(RecordingTree::Handle(const_cast<FakeNode*>(node)));
    const std::vector<FakeNode*>* children = node ? &node->children : nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) text += ",";
      text += names[i];
      if (children) {
        const std::string below = Describe((*children)[i]);
        if (!below.empty()) text += "[" + below + "]";
      }
    }
    return text;
  }
};

// The program's load before: the main file made with its views, loaded.
Seen LoadWithViews(const std::u16string& path, Views& views, PreloadWorld& world) {
  TQymMainFile main(&views.tree, &views.tray, &views.factory, &views.hotkeys, kAlice);
  main.SetMenusOnDemand(true);
  main.SetEvents(&views.events);
  main.SetSource(path, u"", lkLocal, u"");
  ApplyListSettings(main, TListSettings{});
  return views.Of(main, world);
}

// The same file loaded on a thread and then given its views, as the main
// window does; `beforeViews` looks at the main file as the thread left it.
Seen Preload(const std::u16string& path, Views& views, PreloadWorld& world,
             const std::function<void(TQymMainFile&)>& beforeViews = {}) {
  // Told each event as it happens, on the thread: what the log writes.
  RecordingEvents live;
  TMainFilePreload preload({path, [] { return kAlice; }, [](TQymMainFile& file) { file.SetMenusOnDemand(true); },
                            [](TQymMainFile& file) { ApplyListSettings(file, TListSettings{}); }, {}, &live});
  std::unique_ptr<TQymMainFile> main = preload.Take();
  EXPECT_TRUE(preload.Done());
  EXPECT_EQ(world.TakeOffThread(), std::vector<std::string>{})
      << "the thread read the translator's texts or reached the window itself";
  EXPECT_EQ(world.TakePosted(), (std::vector<std::pair<unsigned, uintptr_t>>{}))
      << "posted to the window before it took the main file";
  if (!main) {
    ADD_FAILURE() << "no main file";
    return {};
  }
  if (beforeViews) beforeViews(*main);
  main->AttachViews(&views.tree, &views.tray, &views.factory, &views.hotkeys);
  main->SetEvents(&views.events);
  preload.WindowCalls().Deliver();
  {
    TMainFileUpdate update(*main);
    for (TCustomQymFile* included : main->TakeDeferredFiles()) included->Load();
  }
  const size_t before = views.events.lines.size();
  preload.Events().Replay(views.events);
  const std::vector<std::string> replayed(views.events.lines.begin() + long(before), views.events.lines.end());
  EXPECT_EQ(replayed, live.lines) << "the events told later are those told as they happened, in their order";
  EXPECT_FALSE(live.lines.empty());
  return views.Of(*main, world);
}

TEST(MainFilePreload, EndsAsTheMainFileALoadWithItsViewsMakes) {
  PreloadWorld world;
  TempFolder dir;
  const std::u16string path = dir.File(u"phrases.qyb"), included = dir.File(u"shared.qyb");
  // The automatic lists come after the load, their files made by a first
  // start; the tool bar's place is kept in the documents folder too.
  UseDocumentsIn(dir);
  WriteMainFile(path, included);
  {
    Views first;
    LoadWithViews(path, first, world);
  }
  world.TakePosted();
  Views direct, preloaded;
  const Seen want = LoadWithViews(path, direct, world);
  // The file is what the test means it to be.
  ASSERT_EQ(want.tree,
            "Text 1000[Text 332,Text 330,Letters[Thanks,Inner[Deep],,Regards],Text 1000[Inside]]")
      << "the lists first; Bob's own folder shows no node to Alice; the included file is named by its own "
         "document";
  ASSERT_EQ(want.hotkeys, (std::vector<int>{0x0649, 0x0652, 0x0654}));
  ASSERT_EQ(want.toolbars.size(), 1u);
  const Seen got = Preload(path, preloaded, world, [&](TQymMainFile& main) {
    // The thread read the main file alone: the included file waits, and
    // nothing was registered with a window.
    const TCustomQymData* shared = main.LastChild();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Kind(), ikFile);
    EXPECT_EQ(shared->AsFolder()->ChildCount(), 0);
    EXPECT_TRUE(preloaded.hotkeys.registered.empty());
    EXPECT_TRUE(preloaded.events.lines.empty());
  });
  EXPECT_EQ(got.tree, want.tree);
  EXPECT_EQ(got.hotkeys, want.hotkeys);
  EXPECT_EQ(got.items, want.items);
  EXPECT_EQ(got.autotexts, want.autotexts);
  EXPECT_EQ(got.toolbars, want.toolbars) << "the tool bar the file shows";
  // Three kinds of events differ, and only there: no node is made for Bob's
  // folder to be taken away again at once, the main file's count is told
  // as the included file, read after the main file, changes it, and the
  // tool bars are made once the windows are there (the trace of their
  // update comes at other moments; the tool bars themselves are compared
  // above).
  auto besides = [](std::vector<std::string> events, std::initializer_list<const char*> dropped) {
    for (const char* prefix : dropped)
      std::erase_if(events, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return events;
  };
  {
    // Told apart: what only one of the two loads told.
    const std::vector<std::string> wanted = besides(want.events, {"removed:Bob only", "count:", "log:UpdateToolbars"}),
                                   told = besides(got.events, {"count:", "log:UpdateToolbars"});
    std::vector<std::string> onlyWanted, onlyTold;
    std::set_difference(wanted.begin(), wanted.end(), told.begin(), told.end(), std::back_inserter(onlyWanted));
    std::set_difference(told.begin(), told.end(), wanted.begin(), wanted.end(), std::back_inserter(onlyTold));
    EXPECT_EQ(onlyTold, onlyWanted) << "events told only by the preload (left) and only by the load with views";
  }
  EXPECT_EQ(got.posted, want.posted);
  EXPECT_EQ(preloaded.tree.updateDepth, 0);
}

// Files that do not load as they should reach the main window as they
// would have: the same events, the same posted error, the same state.
TEST(MainFilePreload, AFileThatDoesNotLoadIsToldAsWithoutIt) {
  PreloadWorld world;
  TempFolder dir;
  const struct {
    const char* name;
    std::string bytes;
    bool write;
  } rows[] = {
      {"damaged", std::string("PK\x03\x04", 4) + "not an archive", true},
      {"empty", "", true},
      {"missing", "", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::u16string path = dir.File(UTF8ToWideString(std::string(r.name) + ".qyb"));
    if (r.write) dir.Write(std::string(r.name) + ".qyb", r.bytes);
    Views direct, preloaded;
    const Seen want = LoadWithViews(path, direct, world);
    const Seen got = Preload(path, preloaded, world);
    EXPECT_EQ(got.events, want.events);
    EXPECT_EQ(got.posted, want.posted);
    EXPECT_EQ(got.readOnly, want.readOnly);
    EXPECT_EQ(got.tree, want.tree);
    EXPECT_EQ(got.items, want.items);
  }
}

// With the user's name at hand the load begins at once: the system's
// answers for the domain and the groups (which take a while) are waited for
// by the first check that needs them, else at the end, and the window
// thread gets the file with the whole identity. A folder only a group may
// write is read-only to a user outside it, whose groups the check then
// knows; without them it would pass.
TEST(MainFilePreload, TheLoadBeginsWithTheUsersNameAndAsksTheRestWhenACheckNeedsIt) {
  PreloadWorld world;
  TempFolder dir;
  const struct {
    const char* name;
    const char16_t* writeGroups;  // of the folder "Managed"; null: no lists
    bool askedDuringTheLoad;
    bool writable;
  } rows[] = {
      {"no lists", nullptr, false, true},
      {"written by another group", u"managers", true, false},
      {"written by the user's group", u"staff", true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::u16string path = dir.File(UTF8ToWideString(std::string(r.name) + ".qyb"));
    {
      TQymMainFile bobs(nullptr, nullptr, nullptr, nullptr, kBob);
      bobs.SetSource(path, u"", lkLocal, u"");
      auto* managed = Add(bobs, ikFolder, u"Managed")->AsFolder();
      Add(*managed, ikPhrase, u"Budget");
      if (r.writeGroups)
        ASSERT_EQ(managed->ChangePermissions(kBob, TAccessLists{u"*", u"", u"*", u"", u"*", r.writeGroups}),
                  pcAllowed);
      bobs.Flush();
    }
    std::atomic<bool> loaded{false};
    std::atomic<int> asked{0}, askedBeforeTheEnd{0};
    TMainFilePreload::TRequest request;
    request.fileName = path;
    request.identity = [&] {
      ++asked;
      if (!loaded.load()) ++askedBeforeTheEnd;
      return TUserIdentity{u"alice", u"SALES", u"staff"};
    };
    request.afterLoad = [&](TQymMainFile&) { loaded.store(true); };
    request.userName = [] { return std::u16string(u"alice"); };
    TMainFilePreload preload(std::move(request));
    const std::unique_ptr<TQymMainFile> main = preload.Take();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(asked.load(), 1) << "the system is asked once";
    EXPECT_EQ(askedBeforeTheEnd.load() == 1, r.askedDuringTheLoad);
    EXPECT_EQ(main->UserIdentity().User, u"alice");
    EXPECT_EQ(main->Domain(), u"SALES");
    EXPECT_EQ(main->Groups(), u"staff");
    const TCustomQymData* managed = main->FirstChild();
    while (managed && managed->Description() != u"Managed") managed = managed->Next();
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(managed->AsFolder()->Writable(), r.writable);
    EXPECT_EQ(asked.load(), 1) << "the identity is kept";
  }
}

// A lookup of the user that fails leaves the window thread to make and
// load its main file as it did before the preload, not a file checked for
// part of the user.
TEST(MainFilePreload, AUserLookupThatFailsHandsNoFileOver) {
  PreloadWorld world;
  TempFolder dir;
  const std::u16string path = dir.File(u"phrases.qyb");
  {
    TQymMainFile bobs(nullptr, nullptr, nullptr, nullptr, kBob);
    bobs.SetSource(path, u"", lkLocal, u"");
    Add(bobs, ikPhrase, u"Budget");
    bobs.Flush();
  }
  TMainFilePreload::TRequest request;
  request.fileName = path;
  request.identity = []() -> TUserIdentity { throw std::runtime_error("no answer from the system"); };
  request.userName = [] { return std::u16string(u"alice"); };
  TMainFilePreload preload(std::move(request));
  EXPECT_EQ(preload.Take(), nullptr);
}

// A main file whose thread was never waited for goes with the preload,
// its file untouched.
TEST(MainFilePreload, AMainFileNotTakenGoesWithoutWritingItsFile) {
  PreloadWorld world;
  TempFolder dir;
  const std::u16string path = dir.File(u"phrases.qyb"), included = dir.File(u"shared.qyb");
  WriteMainFile(path, included);
  const std::string before = dir.Read("phrases.qyb"), includedBefore = dir.Read("shared.qyb"),
                    backupBefore = dir.Read("phrases.qyb.bak");
  bool finished = false;
  {
    TMainFilePreload preload({path, [] { return kAlice; }, {}, {}, [&] { finished = true; }});
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(dir.Read("phrases.qyb"), before);
  EXPECT_EQ(dir.Read("shared.qyb"), includedBefore);
  EXPECT_EQ(dir.Read("phrases.qyb.bak"), backupBefore);
}

// The interface language may change on the window thread while the load
// runs: the load's texts are those of the language when it began, read on
// the window thread, never the translator's from the loading thread.
TEST(MainFilePreload, TheLoadTakesTheTextsOfTheLanguageItBeganIn) {
  PreloadWorld world;
  TempFolder dir;
  // A first start: the main file and the lists are named in the language.
  const std::u16string path = dir.File(u"phrases.qyb");
  UseDocumentsIn(dir);
  world.SetLanguage(1);
  // The thread waits, before it makes the main file, until the window
  // thread has changed the language.
  std::mutex mutex;
  std::condition_variable changed;
  bool languageChanged = false;
  TMainFilePreload preload({path,
                            [&] {
                              std::unique_lock<std::mutex> lock(mutex);
                              changed.wait(lock, [&] { return languageChanged; });
                              return kAlice;
                            },
                            {}, [](TQymMainFile& file) { ApplyListSettings(file, TListSettings{}); }, {}, nullptr});
  world.SetLanguage(2);
  {
    std::lock_guard<std::mutex> lock(mutex);
    languageChanged = true;
  }
  changed.notify_all();
  std::unique_ptr<TQymMainFile> main = preload.Take();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(world.TakeOffThread(), std::vector<std::string>{}) << "texts read on the loading thread";
  EXPECT_EQ(WideStringToUTF8(main->Description()), "Language 1 text 1000");
  std::vector<std::string> lists;
  for (const TCustomQymData* c = main->FirstChild(); c; c = c->Next())
    if (c->Kind() == ikExtendedFile) lists.push_back(WideStringToUTF8(c->Description()));
  EXPECT_EQ(lists, (std::vector<std::string>{"Language 1 text 332", "Language 1 text 330"}));
}

// A damaged main file and a damaged automatic list post their errors to
// the main window, and a list may show an error box: none of it happens on
// the loading thread, and none of it before the window thread takes the
// main file; then it comes on that thread, in its order.
TEST(MainFilePreload, WhatTheLoadPostsOrShowsWaitsForTheWindowThread) {
  PreloadWorld world;
  TempFolder dir;
  const std::u16string path = dir.File(u"phrases.qyb");
  UseDocumentsIn(dir);
  {
    // A first start makes the lists' files.
    Views first;
    LoadWithViews(path, first, world);
  }
  world.TakePosted();
  std::vector<std::filesystem::path> listFiles;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "docs"))
    if (entry.is_regular_file()) listFiles.push_back(entry.path());
  ASSERT_FALSE(listFiles.empty()) << "no list file made";
  const std::string garbage = std::string("PK\x03\x04", 4) + "not an archive";
  for (const auto& file : listFiles) std::ofstream(file, std::ios::binary) << garbage;
  dir.Write("phrases.qyb", garbage);
  TMainFilePreload preload({path, [] { return kAlice; }, {},
                            [](TQymMainFile& file) {
                              ApplyListSettings(file, TListSettings{});
                              // What a list's failed save shows.
                              StoreShowErrorBox(u"Error", u"a list");
                            },
                            {}, nullptr});
  std::unique_ptr<TQymMainFile> main = preload.Take();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(world.TakeOffThread(), std::vector<std::string>{});
  EXPECT_EQ(world.TakePosted(), (std::vector<std::pair<unsigned, uintptr_t>>{}));
  EXPECT_EQ(world.TakeBoxes(), std::vector<std::string>{});
  EXPECT_TRUE(main->ReadOnly()) << "nothing is written over a file that could not be read";
  preload.WindowCalls().Deliver();
  const auto posted = world.TakePosted();
  ASSERT_EQ(posted.size(), 1 + listFiles.size()) << "the main file's error and each list's";
  for (const auto& [message, wParam] : posted) {
    EXPECT_EQ(message, WM_FileLoadError);
    EXPECT_EQ(wParam, 0u);
  }
  EXPECT_EQ(world.TakeBoxes(), std::vector<std::string>{"Error: a list"});
  EXPECT_EQ(world.TakeOffThread(), std::vector<std::string>{});
  preload.WindowCalls().Deliver();
  EXPECT_TRUE(world.TakePosted().empty()) << "passed on once";
}

// A password the load asks for is not asked on the loading thread: the
// load goes on without one; the window thread asks as the events are told,
// and an answer loads the file again with it.
TEST(MainFilePreload, APasswordIsAskedOnTheWindowThreadWhichLoadsAgainWithIt) {
  PreloadWorld world;
  TempFolder dir;
  const std::u16string path = dir.File(u"phrases.qyb");
  struct Answering : RecordingEvents {
    std::u16string answer;
    std::vector<std::thread::id> askedOn;
    void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override {
      RecordingEvents::OnPasswordRequest(file, retry, password);
      askedOn.push_back(std::this_thread::get_id());
      password = answer;
    }
  };
  const struct {
    const char* answer;
    bool loadedAgain;
  } rows[] = {{"", false}, {"secret", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.answer);
    ServerPassword().clear();
    std::filesystem::remove(dir / "phrases.qyb");
    {
      TQymMainFile writer(nullptr, nullptr, nullptr, nullptr, kAlice);
      writer.SetSource(path, u"", lkLocal, u"");
      Add(writer, ikPhrase, u"First");
      writer.Flush();
    }
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, kAlice);
    main.SetSource(path, u"", lkLocal, u"");
    const int32_t before = main.ItemCount();
    RecordingEvents live;
    TRecordedFileEvents recorded(&live);
    std::u16string onThread = u"left over";
    std::thread([&] { recorded.OnPasswordRequest(main, true, onThread); }).join();
    EXPECT_EQ(onThread, u"") << "the thread goes on without a password";
    EXPECT_EQ(live.lines, std::vector<std::string>{"passwordrequest:" + WideStringToUTF8(main.Description()) + ":1"});
    {
      // The file changed meanwhile: a load again shows it.
      TQymMainFile writer(nullptr, nullptr, nullptr, nullptr, kAlice);
      writer.SetSource(path, u"", lkLocal, u"");
      Add(writer, ikPhrase, u"Second");
      writer.Flush();
    }
    Answering window;
    window.answer = UTF8ToWideString(r.answer);
    recorded.Replay(window);
    EXPECT_EQ(window.askedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(ServerPassword(), window.answer);
    EXPECT_EQ(main.ItemCount(), r.loadedAgain ? before + 1 : before);
  }
  ServerPassword().clear();
}

}  // namespace
}  // namespace qym
