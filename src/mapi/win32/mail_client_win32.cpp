#include "mapi/win32/mail_client_win32.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <vector>

#include "base/win32/system_calls.h"
#include "mapi/mapi_services.h"
#include "mapi/win32/extended_mapi_win32.h"
#include "services/win32/registry_lookups.h"

namespace qym::mapi {

namespace {

// COM on this thread while the mail is handed over.
struct TComScope {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~TComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// An automation object of the mail client, released with its scope.
class TObject {
 public:
  explicit TObject(IDispatch* p = nullptr) : p_(p) {}
  ~TObject() {
    if (p_) p_->Release();
  }
  TObject(TObject&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  TObject& operator=(TObject&&) = delete;
  IDispatch* Get() const { return p_; }

  // Calls a member: a method or property read (`flags` DISPATCH_METHOD |
  // DISPATCH_PROPERTYGET) or a property write; the arguments in their
  // natural order.
  void Invoke(const wchar_t* member, WORD flags, std::vector<VARIANT> arguments, VARIANT* result) const {
    if (!p_) Fail(member, E_POINTER);
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    HRESULT hr = p_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) Fail(member, hr);
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS parameters{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    if (flags & DISPATCH_PROPERTYPUT) {
      parameters.rgdispidNamedArgs = &put;
      parameters.cNamedArgs = 1;
    }
    EXCEPINFO exception{};
    hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, nullptr);
    std::string text;
    if (exception.bstrDescription) {
      const int n = WideCharToMultiByte(CP_UTF8, 0, exception.bstrDescription, -1, nullptr, 0, nullptr, nullptr);
      text.resize(size_t(n > 0 ? n - 1 : 0));
      if (n > 1) WideCharToMultiByte(CP_UTF8, 0, exception.bstrDescription, -1, text.data(), n, nullptr, nullptr);
    }
    OleAutomationCalls().SysFreeString(exception.bstrSource);
    OleAutomationCalls().SysFreeString(exception.bstrDescription);
    OleAutomationCalls().SysFreeString(exception.bstrHelpFile);
    for (VARIANT& v : arguments) OleAutomationCalls().VariantClear(&v);
    if (FAILED(hr)) {
      if (!text.empty()) throw Error(text);
      Fail(member, hr);
    }
  }
  TObject Get(const wchar_t* member, std::vector<VARIANT> arguments = {}) const {
    VARIANT result;
    OleAutomationCalls().VariantInit(&result);
    Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(arguments), &result);
    if (result.vt != VT_DISPATCH || !result.pdispVal) {
      OleAutomationCalls().VariantClear(&result);
      Fail(member, DISP_E_TYPEMISMATCH);
    }
    return TObject(result.pdispVal);
  }
  void Call(const wchar_t* member, std::vector<VARIANT> arguments = {}) const {
    VARIANT result;
    OleAutomationCalls().VariantInit(&result);
    Invoke(member, DISPATCH_METHOD, std::move(arguments), &result);
    OleAutomationCalls().VariantClear(&result);
  }
  void Put(const wchar_t* member, VARIANT value) const { Invoke(member, DISPATCH_PROPERTYPUT, {value}, nullptr); }

 private:
  [[noreturn]] static void Fail(const wchar_t* member, HRESULT hr) {
    std::string name;
    for (const wchar_t* c = member; *c; ++c) name += char(*c);
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
    throw Error("The mail client refused \"" + name + "\" (error 0x" + code + ").");
  }
  IDispatch* p_;
};

VARIANT Text(const std::u16string& text) {
  VARIANT v;
  OleAutomationCalls().VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = OleAutomationCalls().SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
  return v;
}

VARIANT Number(int32_t value) {
  VARIANT v;
  OleAutomationCalls().VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

std::u16string Joined(const std::vector<std::u16string>& list) {
  std::u16string text;
  for (const std::u16string& entry : list) text += (text.empty() ? u"" : u"; ") + entry;
  return text;
}

// The running mail client, or a new one.
TObject Application() {
  CLSID id{};
  if (FAILED(CLSIDFromProgID(L"Outlook.Application", &id)))
    throw Error("The mail client \"Outlook.Application\" is not registered.");
  IUnknown* running = nullptr;
  IDispatch* application = nullptr;
  if (SUCCEEDED(OleAutomationCalls().GetActiveObject(id, nullptr, &running)) && running) {
    running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
    running->Release();
  }
  if (!application) {
    const HRESULT hr =
        CoCreateInstance(id, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&application));
    if (FAILED(hr) || !application) throw Error("The mail client could not be started.");
  }
  return TObject(application);
}

}  // namespace

bool TWin32MailClient::Installed() { return IsOutlookInstalled(); }

void TWin32MailClient::Display(const TMailMessage& mail) {
  const TComScope com;
  const TObject application = Application();
  // Its "MAPI" namespace logged on; failures here do not stop the mail.
  try {
    const TObject space = application.Get(L"GetNamespace", {Text(u"MAPI")});
    space.Call(L"Logon");
  } catch (const Error&) {
  }
  const TObject item = application.Get(L"CreateItem", {Number(0)});
  const TObject recipients = item.Get(L"Recipients");
  for (const std::u16string& to : mail.To) recipients.Call(L"Add", {Text(to)});
  item.Put(L"CC", Text(Joined(mail.Cc)));
  item.Put(L"BCC", Text(Joined(mail.Bcc)));
  item.Put(L"Subject", Text(mail.Subject));
  item.Put(mail.Html ? L"HTMLBody" : L"Body", Text(mail.Body));
  const TObject attachments = item.Get(L"Attachments");
  for (const std::u16string& path : mail.Attachments) attachments.Call(L"Add", {Text(path)});
  item.Call(L"Display");
}

void TWin32MailClient::Submit(const TMailMessage& mail) {
  TWin32ExtendedMapi mapi;
  SubmitThroughOutbox(mapi, mail);
}

}  // namespace qym::mapi
