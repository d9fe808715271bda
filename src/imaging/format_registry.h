// The registry of picture file formats: every extension with its
// description, its kinds and the picture class that reads it, handed on to
// the picture class's own list of file formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "imaging/reader_graphic.h"

namespace qym::imaging {

using TFormatKinds = uint8_t;
inline constexpr TFormatKinds fkAnimation = 1;
inline constexpr TFormatKinds fkLayered = 2;
inline constexpr TFormatKinds fkMultiImage = 4;
inline constexpr TFormatKinds fkRaster = 8;
inline constexpr TFormatKinds fkVector = 16;

// A picture class the registry knows: its name and, when these readers read
// its format, how to make a reader.
struct TGraphicClass {
  const char* Name;
  std::unique_ptr<TReaderGraphic> (*Create)();
};

// The class library's own picture classes and the readers. A class whose
// Create is empty (bitmaps and metafiles) is read by the system's own
// picture functions.
extern const TGraphicClass TBitmapClass, TIconClass, TMetafileClass, TJPEGImageClass, TTargaGraphicClass,
    TTIFFGraphicClass, TEPSGraphicClass, TPCXGraphicClass, TRLAGraphicClass, TSGIGraphicClass, TPSDGraphicClass,
    TPPMGraphicClass, TAutodeskGraphicClass, TPCDGraphicClass, TGIFGraphicClass, TCUTGraphicClass,
    TPSPGraphicClass, TPNGGraphicClass;

// The picture class's list of file formats (the Win32 side registers them
// with the picture object; tests record them).
class TPictureFormats {
 public:
  virtual ~TPictureFormats() = default;
  virtual void RegisterFileFormat(const std::u16string& extension, const std::u16string& description,
                                  const TGraphicClass* graphicClass) = 0;
  virtual void UnregisterGraphicClass(const TGraphicClass* graphicClass) = 0;
};

class TFileFormatList {
 public:
  struct TClassEntry {
    const TGraphicClass* GraphicClass;
    std::u16string Description;
    int Count = 0;
  };
  struct TExtensionEntry {
    std::u16string Extension;
    std::u16string Description;
    TFormatKinds FormatKinds = 0;
    TClassEntry* ClassReference = nullptr;
  };

  explicit TFileFormatList(TPictureFormats* picture = nullptr);
  ~TFileFormatList();
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;

  void Clear();
  // Extensions compare without regard to case; -1 when absent or empty.
  int IndexOfExtension(const std::u16string& extension) const;
  int IndexOfClass(const TGraphicClass* graphicClass) const;
  // Raises "Attempt to register %s twice." for a known extension unless
  // `replace` is set. An empty extension does nothing.
  void RegisterFormat(const std::u16string& extension, const std::u16string& commonDescription,
                      const std::u16string& description, TFormatKinds formatKinds, bool replace,
                      const TGraphicClass* graphicClass);
  // With an extension, removes it; with an empty one, the class and all its
  // extensions.
  void UnregisterFormat(const std::u16string& extension, const TGraphicClass* graphicClass);

  size_t ExtensionCount() const { return extensions_.size(); }
  const TExtensionEntry& ExtensionAt(size_t index) const { return *extensions_[index]; }
  size_t ClassCount() const { return classes_.size(); }
  const TClassEntry& ClassAt(size_t index) const { return *classes_[index]; }
  // The description the picture class shows for the extension: its own, else
  // its class's. Empty when the extension is unknown.
  std::u16string DescriptionOf(const std::u16string& extension) const;
  // A new reader for the extension; raises EInvalidGraphic when the
  // extension is unknown or its class is not read by this build.
  std::unique_ptr<TReaderGraphic> CreateReader(const std::u16string& extension) const;

 private:
  TClassEntry* FindOrAddClass(const TGraphicClass* graphicClass);
  void RemoveClass(TClassEntry* entry);

  TPictureFormats* picture_;
  std::vector<std::unique_ptr<TExtensionEntry>> extensions_;
  std::vector<std::unique_ptr<TClassEntry>> classes_;
};

// Fills a list with the program's formats, in the program's order.
void RegisterStandardFormats(TFileFormatList& list);
// Removes them again in the order the program does at its end.
void UnregisterStandardFormats(TFileFormatList& list);

// The program's one registry, filled on first use.
TFileFormatList& ImageFormats();

}  // namespace qym::imaging
