// Access permissions of an item: an owner and six comma-separated lists
// saying which users, domains and groups may read and write it. A check
// answers 0 (allowed) or a refusal code the editor turns into a message.
//
// List format: names separated by "," with nothing else stripped (a blank
// after a comma belongs to the next name); names compare without regard to
// case; the single value "*" means everybody, an empty list names nobody.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "store/shared_text.h"

namespace qym {

// Refusal codes.
enum TPermissionCode : uint8_t {
  pcAllowed = 0,
  pcReadDomain = 1,
  pcWriteDomain = 2,
  pcReadGroup = 3,
  pcWriteGroup = 4,
  pcReadUser = 5,
  pcWriteUser = 6,
  pcNoPermissions = 7,  // nothing to compare with
};

// The six lists; "*" each by default.
struct TAccessLists {
  std::u16string ReadUsers = u"*";
  std::u16string WriteUsers = u"*";
  std::u16string ReadDomains = u"*";
  std::u16string WriteDomains = u"*";
  std::u16string ReadGroups = u"*";
  std::u16string WriteGroups = u"*";

  bool operator==(const TAccessLists&) const = default;
  bool IsDefault() const;
};

// Who asks: the user name, the domain or workgroup, the comma-separated
// groups.
struct TUserIdentity {
  std::u16string User;
  std::u16string Domain;
  std::u16string Groups;
};

class TQymPermissions {
 public:
  explicit TQymPermissions(std::u16string_view owner = {}) : owner_(owner) {}
  explicit TQymPermissions(const TSharedText& owner) : owner_(owner) {}
  TQymPermissions(const TQymPermissions& other) { Assign(other); }
  TQymPermissions& operator=(const TQymPermissions& other) {
    Assign(other);
    return *this;
  }

  const std::u16string& Owner() const { return owner_.str(); }
  const TSharedText& SharedOwner() const { return owner_; }
  void SetOwner(std::u16string_view owner) { owner_.Assign(owner); }
  void SetOwner(const TSharedText& owner) { owner_ = owner; }

  const std::u16string& ReadUsers() const { return Lists().ReadUsers; }
  const std::u16string& WriteUsers() const { return Lists().WriteUsers; }
  const std::u16string& ReadDomains() const { return Lists().ReadDomains; }
  const std::u16string& WriteDomains() const { return Lists().WriteDomains; }
  const std::u16string& ReadGroups() const { return Lists().ReadGroups; }
  const std::u16string& WriteGroups() const { return Lists().WriteGroups; }
  const TAccessLists& Lists() const;
  // Plain stores for the phrase-file reader.
  void SetLists(const TAccessLists& lists);
  void SetReadUsers(std::u16string_view v);
  void SetWriteUsers(std::u16string_view v);
  void SetReadDomains(std::u16string_view v);
  void SetWriteDomains(std::u16string_view v);
  void SetReadGroups(std::u16string_view v);
  void SetWriteGroups(std::u16string_view v);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }

  // All six lists "*", enabled; the owner stays.
  void SetAll();
  // Copies the owner, the six lists and the enabled flag.
  void Assign(const TQymPermissions& source);

  // Disabled permissions, or permissions without lists (all six "*"), let
  // everybody read and write, whoever asks: that answer (most items) needs
  // no call.
  uint8_t CheckRead(const TUserIdentity& who, bool skipEmptyGroups) const {
    if (!enabled_ || !lists_) return pcAllowed;
    return CheckListedRead(who, skipEmptyGroups);
  }
  uint8_t CheckWrite(const TUserIdentity& who, bool skipEmptyGroups) const {
    if (!enabled_ || !lists_) return pcAllowed;
    return CheckListedWrite(who, skipEmptyGroups);
  }
  // The same for the user of an item tree (`TItemTreeContext`), asked for
  // the identity only when there are lists to check it against: the
  // answer may wait for the end of the user's lookup.
  template <class TTree>
  uint8_t CheckReadFor(const TTree& tree, bool skipEmptyGroups) const {
    if (!enabled_ || !lists_) return pcAllowed;
    return CheckListedRead(tree.Identity(), skipEmptyGroups);
  }
  template <class TTree>
  uint8_t CheckWriteFor(const TTree& tree, bool skipEmptyGroups) const {
    if (!enabled_ || !lists_) return pcAllowed;
    return CheckListedWrite(tree.Identity(), skipEmptyGroups);
  }
  // May a child carry these read lists under this object (its parent)?
  uint8_t CheckReadLists(const std::u16string& readUsers, const std::u16string& readDomains,
                         const std::u16string& readGroups) const;
  // Do this object's read lists lie within the given (parent's) lists?
  uint8_t CheckWithinLists(const TAccessLists& outer) const;
  // pcNoPermissions without `outer`, else CheckWithinLists of its lists.
  uint8_t CheckNested(const TQymPermissions* outer) const;
  // Enables the permissions, then replaces the lists unless the caller may
  // not write now or could not write with the new lists.
  uint8_t ChangeLists(const TUserIdentity& who, const TAccessLists& lists);

  bool IsDefault() const { return !lists_; }
  bool IsWriteClosed() const;
  bool IsWriteByDomainOnly() const;
  bool IsWriteByGroupOnly() const;
  bool IsWriteByUserOnly() const;

  // The super-user passes every check. There is none unless the program
  // was started with "-root", which makes the logged-on user one.
  static void SetSuperUser(std::u16string_view userName);
  static const std::u16string& SuperUser();

 private:
  // The checks of enabled permissions with lists.
  uint8_t CheckListedRead(const TUserIdentity& who, bool skipEmptyGroups) const;
  uint8_t CheckListedWrite(const TUserIdentity& who, bool skipEmptyGroups) const;
  TAccessLists& MutableLists();
  void Normalize();

  TSharedText owner_;
  std::unique_ptr<TAccessLists> lists_;  // none: all six lists "*"
  bool enabled_ = true;
};

}  // namespace qym
