// The clipboard on Win32: opened for the main window; memory formats copied
// as their bytes, bitmaps, palettes and metafiles as their content, and
// made into new objects when they are put back. Formats put on request are
// rendered when the owner window is asked (WM_RENDERFORMAT, and all of them
// with WM_RENDERALLFORMATS before the window goes).
#pragma once

#include <windows.h>

#include <map>

#include "app/clipboard_port.h"

namespace qym {

class TWin32Clipboard final : public IClipboard {
 public:
  explicit TWin32Clipboard(HWND owner) : owner_(owner) {}

  bool Open() override;
  void Close() override;
  bool Empty() override;
  bool IsHeldOpen() override { return GetOpenClipboardWindow() != nullptr; }
  // Rendering the program's own formats is no change of the content.
  uint32_t SequenceNumber() override { return GetClipboardSequenceNumber() - renderSteps_; }
  std::vector<uint32_t> Formats() override;
  bool Read(uint32_t format, TClipboardFormatData& data) override;
  bool Write(const TClipboardFormatData& data) override;
  bool WriteOnRequest(const TClipboardFormatData& data) override;
  uint32_t RequestCount() override { return requests_; }
  uint32_t RegisterFormat(std::u16string_view name) override;

  // The owner window's clipboard messages: WM_RENDERFORMAT,
  // WM_RENDERALLFORMATS, WM_DESTROYCLIPBOARD. False for any other.
  bool HandleMessage(UINT msg, WPARAM wParam);
  // Renders every waiting format while the program still owns the
  // clipboard (before the owner window goes).
  void RenderAll();

 private:
  // One waiting format put on the clipboard; SetClipboardData follows.
  bool Render(uint32_t format);
  HANDLE MakeHandle(const TClipboardFormatData& data);

  HWND owner_;
  bool open_ = false;
  std::map<uint32_t, TClipboardFormatData> waiting_;
  uint32_t requests_ = 0;
  uint32_t renderSteps_ = 0;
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
