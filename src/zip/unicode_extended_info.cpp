/*
 * Reads and writes the data of the extra block that holds a UTF-16 name. Both directions use the
 * same layout: signature at 0, character count at 4, characters from 8.
 */
#include "zip/unicode_extended_info.h"

#include <vector>

#include "zip/crypto_bytes.h"
#include "zip/za_exception.h"

namespace qym::zip {

// Signature is set even when the check on it fails, but Name changes only on success. Bytes after
// the counted characters are ignored.
bool TUnicodeExtendedInfo::LoadFromBuffer(const uint8_t* data, size_t size) {
  if (size < 4) return false;
  Signature = LoadLE32(data);
  if (Signature != kUnicodeNameSignature || size < 8) return false;
  const uint32_t count = LoadLE32(data + 4);
  // A count beyond the characters present marks a damaged block: the
  // entry keeps its 8-bit name rather than a name cut short.
  if (count > (size - 8) / 2) return false;
  std::u16string name(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) name[i] = static_cast<char16_t>(LoadLE16(data + 8 + 2 * size_t{i}));
  Name = std::move(name);
  return true;
}

bool TUnicodeExtendedInfo::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  // Bounds the allocation below, whatever size the stream reports.
  if (size < 0 || size > 0xFFFF + 8) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && stream.Read(bytes.data(), size) != size) return false;
  return LoadFromBuffer(bytes.data(), bytes.size());
}

TZAExtraField BuildUnicodeNameBlock(std::u16string_view name) {
  // 32763 characters make 65534 bytes of data; one more would make 65536, past the 16-bit size.
  if (name.size() > kUnicodeNameMaxChars) throw EZAException(61, {}, {std::u16string(name)});
  TZAExtraField field;
  field.HeaderId = kUnicodeNameExtraId;
  field.Data.resize(8 + 2 * name.size());
  StoreLE32(field.Data.data(), kUnicodeNameSignature);
  StoreLE32(field.Data.data() + 4, static_cast<uint32_t>(name.size()));
  for (size_t i = 0; i < name.size(); ++i) StoreLE16(field.Data.data() + 8 + 2 * i, name[i]);
  return field;
}

}  // namespace qym::zip
