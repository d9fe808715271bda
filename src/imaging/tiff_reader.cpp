#include "imaging/tiff_reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "imaging/ccitt_decoders.h"
#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/inflate_decoder.h"
#include "imaging/lzw_decoders.h"
#include "imaging/run_length_decoders.h"
#include "imaging/stream_reading.h"
#include "imaging/thunder_decoder.h"
#include "imaging/tiff_jpeg_decoder.h"

namespace qym::imaging {

namespace {

enum Tag : uint32_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfiguration = 284,
  kT4Options = 292,
  kResolutionUnit = 296,
  kPredictor = 317,
  kColorMap = 320,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kExtraSamples = 338,
  kJPEGTables = 347,
  kYCbCrCoefficients = 529,
  kYCbCrSubSampling = 530,
  kYCbCrPositioning = 531,
};

unsigned TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

TCompressionKind CompressionOf(uint32_t value) {
  switch (value) {
    case 1: return ckNone;
    case 2: return ckFaxMH;
    case 3: return ckFax3;
    case 4: return ckFax4;
    case 5: return ckLZW;
    case 6: return ckOldJPEG;
    case 7: return ckJPEG;
    case 8: case 32946: return ckDeflate;
    case 32766: return ckNeXT;
    case 32771: return ckFaxMHWord;
    case 32773: return ckPackBits;
    case 32809: return ckThunderscan;
    case 32895: return ckIT8CTPAD;
    case 32896: return ckIT8LW;
    case 32897: return ckIT8MP;
    case 32898: return ckIT8BL;
    case 32908: return ckPixarFilm;
    case 32909: return ckPixarLog;
    case 32947: return ckDCS;
    case 34661: return ckJBIG;
    default: return ckUnknown;
  }
}

TPixelColorSpace ColorSpaceOf(uint32_t photometric, uint8_t samples) {
  switch (photometric) {
    case 0: case 1: return pcsGray;
    case 2: return samples < 4 ? pcsRGB : pcsRGBA;
    case 3: return pcsIndexed;
    case 5: return pcsCMYK;
    case 6: return pcsYCbCr;
    case 8: return pcsLab;
    default: return pcsUnknown;
  }
}

// The most bytes `packed` bytes of a compression can unpack to, for the
// checks made before anything is allocated.
uint64_t MaxUnpacked(TCompressionKind kind, uint64_t packed, uint64_t rowBytes) {
  switch (kind) {
    case ckNone: return packed;
    case ckPackBits: return packed * 64;
    case ckLZW: {
      // No code is narrower than 9 bits; the k-th code after a clear stands
      // for at most k + 1 bytes, never more than the table holds.
      const uint64_t codes = packed * 8 / 9 + 1;
      const uint64_t growing = std::min<uint64_t>(codes, 3838);
      return growing * (growing + 3) / 2 + (codes - growing) * 4096;
    }
    case ckDeflate: return packed * 1032 + 65536;
    case ckThunderscan: return packed * 32;
    case ckJPEG: return packed * 1024 + 65536;
    // A fax row can cost a single bit.
    default: return (packed * 8 + 1) * rowBytes;
  }
}

// Undoes horizontal differencing on one row of `pixels` pixels.
void UndoPredictor(uint8_t* row, size_t pixels, unsigned samples, unsigned bits, bool bigEndian) {
  const size_t count = pixels * samples;
  if (bits == 8) {
    for (size_t i = samples; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
  } else if (bits == 16) {
    auto get = [&](size_t i) -> uint16_t {
      return bigEndian ? static_cast<uint16_t>((row[2 * i] << 8) | row[2 * i + 1])
                       : static_cast<uint16_t>(row[2 * i] | (row[2 * i + 1] << 8));
    };
    auto put = [&](size_t i, uint16_t v) {
      if (bigEndian) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else {
        row[2 * i] = static_cast<uint8_t>(v);
        row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
    };
    for (size_t i = samples; i < count; ++i) put(i, static_cast<uint16_t>(get(i) + get(i - samples)));
  }
}

void SwapWords(uint8_t* p, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

}  // namespace

uint16_t TTIFFGraphic::File16(const uint8_t* p) const {
  return BigEndian() ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t TTIFFGraphic::File32(const uint8_t* p) const {
  return BigEndian() ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                     : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool TTIFFGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  const uint64_t remaining = Remaining(stream);
  uint8_t b[8];
  if (remaining > 8 && stream.Read(b, 8) == 8 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) {
    const bool big = b[0] == 'M';
    const uint16_t version = big ? static_cast<uint16_t>((b[2] << 8) | b[3]) : static_cast<uint16_t>(b[2] | (b[3] << 8));
    const uint32_t first = big ? (uint32_t{b[4]} << 24) | (uint32_t{b[5]} << 16) | (uint32_t{b[6]} << 8) | b[7]
                               : uint32_t{b[4]} | (uint32_t{b[5]} << 8) | (uint32_t{b[6]} << 16) | (uint32_t{b[7]} << 24);
    result = version == 42 && first < remaining;
  }
  stream.SetPosition(position);
  return result;
}

void TTIFFGraphic::ReadDirectory(uint32_t offset) {
  TStream& s = *stream_;
  const uint64_t at = basePosition_ + offset;
  if (at > static_cast<uint64_t>(s.Size())) RaiseStreamRead();
  s.SetPosition(static_cast<int64_t>(at));
  uint8_t countBytes[2];
  ReadExact(s, countBytes, 2);
  const size_t count = File16(countBytes);
  std::vector<uint8_t> raw(count * 12);
  ReadExact(s, raw.data(), raw.size());
  directory_.clear();
  directory_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + 12 * i;
    TEntry e{File16(p), File16(p + 2), File32(p + 4), {p[8], p[9], p[10], p[11]}};
    directory_.push_back(e);
  }
  std::stable_sort(directory_.begin(), directory_.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
}

const TTIFFGraphic::TEntry* TTIFFGraphic::FindTag(uint32_t tag) const {
  auto it = std::lower_bound(directory_.begin(), directory_.end(), tag,
                             [](const TEntry& e, uint32_t t) { return e.Tag < t; });
  return it != directory_.end() && it->Tag == tag ? &*it : nullptr;
}

std::vector<uint32_t> TTIFFGraphic::EntryValues(const TEntry& e) const {
  const unsigned size = TypeSize(e.Type);
  if (size == 0 || e.Count == 0) return {};
  const uint64_t bytes = uint64_t{e.Count} * size;
  std::vector<uint8_t> buffer;
  const uint8_t* data = e.Value.data();
  if (bytes > 4) {
    TStream& s = *stream_;
    const uint64_t at = basePosition_ + File32(e.Value.data());
    if (at > static_cast<uint64_t>(s.Size()) || static_cast<uint64_t>(s.Size()) - at < bytes) RaiseStreamRead();
    s.SetPosition(static_cast<int64_t>(at));
    buffer.resize(static_cast<size_t>(bytes));
    ReadExact(s, buffer.data(), buffer.size());
    data = buffer.data();
  }
  std::vector<uint32_t> values;
  values.reserve(size == 8 ? 2 * size_t{e.Count} : e.Count);
  for (uint32_t i = 0; i < e.Count; ++i) {
    const uint8_t* p = data + size_t{i} * size;
    switch (e.Type) {
      case 1: case 2: case 6: case 7: values.push_back(*p); break;
      case 3: case 8: values.push_back(File16(p)); break;
      case 4: case 9: case 11: values.push_back(File32(p)); break;
      case 5: case 10:
        values.push_back(File32(p));
        values.push_back(File32(p + 4));
        break;
      default: break;
    }
  }
  return values;
}

uint32_t TTIFFGraphic::GetTagValue(uint32_t tag, uint32_t defaultValue) const {
  const TEntry* e = FindTag(tag);
  if (e == nullptr || e->Count == 0) return defaultValue;
  switch (e->Type) {
    case 1: case 3: case 4: case 6: case 8: case 9: {
      const auto values = EntryValues(*e);
      return values.empty() ? defaultValue : values[0];
    }
    default: return defaultValue;
  }
}

float TTIFFGraphic::GetTagFloat(uint32_t tag, float defaultValue) const {
  const TEntry* e = FindTag(tag);
  if (e == nullptr || e->Count != 1) return defaultValue;
  const auto values = EntryValues(*e);
  switch (e->Type) {
    case 1: case 3: case 4: return static_cast<float>(values[0]);
    case 6: return static_cast<float>(static_cast<int8_t>(values[0]));
    case 8: return static_cast<float>(static_cast<int16_t>(values[0]));
    case 9: return static_cast<float>(static_cast<int32_t>(values[0]));
    case 5: return values[1] ? static_cast<float>(static_cast<double>(values[0]) / values[1]) : defaultValue;
    case 10:
      return values[1] ? static_cast<float>(static_cast<double>(static_cast<int32_t>(values[0])) /
                                            static_cast<int32_t>(values[1]))
                       : defaultValue;
    case 11: {
      float f;
      std::memcpy(&f, &values[0], 4);
      return f;
    }
    default: return defaultValue;
  }
}

std::vector<uint32_t> TTIFFGraphic::GetTagCardinals(uint32_t tag) const {
  const TEntry* e = FindTag(tag);
  if (e == nullptr || TypeSize(e->Type) == 8) return {};
  return EntryValues(*e);
}

std::vector<float> TTIFFGraphic::GetTagFloats(uint32_t tag) const {
  const TEntry* e = FindTag(tag);
  if (e == nullptr) return {};
  const auto values = EntryValues(*e);
  std::vector<float> floats;
  if (e->Type == 5 || e->Type == 10) {
    for (size_t i = 0; i + 1 < values.size(); i += 2)
      floats.push_back(values[i + 1] ? static_cast<float>(static_cast<double>(values[i]) / values[i + 1]) : 0.0f);
  } else if (e->Type == 11) {
    for (uint32_t v : values) {
      float f;
      std::memcpy(&f, &v, 4);
      floats.push_back(f);
    }
  } else {
    for (uint32_t v : values) floats.push_back(static_cast<float>(v));
  }
  return floats;
}

std::vector<uint8_t> TTIFFGraphic::GetTagBytes(uint32_t tag) const {
  const TEntry* e = FindTag(tag);
  if (e == nullptr) return {};
  std::vector<uint8_t> bytes;
  for (uint32_t v : EntryValues(*e)) {
    if (v > 255) break;
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return bytes;
}

bool TTIFFGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  stream_ = &stream;
  basePosition_ = static_cast<uint64_t>(stream.Position());
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < 8) return false;
  uint8_t header[8];
  ReadExact(stream, header, 8);
  if (header[0] == 'M' && header[1] == 'M') p.Options |= ipBigEndian;
  else if (!(header[0] == 'I' && header[1] == 'I')) return false;
  p.Version = File16(header + 2);
  p.FirstDirectory = File32(header + 4);
  if (p.Version != 42) return false;

  // Walk the chain to the wanted directory; a chain that loops ends it.
  uint32_t offset = p.FirstDirectory;
  std::unordered_set<uint32_t> seen;
  for (uint32_t k = 0; k < imageIndex; ++k) {
    if (offset == 0 || !seen.insert(offset).second) return false;
    const uint64_t at = basePosition_ + offset;
    if (at > static_cast<uint64_t>(stream.Size())) RaiseStreamRead();
    stream.SetPosition(static_cast<int64_t>(at));
    uint8_t b[4];
    ReadExact(stream, b, 2);
    Skip(stream, uint64_t{File16(b)} * 12);
    ReadExact(stream, b, 4);
    offset = File32(b);
  }
  if (offset == 0) return false;
  ReadDirectory(offset);

  const uint32_t width = GetTagValue(kImageWidth, 0), height = GetTagValue(kImageLength, 0);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  p.RowsPerStrip = GetTagCardinals(kRowsPerStrip);
  if (p.RowsPerStrip.empty() || p.RowsPerStrip[0] == 0xFFFFFFFFu) p.RowsPerStrip = {height};
  const uint32_t samples = GetTagValue(kSamplesPerPixel, 1);
  const auto bits = GetTagCardinals(kBitsPerSample);
  const uint32_t bitsPerSample = bits.empty() ? 1 : bits[0];
  if (samples > 255 || bitsPerSample > 255 || samples * bitsPerSample > 255) return false;
  p.SamplesPerPixel = static_cast<uint8_t>(samples);
  p.BitsPerSample = static_cast<uint8_t>(bitsPerSample);
  p.TileWidth = GetTagValue(kTileWidth, 0);
  p.TileLength = GetTagValue(kTileLength, 0);
  if (p.TileWidth && p.TileLength) p.Options |= ipTiled;
  const auto extra = GetTagCardinals(kExtraSamples);
  p.HasAlpha = !extra.empty() && std::none_of(extra.begin(), extra.end(), [](uint32_t v) { return v >= 3; });
  p.BitsPerPixel = static_cast<uint8_t>(samples * bitsPerSample);
  p.Compression = CompressionOf(GetTagValue(kCompression, 0));
  const uint32_t photometric = GetTagValue(kPhotometric, 0);
  p.ColorSpace = ColorSpaceOf(photometric, p.SamplesPerPixel);
  if (photometric == 0) p.Options |= ipMinIsWhite;
  if (photometric == 6) {
    p.YCbCrSubSampling = GetTagBytes(kYCbCrSubSampling);
    if (p.YCbCrSubSampling.size() < 2) p.YCbCrSubSampling = {2, 2};
  }
  p.JPEGColorMode = 0;
  p.JPEGTablesMode = 3;
  p.PlanarConfig = GetTagValue(kPlanarConfiguration, 0);
  p.XResolution = GetTagFloat(kXResolution, 0.0f);
  p.YResolution = GetTagFloat(kYResolution, 0.0f);
  if (GetTagValue(kResolutionUnit, 2) == 3) {
    p.XResolution *= 2.54f;
    p.YResolution *= 2.54f;
  }
  p.Predictor = static_cast<int32_t>(GetTagValue(kPredictor, 0));
  if (GetTagValue(kFillOrder, 1) == 2) p.Options |= ipBitsReversed;
  return true;
}

void TTIFFGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  TImageProperties& p = imageProperties_;
  // The JPEG decoder reads the strip or tile geometry from this record.
  TImageProperties jpegProperties;
  std::unique_ptr<TDecoder> decoder;
  struct EndGuard {
    TTIFFGraphic* self;
    std::unique_ptr<TDecoder>& decoder;
    ~EndGuard() {
      self->Progress(psEnding, 0, false, "");
      if (decoder) {
        try {
          decoder->DecodeEnd();
        } catch (...) {
        }
      }
    }
  } guard{this, decoder};

  ReadDirectory(p.FirstDirectory);
  const bool tiled = (p.Options & ipTiled) != 0;
  const bool bigEndian = BigEndian();
  const uint32_t width = static_cast<uint32_t>(p.Width), height = static_cast<uint32_t>(p.Height);
  const unsigned bits = p.BitsPerSample;
  const unsigned samples = p.SamplesPerPixel;
  const bool planar = p.PlanarConfig == 2 && samples > 1;
  const bool jpeg = p.Compression == ckJPEG;
  auto badColors = [&] { RaiseFormatError(texts::kInvalidColorFormat); };

  // What the samples hold: colour samples, then possibly alpha; further
  // extra samples are passed over.
  TPixelColorSpace space = p.ColorSpace;
  unsigned colorSamples = 1;
  switch (space) {
    case pcsGray: case pcsIndexed: colorSamples = 1; break;
    case pcsRGB: case pcsRGBA: colorSamples = 3; space = pcsRGB; break;
    case pcsCMYK: colorSamples = 4; break;
    case pcsYCbCr: case pcsLab: colorSamples = 3; break;
    default: badColors();
  }
  if (samples < colorSamples) badColors();
  const bool alpha = p.HasAlpha && samples > colorSamples && space != pcsCMYK && space != pcsYCbCr &&
                     space != pcsLab && !(planar && colorSamples == 1);
  const unsigned used = colorSamples + (alpha ? 1 : 0);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) badColors();
  if (colorSamples > 1 && bits != 8 && bits != 16) badColors();
  if (bits < 8 && samples > 1) badColors();
  if (space == pcsIndexed && bits > 8) badColors();
  if (space == pcsLab && bits != 8) badColors();
  // Interleaved YCbCr that stores one chroma pair per block of pixels.
  const std::vector<uint8_t> sub = p.YCbCrSubSampling;
  const unsigned subX = space == pcsYCbCr && !jpeg && sub.size() >= 2 ? sub[0] : 1;
  const unsigned subY = space == pcsYCbCr && !jpeg && sub.size() >= 2 ? sub[1] : 1;
  const bool subsampled = subX != 1 || subY != 1;
  if (subsampled) {
    if ((subX != 2 && subX != 4) || (subY != 1 && subY != 2 && subY != 4) || bits != 8 || planar || tiled) badColors();
  }

  Progress(psStarting, 0, false, texts::kPreparing);
  // Strip or tile places and sizes.
  std::vector<uint32_t> offsets = GetTagCardinals(tiled ? kTileOffsets : kStripOffsets);
  std::vector<uint32_t> counts = GetTagCardinals(tiled ? kTileByteCounts : kStripByteCounts);
  if (tiled && offsets.empty()) {
    offsets = GetTagCardinals(kStripOffsets);
    counts = GetTagCardinals(kStripByteCounts);
  }
  if (offsets.empty()) RaiseFormatError(texts::kInvalidImage);

  // Colour manager.
  TColorManager& cm = *colorManager_;
  cm.SetSourceFlags(0);
  TPixelColorSpace source = space, target = space;
  uint8_t sourceBits = static_cast<uint8_t>(bits), targetBits = static_cast<uint8_t>(bits == 16 ? 8 : bits == 2 ? 4 : bits);
  uint8_t sourceCount = static_cast<uint8_t>(used), targetCount = static_cast<uint8_t>(used);
  switch (space) {
    case pcsIndexed:
    case pcsGray:
      if (alpha) {
        source = pcsGrayAlpha;
        target = pcsIndexed;
        targetBits = 8;
      }
      sourceCount = targetCount = 1;
      break;
    case pcsRGB:
      source = alpha ? pcsRGBA : pcsRGB;
      target = alpha ? pcsBGRA : pcsBGR;
      break;
    default:
      target = pcsBGR;
      targetCount = 3;
      sourceCount = static_cast<uint8_t>(colorSamples);
      break;
  }
  if (jpeg) {
    // The JPEG decoder hands over gray or blue, green, red rows.
    if (colorSamples == 3) {
      source = pcsBGR;
      target = pcsBGR;
    } else if (colorSamples != 1) {
      badColors();
    }
    if (alpha || samples != colorSamples) badColors();
  }
  if (space == pcsLab) cm.SetSourceFlags(sfLightness255);
  cm.SetSourceColorSpace(source);
  cm.SetTargetColorSpace(target);
  cm.SetSourceSampleBits(sourceBits);
  cm.SetTargetSampleBits(targetBits);
  cm.SetSourceSampleCount(sourceCount);
  cm.SetTargetSampleCount(targetCount);
  const TPixelFormat format = source == pcsGrayAlpha ? pf8bit : cm.TargetBitmapFormat();
  if (format == pfCustom) badColors();

  // Chunk geometry.
  const uint32_t chunkWidth = tiled ? p.TileWidth : width;
  const uint32_t rowsPerStrip = std::min(p.RowsPerStrip[0] ? p.RowsPerStrip[0] : height, height);
  const uint32_t chunkHeight = tiled ? p.TileLength : rowsPerStrip;
  const uint32_t across = tiled ? (width + chunkWidth - 1) / chunkWidth : 1;
  const uint32_t down = (height + chunkHeight - 1) / chunkHeight;
  const unsigned planes = planar ? samples : 1;
  const unsigned chunkSamples = planar ? 1 : samples;
  auto rowBytesOf = [&](uint64_t pixels) { return (pixels * bits * chunkSamples + 7) / 8; };
  const uint64_t chunkRowBytes = subsampled ? ((uint64_t{chunkWidth} + subX - 1) / subX) * (subX * subY + 2)
                                            : rowBytesOf(chunkWidth);
  const uint64_t imageRowBytes = subsampled ? chunkRowBytes : rowBytesOf(width);
  p.BytesPerLine = static_cast<int32_t>(std::min<uint64_t>(rowBytesOf(chunkWidth), 0x7FFFFFFF));

  // Before anything is allocated: tiles no larger than the picture needs,
  // the picture within the pixel cap, and the data able to fill it.
  if (tiled && (uint64_t{chunkWidth} * chunkHeight > kMaxImagePixels ||
                uint64_t{chunkWidth} * chunkHeight > (uint64_t{width} + 1024) * (uint64_t{height} + 1024)))
    RaiseFormatError(texts::kInvalidImage);
  {
    const uint64_t size = static_cast<uint64_t>(stream.Size());
    uint64_t maxBytes = 0;
    const uint64_t chunkBytes = chunkRowBytes * chunkHeight;
    for (size_t i = 0; i < offsets.size(); ++i) {
      const uint64_t at = basePosition_ + offsets[i];
      const uint64_t left = at < size ? size - at : 0;
      const uint64_t packed = i < counts.size() ? std::min<uint64_t>(counts[i], left) : left;
      maxBytes += std::min(MaxUnpacked(p.Compression, packed, chunkRowBytes), chunkBytes);
    }
    const uint64_t needed = imageRowBytes * (subsampled ? (height + subY - 1) / subY : height) * planes;
    CheckImageData(width, height, needed, std::min(needed, chunkRowBytes), maxBytes);
  }

  SetPixelFormat(format);
  // Palette.
  if (target == pcsIndexed && source == pcsIndexed) {
    const TEntry* map = FindTag(kColorMap);
    if (map == nullptr || map->Count < 3 || map->Count > 788) badColors();
    std::vector<uint32_t> values = EntryValues(*map);
    std::vector<uint16_t> words(values.begin(), values.end());
    const size_t third = words.size() / 3;
    const void* planesOfMap[3] = {words.data(), words.data() + third, words.data() + 2 * third};
    // The map's values are in machine order already.
    SetPalette(cm.BuildPalette(RowSources(planesOfMap), plPlanes16, static_cast<uint32_t>(third), false));
  } else if (target == pcsIndexed || target == pcsGray) {
    SetPalette(cm.BuildGrayPalette((p.Options & ipMinIsWhite) != 0));
  } else if (space == pcsYCbCr && !jpeg) {
    auto coefficients = GetTagFloats(kYCbCrCoefficients);
    if (coefficients.size() < 3) coefficients = {0.299f, 0.587f, 0.114f};
    const uint8_t stepX = static_cast<uint8_t>(subX), stepY = static_cast<uint8_t>(std::min(subY, subX));
    cm.ConfigureYCbCr({coefficients[0], coefficients[1], coefficients[2]}, stepX, stepY);
  }
  SetSize(static_cast<int>(width), static_cast<int>(height));
  progressRect_.Right = static_cast<int>(width);

  // Decoder.
  const bool reversed = (p.Options & ipBitsReversed) != 0;
  const uint32_t t4 = GetTagValue(kT4Options, 0);
  switch (p.Compression) {
    case ckNone: break;
    case ckPackBits: decoder = std::make_unique<TPackbitsRLEDecoder>(); break;
    case ckLZW: decoder = std::make_unique<TTIFFLZWDecoder>(); break;
    case ckFax3: decoder = std::make_unique<TCCITTFax3Decoder>(t4, reversed, false, chunkWidth); break;
    case ckFaxMH: decoder = std::make_unique<TCCITTMHDecoder>(t4, reversed, false, chunkWidth); break;
    case ckFaxMHWord: decoder = std::make_unique<TCCITTMHDecoder>(t4, reversed, true, chunkWidth); break;
    case ckFax4: decoder = std::make_unique<TCCITTFax4Decoder>(reversed, chunkWidth); break;
    // Every strip is a zlib stream of its own, held whole.
    case ckDeflate: decoder = std::make_unique<TInflateDecoder>(); break;
    case ckThunderscan: decoder = std::make_unique<TThunderDecoder>(chunkWidth); break;
    case ckJPEG:
      p.JPEGTables = GetTagBytes(kJPEGTables);
      jpegProperties = p;
      jpegProperties.Width = static_cast<int32_t>(chunkWidth);
      jpegProperties.YCbCrSubSampling = space == pcsYCbCr ? sub : std::vector<uint8_t>{};
      decoder = std::make_unique<TTIFFJPEGDecoder>(jpegProperties, OnLog());
      break;
    default:
      RaiseGraphicErrorFmt(texts::kNotSupported, {texts::kCompressionScheme, FormatLabel()});
  }
  if ((p.Compression == ckFax3 || p.Compression == ckFaxMH || p.Compression == ckFaxMHWord ||
       p.Compression == ckFax4) &&
      (bits != 1 || samples != 1))
    badColors();
  if (decoder) decoder->DecodeInit();
  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kTransfering);

  const bool predictor = p.Compression != ckNone && p.Predictor == 2;
  const uint64_t chunkBytes = chunkRowBytes * chunkHeight;
  std::vector<uint8_t> packed, chunk(tiled ? static_cast<size_t>(chunkBytes) : 0);
  std::vector<std::vector<uint8_t>> band(planes);
  std::vector<uint8_t> rowBuffer;
  if (subsampled) rowBuffer.resize(size_t{width} * 3 + 16);
  else if (!planar && samples > used) rowBuffer.resize(size_t{width} * used * (bits / 8));

  bool cutShort = false;
  int rowsWithData = 0;
  p.StripCount = static_cast<int32_t>(offsets.size());
  p.RowCursor = 0;

  // Reads chunk `index` and unpacks `rows` rows of it into `target` (zeroed
  // by the caller); false when the file holds none of its data.
  // Decoders that tell how much they wrote need no cleared target.
  const bool zeroed = p.Compression != ckDeflate && p.Compression != ckLZW;
  auto readChunk = [&](size_t index, uint32_t rows, uint8_t* target) -> bool {
    const size_t want = static_cast<size_t>(chunkRowBytes * rows);
    if (index >= offsets.size()) {
      if (!zeroed) std::memset(target, 0, want);
      cutShort = true;
      return false;
    }
    const uint64_t size = static_cast<uint64_t>(stream.Size());
    const uint64_t at = basePosition_ + offsets[index];
    const uint64_t left = at < size ? size - at : 0;
    uint64_t count = index < counts.size() ? counts[index] : (decoder ? left : want);
    if (count > left) {
      cutShort = true;
      count = left;
    }
    if (count == 0) {
      if (!zeroed) std::memset(target, 0, want);
      return false;
    }
    stream.SetPosition(static_cast<int64_t>(at));
    if (!decoder) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(count, want));
      ReadExact(stream, target, take);
      if (take < want) cutShort = true;
      return true;
    }
    // Packed data is decoded where the stream holds it, when it is in memory.
    const uint8_t* src = BytesInMemory(stream);
    if (src == nullptr) {
      packed.resize(static_cast<size_t>(count));
      ReadExact(stream, packed.data(), packed.size());
      src = packed.data();
    }
    const size_t packedSize = static_cast<size_t>(count);
    uint8_t* dst = target;
    if (jpeg) {
      jpegProperties.RowCursor = tiled ? 0 : p.RowCursor;
      jpegProperties.Height = tiled ? static_cast<int32_t>(chunkHeight) : p.Height;
      jpegProperties.RowsPerStrip = {tiled ? chunkHeight : rowsPerStrip};
      jpegProperties.BytesPerLine = static_cast<int32_t>(chunkRowBytes);
    }
    const size_t room = jpeg && tiled ? static_cast<size_t>(chunkBytes) : want;
    decoder->Decode(src, dst, packedSize, room);
    // Rows the data did not reach stay blank.
    if (!zeroed) {
      size_t written = room;
      if (p.Compression == ckDeflate) written = static_cast<TInflateDecoder&>(*decoder).BytesWritten();
      if (p.Compression == ckLZW) written = static_cast<TTIFFLZWDecoder&>(*decoder).BytesWritten();
      std::memset(target + written, 0, room - written);
    }
    if (predictor)
      for (uint32_t r = 0; r < rows; ++r)
        UndoPredictor(target + r * chunkRowBytes, chunkWidth, chunkSamples, bits, bigEndian);
    return true;
  };

  uint32_t stripInList = 0;
  for (uint32_t bandIndex = 0; p.RowCursor < p.Height; ++bandIndex) {
    uint32_t bandRows;
    if (tiled || planar) {
      bandRows = std::min(chunkHeight, height - static_cast<uint32_t>(p.RowCursor));
    } else {
      // Strips in order, each with its own rows-per-strip value (the last
      // one for strips beyond the list).
      if (stripInList >= offsets.size()) {
        cutShort = true;
        break;
      }
      const uint32_t listed = p.RowsPerStrip[std::min<size_t>(stripInList, p.RowsPerStrip.size() - 1)];
      bandRows = std::min(listed ? listed : height, height - static_cast<uint32_t>(p.RowCursor));
    }
    bool anyData = false;
    for (unsigned plane = 0; plane < planes; ++plane) {
      auto& buffer = band[plane];
      if (zeroed || tiled || subsampled) buffer.assign(static_cast<size_t>(imageRowBytes * bandRows), 0);
      else buffer.resize(static_cast<size_t>(imageRowBytes * bandRows));
      if (plane >= used) continue;
      if (!tiled) {
        const size_t index = planar ? size_t{plane} * down + bandIndex : stripInList;
        if (readChunk(index, subsampled ? (bandRows + subY - 1) / subY : bandRows, buffer.data())) anyData = true;
        continue;
      }
      for (uint32_t tx = 0; tx < across; ++tx) {
        const size_t index = (size_t{plane} * down + bandIndex) * across + tx;
        if (zeroed) std::memset(chunk.data(), 0, chunk.size());
        if (!readChunk(index, chunkHeight, chunk.data())) continue;
        anyData = true;
        const uint64_t x0 = uint64_t{tx} * chunkWidth;
        const uint64_t pixels = std::min<uint64_t>(chunkWidth, width - x0);
        const size_t start = static_cast<size_t>(rowBytesOf(x0));
        const size_t bytes = static_cast<size_t>(std::min<uint64_t>(rowBytesOf(pixels), imageRowBytes - start));
        for (uint32_t r = 0; r < bandRows; ++r)
          std::memcpy(buffer.data() + r * imageRowBytes + start, chunk.data() + r * chunkRowBytes, bytes);
      }
    }
    ++stripInList;
    if (anyData) rowsWithData = p.RowCursor + static_cast<int32_t>(bandRows);

    // Convert the band's rows.
    for (uint32_t r = 0; r < bandRows && p.RowCursor < p.Height; ++r) {
      const void* sources[4] = {};
      for (unsigned plane = 0; plane < std::min(planes, used); ++plane) {
        uint8_t* row = band[plane].data() + r * imageRowBytes;
        if (bits == 16 && bigEndian) SwapWords(row, static_cast<size_t>(imageRowBytes));
        sources[plane] = row;
      }
      uint8_t* line = ScanLine(p.RowCursor);
      if (subsampled) {
        // Spread one row out of the blocks: Y of this row, the block's chroma.
        const uint8_t* blocks = band[0].data() + (r / subY) * imageRowBytes;
        const unsigned inBlock = r % subY;
        uint8_t* out = rowBuffer.data();
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* block = blocks + (x / subX) * (subX * subY + 2);
          out[3 * x] = block[inBlock * subX + x % subX];
          out[3 * x + 1] = block[subX * subY];
          out[3 * x + 2] = block[subX * subY + 1];
        }
        cm.ConvertScanline(rowBuffer.data(), line, width, 0xFF);
      } else if (planar) {
        cm.ConvertScanline(RowSources(sources, used == 1 ? 1 : used), line, width, 0xFF);
      } else if (samples > used) {
        const size_t unit = bits / 8;
        const uint8_t* in = static_cast<const uint8_t*>(sources[0]);
        uint8_t* out = rowBuffer.data();
        for (uint32_t x = 0; x < width; ++x) {
          std::memcpy(out, in, used * unit);
          out += used * unit;
          in += samples * unit;
        }
        cm.ConvertScanline(rowBuffer.data(), line, width, 0xFF);
      } else {
        cm.ConvertScanline(sources[0], line, width, 0xFF);
      }
      ++p.RowCursor;
      RowProgress(p.RowCursor);
    }
    p.StripIndex = static_cast<int32_t>(stripInList);
  }
  if (cutShort) ReportTruncated(std::min(rowsWithData, p.Height), p.Height);
}

bool TEPSGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t h[30];
  if (Remaining(stream) > 30 && stream.Read(h, 30) == 30) {
    auto little = [&](int at) {
      return uint32_t{h[at]} | (uint32_t{h[at + 1]} << 8) | (uint32_t{h[at + 2]} << 16) | (uint32_t{h[at + 3]} << 24);
    };
    result = h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 && h[3] == 0xC6 &&
             static_cast<uint64_t>(position) + 30 < little(20) && little(24) > 0;
  }
  stream.SetPosition(position);
  return result;
}

void TEPSGraphic::LoadFromStream(TStream& stream) {
  ReleaseImage();
  const int64_t start = stream.Position();
  uint8_t h[30];
  if (Remaining(stream) < 30) RaiseGraphicErrorFmt(texts::kInvalidImage, {"EPS"});
  ReadExact(stream, h, 30);
  if (!(h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 && h[3] == 0xC6)) RaiseGraphicErrorFmt(texts::kInvalidImage, {"EPS"});
  const uint32_t tiffOffset = uint32_t{h[20]} | (uint32_t{h[21]} << 8) | (uint32_t{h[22]} << 16) | (uint32_t{h[23]} << 24);
  if (static_cast<uint64_t>(start) + tiffOffset > static_cast<uint64_t>(stream.Size())) RaiseStreamRead();
  stream.SetPosition(start + tiffOffset);
  TTIFFGraphic::LoadFromStream(stream);
}

}  // namespace qym::imaging
