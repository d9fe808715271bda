// Feeds dropped CF_DIB blocks to the header reader: a DIB taken gets a
// file header whose pixel offset lies within the file, and the file gives
// the same DIB back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/dragdrop/graphic_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::dragdrop;
  const std::string_view dib(reinterpret_cast<const char*>(data), size);
  const auto info = ReadDibInfo(dib);
  const auto file = DibToBmpFile(dib);
  if (info.has_value() != file.has_value()) __builtin_trap();
  if (!info) return 0;
  if (info->pixelOffset > size || info->width <= 0 || info->height == 0) __builtin_trap();
  const uint32_t offset = uint8_t((*file)[10]) | uint8_t((*file)[11]) << 8 | uint8_t((*file)[12]) << 16 |
                          uint32_t(uint8_t((*file)[13])) << 24;
  if (offset > file->size() || offset != info->pixelOffset + 14) __builtin_trap();
  if (BmpFileToDib(*file) != std::string(dib)) __builtin_trap();
  return 0;
}
