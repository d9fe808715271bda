// The mail macro ("{#mail ...}", also written "{#email ...}"): composes a
// mail from its options and hands it to the transport the "MailMode"
// setting chooses: 2 the mail client "Outlook" when it is installed (shown
// for the user to send, or, with " -send", put into its Outbox and
// submitted through Extended MAPI), 1 Simple MAPI on a thread of its own
// (`TMAPIThread`), anything else a "mailto:" link opened by the shell.
//
// Nothing is handed over before the mail is sound: a line break in a
// recipient list, the sender or the subject (which would start a header of
// its own), a recipient or sender that is no mail address, and an
// attachment that does not exist are named to the user and the macro fails, as it does when the
// chosen transport is missing. A failing mail stops the output with its
// message and leaves nothing of the macro in the document. The Simple MAPI
// thread is followed while the output waits (bounded): a mail it could not
// send is reported like every other failure.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "macros/macro_handlers.h"
#include "macros/macro_system_port.h"
#include "mapi/mail_message.h"
#include "mapi/quick_mail.h"

namespace qym::mapi {

// The mail client and what of it the macro uses.
class IMailClient {
 public:
  virtual ~IMailClient() = default;
  // `IsOutlookInstalled`: its automation server has a current version.
  virtual bool Installed() = 0;
  // Shows a new mail item with the mail for the user to send. Raises
  // `Error` with the failure's text.
  virtual void Display(const TMailMessage& mail) = 0;
  // Puts the mail into the Outbox of the default profile's default store
  // and submits it, showing nothing (Extended MAPI). Raises `Error`.
  virtual void Submit(const TMailMessage& mail) = 0;
};

// "MailMode" (section "Expert"): 2 the mail client, 1 Simple MAPI, any
// other value a link; "UTFMail": the link's characters beyond ASCII as
// UTF-8.
struct TMailSettings {
  int MailMode = 1;
  bool UtfMail = false;
};

// Text numbers of the mail's own messages.
inline constexpr int kMailAttachmentMissingText = 3540;  // "... not found: %s"
inline constexpr int kMailNoSimpleMapiText = 3541;
inline constexpr int kMailNotSentText = 3542;  // "The mail was not sent: %s"
inline constexpr int kMailLineBreakText = 3543;  // "... %s holds a line break ..."
inline constexpr int kMailNotAnAddressText = 3544;  // "... %s is not a mail address ..."

// How long the output waits for a Simple MAPI thread to tell how it ended
// before it goes on and lets it finish alone.
inline constexpr int kMailThreadWaitMs = 30000;

struct TMailPorts {
  // Shared with the mail threads, which may outlive the macro.
  std::shared_ptr<ISimpleMapi> SimpleMapi;
  std::shared_ptr<IMailAccountRegistry> Accounts;
  IMailClient& Client;
  macros::IShell& Shell;
  macros::IMacroWaiter& Waiter;
  std::function<TMailSettings()> Settings;
  // A text of the language library.
  std::function<std::u16string(int)> GetString;
  // Whether a file exists (the system's file system by default).
  std::function<bool(const std::u16string&)> FileExists = nullptr;
};

class TMailMacro {
 public:
  explicit TMailMacro(TMailPorts ports);

  // Binds the handler to the mail row.
  void Register(macros::TMacroHandlers& handlers);

  // `MacroMail`.
  bool MacroMail(macros::TMacroCall& call);

 private:
  bool Fail(macros::TMacroCall& call, int32_t error, std::u16string text);
  bool ByMailClient(macros::TMacroCall& call, const TMailMessage& mail);
  bool BySimpleMapi(macros::TMacroCall& call, const TMailMessage& mail);
  bool ByLink(macros::TMacroCall& call, const TMailMessage& mail, bool utf8);
  std::u16string Text(int id, std::u16string_view fallback) const;

  TMailPorts ports_;
};

}  // namespace qym::mapi
