// Clipboard formats that carry one block of bytes, and the shell's
// feedback formats that a drag source and a drop target exchange.
//
// `TCustomSimpleClipboardFormat` moves its block in and out of global
// memory and streams (the Win32 side); a concrete format only reads,
// writes and measures the block (`ReadData`, `WriteData`, `GetSize`), which
// `ReadBlock` and `WriteBlock` drive here for the media and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/dragdrop/data_formats.h"

namespace qym::dragdrop {

class TCustomSimpleClipboardFormat : public TClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  explicit TCustomSimpleClipboardFormat(uint32_t mediumMask = kTymedHGlobal | kTymedIStream)
      : TClipboardFormat(mediumMask) {}

  // Win32: global memory, a stream or (for classes that take it) a
  // storage; a medium shorter than it says gives the bytes it has.
  bool DoGetData(IDataObject* source, const tagSTGMEDIUM& medium) override;
  // Win32: a stream when the target asks for streams, else global memory.
  bool DoSetData(const TFormatEtc& formatEtc, tagSTGMEDIUM& medium) override;

  // Takes a block (empty: false).
  bool ReadBlock(std::string_view bytes);
  // The format's block; none when it has no data or nothing to write.
  std::optional<std::string> WriteBlock();

  virtual bool ReadData(const uint8_t* data, size_t size) = 0;
  virtual bool WriteData(uint8_t* data, size_t size) = 0;
  virtual size_t GetSize() = 0;
};

// 8-bit text; `TrimZero` cuts a read block at its first zero byte.
class TCustomStringClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  using TCustomSimpleClipboardFormat::TCustomSimpleClipboardFormat;
  const std::string& Data() const { return data_; }
  void SetData(std::string value) { data_ = std::move(value); }
  bool TrimZero() const { return trimZero_; }
  void SetTrimZero(bool value) { trimZero_ = value; }

  bool ReadData(const uint8_t* data, size_t size) override;
  // Copies `size` bytes of the text and the zero after it; more than
  // length + 1 bytes: false.
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override { return data_.size(); }
  bool HasData() override { return !data_.empty(); }
  void Clear() override { data_.clear(); }

 private:
  std::string data_;
  bool trimZero_ = false;
};

// Zero-terminated 8-bit text.
class TCustomTextClipboardFormat : public TCustomStringClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  TCustomTextClipboardFormat() { SetTrimZero(true); }
  const std::string& Text() const { return Data(); }
  void SetText(std::string value) { SetData(std::move(value)); }
  // The text and its terminating zero (none added when it ends in one).
  size_t GetSize() override;
};

// 8-bit lines: read up to the block's first zero (a block without one
// keeps its last character) and split at line breaks; written joined by
// CR LF with a terminating zero.
class TCustomStringListClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  std::vector<std::string>& Lines() { return lines_; }
  std::string LinesText() const;
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override { return LinesText().size() + 1; }
  bool HasData() override { return !lines_.empty(); }
  void Clear() override { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// Splits 8-bit text into lines at CR LF, CR or LF; a final break adds no
// empty line.
std::vector<std::string> SplitLines(std::string_view text);

// UTF-16 text: the block's size div 2 units; with `TrimZero` cut at the
// first zero unit.
class TCustomWideTextClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string value) { text_ = std::move(value); }
  bool TrimZero() const { return trimZero_; }
  void SetTrimZero(bool value) { trimZero_ = value; }
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override;
  bool HasData() override { return !text_.empty(); }
  void Clear() override { text_.clear(); }

 private:
  std::u16string text_;
  bool trimZero_ = false;
};

// One 32-bit value (little-endian); a longer block is read from its first
// four bytes; exactly four bytes are written.
class TCustomDWORDClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint32_t Value() const { return value_; }
  void SetValue(uint32_t value) { value_ = value; }
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override { return 4; }
  void Clear() override { value_ = 0; }

 private:
  uint32_t value_ = 0;
};

// A class id as its 16 bytes.
using TGuidBytes = std::array<uint8_t, 16>;

// CF_TEXT.
class TTextClipboardFormat : public TCustomTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint16_t GetClipboardFormat() override { return kCfText; }
};

class TPreferredDropEffectClipboardFormat : public TCustomDWORDClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Preferred DropEffect")
};
class TPerformedDropEffectClipboardFormat : public TCustomDWORDClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Performed DropEffect")
};
class TLogicalPerformedDropEffectClipboardFormat : public TCustomDWORDClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Logical Performed DropEffect")
};
class TPasteSucceededClipboardFormat : public TCustomDWORDClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("Paste Succeeded")
};
class TInShellDragLoopClipboardFormat : public TCustomDWORDClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("InShellDragLoop")
  bool InShellDragLoop() const { return Value() != 0; }
  void SetInShellDragLoop(bool value) { SetValue(value ? 1 : 0); }
};
class TTargetCLSIDClipboardFormat : public TCustomSimpleClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("TargetCLSID")
  const TGuidBytes& CLSID() const { return clsid_; }
  void SetCLSID(const TGuidBytes& value) { clsid_ = value; }
  bool ReadData(const uint8_t* data, size_t size) override;
  bool WriteData(uint8_t* data, size_t size) override;
  size_t GetSize() override { return 16; }
  bool HasData() override;
  void Clear() override { clsid_ = {}; }

 private:
  TGuidBytes clsid_{};
};

// The shell's feedback of a drag, owned by every multi-format source.
class TFeedbackDataFormat : public TCustomDataFormat {
  QYM_DATA_FORMAT_CLASS()
 public:
  explicit TFeedbackDataFormat(TDragDropComponent* owner) : TCustomDataFormat(Class(), owner) {}

  int32_t PreferredDropEffect() const { return preferred_; }
  void SetPreferredDropEffect(int32_t value);
  int32_t PerformedDropEffect() const { return performed_; }
  void SetPerformedDropEffect(int32_t value);
  int32_t LogicalPerformedDropEffect() const { return logicalPerformed_; }
  int32_t PasteSucceeded() const { return pasteSucceeded_; }
  const TGuidBytes& TargetCLSID() const { return targetClsid_; }
  bool InShellDragLoop() const { return inShellDragLoop_; }
  // Does not count as a received value.
  void SetInShellDragLoop(bool value);
  bool GotInShellDragLoop() const { return gotInShellDragLoop_; }

  bool Assign(TClipboardFormat& format) override;
  bool AssignTo(TClipboardFormat& format) override;
  // Drops the preferred and performed effects and the drag-loop state; the
  // logical effect, the paste result and the target's class stay.
  void Clear() override;
  bool HasData() override;
  bool NeedsData() override;

 private:
  int32_t preferred_ = 0;
  int32_t performed_ = 0;
  int32_t logicalPerformed_ = 0;
  int32_t pasteSucceeded_ = 0;
  TGuidBytes targetClsid_{};
  bool inShellDragLoop_ = false;
  bool gotInShellDragLoop_ = false;
};

void RegisterFeedbackFormats();

}  // namespace qym::dragdrop
