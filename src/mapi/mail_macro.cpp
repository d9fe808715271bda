#include "mapi/mail_macro.h"

#include <initializer_list>

#include "base/file_system.h"
#include "base/text_convert.h"
#include "base/wide_strings.h"
#include "services/logger.h"

namespace qym::mapi {

namespace {

std::u16string Joined(const std::vector<std::u16string>& list, std::u16string_view separator) {
  std::u16string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += separator;
    text += list[i];
  }
  return text;
}

// Each "%s" of the text replaced by the next value, in order (a value is
// never searched again); values without a place are appended.
std::u16string WithValues(std::u16string text, std::initializer_list<std::u16string_view> values) {
  size_t from = 0;
  for (std::u16string_view value : values) {
    const size_t at = text.find(u"%s", from);
    if (at == std::u16string::npos) {
      text += u" ";
      text += value;
      from = text.size();
      continue;
    }
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

std::u16string WithValue(std::u16string text, std::u16string_view value) { return WithValues(std::move(text), {value}); }

// The mail program has its turn while the scope lives: what the user
// types into its window gets there.
class TOtherProgramsTurn {
 public:
  explicit TOtherProgramsTurn(macros::IMacroWaiter& waiter) : waiter_(waiter) { waiter_.OtherProgramsTurn(true); }
  ~TOtherProgramsTurn() { waiter_.OtherProgramsTurn(false); }
  TOtherProgramsTurn(const TOtherProgramsTurn&) = delete;
  TOtherProgramsTurn& operator=(const TOtherProgramsTurn&) = delete;

 private:
  macros::IMacroWaiter& waiter_;
};

}  // namespace

TMailMacro::TMailMacro(TMailPorts ports) : ports_(std::move(ports)) {
  if (!ports_.FileExists) ports_.FileExists = [](const std::u16string& path) { return WideFileExists(path); };
}

void TMailMacro::Register(macros::TMacroHandlers& handlers) {
  handlers.Register(macros::mrMail, [this](macros::TMacroCall& call) { return MacroMail(call); });
}

std::u16string TMailMacro::Text(int id, std::u16string_view fallback) const {
  std::u16string text = ports_.GetString ? ports_.GetString(id) : std::u16string();
  return text.empty() ? std::u16string(fallback) : text;
}

bool TMailMacro::Fail(macros::TMacroCall& call, int32_t error, std::u16string text) {
  call.SetError(error);
  call.State().MacroErrorText = std::move(text);
  Logger().Log(u"Mail not sent: " + call.State().MacroErrorText, true, lcGeneral);
  return false;
}

bool TMailMacro::MacroMail(macros::TMacroCall& call) {
  if (call.Params().empty()) {
    call.SetError(macros::meEmptyParams);
    return false;
  }
  const TMailOptions options = ParseMailOptions(call.Params());
  // A line break would start a header of its own (a recipient, say): the
  // mail is refused, never split.
  if (const TMailProblem problem = CheckMailOptions(options)) {
    if (problem.Fault == TMailFault::LineBreak)
      return Fail(call, macros::meBadFormat,
                  WithValue(Text(kMailLineBreakText,
                                 u"The mail was not sent: the option \"%s\" holds a line break. Recipients, the "
                                 u"sender and the subject are one line each."),
                            problem.Option));
    return Fail(call, macros::meBadFormat,
                WithValues(Text(kMailNotAnAddressText,
                                u"The mail was not sent: \"%s\" of the option \"%s\" is not a mail address."),
                           {problem.Value, problem.Option}));
  }
  const TMailMessage mail = ComposeMailMessage(options);

  // Every file to attach is there, or the user learns which are not before
  // anything is sent.
  std::vector<std::u16string> missing;
  for (const std::u16string& path : mail.Attachments)
    if (!ports_.FileExists(path)) missing.push_back(path);
  if (!missing.empty())
    return Fail(call, macros::meFileNotFound,
                WithValue(Text(kMailAttachmentMissingText,
                               u"The mail was not sent: these files to attach were not found:\r\n%s"),
                          Joined(missing, u"\r\n")));

  const TMailSettings settings = ports_.Settings ? ports_.Settings() : TMailSettings{};
  // What the mail would do, asked before it goes anywhere.
  if (macros::IMacroEngineFrame* frame = call.Engine())
    if (macros::IStartConsent* consent = frame->Host().Consent) {
      macros::TStartRequest request{call.Row(), MailtoLink(mail, false), Joined(mail.Attachments, u" | "), {}};
      if (!consent->MayStart(request)) {
        call.SetError(macros::meUserCancelled);
        return false;
      }
    }
  if (settings.MailMode == 2 && ports_.Client.Installed()) return ByMailClient(call, mail);
  if (settings.MailMode == 1) return BySimpleMapi(call, mail);
  return ByLink(call, mail, settings.UtfMail);
}

bool TMailMacro::ByMailClient(macros::TMacroCall& call, const TMailMessage& mail) {
  try {
    const TOtherProgramsTurn turn(ports_.Waiter);
    if (mail.Send) ports_.Client.Submit(mail);
    else ports_.Client.Display(mail);
    return true;
  } catch (const std::exception& e) {
    return Fail(call, macros::meUnknownMacro, UTF8ToWideString(e.what()));
  }
}

bool TMailMacro::BySimpleMapi(macros::TMacroCall& call, const TMailMessage& mail) {
  if (!ports_.SimpleMapi->Available())
    return Fail(call, macros::meUnknownMacro,
                Text(kMailNoSimpleMapiText,
                     u"The mail was not sent: no mail program on this computer takes mail from other programs "
                     u"(Simple MAPI). Choose a mail link in the options, or set up a mail program."));
  TMAPIThread thread(ports_.SimpleMapi, ports_.Accounts, mail);
  // The output waits for the mail program's answer, while what the user
  // types goes to the window that has the focus (the mail program's send
  // window); a mail program that keeps its send dialog open longer
  // finishes alone.
  TMailOutcome outcome;
  {
    const TOtherProgramsTurn turn(ports_.Waiter);
    for (int waited = 0; waited < kMailThreadWaitMs && !(outcome = thread.Outcome()).Done; waited += 20)
      ports_.Waiter.WaitMs(20);
  }
  if (!outcome.Done) {
    Logger().Log(u"The mail program still works on a mail; the output goes on", true, lcGeneral);
    return true;
  }
  if (outcome.Sent) return true;
  if (outcome.Code == smUserAbort) {
    // The user closed the mail program's send dialog.
    call.SetError(macros::meUserCancelled);
    return false;
  }
  return Fail(call, macros::meUnknownMacro,
              WithValue(Text(kMailNotSentText, u"The mail was not sent: %s"), outcome.Error));
}

bool TMailMacro::ByLink(macros::TMacroCall& call, const TMailMessage& mail, bool utf8) {
  macros::TShellRequest request;
  request.File = MailtoLink(mail, utf8);
  request.Verb = u"open";
  const int code = ports_.Shell.Execute(request);
  if (code == 0) return true;
  macros::SetShellExecuteError(call.State(), code);
  return false;
}

}  // namespace qym::mapi
