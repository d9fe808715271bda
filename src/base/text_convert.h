// UTF-16 text and its 8-bit forms: UTF-8, UTF-7 and the Windows code pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qym {

// Standard UTF-8: a surrogate pair becomes one four-byte sequence; a lone
// surrogate is written as its three-byte form so nothing is lost.
std::string WideStringToUTF8(std::u16string_view s);

// Decodes UTF-8. A byte that starts no valid sequence becomes U+FFFD and
// decoding goes on; four-byte sequences become surrogate pairs and the
// three-byte forms of surrogate halves are taken as they stand.
std::u16string UTF8ToWideString(std::string_view s);

// True when every byte of `s` belongs to a well-formed UTF-8 sequence
// (surrogate halves in three-byte form included).
bool IsValidUTF8(std::string_view s);

// Converts to and from code pages: 65001 is UTF-8, 65000 UTF-7 (invalid
// UTF-7 raises EUniGeneralError "Invalid UTF7"); other code pages go to the
// system (Win32 build) or, natively, to tables for 1252 and 28591.
// An unknown code page gives an empty result.
std::u16string StringToWideStringEx(std::string_view s, unsigned codePage);
std::string WideStringToStringEx(std::u16string_view s, unsigned codePage);

// Swaps the two bytes of every code unit of a zero-terminated buffer in
// place, stopping at the first zero unit.
void StrSwapByteOrder(char16_t* p);

// ASCII-only conveniences for fixed program texts.
std::u16string Widen(std::string_view ascii);
std::string Narrow(std::u16string_view s);  // UTF-8

inline constexpr unsigned kCodePageUTF7 = 65000;
inline constexpr unsigned kCodePageUTF8 = 65001;

// The system's ANSI code page (1252 natively).
unsigned DefaultSystemCodePage();

}  // namespace qym
