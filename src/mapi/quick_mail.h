// Mail through Simple MAPI: the system's `MAPISendMail` hands the mail to
// the mail program the user set up, which sends it or shows it in its send
// dialog. `TAFQuickMail` builds the Simple MAPI message of a mail and
// sends it, switching the mail account of the Internet Account Manager to
// the sender's for exactly the call when the sender is another account;
// `TMAPIThread` does that on a thread of its own, so that the phrase
// output does not stop while the mail program works, and tells its caller
// how it ended.
//
// The system is reached through two ports: `ISimpleMapi` (the library and
// its send function) and `IMailAccountRegistry` (the accounts under
// "Software\Microsoft\Internet Account Manager" of the current user). The
// Win32 side is in win32/simple_mapi_win32; tests fake both.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "mapi/mail_message.h"

namespace qym::mapi {

// Simple MAPI's return codes the program tells apart.
enum TSimpleMapiCode : int {
  smSuccess = 0,
  smUserAbort = 1,
  smFailure = 2,
  smLoginFailure = 3,
  smTooManyFiles = 9,
  smTooManyRecipients = 10,
  smAttachmentNotFound = 11,
  smAttachmentOpenFailure = 12,
  smTextTooLarge = 18,
  smNoLibrary = -1,  // "MAPI32.DLL" could not be loaded
  smNoFunction = 1,  // it has no `MAPISendMail` (reported like a user abort, as the library does)
};

// Recipient classes of a Simple MAPI message.
enum TMapiRecipientClass : int { mcOriginator = 0, mcTo = 1, mcCc = 2, mcBcc = 3 };

struct TMapiRecipient {
  int Class = mcTo;
  std::u16string Name;
  std::u16string Address;  // "SMTP:" and the address
  bool operator==(const TMapiRecipient&) const = default;
};

struct TMapiFile {
  std::u16string PathName;
  std::u16string FileName;  // the path's file-name part
  bool operator==(const TMapiFile&) const = default;
};

// A Simple MAPI message: subject, note text, originator, recipients and
// files; every other field of the system's message is 0.
struct TSimpleMapiMessage {
  std::u16string Subject;
  std::u16string NoteText;
  bool HasOriginator = false;
  TMapiRecipient Originator;
  std::vector<TMapiRecipient> Recipients;
  std::vector<TMapiFile> Files;
};

class ISimpleMapi {
 public:
  virtual ~ISimpleMapi() = default;
  // Whether the system offers Simple MAPI: "MAPI32.DLL" loads and has
  // `MAPISendMail`.
  virtual bool Available() = 0;
  // `MAPISendMail` with no session, the program's main window as parent,
  // the message and the flags of the send dialog (logon dialog, new
  // session, send dialog) when `showDialog`, else none. Its return code;
  // `smNoLibrary` or `smNoFunction` when it cannot be called.
  virtual int SendMail(const TSimpleMapiMessage& message, bool showDialog) = 0;
};

// A mail account: the name of its key and its "SMTP Email Address".
struct TMailAccount {
  std::u16string Key;
  std::u16string Address;
};

class IMailAccountRegistry {
 public:
  virtual ~IMailAccountRegistry() = default;
  // "Default Mail Account": the key name of the default account; empty
  // when there is none.
  virtual std::u16string DefaultAccount() = 0;
  // The subkeys of "Accounts" that have an "SMTP Email Address", in the
  // registry's order.
  virtual std::vector<TMailAccount> Accounts() = 0;
  virtual void SetDefaultAccount(const std::u16string& key) = 0;
};

// A failure of sending through Simple MAPI: `ErrorMessage` and the code.
class EMailSendError : public Error {
 public:
  EMailSendError(const std::string& what, int code) : Error(what), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class TAFQuickMail {
 public:
  static constexpr char16_t kDefaultErrorMessage[] = u"Error sending mail";

  // Reads the mail accounts.
  TAFQuickMail(ISimpleMapi& mapi, IMailAccountRegistry& accounts);

  // The message.
  std::u16string FromEmail;
  std::vector<std::u16string> TextToSend;  // the lines of the note text
  std::vector<std::u16string> ToEmail, ToCCEmail, ToBCCEmail;
  std::vector<std::u16string> FileNames;
  std::u16string Subject;
  bool ShowDialog = false;

  // The text of the failure `Send` raises; an empty text restores the default.
  const std::u16string& ErrorMessage() const { return errorMessage_; }
  void SetErrorMessage(const std::u16string& text) { errorMessage_ = text.empty() ? kDefaultErrorMessage : text; }

  // Called, when set, for the Simple MAPI code of their name; `Send` then
  // gives false instead of raising.
  std::function<void()> OnUserAbort, OnTooManyFiles, OnTooManyRecips, OnAttachmentNotFound, OnAttachmentOpenFailure,
      OnTextTooLarge;

  // True when the mail went out; false when an event took the failure;
  // otherwise raises `EMailSendError`.
  bool Send();
  // Builds the Simple MAPI message and calls `MAPISendMail`; its code.
  int SendMapiMail(const std::u16string& subject, const std::u16string& body, const std::u16string& fromName,
                   const std::u16string& fromAddress, const std::vector<std::u16string>& bcc,
                   const std::vector<std::u16string>& cc, const std::vector<std::u16string>& to,
                   const std::vector<std::u16string>& files);

  // The accounts: their addresses, the default's key name, address and
  // index (-1: none).
  void ReadAccounts();
  const std::vector<std::u16string>& AccountAddresses() const { return addresses_; }
  const std::u16string& DefaultAccountName() const { return defaultName_; }
  const std::u16string& DefaultAccountAddress() const { return defaultAddress_; }
  int DefaultAccountIndex() const { return defaultIndex_; }
  // Makes the account of `address` (in any letter case) the default one;
  // false when no account has it.
  bool SelectDefaultAccount(const std::u16string& address);
  // Writes the default account read at construction back.
  void RestoreDefaultAccount();
  // Calls the event of the code; false when it has none.
  bool HandleMapiError(int code);

 private:
  ISimpleMapi& mapi_;
  IMailAccountRegistry& accounts_;
  std::u16string errorMessage_ = kDefaultErrorMessage;
  std::vector<std::u16string> addresses_;
  std::u16string defaultName_, defaultAddress_;
  int defaultIndex_ = -1;
};

// How a mail thread ended.
struct TMailOutcome {
  bool Done = false;
  bool Sent = false;
  int Code = smSuccess;
  std::u16string Error;  // the failure's text
};

// One Simple MAPI mail on a thread of its own, which ends by itself; the
// object only follows it. The thread holds what it works on: the message
// and the ports.
class TMAPIThread {
 public:
  TMAPIThread(std::shared_ptr<ISimpleMapi> mapi, std::shared_ptr<IMailAccountRegistry> accounts,
              const TMailMessage& mail);
  // Whether it has ended, and how.
  TMailOutcome Outcome() const;

 private:
  struct TShared {
    std::mutex Lock;
    TMailOutcome Outcome;
  };
  std::shared_ptr<TShared> shared_;
};

// `TMAPIThread.Execute`: sends the mail through a `TAFQuickMail`.
TMailOutcome SendThroughQuickMail(ISimpleMapi& mapi, IMailAccountRegistry& accounts, const TMailMessage& mail);

}  // namespace qym::mapi
