// The new-phrase dialog without its windows. The dialog asks for the
// description, hotkey, autotext, trigger options, program restriction and
// storage format of a phrase made from outside the editor (the text
// selected in another program, a dropped file); it only collects values.
// Its caller fills a request from the target folder, shows the dialog and
// makes the phrase from the answer.
//
// Here: the "Save as" list and its format codes, the display name of the
// program a phrase comes from, which controls show and take input, the
// hints of the two boundary lists, where the rows stand, the request a
// target folder gives and what an accepted answer writes into a phrase.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/hotkeys.h"
#include "services/message_dialogs.h"

namespace qym {

class TCustomQymFolder;
class TQymData;

// The storage formats a new phrase can take, by their codes. The list's
// entry of code c shows text 2250 + c; its hint is text 2260 + c.
enum TSaveFormat : int {
  sfWebLink = 0,
  sfPlainText = 1,
  sfRtf = 2,
  sfHtml = 3,
  sfPicture = 4,
  sfWordDocument = 5,
};
inline constexpr int kSaveFormatTextBase = 2250;
inline constexpr int kSaveFormatHintBase = 2260;

// `SetSaveFormats`' arguments: the formats there is content for.
struct TOfferedFormats {
  bool WebLink = false, PlainText = false, Rtf = false, Html = false, Picture = false, WordDocument = false;
};

// The "Save as" list: its entries' codes in order.
class TSaveFormatList {
 public:
  // `SetSaveFormats`: an entry for each offered format, codes 0 to 5 in
  // this order.
  void SetSaveFormats(const TOfferedFormats& offered);
  const std::vector<int>& Codes() const { return codes_; }
  // `HasSaveChoice`: more than one entry; "Save as" shows only then.
  bool HasSaveChoice() const { return codes_.size() > 1; }
  // `GetSaveFormat`: the code of the entry at `index`; plain text when no
  // entry is chosen.
  int FormatAt(int index) const;
  // `SelectSaveFormat`: the index of the entry with `code`, else the last
  // entry; -1 for an empty list.
  int IndexOf(int code) const;

 private:
  std::vector<int> codes_;
};

// `GetAppDisplayName`: the file description of the program file's version
// resource; when that is empty, the file name without folder and
// extension, lower-cased with the first character upper-cased.
using TFileDescriptionOf = std::function<std::u16string(const std::u16string& fileName)>;
std::u16string GetAppDisplayName(const std::u16string& exeName, const TFileDescriptionOf& fileDescription);

// What the caller sets before showing the dialog: the description, the
// hotkey edit's restriction ("HotkeyCheck"), the formats there is content
// for and the one chosen last time ("LastFormat"), the mode, the target
// folder's trigger switches and autotext options as the new phrase's
// defaults, and the program the phrase may be restricted to.
struct TNewPhraseRequest {
  std::u16string Description;
  bool RestrictHotkeys = true;
  TOfferedFormats Formats{false, true, false, false, false, false};
  int LastFormat = sfRtf;
  bool ExpertMode = false;
  bool InheritsOptions = false;   // the folder hands its autotext options down
  bool AutotextAllowed = true;    // the folder's autotexts are switched on
  bool ShortcutsAllowed = true;   // the folder's hotkeys are switched on
  bool CaseSensitive = false;
  bool AutoPasteChecked = false;  // "Paste automatically": the folder's AutoPaste is off
  bool RemChar = false;
  uint8_t LeftMode = 2, RightMode = 2;
  std::u16string LeftChars, RightChars;
  // The program file of the window the phrase comes from; empty: none is
  // offered.
  std::u16string Application;
};

// The request a target folder gives: its trigger switches and autotext
// options, the program offered unless the folder takes its program list
// from its parent.
TNewPhraseRequest NewPhraseRequestFor(const TCustomQymFolder& folder, std::u16string application);

// What the dialog answers. Result 1 (OK) or 6 (OK with Shift or Ctrl held:
// the editor opens at the new phrase afterwards) accepts, 2 refuses.
struct TNewPhraseAnswer {
  int Result = kResultCancel;
  std::u16string Description;
  TExShortcut Shortcut = 0;
  std::u16string Autotext;
  bool CaseSensitive = false;
  bool AutoPaste = true;  // the opposite of "Paste automatically"
  bool RemChar = false;
  int LeftMode = -1, RightMode = -1;  // -1: none chosen
  std::u16string LeftChars, RightChars;
  bool ExecuteOnlyIn = false;  // "Execute only in" ticked
  int SaveFormat = sfPlainText;
  bool HasSaveChoice = false;
  bool DoNotShowAgain = false;
  bool Accepted() const { return Result == kResultOk || Result == kResultYes; }
};

// The modal result of the OK button: 6 with Shift or Ctrl held, else 1.
inline int OkButtonResult(bool shift, bool ctrl) { return shift || ctrl ? kResultYes : kResultOk; }

// What an accepted answer gives a new phrase besides its description and
// content: hotkey, autotext, case, paste and trailing-character options,
// the boundary modes that were chosen, both character sets, and, with
// "Execute only in", the program's file name as its one allowed program.
void ApplyNewPhraseAnswer(TQymData& phrase, const TNewPhraseAnswer& answer, const std::u16string& application);

// ---- which controls show and take input

struct TNewPhraseFlags {
  bool ExpertMode = false;
  bool InheritsOptions = false;
  bool AutotextAllowed = true;
  bool ShortcutsAllowed = true;
  bool HasApplication = false;
  bool HasSaveChoice = false;
  int Postfix = 2;  // the mode chosen in the postfix list (-1: none)
};
struct TNewPhraseVisibility {
  bool ShortRow = false, AutotextRow = false, Options = false, AppCheck = false, SaveRow = false;
  bool CaseEnabled = false, AutoPasteEnabled = false, RemCharEnabled = false;
  bool operator==(const TNewPhraseVisibility&) const = default;
};
// The hotkey row with the folder's hotkeys on, the autotext row with its
// autotexts on; the boundary lists and the three options in expert mode
// for a folder whose autotexts are on and who does not hand its options
// down; "Execute only in" in expert mode when a program is offered;
// "Save as" when there is a choice. The options take input unless the
// folder hands them down; "Remove trailing character" also needs
// autotexts on and a postfix other than "None" and "Refine".
TNewPhraseVisibility NewPhraseVisibility(const TNewPhraseFlags& flags);

// The autotext edit's menu: "Add Autotext" with an autotext to add to,
// "Show extended options" unless the folder hands its options down,
// checked in expert mode.
struct TAutotextMenuState {
  bool AddEnabled = false, ShowExtendedEnabled = false, ShowExtendedChecked = false;
};
TAutotextMenuState AutotextMenuState(std::u16string_view autotext, const TNewPhraseFlags& flags);

// "Add Autotext": "|" (unless the autotext is empty or ends with one) and
// `newText` appended; the selection covers `newText`.
struct TAddedAutotext {
  std::u16string Text;
  int SelStart = 0, SelLength = 0;
};
TAddedAutotext AddAutotextAlternative(std::u16string_view autotext, std::u16string_view newText);

// The hint of a boundary list: text 148 (prefix) or 149 (postfix), then
// text 187 with the custom set for "Custom", else text 940 + the mode.
std::u16string BoundaryListHint(bool prefix, int mode, std::u16string_view chars, const TTextOf& textOf);

// ---- where the rows stand (at 96 dpi)

struct TNewPhraseMeasures {
  int ClientWidth = 400;
  int Margin = 9;
  int DescTop = 9;
  int LabelHeight = 15, EditHeight = 23, HotkeyHeight = 23;
  int ListWidth = 92, ListHeight = 23;
  int OptPanelHeight = 63;
  int CheckHeight = 19;
  int SaveLabelWidth = 50, SaveListWidth = 160;
  int ButtonWidth = 75, ButtonHeight = 25;
};
struct TNewPhraseLayout {
  TPlace DescLabel, DescEdit;
  TPlace ShortLabel, ShortEdit;
  TPlace AbbrevLabel, AbbrevEdit, LeadLabel, LeftList, TrailLabel, RightList;
  TPlace OptPanel, AppCheck, SaveLabel, SaveList;
  TPlace OkButton, CancelButton, NoInsertCheck;
  int ClientHeight = 0;
};
// The rows stacked below the description, each label 6 below what stands
// above it and each edit 6 below its label; the autotext row takes the
// hotkey row's place when that is hidden; the boundary lists stand on the
// autotext edit's line, left and right of it. The options panel follows
// the last row; "Execute only in" and "Save as" follow it; the buttons
// stand 4 lower with "Don't show this message again" beside them, and the
// client area ends 6 below them.
TNewPhraseLayout LayoutNewPhraseDialog(const TNewPhraseMeasures& m, const TNewPhraseVisibility& v);

}  // namespace qym
