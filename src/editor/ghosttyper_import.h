// GhostTyper's ".gtx" files: XML in 8-bit text, read by a small streaming
// reader of our own and turned into the program's phrase-file XML. Folders
// become folders, text, hyperlink, e-mail and rich-text items phrases,
// GhostTyper's macros «{$...}» and variables "%name%" the program's macros
// «{#...}»; the values of a logical variable make a folder of phrases
// beside the item that uses them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

class TImportBudget;

// ------------------------------------------------------------ the reader

// The reader knows no comments, declarations or empty-element tags: every
// tag whose text does not begin with "/" opens an element (its name is the
// whole tag text, attributes included) and every tag that begins with "/"
// closes the innermost open element, whatever name it gives. An element's
// text is what stands after its last child's closing tag up to its own
// closing tag, entities decoded. Elements still open at the end of the
// bytes are closed there, the innermost first.
using TTagStartA = std::function<void(std::string_view name)>;
using TTagEndA = std::function<void(std::string_view name, std::string_view text)>;
// Raises `EImportFormatError` for a tag with nothing between "<" and ">",
// and for elements nested deeper than `kMaxTagDepthA`.
void ParseXMLBytesA(std::string_view bytes, const TTagStartA& onTagStart, const TTagEndA& onTagEnd);
inline constexpr int kMaxTagDepthA = 256;

// The eight entities ("&amp;", "&lt;", "&gt;", "&apos;", "&quot;", "&#0;",
// "&#10;", "&#13;", with regard to case); any other "&" is kept as written.
std::string DecodeXMLEntitiesA(std::string_view text);

// ------------------------------------------------------------ conversions

// GhostTyper's macros as the program's: dates, files, waits, pictures,
// loops, programs, the clipboard and keys. Raises `EImportFormatError` for
// loops nested deeper than `kMaxGhostTyperLoopDepth`.
inline constexpr int kMaxGhostTyperLoopDepth = 64;
std::string ConvertGhostTyperMacros(std::string_view text);
// Trimmed of blanks and control characters; without `keepBlanks` every
// blank becomes "_"; then every remaining control character a blank.
std::string CleanGhostTyperName(std::string_view text, bool keepBlanks);
// The "Content" of a rich-text item: a zip archive (starting "PK") gives
// its entry "ItemRTFText.rtf"; anything else stays as it is. Raises the zip
// component's error for an archive it cannot read or without that entry.
std::string UnpackGhostTyperRtf(std::string_view content);

// One value of a variable of the item being read.
struct TGhostTyperVariable {
  std::string Name;
  std::string Label;
  std::string Text;
  std::string Autotext;
  bool IsMemo = false;
  bool IsInput = false;
};

// "%name%" (without regard to case) replaced by the input macro of a text
// variable or the insert macro of a logical variable's values.
std::string ReplaceGhostTyperVariables(std::string_view text, const std::vector<TGhostTyperVariable>& variables);

// ------------------------------------------------------------ the import

// The phrase-file elements of a ".gtx" document (what stands between the
// opening and the closing tag of "phrases"). Text values pass through the
// system's ANSI code page. Every variable, default and caption belongs to
// the item being read; an item without variables of its own uses none of
// the one before it. Raises what the reader and `UnpackGhostTyperRtf`
// raise, and what the budget raises (it is asked at every tag).
std::string GhostTyperToPhraseXml(std::string_view bytes, TImportBudget* budget = nullptr);

}  // namespace qym
