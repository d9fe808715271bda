// File names through drag and drop: the shell's file list (CF_HDROP), the
// single names "FileName" and "FileNameW", the name maps "FileNameMap" and
// "FileNameMapW", and the data formats of a file list and a name map.
// Names stay UTF-16 wherever the format allows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_list.h"
#include "controls/dragdrop/simple_formats.h"

namespace qym::dragdrop {

// CF_HDROP: a 20-byte header (offset of the first name, the drop point,
// the non-client flag, the UTF-16 flag) and the zero-terminated names, an
// empty name ending the list.
inline constexpr size_t kFileListHeaderSize = 20;

// The names of a CF_HDROP block; none for a block of 20 bytes or less, a
// first-name offset outside it, or no name. A last name without its zero
// ends at the block's end; UTF-16 names are read by 16-bit units.
std::optional<std::vector<std::u16string>> ReadFileList(std::string_view block);
// A CF_HDROP block of the names, UTF-16 or in the ANSI code page.
std::string WriteFileList(const std::vector<std::u16string>& names, bool wide);
// A name map: zero-terminated names from offset 0 up to an empty one.
std::vector<std::u16string> ReadNameList(std::string_view block, bool wide);
std::string WriteNameList(const std::vector<std::u16string>& names, bool wide);

std::vector<std::u16string> ListNames(const TUniStrings& list);
void SetListNames(TUniStrings& list, const std::vector<std::u16string>& names);

class TFileClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint16_t GetClipboardFormat() override { return kCfHDrop; }
  TUniStringList& FileList() { return files_; }
  // Written as UTF-16 (the program runs on the NT family only).
  bool WideNames = true;
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override;
  bool HasData() override { return files_.Count() > 0; }
  void Clear() override { files_.Clear(); }
  bool Assign(TCustomDataFormat& dataFormat) override;
  bool AssignTo(TCustomDataFormat& dataFormat) override;

 private:
  TUniStringList files_;
};

class TFilenameClipboardFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("FileName")
  bool Assign(TCustomDataFormat& dataFormat) override;
  bool AssignTo(TCustomDataFormat& dataFormat) override;
};

// One UTF-16 name, kept UTF-16 both ways.
class TFilenameWClipboardFormat : public TCustomWideTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TFilenameWClipboardFormat() { SetTrimZero(true); }
  QYM_REGISTERED_FORMAT_ID("FileNameW")
  bool Assign(TCustomDataFormat& dataFormat) override;
  bool AssignTo(TCustomDataFormat& dataFormat) override;
};

class TCustomFilenameMapClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TUniStringList& MapList() { return names_; }
  virtual bool Wide() const = 0;
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override;
  bool HasData() override { return names_.Count() > 0; }
  void Clear() override { names_.Clear(); }

 private:
  TUniStringList names_;
};

class TFilenameMapClipboardFormat : public TCustomFilenameMapClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("FileNameMap")
  bool Wide() const override { return false; }
};

class TFilenameMapWClipboardFormat : public TCustomFilenameMapClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("FileNameMapW")
  bool Wide() const override { return true; }
};

// A list of files.
class TFileDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TFileDataFormat(TDragDropComponent* owner);
  TUniStringList& FileList() { return files_; }
  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  void Clear() override { files_.Clear(); }
  bool HasData() override { return files_.Count() > 0; }

 private:
  TUniStringList files_;
};

// A list of mapped names (the names files get at the target).
class TFileMapDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TFileMapDataFormat(TDragDropComponent* owner);
  TUniStringList& MapList() { return names_; }
  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  void Clear() override { names_.Clear(); }
  bool HasData() override { return names_.Count() > 0; }

 private:
  TUniStringList names_;
};

void RegisterFileNameFormats();

}  // namespace qym::dragdrop
