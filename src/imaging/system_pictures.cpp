/*
 * Decodes JPEG pictures through libjpeg, and icons by hand, into the bitmap the reader classes
 * build on. For both formats CanLoadStream peeks at the first bytes and puts the position back,
 * ReadImageProperties fills imageProperties_ without decoding pixels, and LoadFromStream takes the
 * rest of the stream into memory before it decodes. The JPEG calls run in the order JpegStart,
 * JpegLine per row, JpegDestroy on one JpegContext; the first two turn the library's error jump
 * into a false result. Both icon paths share IconEntries, which answers a bad directory with an
 * empty list.
 */
#include "imaging/system_pictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/png_reader.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

// --- JPEG --------------------------------------------------------------------------------

// What libjpeg touches lives in one plain record: the functions that call
// into the library hold no objects with destructors across its longjmp.
struct JpegContext {
  jpeg_decompress_struct info;
  struct ErrorManager {
    // Has to stay the first member: libjpeg hands back a pointer to pub, and JpegErrorExit casts
    // it to the whole ErrorManager to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  } error;
  char message[JMSG_LENGTH_MAX] = {};
};

// The library does not expect error_exit to return. The handler steps back from info->err to the
// enclosing JpegContext by the offset of error, has the text formatted into message and jumps to
// the setjmp made last.
extern "C" void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegContext::ErrorManager*>(info->err);
  auto* context = reinterpret_cast<JpegContext*>(reinterpret_cast<char*>(error) - offsetof(JpegContext, error));
  (*info->err->format_message)(info, context->message);
  std::longjmp(error->jump, 1);
}

extern "C" void JpegQuiet(j_common_ptr) {}

// Needs info.err filled in beforehand, because jpeg_create_decompress already reports through it.
// The library reads from data without copying it, so the buffer has to outlive the decompression.
// False when the library raised an error at any step.
bool JpegStart(JpegContext* c, const uint8_t* data, size_t size) {
  // Each wrapper calls setjmp anew, since a jump buffer is valid only while the function that
  // filled it is still running.
  if (setjmp(c->error.jump)) return false;
  jpeg_create_decompress(&c->info);
  jpeg_mem_src(&c->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&c->info, TRUE);
  if (c->info.num_components == 1) {
    c->info.out_color_space = JCS_GRAYSCALE;
  } else if (c->info.jpeg_color_space == JCS_CMYK || c->info.jpeg_color_space == JCS_YCCK) {
    c->info.out_color_space = JCS_CMYK;
  } else {
    // Three bytes per pixel in the order of a 24-bit bitmap row, so JpegLine can write straight
    // into ScanLine.
    c->info.out_color_space = JCS_EXT_BGR;
  }
  jpeg_start_decompress(&c->info);
  return true;
}

// Reads one scan line; false when the library failed, `got` 0 when the
// data ended.
bool JpegLine(JpegContext* c, uint8_t* row, JDIMENSION* got) {
  if (setjmp(c->error.jump)) return false;
  JSAMPROW rows[1] = {row};
  *got = jpeg_read_scanlines(&c->info, rows, 1);
  return true;
}

// Also runs after a failed JpegStart: the context starts out zeroed, and the library skips its
// cleanup when the memory manager is null.
void JpegDestroy(JpegContext* c) {
  if (setjmp(c->error.jump)) return;
  jpeg_destroy_decompress(&c->info);
}

// --- icons -------------------------------------------------------------------------------

struct IconEntry {
  uint32_t width, height, bits, size, offset;
};

// The directory is 6 bytes (zero, type 1, count) and 16 bytes per image, so two images need 38
// bytes. The list stays empty when the type is wrong, the count is 0 or the directory is cut
// short. Offsets and sizes are passed on as stored; the caller has to check them.
std::vector<IconEntry> IconEntries(const uint8_t* b, size_t size) {
  std::vector<IconEntry> entries;
  if (size < 6 || Little16(b) != 0 || (Little16(b + 2) != 1)) return entries;
  const size_t count = Little16(b + 4);
  if (count == 0 || size < 6 + count * 16) return entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = b + 6 + 16 * i;
    // A side of 256 does not fit the one-byte field and is stored as 0.
    entries.push_back({e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, Little16(e + 6), Little32(e + 8), Little32(e + 12)});
  }
  return entries;
}

}  // namespace

bool TJPEGImage::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  uint8_t b[3];
  const bool result = Remaining(stream) > 3 && stream.Read(b, 3) == 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  stream.SetPosition(position);
  return result;
}

// Walks the segments behind the two-byte start marker until a frame header turns up. False when a
// segment does not begin with 0xFF, its length is below 2, a side is 0 or no frame is found; a
// segment reaching past the end raises EStreamReadError.
bool TJPEGImage::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  if (!CanLoadStream(stream)) return false;
  // The frame header gives the size.
  uint8_t b[4];
  Skip(stream, 2);
  while (Remaining(stream) >= 4) {
    ReadExact(stream, b, 4);
    if (b[0] != 0xFF) return false;
    const uint8_t marker = b[1];
    const uint16_t length = Big16(b + 2);
    if (length < 2) return false;
    // C4, C8 and CC lie inside the range of frame markers but are not frames, so they are skipped
    // like other segments.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      uint8_t frame[6];
      ReadExact(stream, frame, 6);
      TImageProperties& p = imageProperties_;
      p.BitsPerSample = frame[0];
      p.Height = Big16(frame + 1);
      p.Width = Big16(frame + 3);
      p.SamplesPerPixel = frame[5];
      p.BitsPerPixel = static_cast<uint8_t>(frame[0] * frame[5]);
      p.ColorSpace = frame[5] == 1 ? pcsGray : frame[5] == 4 ? pcsCMYK : pcsYCbCr;
      p.Compression = ckJPEG;
      return p.Width > 0 && p.Height > 0;
    }
    // The length counts its own two bytes, which are already read: a length of 16 leaves 14 bytes
    // to skip.
    Skip(stream, length - 2u);
  }
  return false;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TJPEGImage* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  const TImageProperties& p = imageProperties_;
  std::vector<uint8_t> data(static_cast<size_t>(Remaining(stream)));
  ReadExact(stream, data.data(), data.size());
  // A JPEG packs at most some thousand pixels into a byte.
  CheckImageData(static_cast<uint64_t>(p.Width), static_cast<uint64_t>(p.Height),
                 uint64_t(p.Width) * static_cast<uint64_t>(p.Height), static_cast<uint64_t>(p.Width),
                 data.size() * 1024 + 65536);

  auto context = std::make_unique<JpegContext>();
  JpegContext* c = context.get();
  c->info.err = jpeg_std_error(&c->error.pub);
  c->error.pub.error_exit = JpegErrorExit;
  c->error.pub.output_message = JpegQuiet;
  // Declared after data and context, so it is destroyed first and the library is released while
  // both still exist, also when an exception leaves the method.
  struct Destroy {
    JpegContext* c;
    ~Destroy() { JpegDestroy(c); }
  } destroy{c};
  if (!JpegStart(c, data.data(), data.size())) RaiseFormatError(texts::kInvalidImage);
  const int width = static_cast<int>(c->info.output_width), height = static_cast<int>(c->info.output_height);
  const int components = c->info.output_components;
  // The limits above were checked against p, while the rows are sized by the library's numbers, so
  // the two have to agree.
  if (width != p.Width || height != p.Height || (components != 1 && components != 3 && components != 4))
    RaiseFormatError(texts::kInvalidImage);
  TColorManager& cm = *colorManager_;
  if (components == 1) {
    UseGrayBitmap8();
  } else {
    // Blue, green, red straight from the library; CMYK through the colour
    // manager.
    SetPixelFormat(pf24bit);
    cm.SetSourceColorSpace(pcsCMYK);
    cm.SetSourceSampleCount(4);
    cm.SetTargetColorSpace(pcsBGR);
  }
  SetSize(width, height);
  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kTransfering);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  int y = 0;
  for (; y < height; ++y) {
    JDIMENSION got = 0;
    uint8_t* line = components == 4 ? row.data() : ScanLine(y);
    if (!JpegLine(c, line, &got)) break;
    if (got == 0) break;
    if (components == 4) {
      // Adobe's CMYK files store their inks inverted.
      if (c->info.saw_Adobe_marker)
        for (auto& v : row) v = static_cast<uint8_t>(255 - v);
      cm.ConvertScanline(row.data(), ScanLine(y), static_cast<uint32_t>(width), 0xFF);
    }
    RowProgress(y);
  }
  // y counts the rows decoded before a break, so a picture cut short keeps those rows and is
  // reported.
  if (y < height) ReportTruncated(y, height);
}

bool TIcon::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  uint8_t b[6];
  // More than 22 bytes means the 6-byte header, one 16-byte entry and at least one byte of image.
  const bool result = Remaining(stream) > 22 && stream.Read(b, 6) == 6 && Little16(b) == 0 && Little16(b + 2) == 1 &&
                      Little16(b + 4) > 0;
  stream.SetPosition(position);
  return result;
}

bool TIcon::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  // The count has 16 bits, so no directory is longer than this; the images behind it need not be
  // read.
  const uint64_t size = std::min<uint64_t>(Remaining(stream), 6 + 16 * 65535);
  std::vector<uint8_t> head(static_cast<size_t>(size));
  ReadExact(stream, head.data(), head.size());
  const auto entries = IconEntries(head.data(), head.size());
  if (entries.empty()) return false;
  // The larger area wins, then the higher bit count; on a full tie the earlier entry stays.
  const IconEntry* best = &entries[0];
  for (const IconEntry& e : entries)
    if (e.width * e.height > best->width * best->height ||
        (e.width * e.height == best->width * best->height && e.bits > best->bits))
      best = &e;
  TImageProperties& p = imageProperties_;
  p.Width = static_cast<int32_t>(best->width);
  p.Height = static_cast<int32_t>(best->height);
  p.BitsPerPixel = static_cast<uint8_t>(std::min<uint32_t>(best->bits, 255));
  p.ImageCount = static_cast<uint16_t>(entries.size());
  return true;
}

void TIcon::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TIcon* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  std::vector<uint8_t> file(static_cast<size_t>(Remaining(stream)));
  ReadExact(stream, file.data(), file.size());
  const auto entries = IconEntries(file.data(), file.size());
  const IconEntry* best = nullptr;
  // Entries reaching past the file are passed over, so a smaller intact image can win. The sum is
  // taken in 64 bits because two 32-bit fields could wrap around and seem to fit.
  for (const IconEntry& e : entries)
    if (uint64_t{e.offset} + e.size <= file.size() && e.size >= 8 &&
        (best == nullptr || e.width * e.height > best->width * best->height ||
         (e.width * e.height == best->width * best->height && e.bits > best->bits)))
      best = &e;
  if (best == nullptr) RaiseFormatError(texts::kInvalidImage);
  const uint8_t* image = file.data() + best->offset;
  const size_t size = best->size;

  if (std::memcmp(image, "\x89PNG", 4) == 0) {
    // Large icons hold a PNG picture.
    TPNGGraphic png;
    png.SetOnLog(OnLog());
    TReadOnlyMemoryStream pngStream(image, size);
    png.LoadFromStream(pngStream);
    static_cast<Bitmap&>(*this) = static_cast<const Bitmap&>(png);
    return;
  }
  // A device-independent bitmap of twice the height: the colours, then the
  // 1-bit mask (1 transparent).
  if (size < 40) RaiseFormatError(texts::kInvalidImage);
  const uint32_t headerSize = Little32(image);
  const int32_t width = static_cast<int32_t>(Little32(image + 4));
  const int32_t height = static_cast<int32_t>(Little32(image + 8)) / 2;
  const unsigned bits = Little16(image + 14);
  // A height stored as negative stays negative after halving and is rejected here along with 0.
  // The limit of 4096 also bounds the size sums below.
  if (headerSize < 40 || headerSize > size || width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    RaiseFormatError(texts::kInvalidImage);
  const uint32_t used = Little32(image + 32);
  // A count of 0 or one too large for the depth means the full table: 4 bits with 0 used gives 16
  // colours.
  const size_t colors = bits <= 8 ? (used && used < (1u << bits) ? used : (1u << bits)) : 0;
  // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, which gives 13 words or 52
  // bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t tableAt = headerSize, pixelsAt = tableAt + colors * 4, maskAt = pixelsAt + stride * height;
  if (pixelsAt + stride * height > size) RaiseStreamRead();
  // Missing colours raise an error, but a missing or short mask only means that it is not applied.
  const bool haveMask = maskAt + maskStride * height <= size;

  SetPixelFormat(pf32bit);
  SetSize(width, height);
  Progress(psStarting, 0, false, texts::kTransfering);
  for (int y = 0; y < height; ++y) {
    // Rows are stored from the bottom up.
    const uint8_t* row = image + pixelsAt + stride * static_cast<size_t>(height - 1 - y);
    const uint8_t* mask = image + maskAt + maskStride * static_cast<size_t>(height - 1 - y);
    uint8_t* line = ScanLine(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* px = line + 4 * x;
      if (bits >= 24) {
        const uint8_t* s = row + x * (bits / 8);
        px[0] = s[0];
        px[1] = s[1];
        px[2] = s[2];
        px[3] = bits == 32 ? s[3] : 255;
      } else {
        // Pixels are packed from the high bit down: with 4 bits, x = 2 takes the high half of byte
        // 1 and x = 3 the low half. An index beyond the table leaves the colour bytes unwritten.
        const unsigned index = (row[(x * bits) / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
        if (index < colors) std::memcpy(px, image + tableAt + 4 * index, 3);
        px[3] = 255;
      }
      // 32-bit pixels bring their own alpha, so the mask counts only for the other depths. For x =
      // 10 it is bit 5 of byte 1.
      if (haveMask && bits != 32 && ((mask[x / 8] >> (7 - x % 8)) & 1)) px[0] = px[1] = px[2] = px[3] = 0;
    }
    RowProgress(y);
  }
}

}  // namespace qym::imaging
