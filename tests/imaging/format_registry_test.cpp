/*
 * Runs a format list through registering, replacing, removing and looking up extensions, then
 * checks the readers it makes. Tests that change a list build their own and, where the picture
 * side matters, attach a RecordingPicture, so what the list holds can be compared with what the
 * picture was told. Reader lookups use the list that ImageFormats() returns and leave its entries
 * alone. The last tests cover a base reader without a format, loading by file name and byte
 * swapping.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "imaging/format_registry.h"
#include "imaging/gif_reader.h"
#include "imaging/imaging_errors.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"

namespace qym::imaging {
namespace {

// Records what the picture class is told.
class RecordingPicture : public TPictureFormats {
 public:
  // A second registration of an extension overwrites the first, so the map holds the latest
  // description and class; the replace test relies on this to see New.
  void RegisterFileFormat(const std::u16string& extension, const std::u16string& description,
                          const TGraphicClass* graphicClass) override {
    formats[extension] = {description, graphicClass};
  }
  void UnregisterGraphicClass(const TGraphicClass* graphicClass) override {
    unregistered.push_back(graphicClass);
    std::erase_if(formats, [&](const auto& f) { return f.second.second == graphicClass; });
  }
  // Looking up a missing key with [] would add an empty entry, so StandardFormats checks the size
  // before it reads descriptions.
  std::map<std::u16string, std::pair<std::u16string, const TGraphicClass*>> formats;
  std::vector<const TGraphicClass*> unregistered;
};

TEST(FormatRegistry, StandardFormats) {
  RecordingPicture picture;
  TFileFormatList list(&picture);
  RegisterStandardFormats(list);
  EXPECT_EQ(list.ExtensionCount(), 40u);
  EXPECT_EQ(picture.formats.size(), 40u);
  for (const char16_t* ext : {u"vst", u"vda", u"tga", u"icb", u"win"})
    EXPECT_EQ(picture.formats[ext].first, u"Truevision images");
  EXPECT_EQ(picture.formats[u"jpg"].first, u"JPG images");
  EXPECT_EQ(picture.formats[u"tif"].first, u"PC TIF images");
  EXPECT_EQ(picture.formats[u"bmp"].first, u"Windows bitmaps");
  EXPECT_EQ(picture.formats[u"pcc"].first, u"ZSoft Paintbrush images");
  EXPECT_EQ(list.DescriptionOf(u"PNG"), u"Portable network graphic images");
  EXPECT_EQ(list.ExtensionAt(static_cast<size_t>(list.IndexOfExtension(u"gif"))).FormatKinds,
            fkAnimation | fkMultiImage | fkRaster);

  UnregisterStandardFormats(list);
  // These nine outlive the removal of the standard formats. With the count of 9 below, that means
  // 31 of the 40 are gone and nothing else stayed.
  for (const char16_t* ext : {u"bmp", u"ico", u"wmf", u"emf", u"jfif", u"jpg", u"jpe", u"jpeg", u"eps"})
    EXPECT_GE(list.IndexOfExtension(ext), 0) << std::string(ext, ext + std::char_traits<char16_t>::length(ext));
  EXPECT_EQ(list.IndexOfExtension(u"rle"), -1);
  EXPECT_EQ(list.IndexOfExtension(u"png"), -1);
  EXPECT_EQ(list.ExtensionCount(), 9u);
  // Clear has to tell the picture too, or the recorded map would keep the nine leftovers.
  list.Clear();
  EXPECT_EQ(list.ExtensionCount(), 0u);
  EXPECT_EQ(list.ClassCount(), 0u);
  EXPECT_TRUE(picture.formats.empty());
}

TEST(FormatRegistry, ExtensionsCompareWithoutCase) {
  TFileFormatList list;
  list.RegisterFormat(u"tif", u"TIFF", u"", fkRaster, false, &TTIFFGraphicClass);
  try {
    // The clash is found although the stored spelling is tif, and the message repeats the spelling
    // of the failed call.
    list.RegisterFormat(u"TIF", u"", u"", fkRaster, false, &TTIFFGraphicClass);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Attempt to register TIF twice.");
  }
  EXPECT_EQ(list.IndexOfExtension(u""), -1);
  // An empty extension is ignored without an error. The count of 1 also shows that the rejected
  // TIF left no entry behind.
  list.RegisterFormat(u"", u"x", u"", fkRaster, false, &TTIFFGraphicClass);
  EXPECT_EQ(list.ExtensionCount(), 1u);
}

TEST(FormatRegistry, ReplaceMovesTheExtensionToTheNewClass) {
  RecordingPicture picture;
  TFileFormatList list(&picture);
  list.RegisterFormat(u"pic", u"Old", u"", fkRaster, false, &TAutodeskGraphicClass);
  // The true argument permits the takeover. pic was the old class's sole extension, so that class
  // leaves the list and the picture hears of it exactly once.
  list.RegisterFormat(u"pic", u"New", u"", fkRaster, true, &TPNGGraphicClass);
  EXPECT_EQ(list.IndexOfClass(&TAutodeskGraphicClass), -1);
  EXPECT_EQ(picture.unregistered, std::vector<const TGraphicClass*>{&TAutodeskGraphicClass});
  EXPECT_EQ(picture.formats[u"pic"].first, u"New");
}

TEST(FormatRegistry, Unregistering) {
  TFileFormatList list;
  RegisterStandardFormats(list);
  list.UnregisterFormat(u"nothing", &TBitmapClass);
  EXPECT_EQ(list.ExtensionCount(), 40u);
  // An empty extension means all formats of the class: the four SGI ones go, 40 - 4 = 36.
  list.UnregisterFormat(u"", &TSGIGraphicClass);
  EXPECT_EQ(list.ExtensionCount(), 36u);
  EXPECT_EQ(list.IndexOfClass(&TSGIGraphicClass), -1);
  list.UnregisterFormat(u"gif", &TGIFGraphicClass);
  EXPECT_EQ(list.IndexOfClass(&TGIFGraphicClass), -1);
}

// Every extension is listed; readers not in this build say so clearly.
TEST(FormatRegistry, CreateReaderByExtension) {
  TFileFormatList& formats = ImageFormats();
  EXPECT_NE(dynamic_cast<TPNGGraphic*>(formats.CreateReader(u".png").get()), nullptr);
  EXPECT_NE(dynamic_cast<TGIFGraphic*>(formats.CreateReader(u"GIF").get()), nullptr);
  // Bitmaps and metafiles are read by the system's own picture functions.
  try {
    formats.CreateReader(u"bmp");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Reading of bmp files is not supported.");
  }
  EXPECT_THROW(formats.CreateReader(u"xyz"), EInvalidGraphic);
}

// Every extension of the readers makes the reader of its format.
TEST(FormatRegistry, EveryReaderExtensionMakesItsReader) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"win", "TGA"}, {u"vst", "TGA"}, {u"vda", "TGA"}, {u"tga", "TGA"}, {u"icb", "TGA"},
      {u"tiff", "TIF/TIFF"}, {u"tif", "TIF/TIFF"}, {u"fax", "TIF/TIFF"}, {u"eps", "TIF/TIFF"},
      {u"pcx", "PCX or SCR"}, {u"pcc", "PCX or SCR"}, {u"scr", "PCX or SCR"}, {u"rpf", "RLA"}, {u"rla", "RLA"},
      {u"sgi", "sgi, bw or rgb(a)"}, {u"rgba", "sgi, bw or rgb(a)"}, {u"rgb", "sgi, bw or rgb(a)"},
      {u"bw", "sgi, bw or rgb(a)"}, {u"psd", "PSD or PDD"}, {u"pdd", "PSD or PDD"}, {u"ppm", "PBM, PGM or PPM"},
      {u"pgm", "PBM, PGM or PPM"}, {u"pbm", "PBM, PGM or PPM"}, {u"cel", "Autodesk"}, {u"pic", "Autodesk"},
      {u"pcd", "PCD"}, {u"gif", "GIF"}, {u"cut", "CUT"}, {u"psp", "PSP"}, {u"png", "PNG"}, {u"jpg", "JPEG"},
      {u"jpeg", "JPEG"}, {u"jpe", "JPEG"}, {u"jfif", "JPEG"}, {u"ico", "ICO"}};
  for (const auto& [extension, label] : cases)
    EXPECT_STREQ(ImageFormats().CreateReader(extension)->FormatLabel(), label)
        << std::string(extension, extension + std::char_traits<char16_t>::length(extension));
  // The EPS reader carries the same label as the TIFF one, so the table above cannot tell them
  // apart and the type is checked here.
  EXPECT_NE(dynamic_cast<TEPSGraphic*>(ImageFormats().CreateReader(u"eps").get()), nullptr);
}

// The base reader knows no format.
class PlainReader : public TReaderGraphic {
 public:
  // There is no format check here: the error expected below comes out of BeginLoad, with the text
  // from FormatLabel in its message.
  void LoadFromStream(TStream& stream) override { BeginLoad(stream); }
  const char* FormatLabel() const override { return "plain"; }
};

TEST(ReaderGraphic, BaseRecognisesNothing) {
  PlainReader reader;
  const std::vector<uint8_t> bytes(64, 0x89);
  TReadOnlyMemoryStream stream(bytes);
  EXPECT_FALSE(reader.CanLoadStream(stream));
  EXPECT_FALSE(reader.ReadImageProperties(stream, 0));
  const TImageProperties& p = reader.ImageProperties();
  EXPECT_FLOAT_EQ(p.Gamma, 1.0f);
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Compression, ckUnknown);
  EXPECT_TRUE(p.RowsPerStrip.empty());
  try {
    reader.LoadFromStream(stream);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Cannot load image. Invalid or unexpected plain image format.");
  }
  EXPECT_TRUE(reader.Empty());
}

TEST(ReaderGraphic, CanLoadFileLooksAtTheContent) {
  const auto path = std::filesystem::temp_directory_path() / "qym_imaging_can_load.gif";
  {
    // The inner scope closes the stream, so the bytes are on disk before a reader opens the file.
    std::ofstream out(path, std::ios::binary);
    const char gif[] = "GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
    // The literal holds zero bytes, so its length comes from sizeof, less one for the terminator;
    // strlen would stop at the first zero.
    out.write(gif, sizeof gif - 1);
  }
  const std::u16string name = path.u16string();
  EXPECT_TRUE(TGIFGraphic().CanLoadFile(name));
  EXPECT_FALSE(TPNGGraphic().CanLoadFile(name));
  TGIFGraphic gif;
  gif.LoadFromFile(name);
  EXPECT_EQ(gif.Width(), 1);
  std::filesystem::remove(path);
  // With the file gone, the query answers false while loading throws.
  EXPECT_FALSE(TGIFGraphic().CanLoadFile(name));
  EXPECT_THROW(gif.LoadFromFile(name), EStreamReadError);
}

TEST(ReaderGraphic, ByteOrderHelpers) {
  EXPECT_EQ(SwapLong(0x78563412u), 0x12345678u);
  uint16_t shorts[2] = {0x1234, 0xABCD};
  SwapShorts(shorts, 2);
  EXPECT_EQ(shorts[0], 0x3412);
  EXPECT_EQ(shorts[1], 0xCDAB);
  uint32_t longs[1] = {0x01020304};
  SwapLongs(longs, 0);
  EXPECT_EQ(longs[0], 0x01020304u);
}

}  // namespace
}  // namespace qym::imaging
