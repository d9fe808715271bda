/*
 * Reads the sent items of Outlook through automation for as long as the folder object lives.
 * Opening connects to the client, logs on and takes the item list and its count, and Item then
 * reads one entry by its index. Failure to open is thrown to the caller, whereas an unreadable
 * entry gives a result with its fields left at their defaults.
 */
#include "mapi/win32/sent_mail_win32.h"

#include <windows.h>

#include <oleauto.h>

#include <algorithm>

#include "base/error.h"
#include "base/win32/system_calls.h"
#include "mapi/win32/automation_object.h"
#include "services/win32/registry_lookups.h"

namespace qym::mapi {

namespace {

constexpr int32_t kSentItemsFolder = 5;
constexpr int32_t kHtmlFormat = 2;

// A value read and cleared.
struct TValue {
  VARIANT v;
  explicit TValue(VARIANT value) : v(value) {}
  // Frees what the value holds, such as a string. Copying is off because two owners would clear it
  // twice.
  ~TValue() { OleAutomationCalls().VariantClear(&v); }
  TValue(const TValue&) = delete;
  TValue& operator=(const TValue&) = delete;
};

class TSentItems final : public ISentItemsFolder {
 public:
  TSentItems() {
    application_ = MailClientApplication(started_);
    try {
      const TAutomationObject space = application_.Get(L"GetNamespace", {AutomationText(u"MAPI")});
      // A client logged on already may refuse a second logon.
      try {
        space.Call(L"Logon");
      } catch (const Error&) {
      }
      const TAutomationObject folder = space.Get(L"GetDefaultFolder", {AutomationNumber(kSentItemsFolder)});
      items_ = folder.Get(L"Items");
      TValue count(items_.Value(L"Count"));
      VARIANT number;
      OleAutomationCalls().VariantInit(&number);
      if (FAILED(OleAutomationCalls().VariantChangeType(&number, &count.v, 0, VT_I4)))
        throw Error("The mail client gave no number of sent items.");
      // Read once: items arriving later do not change what Count returns.
      count_ = number.lVal;
    } catch (...) {
      // The destructor does not run when a constructor throws, so a client started here must be
      // quit by hand.
      Quit();
      throw;
    }
  }
  ~TSentItems() override { Quit(); }

  int32_t Count() override { return count_; }

  TSentItem Item(int32_t index, size_t maxBody) override {
    const TAutomationObject item = items_.Get(L"Item", {AutomationNumber(index)});
    TSentItem result;
    // Items that are no mails (meeting requests, reports) may lack a time
    // or a body: they are passed over.
    try {
      TValue time(item.Value(L"CreationTime"));
      VARIANT date;
      OleAutomationCalls().VariantInit(&date);
      if (SUCCEEDED(OleAutomationCalls().VariantChangeType(&date, &time.v, 0, VT_DATE))) result.CreationTime = date.date;
    } catch (const Error&) {
      return result;
    }
    bool html = false;
    try {
      const TValue format(item.Value(L"BodyFormat"));
      // Stays false when the format is missing or of another type, and the plain body is read
      // then.
      html = format.v.vt == VT_I4 && format.v.lVal == kHtmlFormat;
    } catch (const Error&) {
    }
    try {
      const TValue body(item.Value(html ? L"HTMLBody" : L"Body"));
      if (body.v.vt == VT_BSTR && body.v.bstrVal) {
        // The length is in UTF-16 units: a body of 5000 with a maxBody of 2000 yields its first
        // 2000.
        const size_t length = std::min<size_t>(OleAutomationCalls().SysStringLen(body.v.bstrVal), maxBody);
        result.Body.assign(reinterpret_cast<const char16_t*>(body.v.bstrVal), length);
        result.Format = html ? TBodyFormat::Html : TBodyFormat::Plain;
      }
    } catch (const Error&) {
    }
    return result;
  }

 private:
  // A client started for the reading ends with it.
  void Quit() {
    if (!started_) return;
    // Cleared before the call, so Quit is sent once at most.
    started_ = false;
    try {
      application_.Call(L"Quit");
    } catch (const Error&) {
    }
  }

  // Members are destroyed in reverse order, so the scope must stay first to outlast both
  // automation objects.
  TComScope com_;
  TAutomationObject application_;
  TAutomationObject items_;
  bool started_ = false;
  int32_t count_ = 0;
};

}  // namespace

bool TWin32SentMail::Installed() { return IsOutlookInstalled(); }

std::unique_ptr<ISentItemsFolder> TWin32SentMail::OpenSentItems() { return std::make_unique<TSentItems>(); }

}  // namespace qym::mapi
