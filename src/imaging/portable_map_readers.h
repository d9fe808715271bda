// Portable bitmaps, graymaps and pixmaps (P1 to P6), Dr. Halo cut pictures
// with their palette file, and Autodesk Animator cels.
#pragma once

#include <string>
#include <vector>

#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TPPMGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "PBM, PGM or PPM"; }

 private:
  // Characters through a buffer of 4096 bytes; false at the end of the data.
  bool NextChar(uint8_t& c);
  // The next number: comments ("#" to the end of the line) and other
  // characters before it are passed over; false when the data ends first.
  bool ReadNumber(uint32_t& value);
  // The magic "P" and digit; 0 when the data does not start with them.
  int ReadMagic();
  // The magic and the numbers of the header.
  bool ReadHeader(int& kind, uint32_t& width, uint32_t& height, uint32_t& maximum);
  [[noreturn]] void RaiseReadError() const;

  std::vector<uint8_t> buffer_;
  size_t next_ = 0;
};

class TCUTGraphic : public TReaderGraphic {
 public:
  // The format has no signature.
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  // Takes the palette from the file of the same name with the extension
  // ".pal", when there is one.
  void LoadFromFile(const std::u16string& fileName) override;
  const char* FormatLabel() const override { return "CUT"; }

 private:
  std::u16string paletteFile_;
};

class TAutodeskGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "Autodesk"; }
};

}  // namespace qym::imaging
