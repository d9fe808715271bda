// Code-page conversions through the system.
#include <windows.h>

#include "base/code_pages.h"

namespace qym {

// The first call only asks for the length, the second fills the buffer. The source length is
// passed explicitly, so no terminator is counted or written. Empty input returns early because the
// system function fails on a length of 0.
std::u16string CodePageToWide(std::string_view s, unsigned codePage) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

// Asks for the length and then converts, like CodePageToWide. One character may become several
// bytes, so n can exceed s.size().
std::string WideToCodePage(std::u16string_view s, unsigned codePage) {
  if (s.empty()) return {};
  auto src = reinterpret_cast<const wchar_t*>(s.data());
  int n = WideCharToMultiByte(codePage, 0, src, static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, src, static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

unsigned SystemAnsiCodePage() { return GetACP(); }

}  // namespace qym
