// A phrase that inserts a file, as a second start's "-embfile=" (or the
// same option at start) asks for it: a picture becomes an image phrase,
// any other file a text-file phrase, described by the file's name or, while
// the new-phrase dialog is switched on, by what the user answers there.
#pragma once

#include <string>

#include "editor/new_phrase_rules.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TQymPhrase;
struct TEditorSettings;

// What the phrase for a file needs from the program.
class IFilePhraseHost {
 public:
  virtual ~IFilePhraseHost() = default;
  virtual bool FileExists(const std::u16string& path) = 0;
  // Shows the new-phrase dialog filled with `request`; its answer.
  virtual TNewPhraseAnswer AskNewPhrase(const TNewPhraseRequest& request) = 0;
};

// Why no phrase was made.
enum class TFilePhraseOutcome {
  Added,
  NoFile,        // the file does not exist
  WordDocument,  // ".doc" and ".docx" are embedded as documents, not here
  Cancelled,     // the user cancelled the dialog
  Refused,       // the folder took no new phrase
};

struct TFilePhraseResult {
  TFilePhraseOutcome Outcome = TFilePhraseOutcome::Refused;
  TQymPhrase* Phrase = nullptr;
};

// The dialog's request for a phrase of the file at `path` in `folder`:
// the file's name (cleaned, cut to "MaxDescLength") as description, the
// folder's trigger options as the phrase's, plain text the only format,
// no program restriction.
TNewPhraseRequest FilePhraseRequest(const TCustomQymFolder& folder, const std::u16string& path,
                                    const TEditorSettings& settings);

// A phrase of plain `text` under `description`, inserted into `folder`
// after `after` (first without one); none where the folder takes none.
TQymPhrase* InsertTextPhrase(TCustomQymFolder& folder, TCustomQymData* after, const std::u16string& description,
                             const std::u16string& owner, const std::u16string& text);

// `AddFilePhrase`: a phrase for the file at `path`, inserted into `folder`
// after `after` (none: first) and owned by `owner`. With the new-phrase
// dialog switched on (optional dialog 0) the user names it and may give it
// a hotkey and an autotext; "Don't show this message again" switches the
// dialog off; Cancel adds nothing. Without the dialog the file's name
// describes it.
TFilePhraseResult AddFilePhrase(const std::u16string& path, TCustomQymFolder& folder, TCustomQymData* after,
                                const std::u16string& owner, const TEditorSettings& settings, IFilePhraseHost& host);

}  // namespace qym
