/*
 * Answers questions about the Windows network and directory, such as workgroup, domain controller,
 * groups, users and attributes of directory objects. The network look-ups fetch their functions by
 * name from one shared library handle, convert the wide names to ANSI text and free the system's
 * buffers before they return. A missing function or a not-implemented status means unavailable;
 * another failure of the deciding call stays available and carries an error text. The directory
 * look-ups find the user's distinguished name, bind the LDAP namespace through COM and call its
 * methods late-bound, with small guard classes that release what they hold.
 */
#include "services/win32/lan_manager_win32.h"

#include <lm.h>
#include <objbase.h>
#define SECURITY_WIN32
#include <security.h>

#include <vector>

#include "base/win32/system_calls.h"
#include "base/win32/system_library.h"

namespace qym {
namespace {

// "netapi32.dll" (and the network libraries it brings) is loaded at the
// first look-up and stays: a start asks for the workgroup and the user's
// groups, the log for the domain, each through a manager of its own.
TSystemLibrary& NetApiLibrary() {
  static TSystemLibrary library(L"netapi32.dll");
  return library;
}

// A null pointer gives an empty string, so an unset name in a system record needs no check by the
// caller. The cast works because wchar_t and char16_t are both 16 bits wide on Windows.
std::string Ansi(const wchar_t* s) {
  if (!s) return {};
  return WideStringToStringEx(reinterpret_cast<const char16_t*>(s), CP_ACP);
}

std::wstring Wide(const std::string& s) {
  const std::u16string w = StringToWideStringEx(s, CP_ACP);
  return std::wstring(w.begin(), w.end());
}

// A null server name asks the local machine.
const wchar_t* ServerOrLocal(const std::wstring& server) { return server.empty() ? nullptr : server.c_str(); }

// These codes mean that the system does not offer the call at all. They decide between "not
// available" and an available service that reported an error.
bool NotImplemented(DWORD code) {
  return code == ERROR_CALL_NOT_IMPLEMENTED || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION;
}

// Resolves functions on the shared module handle and never frees that handle, so objects of this
// class are cheap to make for each look-up.
class NetApi {
 public:
  NetApi() : module_(NetApiLibrary().Module()) {}
  NetApi(const NetApi&) = delete;
  NetApi& operator=(const NetApi&) = delete;

  template <class F>
  F* Get(const char* name) const {
    // Null when the library or the function is missing; callers test the pointer before they use
    // it. F must be the function's exact type, as nothing checks the cast.
    return module_ ? reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }
  // The network functions allocate their result buffers themselves, so the buffers must go back
  // through NetApiBufferFree and not through delete or LocalFree. Null is accepted, which lets
  // failure paths call this without a test.
  void Free(void* buffer) const {
    if (!buffer) return;
    if (auto f = Get<decltype(::NetApiBufferFree)>("NetApiBufferFree")) f(buffer);
  }

 private:
  HMODULE module_;
};

TNetLookup Unavailable() { return {}; }

// The error text is filled in either case; only `available` depends on the kind of code.
TNetLookup Failed(DWORD code) {
  TNetLookup r;
  r.available = !NotImplemented(code);
  r.error = SystemErrorText(code);
  return r;
}

// Builds a comma-separated list without spaces. Empty names are skipped, so "a", "" and "b" give
// "a,b" with no empty item.
void Join(std::string& list, const std::string& name) {
  if (name.empty()) return;
  if (!list.empty()) list += ',';
  list += name;
}

// Runs an enumeration that hands out arrays of records whose first member
// is the name, until the system reports no more data.
template <class Record, class Call>
DWORD EnumerateNames(const NetApi& api, std::string& names, Call call) {
  DWORD_PTR resume = 0;
  for (;;) {
    // Reset for each round, so a call that fails without handing out a buffer leaves null for Free
    // and not the pointer freed in the round before.
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    const DWORD status = call(&buffer, &read, &total, &resume);
    if (status == NERR_Success || status == ERROR_MORE_DATA) {
      const auto* records = reinterpret_cast<const Record*>(buffer);
      for (DWORD i = 0; i < read; ++i) Join(names, Ansi(*reinterpret_cast<const LPWSTR*>(&records[i])));
    }
    api.Free(buffer);
    if (status != ERROR_MORE_DATA) return status;
  }
}

}  // namespace

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text, which is why it is copied before LocalFree. IGNORE_INSERTS
  // leaves placeholders such as %1 as they are, since no arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // A code without a system message still gives a readable text: code 99999 would become "System
  // error 99999".
  std::wstring s = n && text ? std::wstring(text, n) : L"System error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == L'\r' || s.back() == L'\n' || s.back() == L' ')) s.pop_back();
  return WideStringToUTF8(std::u16string(s.begin(), s.end()));
}

TWin32LanManager::TWin32LanManager() = default;

TWin32LanManager::~TWin32LanManager() = default;

TNetLookup TWin32LanManager::WorkgroupName() {
  NetApi api;
  auto get = api.Get<decltype(::NetWkstaGetInfo)>("NetWkstaGetInfo");
  if (!get) return Unavailable();
  LPBYTE buffer = nullptr;
  // A null server means the local machine. Level 100 makes the system return a WKSTA_INFO_100, so
  // the level and the cast below must change together.
  const DWORD status = get(nullptr, 100, &buffer);
  if (status != NERR_Success) {
    api.Free(buffer);
    return Failed(status);
  }
  TNetLookup r;
  r.available = true;
  r.value = Ansi(reinterpret_cast<const WKSTA_INFO_100*>(buffer)->wki100_langroup);
  api.Free(buffer);
  return r;
}

TNetLookup TWin32LanManager::DomainControllerName(const std::string& domain) {
  NetApi api;
  auto get = api.Get<decltype(::NetGetAnyDCName)>("NetGetAnyDCName");
  if (!get) return Unavailable();
  LPBYTE buffer = nullptr;
  const std::wstring domainW = Wide(domain);
  // A null domain asks for a controller of the primary domain. The string `domainW` has to outlive
  // the call, because only its pointer is passed.
  const DWORD status = get(nullptr, domainW.empty() ? nullptr : domainW.c_str(), &buffer);
  if (status != NERR_Success) {
    api.Free(buffer);
    TNetLookup r = Failed(status);
    return r;  // no controller: empty, the callers then ask the local machine
  }
  TNetLookup r;
  r.available = true;
  // Here the buffer is the name itself and not a record that points to it. The system puts two
  // backslashes in front of the name.
  r.value = Ansi(reinterpret_cast<const wchar_t*>(buffer));
  api.Free(buffer);
  return r;
}

// Joins the user's local groups and then the global ones into one list. The local call alone
// decides availability and the error text; when the global call fails, the result simply holds the
// local groups. A group name found by both calls appears twice.
TNetLookup TWin32LanManager::UserGroups(const std::string& server, const std::string& user) {
  NetApi api;
  auto local = api.Get<decltype(::NetUserGetLocalGroups)>("NetUserGetLocalGroups");
  auto global = api.Get<decltype(::NetUserGetGroups)>("NetUserGetGroups");
  if (!local || !global) return Unavailable();
  const std::wstring serverW = Wide(server), userW = Wide(user);
  TNetLookup r;
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  // LG_INCLUDE_INDIRECT adds local groups that the user belongs to only through a global group.
  // MAX_PREFERRED_LENGTH asks for the whole answer in one buffer, so there is no loop here.
  DWORD status = local(ServerOrLocal(serverW), userW.c_str(), 0, LG_INCLUDE_INDIRECT, &buffer, MAX_PREFERRED_LENGTH,
                       &read, &total);
  if (status == NERR_Success) {
    const auto* groups = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(buffer);
    for (DWORD i = 0; i < read; ++i) Join(r.value, Ansi(groups[i].lgrui0_name));
  }
  api.Free(buffer);
  if (NotImplemented(status)) return Unavailable();
  // The first buffer has just been freed. Without this reset, a second call that sets no buffer
  // would lead to freeing the same pointer twice.
  buffer = nullptr;
  read = total = 0;
  const DWORD globalStatus =
      global(ServerOrLocal(serverW), userW.c_str(), 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total);
  if (globalStatus == NERR_Success) {
    const auto* groups = reinterpret_cast<const GROUP_USERS_INFO_0*>(buffer);
    for (DWORD i = 0; i < read; ++i) Join(r.value, Ansi(groups[i].grui0_name));
  }
  api.Free(buffer);
  r.available = true;
  if (status != NERR_Success) r.error = SystemErrorText(status);
  return r;
}

// Lists the local groups first, then the global ones. As in UserGroups, only the status of the
// local call reaches the result; the status of the global enumeration is dropped.
TNetLookup TWin32LanManager::GroupList(const std::string& server) {
  NetApi api;
  auto localEnum = api.Get<decltype(::NetLocalGroupEnum)>("NetLocalGroupEnum");
  auto globalEnum = api.Get<decltype(::NetGroupEnum)>("NetGroupEnum");
  if (!localEnum || !globalEnum) return Unavailable();
  const std::wstring serverW = Wide(server);
  std::string locals, globals;
  const DWORD status = EnumerateNames<LOCALGROUP_INFO_0>(api, locals, [&](LPBYTE* b, DWORD* r, DWORD* t, DWORD_PTR* h) {
    return localEnum(ServerOrLocal(serverW), 0, b, MAX_PREFERRED_LENGTH, r, t, h);
  });
  if (NotImplemented(status)) return Unavailable();
  EnumerateNames<GROUP_INFO_0>(api, globals, [&](LPBYTE* b, DWORD* r, DWORD* t, DWORD_PTR* h) {
    return globalEnum(ServerOrLocal(serverW), 0, b, MAX_PREFERRED_LENGTH, r, t, h);
  });
  TNetLookup result;
  result.available = true;
  result.value = locals;
  // A machine outside a domain reports a single global group named "None", which stands for no
  // group. The test covers the whole joined list, so "None,Staff" would be added in full.
  if (globals != "None") Join(result.value, globals);
  if (status != NERR_Success) result.error = SystemErrorText(status);
  return result;
}

TNetLookup TWin32LanManager::UserList(const std::string& server) {
  NetApi api;
  auto userEnum = api.Get<decltype(::NetUserEnum)>("NetUserEnum");
  if (!userEnum) return Unavailable();
  const std::wstring serverW = Wide(server);
  TNetLookup result;
  const DWORD status = EnumerateNames<USER_INFO_0>(api, result.value, [&](LPBYTE* b, DWORD* r, DWORD* t, DWORD_PTR* h) {
    // NetUserEnum keeps its position in a DWORD, while EnumerateNames carries a DWORD_PTR. The
    // value is copied in before the call and back after it, or the next round would start from the
    // wrong place.
    DWORD resume = static_cast<DWORD>(*h);
    const DWORD s = userEnum(ServerOrLocal(serverW), 0, 0, b, MAX_PREFERRED_LENGTH, r, t, &resume);
    *h = resume;
    return s;
  });
  if (NotImplemented(status)) return Unavailable();
  result.available = true;
  // Names read before a failure stay in the value beside the error text.
  if (status != NERR_Success) result.error = SystemErrorText(status);
  return result;
}

TNetLookup TWin32LanManager::DomainList() {
  NetApi api;
  auto serverEnum = api.Get<decltype(::NetServerEnum)>("NetServerEnum");
  if (!serverEnum) return Unavailable();
  TNetLookup result;
  const DWORD status =
      EnumerateNames<SERVER_INFO_101>(api, result.value, [&](LPBYTE* b, DWORD* r, DWORD* t, DWORD_PTR* h) {
        DWORD resume = static_cast<DWORD>(*h);
        const DWORD s = serverEnum(nullptr, 101, b, MAX_PREFERRED_LENGTH, r, t, SV_TYPE_DOMAIN_ENUM, nullptr, &resume);
        *h = resume;
        return s;
      });
  if (NotImplemented(status)) return Unavailable();
  result.available = true;
  // Finding no browser servers counts as an answer without an error and not as a failed look-up.
  if (status != NERR_Success && status != ERROR_NO_BROWSER_SERVERS_FOUND) result.error = SystemErrorText(status);
  return result;
}

// ---- directory ----

namespace {

// Codes that point to a missing provider, class or object, as opposed to a directory that exists
// but refused or failed.
bool ComUnavailable(HRESULT hr) {
  return hr == MK_E_SYNTAX || hr == REGDB_E_CLASSNOTREG || hr == E_NOTIMPL || hr == CO_E_CLASSSTRING ||
         hr == MK_E_NOOBJECT || hr == HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED);
}

// Starts COM on this thread for the life of the object. S_FALSE, for a thread where COM already
// runs, is a success too and needs its own CoUninitialize. If the thread has another threading
// model the call fails, and then nothing may be undone here.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// Takes over a reference the caller already holds: there is no AddRef, only the Release at the
// end.
class DispatchRef {
 public:
  explicit DispatchRef(IDispatch* p = nullptr) : p_(p) {}
  ~DispatchRef() {
    if (p_) p_->Release();
  }
  DispatchRef(const DispatchRef&) = delete;
  DispatchRef& operator=(const DispatchRef&) = delete;
  IDispatch* get() const { return p_; }

 private:
  IDispatch* p_;
};

// Owns one automation string. An empty text becomes a null BSTR, which automation treats as an
// empty string and SysFreeString accepts.
class BStr {
 public:
  explicit BStr(const std::u16string& s)
      : b_(s.empty() ? nullptr : OleAutomationCalls().SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()))) {}
  ~BStr() { OleAutomationCalls().SysFreeString(b_); }
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;
  BSTR get() const { return b_; }

 private:
  BSTR b_;
};

// A late-bound method call; `args` in the order of the method's
// parameters.
HRESULT Invoke(IDispatch* object, const wchar_t* method, std::vector<VARIANT> args, VARIANT& result) {
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(method);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Automation expects the arguments last to first. For OpenDSObject the call gets flags,
  // password, user and path, although the caller lists the path first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  OleAutomationCalls().VariantInit(&result);
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
}

std::string ComErrorText(HRESULT hr) { return SystemErrorText(static_cast<DWORD>(hr)); }

}  // namespace

namespace {

// On success the caller owns one reference in `object`; on failure `object` is null. COM must
// already be running on this thread, since nothing here starts it.
HRESULT TryBind(const std::u16string& displayName, IDispatch*& object) {
  object = nullptr;
  IBindCtx* context = nullptr;
  HRESULT hr = CreateBindCtx(0, &context);
  if (FAILED(hr)) return hr;
  IMoniker* moniker = nullptr;
  ULONG eaten = 0;
  hr = MkParseDisplayName(context, reinterpret_cast<LPCOLESTR>(displayName.c_str()), &eaten, &moniker);
  if (SUCCEEDED(hr)) hr = moniker->BindToObject(context, nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (moniker) moniker->Release();
  context->Release();
  // A bind that reports success but gives no object is turned into a failure, so callers need to
  // test only the HRESULT.
  if (SUCCEEDED(hr) && !object) hr = E_NOINTERFACE;
  if (FAILED(hr) && object) {
    object->Release();
    object = nullptr;
  }
  return hr;
}

}  // namespace

IDispatch* BindToDirectoryObject(const std::u16string& displayName) {
  IDispatch* object = nullptr;
  const HRESULT hr = TryBind(displayName, object);
  if (FAILED(hr)) throw EDirectoryError(ComErrorText(hr));
  return object;
}

// Loads the library for this one call and frees it on each path out. If the function is missing,
// the result goes back untouched.
TDirectoryLookup TWin32DirectoryService::CurrentUserDN() {
  TDirectoryLookup r;
  HMODULE secur = LoadLibraryW(L"secur32.dll");
  auto get = secur ? reinterpret_cast<decltype(::GetUserNameExW)*>(
                         reinterpret_cast<void*>(GetProcAddress(secur, "GetUserNameExW")))
                   : nullptr;
  if (!get) {
    if (secur) FreeLibrary(secur);
    return r;
  }
  wchar_t name[257] = {};
  // Counted in characters, with room for the final zero. A longer name makes the call fail and
  // ends in the error branch.
  ULONG size = 257;
  if (get(NameFullyQualifiedDN, name, &size)) {
    r.available = true;
    r.value = std::u16string(reinterpret_cast<const char16_t*>(name));
  } else {
    // Read first, because the calls that follow may replace the thread's last error.
    const DWORD code = GetLastError();
    r.available = !NotImplemented(code);
    r.error = SystemErrorText(code);
  }
  FreeLibrary(secur);
  return r;
}

// Reads one attribute of the object at `dn`, or of the current user's own object when `dn` is
// empty. The steps are: bind the namespace, open the object with OpenDSObject, call its Get
// method, then turn the value into text.
TDirectoryLookup TWin32DirectoryService::LdapAttribute(const std::u16string& name, const std::u16string& dn) {
  TDirectoryLookup r;
  std::u16string path = dn;
  if (path.empty()) {
    TDirectoryLookup user = CurrentUserDN();
    // Without a name there is nothing to open, so the failed user look-up is passed on with its
    // own availability and error.
    if (!user.available || !user.error.empty()) return user;
    path = user.value;
  }
  // Declared before the guards for the objects and strings, so it is destroyed after them. An
  // interface released after CoUninitialize could call into a library that is already unloaded.
  ComScope com;
  IDispatch* nsRaw = nullptr;
  const HRESULT bound = TryBind(u"LDAP:", nsRaw);
  if (FAILED(bound)) {
    // Without a directory provider the namespace does not even parse.
    r.available = !ComUnavailable(bound);
    r.error = ComErrorText(bound);
    return r;
  }
  DispatchRef ns(nsRaw);
  r.available = true;
  const BStr bstrPath(u"LDAP://" + path);
  // The variants only borrow the strings. They are not cleared afterwards, because the BStr
  // objects free them.
  std::vector<VARIANT> args(4);
  for (VARIANT& v : args) OleAutomationCalls().VariantInit(&v);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = bstrPath.get();
  args[1].vt = VT_BSTR;  // user and password: the current credentials
  args[1].bstrVal = nullptr;
  args[2].vt = VT_BSTR;
  args[2].bstrVal = nullptr;
  args[3].vt = VT_I4;
  args[3].lVal = 1;  // secure authentication
  VARIANT opened;
  HRESULT hr = Invoke(ns.get(), L"OpenDSObject", args, opened);
  if (FAILED(hr) || opened.vt != VT_DISPATCH || !opened.pdispVal) {
    OleAutomationCalls().VariantClear(&opened);
    // A call that succeeded without giving an object counts as available and reports the text of
    // E_NOINTERFACE.
    r.available = !ComUnavailable(hr);
    r.error = ComErrorText(FAILED(hr) ? hr : E_NOINTERFACE);
    return r;
  }
  // From here on `opened` must not be cleared, or the same reference would be released twice.
  DispatchRef object(opened.pdispVal);  // takes the reference
  const BStr bstrName(name);
  std::vector<VARIANT> getArgs(1);
  OleAutomationCalls().VariantInit(&getArgs[0]);
  getArgs[0].vt = VT_BSTR;
  getArgs[0].bstrVal = bstrName.get();
  VARIANT value;
  hr = Invoke(object.get(), L"Get", getArgs, value);
  // Converts in place, so a number or a date arrives as text too. A value that has no text form
  // ends in the error branch.
  if (SUCCEEDED(hr)) hr = OleAutomationCalls().VariantChangeType(&value, &value, 0, VT_BSTR);
  if (FAILED(hr)) {
    OleAutomationCalls().VariantClear(&value);
    r.error = ComErrorText(hr);
    return r;
  }
  // The length comes from the string itself, so embedded zeros are kept. A null string leaves the
  // value empty.
  if (value.bstrVal) r.value = std::u16string(reinterpret_cast<const char16_t*>(value.bstrVal), OleAutomationCalls().SysStringLen(value.bstrVal));
  OleAutomationCalls().VariantClear(&value);
  return r;
}

}  // namespace qym
