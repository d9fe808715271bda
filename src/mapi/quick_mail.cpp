/*
 * Sends a mail through the user's mail program over Simple MAPI, either in the calling thread or
 * in one of its own. A message is built from the fields, the registry's default account is
 * switched for the call when another sender is wanted, and the result code becomes a return value,
 * an event or an exception. SendThroughQuickMail turns these into an outcome record, which
 * TMAPIThread hands over under a lock. The default account is shared with the rest of the system,
 * so a switch has to be undone whichever way the call ends.
 */
#include "mapi/quick_mail.h"

#include <thread>

#include "base/file_paths.h"
#include "base/text_convert.h"
#include "base/wide_case.h"

namespace qym::mapi {

TAFQuickMail::TAFQuickMail(ISimpleMapi& mapi, IMailAccountRegistry& accounts) : mapi_(mapi), accounts_(accounts) {
  ReadAccounts();
}

void TAFQuickMail::ReadAccounts() {
  addresses_.clear();
  defaultAddress_.clear();
  defaultIndex_ = -1;
  // The key remembered here is what RestoreDefaultAccount writes back later.
  defaultName_ = accounts_.DefaultAccount();
  for (const TMailAccount& account : accounts_.Accounts()) {
    // Without a matching account the address stays empty and the index -1.
    if (account.Key == defaultName_) {
      defaultAddress_ = account.Address;
      defaultIndex_ = int(addresses_.size());
    }
    addresses_.push_back(account.Address);
  }
}

// Compares without regard to case and takes the first match. `defaultName_` is left alone on
// purpose of the later restore, and with no match the registry is not touched.
bool TAFQuickMail::SelectDefaultAccount(const std::u16string& address) {
  const std::u16string wanted = WideUpperCase(address);
  for (const TMailAccount& account : accounts_.Accounts())
    if (WideUpperCase(account.Address) == wanted) {
      accounts_.SetDefaultAccount(account.Key);
      return true;
    }
  return false;
}

void TAFQuickMail::RestoreDefaultAccount() { accounts_.SetDefaultAccount(defaultName_); }

bool TAFQuickMail::HandleMapiError(int code) {
  const std::function<void()>* event = nullptr;
  switch (code) {
    case smUserAbort: event = &OnUserAbort; break;
    case smTooManyFiles: event = &OnTooManyFiles; break;
    case smTooManyRecipients: event = &OnTooManyRecips; break;
    case smAttachmentNotFound: event = &OnAttachmentNotFound; break;
    case smAttachmentOpenFailure: event = &OnAttachmentOpenFailure; break;
    case smTextTooLarge: event = &OnTextTooLarge; break;
    default: return false;
  }
  // A known code without a handler counts as unhandled, so Send raises it as an exception.
  if (!*event) return false;
  (*event)();
  return true;
}

int TAFQuickMail::SendMapiMail(const std::u16string& subject, const std::u16string& body,
                               const std::u16string& fromName, const std::u16string& fromAddress,
                               const std::vector<std::u16string>& bcc, const std::vector<std::u16string>& cc,
                               const std::vector<std::u16string>& to, const std::vector<std::u16string>& files) {
  TSimpleMapiMessage message;
  message.Subject = subject;
  message.NoteText = body;
  // The mail program sends from its default account: for another sender's
  // account, that one is the default for the call.
  bool switched = false;
  // True only when the registry was really changed; a sender with no account here still goes into
  // the message as originator, but nothing needs restoring.
  if (!fromAddress.empty() && WideUpperCase(fromAddress) != WideUpperCase(defaultAddress_))
    switched = SelectDefaultAccount(fromAddress);
  if (!fromAddress.empty()) {
    message.HasOriginator = true;
    message.Originator = {mcOriginator, fromName.empty() ? fromAddress : fromName, u"SMTP:" + fromAddress};
  }
  const std::pair<int, const std::vector<std::u16string>*> lists[] = {{mcTo, &to}, {mcCc, &cc}, {mcBcc, &bcc}};
  for (const auto& [kind, list] : lists)
    for (const std::u16string& entry : *list) {
      // A recipient written with a display name goes by its address alone.
      const std::optional<TMailAddress> address = ParseMailAddress(entry);
      // An entry that cannot be parsed is passed on whole, and where no display name is given the
      // address serves as the name.
      const std::u16string bare = address ? address->Address : entry;
      message.Recipients.push_back({kind, address && !address->Name.empty() ? address->Name : bare, u"SMTP:" + bare});
    }
  for (const std::u16string& file : files) message.Files.push_back({file, WideExtractFileName(file)});
  int code = smFailure;
  try {
    code = mapi_.SendMail(message, ShowDialog);
  } catch (...) {
    // An exception must not leave the other sender's account as the default.
    if (switched) RestoreDefaultAccount();
    throw;
  }
  if (switched) RestoreDefaultAccount();
  return code;
}

bool TAFQuickMail::Send() {
  std::u16string text;
  // Breaks go between lines only: "a" and "b" give "a", CR LF, "b", with none at the end.
  for (size_t i = 0; i < TextToSend.size(); ++i) text += (i ? u"\r\n" : u"") + TextToSend[i];
  const int code = SendMapiMail(Subject, text, {}, FromEmail, ToBCCEmail, ToCCEmail, ToEmail, FileNames);
  if (code == smSuccess) return true;
  // False means that an event handler dealt with the code; unhandled codes are thrown.
  if (HandleMapiError(code)) return false;
  throw EMailSendError(WideStringToUTF8(errorMessage_) + " (" + std::to_string(code) + ").", code);
}

namespace {

// The note text as lines: CR LF, CR and LF each end one.
std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Runs one step past the end so that the last line is added too. An empty text gives one empty
  // line, and "a" with a line break gives "a" and an empty line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return lines;
}

}  // namespace

TMailOutcome SendThroughQuickMail(ISimpleMapi& mapi, IMailAccountRegistry& accounts, const TMailMessage& mail) {
  TMailOutcome outcome;
  // Set before the attempt, so a failed send is marked as done too.
  outcome.Done = true;
  try {
    TAFQuickMail quick(mapi, accounts);
    quick.FromEmail = mail.From;
    quick.ToEmail = mail.To;
    quick.ToCCEmail = mail.Cc;
    quick.ToBCCEmail = mail.Bcc;
    quick.Subject = mail.Subject;
    quick.TextToSend = Lines(mail.Body);
    quick.FileNames = mail.Attachments;
    // A mail that is not to be sent directly is shown in the mail program's dialog.
    quick.ShowDialog = !mail.Send;
    outcome.Sent = quick.Send();
  } catch (const EMailSendError& e) {
    outcome.Code = e.Code();
    outcome.Error = UTF8ToWideString(e.what());
  } catch (const std::exception& e) {
    outcome.Code = smFailure;
    outcome.Error = UTF8ToWideString(e.what());
  }
  return outcome;
}

TMAPIThread::TMAPIThread(std::shared_ptr<ISimpleMapi> mapi, std::shared_ptr<IMailAccountRegistry> accounts,
                         const TMailMessage& mail)
    : shared_(std::make_shared<TShared>()) {
  // The thread is detached and may outlive this object, so it holds its own shares of the state
  // and both interfaces and a copy of the mail.
  std::thread([shared = shared_, mapi = std::move(mapi), accounts = std::move(accounts), mail] {
    const TMailOutcome outcome = SendThroughQuickMail(*mapi, *accounts, mail);
    // Locked only to store the result, so Outcome() does not wait for the sending itself.
    std::lock_guard lock(shared->Lock);
    shared->Outcome = outcome;
  }).detach();
}

TMailOutcome TMAPIThread::Outcome() const {
  std::lock_guard lock(shared_->Lock);
  return shared_->Outcome;
}

}  // namespace qym::mapi
