#include "base/win32/system_calls.h"
#include "editor/win32/word_automation.h"
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
#include <windows.h>
#include "base/win32/system_calls.h"
#include <ole2.h>
#include "base/win32/system_calls.h"
#include <oleauto.h>
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
#include <cstdio>
#include "base/win32/system_calls.h"
#include <initializer_list>
#include "base/win32/system_calls.h"
#include <string>
#include "base/win32/system_calls.h"
#include <vector>
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
namespace qym {
#include "base/win32/system_calls.h"
namespace {
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
// wdDoNotSaveChanges: a document closed without saving.
#include "base/win32/system_calls.h"
constexpr int kDoNotSaveChanges = 0;
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
// COM on this thread while a connection lives.
#include "base/win32/system_calls.h"
class TComUse {
#include "base/win32/system_calls.h"
 public:
#include "base/win32/system_calls.h"
  TComUse() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
#include "base/win32/system_calls.h"
  ~TComUse() {
#include "base/win32/system_calls.h"
    if (SUCCEEDED(result_)) CoUninitialize();
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  TComUse(const TComUse&) = delete;
#include "base/win32/system_calls.h"
  TComUse& operator=(const TComUse&) = delete;
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
 private:
#include "base/win32/system_calls.h"
  HRESULT result_;
#include "base/win32/system_calls.h"
};
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
// A dispatch reference released with its scope.
#include "base/win32/system_calls.h"
class TDispatch {
#include "base/win32/system_calls.h"
 public:
#include "base/win32/system_calls.h"
  TDispatch() = default;
#include "base/win32/system_calls.h"
  explicit TDispatch(IDispatch* p) : p_(p) {}
#include "base/win32/system_calls.h"
  ~TDispatch() { Reset(); }
#include "base/win32/system_calls.h"
  TDispatch(TDispatch&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
#include "base/win32/system_calls.h"
  TDispatch& operator=(TDispatch&& other) noexcept {
#include "base/win32/system_calls.h"
    if (this != &other) {
#include "base/win32/system_calls.h"
      Reset();
#include "base/win32/system_calls.h"
      p_ = other.p_;
#include "base/win32/system_calls.h"
      other.p_ = nullptr;
#include "base/win32/system_calls.h"
    }
#include "base/win32/system_calls.h"
    return *this;
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  TDispatch(const TDispatch&) = delete;
#include "base/win32/system_calls.h"
  TDispatch& operator=(const TDispatch&) = delete;
#include "base/win32/system_calls.h"
  IDispatch* Get() const { return p_; }
#include "base/win32/system_calls.h"
  explicit operator bool() const { return p_ != nullptr; }
#include "base/win32/system_calls.h"
  void Reset() {
#include "base/win32/system_calls.h"
    if (p_) p_->Release();
#include "base/win32/system_calls.h"
    p_ = nullptr;
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
 private:
#include "base/win32/system_calls.h"
  IDispatch* p_ = nullptr;
#include "base/win32/system_calls.h"
};
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
// A variant cleared with its scope.
#include "base/win32/system_calls.h"
struct TVariant {
#include "base/win32/system_calls.h"
  VARIANT v;
#include "base/win32/system_calls.h"
  TVariant() { OleAutomationCalls().VariantInit(&v); }
#include "base/win32/system_calls.h"
  ~TVariant() { OleAutomationCalls().VariantClear(&v); }
#include "base/win32/system_calls.h"
  TVariant(const TVariant&) = delete;
#include "base/win32/system_calls.h"
  TVariant& operator=(const TVariant&) = delete;
#include "base/win32/system_calls.h"
};
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
[[noreturn]] void Fail(const wchar_t* member, HRESULT result) {
#include "base/win32/system_calls.h"
  char code[16];
#include "base/win32/system_calls.h"
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
#include "base/win32/system_calls.h"
  std::string name;
#include "base/win32/system_calls.h"
  for (const wchar_t* p = member; *p; ++p) name += static_cast<char>(*p);
#include "base/win32/system_calls.h"
  throw EWordAutomation("The word processor refused \"" + name + "\" (error 0x" + code + ")");
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
VARIANT IntArgument(int value) {
#include "base/win32/system_calls.h"
  VARIANT v;
#include "base/win32/system_calls.h"
  OleAutomationCalls().VariantInit(&v);
#include "base/win32/system_calls.h"
  v.vt = VT_I4;
#include "base/win32/system_calls.h"
  v.lVal = value;
#include "base/win32/system_calls.h"
  return v;
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
VARIANT BoolArgument(bool value) {
#include "base/win32/system_calls.h"
  VARIANT v;
#include "base/win32/system_calls.h"
  OleAutomationCalls().VariantInit(&v);
#include "base/win32/system_calls.h"
  v.vt = VT_BOOL;
#include "base/win32/system_calls.h"
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
#include "base/win32/system_calls.h"
  return v;
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
// Calls `member` of `object`: a property read, a method (with its
#include "base/win32/system_calls.h"
// arguments in their natural order) or a property write.
#include "base/win32/system_calls.h"
void Invoke(IDispatch* object, const wchar_t* member, WORD flags, std::initializer_list<VARIANT> arguments,
#include "base/win32/system_calls.h"
            VARIANT* result) {
#include "base/win32/system_calls.h"
  if (!object) Fail(member, E_POINTER);
#include "base/win32/system_calls.h"
  DISPID id = 0;
#include "base/win32/system_calls.h"
  LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
#include "base/win32/system_calls.h"
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
#include "base/win32/system_calls.h"
  if (FAILED(hr)) Fail(member, hr);
#include "base/win32/system_calls.h"
  // The arguments go in reverse order.
#include "base/win32/system_calls.h"
  std::vector<VARIANT> reversed(arguments.begin(), arguments.end());
#include "base/win32/system_calls.h"
  for (size_t i = 0; i < reversed.size() / 2; ++i) std::swap(reversed[i], reversed[reversed.size() - 1 - i]);
#include "base/win32/system_calls.h"
  DISPPARAMS parameters{};
#include "base/win32/system_calls.h"
  parameters.cArgs = static_cast<UINT>(reversed.size());
#include "base/win32/system_calls.h"
  parameters.rgvarg = reversed.empty() ? nullptr : reversed.data();
#include "base/win32/system_calls.h"
  DISPID putId = DISPID_PROPERTYPUT;
#include "base/win32/system_calls.h"
  if (flags & DISPATCH_PROPERTYPUT) {
#include "base/win32/system_calls.h"
    parameters.cNamedArgs = 1;
#include "base/win32/system_calls.h"
    parameters.rgdispidNamedArgs = &putId;
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  EXCEPINFO exception{};
#include "base/win32/system_calls.h"
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, nullptr);
#include "base/win32/system_calls.h"
  if (exception.bstrSource) OleAutomationCalls().SysFreeString(exception.bstrSource);
#include "base/win32/system_calls.h"
  if (exception.bstrDescription) OleAutomationCalls().SysFreeString(exception.bstrDescription);
#include "base/win32/system_calls.h"
  if (exception.bstrHelpFile) OleAutomationCalls().SysFreeString(exception.bstrHelpFile);
#include "base/win32/system_calls.h"
  if (FAILED(hr)) Fail(member, hr);
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
TDispatch GetObject(IDispatch* object, const wchar_t* member, std::initializer_list<VARIANT> arguments = {}) {
#include "base/win32/system_calls.h"
  TVariant result;
#include "base/win32/system_calls.h"
  Invoke(object, member, kGet, arguments, &result.v);
#include "base/win32/system_calls.h"
  if (result.v.vt != VT_DISPATCH || !result.v.pdispVal) Fail(member, DISP_E_TYPEMISMATCH);
#include "base/win32/system_calls.h"
  IDispatch* p = result.v.pdispVal;
#include "base/win32/system_calls.h"
  p->AddRef();
#include "base/win32/system_calls.h"
  return TDispatch(p);
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
int GetInt(IDispatch* object, const wchar_t* member) {
#include "base/win32/system_calls.h"
  TVariant result;
#include "base/win32/system_calls.h"
  Invoke(object, member, kGet, {}, &result.v);
#include "base/win32/system_calls.h"
  if (FAILED(OleAutomationCalls().VariantChangeType(&result.v, &result.v, 0, VT_I4))) Fail(member, DISP_E_TYPEMISMATCH);
#include "base/win32/system_calls.h"
  return static_cast<int>(result.v.lVal);
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
bool GetBool(IDispatch* object, const wchar_t* member) {
#include "base/win32/system_calls.h"
  TVariant result;
#include "base/win32/system_calls.h"
  Invoke(object, member, kGet, {}, &result.v);
#include "base/win32/system_calls.h"
  if (FAILED(OleAutomationCalls().VariantChangeType(&result.v, &result.v, 0, VT_BOOL))) Fail(member, DISP_E_TYPEMISMATCH);
#include "base/win32/system_calls.h"
  return result.v.boolVal != VARIANT_FALSE;
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
std::u16string GetText(IDispatch* object, const wchar_t* member) {
#include "base/win32/system_calls.h"
  TVariant result;
#include "base/win32/system_calls.h"
  Invoke(object, member, kGet, {}, &result.v);
#include "base/win32/system_calls.h"
  if (result.v.vt == VT_EMPTY || result.v.vt == VT_NULL) return {};
#include "base/win32/system_calls.h"
  if (FAILED(OleAutomationCalls().VariantChangeType(&result.v, &result.v, 0, VT_BSTR))) Fail(member, DISP_E_TYPEMISMATCH);
#include "base/win32/system_calls.h"
  if (!result.v.bstrVal) return {};
#include "base/win32/system_calls.h"
  return std::u16string(reinterpret_cast<const char16_t*>(result.v.bstrVal), OleAutomationCalls().SysStringLen(result.v.bstrVal));
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
TWordEntry EntryOf(IDispatch* entries, int index) {
#include "base/win32/system_calls.h"
  TDispatch entry = GetObject(entries, L"Item", {IntArgument(index)});
#include "base/win32/system_calls.h"
  return {GetText(entry.Get(), L"Name"), GetText(entry.Get(), L"Value")};
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
class TWordApplication : public IWordApplication {
#include "base/win32/system_calls.h"
 public:
#include "base/win32/system_calls.h"
  TWordApplication(std::unique_ptr<TComUse> com, TDispatch application, bool started)
#include "base/win32/system_calls.h"
      : com_(std::move(com)), application_(std::move(application)), started_(started) {}
#include "base/win32/system_calls.h"
  ~TWordApplication() override {
#include "base/win32/system_calls.h"
    // References go before COM on this thread does.
#include "base/win32/system_calls.h"
    document_.Reset();
#include "base/win32/system_calls.h"
    application_.Reset();
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
  bool StartedByUs() const override { return started_; }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
  int AutoCorrectCount() override { return GetInt(AutoCorrectEntries().Get(), L"Count"); }
#include "base/win32/system_calls.h"
  TWordEntry AutoCorrectEntry(int index) override { return EntryOf(AutoCorrectEntries().Get(), index); }
#include "base/win32/system_calls.h"
  bool ReplaceText() override { return GetBool(AutoCorrect().Get(), L"ReplaceText"); }
#include "base/win32/system_calls.h"
  void SetReplaceText(bool value) override {
#include "base/win32/system_calls.h"
    Invoke(AutoCorrect().Get(), L"ReplaceText", DISPATCH_PROPERTYPUT, {BoolArgument(value)}, nullptr);
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
  void AddDocument() override {
#include "base/win32/system_calls.h"
    TDispatch documents = GetObject(application_.Get(), L"Documents");
#include "base/win32/system_calls.h"
    document_ = GetObject(documents.Get(), L"Add");
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  void CloseAddedDocument() override {
#include "base/win32/system_calls.h"
    if (!document_) return;
#include "base/win32/system_calls.h"
    TDispatch document = std::move(document_);
#include "base/win32/system_calls.h"
    Invoke(document.Get(), L"Close", DISPATCH_METHOD, {IntArgument(kDoNotSaveChanges)}, nullptr);
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
  int TemplateCount() override { return GetInt(Templates().Get(), L"Count"); }
#include "base/win32/system_calls.h"
  std::u16string TemplateName(int index) override {
#include "base/win32/system_calls.h"
    TDispatch item = GetObject(Templates().Get(), L"Item", {IntArgument(index)});
#include "base/win32/system_calls.h"
    return GetText(item.Get(), L"Name");
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  int AutoTextCount(int templateIndex) override { return GetInt(AutoTextEntries(templateIndex).Get(), L"Count"); }
#include "base/win32/system_calls.h"
  TWordEntry AutoTextEntry(int templateIndex, int index) override {
#include "base/win32/system_calls.h"
    return EntryOf(AutoTextEntries(templateIndex).Get(), index);
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
  void Quit() override {
#include "base/win32/system_calls.h"
    Invoke(application_.Get(), L"Quit", DISPATCH_METHOD, {}, nullptr);
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
 private:
#include "base/win32/system_calls.h"
  TDispatch AutoCorrect() { return GetObject(application_.Get(), L"AutoCorrect"); }
#include "base/win32/system_calls.h"
  TDispatch AutoCorrectEntries() {
#include "base/win32/system_calls.h"
    TDispatch autoCorrect = AutoCorrect();
#include "base/win32/system_calls.h"
    return GetObject(autoCorrect.Get(), L"Entries");
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  TDispatch Templates() { return GetObject(application_.Get(), L"Templates"); }
#include "base/win32/system_calls.h"
  TDispatch AutoTextEntries(int templateIndex) {
#include "base/win32/system_calls.h"
    TDispatch owner = templateIndex == 0 ? GetObject(application_.Get(), L"NormalTemplate")
#include "base/win32/system_calls.h"
                                         : GetObject(Templates().Get(), L"Item", {IntArgument(templateIndex)});
#include "base/win32/system_calls.h"
    return GetObject(owner.Get(), L"AutoTextEntries");
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
  std::unique_ptr<TComUse> com_;
#include "base/win32/system_calls.h"
  TDispatch application_;
#include "base/win32/system_calls.h"
  TDispatch document_;
#include "base/win32/system_calls.h"
  bool started_;
#include "base/win32/system_calls.h"
};
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
}  // namespace
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
std::unique_ptr<IWordApplication> TWordAutomation::Connect() {
#include "base/win32/system_calls.h"
  auto com = std::make_unique<TComUse>();
#include "base/win32/system_calls.h"
  CLSID clsid{};
#include "base/win32/system_calls.h"
  HRESULT hr = CLSIDFromProgID(progId_.c_str(), &clsid);
#include "base/win32/system_calls.h"
  if (FAILED(hr)) Fail(progId_.c_str(), hr);
#include "base/win32/system_calls.h"
  IUnknown* running = nullptr;
#include "base/win32/system_calls.h"
  if (SUCCEEDED(OleAutomationCalls().GetActiveObject(clsid, nullptr, &running)) && running) {
#include "base/win32/system_calls.h"
    IDispatch* application = nullptr;
#include "base/win32/system_calls.h"
    hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
#include "base/win32/system_calls.h"
    running->Release();
#include "base/win32/system_calls.h"
    if (SUCCEEDED(hr) && application)
#include "base/win32/system_calls.h"
      return std::make_unique<TWordApplication>(std::move(com), TDispatch(application), false);
#include "base/win32/system_calls.h"
  }
#include "base/win32/system_calls.h"
  IDispatch* application = nullptr;
#include "base/win32/system_calls.h"
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
#include "base/win32/system_calls.h"
                        reinterpret_cast<void**>(&application));
#include "base/win32/system_calls.h"
  if (FAILED(hr) || !application) Fail(progId_.c_str(), FAILED(hr) ? hr : E_NOINTERFACE);
#include "base/win32/system_calls.h"
  return std::make_unique<TWordApplication>(std::move(com), TDispatch(application), true);
#include "base/win32/system_calls.h"
}
#include "base/win32/system_calls.h"

#include "base/win32/system_calls.h"
}  // namespace qym
