// The "Extended functions" of the editor: mechanical edits of the direct
// children of one folder at once, after one confirmation the user can
// switch off. Characters are put before or after every description,
// phrase text or autotext alternative; the first characters deleted;
// descriptions, texts and autotexts derived from one another; the first
// letter or a whole autotext cased; leading or trailing blanks removed.
//
// Each edit picks its children by kind (every child, items with triggers,
// phrases and variables, phrases, plain phrases) and writes them only
// through the item model's setters, so items that may not be written keep
// their values and the others are still changed. Subfolders are not
// entered. Case is the system's (base/wide_case.h); a character is one
// UTF-16 code unit; blanks are the units up to 32, line breaks and tabs
// included. The whole run is one update of the main phrase file.
//
// A count asked for is a whole number above 0: 0, a text that is no
// number and a negative count end the edit before anything is asked
// (a negative count would empty every description or add empty
// alternatives).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TQymPhrase;

// A plain phrase: no RTF, no HTML, no picture and no embedded document, so
// a plain text written over its text loses nothing.
bool IsPlainPhrase(const TQymPhrase& phrase);

enum class TBulkEdit {
  // Description.
  DescriptionPrefix,
  DescriptionSuffix,
  DescriptionFirstUpper,
  DescriptionFirstLower,
  DescriptionDeleteFirst,
  DescriptionFromText,
  DescriptionFromAutotext,
  // Phrase text.
  TextPrefix,
  TextSuffix,
  TextStripTrailing,
  TextStripLeading,
  TextFirstUpper,
  TextFirstLower,
  TextDeleteFirst,
  TextFromDescription,
  TextFromAutotext,
  // Autotext.
  AutotextFromDescription,
  AutotextFromText,
  AutotextPrefix,
  AutotextSuffix,
  AutotextStripTrailing,
  AutotextStripLeading,
  AutotextFirstUpper,
  AutotextLower,
  AutotextDelete,
};

// The submenu of "Extended functions" an edit stands in.
enum class TBulkMenu { Description, PhraseText, Autotext };

// What an edit asks before the confirmation.
enum class TBulkInput {
  None,
  Characters,  // one line
  Lines,       // several lines, joined by line breaks
  Count,       // a whole number
};

// Where the preset of a count comes from.
enum class TBulkPreset { None, Five, Six, MaxDescLength };

struct TBulkEditEntry {
  TBulkEdit Edit;
  TBulkMenu Menu;
  // The menu entry's language text and its English words.
  int Text;
  const char16_t* English;
  TBulkInput Input;
  // The caption of the count question (its language text) and its preset.
  int CountCaption = 0;
  const char16_t* CountEnglish = u"";
  TBulkPreset Preset = TBulkPreset::None;
};

// Every edit in the order of its menu.
std::span<const TBulkEditEntry> BulkEditEntries();
const TBulkEditEntry& BulkEditEntry(TBulkEdit edit);

struct TBulkLimits {
  int MaxDescLength = 96;      // "MaxDescLength" ("Expert"): the preset of a description's length
  int MaxAutotextLength = 48;  // "MaxAutotextLength" ("Hidden"): the longest autotext made
};

// Every step of a long run: `done` of `total` children looked at.
using TBulkProgress = std::function<void(int done, int total)>;

// Runs an edit with its input over the direct children of `folder`; the
// number of children whose value changed.
int ApplyBulkEdit(TCustomQymFolder& folder, TBulkEdit edit, const std::u16string& characters, int count,
                  const TBulkProgress& progress = {});

// What the editor's commands ask and tell the user, and the program's
// busy state around a run.
class IBulkEditHost {
 public:
  virtual ~IBulkEditHost() = default;
  // The characters to add; none when cancelled.
  virtual std::optional<std::u16string> AskCharacters(bool lines) = 0;
  // A count: the caption's text and the preset shown; none when cancelled.
  virtual std::optional<std::u16string> AskCount(const std::u16string& caption, const std::u16string& preset) = 0;
  // The confirmation (optional dialog 7); true to go on.
  virtual bool ConfirmBulkEdit() = 0;
  // `EnableProgram` (False) ... (True) around a run.
  virtual void Busy(bool busy) = 0;
  virtual void Progress(int done, int total) {
    (void)done;
    (void)total;
  }
  // The report of a run (the duplicates' counts).
  virtual void Report(const std::u16string& text) { (void)text; }
};

// The edit for the edited item: nothing unless it is a folder; the input,
// the confirmation, then the run. True when it ran.
bool RunBulkEdit(TCustomQymData* edited, TBulkEdit edit, IBulkEditHost& host, const TBulkLimits& limits);

// "Delete duplicates" for the edited item: nothing unless it is a folder;
// the confirmation, the run among its direct children, and the report
// (text 848 with the phrases deleted and the alternatives dropped). True
// when it ran.
bool RunDeleteDuplicates(TCustomQymData* edited, IBulkEditHost& host);

}  // namespace qym
