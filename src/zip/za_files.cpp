/*
 * Searches a folder, reads a file's age and passes the engine's disk questions on to the system.
 * FindFirst takes the whole listing at once; Advance then walks it by index for both FindFirst and
 * FindNext, with the position and the exclusion mask held in the caller's record. TZADisks
 * forwards its calls to free functions, and a subclass can replace single answers.
 */
#include "zip/za_files.h"

#include "base/file_paths.h"
#include "zip/za_file_ops.h"
#include "zip/za_paths.h"
#include "zip/za_text.h"

namespace qym::zip {
namespace {

constexpr uint32_t kExcludable = faHidden | faSysFile | faDirectory;

// Moves the search to the next entry it may give, filling the record.
bool Advance(TZASearchRecW& rec) {
  while (rec.FindHandle < rec.FindData.size()) {
    const WideFindData& found = rec.FindData[rec.FindHandle++];
    if (found.attributes & rec.ExcludeAttr) continue;
    const int32_t dos = FileTimeToLocalDos(found.writeTime);
    // A packed value of 0x5A216000 splits into Date 0x5A21 and Time 0x6000; a negative one leaves
    // both 0, and the entry is still given.
    rec.Date = dos < 0 ? 0 : static_cast<uint16_t>(static_cast<uint32_t>(dos) >> 16);
    rec.Time = dos < 0 ? 0 : static_cast<uint16_t>(dos);
    rec.Size = found.size;
    rec.Attr = found.attributes;
    rec.Name = found.name;
    return true;
  }
  return false;
}

}  // namespace

bool IsRemovableDrive(std::u16string_view path) { return IsFloppyDrive(path) || IsRemovableDriveType(path); }

int32_t FileAge(std::u16string_view fileName) {
  const int32_t attributes = WideFileGetAttr(fileName);
  if (attributes < 0 || (attributes & faDirectory)) return -1;
  const int64_t written = WideFileWriteTime(fileName);
  return written < 0 ? -1 : FileTimeToLocalDos(written);
}

bool FindFirst(std::u16string_view pattern, uint32_t attr, TZASearchRecW& rec) {
  rec = TZASearchRecW();
  // Asking for faDirectory alone leaves faHidden and faSysFile as the mask; attributes outside
  // kExcludable never hide an entry.
  rec.ExcludeAttr = ~attr & kExcludable;
  rec.FindData = WideFindFiles(pattern);
  return Advance(rec);
}

bool FindNext(TZASearchRecW& rec) { return Advance(rec); }

void FindClose(TZASearchRecW& rec) {
  rec.FindData.clear();
  rec.FindHandle = 0;
}

int64_t TZADisks::FreeSpace(std::u16string_view path) { return DiskFreeSpace(path); }
bool TZADisks::IsRemovable(std::u16string_view path) { return IsRemovableDrive(path); }
bool TZADisks::SetVolumeLabel(std::u16string_view path, std::u16string_view label) { return SetDiskVolumeLabel(path, label); }
bool TZADisks::DeleteFile(std::u16string_view fileName) { return WideDeleteFile(fileName); }
bool TZADisks::SetAttributes(std::u16string_view fileName, uint32_t attributes) {
  return SetFileAttributesOf(fileName, attributes);
}
// The zip:: prefix selects the free function; without it the member would call itself without end.
bool TZADisks::RemoveDirectoryTree(std::u16string_view path) { return zip::RemoveDirectoryTree(path); }

TZADisks& DefaultDisks() {
  static TZADisks disks;
  return disks;
}

}  // namespace qym::zip
