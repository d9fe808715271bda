// Simple MAPI and the mail accounts on Win32: "MAPI32.DLL" loaded for each
// call (its Unicode `MAPISendMailW` when it has one, else `MAPISendMail`
// with the texts in the system's code page), and the accounts of the
// Internet Account Manager in the current user's registry.
#pragma once

#include <windows.h>

#include "mapi/quick_mail.h"

namespace qym::mapi {

class TWin32SimpleMapi final : public ISimpleMapi {
 public:
  // `parent`: the program's main window, the parent of the mail program's
  // dialogs.
  explicit TWin32SimpleMapi(HWND parent) : parent_(parent) {}
  bool Available() override;
  int SendMail(const TSimpleMapiMessage& message, bool showDialog) override;

 private:
  HWND parent_;
};

class TWin32MailAccounts final : public IMailAccountRegistry {
 public:
  std::u16string DefaultAccount() override;
  std::vector<TMailAccount> Accounts() override;
  void SetDefaultAccount(const std::u16string& key) override;
};

}  // namespace qym::mapi
