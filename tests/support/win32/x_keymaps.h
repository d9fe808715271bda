// X keyboard layouts of the test display: what a keymap as xkbcomp writes
// it holds, and loading a layout into the X server for tests that type on
// it (a German user's machine: "ö", AltGr, dead keys).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qym::test {

// The X keycode of the right Alt key, AltGr in the German layout.
inline constexpr int kRightAltKeycode = 108;

// The symbols of group 1 of each key of a keymap as xkbcomp writes it
// ("<AD01> = 24;" and "key <AD01> { ... symbols[Group1]= [ q, Q, at ] };"),
// by keycode.
std::map<int, std::vector<std::string>> KeySymbols(std::string_view keymap);

// What a keymap lacks of the German symbols that the German key tests type
// with; empty when it holds them all.
std::string MissingGermanSymbols(std::string_view keymap);

// Loads the X layout `layout` ("de", "us") into the server of the test
// display, compiled here (setxkbmap -print, xkbcomp) so that loading needs
// no compiler run by the server itself. Empty once the server holds it
// whole; otherwise why not (a tool missing, loading failed), for a skip.
// Programs started afterwards type on it; a thread of Wine that already
// has its X connection keeps the layout it knew.
std::string LoadXLayout(const wchar_t* layout);

// LoadXLayout("de") and the server's keymap read back: empty when it holds
// the German symbols, else what it lacks.
std::string LoadGermanXLayout();

}  // namespace qym::test
