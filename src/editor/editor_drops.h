// What a drop onto the phrase tree or the phrase text does, without
// windows: where the dropped items land, the effect told to the source for
// the keys held, what a dropped file becomes, the phrase texts made for
// files, and the autotext a phrase dragged onto the phrase text gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

class IImportHost;
class TCustomQymData;
class TCustomQymFolder;
class TQymMainFile;

// Where a drop lands relative to the node under the mouse.
enum class TDropPlace { Above, On, Below };

// The folder that takes dropped items and the item they follow (none: they
// become its first children).
struct TDropSpot {
  TCustomQymFolder* Folder = nullptr;
  TCustomQymData* After = nullptr;
  bool operator==(const TDropSpot&) const = default;
};

// `node`: the item under the mouse; `expanded`: whether its node is open.
// Above a node: after its previous sibling, else first in its parent (a
// node without a parent has no place above it). On a folder, phrase file or
// automatic list: first into it; on another item: after it in its parent.
// Below an open folder: first into it; below anything else: after it. An
// automatic list never takes a drop; none then.
std::optional<TDropSpot> DropSpotOf(TDropPlace place, TCustomQymData* node, bool expanded);

// Why items may not be dropped or pasted into a folder. `IntoItself`: a
// folder would go into one of its own subfolders. `ReadOnlyFile`: the
// folder, or the folder an item is taken out of, lies in a read-only phrase
// file. `NotWritable`: the user may not write that folder.
enum class TDropRefusal { None, IntoItself, ReadOnlyFile, NotWritable };
struct TRefusedDrop {
  TDropRefusal Reason = TDropRefusal::None;
  // The folder or phrase file the reason names.
  const TCustomQymData* Item = nullptr;
};
// The first reason to refuse the whole drop: the target folder first, then
// each moved item (none for text or files dropped from outside). A folder
// dropped onto itself is no reason: it stays where it is.
TRefusedDrop DropRefusalOf(const TCustomQymFolder* folder, const std::vector<TCustomQymData*>& moved);
// Moves dropped or pasted items into `folder` after `after`
// (`MoveItemsTo`), or, when the drop is refused, nothing at all; the
// refusal.
TRefusedDrop MoveDroppedItems(const std::vector<TCustomQymData*>& items, TQymMainFile& mainFile,
                              TCustomQymFolder* folder, TCustomQymData* after);

// The effect a drop reports for the keys held: none, a move within this
// same tree and a copy from any other; Alt (with or without Ctrl) a link;
// Ctrl alone a copy; any other combination a move.
uint32_t DropEffectByKeys(bool shift, bool ctrl, bool alt, bool sameTree);

// The effect of a drop from outside the phrase tree: a copy whenever the
// source allows one, so that it keeps what it offered; else a move.
uint32_t OutsideDropEffect(uint32_t allowedEffects);

// What a dropped file or folder becomes, by its extension (any case).
enum class TDroppedFile {
  Folder,        // no extension: a phrase opening the folder
  PhraseFile,    // ".qyb": imported with its own import options
  OtherPhrases,  // ".gtx", ".dta": imported
  Program,       // ".exe", ".com", ".bat", ".lnk": a phrase starting it
  File,          // pictures and ".txt": a phrase inserting it
  WordDocument,  // ".doc", ".docx": an embedded document
  Ignored,       // any other
};
TDroppedFile DroppedFileKind(std::u16string_view path);

// A dropped phrase file is imported into `folder`: a ".qyb" file with the
// import options it carries (whether it asks to be opened instead is not
// looked at), a ".gtx" or ".dta" file with none. The folder that received
// the content; none for any other file or when nothing was imported.
TCustomQymFolder* ImportDroppedPhrases(const std::u16string& fileName, TCustomQymFolder& folder, IImportHost& host);

// The name of the phrase file a folder dragged out of the tree becomes: its
// description made a name the file system takes, cut so that ".qyb" still
// ends it within the 259 characters of a dropped file's name.
std::u16string DraggedFolderFileName(std::u16string_view description);

// The macro a phrase made for a file holds.
enum class TFileMacro { Image, TextFile, OpenFolder, Run, Open };
// `AddFilePhrase` and `AddRunPhrase` choose: a picture the image macro,
// another file the text file macro; ".exe" the run macro, another program
// the open macro; a folder the folder macro.
TFileMacro FileMacroOf(TDroppedFile kind, std::u16string_view path);
// The phrase text: "{#imgfile ", "{#textfile ", "{#openfolder ", "{#run "
// or "{#open ", the path and "}". A "}" or "{#" in the path is escaped so
// the macro still ends after the whole path; for the run macro a path with
// a double quote is quoted, its quotes escaped, so it stays the program.
std::u16string FilePhraseText(TFileMacro macro, std::u16string_view path);

// The description of a phrase made from dropped text or a file name: the
// control characters cleaned and cut to `maxLength` characters.
std::u16string DroppedDescription(std::u16string_view text, int maxLength);

// The autotext a phrase without one gets when it is dragged onto the
// phrase text: "##", the first six characters of its description without
// their blanks, "_" and `number`.
std::u16string DraggedPhraseAutotext(std::u16string_view description, int number);
// The number of such an autotext from a random value below 99999.
inline int DraggedPhraseNumber(int randomBelow99999) { return randomBelow99999 + 10; }

}  // namespace qym
