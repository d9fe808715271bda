/*
 * Translates file names between the byte blocks of the shell's clipboard formats and lists of
 * UTF-16 strings, and passes those lists between clipboard formats and data formats. On the way
 * in, ReadData parses a block into the clipboard format's own list, which is then handed to a data
 * format. On the way out the names travel back, and GetSize and WriteData each build the block
 * anew. File lists and name maps share one reader and writer; the file list adds a header in
 * front.
 */
#include "controls/dragdrop/file_names.h"

#include <cstring>

#include "controls/dragdrop/byte_fields.h"
#include "controls/dragdrop/code_page_text.h"
#include "controls/dragdrop/item_id_lists.h"

namespace qym::dragdrop {

QYM_DEFINE_CLIPBOARD_FORMAT(TFileClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFilenameClipboardFormat, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFilenameWClipboardFormat, TCustomWideTextClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomFilenameMapClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFilenameMapClipboardFormat, TCustomFilenameMapClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFilenameMapWClipboardFormat, TCustomFilenameMapClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TFileDataFormat, TCustomDataFormat)
QYM_DEFINE_DATA_FORMAT(TFileMapDataFormat, TCustomDataFormat)

namespace {

// Copies only when the caller's buffer has exactly the block's size; an empty block counts as
// failure.
bool CopyBlock(const std::string& block, uint8_t* data, size_t size) {
  if (block.empty() || size != block.size()) return false;
  std::memcpy(data, block.data(), size);
  return true;
}

}  // namespace

std::vector<std::u16string> ReadNameList(std::string_view block, bool wide) {
  std::vector<std::u16string> names;
  if (wide) {
    // An odd last byte is left out, so unit(i) stays within the block: 7 bytes give 3 units.
    const size_t units = block.size() / 2;
    // Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its
    // sign bit over the high half. The low byte comes first: E9 00 gives 0x00E9.
    auto unit = [&](size_t i) { return char16_t(uint8_t(block[2 * i]) | uint8_t(block[2 * i + 1]) << 8); };
    size_t at = 0;
    while (at < units && unit(at) != 0) {
      size_t end = at;
      while (end < units && unit(end) != 0) ++end;
      std::u16string name(end - at, u'\0');
      for (size_t i = at; i < end; ++i) name[i - at] = unit(i);
      names.push_back(std::move(name));
      // Steps over the zero. When the last name has none, this lands beyond `units` and ends the
      // loop.
      at = end + 1;
    }
  } else {
    size_t at = 0;
    while (at < block.size() && block[at] != '\0') {
      size_t end = block.find('\0', at);
      // Without this, npos + 1 below would wrap to 0 and start the list over again.
      if (end == std::string_view::npos) end = block.size();
      names.push_back(AnsiToWide(block.substr(at, end - at)));
      at = end + 1;
    }
  }
  return names;
}

// Names must not be empty: an empty one is written as a lone zero, which ReadNameList takes for
// the end of the list.
std::string WriteNameList(const std::vector<std::u16string>& names, bool wide) {
  std::string block;
  for (const std::u16string& name : names) {
    if (wide) {
      block.append(reinterpret_cast<const char*>(name.data()), name.size() * 2);
      block.append(2, '\0');
    } else {
      block += WideToAnsi(name);
      block += '\0';
    }
  }
  // The empty name that ends the list. For the one name "a" the wide block is 2 + 2 + 2 = 6 bytes
  // and the 8-bit one 3; a list without names still gets this ending.
  block.append(wide ? 2 : 1, '\0');
  return block;
}

std::optional<std::vector<std::u16string>> ReadFileList(std::string_view block) {
  if (block.size() <= kFileListHeaderSize) return std::nullopt;
  const uint64_t offset = U32(block, 0);
  const bool wide = U32(block, 16) != 0;
  // Names may start beyond the header but not inside it, and the upper check keeps the substr
  // below within the block.
  if (offset < kFileListHeaderSize || offset >= block.size()) return std::nullopt;
  std::vector<std::u16string> names = ReadNameList(block.substr(size_t(offset)), wide);
  if (names.empty()) return std::nullopt;
  return names;
}

std::string WriteFileList(const std::vector<std::u16string>& names, bool wide) {
  std::string block(kFileListHeaderSize, '\0');
  PutU32(block, 0, uint32_t(kFileListHeaderSize));
  PutU32(block, 16, wide ? 1 : 0);
  block += WriteNameList(names, wide);
  return block;
}

std::vector<std::u16string> ListNames(const TUniStrings& list) {
  std::vector<std::u16string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Get(i));
  return names;
}

void SetListNames(TUniStrings& list, const std::vector<std::u16string>& names) {
  list.BeginUpdate();
  list.Clear();
  for (const std::u16string& name : names) list.Add(name);
  list.EndUpdate();
}

// ---- CF_HDROP

bool TFileClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  // Cleared before parsing, so a refused block leaves no names from an earlier read.
  files_.Clear();
  auto names = ReadFileList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!names) return false;
  SetListNames(files_, *names);
  return true;
}

// The block is built in full just to measure it, and again in WriteData. The names and WideNames
// must stay the same between the two calls, or the sizes may differ and CopyBlock refuses.
size_t TFileClipboardFormat::GetSize() { return WriteFileList(ListNames(files_), WideNames).size(); }

bool TFileClipboardFormat::WriteData(uint8_t* data, size_t size) {
  return CopyBlock(WriteFileList(ListNames(files_), WideNames), data, size);
}

bool TFileClipboardFormat::Assign(TCustomDataFormat& dataFormat) {
  if (auto* files = dynamic_cast<TFileDataFormat*>(&dataFormat)) {
    files_.Assign(files->FileList());
    return true;
  }
  return TCustomSimpleClipboardFormat::Assign(dataFormat);
}

bool TFileClipboardFormat::AssignTo(TCustomDataFormat& dataFormat) {
  if (auto* files = dynamic_cast<TFileDataFormat*>(&dataFormat)) {
    files->FileList().Assign(files_);
    return true;
  }
  return TCustomSimpleClipboardFormat::AssignTo(dataFormat);
}

// ---- single names

bool TFilenameClipboardFormat::Assign(TCustomDataFormat& dataFormat) {
  if (auto* files = dynamic_cast<TFileDataFormat*>(&dataFormat)) {
    if (files->FileList().Count() == 0) return false;
    SetText(WideToAnsi(files->FileList()[0]));
    return true;
  }
  return TCustomTextClipboardFormat::Assign(dataFormat);
}

// Adds the name to those already in the list, where the file list format's AssignTo replaces them.
bool TFilenameClipboardFormat::AssignTo(TCustomDataFormat& dataFormat) {
  if (auto* files = dynamic_cast<TFileDataFormat*>(&dataFormat)) {
    files->FileList().Add(AnsiToWide(Text()));
    return true;
  }
  return TCustomTextClipboardFormat::AssignTo(dataFormat);
}

bool TFilenameWClipboardFormat::Assign(TCustomDataFormat& dataFormat) {
  if (auto* files = dynamic_cast<TFileDataFormat*>(&dataFormat)) {
    if (files->FileList().Count() == 0) return false;
    SetText(files->FileList()[0]);
    return true;
  }
  return TCustomWideTextClipboardFormat::Assign(dataFormat);
}

bool TFilenameWClipboardFormat::AssignTo(TCustomDataFormat& dataFormat) {
  if (auto* files = dynamic_cast<TFileDataFormat*>(&dataFormat)) {
    files->FileList().Add(Text());
    return true;
  }
  return TCustomWideTextClipboardFormat::AssignTo(dataFormat);
}

// ---- name maps

bool TCustomFilenameMapClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  // A block without names still replaces the old list with an empty one; the count then reports
  // the failure.
  SetListNames(names_, ReadNameList(std::string_view(reinterpret_cast<const char*>(data), size), Wide()));
  return names_.Count() > 0;
}

size_t TCustomFilenameMapClipboardFormat::GetSize() { return WriteNameList(ListNames(names_), Wide()).size(); }

bool TCustomFilenameMapClipboardFormat::WriteData(uint8_t* data, size_t size) {
  return CopyBlock(WriteNameList(ListNames(names_), Wide()), data, size);
}

// ---- data formats

TFileDataFormat::TFileDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {
  // Passes the list's own notification on to Changing, so that edits made through the reference
  // from FileList are reported too. The handler keeps this object's address.
  files_.OnChanging = [this](TUniStringList&) { Changing(); };
}

bool TFileDataFormat::Assign(TClipboardFormat& format) {
  if (auto* files = dynamic_cast<TFileClipboardFormat*>(&format)) {
    files_.Assign(files->FileList());
    return true;
  }
  if (auto* pidl = dynamic_cast<TPIDLClipboardFormat*>(&format)) {
    std::vector<std::u16string> names;
    for (int i = 0; i < ItemIdListFileCount(pidl->ItemIdLists()); ++i)
      names.push_back(ItemIdListFileName(pidl->ItemIdLists(), i, SystemShellItemIds()));
    SetListNames(files_, names);
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TFileDataFormat::AssignTo(TClipboardFormat& format) {
  if (auto* files = dynamic_cast<TFileClipboardFormat*>(&format)) {
    files->FileList().Assign(files_);
    return true;
  }
  if (auto* pidl = dynamic_cast<TPIDLClipboardFormat*>(&format)) {
    FileNamesToItemIdLists(ListNames(files_), pidl->ItemIdLists(), SystemShellItemIds());
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

TFileMapDataFormat::TFileMapDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {
  names_.OnChanging = [this](TUniStringList&) { Changing(); };
}

bool TFileMapDataFormat::Assign(TClipboardFormat& format) {
  // Testing for the shared base takes both the 8-bit and the UTF-16 map, as the list holds UTF-16
  // names either way.
  if (auto* map = dynamic_cast<TCustomFilenameMapClipboardFormat*>(&format)) {
    names_.Assign(map->MapList());
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TFileMapDataFormat::AssignTo(TClipboardFormat& format) {
  if (auto* map = dynamic_cast<TCustomFilenameMapClipboardFormat*>(&format)) {
    map->MapList().Assign(names_);
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

// The data formats are registered before the conversions that name them. The single-name
// conversions rely on the clipboard formats' own Assign and AssignTo, since TFileDataFormat has no
// branch for them.
void RegisterFileNameFormats() {
  const TFormatScopes both{scSource, scTarget};
  RegisterDataFormat(TFileDataFormat::Class());
  RegisterDataFormat(TFileMapDataFormat::Class());
  RegisterFormatConversion(TFileDataFormat::Class(), TFileClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(TFileDataFormat::Class(), TPIDLClipboardFormat::Class(), 1, both, {ddGet});
  RegisterFormatConversion(TFileDataFormat::Class(), TFilenameClipboardFormat::Class(), 2, both, {ddGet});
  RegisterFormatConversion(TFileDataFormat::Class(), TFilenameWClipboardFormat::Class(), 2, both, {ddGet});
  RegisterFormatConversion(TFileMapDataFormat::Class(), TFilenameMapClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(TFileMapDataFormat::Class(), TFilenameMapWClipboardFormat::Class(), 0, both, {ddGet});
}

}  // namespace qym::dragdrop
