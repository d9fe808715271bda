/*
 * Calls members of late-bound COM objects by name and turns their failures into `Error`.
 * `MailClientApplication` supplies the first object and `Get` the ones reached from it; each
 * wrapper owns one reference. Reads and method calls pass through `Value`, and they and `Put` end
 * in `Invoke`, which alone clears the arguments and reads the error. COM must be initialised on
 * the thread first and stay so until the last wrapper is gone.
 */
#include "mapi/win32/automation_object.h"

#include <ole2.h>
#include <oleauto.h>

#include <cstdio>

#include "base/error.h"
#include "base/win32/system_calls.h"

namespace qym::mapi {

namespace {

[[noreturn]] void Fail(const wchar_t* member, HRESULT hr) {
  std::string name;
  // Narrowed character by character, so member names must be ASCII.
  for (const wchar_t* c = member; *c; ++c) name += char(*c);
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  throw Error("The mail client refused \"" + name + "\" (error 0x" + code + ").");
}

}  // namespace

TAutomationObject::~TAutomationObject() {
  if (p_) p_->Release();
}

TAutomationObject& TAutomationObject::operator=(TAutomationObject&& o) noexcept {
  // Without this test a self-move would release the object and then keep nothing.
  if (this != &o) {
    if (p_) p_->Release();
    p_ = o.p_;
    o.p_ = nullptr;
  }
  return *this;
}

void TAutomationObject::Invoke(const wchar_t* member, WORD flags, std::vector<VARIANT> arguments,
                               VARIANT* result) const {
  // Clears the arguments on each way out, throws included, so a caller must not clear what it
  // passed in.
  struct TCleared {
    std::vector<VARIANT>& list;
    ~TCleared() {
      for (VARIANT& v : list) OleAutomationCalls().VariantClear(&v);
    }
  } cleared{arguments};
  if (!p_) Fail(member, E_POINTER);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = p_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) Fail(member, hr);
  // `IDispatch` wants the last argument first: (a, b) goes as {b, a}. These are shallow copies, so
  // only `arguments` is cleared; clearing both would free each string twice.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  DISPPARAMS parameters{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
  // A property write must pass its new value as the argument named DISPID_PROPERTYPUT.
  DISPID put = DISPID_PROPERTYPUT;
  if (flags & DISPATCH_PROPERTYPUT) {
    parameters.rgdispidNamedArgs = &put;
    parameters.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  hr = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, nullptr);
  std::string text;
  if (exception.bstrDescription) {
    // The length -1 counts the terminator: "abc" gives n = 4 and a text of 3.
    const int n = WideCharToMultiByte(CP_UTF8, 0, exception.bstrDescription, -1, nullptr, 0, nullptr, nullptr);
    text.resize(size_t(n > 0 ? n - 1 : 0));
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, exception.bstrDescription, -1, text.data(), n, nullptr, nullptr);
  }
  // These strings are the caller's to free, and this has to happen before the throws below.
  OleAutomationCalls().SysFreeString(exception.bstrSource);
  OleAutomationCalls().SysFreeString(exception.bstrDescription);
  OleAutomationCalls().SysFreeString(exception.bstrHelpFile);
  if (FAILED(hr)) {
    if (!text.empty()) throw Error(text);
    Fail(member, hr);
  }
}

TAutomationObject TAutomationObject::Get(const wchar_t* member, std::vector<VARIANT> arguments) const {
  VARIANT result = Value(member, std::move(arguments));
  if (result.vt != VT_DISPATCH || !result.pdispVal) {
    OleAutomationCalls().VariantClear(&result);
    Fail(member, DISP_E_TYPEMISMATCH);
  }
  // The reference in the VARIANT passes to the wrapper without AddRef, so `result` must not be
  // cleared here.
  return TAutomationObject(result.pdispVal);
}

VARIANT TAutomationObject::Value(const wchar_t* member, std::vector<VARIANT> arguments) const {
  VARIANT result;
  OleAutomationCalls().VariantInit(&result);
  // Both flags are set because the caller does not say whether the member is a method or a
  // property.
  Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(arguments), &result);
  return result;
}

void TAutomationObject::Call(const wchar_t* member, std::vector<VARIANT> arguments) const {
  VARIANT result = Value(member, std::move(arguments));
  OleAutomationCalls().VariantClear(&result);
}

void TAutomationObject::Put(const wchar_t* member, VARIANT value) const {
  Invoke(member, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

VARIANT AutomationText(const std::u16string& text) {
  VARIANT v;
  OleAutomationCalls().VariantInit(&v);
  v.vt = VT_BSTR;
  // Allocated by length, so embedded nulls survive; the string is freed when the VARIANT is
  // cleared, which `Invoke` does for an argument.
  v.bstrVal = OleAutomationCalls().SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), UINT(text.size()));
  return v;
}

VARIANT AutomationNumber(int32_t value) {
  VARIANT v;
  OleAutomationCalls().VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

TAutomationObject MailClientApplication(bool& started) {
  started = false;
  CLSID id{};
  if (FAILED(CLSIDFromProgID(L"Outlook.Application", &id)))
    throw Error("The mail client \"Outlook.Application\" is not registered.");
  IUnknown* running = nullptr;
  IDispatch* application = nullptr;
  if (SUCCEEDED(OleAutomationCalls().GetActiveObject(id, nullptr, &running)) && running) {
    running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
    running->Release();
  }
  // Also reached when a running client gave no IDispatch.
  if (!application) {
    // The client as its own program, or as a library where it is one.
    const HRESULT hr = CoCreateInstance(id, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                                        reinterpret_cast<void**>(&application));
    if (FAILED(hr) || !application) throw Error("The mail client could not be started.");
    started = true;
  }
  return TAutomationObject(application);
}

}  // namespace qym::mapi
