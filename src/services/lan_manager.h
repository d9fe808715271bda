// The LAN Manager and directory look-ups that permission checks and the
// directory macros need, behind a small layer of our own: the Win32 side
// (services/win32/lan_manager_win32.h) calls the system where it offers
// the call and answers "not available" where it does not, so callers and
// tests can tell a missing service from an empty answer.
#pragma once

#include <string>

#include "base/text_convert.h"

namespace qym {

// What one look-up gave.
template <class Text>
struct TLookup {
  bool available = false;  // the system offers the call
  Text value;              // the answer; empty when there is none
  std::string error;       // the system's text when the call failed
};
using TNetLookup = TLookup<std::string>;      // 8-bit answers
using TDirectoryLookup = TLookup<std::u16string>;  // UTF-16 answers

class ILanManager {
 public:
  virtual ~ILanManager() = default;
  // The LAN group of the workstation.
  virtual TNetLookup WorkgroupName() = 0;
  // A domain controller of `domain`; empty when there is none.
  virtual TNetLookup DomainControllerName(const std::string& domain) = 0;
  // On `server` (the local machine when empty): the user's local groups,
  // indirect memberships included, then the user's global groups, joined
  // with ",".
  virtual TNetLookup UserGroups(const std::string& server, const std::string& user) = 0;
  // All local groups, then all global groups, joined with ","; a global
  // list that is just "None" is left out.
  virtual TNetLookup GroupList(const std::string& server) = 0;
  // All user accounts joined with ",".
  virtual TNetLookup UserList(const std::string& server) = 0;
  // The domains and workgroups visible on the network, joined with ",".
  virtual TNetLookup DomainList() = 0;
};

class IDirectoryService {
 public:
  virtual ~IDirectoryService() = default;
  // The current user's fully qualified distinguished name.
  virtual TDirectoryLookup CurrentUserDN() = 0;
  // Attribute `name` of the directory object `dn` (the current user's
  // when empty).
  virtual TDirectoryLookup LdapAttribute(const std::u16string& name, const std::u16string& dn) = 0;
};

}  // namespace qym
