/*
 * Decides how each clipboard format can be copied, converts text to and from clipboard bytes, and
 * saves and restores the clipboard's content. Save passes the clipboard's format list through
 * SelectBackupFormats and reads what is left; Restore writes it back in the same order. Restore
 * does not ask whether it is due, so callers check RestoreDue first.
 */
#include "app/clipboard_backup.h"

#include <algorithm>
#include <iterator>

namespace qym {

TClipboardKind ClipboardFormatKind(uint32_t format) {
  switch (format) {
    case cfBitmap:
      return TClipboardKind::Bitmap;
    case cfPalette:
      return TClipboardKind::Palette;
    case cfEnhMetafile:
      return TClipboardKind::EnhMetafile;
    case cfMetafilePict:
      return TClipboardKind::MetafilePict;
    case cfOwnerDisplay:
      return TClipboardKind::Unsupported;
    default:
      // Both ends belong to the range: 0x200 and 0x3FF are unsupported, 0x400 is plain memory
      // again.
      if (format >= cfPrivateFirst && format <= cfGdiObjLast) return TClipboardKind::Unsupported;
      return TClipboardKind::Memory;
  }
}

// Low byte first: "A" becomes the bytes 41 00 and then the two zero bytes of the terminator.
std::string UnicodeTextBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  bytes.append(2, '\0');
  return bytes;
}

std::u16string UnicodeTextOfBytes(std::string_view bytes) {
  std::u16string text;
  // An odd last byte is ignored, so three bytes give at most one character.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

std::vector<uint32_t> SelectBackupFormats(const std::vector<uint32_t>& formats) {
  // The system lists the formats made on demand after the one they are made
  // from, so the first of each group is the one to keep.
  static const std::vector<std::vector<uint32_t>> kGroups = {
      {cfText, cfOemText, cfUnicodeText}, {cfBitmap, cfDib, cfDibV5}, {cfMetafilePict, cfEnhMetafile}};
  std::vector<uint32_t> kept;
  std::vector<const std::vector<uint32_t>*> groupsSeen;
  for (uint32_t format : formats) {
    if (ClipboardFormatKind(format) == TClipboardKind::Unsupported) continue;
    if (std::find(kept.begin(), kept.end(), format) != kept.end()) continue;
    const auto group = std::find_if(kGroups.begin(), kGroups.end(), [&](const std::vector<uint32_t>& g) {
      return std::find(g.begin(), g.end(), format) != g.end();
    });
    if (group != kGroups.end()) {
      // Groups are told apart by address, which works because kGroups is static and never changes.
      // The list 13, 1, 7 keeps only 13.
      if (std::find(groupsSeen.begin(), groupsSeen.end(), &*group) != groupsSeen.end()) continue;
      groupsSeen.push_back(&*group);
    }
    kept.push_back(format);
  }
  return kept;
}

void TClipboardBackup::Save(IClipboard& clipboard) {
  // Filled apart from saved_, so an exception while reading leaves the earlier backup and its
  // flags as they were.
  std::vector<TClipboardData> saved;
  for (uint32_t format : SelectBackupFormats(clipboard.Formats())) {
    TClipboardData entry;
    entry.Data.Format = format;
    entry.Data.Kind = ClipboardFormatKind(format);
    // A format that could not be read stays in the list with Present false, and Restore skips it.
    entry.Present = clipboard.Read(format, entry.Data);
    saved.push_back(std::move(entry));
  }
  saved_ = std::move(saved);
  valid_ = true;
  // No restore is due until NoteOwnContent is called after this save.
  ownContent_ = false;
}

void TClipboardBackup::Restore(IClipboard& clipboard) {
  clipboard.Empty();
  for (const TClipboardData& entry : saved_)
    if (entry.Present) clipboard.Write(entry.Data);
  ownContent_ = false;
}

}  // namespace qym
