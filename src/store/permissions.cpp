/*
 * Decides who may read or write an item, and whether an item's read lists fit below its parent's.
 * A write check includes the read check, and both go through the users, domains and groups in
 * turn, where one match is enough. The list object exists only while some list differs from "*";
 * the setters keep that rule, and the quick answers in the header depend on it. The nesting checks
 * take a child's lists apart and ask the parent's lists about each name. The super-user's name is
 * one value for the whole program.
 */
#include "store/permissions.h"

#include "services/key_case.h"
#include "store/item_text.h"

namespace qym {
namespace {

// Stands for the lists of every object that has none of its own, so that readers get a reference
// without a null test.
const TAccessLists kDefaultLists;

// Only the exact text "*" counts; "*,anna" is an ordinary list of names.
bool IsAll(const std::u16string& list) { return list == u"*"; }

std::u16string& SuperUserName() {
  static std::u16string name;
  return name;
}

bool IsSuperUser(const std::u16string& user) {
  const std::u16string& su = SuperUserName();
  // Without the empty test, a user with no name would match when no super-user is set.
  return !su.empty() && KeySameText(user, su);
}

// The users, domains and groups steps shared by the read and the write
// check, on one triple of lists with its three refusal codes.
uint8_t CheckSteps(const TUserIdentity& who, bool skipEmptyGroups, const std::u16string& users,
                   const std::u16string& domains, const std::u16string& groups, uint8_t userCode,
                   uint8_t domainCode, uint8_t groupCode) {
  // Holds the latest refusal while later steps may still allow. With users "anna" and domains
  // "SALES", ben of SALES first gets the user code, then passes by his domain.
  uint8_t code = pcAllowed;
  if (IsAll(users)) return pcAllowed;
  if (!who.User.empty() && !users.empty()) {
    if (itemtext::ListContainsName(users, who.User)) return pcAllowed;
    code = userCode;
  }
  if (IsAll(domains)) return pcAllowed;
  if (!who.Domain.empty() && !domains.empty()) {
    if (itemtext::ListContainsName(domains, who.Domain)) return pcAllowed;
    code = domainCode;
  }
  if (IsAll(groups)) return pcAllowed;
  // The identity "*" is the filler CheckEachName passes for the kinds it is not asking about, so
  // it is not compared with the list.
  if (!who.Groups.empty() && !IsAll(who.Groups) && !groups.empty()) {
    for (std::u16string_view g : itemtext::Split(who.Groups, u','))
      if (itemtext::ListContainsName(groups, g)) return pcAllowed;
    return groupCode;
  }
  // Reached with groups in the identity but an empty list to compare them with, or with the filler
  // "*". Unless the caller skips this case, the group code replaces an earlier user or domain
  // code.
  if (!who.Groups.empty() && !skipEmptyGroups) code = groupCode;
  return code;
}

// Runs `check` over every name of the three read lists: users as users,
// domains as domains, groups as groups; the first refusal counts.
uint8_t CheckEachName(const TQymPermissions& judge, const std::u16string& users,
                      const std::u16string& domains, const std::u16string& groups) {
  // One refused name refuses the whole list. Against a parent with users "anna,ben" and empty
  // domain and group lists, the child's "anna,carl" passes anna and fails at carl with pcReadUser.
  for (std::u16string_view u : itemtext::Split(users, u',')) {
    const uint8_t c = judge.CheckRead({std::u16string(u), u"*", u"*"}, true);
    if (c) return c;
  }
  for (std::u16string_view d : itemtext::Split(domains, u',')) {
    const uint8_t c = judge.CheckRead({u"*", std::u16string(d), u"*"}, true);
    if (c) return c;
  }
  for (std::u16string_view g : itemtext::Split(groups, u',')) {
    // False here, unlike above: a real group name must be refused when the parent's group list is
    // empty.
    const uint8_t c = judge.CheckRead({u"*", u"*", std::u16string(g)}, false);
    if (c) return c;
  }
  return pcAllowed;
}

}  // namespace

bool TAccessLists::IsDefault() const { return *this == kDefaultLists; }

const TAccessLists& TQymPermissions::Lists() const { return lists_ ? *lists_ : kDefaultLists; }

TAccessLists& TQymPermissions::MutableLists() {
  if (!lists_) lists_ = std::make_unique<TAccessLists>();
  return *lists_;
}

void TQymPermissions::Normalize() {
  // Lists that have all returned to "*" are dropped, because IsDefault and the inline checks take
  // a null pointer to mean exactly that.
  if (lists_ && lists_->IsDefault()) lists_.reset();
}

void TQymPermissions::SetLists(const TAccessLists& lists) {
  if (lists.IsDefault()) {
    lists_.reset();
  } else {
    MutableLists() = lists;
  }
}

// Each setter compares with Lists() first, so storing "*" in an object without lists allocates
// nothing.
#define QYM_LIST_SETTER(Name)                                  \
  void TQymPermissions::Set##Name(std::u16string_view v) {     \
    if (std::u16string_view(Lists().Name) == v) return;        \
    MutableLists().Name = std::u16string(v);                   \
    Normalize();                                               \
  }
QYM_LIST_SETTER(ReadUsers)
QYM_LIST_SETTER(WriteUsers)
QYM_LIST_SETTER(ReadDomains)
QYM_LIST_SETTER(WriteDomains)
QYM_LIST_SETTER(ReadGroups)
QYM_LIST_SETTER(WriteGroups)
#undef QYM_LIST_SETTER

void TQymPermissions::SetAll() {
  lists_.reset();
  enabled_ = true;
}

void TQymPermissions::Assign(const TQymPermissions& source) {
  if (&source == this) return;
  owner_ = source.owner_;
  // A deep copy: changing the lists of one object later leaves the other alone.
  lists_ = source.lists_ ? std::make_unique<TAccessLists>(*source.lists_) : nullptr;
  enabled_ = source.enabled_;
}

uint8_t TQymPermissions::CheckListedRead(const TUserIdentity& who, bool skipEmptyGroups) const {
  if (IsSuperUser(who.User)) return pcAllowed;
  if (owner_.empty() || KeySameText(who.User, owner_.str())) return pcAllowed;
  // Not null here: the inline checks come this far only with lists, and CheckListedWrite runs
  // under the same condition.
  const TAccessLists& l = *lists_;
  if (IsAll(l.ReadUsers) && IsAll(l.ReadDomains) && IsAll(l.ReadGroups)) return pcAllowed;
  return CheckSteps(who, skipEmptyGroups, l.ReadUsers, l.ReadDomains, l.ReadGroups, pcReadUser,
                    pcReadDomain, pcReadGroup);
}

uint8_t TQymPermissions::CheckListedWrite(const TUserIdentity& who, bool skipEmptyGroups) const {
  if (IsSuperUser(who.User)) return pcAllowed;
  if (owner_.empty() || KeySameText(who.User, owner_.str())) return pcAllowed;
  // Who may not read may not write either; the read code is returned, so it names the list that
  // refused.
  const uint8_t read = CheckListedRead(who, skipEmptyGroups);
  if (read) return read;
  const TAccessLists& l = *lists_;
  if (IsAll(l.WriteUsers) && IsAll(l.WriteDomains) && IsAll(l.WriteGroups)) return pcAllowed;
  return CheckSteps(who, skipEmptyGroups, l.WriteUsers, l.WriteDomains, l.WriteGroups,
                    pcWriteUser, pcWriteDomain, pcWriteGroup);
}

uint8_t TQymPermissions::CheckReadLists(const std::u16string& readUsers,
                                        const std::u16string& readDomains,
                                        const std::u16string& readGroups) const {
  const TAccessLists& l = Lists();
  if (IsAll(l.ReadUsers) && IsAll(l.ReadDomains) && IsAll(l.ReadGroups)) return pcAllowed;
  // "*" cannot be checked name by name, so a child open to everybody below a restricted parent is
  // refused before the names are split.
  if (IsAll(readUsers) && !IsAll(l.ReadUsers)) return pcReadUser;
  if (IsAll(readDomains) && !IsAll(l.ReadDomains)) return pcReadDomain;
  if (IsAll(readGroups) && !IsAll(l.ReadGroups)) return pcReadGroup;
  return CheckEachName(*this, readUsers, readDomains, readGroups);
}

uint8_t TQymPermissions::CheckWithinLists(const TAccessLists& outer) const {
  const TAccessLists& l = Lists();
  if (IsAll(outer.ReadUsers) && IsAll(outer.ReadDomains) && IsAll(outer.ReadGroups) &&
      IsAll(l.ReadUsers) && IsAll(l.ReadDomains) && IsAll(l.ReadGroups))
    return pcAllowed;
  if (IsAll(l.ReadUsers) && !IsAll(outer.ReadUsers)) return pcReadUser;
  if (IsAll(l.ReadDomains) && !IsAll(outer.ReadDomains)) return pcReadDomain;
  if (IsAll(l.ReadGroups) && !IsAll(outer.ReadGroups)) return pcReadGroup;
  // A temporary object plays the parent with the outer lists but with this object's owner. So the
  // owner's name in the child's lists passes even where the parent does not list it.
  TQymPermissions judge;
  judge.owner_ = owner_;
  judge.SetLists(outer);
  return CheckEachName(judge, l.ReadUsers, l.ReadDomains, l.ReadGroups);
}

uint8_t TQymPermissions::CheckNested(const TQymPermissions* outer) const {
  if (!outer) return pcNoPermissions;
  return CheckWithinLists(outer->Lists());
}

uint8_t TQymPermissions::ChangeLists(const TUserIdentity& who, const TAccessLists& lists) {
  // Must come before the checks, since CheckWrite lets everybody pass while the permissions are
  // disabled. It stays on even when the change is refused.
  enabled_ = true;
  if (lists == Lists()) return pcAllowed;
  const uint8_t now = CheckWrite(who, false);
  if (now) return now;
  // The new lists are tried on a scratch object, so a refusal changes no list. If ben, who is not
  // the owner, replaces the write users "ben" by "anna" and leaves the other write lists empty, he
  // would shut himself out and is refused.
  TQymPermissions proposed;
  proposed.owner_ = owner_;
  proposed.SetLists(lists);
  const uint8_t after = proposed.CheckWrite(who, false);
  if (after) return after;
  SetLists(lists);
  return pcAllowed;
}

// The owner and the super-user can still write then: CheckListedWrite lets them pass before it
// looks at the lists.
bool TQymPermissions::IsWriteClosed() const {
  const TAccessLists& l = Lists();
  return l.WriteUsers.empty() && l.WriteDomains.empty() && l.WriteGroups.empty();
}

bool TQymPermissions::IsWriteByDomainOnly() const {
  const TAccessLists& l = Lists();
  // "*" in the domains is no restriction by domain, so it does not count; the two methods below
  // follow the same rule.
  return l.WriteUsers.empty() && l.WriteGroups.empty() && !l.WriteDomains.empty() &&
         !IsAll(l.WriteDomains);
}

bool TQymPermissions::IsWriteByGroupOnly() const {
  const TAccessLists& l = Lists();
  return l.WriteUsers.empty() && l.WriteDomains.empty() && !l.WriteGroups.empty() &&
         !IsAll(l.WriteGroups);
}

bool TQymPermissions::IsWriteByUserOnly() const {
  const TAccessLists& l = Lists();
  return l.WriteGroups.empty() && l.WriteDomains.empty() && !l.WriteUsers.empty() &&
         !IsAll(l.WriteUsers);
}

void TQymPermissions::SetSuperUser(std::u16string_view userName) {
  SuperUserName() = std::u16string(userName);
}

const std::u16string& TQymPermissions::SuperUser() { return SuperUserName(); }

}  // namespace qym
