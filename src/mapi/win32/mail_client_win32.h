// The mail client "Outlook" on Win32, as far as the mail macro uses it:
// whether it is installed (its automation server has a current version), a
// new mail item shown through its automation ("Outlook.Application"), and
// a mail submitted through Extended MAPI without showing anything.
#pragma once

#include "mapi/mail_macro.h"

namespace qym::mapi {

class TWin32MailClient final : public IMailClient {
 public:
  bool Installed() override;
  void Display(const TMailMessage& mail) override;
  void Submit(const TMailMessage& mail) override;
};

}  // namespace qym::mapi
