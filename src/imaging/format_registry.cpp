/*
 * Keeps a table of file extensions and a table of picture classes tied together by counts, and
 * makes readers from extensions. Each extension entry points at a class entry whose Count is the
 * number of extensions using it; when that falls to zero the class entry goes and the attached
 * picture list is told. Registering and unregistering maintain the counts, while lookups find the
 * extension and follow its pointer. A fixed table of rows supplies the standard formats and fills
 * the shared list on its first use. Nothing here takes a lock around changes to a list.
 */
#include "imaging/format_registry.h"

#include <algorithm>

#include "imaging/gif_reader.h"
#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"
#include "imaging/photo_cd_reader.h"
#include "imaging/png_reader.h"
#include "imaging/portable_map_readers.h"
#include "imaging/psd_psp_readers.h"
#include "imaging/sgi_rla_readers.h"
#include "imaging/system_pictures.h"
#include "imaging/targa_pcx_readers.h"
#include "imaging/tiff_reader.h"

namespace qym::imaging {

namespace {

// Gives each reader class a plain function whose address fits the Create field and whose result is
// already typed as the base class.
template <typename T>
std::unique_ptr<TReaderGraphic> Make() {
  return std::make_unique<T>();
}

// Folds only A to Z, whatever the locale; any other letter has to match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Sizes are compared first because std::equal with one end iterator would otherwise read past a
// shorter b.
bool SameText(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace

// The registry tells classes apart by the address of these objects, not by Name, so a copy would
// count as a different class. A null Create lets the extension be registered and described, but
// CreateReader raises for it.
const TGraphicClass TBitmapClass{"TBitmap", nullptr};
const TGraphicClass TIconClass{"TIcon", &Make<TIcon>};
const TGraphicClass TMetafileClass{"TMetafile", nullptr};
const TGraphicClass TJPEGImageClass{"TJPEGImage", &Make<TJPEGImage>};
const TGraphicClass TTargaGraphicClass{"TTargaGraphic", &Make<TTargaGraphic>};
const TGraphicClass TTIFFGraphicClass{"TTIFFGraphic", &Make<TTIFFGraphic>};
const TGraphicClass TEPSGraphicClass{"TEPSGraphic", &Make<TEPSGraphic>};
const TGraphicClass TPCXGraphicClass{"TPCXGraphic", &Make<TPCXGraphic>};
const TGraphicClass TRLAGraphicClass{"TRLAGraphic", &Make<TRLAGraphic>};
const TGraphicClass TSGIGraphicClass{"TSGIGraphic", &Make<TSGIGraphic>};
const TGraphicClass TPSDGraphicClass{"TPSDGraphic", &Make<TPSDGraphic>};
const TGraphicClass TPPMGraphicClass{"TPPMGraphic", &Make<TPPMGraphic>};
const TGraphicClass TAutodeskGraphicClass{"TAutodeskGraphic", &Make<TAutodeskGraphic>};
const TGraphicClass TPCDGraphicClass{"TPCDGraphic", &Make<TPCDGraphic>};
const TGraphicClass TGIFGraphicClass{"TGIFGraphic", &Make<TGIFGraphic>};
const TGraphicClass TCUTGraphicClass{"TCUTGraphic", &Make<TCUTGraphic>};
const TGraphicClass TPSPGraphicClass{"TPSPGraphic", &Make<TPSPGraphic>};
const TGraphicClass TPNGGraphicClass{"TPNGGraphic", &Make<TPNGGraphic>};

// The picture list is optional and not owned. When given, it must outlive this object, because the
// destructor calls it through Clear.
TFileFormatList::TFileFormatList(TPictureFormats* picture) : picture_(picture) {}

TFileFormatList::~TFileFormatList() { Clear(); }

void TFileFormatList::Clear() {
  // The picture list hears of each class while its entry still exists; the entries are freed only
  // afterwards.
  for (auto& entry : classes_)
    if (picture_) picture_->UnregisterGraphicClass(entry->GraphicClass);
  classes_.clear();
  extensions_.clear();
}

// A linear search whose index holds only until the list next changes. A leading dot is not
// stripped here, so ".bmp" does not match "bmp".
int TFileFormatList::IndexOfExtension(const std::u16string& extension) const {
  if (extension.empty()) return -1;
  for (size_t i = 0; i < extensions_.size(); ++i)
    if (SameText(extensions_[i]->Extension, extension)) return static_cast<int>(i);
  return -1;
}

int TFileFormatList::IndexOfClass(const TGraphicClass* graphicClass) const {
  for (size_t i = 0; i < classes_.size(); ++i)
    if (classes_[i]->GraphicClass == graphicClass) return static_cast<int>(i);
  return -1;
}

// A new entry starts with Count 0, and the caller must raise it. The returned pointer survives
// later growth of classes_, because the vector holds owning pointers and the entries themselves do
// not move.
TFileFormatList::TClassEntry* TFileFormatList::FindOrAddClass(const TGraphicClass* graphicClass) {
  const int index = IndexOfClass(graphicClass);
  if (index >= 0) return classes_[static_cast<size_t>(index)].get();
  classes_.push_back(std::make_unique<TClassEntry>(TClassEntry{graphicClass, u"", 0}));
  return classes_.back().get();
}

// Frees the entry, so no extension may still be used through a pointer to it afterwards.
void TFileFormatList::RemoveClass(TClassEntry* entry) {
  // Copied out first because the erase destroys the entry that holds it.
  const TGraphicClass* graphicClass = entry->GraphicClass;
  std::erase_if(classes_, [&](const auto& e) { return e.get() == entry; });
  if (picture_) picture_->UnregisterGraphicClass(graphicClass);
}

// A new extension gets an entry and raises its class's count; a known one can be moved to another
// class when `replace` is set. Either way the picture list is told last, once the tables agree.
void TFileFormatList::RegisterFormat(const std::u16string& extension, const std::u16string& commonDescription,
                                     const std::u16string& description, TFormatKinds formatKinds, bool replace,
                                     const TGraphicClass* graphicClass) {
  if (extension.empty()) return;
  const int index = IndexOfExtension(extension);
  TExtensionEntry* entry;
  if (index < 0) {
    extensions_.push_back(std::make_unique<TExtensionEntry>(TExtensionEntry{extension, description, formatKinds}));
    entry = extensions_.back().get();
    TClassEntry* classEntry = FindOrAddClass(graphicClass);
    // An empty common description leaves the class's present one alone, so only one row per class
    // has to carry it.
    if (!commonDescription.empty()) classEntry->Description = commonDescription;
    ++classEntry->Count;
    entry->ClassReference = classEntry;
  } else {
    // Raised before any table is touched, so a refused registration leaves the list as it was.
    if (!replace) RaiseGraphicErrorFmt(texts::kRegisterTwice, {WideStringToUTF8(extension)});
    entry = extensions_[static_cast<size_t>(index)].get();
    if (entry->ClassReference->GraphicClass != graphicClass) {
      TClassEntry* old = entry->ClassReference;
      TClassEntry* classEntry = FindOrAddClass(graphicClass);
      if (!commonDescription.empty()) classEntry->Description = commonDescription;
      // The new class is counted before the old one is released. If the moved extension was the
      // old class's only one, its Count goes from 1 to 0 and the class is removed here.
      ++classEntry->Count;
      entry->ClassReference = classEntry;
      if (--old->Count == 0) RemoveClass(old);
    }
  }
  // An extension without its own description is shown with its class's: "vst" appears as
  // "Truevision images", set earlier by "win".
  if (picture_)
    picture_->RegisterFileFormat(extension,
                                 !description.empty() ? description : entry->ClassReference->Description,
                                 graphicClass);
}

// With an extension, the class is taken from the entry found; graphicClass matters only when the
// extension is empty. Unknown extensions and classes are ignored.
void TFileFormatList::UnregisterFormat(const std::u16string& extension, const TGraphicClass* graphicClass) {
  if (!extension.empty()) {
    const int index = IndexOfExtension(extension);
    if (index < 0) return;
    TExtensionEntry* entry = extensions_[static_cast<size_t>(index)].get();
    // Read before the erase, which destroys the extension entry.
    TClassEntry* classEntry = entry->ClassReference;
    extensions_.erase(extensions_.begin() + index);
    if (--classEntry->Count == 0) RemoveClass(classEntry);
    return;
  }
  const int classIndex = IndexOfClass(graphicClass);
  if (classIndex < 0) return;
  TClassEntry* classEntry = classes_[static_cast<size_t>(classIndex)].get();
  // Runs backwards so that an erase does not shift the entries still to be visited, and stops
  // early once the count reaches zero.
  for (size_t i = extensions_.size(); i-- > 0 && classEntry->Count > 0;) {
    if (extensions_[i]->ClassReference == classEntry) {
      extensions_.erase(extensions_.begin() + static_cast<std::ptrdiff_t>(i));
      --classEntry->Count;
    }
  }
  // Entries of the class that the count missed must not point at it.
  std::erase_if(extensions_, [&](const auto& e) { return e->ClassReference == classEntry; });
  // Comes last because it frees classEntry, which the loops above compare against.
  RemoveClass(classEntry);
}

std::u16string TFileFormatList::DescriptionOf(const std::u16string& extension) const {
  const int index = IndexOfExtension(extension);
  if (index < 0) return {};
  const TExtensionEntry& entry = *extensions_[static_cast<size_t>(index)];
  // "emf" has its own text, "Windows enhanced meta files", while "tga" falls back to "Truevision
  // images".
  return !entry.Description.empty() ? entry.Description : entry.ClassReference->Description;
}

// Accepts an extension with or without one leading dot, so ".png" and "png" find the same reader.
// The caller owns the result.
std::unique_ptr<TReaderGraphic> TFileFormatList::CreateReader(const std::u16string& extension) const {
  std::u16string bare = extension;
  if (!bare.empty() && bare.front() == u'.') bare.erase(0, 1);
  const int index = IndexOfExtension(bare);
  // The index is tested first, so an unknown extension does not reach the lookup. A class without
  // a Create function raises the same error.
  if (index < 0 || extensions_[static_cast<size_t>(index)]->ClassReference->GraphicClass->Create == nullptr)
    RaiseGraphicErrorFmt(texts::kReaderMissing, {WideStringToUTF8(bare)});
  return extensions_[static_cast<size_t>(index)]->ClassReference->GraphicClass->Create();
}

// Row order matters: the first row of a class carries the common description, and later rows with
// no text of their own pass it to the picture list at the moment they are registered.
void RegisterStandardFormats(TFileFormatList& list) {
  struct Row {
    const char16_t* extension;
    const char16_t* common;
    const char16_t* own;
    TFormatKinds kinds;
    const TGraphicClass* graphicClass;
  };
  constexpr TFormatKinds R = fkRaster, V = fkVector, M = fkMultiImage, A = fkAnimation, L = fkLayered;
  static const Row kRows[] = {
      {u"bmp", u"Windows bitmaps", u"", R, &TBitmapClass},
      {u"ico", u"Windows icons", u"", R, &TIconClass},
      {u"wmf", u"Windows metafiles", u"", V, &TMetafileClass},
      {u"emf", u"Windows metafiles", u"Windows enhanced meta files", V, &TMetafileClass},
      {u"jfif", u"JPG images", u"JFIF images", R, &TJPEGImageClass},
      {u"jpg", u"", u"JPG images", R, &TJPEGImageClass},
      {u"jpe", u"", u"JPE images", R, &TJPEGImageClass},
      {u"jpeg", u"", u"JPEG images", R, &TJPEGImageClass},
      {u"rle", u"Windows bitmaps", u"Run length encoded Windows bitmaps", R, &TBitmapClass},
      {u"dib", u"", u"Device independant Windows bitmaps", R, &TBitmapClass},
      {u"win", u"Truevision images", u"", R, &TTargaGraphicClass},
      {u"vst", u"", u"", R, &TTargaGraphicClass},
      {u"vda", u"", u"", R, &TTargaGraphicClass},
      {u"tga", u"", u"", R, &TTargaGraphicClass},
      {u"icb", u"", u"", R, &TTargaGraphicClass},
      {u"tiff", u"Tagged image file format images", u"Macintosh TIFF images", M | R, &TTIFFGraphicClass},
      {u"tif", u"", u"PC TIF images", M | R, &TTIFFGraphicClass},
      {u"fax", u"", u"GFI fax images", M | R, &TTIFFGraphicClass},
      {u"eps", u"Encapsulated Postscript images", u"", R, &TEPSGraphicClass},
      {u"pcx", u"ZSoft Paintbrush images", u"", R, &TPCXGraphicClass},
      {u"pcc", u"", u"", R, &TPCXGraphicClass},
      {u"scr", u"", u"Word 5.x screen capture images", R, &TPCXGraphicClass},
      {u"rpf", u"Alias/Wavefront images", u"", R, &TRLAGraphicClass},
      {u"rla", u"", u"", R, &TRLAGraphicClass},
      {u"sgi", u"SGI images", u"SGI true color images", R, &TSGIGraphicClass},
      {u"rgba", u"", u"SGI true color images with alpha", R, &TSGIGraphicClass},
      {u"rgb", u"", u"SGI true color images", R, &TSGIGraphicClass},
      {u"bw", u"", u"SGI black/white images", R, &TSGIGraphicClass},
      {u"psd", u"Photoshop images", u"", L | R, &TPSDGraphicClass},
      {u"pdd", u"", u"", L | R, &TPSDGraphicClass},
      {u"ppm", u"Portable map images", u"Portable pixel map images", R, &TPPMGraphicClass},
      {u"pgm", u"", u"Portable gray map images", R, &TPPMGraphicClass},
      {u"pbm", u"", u"Portable bitmap images", R, &TPPMGraphicClass},
      {u"cel", u"Autodesk images", u"", R, &TAutodeskGraphicClass},
      {u"pic", u"Autodesk images", u"", R, &TAutodeskGraphicClass},
      {u"pcd", u"Kodak Photo-CD images", u"", R, &TPCDGraphicClass},
      {u"gif", u"CompuServe images", u"", A | M | R, &TGIFGraphicClass},
      {u"cut", u"Dr. Halo images", u"", R, &TCUTGraphicClass},
      {u"psp", u"Paintshop Pro images", u"", R | V, &TPSPGraphicClass},
      {u"png", u"Portable network graphic images", u"", R, &TPNGGraphicClass},
  };
  // Replacing is off, so an extension already in the list raises and the remaining rows are not
  // added.
  for (const Row& row : kRows) list.RegisterFormat(row.extension, row.common, row.own, row.kinds, false, row.graphicClass);
}

void UnregisterStandardFormats(TFileFormatList& list) {
  // An empty extension removes the class with all its extensions, and a class no longer in the
  // list is skipped.
  for (const TGraphicClass* c : {&TPSPGraphicClass, &TPSDGraphicClass, &TTargaGraphicClass, &TTIFFGraphicClass,
                                 &TSGIGraphicClass, &TPCXGraphicClass, &TAutodeskGraphicClass, &TPCDGraphicClass,
                                 &TPPMGraphicClass, &TCUTGraphicClass, &TGIFGraphicClass, &TRLAGraphicClass})
    list.UnregisterFormat(u"", c);
  // The bitmap formats go by extension because removing the whole class would take "bmp" too. From
  // the standard table the class's Count drops from 3 to 1, so its entry stays.
  list.UnregisterFormat(u"rle", &TBitmapClass);
  list.UnregisterFormat(u"dib", &TBitmapClass);
  list.UnregisterFormat(u"", &TPNGGraphicClass);
}

// This list has no picture list attached, so its registrations are reported nowhere else.
TFileFormatList& ImageFormats() {
  struct Holder {
    TFileFormatList list;
    // Filling the list inside the constructor makes it part of the static's initialization:
    // concurrent first callers wait until it is complete, and if a registration throws, the next
    // call tries again.
    Holder() { RegisterStandardFormats(list); }
  };
  static Holder holder;
  return holder.list;
}

}  // namespace qym::imaging
