// The directory search: entries by name patterns.
#include "base/file_paths.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "zip/base_archiver.h"
#include "zip/dir_manager.h"
#include "zip/za_text.h"

namespace qym::zip {
namespace {

// Drops at most one separator, so a folder stored as "docs/" becomes "docs" and its last part is
// "docs" rather than an empty string.
std::u16string WithoutTrailingSeparator(std::u16string_view name) {
  if (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) name.remove_suffix(1);
  return std::u16string(name);
}

// The folder part of a "/" separated name, up to and including the last
// separator.
std::u16string_view FolderPart(std::u16string_view name) {
  const size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? std::u16string_view() : name.substr(0, slash + 1);
}

std::u16string_view LastPart(std::u16string_view name) {
  const size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

// Folds case and separators, so "Docs/A/" and "docs\a\" compare as the same folder.
std::u16string ComparableFolder(std::u16string_view folder) {
  return WideLowerCase(WideStringReplace(folder, u"/", u"\\", rfReplaceAll));
}

}  // namespace

// Normalizes the mask to "/" separators, without its drive unless drives are stored, then lets
// FindNext look from entry 0. An overlong or empty mask returns false before `rec` is touched.
bool TZABaseArchiver::FindFirst(std::u16string_view mask, TZAArchiveItem& rec, std::u16string_view baseFolder, uint32_t attr) {
  std::u16string m(mask);
  if (Options.StorePath != TZAStorePathMode::spFullPathWithDrive) m.erase(0, WideExtractFileDrive(m).size());
  m = WideStringReplace(m, u"\\", u"/", rfReplaceAll);
  if (m.size() > kMaxMaskLength) return false;  // longer than the search record holds
  if (m.empty()) return false;                    // no entry is found by an empty name
  rec = TZAArchiveItem();
  rec.Search.Index = 0;
  rec.Search.Started = false;
  rec.Search.Mask = m;
  rec.Search.HasWildcards = m.find_first_of(u"*?") != std::u16string::npos;
  rec.Search.AttrMask = attr;
  rec.Search.BaseFolder.assign(baseFolder);
  return FindNext(rec);
}

// The search state lives in `rec.Search`, not in the archiver, so several searches can run side by
// side. A failed call leaves `rec` as it was.
bool TZABaseArchiver::FindNext(TZAArchiveItem& rec) {
  if (!dirManager_) return false;
  const TZADirArray& items = dirManager_->Items;
  const std::u16string& mask = rec.Search.Mask;
  const std::u16string maskFolder = ComparableFolder(FolderPart(mask));
  // A search goes on after the entry it found last.
  for (int32_t i = rec.Search.Started ? rec.Search.Index + 1 : rec.Search.Index; i < items.Count(); ++i) {
    const TDirItem& item = items.ItemAt(i);
    const std::u16string name = WithoutTrailingSeparator(item.Name);
    if (!Options.Recurse && ComparableFolder(FolderPart(name)) != maskFolder) continue;
    // The second try lets a mask without a folder, such as "a.txt", find "docs/a.txt" when Recurse
    // is on.
    if (!WildcardMatch(name, mask, true) && !WildcardMatch(LastPart(name), mask, true)) continue;
    // 0x1E covers hidden, system, volume label and folder; one such bit outside AttrMask skips the
    // entry. A folder (0x10) with a mask of 0x20 is passed over, while read-only and archive bits
    // are not tested.
    if ((item.ExternalAttributes & 0x1E) & ~rec.Search.AttrMask) continue;
    FillSearchRecord(i, rec);
    rec.Search.Index = i;
    rec.Search.Started = true;
    return true;
  }
  return false;
}

void TZABaseArchiver::FillSearchRecord(int32_t index, TZAArchiveItem& rec) {
  const TDirItem& item = dirManager_->Items.ItemAt(index);
  const std::u16string name = WithoutTrailingSeparator(item.Name);
  rec.EntryFileName.assign(LastPart(name));
  rec.EntryFolder = WideStringReplace(FolderPart(name), u"/", u"\\", rfReplaceAll);
  // All ones in a 32-bit size marks a Zip64 entry, whose real size is in the 64-bit field.
  rec.PackedSize = item.CompressedSize == kAllOnes32 ? item.CompressedSize64 : item.CompressedSize;
  rec.UnpackedSize = item.UncompressedSize == kAllOnes32 ? item.UncompressedSize64 : item.UncompressedSize;
  // The rate is the share saved: 25 bytes packed from 100 give 75. Data that grew gives 0, and an
  // empty entry gives 100 without a division by zero.
  rec.PackRate = rec.UnpackedSize == 0
                     ? 100.0
                     : std::max(0.0, (1.0 - static_cast<double>(rec.PackedSize) / static_cast<double>(rec.UnpackedSize)) * 100.0);
  rec.IsEncrypted = (item.Flags & kFlagEncrypted) != 0;
  rec.FileTime = item.Time;
  rec.FileDate = item.Date;
  rec.FileCrc = item.Crc32;
  rec.FileAttributes = item.ExternalAttributes;
  rec.EntryComment = item.Comment;
}

}  // namespace qym::zip
