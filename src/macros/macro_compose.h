// Macro text composed from what a user gave an insertion dialog, and read
// back from a macro for its dialog to show it again.
//
// A dialog's fields hold macro text as the user typed it: a macro chosen
// from a field's macro menu stays a macro, everything else is taken
// literally. Before a value goes into a parameter text it is escaped
// (`EscapeMacroValue`): a "}" or "{#" that belongs to no complete macro gets
// the three backslashes that keep it from closing or opening a token, and
// so does the first character of any option word of the macro that the
// value holds ("my-default" in an input's header, " -to " in a mail's
// subject), so that the handler's scan from the end finds the options the
// dialog wrote and nothing else. The handlers remove the escapes
// (macros/macro_syntax.h), so a value reads back as it was entered, apart
// from the white space at its ends that most handlers trim.
//
// `ComposeMacroParams` builds the parameter text of one dialog from its
// fields; `ReadMacroFields` is its inverse for the macro under the caret
// that the user edits through its dialog (the fields it cannot tell, such
// as a mail's transport, keep their defaults).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/text_convert.h"

namespace qym::macros {

// `value` made safe to stand in a parameter text, for a macro whose
// handler scans for `optionWords` (as the handler writes them, blanks
// included; none for a macro that takes its whole text).
std::u16string EscapeMacroValue(std::u16string_view value, const std::vector<std::u16string_view>& optionWords = {});
// The inverse for a value read out of a parameter text (options already
// taken apart): the escapes of "}" and "{#" outside macros go.
std::u16string ReadMacroValue(std::u16string_view value);

// The whole macro of table row `row` around a parameter text: "{#" keyword
// " " params "}"; the key macro, which has no keyword, gives "{#" params
// "}". Empty outside the table. A parameter text that ends in three
// backslashes would escape the closing brace: a blank goes between, which
// the handlers trim, so that it stays literal and the macro still closes.
std::u16string MacroTextOf(int row, std::u16string_view params);

// The macro of row `row` whose one argument is `value` (a path, an address,
// an autotext), as the program writes it when it makes a phrase: a "}" or
// "{#" in the value, and for the insert macro its option words, escaped so
// that the value stays one argument.
std::u16string MacroOfValue(int row, std::u16string_view value);

// The insertion dialogs, one per shape of parameter text.
enum TMacroDialog : uint8_t {
  mdNone,
  mdInput,
  mdAsc,
  mdRnd,
  mdCalc,
  mdLdap,
  mdMail,         // a "mailto:" link
  mdMailMapi,     // Simple MAPI: attachments, send at once
  mdMailOutlook,  // the mail client: attachments, HTML, send at once
  mdClipboard,
  mdInsert,
  mdDateTime,
  mdCalendar,
  mdMsgBox,
  mdSetVar,
  mdSetPhrase,
  mdRun,
  mdOpen,  // open, textfile and imgfile
  mdFolder,
  mdUrl,
  mdEnv,
  mdFocus,
  mdSleep,
  mdPasteOptions,
  mdText,  // length, trim..., the case functions
  mdSubstr,
  mdReplace,
  mdPos,
  mdSimKey,
  mdForm,
  mdFormText,
  mdFormEdit,
  mdFormCheck,
  mdFormCombo,
  mdLayout,
  mdCond,
  mdExplode,
};

// The dialog of a table row; mdNone for the rows that have none. The mail
// row's dialog follows the "MailMode" setting: 2 with the mail client
// installed, 1 Simple MAPI, anything else a link.
TMacroDialog MacroDialogOf(int row, int mailMode = 0, bool mailClientInstalled = false);

// What the fields of the dialogs mean. A field's value is text: as typed
// for edits, memos and combo boxes; "1" or empty for a check box; the
// number in decimal for a spin edit and for the chosen row of a list or
// radio group (empty: none chosen). A control that is disabled gives an
// empty value.
enum TMacroField : uint8_t {
  mfHead,         // input and calendar header, message box title
  mfDefault,      // input default; form edit box and combo box default
  mfSingle,       // single line
  mfText,         // the text of calc, the text functions, env, focus, the directory field...
  mfNumber,       // rnd range, sleep delay, setvar value
  mfChoice,       // clipboard action, paste method, message box buttons, output type, calendar default
  mfAutotext,     // insert, setvar, setphrase
  mfHtml,         // insert's "Output HTML", the mail client's "Create as HTML"
  mfRandom,       // insert's "Random"
  mfPreset,       // row of a date or calendar preset
  mfShift,        // date shift
  mfUnit,         // row of a shift unit
  mfFormat,       // the date and time dialog's option text
  mfFixed,        // calendar fixed date
  mfManual,       // calendar manual input
  mfMessage,      // message box text
  mfButton1,      // message box rows' autotexts
  mfButton2,
  mfButton3,
  mfDefaultButton,  // message box: the row whose button is the default (0..2)
  mfIncrement,    // setvar
  mfDescription,  // setphrase
  mfContent,      // setphrase
  mfFolder,       // setphrase and explode: the parent folder's autotext
  mfDelimiters,   // explode
  mfPath,         // run, open, openfolder
  mfParams,       // run
  mfDirectory,    // run
  mfSelect,       // openfolder
  mfTo,
  mfCc,
  mfBcc,
  mfSubject,
  mfBody,
  mfAttach,
  mfSend,
  mfModifier,  // key macro: modifier row (empty: none)
  mfKey,       // key macro: key row (0: none)
  mfChars,     // key macro
  mfCount,     // key macro, substr
  mfFrom,      // substr
  mfOld,       // replace
  mfNew,       // replace
  mfSearch,    // pos
  mfIf,        // cond
  mfEquals,
  mfThen,
  mfElse,
  mfWidth,     // form
  mfLink,      // form text
  mfHint,      // form fields
  mfRequired,  // form fields
  mfChecked,   // form check box
  mfUnchecked,
  mfValues,    // form combo box: one value per line
  mfFieldCount
};

class TMacroFields {
 public:
  const std::u16string& Text(TMacroField field) const { return values_[field]; }
  bool Checked(TMacroField field) const { return !values_[field].empty(); }
  // The value as a whole number; `otherwise` when it is none.
  int32_t Number(TMacroField field, int32_t otherwise = 0) const;
  TMacroFields& Set(TMacroField field, std::u16string value) {
    values_[field] = std::move(value);
    return *this;
  }
  TMacroFields& SetNumber(TMacroField field, int64_t value);
  TMacroFields& Check(TMacroField field, bool on = true) { return Set(field, on ? u"1" : u""); }
  bool operator==(const TMacroFields&) const = default;

 private:
  std::array<std::u16string, mfFieldCount> values_;
};

struct TComposeContext {
  // The system's 8-bit code page, for the character dialog.
  unsigned CodePage = 1252;
};

// `TMacroInsertDialog.GetParams` of every dialog: the parameter text of
// its fields.
std::u16string ComposeMacroParams(TMacroDialog dialog, const TMacroFields& fields, const TComposeContext& context = {});
// The fields a dialog shows for an existing parameter text.
TMacroFields ReadMacroFields(TMacroDialog dialog, std::u16string_view params, const TComposeContext& context = {});

// The fixed lists of the date, calendar and key dialogs.
const std::vector<std::u16string_view>& DateTimePresets();  // 11
const std::vector<std::u16string_view>& CalendarPresets();  // 8
// Shift units: "NHDMY" for the date and time dialog, "DMY" for the calendar.
inline constexpr char16_t kDateTimeUnits[] = u"NHDMY";
inline constexpr char16_t kCalendarUnits[] = u"DMY";
// The date and time dialog's shift range for a unit row (minutes, hours,
// days, months, years).
int32_t DateTimeShiftLimit(int unitRow);
// `FormatEdit` built from the dialog's controls: "-f " preset, " -s "
// shift and unit when the shift is not 0, " -d" or " -w" for output types
// 1 and 2.
std::u16string BuildDateTimeFormat(int presetRow, int32_t shift, int unitRow, int outputType);
// The key names of the key list (row 0 empty, 1..34) and the formats of
// the modifier list (13 rows, "%s" where the key goes).
const std::vector<std::u16string_view>& SimKeyNames();
const std::vector<std::u16string_view>& SimKeyModifierFormats();

// The address dialog's address: trimmed, with "http://" put before it
// unless it names its own scheme ("https://", "ftp://", "mailto:").
std::u16string UrlOfAddress(std::u16string_view address);

// The environment dialog's variable: trimmed and enclosed in "%".
std::u16string EnvironmentReference(std::u16string_view name);

// A macro token in a text: where it starts and ends (its closing brace),
// its table row and its parameter text. For the key macro the parameter
// text is the whole token body.
struct TMacroSpan {
  size_t Start = 0, End = 0;
  int Row = -1;
  std::u16string Params;
};
// The innermost macro around `caret` (a position between characters, 0
// to the text's length) whose row has an insertion dialog; Row -1 when
// there is none.
TMacroSpan FindMacroAt(std::u16string_view text, size_t caret);

}  // namespace qym::macros
