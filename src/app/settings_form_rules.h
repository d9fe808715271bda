// The options dialog without its windows: its tree of pages, its controls
// and the settings they edit, what it shows when it opens, which control
// enables which, the paste-method rule, the defaults of each page, and
// what OK applies in which order.
//
// Every control that edits a setting carries a text number: the number of
// its caption, of the label before it, or, for a group of radio buttons
// or a bar inside a group, of its group. The settings table names the
// same number on the setting's row (`.Shown`), so a control finds its
// setting, its default and its stored form there. The dialog edits a copy
// of the program's settings; only what the user changes is written into
// it, and OK hands the program the rows that differ from what was shown,
// in the order they are applied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/program_settings.h"
#include "app/settings_form_port.h"
#include "app/setting_table.h"
#include "services/hotkeys.h"

namespace qym {

// ---- the tree of pages

// The pages, each shown by one node of the tree.
enum TOptionsPage : int {
  opFeatures,
  opHotkeys,
  opNetwork,
  opProxy,
  opUpdates,
  opVisual,
  opPopups,
  opAutoLearn,
  opAdvanced,
  opTextInput,
  opTextOutput,
  opPasteMethod,
  opMiscellaneous,
};
inline constexpr int kOptionsPageCount = 13;

// A node of the tree: its absolute index (the root 0), its parent's (-1
// for the root) and the page it shows; its caption is text 350 + index.
struct TOptionsNode {
  int index;
  int parent;
  int page;
  int Text() const { return 350 + index; }
};
// The root ("Options"), its children "Features" to "AutoLearn" with
// "Advanced" below "AutoLearn", and, while expert mode is ticked, the
// expert node with its three children; in tree order.
std::vector<TOptionsNode> OptionsTreeNodes(bool expert);
inline constexpr int kFeaturesNode = 1;
inline constexpr int kAutoLearnNode = 8;
inline constexpr int kExpertNode = 10;
// The start pages of the dialog's entry points: the first page, the
// auto-learn page, the expert (text input) page.
inline constexpr int kStartGeneral = 0;
inline constexpr int kStartAutoLearn = 8;
inline constexpr int kStartOutput = 10;
// `StartPage`: the node selected when the dialog shows: 8 the auto-learn
// node, 10 the expert node when it is there; otherwise the node selected
// before (-1: none), or "Features".
int StartNode(int startPage, bool expert, int selectedNode);

// ---- the controls

enum class TOptionKind : uint8_t {
  Check,          // a check box: the row's Boolean
  InvertedCheck,  // a check box: the opposite of the row's Boolean
  Number,         // a spin edit in [low, high]
  Bar,            // a track bar in [low, high]
  Text,           // an edit
  CharSet,        // an edit of a boundary set, in its escaped form
  Choice,         // a drop-down list: the row holds the item's index
  Radio,          // a radio button: on while the row holds `value`
  Hotkey,         // a program hotkey: set at once when the edit is left
  OneKey,         // the execute key: one key without modifiers
  SoundFile,      // the sound file's button: "beep" for the system beep
  PasteMethod,    // a control of the paste method (`TPasteMethod`)
};

struct TOptionControl {
  const char* name;
  TOptionsPage page;
  // The number of the control's caption, or of the label before it.
  int text;
  // The number the row shows under (`.Shown`); the caption's own for all
  // but the radio buttons and the paste method's controls.
  int setting;
  TOptionKind kind;
  int low = 0, high = 0;
  // Radio: the value it stands for; Number: shown for a stored value at or
  // below zero under a range that starts above it (the proxy port's -1).
  int value = 0;
  // "Defaults" leaves it (the mail method, the key-by-key mode, the sound
  // file).
  bool keepOnDefaults = false;
};

// Every control of the dialog that edits a setting.
std::span<const TOptionControl> OptionControls();
const TOptionControl* FindOptionControl(int text);

// The text numbers of the controls the rules speak of.
namespace opt {
inline constexpr int SimpleCheck = 371, DoStatsCheck = 372, DoCCCheck = 373, DoLUPCheck = 374;
inline constexpr int DoAutoLearnCheck = 375, BeepAutotextCheck = 376, BrowseSoundbtn = 377, PlayBtn = 378;
inline constexpr int NoCapsCheck = 379, StartupGroup = 367;
inline constexpr int ExecEdit = 428, NewPhraseHotkeyEdit = 395, LastUsedEdit = 390, OpenSetHKEdit = 396;
inline constexpr int EnDisAppHKEdit = 427;
inline constexpr int DoNetworkCheck = 386, UDPEdit = 387, sUDPEdit = 388, FindUDPBtn = 389, SamePortLbl = 890;
inline constexpr int UseProxyCheck = 480, ProxyServEdit = 481, ProxyPortEdit = 482, UsrEdit = 483, PassEdit = 484;
inline constexpr int UpdatesCombo = 401, CheckBtn = 402;
inline constexpr int NoWarnCheck = 411, InsertDlgCheck = 412, showDelDlgCheck = 413, ShowAllBtn = 414;
inline constexpr int LangCombo = 425, MinWndCheck = 415, ESCCancelRadio = 416, ESCOkRadio = 417;
inline constexpr int MaxCharsEdit = 471, MaxCharsEditAL = 472, MaxDescLenEdit = 473, MaxDescPopupChars = 474;
inline constexpr int MaxDescALEdit = 476, DoPopupHintsCheck = 477, ShowAutotextCheck = 478, ShowHotkeyCheck = 485;
inline constexpr int PosCombo = 486;
inline constexpr int PrecisionBar = 615, PrecisionLow = 621, PrecisionHigh = 622, AutoPrecCheck = 603;
inline constexpr int ResCountEdit = 605, SvSBar = 620, ContextCheck = 608, MvSBar = 624;
inline constexpr int MaxLifeEdit = 611, MinResLenEdit = 612, AllowAppEdit = 613, DeclineAppEdit = 614;
inline constexpr int LearnBtn = 629, LearnOLBtn = 762, LearnPhrasesBtn = 643, RemwordsBtn = 618;
inline constexpr int ClearBtn = 617, ShowAlMonBtn = 619;
inline constexpr int BeforeCharsEdit = 431, AfterCharsEdit = 432, PrefixEdit = 433, RefineEdit = 434;
inline constexpr int RefineUnit = 435, EnterCheck = 436, WatchCheck = 437;
inline constexpr int DelayBar = 441, RndDelayCheck = 442, pdEdit = 443, pdelBar = 444, clbDelayEdit = 445;
inline constexpr int RichClbDelayEdit = 446;
inline constexpr int PasteMethodGroup = 475, KbkRadio = 447, ClbRadio = 448, AutoCheck = 449, clbLenEdit = 451;
inline constexpr int ClbBackupCheck = 452, KeyByKeyGroup = 2350, Mode0Radio = 453, Mode1Radio = 454;
inline constexpr int Mode2Radio = 455;
inline constexpr int HKCheck = 456, MetaCheck = 457, AccCheck = 458, UTFCheck = 459, MailGroup = 491;
inline constexpr int MailToRadio = 460, MAPIRadio = 461, OLRadio = 462;
}  // namespace opt

// ---- the paste method

// "TakeClbFrom" as the dialog edits it: key by key or through the
// clipboard, and in key by key the automatic switch to the clipboard for
// texts longer than `length`. `threshold` is what OK stores: 0 always the
// clipboard, 99999 always key by key, n the clipboard beyond n characters.
struct TPasteMethod {
  bool keyByKey = true;
  bool automatic = true;
  int length = 300;
  int threshold = 300;

  static constexpr int kAlwaysKeys = 99999;
  // The clicked control is already in its new state (the radio button
  // chosen, the automatic box ticked or unticked).
  enum TClick { ClickKeyByKey, ClickClipboard, ClickAutomatic };
  void Click(TClick sender);
  // The length edit changed.
  void LengthChanged(int value);
  // What the dialog shows for a stored "TakeClbFrom".
  static TPasteMethod Shown(int takeClbFrom);
  // The automatic box (and with it the length) is enabled only in key by
  // key, and so is the key-by-key mode.
  bool AutomaticEnabled() const { return keyByKey; }
};

// ---- the model

class TOptionsModel {
 public:
  explicit TOptionsModel(TSettingTable table = SettingKeys());

  // `UniFormShow`: the controls take the program's current values;
  // the start page's node is chosen by the caller.
  void Show(const TProgramSettings& current, const TOptionsFacts& facts);
  const TOptionsFacts& Facts() const { return facts_; }
  void SetHasLearnedWords(bool value) { facts_.hasLearnedWords = value; }

  // The values of the controls by their text numbers.
  bool Checked(int text) const;
  // A check box or radio button as the user set it (a radio button only
  // ever goes on). The rules that hang on it follow.
  void SetChecked(int text, bool value);
  // Spin edits, bars and lists (a list's item index).
  int Number(int text) const;
  void SetNumber(int text, int value);
  std::u16string Text(int text) const;
  void SetText(int text, const std::u16string& value);
  // An edit's text as the dialog showed it.
  std::u16string ShownText(int text) const;
  TExShortcut Hotkey(int text) const;
  void SetHotkey(int text, TExShortcut value);

  // Which controls (and their labels) are enabled and shown.
  bool Enabled(int text) const;
  bool Visible(int text) const;
  // The two UDP ports are equal: the warning shows.
  bool SamePorts() const;
  // Expert mode is ticked: the expert pages are in the tree.
  bool ExpertPages() const { return Checked(opt::SimpleCheck); }

  const TPasteMethod& PasteMethod() const { return paste_; }
  void PasteClick(TPasteMethod::TClick sender);
  void PasteLengthChanged(int value);

  // `SoundFile`; "beep" is the system beep.
  const std::u16string& SoundFile() const { return soundFile_; }
  void SetSoundFile(const std::u16string& file);
  // `BeepAutotextCheck` ticked while the sound file does not exist.
  void NoSoundFile() { SetSoundFile(u"beep"); }

  // "Show all dialogs": optional dialogs 1 to 16 on, no "NoWarnings".
  void ShowAllDialogs();

  // "Defaults": the page's controls take their defaults (nothing is
  // applied before OK but the language, the update level and the program
  // hotkeys, which the dialog hands the program at once).
  void ResetPage(TOptionsPage page);
  // The default of a control: its row's, or the dialog's own where it has
  // one (the proxy port 80, popup hints off).
  std::u16string DefaultText(const TOptionControl& control) const;

  // OK: the dialog flags' rule (with "NoWarnings" and the delete
  // confirmation both ticked, dialogs 2 to 8 go off and "NoWarnings" is
  // unticked), then the rows that differ from what was shown, in the
  // order they are applied.
  std::vector<size_t> Ok();
  const TProgramSettings& Edited() const { return edited_; }
  const TProgramSettings& ShownSettings() const { return shown_; }
  // A value applied at once: it counts as shown (neither OK nor Cancel
  // applies it again).
  void Applied(int text);
  // `UpdateLevelAtShow`: Cancel gives it back.
  int UpdateLevelAtShow() const { return updateLevelAtShow_; }
  // "Check now" started a check that has not ended yet: the button waits
  // disabled (also across showings of the dialog).
  bool CheckingUpdates() const { return checkingUpdates_; }
  void SetCheckingUpdates(bool value) { checkingUpdates_ = value; }
  size_t Row(int setting) const;

 private:
  void SetRowText(size_t row, const std::u16string& value) { edited_.SetText(row, value); }
  // An edit's text (the escaped form of a boundary set) in `settings`.
  std::u16string EditText(const TProgramSettings& settings, int text) const;
  int64_t RowInt(int setting) const { return edited_.Int(Row(setting)); }
  void AfterNumber(int text);

  TSettingTable table_;
  TProgramSettings defaults_;
  TProgramSettings shown_;
  TProgramSettings edited_;
  TOptionsFacts facts_;
  TPasteMethod paste_;
  std::u16string soundFile_;
  int updateLevelAtShow_ = 1;
  bool checkingUpdates_ = false;
};

// The order in which OK applies the settings, as (section, key).
struct TOkStep {
  const char16_t* section;
  const char16_t* key;
};
std::span<const TOkStep> OkOrder();

// The dialog flags' keys of optional dialogs `first` to `last`.
std::vector<size_t> DialogFlagRows(const TProgramSettings& settings, int first, int last);

}  // namespace qym
