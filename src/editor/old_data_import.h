// The data files (".dta") of the program's early generation: a record file
// of 16-bit little-endian words and chunked strings holding a tree of
// folders and phrases with their hotkeys. The import reads the file whole
// and only then makes folders and phrases; it writes no file (the early
// generation's migration of "qphrase.dta", which renamed and rewrote the
// user's files in the current folder, is not part of it).
//
// Layout: the flags word (bit 6: two words of the old program and three
// reserved words follow), one word, the root's hotkey (key, Alt, Shift,
// Ctrl), then the item list. A list is a tag word, then while the tag is
// above 0: an item (tag 1 with a next sibling, 2 the last, 3 a folder whose
// own list follows, ended by the tag 4; 5 counts as an item), then the next
// tag. An item: IsFolder, Flags, Key, a word, Alt, Shift, Ctrl, a word,
// TextSize, Text (chunked, TextSize bytes), Description (chunked, 256
// bytes), 5 ignored chunked bytes. A chunked string of N bytes is N div 256
// blocks of 256 bytes and one of N mod 256 bytes; each block is a length
// byte and characters, of which it contributes the first (length byte).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

class TCustomQymFolder;

// One item of the old tree.
struct TOldItem {
  bool IsFolder = false;
  uint16_t Flags = 0;
  int Key = 0, Alt = 0, Shift = 0, Ctrl = 0;
  std::string Text;         // 8-bit, the system's ANSI code page
  std::string Description;  // up to 255 characters
  std::vector<std::unique_ptr<TOldItem>> Children;
};

// The root's children. Raises `EImportFormatError` for a damaged file
// ("LoadThe phrases corrupted file", "... #2"), a length byte larger than
// its block, a negative size or folders nested too deeply; data that end
// early end the reading quietly (the item cut short is dropped).
std::vector<std::unique_ptr<TOldItem>> ReadOldDataFile(std::string_view bytes);

// The old macros as the program's: parentheses of «{#...}» macros become
// blanks, a date's four-digit shift "-s ND", and the old key names «{TAB 3}»
// the key macros «{#TAB -count 3}».
std::u16string ConvertOldMacros(std::u16string_view text);

// Makes the items as folders and phrases at the end of `target`, hotkeys
// and converted texts included; stops a list at an item that cannot be
// made. Raises `EImportFormatError` for a hotkey key above 255 (what was
// made before stays).
void ConvertOldItems(const std::vector<std::unique_ptr<TOldItem>>& items, TCustomQymFolder& target);

// The writer of the layout, for the tests' fixtures and the fuzz corpus:
// a chunked string of `size` bytes (at most 255 characters in each full
// block, the rest in the last) and whole files.
std::string ChunkedString(std::string_view text, int size);
std::string OldDataFile(const std::vector<std::unique_ptr<TOldItem>>& items);

}  // namespace qym
