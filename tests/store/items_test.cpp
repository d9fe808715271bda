// The item root: write discipline, access questions, default descriptions,
// the tree node and the menu entry every item keeps in step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/store_errors.h"
#include "support/store_fakes.h"

namespace qym {
namespace {

using testing::RecordingEntry;
using testing::RecordingTree;
using testing::StoreWorld;

// ------------------------------------------------------------ write discipline

struct SetterRow {
  // Used as the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  // Decides what SetUp builds, and must fit the casts that the row's two functions make.
  TQymItemKind kind;
  // Applies the setter with the item's current value (same) or a new one.
  std::function<bool(TCustomQymData&, bool newValue)> apply;
  // Gives the value as text, so that the same tests can compare strings, numbers and flags.
  std::function<std::string(TCustomQymData&)> read;
};

// Dereferences what AsData returns without a check, so a row may use it only for a kind that has
// such a view; the rows here do so for phrases, folders and a variable.
TQymData& Data(TCustomQymData& i) { return *i.AsData(); }
TCustomQymFolder& Folder(TCustomQymData& i) { return *i.AsFolder(); }
// A static_cast checks nothing at run time, so the row's kind has to be ikPhrase.
TQymPhrase& Phrase(TCustomQymData& i) { return static_cast<TQymPhrase&>(i); }
TQymVariable& Variable(TCustomQymData& i) { return static_cast<TQymVariable&>(i); }
std::string S(const std::u16string& s) { return WideStringToUTF8(s); }
std::string B(bool b) { return b ? "1" : "0"; }
std::string N(long long n) { return std::to_string(n); }

// Every row has to keep two promises: false writes the value a fresh item already has, and true
// writes a different one. A flag that starts on is therefore passed as !n, so that "new" switches
// it off, while RemChar starts off and is passed as n.
const SetterRow kCheckedSetters[] = {
    {"Description", ikPhrase,
     [](TCustomQymData& i, bool n) { return i.SetDescription(n ? u"new" : i.Description()); },
     [](TCustomQymData& i) { return S(i.Description()); }},
    {"Author", ikPhrase, [](TCustomQymData& i, bool n) { return i.SetAuthor(n ? u"me" : u""); },
     [](TCustomQymData& i) { return S(i.Author()); }},
    {"Color", ikFolder, [](TCustomQymData& i, bool n) { return i.SetColor(n ? 0xFF : clMenu); },
     [](TCustomQymData& i) { return N(i.Color()); }},
    {"Shortcut", ikPhrase, [](TCustomQymData& i, bool n) { return Data(i).SetShortcut(n ? 0x0C43 : 0); },
     [](TCustomQymData& i) { return N(Data(i).Shortcut()); }},
    {"Autotext", ikPhrase, [](TCustomQymData& i, bool n) { return Data(i).SetAutotext(n ? u"sig" : u""); },
     [](TCustomQymData& i) { return S(Data(i).Autotext()); }},
    {"AutoModeLeft", ikPhrase,
     [](TCustomQymData& i, bool n) { return Data(i).SetAutoModeLeft(n ? bmLetters : bmDefault); },
     [](TCustomQymData& i) { return N(Data(i).AutoModeLeft()); }},
    {"AutoModeRight", ikPhrase,
     [](TCustomQymData& i, bool n) { return Data(i).SetAutoModeRight(n ? bmPrefix : bmDefault); },
     [](TCustomQymData& i) { return N(Data(i).AutoModeRight()); }},
    {"AutoPaste", ikPhrase, [](TCustomQymData& i, bool n) { return Data(i).SetAutoPaste(!n); },
     [](TCustomQymData& i) { return B(Data(i).AutoPaste()); }},
    {"Replace", ikFolder, [](TCustomQymData& i, bool n) { return Data(i).SetReplace(!n); },
     [](TCustomQymData& i) { return B(Data(i).Replace()); }},
    {"RemChar", ikVariable, [](TCustomQymData& i, bool n) { return Data(i).SetRemChar(n); },
     [](TCustomQymData& i) { return B(Data(i).RemChar()); }},
    {"DoAutotext", ikFolder, [](TCustomQymData& i, bool n) { return Folder(i).SetDoAutotext(!n); },
     [](TCustomQymData& i) { return B(Folder(i).DoAutotext()); }},
    {"DoShortcuts", ikFolder, [](TCustomQymData& i, bool n) { return Folder(i).SetDoShortcuts(!n); },
     [](TCustomQymData& i) { return B(Folder(i).DoShortcuts()); }},
    {"ShowInPopup", ikFolder, [](TCustomQymData& i, bool n) { return Folder(i).SetShowInPopup(!n); },
     [](TCustomQymData& i) { return B(Folder(i).ShowInPopup()); }},
    {"PlainFlag", ikPhrase, [](TCustomQymData& i, bool n) { return Phrase(i).SetPlainFlag(!n); },
     [](TCustomQymData& i) { return B(Phrase(i).PlainOutput()); }},
    {"Content", ikPhrase,
     [](TCustomQymData& i, bool n) {
       // Only the first argument changes. Empty text with everything else empty or null equals the
       // content of a fresh phrase, which the test of equal values relies on.
       return Phrase(i).SetContentFromStreams(n ? u"text" : u"", u"", u"", nullptr, nullptr, u"", u"");
     },
     [](TCustomQymData& i) { return S(Phrase(i).Text()); }},
    {"Value", ikVariable, [](TCustomQymData& i, bool n) { return Variable(i).SetValue(n ? 5 : 0); },
     [](TCustomQymData& i) { return N(Variable(i).Value()); }},
    {"Increment", ikVariable, [](TCustomQymData& i, bool n) { return Variable(i).SetIncrement(n ? 2 : 1); },
     [](TCustomQymData& i) { return N(Variable(i).Increment()); }},
};

// Runs each setter of the table against an item two levels down, in a folder of the main file, so
// that both the file's lock and the folder's permissions can stand in its way.
class CheckedSetterTest : public ::testing::TestWithParam<SetterRow> {
 protected:
  void SetUp() override {
    folder = world.Folder(world.main.get(), u"Folder");
    // The cast gives both branches of the conditional one pointer type.
    item = GetParam().kind == ikFolder
               ? static_cast<TCustomQymData*>(world.Folder(folder, u"Item"))
               : folder->InsertNew(nullptr, GetParam().kind, u"Item", u"");
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the item
    // without asking again.
    ASSERT_NE(item, nullptr);
    // Building the items marks the file modified. Clearing the mark last makes Modified() tell
    // about the setter under test alone.
    world.main->SetModified(false);
  }

  StoreWorld world;
  // This pointer and the next look into the tree held by world; the fixture frees neither.
  TQymFolder* folder = nullptr;
  TCustomQymData* item = nullptr;
};

TEST_P(CheckedSetterTest, ReadOnlyFileRefusesAndChangesNothing) {
  const std::string before = GetParam().read(*item);
  world.main->readOnly = true;
  EXPECT_FALSE(GetParam().apply(*item, true));
  // The returned false is not enough, for a setter could store the value and still report a
  // refusal.
  EXPECT_EQ(GetParam().read(*item), before);
  EXPECT_FALSE(world.main->Modified());
}

TEST_P(CheckedSetterTest, PermissionRefusalChangesNothing) {
  // The folder's write list names somebody else: its items are refused.
  folder->Permissions().SetOwner(u"root");
  folder->Permissions().SetWriteUsers(u"bob");
  folder->Permissions().SetWriteDomains(u"");
  folder->Permissions().SetWriteGroups(u"");
  // A folder is judged by its own lists and a phrase or variable by those of the folder it lies
  // in. An item that is itself a folder therefore needs the same lists, or it would still accept
  // the change.
  if (item->IsFolder()) item->Permissions().SetLists(folder->Permissions().Lists());
  // The item was made by the user, and an owner has rights of his own, so it is handed to somebody
  // else.
  item->Permissions().SetOwner(u"root");
  const std::string before = GetParam().read(*item);
  EXPECT_FALSE(GetParam().apply(*item, true));
  EXPECT_EQ(GetParam().read(*item), before);
  EXPECT_FALSE(world.main->Modified());
}

// The result says whether the write was allowed, not whether anything changed: an equal value
// returns true and leaves the file unmarked.
TEST_P(CheckedSetterTest, EqualValueMarksNothingModified) {
  EXPECT_TRUE(GetParam().apply(*item, false));
  EXPECT_FALSE(world.main->Modified());
}

TEST_P(CheckedSetterTest, NewValueIsStoredAndMarksTheFileModified) {
  const std::string before = GetParam().read(*item);
  EXPECT_TRUE(GetParam().apply(*item, true));
  EXPECT_NE(GetParam().read(*item), before);
  EXPECT_TRUE(world.main->Modified());
}

TEST_P(CheckedSetterTest, LoadingPassesEveryCheck) {
  world.main->readOnly = true;
  folder->Permissions().SetOwner(u"root");
  folder->Permissions().SetWriteUsers(u"bob");
  // Stored values have to reach their items even where the user may not write, so loading passes
  // both the read-only flag and the folder's write list set above.
  world.main->SetLoading(true);
  const std::string before = GetParam().read(*item);
  EXPECT_TRUE(GetParam().apply(*item, true));
  EXPECT_NE(GetParam().read(*item), before);
  world.main->SetLoading(false);
}

// Five tests over seventeen rows make 85 cases. A setter added to the table gets all five without
// further code.
INSTANTIATE_TEST_SUITE_P(Setters, CheckedSetterTest, ::testing::ValuesIn(kCheckedSetters),
                         [](const ::testing::TestParamInfo<SetterRow>& info) {
                           // Ends each case's name with the setter, as in "/Color", where it would
                           // otherwise be a bare index.
                           return std::string(info.param.name);
                         });

TEST(ItemWriteDiscipline, UncheckedSettersWorkOnAReadOnlyFile) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  world.main->readOnly = true;
  // Comes after the items are made, so the mark checked at the end can come only from the setters
  // below.
  world.main->SetModified(false);
  p->SetCaseSensitive(true);
  p->SetAppsEnabled(false);
  p->SetAllowedApps(u"WinWord.exe");
  p->SetDeclineApps(u"NOTEPAD.EXE");
  p->SetPermissionsEnabled(false);
  f->SetInheritApps(true);
  EXPECT_TRUE(p->CaseSensitive());
  EXPECT_FALSE(p->AppsEnabled());
  // Lists of programs are stored in lower case, whatever case they were given in.
  EXPECT_EQ(p->AllowedApps(), u"winword.exe");
  EXPECT_EQ(p->DeclineApps(), u"notepad.exe");
  EXPECT_FALSE(p->GetPermissionsEnabled());
  EXPECT_TRUE(f->InheritApps());
  EXPECT_TRUE(world.main->Modified());
}

TEST(ItemWriteDiscipline, CreateDateAlwaysMarksModified) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  world.main->SetModified(false);
  // Writes back the very date the item has. The setters in the table would treat that as no
  // change, but this one marks the file all the same.
  EXPECT_TRUE(p->SetCreateDate(p->CreateDate()));
  EXPECT_TRUE(world.main->Modified());
}

TEST(ItemWriteDiscipline, AppListsCompareBeforeLowerCasing) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  p->SetAllowedApps(u"Excel.exe");
  world.main->SetModified(false);
  p->SetAllowedApps(u"excel.exe");  // the stored text
  EXPECT_FALSE(world.main->Modified());
  // The argument is compared as given: "EXCEL.EXE" differs from the stored "excel.exe", so the
  // file is marked although the stored text ends up the same.
  p->SetAllowedApps(u"EXCEL.EXE");
  EXPECT_TRUE(world.main->Modified());
  EXPECT_EQ(p->AllowedApps(), u"excel.exe");
}

// ------------------------------------------------------------- descriptions

TEST(ItemDescription, EmptyDescriptionTakesTheKindsDefault) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymPhrase* hello = world.Phrase(f, u"x");
  // A phrase takes its default from its own text, with the ends trimmed and the tab turned into a
  // space, which gives "Hello World".
  hello->SetContentFromStreams(u"  Hello\tWorld\r\n", u"", u"", nullptr, nullptr, u"", u"");
  // Blanks alone count as empty.
  hello->SetDescription(u"   ");
  EXPECT_EQ(hello->Description(), u"Hello World");

  TQymPhrase* empty = world.Phrase(f, u"y");
  empty->SetDescription(u"");
  // Without text to draw on, the phrase falls back to a numbered text. The number tells the kinds
  // apart: 1001 here, 1006 for the variable, 1005 for the folder and 1004 for the included file.
  EXPECT_EQ(empty->Description(), u"Text 1001");

  TQymPhrase* longText = world.Phrase(f, u"z");
  longText->SetContentFromStreams(std::u16string(70, u'a'), u"", u"", nullptr, nullptr, u"", u"");
  longText->SetDescription(u"");
  // Seventy characters of text are cut to 64 for the description.
  EXPECT_EQ(longText->Description(), std::u16string(64, u'a'));

  auto* v = f->InsertNew(nullptr, ikVariable, u"v", u"");
  v->SetDescription(u"");
  EXPECT_EQ(v->Description(), u"Text 1006");
  f->SetDescription(u"\t");
  EXPECT_EQ(f->Description(), u"Text 1005");
  auto* file = world.main->AddNew(ikFile, u"inc", u"", false);
  file->SetDescription(u"");
  EXPECT_EQ(file->Description(), u"Text 1004");
  world.main->SetDescription(u"");
  EXPECT_EQ(world.main->Description(), u"Quillorymatic");
  auto* sep = f->InsertNew(nullptr, ikSeparator, u"line", u"");
  sep->SetDescription(u"");
  // A separator has no numbered default; after an empty description it still has "line".
  EXPECT_EQ(sep->Description(), u"line");
}

TEST(ItemDescription, DescriptionIsStoredTrimmedAndComparedUntrimmed) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"name");
  world.main->SetModified(false);
  // The blanks make the argument differ from the stored "name", so the file is marked, and only
  // then does trimming bring back the same text.
  p->SetDescription(u" name ");
  EXPECT_EQ(p->Description(), u"name");
  EXPECT_TRUE(world.main->Modified());
  EXPECT_EQ(world.tray.Child(0)->captions[0], u"name");
}

// ---------------------------------------------------------------- access

TEST(ItemAccess, PhraseFollowsItsFoldersWriteListNotItsOwn) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymPhrase* p = world.Phrase(f, u"p");
  f->Permissions().SetOwner(u"root");
  f->Permissions().SetWriteUsers(u"bob");
  f->Permissions().SetWriteDomains(u"");
  f->Permissions().SetWriteGroups(u"");
  // The phrase's own permissions are still the defaults, so the refusals below can come only from
  // its folder.
  EXPECT_TRUE(p->Permissions().IsDefault());
  EXPECT_FALSE(p->CanWrite(false));
  EXPECT_FALSE(p->IsWritable());
  // Reading has lists of its own, and those were not touched.
  EXPECT_TRUE(p->CanRead());
  EXPECT_FALSE(p->CanDelete());
  EXPECT_FALSE(f->IsWritable());
}

// The owner of a folder may read it whatever its read lists say: whether
// the owner is the user's own shared name (as for the items the user makes)
// or the same name written apart, in any letter case.
TEST(ItemAccess, TheOwnerReadsARestrictedFolderOthersDoNot) {
  struct Row {
    const char16_t* owner;  // null: made by the user
    bool readable;
  };
  // Letter case is ignored, so "ALICE" is the user, but the whole name has to match: "alic" is
  // not.
  for (const Row& row : {Row{nullptr, true}, Row{u"alice", true}, Row{u"ALICE", true}, Row{u"root", false},
                         Row{u"alic", false}}) {
    // A new world for each row keeps the restrictions of one row out of the next.
    StoreWorld world;
    auto* f = world.main->AddNew(ikFolder, u"f", row.owner ? row.owner : u"", false)->AsFolder();
    TCustomQymData* p = f->AddNew(ikPhrase, u"p", u"", false);
    f->Permissions().SetReadUsers(u"bob");
    f->Permissions().SetReadDomains(u"");
    f->Permissions().SetReadGroups(u"");
    const std::string label = row.owner ? WideStringToUTF8(row.owner) : "the user";
    EXPECT_EQ(f->CanRead(), row.readable) << label;
    // The user made the phrase in every row, yet with the folder owned by root it cannot be read:
    // the folder decides, not the phrase's own owner.
    EXPECT_EQ(p->CanRead(), row.readable) << label;
  }
}

TEST(ItemAccess, MainFileEntryNeverWritableIncludedFileFollowsTheMainFile) {
  StoreWorld world;
  auto* file = world.main->AddNew(ikFile, u"inc", u"", false)->AsFile();
  // Holds although the file is not read-only; as the root it lies in no other item.
  EXPECT_FALSE(world.main->IsWritable());
  EXPECT_TRUE(file->IsWritable());
  world.main->readOnly = true;
  // The entry of an included file is part of the main file, so the main file's lock covers it.
  EXPECT_FALSE(file->IsWritable());
  EXPECT_TRUE(file->CanWrite(false));  // its content is its own
}

TEST(ItemAccess, ClearingPassesTheWriteCheckOnlyOutsideUpdates) {
  StoreWorld world;
  auto* file = static_cast<testing::TestFile*>(world.main->AddNew(ikFile, u"inc", u"", false));
  TQymPhrase* p = world.Phrase(file, u"p");
  file->readOnly = true;
  // The refusal comes from the included file's own flag; the main file is still open for writing.
  EXPECT_FALSE(p->CanWrite(false));
  // A clear of the file runs while Clearing is set.
  file->Clear();
  EXPECT_EQ(file->ChildCount(), 0);
  // Clearing empties the included file but leaves its entry in the main file, which is the one
  // item counted.
  EXPECT_EQ(world.main->ItemCount(), 1);
}

TEST(ItemAccess, FolderFolderDeleteNeedsEveryChildDeletable) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  world.Phrase(sub, u"p");
  EXPECT_TRUE(f->CanDelete());
  sub->Permissions().SetOwner(u"root");
  sub->Permissions().SetWriteUsers(u"bob");
  sub->Permissions().SetWriteDomains(u"");
  sub->Permissions().SetWriteGroups(u"");
  // The folder's own rights are unchanged. One protected child is enough to turn both this answer
  // and the next to false.
  EXPECT_FALSE(f->CanDelete());
  EXPECT_FALSE(f->IsWritable());
}

// -------------------------------------------------------------------- views

TEST(ItemViews, SubmenuListsChildrenInOrderBeforeTheFolderEntries) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  auto* menu = static_cast<RecordingEntry*>(f->MenuItem());
  ASSERT_NE(menu, nullptr);
  // Even a folder without children has its separator and its entry for a new phrase, and children
  // must be placed before these two.
  EXPECT_EQ(menu->Texts(), (std::vector<std::string>{"-", "Insert new phrase from Clipboard"}));
  world.Phrase(f, u"b");
  // A null first argument means no item to stand behind, so "a" lands ahead of "b".
  f->InsertNew(nullptr, ikPhrase, u"a", u"");  // first
  world.Phrase(f, u"c");
  EXPECT_EQ(menu->Texts(),
            (std::vector<std::string>{"a", "b", "c", "-", "Insert new phrase from Clipboard"}));
  // The tree shows the children alone, without the two extra entries of the menu.
  EXPECT_EQ(world.tree.ChildTexts(f->TreeNode()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(world.tray.Texts(), (std::vector<std::string>{"f"}));
}

TEST(ItemViews, WriteProtectedFolderHidesItsNewPhraseEntries) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  world.Phrase(f, u"p");
  f->SetWritable(false);
  auto* menu = static_cast<RecordingEntry*>(f->MenuItem());
  // The parentheses mark hidden entries: the two stay in the menu at their places and are not
  // removed.
  EXPECT_EQ(menu->Texts(), (std::vector<std::string>{"p", "(-)", "(Insert new phrase from Clipboard)"}));
}

TEST(ItemViews, MenuColumnsShowAutotextAndHotkeyAsTheMainFileSays) {
  StoreWorld world;
  // Two autotexts parted by a bar; the menu column further down shows the first alone, as "[sig]".
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"sig|signature");
  p->SetShortcut(0x0C43);
  auto* entry = static_cast<RecordingEntry*>(p->MenuItem());
  // At first the main file shows hotkeys and no autotexts, so column 1 is empty and column 2
  // filled.
  EXPECT_EQ(entry->captions[1], u"");
  EXPECT_EQ(entry->captions[2], u"(Ctrl-Alt-C)");
  // The entry was fetched before this change, so the checks below also prove that existing entries
  // are brought up to date.
  world.main->SetShowAutotextInMenu(true);
  world.main->SetShowShortcutInMenu(false);
  EXPECT_EQ(entry->captions[1], u"[sig]");
  EXPECT_EQ(entry->captions[2], u"");
}

TEST(ItemViews, UnreadableItemsHaveNoViewsAfterLoading) {
  StoreWorld world;
  world.main->SetLoading(true);
  auto* f = world.main->AddNew(ikFolder, u"secret", u"root", false);
  auto* p = f->AsFolder()->AddNew(ikPhrase, u"p", u"", false);
  f->Permissions().SetReadUsers(u"bob");
  f->Permissions().SetReadDomains(u"");
  f->Permissions().SetReadGroups(u"");
  // During loading an item gets its node before its rights are known, since the read lists are
  // filled in afterwards. AfterLoad has to take away what should not be seen.
  ASSERT_NE(f->TreeNode(), nullptr);
  // The child finishes before its folder, and both must end without a node.
  p->AfterLoad();
  f->AfterLoad();
  world.main->SetLoading(false);
  EXPECT_EQ(f->TreeNode(), nullptr);
  EXPECT_EQ(p->TreeNode(), nullptr);
  EXPECT_EQ(f->MenuItem(), nullptr);
  EXPECT_TRUE(world.tray.Texts().empty());
  EXPECT_EQ(p->Permissions().Owner(), u"alice");  // an empty owner takes the user
  // A folder the user may not read comes out not writable as well, although its write lists were
  // not touched.
  EXPECT_FALSE(f->AsFolder()->Writable());
}

// The main file is the root of the tree and of the menus: rights that
// would hide another item leave it its node and the tray menu, and taking
// its entries away leaves the tray menu itself.
TEST(ItemViews, TheMainFileKeepsItsNodeAndTheTrayMenuWhateverItsRights) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  world.main->SetLoading(true);
  world.main->Permissions().SetOwner(u"carol");
  world.main->Permissions().SetReadUsers(u"bob");
  world.main->Permissions().SetReadDomains(u"");
  world.main->Permissions().SetReadGroups(u"");
  // Makes sure the rights really shut the user out; otherwise the checks below would prove
  // nothing.
  ASSERT_FALSE(world.main->CanRead());
  world.main->AfterLoad();
  world.main->SetLoading(false);
  EXPECT_NE(world.main->TreeNode(), nullptr);
  EXPECT_EQ(world.main->MenuItem(), &world.tray);

  // Taking away the main file's menu removes the entries below it, while the tray menu itself
  // stays its menu item.
  world.main->SetMenuVisible(false);
  EXPECT_EQ(world.main->MenuItem(), &world.tray);
  EXPECT_EQ(f->MenuItem(), nullptr);
  EXPECT_TRUE(world.tray.Texts().empty());
  // Builds the entries of the children again too, not only its own.
  world.main->CreateMenuItem();
  EXPECT_NE(f->MenuItem(), nullptr);
}

TEST(ItemViews, AnItemMovedWhereItMayBeReadGetsItsNode) {
  StoreWorld world;
  world.main->SetLoading(true);
  auto* hidden = world.main->AddNew(ikFolder, u"hidden", u"root", false)->AsFolder();
  auto* p = hidden->AddNew(ikPhrase, u"p", u"", false);
  hidden->Permissions().SetReadUsers(u"bob");
  hidden->Permissions().SetReadDomains(u"");
  hidden->Permissions().SetReadGroups(u"");
  p->AfterLoad();
  hidden->AfterLoad();
  world.main->SetLoading(false);
  // The starting point of the test: without a node in the hidden folder, the one found later must
  // come from the move.
  ASSERT_EQ(p->TreeNode(), nullptr);
  TQymFolder* open = world.Folder(world.main.get(), u"open");
  // Ownership passes from the folder to the local pointer and then to the new folder, so the item
  // lives on throughout and p can still be used.
  TItemPtr moving = hidden->ExtractChild(p);
  // Null puts the item first, which is why the menu check below looks at the front entry.
  ASSERT_TRUE(open->InsertAfter(nullptr, moving, false));
  ASSERT_NE(p->TreeNode(), nullptr);
  EXPECT_EQ(world.tree.ChildTexts(open->TreeNode()), std::vector<std::string>{"p"});
  EXPECT_EQ(static_cast<RecordingEntry*>(open->MenuItem())->Texts().front(), "p");
}

TEST(ItemViews, FreeingAnItemRemovesItsNodeAndReportsIt) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  world.Phrase(f, u"p");
  // Counted after both items exist, so the difference below is their two nodes.
  const size_t nodes = world.tree.LiveNodes();
  EXPECT_TRUE(f->Delete());
  EXPECT_EQ(world.tree.LiveNodes(), nodes - 2);
  // Removal is reported for every item in the deleted folder as well as for the folder itself.
  // Neither f nor p may be used after Delete.
  EXPECT_TRUE(world.events.Has("removed:f"));
  EXPECT_TRUE(world.events.Has("removed:p"));
  EXPECT_TRUE(world.tray.Texts().empty());
}

TEST(ItemViews, StandaloneEntriesBelongToTheCaller) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  p->SetContentFromStreams(u"hello there", u"", u"", nullptr, nullptr, u"", u"");
  // The caller holds this entry through an owning pointer, and it goes away with that pointer; the
  // entry that the phrase keeps in its menu is a different one.
  auto entry = p->CreateStandaloneMenuItem();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(static_cast<RecordingEntry*>(entry.get())->captions[0], u"p");
  EXPECT_EQ(static_cast<RecordingEntry*>(entry.get())->hint, u"hello there");
  // The entry leads back to its item, so a handler can tell which phrase was chosen.
  EXPECT_EQ(entry->Data(), p);
  auto* sep = world.main->InsertNew(nullptr, ikSeparator, u"", u"");
  auto line = sep->CreateStandaloneMenuItem();
  // The separator was made with an empty text, yet it is shown as "-", both in the caller's entry
  // and in its own menu entry.
  EXPECT_EQ(static_cast<RecordingEntry*>(line.get())->captions[0], u"-");
  EXPECT_EQ(static_cast<RecordingEntry*>(line.get())->role, TMenuEntryRole::Plain);
  EXPECT_EQ(static_cast<RecordingEntry*>(sep->MenuItem())->captions[0], u"-");
}

TEST(ItemViews, MenuHandlersReportClicksAndToggleFolderTriggers) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymPhrase* p = world.Phrase(f, u"p");
  p->MenuItemClick(*p->MenuItem());
  // Clicking a folder reports nothing, so the count of one below belongs to the phrase.
  f->MenuItemClick(*f->MenuItem());
  EXPECT_EQ(world.events.CountOf("click:"), 1u);
  EXPECT_TRUE(world.events.Has("click:p"));

  bool handled = false;
  // A left click with Shift on a folder switches its triggers off and is used up by that, which
  // the handler tells through the last argument.
  f->MenuItemEvent(*f->MenuItem(), TMouseButton::Left, ssShift, 0, 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(f->GetTriggersEnabled());
  // Reset by hand, or the true left by the call before would hide what the next one does.
  handled = false;
  // A plain left click on a phrase is not used up here but left to MenuItemClick; the right click
  // below is taken and reported as "show:p".
  p->MenuItemEvent(*p->MenuItem(), TMouseButton::Left, 0, 0, 0, handled);
  EXPECT_FALSE(handled);
  p->MenuItemEvent(*p->MenuItem(), TMouseButton::Right, 0, 0, 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(world.events.Has("show:p"));

  auto* menu = static_cast<RecordingEntry*>(f->MenuItem());
  // The entry for a new phrase is the last one, after the children and the separator: with the one
  // child here it has index 2 of 3.
  f->NewPhraseItemClick(*menu->Child(menu->Count() - 1));
  EXPECT_TRUE(world.events.Has("newphrase:f"));
}

TEST(ItemAssign, CopiesThroughTheSettersAndKeepsListsPermissions) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymPhrase* source = world.Phrase(f, u"source", u"abc");
  source->SetAuthor(u"someone");
  source->SetShortcut(0x0241);
  source->SetAutoModeLeft(bmCustom);
  // The characters belong to the custom mode set just before, and the copy must receive both.
  source->SetLeftChars(u"xy");
  source->Permissions().SetReadUsers(u"alice,bob");
  source->SetContentFromStreams(u"body", u"", u"", nullptr, nullptr, u"", u"");
  TQymPhrase* copy = world.Phrase(f, u"copy");
  copy->Assign(source);
  EXPECT_EQ(copy->Description(), u"source");
  EXPECT_EQ(copy->Author(), u"someone");
  EXPECT_EQ(copy->Autotext(), u"abc");
  EXPECT_EQ(copy->Shortcut(), 0x0241);
  EXPECT_EQ(copy->GetLeftChars(), u"xy");
  EXPECT_EQ(copy->Text(), u"body");
  // The phrase's own read list travels with the copy.
  EXPECT_EQ(copy->Permissions().ReadUsers(), u"alice,bob");
  // Both phrases are now found under "abc". Copying through the setter enters the autotext in the
  // lookup; a bare copy of the field would leave only the source there.
  EXPECT_EQ(world.ItemsFor(u"abc").size(), 2u);
}

}  // namespace
}  // namespace qym
