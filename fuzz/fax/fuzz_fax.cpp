// Feeds arbitrary fax data to the fax decoders. The first byte chooses the
// coding (modified Huffman, word-aligned modified Huffman, group 3 one- or
// two-dimensional, group 4) and the bit order, the next two the row width;
// the rest is the data, decoded into at most 64 KB of rows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/ccitt_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::imaging;
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const bool swap = (mode & 0x80) != 0;
  const uint32_t width = (uint32_t{data[1]} | (uint32_t{data[2]} << 8)) % 5000;
  std::unique_ptr<TDecoder> decoder;
  switch (mode % 5) {
    case 0: decoder = std::make_unique<TCCITTMHDecoder>(0, swap, false, width); break;
    case 1: decoder = std::make_unique<TCCITTMHDecoder>(0, swap, true, width); break;
    case 2: decoder = std::make_unique<TCCITTFax3Decoder>(kT4FillBits, swap, false, width); break;
    case 3: decoder = std::make_unique<TCCITTFax3Decoder>(kT4TwoDimensional, swap, false, width); break;
    default: decoder = std::make_unique<TCCITTFax4Decoder>(swap, width); break;
  }
  // The room is a whole number of rows plus a part of one.
  const size_t room = (size_t{width} + 7) / 8 * ((mode >> 3) & 15) * 17 + (mode & 3);
  std::vector<uint8_t> out(room);
  const uint8_t* source = data + 3;
  uint8_t* dest = out.data();
  decoder->Decode(source, dest, size - 3, out.size());
  return 0;
}
