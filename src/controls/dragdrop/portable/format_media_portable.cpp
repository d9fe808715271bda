// The native build's stand-ins for the media side of the formats: no data
// object and no medium exist off Windows, so every medium step fails, and
// format names are numbered in a table of the process as the system does.
#include <cctype>
#include <map>
#include <mutex>

#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/code_page_text.h"
#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/graphic_formats.h"
#include "controls/dragdrop/item_id_lists.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

// Empty, but defined here so that the deleter below works on a complete type.
struct TMediumCopy {};
void TMediumCopyDelete::operator()(TMediumCopy* copy) const { delete copy; }

// Gives equal names, ignoring case, the same id for the life of the process. If "TargetCLSID"
// comes first it gets 0xC000, the next new name gets 0xC001, and "targetclsid" gets 0xC000 again.
// The lock guards the table shared by all callers.
uint16_t RegisterClipboardFormatName(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, uint16_t> ids;
  std::lock_guard<std::mutex> guard(lock);
  std::string key(name);
  // tolower is undefined for negative values, which a plain char above 127 can have; hence the
  // cast.
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  // For a name already present, emplace keeps the old entry and the number computed here is
  // dropped.
  auto [it, added] = ids.emplace(key, uint16_t(0xC000 + ids.size()));
  return it->second;
}

// Empty even for ids handed out above; the table is not searched backwards.
std::string ClipboardFormatName(uint16_t) { return {}; }

bool TClipboardFormat::HasValidFormats(IDataObject*) { return false; }
bool TClipboardFormat::GetData(IDataObject*) { return false; }
bool TClipboardFormat::GetDataFromMedium(IDataObject*, tagSTGMEDIUM&) { return false; }
bool TClipboardFormat::SetDataToMedium(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
bool TClipboardFormat::SetData(IDataObject*, const TFormatEtc&, tagSTGMEDIUM&) { return false; }

TRawClipboardFormat::~TRawClipboardFormat() = default;
bool TRawClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TRawClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
bool TRawClipboardFormat::HasData() { return false; }
void TRawClipboardFormat::ReleaseMedium() {}

// Formats without overrides of their own, such as the text and item-list ones, end up here. Their
// blocks can still be exercised through ReadBlock and WriteBlock, which need no medium.
bool TCustomSimpleClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TCustomSimpleClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
bool TFileContentsStreamClipboardFormat::GetData(IDataObject*) { return false; }
bool TFileContentsStreamOnDemandClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
bool TPaletteClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TPaletteClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
bool TBitmapClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TBitmapClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
bool TDIBClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TDIBClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }
// The metafile classes override only the reading side, so they need no DoSetData here.
bool TMetaFileClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TEnhMetaFileClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }

// Both are constants, so what depends on them does not vary with the machine or thread.
unsigned OemCodePage() { return 28591; }
uint32_t ThreadLocale() { return 0x409; }

// With this shell, FileNamesToItemIdLists raises at the first folder of a non-empty file list, and
// ItemIdListFileName gives an empty path for a valid index. The static object outlives the call,
// so the returned reference stays valid.
IShellItemIds& SystemShellItemIds() {
  class TNoShell : public IShellItemIds {
   public:
    std::optional<std::string> ParsePath(std::u16string_view) override { return std::nullopt; }
    std::optional<std::u16string> PathOf(std::string_view) override { return std::nullopt; }
  };
  static TNoShell shell;
  return shell;
}

}  // namespace qym::dragdrop
