/*
 * Reads SGI and RLA pictures, both big-endian and stored as separate channel rows. For either
 * format the header fills the image properties, and the load checks them, sets up the colour
 * manager and tests the size against the stream before the bitmap is allocated. Then each row is
 * gathered into one buffer per channel and ConvertScanline merges the buffers into a bitmap row.
 * Row positions count from the base position remembered by BeginLoad, so a picture may start
 * inside a larger stream. Files that end early keep the rows found, and ReportTruncated decides at
 * the end between a log note and an error.
 */
#include "imaging/sgi_rla_readers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/run_length_decoders.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

constexpr size_t kSgiHeader = 512;
constexpr size_t kRlaHeader = 740;

// The RLA channel format, up to its first zero byte, in lower case.
std::string RlaChannelFormat(const uint8_t* header) {
  std::string text;
  // The field is 32 bytes and may lack a zero byte, so the bound ends the text. The caller must
  // pass a complete header.
  for (size_t i = 580; i < 612 && header[i] != 0; ++i)
    text += static_cast<char>(std::tolower(static_cast<unsigned char>(header[i])));
  return text;
}

}  // namespace

bool TSGIGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[12];
  // A stream holding nothing but the header is not accepted, since no pixel could follow.
  if (Remaining(stream) > kSgiHeader && stream.Read(b, 12) == 12) {
    const uint16_t dimension = Big16(b + 4);
    result = Big16(b) == 474 && (b[3] == 1 || b[3] == 2) && dimension >= 1 && dimension <= 3;
  }
  // Restored on every outcome, so that another reader can probe the same stream.
  stream.SetPosition(position);
  return result;
}

bool TSGIGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < kSgiHeader) return false;
  uint8_t h[kSgiHeader];
  ReadExact(stream, h, kSgiHeader);
  if (Big16(h) != 474) return false;
  p.Options |= ipBigEndian;
  const unsigned bytes = h[3];
  const unsigned channels = Big16(h + 10);
  // The properties keep these numbers in single bytes. Two bytes by 16 channels would give 256
  // bits and wrap to zero, so such headers are refused.
  if (channels > 255 || bytes * 8 * channels > 255) return false;
  p.BitsPerSample = static_cast<uint8_t>(bytes * 8);
  p.Width = Big16(h + 6);
  // A one-dimensional image is a single row, whatever its height field says.
  p.Height = Big16(h + 4) == 1 ? 1 : Big16(h + 8);
  p.SamplesPerPixel = static_cast<uint8_t>(channels);
  // One, two, or five and more channels are all marked indexed here; LoadFromStream chooses its
  // colour layout from the channel count instead.
  p.ColorSpace = channels == 3 ? pcsRGB : channels == 4 ? pcsRGBA : pcsIndexed;
  p.BitsPerPixel = static_cast<uint8_t>(bytes * 8 * channels);
  p.Compression = h[2] == 1 ? ckRunLength : ckNone;
  p.BottomUp = true;
  return true;
}

void TSGIGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TSGIGraphic* self;
    // Runs on exceptions too, so a progress display is closed even when the load fails. The guard
    // comes after BeginLoad, so a refused header sends no ending event.
    ~EndGuard() { self->Progress(psEnding, 100, true, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  Skip(stream, kSgiHeader);
  const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
  const unsigned bytes = p.BitsPerSample / 8u;
  const unsigned channels = p.SamplesPerPixel;
  // ReadImageProperties lets zero sizes and odd sample widths through; they have to stop here,
  // before sizes are computed from them.
  if ((bytes != 1 && bytes != 2) || channels == 0 || width == 0 || height == 0) RaiseFormatError(texts::kInvalidImage);
  const bool color = channels >= 3;
  // Channels beyond the fourth are ignored, and a two-channel file shows its first channel as
  // gray.
  const unsigned used = channels >= 4 ? 4 : color ? 3 : 1;
  const bool runLength = p.Compression == ckRunLength;

  // Run-length files list every channel row's start and length.
  std::vector<uint32_t> starts, sizes;
  const uint64_t entries = uint64_t{channels} * height;
  if (runLength) {
    // Checked before the table is allocated, so a false size in the header cannot ask for more
    // memory than the stream could fill.
    if (Remaining(stream) < entries * 8) RaiseStreamRead();
    std::vector<uint8_t> table(static_cast<size_t>(entries * 8));
    ReadExact(stream, table.data(), table.size());
    starts.resize(static_cast<size_t>(entries));
    sizes.resize(static_cast<size_t>(entries));
    for (size_t i = 0; i < starts.size(); ++i) {
      starts[i] = Big32(table.data() + 4 * i);
      // All starts come first, then all lengths. Three channels of 100 rows make 300 entries, so
      // the length of entry 5 is the 305th value counted from zero.
      sizes[i] = Big32(table.data() + 4 * (i + starts.size()));
    }
  }

  TColorManager& cm = *colorManager_;
  // Samples of 16 bits are still big-endian in the channel buffers, for the SGI decoder does not
  // swap them.
  cm.SetSourceFlags(sfSwapBytes);
  cm.SetSourceSampleBits(p.BitsPerSample);
  cm.SetTargetSampleBits(8);
  cm.SetSourceSampleCount(static_cast<uint8_t>(used));
  cm.SetTargetSampleCount(static_cast<uint8_t>(used));
  cm.SetSourceColorSpace(color ? (used == 4 ? pcsRGBA : pcsRGB) : pcsGray);
  cm.SetTargetColorSpace(color ? (used == 4 ? pcsBGRA : pcsBGR) : pcsIndexed);
  SetPixelFormat(cm.TargetBitmapFormat());
  if (!color) SetPalette(cm.BuildGrayPalette(false));

  const size_t rowBytes = size_t{width} * bytes;
  const uint64_t size = static_cast<uint64_t>(stream.Size());
  const uint64_t remaining = Remaining(stream);
  // A packet yields at most 127 samples, so 127 times the bytes left is a generous limit for
  // packed rows. Raw rows cannot give more than the bytes left.
  CheckImageData(width, height, uint64_t{rowBytes} * height * used, rowBytes, runLength ? remaining * 127 : remaining);
  SetSize(static_cast<int>(width), static_cast<int>(height));
  progressRect_.Right = static_cast<int>(width);

  // Closes the "Preparing" stage opened by BeginLoad before the transfer stage starts.
  Progress(psEnding, 100, true, "");
  Progress(psStarting, 0, false, texts::kTransfering);
  std::vector<std::vector<uint8_t>> planes(used, std::vector<uint8_t>(rowBytes));
  std::vector<uint8_t> packed;
  TSGIRLEDecoder decoder(p.BitsPerSample);
  int rowsWithData = 0;
  bool cutShort = false;
  for (uint32_t y = 0; y < height; ++y) {
    bool any = false;
    for (unsigned c = 0; c < used; ++c) {
      auto& plane = planes[c];
      // The buffers are reused, so without clearing, a missing or short row would show the pixels
      // of the row before.
      std::fill(plane.begin(), plane.end(), 0);
      // Channels follow one another as whole planes: with 100 rows, row 5 of channel 1 is entry
      // 105.
      const size_t entry = size_t{c} * height + y;
      if (!runLength) {
        const uint64_t at = basePosition_ + kSgiHeader + entry * rowBytes;
        if (at >= size) {
          // The loop goes on after a gap, because a later entry may still point inside the stream.
          cutShort = true;
          continue;
        }
        stream.SetPosition(static_cast<int64_t>(at));
        const size_t got = ReadUpTo(stream, plane.data(), rowBytes);
        if (got < rowBytes) cutShort = true;
        any = any || got > 0;
        continue;
      }
      const uint64_t at = basePosition_ + starts[entry];
      if (at >= size) {
        cutShort = true;
        continue;
      }
      stream.SetPosition(static_cast<int64_t>(at));
      // The length from the table is cut to what the stream holds, which bounds the buffer and
      // keeps ReadExact from running past the end.
      packed.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t{sizes[entry]} * bytes, size - at)));
      ReadExact(stream, packed.data(), packed.size());
      const uint8_t* source = packed.data();
      uint8_t* dest = plane.data();
      decoder.Decode(source, dest, packed.size(), rowBytes);
      any = any || !packed.empty();
    }
    // This is the last row with any data plus one, not a count: blank rows before it are included.
    if (any) rowsWithData = static_cast<int>(y) + 1;
    const void* sources[4] = {planes[0].data(), used > 1 ? planes[1].data() : nullptr,
                              used > 2 ? planes[2].data() : nullptr, used > 3 ? planes[3].data() : nullptr};
    cm.ConvertScanline(RowSources(sources, used), ScanLine(static_cast<int>(height - 1 - y)), width, 0xFF);
    RowProgress(static_cast<int>(y));
  }
  if (cutShort) ReportTruncated(rowsWithData, static_cast<int>(height));
}

bool TRLAGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  std::vector<uint8_t> h(kRlaHeader);
  if (Remaining(stream) > kRlaHeader && stream.Read(h.data(), kRlaHeader) == static_cast<int64_t>(kRlaHeader)) {
    const std::string format = RlaChannelFormat(h.data());
    // The signature alone is not enough; the channel format text must match as well.
    result = Big16(h.data() + 26) == 0xFFFE && (format == "rgb" || format == "xyz");
  }
  stream.SetPosition(position);
  return result;
}

bool TRLAGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < kRlaHeader) return false;
  std::vector<uint8_t> h(kRlaHeader);
  ReadExact(stream, h.data(), h.size());
  p.Options |= ipBigEndian;
  const auto s16 = [&](size_t at) { return static_cast<int16_t>(Big16(h.data() + at)); };
  const unsigned channels = Big16(h.data() + 20), mattes = Big16(h.data() + 22), channelBits = Big16(h.data() + 658);
  const unsigned samples = channels + (mattes == 1 ? 1 : 0);
  if (samples > 255 || channelBits > 255 || samples * channelBits > 255) return false;
  p.SamplesPerPixel = static_cast<uint8_t>(samples);
  p.BitsPerSample = static_cast<uint8_t>(channelBits);
  p.BitsPerPixel = static_cast<uint8_t>(samples * channelBits);
  const std::string format = RlaChannelFormat(h.data());
  // Other format texts leave the colour space as the base class reset it, and LoadFromStream then
  // insists on RGB or RGBA.
  if (format == "rgb") p.ColorSpace = mattes > 0 ? pcsRGBA : pcsRGB;
  else if (format == "xyz") return false;
  // The gamma is stored as text in 16 bytes that may lack a closing zero, hence the bounded
  // length.
  const std::string gamma(reinterpret_cast<const char*>(h.data() + 28), strnlen(reinterpret_cast<const char*>(h.data() + 28), 16));
  char* end = nullptr;
  const double g = std::strtod(gamma.c_str(), &end);
  // Text without a number leaves end at the start; then, or when the value is not positive, the
  // gamma stays at the base's 1.0.
  if (end != gamma.c_str() && g > 0) p.Gamma = static_cast<float>(g);
  p.Compression = ckRunLength;
  const int left = s16(8), right = s16(10), bottom = s16(12), top = s16(14);
  // The edges are inclusive and signed: left 0 and right 639 make 640 columns. Right below left
  // gives zero or less, which the return value refuses.
  p.Width = right - left + 1;
  p.Height = std::abs(bottom - top) + 1;
  // With bottom 0 and top 479 the height is 480 and the first stored row is the lowest. The height
  // is at least 1 by this formula, so only the width needs a test.
  p.BottomUp = bottom < top;
  return p.Width > 0;
}

void TRLAGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TRLAGraphic* self;
    // As a local object it also reports the end when a later check or read raises.
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  Skip(stream, kRlaHeader);
  if (p.ColorSpace != pcsRGB && p.ColorSpace != pcsRGBA) RaiseFormatError(texts::kInvalidImage);
  // Channels of more than 8 bits do not fit the channel rows.
  if (p.BitsPerSample != 8) RaiseFormatError(texts::kInvalidColorFormat);
  const bool alpha = p.ColorSpace == pcsRGBA;
  const unsigned used = alpha ? 4 : 3;
  TColorManager& cm = *colorManager_;
  cm.SetSourceSampleCount(static_cast<uint8_t>(used));
  cm.SetTargetSampleCount(static_cast<uint8_t>(used));
  cm.SetSourceSampleBits(8);
  cm.SetTargetSampleBits(8);
  cm.SetSourceColorSpace(p.ColorSpace);
  cm.SetTargetColorSpace(alpha ? pcsBGRA : pcsBGR);
  SetPixelFormat(cm.TargetBitmapFormat());
  // A gamma of 1.0 needs no correction. Otherwise the flag is added to those already set, and the
  // option records that the pixels have been corrected.
  if (p.Gamma != 1.0f) {
    cm.ConfigureGamma(p.Gamma, 2.2f);
    cm.SetTargetFlags(cm.TargetFlags() | sfGamma);
    p.Options |= ipGammaApplied;
  }
  const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
  const uint64_t remaining = Remaining(stream);
  // The table holds one four-byte offset per row and must be complete, as rows can be found only
  // through it.
  if (remaining < uint64_t{height} * 4) RaiseStreamRead();
  // Two packed bytes can unpack to 128, so 128 times the bytes left is an ample limit. The row
  // size is that of a single channel.
  CheckImageData(width, height, uint64_t{width} * height * used, width, remaining * 128);
  std::vector<uint8_t> table(size_t{height} * 4);
  ReadExact(stream, table.data(), table.size());
  SetSize(static_cast<int>(width), static_cast<int>(height));

  std::vector<std::vector<uint8_t>> planes(used, std::vector<uint8_t>(width));
  std::vector<uint8_t> packed;
  TRLADecoder decoder;
  const uint64_t size = static_cast<uint64_t>(stream.Size());
  int rowsWithData = 0;
  bool cutShort = false;
  for (uint32_t i = 0; i < height; ++i) {
    for (auto& plane : planes) std::fill(plane.begin(), plane.end(), 0);
    // One offset serves the whole row: its channels follow each other there, each led by a
    // two-byte big-endian length.
    const uint64_t at = basePosition_ + Big32(table.data() + 4 * i);
    bool whole = at < size;
    if (whole) {
      stream.SetPosition(static_cast<int64_t>(at));
      for (unsigned c = 0; c < used && whole; ++c) {
        uint8_t count[2];
        if (ReadUpTo(stream, count, 2) < 2) {
          whole = false;
          break;
        }
        const size_t length = Big16(count);
        // The length has 16 bits, so a damaged value asks for 65535 bytes at most.
        packed.resize(length);
        // A short channel ends the row's loop, because the next channel's length would lie beyond
        // the end of the stream.
        if (ReadUpTo(stream, packed.data(), length) < length) whole = false;
        const uint8_t* source = packed.data();
        uint8_t* dest = planes[c].data();
        decoder.Decode(source, dest, packed.size(), width);
      }
    }
    // Only complete rows count: if rows 0 to 39 are whole and all later ones are cut, 40 is
    // reported. Incomplete rows are still converted below.
    if (whole) rowsWithData = static_cast<int>(i) + 1;
    else cutShort = true;
    const void* sources[4] = {planes[0].data(), planes[1].data(), planes[2].data(), alpha ? planes[3].data() : nullptr};
    cm.ConvertScanline(RowSources(sources, used), ScanLine(static_cast<int>(p.BottomUp ? height - 1 - i : i)), width,
                       0xFF);
    RowProgress(static_cast<int>(i));
  }
  // Raises the read error if no row was complete; otherwise the picture stays and the log gets a
  // note.
  if (cutShort) ReportTruncated(rowsWithData, static_cast<int>(height));
}

}  // namespace qym::imaging
