/*
 * Moves clipboard contents between Windows handles and plain byte strings. Read picks a converter
 * by the kind of the format and copies the content out; Write builds a new object from the bytes
 * and gives it to the system, which owns it once SetClipboardData has accepted it. A format put on
 * request is announced with a null handle, kept in `waiting_`, and made into an object when the
 * owner window gets a render message. Open must succeed before contents are listed, read, emptied
 * or written, and Close ends that stretch.
 */
#include "app/win32/win32_clipboard.h"

#include <cstring>
#include <vector>

#include "base/streams.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_picture.h"
#include "services/translator.h"

namespace qym {

namespace {

[[noreturn]] void RaiseNoMemory() {
  // Language text 907: the clipboard memory could not be had.
  std::u16string text = Translator().GetString(907);
  if (text.empty()) text = u"Not enough memory for the clipboard";
  throw EQymClbError(WideStringToUTF8(text));
}

// The caller owns the returned block until the clipboard accepts it. It must be movable, because
// SetClipboardData wants memory of that sort. Empty input still gets one zeroed byte, since a
// movable block of size 0 has no memory to lock.
HGLOBAL GlobalFromBytes(const void* bytes, size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size ? size : 1);
  if (!memory) RaiseNoMemory();
  if (size) {
    void* p = GlobalLock(memory);
    if (!p) {
      GlobalFree(memory);
      RaiseNoMemory();
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(memory);
  }
  return memory;
}

// The size is that of the global block, which the system may have rounded up, so the bytes can run
// on past what the other program stored. The handle stays the clipboard's and is only locked for
// the copy.
bool GlobalBytes(HANDLE handle, std::string& bytes) {
  const SIZE_T size = GlobalSize(handle);
  const void* p = GlobalLock(handle);
  if (!p) return size == 0;
  bytes.assign(static_cast<const char*>(p), size);
  GlobalUnlock(handle);
  return true;
}

// A bitmap as a packed device-independent bitmap of 32 bits per pixel.
bool BitmapBytes(HBITMAP bitmap, std::string& bytes) {
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = info.bmWidth;
  header.biHeight = info.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding and no colour table, so the pixels start right after the
  // header. A bitmap of 10 by 5 gives 10 * 4 * 5 = 200 bytes of rows, 240 with the 40-byte header.
  const size_t rows = size_t(info.bmWidth) * 4 * size_t(info.bmHeight);
  bytes.assign(sizeof header + rows, '\0');
  std::memcpy(bytes.data(), &header, sizeof header);
  HDC screen = GetDC(nullptr);
  // The header at the front of the same buffer tells GetDIBits the layout wanted, so it has to be
  // copied in first. The result is the number of rows copied; fewer than the height counts as
  // failure.
  const int got = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), bytes.data() + sizeof header,
                            reinterpret_cast<BITMAPINFO*>(bytes.data()), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return got == info.bmHeight;
}

HBITMAP BitmapFromBytes(const std::string& bytes) {
  if (bytes.size() < sizeof(BITMAPINFOHEADER)) return nullptr;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes.data());
  HDC screen = GetDC(nullptr);
  // The pixels are taken from directly behind the header, the layout BitmapBytes writes. The new
  // bitmap is compatible with the screen, so its colour depth can differ from that of the bytes.
  HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bytes.data() + sizeof(BITMAPINFOHEADER), info,
                                  DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

bool PaletteBytes(HPALETTE palette, std::string& bytes) {
  // Without a buffer the call only returns the number of entries.
  const UINT count = GetPaletteEntries(palette, 0, 0, nullptr);
  if (count == 0) return false;
  bytes.assign(count * sizeof(PALETTEENTRY), '\0');
  return GetPaletteEntries(palette, 0, count, reinterpret_cast<PALETTEENTRY*>(bytes.data())) == count;
}

HPALETTE PaletteFromBytes(const std::string& bytes) {
  const size_t count = bytes.size() / sizeof(PALETTEENTRY);
  // The entry count of a logical palette is a 16-bit field, so 65535 is the most it can name.
  // Bytes left over after the last whole entry are dropped: 10 bytes make 2 entries of 4.
  if (count == 0 || count > 0xFFFF) return nullptr;
  std::vector<char> memory(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(memory.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = WORD(count);
  std::memcpy(logical->palPalEntry, bytes.data(), count * sizeof(PALETTEENTRY));
  return CreatePalette(logical);
}

// An old metafile with its picture header: the header's mapping mode and
// extents, then the metafile's records.
struct TPictHeader {
  LONG mm, xExt, yExt;
};

bool MetafilePictBytes(HANDLE handle, std::string& bytes) {
  // The clipboard handle is a memory block that holds another handle, the metafile itself. Copying
  // the block alone would save a handle value and none of the drawing, so the records are fetched
  // separately.
  const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(handle));
  if (!pict) return false;
  const TPictHeader header{pict->mm, pict->xExt, pict->yExt};
  HMETAFILE metafile = pict->hMF;
  GlobalUnlock(handle);
  const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
  if (size == 0) return false;
  bytes.assign(sizeof header + size, '\0');
  std::memcpy(bytes.data(), &header, sizeof header);
  return GetMetaFileBitsEx(metafile, size, bytes.data() + sizeof header) == size;
}

HGLOBAL MetafilePictFromBytes(const std::string& bytes) {
  // A header without any records behind it is refused too.
  if (bytes.size() <= sizeof(TPictHeader)) return nullptr;
  TPictHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  HMETAFILE metafile = SetMetaFileBitsEx(UINT(bytes.size() - sizeof header),
                                         reinterpret_cast<const BYTE*>(bytes.data() + sizeof header));
  if (!metafile) return nullptr;
  const METAFILEPICT pict{header.mm, header.xExt, header.yExt, metafile};
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, sizeof pict);
  if (!memory) {
    // Nothing else holds the metafile yet, so it would leak if the exception left without this.
    DeleteMetaFile(metafile);
    RaiseNoMemory();
  }
  std::memcpy(GlobalLock(memory), &pict, sizeof pict);
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

HENHMETAFILE MetafileFromBytes(const std::string& bytes) {
  return SetEnhMetaFileBits(UINT(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
}

std::string MetafileBytes(HENHMETAFILE metafile) {
  if (!metafile) return {};
  // The first call asks for the size, the second fills the buffer. A short copy gives an empty
  // string, never a partial metafile.
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  std::string bytes(size, '\0');
  if (size && GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(bytes.data())) != size) bytes.clear();
  return bytes;
}

bool PictureToMetafileBytes(const std::string& bytes, const std::u16string& extension, std::string& metafile) {
  // Every picture format reaches the clipboard through the picture class.
  metafile = PictureToEnhMetafile(bytes, ToW(extension));
  return !metafile.empty();
}

bool TWin32Clipboard::Open() {
  // Naming the owner window matters: after Empty it becomes the clipboard's owner and receives the
  // render messages. `open_` lets Close act only after an Open that worked.
  if (!OpenClipboard(owner_)) return false;
  open_ = true;
  return true;
}

void TWin32Clipboard::Close() {
  if (open_) CloseClipboard();
  open_ = false;
}

// Emptying sends WM_DESTROYCLIPBOARD to the previous owner. If that is this program's window,
// HandleMessage clears `waiting_`, so Empty has to come before WriteOnRequest.
bool TWin32Clipboard::Empty() { return EmptyClipboard() != FALSE; }

std::vector<uint32_t> TWin32Clipboard::Formats() {
  std::vector<uint32_t> formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
  return formats;
}

bool TWin32Clipboard::Read(uint32_t format, TClipboardFormatData& data) {
  data.Format = format;
  data.Kind = ClipboardFormatKind(format);
  data.Bytes.clear();
  if (data.Kind == TClipboardKind::Unsupported) return false;
  // For a format put on request this call makes the system ask its owner to render it first. The
  // handle remains the clipboard's, so the converters copy from it and do not free it.
  HANDLE handle = GetClipboardData(format);
  if (!handle) return false;
  switch (data.Kind) {
    case TClipboardKind::Bitmap:
      return BitmapBytes(static_cast<HBITMAP>(handle), data.Bytes);
    case TClipboardKind::Palette:
      return PaletteBytes(static_cast<HPALETTE>(handle), data.Bytes);
    case TClipboardKind::EnhMetafile:
      data.Bytes = MetafileBytes(static_cast<HENHMETAFILE>(handle));
      return !data.Bytes.empty();
    case TClipboardKind::MetafilePict:
      return MetafilePictBytes(handle, data.Bytes);
    default:
      return GlobalBytes(handle, data.Bytes);
  }
}

HANDLE TWin32Clipboard::MakeHandle(const TClipboardFormatData& data) {
  HANDLE handle = nullptr;
  switch (data.Kind) {
    case TClipboardKind::Bitmap:
      handle = BitmapFromBytes(data.Bytes);
      break;
    case TClipboardKind::Palette:
      handle = PaletteFromBytes(data.Bytes);
      break;
    case TClipboardKind::EnhMetafile:
      handle = MetafileFromBytes(data.Bytes);
      break;
    case TClipboardKind::MetafilePict:
      handle = MetafilePictFromBytes(data.Bytes);
      break;
    case TClipboardKind::Memory:
      handle = GlobalFromBytes(data.Bytes.data(), data.Bytes.size());
      break;
    default:
      return nullptr;
  }
  return handle;
}

// A handle the clipboard refused is still the program's.
static void FreeRefusedHandle(TClipboardKind kind, HANDLE handle) {
  switch (kind) {
    case TClipboardKind::Bitmap:
    case TClipboardKind::Palette:
      DeleteObject(handle);
      break;
    case TClipboardKind::EnhMetafile:
      DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle));
      break;
    case TClipboardKind::MetafilePict:
      // Freeing the outer block does not free the metafile it names, so that one is deleted first,
      // while the block can still be read.
      if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(handle))) {
        DeleteMetaFile(pict->hMF);
        GlobalUnlock(handle);
      }
      GlobalFree(handle);
      break;
    default:
      GlobalFree(handle);
      break;
  }
}

bool TWin32Clipboard::Write(const TClipboardFormatData& data) {
  HANDLE handle = MakeHandle(data);
  if (!handle) return false;
  // After success the handle belongs to the system and must not be freed or changed here.
  if (SetClipboardData(data.Format, handle)) return true;
  FreeRefusedHandle(data.Kind, handle);
  return false;
}

bool TWin32Clipboard::WriteOnRequest(const TClipboardFormatData& data) {
  if (data.Kind == TClipboardKind::Unsupported) return false;
  // With a null handle the call returns null even when it works, so only the last error tells
  // failure from success. It is cleared first so that an older error is not mistaken for a new
  // one.
  SetLastError(ERROR_SUCCESS);
  if (!SetClipboardData(data.Format, nullptr) && GetLastError() != ERROR_SUCCESS) return false;
  waiting_[data.Format] = data;
  return true;
}

bool TWin32Clipboard::Render(uint32_t format) {
  auto it = waiting_.find(format);
  if (it == waiting_.end()) return false;
  // Rendering can raise the system's sequence number. The rise is added to `renderSteps_`, which
  // SequenceNumber subtracts: if the number goes from 40 to 41 here, 1 is added and callers still
  // see the same value as before.
  const DWORD before = GetClipboardSequenceNumber();
  bool rendered = false;
  try {
    if (HANDLE handle = MakeHandle(it->second)) {
      rendered = SetClipboardData(format, handle) != nullptr;
      if (!rendered) FreeRefusedHandle(it->second.Kind, handle);
    }
  } catch (const EQymClbError&) {
    // No memory for it: the asking program gets nothing.
  }
  renderSteps_ += GetClipboardSequenceNumber() - before;
  // The entry goes even when rendering failed; the loop in RenderAll relies on this to end.
  waiting_.erase(it);
  return rendered;
}

bool TWin32Clipboard::HandleMessage(UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_RENDERFORMAT:
      ++requests_;
      // The program asking for the data holds the clipboard open during this message, so it must
      // not be opened here.
      Render(static_cast<uint32_t>(wParam));
      return true;
    case WM_RENDERALLFORMATS:
      RenderAll();
      return true;
    case WM_DESTROYCLIPBOARD:
      waiting_.clear();
      return true;
    default:
      return false;
  }
}

void TWin32Clipboard::RenderAll() {
  // Ownership is tested before opening and again afterwards, because another program can take the
  // clipboard in between.
  if (waiting_.empty() || GetClipboardOwner() != owner_) return;
  if (!OpenClipboard(owner_)) return;
  // Only while the program still owns what it put there.
  if (GetClipboardOwner() == owner_) {
    while (!waiting_.empty()) Render(waiting_.begin()->first);
  }
  CloseClipboard();
}

uint32_t TWin32Clipboard::RegisterFormat(std::u16string_view name) {
  // The view need not end in a null character, which the system call requires, hence the copy.
  const std::wstring wide(name.begin(), name.end());
  return RegisterClipboardFormatW(wide.c_str());
}

}  // namespace qym
