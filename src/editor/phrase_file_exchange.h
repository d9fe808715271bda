// The program's own phrase files exchanged from the editor and the command
// line: the import options a file carries in its archive comment (or in
// the head of a plain XML file), a phrase file imported into a folder
// (into a new folder named after the file, or merged into the folder of
// the same description), and a folder exported as a phrase file of its own.
//
// An export replaces the old file only once the new one is whole on the
// disk: a failure at any step leaves the old file as it was. A file is
// never imported into the file it is stored in, however its name is
// written (compared as full paths without regard to case).
#pragma once

#include <string>

#include "base/streams.h"

namespace qym {

class IImportHost;
class TCustomQymData;
class TCustomQymFolder;
class TQymMainFile;

// What a phrase file asks of its import.
struct TImportOptions {
  // The file is always imported, never opened as the main file.
  bool OnlyImport = false;
  // No questions and no message that nothing was imported.
  bool Silent = false;
  // Duplicates are removed without asking.
  bool Optimize = false;
  // The content is merged into the folder whose description is
  // `Description`, when there is one.
  bool UseDescription = false;
  std::u16string Description;
};

// A Boolean text of the comment: "-1", "1" or "True" (any case) true.
bool ImportFlagOf(std::string_view text);

// `ReadImportOptions`: the options of the phrase file `fileName`. From an
// archive, the last four lines of its comment (OnlyImport, Silent,
// Optimize, DoMerge; fewer than five lines give nothing) and, with DoMerge,
// the first description of its document; from plain XML, the
// "onlyimport", "silent" and "optimize" elements before its first item.
// Never raises: what cannot be read stays false. A file of another
// program (by its extension) gives nothing and is not read.
TImportOptions ReadImportOptions(const std::u16string& fileName);

// `IsOnlyImportFile`: the same answer as `ReadImportOptions(fileName)
// .OnlyImport`, reading no more than the question needs. Of an archive,
// only the directory and its comment, unless the comment asks for import
// only: then the whole file, as the document entry must pass its check.
// Of plain XML, only its head up to the first item. Never raises.
bool IsOnlyImportFile(const std::u16string& fileName);

// Whether two names name the same local file: full paths, either slash,
// compared without regard to case.
bool SameFileName(const std::u16string& a, const std::u16string& b);

// `ImportFile`: imports the file into `target` (a folder, file or list;
// another item is refused) as its extension says (".qyb" and the older
// ".qy3" phrase files, archive or plain XML; the other programs' and the
// older generation's files through their readers, `ImportForeignFile`). With `UseDescription` the
// content goes into `target` or the first folder below it of that
// description; otherwise a new folder named after the file is appended to
// `target`. Asks whether to remove duplicates (unless `Silent` or
// `Optimize`), tidies a merged folder, shows what was imported; a file
// that brings no phrase leaves nothing behind (and says so unless
// `Silent`). Nothing for a missing or empty file and for the file
// `target` is stored in. A file that cannot be read is shown through the
// host. Answers the folder that received the content, or none.
TCustomQymFolder* ImportFile(const std::u16string& fileName, TCustomQymData* target, const TImportOptions& options,
                             IImportHost& host);

// `ImportPhraseFile`: `ImportFile` into the main file, after its rights
// are checked (none writable: text 852) and, for a main file on a phrase
// server, within a modification the server grants. False when nothing was
// tried.
bool ImportPhraseFile(const std::u16string& fileName, TQymMainFile* main, const TImportOptions& options,
                      IImportHost& host);

// `MergeSameNamedFolders`: each folder among the children of `folder` takes
// in the folders of exactly its description that follow it (among its
// later siblings and below them): their options, and their children before
// its own, in reverse order; they are deleted. Recursive for a folder that
// took any in.
void MergeSameNamedFolders(TCustomQymFolder& folder);

// `SaveFolderToStream`: the folder as a phrase file of its own (an archive
// under the fixed key) into `stream`. Raises on failure.
void SaveFolderToStream(TCustomQymFolder& folder, TStream& stream);

// The export: the folder as a phrase file at `fileName`, which takes the
// new content only once it is whole on the disk. Raises with the cause;
// the old file then stays as it was.
void ExportFolderToFile(TCustomQymFolder& folder, const std::u16string& fileName);

}  // namespace qym
