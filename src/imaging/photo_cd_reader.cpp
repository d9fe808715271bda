/*
 * Recognises Photo CD files by their header, reports the properties of a chosen resolution and
 * loads the 768 x 512 picture as 24-bit BGR. Loading reads the header, returns to the start of the
 * picture and skips to the samples. Luma comes in at full size and the two colour planes at half
 * size each way; EnlargePlane doubles those in place. The colour manager then converts row by row,
 * and quarter-turned pictures are written column by column.
 */
#include "imaging/photo_cd_reader.h"

#include <cstring>
#include <vector>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

namespace {

constexpr size_t kSector = 2048;
// Reaches past everything read from the header: the signatures at 0 and 2048 and the rotation byte
// at 3586.
constexpr size_t kHeader = 3 * kSector;
constexpr uint32_t kBaseWidth = 768, kBaseHeight = 512;

bool IsOverview(const uint8_t* h) { return std::memcmp(h, "PCD_OPA", 7) == 0; }
bool IsImagePack(const uint8_t* h) { return std::memcmp(h + kSector, "PCD", 3) == 0; }

}  // namespace

// Doubles a plane in place. The stride must be at least twice the width, and the buffer must have
// room for twice the rows. Samples land on even places and those between are rounded averages,
// with the last one repeated: 10, 20 becomes 10, 15, 20, 20.
void EnlargePlane(uint8_t* plane, size_t width, size_t height, size_t stride) {
  if (width == 0 || height == 0) return;
  // Every row to its even place, doubled in width; from the last row and the
  // last sample back, so nothing is read after it was overwritten.
  for (size_t r = height; r-- > 0;) {
    const uint8_t* in = plane + r * stride;
    uint8_t* out = plane + 2 * r * stride;
    for (size_t x = width; x-- > 0;) {
      const uint8_t v = in[x];
      out[2 * x + 1] = x + 1 == width ? v : static_cast<uint8_t>((v + in[x + 1] + 1) >> 1);
      out[2 * x] = v;
    }
  }
  // The odd rows between them.
  const size_t w2 = 2 * width;
  for (size_t r = 0; r + 1 < height; ++r) {
    const uint8_t* above = plane + 2 * r * stride;
    const uint8_t* below = above + 2 * stride;
    uint8_t* out = plane + (2 * r + 1) * stride;
    for (size_t x = 0; x < w2; x += 2) {
      out[x] = static_cast<uint8_t>((above[x] + below[x] + 1) >> 1);
      // Odd columns average the four original samples around them, which stand in the even
      // columns, so no already rounded value is averaged again. The last column has no right
      // neighbour and uses only the two above and below.
      out[x + 1] = x + 2 < w2 ? static_cast<uint8_t>((above[x] + above[x + 2] + below[x] + below[x + 2] + 2) >> 2)
                              : static_cast<uint8_t>((above[x] + below[x] + 1) >> 1);
    }
  }
  // The last odd row has no row below it, so it repeats the one above.
  std::memcpy(plane + (2 * height - 1) * stride, plane + (2 * height - 2) * stride, w2);
}

bool TPCDGraphic::CanLoadStream(TStream& stream) const {
  const int64_t position = stream.Position();
  bool result = false;
  if (Remaining(stream) > kHeader) {
    std::vector<uint8_t> h(kHeader);
    result = stream.Read(h.data(), kHeader) == static_cast<int64_t>(kHeader) &&
             (IsOverview(h.data()) || IsImagePack(h.data()));
  }
  // The position is put back whatever the outcome, so the stream can be probed again from the same
  // place.
  stream.SetPosition(position);
  return result;
}

bool TPCDGraphic::ReadImageProperties(TStream& stream, uint32_t imageIndex) {
  TReaderGraphic::ReadImageProperties(stream, imageIndex);
  TImageProperties& p = imageProperties_;
  if (Remaining(stream) < kHeader) return false;
  std::vector<uint8_t> h(kHeader);
  ReadExact(stream, h.data(), kHeader);
  p.Overview = IsOverview(h.data());
  if (!p.Overview && !IsImagePack(h.data())) return false;
  p.Rotation = h[3586] & 3;
  // Each index step doubles both sides from 192 x 128: index 2 gives 768 x 512, and 5, the
  // highest, gives 6144 x 4096. An overview file always reports the smallest size.
  const unsigned d = p.Overview ? 0 : (imageIndex > 5 ? 5 : imageIndex);
  p.Width = static_cast<int32_t>(192u << d);
  p.Height = static_cast<int32_t>(128u << d);
  if (p.Rotation == 1 || p.Rotation == 3) std::swap(p.Width, p.Height);
  p.ColorSpace = pcsPhotoYCC;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.BitsPerPixel = 24;
  p.Compression = d < 3 ? ckNone : ckPhotoCDHuffman;
  p.ImageCount = Big16(h.data() + 10);
  return true;
}

void TPCDGraphic::LoadFromStream(TStream& stream) {
  BeginLoad(stream);
  // Ends the progress section on every way out, including an exception from a read.
  struct EndGuard {
    TPCDGraphic* self;
    ~EndGuard() { self->Progress(psEnding, 0, false, ""); }
  } guard{this};
  TImageProperties& p = imageProperties_;
  ReadImageProperties(stream, 2);
  // The header read moved the stream, while the sector counts below start at the picture's base.
  stream.SetPosition(static_cast<int64_t>(basePosition_));
  const uint8_t rotation = p.Rotation;
  // The samples are stored unturned, so this undoes the swap made for rotations 1 and 3; SetSize
  // further down applies the turn.
  p.Width = kBaseWidth;
  p.Height = kBaseHeight;
  const size_t planeBytes = size_t{kBaseWidth} * kBaseHeight;
  Skip(stream, (p.Overview ? 5 : 96) * kSector);
  // One luma byte per pixel plus two planes of a quarter the size: 393216 * 3 / 2 = 589824 bytes.
  const uint64_t needed = planeBytes * 3 / 2;
  CheckImageData(kBaseWidth, kBaseHeight, needed, kBaseWidth * 3, Remaining(stream));
  // The colour planes are allocated at full size because EnlargePlane needs the room; until then
  // they fill only the left half of the first 256 rows.
  std::vector<uint8_t> luma(planeBytes), blue(planeBytes), red(planeBytes);

  TColorManager& cm = *colorManager_;
  cm.SetSourceColorSpace(pcsPhotoYCC);
  cm.SetSourceSampleBits(8);
  cm.SetSourceSampleCount(3);
  cm.SetTargetColorSpace(pcsBGR);
  cm.SetTargetSampleBits(8);
  cm.SetTargetSampleCount(3);
  cm.ConfigureYCbCr({0.2125f, 0.7154f, 0.0721f}, 2, 2);
  SetPixelFormat(pf24bit);

  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kLoadingData);
  uint32_t rows = 0;
  for (uint32_t y = 0; y < kBaseHeight; y += 2) {
    // Each step takes two luma rows and half a row of each colour, 1536 + 384 + 384 = 2304 bytes.
    // Data that ends early stops at a whole group, and the rows after it keep their zero samples.
    if (Remaining(stream) < 2 * kBaseWidth + kBaseWidth) break;
    ReadExact(stream, luma.data() + size_t{y} * kBaseWidth, 2 * kBaseWidth);
    ReadExact(stream, blue.data() + size_t{y / 2} * kBaseWidth, kBaseWidth / 2);
    ReadExact(stream, red.data() + size_t{y / 2} * kBaseWidth, kBaseWidth / 2);
    rows = y + 2;
  }
  Progress(psEnding, 0, false, "");
  Progress(psStarting, 0, false, texts::kUpsampling);
  EnlargePlane(blue.data(), kBaseWidth / 2, kBaseHeight / 2, kBaseWidth);
  EnlargePlane(red.data(), kBaseWidth / 2, kBaseHeight / 2, kBaseWidth);
  Progress(psEnding, 0, false, "");

  Progress(psStarting, 0, false, texts::kTransfering);
  const bool turned = rotation == 1 || rotation == 3;
  if (turned) SetSize(kBaseHeight, kBaseWidth);
  else SetSize(kBaseWidth, kBaseHeight);
  std::vector<uint8_t> row(size_t{kBaseWidth} * 3);
  for (uint32_t y = 0; y < kBaseHeight; ++y) {
    const size_t at = size_t{y} * kBaseWidth;
    const void* planes[3] = {luma.data() + at, blue.data() + at, red.data() + at};
    if (!turned) {
      cm.ConvertScanline(RowSources(planes), ScanLine(static_cast<int>(y)), kBaseWidth, 0xFF);
    } else {
      cm.ConvertScanline(RowSources(planes), row.data(), kBaseWidth, 0xFF);
      for (uint32_t x = 0; x < kBaseWidth; ++x) {
        // Row y becomes a column. Rotation 1 puts row 0 at the left edge, running from bottom to
        // top, a quarter turn counterclockwise; rotation 3 puts it at the right edge, running
        // downwards, which is clockwise.
        uint8_t* pixel = rotation == 1 ? ScanLine(static_cast<int>(kBaseWidth - 1 - x)) + 3 * size_t{y}
                                       : ScanLine(static_cast<int>(x)) + 3 * size_t{kBaseHeight - 1 - y};
        std::memcpy(pixel, row.data() + 3 * size_t{x}, 3);
      }
    }
    RowProgress(static_cast<int>(y));
  }
  // Reported only after conversion, so the rows that were read are already in the bitmap.
  if (rows < kBaseHeight) ReportTruncated(static_cast<int>(rows), static_cast<int>(kBaseHeight));
}

}  // namespace qym::imaging
