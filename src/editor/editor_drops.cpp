/*
 * Turns a drop into plain decisions and texts that a window can act on. For tree items, the place
 * under the mouse becomes a folder and a predecessor, and the whole selection is checked for write
 * access and nesting before the store's move command runs. For files, the extension alone picks a
 * kind, which leads to an import or to a macro text. No state is kept between calls, and phrases
 * change only through MoveDroppedItems and ImportDroppedPhrases.
 */
#include "editor/editor_drops.h"

#include <algorithm>

#include "base/file_paths.h"
#include "base/wide_case.h"
#include "controls/dragdrop/drag_effects.h"
#include "controls/dragdrop/file_descriptors.h"
#include "editor/item_commands.h"
#include "editor/phrase_file_exchange.h"
#include "macros/macro_syntax.h"
#include "services/macro_scan.h"
#include "store/folders.h"
#include "store/items.h"
#include "store/phrase_file.h"

namespace qym {

using dragdrop::kDropEffectCopy;
using dragdrop::kDropEffectLink;
using dragdrop::kDropEffectMove;

std::optional<TDropSpot> DropSpotOf(TDropPlace place, TCustomQymData* node, bool expanded) {
  if (!node) return std::nullopt;
  TDropSpot spot;
  TCustomQymFolder* folder = node->AsFolder();
  switch (place) {
    case TDropPlace::Above:
      if (TCustomQymData* previous = node->Prev()) {
        spot = {previous->Parent(), previous};
      } else {
        spot = {node->Parent(), nullptr};
      }
      break;
    case TDropPlace::On:
      spot = folder ? TDropSpot{folder, nullptr} : TDropSpot{node->Parent(), node};
      break;
    case TDropPlace::Below:
      spot = folder && expanded ? TDropSpot{folder, nullptr} : TDropSpot{node->Parent(), node};
      break;
  }
  // The receiving folder is tested, not the node, so a drop above or below a closed automatic list
  // can still land in the list's parent. A node without a parent ends here too when its place
  // needs one.
  if (!spot.Folder || spot.Folder->Kind() == ikExtendedFile) return std::nullopt;
  return spot;
}

namespace {

// Whether items may be put into or taken out of `folder`; why not.
TRefusedDrop WriteRefusalOf(const TCustomQymFolder* folder) {
  if (folder->CanWrite(false)) return {};
  // A phrase file answers for itself, any other folder through the file that owns it. The
  // read-only file is named before the folder, as it is the wider reason.
  const TCustomQymFile* file = folder->AsFile() ? folder->AsFile() : folder->OwnerFile();
  if (file && file->IsReadOnly()) return {TDropRefusal::ReadOnlyFile, file};
  return {TDropRefusal::NotWritable, folder};
}

}  // namespace

TRefusedDrop DropRefusalOf(const TCustomQymFolder* folder, const std::vector<TCustomQymData*>& moved) {
  if (!folder) return {};
  if (const TRefusedDrop refused = WriteRefusalOf(folder); refused.Reason != TDropRefusal::None) return refused;
  for (const TCustomQymData* item : moved) {
    // The target itself is skipped before the nesting test, so selecting it along with other items
    // doesn't refuse the drop.
    if (!item || item == folder) continue;
    if (const TCustomQymFolder* own = item->AsFolder(); own && folder->IsInside(own))
      return {TDropRefusal::IntoItself, item};
    // Taking an item out changes its old folder as well, so that folder must be writable too.
    if (const TCustomQymFolder* parent = item->Parent())
      if (const TRefusedDrop refused = WriteRefusalOf(parent); refused.Reason != TDropRefusal::None) return refused;
  }
  return {};
}

TRefusedDrop MoveDroppedItems(const std::vector<TCustomQymData*>& items, TQymMainFile& mainFile,
                              TCustomQymFolder* folder, TCustomQymData* after) {
  const TRefusedDrop refused = DropRefusalOf(folder, items);
  // The check has covered every item by now, so a refusal for the last one still leaves the first
  // ones in place.
  if (refused.Reason == TDropRefusal::None) MoveItemsTo(items, mainFile, folder, after);
  return refused;
}

uint32_t DropEffectByKeys(bool shift, bool ctrl, bool alt, bool sameTree) {
  if (!shift && !ctrl && !alt) return sameTree ? kDropEffectMove : kDropEffectCopy;
  // Tested before Ctrl, so that Ctrl+Alt gives a link. Whatever passes both tests has Shift held
  // and is a move, Ctrl+Shift included.
  if (alt && !shift) return kDropEffectLink;
  if (ctrl && !shift) return kDropEffectCopy;
  return kDropEffectMove;
}

uint32_t OutsideDropEffect(uint32_t allowedEffects) {
  return (allowedEffects & kDropEffectCopy) ? kDropEffectCopy : kDropEffectMove;
}

namespace {

// Compares exactly, so the extension must be in lower case already and include its dot.
bool OneOf(const std::u16string& extension, std::initializer_list<std::u16string_view> list) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

constexpr std::initializer_list<std::u16string_view> kPictures = {u".bmp", u".jpg", u".jpeg", u".gif",
                                                                   u".tif", u".tiff", u".png"};

}  // namespace

TDroppedFile DroppedFileKind(std::u16string_view path) {
  const std::u16string extension = WideLowerCase(WideExtractFileExt(path));
  if (extension.empty()) return TDroppedFile::Folder;
  if (extension == u".qyb") return TDroppedFile::PhraseFile;
  if (OneOf(extension, {u".gtx", u".dta"})) return TDroppedFile::OtherPhrases;
  if (OneOf(extension, {u".exe", u".com", u".bat", u".lnk"})) return TDroppedFile::Program;
  if (OneOf(extension, kPictures) || extension == u".txt") return TDroppedFile::File;
  if (OneOf(extension, {u".doc", u".docx"})) return TDroppedFile::WordDocument;
  return TDroppedFile::Ignored;
}

TCustomQymFolder* ImportDroppedPhrases(const std::u16string& fileName, TCustomQymFolder& folder, IImportHost& host) {
  switch (DroppedFileKind(fileName)) {
    case TDroppedFile::PhraseFile:
      return ImportFile(fileName, &folder, ReadImportOptions(fileName), host);
    case TDroppedFile::OtherPhrases:
      return ImportFile(fileName, &folder, TImportOptions{}, host);
    default:
      return nullptr;
  }
}

std::u16string DraggedFolderFileName(std::u16string_view description) {
  constexpr std::u16string_view kExtension = u".qyb";
  std::u16string name = dragdrop::ValidFileName(description);
  // The extension's four characters are set aside before cutting: of the 259 allowed, 255 remain
  // for the name.
  size_t keep = std::min(name.size(), dragdrop::kMaxPathChars - 1 - kExtension.size());
  // Never half a character.
  if (keep < name.size() && keep > 0 && name[keep - 1] >= 0xD800 && name[keep - 1] < 0xDC00) --keep;
  name.resize(keep);
  return name + std::u16string(kExtension);
}

TFileMacro FileMacroOf(TDroppedFile kind, std::u16string_view path) {
  const std::u16string extension = WideLowerCase(WideExtractFileExt(path));
  switch (kind) {
    case TDroppedFile::Folder: return TFileMacro::OpenFolder;
    case TDroppedFile::Program: return extension == u".exe" ? TFileMacro::Run : TFileMacro::Open;
    // Every kind but folder and program ends here, so a caller with any other file can pass File
    // and get the image or the text file macro.
    default: return OneOf(extension, kPictures) ? TFileMacro::Image : TFileMacro::TextFile;
  }
}

std::u16string FilePhraseText(TFileMacro macro, std::u16string_view path) {
  // Indexed by the value of TFileMacro, so both lists must keep the same order.
  static constexpr const char16_t* kOpenings[] = {u"{#imgfile ", u"{#textfile ", u"{#openfolder ", u"{#run ",
                                                  u"{#open "};
  std::u16string argument = macros::EscapeMacroData(path);
  // Quoting follows the macro escaping, so the quotes and backslashes added here are not escaped
  // again. An argument a"b becomes "a\"b".
  if (macro == TFileMacro::Run && argument.find(u'"') != std::u16string::npos) {
    std::u16string quoted = u"\"";
    for (char16_t c : argument) {
      if (c == u'"') quoted += u'\\';
      quoted += c;
    }
    argument = quoted + u"\"";
  }
  return kOpenings[static_cast<int>(macro)] + argument + u"}";
}

std::u16string DroppedDescription(std::u16string_view text, int maxLength) {
  std::u16string description = CleanControlChars(text);
  // The length is measured after cleaning. A negative limit means no cut, zero gives an empty
  // description.
  if (maxLength >= 0 && description.size() > size_t(maxLength)) {
    size_t cut = size_t(maxLength);
    // A character beyond the basic plane stays whole or goes whole.
    if (cut > 0 && description[cut - 1] >= 0xD800 && description[cut - 1] <= 0xDBFF) --cut;
    description.resize(cut);
  }
  return description;
}

std::u16string DraggedPhraseAutotext(std::u16string_view description, int number) {
  std::u16string head(description.substr(0, std::min<size_t>(6, description.size())));
  // Blanks go after the six characters are taken, so the head may be shorter: "My new phrase" with
  // 42 gives "##Mynew_42", an empty description "##_42".
  std::erase(head, u' ');
  std::u16string number16;
  for (char c : std::to_string(number)) number16 += char16_t(c);
  return u"##" + head + u"_" + number16;
}

}  // namespace qym
