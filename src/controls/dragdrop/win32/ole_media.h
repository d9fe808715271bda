// The OLE side shared by the formats, sources and targets: references to
// COM objects, the process's OLE start and stop, copies of media, blocks
// read from and written into media, the stream the set hands out over a
// stream of the program, and storages turned into streams.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/streams.h"
#include "controls/dragdrop/data_formats.h"

namespace qym::dragdrop {

// A reference to a COM object, released with its scope.
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  explicit TComPtr(T* p, bool addRef = false) : p_(p) {
    if (p_ && addRef) p_->AddRef();
  }
  TComPtr(const TComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  TComPtr(TComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  TComPtr& operator=(TComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~TComPtr() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives the reference away.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// The reference count of the set's COM objects: each starts with the
// reference of its maker and deletes itself at the last release.
class TReferenceCount {
 public:
  ULONG Add() { return ULONG(InterlockedIncrement(&refs_)); }
  template <class T>
  ULONG Release(T* self) {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete self;
    return ULONG(left);
  }

 private:
  LONG refs_ = 1;
};

// Answers QueryInterface for an object that is `self` under each of
// `ids` (IUnknown always).
template <class I>
HRESULT QueryOwnInterface(I* self, REFIID riid, void** object, std::initializer_list<const IID*> ids) {
  if (!object) return E_POINTER;
  bool known = riid == IID_IUnknown;
  for (const IID* id : ids) known = known || riid == *id;
  *object = known ? self : nullptr;
  if (!known) return E_NOINTERFACE;
  self->AddRef();
  return S_OK;
}

// Pumps this thread's messages while `busy` holds (a thread of the set
// that uses a component is waited for before the component goes).
void PumpMessagesWhile(const std::function<bool()>& busy);

// A failing OLE call, with its HRESULT.
class EOleError : public Error {
 public:
  EOleError(HRESULT code, const std::string& message) : Error(message), code_(code) {}
  HRESULT Code() const { return code_; }

 private:
  HRESULT code_;
};
// Raises EOleError for a failing HRESULT.
void OleCheck(HRESULT hr);

// The set's FORMATETC is laid out as the system's.
inline FORMATETC& AsFormatEtc(TFormatEtc& f) { return reinterpret_cast<FORMATETC&>(f); }
inline const FORMATETC& AsFormatEtc(const TFormatEtc& f) { return reinterpret_cast<const FORMATETC&>(f); }
inline const TFormatEtc& AsFormatEtc(const FORMATETC& f) { return reinterpret_cast<const TFormatEtc&>(f); }

// OLE for the process: started by the first `TDragDropOle` of a thread
// (the program makes one at its start), stopped by the last.
class TDragDropOle {
 public:
  TDragDropOle();
  ~TDragDropOle();
  TDragDropOle(const TDragDropOle&) = delete;
  TDragDropOle& operator=(const TDragDropOle&) = delete;
  bool Initialized() const { return SUCCEEDED(hr_); }

 private:
  HRESULT hr_;
};

// A copy of a medium (the system's CopyStgMedium); raises when the system
// lacks it.
bool CopyMedium(const STGMEDIUM& source, STGMEDIUM& dest);

// The bytes of a medium: global memory, a stream or a storage. `empty` is
// set for a medium that holds nothing (which counts as read). A stream is
// read from its start in pieces of at most 1 MiB until it ends; a stream
// shorter than it says gives the bytes it had.
bool ReadMediumBytes(const STGMEDIUM& medium, std::string& bytes, bool& empty);
// Global memory holding `bytes`; null when it cannot be had.
HGLOBAL GlobalFromBytes(std::string_view bytes);
// Writes `bytes` into a new medium: a stream when `requested` asks for
// streams explicitly and `offered` allows them, else global memory when
// both allow it.
bool WriteMediumBytes(std::string_view bytes, DWORD requested, uint32_t offered, STGMEDIUM& medium);

// An IStream over a stream of the program, owning it or not. A reader that
// never seeks reads from the start (streams are handed out positioned at
// their end).
class TFixedStreamAdapter : public IStream {
 public:
  // A new adapter with one reference (the caller's), owning the stream or
  // not (the stream then outlives every reference).
  static IStream* Create(std::unique_ptr<TStream> stream);
  static IStream* Create(TStream& stream);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return STG_E_REVERTED; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

 protected:
  friend class TReferenceCount;
  virtual ~TFixedStreamAdapter();

 private:
  explicit TFixedStreamAdapter(TStream& stream);
  explicit TFixedStreamAdapter(std::unique_ptr<TStream> stream);
  std::unique_ptr<TStream> owned_;
  TStream* stream_;
  TReferenceCount refs_;
  bool sought_ = false;
};

// A storage as a stream over global memory (the compound file's bytes);
// null when any step fails.
IStream* StorageToStream(IStorage* storage);

// The system's drag-image helper object and its interfaces, and the
// asynchronous operation of a data object.
inline constexpr CLSID kClsidDragDropHelper = {0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr IID kIidDragSourceHelper = {0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr IID kIidAsyncOperation = {0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};
inline constexpr IID kIidDropTargetHelper = {0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

}  // namespace qym::dragdrop
