// The files of other programs and of the program's older generation that
// an import reads into a folder, chosen by the file's extension: GhostTyper
// (".gtx"), Direct Access (".da", and ".dat" for its older form) and the
// older data file (".dta"). Each import makes a new folder named after the
// file at the end of the target, reads the file into it, removes
// duplicates on request (asking when the run is neither silent nor
// optimizing), and shows the folder; a file that brings no phrase leaves
// no folder behind and, unless silent, says so.
//
// Every reader refuses hostile input in bounded memory and time: files
// larger than `kMaxForeignImportBytes` are refused by their size before
// anything is read, nesting is capped, and lengths are checked against the
// data before anything is read. The file is read and converted on a thread
// of its own within the run's time (`TImportBudget`), the program
// answering keys and windows meanwhile and the user able to cancel; only
// then is anything of it taken into the tree.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "editor/old_data_import.h"
#include "editor/phrase_import.h"

namespace qym {

class TCustomQymFolder;

// A file the reader of its format cannot read; the message says why.
class EImportFormatError : public Error {
 public:
  using Error::Error;
};

// The key names of GhostTyper's and Direct Access's key macros (lower
// case) and the start of the program's key macro each gives.
struct TImportKeyName {
  std::string_view name;
  std::string_view macro;
};
inline constexpr std::array<TImportKeyName, 29> kImportKeyNames{{
    {"ctrl", "{#CTRL"},     {"alt", "{#ALT"},        {"shift", "{#SHIFT"},  {"esc", "{#ESC"},      {"tab", "{#TAB"},
    {"return", "{#ENTER"},  {"backspace", "{#BKSP"}, {"up", "{#UP"},        {"down", "{#DOWN"},    {"left", "{#LEFT"},
    {"right", "{#RIGHT"},   {"home", "{#HOME"},      {"end", "{#END"},      {"pageup", "{#PGUP"},  {"pagedown", "{#PGDN"},
    {"insert", "{#INS"},    {"delete", "{#DEL"},     {"f1", "{#F1"},        {"f2", "{#F2"},        {"f3", "{#F3"},
    {"f4", "{#F4"},         {"f5", "{#F5"},          {"f6", "{#F6"},        {"f7", "{#F7"},        {"f8", "{#F8"},
    {"f9", "{#F9"},         {"f10", "{#F10"},        {"f11", "{#F11"},      {"f12", "{#F12"},
}};

inline constexpr uint64_t kMaxForeignImportBytes = uint64_t(64) << 20;

enum class TForeignFormat { None, GhostTyper, DirectAccess, DirectAccessOld, OldDataFile };

// The format an extension (".gtx", ".da", ".dat", ".dta", without regard to
// case) names; None for any other.
TForeignFormat ForeignFormatOf(std::u16string_view fileName);

// Why a file of `size` bytes is not imported.
std::string ForeignFileTooLarge(uint64_t size);

// What a file of another program becomes before it is taken in: the
// phrase-file elements and the names its insert macros gave, or the older
// data file's items.
struct TForeignContent {
  std::string Xml;
  std::vector<std::u16string> Names;
  std::vector<std::unique_ptr<TOldItem>> OldItems;
};
// The bytes of a file of the given format read and converted (no item is
// touched: it may run on any thread). Raises the readers' errors, and the
// budget's.
TForeignContent ConvertForeignBytes(TForeignFormat format, std::string_view bytes, TImportBudget& budget);

// Imports the file into a new folder at the end of `target`; nothing when
// the format is none of these, the file is missing or empty, or the target
// is no folder. A reader's failure reaches the caller after the folder it
// made was removed (the older data file keeps what was converted before
// the failure). Answers the new folder, none when nothing was imported.
TCustomQymFolder* ImportForeignFile(const std::u16string& fileName, TCustomQymFolder& target, TImportRun run,
                                    IImportHost& host);

// The same for the bytes of a file of the given format, named `name`.
TCustomQymFolder* ImportForeignBytes(TForeignFormat format, std::string_view bytes, const std::u16string& name,
                                     TCustomQymFolder& target, TImportRun run, IImportHost& host);

// After a Direct Access import: each name an insert macro gave gets a new
// autotext ("##", its first six characters without blanks, "_", a number)
// on every item below `folder` of that description, and the insert macros
// of the plain-text phrases there name that autotext instead.
void AssignInsertAutotexts(TCustomQymFolder& folder, const std::vector<std::u16string>& names);

}  // namespace qym
