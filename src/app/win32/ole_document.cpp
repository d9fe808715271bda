/*
 * Turns a word-processor document on the clipboard into the bytes of an in-memory OLE compound
 * file, and puts the content of such bytes back on the clipboard. Going in, an object is created
 * from the clipboard data, saved to its storage and copied out; going back, the object is loaded,
 * run and told by automation to copy. Lock bytes, storage and object are declared in that order,
 * so the scope releases the object first.
 */
#include "app/win32/ole_document.h"

#include <windows.h>
#include <ole2.h>

#include <cstring>

#include "base/win32/com_class.h"
#include "base/win32/system_calls.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "base/wide_case.h"

namespace qym {

namespace {

// A reference released with its scope.
template <typename T>
class TComRef {
 public:
  TComRef() = default;
  ~TComRef() {
    if (p_) p_->Release();
  }
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;
  // Gives out the raw slot without releasing what it holds, so fill a reference once, while it is
  // still null.
  T** Out() { return &p_; }
  void** OutVoid() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The storage works on a copy of the bytes. It is transacted and neither caller commits it, so
// what a loaded object writes is dropped.
bool OpenStorage(const std::string& bytes, TComRef<ILockBytes>& lockBytes, TComRef<IStorage>& storage) {
  if (bytes.empty()) return false;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return false;
  std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
  GlobalUnlock(memory);
  // TRUE hands the memory to the lock bytes, which free it at their last release; after a failure
  // it is still ours to free.
  if (FAILED(CreateILockBytesOnHGlobal(memory, TRUE, lockBytes.Out()))) {
    GlobalFree(memory);
    return false;
  }
  return SUCCEEDED(StgOpenStorageOnILockBytes(lockBytes.Get(), nullptr,
                                              STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, nullptr, 0,
                                              storage.Out()));
}


std::u16string ProgIdOf(IStorage* storage) {
  CLSID clsid{};
  if (FAILED(ReadClassStg(storage, &clsid))) return {};
  return ProgIdOfClass(clsid);
}

// Calls a member by name: a property read or a method without arguments.
bool CallByName(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
  DISPPARAMS none{};
  return SUCCEEDED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &none, result, nullptr, nullptr));
}

}  // namespace

std::string ClipboardWordDocument() {
  dragdrop::TDragDropOle ole;
  TComRef<IDataObject> data;
  // S_OK alone will do: OLE_S_STATIC is a success code too, but promises only a static object.
  if (FAILED(OleGetClipboard(data.Out())) || OleQueryCreateFromData(data.Get()) != S_OK) return {};
  TComRef<ILockBytes> lockBytes;
  TComRef<IStorage> storage;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, lockBytes.Out())) ||
      FAILED(StgCreateDocfileOnILockBytes(lockBytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                          storage.Out())))
    return {};
  TComRef<IOleObject> object;
  if (FAILED(OleCreateFromData(data.Get(), IID_IOleObject, OLERENDER_NONE, nullptr, nullptr, storage.Get(),
                               object.OutVoid())))
    return {};
  // Closes the object on every return below, before its reference goes, as locals are destroyed in
  // reverse order.
  struct Close {
    IOleObject* object;
    ~Close() { object->Close(OLECLOSE_NOSAVE); }
  } close{object.Get()};
  CLSID clsid{};
  // A prefix test: "word.document.12" is found at 0 and passes, "excel.sheet.12" gives npos.
  if (FAILED(object->GetUserClassID(&clsid)) || ProgIdOfClass(clsid).rfind(u"word.document", 0) != 0) return {};
  TComRef<IPersistStorage> persist;
  if (FAILED(object->QueryInterface(IID_IPersistStorage, persist.OutVoid())) ||
      FAILED(OleSave(persist.Get(), storage.Get(), TRUE)))
    return {};
  // Ends the save: until this call the object may not write to its storage. Null keeps the present
  // storage.
  persist->SaveCompleted(nullptr);
  if (FAILED(storage->Commit(STGC_DEFAULT))) return {};
  STATSTG stat{};
  HGLOBAL memory = nullptr;
  if (FAILED(lockBytes->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromILockBytes(lockBytes.Get(), &memory)))
    return {};
  const auto* bytes = static_cast<const char*>(GlobalLock(memory));
  if (!bytes) return {};
  // The length comes from Stat because the global block can be larger than the file in it.
  std::string document(bytes, size_t(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return document;
}

std::u16string DocumentProgId(const std::string& storageBytes) {
  TComRef<ILockBytes> lockBytes;
  TComRef<IStorage> storage;
  if (!OpenStorage(storageBytes, lockBytes, storage)) return {};
  return ProgIdOf(storage.Get());
}

bool CopyDocumentContentToClipboard(const std::string& storageBytes) {
  // OLE on this thread for as long as the document is open.
  dragdrop::TDragDropOle ole;
  TComRef<ILockBytes> lockBytes;
  TComRef<IStorage> storage;
  if (!OpenStorage(storageBytes, lockBytes, storage)) return false;
  if (ProgIdOf(storage.Get()).rfind(u"word.document", 0) != 0) return false;
  TComRef<IOleObject> object;
  if (FAILED(OleLoad(storage.Get(), IID_IOleObject, nullptr, object.OutVoid()))) return false;
  bool copied = false;
  // The automation members belong to the running object, so its server is started before they are
  // looked up.
  if (SUCCEEDED(OleRun(object.Get()))) {
    TComRef<IDispatch> document;
    if (SUCCEEDED(object->QueryInterface(IID_IDispatch, document.OutVoid()))) {
      VARIANT content;
      OleAutomationCalls().VariantInit(&content);
      if (CallByName(document.Get(), L"Content", DISPATCH_PROPERTYGET, &content) && content.vt == VT_DISPATCH &&
          content.pdispVal) {
        VARIANT ignored;
        OleAutomationCalls().VariantInit(&ignored);
        copied = CallByName(content.pdispVal, L"Copy", DISPATCH_METHOD, &ignored);
        OleAutomationCalls().VariantClear(&ignored);
      }
      OleAutomationCalls().VariantClear(&content);
    }
  }
  // The document and content references are already released here; only the object itself is left
  // to close.
  object->Close(OLECLOSE_NOSAVE);
  return copied;
}

}  // namespace qym
