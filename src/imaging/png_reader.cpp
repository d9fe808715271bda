/*
 * Turns a PNG stream into a bitmap by walking its chunks. chunk_ always describes the chunk being
 * handled, and raw_ receives its data. LoadFromStream collects palette, gamma, background and
 * transparency until the first IDAT, because LoadImageData uses them once, when it sets up the
 * bitmap. Pixels then pass from FetchImageData through InflateRow, UnfilterRow and ConvertScanline
 * into ScanLine. ReadImageProperties fills imageProperties_ from the header and sets stream_,
 * through which the chunk methods read.
 */
#include "imaging/png_reader.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/png_filters.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Lies above any 24-bit 0x00BBGGRR value, so no colour from a tRNS chunk can be mistaken for
// "none".
constexpr uint32_t kNoTransparentColor = 0x1FFFFFFF;
// Deflate never packs more than about 1032 bytes into one.
constexpr uint64_t kMaxInflateRatio = 1100;


// Bit 0x20 is masked on both sides, so letters match in either case: "idat" equals "IDAT". The
// case of the first letter is tested separately in LoadFromStream.
bool SameType(const std::array<uint8_t, 4>& type, const char* name) {
  for (int i = 0; i < 4; ++i)
    if ((type[i] | 0x20) != (static_cast<uint8_t>(name[i]) | 0x20)) return false;
  return true;
}

// Adam7: start column, column step, start row, row step and the mask of the
// pixels of each group of eight that the pass holds.
struct Pass {
  uint32_t column, columnStep, row, rowStep;
  uint8_t mask;
};
// The top mask bit is the leftmost pixel of eight. The fourth pass starts at column 2 with step 4,
// so it holds pixels 2 and 6: 0x20 + 0x02 = 0x22. Column, step and mask must be changed together.
constexpr Pass kAdam7[7] = {{0, 8, 0, 8, 0x80}, {4, 8, 0, 8, 0x08}, {0, 4, 4, 8, 0x88}, {2, 4, 0, 4, 0x22},
                            {0, 2, 2, 4, 0xAA}, {1, 2, 0, 2, 0x55}, {0, 1, 1, 2, 0xFF}};

}  // namespace

TPNGGraphic::TPNGGraphic() = default;
TPNGGraphic::~TPNGGraphic() = default;

bool TPNGGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  // A stream holding nothing but the signature is refused. The position is put back afterwards,
  // whether or not the signature matched, so another reader can probe the same bytes.
  if (Remaining(stream) > 8) {
    uint8_t b[8];
    result = stream.Read(b, 8) == 8 && std::memcmp(b, kSignature, 8) == 0;
  }
  stream.SetPosition(position);
  return result;
}

void TPNGGraphic::ReadChunkHeader() {
  uint8_t b[8];
  ReadExact(*stream_, b, 8);
  chunk_.length = Big32(b);
  std::memcpy(chunk_.type.data(), b + 4, 4);
  // The checksum of a PNG chunk covers its type and data but not its length, so it starts here and
  // ReadChunkData carries it on.
  crc_ = static_cast<uint32_t>(crc32(0, b + 4, 4));
}

// Needs ReadChunkHeader just before it, since it relies on both the length and the checksum begun
// there. Leaves the stream at the next chunk's length field.
void TPNGGraphic::ReadChunkData() {
  // The length is checked against the stream before anything is allocated.
  if (chunk_.length > 0x7FFFFFFFu || Remaining(*stream_) < uint64_t{chunk_.length} + 4)
    throw EStreamReadError(texts::kStreamRead);
  // The buffer grows here but does not shrink, so it may hold stale bytes past the current chunk.
  // Take the size of the data from chunk_.length, not from raw_.size().
  if (raw_.size() < chunk_.length) raw_.resize(chunk_.length);
  ReadExact(*stream_, raw_.data(), chunk_.length);
  uint8_t stored[4];
  ReadExact(*stream_, stored, 4);
  crc_ = static_cast<uint32_t>(crc32(crc_, raw_.data(), chunk_.length));
  if (crc_ != Big32(stored)) RaiseFormatError(texts::kCrcError);
}

// Passes over the data and the four checksum bytes without verifying them. chunk_ keeps its old
// type, which LoadFromStream still tests afterwards.
void TPNGGraphic::SkipChunk() { Skip(*stream_, uint64_t{chunk_.length} + 4); }

bool TPNGGraphic::IsChunk(const char* type) const { return SameType(chunk_.type, type); }

// Returns false for a stream that is not a usable PNG, but a header chunk with a wrong checksum
// raises an error through ReadChunkData.
bool TPNGGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  stream_ = &stream;
  TImageProperties& p = imageProperties_;
  uint8_t signature[8];
  if (Remaining(stream) < 8) return false;
  ReadExact(stream, signature, 8);
  if (std::memcmp(signature, kSignature, 8) != 0) return false;
  if (Remaining(stream) < 8) return false;
  ReadChunkHeader();
  if (!IsChunk("IHDR") || chunk_.length != 13) return false;
  p.Options |= ipBigEndian;
  ReadChunkData();
  const uint8_t* h = raw_.data();
  const uint32_t width = Big32(h), height = Big32(h + 4);
  // Both sizes are stored as signed 32-bit values, so a larger number would turn negative.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  p.Compression = h[10] == 0 ? ckDeflate : ckUnknown;
  p.BitsPerSample = h[8];
  switch (h[9]) {
    case 0: p.ColorSpace = pcsGray; p.SamplesPerPixel = 1; break;
    case 2: p.ColorSpace = pcsRGB; p.SamplesPerPixel = 3; break;
    case 3: p.ColorSpace = pcsIndexed; p.SamplesPerPixel = 1; break;
    case 4: p.ColorSpace = pcsGrayAlpha; p.SamplesPerPixel = 2; break;
    case 6: p.ColorSpace = pcsRGBA; p.SamplesPerPixel = 4; break;
    default: p.ColorSpace = pcsUnknown; p.SamplesPerPixel = 1; break;
  }
  const unsigned bitsPerPixel = unsigned{p.SamplesPerPixel} * p.BitsPerSample;
  // BitsPerPixel is a single byte. The depth is still unchecked here: a depth of 255 with four
  // samples would give 1020 and be cut off. The largest regular case, RGBA at 16 bits, gives 64.
  if (bitsPerPixel > 255) return false;
  p.BitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
  p.FilterMode = h[11];
  p.Interlaced = h[12] != 0;
  p.HasAlpha = p.ColorSpace == pcsGrayAlpha || p.ColorSpace == pcsRGBA || p.ColorSpace == pcsBGRA;

  // The gamma chunk stands before the image data.
  while (Remaining(stream) >= 8) {
    ReadChunkHeader();
    if (IsChunk("IEND") || IsChunk("IDAT")) break;
    if (IsChunk("gAMA") && chunk_.length == 4) {
      ReadChunkData();
      // The file stores gamma times 100000, so 45455 becomes 0.45455.
      p.Gamma = static_cast<float>(Big32(raw_.data()) / 100000.0);
      break;
    }
    SkipChunk();
  }
  return true;
}

// Checks the depth against the colour type and sets the source and target formats. For an indexed
// image it runs at PLTE, since BuildPalette needs these settings; for the others LoadImageData
// calls it at the first IDAT.
void TPNGGraphic::SetupColors() {
  TColorManager& cm = *colorManager_;
  const uint8_t depth = BitDepth();
  auto bad = [&] { RaiseFormatError(texts::kInvalidColorFormat); };
  switch (ColorType()) {
    case 0:
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) bad();
      cm.SetSourceColorSpace(pcsGray);
      cm.SetSourceSampleCount(1);
      cm.SetSourceSampleBits(depth);
      cm.SetTargetColorSpace(pcsGray);
      cm.SetTargetSampleCount(1);
      // Depth 2 is widened to 4 bits and 16 is cut to 8, so the bitmap has 1, 4 or 8 bits per
      // pixel. GrayForTarget must follow the same rule.
      cm.SetTargetSampleBits(depth == 2 ? 4 : depth == 16 ? 8 : depth);
      SetPixelFormat(cm.TargetBitmapFormat());
      palette_ = cm.BuildGrayPalette(false);
      havePalette_ = true;
      // sourceBpp_ is the distance in bytes the row filters look back. It is rounded up to at
      // least 1: depth 1 gives 1, depth 16 gives 2.
      sourceBpp_ = (depth + 7u) / 8;
      break;
    case 2:
      if (depth != 8 && depth != 16) bad();
      cm.SetSourceColorSpace(pcsRGB);
      cm.SetSourceSampleCount(3);
      cm.SetSourceSampleBits(depth);
      cm.SetTargetColorSpace(pcsBGR);
      cm.SetTargetSampleCount(3);
      cm.SetTargetSampleBits(8);
      SetPixelFormat(pf24bit);
      sourceBpp_ = depth * 3u / 8;
      break;
    case 3:
      if (depth != 1 && depth != 2 && depth != 4 && depth != 8) bad();
      cm.SetSourceColorSpace(pcsIndexed);
      cm.SetSourceSampleCount(1);
      cm.SetSourceSampleBits(depth);
      cm.SetTargetColorSpace(pcsIndexed);
      cm.SetTargetSampleCount(1);
      cm.SetTargetSampleBits(depth == 2 ? 4 : depth);
      SetPixelFormat(cm.TargetBitmapFormat());
      sourceBpp_ = 1;
      break;
    case 4:
      if (depth != 8 && depth != 16) bad();
      cm.SetSourceColorSpace(pcsGrayAlpha);
      cm.SetSourceSampleCount(1);
      cm.SetSourceSampleBits(depth);
      cm.SetTargetColorSpace(pcsIndexed);
      cm.SetTargetSampleCount(1);
      cm.SetTargetSampleBits(8);
      SetPixelFormat(pf8bit);
      palette_ = cm.BuildGrayPalette(false);
      havePalette_ = true;
      // Counts the gray and the alpha sample, although the bitmap receives a single 8-bit value:
      // depth 16 gives 4 bytes.
      sourceBpp_ = depth * 2u / 8;
      break;
    case 6:
      if (depth != 8 && depth != 16) bad();
      cm.SetSourceColorSpace(pcsRGBA);
      cm.SetSourceSampleCount(4);
      cm.SetSourceSampleBits(depth);
      cm.SetTargetColorSpace(pcsBGRA);
      cm.SetTargetSampleCount(4);
      cm.SetTargetSampleBits(8);
      SetPixelFormat(pf32bit);
      sourceBpp_ = depth * 4u / 8;
      break;
    default:
      bad();
  }
  colorsReady_ = true;
}

uint32_t TPNGGraphic::GrayForTarget(uint16_t value) const {
  switch (BitDepth()) {
    // Spreads 0 to 3 over the 4-bit range of the target: 1 becomes 5 and 3 becomes 15.
    case 2: return value * 15u / 3;
    case 16: return ScaleWord(value, 255, 65535);
    default: return value;
  }
}

uint32_t TPNGGraphic::GrayLevel(uint16_t value) const {
  const uint32_t gray = GrayForTarget(value);
  // Narrow gray shows its indexes spread over 0 to 255.
  const uint32_t level = (ColorType() == 0 && BitDepth() < 8) ? gray * (BitDepth() == 1 ? 255 : 17) : gray;
  return level & 0xFF;
}

void TPNGGraphic::ReadBackground() {
  const uint8_t* d = raw_.data();
  switch (ColorType()) {
    case 2:
    case 6:
      if (chunk_.length >= 6) {
        auto sample = [&](int i) -> uint32_t {
          const uint16_t v = Big16(d + 2 * i);
          return BitDepth() == 16 ? ScaleWord(v, 255, 65535) : (v & 0xFF);
        };
        // Red goes into the lowest byte, the 0x00BBGGRR order that FillBackground takes apart
        // again.
        backgroundColor_ = sample(0) | (sample(1) << 8) | (sample(2) << 16);
      }
      break;
    case 0:
    case 4:
      if (chunk_.length >= 2) {
        backgroundIndex_ = static_cast<int>(GrayForTarget(Big16(d)) & 0xFF);
        // Multiplying by 0x010101 copies the level into all three colour bytes: 0xAA becomes
        // 0xAAAAAA.
        backgroundColor_ = GrayLevel(Big16(d)) * 0x010101u;
      }
      break;
    case 3:
      // An index into the palette as the file stores it.
      if (chunk_.length >= 1) backgroundIndex_ = d[0];
      break;
  }
}

void TPNGGraphic::ReadTransparency() {
  const uint8_t* d = raw_.data();
  switch (ColorType()) {
    case 0:
      // Scaled like the pixels: a 1-bit value of 1 is white.
      if (chunk_.length >= 2) transparentColor_ = GrayLevel(Big16(d)) * 0x010101u;
      break;
    case 2:
      if (chunk_.length >= 6) {
        auto sample = [&](int i) -> uint32_t {
          const uint16_t v = Big16(d + 2 * i);
          return BitDepth() == 16 ? ScaleWord(v, 255, 65535) : (v & 0xFF);
        };
        transparentColor_ = sample(0) | (sample(1) << 8) | (sample(2) << 16);
      }
      break;
    case 3:
      transparency_.assign(d, d + chunk_.length);
      break;
    default:
      break;
  }
}

void TPNGGraphic::LoadFromStream(TStream& stream) {
  decoder_.reset();
  BeginLoad(stream);
  // Steps over the eight signature bytes, so the chunk walk starts at IHDR.
  stream.SetPosition(static_cast<int64_t>(basePosition_ + 8));

  palette_.clear();
  havePalette_ = false;
  transparency_.clear();
  backgroundColor_ = 0xFFFFFF;
  backgroundIndex_ = -1;
  storedPalette_.clear();
  truncated_ = false;
  transparentColor_ = kNoTransparentColor;
  colorsReady_ = false;
  imageLoaded_ = false;
  current_ = nullptr;
  currentLeft_ = 0;

  // Runs on every way out, including exceptions. Errors from DecodeEnd are swallowed because an
  // exception leaving a destructor during unwinding would end the program.
  struct EndGuard {
    TPNGGraphic* self;
    ~EndGuard() {
      if (self->decoder_) {
        try {
          self->decoder_->DecodeEnd();
        } catch (...) {
        }
        self->decoder_.reset();
      }
      self->raw_ = {};
      self->Progress(psEnding, 0, false, "");
    }
  } guard{this};

  ReadChunkHeader();
  ReadChunkData();
  std::memcpy(header_.data(), raw_.data(), 13);
  colorManager_->SetSourceFlags(sfSwapBytes);
  if (imageProperties_.Compression != ckDeflate)
    RaiseGraphicErrorFmt(texts::kNotSupported, {texts::kCompressionScheme, FormatLabel()});

  // One decoder serves the whole image, since all IDAT chunks together form a single zlib stream.
  decoder_ = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
  decoder_->DecodeInit();

  ReadChunkHeader();
  // At the top of each turn chunk_ holds a header whose data is still unread. Each branch must
  // consume that data and read the next header before it continues.
  for (;;) {
    if (IsChunk("IDAT") && !imageLoaded_) {
      Progress(psEnding, 0, false, "");
      LoadImageData();
      imageLoaded_ = true;
      // A file cut short ends with its image data.
      if (truncated_) break;
      // The chunk after the image data is handled below as any other.
    } else if (IsChunk("PLTE")) {
      if (chunk_.length % 3 != 0) RaiseFormatError(texts::kInvalidPalette);
      // The chunk is read for every colour type, which checks its sum, but only an indexed image
      // uses the entries.
      ReadChunkData();
      if (ColorType() == 3) {
        storedPalette_.assign(raw_.data(), raw_.data() + chunk_.length);
        SetupColors();
        const void* data[1] = {raw_.data()};
        palette_ = colorManager_->BuildPalette(RowSources(data), plTriples8, chunk_.length / 3, false);
        havePalette_ = true;
      }
      ReadChunkHeader();
      continue;
    } else if (IsChunk("gAMA")) {
      ReadChunkData();
      if (chunk_.length >= 4) {
        colorManager_->ConfigureGamma(static_cast<float>(Big32(raw_.data()) / 100000.0), 2.2f);
        colorManager_->SetTargetFlags(colorManager_->TargetFlags() | sfGamma);
        imageProperties_.Options |= ipGammaApplied;
      }
      ReadChunkHeader();
      continue;
    } else if (IsChunk("bKGD")) {
      ReadChunkData();
      ReadBackground();
      ReadChunkHeader();
      continue;
    } else if (IsChunk("tRNS")) {
      ReadChunkData();
      ReadTransparency();
      ReadChunkHeader();
      continue;
    }
    // Any other chunk.
    SkipChunk();
    if (IsChunk("IEND")) break;
    // A clear bit 0x20 means an upper-case first letter, which marks a chunk that a PNG decoder
    // must understand. An IDAT met again after other chunks also ends here, since imageLoaded_ is
    // then set.
    if (!(chunk_.type[0] & 0x20)) RaiseGraphicError(texts::kUnknownCriticalChunk);
    ReadChunkHeader();
  }
  // A file without image data holds no picture.
  if (!imageLoaded_) RaiseFormatError(texts::kInvalidImage);
}

// Call it only when currentLeft_ is 0, because it overwrites the buffer current_ points into. It
// reads one header ahead, so chunk_ then describes the chunk after the data delivered. Empty IDAT
// chunks are passed over.
bool TPNGGraphic::FetchImageData() {
  while (!truncated_ && IsChunk("IDAT")) {
    if (Remaining(*stream_) < uint64_t{chunk_.length} + 4) {
      // The file ends inside the chunk: what is there is decoded.
      truncated_ = true;
      raw_.resize(static_cast<size_t>(std::min<uint64_t>(chunk_.length, Remaining(*stream_))));
      const size_t got = ReadUpTo(*stream_, raw_.data(), raw_.size());
      current_ = raw_.data();
      currentLeft_ = got;
      return got > 0;
    }
    ReadChunkData();
    // Must be saved before ReadChunkHeader replaces chunk_.
    const size_t length = chunk_.length;
    if (Remaining(*stream_) < 8) truncated_ = true;
    else ReadChunkHeader();
    if (length > 0) {
      current_ = raw_.data();
      currentLeft_ = length;
      return true;
    }
  }
  return false;
}

// Fills exactly `length` bytes, filter byte included, or returns false when the data has run out.
// Unused input stays in current_ and currentLeft_, so one chunk can feed many rows and one row can
// span several chunks.
bool TPNGGraphic::InflateRow(uint8_t* row, size_t length) {
  // Rows after the end of the compressed data are not there.
  if (decoder_->ZLibResult() == Z_STREAM_END) return false;
  uint8_t* out = row;
  size_t missing = length;
  for (;;) {
    const uint8_t* in = current_;
    decoder_->Decode(in, out, currentLeft_, missing);
    current_ = in;
    currentLeft_ = decoder_->AvailableInput();
    missing = decoder_->AvailableOutput();
    const int result = decoder_->ZLibResult();
    if (result == Z_STREAM_END) {
      if (missing > 0 || currentLeft_ > 0) RaiseFormatError(texts::kExtraCompressedData);
      return true;
    }
    // zlib reports Z_BUF_ERROR when it can make no progress. With the input used up that only
    // means the next chunk is needed.
    if (result != Z_OK && !(result == Z_BUF_ERROR && currentLeft_ == 0)) RaiseFormatError(texts::kCompressionError);
    if (missing == 0) return true;
    if (currentLeft_ == 0 && !FetchImageData()) return false;
  }
}

void TPNGGraphic::FillBackground(int fromRow, int toRow) {
  if (fromRow >= toRow) return;
  const unsigned bits = BitsPerPixel();
  if (bits >= 24) {
    const uint8_t red = backgroundColor_ & 0xFF, green = (backgroundColor_ >> 8) & 0xFF,
                  blue = (backgroundColor_ >> 16) & 0xFF;
    const size_t step = bits / 8;
    for (int y = fromRow; y < toRow; ++y) {
      uint8_t* p = ScanLine(y);
      for (int x = 0; x < Width(); ++x, p += step) {
        // Bitmap pixels are stored blue first. In 32-bit pixels the fourth byte is left alone.
        p[0] = blue;
        p[1] = green;
        p[2] = red;
      }
    }
    return;
  }
  // Palette bitmaps: the background index, else the entry nearest to white.
  int index = backgroundIndex_;
  const Palette& palette = GetPalette();
  if (ColorType() == 3 && index >= 0) {
    // The file's index, looked up in the palette as stored; the bitmap holds
    // the index as the pixels are converted.
    if (static_cast<size_t>(index) * 3 + 3 <= storedPalette_.size()) {
      const uint8_t* e = storedPalette_.data() + 3 * index;
      backgroundColor_ = e[0] | (e[1] << 8) | (e[2] << 16);
      // For depth 2 the highest indexes are 3 in the file and 15 in the bitmap.
      const uint32_t sourceTop = (1u << BitDepth()) - 1, targetTop = (1u << colorManager_->TargetSampleBits()) - 1;
      index = ScaleWord(static_cast<uint32_t>(index), targetTop, sourceTop);
    } else {
      index = -1;
    }
  }
  if (index < 0 || static_cast<size_t>(index) >= palette.size()) {
    index = 0;
    // Starting below zero lets even an all-black entry win. Among equal sums the first entry
    // stays, and an empty palette leaves index 0.
    int best = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
      const int sum = palette[i].red + palette[i].green + palette[i].blue;
      if (sum > best) {
        best = sum;
        index = static_cast<int>(i);
      }
    }
  }
  uint8_t pattern = 0;
  switch (bits) {
    case 1: pattern = (index & 1) ? 0xFF : 0x00; break;
    // Two pixels share a byte, so index 0x0A gives 0xAA.
    case 4: pattern = static_cast<uint8_t>((index & 0x0F) * 0x11); break;
    default: pattern = static_cast<uint8_t>(index); break;
  }
  for (int y = fromRow; y < toRow; ++y) std::memset(ScanLine(y), pattern, Stride());
}

void TPNGGraphic::LoadImageData() {
  Progress(psStarting, 0, false, texts::kTransfering);
  if (!colorsReady_) SetupColors();
  if (ColorType() == 3 && !havePalette_) RaiseFormatError(texts::kInvalidPalette);

  const uint32_t width = static_cast<uint32_t>(imageProperties_.Width);
  const uint32_t height = static_cast<uint32_t>(imageProperties_.Height);
  const uint64_t bitsPerPixel = imageProperties_.BitsPerPixel;
  // The extra byte holds the filter type: 10 pixels of 24 bits take 30 + 1 = 31 bytes. It also
  // keeps the divisor below from being zero.
  const uint64_t rowBytes = (uint64_t{width} * bitsPerPixel + 7) / 8 + 1;
  // The rest of the stream must be able to inflate to the image's rows.
  const uint64_t maxRows = (Remaining(*stream_) * kMaxInflateRatio + 65536) / rowBytes;
  CheckImageSize(width, height, maxRows * width);

  if (havePalette_) SetPalette(palette_);
  SetSize(static_cast<int>(width), static_cast<int>(height));
  if (transparentColor_ != kNoTransparentColor) SetTransparentColor(transparentColor_);

  const size_t length = static_cast<size_t>(rowBytes);
  // Two rows that swap roles after each line. The zeros matter, since the filters of the first row
  // refer to a row of zeros above it.
  std::vector<uint8_t> buffers(2 * length, 0);
  uint8_t* row = buffers.data();
  uint8_t* prior = buffers.data() + length;
  const uint8_t depth = BitDepth();
  const size_t bpp = sourceBpp_ ? sourceBpp_ : 1;
  // Rows shown: every row, or for interlaced data the rows of the first
  // pass and then of the last.
  int rowsRead = 0;
  TColorManager& cm = *colorManager_;

  if (header_[12] != 1) {
    int y = 0;
    for (; y < static_cast<int>(height); ++y) {
      if (!InflateRow(row, length)) break;
      ++rowsRead;
      UnfilterRow(row[0], row + 1, prior + 1, length - 1, bpp);
      cm.ConvertScanline(row + 1, ScanLine(y), width, 0xFF);
      RowProgress(y);
      std::swap(row, prior);
    }
    // Image data that ends early leaves the rest in the background colour.
    FillBackground(y, static_cast<int>(height));
  } else {
    // Filled beforehand because each pass writes only its own pixels; those of passes that never
    // arrive keep this colour.
    FillBackground(0, static_cast<int>(height));
    bool more = true;
    for (int p = 0; p < 7 && more; ++p) {
      const Pass& pass = kAdam7[p];
      // A pass without columns has no bytes in the stream, not even filter bytes. With width 3 the
      // second pass, which starts at column 4, is such a case.
      if (pass.column >= width) continue;
      // Rounds up: width 10 in the fourth pass gives (10 + 4 - 2 - 1) / 4 = 2, for columns 2 and
      // 6.
      const uint32_t passWidth = (width + pass.columnStep - pass.column - 1) / pass.columnStep;
      const size_t passLength = static_cast<size_t>((uint64_t{passWidth} * depth * imageProperties_.SamplesPerPixel + 7) / 8 + 1);
      // Each pass is filtered as an image of its own, so its first row must not see the last row
      // of the pass before.
      std::memset(prior, 0, passLength);
      for (uint32_t y = pass.row; y < height; y += pass.rowStep) {
        if (!InflateRow(row, passLength)) {
          more = false;
          break;
        }
        UnfilterRow(row[0], row + 1, prior + 1, passLength - 1, bpp);
        // The row holds only the packed pixels of the pass, while the full width and the mask say
        // where they go in the bitmap line.
        cm.ConvertScanline(row + 1, ScanLine(static_cast<int>(y)), width, pass.mask);
        if (p == 0 || p == 6) ++rowsRead;
        if (p == 6) RowProgress(static_cast<int>(y));
        std::swap(row, prior);
      }
    }
  }

  if (truncated_) {
    ReportTruncated(std::min(rowsRead, static_cast<int>(height)), static_cast<int>(height));
    return;
  }
  // Further image data after the last row is read and dropped.
  while (IsChunk("IDAT")) {
    ReadChunkData();
    ReadChunkHeader();
  }
}

}  // namespace qym::imaging
