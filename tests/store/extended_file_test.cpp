// The automatic lists: made and removed by their switches with their files
// in the documents folder, their limits, the lists that clear on exit, the
// backup that keeps the last list with entries, and a list file that cannot
// be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/base_errors.h"
#include "services/base64.h"
#include "store/extended_file.h"
#include "store/file_operations.h"
#include "store/phrases.h"
#include "store/store_errors.h"
#include "support/hostile_phrase_files.h"
#include "phrase_file_world.h"

namespace qym::testing {
namespace {

std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

// A list document: its header elements, then one phrase per description.
std::string ListDocument(std::string_view header, std::initializer_list<const char16_t*> phrases) {
  std::string body(header);
  for (const char16_t* p : phrases) body += "<phrase><description>" + B64(p) + "</description>\r\n</phrase>\r\n";
  return Document("7.0.6", body);
}

// A program with its main file and the documents folder in the test's
// folder; its lists are switched on by the test.
class Lists : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  // What a test installed goes before the test's own objects do; the
  // program then ends with the system's file operations.
  void TearDown() override {
    StoreEnvironment().FileOperations = nullptr;
    StoreCallbacks().ShowErrorBox = nullptr;
  }
  void Start() {
    w = std::make_unique<PhraseFileWorld>();
    w->UseArchives();
    w->UseFolders();
    w->OpenMain(w->Path(u"main.qyb"), "");
  }
  // The program ends and starts again with the same folder.
  void Restart() {
    // The documents folder of the first run.
    const std::u16string dir = DocumentsDir();
    w->main.reset();
    // The files stay; a new world reads them.
    auto old = std::move(w);
    keep_.push_back(std::move(old));
    w = std::make_unique<PhraseFileWorld>();
    w->UseArchives();
    DocumentsDir() = dir;
    UserDataDir() = dir;
    ASSERT_TRUE(w->main->SetSource(dir + u"main.qyb", u"", lkLocal, u""));
  }
  std::u16string ListPath(int kind) const { return DocumentsDir() + ExtendedListFileName(kind); }
  TExtendedFile* Enable(int kind) {
    w->main->SetListEnabled(kind, true);
    return w->main->List(kind);
  }
  std::vector<std::string> Entries(const TCustomQymFolder* list) const {
    std::vector<std::string> out;
    for (TCustomQymData* c = list->FirstChild(); c; c = c->Next()) out.push_back(WideStringToUTF8(c->Description()));
    return out;
  }
  void Add(TExtendedFile* list, const char16_t* description) {
    ASSERT_NE(list->InsertNew(nullptr, ikPhrase, description, u""), nullptr);
  }
  // The entries of a list file as another program reads them.
  std::vector<std::string> StoredEntries(const std::u16string& path) {
    return AsAnotherProgram([&](PhraseFileWorld& other) {
      other.WriteBytes(other.Path(u"copy.qyb"), other.ReadBytes(path));
      other.main->SetSource(other.Path(u"copy.qyb"), u"", lkLocal, u"");
      return other.posted.empty() ? Entries(other.main.get()) : std::vector<std::string>{"<damaged>"};
    });
  }

  std::unique_ptr<PhraseFileWorld> w;

 private:
  std::vector<std::unique_ptr<PhraseFileWorld>> keep_;
};

// A list keeps its own permissions when an item is copied into it; a
// folder takes the source's.
TEST_F(Lists, AListKeepsItsOwnPermissionsWhenAnItemIsCopiedIntoIt) {
  TExtendedFile* list = Enable(elClipboard);
  ASSERT_NE(list, nullptr);
  TQymFolder* source = w->Folder(w->main.get(), u"source");
  source->Permissions().SetReadUsers(u"alice,bob");
  list->Permissions().SetReadUsers(u"carol");
  list->Assign(source);
  EXPECT_EQ(list->Permissions().ReadUsers(), u"carol");
  TQymFolder* folder = w->Folder(w->main.get(), u"folder");
  folder->Assign(source);
  EXPECT_EQ(folder->Permissions().ReadUsers(), u"alice,bob");
}

// ----------------------------------------------------------- the switches

struct KindCase {
  const char* name;
  int kind;
  const char* file;
  bool clearOnExit;
  int maxCount;
};

class EveryList : public Lists, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EveryList, IsMadeWithItsFileAndDefaultsAndReported) {
  const KindCase& c = GetParam();
  TExtendedFile* list = Enable(c.kind);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Kind(), ikExtendedFile);
  EXPECT_EQ(list->Parent(), w->main.get());
  EXPECT_EQ(list->ListKind(), c.kind);
  EXPECT_EQ(TExtendedFile::GetExtendedListKind(w->main.get()), elNone);
  EXPECT_EQ(list->Description(), u"Text " + Widen(std::to_string(330 + c.kind)));
  EXPECT_EQ(list->FileName(), w->dir.Path() + Widen(c.file));
  EXPECT_TRUE(w->Exists(list->FileName()));
  EXPECT_EQ(list->ClearOnExit(), c.clearOnExit);
  EXPECT_EQ(list->MaxCount(), c.maxCount);
  EXPECT_FALSE(list->IsReadOnly());
  EXPECT_TRUE(list->Writable());
  EXPECT_FALSE(list->IsWritable()) << "never edited like an included file";
  EXPECT_TRUE(w->events.Has("listcreated:Text " + std::to_string(330 + c.kind) + ":" + std::to_string(c.kind)));
  EXPECT_TRUE(w->main->ListEnabled(c.kind));
  // Enabling again changes nothing.
  w->main->SetListEnabled(c.kind, true);
  EXPECT_EQ(w->main->List(c.kind), list);
  // A list writes nothing into the main file's document.
  std::string xml;
  w->main->WriteDocument(xml);
  EXPECT_EQ(xml.find("clearonexit"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryList,
                         ::testing::Values(KindCase{"clipboard", elClipboard, "clipboard.qyb", true, 20},
                                           KindCase{"autolearn", elAutoLearn, "auto.qyb", true, 20},
                                           KindCase{"lastused", elLastUsed, "lastused.qyb", true, 20},
                                           KindCase{"autocorrect", elAutocorrect, "autocorrect.qyb", false, 9999}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lists, TheMainFileWantsTheClipboardAndLastUsedListsByDefault) {
  EXPECT_TRUE(w->main->ClipboardListEnabled());
  EXPECT_FALSE(w->main->AutoLearnListEnabled());
  EXPECT_TRUE(w->main->LastUsedListEnabled());
  EXPECT_FALSE(w->main->AutocorrectListEnabled());
  EXPECT_EQ(w->main->ClipboardList(), nullptr) << "made when the main window switches it on";
}

TEST_F(Lists, SwitchingOffRemovesTheListItsFileAndItsBackup) {
  TExtendedFile* list = Enable(elAutocorrect);
  Add(list, u"teh");
  list->Flush();
  w->WriteBytes(ListPath(elAutocorrect) + u".bak", "an older list");
  w->main->SetModified(false);
  w->main->SetAutocorrectListEnabled(false);
  EXPECT_EQ(w->main->AutocorrectList(), nullptr);
  EXPECT_TRUE(w->events.Has("listremoved:3"));
  EXPECT_FALSE(w->Exists(ListPath(elAutocorrect)));
  EXPECT_FALSE(w->Exists(ListPath(elAutocorrect) + u".bak"));
  EXPECT_TRUE(w->main->Modified());
  // On again: a fresh, empty list with the autocorrect defaults.
  list = Enable(elAutocorrect);
  EXPECT_EQ(list->ChildCount(), 0);
  EXPECT_EQ(list->MaxCount(), 9999);
  EXPECT_FALSE(list->ClearOnExit());
}

TEST_F(Lists, AListGoesWhateverTheRightsOfTheMainFile) {
  TExtendedFile* list = Enable(elClipboard);
  w->main->SetReadOnly(true);
  EXPECT_NE(list->InsertNew(nullptr, ikPhrase, u"still recorded", u""), nullptr);
  w->main->SetClipboardListEnabled(false);
  EXPECT_EQ(w->main->ClipboardList(), nullptr);
  EXPECT_EQ(w->main->ChildCount(), 0);
}

TEST_F(Lists, AReloadOfTheMainFileKeepsItsLists) {
  TExtendedFile* list = Enable(elLastUsed);
  list->SetClearOnExit(false);
  Add(list, u"kept");
  w->main->Reload();
  list = w->main->LastUsedList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Parent(), w->main.get());
  EXPECT_EQ(Entries(list), std::vector<std::string>{"kept"});
  EXPECT_EQ(w->main->AutoLearnList(), nullptr) << "a list that was off stays off";
}

// Lists that clear on exit keep their entries in memory only; reading the
// files again in the same run (the network switched on or off, the main
// file read again) keeps them, in their order, and each list's own file
// still holds only its header.
TEST_F(Lists, AReloadInTheSameRunKeepsWhatAListThatClearsOnExitHolds) {
  TExtendedFile* clipboard = Enable(elClipboard);
  TExtendedFile* lastUsed = Enable(elLastUsed);
  ASSERT_TRUE(clipboard->ClearOnExit());
  for (const char16_t* d : {u"copied first", u"copied then"}) Add(clipboard, d);
  Add(lastUsed, u"used");
  const struct {
    const char* name;
    std::function<void()> reload;
  } reloads[] = {
      {"network on", [&] { w->main->SetNetworkEnabled(true); }},
      {"network off", [&] { w->main->SetNetworkEnabled(false); }},
      {"main file read again", [&] { w->main->Reload(); }},
  };
  for (const auto& r : reloads) {
    r.reload();
    clipboard = w->main->ClipboardList();
    lastUsed = w->main->LastUsedList();
    ASSERT_NE(clipboard, nullptr) << r.name;
    EXPECT_EQ(Entries(clipboard), (std::vector<std::string>{"copied then", "copied first"})) << r.name;
    EXPECT_EQ(Entries(lastUsed), std::vector<std::string>{"used"}) << r.name;
    EXPECT_EQ(StoredEntries(ListPath(elClipboard)), std::vector<std::string>{}) << r.name;
  }
  // The entries are the list's as before: new ones come first, the limit
  // holds.
  clipboard->SetMaxCount(2);
  Add(clipboard, u"copied last");
  EXPECT_EQ(Entries(clipboard), (std::vector<std::string>{"copied last", "copied then"}));
}

TEST_F(Lists, ANewListGetsTheHotkeyOfItsKind) {
  StoreValues().NewListHotkeys[elClipboard] = 0x0343;
  TExtendedFile* list = Enable(elClipboard);
  EXPECT_EQ(list->Shortcut(), 0x0343);
  EXPECT_EQ(w->hotkeys.registered.size(), 1u);
  // Kept in the list's file, so an existing list keeps its own.
  Restart();
  StoreValues().NewListHotkeys[elClipboard] = 0x0344;
  list = Enable(elClipboard);
  EXPECT_EQ(list->Shortcut(), 0x0343);
}

// ------------------------------------------------------------- the count

TEST_F(Lists, NewEntriesComeFirstAndTheOldestFallOffTheEnd) {
  TExtendedFile* list = Enable(elClipboard);
  list->SetMaxCount(3);
  for (const char16_t* d : {u"1", u"2", u"3", u"4", u"5"}) Add(list, d);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"5", "4", "3"}));
}

TEST_F(Lists, AMaxCountOfZeroEmptiesTheListAndTheNextAppendMakesRoomForOne) {
  TExtendedFile* list = Enable(elClipboard);
  Add(list, u"a");
  Add(list, u"b");
  list->SetMaxCount(0);
  EXPECT_EQ(list->ChildCount(), 0);
  list->SetMaxCount(-5);
  EXPECT_EQ(list->MaxCount(), 0) << "negative values are ignored";
  EXPECT_NE(list->AddNew(ikPhrase, u"c", u"", false), nullptr);
  EXPECT_EQ(list->MaxCount(), 1);
  EXPECT_NE(list->AddNew(ikPhrase, u"d", u"", false), nullptr);
  EXPECT_EQ(Entries(list), std::vector<std::string>{"d"});
}

TEST_F(Lists, InsertingBesideTheOnlyEntryOfAListOfOneKeepsBoth) {
  TExtendedFile* list = Enable(elClipboard);
  Add(list, u"only");
  list->SetMaxCount(1);
  // Before it, as an item moved in from elsewhere.
  TCustomQymData* moved = w->main->InsertNew(nullptr, ikPhrase, u"moved", u"");
  ASSERT_NE(moved, nullptr);
  TItemPtr item = w->main->ExtractChild(moved);
  ASSERT_TRUE(list->InsertBefore(list->FirstChild(), item, false));
  EXPECT_EQ(list->MaxCount(), 2);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"moved", "only"}));
  // After the reference, with the list full, the end goes but never the
  // reference.
  ASSERT_NE(list->InsertNew(list->FirstChild(), ikPhrase, u"after", u""), nullptr);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"moved", "after"}));
}

// An entry placed after the last entry of a full list: the entries that go
// to make room are taken from the end, passing over the one the new entry
// follows, which stays and gets it after itself.
TEST_F(Lists, PlacedAfterTheLastEntryOfAFullListTheEndGoesButNotTheEntryItFollows) {
  TExtendedFile* list = Enable(elClipboard);
  list->SetMaxCount(3);
  for (const char16_t* d : {u"oldest", u"middle", u"newest"}) Add(list, d);
  TCustomQymData* last = list->LastChild();
  ASSERT_EQ(last->Description(), u"oldest");
  TCustomQymData* moved = w->main->InsertNew(nullptr, ikPhrase, u"moved in", u"");
  TItemPtr item = w->main->ExtractChild(moved);
  ASSERT_TRUE(list->InsertAfter(last, item, false));
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"newest", "oldest", "moved in"}));
  EXPECT_EQ(list->ChildCount(), 3);
}

TEST_F(Lists, AFileWithMoreEntriesThanItsLimitLoadsThemAllAndTrimsAtTheNextInsertion) {
  w->WriteBytes(ListPath(elLastUsed), ListDocument("<maxcount>2</maxcount>\r\n", {u"a", u"b", u"c", u"d"}));
  TExtendedFile* list = Enable(elLastUsed);
  EXPECT_EQ(list->MaxCount(), 2);
  EXPECT_EQ(list->ChildCount(), 4);
  Add(list, u"new");
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"new", "a"}));
}

// ------------------------------------------------- the header of its file

TEST_F(Lists, TheHeaderCarriesTheOptionsAndTheListFollowsTheLanguage) {
  w->WriteBytes(ListPath(elAutoLearn),
                ListDocument("<description>" + B64(u"Old name") +
                                 "</description>\r\n<clearonexit>maybe</clearonexit>\r\n<maxcount>many</maxcount>\r\n"
                                 "<server>" + B64(u"srv") + "</server>\r\n<network>1</network>\r\n",
                             {u"learned"}));
  TExtendedFile* list = Enable(elAutoLearn);
  EXPECT_EQ(list->Description(), u"Text 331");
  EXPECT_TRUE(list->ClearOnExit()) << "not a Boolean gives true";
  EXPECT_EQ(list->MaxCount(), 20) << "not a number gives 20";
  EXPECT_EQ(list->LocationKind(), lkLocal);
  EXPECT_TRUE(list->Server().empty());
  EXPECT_EQ(list->ChildCount(), 1);
  std::string header;
  list->WriteHeaderXML(header, true);
  EXPECT_NE(header.find("<clearonexit>True</clearonexit>"), std::string::npos);
  EXPECT_EQ(header.find("maxcount"), std::string::npos) << "20 is not written";
  list->SetMaxCount(7);
  list->SetClearOnExit(false);
  header.clear();
  list->WriteHeaderXML(header, true);
  EXPECT_NE(header.find("<clearonexit>False</clearonexit>"), std::string::npos);
  EXPECT_NE(header.find("<maxcount>7</maxcount>"), std::string::npos);
}

// ------------------------------------------------ clearing and keeping

TEST_F(Lists, AListWithoutClearOnExitKeepsItsEntriesAcrossRuns) {
  TExtendedFile* list = Enable(elAutocorrect);
  Add(list, u"recieve");
  Add(list, u"teh");
  Restart();
  list = Enable(elAutocorrect);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"teh", "recieve"}));
  EXPECT_EQ(list->MaxCount(), 9999);
}

TEST_F(Lists, AListThatClearsOnExitIsWrittenEmptyEvenWhenUnchanged) {
  w->WriteBytes(ListPath(elClipboard), ListDocument("<clearonexit>True</clearonexit>\r\n", {u"x", u"y"}));
  TExtendedFile* list = Enable(elClipboard);
  EXPECT_EQ(list->ChildCount(), 2);
  EXPECT_FALSE(list->Modified());
  w->main.reset();
  EXPECT_EQ(StoredEntries(ListPath(elClipboard)), std::vector<std::string>{});
  EXPECT_EQ(StoredEntries(ListPath(elClipboard) + u".bak"), (std::vector<std::string>{"x", "y"}));
}

TEST_F(Lists, TheBackupKeepsTheLastListWithEntriesNotAnEmptyOne) {
  TExtendedFile* list = Enable(elLastUsed);
  list->SetClearOnExit(false);
  for (const char16_t* d : {u"one", u"two", u"three"}) Add(list, d);
  list->Flush();
  EXPECT_EQ(StoredEntries(ListPath(elLastUsed)), (std::vector<std::string>{"three", "two", "one"}));
  list->SetClearOnExit(true);
  Restart();  // written empty; the backup holds the three entries
  EXPECT_EQ(StoredEntries(ListPath(elLastUsed) + u".bak"), (std::vector<std::string>{"three", "two", "one"}));
  list = Enable(elLastUsed);
  EXPECT_EQ(list->ChildCount(), 0);
  Restart();  // written empty again: the backup stays
  EXPECT_EQ(StoredEntries(ListPath(elLastUsed) + u".bak"), (std::vector<std::string>{"three", "two", "one"}));
  Restart();
  EXPECT_EQ(StoredEntries(ListPath(elLastUsed)), std::vector<std::string>{});
  EXPECT_EQ(StoredEntries(ListPath(elLastUsed) + u".bak"), (std::vector<std::string>{"three", "two", "one"}));
}

// Fails one kind of file step.
class FailingStep : public TFileOperations {
 public:
  explicit FailingStep(std::string step) : step_(std::move(step)) {}
  void RenameFile(const std::u16string& oldName, const std::u16string& newName) override {
    if (step_ == "rename") throw EQymDataError("Cannot rename: injected");
    TFileOperations::RenameFile(oldName, newName);
  }
  void ReplaceFile(const std::u16string& fileName, const std::u16string& replacement,
                   const std::u16string& backupName) override {
    if (step_ == "replace") throw EQymDataError("Cannot replace: injected");
    TFileOperations::ReplaceFile(fileName, replacement, backupName);
  }

 private:
  std::string step_;
};

TEST_F(Lists, AFailedEmptyWriteAtExitIsLoggedAndShown) {
  std::vector<std::u16string> boxes;
  StoreCallbacks().ShowErrorBox = [&](const std::u16string& caption, const std::u16string& text) {
    boxes.push_back(caption + u"|" + text);
  };
  FailingStep ops("replace");
  TExtendedFile* list = Enable(elClipboard);
  Add(list, u"x");
  StoreEnvironment().FileOperations = &ops;
  w->main->SetListEnabled(elClipboard, true);
  EXPECT_NO_THROW(w->main->SetClipboardListEnabled(false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], u"Error|Error aquired while saving phrase file: \rCannot replace: injected");
  EXPECT_EQ(w->events.CountOf("log:SaveToFile: Cannot replace: injected"), 1u);
}

TEST_F(Lists, NothingIsWrittenOnceTheProgramDriveIsRemoved) {
  w->WriteBytes(ListPath(elClipboard), ListDocument("", {u"x"}));
  const std::string before = w->ReadBytes(ListPath(elClipboard));
  Enable(elClipboard);
  StoreEnvironment().ProgramDriveRemoved = true;
  w->main.reset();
  EXPECT_EQ(w->ReadBytes(ListPath(elClipboard)), before);
}

// ------------------------------------------------- a list file that is damaged

TEST_F(Lists, AnUnreadableListFileIsMovedAsideAndTheUserIsTold) {
  const std::string damaged = std::string("PK\x03\x04", 4) + "half of a list";
  w->WriteBytes(ListPath(elClipboard), damaged);
  w->WriteBytes(ListPath(elClipboard) + u".bak", ListDocument("", {u"from the backup"}));
  TExtendedFile* list = Enable(elClipboard);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ChildCount(), 0);
  EXPECT_FALSE(list->IsReadOnly());
  EXPECT_EQ(w->ReadBytes(ListPath(elClipboard) + u".damaged"), damaged);
  EXPECT_FALSE(w->Exists(ListPath(elClipboard)));
  EXPECT_EQ(w->PostedCount(WM_FileLoadError), 1u);
  EXPECT_EQ(LoadErrorFile(), list);
  EXPECT_EQ(LoadErrorText(), u"Phrase file is damaged!\rThe list file was moved aside to: " + ListPath(elClipboard) +
                                 u".damaged");
  // The list works on; what it writes never reaches the damaged file or
  // the backup.
  list->SetClearOnExit(false);
  Add(list, u"new");
  w->main.reset();
  EXPECT_EQ(w->ReadBytes(ListPath(elClipboard) + u".damaged"), damaged);
  EXPECT_EQ(StoredEntries(ListPath(elClipboard)), std::vector<std::string>{"new"});
  EXPECT_EQ(StoredEntries(ListPath(elClipboard) + u".bak"), std::vector<std::string>{"from the backup"});
}

// A list file is read with the same bounds as every phrase file: one that
// holds a gigabyte in a megabyte is refused at once and moved aside.
TEST_F(Lists, AListFileThatHoldsMoreThanTheProgramHoldsIsRefusedAndMovedAside) {
  for (const char* name : {"value_1000_MiB", "zeros_1_GiB", "ten_million_attributes"}) {
    const THostileFile hostile = MakeHostileFile(name);
    w->WriteBytes(ListPath(elLastUsed), hostile.bytes);
    TExtendedFile* list = Enable(elLastUsed);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(list->ChildCount(), 0) << name;
    EXPECT_EQ(w->ReadBytes(ListPath(elLastUsed) + u".damaged"), hostile.bytes) << name;
    EXPECT_LT(LoadErrorText().size(), 300u) << name;
    w->main->SetLastUsedListEnabled(false);
    std::filesystem::remove(NativePath(ListPath(elLastUsed) + u".damaged"));
  }
}

TEST_F(Lists, AnUnreadableListFileThatCannotBeMovedStaysReadOnly) {
  const std::string damaged = "<phrases><phrase>";
  w->WriteBytes(ListPath(elLastUsed), damaged);
  FailingStep ops("rename");
  StoreEnvironment().FileOperations = &ops;
  TExtendedFile* list = Enable(elLastUsed);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsReadOnly());
  EXPECT_EQ(w->PostedCount(WM_FileLoadError), 1u);
  EXPECT_NE(LoadErrorText().find(u"could not be moved aside"), std::u16string::npos);
  w->main.reset();
  EXPECT_EQ(w->ReadBytes(ListPath(elLastUsed)), damaged);
}

}  // namespace
}  // namespace qym::testing
