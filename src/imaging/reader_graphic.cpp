/*
 * Shared machinery of the picture readers: it raises their errors, swaps byte order and runs the
 * common steps of a load. A file load reads everything into memory and hands over to the reader's
 * LoadFromStream, which is expected to call BeginLoad first. That call resets the bitmap and
 * colour manager, notes the base position and has the reader's ReadImageProperties fill the
 * properties that later steps use. The size checks belong before the bitmap is allocated, and
 * RowProgress after each row, since it moves the shared progress rectangle.
 */
#include "imaging/reader_graphic.h"

#include "base/base_errors.h"
#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/stream_reading.h"

namespace qym::imaging {

std::string FormatMessage(const std::string& message, std::initializer_list<std::string> arguments) {
  std::string out;
  auto arg = arguments.begin();
  for (size_t i = 0; i < message.size(); ++i) {
    // Arguments replace the "%s" marks in order, so "%s: %s" with "PNG" and "x" gives "PNG: x".
    // Marks beyond the last argument stay in the text, surplus arguments are dropped, and inserted
    // text is not searched for marks again.
    if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 's' && arg != arguments.end()) {
      out += *arg++;
      ++i;
    } else {
      out += message[i];
    }
  }
  return out;
}

void RaiseGraphicError(const std::string& message) { throw EInvalidGraphic(message); }

void RaiseGraphicErrorFmt(const std::string& message, std::initializer_list<std::string> arguments) {
  throw EInvalidGraphic(FormatMessage(message, arguments));
}

void RaiseCompressionError(const std::string& message) { throw EGraphicCompression(message); }

void RaiseStreamRead() { throw EStreamReadError(texts::kStreamRead); }

void SwapShorts(uint16_t* values, size_t count) {
  // The shifts work on int, so the cast drops the bits above 16: 0x1234 becomes 0x3412.
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<uint16_t>((values[i] >> 8) | (values[i] << 8));
}

uint32_t SwapLong(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void SwapLongs(uint32_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] = SwapLong(values[i]);
}

TReaderGraphic::TReaderGraphic() : colorManager_(std::make_unique<TColorManager>()) {}

TReaderGraphic::~TReaderGraphic() = default;

bool TReaderGraphic::CanLoadFile(const std::u16string& fileName) const {
  try {
    TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return CanLoadStream(stream);
  } catch (const EFOpenError&) {
    // A file that cannot be opened or read is just not this format; other exceptions still reach
    // the caller.
    return false;
  } catch (const EStreamReadError&) {
    return false;
  }
}

bool TReaderGraphic::CanLoadStream(TStream&) const { return false; }

bool TReaderGraphic::ReadImageProperties(TStream&, uint32_t) {
  imageProperties_ = TImageProperties{};
  imageProperties_.Gamma = 1.0f;
  return false;
}

void TReaderGraphic::LoadFromFile(const std::u16string& fileName) {
  // The whole file is read at once and decoded from memory: the readers ask
  // for the bytes left before every read. A file that cannot be opened or
  // read counts as a stream that ended early.
  TUniMemoryStream stream;
  try {
    stream.LoadFromFile(fileName);
  } catch (const EStreamError&) {
    RaiseStreamRead();
  }
  // Decoding runs outside the try block, so a reader's own errors keep their type.
  LoadFromStream(stream);
}

void TReaderGraphic::Assign(const TReaderGraphic& source) {
  if (&source == this) return;
  // Only properties and bitmap are copied; handlers, colour manager and stream stay those of this
  // object.
  imageProperties_ = source.imageProperties_;
  Bitmap::operator=(source);
}

void TReaderGraphic::RaiseFormatError(const char* message) const {
  RaiseGraphicErrorFmt(message, {FormatLabel()});
}

void TReaderGraphic::BeginLoad(TStream& stream) {
  ReleaseImage();
  // Settings of an earlier load (gamma, flags, bits) must not carry over.
  colorManager_ = std::make_unique<TColorManager>();
  basePosition_ = stream.Position();
  stream_ = &stream;
  if (!ReadImageProperties(stream, 0)) RaiseFormatError(texts::kInvalidImage);
  // Reading the header moved the stream, so each reader starts again at the base position and
  // skips its header itself.
  stream.SetPosition(static_cast<int64_t>(basePosition_));
  progressRect_ = TRect{0, 0, imageProperties_.Width, 1};
  Progress(psStarting, 0, false, texts::kPreparing);
}

void TReaderGraphic::Progress(TProgressStage stage, uint8_t percentDone, bool redrawNow, const std::string& message) {
  if (onProgress_) onProgress_(*this, stage, percentDone, redrawNow, progressRect_, message);
}

void TReaderGraphic::RowProgress(int row) {
  if (!onProgress_) return;
  const int height = Height() > 0 ? Height() : 1;
  // Widened to 64 bits before the multiplication; row 50 of 200 gives 25 percent.
  const auto percent = static_cast<uint8_t>(static_cast<int64_t>(row) * 100 / height);
  onProgress_(*this, psRunning, percent, true, progressRect_, "");
  ++progressRect_.Top;
  ++progressRect_.Bottom;
}

void TReaderGraphic::CheckImageSize(uint64_t width, uint64_t height, uint64_t maxPixels) const {
  const uint64_t pixels = width * height;  // both below 2^32: no overflow
  // Sides of 2^31 or more would not fit the int sizes of the bitmap.
  if (width >= (uint64_t{1} << 31) || height >= (uint64_t{1} << 31) || pixels > maxPixels)
    RaiseFormatError(texts::kImageTooLarge);
  if (pixels > kMaxImagePixels)
    RaiseGraphicErrorFmt(texts::kImageOverBudget, {FormatLabel(), std::to_string(width) + " x " + std::to_string(height),
                                                    std::to_string(kMaxImagePixels >> 20)});
}

void TReaderGraphic::CheckImageData(uint64_t width, uint64_t height, uint64_t neededBytes, uint64_t rowBytes,
                                    uint64_t maxBytes) const {
  CheckImageSize(width, height, UINT64_MAX);
  // Blank rows are tolerated only up to a point: a picture needing 1,600,000 bytes is refused when
  // the stream can yield fewer than 100,000.
  if (maxBytes < rowBytes || maxBytes < neededBytes / 16) RaiseStreamRead();
}

void TReaderGraphic::UseGrayBitmap8() {
  SetPixelFormat(pf8bit);
  colorManager_->SetTargetSampleCount(1);
  colorManager_->SetTargetSampleBits(8);
  SetPalette(colorManager_->BuildGrayPalette(false));
}

void TReaderGraphic::Log(const std::string& message) const {
  if (onLog_) onLog_(message);
}

void TReaderGraphic::ReportTruncated(int rowsRead, int rows) const {
  // Raising here keeps a load without a single row from passing as a blank picture.
  if (rowsRead <= 0) RaiseStreamRead();
  Log(FormatMessage(texts::kFileEndsEarly, {FormatLabel(), std::to_string(rowsRead), std::to_string(rows)}));
}

}  // namespace qym::imaging
