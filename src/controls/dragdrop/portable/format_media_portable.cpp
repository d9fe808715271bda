// The native build's stand-ins for the media side of the formats: no data
// object and no medium exist off Windows, so every medium step fails, and
// format names are numbered in a table of the process as the system does.
#include <cctype>
#include <map>
#include <mutex>

#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

struct TMediumCopy {};
void TMediumCopyDelete::operator()(TMediumCopy* copy) const { delete copy; }

uint16_t RegisterClipboardFormatName(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, uint16_t> ids;
  std::lock_guard<std::mutex> guard(lock);
  std::string key(name);
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  auto [it, added] = ids.emplace(key, uint16_t(0xC000 + ids.size()));
  return it->second;
}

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

bool TCustomSimpleClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM&) { return false; }
bool TCustomSimpleClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM&) { return false; }

}  // namespace qym::dragdrop
