/*
 * Reads Targa and PCX pictures into the reader's bitmap and writes Targa pictures. CanLoadStream
 * tests the header fields and restores the position, and ReadImageProperties turns the same header
 * into imageProperties_. LoadFromStream parses the header again, sets up the colour manager from
 * those properties, reads the palette, checks the announced size against the bytes left, and only
 * then sizes the bitmap and fills it row by row. Run-length data goes through TTargaRLEDecoder row
 * by row, but through TPCXRLEDecoder for the whole picture at once. Missing rows are reported
 * through ReportTruncated.
 */
#include "imaging/targa_pcx_readers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/run_length_decoders.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

// --- Targa -------------------------------------------------------------------------------

struct TargaHeader {
  uint8_t idLength, mapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t depth, descriptor;
};

// Needs 18 bytes at b. Bytes 8 to 11, the picture's origin, are left out.
TargaHeader ParseTarga(const uint8_t* b) {
  return {b[0], b[1], b[2], Little16(b + 3), Little16(b + 5), b[7], Little16(b + 12), Little16(b + 14), b[16], b[17]};
}

// Types 9 to 11 are the run-length forms of types 1 to 3: colour-mapped, true colour and gray.
bool RunLengthTarga(uint8_t type) { return type >= 9 && type <= 11; }

// --- PCX ---------------------------------------------------------------------------------

struct PcxHeader {
  uint8_t manufacturer, version, encoding, bits;
  uint16_t xMin, yMin, xMax, yMax, hRes, vRes;
  // Points into the buffer given to ParsePcx, so that buffer has to live as long as the header is
  // used.
  const uint8_t* palette16;
  uint8_t planes;
  uint16_t bytesPerLine, paletteInfo;
};

PcxHeader ParsePcx(const uint8_t* b) {
  return {b[0],           b[1],           b[2],           b[3],           Little16(b + 4),
          Little16(b + 6), Little16(b + 8), Little16(b + 10), Little16(b + 12), Little16(b + 14),
          b + 16,         b[65],          Little16(b + 66), Little16(b + 68)};
}

// The 16 colours of the system's standard palette.
Palette SystemPalette16() {
  static const uint8_t kColors[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                         {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                         {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                         {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  Palette palette(16);
  for (int i = 0; i < 16; ++i) palette[i] = {kColors[i][0], kColors[i][1], kColors[i][2], 0};
  return palette;
}

}  // namespace

// These header bytes hold no signature, so the type, map and depth fields must all make sense
// together. More than 18 bytes are asked for, as a header with nothing behind it holds no picture.
bool TTargaGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[18];
  if (Remaining(stream) > 18 && stream.Read(b, 18) == 18) {
    const TargaHeader h = ParseTarga(b);
    const bool typeOk = (h.imageType >= 1 && h.imageType <= 3) || RunLengthTarga(h.imageType);
    // The map's entry size counts only when there is a map.
    const bool mapOk = h.mapType == 0 || (h.mapType == 1 && (h.mapEntryBits == 15 || h.mapEntryBits == 16 ||
                                                             h.mapEntryBits == 24 || h.mapEntryBits == 32));
    const bool depthOk = h.depth == 8 || h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    result = typeOk && mapOk && depthOk;
  }
  stream.SetPosition(position);
  return result;
}

bool TTargaGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  uint8_t b[18];
  ReadExact(stream, b, 18);
  const TargaHeader h = ParseTarga(b);
  p.Width = h.width;
  p.Height = h.height;
  p.BitsPerSample = 8;
  switch (h.depth) {
    case 8:
      // Eight bits alone do not tell gray levels from palette indexes; the image type decides.
      p.ColorSpace = (h.imageType == 3 || h.imageType == 11) ? pcsGray : pcsIndexed;
      p.SamplesPerPixel = 1;
      break;
    case 15:
    case 16:
      p.ColorSpace = pcsRGB;
      // Both 15 and 16 bits count as three samples of 5 bits, so BitsPerPixel becomes 15 for
      // either.
      p.BitsPerSample = 5;
      p.SamplesPerPixel = 3;
      break;
    case 24:
      p.ColorSpace = pcsRGB;
      p.SamplesPerPixel = 3;
      break;
    case 32:
      p.ColorSpace = pcsRGBA;
      p.SamplesPerPixel = 4;
      break;
    default:
      p.ColorSpace = pcsUnknown;
      // Zero samples mark a depth that cannot be read. The method still returns true, and
      // LoadFromStream rejects the picture by this value.
      p.SamplesPerPixel = 0;
      break;
  }
  p.BitsPerPixel = static_cast<uint8_t>(p.BitsPerSample * p.SamplesPerPixel);
  p.Compression = RunLengthTarga(h.imageType) ? ckRunLength : ckNone;
  // Bit 0x20 of the descriptor set means that the top row comes first.
  p.BottomUp = (h.descriptor & 0x20) == 0;
  return true;
}

void TTargaGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TTargaGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  uint8_t b[18];
  ReadExact(stream, b, 18);
  const TargaHeader h = ParseTarga(b);
  const bool topFirst = (h.descriptor & 0x20) != 0;
  // The identification text lies between the header and the colour map, so it has to be passed
  // before the map is read.
  Skip(stream, h.idLength);
  // A file without pixel data (image type 0 and the like) holds no picture.
  if (!((h.imageType >= 1 && h.imageType <= 3) || RunLengthTarga(h.imageType)) || p.SamplesPerPixel == 0 ||
      h.width == 0 || h.height == 0)
    RaiseFormatError(texts::kInvalidImage);

  TColorManager& cm = *colorManager_;
  cm.SetSourceSampleCount(p.SamplesPerPixel);
  cm.SetTargetSampleCount(p.SamplesPerPixel);
  cm.SetSourceColorSpace(p.ColorSpace);
  cm.SetTargetColorSpace(pcsBGR);
  cm.SetSourceSampleBits(p.BitsPerSample);
  cm.SetTargetSampleBits(p.BitsPerSample);
  SetPixelFormat(cm.TargetBitmapFormat());

  // The colour map is read once, also when the pixels do not use it.
  const bool gray = h.imageType == 3 || h.imageType == 11;
  if (h.mapType == 1) {
    // 24 and 32 bits give 3 and 4 bytes per entry; 15 and 16 bits both take 2.
    const size_t entryBytes = h.mapEntryBits >= 24 ? h.mapEntryBits / 8u : 2u;
    std::vector<uint8_t> map(size_t{h.mapLength} * entryBytes);
    ReadExact(stream, map.data(), map.size());
    // An 8-bit pixel reaches no more than 256 entries; a longer map is still read whole, so that
    // the stream stands at the pixels afterwards.
    const uint32_t colors = std::min<uint32_t>(h.mapLength, 256);
    if (!gray && p.ColorSpace == pcsIndexed) {
      if (entryBytes >= 3) {
        const void* data[1] = {map.data()};
        SetPalette(cm.BuildPalette(RowSources(data), entryBytes == 3 ? plTriples8 : plQuads8, colors, true));
      } else {
        Palette palette(colors);
        for (uint32_t i = 0; i < colors; ++i) {
          const uint16_t v = Little16(map.data() + 2 * i);
          // Each 5-bit part moves to the top of its byte: 0x7FFF gives 248, 248, 248, as the low
          // three bits stay 0.
          palette[i] = {static_cast<uint8_t>((v & 0x7C00) >> 7), static_cast<uint8_t>((v & 0x3E0) >> 2),
                        static_cast<uint8_t>((v & 0x1F) << 3), 0};
        }
        SetPalette(palette);
      }
    }
  }
  if (gray) SetPalette(cm.BuildGrayPalette(false));

  // Adding 1 rounds 15 bits up to 2 bytes and leaves the others as they are: 16 gives 17 / 8 = 2
  // and 24 gives 25 / 8 = 3.
  const size_t pixelBytes = (h.depth + 1u) / 8;
  const size_t rowBytes = size_t{h.width} * pixelBytes;
  const uint64_t remaining = Remaining(stream);
  const bool runLength = RunLengthTarga(h.imageType);
  // Checked before SetSize, so that a small file cannot ask for a huge bitmap. A run packet turns
  // one count byte and one pixel into at most 128 pixels, so no stored byte yields more than 128
  // bytes.
  CheckImageData(h.width, h.height, uint64_t{rowBytes} * h.height, rowBytes,
                 runLength ? remaining * 128 : remaining);
  SetSize(h.width, h.height);
  progressRect_.Right = h.width;

  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kTransfering);
  // Maps the order in the file to bitmap rows: with 10 rows stored bottom first, r = 0 goes to row
  // 9.
  auto lineOf = [&](int r) { return ScanLine(topFirst ? r : h.height - 1 - r); };
  int rows = 0;
  if (!runLength) {
    for (; rows < h.height; ++rows) {
      const size_t got = ReadUpTo(stream, lineOf(rows), rowBytes);
      if (got < rowBytes) {
        // A row that was read in part stays in the bitmap and counts as read.
        if (got > 0) ++rows;
        break;
      }
      RowProgress(rows);
    }
  } else {
    // The packets may run across row ends: each row starts where the last
    // one's packets ended.
    std::vector<uint8_t> data(static_cast<size_t>(remaining));
    ReadExact(stream, data.data(), data.size());
    TTargaRLEDecoder decoder(h.depth);
    const uint8_t* source = data.data();
    const uint8_t* const end = data.data() + data.size();
    // Stops at the end of the data even when rows are missing; rows then holds the number decoded.
    for (; rows < h.height && source < end; ++rows) {
      uint8_t* dest = lineOf(rows);
      decoder.Decode(source, dest, static_cast<size_t>(end - source), h.width);
      RowProgress(rows);
    }
  }
  if (rows < h.height) ReportTruncated(rows, h.height);
}

// Writes a run-length coded file with the top row first: 8-bit bitmaps with a colour map, the
// others as true colour. An empty bitmap writes nothing, and other pixel formats raise an error
// before the first byte is written.
void TTargaGraphic::SaveToStream(TStream& stream) const {
  if (Empty()) return;
  size_t pixelBytes;
  switch (PixelFormat()) {
    case pf8bit: pixelBytes = 1; break;
    case pf15bit:
    case pf16bit: pixelBytes = 2; break;
    case pf24bit: pixelBytes = 3; break;
    case pf32bit: pixelBytes = 4; break;
    default: RaiseFormatError(texts::kInvalidColorFormat);
  }
  // The header stores each side in 16 bits.
  if (Width() > 0xFFFF || Height() > 0xFFFF) RaiseFormatError(texts::kImageTooLarge);
  uint8_t header[18] = {};
  header[1] = pixelBytes == 1 ? 1 : 0;
  // Type 9 is run-length coded with a colour map, type 10 run-length coded true colour.
  header[2] = pixelBytes == 1 ? 9 : 10;
  header[5] = 0;  // map length 256
  header[6] = 1;
  header[7] = 24;
  header[12] = static_cast<uint8_t>(Width());
  header[13] = static_cast<uint8_t>(Width() >> 8);
  header[14] = static_cast<uint8_t>(Height());
  header[15] = static_cast<uint8_t>(Height() >> 8);
  header[16] = static_cast<uint8_t>(pixelBytes * 8);
  header[17] = 0x20;  // rows from the top
  stream.Write(header, 18);
  if (pixelBytes == 1) {
    // The map is written with 256 entries whatever the palette holds; entries beyond a shorter
    // palette stay black.
    uint8_t map[256 * 3] = {};
    const Palette& palette = GetPalette();
    for (size_t i = 0; i < 256 && i < palette.size(); ++i) {
      map[3 * i] = palette[i].blue;
      map[3 * i + 1] = palette[i].green;
      map[3 * i + 2] = palette[i].red;
    }
    stream.Write(map, sizeof map);
  }
  TTargaRLEDecoder encoder(static_cast<int>(pixelBytes * 8));
  // Room for the worst case of one count byte per pixel: 100 pixels of 3 bytes need at most 400
  // bytes.
  std::vector<uint8_t> packed(size_t{static_cast<uint32_t>(Width())} * (pixelBytes + 1));
  for (int y = 0; y < Height(); ++y) {
    size_t stored = 0;
    // Each row is encoded on its own, so no packet runs across a row end; stored receives the
    // bytes to write.
    encoder.Encode(ScanLine(y), packed.data(), static_cast<size_t>(Width()), stored);
    stream.Write(packed.data(), static_cast<int64_t>(stored));
  }
}

bool TPCXGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t b[128];
  if (Remaining(stream) > 128 && stream.Read(b, 128) == 128) {
    const PcxHeader h = ParsePcx(b);
    result = (h.manufacturer == 10 || h.manufacturer == 12) &&
             (h.version == 0 || h.version == 2 || h.version == 3 || h.version == 5) && h.encoding <= 1;
  }
  stream.SetPosition(position);
  return result;
}

bool TPCXGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < 128) return false;
  uint8_t b[128];
  ReadExact(stream, b, 128);
  const PcxHeader h = ParsePcx(b);
  if (h.manufacturer != 10 && h.manufacturer != 205) return false;
  if (h.xMax < h.xMin || h.yMax < h.yMin) return false;
  // Both corners belong to the picture, so xMin 0 and xMax 319 give 320 pixels.
  p.Width = h.xMax - h.xMin + 1;
  p.Height = h.yMax - h.yMin + 1;
  p.SamplesPerPixel = h.planes;
  p.BitsPerSample = h.bits;
  const unsigned product = unsigned{h.planes} * h.bits;
  // BitsPerPixel is a single byte, so a larger product would be cut to a wrong but plausible
  // depth.
  if (product > 255) return false;
  p.BitsPerPixel = static_cast<uint8_t>(product);
  p.ColorSpace = product > 8 ? pcsRGB : pcsIndexed;
  p.Compression = h.encoding == 1 ? ckRunLength : ckNone;
  p.XResolution = h.hRes;
  p.YResolution = h.vRes;
  return true;
}

// Accepts one plane of 1, 2, 4 or 8 bits, four planes of 1 bit, and three planes of 8 bits; other
// layouts raise an error. Palette and size checks come first, then the data is unpacked in memory
// and converted row by row.
void TPCXGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  struct EndGuard {
    TPCXGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  uint8_t b[128];
  ReadExact(stream, b, 128);
  const PcxHeader h = ParsePcx(b);
  uint64_t dataSize = Remaining(stream);
  auto badColors = [&] { RaiseGraphicErrorFmt(texts::kInvalidColorFormat, {"PCX"}); };

  const bool ega = h.planes == 4 && h.bits == 1;
  const bool trueColor = h.planes == 3 && h.bits == 8;
  if (!ega && !trueColor && !(h.planes == 1 && (h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8)))
    badColors();
  TColorManager& cm = *colorManager_;
  cm.SetSourceColorSpace(p.ColorSpace);
  cm.SetSourceSampleBits(p.BitsPerSample);
  cm.SetSourceSampleCount(p.SamplesPerPixel);
  cm.SetTargetColorSpace(p.ColorSpace == pcsIndexed ? pcsIndexed : pcsBGR);
  // Pixels of 2 bits are widened to 4 bits in the bitmap.
  cm.SetTargetSampleBits(p.BitsPerPixel == 2 ? 4 : p.BitsPerSample);
  cm.SetTargetSampleCount(p.SamplesPerPixel);
  // Four 1-bit planes are merged by hand in the row loop, so the format is set here and not asked
  // of the colour manager.
  const TPixelFormat format = ega ? pf4bit : cm.TargetBitmapFormat();
  SetPixelFormat(format);

  const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
  const size_t rowSize = size_t{h.planes} * h.bytesPerLine;
  // A line must hold all pixels of its plane: 320 pixels of 4 bits need 160 bytes. As width and
  // bits are at least 1, this also keeps rowSize above 0 for the division further down.
  if (uint64_t{h.bytesPerLine} * 8 < uint64_t{width} * h.bits) RaiseFormatError(texts::kInvalidImage);

  // Palette; an 8-bit picture may end with its 256 colours.
  if (format == pf8bit) {
    const int64_t here = stream.Position();
    bool found = false;
    if (dataSize >= 769) {
      stream.SetPosition(here + static_cast<int64_t>(dataSize) - 769);
      uint8_t block[769];
      ReadExact(stream, block, 769);
      // The block is 769 bytes, the mark 12 and 256 colours of 3 bytes. Without the mark these
      // bytes belong to the pixels.
      if (block[0] == 12) {
        const void* data[1] = {block + 1};
        SetPalette(cm.BuildPalette(RowSources(data), plTriples8, 256, false));
        // Takes the palette off the data, so that it is not decoded as pixels.
        dataSize -= 769;
        found = true;
      }
      // Back to the first pixel byte, where the data is read from below.
      stream.SetPosition(here);
    }
    if (!found && h.paletteInfo == 2) SetPalette(cm.BuildGrayPalette(false));
  } else if (format != pf24bit) {
    // Version 3 files carry no palette of their own, so the header's 16 colours are not used for
    // them. Bitmaps of 1 bit get a gray palette in every version.
    if (h.version == 3 && format != pf1bit) {
      SetPalette(SystemPalette16());
    } else if (format == pf1bit) {
      SetPalette(cm.BuildGrayPalette(false));
    } else if (h.paletteInfo == 2) {
      SetPalette(cm.BuildGrayPalette(false));
    } else {
      const void* data[1] = {h.palette16};
      Palette palette = cm.BuildPalette(RowSources(data), plTriples8, 16, false);
      palette.resize(16);
      SetPalette(palette);
    }
  }

  const uint64_t needed = uint64_t{rowSize} * height;
  // A run takes two bytes and stands for at most 63, so 63 times the stored size is an upper
  // bound.
  CheckImageData(width, height, needed, rowSize, p.Compression == ckRunLength ? dataSize * 63 : dataSize);
  SetSize(static_cast<int>(width), static_cast<int>(height));
  progressRect_.Right = static_cast<int>(width);

  // Packed data is read to its end, since its length is not known beforehand; stored data only as
  // far as the rows need.
  std::vector<uint8_t> data(static_cast<size_t>(std::min<uint64_t>(dataSize, p.Compression == ckRunLength ? dataSize : needed)));
  ReadExact(stream, data.data(), data.size());
  size_t available = data.size();
  if (p.Compression == ckRunLength) {
    std::vector<uint8_t> unpacked(static_cast<size_t>(needed));
    TPCXRLEDecoder decoder;
    const uint8_t* source = data.data();
    uint8_t* dest = unpacked.data();
    decoder.Decode(source, dest, data.size(), unpacked.size());
    // From here on data holds the unpacked rows, and available tells how much of them the decoder
    // really filled.
    available = decoder.BytesWritten();
    data.swap(unpacked);
  }

  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kTransfering);
  // Only complete rows are shown: 950 bytes with a rowSize of 100 give 9 rows.
  const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(height, available / rowSize));
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = data.data() + size_t{y} * rowSize;
    uint8_t* line = ScanLine(static_cast<int>(y));
    if (ega) {
      // Each plane gives one bit of the colour index. For x = 10 that is bit 5 of byte 1 in each
      // plane; set in planes 0 and 2 it gives index 5, stored in the high half of line[5]. The OR
      // keeps the neighbouring pixel's half, so it relies on the line being zero beforehand.
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned bit = 7 - x % 8;
        unsigned v = 0;
        for (unsigned plane = 0; plane < 4; ++plane)
          v |= ((row[plane * h.bytesPerLine + x / 8] >> bit) & 1u) << plane;
        line[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
      }
    } else if (trueColor) {
      // The three planes follow each other within a row, bytesPerLine apart and not width apart,
      // since lines may be padded.
      const void* planes[3] = {row, row + h.bytesPerLine, row + 2 * size_t{h.bytesPerLine}};
      cm.ConvertScanline(RowSources(planes), line, width, 0xFF);
    } else {
      cm.ConvertScanline(row, line, width, 0xFF);
    }
    RowProgress(static_cast<int>(y));
  }
  if (rows < height) ReportTruncated(static_cast<int>(rows), static_cast<int>(height));
}

}  // namespace qym::imaging
