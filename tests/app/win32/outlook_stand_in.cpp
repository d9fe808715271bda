// A mail client for the tests, answering the automation the program uses
// to read sent mail: a library that a test registers in its Wine prefix as
// the automation server "Outlook.Application" (an in-process server of the
// class id below). Its application object has the "MAPI" namespace
// (`GetNamespace`, `Logon`, `GetDefaultFolder`), whose folder 5 holds the
// sent items (`Items`, `Count`, `Item`), each with `CreationTime`,
// `BodyFormat` (1 plain, 2 HTML), `Body` and `HTMLBody`; and `Quit`.
//
// The items come from the UTF-8 file the environment variable
// QYM_TEST_SENT_ITEMS names: each item begins with a line
//   #item <days before now> <plain|html> [<times>]
// and its body is the lines up to the next such line, joined with CR LF;
// with <times> the item stands that often in a row, "{n}" in its body
// numbered from 1. QYM_TEST_SENT_ITEM_DELAY_MS makes each `Item` take that
// long (a slow client), and every `Logon`, `GetDefaultFolder` and `Quit`
// is written as a line to the file QYM_TEST_OUTLOOK_RECORD names.
#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// {6C1F2A52-3D4B-4E8F-9A1B-7E2D5C4B3A21}
constexpr CLSID kClassId = {0x6c1f2a52, 0x3d4b, 0x4e8f, {0x9a, 0x1b, 0x7e, 0x2d, 0x5c, 0x4b, 0x3a, 0x21}};

struct TItem {
  double created = 0;
  bool html = false;
  std::wstring body;
};

// GetEnvironmentVariableW returns the length without the terminator when the value fits, but the
// size needed when it does not. A value of 1024 characters or more therefore reads as unset, like
// a missing one.
std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// The first call only measures and the second converts. Empty input measures 0 and gives an empty
// string.
std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// Opens and closes the file for each line, so a line can be read from the file as soon as the call
// returns. FILE_APPEND_DATA without general write access puts each write at the end of the file.
void Record(const char* line) {
  const std::wstring file = Environment(L"QYM_TEST_OUTLOOK_RECORD");
  if (file.empty()) return;
  const HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const std::string text = std::string(line) + "\r\n";
  WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(h);
}

// Local time as an automation date: a double counting days, with the time of day as its fraction.
// Subtracting 1.5 hence goes back 36 hours.
double Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  double date = 0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

// Goes through the text line by line, gathering one item in `pending` and adding it to the list
// when the next header or the end of the text comes. A file that cannot be opened gives an empty
// list.
std::vector<TItem> ReadItems() {
  std::vector<TItem> items;
  const std::wstring file = Environment(L"QYM_TEST_SENT_ITEMS");
  const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return items;
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(h, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(h);
  const std::wstring text = Wide(bytes);
  const double now = Today();
  struct TPending {
    TItem item;
    // 0 means that no valid header is in force: body lines are then dropped and `flush` adds
    // nothing.
    int times = 0;
    bool started = false;
  } pending;
  // With `times` 3 and the body "Hi {n}" this adds "Hi 1", "Hi 2" and "Hi 3". An item without a
  // count has its "{n}" replaced too, by 1. The reset at the end keeps one item's body out of the
  // next.
  auto flush = [&] {
    for (int n = 1; n <= pending.times; ++n) {
      TItem item = pending.item;
      for (size_t at; (at = item.body.find(L"{n}")) != std::wstring::npos;) item.body.replace(at, 3, std::to_wstring(n));
      items.push_back(std::move(item));
    }
    pending = {};
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    start = end + 1;
    // A search from the end limited to position 0 matches at the start of the line only.
    if (line.rfind(L"#item ", 0) == 0) {
      flush();
      wchar_t kind[16] = {};
      double days = 0;
      int times = 1;
      // The count may be missing, so two fields are enough and `times` keeps its 1. "#item 2.5
      // html 3" gives a date two and a half days back, HTML, three times. After a malformed header
      // `pending` is still reset, so the lines below it are skipped up to the next header. The
      // width 15 leaves room for the terminator in `kind`.
      if (swscanf(line.c_str() + 6, L"%lf %15ls %d", &days, kind, &times) < 2) continue;
      pending.item.created = now - days;
      pending.item.html = std::wstring(kind) == L"html";
      pending.times = times;
      continue;
    }
    if (pending.times == 0) continue;
    // `started` rather than an empty body tells the first line apart: a body of a blank line and
    // then "a" must become CR LF and "a", keeping the blank line.
    if (pending.started) pending.item.body += L"\r\n";
    pending.item.body += line;
    pending.started = true;
  }
  // No header follows the last item, so it is added here.
  flush();
  return items;
}

// Read once for each application object and shared by the objects reached from it. Mail objects
// hold an index into `items`, so the list must not change after construction.
struct TStore {
  std::vector<TItem> items = ReadItems();
  DWORD delay = DWORD(_wtoi(Environment(L"QYM_TEST_SENT_ITEM_DELAY_MS").c_str()));
};

enum TMember : DISPID {
  kGetNamespace = 1, kLogon, kGetDefaultFolder, kItems, kCount, kItem, kCreationTime, kBodyFormat, kBody,
  kHtmlBody, kQuit
};

struct TName {
  const wchar_t* name;
  DISPID id;
};
// One table serves every kind of object, so a name resolves even on an object without that member;
// `Invoke` then answers DISP_E_MEMBERNOTFOUND.
constexpr TName kNames[] = {{L"GetNamespace", kGetNamespace}, {L"Logon", kLogon},
                            {L"GetDefaultFolder", kGetDefaultFolder}, {L"Items", kItems},
                            {L"Count", kCount}, {L"Item", kItem}, {L"CreationTime", kCreationTime},
                            {L"BodyFormat", kBodyFormat}, {L"Body", kBody}, {L"HTMLBody", kHtmlBody},
                            {L"Quit", kQuit}};

enum class TKind { Application, Namespace, Folder, Items, Mail };

// One class plays all the objects of the client's object model: `kind_` decides which members
// `Invoke` answers, and each step down creates a new object on the same store.
class TObject final : public IDispatch {
 public:
  TObject(TKind kind, std::shared_ptr<TStore> store, size_t item = 0)
      : kind_(kind), store_(std::move(store)), item_(item) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names compare without regard to case. An unknown one gets DISPID_UNKNOWN and fails the call,
  // but the remaining names are still looked up.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const TName& n : kNames)
        if (_wcsicmp(n.name, names[i]) == 0) ids[i] = n.id;
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  // The flags are ignored, so reading a property and calling a method work alike.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (result) VariantInit(result);
    // Automation passes arguments in reverse order, so the first one stands last in `rgvarg`.
    // Conversion accepts other types that can become a 32-bit integer; a failed conversion is
    // reported by the callers like a missing argument.
    auto argument = [&](int32_t& value) {
      if (!params || params->cArgs < 1) return false;
      VARIANT v;
      VariantInit(&v);
      if (FAILED(VariantChangeType(&v, &params->rgvarg[params->cArgs - 1], 0, VT_I4))) return false;
      value = v.lVal;
      return true;
    };
    // The new object starts with one reference, which passes to the caller with the result; an
    // AddRef here would leak it.
    auto object = [&](TKind kind, size_t item = 0) {
      if (!result) return E_INVALIDARG;
      result->vt = VT_DISPATCH;
      result->pdispVal = new TObject(kind, store_, item);
      return S_OK;
    };
    switch (kind_) {
      case TKind::Application:
        if (id == kGetNamespace) return object(TKind::Namespace);
        if (id == kQuit) {
          Record("Quit");
          return S_OK;
        }
        break;
      case TKind::Namespace:
        if (id == kLogon) {
          Record("Logon");
          return S_OK;
        }
        if (id == kGetDefaultFolder) {
          int32_t folder = 0;
          if (!argument(folder)) return DISP_E_BADPARAMCOUNT;
          // Recorded before the folder is checked, so a request for a wrong folder shows in the
          // record too.
          Record(("GetDefaultFolder " + std::to_string(folder)).c_str());
          return folder == 5 ? object(TKind::Folder) : DISP_E_BADINDEX;
        }
        break;
      case TKind::Folder:
        if (id == kItems) return object(TKind::Items);
        break;
      case TKind::Items:
        if (id == kCount && result) {
          result->vt = VT_I4;
          result->lVal = LONG(store_->items.size());
          return S_OK;
        }
        if (id == kItem) {
          int32_t index = 0;
          if (!argument(index)) return DISP_E_BADPARAMCOUNT;
          // Indexes count from 1: with three items 1 to 3 are valid, and 0 and 4 are refused
          // without the delay. The mail object keeps the index counted from 0.
          if (index < 1 || size_t(index) > store_->items.size()) return DISP_E_BADINDEX;
          if (store_->delay) Sleep(store_->delay);
          return object(TKind::Mail, size_t(index - 1));
        }
        break;
      case TKind::Mail: {
        if (!result) return E_INVALIDARG;
        const TItem& item = store_->items[item_];
        switch (id) {
          case kCreationTime:
            result->vt = VT_DATE;
            result->date = item.created;
            return S_OK;
          case kBodyFormat:
            result->vt = VT_I4;
            result->lVal = item.html ? 2 : 1;
            return S_OK;
          // An HTML item gives its text through HTMLBody only and a fixed placeholder through
          // Body; a plain item gives the same text through both.
          case kBody:
          case kHtmlBody: {
            // The plain body of an HTML mail is not what the program reads.
            const std::wstring& text = id == kHtmlBody || !item.html ? item.body : std::wstring(L"(plain text)");
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
            return S_OK;
          }
          default:
            break;
        }
        break;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // Private, so that an object can only end through `Release`.
  ~TObject() = default;
  LONG refs_ = 1;
  TKind kind_;
  std::shared_ptr<TStore> store_;
  size_t item_;
};

// The one factory is a static object, never deleted, so its reference counts are constants and
// QueryInterface need not add a reference.
class TFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    TObject* application = new TObject(TKind::Application, std::make_shared<TStore>());
    const HRESULT hr = application->QueryInterface(riid, out);
    // Drops the creator's reference: after a successful QueryInterface the caller's remains, after
    // a failed one this deletes the object.
    application->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TFactory factory;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID id, REFIID riid, void** out) {
  if (!IsEqualCLSID(id, kClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, out);
}

// Answering S_FALSE keeps the library loaded, so the static factory and the code of objects still
// held stay valid; this is also why `LockServer` has nothing to count.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

}
