// Filling the four automatic folders of the main phrase file: what the user
// copies goes into the clipboard history, what the program output into the
// last used phrases, what auto-learn learned and what it corrected into
// their lists. New entries go first; the list itself keeps its limit by
// dropping entries from the end. A list takes no second entry with the
// same text (nor the same HTML or RTF, where those are given).
#pragma once

#include <functional>
#include <string>

#include "app/clipboard_reader.h"
#include "editor/editor_settings.h"

namespace qym {

class TCustomQymFolder;
class TQymData;
class TQymMainFile;
class TExtendedFile;

class TAutomaticFolders {
 public:
  using TText = std::function<std::u16string(int number)>;
  // `userName` owns the new entries; `correctionSound` plays when a
  // correction was added. `settings`: the program's one copy of
  // "PlainOnly" and "TrimSpaces" ("ClipCache") and "MaxDescLength"
  // ("Expert"), which the editor and the options change; each new entry
  // reads them as they are then.
  TAutomaticFolders(const TEditorSettings& settings, TText text, std::u16string userName,
                    std::function<void()> correctionSound = {});

  void SetMainFile(TQymMainFile* mainFile) { mainFile_ = mainFile; }
  const TEditorSettings& Settings() const { return settings_; }

  // `IsDuplicateInFolder`: a direct child phrase has the same plain text,
  // RTF or HTML (each compared only when given, exactly).
  static bool IsDuplicateInFolder(const TCustomQymFolder& folder, const std::u16string& text,
                                  const std::u16string& html, const std::u16string& rtf);
  // The description of a new entry: the first "MaxDescLength" characters of
  // `text`, trimmed, control characters made blanks.
  std::u16string EntryDescription(const std::u16string& text) const;

  // The list of a kind when it exists and is switched on.
  TExtendedFile* EnabledList(int kind) const;

  // `ProcessClipboard` after the read: the content as a new first entry of
  // the clipboard history (nothing when empty or a duplicate). True when
  // an entry was added.
  bool AddClipboardContent(TClipboardContent content);
  // `AddLearnedPhrase`, `AddCorrection`, `AddLastUsedPhrase`.
  bool AddLearnedPhrase(const std::u16string& text);
  bool AddCorrection(std::u16string text, std::u16string autotext);
  bool AddLastUsedPhrase(TQymData* phrase);
  // `LastAddedItem`: the phrase last put into the last-used list or made
  // from the selection.
  TQymData* LastAddedItem() const { return lastAdded_; }
  // A phrase made from the selection becomes `LastAddedItem` too.
  void SetLastAddedItem(TQymData* item) { lastAdded_ = item; }
  void ForgetItem(const void* item) {
    if (lastAdded_ == item) lastAdded_ = nullptr;
  }

  // The options a new list gets (`OnListCreated`).
  static void SetUpNewList(int kind, TCustomQymFolder& list);

 private:
  TText text_;
  std::u16string userName_;
  std::function<void()> correctionSound_;
  TQymMainFile* mainFile_ = nullptr;
  const TEditorSettings& settings_;
  TQymData* lastAdded_ = nullptr;
};

// `DropRtfMetafiles`: every phrase below `folder` (its folders and files,
// depth first in child order) that has formatted text keeps its text, RTF,
// HTML and embedded document, and loses the picture kept beside the RTF
// ("SaveMeta"). A phrase that may not be written keeps it. Returns the
// number of phrases changed.
int DropPicturesBesideRtf(TCustomQymFolder& folder);

}  // namespace qym
