/*
 * Loads a picture's bytes into a graphic and hands it back behind the store's `IPicture`
 * interface, ready to be saved or cloned. The format, and for metafiles the bytes too, choose the
 * file extension under which `TUniPicture` loads them.
 */
#include "app/win32/picture_readers.h"

#include "controls/unicode/uni_picture.h"

namespace qym {
namespace {

// A picture of the picture class as the phrase store keeps it.
class TStoredPicture final : public IPicture {
 public:
  explicit TStoredPicture(std::unique_ptr<TGraphic> graphic) : graphic_(std::move(graphic)) {}
  void SaveToBytes(std::string& bytes) const override { bytes = graphic_->SaveToBytes(); }
  std::unique_ptr<IPicture> Clone() const override { return std::make_unique<TStoredPicture>(graphic_->Clone()); }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

const wchar_t* ExtensionOf(TPictureFormat format, const std::string& bytes) {
  switch (format) {
    case TPictureFormat::Bitmap: return L".bmp";
    // An EMF header carries its signature at bytes 40 to 43, so data of 44 bytes or fewer passes
    // as a WMF without a look at it.
    case TPictureFormat::Metafile:
      // Both metafile kinds share a format: the bytes tell which.
      return bytes.size() > 44 && bytes.compare(40, 4, " EMF") == 0 ? L".emf" : L".wmf";
    case TPictureFormat::Tiff: return L".tif";
    case TPictureFormat::Jpeg: return L".jpg";
    case TPictureFormat::Gif: return L".gif";
    case TPictureFormat::Png: return L".png";
  }
  return L"";
}

class TPictureReaders final : public IPictureReaders {
 public:
  std::unique_ptr<IPicture> Read(TPictureFormat format, const std::string& bytes) override {
    TUniPicture picture;
    picture.LoadFromBytes(bytes, ExtensionOf(format, bytes));
    // `picture` ends with this call, so the result owns a clone of its graphic.
    return std::make_unique<TStoredPicture>(picture.Graphic()->Clone());
  }
};

}  // namespace

IPictureReaders& PictureReaders() {
  static TPictureReaders readers;
  return readers;
}

}  // namespace qym
