/*
 * Packs, unpacks and compares the shell's item-id lists as raw byte strings, and turns file paths
 * into such lists and back through an IShellItemIds. An array from outside goes through
 * ReadItemIdArray, which measures each list before copying it; WriteItemIdArray lays the same
 * structure out again. In a vector of lists, entry 0 is the folder and the items follow, relative
 * to it, so an item means something only once joined to entry 0. The clipboard format holds the
 * vector for transfer, and the data format copies it or converts it to and from file names.
 */
#include "controls/dragdrop/item_id_lists.h"

#include <cstring>

#include "base/text_convert.h"
#include "controls/dragdrop/byte_fields.h"
#include "controls/dragdrop/file_names.h"

namespace qym::dragdrop {

QYM_DEFINE_CLIPBOARD_FORMAT(TPIDLClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TPIDLDataFormat, TCustomDataFormat)

namespace {

// A list without items is just its terminator; JoinItemIdLists drops those two bytes, so joining
// to this parent gives the child unchanged.
const std::string kDesktop(2, '\0');

}  // namespace

// Hops from count to count. For the bytes 04 00 61 62 00 00 it reads 4 at offset 0, then 0 at
// offset 4, and returns 6. A count that runs past the end is caught by the size test of the next
// round.
std::optional<size_t> ItemIdListSize(std::string_view bytes) {
  uint64_t at = 0;
  while (true) {
    if (at + 2 > bytes.size()) return std::nullopt;
    const uint32_t count = U16(bytes, size_t(at));
    if (count == 0) return size_t(at + 2);
    // Counts include their own two bytes, so 1 is malformed; refusing it also means each round
    // moves on by at least 2.
    if (count < 2) return std::nullopt;
    at += count;
  }
}

std::string JoinItemIdLists(std::string_view parent, std::string_view child) {
  std::string joined;
  if (parent.size() > 2) joined.assign(parent.substr(0, parent.size() - 2));
  joined.append(child);
  return joined;
}

// Only sizes are compared, not contents: the caller must pass a parent whose items really begin
// the full list. A full list of 14 bytes and a parent of 6 give the 10 bytes from offset 4.
std::string RelativeItemIdList(std::string_view full, std::string_view parent) {
  if (parent.size() < 2 || parent.size() - 2 > full.size()) return std::string(full);
  return std::string(full.substr(parent.size() - 2));
}

// Starts from the first list and shortens it against each of the others, moving by whole items so
// that the cut never falls inside one. Items must match in count and bytes.
std::string CommonItemIdList(const std::vector<std::string>& lists) {
  if (lists.empty()) return kDesktop;
  std::string result = lists[0];
  const std::optional<size_t> first = ItemIdListSize(result);
  if (!first) return kDesktop;
  result.resize(*first);
  // The length of the shared items without the terminator; at 0 nothing is shared and the loop can
  // stop.
  size_t common = result.size() - 2;
  for (size_t n = 1; n < lists.size() && common > 0; ++n) {
    const std::string& other = lists[n];
    size_t walked = 0;
    while (walked < common && walked + 2 <= other.size()) {
      const uint32_t count = U16(result, walked);
      if (count < 2 || count != U16(other, walked) || walked + count > other.size() ||
          result.compare(walked, count, other, walked, count) != 0)
        break;
      walked += count;
    }
    // With items of 4 and 6 bytes, common is 10; if the other list differs at its second item,
    // walked is 4, and the result becomes 6 bytes with a new terminator at offsets 4 and 5.
    if (walked != common) {
      common = walked;
      result.resize(common + 2);
      result[common] = result[common + 1] = '\0';
    }
  }
  return result;
}

bool ReadItemIdArray(std::string_view block, std::vector<std::string>& lists) {
  lists.clear();
  if (block.size() < 4) return false;
  const uint64_t count = U32(block, 0);
  // The table has one offset more than the count, for the folder: a count of 2 puts its end at 16.
  // In 64 bits the largest count cannot wrap this sum.
  const uint64_t tableEnd = 4 + 4 * (count + 1);
  if (tableEnd > block.size()) return false;
  for (uint64_t i = 0; i <= count; ++i) {
    const uint64_t offset = U32(block, size_t(4 + 4 * i));
    // A list may not overlap the count or the offset table. One bad offset or list discards those
    // already read.
    if (offset < tableEnd || offset >= block.size()) {
      lists.clear();
      return false;
    }
    const std::optional<size_t> size = ItemIdListSize(block.substr(size_t(offset)));
    if (!size) {
      lists.clear();
      return false;
    }
    lists.emplace_back(block.substr(size_t(offset), *size));
  }
  return lists.size() > 1;
}

// Lists of 6, 8 and 10 bytes give a count of 2, offsets 16, 22 and 30, and a block of 40 bytes.
std::string WriteItemIdArray(const std::vector<std::string>& lists) {
  if (lists.empty()) return {};
  size_t size = 4 + 4 * lists.size();
  for (const std::string& l : lists) size += l.size();
  std::string block(size, '\0');
  PutU32(block, 0, uint32_t(lists.size() - 1));
  size_t at = 4 + 4 * lists.size();
  for (size_t i = 0; i < lists.size(); ++i) {
    PutU32(block, 4 + 4 * i, uint32_t(at));
    block.replace(at, lists[i].size(), lists[i]);
    at += lists[i].size();
  }
  return block;
}

bool FileNamesToItemIdLists(const std::vector<std::u16string>& files, std::vector<std::string>& lists,
                            IShellItemIds& shell) {
  lists.clear();
  if (files.empty()) return false;
  std::vector<std::string> folders;
  for (const std::u16string& file : files) {
    const size_t slash = file.find_last_of(u"\\/");
    // The separator stays on the folder, so "C:\a.txt" gives "C:\" and not "C:". A bare name gives
    // an empty folder.
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
    std::optional<std::string> list = shell.ParsePath(folder);
    if (!list) throw EDataFormatError("Invalid filename: " + WideStringToUTF8(folder));
    folders.push_back(std::move(*list));
  }
  const std::string parent = CommonItemIdList(folders);
  lists.push_back(parent);
  for (const std::u16string& file : files) {
    std::optional<std::string> full = shell.ParsePath(file);
    if (!full) {
      lists.clear();
      return false;
    }
    lists.push_back(RelativeItemIdList(*full, parent));
  }
  return true;
}

int ItemIdListFileCount(const std::vector<std::string>& lists) {
  return lists.size() < 2 ? 0 : int(lists.size()) - 1;
}

std::u16string ItemIdListFileName(const std::vector<std::string>& lists, int index, IShellItemIds& shell) {
  // With fewer than two lists the file count is 0, so any index raises before lists[0] is touched.
  if (index < 0 || index >= ItemIdListFileCount(lists)) throw EDataFormatError("Filename index out of range");
  return shell.PathOf(JoinItemIdLists(lists[0], lists[size_t(index) + 1])).value_or(std::u16string());
}

// ---- formats

bool TPIDLClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  return ReadItemIdArray(std::string_view(reinterpret_cast<const char*>(data), size), lists_);
}

// Must stay equal to the size WriteItemIdArray builds, since WriteBlock allocates its buffer from
// this.
size_t TPIDLClipboardFormat::GetSize() {
  size_t size = 4 + 4 * lists_.size();
  for (const std::string& l : lists_) size += l.size();
  return size;
}

bool TPIDLClipboardFormat::WriteData(uint8_t* data, size_t size) {
  const std::string block = WriteItemIdArray(lists_);
  if (block.empty() || size > block.size()) return false;
  std::memcpy(data, block.data(), size);
  return true;
}

void TPIDLDataFormat::SetItemIdLists(std::vector<std::string> lists) {
  Changing();
  lists_ = std::move(lists);
}

std::vector<std::u16string> TPIDLDataFormat::FileNames() {
  std::vector<std::u16string> names;
  // An item without a path adds an empty string, which keeps positions in step with the item
  // indexes.
  for (int i = 0; i < ItemIdListFileCount(lists_); ++i)
    names.push_back(ItemIdListFileName(lists_, i, SystemShellItemIds()));
  return names;
}

bool TPIDLDataFormat::Assign(TClipboardFormat& format) {
  if (auto* pidl = dynamic_cast<TPIDLClipboardFormat*>(&format)) {
    lists_ = pidl->ItemIdLists();
    return true;
  }
  // This conversion empties lists_ before it parses, so a failure also loses the lists held
  // before; an unparsable folder raises instead of returning false.
  if (auto* files = dynamic_cast<TFileClipboardFormat*>(&format))
    return FileNamesToItemIdLists(ListNames(files->FileList()), lists_, SystemShellItemIds());
  return TCustomDataFormat::Assign(format);
}

bool TPIDLDataFormat::AssignTo(TClipboardFormat& format) {
  if (auto* pidl = dynamic_cast<TPIDLClipboardFormat*>(&format)) {
    pidl->ItemIdLists() = lists_;
    return true;
  }
  if (auto* files = dynamic_cast<TFileClipboardFormat*>(&format)) {
    SetListNames(files->FileList(), FileNames());
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void TPIDLDataFormat::Clear() {
  Changing();
  lists_.clear();
}

void RegisterItemIdListFormats() {
  RegisterDataFormat(TPIDLDataFormat::Class());
  RegisterFormatConversion(TPIDLDataFormat::Class(), TPIDLClipboardFormat::Class(), 0, {scSource, scTarget},
                           {ddGet});
  RegisterFormatConversion(TPIDLDataFormat::Class(), TFileClipboardFormat::Class(), 1, {scSource, scTarget},
                           {ddGet});
}

}  // namespace qym::dragdrop
