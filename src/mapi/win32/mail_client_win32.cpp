/*
 * Hands a mail to Outlook in one of two ways. Display fills a new item through its automation
 * object and shows it as the last step, so an error while filling it, other than in the logon,
 * reaches the caller with nothing shown. Submit passes the mail to SubmitThroughOutbox with an
 * Extended MAPI object that lives for that one call.
 */
#include "mapi/win32/mail_client_win32.h"

#include <windows.h>

#include <vector>

#include "mapi/mapi_services.h"
#include "mapi/win32/automation_object.h"
#include "mapi/win32/extended_mapi_win32.h"
#include "services/win32/registry_lookups.h"

namespace qym::mapi {

namespace {

std::u16string Joined(const std::vector<std::u16string>& list) {
  std::u16string text;
  // The separator depends on the text so far: "a" and "b" give "a; b", and an empty list gives an
  // empty text.
  for (const std::u16string& entry : list) text += (text.empty() ? u"" : u"; ") + entry;
  return text;
}

}  // namespace

bool TWin32MailClient::Installed() { return IsOutlookInstalled(); }

void TWin32MailClient::Display(const TMailMessage& mail) {
  // Declared first so that it is destroyed last, after the automation objects below.
  const TComScope com;
  bool started = false;
  const TAutomationObject application = MailClientApplication(started);
  // Its "MAPI" namespace logged on; failures here do not stop the mail.
  try {
    const TAutomationObject space = application.Get(L"GetNamespace", {AutomationText(u"MAPI")});
    space.Call(L"Logon");
  } catch (const Error&) {
  }
  const TAutomationObject item = application.Get(L"CreateItem", {AutomationNumber(0)});
  const TAutomationObject recipients = item.Get(L"Recipients");
  for (const std::u16string& to : mail.To) recipients.Call(L"Add", {AutomationText(to)});
  item.Put(L"CC", AutomationText(Joined(mail.Cc)));
  item.Put(L"BCC", AutomationText(Joined(mail.Bcc)));
  item.Put(L"Subject", AutomationText(mail.Subject));
  item.Put(mail.Html ? L"HTMLBody" : L"Body", AutomationText(mail.Body));
  const TAutomationObject attachments = item.Get(L"Attachments");
  for (const std::u16string& path : mail.Attachments) attachments.Call(L"Add", {AutomationText(path)});
  item.Call(L"Display");
}

void TWin32MailClient::Submit(const TMailMessage& mail) {
  TWin32ExtendedMapi mapi;
  SubmitThroughOutbox(mapi, mail);
}

}  // namespace qym::mapi
