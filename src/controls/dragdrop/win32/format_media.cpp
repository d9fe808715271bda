// The media side of the formats: asking a data object, fetching and
// releasing media, writing blocks into new media.
#include <cstring>

#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/code_page_text.h"
#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/simple_formats.h"
#include "controls/dragdrop/win32/ole_media.h"

namespace qym::dragdrop {

// Moves clipboard and drag data between OLE storage media and the format objects. Reading goes
// from GetData through GetDataFromMedium to a format's own DoGetData; writing goes from SetData
// through SetDataToMedium to DoSetData, which fills a medium only after the clipboard format,
// aspect and medium type have matched. Raw formats keep a copy of the medium, simple ones turn it
// into a block of bytes, and file contents are fetched one stream per file. Throughout, whoever
// holds a medium last must release it exactly once.
static_assert(sizeof(TFormatEtc) == sizeof(FORMATETC));
static_assert(offsetof(TFormatEtc, cfFormat) == offsetof(FORMATETC, cfFormat));
static_assert(offsetof(TFormatEtc, ptd) == offsetof(FORMATETC, ptd));
static_assert(offsetof(TFormatEtc, dwAspect) == offsetof(FORMATETC, dwAspect));
static_assert(offsetof(TFormatEtc, lindex) == offsetof(FORMATETC, lindex));
static_assert(offsetof(TFormatEtc, tymed) == offsetof(FORMATETC, tymed));

bool TClipboardFormat::HasValidFormats(IDataObject* dataObject) {
  if (!dataObject) return false;
  TFormatEtc asked = FormatEtc();
  // Asks for one medium type at a time: with tymed 5 it asks for 1, skips 2, asks for 4 and stops
  // at 8. The test against 0 ends the loop when the top bit is shifted out.
  for (uint32_t bit = 1; bit != 0 && bit <= FormatEtc().tymed; bit <<= 1) {
    if (!(FormatEtc().tymed & bit)) continue;
    asked.tymed = bit;
    if (dataObject->QueryGetData(&AsFormatEtc(asked)) >= 0) return true;
  }
  return false;
}

bool TClipboardFormat::GetData(IDataObject* dataObject) {
  Clear();
  if (!dataObject) return false;
  STGMEDIUM medium{};
  TFormatEtc asked = FormatEtc();
  if (FAILED(dataObject->GetData(&AsFormatEtc(asked), &medium))) return false;
  return GetDataFromMedium(dataObject, medium);
}

// Takes over the medium and releases it on every path, even when DoGetData throws, so callers must
// not release it again.
bool TClipboardFormat::GetDataFromMedium(IDataObject* source, tagSTGMEDIUM& medium) {
  bool result = false;
  try {
    Clear();
    if (medium.tymed & FormatEtc().tymed) result = DoGetData(source, medium);
  } catch (...) {
    result = false;
  }
  ReleaseStgMedium(&medium);
  return result;
}

bool TClipboardFormat::SetDataToMedium(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) {
  // Zeroed before the checks, so a refusal leaves TYMED_NULL, which SetData can release
  // harmlessly.
  std::memset(&medium, 0, sizeof medium);
  const TFormatEtc& own = FormatEtc();
  if (formatEtc.cfFormat != own.cfFormat || formatEtc.dwAspect != own.dwAspect || !(formatEtc.tymed & own.tymed))
    return false;
  return DoSetData(formatEtc, medium);
}

bool TClipboardFormat::SetData(IDataObject* dataObject, const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) {
  bool result = false;
  if (dataObject && SetDataToMedium(formatEtc, medium)) {
    TFormatEtc own = FormatEtc();
    // TRUE hands the medium to the data object, but only if the call succeeds; after a failure it
    // is still ours and is released below.
    result = dataObject->SetData(&AsFormatEtc(own), &medium, TRUE) >= 0;
    if (result) return true;
  }
  ReleaseStgMedium(&medium);
  return false;
}

// ---- raw formats

struct TMediumCopy {
  STGMEDIUM medium{};
  ~TMediumCopy() {
    if (medium.tymed != TYMED_NULL) ReleaseStgMedium(&medium);
  }
};

void TMediumCopyDelete::operator()(TMediumCopy* copy) const { delete copy; }

TRawClipboardFormat::~TRawClipboardFormat() = default;

bool TRawClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM& medium) {
  std::unique_ptr<TMediumCopy, TMediumCopyDelete> copy(new TMediumCopy);
  // If copying fails, medium_ is left untouched and the local copy cleans up after itself.
  if (!CopyMedium(medium, copy->medium)) return false;
  if (copy->medium.tymed == TYMED_ISTREAM && copy->medium.pstm) {
    // A copied stream can stand wherever it was last read or written, so it is rewound for the
    // next reader.
    LARGE_INTEGER start{};
    copy->medium.pstm->Seek(start, STREAM_SEEK_SET, nullptr);
  }
  medium_ = std::move(copy);
  return true;
}

bool TRawClipboardFormat::DoSetData(const TFormatEtc&, tagSTGMEDIUM& medium) {
  return medium_ && CopyMedium(medium_->medium, medium);
}

bool TRawClipboardFormat::HasData() { return medium_ && medium_->medium.tymed != TYMED_NULL; }

void TRawClipboardFormat::ReleaseMedium() { medium_.reset(); }

// ---- byte blocks

bool TCustomSimpleClipboardFormat::DoGetData(IDataObject*, const tagSTGMEDIUM& medium) {
  std::string bytes;
  bool empty = false;
  if (!ReadMediumBytes(medium, bytes, empty)) return false;
  // An empty medium counts as success without reaching ReadBlock; the format stays cleared.
  if (empty) return true;
  return ReadBlock(bytes);
}

bool TCustomSimpleClipboardFormat::DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) {
  std::optional<std::string> block;
  try {
    block = WriteBlock();
  } catch (...) {
    return false;
  }
  return block && WriteMediumBytes(*block, formatEtc.tymed, FormatEtc().tymed, medium);
}

// ---- virtual files

bool TFileContentsStreamClipboardFormat::GetData(IDataObject* dataObject) {
  Clear();
  if (!dataObject) return false;
  // The names from a descriptor; without one, the contents as a whole.
  std::vector<std::u16string> names;
  std::vector<LONG> indexes;
  TFileGroupDescritorWClipboardFormat wide;
  TFileGroupDescritorClipboardFormat narrow;
  std::optional<std::vector<std::u16string>> found;
  if (wide.GetData(dataObject)) found = FileGroupDescriptorNames(wide.Descriptor(), true);
  // The narrow descriptor is asked only when the wide one gave no names.
  if (!found && narrow.GetData(dataObject)) found = FileGroupDescriptorNames(narrow.Descriptor(), false);
  if (found) {
    names = *found;
    for (size_t i = 0; i < names.size(); ++i) indexes.push_back(LONG(i));
  } else {
    names.emplace_back();
    // Index -1 asks for the contents as a whole, stored under an empty name.
    indexes.push_back(-1);
  }
  bool result = false;
  for (size_t i = 0; i < indexes.size(); ++i) {
    TFormatEtc asked = FormatEtc();
    asked.lindex = indexes[i];
    STGMEDIUM medium{};
    // A refused file ends the loop but keeps the result so far: if the third of three is refused,
    // two streams remain and the call returns true.
    if (FAILED(dataObject->GetData(&AsFormatEtc(asked), &medium))) break;
    std::string bytes;
    bool empty = false;
    const bool media = medium.tymed == TYMED_ISTREAM || medium.tymed == TYMED_ISTORAGE;
    const bool read = media && ReadMediumBytes(medium, bytes, empty);
    ReleaseStgMedium(&medium);
    if (!media) continue;
    if (!read) {
      result = false;
      break;
    }
    streams_.Add(std::move(bytes), names[i]);
    result = true;
  }
  return result;
}

bool TFileContentsStreamOnDemandClipboardFormat::DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) {
  // Index -1 is served as file 0; anything lower is refused.
  const int index = formatEtc.lindex == -1 ? 0 : formatEtc.lindex;
  if (!OnGetStream || !(formatEtc.tymed & TYMED_ISTREAM) || index < 0) return false;
  std::unique_ptr<TStream> stream = OnGetStream(*this, index);
  if (!stream) return false;
  medium.tymed = TYMED_ISTREAM;
  medium.pstm = TFixedStreamAdapter::Create(std::move(stream));
  // With no separate release object, ReleaseStgMedium releases the stream itself.
  medium.pUnkForRelease = nullptr;
  return true;
}

// ---- the system's code pages

unsigned OemCodePage() { return GetOEMCP(); }
uint32_t ThreadLocale() { return GetThreadLocale(); }

}  // namespace qym::dragdrop
