// The file stream on Windows file handles, with the share modes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "zip/za_file_stream.h"

namespace qym::zip {

namespace file_stream_detail {
std::string FailureMessage(bool creating, WideStringView fileName, int code);
}

struct TUniFileStream::Handle {
  // CreateFileW reports failure with this value, not with null, so it also marks "nothing to
  // close" for the destructor.
  HANDLE h = INVALID_HANDLE_VALUE;
};

// The system allocates the buffer and stores its address in `text`, hence the pointer cast and the
// LocalFree. System messages usually end in a full stop and a line break; these are trimmed so
// that the text can stand inside another sentence. If nothing remains, the fallback at least names
// the code.
WideString SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
          FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  WideString result;
  if (n && text) result.assign(reinterpret_cast<const char16_t*>(text), n);
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() <= u' ' || result.back() == u'.')) result.pop_back();
  while (!result.empty() && result.front() <= u' ') result.erase(0, 1);
  if (result.empty())
    return UTF8ToWideString("Unspecified error (" + std::to_string(code) + ") from system.");
  return result;
}

namespace {

// The share mode sits in bits 4 to 7: 0x40 gives 4, so others may both read and write. Values not
// listed give 0, which shuts out other opens.
DWORD ShareOf(uint16_t mode) {
  switch ((mode & 0xF0) >> 4) {
    case 2: return FILE_SHARE_READ;
    case 3: return FILE_SHARE_WRITE;
    case 4: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;
  }
}

// The low two bits choose the access; what is neither write nor read-write opens for reading only.
DWORD AccessOf(uint16_t mode) {
  switch (mode & 3) {
    case fmOpenWrite: return GENERIC_WRITE;
    case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

}  // namespace

TUniFileStream::TUniFileStream(WideStringView fileName, uint16_t mode)
    : fileName_(fileName), handle_(std::make_unique<Handle>()) {
  const auto* name = reinterpret_cast<const wchar_t*>(fileName_.c_str());
  // Compared as a whole before the mode is split into access and share bits. An existing file is
  // emptied, and no one else can open it while this handle is open.
  if (mode == fmCreate) {
    handle_->h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_->h == INVALID_HANDLE_VALUE)
      throw EFCreateError(file_stream_detail::FailureMessage(true, fileName_, static_cast<int>(GetLastError())));
    return;
  }
  handle_->h = CreateFileW(name, AccessOf(mode), ShareOf(mode), nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // The error code is read right after the failed call, before another system call can replace it.
  // The throw leaves no handle behind, as none was opened.
  if (handle_->h == INVALID_HANDLE_VALUE)
    throw EFOpenError(file_stream_detail::FailureMessage(false, fileName_, static_cast<int>(GetLastError())));
}

TUniFileStream::~TUniFileStream() {
  if (handle_ && handle_->h != INVALID_HANDLE_VALUE) CloseHandle(handle_->h);
}

// ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB: 3 GiB takes at
// least three calls. Both the end of the file and an error stop the loop, so a short result does
// not tell which it was.
size_t TUniFileStream::Read(void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_->h, p + done, ask, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

// Works in pieces as Read does. A result below `count` is the only sign of failure, so callers
// must compare the two.
size_t TUniFileStream::Write(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(handle_->h, p + done, ask, &put, nullptr) || put == 0) break;
    done += put;
  }
  return done;
}

// Moving past the end succeeds and does not itself lengthen the file.
int64_t TUniFileStream::Seek(int64_t offset, SeekOrigin origin) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  const DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handle_->h, distance, &result, method)) return -1;
  return result.QuadPart;
}

// SetEndOfFile cuts or extends at the current position, so the position is moved there and then
// put back, limited to the new size: from 100, a cut to 40 leaves it at 40.
void TUniFileStream::SetSize(int64_t size) {
  const int64_t pos = Position();
  Seek(size, SeekOrigin::Begin);
  if (!SetEndOfFile(handle_->h)) throw EWriteError();
  Seek(pos > size ? size : pos, SeekOrigin::Begin);
}

}  // namespace qym::zip
