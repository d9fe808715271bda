/*
 * Writes the header id and the data size as little-endian 16-bit values, then the data bytes
 * behind them.
 */
#include "zip/extra_field.h"

#include <algorithm>

#include "zip/crypto_bytes.h"

namespace qym::zip {

std::vector<uint8_t> TZAExtraField::Serialized() const {
  std::vector<uint8_t> out(4 + Data.size());
  StoreLE16(out.data(), HeaderId);
  StoreLE16(out.data() + 2, DataSize());
  std::copy(Data.begin(), Data.end(), out.begin() + 4);
  return out;
}

}  // namespace qym::zip
