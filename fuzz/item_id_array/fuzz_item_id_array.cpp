// Feeds "Shell IDList Array" blocks from other programs to the reader.
// Whatever the bytes, it either refuses them or gives lists that lie
// within the block, each ending in its terminator, and that write out and
// read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/dragdrop/item_id_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::dragdrop;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lists;
  if (!ReadItemIdArray(block, lists)) return 0;
  for (const std::string& list : lists) {
    if (list.size() > size || ItemIdListSize(list) != list.size()) __builtin_trap();
  }
  std::vector<std::string> again;
  if (!ReadItemIdArray(WriteItemIdArray(lists), again) || again != lists) __builtin_trap();
  // Joining and the common parent stay within their lists.
  const std::string parent = CommonItemIdList(lists);
  if (!ItemIdListSize(parent)) __builtin_trap();
  const std::string joined = JoinItemIdLists(lists[0], lists[1]);
  if (!ItemIdListSize(joined)) __builtin_trap();
  return 0;
}
