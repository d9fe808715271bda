// The clipboard as the phrase output uses it: opened for the main window,
// formats read and written as data, the sequence number that tells whether
// its content changed. The Win32 side copies objects (bitmaps, palettes,
// metafiles) as their content, so that a saved format never refers to a
// handle that its owner may free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qym {

// `EQymClbError`: a clipboard failure.
class EQymClbError : public Error {
 public:
  using Error::Error;
};

// Standard clipboard formats.
enum TStandardClipboardFormat : uint32_t {
  cfText = 1,
  cfBitmap = 2,
  cfMetafilePict = 3,
  cfOemText = 7,
  cfDib = 8,
  cfPalette = 9,
  cfUnicodeText = 13,
  cfEnhMetafile = 14,
  cfLocale = 16,
  cfDibV5 = 17,
  cfOwnerDisplay = 0x80,
  cfPrivateFirst = 0x200,
  cfGdiObjLast = 0x3FF,
};

// What the data of a format is, and so how it is copied.
enum class TClipboardKind : uint8_t {
  Memory,        // a global memory block: its bytes
  Bitmap,        // a bitmap object: copied as a device-independent bitmap
  Palette,       // a palette object: its entries
  EnhMetafile,   // an enhanced metafile: its records
  MetafilePict,  // an old metafile with its picture header
  Unsupported,   // a handle of unknown meaning (owner display, private and GDI-object ranges)
};

TClipboardKind ClipboardFormatKind(uint32_t format);

// One format's content.
struct TClipboardFormatData {
  uint32_t Format = 0;
  TClipboardKind Kind = TClipboardKind::Memory;
  std::string Bytes;
};

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Opens the clipboard for the program's main window; false when another
  // window has it open.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Empties the open clipboard and makes the program its owner.
  virtual bool Empty() = 0;
  // Another window holds the clipboard open.
  virtual bool IsHeldOpen() = 0;
  // Changes with every change of the clipboard's content.
  virtual uint32_t SequenceNumber() = 0;
  // The formats on the open clipboard, in the clipboard's order.
  virtual std::vector<uint32_t> Formats() = 0;
  // Reads one format of the open clipboard by its kind; false when it is
  // missing or cannot be copied.
  virtual bool Read(uint32_t format, TClipboardFormatData& data) = 0;
  // Puts one format on the open clipboard; raises `EQymClbError` when no
  // memory can be had for it, false when the clipboard refused it.
  virtual bool Write(const TClipboardFormatData& data) = 0;
  // Puts one format on the open clipboard whose data the program hands over
  // when another program asks for it (delayed rendering): the asking tells
  // that a paste took the content. False when the clipboard refused it.
  virtual bool WriteOnRequest(const TClipboardFormatData& data) = 0;
  // Grows by one whenever a program asked for such data.
  virtual uint32_t RequestCount() = 0;
  // A registered format's number; 0 when it cannot be registered.
  virtual uint32_t RegisterFormat(std::u16string_view name) = 0;
};

// The bytes of CF_UNICODETEXT for a text (little-endian units and the
// terminating zero), and the text of such bytes up to their first zero.
std::string UnicodeTextBytes(std::u16string_view text);
std::u16string UnicodeTextOfBytes(std::string_view bytes);

// The formats of a backup, in order: formats that the system makes from
// others of their group on demand (the second and later of the text formats,
// of the bitmap formats and of the metafile formats) and formats whose data
// cannot be copied are left out.
std::vector<uint32_t> SelectBackupFormats(const std::vector<uint32_t>& formats);

}  // namespace qym
