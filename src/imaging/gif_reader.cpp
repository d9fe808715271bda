/*
 * Decodes the first image of a GIF stream into the graphic's 8-bit rows. ReadImageProperties walks
 * the header and leaves size, depth and interlacing in imageProperties_. LoadFromStream walks the
 * same blocks from the signature again, this time keeping the colour tables, then measures,
 * gathers and unpacks the LZW data and copies it row by row. It relies on imageProperties_ being
 * filled and the stream standing at the signature once BeginLoad returns.
 */
#include "imaging/gif_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/lzw_decoders.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kExtension = 0x21;

struct ScreenDescriptor {
  uint16_t width, height;
  uint8_t flags, background, aspect;
};

struct ImageDescriptor {
  uint16_t left, top, width, height;
  uint8_t flags;
};


// Takes either letter case and leaves the version digits to the caller; `b` must hold at least
// three bytes.
bool IsGifSignature(const uint8_t* b) {
  return (b[0] == 'G' || b[0] == 'g') && (b[1] == 'I' || b[1] == 'i') && (b[2] == 'F' || b[2] == 'f');
}

ScreenDescriptor ReadScreen(TStream& s) {
  uint8_t b[7];
  ReadExact(s, b, 7);
  return {Little16(b), Little16(b + 2), b[4], b[5], b[6]};
}

ImageDescriptor ReadImageDescriptor(TStream& s) {
  uint8_t b[9];
  ReadExact(s, b, 9);
  return {Little16(b), Little16(b + 2), Little16(b + 4), Little16(b + 6), b[8]};
}

// Each size byte tells how many data bytes follow it, so a 0 inside the data does not end the
// chain; only a size of 0 does.
void SkipSubBlocks(TStream& s) {
  for (uint8_t size = ReadByte(s); size != 0; size = ReadByte(s)) Skip(s, size);
}

// Passes over everything up to the first image separator or the trailer and
// returns the one found.
uint8_t SkipToImage(TStream& s) {
  for (;;) {
    const uint8_t b = ReadByte(s);
    if (b == kImageSeparator || b == kTrailer) return b;
    // Stray bytes between blocks are dropped one at a time. An extension has to be passed over as
    // a whole, since its data may contain the separator or trailer value.
    if (b != kExtension) continue;
    const uint8_t label = ReadByte(s);
    if (label == 0x01) {
      // Plain text: a header block, then its text in sub-blocks.
      Skip(s, ReadByte(s));
      SkipSubBlocks(s);
    } else {
      // Graphic control, comment, application and any other extension: the
      // data is a chain of sub-blocks ending with an empty one.
      SkipSubBlocks(s);
    }
  }
}

}  // namespace

bool TGIFGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  // Streams with 22 bytes or fewer left are turned down without being read.
  if (Remaining(stream) > 22) {
    uint8_t b[3];
    result = stream.Read(b, 3) == 3 && IsGifSignature(b);
  }
  // Put back whatever the answer, so that probing leaves the stream where the caller had it.
  stream.SetPosition(position);
  return result;
}

// Returns false for a short stream, a wrong signature or a version without two digits; "89a" gives
// Version 89, and the last letter is not checked. `imageIndex` only goes to the base class: the
// first image is the one described.
bool TGIFGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  uint8_t signature[6];
  if (Remaining(stream) < 6) return false;
  ReadExact(stream, signature, 6);
  if (!IsGifSignature(signature)) return false;
  if (signature[3] < '0' || signature[3] > '9' || signature[4] < '0' || signature[4] > '9') return false;
  p.Version = static_cast<uint32_t>((signature[3] - '0') * 10 + (signature[4] - '0'));
  p.ColorSpace = pcsIndexed;
  p.SamplesPerPixel = 1;
  p.BitsPerSample = 8;
  p.Compression = ckLZW;
  const ScreenDescriptor screen = ReadScreen(stream);
  if (screen.flags & 0x80) {
    p.BitsPerSample = static_cast<uint8_t>((screen.flags & 7) + 1);
    // Three bytes for each of the 2^BitsPerSample colours: low flag bits of 7 give 8 bits per
    // sample and 768 bytes to pass over.
    Skip(stream, 3ull << p.BitsPerSample);
  }
  // The screen's size stands when the trailer comes before an image. The result is still true
  // then; it is LoadFromStream that raises the error.
  p.Width = screen.width;
  p.Height = screen.height;
  if (SkipToImage(stream) == kImageSeparator) {
    const ImageDescriptor image = ReadImageDescriptor(stream);
    p.Width = image.width != 0 ? image.width : screen.width;
    p.Height = image.height != 0 ? image.height : screen.height;
    p.LocalColorTable = (image.flags & 0x80) != 0;
    if (p.LocalColorTable) p.BitsPerSample = static_cast<uint8_t>((image.flags & 7) + 1);
    p.Interlaced = (image.flags & 0x40) != 0;
  }
  p.BitsPerPixel = static_cast<uint8_t>(p.SamplesPerPixel * p.BitsPerSample);
  return true;
}

void TGIFGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  // The destructor runs on a normal return and on an exception alike, so a stage still open when
  // an error is raised gets its psEnding.
  struct EndGuard {
    TGIFGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};

  uint8_t signature[6];
  ReadExact(stream, signature, 6);
  SetPixelFormat(pf8bit);
  const ScreenDescriptor screen = ReadScreen(stream);

  Palette palette;
  // Called for the global table and then for the local one, whose colours replace the global ones
  // entirely. At most 2 << 7 = 256 entries are read, which is what `table` holds.
  auto readTable = [&](uint8_t flags) {
    const size_t entries = size_t{2} << (flags & 7);
    uint8_t table[256 * 3];
    ReadExact(stream, table, entries * 3);
    palette.assign(entries, TPaletteEntry{});
    for (size_t i = 0; i < entries; ++i) palette[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2], 0};
    SetPalette(palette);
  };
  if (screen.flags & 0x80) readTable(screen.flags);

  const uint8_t found = SkipToImage(stream);
  Progress(psEnding, 0, false, "");
  // A file without an image is not a picture.
  if (found == kTrailer) RaiseFormatError(texts::kInvalidImage);

  Progress(psStarting, 0, false, texts::kLoadingData);
  const ImageDescriptor image = ReadImageDescriptor(stream);
  const uint32_t width = static_cast<uint32_t>(imageProperties_.Width);
  const uint32_t height = static_cast<uint32_t>(imageProperties_.Height);
  if (image.flags & 0x80) readTable(image.flags);

  const uint8_t codeSize = ReadByte(stream);
  // Codes start one bit wider than `codeSize`, so 11 already means 12-bit codes, enough to number
  // the 4096 entries counted on below.
  if (codeSize > 11) RaiseFormatError(texts::kCompressionError);

  // Add up the data sub-blocks; data that ends early is taken as far as it goes.
  const int64_t dataStart = stream.Position();
  uint64_t total = 0;
  while (Remaining(stream) > 0) {
    const uint8_t size = ReadByte(stream);
    if (size == 0) break;
    // A last block announcing 255 bytes with 100 left counts as 100.
    const uint64_t take = std::min<uint64_t>(size, Remaining(stream));
    stream.SetPosition(stream.Position() + static_cast<int64_t>(take));
    total += take;
  }
  // What the data could fill at most: no code is narrower than the starting
  // width, and the k-th code after a clear stands for at most k + 1 bytes,
  // never more than the table holds.
  const uint64_t codes = total * 8 / (codeSize + 1u) + 1;
  const uint64_t growing = std::min<uint64_t>(codes, 4096);
  // The first term sums k + 1 over the growing codes. With codeSize 8 and 100 data bytes, 800 / 9
  // + 1 = 89 codes give 89 * 92 / 2 = 4094 pixels at most.
  const uint64_t maxPixels = growing * (growing + 3) / 2 + (codes - growing) * 4097;
  // The check comes before the pixel buffer is allocated, so its size is not taken from the header
  // alone.
  CheckImageSize(width, height, maxPixels);
  if (width == 0 || height == 0) RaiseFormatError(texts::kInvalidImage);

  std::vector<uint8_t> packed(static_cast<size_t>(total));
  stream.SetPosition(dataStart);
  for (size_t at = 0; at < packed.size();) {
    const uint8_t size = ReadByte(stream);
    // Cuts the last block to what the first pass counted, so a block that ends early is not read
    // past the end of the stream.
    const size_t take = std::min<size_t>(size, packed.size() - at);
    ReadExact(stream, packed.data() + at, take);
    at += take;
  }

  // Widened before multiplying, as the product of two 32-bit values could wrap.
  const size_t pixelCount = static_cast<size_t>(width) * height;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[pixelCount]);
  TGIFLZWDecoder decoder(codeSize);
  const uint8_t* source = packed.data();
  uint8_t* dest = pixels.get();
  decoder.Decode(source, dest, packed.size(), pixelCount);
  // Nothing decoded at all: the picture cannot be shown.
  if (decoder.BytesWritten() == 0) RaiseFormatError(texts::kCompressionError);
  // The buffer was allocated uninitialised; pixels the data did not reach become palette index 0.
  std::memset(pixels.get() + decoder.BytesWritten(), 0, pixelCount - decoder.BytesWritten());
  packed = {};

  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kTransfering);
  SetSize(static_cast<int>(width), static_cast<int>(height));
  const uint8_t* row = pixels.get();
  if (!imageProperties_.Interlaced) {
    for (uint32_t y = 0; y < height; ++y, row += width) {
      std::memcpy(ScanLine(static_cast<int>(y)), row, width);
      RowProgress(static_cast<int>(y));
    }
  } else {
    // Interlaced rows are stored pass by pass while `row` runs straight on. For height 10 the
    // passes fill rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (uint32_t y = kStart[pass]; y < height; y += kStep[pass], row += width) {
        std::memcpy(ScanLine(static_cast<int>(y)), row, width);
        // Only the last pass reports, so the reported row numbers rise steadily instead of
        // starting over with each pass.
        if (pass == 3) RowProgress(static_cast<int>(y));
      }
    }
  }
}

}  // namespace qym::imaging
