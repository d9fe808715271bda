// Any bytes as the ledger of trusted phrases ("trusted_phrases.dat"). The
// ledger keeps at most its cap of marks, and what it would write reads
// back to the same ledger (its marks in their order, and whether it took
// the user's files), byte for byte. Bytes that do not begin with the
// ledger's own first line give an empty ledger.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/phrase_trust.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TPhraseTrust trust;
  trust.Read(bytes);
  if (trust.MarkCount() > kMaxTrustMarks) __builtin_trap();
  const std::string written = trust.Bytes();
  TPhraseTrust again;
  again.Read(written);
  if (again.MarkCount() != trust.MarkCount() || again.Adopted() != trust.Adopted()) __builtin_trap();
  if (again.Bytes() != written) __builtin_trap();
  if (!bytes.starts_with("Quillorymatic trusted phrases 1") && (trust.MarkCount() || trust.Adopted()))
    __builtin_trap();
  return 0;
}
