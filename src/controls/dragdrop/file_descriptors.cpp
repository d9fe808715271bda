/*
 * Builds, checks and reads file group descriptors, a 32-bit count followed by fixed-size records,
 * and moves file names and contents between clipboard formats and data formats. On the way out,
 * TVirtualFileStreamDataFormat cleans its names and packs them into a wide or ANSI descriptor,
 * while the contents come from an OnGetStream handler. On the way in, the descriptor is validated
 * before its names are taken, and arrival of the contents is only noted. TDataStreamDataFormat
 * instead takes over a list of byte strings. Both data formats hook their lists so that a change
 * reaches Changing().
 */
#include "controls/dragdrop/file_descriptors.h"

#include <algorithm>
#include <cstring>

#include "controls/dragdrop/code_page_text.h"

namespace qym::dragdrop {

QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomFileGroupDescriptorClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFileGroupDescritorClipboardFormat, TCustomFileGroupDescriptorClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFileGroupDescritorWClipboardFormat, TCustomFileGroupDescriptorClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFileContentsClipboardFormat, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFileContentsStreamClipboardFormat, TClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TFileContentsStreamOnDemandClipboardFormat, TClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TDataStreamDataFormat, TCustomDataFormat)
QYM_DEFINE_DATA_FORMAT(TVirtualFileStreamDataFormat, TCustomDataFormat)

namespace {

uint32_t ReadU32(const char* p) {
  // Going through unsigned bytes avoids sign extension and any need for alignment, and fixes
  // little-endian order on every host: 02 01 00 00 reads as 258.
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteU32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char(uint8_t(v >> (8 * i)));
}

size_t RecordSize(bool wide) { return wide ? kFileDescriptorSizeW : kFileDescriptorSizeA; }

}  // namespace

std::string MakeFileGroupDescriptor(const std::vector<std::u16string>& names, bool wide) {
  const size_t record = RecordSize(wide);
  // The zero fill matters: the fields not written below stay 0, and a name cut to kMaxPathChars -
  // 1 units still ends in a zero.
  std::string block(4 + record * names.size(), '\0');
  WriteU32(block.data(), uint32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    char* name = block.data() + 4 + i * record + kFileDescriptorNameOffset;
    if (wide) {
      const size_t units = std::min(names[i].size(), kMaxPathChars - 1);
      std::memcpy(name, names[i].data(), units * 2);
    } else {
      const std::string ansi = WideToAnsi(names[i]);
      std::memcpy(name, ansi.data(), std::min(ansi.size(), kMaxPathChars - 1));
    }
  }
  return block;
}

uint32_t FileGroupDescriptorCount(std::string_view block) { return block.size() < 4 ? 0 : ReadU32(block.data()); }

bool IsFileGroupDescriptor(std::string_view block, bool wide) {
  if (block.size() < 4) return false;
  const uint64_t count = FileGroupDescriptorCount(block);
  // Division rounds down, so a tail shorter than one record is tolerated. A wide block must hold
  // exactly `count` records, an ANSI block may hold more: count 2 with room for 3 passes only as
  // ANSI.
  const uint64_t records = (uint64_t(block.size()) - 4) / RecordSize(wide);
  return wide ? records == count : records >= count;
}

std::optional<std::vector<std::u16string>> FileGroupDescriptorNames(std::string_view block, bool wide) {
  // This check bounds `count` by the block's size, so the reserve and the record reads below
  // depend on it.
  if (!IsFileGroupDescriptor(block, wide)) return std::nullopt;
  const uint32_t count = FileGroupDescriptorCount(block);
  std::vector<std::u16string> names;
  names.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = block.data() + 4 + size_t(i) * RecordSize(wide) + kFileDescriptorNameOffset;
    if (wide) {
      std::u16string text(kMaxPathChars, u'\0');
      std::memcpy(text.data(), name, kMaxPathChars * 2);
      text.resize(std::find(text.begin(), text.end(), u'\0') - text.begin());
      names.push_back(std::move(text));
    } else {
      // A name that fills its field without a terminator is taken at full length.
      const size_t length = std::find(name, name + kMaxPathChars, '\0') - name;
      names.push_back(AnsiToWide(std::string_view(name, length)));
    }
  }
  return names;
}

// Makes a name usable as a single path component: "a:b. " becomes "a_b", and ".." loses both dots
// and ends as "_".
std::u16string ValidFileName(std::u16string_view name) {
  std::u16string valid(name);
  for (char16_t& c : valid)
    if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
  while (!valid.empty() && (valid.back() == u' ' || valid.back() == u'.')) valid.pop_back();
  if (valid.empty()) valid.push_back(u'_');
  return valid;
}

// ---- descriptor formats

void TCustomFileGroupDescriptorClipboardFormat::SetDescriptor(std::string_view block) {
  // Keeps block_ either empty or exactly as long as its count demands, dropping any tail;
  // WriteData relies on this. The size is computed in 64 bits so that a huge count cannot wrap.
  block_.clear();
  if (block.size() < 4) return;
  const uint64_t size = 4 + uint64_t(FileGroupDescriptorCount(block)) * RecordSize(Wide());
  if (size <= block.size()) block_.assign(block.substr(0, size_t(size)));
}

bool TCustomFileGroupDescriptorClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  if (!IsFileGroupDescriptor(block, Wide())) return false;
  SetDescriptor(block);
  return true;
}

bool TCustomFileGroupDescriptorClipboardFormat::WriteData(uint8_t* data, size_t size) {
  // Since block_ is trimmed to its records, the two size tests together accept only a `size` equal
  // to block_.size().
  if (block_.empty() || size < 4 || (size - 4) / RecordSize(Wide()) != FileGroupDescriptorCount(block_) ||
      size > block_.size())
    return false;
  std::memcpy(data, block_.data(), size);
  return true;
}

bool TCustomFileGroupDescriptorClipboardFormat::HasData() {
  return !block_.empty() && FileGroupDescriptorCount(block_) > 0;
}

// ---- contents

void TStreamList::Add(std::string bytes, std::u16string name) {
  if (OnChanging) OnChanging();
  items_.push_back({std::move(name), std::move(bytes)});
}

// Takes the items over and leaves `other` empty. It must be a different list, because Clear runs
// first.
void TStreamList::Assign(TStreamList& other) {
  Clear();
  items_ = std::move(other.items_);
  other.items_.clear();
}

void TStreamList::Clear() {
  if (OnChanging) OnChanging();
  items_.clear();
}

bool TFileContentsStreamClipboardFormat::AssignTo(TCustomDataFormat& dataFormat) {
  if (auto* streams = dynamic_cast<TDataStreamDataFormat*>(&dataFormat)) {
    // The streams are moved, not copied, so this format no longer holds them afterwards.
    streams->Streams().Assign(streams_);
    return true;
  }
  return TClipboardFormat::AssignTo(dataFormat);
}

// Reads nothing from the data object and only records that the format was asked for.
bool TFileContentsStreamOnDemandClipboardFormat::GetData(IDataObject*) {
  gotData_ = true;
  return true;
}

bool TFileContentsStreamOnDemandClipboardFormat::Assign(TCustomDataFormat& dataFormat) {
  if (dynamic_cast<TVirtualFileStreamDataFormat*>(&dataFormat)) {
    assigned_ = true;
    return true;
  }
  return TClipboardFormat::Assign(dataFormat);
}

bool TFileContentsStreamOnDemandClipboardFormat::AssignTo(TCustomDataFormat& dataFormat) {
  if (dynamic_cast<TVirtualFileStreamDataFormat*>(&dataFormat)) return true;
  return TClipboardFormat::AssignTo(dataFormat);
}

TDataStreamDataFormat::TDataStreamDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {
  streams_.OnChanging = [this] { Changing(); };
}

void TDataStreamDataFormat::Clear() { streams_.Clear(); }

// ---- virtual files

TVirtualFileStreamDataFormat::TVirtualFileStreamDataFormat(TDragDropComponent* owner)
    : TCustomDataFormat(Class(), owner) {
  // The format list owns the object; contents_ is a plain pointer into it, kept because the
  // OnGetStream handler lives there.
  contents_ = static_cast<TFileContentsStreamOnDemandClipboardFormat*>(
      &CompatibleFormats().Add(std::make_unique<TFileContentsStreamOnDemandClipboardFormat>()));
  CompatibleFormats().Add(std::make_unique<TFileGroupDescritorWClipboardFormat>());
  CompatibleFormats().Add(std::make_unique<TFileGroupDescritorClipboardFormat>());
  fileNames_.OnChanging = [this](TUniStringList&) { Changing(); };
}

void TVirtualFileStreamDataFormat::SetOnGetStream(TGetStreamEvent handler) { contents_->OnGetStream = std::move(handler); }

bool TVirtualFileStreamDataFormat::Assign(TClipboardFormat& format) {
  if (&format == contents_ || dynamic_cast<TFileContentsStreamOnDemandClipboardFormat*>(&format)) {
    hasContents_ = format.HasData();
    return true;
  }
  if (auto* descriptor = dynamic_cast<TCustomFileGroupDescriptorClipboardFormat*>(&format)) {
    const auto names = FileGroupDescriptorNames(descriptor->Descriptor(), descriptor->Wide());
    // Leaving before the Clear below keeps the earlier names when the block is malformed.
    if (!names) return false;
    fileNames_.BeginUpdate();
    fileNames_.Clear();
    for (const std::u16string& name : *names) fileNames_.Add(name);
    fileNames_.EndUpdate();
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TVirtualFileStreamDataFormat::AssignTo(TClipboardFormat& format) {
  if (auto* contents = dynamic_cast<TFileContentsStreamOnDemandClipboardFormat*>(&format))
    return contents->Assign(*this);
  if (auto* descriptor = dynamic_cast<TCustomFileGroupDescriptorClipboardFormat*>(&format)) {
    if (fileNames_.Count() == 0) return false;
    std::vector<std::u16string> names;
    // Only the outgoing copy is cleaned; fileNames_ keeps the names as given.
    for (int i = 0; i < fileNames_.Count(); ++i) names.push_back(ValidFileName(fileNames_[i]));
    descriptor->SetDescriptor(MakeFileGroupDescriptor(names, descriptor->Wide()));
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void TVirtualFileStreamDataFormat::Clear() {
  // The OnGetStream handler is left in place, so new names alone make HasData true again.
  fileNames_.Clear();
  hasContents_ = false;
}

bool TVirtualFileStreamDataFormat::HasData() {
  // Names are required either way; the contents may have been received or be promised by a
  // handler.
  return fileNames_.Count() > 0 && (hasContents_ || bool(contents_->OnGetStream));
}

// A handler does not count here: data is wanted until both names and contents have been received.
bool TVirtualFileStreamDataFormat::NeedsData() { return !(fileNames_.Count() > 0 && hasContents_); }

void RegisterFileDescriptorFormats() {
  RegisterDataFormat(TDataStreamDataFormat::Class());
  RegisterDataFormat(TVirtualFileStreamDataFormat::Class());
  // TVirtualFileStreamDataFormat needs no conversion here, since its constructor adds its own
  // compatible formats.
  RegisterFormatConversion(TDataStreamDataFormat::Class(), TFileContentsStreamClipboardFormat::Class(), 0, {scTarget},
                           {ddGet});
}

}  // namespace qym::dragdrop
