/*
 * Builds a folder's CSV file and HTML page in memory and counts what each omits. Both are
 * assembled as UTF-16 and converted to UTF-8 in one step at the end, and the functions return text
 * without writing any file. The CSV path is one pass over the direct children, while the page
 * grows by recursion into one shared string. The counters walk the tree separately from the
 * writers, so a change to which items are written has to be made in both, or the user is told a
 * wrong number.
 */
#include "editor/phrase_export.h"

#include <vector>

#include "base/text_convert.h"
#include "macros/html_text.h"
#include "services/hotkeys.h"
#include "store/folders.h"
#include "store/phrases.h"
#include "store/store_environment.h"

namespace qym {
namespace {

constexpr char16_t kLineEnd[] = u"\r\n";

std::u16string Number(int32_t value) { return Widen(std::to_string(value)); }

// CR LF (and a CR alone) become LF: one line break inside a cell.
std::u16string CellLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out += u'\n';
      // Skips the LF of a pair, so "a\r\nb" gives "a\nb" and not two breaks; a lone LF passes
      // through the other branch unchanged.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Appends the part of one folder to `page` and calls itself for subfolders that allow export, so
// parts nest in tree order. An empty folder adds nothing, not even its heading. The folder's own
// AllowExport is not looked at here: the caller decides, and the folder the page is made from is
// written regardless.
void HtmlFolder(const TCustomQymFolder& folder, std::u16string& page) {
  if (folder.ChildCount() == 0) return;
  auto line = [&page](std::u16string_view text) {
    page += text;
    page += kLineEnd;
  };
  const std::u16string heading = u"<h2>" + HtmlText(HtmlFolderPath(folder)) + u"</h2>";
  line(heading);
  // A subfolder's part was written since the heading: the folder's next
  // item needs it again.
  bool underSubfolder = false;
  for (const TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    if (child->Kind() == ikSeparator) continue;
    const TCustomQymFolder* sub = child->AsFolder();
    // A subfolder that does not allow export falls through and is written like an item, by its
    // headings alone.
    if (sub && sub->AllowExport()) {
      line(u"<hr size=\"6\">");
      HtmlFolder(*sub, page);
      // An empty subfolder wrote no heading of its own, so the current one still holds and need
      // not be repeated.
      underSubfolder = sub->ChildCount() > 0;
      continue;
    }
    // The heading waits until an item really follows. With children A, subfolder S, B it comes
    // again before B; with S last, or followed only by further exported subfolders, it does not.
    if (underSubfolder) {
      line(u"<hr size=\"6\">");
      line(heading);
      underSubfolder = false;
    }
    const TQymData* data = child->AsData();
    line(u"<h3>" + HtmlText(child->Description()) + u"</h3>");
    // An item without data still gets its h4, left empty, so each item written here has the same
    // pair of headings.
    line(u"<h4>" + HtmlText(data ? data->Autotext() : std::u16string()) + u"</h4>");
    // A variable gets its headings but not its value on the page.
    if (child->IsPhrase()) {
      const std::u16string text = static_cast<const TQymPhrase*>(child)->GetText(false);
      if (!text.empty()) {
        std::u16string paragraph;
        // Escaping comes before the breaks are put in; the other way round the "<br/>" tags would
        // be escaped too. The LF of a CR LF pair stays in the source after the tag.
        for (char16_t c : HtmlText(text)) {
          if (c == u'\r')
            paragraph += u"<br/>";
          else
            paragraph += c;
        }
        line(u"<p>" + paragraph + u"</p>");
      }
    }
    line(u"<hr>");
  }
}

// The phrases and variables inside `folder`, at any depth.
int EntriesWithin(const TCustomQymFolder& folder) {
  int count = 0;
  for (const TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    if (child->IsPhrase() || child->IsVariable()) ++count;
    if (const TCustomQymFolder* sub = child->AsFolder()) count += EntriesWithin(*sub);
  }
  return count;
}

// The English text stands in when the store's text for `number` is empty.
std::u16string LanguageText(int number, const char16_t* english) {
  std::u16string text = StoreText(number);
  return text.empty() ? std::u16string(english) : text;
}

// The text of `count` (the singular form for one), "%d" and "%s" filled.
std::u16string CountMessage(int count, int plural, const char16_t* pluralEnglish, int singular,
                            const char16_t* singularEnglish, const std::u16string& name) {
  std::u16string text = count == 1 ? LanguageText(singular, singularEnglish) : LanguageText(plural, pluralEnglish);
  // The count goes in before the name, so a folder that has "%d" in its description keeps it. Only
  // the first "%d" and the first "%s" are filled, and a text without one of them is left as it is.
  if (const size_t at = text.find(u"%d"); at != std::u16string::npos) text.replace(at, 2, Number(count));
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
  return text;
}

}  // namespace

// For example, a"b;c becomes "a""b;c". An empty value stays empty unless `quote` is set, which
// makes it a pair of quotes.
std::u16string CsvField(std::u16string_view value, bool quote) {
  // The separator is spelled out in this set, so a change of kCsvSeparator must be made here as
  // well.
  quote = quote || value.find_first_of(u";\"\r\n") != std::u16string_view::npos;
  if (!quote) return std::u16string(value);
  std::u16string field = u"\"";
  for (char16_t c : value) {
    if (c == u'"') field += u'"';
    field += c;
  }
  field += u'"';
  return field;
}

std::u16string CsvLine(const TCustomQymData& item) {
  // This check is what makes the dereference and the casts below valid: past it the item is a
  // phrase or a variable.
  if (!item.IsPhrase() && !item.IsVariable()) return {};
  const TQymData& data = *item.AsData();
  std::u16string line = CsvField(item.Description());
  line += kCsvSeparator;
  line += CsvField(data.Autotext());
  line += kCsvSeparator;
  line += CsvField(ExShortcutToText(data.Shortcut()));
  line += kCsvSeparator;
  if (item.IsPhrase())
    line += CsvField(CellLineBreaks(static_cast<const TQymPhrase&>(item).GetText(false)), true);
  else
    line += Number(static_cast<const TQymVariable&>(item).Value());
  return line;
}

std::string CsvDocument(const TCustomQymFolder& folder, std::u16string_view header) {
  std::u16string text;
  // The header's columns are fields like any other.
  size_t start = 0;
  // Each turn writes one column. "A;B" gives two, a header ending in the separator gives a last
  // empty column, and an empty header gives a single empty one.
  while (true) {
    const size_t end = header.find(kCsvSeparator, start);
    text += CsvField(header.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) break;
    text += kCsvSeparator;
    start = end + 1;
  }
  text += kLineEnd;
  for (const TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    // CsvLine returns empty text for other items, which without this check would leave blank lines
    // in the file.
    if (!child->IsPhrase() && !child->IsVariable()) continue;
    text += CsvLine(*child);
    text += kLineEnd;
  }
  // The mark is given as its three UTF-8 bytes, so it is joined on after the conversion.
  return "\xEF\xBB\xBF" + WideStringToUTF8(text);
}

std::u16string HtmlText(std::u16string_view text) { return macros::HtmlEscaped(text); }

std::u16string HtmlFolderPath(const TCustomQymData& folder) {
  std::vector<const TCustomQymData*> chain;
  // Collected from the folder upwards, then read backwards to put the outermost first.
  for (const TCustomQymData* item = &folder; item; item = item->Parent()) chain.push_back(item);
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Tests the path so far, not the position, so outer folders with an empty description leave no
    // leading separator.
    if (!path.empty()) path += u" \\ ";
    path += (*it)->Description();
  }
  // Lengths are in UTF-16 units, before escaping. A path of 129 loses its first 3 units and gets
  // the dots in their place; one of 128 stays whole.
  if (path.size() > 128) path = u"..." + path.substr(path.size() - 126);
  return path;
}

// The charset named in the head must agree with the conversion at the end. An empty folder still
// gives a complete page, with an empty body.
std::string HtmlDocument(const TCustomQymFolder& folder) {
  std::u16string page = u"<html>\r\n<head>\r\n"
                        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n";
  page += u"<title>" + HtmlText(folder.Description()) + u"</title>\r\n";
  page += u"</head>\r\n<body>\r\n";
  HtmlFolder(folder, page);
  page += u"</body>\r\n</html>\r\n";
  return WideStringToUTF8(page);
}

}  // namespace qym

namespace qym {

// Direct phrases and variables are in the file, so only subfolders are counted: 2 phrases beside a
// subfolder holding 3 give 3.
int CsvLeftOut(const TCustomQymFolder& folder) {
  int count = 0;
  for (const TCustomQymData* child = folder.FirstChild(); child; child = child->Next())
    if (const TCustomQymFolder* sub = child->AsFolder()) count += EntriesWithin(*sub);
  return count;
}

// Follows the same AllowExport choice as HtmlFolder. Below a subfolder that does not allow export
// everything counts, even what lies in deeper folders that do allow it, because the page never
// reaches them.
int HtmlLeftOut(const TCustomQymFolder& folder) {
  int count = 0;
  for (const TCustomQymData* child = folder.FirstChild(); child; child = child->Next())
    if (const TCustomQymFolder* sub = child->AsFolder())
      count += sub->AllowExport() ? HtmlLeftOut(*sub) : EntriesWithin(*sub);
  return count;
}

std::u16string CsvLeftOutMessage(const TCustomQymFolder& folder, int leftOut) {
  // Zero or less gives no message, so a caller can pass the count on unchecked.
  if (leftOut <= 0) return {};
  return CountMessage(leftOut, 2540,
                      u"%d phrases and variables in the subfolders of \"%s\" are not in the CSV file: it holds the "
                      u"phrases directly in the folder it was made from. Export each subfolder on its own, or the "
                      u"folder as HTML.",
                      2541,
                      u"1 phrase or variable in the subfolders of \"%s\" is not in the CSV file: it holds the phrases "
                      u"directly in the folder it was made from. Export each subfolder on its own, or the folder as "
                      u"HTML.",
                      folder.Description());
}

std::u16string HtmlLeftOutMessage(const TCustomQymFolder& folder, int leftOut) {
  if (leftOut <= 0) return {};
  return CountMessage(leftOut, 2542,
                      u"%d phrases and variables in subfolders of \"%s\" are not on the page: those subfolders do "
                      u"not allow export, so the page shows only their names. Allow export in a subfolder's options "
                      u"to include it.",
                      2543,
                      u"1 phrase or variable in a subfolder of \"%s\" is not on the page: that subfolder does not "
                      u"allow export, so the page shows only its name. Allow export in a subfolder's options to "
                      u"include it.",
                      folder.Description());
}

}  // namespace qym
