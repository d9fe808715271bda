/*
 * Reads TIFF pictures in strips or tiles, interleaved or planar, and the TIFF part of binary EPS
 * files. ReadImageProperties parses the header and one directory into imageProperties_, and the
 * tag getters look values up in that directory. Loading is done by TLoad: it settles layout,
 * colours and chunk sizes, checks them before the bitmap is sized, then takes each band from
 * packed chunk to band buffer to bitmap rows. File offsets count from basePosition_. RowCursor in
 * the shared properties links the band being read to the bitmap row being written, so the order of
 * the steps matters.
 */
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

// Bytes per value of a TIFF field type. 0 marks an unknown type, for which EntryValues returns
// nothing.
unsigned TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// Knows more schemes than MakeDecoder can start; the others are refused there with an error.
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

// Photometric 0 and 1 both become gray, with the reversed meaning of 0 kept in ipMinIsWhite. The
// RGBA answer for four or more samples is provisional: ReadLayout folds it back into RGB and
// decides on alpha from the extra samples.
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
    // Two packed bytes can repeat one byte 128 times, hence 64 to 1.
    case ckPackBits: return packed * 64;
    case ckLZW: {
      // No code is narrower than 9 bits; the k-th code after a clear stands
      // for at most k + 1 bytes, never more than the table holds.
      const uint64_t codes = packed * 8 / 9 + 1;
      // The sum of k + 1 over the first n codes is n(n + 3) / 2: 2 packed bytes hold up to 2
      // codes, which give 2 + 3 = 5 bytes. Codes beyond the growing stretch count as 4096 bytes
      // each.
      const uint64_t growing = std::min<uint64_t>(codes, 3838);
      return growing * (growing + 3) / 2 + (codes - growing) * 4096;
    }
    // Deflate cannot expand beyond 1032 to 1, which is 258 bytes from 2 bits; the constant adds
    // slack for tiny inputs.
    case ckDeflate: return packed * 1032 + 65536;
    // One byte can stand for a run of 63 pixels, which fill just under 32 bytes.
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
    // Each sample holds the difference from the same channel one pixel back. Going left to right
    // adds to a neighbour already restored: with 3 samples, 10 20 30 1 2 3 becomes 10 20 30 11 22
    // 33, modulo 256.
    for (size_t i = samples; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
  } else if (bits == 16) {
    // The 16-bit sums are made on values in file byte order and stored back the same way, because
    // ConvertRow swaps the bytes later.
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

// Probes without side effects: the stream position is put back, and the byte order is worked out
// locally because the properties do not describe this stream yet.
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
    // 42 is the TIFF version number, and the first directory has to start inside the remaining
    // data.
    result = version == 42 && first < remaining;
  }
  stream.SetPosition(position);
  return result;
}

// Replaces directory_ with the entries found at `offset`, which counts from the start of the TIFF
// data and not from the start of the stream.
void TTIFFGraphic::ReadDirectory(uint32_t offset) {
  TStream& s = *stream_;
  const uint64_t at = basePosition_ + offset;
  if (at > static_cast<uint64_t>(s.Size())) RaiseStreamRead();
  s.SetPosition(static_cast<int64_t>(at));
  uint8_t countBytes[2];
  ReadExact(s, countBytes, 2);
  const size_t count = File16(countBytes);
  // The count has 16 bits, so even the largest table takes just 65535 * 12 = 786420 bytes.
  std::vector<uint8_t> raw(count * 12);
  ReadExact(s, raw.data(), raw.size());
  directory_.clear();
  directory_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + 12 * i;
    // The last four bytes stay in file order, since they hold either the values themselves or an
    // offset, depending on type and count.
    TEntry e{File16(p), File16(p + 2), File32(p + 4), {p[8], p[9], p[10], p[11]}};
    directory_.push_back(e);
  }
  // FindTag uses a binary search, so the order must hold even if the file's entries are unsorted.
  // The stable sort keeps duplicates in file order, and the search then finds the first of them.
  std::stable_sort(directory_.begin(), directory_.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
}

const TTIFFGraphic::TEntry* TTIFFGraphic::FindTag(uint32_t tag) const {
  auto it = std::lower_bound(directory_.begin(), directory_.end(), tag,
                             [](const TEntry& e, uint32_t t) { return e.Tag < t; });
  return it != directory_.end() && it->Tag == tag ? &*it : nullptr;
}

// Returns the values as raw 32-bit numbers in machine order. Signed bytes and shorts are not
// sign-extended, floats come as their bit pattern, and a rational yields two numbers, numerator
// first. Doubles yield none. GetTagFloat and GetTagFloats interpret the result.
std::vector<uint32_t> TTIFFGraphic::EntryValues(const TEntry& e) const {
  const unsigned size = TypeSize(e.Type);
  if (size == 0 || e.Count == 0) return {};
  const uint64_t bytes = uint64_t{e.Count} * size;
  std::vector<uint8_t> buffer;
  const uint8_t* data = e.Value.data();
  // Values of up to 4 bytes sit in the entry: two shorts fit, while three need 6 bytes and are
  // found through the offset.
  if (bytes > 4) {
    TStream& s = *stream_;
    const uint64_t at = basePosition_ + File32(e.Value.data());
    // Testing the offset first keeps the subtraction from wrapping. The check also stands before
    // the resize, so a huge count cannot allocate more than the stream holds.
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

// Gives the first value of an integer entry. Other types, text and rationals among them, count as
// missing and give the default.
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
  // Exactly one value is wanted. The cases below read values[0], and for rationals values[1],
  // which EntryValues supplies for those types; other types reach the default without touching the
  // list.
  if (e == nullptr || e->Count != 1) return defaultValue;
  const auto values = EntryValues(*e);
  switch (e->Type) {
    case 1: case 3: case 4: return static_cast<float>(values[0]);
    // The narrowing cast restores the sign that EntryValues left out: 0xFF becomes -1.
    case 6: return static_cast<float>(static_cast<int8_t>(values[0]));
    case 8: return static_cast<float>(static_cast<int16_t>(values[0]));
    case 9: return static_cast<float>(static_cast<int32_t>(values[0]));
    // A zero denominator gives the default instead of a division by zero.
    case 5: return values[1] ? static_cast<float>(static_cast<double>(values[0]) / values[1]) : defaultValue;
    case 10:
      return values[1] ? static_cast<float>(static_cast<double>(static_cast<int32_t>(values[0])) /
                                            static_cast<int32_t>(values[1]))
                       : defaultValue;
    case 11: {
      float f;
      // The 32 bits already are the float's pattern, so they are copied and not converted.
      std::memcpy(&f, &values[0], 4);
      return f;
    }
    default: return defaultValue;
  }
}

std::vector<uint32_t> TTIFFGraphic::GetTagCardinals(uint32_t tag) const {
  const TEntry* e = FindTag(tag);
  // Types of 8 bytes are refused, because a rational would show up as two separate whole numbers.
  if (e == nullptr || TypeSize(e->Type) == 8) return {};
  return EntryValues(*e);
}

std::vector<float> TTIFFGraphic::GetTagFloats(uint32_t tag) const {
  const TEntry* e = FindTag(tag);
  if (e == nullptr) return {};
  const auto values = EntryValues(*e);
  std::vector<float> floats;
  if (e->Type == 5 || e->Type == 10) {
    // A zero denominator becomes 0 and is not dropped, so later values keep their positions in the
    // list.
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
    // Stops at the first value that does not fit a byte, so the result can be shorter than the
    // entry; ReadImageProperties checks the length of the subsampling pair for that reason.
    if (v > 255) break;
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return bytes;
}

// Returns false if the data is no usable TIFF or has no image of that index; reads past the end
// raise an error instead. The stream and its start position are remembered for later tag lookups,
// so the stream must still exist when tags are read.
bool TTIFFGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  stream_ = &stream;
  basePosition_ = static_cast<uint64_t>(stream.Position());
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < 8) return false;
  uint8_t header[8];
  ReadExact(stream, header, 8);
  // The byte order is recorded before the first number is read through File16 and File32.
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
    // Passes over the 12-byte entries to reach the offset of the next directory; 0 there ends the
    // chain.
    Skip(stream, uint64_t{File16(b)} * 12);
    ReadExact(stream, b, 4);
    offset = File32(b);
  }
  if (offset == 0) return false;
  ReadDirectory(offset);

  const uint32_t width = GetTagValue(kImageWidth, 0), height = GetTagValue(kImageLength, 0);
  // Sizes are kept as signed 32-bit numbers, so larger ones are refused before the casts.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  p.RowsPerStrip = GetTagCardinals(kRowsPerStrip);
  // 0xFFFFFFFF is how TIFF says that one strip holds the whole picture. That and a missing tag
  // become the real height, so the list is not empty from here on.
  if (p.RowsPerStrip.empty() || p.RowsPerStrip[0] == 0xFFFFFFFFu) p.RowsPerStrip = {height};
  const uint32_t samples = GetTagValue(kSamplesPerPixel, 1);
  const auto bits = GetTagCardinals(kBitsPerSample);
  const uint32_t bitsPerSample = bits.empty() ? 1 : bits[0];
  // With both factors tested first, the product stays at 255 * 255 or less and cannot overflow. It
  // is limited to 255 itself because BitsPerPixel is stored in a byte.
  if (samples > 255 || bitsPerSample > 255 || samples * bitsPerSample > 255) return false;
  p.SamplesPerPixel = static_cast<uint8_t>(samples);
  p.BitsPerSample = static_cast<uint8_t>(bitsPerSample);
  p.TileWidth = GetTagValue(kTileWidth, 0);
  p.TileLength = GetTagValue(kTileLength, 0);
  if (p.TileWidth && p.TileLength) p.Options |= ipTiled;
  const auto extra = GetTagCardinals(kExtraSamples);
  // Extra samples of kind 0 to 2 count as alpha; a single higher value rules alpha out.
  p.HasAlpha = !extra.empty() && std::none_of(extra.begin(), extra.end(), [](uint32_t v) { return v >= 3; });
  p.BitsPerPixel = static_cast<uint8_t>(samples * bitsPerSample);
  p.Compression = CompressionOf(GetTagValue(kCompression, 0));
  const uint32_t photometric = GetTagValue(kPhotometric, 0);
  p.ColorSpace = ColorSpaceOf(photometric, p.SamplesPerPixel);
  if (photometric == 0) p.Options |= ipMinIsWhite;
  if (photometric == 6) {
    p.YCbCrSubSampling = GetTagBytes(kYCbCrSubSampling);
    // 2 by 2 is TIFF's default when the tag is absent.
    if (p.YCbCrSubSampling.size() < 2) p.YCbCrSubSampling = {2, 2};
  }
  p.JPEGColorMode = 0;
  p.JPEGTablesMode = 3;
  p.PlanarConfig = GetTagValue(kPlanarConfiguration, 0);
  p.XResolution = GetTagFloat(kXResolution, 0.0f);
  p.YResolution = GetTagFloat(kYResolution, 0.0f);
  // Unit 3 means per centimetre. The properties hold dots per inch, so 100 per centimetre becomes
  // 254.
  if (GetTagValue(kResolutionUnit, 2) == 3) {
    p.XResolution *= 2.54f;
    p.YResolution *= 2.54f;
  }
  p.Predictor = static_cast<int32_t>(GetTagValue(kPredictor, 0));
  // Fill order 2 puts the first pixel in the lowest bit; MakeDecoder passes this on to the fax
  // decoders.
  if (GetTagValue(kFillOrder, 1) == 2) p.Options |= ipBitsReversed;
  return true;
}

// One load of the first directory's picture, step by step: what the
// samples hold, the colour conversion, where the strips or tiles lie and
// how large they may get, the palette, the decoder, then band by band the
// chunks read and the rows converted.
class TTIFFGraphic::TLoad {
 public:
  TLoad(TTIFFGraphic& graphic, TStream& stream)
      : g_(graphic), stream_(stream), p_(graphic.imageProperties_), cm_(*graphic.colorManager_) {}
  // The decoder ends and the progress closes on every way out.
  ~TLoad() {
    g_.Progress(psEnding, 0, false, "");
    if (decoder_) {
      // An exception escaping a destructor would end the program, so a failing DecodeEnd is
      // swallowed.
      try {
        decoder_->DecodeEnd();
      } catch (...) {
      }
    }
  }
  TLoad(const TLoad&) = delete;
  TLoad& operator=(const TLoad&) = delete;

  void Run() {
    // The tag lookups below work on directory_, which must hold the first directory whichever one
    // was read last.
    g_.ReadDirectory(p_.FirstDirectory);
    ReadLayout();
    g_.Progress(psStarting, 0, false, texts::kPreparing);
    ReadChunkPlaces();
    const TPixelFormat format = SetUpColors();
    // The size check, the decoders and the band buffers all use the chunk sizes, so these are
    // measured first.
    MeasureChunks();
    CheckDataSize();
    g_.SetPixelFormat(format);
    SetUpPalette();
    g_.SetSize(static_cast<int>(width_), static_cast<int>(height_));
    g_.progressRect_.Right = static_cast<int>(width_);
    MakeDecoder();
    g_.Progress(psEnding, 0, false, "");
    g_.Progress(psStarting, 0, false, texts::kTransfering);
    ReadBands();
    // Missing data does not fail the load: the rows that were found are kept and the shortage is
    // reported.
    if (cutShort_) g_.ReportTruncated(std::min(rowsWithData_, p_.Height), p_.Height);
  }

 private:
  [[noreturn]] void BadColors() const { g_.RaiseFormatError(texts::kInvalidColorFormat); }
  // Rounds up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2. It needs
  // chunkSamples_, which MeasureChunks sets.
  uint64_t RowBytesOf(uint64_t pixels) const { return (pixels * bits_ * chunkSamples_ + 7) / 8; }

  // What the samples hold: colour samples, then possibly alpha; further
  // extra samples are passed over. Interleaved YCbCr may store one chroma
  // pair per block of pixels.
  void ReadLayout() {
    tiled_ = (p_.Options & ipTiled) != 0;
    bigEndian_ = g_.BigEndian();
    width_ = static_cast<uint32_t>(p_.Width);
    height_ = static_cast<uint32_t>(p_.Height);
    bits_ = p_.BitsPerSample;
    samples_ = p_.SamplesPerPixel;
    // With a single sample, separate planes and interleaving are the same, so the simpler path is
    // taken.
    planar_ = p_.PlanarConfig == 2 && samples_ > 1;
    jpeg_ = p_.Compression == ckJPEG;
    space_ = p_.ColorSpace;
    switch (space_) {
      case pcsGray: case pcsIndexed: colorSamples_ = 1; break;
      case pcsRGB: case pcsRGBA: colorSamples_ = 3; space_ = pcsRGB; break;
      case pcsCMYK: colorSamples_ = 4; break;
      case pcsYCbCr: case pcsLab: colorSamples_ = 3; break;
      default: BadColors();
    }
    if (samples_ < colorSamples_) BadColors();
    // Alpha needs a sample beyond the colours. CMYK, YCbCr and Lab pictures drop it, as do planar
    // pictures with a single colour sample.
    alpha_ = p_.HasAlpha && samples_ > colorSamples_ && space_ != pcsCMYK && space_ != pcsYCbCr &&
             space_ != pcsLab && !(planar_ && colorSamples_ == 1);
    used_ = colorSamples_ + (alpha_ ? 1 : 0);
    if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 16) BadColors();
    if (colorSamples_ > 1 && bits_ != 8 && bits_ != 16) BadColors();
    // ConvertRow drops surplus samples in units of bits_ / 8 bytes, which would be 0 for smaller
    // samples.
    if (bits_ < 8 && samples_ > 1) BadColors();
    if (space_ == pcsIndexed && bits_ > 8) BadColors();
    if (space_ == pcsLab && bits_ != 8) BadColors();
    sub_ = p_.YCbCrSubSampling;
    // The JPEG decoder returns pixels with the chroma already spread, so blocks have to be handled
    // just for the other compressions.
    subX_ = space_ == pcsYCbCr && !jpeg_ && sub_.size() >= 2 ? sub_[0] : 1;
    subY_ = space_ == pcsYCbCr && !jpeg_ && sub_.size() >= 2 ? sub_[1] : 1;
    subsampled_ = subX_ != 1 || subY_ != 1;
    if (subsampled_ &&
        ((subX_ != 2 && subX_ != 4) || (subY_ != 1 && subY_ != 2 && subY_ != 4) || bits_ != 8 || planar_ || tiled_))
      BadColors();
  }

  // Strip or tile places and sizes.
  void ReadChunkPlaces() {
    offsets_ = g_.GetTagCardinals(tiled_ ? kTileOffsets : kStripOffsets);
    counts_ = g_.GetTagCardinals(tiled_ ? kTileByteCounts : kStripByteCounts);
    // A tiled picture without tile offsets may list its tiles under the strip tags.
    if (tiled_ && offsets_.empty()) {
      offsets_ = g_.GetTagCardinals(kStripOffsets);
      counts_ = g_.GetTagCardinals(kStripByteCounts);
    }
    if (offsets_.empty()) g_.RaiseFormatError(texts::kInvalidImage);
  }

  // The colour manager from the samples to the bitmap's pixels; the
  // bitmap's pixel format.
  TPixelFormat SetUpColors() {
    // The colour manager belongs to the graphic, so flags from an earlier load are cleared first.
    cm_.SetSourceFlags(0);
    source_ = space_;
    target_ = space_;
    uint8_t sourceBits = static_cast<uint8_t>(bits_);
    // The bitmap gets 1, 4 or 8 bits per sample: 16 is reduced to 8, and 2 is widened to 4.
    uint8_t targetBits = static_cast<uint8_t>(bits_ == 16 ? 8 : bits_ == 2 ? 4 : bits_);
    uint8_t sourceCount = static_cast<uint8_t>(used_), targetCount = static_cast<uint8_t>(used_);
    switch (space_) {
      case pcsIndexed:
      case pcsGray:
        if (alpha_) {
          // Gray with alpha ends in an 8-bit indexed bitmap, for which SetUpPalette builds a gray
          // ramp.
          source_ = pcsGrayAlpha;
          target_ = pcsIndexed;
          targetBits = 8;
        }
        sourceCount = targetCount = 1;
        break;
      case pcsRGB:
        source_ = alpha_ ? pcsRGBA : pcsRGB;
        target_ = alpha_ ? pcsBGRA : pcsBGR;
        break;
      default:
        // CMYK, YCbCr and Lab all end as three-sample BGR, without alpha.
        target_ = pcsBGR;
        targetCount = 3;
        sourceCount = static_cast<uint8_t>(colorSamples_);
        break;
    }
    if (jpeg_) {
      // The JPEG decoder hands over gray or blue, green, red rows.
      if (colorSamples_ == 3) {
        source_ = pcsBGR;
        target_ = pcsBGR;
      } else if (colorSamples_ != 1) {
        BadColors();
      }
      // The decoder's rows hold colour samples alone, so files with surplus samples are refused.
      if (alpha_ || samples_ != colorSamples_) BadColors();
    }
    if (space_ == pcsLab) cm_.SetSourceFlags(sfLightness255);
    cm_.SetSourceColorSpace(source_);
    cm_.SetTargetColorSpace(target_);
    cm_.SetSourceSampleBits(sourceBits);
    cm_.SetTargetSampleBits(targetBits);
    cm_.SetSourceSampleCount(sourceCount);
    cm_.SetTargetSampleCount(targetCount);
    const TPixelFormat format = source_ == pcsGrayAlpha ? pf8bit : cm_.TargetBitmapFormat();
    if (format == pfCustom) BadColors();
    return format;
  }

  // The size of a strip or tile and of its rows, and how many there are.
  void MeasureChunks() {
    chunkWidth_ = tiled_ ? p_.TileWidth : width_;
    // A listed 0 stands for the full height. Together with the cap this keeps chunkHeight_ between
    // 1 and the height for strips, as it is a divisor below.
    rowsPerStrip_ = std::min(p_.RowsPerStrip[0] ? p_.RowsPerStrip[0] : height_, height_);
    chunkHeight_ = tiled_ ? p_.TileLength : rowsPerStrip_;
    // Rounded up so that a partly used last tile counts: width 100 with tiles of 32 gives 4.
    across_ = tiled_ ? (width_ + chunkWidth_ - 1) / chunkWidth_ : 1;
    down_ = (height_ + chunkHeight_ - 1) / chunkHeight_;
    planes_ = planar_ ? samples_ : 1;
    chunkSamples_ = planar_ ? 1 : samples_;
    // A subsampled row is a row of blocks covering subY_ pixel rows; each block holds its Y
    // samples and one chroma pair. Width 5 at 2 by 2 needs 3 blocks of 4 + 2 bytes, 18 in all.
    chunkRowBytes_ = subsampled_ ? ((uint64_t{chunkWidth_} + subX_ - 1) / subX_) * (subX_ * subY_ + 2)
                                 : RowBytesOf(chunkWidth_);
    imageRowBytes_ = subsampled_ ? chunkRowBytes_ : RowBytesOf(width_);
    chunkBytes_ = chunkRowBytes_ * chunkHeight_;
    p_.BytesPerLine = static_cast<int32_t>(std::min<uint64_t>(RowBytesOf(chunkWidth_), 0x7FFFFFFF));
  }

  // Before anything is allocated: tiles no larger than the picture needs,
  // the picture within the pixel cap, and the data able to fill it.
  void CheckDataSize() const {
    // Tiles may overhang the picture, so 1024 pixels of slack are granted in each direction.
    if (tiled_ && (uint64_t{chunkWidth_} * chunkHeight_ > kMaxImagePixels ||
                   uint64_t{chunkWidth_} * chunkHeight_ > (uint64_t{width_} + 1024) * (uint64_t{height_} + 1024)))
      g_.RaiseFormatError(texts::kInvalidImage);
    const uint64_t size = static_cast<uint64_t>(stream_.Size());
    uint64_t maxBytes = 0;
    for (size_t i = 0; i < offsets_.size(); ++i) {
      const uint64_t at = g_.basePosition_ + offsets_[i];
      const uint64_t left = at < size ? size - at : 0;
      const uint64_t packed = i < counts_.size() ? std::min<uint64_t>(counts_[i], left) : left;
      // A chunk counts for no more than its stored bytes can unpack to and no more than its own
      // size, so an inflated byte count cannot make up for missing chunks.
      maxBytes += std::min(MaxUnpacked(p_.Compression, packed, chunkRowBytes_), chunkBytes_);
    }
    // Subsampled data is counted in rows of blocks: height 5 with subY_ 2 needs 3.
    const uint64_t needed = imageRowBytes_ * (subsampled_ ? (height_ + subY_ - 1) / subY_ : height_) * planes_;
    g_.CheckImageData(width_, height_, needed, std::min(needed, chunkRowBytes_), maxBytes);
  }

  // The colour map, a gray ramp, or the YCbCr conversion.
  void SetUpPalette() {
    if (target_ == pcsIndexed && source_ == pcsIndexed) {
      const TEntry* map = g_.FindTag(kColorMap);
      if (map == nullptr || map->Count < 3 || map->Count > 788) BadColors();
      std::vector<uint32_t> values = g_.EntryValues(*map);
      std::vector<uint16_t> words(values.begin(), values.end());
      // The map lists all reds, then all greens, then all blues: 768 values make three planes of
      // 256.
      const size_t third = words.size() / 3;
      const void* planesOfMap[3] = {words.data(), words.data() + third, words.data() + 2 * third};
      // The map's values are in machine order already.
      g_.SetPalette(cm_.BuildPalette(RowSources(planesOfMap), plPlanes16, static_cast<uint32_t>(third), false));
    } else if (target_ == pcsIndexed || target_ == pcsGray) {
      // The pixels keep their stored values; that 0 means white is expressed in the ramp alone.
      g_.SetPalette(cm_.BuildGrayPalette((p_.Options & ipMinIsWhite) != 0));
    } else if (space_ == pcsYCbCr && !jpeg_) {
      auto coefficients = g_.GetTagFloats(kYCbCrCoefficients);
      // The fallback is TIFF's default, the CCIR 601 luma weights.
      if (coefficients.size() < 3) coefficients = {0.299f, 0.587f, 0.114f};
      const uint8_t stepX = static_cast<uint8_t>(subX_), stepY = static_cast<uint8_t>(std::min(subY_, subX_));
      cm_.ConfigureYCbCr({coefficients[0], coefficients[1], coefficients[2]}, stepX, stepY);
    }
  }

  // The decoder of the compression (none for uncompressed data), started.
  void MakeDecoder() {
    const bool reversed = (p_.Options & ipBitsReversed) != 0;
    const uint32_t t4 = g_.GetTagValue(kT4Options, 0);
    switch (p_.Compression) {
      case ckNone: break;
      case ckPackBits: decoder_ = std::make_unique<TPackbitsRLEDecoder>(); break;
      case ckLZW: decoder_ = std::make_unique<TTIFFLZWDecoder>(); break;
      // Fax rows end at the chunk's width, which for tiles differs from the picture's.
      case ckFax3: decoder_ = std::make_unique<TCCITTFax3Decoder>(t4, reversed, false, chunkWidth_); break;
      case ckFaxMH: decoder_ = std::make_unique<TCCITTMHDecoder>(t4, reversed, false, chunkWidth_); break;
      case ckFaxMHWord: decoder_ = std::make_unique<TCCITTMHDecoder>(t4, reversed, true, chunkWidth_); break;
      case ckFax4: decoder_ = std::make_unique<TCCITTFax4Decoder>(reversed, chunkWidth_); break;
      // Every strip is a zlib stream of its own, held whole.
      case ckDeflate: decoder_ = std::make_unique<TInflateDecoder>(); break;
      case ckThunderscan: decoder_ = std::make_unique<TThunderDecoder>(chunkWidth_); break;
      case ckJPEG:
        p_.JPEGTables = g_.GetTagBytes(kJPEGTables);
        // A copy, so ReadChunk can describe each strip or tile without disturbing the graphic's
        // properties. The decoder keeps a reference to it and sees those changes, which is why it
        // is a member and not a local.
        jpegProperties_ = p_;
        jpegProperties_.Width = static_cast<int32_t>(chunkWidth_);
        // An empty pair makes the decoder expect 1 by 1 sampling.
        jpegProperties_.YCbCrSubSampling = space_ == pcsYCbCr ? sub_ : std::vector<uint8_t>{};
        decoder_ = std::make_unique<TTIFFJPEGDecoder>(jpegProperties_, g_.OnLog());
        break;
      default:
        RaiseGraphicErrorFmt(texts::kNotSupported, {texts::kCompressionScheme, g_.FormatLabel()});
    }
    if ((p_.Compression == ckFax3 || p_.Compression == ckFaxMH || p_.Compression == ckFaxMHWord ||
         p_.Compression == ckFax4) &&
        (bits_ != 1 || samples_ != 1))
      BadColors();
    if (decoder_) decoder_->DecodeInit();
    // Decoders that tell how much they wrote need no cleared target.
    zeroed_ = p_.Compression != ckDeflate && p_.Compression != ckLZW;
    // Predictor 2 is horizontal differencing; with uncompressed data the tag is ignored.
    predictor_ = p_.Compression != ckNone && p_.Predictor == 2;
  }

  // Reads chunk `index` and unpacks `rows` rows of it into `target` (zeroed
  // by the caller); false when the file holds none of its data.
  bool ReadChunk(size_t index, uint32_t rows, uint8_t* target) {
    const size_t want = static_cast<size_t>(chunkRowBytes_ * rows);
    if (index >= offsets_.size()) {
      if (!zeroed_) std::memset(target, 0, want);
      cutShort_ = true;
      return false;
    }
    const uint64_t size = static_cast<uint64_t>(stream_.Size());
    const uint64_t at = g_.basePosition_ + offsets_[index];
    const uint64_t left = at < size ? size - at : 0;
    // If the byte count is missing, a decoder is offered everything up to the end of the stream,
    // while stored data takes just the bytes its rows need.
    uint64_t count = index < counts_.size() ? counts_[index] : (decoder_ ? left : want);
    if (count > left) {
      cutShort_ = true;
      count = left;
    }
    // An entry without bytes leaves its rows blank. It is marked as cut short above if the stream
    // ended before it, but not if the file itself lists a count of 0.
    if (count == 0) {
      if (!zeroed_) std::memset(target, 0, want);
      return false;
    }
    stream_.SetPosition(static_cast<int64_t>(at));
    if (!decoder_) {
      // Surplus stored bytes are ignored; if there are too few, the rest of the target keeps the
      // caller's zeros.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(count, want));
      ReadExact(stream_, target, take);
      if (take < want) cutShort_ = true;
      return true;
    }
    // Packed data is decoded where the stream holds it, when it is in memory.
    const uint8_t* src = BytesInMemory(stream_);
    // A stream outside memory is read into packed_, which is reused from chunk to chunk.
    if (src == nullptr) {
      packed_.resize(static_cast<size_t>(count));
      ReadExact(stream_, packed_.data(), packed_.size());
      src = packed_.data();
    }
    const size_t packedSize = static_cast<size_t>(count);
    uint8_t* dst = target;
    if (jpeg_) {
      // The decoder derives the expected height from cursor, Height and RowsPerStrip. A tile is
      // stored at full height even at the bottom edge, so it is presented as a picture of its own
      // starting at row 0.
      jpegProperties_.RowCursor = tiled_ ? 0 : p_.RowCursor;
      jpegProperties_.Height = tiled_ ? static_cast<int32_t>(chunkHeight_) : p_.Height;
      jpegProperties_.RowsPerStrip = {tiled_ ? chunkHeight_ : rowsPerStrip_};
      jpegProperties_.BytesPerLine = static_cast<int32_t>(chunkRowBytes_);
    }
    const size_t room = jpeg_ && tiled_ ? static_cast<size_t>(chunkBytes_) : want;
    decoder_->Decode(src, dst, packedSize, room);
    // Rows the data did not reach stay blank.
    if (!zeroed_) {
      size_t written = room;
      if (p_.Compression == ckDeflate) written = static_cast<TInflateDecoder&>(*decoder_).BytesWritten();
      if (p_.Compression == ckLZW) written = static_cast<TTIFFLZWDecoder&>(*decoder_).BytesWritten();
      std::memset(target + written, 0, room - written);
    }
    // Differencing starts afresh on each row of a strip or tile, so it has to be undone here,
    // before tiles are joined into picture rows.
    if (predictor_)
      for (uint32_t r = 0; r < rows; ++r)
        UndoPredictor(target + r * chunkRowBytes_, chunkWidth_, chunkSamples_, bits_, bigEndian_);
    return true;
  }

  // The bands of rows top down: a strip, or a row of tiles, per plane.
  void ReadBands() {
    band_.resize(planes_);
    if (tiled_) chunk_.resize(static_cast<size_t>(chunkBytes_));
    // Holds one row regrouped by ConvertRow, either spread out of chroma blocks or freed of
    // surplus samples.
    if (subsampled_) rowBuffer_.resize(size_t{width_} * 3 + 16);
    else if (!planar_ && samples_ > used_) rowBuffer_.resize(size_t{width_} * used_ * (bits_ / 8));
    p_.StripCount = static_cast<int32_t>(offsets_.size());
    p_.RowCursor = 0;
    uint32_t stripInList = 0;
    for (uint32_t bandIndex = 0; p_.RowCursor < p_.Height; ++bandIndex) {
      uint32_t bandRows;
      if (tiled_ || planar_) {
        // The last band may be shorter: height 100 with chunks of 32 gives 32, 32, 32 and 4 rows.
        bandRows = std::min(chunkHeight_, height_ - static_cast<uint32_t>(p_.RowCursor));
      } else {
        // Strips in order, each with its own rows-per-strip value (the last
        // one for strips beyond the list).
        if (stripInList >= offsets_.size()) {
          // The strips ran out before the rows did; what has been converted so far is kept.
          cutShort_ = true;
          break;
        }
        const uint32_t listed = p_.RowsPerStrip[std::min<size_t>(stripInList, p_.RowsPerStrip.size() - 1)];
        bandRows = std::min(listed ? listed : height_, height_ - static_cast<uint32_t>(p_.RowCursor));
      }
      const bool anyData = ReadBand(bandIndex, stripInList, bandRows);
      ++stripInList;
      // Marks the end of the last band that had data, so an empty band in between does not lower
      // it.
      if (anyData) rowsWithData_ = p_.RowCursor + static_cast<int32_t>(bandRows);
      for (uint32_t r = 0; r < bandRows && p_.RowCursor < p_.Height; ++r) {
        ConvertRow(r);
        // The cursor advances after the band has been read, because ReadChunk needs it to be the
        // band's first row when it describes a JPEG strip.
        ++p_.RowCursor;
        g_.RowProgress(p_.RowCursor);
      }
      p_.StripIndex = static_cast<int32_t>(stripInList);
    }
  }

  // Every plane's rows of one band into `band_`; false when the file held
  // none of their data.
  bool ReadBand(uint32_t bandIndex, uint32_t stripInList, uint32_t bandRows) {
    bool anyData = false;
    for (unsigned plane = 0; plane < planes_; ++plane) {
      auto& buffer = band_[plane];
      // Clearing is needed where something may stay unwritten: by decoders that do not report
      // their output, by missing tiles, and for blocks, which fill fewer rows than the buffer has.
      if (zeroed_ || tiled_ || subsampled_) buffer.assign(static_cast<size_t>(imageRowBytes_ * bandRows), 0);
      else buffer.resize(static_cast<size_t>(imageRowBytes_ * bandRows));
      // Planes of surplus samples are not read, but they still count in the chunk numbering below.
      if (plane >= used_) continue;
      if (!tiled_) {
        // Planar strips are listed plane after plane: with 3 strips per plane, band 1 of plane 2
        // is entry 2 * 3 + 1 = 7.
        const size_t index = planar_ ? size_t{plane} * down_ + bandIndex : stripInList;
        if (ReadChunk(index, subsampled_ ? (bandRows + subY_ - 1) / subY_ : bandRows, buffer.data())) anyData = true;
        continue;
      }
      for (uint32_t tx = 0; tx < across_; ++tx) {
        // Tiles run left to right, then down, then on to the next plane: with 4 across and 3 down,
        // tile 1 of band 2 in plane 1 is (3 + 2) * 4 + 1 = 21.
        const size_t index = (size_t{plane} * down_ + bandIndex) * across_ + tx;
        if (zeroed_) std::memset(chunk_.data(), 0, chunk_.size());
        // The whole tile is unpacked even at the bottom edge; the copy below takes just the rows
        // inside the picture.
        if (!ReadChunk(index, chunkHeight_, chunk_.data())) continue;
        anyData = true;
        const uint64_t x0 = uint64_t{tx} * chunkWidth_;
        // Trims the overhang on the right: at width 100 the fourth tile of 32 starts at 96 and
        // gives 4 pixels.
        const uint64_t pixels = std::min<uint64_t>(chunkWidth_, width_ - x0);
        const size_t start = static_cast<size_t>(RowBytesOf(x0));
        const size_t bytes = static_cast<size_t>(std::min<uint64_t>(RowBytesOf(pixels), imageRowBytes_ - start));
        for (uint32_t r = 0; r < bandRows; ++r)
          std::memcpy(buffer.data() + r * imageRowBytes_ + start, chunk_.data() + r * chunkRowBytes_, bytes);
      }
    }
    return anyData;
  }

  // Row `r` of the band into the bitmap's row at the cursor.
  void ConvertRow(uint32_t r) {
    const void* sources[4] = {};
    for (unsigned plane = 0; plane < std::min(planes_, used_); ++plane) {
      uint8_t* row = band_[plane].data() + r * imageRowBytes_;
      // Swapping in place works because each band row is converted once, and the predictor has
      // already run on the file's byte order.
      if (bits_ == 16 && bigEndian_) SwapWords(row, static_cast<size_t>(imageRowBytes_));
      sources[plane] = row;
    }
    uint8_t* line = g_.ScanLine(p_.RowCursor);
    if (subsampled_) {
      // Spread one row out of the blocks: Y of this row, the block's chroma.
      const uint8_t* blocks = band_[0].data() + (r / subY_) * imageRowBytes_;
      // A 2 by 2 block holds four Y, then Cb and Cr. Pixel 3 of row 1 lies in block 1 and takes Y
      // at 1 * 2 + 1 = 3, with its chroma at 4 and 5.
      const unsigned inBlock = r % subY_;
      uint8_t* out = rowBuffer_.data();
      for (uint32_t x = 0; x < width_; ++x) {
        const uint8_t* block = blocks + (x / subX_) * (subX_ * subY_ + 2);
        out[3 * x] = block[inBlock * subX_ + x % subX_];
        out[3 * x + 1] = block[subX_ * subY_];
        out[3 * x + 2] = block[subX_ * subY_ + 1];
      }
      cm_.ConvertScanline(rowBuffer_.data(), line, width_, 0xFF);
    } else if (planar_) {
      cm_.ConvertScanline(RowSources(sources, used_ == 1 ? 1 : used_), line, width_, 0xFF);
    } else if (samples_ > used_) {
      // Keeps the first used_ samples of each pixel: with five 8-bit samples and no alpha, RGB
      // moves 3 bytes of every 5.
      const size_t unit = bits_ / 8;
      const uint8_t* in = static_cast<const uint8_t*>(sources[0]);
      uint8_t* out = rowBuffer_.data();
      for (uint32_t x = 0; x < width_; ++x) {
        std::memcpy(out, in, used_ * unit);
        out += used_ * unit;
        in += samples_ * unit;
      }
      cm_.ConvertScanline(rowBuffer_.data(), line, width_, 0xFF);
    } else {
      cm_.ConvertScanline(sources[0], line, width_, 0xFF);
    }
  }

  TTIFFGraphic& g_;
  TStream& stream_;
  // The graphic's own record, not a copy, so changes to RowCursor and StripIndex show there during
  // the load.
  TImageProperties& p_;
  TColorManager& cm_;
  // The JPEG decoder reads the strip or tile geometry from this record.
  TImageProperties jpegProperties_;
  std::unique_ptr<TDecoder> decoder_;

  // The samples.
  bool tiled_ = false, bigEndian_ = false, planar_ = false, jpeg_ = false;
  uint32_t width_ = 0, height_ = 0;
  unsigned bits_ = 0, samples_ = 0;
  TPixelColorSpace space_ = pcsUnknown;
  unsigned colorSamples_ = 1;
  bool alpha_ = false;
  // Colour samples plus alpha if it is kept; samples_ also counts the surplus ones.
  unsigned used_ = 1;
  std::vector<uint8_t> sub_;
  // Pixels sharing one chroma pair, across and down.
  unsigned subX_ = 1, subY_ = 1;
  bool subsampled_ = false;
  TPixelColorSpace source_ = pcsUnknown, target_ = pcsUnknown;

  // The strips or tiles.
  std::vector<uint32_t> offsets_, counts_;
  // across_ and down_ count the chunks of a single plane.
  uint32_t chunkWidth_ = 0, rowsPerStrip_ = 0, chunkHeight_ = 0, across_ = 1, down_ = 1;
  // Planar data has many planes of one sample, interleaved data one plane of many, so at least one
  // of these is 1.
  unsigned planes_ = 1, chunkSamples_ = 1;
  // When subsampled_ is set, the row sizes are those of a row of blocks and not of a pixel row.
  uint64_t chunkRowBytes_ = 0, imageRowBytes_ = 0, chunkBytes_ = 0;
  // zeroed_ means the caller clears the target before decoding; otherwise ReadChunk clears
  // whatever was not written.
  bool zeroed_ = true, predictor_ = false;

  // The buffers and what the load met.
  std::vector<uint8_t> packed_, chunk_, rowBuffer_;
  // One buffer per plane, holding the current band in rows of imageRowBytes_ bytes.
  std::vector<std::vector<uint8_t>> band_;
  bool cutShort_ = false;
  int rowsWithData_ = 0;
};

void TTIFFGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  // The temporary lives until the end of this statement, so its destructor closes the decoder
  // after success and after an error alike.
  TLoad(*this, stream).Run();
}

bool TEPSGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  uint8_t h[30];
  // The binary EPS header has 30 bytes; its TIFF part's offset is at byte 20 and its length at 24,
  // both little-endian.
  if (Remaining(stream) > 30 && stream.Read(h, 30) == 30) {
    auto little = [&](int at) {
      return uint32_t{h[at]} | (uint32_t{h[at + 1]} << 8) | (uint32_t{h[at + 2]} << 16) | (uint32_t{h[at + 3]} << 24);
    };
    // Besides the four mark bytes, the file must have a TIFF part that is not empty and starts
    // behind the header.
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
  // Added in 64 bits, so a large offset cannot wrap round and pass the test.
  if (static_cast<uint64_t>(start) + tiffOffset > static_cast<uint64_t>(stream.Size())) RaiseStreamRead();
  // Offsets inside the TIFF part count from its first byte, so the stream must stand there before
  // the TIFF loader takes over.
  stream.SetPosition(start + tiffOffset);
  TTIFFGraphic::LoadFromStream(stream);
}

}  // namespace qym::imaging
