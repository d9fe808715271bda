// The access rights the editor changes: the presets over a selection, the
// dialog's lists on OK, and a refused change that hands nothing down.
#include <gtest/gtest.h>

#include "base/text_convert.h"
#include "editor/access_rights.h"
#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;

// Compared as UTF-8, so that a failed check prints readable names.
std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

TEST(AccessRights, ListsAreNormalisedAndReadListsTakeTheWriters) {
  EXPECT_EQ(U8(NormalizeAccessList(u" alice , bob ")), "alice,bob");
  EXPECT_EQ(U8(NormalizeAccessList(u"alice,,bob")), "alice,,bob") << "empty names stay where they stand";
  EXPECT_EQ(U8(NormalizeAccessList(u"")), "");
  // The writers come first and the readers second. The readers keep their places, and writers
  // missing among them are added at the end.
  EXPECT_EQ(U8(MergeReadList(u"bob", u"alice")), "alice,bob");
  // "Alice" is already there as "alice", so only bob is added and the readers' spelling stays.
  EXPECT_EQ(U8(MergeReadList(u"Alice,bob", u"alice")), "alice,bob") << "names compare without case";
  // A star already lets everybody read, so no name is added to it.
  EXPECT_EQ(U8(MergeReadList(u"bob", u"*")), "*");
  EXPECT_EQ(U8(MergeReadList(u"bob,carol", u"")), "bob,carol");
  EXPECT_EQ(U8(MergeReadList(u"", u"alice")), "alice");
}

TEST(AccessRights, ThePresetsGiveEverybodyTheUserOrTheUsersGroups) {
  const TUserIdentity who{u"alice", u"SALES", u"staff,sales"};
  const TAccessLists all = PresetLists(TAccessPreset::All, who);
  EXPECT_TRUE(all.IsDefault());
  const TAccessLists me = PresetLists(TAccessPreset::OnlyMe, who);
  // The six lists are joined into one text, so a single comparison also shows that the other lists
  // are empty: two names for the users, then four empty places.
  EXPECT_EQ(U8(me.ReadUsers + u"|" + me.WriteUsers + u"|" + me.ReadGroups + u"|" + me.WriteGroups + u"|" +
               me.ReadDomains + u"|" + me.WriteDomains),
            "alice|alice||||");
  // Here the groups go whole into both group lists, and the user lists stay empty, so the user's
  // own name gives no right by itself.
  const TAccessLists group = PresetLists(TAccessPreset::OnlyMyGroup, who);
  EXPECT_EQ(U8(group.ReadUsers + u"|" + group.WriteUsers + u"|" + group.ReadGroups + u"|" + group.WriteGroups + u"|" +
               group.ReadDomains + u"|" + group.WriteDomains),
            "||staff,sales|staff,sales||");
}

TEST(AccessRights, APresetOnSeveralFoldersPassesOverPhrasesAndReportsTheRefusedOnes) {
  EditorWorld world;
  TCustomQymFolder* a = world.Folder(world.main.get(), u"A");
  TCustomQymFolder* b = world.Folder(world.main.get(), u"B");
  TCustomQymData* phrase = world.Phrase(world.main.get(), u"P");
  // Leaves bob as the only writer, so the change made as alice is refused for this folder alone.
  EditorWorld::RestrictToBob(b);
  const std::vector<TCustomQymData*> refused =
      ApplyAccessPresetToAll({a, phrase, b}, world.main->UserIdentity(), TAccessPreset::OnlyMe);
  // Only the refused folder comes back; the phrase is neither changed nor reported.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], b);
  EXPECT_EQ(U8(a->Permissions().WriteUsers()), "alice");
  EXPECT_EQ(U8(b->Permissions().WriteUsers()), "bob") << "a refused change leaves the folder as it was";
  EXPECT_TRUE(phrase->Permissions().IsDefault()) << "a phrase is passed over";
}

// A folder that hands its rights down but whose change is refused copies
// nothing over its content: the subfolder keeps its own lists.
TEST(AccessRights, ARefusedPresetHandsNothingDown) {
  EditorWorld world;
  TCustomQymFolder* outer = world.Folder(world.main.get(), u"Outer");
  TCustomQymFolder* inner = world.Folder(outer, u"Inner");
  // Lists of its own that differ from both presets used below, so either kind of handing down
  // would show.
  inner->Permissions().SetWriteUsers(u"alice,bob");
  inner->SetPermissionsEnabled(true);
  EditorWorld::RestrictToBob(outer);
  // Set after the restriction and directly on the folder, so it is the preset that is refused and
  // not this flag.
  outer->SetInheritAccess(true);
  EXPECT_NE(ApplyAccessPreset(*outer, world.main->UserIdentity(), TAccessPreset::All), pcAllowed);
  EXPECT_EQ(U8(inner->Permissions().WriteUsers()), "alice,bob");

  // Allowed, the same folder hands its new rights down.
  TQymPermissions::SetSuperUser(u"alice");
  // With alice as super user the same folder accepts the change, which shows that the refusal
  // alone held the handing down back.
  EXPECT_EQ(ApplyAccessPreset(*outer, world.main->UserIdentity(), TAccessPreset::OnlyMe), pcAllowed);
  EXPECT_EQ(U8(inner->Permissions().WriteUsers()), "alice");
  // The super user is shared by the whole program, so it is cleared again or later tests would run
  // with alice's extra rights.
  TQymPermissions::SetSuperUser(u"");
}

TEST(AccessRights, TheDialogsListsAreCleanedMergedAndHandedDownWhenInherited) {
  EditorWorld world;
  TCustomQymFolder* outer = world.Folder(world.main.get(), u"Outer");
  TCustomQymFolder* inner = world.Folder(outer, u"Inner");
  TAccessLists lists;
  lists.ReadUsers = u" carol ";
  lists.WriteUsers = u"alice , bob";
  lists.ReadGroups = lists.WriteGroups = u"";
  lists.ReadDomains = lists.WriteDomains = u"";
  // The last argument is the Inherit box: ticked, the new lists also go to the subfolder.
  ASSERT_EQ(ApplyAccessDialog(*outer, world.main->UserIdentity(), lists, true), pcAllowed);
  // " carol " loses its blanks, then the two writers are added, since who may write must also be
  // able to read.
  EXPECT_EQ(U8(outer->Permissions().ReadUsers()), "carol,alice,bob");
  EXPECT_EQ(U8(outer->Permissions().WriteUsers()), "alice,bob");
  EXPECT_TRUE(outer->InheritAccess());
  EXPECT_EQ(U8(inner->Permissions().WriteUsers()), "alice,bob");

  // Owned by bob and restricted to carol, alice would lock herself out:
  // refused, and nothing changes, the Inherit flag neither.
  outer->Permissions().SetOwner(u"bob");
  // The other lists still hold what was set above; only the writers change.
  lists.WriteUsers = u"carol";
  const uint8_t code = ApplyAccessDialog(*outer, world.main->UserIdentity(), lists, false);
  // The test does not fix which right is missing. It accepts the codes from pcReadDomain to
  // pcWriteUser, which relies on their numeric order.
  EXPECT_GE(code, pcReadDomain);
  EXPECT_LE(code, pcWriteUser);
  EXPECT_EQ(U8(outer->Permissions().WriteUsers()), "alice,bob");
  // The refused call passed false, so a flag that is still set proves that it was not touched.
  EXPECT_TRUE(outer->InheritAccess());
}

TEST(AccessRights, TheOwnerLineNamesAnotherOwner) {
  // Names compare without case, so ALICE is alice herself and gets the line for one's own
  // ownership.
  EXPECT_EQ(OwnerLineNumber(u"ALICE", u"alice"), 108);
  EXPECT_EQ(OwnerLineNumber(u"bob", u"alice"), 107);
}

}  // namespace
}  // namespace qym
