// The hints of the phrase tree's nodes: where an item lies (the path of
// its folders, or a file's location) and, for folders, files and lists,
// how many items and folders they hold. A small phrase file shows none:
// its tree is short enough to read at a glance.
#pragma once

#include <string>
#include <string_view>

namespace qym {

class TCustomQymData;
class TCustomQymFolder;

// The main file: its location, shortened. Any other item: its folders from
// the main file down to its parent, joined by `separator`, in language text
// 1013; an included file puts its own location on the line before.
std::u16string GetItemLocationText(const TCustomQymData& item, std::u16string_view separator);

// The number of items (folders not counted) by language text 1014 and,
// on its own line, the number of folders by text 1015; a count of 0 is
// left out. All levels count.
std::u16string GetFolderCountText(const TCustomQymFolder& folder);

// A node's hint: empty while the main file holds fewer than 50 items (all
// levels); else the location with " » " between folders and, for a folder,
// a file or a list, the counts below it.
std::u16string PhraseTreeHintText(const TCustomQymData& item);

}  // namespace qym
