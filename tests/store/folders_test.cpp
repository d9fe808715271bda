// Folders: structure, counts, sorting, hand-down of options and access,
// popup visibility, searches and clearing.
#include <gtest/gtest.h>

#include <string>

#include "store/store_errors.h"
#include "support/store_fakes.h"

namespace qym {
namespace {

using testing::RecordingEntry;
using testing::StoreWorld;
using testing::TestFile;

std::vector<std::string> ChildNames(const TCustomQymFolder* folder) {
  std::vector<std::string> names;
  for (const TCustomQymData* c = folder->FirstChild(); c; c = c->Next())
    names.push_back(WideStringToUTF8(c->Description()));
  return names;
}

// The links agree with each other and with the counts.
void ExpectConsistent(const TCustomQymFolder* folder) {
  int children = 0, items = 0, folders = 0;
  const TCustomQymData* prev = nullptr;
  for (const TCustomQymData* c = folder->FirstChild(); c; c = c->Next()) {
    EXPECT_EQ(c->Prev(), prev);
    EXPECT_EQ(c->Parent(), folder);
    ++children;
    ++items;
    if (const TCustomQymFolder* f = c->AsFolder()) {
      ExpectConsistent(f);
      ++folders;
      items += f->ItemCount();
      folders += f->FolderCount();
    }
    prev = c;
  }
  EXPECT_EQ(folder->LastChild(), prev);
  EXPECT_EQ(folder->ChildCount(), children);
  EXPECT_EQ(folder->ItemCount(), items);
  EXPECT_EQ(folder->FolderCount(), folders);
}

class FolderTest : public ::testing::Test {
 protected:
  StoreWorld world;
  TQymMainFile* main() { return world.main.get(); }
};

// -------------------------------------------------------------- structure

TEST_F(FolderTest, DeletingAFolderCountsOffEverythingBelowIt) {
  TQymFolder* parent = world.Folder(main(), u"parent");
  TQymFolder* doomed = world.Folder(parent, u"doomed");
  for (auto n : {u"1", u"2", u"3"}) world.Phrase(doomed, n);
  TQymFolder* sub = world.Folder(doomed, u"sub");
  world.Phrase(sub, u"4");
  world.Phrase(sub, u"5");
  world.Phrase(parent, u"stays");
  ASSERT_EQ(parent->ItemCount(), 8);
  ASSERT_EQ(parent->FolderCount(), 2);
  EXPECT_TRUE(parent->DeleteChild(doomed));
  EXPECT_EQ(parent->ItemCount(), 1);
  EXPECT_EQ(parent->FolderCount(), 0);
  EXPECT_EQ(main()->ItemCount(), 2);
  ExpectConsistent(main());
}

TEST_F(FolderTest, FolderCountNeverGoesNegative) {
  TQymFolder* f = world.Folder(main(), u"f");
  f->DecFolderCount(5);
  EXPECT_EQ(f->FolderCount(), 0);
  EXPECT_EQ(main()->FolderCount(), 0);
}

TEST_F(FolderTest, AddNewRefusesFileKindsOutOfPlace) {
  TQymFolder* f = world.Folder(main(), u"f");
  EXPECT_THROW(f->AddNew(ikMainFile, u"x", u"", false), EQymDataError);
  EXPECT_THROW(main()->AddNew(ikMainFile, u"x", u"", false), EQymDataError);
  EXPECT_THROW(f->AddNew(ikFile, u"x", u"", false), EQymDataError);
  EXPECT_EQ(f->AddNew(TQymItemKind(9), u"x", u"", false), nullptr);
  EXPECT_EQ(f->ChildCount(), 0);
  auto* file = main()->AddNew(ikFile, u"inc", u"", false);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->OwnerFile(), file);
  EXPECT_EQ(main()->FolderCount(), 2);
  auto* list = main()->AddNew(ikExtendedFile, u"list", u"", false);
  EXPECT_EQ(list->Kind(), ikExtendedFile);
  ExpectConsistent(main());
}

TEST_F(FolderTest, NewFoldersTakeTheParentsFlagsAndOptions) {
  TQymFolder* f = world.Folder(main(), u"f");
  f->SetAllowExport(false);
  f->SetDoShortcuts(false);
  f->SetWritable(false);
  auto* added = f->AddNew(ikFolder, u"added", u"", false)->AsFolder();
  EXPECT_FALSE(added->AllowExport());
  EXPECT_FALSE(added->Writable());
  EXPECT_TRUE(added->DoShortcuts());  // the reader sets the rest
  f->SetWritable(true);
  TQymFolder* inserted = world.Folder(f, u"inserted");
  EXPECT_FALSE(inserted->DoShortcuts());
  EXPECT_EQ(inserted->Permissions().Owner(), u"alice");
}

TEST_F(FolderTest, InsertNewNeedsTheWriteCheckExceptForAutomaticLists) {
  world.main->readOnly = true;
  EXPECT_EQ(main()->InsertNew(nullptr, ikPhrase, u"p", u""), nullptr);
  EXPECT_NE(main()->InsertNew(nullptr, ikExtendedFile, u"list", u""), nullptr);
  EXPECT_EQ(main()->ChildCount(), 1);
}

TEST_F(FolderTest, InsertAfterAnItemOfAnotherFolderIsRefused) {
  TQymFolder* a = world.Folder(main(), u"a");
  TQymFolder* b = world.Folder(main(), u"b");
  TQymPhrase* inA = world.Phrase(a, u"inA");
  TQymPhrase* p = world.Phrase(b, u"p");
  TItemPtr moving = b->ExtractChild(p);
  EXPECT_FALSE(b->InsertAfter(inA, moving, false));
  ASSERT_TRUE(moving);  // the caller still holds it
  EXPECT_TRUE(a->InsertAfter(inA, moving, false));
  EXPECT_FALSE(moving);
  EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"inA", "p"}));
  ExpectConsistent(main());
}

TEST_F(FolderTest, AFolderCannotBeMovedIntoItselfOrBelowItself) {
  TQymFolder* outer = world.Folder(main(), u"outer");
  TQymFolder* inner = world.Folder(outer, u"inner");
  TQymFolder* deepest = world.Folder(inner, u"deepest");
  world.Phrase(deepest, u"p");
  TItemPtr moving = main()->ExtractChild(outer);
  ASSERT_TRUE(moving);
  EXPECT_THROW(outer->InsertAfter(nullptr, moving, false), EQymDataError);
  EXPECT_THROW(inner->InsertBefore(nullptr, moving, false), EQymDataError);
  EXPECT_THROW(deepest->InsertAfter(deepest->FirstChild(), moving, false), EQymDataError);
  ASSERT_TRUE(moving);
  EXPECT_EQ(outer->ItemCount(), 3);
  // Nothing was lost: it goes back where it was.
  EXPECT_TRUE(main()->InsertAfter(nullptr, moving, false));
  EXPECT_EQ(main()->ItemCount(), 4);
  ExpectConsistent(main());
}

TEST_F(FolderTest, MovingKeepsViewsAndLinksInStep) {
  TQymFolder* a = world.Folder(main(), u"a");
  TQymFolder* b = world.Folder(main(), u"b");
  TQymPhrase* p = world.Phrase(a, u"p");
  world.Phrase(b, u"x");
  world.Phrase(b, u"y");
  TItemPtr moving = a->ExtractChild(p);
  EXPECT_EQ(static_cast<RecordingEntry*>(a->MenuItem())->Texts().size(), 2u);
  EXPECT_TRUE(b->InsertBefore(b->LastChild(), moving, false));
  EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"x", "p", "y"}));
  EXPECT_EQ(world.tree.ChildTexts(b->TreeNode()), (std::vector<std::string>{"x", "p", "y"}));
  EXPECT_TRUE(world.tree.ChildTexts(a->TreeNode()).empty());
  EXPECT_EQ(static_cast<RecordingEntry*>(b->MenuItem())->Texts(),
            (std::vector<std::string>{"x", "p", "y", "-", "Insert new phrase from Clipboard"}));
  ExpectConsistent(main());
}

TEST_F(FolderTest, AMovedFolderHandsItsNewFileToEverythingBelowIt) {
  auto* file = static_cast<TestFile*>(main()->AddNew(ikFile, u"inc", u"", false));
  TQymFolder* f = world.Folder(file, u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  TQymPhrase* p = world.Phrase(sub, u"p");
  ASSERT_EQ(p->OwnerFile(), file);
  TItemPtr moving = file->ExtractChild(f);
  ASSERT_TRUE(main()->InsertAfter(nullptr, moving, false));
  EXPECT_EQ(f->OwnerFile(), main());
  EXPECT_EQ(sub->OwnerFile(), main());
  EXPECT_EQ(p->OwnerFile(), main());
  // The included file goes; the moved items live on under the main file.
  ASSERT_TRUE(main()->DeleteChild(file));
  world.main->SetModified(false);
  EXPECT_TRUE(p->SetDescription(u"renamed"));
  EXPECT_TRUE(world.main->Modified());
  world.main->readOnly = true;
  EXPECT_FALSE(p->CanWrite(false));
}

TEST_F(FolderTest, AnItemCannotBeLinkedTwice) {
  TQymPhrase* p = world.Phrase(main(), u"p");
  TItemPtr fake(p);  // pretends to own a linked child
  EXPECT_FALSE(main()->InsertAfter(nullptr, fake, false));
  fake.release();
  EXPECT_EQ(main()->ChildCount(), 1);
}

TEST_F(FolderTest, SwapSiblingsFixesTheEnds) {
  TQymPhrase* a = world.Phrase(main(), u"a");
  TQymPhrase* b = world.Phrase(main(), u"b");
  world.Phrase(main(), u"c");
  main()->SwapSiblings(a, b);
  EXPECT_EQ(ChildNames(main()), (std::vector<std::string>{"b", "a", "c"}));
  main()->SwapSiblings(a, main()->LastChild());
  EXPECT_EQ(ChildNames(main()), (std::vector<std::string>{"b", "c", "a"}));
  main()->SwapSiblings(b, a);  // not adjacent: nothing
  EXPECT_EQ(ChildNames(main()), (std::vector<std::string>{"b", "c", "a"}));
  ExpectConsistent(main());
}

// -------------------------------------------------------------------- sort

TEST_F(FolderTest, SortPutsFoldersFirstInBothDirections) {
  TQymFolder* f = world.Folder(main(), u"f");
  world.Phrase(f, u"b");
  world.Folder(f, u"z");
  world.Phrase(f, u"A");
  world.Folder(f, u"c");
  f->Sort(false, false, false);
  EXPECT_EQ(ChildNames(f), (std::vector<std::string>{"c", "z", "A", "b"}));
  EXPECT_EQ(world.tree.ChildTexts(f->TreeNode()), (std::vector<std::string>{"c", "z", "A", "b"}));
  EXPECT_EQ(static_cast<RecordingEntry*>(f->MenuItem())->Texts(),
            (std::vector<std::string>{"c", "z", "A", "b", "-", "Insert new phrase from Clipboard"}));
  f->Sort(true, false, false);
  EXPECT_EQ(ChildNames(f), (std::vector<std::string>{"z", "c", "b", "A"}));
  ExpectConsistent(main());
}

TEST_F(FolderTest, SortingTheMainFileReordersTheTrayMenu) {
  world.Phrase(main(), u"b");
  world.Folder(main(), u"z");
  world.Phrase(main(), u"a");
  main()->Sort(false, false, false);
  EXPECT_EQ(ChildNames(main()), (std::vector<std::string>{"z", "a", "b"}));
  EXPECT_EQ(world.tray.Texts(), (std::vector<std::string>{"z", "a", "b"}));
  EXPECT_EQ(world.tree.ChildTexts(main()->TreeNode()), (std::vector<std::string>{"z", "a", "b"}));
}

TEST_F(FolderTest, EqualTextsKeepTheirOrder) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymPhrase* first = world.Phrase(f, u"same");
  world.Phrase(f, u"a");
  TQymPhrase* second = world.Phrase(f, u"SAME");
  f->Sort(false, false, false);
  EXPECT_EQ(f->FirstChild()->Next(), first);
  EXPECT_EQ(f->LastChild(), second);
  f->Sort(true, false, false);
  EXPECT_EQ(f->FirstChild(), first);
}

TEST_F(FolderTest, RecursiveSortByAutotextSortsSubfolders) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  world.Phrase(sub, u"one", u"zz");
  world.Phrase(sub, u"two", u"aa");
  world.Phrase(f, u"x", u"b");
  world.Phrase(f, u"y", u"a");
  f->Sort(false, true, true);
  EXPECT_EQ(ChildNames(f), (std::vector<std::string>{"sub", "y", "x"}));
  EXPECT_EQ(ChildNames(sub), (std::vector<std::string>{"two", "one"}));
  f->Sort(false, false, false);
  EXPECT_EQ(ChildNames(sub), (std::vector<std::string>{"two", "one"}));
}

TEST_F(FolderTest, SortNeedsTheWriteCheck) {
  TQymFolder* f = world.Folder(main(), u"f");
  world.Phrase(f, u"b");
  world.Phrase(f, u"a");
  world.main->readOnly = true;
  f->Sort(false, false, false);
  EXPECT_EQ(ChildNames(f), (std::vector<std::string>{"b", "a"}));
}

// ------------------------------------------------------------- hand-down

TEST_F(FolderTest, NewChildrenInheritOptionsAppsAndAccess) {
  TQymFolder* f = world.Folder(main(), u"f");
  f->SetAutoModeLeft(bmCustom);
  f->SetLeftChars(u"#");
  f->SetReplace(false);
  f->SetCaseSensitive(true);
  f->SetAllowedApps(u"excel.exe");
  TAccessLists lists;
  lists.ReadUsers = u"alice,bob";
  lists.ReadDomains = u"";
  lists.ReadGroups = u"";
  ASSERT_EQ(f->ChangePermissions(main()->UserIdentity(), lists), pcAllowed);
  TQymPhrase* p = world.Phrase(f, u"p");
  EXPECT_EQ(p->AutoModeLeft(), bmCustom);
  EXPECT_EQ(p->GetLeftChars(), u"#");
  EXPECT_FALSE(p->Replace());
  EXPECT_TRUE(p->CaseSensitive());
  EXPECT_EQ(p->AllowedApps(), u"excel.exe");
  EXPECT_EQ(p->Permissions().ReadUsers(), u"alice,bob");
}

TEST_F(FolderTest, SubfoldersTakeOptionsOnlyWhenTheFolderHandsThemDown) {
  TQymFolder* f = world.Folder(main(), u"f");
  f->SetRemChar(true);
  TQymFolder* plain = world.Folder(f, u"plain");
  EXPECT_TRUE(plain->RemChar());  // InsertNew hands down to every new child
  world.Phrase(plain, u"p");
  f->SetRemChar(false);
  f->PropagateAutotextOptions(false);
  EXPECT_TRUE(plain->RemChar());
  f->PropagateAutotextOptions(true);
  EXPECT_FALSE(plain->RemChar());
  EXPECT_FALSE(static_cast<TQymPhrase*>(plain->FirstChild())->RemChar());
  EXPECT_TRUE(plain->InheritSubs());

  f->SetAllowedApps(u"a.exe");
  f->SetAppsEnabled(false);
  f->PropagateApps(true);
  EXPECT_EQ(plain->AllowedApps(), u"a.exe");
  EXPECT_FALSE(static_cast<TQymPhrase*>(plain->FirstChild())->AppsEnabled());
  EXPECT_TRUE(plain->InheritSubApps());
}

TEST_F(FolderTest, TriggerSwitchesPropagateToSubfolders) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  TQymPhrase* p = world.Phrase(sub, u"p", u"abc");
  f->SetTriggersEnabled(false);
  EXPECT_FALSE(sub->DoAutotext());
  EXPECT_FALSE(sub->DoShortcuts());
  EXPECT_FALSE(p->AutotextRegistered());
  f->SetTriggersEnabled(true);
  EXPECT_TRUE(p->AutotextRegistered());
}

TEST_F(FolderTest, PropagatePermissionsHandsListsOwnerAndSwitches) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  TQymPhrase* p = world.Phrase(sub, u"p");
  f->Permissions().SetOwner(u"alice");
  f->Permissions().SetWriteUsers(u"alice");
  f->Permissions().SetEnabled(false);
  f->SetInheritAccess(true);
  sub->Permissions().SetOwner(u"carl");
  f->PropagatePermissions();
  EXPECT_EQ(sub->Permissions().WriteUsers(), u"alice");
  EXPECT_FALSE(sub->Permissions().Enabled());
  EXPECT_TRUE(sub->InheritAccess());
  EXPECT_EQ(sub->Permissions().Owner(), u"carl");  // folders keep their owner
  EXPECT_EQ(p->Permissions().WriteUsers(), u"alice");
  EXPECT_EQ(p->Permissions().Owner(), u"carl");  // items take their folder's
}

TEST_F(FolderTest, ChildReadListsMayNotBeWiderThanAnAncestors) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  TAccessLists narrow;
  narrow.ReadUsers = u"alice";
  narrow.ReadDomains = u"";
  narrow.ReadGroups = u"";
  ASSERT_EQ(f->ChangePermissions(main()->UserIdentity(), narrow), pcAllowed);
  EXPECT_EQ(sub->Permissions().ReadUsers(), u"alice");  // not within: changed too
  TAccessLists wide;
  EXPECT_EQ(sub->ChangePermissions(main()->UserIdentity(), wide), pcReadUser);
  EXPECT_EQ(sub->Permissions().ReadUsers(), u"alice");
  TAccessLists other = narrow;
  other.ReadUsers = u"alice,zoe";
  EXPECT_EQ(sub->ChangePermissions(main()->UserIdentity(), other), pcReadUser);
}

TEST_F(FolderTest, ForcedTreeChangeReachesEverySubfolder) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  TAccessLists lists;
  lists.WriteUsers = u"alice,bob";
  ASSERT_EQ(f->ChangePermissionsTree(main()->UserIdentity(), lists, false), pcAllowed);
  EXPECT_EQ(sub->Permissions().WriteUsers(), u"*");  // its read lists lie within
  ASSERT_EQ(f->ChangePermissionsTree(main()->UserIdentity(), lists, true), pcAllowed);
  EXPECT_EQ(sub->Permissions().WriteUsers(), u"alice,bob");
}

TEST_F(FolderTest, FolderAddsWrapPhraseTexts) {
  TQymFolder* outer = world.Folder(main(), u"outer");
  TQymFolder* middle = world.Folder(outer, u"middle");
  TQymFolder* inner = world.Folder(middle, u"inner");
  TQymPhrase* p = world.Phrase(inner, u"p");
  p->SetContentFromStreams(u"text", u"", u"", nullptr, nullptr, u"", u"");
  inner->SetLeftAdd(u"<");
  inner->SetRightAdd(u">");
  middle->SetLeftAdd(u"[");
  middle->SetRightAdd(u"]");
  outer->SetLeftAdd(u"{");
  outer->SetRightAdd(u"}");
  EXPECT_EQ(p->GetText(true), u"<text>");
  middle->SetInheritAdd(true);
  EXPECT_EQ(p->GetText(true), u"[<text>]");
  outer->SetInheritAdd(true);
  EXPECT_EQ(p->GetText(true), u"{[<text>]}");
  middle->SetInheritAdd(false);
  EXPECT_EQ(p->GetText(true), u"<text>");
  EXPECT_EQ(p->GetText(false), u"text");
}

TEST_F(FolderTest, OldFilesMarkSomeFoldersNotExportable) {
  TQymFolder* a = world.Folder(main(), u"AutoKorrektur");
  TQymFolder* b = world.Folder(main(), u"b");
  TQymPhrase* special = world.Phrase(b, u"rhythm");
  TQymFolder* c = world.Folder(main(), u"c");
  TQymPhrase* ordinary = world.Phrase(c, u"Rhythm");
  TCustomQymFolder::CheckSpecialDescription(a);
  TCustomQymFolder::CheckSpecialDescription(special);
  TCustomQymFolder::CheckSpecialDescription(ordinary);
  EXPECT_FALSE(a->AllowExport());
  EXPECT_FALSE(b->AllowExport());
  EXPECT_TRUE(c->AllowExport());
}

// ------------------------------------------------------------ popup shows

TEST_F(FolderTest, HidingInPopupsHidesSubfoldersAndBlocksShowingThem) {
  TQymFolder* f = world.Folder(main(), u"f");
  TQymFolder* sub = world.Folder(f, u"sub");
  world.Phrase(sub, u"p");
  EXPECT_TRUE(f->SetShowInPopup(false));
  EXPECT_FALSE(sub->ShowInPopup());
  EXPECT_TRUE(sub->IsHiddenInPopup());
  EXPECT_EQ(f->MenuItem(), nullptr);
  EXPECT_EQ(sub->MenuItem(), nullptr);
  EXPECT_TRUE(world.tray.Texts().empty());
  EXPECT_FALSE(sub->SetShowInPopup(true));
  EXPECT_FALSE(sub->ShowInPopup());
  EXPECT_TRUE(f->SetShowInPopup(true));
  EXPECT_EQ(world.tray.Texts(), (std::vector<std::string>{"f"}));
  EXPECT_FALSE(main()->SetShowInPopup(false));
  EXPECT_TRUE(main()->ShowInPopup());
}

// ------------------------------------------------------ menus on demand

// The whole submenu of an entry: role, the three columns, visibility and
// the item it stands for, nested.
std::string MenuDump(const RecordingEntry& entry, const std::string& indent = "") {
  std::string out;
  for (const auto& c : entry.children) {
    out += indent + std::to_string(int(c->role)) + " " + WideStringToUTF8(c->captions[0]) + "|" +
           WideStringToUTF8(c->captions[1]) + "|" + WideStringToUTF8(c->captions[2]) + (c->visible ? "" : " hidden") +
           (c->data ? " @" + WideStringToUTF8(c->data->Description()) : "") + "\n";
    out += MenuDump(*c, indent + "  ");
  }
  return out;
}

// Opens every submenu as a user would, top to bottom: each folder's menu is
// prepared just before it shows.
void OpenEverySubmenu(TCustomQymFolder& folder) {
  folder.PrepareMenu();
  for (TCustomQymData* c = folder.FirstChild(); c; c = c->Next())
    if (TCustomQymFolder* sub = c->AsFolder(); sub && sub->MenuItem()) OpenEverySubmenu(*sub);
}

// A tree with nested folders, hotkeys and autotexts, a separator, a folder
// hidden in popups, and changes made before any menu showed.
struct MenuWorldSteps {
  TQymFolder* mail = nullptr;
  TQymFolder* replies = nullptr;
  TQymFolder* hidden = nullptr;
  void Build(StoreWorld& w) {
    w.main->SetShowAutotextInMenu(true);
    mail = w.Folder(w.main.get(), u"Mail");
    w.Phrase(mail, u"Regards", u"rg");
    replies = w.Folder(mail, u"Replies");
    w.Phrase(replies, u"Thanks", u"ty")->SetShortcut(0x0C54);
    w.Phrase(replies, u"Sorry");
    mail->InsertNew(mail->LastChild(), ikSeparator, u"", u"");
    w.Phrase(mail, u"Sign-off");
    hidden = w.Folder(w.main.get(), u"Hidden");
    w.Phrase(hidden, u"Secret");
    w.Phrase(w.main.get(), u"Top", u"tp");
  }
  void Change(StoreWorld& w) {
    hidden->SetShowInPopup(false);
    w.Phrase(replies, u"Added later");
    replies->FirstChild()->SetDescription(u"Many thanks");
    replies->DeleteChild(replies->FirstChild()->Next());
    TItemPtr moved = mail->ExtractChild(mail->LastChild());
    ASSERT_TRUE(replies->InsertAfter(nullptr, moved, false));
  }
};

TEST(MenusOnDemand, EntriesComeFolderByFolderAndEndAsTheEagerMenuShowsThem) {
  StoreWorld eager, lazy;
  lazy.main->SetMenusOnDemand(true);
  MenuWorldSteps eagerSteps, lazySteps;
  eagerSteps.Build(eager);
  lazySteps.Build(lazy);
  // Nothing of the tree is in the tray menu before it shows.
  EXPECT_EQ(lazy.tray.Count(), 0);

  lazy.main->PrepareMenu();
  // The top level, and the submenus of its folders so that they show their
  // arrows; nothing deeper.
  EXPECT_EQ(lazy.tray.Texts(), (std::vector<std::string>{"Mail", "Hidden", "Top"}));
  ASSERT_NE(lazySteps.mail->MenuItem(), nullptr);
  EXPECT_EQ(lazySteps.mail->MenuItem()->Count(), 4 + 2);
  ASSERT_NE(lazySteps.replies->MenuItem(), nullptr);
  EXPECT_EQ(lazySteps.replies->MenuItem()->Count(), 2) << "only the new-phrase entries before Replies opens";

  // Changes while some submenus were never shown.
  eagerSteps.Change(eager);
  lazySteps.Change(lazy);
  OpenEverySubmenu(*lazy.main);
  const std::string shown = MenuDump(eager.tray);
  EXPECT_EQ(MenuDump(lazy.tray), shown);
  EXPECT_NE(shown.find("Many thanks"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Sign-off"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Secret"), std::string::npos) << shown;

  // A folder shown again in popups, then opened.
  eagerSteps.hidden->SetShowInPopup(true);
  lazySteps.hidden->SetShowInPopup(true);
  OpenEverySubmenu(*lazy.main);
  EXPECT_EQ(MenuDump(lazy.tray), MenuDump(eager.tray));
  EXPECT_NE(MenuDump(eager.tray).find("Secret"), std::string::npos);
}

// ---------------------------------------------------------------- searches

TEST_F(FolderTest, SearchesWalkDepthFirst) {
  TQymFolder* a = world.Folder(main(), u"a");
  TQymFolder* b = world.Folder(a, u"target");
  TQymPhrase* first = world.Phrase(b, u"first");
  TQymPhrase* second = world.Phrase(a, u"target");
  first->SetContentFromStreams(u"{#insert Greeting}", u"", u"", nullptr, nullptr, u"", u"");
  second->SetContentFromStreams(u"plain text", u"", u"", nullptr, nullptr, u"", u"");
  TQymFolder* c = world.Folder(main(), u"target");

  EXPECT_EQ(TCustomQymFolder::FindFirstPhrase(main()), first);
  std::vector<TCustomQymData*> found;
  EXPECT_TRUE(TCustomQymFolder::CollectByDescription(main(), u"target", found));
  EXPECT_EQ(found, (std::vector<TCustomQymData*>{b, second, c}));
  EXPECT_EQ(TCustomQymFolder::FindFolderByDescription(main(), u"target", nullptr), b);
  EXPECT_EQ(TCustomQymFolder::FindFolderByDescription(main(), u"target", c), c);
  EXPECT_EQ(TCustomQymFolder::FindFolderByDescription(main(), u"TARGET", nullptr), nullptr);
  EXPECT_EQ(main()->FindInsertingPhrase(u"greeting", nullptr), first);
  EXPECT_EQ(main()->FindInsertingPhrase(u"greeting", first), nullptr);
  std::u16string texts;
  main()->CollectPlainTexts(texts);
  EXPECT_EQ(texts, u"\rplain text");
}

// -------------------------------------------------------------------- clear

TEST_F(FolderTest, ClearEmptiesTheFileAndResetsItsTriggers) {
  auto* file = static_cast<TestFile*>(main()->AddNew(ikFile, u"inc", u"", false));
  world.Phrase(world.Folder(file, u"f"), u"p", u"abc");
  file->SetAutotext(u"fileauto");
  file->SetDoShortcuts(false);
  file->SetReplace(false);
  file->readOnly = true;
  file->Clear();
  EXPECT_EQ(file->ChildCount(), 0);
  EXPECT_EQ(file->FirstChild(), nullptr);
  EXPECT_EQ(file->LastChild(), nullptr);
  EXPECT_EQ(file->Autotext(), u"");
  EXPECT_TRUE(file->DoShortcuts());
  EXPECT_TRUE(file->Replace());
  EXPECT_FALSE(file->Clearing());
  EXPECT_EQ(main()->ItemCount(), 1);
  EXPECT_EQ(world.main->TriggerIndex().AutotextIndex().Count(), 0);
  EXPECT_EQ(world.tree.updateDepth, 0);
  EXPECT_TRUE(world.events.Has("log:Clear, count = 1"));
  EXPECT_TRUE(world.events.Has("clearstart:inc"));
  EXPECT_TRUE(world.events.Has("clearend:inc"));
  EXPECT_TRUE(world.events.Has("log:Clear end"));
  ExpectConsistent(main());
}

TEST_F(FolderTest, AClearFromInsideAClearIsRefused) {
  struct Reentering : testing::RecordingEvents {
    TCustomQymFile* file = nullptr;
    void OnItemRemoved(TCustomQymData& item) override {
      RecordingEvents::OnItemRemoved(item);
      if (file) file->Clear();
    }
  } events;
  world.main->SetEvents(&events);
  auto* file = static_cast<TestFile*>(main()->AddNew(ikFile, u"inc", u"", false));
  world.Phrase(file, u"a");
  world.Phrase(file, u"b");
  events.file = file;
  file->Clear();
  events.file = nullptr;
  EXPECT_EQ(file->ChildCount(), 0);
  EXPECT_TRUE(events.Has("log:Warning: Clear procedure is already being running"));
  world.main->SetEvents(&world.events);
  ExpectConsistent(main());
}

}  // namespace
}  // namespace qym
