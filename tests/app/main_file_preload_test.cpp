// The main phrase file loaded on a thread of its own and then given its
// views and events ends as the same main file a load with its views from
// the start makes: the same tree, hotkeys, indexes and events.
#include "app/main_file_preload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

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
using testing_support::TempFolder;

const TUserIdentity kAlice{u"alice", u"SALES", u"staff"};
const TUserIdentity kBob{u"bob", u"SALES", u"staff"};

// The store as the program sets it up, the language texts as "Text n";
// what the files post to the main window is kept (from any thread).
class PreloadWorld {
 public:
  PreloadWorld() {
    ResetStoreSettings();
    TQymPermissions::SetSuperUser(u"");
    StoreEnvironment().Container = &ZipPhraseContainer();
    StoreEnvironment().GetString = [](int n) { return u"Text " + UTF8ToWideString(std::to_string(n)); };
    StoreCallbacks().PostToMainWindow = [this](unsigned message, uintptr_t wParam) {
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.emplace_back(message, wParam);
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

 private:
  std::mutex mutex_;
  std::vector<std::pair<unsigned, uintptr_t>> posted_;
};

TCustomQymData* Add(TCustomQymFolder& parent, TQymItemKind kind, const std::u16string& description) {
  TCustomQymData* item = parent.InsertNew(parent.LastChild(), kind, description, u"");
  EXPECT_NE(item, nullptr) << WideStringToUTF8(description);
  return item;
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
  if (!main) {
    ADD_FAILURE() << "no main file";
    return {};
  }
  if (beforeViews) beforeViews(*main);
  main->AttachViews(&views.tree, &views.tray, &views.factory, &views.hotkeys);
  main->SetEvents(&views.events);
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
  WriteMainFile(path, included);
  // The automatic lists come after the load, their files made by a first
  // start.
  DocumentsDir() = dir.File(u"docs\\");
  std::filesystem::create_directory(dir / "docs");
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
  // Two kinds of events differ, and only there: no node is made for Bob's
  // folder to be taken away again at once, and the main file's count is
  // told as the included file, read after the main file, changes it.
  auto besides = [](std::vector<std::string> events, std::initializer_list<const char*> dropped) {
    for (const char* prefix : dropped)
      std::erase_if(events, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    return events;
  };
  EXPECT_EQ(besides(want.events, {"removed:Bob only", "count:"}), besides(got.events, {"count:"}));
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

}  // namespace
}  // namespace qym
