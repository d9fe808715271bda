/*
 * Writes the registry entries under HKEY_CLASSES_ROOT that tie the test DLL to its class, to a
 * program identifier and to two file extensions, and undoes them on destruction. The constructor
 * notes the state of the four top keys before it writes, and the destructor works from those
 * notes, so a registration that stopped half-way is undone too. Apart from that, free functions
 * read and delete a log in the temporary folder, build a test document and take one out of a
 * storage held in memory.
 */
#include "support/win32/document_server.h"

#include <ole2.h>

#include <cstring>

#include "support/win32/win32_support.h"

namespace qym::test {

// As in document_server.cpp.
const CLSID kTestDocumentClass = {0x6d1c5a7e, 0x3b42, 0x4f0d, {0x9e, 0x61, 0x5a, 0x2c, 0x7b, 0x9d, 0x4e, 0x10}};

namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{6D1C5A7E-3B42-4F0D-9E61-5A2C7B9D4E10}";
constexpr wchar_t kClassText[] = L"{6D1C5A7E-3B42-4F0D-9E61-5A2C7B9D4E10}";

bool SetClassValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and counts the terminating null: ".doc" goes in as (4 + 1) * 2 = 10
  // bytes.
  const bool set = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return set;
}

// True tells that the key exists, even when it has no default value; `value` is then left as it
// came.
bool ReadClassDefault(const std::wstring& key, std::wstring& value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  wchar_t text[512] = {};
  // One character is held back, so the zeroed last one ends the text even when the stored data has
  // no null.
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
      type == REG_SZ)
    value = text;
  RegCloseKey(handle);
  return true;
}

}  // namespace

TRegisteredDocumentServer::TRegisteredDocumentServer(const std::wstring& progId) {
  const std::wstring server = BinDir() + L"qym_document_server.dll";
  if (GetFileAttributesW(server.c_str()) == INVALID_FILE_ATTRIBUTES) {
    describe_ = "the document server is not built beside the tests";
    return;
  }
  // Must run before the first write, or the notes would hold this object's own values.
  for (const std::wstring& key : {std::wstring(kClassKey), progId, std::wstring(L".doc"), std::wstring(L".docx")}) {
    TKept kept{key};
    kept.existed = ReadClassDefault(key, kept.value);
    kept_.push_back(kept);
  }
  registered_ = SetClassValue(kClassKey, nullptr, L"Quillorymatic test document") &&
                SetClassValue(std::wstring(kClassKey) + L"\\InprocServer32", nullptr, server) &&
                SetClassValue(std::wstring(kClassKey) + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
                SetClassValue(std::wstring(kClassKey) + L"\\ProgID", nullptr, progId) &&
                SetClassValue(progId, nullptr, L"Quillorymatic test document") &&
                SetClassValue(progId + L"\\CLSID", nullptr, kClassText) && SetClassValue(L".doc", nullptr, progId) &&
                SetClassValue(L".docx", nullptr, progId);
  if (!registered_) describe_ = "the document server could not be registered";
}

TRegisteredDocumentServer::~TRegisteredDocumentServer() {
  for (const TKept& kept : kept_) {
    // Deleting a key made here takes its subkeys, such as InprocServer32, along, so they need no
    // notes of their own.
    if (kept.existed)
      SetClassValue(kept.key, nullptr, kept.value);
    else
      RegDeleteTreeW(HKEY_CLASSES_ROOT, kept.key.c_str());
  }
}

namespace {

std::wstring LoadsFile() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"qym_document_server_loads.txt";
}

}  // namespace

std::string DocumentServerLoads() { return ReadFileBytes(LoadsFile()); }

void ForgetDocumentServerLoads() { DeleteFileW(LoadsFile().c_str()); }

std::string TestDocumentBytes(const std::string& text) { return "QYMDOC1\r\n" + text; }

std::string DocumentInStorage(const std::string& storageBytes, CLSID& clsid) {
  clsid = CLSID_NULL;
  // A movable block of zero bytes has no memory to lock, so the copy below needs at least one
  // byte.
  if (storageBytes.empty()) return {};
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, storageBytes.size());
  if (!memory) return {};
  std::memcpy(GlobalLock(memory), storageBytes.data(), storageBytes.size());
  GlobalUnlock(memory);
  ILockBytes* lockBytes = nullptr;
  // TRUE hands the block to the lock bytes, which free it on their last release; when this call
  // fails it is still ours to free.
  if (FAILED(CreateILockBytesOnHGlobal(memory, TRUE, &lockBytes))) {
    GlobalFree(memory);
    return {};
  }
  std::string document;
  IStorage* storage = nullptr;
  if (SUCCEEDED(StgOpenStorageOnILockBytes(lockBytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           &storage))) {
    // Read before the stream is opened, so a storage without "Contents" still reports its class.
    ReadClassStg(storage, &clsid);
    IStream* stream = nullptr;
    if (SUCCEEDED(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
      char buffer[4096];
      ULONG got = 0;
      while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) document.append(buffer, got);
      stream->Release();
    }
    storage->Release();
  }
  lockBytes->Release();
  return document;
}

}  // namespace qym::test
