// The shell's item-id lists of paths, and the paths of item-id lists.
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "controls/dragdrop/item_id_lists.h"
#include "controls/dragdrop/win32/ole_media.h"

namespace qym::dragdrop {

namespace {

class TSystemShell : public IShellItemIds {
 public:
  std::optional<std::string> ParsePath(std::u16string_view path) override {
    TComPtr<IShellFolder> desktop;
    if (FAILED(SHGetDesktopFolder(desktop.Out()))) throw EDataFormatError("Failed to get interface to Desktop");
    // ParseDisplayName takes a writable string, so the path is copied. Both character types are 16
    // bits wide on Windows.
    std::wstring name(path.begin(), path.end());
    PIDLIST_RELATIVE list = nullptr;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr)) || !list)
      return std::nullopt;
    // The shell's own list: its items end with a count of 0.
    size_t size = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    while (true) {
      // A count is two bytes, low byte first, and includes itself. Items of 20 and 30 bytes bring
      // `size` to 50, and the result is 52 bytes with the closing count.
      const uint16_t count = uint16_t(bytes[size] | bytes[size + 1] << 8);
      if (count == 0) break;
      size += count;
    }
    std::string result(reinterpret_cast<const char*>(list), size + 2);
    CoTaskMemFree(list);
    return result;
  }

  std::optional<std::u16string> PathOf(std::string_view absoluteList) override {
    // Two zero bytes are added so that the list ends even when the given block lacks its closing
    // count; an empty block becomes an empty list.
    void* list = CoTaskMemAlloc(absoluteList.size() + 2);
    if (!list) return std::nullopt;
    std::memset(list, 0, absoluteList.size() + 2);
    std::memcpy(list, absoluteList.data(), absoluteList.size());
    wchar_t path[MAX_PATH + 1] = {};
    const BOOL ok = SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(list), path);
    CoTaskMemFree(list);
    if (!ok) return std::nullopt;
    // Copies up to the first zero, which the cleared buffer provides.
    return std::u16string(reinterpret_cast<const char16_t*>(path));
  }
};

}  // namespace

IShellItemIds& SystemShellItemIds() {
  // Made at the first call and shared by all callers; it holds no state.
  static TSystemShell shell;
  return shell;
}

}  // namespace qym::dragdrop
