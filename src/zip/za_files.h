// The component's own file layer above the system's (base/file_system.h,
// za_file_ops.h): finding the files of a folder by pattern and attributes,
// a file's age and attributes, whether a drive's media can be taken out,
// and the disk seam through which the engine asks about volumes and
// removes the sources of moved entries.
#pragma once

#include <cstdint>
#include <vector>

#include "base/file_system.h"
#include "base/text_convert.h"

namespace qym::zip {

// A floppy drive (A: or B:) or a drive the system reports as removable.
bool IsRemovableDrive(std::u16string_view path);

// The last write of a file as a DOS date (high 16 bits) and time of local
// time; -1 for a folder, a missing file, or a time DOS cannot hold.
int32_t FileAge(std::u16string_view fileName);

// What a folder search found, and where it stands.
struct TZASearchRecW {
  uint16_t Time = 0;  // DOS time and date of the last write, local time
  uint16_t Date = 0;
  int64_t Size = 0;
  uint32_t Attr = 0;
  std::u16string Name;  // without its folder
  // faHidden, faSysFile and faDirectory entries the search did not ask for.
  uint32_t ExcludeAttr = 0;
  // The entries of the folder that match the pattern, and the next one.
  std::vector<WideFindData> FindData;
  size_t FindHandle = 0;
};

// The first entry of the folder that matches the last part of `pattern`
// ("*" and "?"); entries carrying hidden, system or folder attributes that
// `attr` does not ask for are passed over. False when none is left.
bool FindFirst(std::u16string_view pattern, uint32_t attr, TZASearchRecW& rec);
bool FindNext(TZASearchRecW& rec);
void FindClose(TZASearchRecW& rec);

// What the engine asks of disks and files while it spreads an archive over
// volumes and removes the sources of moved entries. The defaults ask the
// system; a test gives its own.
class TZADisks {
 public:
  virtual ~TZADisks() = default;
  // The free bytes of the disk of `path`; -1 when unknown.
  virtual int64_t FreeSpace(std::u16string_view path);
  virtual bool IsRemovable(std::u16string_view path);
  // Failures are ignored by the caller.
  virtual bool SetVolumeLabel(std::u16string_view path, std::u16string_view label);
  virtual bool DeleteFile(std::u16string_view fileName);
  virtual bool SetAttributes(std::u16string_view fileName, uint32_t attributes);
  // See za_paths.h: subfolders first, files are not deleted.
  virtual bool RemoveDirectoryTree(std::u16string_view path);
};

TZADisks& DefaultDisks();

}  // namespace qym::zip
