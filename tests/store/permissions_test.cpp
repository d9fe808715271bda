/*
 * Checks how TQymPermissions answers who may read or write an item, given an owner, a caller's
 * user, domain and groups, and separate read and write lists. A table drives the read check;
 * single tests then cover the callers who pass regardless of the lists, write checks, list
 * changes, nesting under a parent and the predicates. CheckWrite repeats the read check's refusal
 * before its own lists count. The super user is static state shared by all objects, so tests that
 * check access clear it first.
 */
#include "store/permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text_convert.h"

namespace qym {
namespace {

struct ReadRow {
  const char* name;
  const char16_t* readUsers;
  const char16_t* readDomains;
  const char16_t* readGroups;
  const char16_t* user;
  const char16_t* domain;
  const char16_t* groups;
  // When true, an empty group list no longer refuses a caller who has groups: with all lists
  // empty, alice in "staff" gets pcReadGroup if false and pcAllowed if true.
  bool skipEmptyGroups;
  uint8_t code;
};

class CheckReadTest : public ::testing::TestWithParam<ReadRow> {
 protected:
  void SetUp() override { TQymPermissions::SetSuperUser(u""); }
};

TEST_P(CheckReadTest, AnswersTheRefusalOfTheLastStepThatSetOne) {
  const ReadRow& r = GetParam();
  // No row uses "owner" as its caller, since an owner passes whatever the lists say and would hide
  // the result of the row.
  TQymPermissions p(u"owner");
  p.SetReadUsers(r.readUsers);
  p.SetReadDomains(r.readDomains);
  p.SetReadGroups(r.readGroups);
  EXPECT_EQ(p.CheckRead({r.user, r.domain, r.groups}, r.skipEmptyGroups), r.code);
  // Writing needs reading first.
  if (r.code) {
    // The write lists keep their default of everybody, so a refusal here can come only from the
    // read lists.
    EXPECT_EQ(p.CheckWrite({r.user, r.domain, r.groups}, r.skipEmptyGroups), r.code);
  }
}

// A later refusal replaces an earlier one, while a match in one list grants. With "bob" as the
// only named user, alice without groups gets pcReadUser, but alice in "staff" gets pcReadGroup
// from the empty group list. Names are split at commas without trimming, so "bob, alice" does not
// name alice.
const ReadRow kReadRows[] = {
    {"AllStar", u"*", u"*", u"*", u"x", u"D", u"g", false, pcAllowed},
    {"AnyStarGrants", u"", u"*", u"", u"x", u"D", u"g", false, pcAllowed},
    {"AllEmptyNoGroups", u"", u"", u"", u"alice", u"", u"", false, pcAllowed},
    {"AllEmptyWithGroup", u"", u"", u"", u"alice", u"", u"staff", false, pcReadGroup},
    {"AllEmptyWithGroupSkipped", u"", u"", u"", u"alice", u"", u"staff", true, pcAllowed},
    {"UserNamed", u"bob", u"", u"", u"bob", u"", u"", false, pcAllowed},
    {"UserNamedOtherCase", u"bob", u"", u"", u"BOB", u"", u"", false, pcAllowed},
    {"UserRefused", u"bob", u"", u"", u"alice", u"", u"", false, pcReadUser},
    {"UserRefusedGroupLast", u"bob", u"", u"", u"alice", u"", u"staff", false, pcReadGroup},
    {"UserRefusedGroupSkipped", u"bob", u"", u"", u"alice", u"", u"staff", true, pcReadUser},
    {"DomainGrants", u"bob", u"SALES", u"", u"alice", u"SALES", u"", false, pcAllowed},
    {"DomainRefused", u"bob", u"SALES", u"", u"alice", u"HR", u"", false, pcReadDomain},
    {"BlankBelongsToName", u"bob, alice", u"", u"", u"alice", u"", u"", false, pcReadUser},
    {"OneOfTheGroups", u"", u"", u"staff,admins", u"x", u"", u"guests,admins", false, pcAllowed},
    {"NoneOfTheGroups", u"", u"", u"staff,admins", u"x", u"", u"guests", false, pcReadGroup},
};

INSTANTIATE_TEST_SUITE_P(Lists, CheckReadTest, ::testing::ValuesIn(kReadRows),
                         [](const ::testing::TestParamInfo<ReadRow>& info) {
                           // GoogleTest accepts only unique names without spaces or punctuation
                           // here, which a new row's name must respect.
                           return std::string(info.param.name);
                         });

TEST(Permissions, OwnerEmptyOwnerAndDisabledPassEverything) {
  TQymPermissions::SetSuperUser(u"");
  // Only bob is named; empty lists name nobody.
  TAccessLists closed{u"bob", u"bob", u"", u"", u"", u""};
  TQymPermissions p(u"Owner");
  p.SetLists(closed);
  EXPECT_EQ(p.CheckRead({u"owner", u"", u"staff"}, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite({u"OWNER", u"", u"staff"}, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite({u"eve", u"", u""}, false), pcReadUser);
  p.SetEnabled(false);
  EXPECT_EQ(p.CheckWrite({u"eve", u"", u""}, false), pcAllowed);
  // An item with an empty owner belongs to nobody in particular, so even eve passes the lists that
  // refused her above.
  TQymPermissions open(u"");
  open.SetLists(closed);
  EXPECT_EQ(open.CheckWrite({u"eve", u"", u"staff"}, false), pcAllowed);
}

TEST(Permissions, ListsOfEverybodyLetAStrangerReadAndWriteAnOwnedItem) {
  TQymPermissions::SetSuperUser(u"");
  TQymPermissions p(u"owner");
  const TUserIdentity stranger{u"eve", u"ELSEWHERE", u"guests"};
  EXPECT_EQ(p.CheckRead(stranger, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite(stranger, false), pcAllowed);
  // The values alternate between read and write for users, domains and groups: reading is left to
  // bob, writing to everybody. The open write lists do not help a stranger who may not read.
  p.SetLists({u"bob", u"*", u"", u"*", u"", u"*"});
  EXPECT_EQ(p.CheckRead(stranger, false), pcReadGroup);
  EXPECT_EQ(p.CheckWrite(stranger, false), pcReadGroup);
  p.SetReadUsers(u"*");  // one list of everybody lets everybody read
  EXPECT_EQ(p.CheckRead(stranger, false), pcAllowed);
  p.SetLists(TAccessLists{});
  EXPECT_TRUE(p.IsDefault());
  EXPECT_EQ(p.CheckRead(stranger, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite(stranger, true), pcAllowed);
}

TEST(Permissions, OnlyTheRootOptionMakesASuperUser) {
  TQymPermissions p(u"owner");
  p.SetLists({u"bob", u"bob", u"", u"", u"", u""});
  TQymPermissions::SetSuperUser(u"");
  EXPECT_EQ(p.CheckWrite({u"admin", u"", u""}, false), pcReadUser);
  EXPECT_EQ(p.CheckRead({u"", u"", u""}, false), pcAllowed);  // nothing to compare
  TQymPermissions::SetSuperUser(u"Admin");
  EXPECT_EQ(p.CheckWrite({u"admin", u"", u""}, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite({u"eve", u"", u""}, false), pcReadUser);
  // Left set, the name would let "admin" through in whichever test runs next.
  TQymPermissions::SetSuperUser(u"");
}

TEST(Permissions, WriteListsAreCheckedAfterReading) {
  TQymPermissions::SetSuperUser(u"");
  TQymPermissions p(u"owner");
  p.SetWriteUsers(u"bob");
  // The domain and group lists start as "*", and one such list would admit everybody despite the
  // user list.
  p.SetWriteDomains(u"");
  p.SetWriteGroups(u"");
  EXPECT_EQ(p.CheckWrite({u"bob", u"", u""}, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite({u"alice", u"", u""}, false), pcWriteUser);
  EXPECT_EQ(p.CheckWrite({u"alice", u"", u"staff"}, false), pcWriteGroup);
  p.SetWriteDomains(u"SALES");
  EXPECT_EQ(p.CheckWrite({u"alice", u"SALES", u""}, false), pcAllowed);
  EXPECT_EQ(p.CheckWrite({u"alice", u"HR", u""}, false), pcWriteDomain);
}

TEST(Permissions, ChangeListsRefusesToLockTheCallerOut) {
  TQymPermissions::SetSuperUser(u"");
  TQymPermissions p(u"owner");
  p.SetEnabled(false);
  TAccessLists lockout;
  lockout.WriteUsers = u"bob";
  lockout.WriteDomains = u"";
  lockout.WriteGroups = u"";
  // The new lists are tried against the caller first: alice would lose writing under a list of bob
  // alone, so the old lists stay.
  EXPECT_EQ(p.ChangeLists({u"alice", u"", u""}, lockout), pcWriteUser);
  EXPECT_TRUE(p.IsDefault());
  EXPECT_TRUE(p.Enabled());  // enabled again whatever the outcome
  EXPECT_EQ(p.ChangeLists({u"bob", u"", u""}, lockout), pcAllowed);
  EXPECT_EQ(p.WriteUsers(), u"bob");
  EXPECT_TRUE(p.IsWriteByUserOnly());
  // Now alice may not change anything.
  EXPECT_EQ(p.ChangeLists({u"alice", u"", u""}, TAccessLists{}), pcWriteUser);
  EXPECT_EQ(p.ChangeLists({u"alice", u"", u""}, lockout), pcAllowed);  // nothing changes
}

TEST(Permissions, ChildReadListsMustLieWithinTheParents) {
  TQymPermissions::SetSuperUser(u"");
  TQymPermissions parent(u"owner");
  parent.SetReadUsers(u"bob,carol");
  parent.SetReadDomains(u"");
  parent.SetReadGroups(u"");
  EXPECT_EQ(parent.CheckReadLists(u"*", u"", u""), pcReadUser);
  EXPECT_EQ(parent.CheckReadLists(u"bob", u"", u""), pcAllowed);
  EXPECT_EQ(parent.CheckReadLists(u"bob,dave", u"", u""), pcReadUser);
  // The user list fits, but "*" is wider than the parent's empty domain list, so each kind is
  // compared by itself.
  EXPECT_EQ(parent.CheckReadLists(u"bob", u"*", u""), pcReadDomain);

  TQymPermissions child(u"owner");
  child.SetReadUsers(u"carol");
  child.SetReadDomains(u"");
  child.SetReadGroups(u"");
  EXPECT_EQ(child.CheckNested(&parent), pcAllowed);
  EXPECT_EQ(child.CheckNested(nullptr), pcNoPermissions);
  child.SetReadUsers(u"erin");
  EXPECT_EQ(child.CheckNested(&parent), pcReadUser);
  TQymPermissions open(u"owner");
  // Untouched lists mean everybody, which is wider than a parent limited to bob and carol.
  EXPECT_EQ(open.CheckNested(&parent), pcReadUser);
  EXPECT_EQ(child.CheckNested(&open), pcAllowed);
}

TEST(Permissions, WritePredicates) {
  TQymPermissions p(u"o");
  EXPECT_TRUE(p.IsDefault());
  p.SetWriteUsers(u"");
  p.SetWriteDomains(u"");
  p.SetWriteGroups(u"");
  EXPECT_TRUE(p.IsWriteClosed());
  p.SetWriteGroups(u"staff");
  EXPECT_TRUE(p.IsWriteByGroupOnly());
  EXPECT_FALSE(p.IsWriteByDomainOnly());
  p.SetWriteGroups(u"");
  p.SetWriteDomains(u"SALES");
  EXPECT_TRUE(p.IsWriteByDomainOnly());
  // Puts all lists back to everybody but leaves the owner alone.
  p.SetAll();
  EXPECT_TRUE(p.IsDefault());
  EXPECT_EQ(p.Owner(), u"o");
}

}  // namespace
}  // namespace qym
