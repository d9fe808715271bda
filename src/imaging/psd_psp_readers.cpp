/*
 * Decodes two layered picture formats, one big-endian with fixed sections and one little-endian
 * built from nested blocks. For both, ReadImageProperties validates the header and fills
 * imageProperties_, and LoadFromStream walks the file again relying on those values. Samples are
 * stored as separate planes, so whole planes are first unpacked into memory, and only then does
 * the colour manager merge them row by row into scan lines. The colour manager must know the
 * source and target layout before the pixel format and palettes are derived from it. The first
 * format shows its merged picture, the second its first raster layer.
 */
#include "imaging/psd_psp_readers.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/lz77_decoder.h"
#include "imaging/run_length_decoders.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

constexpr size_t kPsdHeader = 26;
constexpr size_t kPspHeader = 36;
// The signature has 25 characters, and the comparisons pass that count so that the terminating
// zero is left out.
constexpr char kPspSignature[] = "Paint Shop Pro Image File";

// A section is a four-byte big-endian length followed by that many bytes.
void SkipSection(TStream& s) {
  uint8_t b[4];
  ReadExact(s, b, 4);
  Skip(s, Big32(b));
}

bool SameTextNoCase(const uint8_t* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Only the ASCII letters A to Z are folded, independent of any locale. Both inputs must hold
    // at least n bytes.
    auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(a[i]) != lower(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

// A Paint Shop Pro block: its id and where it ends.
struct PspBlock {
  uint16_t id = 0;
  // An absolute stream position, not a length.
  uint64_t end = 0;
};

bool ReadPspBlock(TStream& s, unsigned major, PspBlock& block) {
  // Version 3 headers have four more bytes, which puts the block length at offset 10 instead of 6.
  const size_t headerSize = major == 3 ? 14 : 10;
  if (Remaining(s) < headerSize) return false;
  uint8_t b[14];
  ReadExact(s, b, headerSize);
  // On a wrong marker the header bytes are already consumed, so the caller cannot retry from the
  // same place without seeking.
  if (b[0] != '~') return false;
  block.id = Little16(b + 4);
  const uint32_t length = Little32(b + (major == 3 ? 10 : 6));
  const uint64_t here = static_cast<uint64_t>(s.Position());
  // The sum is formed in 64 bits and cut to the stream size. With a 10-byte header at 36 and a
  // length of 46, the end is 92. It never lies before the current position, so jumping to it
  // cannot repeat a block.
  block.end = std::min<uint64_t>(here + length, static_cast<uint64_t>(s.Size()));
  return true;
}

// Targets past the end stop at the end, where the next ReadPspBlock returns false.
void SeekTo(TStream& s, uint64_t at) { s.SetPosition(static_cast<int64_t>(std::min<uint64_t>(at, static_cast<uint64_t>(s.Size())))); }

// The general image attributes after the first block's header.
struct PspAttributes {
  uint32_t width, height;
  double resolution;
  uint8_t metric;
  uint16_t compression, bitDepth;
  uint8_t gray;
};

PspAttributes ReadPspAttributes(TStream& s, unsigned major) {
  // From version 4 on, the attributes are preceded by a four-byte chunk length, which is not
  // needed here.
  if (major >= 4) Skip(s, 4);
  uint8_t b[38];
  ReadExact(s, b, sizeof b);
  PspAttributes a{};
  a.width = Little32(b);
  a.height = Little32(b + 4);
  // Copied bytewise because the fields are packed without alignment in the file.
  std::memcpy(&a.resolution, b + 8, 8);
  a.metric = b[16];
  a.compression = Little16(b + 17);
  a.bitDepth = Little16(b + 19);
  a.gray = b[27];
  return a;
}

// The colour palette block: its entries, blue, green, red and a spare byte
// each.
std::vector<uint8_t> ReadPspPalette(TStream& s, unsigned major) {
  // The same four-byte chunk length as before the attributes.
  if (major >= 4) Skip(s, 4);
  uint8_t b[4];
  ReadExact(s, b, 4);
  const uint32_t count = Little32(b);
  // Checked before allocating, so the table never exceeds 1024 bytes.
  if (count > 256) RaiseGraphicErrorFmt(texts::kInvalidColorFormat, {"PSP"});
  std::vector<uint8_t> entries(size_t{count} * 4);
  ReadExact(s, entries.data(), entries.size());
  return entries;
}

// One channel block of a raster layer; an image channel (composite, red,
// green or blue) is unpacked into its plane of `planeBytes` bytes.
void ReadPspChannel(TStream& s, unsigned major, TCompressionKind compression, size_t planeBytes,
                    std::vector<std::vector<uint8_t>>& channels, const PspBlock& channel) {
  // The chunk length counts from its own first byte, so the start is noted before the length is
  // read.
  const uint64_t chunkStart = static_cast<uint64_t>(s.Position());
  uint32_t chunkLength = 0;
  uint8_t b[4];
  if (major >= 4) {
    ReadExact(s, b, 4);
    chunkLength = Little32(b);
  }
  uint8_t c[12];
  ReadExact(s, c, sizeof c);
  // Newer versions may have a longer chunk than the 12 bytes read; the packed data begins where
  // the chunk ends.
  if (major >= 4) SeekTo(s, chunkStart + chunkLength);
  const uint32_t packedLength = Little32(c), unpackedLength = Little32(c + 4);
  const unsigned bitmapType = Little16(c + 8), channelType = Little16(c + 10);
  // Other bitmap or channel types are passed over. The limit of 3 also keeps the index within the
  // four planes the caller provides.
  if (bitmapType == 0 && channelType <= 3) {
    std::vector<uint8_t>& out = channels[channelType];
    // The plane starts zeroed, so data that unpacks to less leaves zeros behind. A repeated
    // channel replaces the earlier one.
    out.assign(planeBytes, 0);
    // A stated length beyond the stream allocates and reads only what is left.
    std::vector<uint8_t> packed(static_cast<size_t>(std::min<uint64_t>(packedLength, Remaining(s))));
    ReadExact(s, packed.data(), packed.size());
    // Output is limited by both the stated size and the plane, so a larger stated size cannot
    // write past the plane.
    const size_t room = std::min<size_t>(unpackedLength, planeBytes);
    const uint8_t* src = packed.data();
    uint8_t* dst = out.data();
    if (compression == ckNone) {
      if (!packed.empty()) std::memcpy(dst, src, std::min(room, packed.size()));
    } else if (compression == ckRunLength) {
      TPSPRLEDecoder decoder;
      decoder.Decode(src, dst, packed.size(), room);
    } else {
      // The whole packed channel is in memory, so zlib is told to finish in a single call.
      // LoadFromStream has refused other compressions, so only deflate arrives here.
      TLZ77Decoder decoder(Z_FINISH, false);
      decoder.DecodeInit();
      decoder.Decode(src, dst, packed.size(), room);
      decoder.DecodeEnd();
    }
  }
  // The next channel starts at the block's end, however much of this one was read.
  SeekTo(s, channel.end);
}

// One layer of the layer block; false, and the stream after the layer,
// when it is no raster layer.
bool ReadPspLayer(TStream& s, unsigned major, TCompressionKind compression, size_t planeBytes,
                  std::vector<std::vector<uint8_t>>& channels, const PspBlock& layer) {
  uint8_t info[115];
  uint8_t b[4];
  if (major < 4) {
    // Version 3 has a fixed field of 256 bytes before the layer information; later versions have
    // one with its own two-byte length.
    Skip(s, 256);
    ReadExact(s, info, sizeof info);
  } else {
    const uint64_t chunkStart = static_cast<uint64_t>(s.Position());
    ReadExact(s, b, 4);
    // Like the other chunk lengths, this one includes its own four bytes.
    const uint64_t infoEnd = chunkStart + Little32(b);
    ReadExact(s, b, 2);
    Skip(s, Little16(b));
    ReadExact(s, info, sizeof info);
    SeekTo(s, infoEnd);
  }
  // Type 0 is a raster layer in version 3; later versions accept 0 and 1.
  const bool raster = major < 4 ? info[0] == 0 : info[0] <= 1;
  if (!raster) {
    SeekTo(s, layer.end);
    return false;
  }
  uint64_t bitmapEnd = 0;
  if (major >= 4) {
    const uint64_t chunkStart = static_cast<uint64_t>(s.Position());
    ReadExact(s, b, 4);
    bitmapEnd = chunkStart + Little32(b);
  }
  ReadExact(s, b, 4);
  // The channel count is the second of two 16-bit numbers; the first is not used.
  const unsigned channelCount = Little16(b + 2);
  if (major >= 4) SeekTo(s, bitmapEnd);
  for (unsigned k = 0; k < channelCount; ++k) {
    PspBlock channel;
    // A missing or malformed header ends the list early, and the layer is still accepted with the
    // channels found so far.
    if (!ReadPspBlock(s, major, channel)) break;
    ReadPspChannel(s, major, compression, planeBytes, channels, channel);
  }
  return true;
}

// The planes of the first raster layer in the layer block; false when it
// holds none.
bool ReadFirstPspRasterLayer(TStream& s, unsigned major, TCompressionKind compression, size_t planeBytes,
                             std::vector<std::vector<uint8_t>>& channels, const PspBlock& block) {
  PspBlock layer;
  // A rejected layer leaves the stream at its end, so the next header is read from there. The
  // search stops at the first block that is not a layer.
  while (static_cast<uint64_t>(s.Position()) < block.end && ReadPspBlock(s, major, layer) && layer.id == 4)
    if (ReadPspLayer(s, major, compression, planeBytes, channels, layer)) return true;
  return false;
}

}  // namespace

// --- Photoshop -------------------------------------------------------------------------

bool TPSDGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[kPsdHeader];
  if (Remaining(stream) > kPsdHeader && stream.Read(b, kPsdHeader) == static_cast<int64_t>(kPsdHeader))
    result = SameTextNoCase(b, "8BPS", 4) && Big16(b + 4) == 1;
  stream.SetPosition(position);
  return result;
}

bool TPSDGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < kPsdHeader) return false;
  uint8_t h[kPsdHeader];
  ReadExact(stream, h, kPsdHeader);
  if (std::memcmp(h, "8BPS", 4) != 0) return false;
  p.Options |= ipBigEndian;
  const unsigned channels = Big16(h + 12), depth = Big16(h + 22), mode = Big16(h + 24);
  // Both values are stored in one byte each, so larger ones are refused before the casts.
  if (channels > 255 || depth > 255 || channels == 0) return false;
  p.BitsPerSample = static_cast<uint8_t>(depth);
  p.Channels = static_cast<uint8_t>(channels);
  // At most four samples are shown, but Channels keeps the real count, which the row length table
  // needs later.
  p.SamplesPerPixel = static_cast<uint8_t>(channels < 5 ? channels : 4);
  // Keeps the bits per pixel within a byte: four samples of 64 bits would make 256.
  if (p.SamplesPerPixel * depth > 255) return false;
  p.BitsPerPixel = static_cast<uint8_t>(p.SamplesPerPixel * depth);
  switch (mode) {
    case 0: p.ColorSpace = pcsGray; p.Options |= ipMinIsWhite; break;
    case 1: case 8: p.ColorSpace = pcsGray; break;
    case 2: p.ColorSpace = pcsIndexed; break;
    // One, two, or more than three channels all become RGBA here; LoadFromStream sorts them out by
    // the channel count.
    case 3: case 7: p.ColorSpace = channels == 3 ? pcsRGB : pcsRGBA; break;
    case 4: p.ColorSpace = pcsCMYK; break;
    case 9: p.ColorSpace = pcsLab; break;
    default: p.ColorSpace = pcsUnknown; break;
  }
  const uint32_t height = Big32(h + 14), width = Big32(h + 18);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  // The colour mode data, the resources and the layer data are passed over to reach the
  // compression of the merged picture.
  for (int i = 0; i < 3; ++i) SkipSection(stream);
  uint8_t c[2];
  ReadExact(stream, c, 2);
  // Any code other than 1 is treated as uncompressed.
  p.Compression = Big16(c) == 1 ? ckPackBits : ckNone;
  return true;
}

void TPSDGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TPSDGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  uint8_t h[kPsdHeader];
  ReadExact(stream, h, kPsdHeader);
  const unsigned mode = Big16(h + 24), channels = p.Channels, depth = p.BitsPerSample;
  const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
  auto badColors = [&] { RaiseFormatError(texts::kInvalidColorFormat); };

  // The planes the picture shows and how they convert.
  TColorManager& cm = *colorManager_;
  TPixelColorSpace source = p.ColorSpace, target = p.ColorSpace;
  // used counts the planes read from the file, targetCount the samples per bitmap pixel. They
  // differ for CMYK, where four planes become three samples.
  unsigned used = 1, targetCount = 1;
  switch (p.ColorSpace) {
    case pcsGray:
    case pcsIndexed:
      // Mode 0 must have one bit per sample; the others need 8, and 16 is accepted only for gray.
      // Gray is drawn as indices into a gray palette.
      if (mode == 0 ? depth != 1 : (depth != 8 && !(depth == 16 && p.ColorSpace == pcsGray))) badColors();
      target = pcsIndexed;
      break;
    case pcsRGB:
    case pcsRGBA:
      if (channels < 3) {  // multichannel of one or two channels: the first as gray
        source = pcsGray;
        target = pcsIndexed;
        break;
      }
      // A fourth channel is shown as alpha, and further ones are ignored.
      used = targetCount = channels >= 4 ? 4 : 3;
      source = used == 4 ? pcsRGBA : pcsRGB;
      target = used == 4 ? pcsBGRA : pcsBGR;
      break;
    case pcsCMYK:
      if (channels < 4) badColors();
      used = 4;
      targetCount = 3;
      target = pcsBGR;
      break;
    case pcsLab:
      if (channels < 3 || depth != 8) badColors();
      used = targetCount = 3;
      target = pcsBGR;
      cm.SetSourceFlags(sfLightness255 | sfChromaBias);
      break;
    default:
      badColors();
  }
  if (depth != 1 && depth != 8 && depth != 16) badColors();
  if (depth == 1 && mode != 0) badColors();
  cm.SetSourceColorSpace(source);
  cm.SetTargetColorSpace(target);
  cm.SetSourceSampleBits(static_cast<uint8_t>(depth));
  // 16-bit samples are reduced to 8 bits in the bitmap; 1 and 8 stay as they are.
  cm.SetTargetSampleBits(static_cast<uint8_t>(depth == 16 ? 8 : depth));
  cm.SetSourceSampleCount(static_cast<uint8_t>(used));
  cm.SetTargetSampleCount(static_cast<uint8_t>(targetCount));
  // The format follows from the target settings, so it can only be asked for after they are all
  // made.
  SetPixelFormat(cm.TargetBitmapFormat());

  // Colour mode data: the colour table of an indexed picture.
  uint8_t length[4];
  ReadExact(stream, length, 4);
  const uint32_t modeData = Big32(length);
  // This tests the file's colour space, not target, because gray pictures also have an indexed
  // target but carry no colour table.
  if (p.ColorSpace == pcsIndexed) {
    if (modeData < 768) badColors();
    std::vector<uint8_t> table(768);
    ReadExact(stream, table.data(), table.size());
    Skip(stream, modeData - 768);
    // The table holds 256 reds, then 256 greens, then 256 blues: entry 5 is made of bytes 5, 261
    // and 517.
    const void* planes[3] = {table.data(), table.data() + 256, table.data() + 512};
    SetPalette(cm.BuildPalette(RowSources(planes), plPlanes8, 256, false));
  } else {
    Skip(stream, modeData);
    if (target == pcsIndexed) SetPalette(cm.BuildGrayPalette((p.Options & ipMinIsWhite) != 0));
  }
  // After the resources and the layer data, the two skipped bytes are the compression code that is
  // already in p.Compression.
  SkipSection(stream);
  SkipSection(stream);
  Skip(stream, 2);

  const unsigned sampleBytes = depth == 16 ? 2 : 1;
  const size_t rowBytes = depth == 1 ? (size_t{width} + 7) / 8 : size_t{width} * sampleBytes;
  const bool packBits = p.Compression == ckPackBits;
  std::vector<uint16_t> counts;
  if (packBits) {
    // The table has one length per row for every channel in the file, including channels not
    // shown. All of it must be read to reach the first packed row.
    const uint64_t entries = uint64_t{height} * channels;
    // Checked before allocating, as the table size comes straight from the header.
    if (Remaining(stream) < entries * 2) RaiseStreamRead();
    std::vector<uint8_t> raw(static_cast<size_t>(entries * 2));
    ReadExact(stream, raw.data(), raw.size());
    counts.resize(static_cast<size_t>(entries));
    for (size_t i = 0; i < counts.size(); ++i) counts[i] = Big16(raw.data() + 2 * i);
  }
  const uint64_t remaining = Remaining(stream);
  // PackBits turns two bytes into at most 128, hence 64 bytes for each remaining one.
  CheckImageData(width, height, uint64_t{rowBytes} * height * used, rowBytes, packBits ? remaining * 64 : remaining);
  SetSize(static_cast<int>(width), static_cast<int>(height));
  progressRect_.Right = static_cast<int>(width);
  Progress(psEnding, 0, false, "");

  Progress(psStarting, 0, false, texts::kLoadingData);
  const size_t planeBytes = rowBytes * height;
  // Zero filled, so rows that the data does not reach have defined contents.
  std::vector<uint8_t> planes(planeBytes * used, 0);
  uint32_t rowsRead = height;
  TPackbitsRLEDecoder decoder;
  std::vector<uint8_t> packed;
  for (unsigned c = 0; c < used; ++c) {
    uint8_t* plane = planes.data() + c * planeBytes;
    uint32_t y = 0;
    for (; y < height; ++y) {
      uint8_t* row = plane + y * rowBytes;
      if (packBits) {
        // The lengths run through all rows of one channel before the next: with 100 rows, row 5 of
        // the second channel is entry 105.
        const size_t count = counts[size_t{c} * height + y];
        packed.resize(count);
        const size_t got = ReadUpTo(stream, packed.data(), count);
        const uint8_t* src = packed.data();
        // A cut-off row is still unpacked as far as it goes, but the test below keeps it out of
        // the count.
        decoder.Decode(src, row, got, rowBytes);
        if (got < count) break;
      } else if (ReadUpTo(stream, row, rowBytes) < rowBytes) {
        break;
      }
    }
    // A row is complete only when all its planes are. If three raw planes of 100 rows end in row
    // 40 of the second, the third has none and the result is 0.
    rowsRead = std::min(rowsRead, y);
  }
  // CMYK samples are stored inverted. Flipping both bytes of a 16-bit sample equals 65535 minus
  // its value in either byte order, so it can precede the swap below. Rows that were not read are
  // flipped too and become all ones.
  if (p.ColorSpace == pcsCMYK) {
    if (depth == 16) {
      for (size_t i = 0; i + 1 < planes.size(); i += 2) {
        planes[i] = static_cast<uint8_t>(~planes[i]);
        planes[i + 1] = static_cast<uint8_t>(~planes[i + 1]);
      }
    } else {
      for (auto& v : planes) v = static_cast<uint8_t>(255 - v);
    }
  }
  // 16-bit samples are stored big-endian; the rows are turned to machine order.
  if (depth == 16)
    for (size_t i = 0; i + 1 < planes.size(); i += 2) std::swap(planes[i], planes[i + 1]);
  Progress(psEnding, 0, false, "");

  Progress(psStarting, 0, false, texts::kTransfering);
  // All rows are converted, including incomplete ones; the shortfall is reported afterwards.
  for (uint32_t y = 0; y < height; ++y) {
    const void* sources[4] = {};
    for (unsigned c = 0; c < used; ++c) sources[c] = planes.data() + c * planeBytes + y * rowBytes;
    cm.ConvertScanline(RowSources(sources, used), ScanLine(static_cast<int>(y)), width, 0xFF);
    RowProgress(static_cast<int>(y));
  }
  if (rowsRead < height) ReportTruncated(static_cast<int>(rowsRead), static_cast<int>(height));
}

// --- Paint Shop Pro --------------------------------------------------------------------

bool TPSPGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[kPspHeader];
  if (Remaining(stream) > kPspHeader && stream.Read(b, kPspHeader) == static_cast<int64_t>(kPspHeader))
    result = SameTextNoCase(b, kPspSignature, 25) && Little16(b + 32) >= 3;
  stream.SetPosition(position);
  return result;
}

bool TPSPGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < kPspHeader) return false;
  uint8_t h[kPspHeader];
  ReadExact(stream, h, kPspHeader);
  const unsigned major = Little16(h + 32);
  if (!SameTextNoCase(h, kPspSignature, 25) || major < 3) return false;
  p.Version = major;
  PspBlock block;
  if (!ReadPspBlock(stream, major, block)) return false;
  const PspAttributes a = ReadPspAttributes(stream, major);
  // Leaves the stream behind the attribute block, whatever its real length is.
  SeekTo(stream, block.end);
  // 24 bits are three samples of 8; any other depth is taken as a single sample, gray or indexed
  // according to the file's flag.
  if (a.bitDepth == 24) {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.ColorSpace = pcsRGB;
  } else {
    if (a.bitDepth > 255) return false;
    p.BitsPerSample = static_cast<uint8_t>(a.bitDepth);
    p.SamplesPerPixel = 1;
    p.ColorSpace = a.gray ? pcsGray : pcsIndexed;
  }
  p.BitsPerPixel = static_cast<uint8_t>(p.BitsPerSample * p.SamplesPerPixel);
  if (a.width == 0 || a.height == 0 || a.width > 0x7FFFFFFF || a.height > 0x7FFFFFFF) return false;
  p.Width = static_cast<int32_t>(a.width);
  p.Height = static_cast<int32_t>(a.height);
  switch (a.compression) {
    case 0: p.Compression = ckNone; break;
    case 1: p.Compression = ckRunLength; break;
    case 2: p.Compression = ckDeflate; break;
    case 3: p.Compression = ckJPEG; break;
    default: p.Compression = ckUnknown; break;
  }
  // Metric 2 is per centimetre and is converted to per inch: 100 becomes 254.
  const double resolution = a.metric == 2 ? a.resolution * 2.54 : a.resolution;
  p.XResolution = p.YResolution = static_cast<float>(resolution);
  return true;
}

void TPSPGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TPSPGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  Skip(stream, kPspHeader);
  const unsigned major = p.Version;
  // Only the end of this block matters now, since its attributes are already in p.
  PspBlock first;
  ReadPspBlock(stream, major, first);
  SeekTo(stream, first.end);
  // Compressions without a decoder here.
  if (p.Compression != ckNone && p.Compression != ckRunLength && p.Compression != ckDeflate)
    RaiseGraphicErrorFmt(texts::kNotSupported, {texts::kCompressionScheme, FormatLabel()});

  const bool color = p.ColorSpace == pcsRGB;
  TColorManager& cm = *colorManager_;
  cm.SetSourceSampleBits(p.BitsPerSample);
  cm.SetTargetSampleBits(p.BitsPerSample);
  cm.SetSourceSampleCount(p.SamplesPerPixel);
  cm.SetTargetSampleCount(p.SamplesPerPixel);
  cm.SetSourceColorSpace(p.ColorSpace);
  cm.SetTargetColorSpace(color ? pcsBGR : p.ColorSpace);
  // The distance in bytes between rows of an unpacked plane; it sets the plane size and each row's
  // offset below.
  size_t stride;
  switch (p.BitsPerSample) {
    case 1: stride = (static_cast<size_t>(p.Width) + 7) / 8; break;
    case 4: stride = static_cast<size_t>(p.Width) / 2 + 1; break;
    case 8: stride = static_cast<size_t>(p.Width); break;
    default: RaiseGraphicErrorFmt(texts::kInvalidColorFormat, {"PSP"});
  }
  SetPixelFormat(cm.TargetBitmapFormat());
  const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
  const uint64_t remaining = Remaining(stream);
  // The greatest expansion assumed per packed byte; 1032 is the limit of deflate. With 65536 added
  // as slack, 1000 remaining run-length bytes allow 192536.
  const uint64_t ratio = p.Compression == ckDeflate ? 1032 : p.Compression == ckRunLength ? 127 : 1;
  CheckImageData(width, height, uint64_t{stride} * height, stride, remaining * ratio + 65536);
  if (p.ColorSpace == pcsGray) SetPalette(cm.BuildGrayPalette(false));
  SetSize(static_cast<int>(width), static_cast<int>(height));
  progressRect_.Right = static_cast<int>(width);
  Progress(psEnding, 0, false, "");

  const size_t planeBytes = stride * height;
  // Composite, red, green, blue.
  std::vector<std::vector<uint8_t>> channels(4);
  bool haveImage = false;
  PspBlock block;
  // The walk ends with the first raster layer, so a palette block takes effect only if it comes
  // before that layer's block.
  while (!haveImage && ReadPspBlock(stream, major, block)) {
    if (block.id == 2) {
      const std::vector<uint8_t> entries = ReadPspPalette(stream, major);
      const void* data[1] = {entries.data()};
      // Each entry takes four bytes, so 1024 bytes make 256 colours.
      SetPalette(cm.BuildPalette(RowSources(data), plQuads8, static_cast<uint32_t>(entries.size() / 4), true));
    } else if (block.id == 3) {
      Progress(psStarting, 0, false, texts::kLoadingData);
      haveImage = ReadFirstPspRasterLayer(stream, major, p.Compression, planeBytes, channels, block);
    }
    // Continues at the block's end, which also passes over unknown blocks and layer blocks without
    // a raster layer.
    SeekTo(stream, block.end);
  }
  if (!haveImage) RaiseFormatError(texts::kInvalidImage);

  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kTransfering);
  // A layer may lack some channels; zeroed planes keep the row pointers below valid.
  for (auto& c : channels)
    if (c.empty()) c.assign(planeBytes, 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* line = ScanLine(static_cast<int>(y));
    if (color) {
      // Colour pictures use planes 1 to 3, while gray and indexed ones use only the composite
      // plane 0.
      const void* planes[3] = {channels[1].data() + y * stride, channels[2].data() + y * stride,
                               channels[3].data() + y * stride};
      cm.ConvertScanline(RowSources(planes), line, width, 0xFF);
    } else {
      cm.ConvertScanline(channels[0].data() + y * stride, line, width, 0xFF);
    }
    RowProgress(static_cast<int>(y));
  }
}

}  // namespace qym::imaging
