// Files and folders on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/file_system.h"
#include "base/native_path.h"
#include "base/text_convert.h"
#include "base/wide_case.h"

namespace qym {
namespace {

// Gives the UTF-8 bytes with forward slashes that the POSIX calls below take.
std::string Native(std::u16string_view name) { return NativePath(name).native(); }

// Seconds and nanoseconds since 1970 as Windows file time.
int64_t ToFileTime(const struct timespec& t) {
  constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
  // The unit is 100 nanoseconds, so a smaller rest is dropped: tv_sec 0 with tv_nsec 250 gives
  // 116444736000000002.
  return (static_cast<int64_t>(t.tv_sec) + kEpochDifference) * 10000000LL + t.tv_nsec / 100;
}

uint32_t Attributes(const struct stat& st) {
  uint32_t a = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  // Only the owner's write bit counts: mode 0444 is read-only whichever user runs the process.
  if ((st.st_mode & S_IWUSR) == 0) a |= faReadOnly;
  return a;
}

// Opens `path` and takes the lock that stands for the sharing; -1 with
// errno set on failure. A folder cannot be opened as a file.
FileHandle OpenLocked(const std::string& path, int flags, int lock, bool truncate) {
  // O_TRUNC is never among the flags: emptying waits for `truncate` below, once the lock is held,
  // so a file locked through another handle keeps its content.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return kInvalidFileHandle;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    // The system lets a folder be opened for reading, so it has to be refused here.
    error = EISDIR;
  } else if (lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) {
    // flock reports a lock held elsewhere as EWOULDBLOCK; EBUSY is the code IsFileInUseError
    // knows.
    error = errno == EWOULDBLOCK ? EBUSY : errno;
  } else if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    // close may change errno, so the first error is put back after it.
    errno = error;
    return kInvalidFileHandle;
  }
  return fd;
}

// Compares without regard to case; `?` stands for one character and `*` for any run, also an empty
// one. Only the latest star is remembered: on a mismatch it takes one character more and the match
// resumes behind it. With "abcbd" and "a*bd" the star first takes nothing, fails at "c", then
// grows to "bc", and "bd" fits the rest.
bool MatchesMask(std::u16string_view name, std::u16string_view mask) {
  // "*.*" matches every name, as it does on Windows.
  if (mask == u"*.*") return true;
  size_t n = 0, m = 0, starM = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || WideCharUpper(mask[m]) == WideCharUpper(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      starM = m++;
      starN = n;
    } else if (starM != std::u16string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  // The name is used up here, and only stars may be left of the mask. An empty mask therefore
  // matches only an empty name.
  return m == mask.size();
}

}  // namespace

// Fails with EBUSY, the old content untouched, while another handle holds a lock on the file.
FileHandle WideFileCreate(std::u16string_view fileName) {
  return OpenLocked(Native(fileName), O_RDWR | O_CREAT, LOCK_EX, true);
}

FileHandle WideFileOpen(std::u16string_view fileName, unsigned mode) {
  const OpenMode m = DecodeOpenMode(mode);
  static constexpr int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int lock = 0;
  // Readers with sharing 2 take the shared lock and can be open together; sharing 4 takes no lock;
  // everything else, a writer with sharing 2 too, needs the lock alone. These locks bind only
  // those who ask for them with flock.
  if (m.sharing == 2 && m.access == 0) {
    lock = LOCK_SH;
  } else if (m.sharing != 4) {
    lock = LOCK_EX;
  }
  // `m.access` indexes the table, so it must be 0, 1 or 2.
  return OpenLocked(Native(fileName), kAccess[m.access], lock, false);
}

void FileClose(FileHandle handle) {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

// Repeats short reads until `count` bytes are there or the file ends: asking for 100 bytes with 60
// left gives 60, and 0 at the end.
int64_t FileRead(FileHandle handle, void* buffer, int64_t count) {
  if (count < 0) return -1;
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(static_cast<int>(handle), p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // Bytes already read are reported instead of the error; -1 means that nothing was read before
    // it.
    if (n < 0) return done > 0 ? done : -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t FileWrite(FileHandle handle, const void* buffer, int64_t count) {
  if (count < 0) return -1;
  const auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(static_cast<int>(handle), p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing ends the loop too, which would otherwise go round for ever.
    if (n <= 0) return done > 0 ? done : -1;
    done += n;
  }
  return done;
}

int64_t FileSeek(FileHandle handle, int64_t offset, int origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Checked before the table is read; 0, 1 and 2 count from the start, the current position and
  // the end.
  if (origin < 0 || origin > 2) return -1;
  return ::lseek(static_cast<int>(handle), offset, kWhence[origin]);
}

bool FileSetEnd(FileHandle handle, int64_t size) {
  // ftruncate also lengthens a file, with zero bytes, and leaves the handle's position where it
  // was.
  return size >= 0 && ::ftruncate(static_cast<int>(handle), size) == 0;
}

bool SystemFileFlush(FileHandle handle) {
  if (handle < 0) {
    // Set by hand, since no system call is made that would leave an error for the caller.
    errno = EBADF;
    return false;
  }
  while (::fsync(static_cast<int>(handle)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool WideFileExists(std::u16string_view fileName) {
  struct stat st;
  // stat follows links, so a link whose target is gone does not exist here.
  return ::stat(Native(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool WideDirectoryExists(std::u16string_view name) {
  const int32_t a = WideFileGetAttr(name);
  // -1 has every bit set, the folder bit as well, so it must be ruled out first.
  return a != -1 && (a & faDirectory) != 0;
}

int32_t WideFileGetAttr(std::u16string_view fileName) {
  struct stat st;
  if (::stat(Native(fileName).c_str(), &st) != 0) return -1;
  return static_cast<int32_t>(Attributes(st));
}

// Makes the last folder of the path only; a missing parent or an existing name gives false.
bool WideCreateDir(std::u16string_view dir) { return ::mkdir(Native(dir).c_str(), 0777) == 0; }

bool WideDeleteFile(std::u16string_view fileName) { return ::unlink(Native(fileName).c_str()) == 0; }

// Never meant to replace `newName`: each of the three ways below looks for an existing target in
// its own manner.
bool WideRenameFile(std::u16string_view oldName, std::u16string_view newName) {
  const std::string from = Native(oldName);
  const std::string to = Native(newName);
  // The system checks for the target and renames in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) {
    // Another file system: copy a file and remove the original.
    std::error_code ec;
    // Without options copy_file fails when the target exists, so nothing is replaced here either.
    if (std::filesystem::is_directory(from, ec) || !std::filesystem::copy_file(from, to, ec)) {
      // A folder leaves `ec` empty, and the caller gets EXDEV.
      errno = ec ? ec.value() : EXDEV;
      return false;
    }
    // If the original cannot be removed the copy goes again, so that a failed move does not leave
    // the file under both names.
    if (::unlink(from.c_str()) != 0) {
      const int error = errno;
      ::unlink(to.c_str());
      errno = error;
      return false;
    }
    return true;
  }
  // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without the
  // call; other errors are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse to replace: check by hand.
  struct stat st;
  // lstat looks at the name itself, so a link without a target counts as taken too.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool WideCopyFile(std::u16string_view oldName, std::u16string_view newName, bool failIfExists) {
  std::error_code ec;
  const auto option = failIfExists ? std::filesystem::copy_options::none
                                   : std::filesystem::copy_options::overwrite_existing;
  if (std::filesystem::copy_file(NativePath(oldName), NativePath(newName), option, ec)) return true;
  // The library reports through `ec`, while callers read errno, so the code is carried over.
  errno = ec ? ec.value() : EEXIST;
  return false;
}

namespace {

// Flushes the folder that holds `path`, so that a rename in it is on the
// disk as well; file systems that cannot are left alone.
void FlushFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt" gives ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Makes `backup` a second name of `file` (a copy where the file system has
// no links), through a temporary name, so that an earlier backup is only
// replaced by a complete one.
void MakeBackup(const std::string& file, const std::string& backup) {
  // A part left from an earlier run would make link fail, so it is removed first.
  const std::string part = backup + ".part";
  ::unlink(part.c_str());
  // A link is enough because WideReplaceFile renames a new file over the name: the old content is
  // not written to and lives on under the backup's name.
  if (::link(file.c_str(), part.c_str()) != 0) {
    std::error_code ec;
    if (!std::filesystem::copy_file(file, part, std::filesystem::copy_options::overwrite_existing, ec)) {
      ::unlink(part.c_str());
      return;
    }
  }
  if (::rename(part.c_str(), backup.c_str()) != 0) ::unlink(part.c_str());
}

}  // namespace

// Puts `replacement` in the place of `fileName`, which need not exist. The order matters: rights
// are set and the backup is made while both files still have their names, then one rename switches
// them, so that others find either the old file or the new one.
bool WideReplaceFile(std::u16string_view fileName, std::u16string_view replacement,
                     std::u16string_view backupName) {
  const std::string target = Native(fileName);
  const std::string source = Native(replacement);
  struct stat old;
  struct stat fresh;
  if (::stat(source.c_str(), &fresh) != 0) return false;
  if (S_ISDIR(fresh.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return false;
    }
    // The new content keeps the rights of the file it replaces, as far as
    // the file system keeps rights and lets this user give them.
    if ((fresh.st_mode & 07777) != (old.st_mode & 07777)) ::chmod(source.c_str(), old.st_mode & 07777);
    // Owner and group are tried together first, then the group alone, which an ordinary user may
    // often set.
    if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
        ::chown(source.c_str(), old.st_uid, old.st_gid) != 0 && ::chown(source.c_str(), uid_t(-1), old.st_gid) != 0) {
      // Another owner or group cannot be given; the mode above still holds.
    }
    // A backup that cannot be made does not stop the replacement; MakeBackup reports nothing.
    if (!backupName.empty()) MakeBackup(target, Native(backupName));
  }
  if (::rename(source.c_str(), target.c_str()) != 0) return false;
  // The rename has taken place by now, so a flush that fails does not turn the result to false.
  FlushFolderOf(target);
  return true;
}

// EBUSY comes from OpenLocked for a held lock, ETXTBSY from the system for writing to a running
// program.
bool IsFileInUseError(int code) { return code == EBUSY || code == ETXTBSY; }

int64_t WideFileSize(std::u16string_view fileName) {
  struct stat st;
  if (::stat(Native(fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

int64_t WideFileWriteTime(std::u16string_view fileName) {
  struct stat st;
  if (::stat(Native(fileName).c_str(), &st) != 0) return -1;
  return ToFileTime(st.st_mtim);
}

// Lists the entries of one folder whose names match, without going into subfolders and in the
// order the system gives them. A folder that cannot be opened gives an empty list.
std::vector<WideFindData> WideFindFiles(std::u16string_view pattern) {
  std::vector<WideFindData> out;
  const size_t slash = pattern.find_last_of(u"\\:");
  // The separator stays with the folder: "docs\*.txt" splits into "docs\" and "*.txt", and
  // "\*.txt" into "\" and "*.txt", so the root is not lost.
  const std::u16string_view folder = slash == std::u16string_view::npos ? u"." : pattern.substr(0, slash + 1);
  const std::u16string_view mask = slash == std::u16string_view::npos ? pattern : pattern.substr(slash + 1);
  const std::string dirName = Native(folder);
  DIR* dir = ::opendir(dirName.c_str());
  if (dir == nullptr) return out;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view native = entry->d_name;
    if (native == "." || native == "..") continue;
    std::u16string name = UTF8ToWideString(native);
    if (!MatchesMask(name, mask)) continue;
    struct stat st;
    // Flag 0 follows links, so the data are the target's; an entry deleted meanwhile or a link
    // without a target is left out.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) continue;
    WideFindData data;
    data.name = std::move(name);
    data.attributes = Attributes(st);
    data.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    data.writeTime = ToFileTime(st.st_mtim);
    out.push_back(std::move(data));
  }
  ::closedir(dir);
  return out;
}

std::u16string WideExpandFileName(std::u16string_view fileName) {
  std::error_code ec;
  // The file need not exist. Dots are resolved in the text alone, without looking at links: in the
  // folder /work, "a\..\b.txt" becomes "\work\b.txt".
  std::filesystem::path full = std::filesystem::absolute(NativePath(fileName), ec);
  if (ec) return std::u16string(fileName);
  full = full.lexically_normal();
  return WidePath(full);
}

// No short names are kept here, so the full name stands in.
std::u16string WideExtractShortPathName(std::u16string_view fileName) { return WideExpandFileName(fileName); }

}  // namespace qym
