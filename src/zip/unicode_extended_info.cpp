#include "zip/unicode_extended_info.h"

#include "zip/crypto_bytes.h"
#include "zip/za_exception.h"

namespace qym::zip {

bool TUnicodeExtendedInfo::LoadFromBuffer(const uint8_t* data, size_t size) {
  MemoryStream stream(std::vector<uint8_t>(data, data + size));
  return LoadFromStream(stream);
}

bool TUnicodeExtendedInfo::LoadFromStream(Stream& stream) {
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  uint8_t head[8];
  if (size < 4 || stream.Read(head, 4) != 4) return false;
  Signature = LoadLE32(head);
  if (Signature != kUnicodeNameSignature) return false;
  if (size < 8 || stream.Read(head + 4, 4) != 4) return false;
  const uint32_t count = LoadLE32(head + 4);
  // A count beyond the characters present marks a damaged block: the
  // entry keeps its 8-bit name rather than a name cut short.
  if (count > static_cast<uint64_t>(size - 8) / 2) return false;
  std::vector<uint8_t> chars(size_t{count} * 2);
  stream.ReadBuffer(chars.data(), chars.size());
  WideString name(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) name[i] = static_cast<char16_t>(LoadLE16(chars.data() + 2 * i));
  Name = std::move(name);
  return true;
}

TZAExtraField BuildUnicodeNameBlock(WideStringView name) {
  if (name.size() > kUnicodeNameMaxChars) throw EZAException(61, {}, {WideString(name)});
  TZAExtraField field;
  field.HeaderId = kUnicodeNameExtraId;
  field.Data.resize(8 + 2 * name.size());
  StoreLE32(field.Data.data(), kUnicodeNameSignature);
  StoreLE32(field.Data.data() + 4, static_cast<uint32_t>(name.size()));
  for (size_t i = 0; i < name.size(); ++i) StoreLE16(field.Data.data() + 8 + 2 * i, name[i]);
  return field;
}

}  // namespace qym::zip
