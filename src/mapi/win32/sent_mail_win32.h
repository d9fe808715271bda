// The sent-items folder of the mail client "Outlook" on Win32, through its
// automation: a running client or one started for the reading (and quit
// when the folder closes), its "MAPI" namespace logged on, default folder
// 5 (sent items), and of each item its "CreationTime" and, by its
// "BodyFormat", its "HTMLBody" or its "Body".
#pragma once

#include "mapi/sent_mail.h"

namespace qym::mapi {

class TWin32SentMail final : public ISentMailClient {
 public:
  bool Installed() override;
  std::unique_ptr<ISentItemsFolder> OpenSentItems() override;
};

}  // namespace qym::mapi
