/*
 * Moves bytes between the program and OLE media, and wraps program streams as COM streams.
 * ReadMediumBytes brings global memory, streams and storages down to one string, a storage being
 * turned into a stream first; WriteMediumBytes goes the other way and picks the medium from what
 * is requested and offered. TFixedStreamAdapter keeps a flag that tells whether its stream has
 * been positioned, so that its first read can rewind. Exceptions of the wrapped stream are turned
 * into result codes in the adapter's reads, writes, seeks and copies.
 */
#include "controls/dragdrop/win32/ole_media.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace qym::dragdrop {

namespace {

// Upper bound of one transfer, 1 MiB, shared by ReadStream and CopyTo.
constexpr ULONG kPiece = 1 << 20;

}  // namespace

void OleCheck(HRESULT hr) {
  // Success codes other than S_OK, such as S_FALSE, pass as well. A failing 0x80004005 raises the
  // text "OLE error 80004005".
  if (SUCCEEDED(hr)) return;
  char text[64];
  std::snprintf(text, sizeof text, "OLE error %08lX", static_cast<unsigned long>(hr));
  throw EOleError(hr, text);
}

// Nothing wakes this loop when the work ends: `busy` is asked again after each batch of messages
// and at the latest after a wait of 50 ms. Handlers run inside it, so callers must expect
// re-entry.
void PumpMessagesWhile(const std::function<bool()>& busy) {
  while (busy()) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Asked again because a message just dispatched may have ended the work, which saves a
    // needless wait.
    if (busy()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

// ---- OLE start and stop

TDragDropOle::TDragDropOle() : hr_(OleInitialize(nullptr)) {}

TDragDropOle::~TDragDropOle() {
  // A thread that had OLE already gets S_FALSE, which counts as success and needs its own
  // OleUninitialize; a failed start must not be balanced.
  if (SUCCEEDED(hr_)) OleUninitialize();
}

// ---- format names

uint16_t RegisterClipboardFormatName(std::string_view name) {
  // The copy supplies the closing zero that a string_view need not have. A failed registration
  // gives 0.
  return uint16_t(RegisterClipboardFormatA(std::string(name).c_str()));
}

std::string ClipboardFormatName(uint16_t id) {
  char buffer[256] = {};
  // The call returns 0 for a predefined or unknown format, which gives an empty name.
  const int length = GetClipboardFormatNameA(id, buffer, 255);
  return std::string(buffer, size_t(std::max(length, 0)));
}

// ---- media

bool CopyMedium(const STGMEDIUM& source, STGMEDIUM& dest) {
  using TCopy = HRESULT(WINAPI*)(const STGMEDIUM*, STGMEDIUM*);
  static TCopy copy = [] {
    // Loaded once and kept for the life of the process.
    HMODULE urlmon = LoadLibraryA("URLMON.DLL");
    // A failed look-up is remembered like a good one, so later calls raise without trying to load
    // again.
    return urlmon ? reinterpret_cast<TCopy>(GetProcAddress(urlmon, "CopyStgMedium")) : nullptr;
  }();
  if (!copy)
    throw EDataFormatError(
        "A required system function (URLMON.CopyStgMedium) was not available on this system. Operation aborted.");
  return copy(&source, &dest) >= 0;
}

namespace {

bool ReadStream(IStream* stream, std::string& bytes, bool& empty) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  const ULONGLONG size = stat.cbSize.QuadPart;
  if (size == 0) {
    empty = true;
    return true;
  }
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  // Grown as the bytes arrive: a stream that claims more than it holds
  // costs only what it holds.
  std::string piece;
  while (bytes.size() < size) {
    // A stream of 2.5 MiB is read as 1, 1 and 0.5 MiB. Taking the minimum in 64 bits keeps a huge
    // claimed size from being cut down to a wrong ULONG.
    const ULONG want = ULONG(std::min<ULONGLONG>(kPiece, size - bytes.size()));
    piece.resize(want);
    ULONG got = 0;
    const HRESULT hr = stream->Read(piece.data(), want, &got);
    if (FAILED(hr)) return false;
    // The stream ended before its stated size; without this the loop would never finish.
    if (got == 0) break;
    // The count is capped because a foreign stream might report more than it was asked for, and
    // the piece holds only `want` bytes.
    bytes.append(piece.data(), std::min(got, want));
  }
  empty = bytes.empty();
  return true;
}

}  // namespace

bool ReadMediumBytes(const STGMEDIUM& medium, std::string& bytes, bool& empty) {
  bytes.clear();
  empty = false;
  switch (medium.tymed) {
    case TYMED_HGLOBAL: {
      // This is the size of the allocation, which may be rounded up, so the bytes can carry a tail
      // beyond the sender's data.
      const SIZE_T size = GlobalSize(medium.hGlobal);
      if (size == 0) {
        empty = true;
        return true;
      }
      const void* data = GlobalLock(medium.hGlobal);
      if (!data) return false;
      bytes.assign(static_cast<const char*>(data), size);
      GlobalUnlock(medium.hGlobal);
      return true;
    }
    case TYMED_ISTREAM:
      return medium.pstm && ReadStream(medium.pstm, bytes, empty);
    case TYMED_ISTORAGE: {
      if (!medium.pstg) return false;
      // The pointer takes over the one reference StorageToStream hands out, so none is added.
      TComPtr<IStream> stream(StorageToStream(medium.pstg));
      return stream && ReadStream(stream.Get(), bytes, empty);
    }
    default:
      return false;
  }
}

HGLOBAL GlobalFromBytes(std::string_view bytes) {
  // At least one byte, because a movable block of size 0 has no memory to lock. Empty input
  // therefore gives a block with a zero byte, not a failure.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<size_t>(bytes.size(), 1));
  if (!memory) return nullptr;
  void* data = GlobalLock(memory);
  if (!data) {
    GlobalFree(memory);
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  return memory;
}

bool WriteMediumBytes(std::string_view bytes, DWORD requested, uint32_t offered, STGMEDIUM& medium) {
  // A request of all ones has the stream bit set too, but it asks for anything rather than for a
  // stream, so it falls through to global memory.
  if (requested != DWORD(-1) && (requested & TYMED_ISTREAM) && (offered & kTymedIStream)) {
    auto memory = std::make_unique<TMemoryStream>();
    memory->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // Handed out at its end; the adapter lets a reader that does not seek
    // read from the start.
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = TFixedStreamAdapter::Create(std::move(memory));
    // With no release object, ReleaseStgMedium releases the stream or frees the memory itself, so
    // the receiver owns it.
    medium.pUnkForRelease = nullptr;
    return true;
  }
  if ((requested & TYMED_HGLOBAL) && (offered & kTymedHGlobal)) {
    HGLOBAL memory = GlobalFromBytes(bytes);
    if (!memory) return false;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    medium.pUnkForRelease = nullptr;
    return true;
  }
  return false;
}

// ---- stream adapter

TFixedStreamAdapter::TFixedStreamAdapter(TStream& stream) : stream_(&stream) {}

// owned_ is declared before stream_ and so is initialised first; in the other order stream_ would
// read an unset pointer.
TFixedStreamAdapter::TFixedStreamAdapter(std::unique_ptr<TStream> stream)
    : owned_(std::move(stream)), stream_(owned_.get()) {}

TFixedStreamAdapter::~TFixedStreamAdapter() = default;

IStream* TFixedStreamAdapter::Create(std::unique_ptr<TStream> stream) {
  return new TFixedStreamAdapter(std::move(stream));
}

IStream* TFixedStreamAdapter::Create(TStream& stream) { return new TFixedStreamAdapter(stream); }

HRESULT TFixedStreamAdapter::QueryInterface(REFIID riid, void** object) {
  return QueryOwnInterface(static_cast<IStream*>(this), riid, object, {&IID_ISequentialStream, &IID_IStream});
}

ULONG TFixedStreamAdapter::AddRef() { return refs_.Add(); }

// May delete this object, so nothing of it may be touched after the call.
ULONG TFixedStreamAdapter::Release() { return refs_.Release(this); }

HRESULT TFixedStreamAdapter::Read(void* buffer, ULONG count, ULONG* read) {
  try {
    // Only the first read rewinds, and only when no Seek came before it; later reads go on from
    // where the last one stopped.
    if (!sought_) {
      stream_->Seek(0, SeekOrigin::Beginning);
      sought_ = true;
    }
    const int64_t got = stream_->Read(buffer, count);
    if (read) *read = ULONG(std::max<int64_t>(got, 0));
    return S_OK;
  } catch (...) {
    return S_FALSE;
  }
}

HRESULT TFixedStreamAdapter::Write(const void* buffer, ULONG count, ULONG* written) {
  try {
    const int64_t put = stream_->Write(buffer, count);
    if (written) *written = ULONG(std::max<int64_t>(put, 0));
    // A short write is an error, though the count written is still reported.
    return put == int64_t(count) ? S_OK : STG_E_CANTSAVE;
  } catch (...) {
    return STG_E_CANTSAVE;
  }
}

HRESULT TFixedStreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  SeekOrigin from = SeekOrigin::Beginning;
  if (origin == STREAM_SEEK_CUR)
    from = SeekOrigin::Current;
  else if (origin == STREAM_SEEK_END)
    from = SeekOrigin::End;
  else if (origin != STREAM_SEEK_SET)
    return STG_E_INVALIDFUNCTION;
  try {
    const int64_t at = stream_->Seek(move.QuadPart, from);
    // From now on the reader's position holds, and the first Read no longer rewinds.
    sought_ = true;
    if (at < 0) return STG_E_INVALIDPOINTER;
    if (position) position->QuadPart = ULONGLONG(at);
    return S_OK;
  } catch (...) {
    return STG_E_INVALIDPOINTER;
  }
}

HRESULT TFixedStreamAdapter::SetSize(ULARGE_INTEGER size) {
  try {
    stream_->SetSize(int64_t(size.QuadPart));
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFixedStreamAdapter::CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                    ULARGE_INTEGER* written) {
  if (!dest) return STG_E_INVALIDPOINTER;
  HRESULT result = S_OK;
  ULONGLONG totalRead = 0, totalWritten = 0;
  try {
    // A count of all ones, the usual way to ask for everything, turns negative here. Other counts
    // copy from the present position without a rewind.
    int64_t left = int64_t(count.QuadPart);
    if (left < 0) {
      // Everything: from the start when the stream was read to its end.
      const int64_t size = stream_->Size();
      if (stream_->Position() == size) stream_->Seek(0, SeekOrigin::Beginning);
      left = size - stream_->Position();
    }
    // The buffer is no larger than the copy needs: 300 bytes for 300, 1 MiB for 3 MiB, and none
    // when nothing is left.
    std::string buffer(size_t(std::min<int64_t>(std::max<int64_t>(left, 0), kPiece)), '\0');
    while (left > 0) {
      const int64_t got = stream_->Read(buffer.data(), std::min<int64_t>(left, int64_t(buffer.size())));
      if (got <= 0) break;
      totalRead += ULONGLONG(got);
      ULONG put = 0;
      result = dest->Write(buffer.data(), ULONG(got), &put);
      totalWritten += put;
      // A destination that takes less than it was given while reporting success is treated as
      // failed, so the rest is not dropped silently.
      if (SUCCEEDED(result) && put != ULONG(got)) result = E_FAIL;
      if (FAILED(result)) break;
      left -= put;
    }
  } catch (...) {
    result = E_UNEXPECTED;
  }
  // The totals are given after a failure too, so the caller can tell how far the copy came.
  if (read) read->QuadPart = totalRead;
  if (written) written->QuadPart = totalWritten;
  return result;
}

HRESULT TFixedStreamAdapter::Stat(STATSTG* stat, DWORD) {
  if (!stat) return STG_E_INVALIDPOINTER;
  // The zeroed name is a null pointer, so the caller has no string to free whatever the flags ask.
  std::memset(stat, 0, sizeof *stat);
  stat->type = STGTY_STREAM;
  try {
    stat->cbSize.QuadPart = ULONGLONG(stream_->Size());
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TFixedStreamAdapter::Clone(IStream** clone) {
  if (clone) *clone = nullptr;
  return E_NOTIMPL;
}

// ---- storages

IStream* StorageToStream(IStorage* storage) {
  // Starts with no bytes; the lock bytes grow the block as the storage is written.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
  if (!memory) return nullptr;
  TComPtr<ILockBytes> lockBytes;
  TComPtr<IStorage> copy;
  TComPtr<IStream> stream;
  // FALSE leaves the memory alive when the lock bytes go, since the stream made below needs it. A
  // failing step skips the ones after it.
  bool ok = SUCCEEDED(CreateILockBytesOnHGlobal(memory, FALSE, lockBytes.Out())) &&
            SUCCEEDED(StgCreateDocfileOnILockBytes(lockBytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                                   0, copy.Out())) &&
            SUCCEEDED(storage->CopyTo(0, nullptr, nullptr, copy.Get())) && SUCCEEDED(copy->Commit(STGC_DEFAULT));
  // The storage and the lock bytes let go of the memory before a stream is opened over it. TRUE
  // then makes that stream free the block at its last release.
  copy.Reset();
  lockBytes.Reset();
  ok = ok && SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, stream.Out()));
  if (!ok) {
    // Without a stream nobody owns the block, so it is freed here.
    if (!stream) GlobalFree(memory);
    return nullptr;
  }
  return stream.Detach();
}

}  // namespace qym::dragdrop
