// Reading the hotstrings of an AutoHotkey script.
//
// A hotstring line is ":" options ":" abbreviation "::" replacement. The
// replacement stands on the same line, or, when the line ends after "::",
// in the block of lines that follows: a continuation section between a
// line opening with "(" and a line opening with ")", or a block between
// the lines "{" and "}" (taken as its lines stand). The rest of a script
// (commands, labels, hotkeys, directives) is passed over.
//
// The script language's own rules are kept where they decide what a
// phrase holds:
// - a ";" starts a comment only at the start of a line or after a blank
//   or tab ("::smile::;-)" types ";-)"), and lines between "/*" and "*/"
//   are comments;
// - the escape character "`" gives "`n" a line break, "`t" a tab, "`s" a
//   blank, and any other character after it stands for itself ("`;", "``");
// - a continuation section joins its lines with line breaks, drops the
//   blanks and tabs that end them, and follows its options: "LTrim",
//   "RTrim0", "Join<text>", "Comments" ("Comment", "Com", "C") and "`"
//   (backticks kept as written);
// - without the raw options "R" and "T", the replacement is sent as keys:
//   "{Enter}", "{Tab}", "{Space}" and one braced character ("{!}", "{#}",
//   "{+}", "{^}", "{{}", "{}}") become the text they type; other keys stay
//   as written;
// - options are letters, some followed by a value ("*0", "K10", "SI");
//   "X" makes the replacement a command, which types no text.
// The replacement is one text: a "," inside it splits nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

// The options of a hotstring that decide where its phrase goes and how
// its replacement is read.
struct TAhkOptions {
  // "*": no ending character is needed; "?": the abbreviation may stand
  // inside a word.
  bool NoEndChar = false;
  bool InsideWord = false;
  // "C": case sensitive (read, not carried into phrases).
  bool CaseSensitive = false;
  // "R" or "T": the replacement is typed as written, not as keys.
  bool Raw = false;
  // "X": the replacement is a command.
  bool Execute = false;
};
TAhkOptions ParseAhkOptions(std::u16string_view options);

struct TAhkHotstring {
  // As written between the first two colons.
  std::u16string Options;
  std::u16string Abbreviation;
  // What the hotstring types, lines separated by CR LF.
  std::u16string Text;
  // The replacement came from the lines after the hotstring line.
  bool FromBlock = false;
  // The 1-based line of the hotstring.
  int Line = 0;
};

// The most text the hotstrings of one script may type together, in
// characters: four times the script's length and a million more, never
// over `kMaxAhkScriptText`. A few bytes of a script can type far more
// ("{a 999}", a long "Join" between many empty lines): a script whose
// texts would go beyond this is refused with an error before they are
// made.
inline constexpr size_t kMaxAhkScriptText = size_t(64) << 20;
size_t AhkScriptTextRoom(size_t scriptLength);

// The hotstrings of a script in their order; commands ("X") are left out.
// `lineRead` (when given) is called once per line, so that the program
// answers while a long script is read. Raises `Error` when their texts
// would hold more than `AhkScriptTextRoom` characters.
std::vector<TAhkHotstring> ParseAutoHotkeyScript(std::u16string_view script,
                                                 const std::function<void()>& lineRead = {});

// The script's escapes resolved; line breaks become CR LF.
std::u16string ResolveAhkEscapes(std::u16string_view text);
// The keys of a replacement that type text, as that text; raises `Error`
// when that would be longer than `room` characters.
std::u16string ResolveAhkSendKeys(std::u16string_view text, size_t room = kMaxAhkScriptText);

}  // namespace qym
