/*
 * Recognises and decodes three simple raster formats into the bitmap that the common base class
 * manages. Loading goes row by row from the top, straight into scan lines. The portable map loader
 * parses its header again, while the other two skip theirs and take the size from
 * imageProperties_, which must be filled by then. Portable map bytes pass through buffer_ and
 * next_, so the stream's own position runs ahead of what has been consumed. When data runs out
 * after at least one row with more still to come, the decoded rows stay and the shortfall is
 * reported.
 */
#include "imaging/portable_map_readers.h"

#include <algorithm>
#include <cstring>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/run_length_decoders.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

constexpr size_t kReadBuffer = 4096;
constexpr uint16_t kCelMagic = 0x9119;
constexpr size_t kCelHeader = 32;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A sample of 0 to `maximum` as 0 to 255.
uint8_t Scale(uint32_t v, uint32_t maximum) {
  // A maximum of 0 shares the clamping path, which keeps the division below from dividing by zero.
  if (maximum == 255 || maximum == 0) return static_cast<uint8_t>(std::min<uint32_t>(v, 255));
  v = std::min(v, maximum);
  // Adding half the maximum rounds to the nearest value: 7 out of 15 gives (1785 + 7) / 15 = 119.
  // The product is formed in 64 bits because a 32-bit sample times 255 can exceed 32 bits.
  return static_cast<uint8_t>((uint64_t{v} * 255 + maximum / 2) / maximum);
}

}  // namespace

// --- Portable maps ---------------------------------------------------------------------

bool TPPMGraphic::CanLoadStream(TStream& stream) const {
  // The position is put back whatever the outcome, so that another reader can probe the same
  // bytes.
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[2];
  if (Remaining(stream) > 10 && stream.Read(b, 2) == 2) result = b[0] == 'P' && b[1] >= '1' && b[1] <= '6';
  stream.SetPosition(position);
  return result;
}

bool TPPMGraphic::NextChar(uint8_t& c) {
  if (next_ >= buffer_.size()) {
    buffer_.resize(kReadBuffer);
    // The buffer shrinks to the bytes actually read, so its size marks the end of valid data, and
    // an empty buffer means the stream has ended.
    buffer_.resize(ReadUpTo(*stream_, buffer_.data(), kReadBuffer));
    next_ = 0;
    if (buffer_.empty()) return false;
  }
  c = buffer_[next_++];
  return true;
}

bool TPPMGraphic::ReadNumber(uint32_t& value) {
  uint8_t c = 0;
  for (;;) {
    if (!NextChar(c)) return false;
    if (IsDigit(c)) break;
    // The comment loop stops with c on the line end, which is no digit, so the outer loop simply
    // goes on to the next character.
    if (c == '#')
      while (c != '\n' && c != '\r')
        if (!NextChar(c)) return false;
  }
  uint64_t v = 0;
  while (IsDigit(c)) {
    // The value sticks at 0xFFFFFFFF instead of wrapping, so an overlong number cannot turn into a
    // small, plausible size.
    v = std::min<uint64_t>(v * 10 + (c - '0'), 0xFFFFFFFFu);
    // The one character after the number is consumed as well. In the raw kinds this is the single
    // separator after the last header number, so next_ then stands on the first sample byte. If
    // the data ends here, the number still counts.
    if (!NextChar(c)) break;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

int TPPMGraphic::ReadMagic() {
  uint8_t p = 0, digit = 0;
  if (!NextChar(p) || !NextChar(digit) || p != 'P' || digit < '1' || digit > '6') return 0;
  return digit - '0';
}

bool TPPMGraphic::ReadHeader(int& kind, uint32_t& width, uint32_t& height, uint32_t& maximum) {
  // Bytes left over from an earlier pass belong to another stream position, so they are dropped
  // before parsing. The stream must stand at the magic.
  buffer_.clear();
  next_ = 0;
  kind = ReadMagic();
  if (kind == 0) return false;
  // Kinds 1 and 4 carry no maximum in the file, so 1 stays in force for them.
  maximum = 1;
  if (!ReadNumber(width) || !ReadNumber(height)) return false;
  if (kind != 1 && kind != 4 && !ReadNumber(maximum)) return false;
  return true;
}

void TPPMGraphic::RaiseReadError() const { RaiseGraphicErrorFmt(texts::kStreamReadError, {"PPM"}); }

bool TPPMGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  // NextChar reads through stream_. LoadFromStream does not assign it itself, so it must already
  // point at the same stream when that method calls ReadHeader.
  stream_ = &stream;
  TImageProperties& p = imageProperties_;
  int kind = 0;
  uint32_t width = 0, height = 0, maximum = 0;
  buffer_.clear();
  next_ = 0;
  p.Compression = ckNone;
  // A missing magic gives false, but a valid magic followed by cut-off numbers gives true without
  // a size being set here. LoadFromStream parses the header again and raises an error in that
  // case.
  if (!ReadHeader(kind, width, height, maximum)) return kind != 0;
  // Sizes are kept as signed 32-bit values, so anything larger is refused before the casts.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  const bool bilevel = kind == 1 || kind == 4, color = kind == 3 || kind == 6;
  p.SamplesPerPixel = color ? 3 : 1;
  p.BitsPerSample = bilevel ? 1 : 8;
  p.ColorSpace = color ? pcsRGB : pcsIndexed;
  p.BitsPerPixel = static_cast<uint8_t>(p.SamplesPerPixel * p.BitsPerSample);
  return true;
}

void TPPMGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  // The destructor also runs when an error is raised, so the ending is reported and the read
  // buffer released on every way out.
  struct EndGuard {
    TPPMGraphic* self;
    ~EndGuard() {
      self->Progress(psEnding, 0, false, "");
      self->buffer_ = {};
    }
  } guard{this};
  int kind = 0;
  uint32_t width = 0, height = 0, maximum = 0;
  if (!ReadHeader(kind, width, height, maximum)) RaiseReadError();
  progressRect_ = TRect{0, 0, static_cast<int>(width), 1};
  Progress(psStarting, 0, false, texts::kTransfering);
  if (width == 0 || height == 0) RaiseFormatError(texts::kInvalidImage);

  TColorManager& cm = *colorManager_;
  const bool bilevel = kind == 1 || kind == 4, color = kind == 3 || kind == 6, raw = kind >= 4;
  const unsigned samples = color ? 3 : 1;
  // A maximum above 255 means two bytes per raw sample; the text kinds do not use this for their
  // file size.
  const unsigned sampleBytes = maximum > 255 ? 2 : 1;
  // The fewest bytes of the file a row needs.
  const uint64_t rowFileBytes = kind == 4 ? (uint64_t{width} + 7) / 8
                                : raw     ? uint64_t{width} * samples * sampleBytes
                                          : uint64_t{width} * samples;
  // NextChar has usually read past the header, so the unread part of the buffer must be added to
  // what the stream still holds.
  const uint64_t available = (buffer_.size() - next_) + Remaining(stream);
  // Less than one row of data is an error at once, before a bitmap is allocated. For the text
  // kinds the estimate is one character per sample.
  if (available < rowFileBytes) RaiseReadError();
  CheckImageData(width, height, rowFileBytes * height, rowFileBytes, available);
  if (bilevel) {
    SetPixelFormat(pf1bit);
    cm.SetTargetSampleCount(1);
    cm.SetTargetSampleBits(1);
    // In these files a 1 bit is black, hence the palette that starts with white.
    SetPalette(cm.BuildGrayPalette(true));
  } else if (!color) {
    UseGrayBitmap8();
  } else {
    SetPixelFormat(pf24bit);
  }
  SetSize(static_cast<int>(width), static_cast<int>(height));

  // Holds one row of raw samples for kinds 5 and 6, before scaling and reordering.
  std::vector<uint8_t> row(static_cast<size_t>(uint64_t{width} * samples * sampleBytes));
  // Reads n raw bytes; false when the data ends first.
  auto readBytes = [&](uint8_t* out, size_t n) {
    while (n > 0) {
      // Buffered bytes go out first in bulk. When none are left, NextChar refills the buffer and
      // hands over a single byte, after which bulk copying resumes.
      if (next_ >= buffer_.size()) {
        uint8_t c;
        if (!NextChar(c)) return false;
        *out++ = c;
        --n;
        continue;
      }
      const size_t take = std::min(n, buffer_.size() - next_);
      std::memcpy(out, buffer_.data() + next_, take);
      next_ += take;
      out += take;
      n -= take;
    }
    return true;
  };
  uint32_t y = 0;
  // y counts complete rows, and its value after the loop decides between success, truncation and
  // an error.
  for (; y < height; ++y) {
    uint8_t* line = ScanLine(static_cast<int>(y));
    bool ok = true;
    switch (kind) {
      case 1:
        // One digit per pixel, with or without spaces between them.
        for (uint32_t x = 0; x < width && ok; ++x) {
          // ReadNumber would take "0110" as one number, so the digits are fetched one at a time
          // here.
          uint8_t c = 0;
          for (;;) {
            if (!NextChar(c)) {
              ok = false;
              break;
            }
            if (c == '#') {
              while (ok && c != '\n' && c != '\r') ok = NextChar(c);
              continue;
            }
            if (IsDigit(c)) break;
          }
          // Leftmost pixels use the highest bits: x = 10 sets 0x20 in byte 1. Bits are only ever
          // set, so the scan line has to start out zeroed.
          if (ok && (c & 1)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        break;
      case 2:
      case 3:
        for (uint32_t x = 0; x < width && ok; ++x)
          for (unsigned s = 0; s < samples && ok; ++s) {
            uint32_t v = 0;
            ok = ReadNumber(v);
            // The file stores red, green, blue and the bitmap blue, green, red: for x = 1, red (s
            // = 0) lands in byte 5 and blue in byte 3.
            line[color ? 3 * x + 2 - s : x] = Scale(v, maximum);
          }
        break;
      case 4:
        // Packed rows already have the bitmap's bit order, so they are copied unchanged.
        ok = readBytes(line, static_cast<size_t>((width + 7) / 8));
        break;
      default: {
        ok = readBytes(row.data(), row.size());
        // This leaves only the switch; the test after it ends the row loop.
        if (!ok) break;
        for (uint32_t x = 0; x < width; ++x)
          for (unsigned s = 0; s < samples; ++s) {
            const size_t i = (size_t{x} * samples + s) * sampleBytes;
            // Two-byte samples have the high byte first.
            const uint32_t v = sampleBytes == 2 ? Big16(row.data() + i) : row[i];
            line[color ? 3 * x + 2 - s : x] = Scale(v, maximum);
          }
        break;
      }
    }
    if (!ok) break;
    RowProgress(static_cast<int>(y));
  }
  // Without a single complete row there is nothing to show, so this is an error rather than a
  // truncated picture.
  if (y == 0) RaiseReadError();
  if (y < height) ReportTruncated(static_cast<int>(y), static_cast<int>(height));
}

// --- Halo cut --------------------------------------------------------------------------

bool TCUTGraphic::CanLoadStream(TStream&) const { return false; }

bool TCUTGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  // Six header bytes are required, though only the first four, width and height, are used.
  if (Remaining(stream) < 6) return false;
  uint8_t b[6];
  ReadExact(stream, b, 6);
  p.Width = Little16(b);
  p.Height = Little16(b + 2);
  p.ColorSpace = pcsIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ckRunLength;
  return true;
}

void TCUTGraphic::LoadFromFile(const std::u16string& fileName) {
  paletteFile_ = WideChangeFileExt(fileName, u".pal");
  // Clears the name even when loading raises an error, so a later load directly from a stream does
  // not pick up this file's palette.
  struct Clear {
    std::u16string& file;
    ~Clear() { file.clear(); }
  } clear{paletteFile_};
  TReaderGraphic::LoadFromFile(fileName);
}

void TCUTGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TCUTGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  Skip(stream, 6);
  const TImageProperties& p = imageProperties_;
  if (p.Width == 0 || p.Height == 0) RaiseFormatError(texts::kInvalidImage);
  progressRect_ = TRect{0, 0, p.Width, 0};
  Progress(psStarting, 0, false, texts::kTransfering);
  SetPixelFormat(pf8bit);

  // A gray ramp stands in when there is no palette file or it is too short to hold an entry count.
  Palette palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  if (!paletteFile_.empty() && WideFileExists(paletteFile_)) {
    TUniMemoryStream file;
    file.LoadFromFile(paletteFile_);
    // At most 1 MiB is read, however large the palette file is.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(file.Size(), 1 << 20)));
    file.SetPosition(0);
    file.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (bytes.size() >= 14) {
      // The file stores the highest index, so 255 means 256 entries.
      const uint32_t count = Little16(bytes.data() + 12) + 1u;
      if (count > 256) RaiseFormatError(texts::kInvalidColorFormat);
      // The ramp is replaced by zeroed entries; those the file does not reach stay black.
      palette.assign(count, TPaletteEntry{});
      // The first block starts with 40 bytes that hold no entries.
      size_t block = 0, at = 40;
      for (uint32_t i = 0; i < count; ++i) {
        // An entry never crosses a block: one that would start beyond
        // byte 506 starts the next block.
        if (at > 506) {
          // In the first block, entries start at 40, 46 and so on up to 502. The next would be at
          // 508, so it moves to byte 512 of the file.
          block += 512;
          at = 0;
        }
        if (block + at + 6 > bytes.size()) break;
        const uint8_t* e = bytes.data() + block + at;
        const uint16_t r = Little16(e), g = Little16(e + 2), b = Little16(e + 4);
        // Components take two bytes each but must fit into one.
        if (r > 255 || g > 255 || b > 255) RaiseFormatError(texts::kInvalidColorFormat);
        palette[i] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
        at += 6;
      }
    }
  }
  SetPalette(palette);

  const uint64_t remaining = Remaining(stream);
  // The last argument allows for run-length packing by counting 127 pixels for each remaining
  // byte.
  CheckImageData(static_cast<uint64_t>(p.Width), static_cast<uint64_t>(p.Height),
                 uint64_t(p.Width) * static_cast<uint64_t>(p.Height), static_cast<uint64_t>(p.Width),
                 remaining * 127);
  SetSize(p.Width, p.Height);
  std::vector<uint8_t> data(static_cast<size_t>(remaining));
  ReadExact(stream, data.data(), data.size());
  TCUTRLEDecoder decoder;
  const uint8_t* source = data.data();
  const uint8_t* const end = data.data() + data.size();
  int y = 0;
  for (; y < p.Height && source < end; ++y) {
    uint8_t* dest = ScanLine(y);
    // Decode has to move source forward itself, as nothing else in the loop does; each row
    // continues where the previous one stopped.
    decoder.Decode(source, dest, static_cast<size_t>(end - source), static_cast<size_t>(p.Width));
    RowProgress(y);
  }
  if (y < p.Height) ReportTruncated(y, p.Height);
}

// --- Autodesk --------------------------------------------------------------------------

bool TAutodeskGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[kCelHeader];
  // The position is restored below even when the header is too short or does not match.
  if (Remaining(stream) > kCelHeader && stream.Read(b, kCelHeader) == static_cast<int64_t>(kCelHeader))
    result = Little16(b) == kCelMagic && b[10] == 8 && b[11] == 0;
  stream.SetPosition(position);
  return result;
}

bool TAutodeskGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < kCelHeader) return false;
  uint8_t b[kCelHeader];
  ReadExact(stream, b, kCelHeader);
  // Only the magic is checked again here, not bytes 10 and 11 that CanLoadStream also tests.
  if (Little16(b) != kCelMagic) return false;
  p.ColorSpace = pcsIndexed;
  p.Width = Little16(b + 2);
  p.Height = Little16(b + 4);
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ckNone;
  return true;
}

void TAutodeskGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TAutodeskGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  const TImageProperties& p = imageProperties_;
  progressRect_ = TRect{0, 0, 0, 1};
  Progress(psStarting, 0, false, texts::kTransfering);
  Skip(stream, kCelHeader);
  if (p.Width == 0 || p.Height == 0) RaiseFormatError(texts::kInvalidImage);
  // The colour table lies directly between the header and the pixels, so it must be read before
  // the remaining size is measured for the pixel data.
  uint8_t colors[768];
  ReadExact(stream, colors, sizeof colors);
  Palette palette(256);
  for (int i = 0; i < 256; ++i) {
    // Components have six bits. Larger values are refused, which also keeps the multiplication by
    // 4 within a byte: 63 becomes 252.
    if (colors[3 * i] > 63 || colors[3 * i + 1] > 63 || colors[3 * i + 2] > 63)
      RaiseFormatError(texts::kInvalidColorFormat);
    palette[i] = {static_cast<uint8_t>(colors[3 * i] * 4), static_cast<uint8_t>(colors[3 * i + 1] * 4),
                  static_cast<uint8_t>(colors[3 * i + 2] * 4), 0};
  }
  SetPixelFormat(pf8bit);
  SetPalette(palette);
  const uint64_t width = static_cast<uint64_t>(p.Width);
  CheckImageData(width, static_cast<uint64_t>(p.Height), width * static_cast<uint64_t>(p.Height), width,
                 Remaining(stream));
  SetSize(p.Width, p.Height);
  int y = 0;
  for (; y < p.Height; ++y) {
    const size_t got = ReadUpTo(stream, ScanLine(y), static_cast<size_t>(width));
    if (got < width) {
      // A partly read row counts as present: data ending inside row 40 reports 41 rows, data
      // ending exactly before it reports 40.
      if (got > 0) ++y;
      break;
    }
    RowProgress(y);
  }
  if (y < p.Height) ReportTruncated(y, p.Height);
}

}  // namespace qym::imaging
