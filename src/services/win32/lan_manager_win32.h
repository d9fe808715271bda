// The Win32 side of the LAN Manager and directory look-ups. The network
// calls come from "netapi32.dll" and "secur32.dll" loaded at run time; a
// call the system lacks, or answers as not implemented, is "not
// available". The directory calls go through the "LDAP:" namespace.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "base/error.h"
#include "services/lan_manager.h"

namespace qym {

// A directory look-up that failed; the message is the system's text.
class EDirectoryError : public Error {
 public:
  using Error::Error;
};

class TWin32LanManager : public ILanManager {
 public:
  // "netapi32.dll" is loaded at the first look-up of the process and
  // stays loaded: every manager shares it.
  TWin32LanManager();
  ~TWin32LanManager() override;
  TWin32LanManager(const TWin32LanManager&) = delete;
  TWin32LanManager& operator=(const TWin32LanManager&) = delete;

  TNetLookup WorkgroupName() override;
  TNetLookup DomainControllerName(const std::string& domain) override;
  TNetLookup UserGroups(const std::string& server, const std::string& user) override;
  TNetLookup GroupList(const std::string& server) override;
  TNetLookup UserList(const std::string& server) override;
  TNetLookup DomainList() override;
};

class TWin32DirectoryService : public IDirectoryService {
 public:
  TDirectoryLookup CurrentUserDN() override;
  TDirectoryLookup LdapAttribute(const std::u16string& name, const std::u16string& dn) override;
};

// Binds the object the display name names (bind context, display-name
// parsing, binding to the automation interface). The caller releases the
// result; failures raise EDirectoryError.
IDispatch* BindToDirectoryObject(const std::u16string& displayName);

// The system's text for an error code, without its line break.
std::string SystemErrorText(DWORD code);

}  // namespace qym
