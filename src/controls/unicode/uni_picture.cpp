/*
 * Loads pictures from bytes or files and draws them through GDI, choosing the loader by file
 * extension. Bitmaps, icons and metafiles have loaders of their own; other registered formats go
 * through an imaging reader, whose result becomes a device-independent bitmap. Loaders reject bad
 * input with an exception and change their members after the checks have passed, and TUniPicture
 * takes over a new graphic once it has loaded, so a failed load keeps the old picture. The
 * original bytes stay with the graphic. The two functions at the end turn a picture into an
 * enhanced metafile or a bitmap and report failed loads by an empty result.
 */
#include "controls/unicode/uni_picture.h"

#include <cstring>

#include "base/streams.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "controls/unicode/uni_forms.h"
#include "imaging/imaging_errors.h"
#include "imaging/win32/dib_bitmap.h"
#include "services/logger.h"

namespace qym {
namespace {

using imaging::EInvalidGraphic;

// Reads a value at any offset: memcpy needs no alignment, and a read past the end throws. Four
// bytes at offset 6 need at least 10 bytes of input.
template <class T>
T ReadAt(const std::string& bytes, size_t at) {
  T value;
  if (at + sizeof value > bytes.size()) throw EInvalidGraphic("Stream read error");
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Records drawing into a new enhanced metafile of the picture's size.
std::string RecordMetafile(const TGraphic& graphic) {
  // Without a file name the metafile is kept in memory, and without a rectangle GDI works out the
  // bounds from what is drawn.
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  if (!dc) return {};
  const RECT r{0, 0, graphic.Width(), graphic.Height()};
  graphic.Draw(dc, r);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  std::string bytes;
  // The first call asks for the size alone. A size of zero leaves the result empty, and the
  // metafile is deleted either way.
  if (const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr)) {
    bytes.resize(size);
    GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(bytes.data()));
  }
  DeleteEnhMetaFile(metafile);
  return bytes;
}

// Takes off one leading dot, so ".png" and "png" both give "png".
std::wstring BareExtension(std::wstring extension) {
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  return extension;
}

}  // namespace

// Replays the picture through the virtual Draw. TMetafileGraphic overrides this because it already
// has a metafile to hand out.
std::string TGraphic::EnhMetafileBytes() const { return RecordMetafile(*this); }

void TDibGraphic::Draw(HDC dc, const RECT& rect) const {
  if (info_.empty()) return;
  SetStretchBltMode(dc, HALFTONE);
  // The source is the whole picture. Its height is passed as a positive number, while the header
  // behind Info() keeps the sign that tells a top-down bitmap from a bottom-up one.
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0, width_, height_,
                bits_.data(), Info(), DIB_RGB_COLORS, SRCCOPY);
}

void TBitmapGraphic::LoadFromBytes(const std::string& bytes) {
  if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
    throw EInvalidGraphic("Bitmap image is not valid");
  const auto file = ReadAt<BITMAPFILEHEADER>(bytes, 0);
  const auto header = ReadAt<BITMAPINFOHEADER>(bytes, sizeof file);
  // A negative height is allowed, as it marks rows stored from the top down; a negative width is
  // not. The pixel data must start behind the file header and inside the file.
  if (file.bfOffBits <= sizeof file || file.bfOffBits >= bytes.size() || header.biWidth <= 0 || header.biHeight == 0)
    throw EInvalidGraphic("Bitmap image is not valid");
  // The same budget as every other picture.
  const uint64_t pixels = uint64_t(header.biWidth) * uint64_t(header.biHeight < 0 ? -int64_t(header.biHeight)
                                                                                  : int64_t(header.biHeight));
  // The product is formed in 64 bits, since 70000 x 70000 is 4,900,000,000 and would not fit in
  // 32. The message counts a megapixel as 1,048,576 pixels, hence the shift by 20.
  if (pixels > imaging::kMaxImagePixels)
    throw EInvalidGraphic("Cannot load image. The BMP image of " + std::to_string(header.biWidth) + " x " +
                          std::to_string(std::abs(int64_t(header.biHeight))) + " pixels is larger than the " +
                          std::to_string(imaging::kMaxImagePixels >> 20) + " megapixels a picture may have.");
  // Everything between the file header and the pixels is kept, so colour tables and masks come
  // along. An offset of 54 gives the 40-byte header alone; 1078 gives that header and 1024 bytes
  // of colour table.
  info_.assign(bytes.begin() + sizeof file, bytes.begin() + file.bfOffBits);
  bits_.assign(bytes.begin() + file.bfOffBits, bytes.end());
  width_ = header.biWidth;
  height_ = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  bytes_ = bytes;
}

void TGraphic::LoadFromFile(const std::wstring& fileName) {
  TUniMemoryStream file;
  file.LoadFromFile(FromW(fileName));
  LoadFromBytes(std::string(file.View()));
}

std::unique_ptr<imaging::TReaderGraphic> TReaderPicture::NewReader() const {
  if (!class_->Create) throw EInvalidGraphic(std::string("No reader for ") + class_->Name);
  std::unique_ptr<imaging::TReaderGraphic> reader = class_->Create();
  reader->SetOnLog([](const std::string& message) { Logger().Log(UTF8ToWideString(message), true, lcData); });
  return reader;
}

// The bytes are used twice: the reader loads from the stream over them, and LoadThrough receives
// its own copy to keep.
void TReaderPicture::LoadFromBytes(const std::string& bytes) {
  LoadThrough(
      [&bytes](imaging::TReaderGraphic& reader) {
        TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
        reader.LoadFromStream(stream);
      },
      bytes);
}

void TReaderPicture::LoadFromFile(const std::wstring& fileName) {
  TUniMemoryStream file;
  file.LoadFromFile(FromW(fileName));
  // The reader opens the file by its name, while the bytes that are kept come from the separate
  // read above.
  LoadThrough([&fileName](imaging::TReaderGraphic& reader) { reader.LoadFromFile(FromW(fileName)); },
              std::string(file.View()));
}

template <class Load>
void TReaderPicture::LoadThrough(Load load, std::string bytes) {
  // Reading and conversion work on locals, and the members are replaced at the end, so an
  // exception on the way leaves the previous picture in place.
  std::unique_ptr<imaging::TReaderGraphic> reader = NewReader();
  try {
    load(*reader);
  } catch (const EInvalidGraphic&) {
    // Already the type callers expect, so it passes on unchanged instead of being wrapped by the
    // next handler.
    throw;
  } catch (const Error& e) {
    // A picture the reader cannot read (cut short, damaged data) is an
    // invalid picture to the picture's users, whatever step found it.
    throw EInvalidGraphic(e.what());
  }
  imaging::DeviceIndependentBitmap dib = imaging::MakeDeviceIndependentBitmap(*reader);
  // Points into dib.info, so the size must be taken before that buffer is moved away below.
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.info.data());
  width_ = header->biWidth;
  height_ = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  info_ = std::move(dib.info);
  bits_ = std::move(dib.bits);
  bytes_ = std::move(bytes);
}

// Each graphic destroys its icon in its destructor, so a copy needs a handle of its own; a shared
// one would be destroyed twice.
TIconGraphic::TIconGraphic(const TIconGraphic& other) : TGraphic(other) {
  icon_ = other.icon_ ? CopyIcon(other.icon_) : nullptr;
}

TIconGraphic::~TIconGraphic() {
  if (icon_) DestroyIcon(icon_);
}

void TIconGraphic::LoadFromBytes(const std::string& bytes) {
  // An icon file starts with a zero word, the type 1 and the number of images. Cursor files, which
  // have type 2, are refused, and so is a count of zero.
  if (ReadAt<uint16_t>(bytes, 0) != 0 || ReadAt<uint16_t>(bytes, 2) != 1 || ReadAt<uint16_t>(bytes, 4) == 0)
    throw EInvalidGraphic("Icon image is not valid");
  // The largest image of the file.
  const int count = ReadAt<uint16_t>(bytes, 4);
  // Images are compared by width, and a stored 0 means 256: widths 16, 48 and 0 select the third.
  // Among equals the first wins. With at least one image and no width below 1, best always ends up
  // as a real index.
  int best = -1, bestSize = 0;
  for (int i = 0; i < count; ++i) {
    const size_t entry = 6 + size_t(i) * 16;
    const int w = ReadAt<uint8_t>(bytes, entry) ? ReadAt<uint8_t>(bytes, entry) : 256;
    if (w > bestSize) {
      bestSize = w;
      best = i;
    }
  }
  const size_t entry = 6 + size_t(best) * 16;
  const int w = ReadAt<uint8_t>(bytes, entry) ? ReadAt<uint8_t>(bytes, entry) : 256;
  const int h = ReadAt<uint8_t>(bytes, entry + 1) ? ReadAt<uint8_t>(bytes, entry + 1) : 256;
  const uint32_t size = ReadAt<uint32_t>(bytes, entry + 8), offset = ReadAt<uint32_t>(bytes, entry + 12);
  if (size_t(offset) + size > bytes.size()) throw EInvalidGraphic("Icon image is not valid");
  HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data() + offset)), size, TRUE,
                                        0x00030000, w, h, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic("Icon image is not valid");
  // The old icon goes once the new one exists, so a failed load keeps it.
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
  width_ = w;
  height_ = h;
  bytes_ = bytes;
}

void TIconGraphic::Draw(HDC dc, const RECT& rect) const {
  if (icon_) DrawIconEx(dc, rect.left, rect.top, icon_, rect.right - rect.left, rect.bottom - rect.top, 0, nullptr, DI_NORMAL);
}

TMetafileGraphic::TMetafileGraphic(const TMetafileGraphic& other) : TGraphic(other) {
  metafile_ = other.metafile_ ? CopyEnhMetaFileW(other.metafile_, nullptr) : nullptr;
}

TMetafileGraphic::~TMetafileGraphic() {
  if (metafile_) DeleteEnhMetaFile(metafile_);
}

// Accepts an enhanced metafile, a placeable one or a plain Windows metafile. The last two are
// converted, so metafile_ is an enhanced metafile in each case.
void TMetafileGraphic::LoadFromBytes(const std::string& bytes) {
  HENHMETAFILE metafile = nullptr;
  int width = 0, height = 0;
  if (bytes.size() >= sizeof(ENHMETAHEADER) && ReadAt<DWORD>(bytes, 0) == EMR_HEADER &&
      ReadAt<DWORD>(bytes, offsetof(ENHMETAHEADER, dSignature)) == ENHMETA_SIGNATURE) {
    metafile = SetEnhMetaFileBits(UINT(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    const auto header = ReadAt<ENHMETAHEADER>(bytes, 0);
    // The bounds include their last pixel: left 0 and right 99 make a width of 100.
    width = header.rclBounds.right - header.rclBounds.left + 1;
    height = header.rclBounds.bottom - header.rclBounds.top + 1;
  } else {
    // A placeable metafile starts with 22 bytes of its own: the picture's
    // box and its units per inch.
    size_t skip = 0;
    if (bytes.size() > 22 && ReadAt<uint32_t>(bytes, 0) == 0x9AC6CDD7u) {
      skip = 22;
      // At least 1, so that the division by the units per inch cannot be by zero. The box is
      // scaled to 96 pixels per inch: 2880 units at 1440 per inch become 192 pixels.
      const int inch = std::max<int>(ReadAt<uint16_t>(bytes, 14), 1);
      width = MulDiv(ReadAt<int16_t>(bytes, 10) - ReadAt<int16_t>(bytes, 6), 96, inch);
      height = MulDiv(ReadAt<int16_t>(bytes, 12) - ReadAt<int16_t>(bytes, 8), 96, inch);
    }
    if (bytes.size() > skip)
      metafile = SetWinMetaFileBits(UINT(bytes.size() - skip), reinterpret_cast<const BYTE*>(bytes.data() + skip),
                                    nullptr, nullptr);
    // A plain metafile has no box, and a placeable one may have an empty or reversed one; the size
    // then comes from the bounds of the converted metafile.
    if (metafile && (width <= 0 || height <= 0)) {
      ENHMETAHEADER header{};
      GetEnhMetaFileHeader(metafile, sizeof header, &header);
      width = header.rclBounds.right - header.rclBounds.left + 1;
      height = header.rclBounds.bottom - header.rclBounds.top + 1;
    }
  }
  if (!metafile) throw EInvalidGraphic("Metafile is not valid");
  if (metafile_) DeleteEnhMetaFile(metafile_);
  metafile_ = metafile;
  width_ = width;
  height_ = height;
  bytes_ = bytes;
}

void TMetafileGraphic::Draw(HDC dc, const RECT& rect) const {
  if (metafile_) PlayEnhMetaFile(dc, metafile_, &rect);
}

std::string TMetafileGraphic::EnhMetafileBytes() const {
  if (!metafile_) return {};
  const UINT size = GetEnhMetaFileBits(metafile_, 0, nullptr);
  std::string out(size, '\0');
  GetEnhMetaFileBits(metafile_, size, reinterpret_cast<BYTE*>(out.data()));
  return out;
}

// ----------------------------------------------------------------- formats

TPictureFormatList::TPictureFormatList() {
  readers_ = std::make_unique<imaging::TFileFormatList>(this);
  imaging::RegisterStandardFormats(*readers_);
}

// Registering an extension again replaces its entry in place, so the latest class wins. The
// extension has to come without a dot, because ClassOf strips the dot before it compares.
void TPictureFormatList::RegisterFileFormat(const std::u16string& extension, const std::u16string& description,
                                            const imaging::TGraphicClass* graphicClass) {
  const std::wstring ext = ToW(extension);
  for (TEntry& entry : entries_)
    if (WideSameText(FromW(entry.Extension), extension)) {
      entry = {ext, ToW(description), graphicClass};
      return;
    }
  entries_.push_back({ext, ToW(description), graphicClass});
}

void TPictureFormatList::UnregisterGraphicClass(const imaging::TGraphicClass* graphicClass) {
  std::erase_if(entries_, [&](const TEntry& e) { return e.GraphicClass == graphicClass; });
}

const imaging::TGraphicClass* TPictureFormatList::ClassOf(const std::wstring& extension) const {
  const std::u16string bare = FromW(BareExtension(extension));
  for (const TEntry& entry : entries_)
    if (WideSameText(FromW(entry.Extension), bare)) return entry.GraphicClass;
  return nullptr;
}

std::unique_ptr<TGraphic> TPictureFormatList::CreateGraphic(const std::wstring& extension) const {
  // The class objects are told apart by their addresses. The three with loaders of their own are
  // tested first; any other needs a Create function to be usable.
  const imaging::TGraphicClass* graphicClass = ClassOf(extension);
  if (graphicClass == &imaging::TBitmapClass) return std::make_unique<TBitmapGraphic>();
  if (graphicClass == &imaging::TIconClass) return std::make_unique<TIconGraphic>();
  if (graphicClass == &imaging::TMetafileClass) return std::make_unique<TMetafileGraphic>();
  if (graphicClass && graphicClass->Create) return std::make_unique<TReaderPicture>(*graphicClass);
  throw EInvalidGraphic("Unknown picture file extension (." + WideStringToUTF8(FromW(BareExtension(extension))) + ")");
}

const TPictureFormatList& TUniPicture::Formats() {
  static const TPictureFormatList formats;
  return formats;
}

void TUniPicture::LoadFromBytes(const std::string& bytes, const std::wstring& extension) {
  std::unique_ptr<TGraphic> graphic = Formats().CreateGraphic(extension);
  graphic->LoadFromBytes(bytes);
  graphic_ = std::move(graphic);
}

void TUniPicture::Assign(const TUniPicture& source) {
  // Cloning gives this picture a graphic of its own, and an empty source empties it.
  if (&source != this) graphic_ = source.graphic_ ? source.graphic_->Clone() : nullptr;
}

void TUniPicture::LoadFromFile(const std::wstring& fileName) {
  // Searching for the dot together with the path separators keeps a dot in a folder name from
  // counting: "photo.old.png" gives ".png", but "a.b\file" stops at the backslash and gives no
  // extension.
  const size_t dot = fileName.find_last_of(L".\\/:");
  const std::wstring extension = dot != std::wstring::npos && fileName[dot] == L'.' ? fileName.substr(dot) : L"";
  std::unique_ptr<TGraphic> graphic = Formats().CreateGraphic(extension);
  graphic->LoadFromFile(fileName);
  graphic_ = std::move(graphic);
}

std::string PictureToEnhMetafile(const std::string& bytes, const std::wstring& extension) {
  try {
    TUniPicture picture;
    picture.LoadFromBytes(bytes, extension);
    return picture.Graphic()->EnhMetafileBytes();
  } catch (const std::exception&) {
    return {};
  }
}

HBITMAP PictureToBitmap(const std::string& bytes, const std::wstring& extension) {
  TUniPicture picture;
  try {
    picture.LoadFromBytes(bytes, extension);
  } catch (const std::exception&) {
    return nullptr;
  }
  const int width = picture.Width(), height = picture.Height();
  if (!picture.Graphic() || width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  // This format has no alpha channel, so transparent parts need the white fill below; a new
  // section would otherwise show them black.
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT rect{0, 0, width, height};
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  picture.Graphic()->Draw(dc, rect);
  // The bitmap must leave the device context before that is deleted. It then belongs to the
  // caller, who has to release it with DeleteObject.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace qym
