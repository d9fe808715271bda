// The pictures a picture phrase holds, and the readers that decode them.
// The image readers (TIFF, GIF, PNG), the JPEG decoder and the bitmap and
// metafile classes fill these interfaces; the item model only keeps the
// picture's file bytes and asks a reader when a picture is wanted.
#pragma once

#include <memory>
#include <string>

namespace qym {

// A decoded picture.
class IPicture {
 public:
  virtual ~IPicture() = default;
  // The picture's own file form, as its class writes it.
  virtual void SaveToBytes(std::string& bytes) const = 0;
  virtual std::unique_ptr<IPicture> Clone() const = 0;
};

enum class TPictureFormat { Bitmap, Metafile, Tiff, Jpeg, Gif, Png };

// Decodes picture file bytes. A stream that cannot be decoded raises (any
// exception) or answers none; the caller then reports that there is no
// picture.
class IPictureReaders {
 public:
  virtual ~IPictureReaders() = default;
  virtual std::unique_ptr<IPicture> Read(TPictureFormat format, const std::string& bytes) = 0;
};

}  // namespace qym
