// Message dialogs and the optional confirmations. The program asks and
// tells the user things through one family of message forms with its own
// buttons; seventeen of these messages can be switched off with a "do not
// show again" box. Their on/off flags are kept in the settings file's
// "Dialogs" section, with the master switch "NoWarnings" that silences all
// of them but the first.
//
// This is the part that needs no window: the dialog table, the flags, the
// decision whether an optional dialog shows and what its answer does to
// its flag, and the layout of the two message forms. The forms themselves
// are controls/unicode/message_forms.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/text_convert.h"

namespace qym {

// ---- buttons ----

// A button of the message forms; bit n of a TDialogButtons is button n.
enum TDialogButton { dbYes = 1, dbNo = 2, dbOK = 3, dbCancel = 4, dbAll = 5, dbHelp = 6 };
using TDialogButtons = uint8_t;
inline constexpr int kDialogButtonCount = 6;
constexpr TDialogButtons DialogButtonBit(int button) { return TDialogButtons(1u << button); }
inline constexpr TDialogButtons kYesNo = DialogButtonBit(dbYes) | DialogButtonBit(dbNo);
inline constexpr TDialogButtons kOkOnly = DialogButtonBit(dbOK);
inline constexpr TDialogButtons kOkCancel = DialogButtonBit(dbOK) | DialogButtonBit(dbCancel);

// What the message forms answer (the window layer's modal results).
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultIgnore = 5;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;
inline constexpr int kResultAll = 8;

// The modal result a button gives: Yes 6, No 7, OK 1, Cancel 2; All 8 in
// the message form and none (0) in the check-box dialog; Help none (it
// opens help and leaves the dialog open).
int DialogButtonResult(int button, bool messageForm);

// The captions of the buttons, entries 1 to 6 ("&Yes" ... "&Help" until a
// language is applied); entry 0 is not used. Process-wide.
std::array<std::u16string, 7>& DialogButtonCaptions();
// The language's texts for the captions: entry i := text 810 + i (the
// current caption when the language has none).
using TTextOf = std::function<std::u16string(int number, const std::u16string& current)>;
void ApplyDialogButtonCaptions(const TTextOf& textOf);
// The text numbers of the parts of the dialogs.
inline constexpr int kDialogButtonTextBase = 810;
inline constexpr int kDoNotShowAgainText = 830;
inline constexpr char16_t kDoNotShowAgainCaption[] = u"Do not show this message again";

// ---- the optional dialogs ----

inline constexpr int kOptionalDialogCount = 17;

// Caption number, message number and buttons of one optional dialog.
struct TOptionalDialogText {
  int caption;
  int message;
  TDialogButtons buttons;
};
// Dialog 0 has none: its callers show their own dialog after checking its
// flag.
const std::array<TOptionalDialogText, kOptionalDialogCount>& DialogTexts();
// The keys of the flags in the settings file's "Dialogs" section, and the
// key of the master switch.
const std::array<const char16_t*, kOptionalDialogCount>& DialogFlagKeys();
inline constexpr char16_t kNoWarningsKey[] = u"NoWarnings";

// Flag n false: the user switched optional dialog n off. All true at start.
std::array<bool, kOptionalDialogCount>& DialogFlags();
// Silences every optional dialog but dialog 0. False at start.
bool& NoWarnings();

// For an id outside 0..16: not NoWarnings; else the dialog's flag and
// (id 0 or not NoWarnings).
bool IsOptionalDialogEnabled(int id);

// The "Dialogs" section of the settings file as the flags see it; the
// settings file implements it.
class IDialogFlagSettings {
 public:
  virtual ~IDialogFlagSettings() = default;
  // The Boolean under `key`; `current` when the key is missing.
  virtual bool ReadBool(std::u16string_view key, bool current) = 0;
  virtual void WriteBool(std::u16string_view key, bool value) = 0;
};
// Reads and writes the 17 flags in their order, then "NoWarnings".
void ReadDialogFlags(IDialogFlagSettings& settings);
void WriteDialogFlags(IDialogFlagSettings& settings);

// What a check-box dialog shows, and what the user answered.
struct TCheckBoxRequest {
  std::u16string caption;
  std::u16string message;
  std::u16string checkCaption;
  TDialogButtons buttons = 0;
  int defaultButton = 0;  // 1..6, 0: none
  bool checked = false;
};
struct TCheckBoxAnswer {
  int result = 0;
  bool checked = false;
};

// The window that shows a check-box dialog (a fake in tests).
class ICheckBoxDialogs {
 public:
  virtual ~ICheckBoxDialogs() = default;
  virtual TCheckBoxAnswer ShowCheckBoxDialog(const TCheckBoxRequest& request) = 0;
};

// The dialog an optional dialog shows: its caption and message texts (or
// `text` in place of the table's message), "do not show again" unticked,
// its buttons with the first of them the default.
TCheckBoxRequest OptionalDialogRequest(int id, const std::u16string* text, const TTextOf& textOf);

// `ShowOptionalDialog` without its window: the low 7 bits of `id` name the
// dialog; a switched-off dialog, and an id beyond the table, answer 0 at
// once without showing anything; otherwise the dialog shows and its flag
// becomes the opposite of the box's state. `text`, when given, is the
// message.
int RunOptionalDialog(int id, const std::u16string* text, ICheckBoxDialogs& windows, const TTextOf& textOf);

// ---- layout of the two forms (measures at 96 dpi) ----

struct TPlace {
  int left = 0, top = 0, width = 0, height = 0;
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
};

// The height of the message label when it wraps at `width` (0: one line,
// unwrapped).
using TLabelHeight = std::function<int(int wrapWidth)>;

struct TMessageLayout {
  int clientWidth = 0, clientHeight = 0;
  TPlace label;
  bool wrap = false;
  TPlace check;  // the check-box dialog only
  int buttonTop = 0;
  std::vector<int> buttonLefts;
};

inline constexpr int kMessageButtonWidth = 75;
inline constexpr int kMessageButtonHeight = 25;

// The check-box dialog: margin 27, button gap 6; the message wraps at 500;
// the check box and the buttons stand 13 below what is above them; the row
// of buttons is centred, the form widened when the row does not fit.
TMessageLayout LayoutCheckBoxDialog(int labelWidth, const TLabelHeight& labelHeight, int checkHeight,
                                    int buttonCount);
// The message form: the message wraps at 500 (at least 39 high); buttons 12
// below it, a new one every 81.
TMessageLayout LayoutMessageForm(int labelWidth, const TLabelHeight& labelHeight, int buttonCount);

}  // namespace qym
