#include "mapi/win32/mail_client_win32.h"

#include "services/win32/registry_lookups.h"

namespace qym::mapi {

bool TWin32MailClient::Installed() { return IsOutlookInstalled(); }

void TWin32MailClient::Display(const TMailMessage&) {
  throw Error("The mail client could not be started to show the mail.");
}

void TWin32MailClient::Submit(const TMailMessage&) {
  throw Error("The mail client could not be reached to send the mail.");
}

}  // namespace qym::mapi
