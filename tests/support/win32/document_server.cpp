// A document server for the tests (qym_document_server.dll): an in-process
// OLE server of our own that a test registers, in its Wine prefix only,
// for a word-processor document class (document_server.h). It does what
// the system's OLE asks of a server when a container embeds a file and
// later runs the object:
//   - IPersistFile: loads a document file. A document is the line
//     "QYMDOC1" (CR LF) followed by its text in UTF-8; any other file is
//     refused as damaged (STG_E_DOCFILECORRUPT), as is one above 16 MB.
//     Each file it is asked to read is named on a line of
//     "qym_document_server_loads.txt" in the temporary folder, so that a
//     test sees which files reached the server.
//   - IPersistStorage: the object in a storage, its document in the stream
//     "Contents".
//   - IDataObject: "Embed Source" (the object written into a given
//     storage) and an enhanced metafile that shows the text.
//   - IOleObject: the basics a container calls (class, user type, extent,
//     close).
//   - IDispatch: the document's "Content", whose "Copy" puts the text on
//     the clipboard, as a word processor's automation does.
// Apartment-threaded; every object lives on the thread that made it.
#include <windows.h>
#include <ole2.h>

#include <cstring>
#include <string>

namespace {

// {6D1C5A7E-3B42-4F0D-9E61-5A2C7B9D4E10}
const CLSID kDocumentClass = {0x6d1c5a7e, 0x3b42, 0x4f0d, {0x9e, 0x61, 0x5a, 0x2c, 0x7b, 0x9d, 0x4e, 0x10}};
// The array also holds a closing null, hence the "sizeof kHeader - 1" elsewhere: 7 letters and
// digits plus CR LF make 9 bytes.
constexpr char kHeader[] = "QYMDOC1\r\n";
// 16,777,216 bytes, itself still allowed. The limit also keeps the casts of a loaded size to DWORD
// and ULONG from cutting anything off.
constexpr size_t kMaxDocument = size_t(16) << 20;
// The first belongs to TDocument, the second to TContent; each Invoke refuses the other's number.
constexpr DISPID kContentId = 1, kCopyId = 2;

// Living documents and "Content" objects; the static factory is not counted.
LONG g_objects = 0;
LONG g_locks = 0;

// The first call measures, the second converts. Empty input returns early because
// MultiByteToWideChar treats a length of 0 as an error. The length is passed explicitly, so no
// closing null is counted: the two bytes of "é" give one wchar_t.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// Reference counting and the object count of DllCanUnloadNow.
class TCounted {
 public:
  TCounted() { InterlockedIncrement(&g_objects); }
  // Virtual because ReleaseImpl deletes through this base: the derived destructor must run too, or
  // a document would keep its client site and its strings.
  virtual ~TCounted() { InterlockedDecrement(&g_objects); }
  ULONG AddRefImpl() { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG ReleaseImpl() {
    // The new count is kept in a local, since refs_ is gone once the object has deleted itself.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
  }

 private:
  // A new object already carries its creator's reference. CreateInstance gives it up after its
  // query; TDocument::Invoke hands it to the caller.
  LONG refs_ = 1;
};

// The document's text on the clipboard.
bool CopyText(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  // The clipboard wants movable memory and text with a closing null: 5 characters take 12 bytes.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  bool set = false;
  if (memory) {
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // After a successful SetClipboardData the system owns the memory, so it is freed here only on
    // failure.
    if (!set) GlobalFree(memory);
  }
  CloseClipboard();
  return set;
}

// The "Content" of a document: its "Copy" method.
class TContent : public IDispatch, private TCounted {
 public:
  // Holds its own copy of the text and no reference to the document, so it outlives the document
  // and does not follow a later load.
  explicit TContent(std::wstring text) : text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Resolves one name per call, so named arguments are not supported. The comparison ignores case,
  // as automation clients expect: "copy" works too.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || !names || !ids) return E_INVALIDARG;
    if (lstrcmpiW(names[0], L"Copy") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kCopyId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // Tests the flag as a bit, because late-bound callers may send DISPATCH_METHOD together with
    // DISPATCH_PROPERTYGET.
    if (id != kCopyId || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (result) VariantInit(result);
    // A clipboard that cannot be opened or filled reaches the caller as E_FAIL.
    return CopyText(text_) ? S_OK : E_FAIL;
  }

 private:
  std::wstring text_;
};

// One object behind five interfaces that share a single reference count. Its whole state is
// document_, the file's bytes with the header, and the client site. Both Load methods fill
// document_ through TakeDocument, WriteTo stores it unchanged, and Text() cuts off the header for
// the picture and for "Content".
class TDocument : public IOleObject,
                  public IPersistFile,
                  public IPersistStorage,
                  public IDataObject,
                  public IDispatch,
                  private TCounted {
 public:
  // ------------------------------------------------------------ IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM identifies an object by its IUnknown pointer, so that query must give the same base each
    // time. IUnknown is a base five times over here; the one under IOleObject is the chosen one.
    if (iid == IID_IUnknown || iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IPersistFile)
      *out = static_cast<IPersistFile*>(this);
    else if (iid == IID_IPersistStorage || iid == IID_IPersist)
      *out = static_cast<IPersistStorage*>(this);
    else if (iid == IID_IDataObject)
      *out = static_cast<IDataObject*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // This one override serves the AddRef of all five bases, so a reference taken through one
  // interface may be released through another.
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

  // ---------------------------------------------------------- IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = kDocumentClass;
    return S_OK;
  }

  // ------------------------------------------------------- IPersistFile
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, DWORD) override {
    if (!fileName) return E_POINTER;
    // Noted before the file is opened, so missing and refused files appear in the list as well.
    NoteLoad(fileName);
    HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return STG_E_FILENOTFOUND;
    LARGE_INTEGER size{};
    std::string bytes;
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    bool read = GetFileSizeEx(file, &size) && size.QuadPart <= LONGLONG(kMaxDocument);
    if (read) {
      bytes.resize(size_t(size.QuadPart));
      DWORD got = 0;
      // An empty file skips the read and is refused by TakeDocument for its missing header.
      // Comparing the count catches a read that ends early.
      read = bytes.empty() || (ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(file);
    if (!read) return STG_E_READFAULT;
    return TakeDocument(std::move(bytes)) ? S_OK : STG_E_DOCFILECORRUPT;
  }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override {
    if (name) *name = nullptr;
    return E_NOTIMPL;
  }

  // ---------------------------------------------------- IPersistStorage
  HRESULT STDMETHODCALLTYPE InitNew(IStorage*) override {
    // The header alone is a valid document whose text is empty.
    document_ = kHeader;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override {
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    // Streams inside a storage can only be opened with exclusive sharing; other share modes make
    // OpenStream fail.
    if (FAILED(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
      return STG_E_DOCFILECORRUPT;
    STATSTG stat{};
    std::string bytes;
    // Without the name there is no string in stat that would have to be freed.
    HRESULT result = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(result) && stat.cbSize.QuadPart > kMaxDocument) result = STG_E_DOCFILECORRUPT;
    if (SUCCEEDED(result)) {
      bytes.resize(size_t(stat.cbSize.QuadPart));
      ULONG got = 0;
      if (!bytes.empty() && (FAILED(stream->Read(bytes.data(), ULONG(bytes.size()), &got)) || got != bytes.size()))
        result = STG_E_READFAULT;
    }
    // The steps above record failure in result instead of returning, so the stream is released on
    // every path.
    stream->Release();
    if (FAILED(result)) return result;
    return TakeDocument(std::move(bytes)) ? S_OK : STG_E_DOCFILECORRUPT;
  }
  // Writes the stream but not the class id: OleSave writes that itself before it calls Save.
  // GetDataHere, which has no such caller, does it on its own.
  HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL) override { return WriteTo(storage); }
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override { return S_OK; }

  // -------------------------------------------------------- IDataObject
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    // tymed is a set of bits in a request, so a caller that offers several media is served as long
    // as the metafile is among them.
    if (format->cfFormat != CF_ENHMETAFILE || !(format->tymed & TYMED_ENHMF)) return DV_E_FORMATETC;
    HENHMETAFILE picture = Picture();
    if (!picture) return E_OUTOFMEMORY;
    medium->tymed = TYMED_ENHMF;
    medium->hEnhMetaFile = picture;
    // With no object named here, the receiver's ReleaseStgMedium deletes the metafile itself.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_POINTER;
    // Here the caller brings the medium, so its tymed names exactly one kind and is compared
    // whole.
    if (format->cfFormat != EmbedSource() || medium->tymed != TYMED_ISTORAGE) return DV_E_FORMATETC;
    // The class id in the storage is what lets OLE find this server when the object is loaded
    // again.
    HRESULT result = WriteClassStg(medium->pstg, kDocumentClass);
    if (SUCCEEDED(result)) result = WriteTo(medium->pstg);
    return result;
  }
  // Must accept the same pairs as GetData and GetDataHere: a format added there needs a line here.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (!format) return E_POINTER;
    if (format->cfFormat == CF_ENHMETAFILE && (format->tymed & TYMED_ENHMF)) return S_OK;
    if (format->cfFormat == EmbedSource() && (format->tymed & TYMED_ISTORAGE)) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // The interface asks for a null target device along with the "same format" answer.
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override {
    if (out) *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

  // --------------------------------------------------------- IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
    // The new site is referenced before the old one is released, so setting the same site again
    // cannot destroy it in between. Null detaches the site.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = site_;
    // The caller gets a reference of its own; without a site it gets null and still S_OK.
    if (site_) site_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** out) override {
    if (out) *out = nullptr;
    // Tells OLE to take the verbs from the class's registry entries.
    return OLE_S_USEREG;
  }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override {
    // The name comes from the registry, so it depends on how the test registered the class.
    return OleRegGetUserType(kDocumentClass, form, type);
  }
  // Accepts any size without keeping it; GetExtent goes on answering its fixed one.
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_INVALIDARG;
    // 6 cm by 1 cm, in hundredths of a millimetre.
    size->cx = 6000;
    size->cy = 1000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* connection) override {
    if (connection) *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // ---------------------------------------------------------- IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || !names || !ids) return E_INVALIDARG;
    if (lstrcmpiW(names[0], L"Content") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kContentId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id != kContentId || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (!result) return E_INVALIDARG;
    VariantInit(result);
    result->vt = VT_DISPATCH;
    // The new object's first reference goes to the caller, whose VariantClear releases it. Each
    // request makes a separate object with the text of that moment.
    result->pdispVal = new TContent(Text());
    return S_OK;
  }

 private:
  // Private, so that a document ends only through Release and cannot be deleted or put on the
  // stack from outside.
  ~TDocument() override {
    if (site_) site_->Release();
  }

  static void NoteLoad(const wchar_t* fileName) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"qym_document_server_loads.txt";
    // With append access alone each write lands at the end of the file, so the lines of earlier
    // loads stay. If the file cannot be opened the load goes on without a note.
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // The length -1 makes the count include the closing null: "a.doc" gives 6, and the line gets 5
    // characters.
    const int n = WideCharToMultiByte(CP_UTF8, 0, fileName, -1, nullptr, 0, nullptr, nullptr);
    std::string line(size_t(n > 0 ? n - 1 : 0), '\0');
    // n includes the null, which lands on the string's own terminator just past its last
    // character.
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, fileName, -1, line.data(), n, nullptr, nullptr);
    line += "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
  }

  // Registering a known name returns the same number again, so nothing has to be remembered
  // between calls.
  static CLIPFORMAT EmbedSource() { return CLIPFORMAT(RegisterClipboardFormatW(L"Embed Source")); }

  // Input shorter than the header compares as different and is refused. A refusal leaves the
  // document held so far unchanged.
  bool TakeDocument(std::string bytes) {
    if (bytes.compare(0, sizeof kHeader - 1, kHeader) != 0) return false;
    document_ = std::move(bytes);
    return true;
  }
  // document_ starts with the header at all times (its initial value, InitNew and TakeDocument see
  // to that), so the cut is within range: "QYMDOC1", CR LF, "Hi" gives "Hi".
  std::wstring Text() const { return Wide(document_.substr(sizeof kHeader - 1)); }

  HRESULT WriteTo(IStorage* storage) {
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    // STGM_CREATE replaces a stream left by an earlier save, so a shorter document leaves no old
    // bytes behind.
    HRESULT result =
        storage->CreateStream(L"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (FAILED(result)) return result;
    ULONG written = 0;
    result = stream->Write(document_.data(), ULONG(document_.size()), &written);
    stream->Release();
    // A write that succeeds but stores fewer bytes than asked counts as a failure too.
    return FAILED(result) ? result : (written == document_.size() ? S_OK : STG_E_WRITEFAULT);
  }

  // The text drawn as a picture.
  HENHMETAFILE Picture() const {
    // Without a file name the metafile is kept in memory.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    if (!dc) return nullptr;
    const std::wstring text = Text();
    TextOutW(dc, 0, 0, text.c_str(), int(text.size()));
    // Closing ends the drawing context and yields the finished picture, which belongs to the
    // caller.
    return CloseEnhMetaFile(dc);
  }

  std::string document_ = kHeader;
  IOleClientSite* site_ = nullptr;
};

// Makes documents for COM. It has no count of its own and is left out of g_objects, so a client
// that holds only the factory must use LockServer to keep the library loaded.
class TFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory is static: it lives as long as the library.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* document = new TDocument;
    const HRESULT result = static_cast<IOleObject*>(document)->QueryInterface(iid, out);
    // The count goes from 1 to 2 with a successful query and back to 1, the caller's. After a
    // failed query this release takes it to 0 and deletes the document.
    static_cast<IOleObject*>(document)->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }
};

TFactory g_factory;

}  // namespace

// COM's way in: a matching class id leads to the one static factory, from which CreateInstance
// makes the documents.
extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != kDocumentClass) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

// Both counts must be 0, since unloading would remove the code of objects still in use.
extern "C" HRESULT __stdcall DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }
