// The fixed table of the 53 macros: keyword, kind, the routine that handles
// it, menu and hint text numbers, help syntax and whether the insert-macro
// menus offer it; and the look-ups by keyword.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text_convert.h"

namespace qym::macros {

enum TMacroKind : uint8_t {
  mkNone = 0,          // not a macro: output as written
  mkValue = 1,         // the handler's result replaces the token
  mkInsert = 2,        // handled by the engine: insert, msgbox, setvar, setphrase, explode
  mkAction = 3,        // the handler acts; a failure may stop the output
  mkKey = 4,           // simulated key
  mkLoop = 5,          // loop
  mkPasteOptions = 6,  // paste options for the rest of the text
  mkImage = 7,         // picture file pasted by clipboard
  mkCursor = 8,        // where the caret returns after the output
  mkForm = 9,          // element of the form dialog
};

struct MacroDataRec {
  int32_t MenuStringId;
  int32_t HintStringId;
  const char16_t* Syntax;
  const char16_t* Keyword;  // lower case; empty for the key names
  TMacroKind Kind;
  // Name of the routine that handles the row; null where the engine
  // handles the kind itself.
  const char* Handler;
  bool InMenu;
  // The result is text from outside the phrase (an answer, the clipboard,
  // a file, the environment, the directory): it is never read as macros.
  bool BringsOutsideText;
};

inline constexpr int kMacroCount = 53;

// The rows, in their fixed order (the index is the selector of the
// insertion dialog and the tag of the menu entry).
const MacroDataRec& MacroTable(int index);

// Rows the engine and the handlers refer to by number.
enum TMacroRow : int {
  mrInput = 0,
  mrCursor = 1,
  mrMail = 6,
  mrClipboard = 7,
  mrInsert = 10,
  mrCalendar = 14,
  mrMsgBox = 15,
  mrSetVar = 16,
  mrSetPhrase = 17,
  mrRun = 18,
  mrOpen = 19,
  mrOpenFolder = 20,
  mrUrl = 21,
  mrLoop = 25,
  mrPasteOptions = 26,
  mrImgFile = 28,
  mrSimKey = 40,
  mrExplode = 52,
};

// The row of a keyword (compared without regard to case), with the
// aliases: a key name gives the key row, "email" the mail row, "phrase" and
// "var" the insert row. Nothing for any other keyword.
std::optional<int> FindMacroRow(std::u16string_view keyword);

// `GetMacroKind`: the kind of a token's text (the keyword is the text up
// to its first blank); mkNone for no macro.
TMacroKind GetMacroKind(std::u16string_view token);
// The kind of a keyword alone.
TMacroKind GetKeywordKind(std::u16string_view keyword);

// Error text numbers of `MacroError`.
enum TMacroErrorId : int32_t {
  meNone = 0,
  meFileNotFound = 1150,
  mePathNotFound = 1151,
  meBadFormat = 1152,
  meAccessDenied = 1153,
  meNoAssociation = 1154,
  meShellFailed = 1155,
  meEnvFailed = 1156,
  meEmptyParams = 1157,
  meNoWindow = 1158,
  meNotANumber = 1159,
  meNothingToChoose = 1161,
  meUserCancelled = 1163,
  meUnknownMacro = 1164,
  meDirectoryFailed = 1165,
};

// `SetShellExecuteError`: the error number for a code the shell reported.
int32_t ShellErrorToMacroError(int shellCode);

}  // namespace qym::macros
