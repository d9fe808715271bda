// The clipboard on Win32: opened for the main window; memory formats copied
// as their bytes, bitmaps, palettes and metafiles as their content, and
// made into new objects when they are put back.
#pragma once

#include <windows.h>

#include "app/clipboard_port.h"

namespace qym {

class TWin32Clipboard final : public IClipboard {
 public:
  explicit TWin32Clipboard(HWND owner) : owner_(owner) {}

  bool Open() override;
  void Close() override;
  bool Empty() override;
  bool IsHeldOpen() override { return GetOpenClipboardWindow() != nullptr; }
  uint32_t SequenceNumber() override { return GetClipboardSequenceNumber(); }
  std::vector<uint32_t> Formats() override;
  bool Read(uint32_t format, TClipboardFormatData& data) override;
  bool Write(const TClipboardFormatData& data) override;
  uint32_t RegisterFormat(std::u16string_view name) override;

 private:
  HWND owner_;
  bool open_ = false;
};

// An enhanced metafile from its records; none when they are no metafile.
HENHMETAFILE MetafileFromBytes(const std::string& bytes);
// The records of an enhanced metafile.
std::string MetafileBytes(HENHMETAFILE metafile);

// A picture file's bytes (by the extension of its format, such as ".png")
// as an enhanced metafile's records: metafiles as they are, bitmaps and the
// pictures the image readers decode drawn into one. False when the picture
// cannot be read.
bool PictureToMetafileBytes(const std::string& bytes, const std::u16string& extension, std::string& metafile);

}  // namespace qym
