// The text layer through the system: code pages CP_OEMCP and CP_ACP.
#include <windows.h>

#include "zip/za_platform_text.h"

namespace qym::zip {
namespace {

// The first call only measures and the second converts. Passing the length keeps embedded zeros
// and adds no terminator to the result. Empty input returns early because the system call rejects
// a length of 0.
std::u16string ToWide(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

// Measured first as well, since the byte count can differ from the character count. Characters the
// page lacks are replaced without notice, so converting back may not restore the text.
std::string FromWide(std::u16string_view text, UINT codePage) {
  if (text.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int n = WideCharToMultiByte(codePage, 0, src, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, src, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// Gives the actual page number, such as 437, whereas the conversions below pass the symbolic
// constant.
unsigned OemCodePage() { return GetOEMCP(); }
unsigned AnsiCodePage() { return GetACP(); }

std::u16string OemToWide(std::string_view bytes) { return ToWide(bytes, CP_OEMCP); }
std::string WideToOem(std::u16string_view text) { return FromWide(text, CP_OEMCP); }
std::u16string AnsiToWide(std::string_view bytes) { return ToWide(bytes, CP_ACP); }
std::string WideToAnsi(std::u16string_view text) { return FromWide(text, CP_ACP); }

}  // namespace qym::zip
