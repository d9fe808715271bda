/*
 * Produces the row texts and the vertical positions for a phrase file's properties as plain
 * values. The texts combine the file object's own counts and flags with system facts and
 * translated texts, both reached through callbacks. Whether the size and date rows exist is
 * decided from the location kind and handed out as ShowsTimes; the layout takes that choice as a
 * parameter, so both must get the same value.
 */
#include "editor/file_properties.h"

#include "base/text_convert.h"
#include "base/wide_strings.h"
#include "services/translator.h"
#include "store/phrase_file.h"

namespace qym {
namespace {

std::u16string Number(int64_t n) { return UTF8ToWideString(std::to_string(n)); }

}  // namespace

TFilePropertyRows FilePropertyRows(const TCustomQymFile& file, const TFileSystemFacts& system, const TTextOf& textOf) {
  TFilePropertyRows rows;
  rows.Path = file.GetLocationText();
  rows.ShowsTimes = file.LocationKind() == lkLocal;
  if (rows.ShowsTimes) {
    const std::u16string& name = file.FileName();
    rows.Size = Number(int64_t(system.Size ? system.Size(name) : 0)) + u" " + textOf(2209, u"bytes");
    // Without either callback both dates stay empty, although ShowsTimes is true.
    if (system.Date && system.ShortDate) {
      rows.Created = system.ShortDate(system.Date(name, 0));
      rows.Modified = system.ShortDate(system.Date(name, 1));
    }
  }
  // The language's own texts, empty where it has none (the English words
  // then stand in).
  const auto language = [&textOf](int n) { return textOf(n, u""); };
  // The item count includes the folders: 12 items with 3 folders give 9 phrases.
  const int32_t phrases = file.ItemCount() - file.FolderCount();
  rows.Items = WideStringReplace(CountText(phrases, language, 1014, u"%d phrases", 2544, u"%d phrase"), u"%d",
                                 Number(phrases), 0);
  rows.Folders = WideStringReplace(CountText(file.FolderCount(), language, 1015, u"%d folders", 2545, u"%d folder"),
                                   u"%d", Number(file.FolderCount()), 0);
  rows.ReadOnly = file.IsReadOnly() ? textOf(2207, u"Yes") : textOf(2208, u"No");
  return rows;
}

TFilePropsLayout LayoutFilePropsDialog(const TFilePropsMeasures& m, bool showsTimes) {
  TFilePropsLayout l;
  l.PathTop = m.Top;
  // `bottom` is the lower edge of the last row placed, so hidden rows leave no gap. With the
  // default measures Items stands at 104 with the times and at 35 without them.
  int bottom = l.PathTop + m.PathHeight;
  if (showsTimes) {
    l.SizeTop = bottom + 8;
    l.CreatedTop = l.SizeTop + m.LabelHeight + 8;
    l.ModifiedTop = l.CreatedTop + m.LabelHeight + 8;
    bottom = l.ModifiedTop + m.LabelHeight;
  }
  l.ItemsTop = bottom + 8;
  l.FoldersTop = l.ItemsTop + m.ItemsHeight + 8;
  l.ReadOnlyTop = l.FoldersTop + m.FoldersHeight + 8;
  l.ButtonTop = l.ReadOnlyTop + m.LabelHeight + 18;
  l.ClientHeight = l.ButtonTop + m.ButtonHeight + 8;
  return l;
}

std::u16string ShowInFolderParameters(const std::u16string& path) { return u"/select,\"" + path + u"\""; }

}  // namespace qym
