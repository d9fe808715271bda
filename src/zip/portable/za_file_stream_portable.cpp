// The file stream on POSIX file descriptors (native builds and tests).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "zip/za_file_stream.h"

namespace qym::zip {

namespace file_stream_detail {
std::string FailureMessage(bool creating, WideStringView fileName, int code);
}

// The descriptor stays -1 until an open succeeds, and the destructor closes only one that is not
// negative.
struct TUniFileStream::Handle {
  int fd = -1;
};

// Drops trailing blanks, line ends and full stops from the system's text. An empty or unknown text
// is replaced by one that carries the number, such as "Unspecified error (9999) from system."
WideString SystemErrorText(int code) {
  std::string text = std::generic_category().message(code);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  if (text.empty() || text.rfind("Unknown error", 0) == 0)
    return UTF8ToWideString("Unspecified error (" + std::to_string(code) + ") from system.");
  return UTF8ToWideString(text);
}

// Only a mode equal to fmCreate creates the file, emptying one that exists; the umask narrows the
// 0666 permissions. For other modes the low two bits choose the access, reading being the default,
// and the remaining bits are ignored.
TUniFileStream::TUniFileStream(WideStringView fileName, uint16_t mode)
    : fileName_(fileName), handle_(std::make_unique<Handle>()) {
  const std::string path = std::filesystem::path(fileName_).string();
  if (mode == fmCreate) {
    handle_->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle_->fd < 0) throw EFCreateError(file_stream_detail::FailureMessage(true, fileName_, errno));
    return;
  }
  int flags = O_RDONLY;
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  handle_->fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (handle_->fd < 0) throw EFOpenError(file_stream_detail::FailureMessage(false, fileName_, errno));
}

TUniFileStream::~TUniFileStream() {
  if (handle_ && handle_->fd >= 0) ::close(handle_->fd);
}

// One read call may deliver less than asked, so the loop goes on until the count is met, the file
// ends or an error occurs. The last two look the same to the caller: a short count. A call
// interrupted by a signal is repeated.
size_t TUniFileStream::Read(void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle_->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Continues after partial writes; an error shows only as a count below the one asked.
size_t TUniFileStream::Write(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle_->fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t TUniFileStream::Seek(int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(handle_->fd, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TUniFileStream::SetSize(int64_t size) {
  const int64_t pos = Position();
  if (::ftruncate(handle_->fd, static_cast<off_t>(size)) != 0) throw EWriteError();
  // ftruncate leaves the file offset alone. After cutting to 40 bytes with the position at 100,
  // the next write would leave a gap of zeros, so the position moves back to 40. When the file
  // grows, the position stays.
  if (pos > size) Seek(size, SeekOrigin::Begin);
}

}  // namespace qym::zip
