/*
 * Drives a running or newly started word processor through late-bound COM automation, with members
 * looked up by name at run time. Connecting turns a ProgID into a class, then yields an
 * application object that holds both the dispatch reference and this thread's COM initialisation.
 * Its methods walk from the application down to collections and items, and the calls meet in one
 * Invoke helper that turns failures into EWordAutomation. Intermediate references and results sit
 * in scope-bound wrappers, so a throw halfway down a chain still releases them.
 */
#include "editor/win32/word_automation.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/win32/system_calls.h"

namespace qym {
namespace {

// wdDoNotSaveChanges: a document closed without saving.
constexpr int kDoNotSaveChanges = 0;

// COM on this thread while a connection lives.
class TComUse {
 public:
  TComUse() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~TComUse() {
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and must be
    // balanced too. A failed initialisation, such as RPC_E_CHANGED_MODE, must not be.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  TComUse(const TComUse&) = delete;
  TComUse& operator=(const TComUse&) = delete;

 private:
  HRESULT result_;
};

// A dispatch reference released with its scope.
class TDispatch {
 public:
  TDispatch() = default;
  // Takes over a reference the caller already owns, without AddRef. A borrowed pointer needs its
  // own AddRef first, as in GetObject.
  explicit TDispatch(IDispatch* p) : p_(p) {}
  ~TDispatch() { Reset(); }
  TDispatch(TDispatch&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  TDispatch& operator=(TDispatch&& other) noexcept {
    // Without this test, self-assignment would release the reference and leave the object empty.
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  TDispatch(const TDispatch&) = delete;
  TDispatch& operator=(const TDispatch&) = delete;
  IDispatch* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  IDispatch* p_ = nullptr;
};

// A variant cleared with its scope.
struct TVariant {
  VARIANT v;
  TVariant() { OleAutomationCalls().VariantInit(&v); }
  ~TVariant() { OleAutomationCalls().VariantClear(&v); }
  // A bitwise copy would clear the same string or interface twice.
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
};

[[noreturn]] void Fail(const wchar_t* member, HRESULT result) {
  char code[16];
  // Eight hex digits and the terminator fit the buffer; E_POINTER, for example, gives 80004003.
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
  std::string name;
  for (const wchar_t* p = member; *p; ++p) name += static_cast<char>(*p);
  throw EWordAutomation("The word processor refused \"" + name + "\" (error 0x" + code + ")");
}

// The result needs no clearing: a VT_I4 owns no memory, and neither does the VT_BOOL below. Invoke
// relies on this, as it copies its arguments bit by bit and never clears them.
VARIANT IntArgument(int value) {
  VARIANT v;
  OleAutomationCalls().VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT BoolArgument(bool value) {
  VARIANT v;
  OleAutomationCalls().VariantInit(&v);
  v.vt = VT_BOOL;
  // Automation's true is -1, not 1, so the C++ value is mapped rather than cast.
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

// Calls `member` of `object`: a property read, a method (with its
// arguments in their natural order) or a property write.
void Invoke(IDispatch* object, const wchar_t* member, WORD flags, std::initializer_list<VARIANT> arguments,
            VARIANT* result) {
  // A null object is reported under the member's name, like a refusal by the server.
  if (!object) Fail(member, E_POINTER);
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) Fail(member, hr);
  // The arguments go in reverse order.
  std::vector<VARIANT> reversed(arguments.begin(), arguments.end());
  // IDispatch reads rgvarg from last to first. With three arguments a, b, c, size / 2 is 1, so one
  // swap gives c, b, a and the middle one stays.
  for (size_t i = 0; i < reversed.size() / 2; ++i) std::swap(reversed[i], reversed[reversed.size() - 1 - i]);
  DISPPARAMS parameters{};
  parameters.cArgs = static_cast<UINT>(reversed.size());
  parameters.rgvarg = reversed.empty() ? nullptr : reversed.data();
  DISPID putId = DISPID_PROPERTYPUT;
  // A property write must pass its new value as an argument named DISPID_PROPERTYPUT, or IDispatch
  // implementations commonly reject the call.
  if (flags & DISPATCH_PROPERTYPUT) {
    parameters.cNamedArgs = 1;
    parameters.rgdispidNamedArgs = &putId;
  }
  EXCEPINFO exception{};
  hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, nullptr);
  // The caller owns the strings in EXCEPINFO, so they are freed before Fail can throw.
  if (exception.bstrSource) OleAutomationCalls().SysFreeString(exception.bstrSource);
  if (exception.bstrDescription) OleAutomationCalls().SysFreeString(exception.bstrDescription);
  if (exception.bstrHelpFile) OleAutomationCalls().SysFreeString(exception.bstrHelpFile);
  if (FAILED(hr)) Fail(member, hr);
}

// Both flags together let one helper read properties such as Count and call methods such as Add,
// without knowing which kind the server made of a member.
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

TDispatch GetObject(IDispatch* object, const wchar_t* member, std::initializer_list<VARIANT> arguments = {}) {
  TVariant result;
  Invoke(object, member, kGet, arguments, &result.v);
  if (result.v.vt != VT_DISPATCH || !result.v.pdispVal) Fail(member, DISP_E_TYPEMISMATCH);
  IDispatch* p = result.v.pdispVal;
  // The variant drops its own reference when this function ends, so the returned wrapper needs one
  // of its own.
  p->AddRef();
  return TDispatch(p);
}

int GetInt(IDispatch* object, const wchar_t* member) {
  TVariant result;
  Invoke(object, member, kGet, {}, &result.v);
  // Converts in place, so a server may answer with another numeric type, such as VT_I2.
  if (FAILED(OleAutomationCalls().VariantChangeType(&result.v, &result.v, 0, VT_I4))) Fail(member, DISP_E_TYPEMISMATCH);
  return static_cast<int>(result.v.lVal);
}

bool GetBool(IDispatch* object, const wchar_t* member) {
  TVariant result;
  Invoke(object, member, kGet, {}, &result.v);
  if (FAILED(OleAutomationCalls().VariantChangeType(&result.v, &result.v, 0, VT_BOOL))) Fail(member, DISP_E_TYPEMISMATCH);
  return result.v.boolVal != VARIANT_FALSE;
}

std::u16string GetText(IDispatch* object, const wchar_t* member) {
  TVariant result;
  Invoke(object, member, kGet, {}, &result.v);
  // An absent value reads as empty text; VT_NULL would otherwise fail the conversion to a string.
  if (result.v.vt == VT_EMPTY || result.v.vt == VT_NULL) return {};
  if (FAILED(OleAutomationCalls().VariantChangeType(&result.v, &result.v, 0, VT_BSTR))) Fail(member, DISP_E_TYPEMISMATCH);
  if (!result.v.bstrVal) return {};
  // The length comes from the BSTR's own count, so embedded null characters survive. A Windows
  // wchar_t is 16 bits wide, the same as char16_t.
  return std::u16string(reinterpret_cast<const char16_t*>(result.v.bstrVal), OleAutomationCalls().SysStringLen(result.v.bstrVal));
}

TWordEntry EntryOf(IDispatch* entries, int index) {
  TDispatch entry = GetObject(entries, L"Item", {IntArgument(index)});
  return {GetText(entry.Get(), L"Name"), GetText(entry.Get(), L"Value")};
}

// Collections are fetched anew on each call; only the application and the added document are held.
// Indexes go to Item unchanged, so they follow Word's counting from 1. Destruction only releases
// references: ending the program takes an explicit Quit.
class TWordApplication : public IWordApplication {
 public:
  TWordApplication(std::unique_ptr<TComUse> com, TDispatch application, bool started)
      : com_(std::move(com)), application_(std::move(application)), started_(started) {}
  ~TWordApplication() override {
    // References go before COM on this thread does.
    document_.Reset();
    application_.Reset();
  }

  bool StartedByUs() const override { return started_; }

  // The temporary wrapper lives until the end of the full expression, so the raw pointer stays
  // valid throughout the call.
  int AutoCorrectCount() override { return GetInt(AutoCorrectEntries().Get(), L"Count"); }
  TWordEntry AutoCorrectEntry(int index) override { return EntryOf(AutoCorrectEntries().Get(), index); }
  bool ReplaceText() override { return GetBool(AutoCorrect().Get(), L"ReplaceText"); }
  void SetReplaceText(bool value) override {
    Invoke(AutoCorrect().Get(), L"ReplaceText", DISPATCH_PROPERTYPUT, {BoolArgument(value)}, nullptr);
  }

  void AddDocument() override {
    TDispatch documents = GetObject(application_.Get(), L"Documents");
    document_ = GetObject(documents.Get(), L"Add");
  }
  void CloseAddedDocument() override {
    if (!document_) return;
    // The member is emptied before the call, so even if Close throws, the reference is released
    // and a second call does nothing.
    TDispatch document = std::move(document_);
    Invoke(document.Get(), L"Close", DISPATCH_METHOD, {IntArgument(kDoNotSaveChanges)}, nullptr);
  }

  int TemplateCount() override { return GetInt(Templates().Get(), L"Count"); }
  std::u16string TemplateName(int index) override {
    TDispatch item = GetObject(Templates().Get(), L"Item", {IntArgument(index)});
    return GetText(item.Get(), L"Name");
  }
  int AutoTextCount(int templateIndex) override { return GetInt(AutoTextEntries(templateIndex).Get(), L"Count"); }
  TWordEntry AutoTextEntry(int templateIndex, int index) override {
    return EntryOf(AutoTextEntries(templateIndex).Get(), index);
  }

  void Quit() override {
    Invoke(application_.Get(), L"Quit", DISPATCH_METHOD, {}, nullptr);
  }

 private:
  TDispatch AutoCorrect() { return GetObject(application_.Get(), L"AutoCorrect"); }
  TDispatch AutoCorrectEntries() {
    TDispatch autoCorrect = AutoCorrect();
    return GetObject(autoCorrect.Get(), L"Entries");
  }
  TDispatch Templates() { return GetObject(application_.Get(), L"Templates"); }
  TDispatch AutoTextEntries(int templateIndex) {
    // Index 0, which Word's collection does not use, selects NormalTemplate; 2, for example,
    // selects Templates.Item(2).
    TDispatch owner = templateIndex == 0 ? GetObject(application_.Get(), L"NormalTemplate")
                                         : GetObject(Templates().Get(), L"Item", {IntArgument(templateIndex)});
    return GetObject(owner.Get(), L"AutoTextEntries");
  }

  std::unique_ptr<TComUse> com_;
  TDispatch application_;
  TDispatch document_;
  bool started_;
};

}  // namespace

std::unique_ptr<IWordApplication> TWordAutomation::Connect() {
  // COM must be up before the calls below. If one of them fails, unwinding destroys this object
  // and undoes the initialisation.
  auto com = std::make_unique<TComUse>();
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId_.c_str(), &clsid);
  if (FAILED(hr)) Fail(progId_.c_str(), hr);
  IUnknown* running = nullptr;
  // A registered running instance is preferred and marked as not started by us. If there is none,
  // or it offers no IDispatch, control falls through to creating one.
  if (SUCCEEDED(OleAutomationCalls().GetActiveObject(clsid, nullptr, &running)) && running) {
    IDispatch* application = nullptr;
    hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
    // QueryInterface gave the application its own reference, so this one is released whether or
    // not the query succeeded.
    running->Release();
    if (SUCCEEDED(hr) && application)
      return std::make_unique<TWordApplication>(std::move(com), TDispatch(application), false);
  }
  IDispatch* application = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&application));
  // A success code with a null pointer is reported as E_NOINTERFACE, so the message never carries
  // a success code as its error.
  if (FAILED(hr) || !application) Fail(progId_.c_str(), FAILED(hr) ? hr : E_NOINTERFACE);
  return std::make_unique<TWordApplication>(std::move(com), TDispatch(application), true);
}

}  // namespace qym
