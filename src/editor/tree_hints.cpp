/*
 * Builds the hint texts of the phrase tree: where an item lies and, for a folder, how much it
 * holds. PhraseTreeHintText first checks that the tree is large enough, then joins the results of
 * GetItemLocationText and GetFolderCountText with line breaks.
 */
#include "editor/tree_hints.h"

#include <vector>

#include "base/text_convert.h"
#include "services/small_dialogs.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/phrase_file.h"
#include "store/store_environment.h"

namespace qym {
namespace {

constexpr size_t kMaxPath = 128;
constexpr int32_t kHintsFromItems = 50;

// Replaces the first placeholder only; a format without one still shows the value, added after a
// blank.
std::u16string FormatWith(std::u16string format, std::u16string_view placeholder, const std::u16string& value) {
  const size_t at = format.find(placeholder);
  if (at == std::u16string::npos) return format + u" " + value;
  return format.replace(at, placeholder.size(), value);
}

std::u16string Number(int32_t n) { return UTF8ToWideString(std::to_string(n)); }

}  // namespace

std::u16string GetItemLocationText(const TCustomQymData& item, std::u16string_view separator) {
  if (item.Kind() == ikMainFile) return ShortenPath(item.AsFile()->GetLocationText(), int(kMaxPath));
  std::vector<const TCustomQymFolder*> folders;
  // Collected from the innermost folder outwards, so the loop below runs in reverse to name the
  // outermost first.
  for (const TCustomQymFolder* f = item.Parent(); f; f = f->Parent()) folders.push_back(f);
  std::u16string path;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (it != folders.rbegin()) path += separator;
    path += (*it)->Description();
  }
  // Cuts at the front so that the nearest folders stay readable: a path of 200 units keeps its
  // last 126 behind the dots.
  if (path.size() > kMaxPath) path = u"..." + path.substr(path.size() - (kMaxPath - 2));
  std::u16string text = path.empty() ? path : FormatWith(StoreText(1013), u"%s", path);
  // An included file shows its own location first and the path to it on the next line, or the
  // location alone without a path.
  if (item.Kind() == ikFile) {
    const std::u16string location = item.AsFile()->GetLocationText();
    text = text.empty() ? location : location + u"\r\n" + text;
  }
  return text;
}

std::u16string GetFolderCountText(const TCustomQymFolder& folder) {
  std::u16string text;
  // Folders are counted among the items, so 12 items with 3 folders give 9 phrases; a count of
  // zero adds no line.
  if (const int32_t items = folder.ItemCount() - folder.FolderCount(); items > 0)
    text = FormatWith(CountText(items, StoreText, 1014, u"%d phrases", 2544, u"%d phrase"), u"%d", Number(items));
  if (folder.FolderCount() > 0) {
    if (!text.empty()) text += u"\r\n";
    text += FormatWith(CountText(folder.FolderCount(), StoreText, 1015, u"%d folders", 2545, u"%d folder"), u"%d",
                       Number(folder.FolderCount()));
  }
  return text;
}

std::u16string PhraseTreeHintText(const TCustomQymData& item) {
  const TCustomQymData* top = &item;
  while (top->Parent()) top = top->Parent();
  const TCustomQymFolder* main = top->AsFolder();
  // The count is that of the topmost folder, not of the item: with 49 items there is no hint
  // anywhere in the tree, with 50 there is.
  if (!main || main->ItemCount() < kHintsFromItems) return {};
  std::u16string hint = GetItemLocationText(item, u" \u00BB ");
  if (const TCustomQymFolder* folder = item.AsFolder()) {
    const std::u16string counts = GetFolderCountText(*folder);
    if (!counts.empty()) hint += (hint.empty() ? u"" : u"\r\n") + counts;
  }
  return hint;
}

}  // namespace qym
