#include "editor/win32/document_embedding.h"

#include <ole2.h>

#include "base/file_system.h"
#include "base/wide_case.h"
#include "base/win32/com_class.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "controls/unicode/message_forms.h"
#include "services/translator.h"

namespace qym {

namespace {

using dragdrop::TComPtr;

// The failures that say no program serves the file's class: no class for
// its extension, a class without a server, a server that is not there or
// does not start.
bool NoServerFor(HRESULT result) {
  const HRESULT noServer[] = {MK_E_INVALIDEXTENSION,
                              REGDB_E_CLASSNOTREG,
                              REGDB_E_READREGDB,
                              REGDB_E_KEYMISSING,
                              CLASS_E_CLASSNOTAVAILABLE,
                              CO_E_CLASSSTRING,
                              CO_E_APPNOTFOUND,
                              CO_E_DLLNOTFOUND,
                              CO_E_ERRORINDLL,
                              CO_E_SERVER_EXEC_FAILURE,
                              HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                              HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)};
  for (HRESULT code : noServer)
    if (result == code) return true;
  return false;
}

// The bytes of a storage made on memory.
std::string StorageBytes(ILockBytes* lockBytes) {
  STATSTG stat{};
  HGLOBAL memory = nullptr;
  if (FAILED(lockBytes->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromILockBytes(lockBytes, &memory)))
    return {};
  const auto* bytes = static_cast<const char*>(GlobalLock(memory));
  if (!bytes) return {};
  std::string storage(bytes, size_t(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return storage;
}

}  // namespace

std::optional<uint64_t> TOleDocumentEmbedder::FileSize(const std::u16string& path) {
  if (!WideFileExists(path)) return std::nullopt;
  const int64_t size = WideFileSize(path);
  if (size < 0) return std::nullopt;
  return uint64_t(size);
}

TEmbeddedDocument TOleDocumentEmbedder::Embed(const std::u16string& path) {
  dragdrop::TDragDropOle ole;
  TEmbeddedDocument document;
  // The file names its class (a compound file in itself, any other by its
  // extension): a file of someone else's starts no program but a word
  // processor's.
  CLSID fileClass{};
  const HRESULT classed = GetClassFile(reinterpret_cast<LPCOLESTR>(path.c_str()), &fileClass);
  if (FAILED(classed)) {
    document.Status = NoServerFor(classed) ? TEmbedding::NoServer : TEmbedding::Damaged;
    return document;
  }
  document.ProgId = ProgIdOfClass(fileClass);
  if (!IsWordProcessorClass(document.ProgId)) {
    document.Status = TEmbedding::OtherKind;
    return document;
  }
  TComPtr<ILockBytes> lockBytes;
  TComPtr<IStorage> storage;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, lockBytes.Out())) ||
      FAILED(StgCreateDocfileOnILockBytes(lockBytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                          storage.Out())))
    return document;
  TComPtr<IOleObject> object;
  const HRESULT made =
      OleCreateFromFile(CLSID_NULL, reinterpret_cast<LPCOLESTR>(path.c_str()), IID_IOleObject, OLERENDER_DRAW, nullptr,
                        nullptr, storage.Get(), object.OutVoid());
  if (FAILED(made) || !object) {
    document.Status = NoServerFor(made) ? TEmbedding::NoServer : TEmbedding::Damaged;
    return document;
  }
  // The object is closed again whatever happens: the phrase keeps its
  // storage, not the running object.
  struct TClose {
    IOleObject* object;
    ~TClose() { object->Close(OLECLOSE_NOSAVE); }
  } close{object.Get()};
  CLSID clsid{};
  document.ProgId = SUCCEEDED(object->GetUserClassID(&clsid)) ? ProgIdOfClass(clsid) : std::u16string();
  TComPtr<IPersistStorage> persist;
  if (FAILED(object->QueryInterface(IID_IPersistStorage, persist.OutVoid())) ||
      FAILED(OleSave(persist.Get(), storage.Get(), TRUE)))
    return document;
  persist->SaveCompleted(nullptr);
  if (FAILED(storage->Commit(STGC_DEFAULT))) return document;
  document.Storage = StorageBytes(lockBytes.Get());
  if (!document.Storage.empty()) document.Status = TEmbedding::Embedded;
  return document;
}

void TellDocumentRefused(HWND owner, const TDocumentPhraseResult& result, const std::u16string& path) {
  const std::u16string text = DocumentRefusalText(result, path);
  if (text.empty()) return;
  ShowMessageBox(owner, text, Translator().GetStringDef(2255, u"Word document"), MB_OK | MB_ICONWARNING);
}

}  // namespace qym
