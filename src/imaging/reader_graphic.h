// The base of every picture reader: a bitmap that loads itself from a
// stream, with its colour manager, the properties read from the header, the
// order of a load and progress reporting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/streams.h"
#include "imaging/bitmap.h"
#include "imaging/color_manager.h"
#include "imaging/image_properties.h"

namespace qym::imaging {

enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TReaderGraphic;

using TProgressEvent = std::function<void(TReaderGraphic& sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;
// Notes a reader leaves for the program's log (a file that ends early, a
// decoder's warning).
using TImageLogEvent = std::function<void(const std::string& message)>;

class TReaderGraphic : public Bitmap {
 public:
  TReaderGraphic();
  ~TReaderGraphic() override;

  // Whether the file holds this reader's format (opened read-only).
  bool CanLoadFile(const std::u16string& fileName) const;
  // Whether the stream holds this reader's format at its position; the
  // position is restored. The base answers false.
  virtual bool CanLoadStream(TStream& stream) const;
  // Reads the header of image `imageIndex` into ImageProperties(); false when
  // it is not recognised. The base clears the record (Gamma 1.0).
  virtual bool ReadImageProperties(TStream& stream, uint32_t imageIndex);
  // Loads the first image from the stream's position; raises on every failure
  // and never ends with an empty bitmap.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void LoadFromFile(const std::u16string& fileName);

  // Copies the picture and its properties.
  void Assign(const TReaderGraphic& source);

  TColorManager& ColorManager() { return *colorManager_; }
  const TImageProperties& ImageProperties() const { return imageProperties_; }
  void SetOnProgress(TProgressEvent handler) { onProgress_ = std::move(handler); }
  void SetOnLog(TImageLogEvent handler) { onLog_ = std::move(handler); }
  const TImageLogEvent& OnLog() const { return onLog_; }

  // The label naming the format in messages ("PNG", "GIF", "TIF/TIFF").
  virtual const char* FormatLabel() const = 0;

 protected:
  // Steps of a load shared by the readers: release the image, start with a
  // new colour manager, remember the base position, read the header (raising
  // the invalid-image error when it is not recognised), rewind, and announce
  // "Preparing...".
  void BeginLoad(TStream& stream);
  void Progress(TProgressStage stage, uint8_t percentDone, bool redrawNow, const std::string& message);
  // After each converted row: progress in percent, and the rectangle moves.
  void RowProgress(int row);
  // Raises the too-large error unless width x height stays within the pixel
  // cap and `maxPixels` (what the rest of the stream could fill).
  void CheckImageSize(uint64_t width, uint64_t height, uint64_t maxPixels) const;
  // For readers that show what a cut file holds: raises the too-large error
  // beyond the pixel cap, and the stream read error when `maxBytes` (the most
  // the rest of the stream can unpack to) could not fill even a sixteenth of
  // the `neededBytes` of the picture's rows, or not one row of `rowBytes`.
  void CheckImageData(uint64_t width, uint64_t height, uint64_t neededBytes, uint64_t rowBytes,
                      uint64_t maxBytes) const;
  // An 8-bit bitmap with a gray ramp, 0 black.
  void UseGrayBitmap8();
  // Sends a note to the log handler.
  void Log(const std::string& message) const;
  // A file that ended early: with no row read, the stream read error;
  // otherwise the rows read stay, the rest blank, and the log says so.
  void ReportTruncated(int rowsRead, int rows) const;
  [[noreturn]] void RaiseFormatError(const char* message) const;

  std::unique_ptr<TColorManager> colorManager_;
  TImageProperties imageProperties_;
  uint64_t basePosition_ = 0;
  TStream* stream_ = nullptr;
  TRect progressRect_;

 private:
  TProgressEvent onProgress_;
  TImageLogEvent onLog_;
};

// Byte order helpers.
void SwapShorts(uint16_t* values, size_t count);
void SwapLongs(uint32_t* values, size_t count);
uint32_t SwapLong(uint32_t value);

}  // namespace qym::imaging
