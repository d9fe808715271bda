/*
 * Loads Extended MAPI from "MAPI32.DLL" at run time and puts its COM objects behind the program's
 * own interfaces. After `Initialize`, `LogonEx` gives a session, which leads to stores and the
 * address book, then to folders, messages, attachments and streams, each wrapper owning one
 * reference. Values go to MAPI through `TPropBlock` and come back through `FromValue` as copies,
 * so MAPI's buffers can be freed at once. The wrappers share the table of library functions, but
 * that does not keep the library loaded: they must be gone before the `TWin32ExtendedMapi` they
 * came from.
 */
#include "mapi/win32/extended_mapi_win32.h"

#include <mapidefs.h>
#include <mapix.h>
#include <objidl.h>

namespace qym::mapi {

// The library's functions every object needs.
struct TMapiCalls {
  // The pointers stay null until the constructor binds them; `LogonEx` checks them all before it
  // makes the first wrapper, so the wrappers call them unchecked.
  HRESULT(WINAPI* Initialize)(void*) = nullptr;
  void(WINAPI* Uninitialize)() = nullptr;
  HRESULT(WINAPI* LogonEx)(ULONG_PTR, LPSTR, LPSTR, ULONG, IMAPISession**) = nullptr;
  SCODE(WINAPI* AllocateBuffer)(ULONG, void**) = nullptr;
  ULONG(WINAPI* FreeBuffer)(void*) = nullptr;
};

namespace {

using TCalls = std::shared_ptr<TMapiCalls>;

// A property tag has its id in the high 16 bits and its type in the low 16: 0x0037001E & 0xFFFF =
// 0x1E, an 8-bit string.
constexpr ULONG kTypeMask = 0xFFFF;
constexpr ULONG PT_STRING8_ = 0x1E, PT_BINARY_ = 0x102, PT_LONG_ = 0x3, PT_BOOLEAN_ = 0xB;
constexpr ULONG kModRecipAdd = 0x2;

// A COM reference released with its scope.
template <class T>
struct TRef {
  // Takes over the reference it is given, without AddRef. Copying is deleted because two holders
  // would release it twice.
  T* p = nullptr;
  TRef() = default;
  explicit TRef(T* q) : p(q) {}
  ~TRef() {
    if (p) p->Release();
  }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  T* operator->() const { return p; }
};

// Goes through UTF-16, as Windows converts between code pages only that way. Each conversion runs
// twice, first for the size and then for the text; with explicit lengths no terminator is counted.
// Under code page 1252 "ä" goes from the two bytes C3 A4 to one wide character to the single byte
// E4. Characters the code page lacks are replaced, and an empty text stays empty.
std::string Ansi(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(m), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

// Property values in MAPI's layout; their texts live as long as the object.
class TPropBlock {
 public:
  explicit TPropBlock(const TMapiRow& row) {
    // The values below point into these strings. Without the reserve a growing vector would move
    // them, and a short string, stored inside its own object, would leave its pointer dangling.
    texts_.reserve(row.size());
    for (const TMapiProp& prop : row) {
      SPropValue value{};
      value.ulPropTag = prop.Tag;
      const ULONG type = prop.Tag & kTypeMask;
      if (const auto* number = std::get_if<int32_t>(&prop.Value)) {
        // MAPI's boolean is a narrower member of the union than its long, so it is written through
        // its own field.
        if (type == PT_BOOLEAN_) value.Value.b = *number ? 1 : 0;
        else value.Value.l = *number;
      } else {
        const std::string& bytes = std::get<std::string>(prop.Value);
        // Only string properties change code page; binary ones, such as entry ids, must keep their
        // exact bytes.
        texts_.push_back(type == PT_STRING8_ ? Ansi(bytes) : bytes);
        // Binary data carries its length and may hold zero bytes; a string is passed by pointer
        // alone and ends at its first null.
        if (type == PT_BINARY_) {
          value.Value.bin.cb = ULONG(texts_.back().size());
          value.Value.bin.lpb = reinterpret_cast<BYTE*>(texts_.back().data());
        } else {
          value.Value.lpszA = texts_.back().data();
        }
      }
      values_.push_back(value);
    }
  }
  SPropValue* Data() { return values_.data(); }
  ULONG Count() const { return ULONG(values_.size()); }

 private:
  std::vector<std::string> texts_;
  std::vector<SPropValue> values_;
};

// Copies a value out of MAPI's memory. Types other than these four give nothing, among them the
// error type MAPI puts in place of a property it cannot supply. A boolean becomes exactly 0 or 1,
// kept as an int32_t like a long.
std::optional<TMapiProp> FromValue(const SPropValue& value) {
  const ULONG type = value.ulPropTag & kTypeMask;
  if (type == PT_LONG_) return TMapiProp{value.ulPropTag, int32_t(value.Value.l)};
  if (type == PT_BOOLEAN_) return TMapiProp{value.ulPropTag, int32_t(value.Value.b ? 1 : 0)};
  if (type == PT_BINARY_)
    return TMapiProp{value.ulPropTag,
                     std::string(reinterpret_cast<const char*>(value.Value.bin.lpb), value.Value.bin.cb)};
  if (type == PT_STRING8_ && value.Value.lpszA) return TMapiProp{value.ulPropTag, std::string(value.Value.lpszA)};
  return std::nullopt;
}

// A tag array of the given tags.
struct TTags {
  // Laid out like SPropTagArray, a count followed by the tags: two tags make {2, tag1, tag2}. The
  // pointer from `Get` is good only while this object lives.
  std::vector<ULONG> block;
  explicit TTags(std::initializer_list<ULONG> tags) : block(1 + tags.size()) {
    block[0] = ULONG(tags.size());
    std::copy(tags.begin(), tags.end(), block.begin() + 1);
  }
  SPropTagArray* Get() { return reinterpret_cast<SPropTagArray*>(block.data()); }
};

// All rows of a table with these columns, each as its values.
std::optional<std::vector<std::vector<TMapiProp>>> AllRows(const TMapiCalls& calls, IMAPITable* table,
                                                           std::initializer_list<ULONG> columns) {
  // A caller's table call may succeed and still leave no table, so null is caught here for all of
  // them.
  if (!table) return std::nullopt;
  TTags tags(columns);
  if (FAILED(table->SetColumns(tags.Get(), 0))) return std::nullopt;
  std::vector<std::vector<TMapiProp>> rows;
  // Each QueryRows call moves on through the table, and an empty batch marks its end: 300 rows may
  // come as 256, 44 and 0. The bound keeps a table that never reports its end from looping for
  // ever; at most 10000 * 256 = 2,560,000 rows are read.
  for (int batches = 0; batches < 10000; ++batches) {
    SRowSet* set = nullptr;
    // A failure midway drops the rows already read, so that a caller does not take part of a table
    // for the whole.
    if (FAILED(table->QueryRows(256, 0, &set)) || !set) return std::nullopt;
    const ULONG count = set->cRows;
    for (ULONG i = 0; i < count; ++i) {
      // Values `FromValue` cannot carry are left out, so a row may be shorter than the column
      // list; look values up by tag with `Find`, not by position.
      std::vector<TMapiProp> row;
      for (ULONG c = 0; c < set->aRow[i].cValues; ++c)
        if (auto prop = FromValue(set->aRow[i].lpProps[c])) row.push_back(*prop);
      rows.push_back(std::move(row));
      // Each row's values are an allocation of their own, and the pointer to them lies in the set,
      // so they are freed before it.
      calls.FreeBuffer(set->aRow[i].lpProps);
    }
    calls.FreeBuffer(set);
    if (count == 0) break;
  }
  return rows;
}

// Compares the whole tag, type included, so a hit also settles which alternative `std::get` may
// take from its value. The pointer is into `row`.
const TMapiProp* Find(const std::vector<TMapiProp>& row, ULONG tag) {
  for (const TMapiProp& p : row)
    if (p.Tag == tag) return &p;
  return nullptr;
}

// An address list of MAPI's buffers over the rows' values (which stay the
// caller's), freed with the object.
class TAddressList {
 public:
  TAddressList(const TMapiCalls& calls, const std::vector<TMapiRow>& rows) : calls_(calls) {
    blocks_.reserve(rows.size());
    for (const TMapiRow& row : rows) blocks_.emplace_back(row);
    // ADRLIST already contains one entry, so the block has one to spare: three rows get room for
    // four.
    const ULONG size = ULONG(sizeof(ADRLIST) + rows.size() * sizeof(ADRENTRY));
    // On failure `list_` stays null, which callers must test through `Get` before they use the
    // list.
    if (FAILED(calls_.AllocateBuffer(size, reinterpret_cast<void**>(&list_)))) return;
    ZeroMemory(list_, size);
    list_->cEntries = ULONG(rows.size());
    for (size_t i = 0; i < blocks_.size(); ++i) {
      list_->aEntries[i].cValues = blocks_[i].Count();
      list_->aEntries[i].rgPropVals = blocks_[i].Data();
    }
  }
  ~TAddressList() {
    if (!list_) return;
    // Values the address book put in place of ours are MAPI's to free.
    for (size_t i = 0; i < blocks_.size(); ++i)
      if (list_->aEntries[i].rgPropVals != blocks_[i].Data()) calls_.FreeBuffer(list_->aEntries[i].rgPropVals);
    calls_.FreeBuffer(list_);
  }
  TAddressList(const TAddressList&) = delete;
  TAddressList& operator=(const TAddressList&) = delete;
  ADRLIST* Get() const { return list_; }

 private:
  const TMapiCalls& calls_;
  std::vector<TPropBlock> blocks_;
  ADRLIST* list_ = nullptr;
};

// `GetLastError` of an object or session.
template <class Com>
std::optional<TMapiErrorInfo> LastErrorOf(Com* object, const TMapiCalls& calls, int32_t code) {
  // The flags of 0 below ask for 8-bit strings, which is why the texts are read as char whatever
  // LPTSTR is in this build.
  MAPIERROR* error = nullptr;
  // Success without a structure means that MAPI has nothing more to tell about the code.
  if (FAILED(object->GetLastError(code, 0, &error)) || !error) return std::nullopt;
  TMapiErrorInfo info;
  if (error->lpszComponent) info.Component = reinterpret_cast<const char*>(error->lpszComponent);
  if (error->lpszError) info.Text = reinterpret_cast<const char*>(error->lpszError);
  // The texts belong to the same allocation as the structure, so this one call frees them too, and
  // they have to be copied first.
  calls.FreeBuffer(error);
  return info;
}

// What every MAPI property object shares.
template <class Base, class Com>
class TPropObject : public Base {
 public:
  // Takes over the caller's reference to `object`; the destructor releases it.
  TPropObject(Com* object, TCalls calls) : object_(object), calls_(std::move(calls)) {}
  ~TPropObject() override {
    if (object_) object_->Release();
  }
  std::optional<TMapiErrorInfo> LastError(int32_t code) override { return LastErrorOf(object_, *calls_, code); }
  int32_t SetProps(const TMapiRow& values, std::vector<TMapiProblem>& problems) override {
    TPropBlock block(values);
    SPropProblemArray* reported = nullptr;
    const HRESULT hr = object_->SetProps(block.Count(), block.Data(), &reported);
    // The call can succeed as a whole while single properties were refused, so a caller has to
    // look at `problems` as well as the result. Entries are appended; what the vector held before
    // stays.
    if (reported) {
      for (ULONG i = 0; i < reported->cProblem; ++i)
        problems.push_back({reported->aProblem[i].ulPropTag, int32_t(reported->aProblem[i].scode)});
      calls_->FreeBuffer(reported);
    }
    return int32_t(hr);
  }
  std::optional<TMapiProp> GetProp(uint32_t tag) override {
    TTags tags({ULONG(tag)});
    ULONG count = 0;
    SPropValue* values = nullptr;
    if (FAILED(object_->GetProps(tags.Get(), 0, &count, &values)) || !values) return std::nullopt;
    // For a missing property MAPI still returns a value, with the type in its tag changed to the
    // error type: 0x0037001E comes back as 0x0037000A. Comparing the full tag turns that into no
    // value.
    std::optional<TMapiProp> prop = count == 1 && values[0].ulPropTag == tag ? FromValue(values[0]) : std::nullopt;
    calls_->FreeBuffer(values);
    return prop;
  }

 protected:
  Com* object_;
  TCalls calls_;
};

class TStream final : public IMapiStream {
 public:
  explicit TStream(IStream* stream) : stream_(stream) {}
  // Hands the bytes over in pieces of at most 1 MiB and goes on after a short write from where it
  // stopped: 2,621,440 bytes go as 1,048,576 twice and then 524,288. Empty input succeeds without
  // a call.
  int32_t Write(const std::string& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ULONG written = 0;
      const HRESULT hr = stream_->Write(bytes.data() + done, ULONG(std::min<size_t>(bytes.size() - done, 1 << 20)), &written);
      // A successful call that wrote nothing would repeat for ever, so it counts as a failure.
      if (FAILED(hr) || written == 0) return FAILED(hr) ? int32_t(hr) : kMapiFailure;
      done += written;
    }
    return kMapiOk;
  }
  int32_t Commit() override { return int32_t(stream_->Commit(0)); }

 private:
  TRef<IStream> stream_;
};

class TAttach final : public TPropObject<IMapiAttach, IAttach> {
 public:
  using TPropObject::TPropObject;
  int32_t OpenPropertyStream(uint32_t tag, std::unique_ptr<IMapiStream>& stream) override {
    IUnknown* unknown = nullptr;
    // MAPI_CREATE makes the property when the attachment does not have it yet, and it needs
    // MAPI_MODIFY with it. The cast below relies on IID_IStream being the interface asked for.
    const HRESULT hr = object_->OpenProperty(tag, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY, &unknown);
    if (SUCCEEDED(hr) && unknown) stream = std::make_unique<TStream>(static_cast<IStream*>(unknown));
    return int32_t(hr);
  }
  // MAPI keeps what was set on an attachment only once this has run, so it comes after the
  // properties and streams are written and before the message is submitted.
  int32_t SaveChanges(uint32_t flags) override { return int32_t(object_->SaveChanges(flags)); }
};

class TMessage final : public TPropObject<IMapiMessage, IMessage> {
 public:
  using TPropObject::TPropObject;
  // Only a probe: the table is released at once and its rows are not read.
  bool HasRecipientTable() override {
    IMAPITable* table = nullptr;
    if (FAILED(object_->GetRecipientTable(0, &table)) || !table) return false;
    table->Release();
    return true;
  }
  int32_t AddRecipients(const std::vector<TMapiRow>& recipients) override {
    const TAddressList list(*calls_, recipients);
    if (!list.Get()) return kMapiFailure;
    // With this flag the rows join the recipients already there; with flags of 0 they would
    // replace the whole list.
    return int32_t(object_->ModifyRecipients(kModRecipAdd, list.Get()));
  }
  int32_t SubmitMessage() override { return int32_t(object_->SubmitMessage(0)); }
  int32_t CreateAttach(std::unique_ptr<IMapiAttach>& attach) override {
    ULONG number = 0;
    IAttach* created = nullptr;
    // The new attachment's number is not passed on; `AttachmentNumbers` reads the numbers from the
    // message.
    const HRESULT hr = object_->CreateAttach(nullptr, 0, &number, &created);
    if (SUCCEEDED(hr) && created) attach = std::make_unique<TAttach>(created, calls_);
    return int32_t(hr);
  }
  // Gives the numbers `OpenAttach` takes. They are not positions in the list, so they must not be
  // replaced by a running index. A message without attachments gives an empty list, a failure
  // gives no list.
  std::optional<std::vector<int32_t>> AttachmentNumbers() override {
    IMAPITable* raw = nullptr;
    if (FAILED(object_->GetAttachmentTable(0, &raw))) return std::nullopt;
    TRef<IMAPITable> table(raw);
    const auto rows = AllRows(*calls_, table.p, {ULONG(PR_ATTACH_NUM)});
    if (!rows) return std::nullopt;
    std::vector<int32_t> numbers;
    for (const auto& row : *rows)
      if (const TMapiProp* p = Find(row, PR_ATTACH_NUM)) numbers.push_back(std::get<int32_t>(p->Value));
    return numbers;
  }
  int32_t OpenAttach(int32_t number, std::unique_ptr<IMapiAttach>& attach) override {
    IAttach* opened = nullptr;
    // MAPI_BEST_ACCESS settles for read-only when writing is not allowed, so success here does not
    // promise that changes can be made.
    const HRESULT hr = object_->OpenAttach(ULONG(number), nullptr, MAPI_BEST_ACCESS, &opened);
    if (SUCCEEDED(hr) && opened) attach = std::make_unique<TAttach>(opened, calls_);
    return int32_t(hr);
  }
};

class TFolder final : public TPropObject<IMapiFolder, IMAPIFolder> {
 public:
  using TPropObject::TPropObject;
  // Each entry id is raw bytes in a std::string and may hold zeros, so it must be passed on with
  // its size and not as a C string.
  std::optional<std::vector<std::string>> ContentRows() override {
    IMAPITable* raw = nullptr;
    if (FAILED(object_->GetContentsTable(0, &raw))) return std::nullopt;
    TRef<IMAPITable> table(raw);
    const auto rows = AllRows(*calls_, table.p, {ULONG(PR_ENTRYID)});
    if (!rows) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& row : *rows)
      if (const TMapiProp* p = Find(row, PR_ENTRYID)) ids.push_back(std::get<std::string>(p->Value));
    return ids;
  }
  int32_t CreateMessage(std::unique_ptr<IMapiMessage>& message) override {
    IMessage* created = nullptr;
    const HRESULT hr = object_->CreateMessage(nullptr, 0, &created);
    if (SUCCEEDED(hr) && created) message = std::make_unique<TMessage>(created, calls_);
    return int32_t(hr);
  }
  int32_t OpenMessage(const std::string& entryId, std::unique_ptr<IMapiMessage>& message) override {
    ULONG type = 0;
    IUnknown* opened = nullptr;
    // OpenEntry takes a non-const pointer, hence the copy.
    std::string id = entryId;
    const HRESULT hr = object_->OpenEntry(ULONG(id.size()), reinterpret_cast<ENTRYID*>(id.data()), nullptr,
                                          MAPI_BEST_ACCESS, &type, &opened);
    // With no interface named, MAPI returns the usual one for the kind of object. The cast takes
    // that to be IMessage without looking at `type`, so `entryId` must be a message's.
    if (SUCCEEDED(hr) && opened) message = std::make_unique<TMessage>(static_cast<IMessage*>(opened), calls_);
    return int32_t(hr);
  }
  int32_t DeleteMessages(const std::vector<std::string>& entryIds) override {
    std::vector<std::string> ids = entryIds;
    std::vector<SBinary> binaries;
    // The entries point into the strings of `ids`, which must stay unchanged until DeleteMessages
    // returns.
    for (std::string& id : ids) binaries.push_back({ULONG(id.size()), reinterpret_cast<BYTE*>(id.data())});
    ENTRYLIST list{ULONG(binaries.size()), binaries.data()};
    // When only some messages could be deleted, MAPI reports it with a warning code that SUCCEEDED
    // accepts; a caller that needs them all gone must compare the exact result.
    return int32_t(object_->DeleteMessages(&list, 0, nullptr, 0));
  }
};

class TStore final : public TPropObject<IMapiStore, IMsgStore> {
 public:
  using TPropObject::TPropObject;
  // Unlike `OpenMessage`, the access comes from the caller's `flags`. As there, the kind of object
  // is not checked, so the id must be a folder's.
  int32_t OpenFolder(const std::string& entryId, uint32_t flags, std::unique_ptr<IMapiFolder>& folder) override {
    ULONG type = 0;
    IUnknown* opened = nullptr;
    std::string id = entryId;
    const HRESULT hr =
        object_->OpenEntry(ULONG(id.size()), reinterpret_cast<ENTRYID*>(id.data()), nullptr, flags, &type, &opened);
    if (SUCCEEDED(hr) && opened) folder = std::make_unique<TFolder>(static_cast<IMAPIFolder*>(opened), calls_);
    return int32_t(hr);
  }
  // The class name goes over as 8-bit text, matching the flags of 0. `entryId` is overwritten only
  // on success.
  int32_t ReceiveFolder(const std::string& messageClass, std::string& entryId) override {
    ULONG size = 0;
    ENTRYID* id = nullptr;
    std::string cls = messageClass;
    const HRESULT hr =
        object_->GetReceiveFolder(reinterpret_cast<LPTSTR>(cls.data()), 0, &size, &id, nullptr);
    if (SUCCEEDED(hr) && id) {
      entryId.assign(reinterpret_cast<const char*>(id), size);
      calls_->FreeBuffer(id);
    }
    return int32_t(hr);
  }
};

class TAddressBook final : public IMapiAddressBook {
 public:
  TAddressBook(IAddrBook* book, TCalls calls) : book_(book), calls_(std::move(calls)) {}
  int32_t ResolveNames(std::vector<TMapiRow>& entries, bool dialog) override {
    // Must outlive the loop below: the resolved values are read from this list, and its destructor
    // frees those the address book supplied.
    const TAddressList list(*calls_, entries);
    if (!list.Get()) return kMapiFailure;
    const HRESULT hr = book_->ResolveName(0, dialog ? MAPI_DIALOG : 0, nullptr, list.Get());
    // What the address book filled in is the entries' new form.
    if (SUCCEEDED(hr))
      for (size_t i = 0; i < entries.size(); ++i) {
        TMapiRow resolved;
        for (ULONG c = 0; c < list.Get()->aEntries[i].cValues; ++c)
          if (auto prop = FromValue(list.Get()->aEntries[i].rgPropVals[c])) resolved.push_back(*prop);
        // An entry with no readable value keeps its old form. Otherwise the new row replaces the
        // old one whole, without the properties whose types `FromValue` does not carry.
        if (!resolved.empty()) entries[i] = std::move(resolved);
      }
    return int32_t(hr);
  }

 private:
  TRef<IAddrBook> book_;
  TCalls calls_;
};

// IMAPISession is no MAPI property object, so this class does not build on `TPropObject` and
// answers the property calls itself.
class TSession final : public IMapiSession {
 public:
  TSession(IMAPISession* session, TCalls calls) : session_(session), calls_(std::move(calls)) {}
  std::optional<TMapiErrorInfo> LastError(int32_t code) override { return LastErrorOf(session_.p, *calls_, code); }
  // A session has no properties of its own.
  int32_t SetProps(const TMapiRow&, std::vector<TMapiProblem>&) override { return kMapiFailure; }
  std::optional<TMapiProp> GetProp(uint32_t) override { return std::nullopt; }
  int32_t OpenAddressBook(std::unique_ptr<IMapiAddressBook>& book) override {
    IAddrBook* opened = nullptr;
    const HRESULT hr = session_->OpenAddressBook(0, nullptr, AB_NO_DIALOG, &opened);
    // Goes by the pointer and not the result: MAPI can return a usable book together with a
    // warning that some address book provider failed.
    if (opened) book = std::make_unique<TAddressBook>(opened, calls_);
    return int32_t(hr);
  }
  // Ends the MAPI session but does not release the object; that happens when this wrapper is
  // destroyed.
  int32_t Logoff() override { return int32_t(session_->Logoff(0, 0, 0)); }
  std::optional<std::vector<TStoreRow>> StoreRows() override {
    IMAPITable* raw = nullptr;
    if (FAILED(session_->GetMsgStoresTable(0, &raw))) return std::nullopt;
    TRef<IMAPITable> table(raw);
    const auto rows = AllRows(*calls_, table.p, {ULONG(PR_ENTRYID), ULONG(PR_DEFAULT_STORE)});
    if (!rows) return std::nullopt;
    std::vector<TStoreRow> stores;
    for (const auto& row : *rows) {
      const TMapiProp* id = Find(row, PR_ENTRYID);
      const TMapiProp* isDefault = Find(row, PR_DEFAULT_STORE);
      // A store without an entry id could not be opened and is skipped; one without the default
      // flag counts as not the default.
      if (id) stores.push_back({std::get<std::string>(id->Value), isDefault && std::get<int32_t>(isDefault->Value)});
    }
    return stores;
  }
  int32_t OpenStore(const std::string& entryId, uint32_t flags, std::unique_ptr<IMapiStore>& store) override {
    std::string id = entryId;
    IMsgStore* opened = nullptr;
    const HRESULT hr =
        session_->OpenMsgStore(0, ULONG(id.size()), reinterpret_cast<ENTRYID*>(id.data()), nullptr, flags, &opened);
    if (SUCCEEDED(hr) && opened) store = std::make_unique<TStore>(opened, calls_);
    return int32_t(hr);
  }

 private:
  TRef<IMAPISession> session_;
  TCalls calls_;
};

}  // namespace

TWin32ExtendedMapi::TWin32ExtendedMapi()
    : module_(LoadLibraryW(L"MAPI32.DLL")), calls_(std::make_shared<TMapiCalls>()) {
  // Without the library the pointers stay null, `Bound` is false, and `Initialize` and `LogonEx`
  // give `kMapiFailure`.
  if (!module_) return;
  const auto bind = [this](auto& function, const char* name) {
    // The cast takes its type from the member being filled, so the declarations in `TMapiCalls`
    // must match the library's functions exactly. A name that is not exported leaves null.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(GetProcAddress(module_, name));
  };
  bind(calls_->Initialize, "MAPIInitialize");
  bind(calls_->Uninitialize, "MAPIUninitialize");
  bind(calls_->LogonEx, "MAPILogonEx");
  bind(calls_->AllocateBuffer, "MAPIAllocateBuffer");
  bind(calls_->FreeBuffer, "MAPIFreeBuffer");
}

// Resetting `calls_` drops only this object's share of the table and releases no wrapper. A
// wrapper destroyed later would call Release in an unloaded library.
TWin32ExtendedMapi::~TWin32ExtendedMapi() {
  // Every object made from the library is gone before it goes.
  calls_.reset();
  if (module_) FreeLibrary(module_);
}

// All or nothing: one missing function makes the whole library count as absent.
bool TWin32ExtendedMapi::Bound() const {
  return calls_->Initialize && calls_->Uninitialize && calls_->LogonEx && calls_->AllocateBuffer &&
         calls_->FreeBuffer;
}

// Comes before `LogonEx`, and each success needs one `Uninitialize` on the same thread, after the
// wrappers have been released.
int32_t TWin32ExtendedMapi::Initialize() {
  if (!Bound()) return kMapiFailure;
  MAPIINIT_0 init{};
  return int32_t(calls_->Initialize(&init));
}

void TWin32ExtendedMapi::Uninitialize() {
  if (Bound()) calls_->Uninitialize();
}

// An empty profile name is passed as null, which leaves the choice of profile to MAPI and `flags`.
// The name goes over in the ANSI code page, so `flags` must not include MAPI_UNICODE. `session` is
// set only on success.
int32_t TWin32ExtendedMapi::LogonEx(const std::string& profile, uint32_t flags, std::unique_ptr<IMapiSession>& session) {
  if (!Bound()) return kMapiFailure;
  std::string name = Ansi(profile);
  IMAPISession* opened = nullptr;
  const HRESULT hr = calls_->LogonEx(0, name.empty() ? nullptr : name.data(), nullptr, flags, &opened);
  if (SUCCEEDED(hr) && opened) session = std::make_unique<TSession>(opened, calls_);
  return int32_t(hr);
}

}  // namespace qym::mapi
