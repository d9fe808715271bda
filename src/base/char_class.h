// Character classes of single UTF-16 code units (the CT_CTYPE1 flags).
#pragma once

namespace qym {

inline constexpr unsigned C1_UPPER_FLAG = 0x0001;
inline constexpr unsigned C1_LOWER_FLAG = 0x0002;
inline constexpr unsigned C1_DIGIT_FLAG = 0x0004;
inline constexpr unsigned C1_SPACE_FLAG = 0x0008;
inline constexpr unsigned C1_PUNCT_FLAG = 0x0010;
inline constexpr unsigned C1_CNTRL_FLAG = 0x0020;
inline constexpr unsigned C1_BLANK_FLAG = 0x0040;
inline constexpr unsigned C1_XDIGIT_FLAG = 0x0080;
inline constexpr unsigned C1_ALPHA_FLAG = 0x0100;
inline constexpr unsigned C1_DEFINED_FLAG = 0x0200;

// The Win32 build asks the system for the thread locale (a failing call
// raises EOSError); the portable build classifies the Basic Multilingual
// Plane by the Unicode categories: white space (Zs, Zl, Zp and the controls
// tab to carriage return and U+0085) and punctuation (the P and S
// categories) for the common blocks.
unsigned WideCharType1(char16_t c);

inline bool IsWideCharSpace(char16_t c) { return (WideCharType1(c) & C1_SPACE_FLAG) != 0; }
inline bool IsWideCharPunct(char16_t c) { return (WideCharType1(c) & C1_PUNCT_FLAG) != 0; }

// A blank between words of a line: space or tab.
inline bool IsSpaceOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace qym
