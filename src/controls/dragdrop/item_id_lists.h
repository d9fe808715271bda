// Shell item lists: the item-id lists by which the shell names dragged
// files and folders, packed as "Shell IDList Array" (a folder's absolute
// list, then one list per item relative to it), and their conversion to
// and from file paths through the shell.
//
// An item-id list is a run of items, each a 16-bit little-endian byte
// count (counting itself) and its bytes; an item of count 0 ends it. Lists
// are kept as byte strings holding exactly those bytes, terminator
// included. Every length, count and offset read from outside is checked
// against the block in 64-bit arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

// The size of the list at the start of `bytes` (terminator included); none
// when it does not end within them or holds an item of count 1.
std::optional<size_t> ItemIdListSize(std::string_view bytes);
// `parent` without its terminator (nothing of a parent of 2 bytes or
// fewer), then the whole of `child`.
std::string JoinItemIdLists(std::string_view parent, std::string_view child);
// The items of `full` after those of `parent`, with the terminator.
std::string RelativeItemIdList(std::string_view full, std::string_view parent);
// The deepest list all of the given absolute lists start with (the
// desktop's, two zero bytes, when even their first items differ).
std::string CommonItemIdList(const std::vector<std::string>& lists);

// Reads "Shell IDList Array": false for a block whose count, offsets or
// lists do not lie within it, and for one without an item. `lists` gets
// the folder's list first.
bool ReadItemIdArray(std::string_view block, std::vector<std::string>& lists);
std::string WriteItemIdArray(const std::vector<std::string>& lists);

// The shell's side: the absolute list of a path, and the path of an
// absolute list (none for an item that is no file-system object).
class IShellItemIds {
 public:
  virtual ~IShellItemIds() = default;
  virtual std::optional<std::string> ParsePath(std::u16string_view path) = 0;
  virtual std::optional<std::u16string> PathOf(std::string_view absoluteList) = 0;
};
// The system's shell (a stand-in that knows nothing natively).
IShellItemIds& SystemShellItemIds();

// The folder holding every file, then each file relative to it; false
// (and no lists) when a path cannot be parsed.
bool FileNamesToItemIdLists(const std::vector<std::u16string>& files, std::vector<std::string>& lists,
                            IShellItemIds& shell);
// The path of item `index` (entry index + 1 joined to entry 0); raises
// "Filename index out of range"; empty for an item without a path.
std::u16string ItemIdListFileName(const std::vector<std::string>& lists, int index, IShellItemIds& shell);
int ItemIdListFileCount(const std::vector<std::string>& lists);

class TPIDLClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Shell IDList Array")
  std::vector<std::string>& ItemIdLists() { return lists_; }
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override;
  bool HasData() override { return !lists_.empty(); }
  void Clear() override { lists_.clear(); }

 private:
  std::vector<std::string> lists_;
};

class TPIDLDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TPIDLDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}
  const std::vector<std::string>& ItemIdLists() const { return lists_; }
  void SetItemIdLists(std::vector<std::string> lists);
  // The paths of the items.
  std::vector<std::u16string> FileNames();
  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  void Clear() override;
  bool HasData() override { return !lists_.empty(); }

 private:
  std::vector<std::string> lists_;
};

void RegisterItemIdListFormats();

}  // namespace qym::dragdrop
