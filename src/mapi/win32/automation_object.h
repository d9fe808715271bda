// The mail client's automation ("Outlook.Application") as the mail macro
// and the learning from sent mail call it: COM on the calling thread for a
// scope, an automation object that calls its members by name and raises
// `Error` with the client's own text when one fails, and the client's
// application object, a running one when there is one.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace qym::mapi {

// COM on this thread while the client is talked to.
struct TComScope {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TComScope() = default;
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;
  ~TComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

// An automation object of the mail client, released with its scope.
class TAutomationObject {
 public:
  explicit TAutomationObject(IDispatch* p = nullptr) : p_(p) {}
  ~TAutomationObject();
  TAutomationObject(TAutomationObject&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  TAutomationObject& operator=(TAutomationObject&& o) noexcept;
  IDispatch* Get() const { return p_; }

  // Calls a member: a method or property read (`flags` DISPATCH_METHOD |
  // DISPATCH_PROPERTYGET) or a property write; the arguments in their
  // natural order, cleared afterwards.
  void Invoke(const wchar_t* member, WORD flags, std::vector<VARIANT> arguments, VARIANT* result) const;
  // A member whose value is an object.
  TAutomationObject Get(const wchar_t* member, std::vector<VARIANT> arguments = {}) const;
  // A member's value of another kind, for the caller to clear.
  VARIANT Value(const wchar_t* member, std::vector<VARIANT> arguments = {}) const;
  void Call(const wchar_t* member, std::vector<VARIANT> arguments = {}) const;
  void Put(const wchar_t* member, VARIANT value) const;

 private:
  IDispatch* p_;
};

VARIANT AutomationText(const std::u16string& text);
VARIANT AutomationNumber(int32_t value);

// The running mail client, or a new one (`started` then true). Raises
// `Error` when it is not registered or does not start.
TAutomationObject MailClientApplication(bool& started);

}  // namespace qym::mapi
