// Virtual files: the shell's file group descriptors (8-bit and UTF-16
// records), file contents as text, as streams read into memory by a
// target, and as streams a handler makes when a target asks; the data
// formats built on them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"
#include "base/string_list.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

// The records of a file group descriptor: a 32-bit count, then one record
// per file with its name at byte 72 (260 characters).
inline constexpr size_t kFileDescriptorSizeA = 332;
inline constexpr size_t kFileDescriptorSizeW = 592;
inline constexpr size_t kFileDescriptorNameOffset = 72;
inline constexpr size_t kMaxPathChars = 260;

// A descriptor block naming `names` (every other field zero: no size,
// times or attributes are declared); 8-bit names in the ANSI code page.
// Each name is cut to 259 characters.
std::string MakeFileGroupDescriptor(const std::vector<std::u16string>& names, bool wide);
// The count of a block, and whether the block holds its records: an
// 8-bit block at least as long as they need, a UTF-16 block with exactly
// that many whole records (a shorter tail may follow).
uint32_t FileGroupDescriptorCount(std::string_view block);
bool IsFileGroupDescriptor(std::string_view block, bool wide);
// The names of a valid block; none for an invalid one.
std::optional<std::vector<std::u16string>> FileGroupDescriptorNames(std::string_view block, bool wide);
// A name the file system takes: characters it refuses become "_", trailing
// blanks and dots go, and an empty name becomes "_".
std::u16string ValidFileName(std::u16string_view name);

// A descriptor format holds a copy of a whole block, or none.
class TCustomFileGroupDescriptorClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  // Copies the block's header and records (an empty block: none).
  void SetDescriptor(std::string_view block);
  const std::string& Descriptor() const { return block_; }
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override { return block_.size(); }
  bool HasData() override;
  void Clear() override { block_.clear(); }

  virtual bool Wide() const = 0;

 private:
  std::string block_;
};

class TFileGroupDescritorClipboardFormat : public TCustomFileGroupDescriptorClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("FileGroupDescriptor")
  bool Wide() const override { return false; }
};

class TFileGroupDescritorWClipboardFormat : public TCustomFileGroupDescriptorClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("FileGroupDescriptorW")
  bool Wide() const override { return true; }
};

// The contents of the first virtual file as 8-bit text.
class TFileContentsClipboardFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TFileContentsClipboardFormat() { MutableFormatEtc().lindex = 0; }
  QYM_REGISTERED_FORMAT_ID("FileContents")
};

// Named blocks of bytes (the contents of dropped files).
class TStreamList {
 public:
  struct Item {
    std::u16string name;
    std::string bytes;
  };
  std::function<void()> OnChanging;
  void Add(std::string bytes, std::u16string name);
  int Count() const { return int(items_.size()); }
  const Item& Items(int index) const { return items_[size_t(index)]; }
  // Takes every item of `other`, which is left empty.
  void Assign(TStreamList& other);
  void Clear();

 private:
  std::vector<Item> items_;
};

// The contents of every dropped virtual file, read into memory (Win32:
// asked for by index after the descriptor, or as a whole without one).
class TFileContentsStreamClipboardFormat : public TClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TFileContentsStreamClipboardFormat() : TClipboardFormat(kTymedIStream | kTymedIStorage) {}
  QYM_REGISTERED_FORMAT_ID("FileContents")
  bool GetData(IDataObject* dataObject) override;
  TStreamList& Streams() { return streams_; }
  bool AssignTo(TCustomDataFormat& dataFormat) override;
  bool HasData() override { return streams_.Count() > 0; }
  void Clear() override { streams_.Clear(); }

 private:
  TStreamList streams_;
};

class TFileContentsStreamOnDemandClipboardFormat;
// Makes the contents of virtual file `index`; none leaves the request
// unanswered.
using TGetStreamEvent =
    std::function<std::unique_ptr<TStream>(TFileContentsStreamOnDemandClipboardFormat& sender, int index)>;

// Contents made by a handler when a target asks for file i.
class TFileContentsStreamOnDemandClipboardFormat : public TClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TFileContentsStreamOnDemandClipboardFormat() : TClipboardFormat(kTymedIStream) {}
  QYM_REGISTERED_FORMAT_ID("FileContents")
  TGetStreamEvent OnGetStream;
  // Fetches nothing: a target records that contents exist.
  bool GetData(IDataObject* dataObject) override;
  // Win32: lindex -1 counts as 0; the handler's stream goes into the medium.
  bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) override;
  bool Assign(TCustomDataFormat& dataFormat) override;
  bool AssignTo(TCustomDataFormat& dataFormat) override;
  bool HasData() override { return gotData_ || assigned_; }
  void Clear() override { gotData_ = assigned_ = false; }

 private:
  bool gotData_ = false;
  bool assigned_ = false;
};

// A target's dropped files as named blocks.
class TDataStreamDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TDataStreamDataFormat(TDragDropComponent* owner);
  TStreamList& Streams() { return streams_; }
  void Clear() override;
  bool HasData() override { return streams_.Count() > 0; }

 private:
  TStreamList streams_;
};

// A source's virtual files: their names, and a handler that makes their
// contents when a target asks. Offered as "FileContents" and as both file
// group descriptors; a target records the names and that contents exist.
class TVirtualFileStreamDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TVirtualFileStreamDataFormat(TDragDropComponent* owner);
  TUniStringList& FileNames() { return fileNames_; }
  void SetOnGetStream(TGetStreamEvent handler);
  TFileContentsStreamOnDemandClipboardFormat& ContentsFormat() { return *contents_; }

  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;

 private:
  TUniStringList fileNames_;
  TFileContentsStreamOnDemandClipboardFormat* contents_ = nullptr;
  bool hasContents_ = false;
};

void RegisterFileDescriptorFormats();

}  // namespace qym::dragdrop
