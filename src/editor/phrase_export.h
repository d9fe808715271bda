// A folder's phrases written for use outside the program: as a CSV file
// for spreadsheets, and as a simple HTML page.
//
// CSV: UTF-8 with a byte order mark (so spreadsheet programs read every
// character), lines ended by CR LF, fields separated by ";". A first line
// names the columns; then one line per phrase or variable directly in the
// folder: description, autotext, hotkey ("None" without), and the
// phrase's plain text (its line breaks as LF) or the variable's value. A
// field holding ";", a double quote, CR or LF is quoted with double quotes,
// a double quote inside doubled; the text of a phrase is always quoted.
//
// HTML: UTF-8, lines ended by CR LF, the folder's description as the
// title; per folder a heading with its path, then for each child its
// description and autotext as headings and a phrase's text as a
// paragraph (line breaks as "<br/>"); subfolders that allow export follow
// in full after a thick rule, others show only their headings. After a
// subfolder's part, the folder's own heading comes again before its next
// items, so every item stands under the heading of its folder. "&", "<",
// ">" and the double quote in every text are written as entities.
//
// What each leaves out of the folder's phrases and variables (the CSV
// file those of its subfolders, the page those of subfolders that do not
// allow export) is counted, and the user is told how many and why.
#pragma once

#include <string>
#include <string_view>

namespace qym {

class TCustomQymData;
class TCustomQymFolder;

inline constexpr char16_t kCsvSeparator = u';';

// One field: quoted when `quote` or when it needs it.
std::u16string CsvField(std::u16string_view value, bool quote = false);
// `WriteCsvLine`: the line of a phrase or variable, without its line end;
// empty for any other item.
std::u16string CsvLine(const TCustomQymData& item);
// The whole file: its byte order mark, `header` (fields separated by ";")
// and the lines of the folder's phrases and variables.
std::string CsvDocument(const TCustomQymFolder& folder, std::u16string_view header);

// The text with "&", "<", ">" and the double quote as entities.
std::u16string HtmlText(std::u16string_view text);
// The descriptions of the folder and its ancestors from the outermost
// down, joined by " \ "; a path longer than 128 characters keeps "..."
// and its last 126.
std::u16string HtmlFolderPath(const TCustomQymData& folder);
// `WriteHtmlHead`, `WriteHtmlFolder` and `WriteHtmlTail`: the whole page.
std::string HtmlDocument(const TCustomQymFolder& folder);

// The phrases and variables of the folder's subfolders, at any depth: the
// CSV file holds none of them.
int CsvLeftOut(const TCustomQymFolder& folder);
// The phrases and variables the page leaves out: those inside subfolders
// that do not allow export (at any depth below the parts it shows).
int HtmlLeftOut(const TCustomQymFolder& folder);
// What the user is told after an export that left `leftOut` phrases and
// variables of `folder` out; empty when it left none.
std::u16string CsvLeftOutMessage(const TCustomQymFolder& folder, int leftOut);
std::u16string HtmlLeftOutMessage(const TCustomQymFolder& folder, int leftOut);

}  // namespace qym
