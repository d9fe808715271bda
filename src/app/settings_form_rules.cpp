/*
 * Turns the text number of a dialog control into a row of the settings table and applies the rules
 * between those rows. One table describes the controls, and the model looks up an entry there,
 * takes its setting number and reads or writes that row in an edited copy. Show must run first,
 * because it fills both the edited copy and the reference copy that OK compares against. The paste
 * method is held apart as a small state, and its threshold is written back to its row after each
 * change. OK settles the dialog flags, then returns the differing rows in a fixed order without
 * applying them.
 */
#include "app/settings_form_rules.h"

#include <algorithm>

#include "base/base_errors.h"
#include "base/text_convert.h"
#include "services/message_dialogs.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

using Kind = TOptionKind;

// The columns are name, page, text, setting, kind, low, high, value and keepOnDefaults. Text must
// be unique, since the lookup stops at the first match, while setting may repeat: the two Escape
// radios share one row and differ only by value, 1 for cancel and 0 for OK. For a Number the value
// column is a fallback, so the proxy port shows 80 when its row holds -1.
constexpr TOptionControl kControls[] = {
    // Features
    {"SimpleCheck", opFeatures, opt::SimpleCheck, opt::SimpleCheck, Kind::InvertedCheck},
    {"DoStatsCheck", opFeatures, opt::DoStatsCheck, opt::DoStatsCheck, Kind::Check},
    {"DoCCCheck", opFeatures, opt::DoCCCheck, opt::DoCCCheck, Kind::Check},
    {"DoLUPCheck", opFeatures, opt::DoLUPCheck, opt::DoLUPCheck, Kind::Check},
    {"DoAutoLearnCheck", opFeatures, opt::DoAutoLearnCheck, opt::DoAutoLearnCheck, Kind::Check},
    {"BeepAutotextCheck", opFeatures, opt::BeepAutotextCheck, opt::BeepAutotextCheck, Kind::Check},
    {"BrowseSoundbtn", opFeatures, opt::BrowseSoundbtn, opt::BrowseSoundbtn, Kind::SoundFile, 0, 0, 0, true},
    {"NoCapsCheck", opFeatures, opt::NoCapsCheck, opt::NoCapsCheck, Kind::Check},
    // Hotkeys
    {"ExecEdit", opHotkeys, opt::ExecEdit, opt::ExecEdit, Kind::OneKey},
    {"NewPhraseHotkeyEdit", opHotkeys, opt::NewPhraseHotkeyEdit, opt::NewPhraseHotkeyEdit, Kind::Hotkey},
    {"LastUsedEdit", opHotkeys, opt::LastUsedEdit, opt::LastUsedEdit, Kind::Hotkey},
    {"OpenSetHKEdit", opHotkeys, opt::OpenSetHKEdit, opt::OpenSetHKEdit, Kind::Hotkey},
    {"EnDisAppHKEdit", opHotkeys, opt::EnDisAppHKEdit, opt::EnDisAppHKEdit, Kind::Hotkey},
    // Network
    {"DoNetworkCheck", opNetwork, opt::DoNetworkCheck, opt::DoNetworkCheck, Kind::InvertedCheck},
    {"UDPEdit", opNetwork, opt::UDPEdit, opt::UDPEdit, Kind::Number, 1025, 65535, 1026},
    {"sUDPEdit", opNetwork, opt::sUDPEdit, opt::sUDPEdit, Kind::Number, 1025, 65535, 1025},
    // Proxy
    {"UseProxyCheck", opProxy, opt::UseProxyCheck, opt::UseProxyCheck, Kind::Check},
    {"ProxyServEdit", opProxy, opt::ProxyServEdit, opt::ProxyServEdit, Kind::Text},
    {"ProxyPortEdit", opProxy, opt::ProxyPortEdit, opt::ProxyPortEdit, Kind::Number, 1, 65535, 80},
    {"UsrEdit", opProxy, opt::UsrEdit, opt::UsrEdit, Kind::Text},
    {"PassEdit", opProxy, opt::PassEdit, opt::PassEdit, Kind::Text},
    // Online updates
    {"UpdatesCombo", opUpdates, opt::UpdatesCombo, opt::UpdatesCombo, Kind::Choice, 0, 3},
    // Visual
    {"NoWarnCheck", opVisual, opt::NoWarnCheck, opt::NoWarnCheck, Kind::Check},
    {"InsertDlgCheck", opVisual, opt::InsertDlgCheck, opt::InsertDlgCheck, Kind::Check},
    {"showDelDlgCheck", opVisual, opt::showDelDlgCheck, opt::showDelDlgCheck, Kind::Check},
    {"LangCombo", opVisual, opt::LangCombo, opt::LangCombo, Kind::Choice, 0, 0x7FFF},
    {"MinWndCheck", opVisual, opt::MinWndCheck, opt::MinWndCheck, Kind::Check},
    {"ESCCancelRadio", opVisual, opt::ESCCancelRadio, opt::ESCCancelRadio, Kind::Radio, 0, 0, 1},
    {"ESCOkRadio", opVisual, opt::ESCOkRadio, opt::ESCCancelRadio, Kind::Radio, 0, 0, 0},
    // Popups
    {"MaxCharsEdit", opPopups, opt::MaxCharsEdit, opt::MaxCharsEdit, Kind::Number, 0, 32},
    {"MaxCharsEditAL", opPopups, opt::MaxCharsEditAL, opt::MaxCharsEditAL, Kind::Number, 0, 32},
    {"MaxDescLenEdit", opPopups, opt::MaxDescLenEdit, opt::MaxDescLenEdit, Kind::Number, 16, 128},
    {"MaxDescPopupChars", opPopups, opt::MaxDescPopupChars, opt::MaxDescPopupChars, Kind::Number, 16, 128},
    {"MaxDescALEdit", opPopups, opt::MaxDescALEdit, opt::MaxDescALEdit, Kind::Number, 16, 128},
    {"DoPopupHintsCheck", opPopups, opt::DoPopupHintsCheck, opt::DoPopupHintsCheck, Kind::Check},
    {"ShowAutotextCheck", opPopups, opt::ShowAutotextCheck, opt::ShowAutotextCheck, Kind::Check},
    {"ShowHotkeyCheck", opPopups, opt::ShowHotkeyCheck, opt::ShowHotkeyCheck, Kind::Check},
    {"PosCombo", opPopups, opt::PosCombo, opt::PosCombo, Kind::Choice, 0, 3},
    // AutoLearn
    {"PrecisionBar", opAutoLearn, opt::PrecisionBar, opt::PrecisionBar, Kind::Bar, 1, 10},
    {"AutoPrecCheck", opAutoLearn, opt::AutoPrecCheck, opt::AutoPrecCheck, Kind::Check},
    {"ResCountEdit", opAutoLearn, opt::ResCountEdit, opt::ResCountEdit, Kind::Number, 1, 99},
    {"SvSBar", opAutoLearn, opt::SvSBar, opt::SvSBar, Kind::Bar, 1, 4},
    {"ContextCheck", opAutoLearn, opt::ContextCheck, opt::ContextCheck, Kind::Check},
    {"MvSBar", opAutoLearn, opt::MvSBar, opt::MvSBar, Kind::Bar, 1, 5},
    // Advanced
    {"MaxLifeEdit", opAdvanced, opt::MaxLifeEdit, opt::MaxLifeEdit, Kind::Number, 2, 365},
    {"MinResLenEdit", opAdvanced, opt::MinResLenEdit, opt::MinResLenEdit, Kind::Number, 2, 30},
    {"AllowAppEdit", opAdvanced, opt::AllowAppEdit, opt::AllowAppEdit, Kind::Text},
    {"DeclineAppEdit", opAdvanced, opt::DeclineAppEdit, opt::DeclineAppEdit, Kind::Text},
    // Text input
    {"BeforeCharsEdit", opTextInput, opt::BeforeCharsEdit, opt::BeforeCharsEdit, Kind::CharSet},
    {"AfterCharsEdit", opTextInput, opt::AfterCharsEdit, opt::AfterCharsEdit, Kind::CharSet},
    {"PrefixEdit", opTextInput, opt::PrefixEdit, opt::PrefixEdit, Kind::Text},
    {"RefineEdit", opTextInput, opt::RefineEdit, opt::RefineEdit, Kind::Number, 2, 64},
    {"EnterCheck", opTextInput, opt::EnterCheck, opt::EnterCheck, Kind::Check},
    {"WatchCheck", opTextInput, opt::WatchCheck, opt::WatchCheck, Kind::Check},
    // Text output
    {"DelayBar", opTextOutput, opt::DelayBar, opt::DelayBar, Kind::Bar, 0, 200},
    {"RndDelayCheck", opTextOutput, opt::RndDelayCheck, opt::RndDelayCheck, Kind::Check},
    {"pdEdit", opTextOutput, opt::pdEdit, opt::pdEdit, Kind::Bar, 80, 600},
    {"pdelBar", opTextOutput, opt::pdelBar, opt::pdelBar, Kind::Bar, 0, 300},
    {"clbDelayEdit", opTextOutput, opt::clbDelayEdit, opt::clbDelayEdit, Kind::Bar, 0, 500},
    {"RichClbDelayEdit", opTextOutput, opt::RichClbDelayEdit, opt::RichClbDelayEdit, Kind::Bar, 0, 500},
    // Paste method
    {"KbkRadio", opPasteMethod, opt::KbkRadio, opt::PasteMethodGroup, Kind::PasteMethod},
    {"ClbRadio", opPasteMethod, opt::ClbRadio, opt::PasteMethodGroup, Kind::PasteMethod},
    {"AutoCheck", opPasteMethod, opt::AutoCheck, opt::PasteMethodGroup, Kind::PasteMethod},
    {"clbLenEdit", opPasteMethod, opt::clbLenEdit, opt::PasteMethodGroup, Kind::PasteMethod, 0, TPasteMethod::kAlwaysKeys},
    {"ClbBackupCheck", opPasteMethod, opt::ClbBackupCheck, opt::ClbBackupCheck, Kind::Check},
    {"Mode0Radio", opPasteMethod, opt::Mode0Radio, opt::KeyByKeyGroup, Kind::Radio, 0, 0, 0, true},
    {"Mode1Radio", opPasteMethod, opt::Mode1Radio, opt::KeyByKeyGroup, Kind::Radio, 0, 0, 1, true},
    {"Mode2Radio", opPasteMethod, opt::Mode2Radio, opt::KeyByKeyGroup, Kind::Radio, 0, 0, 2, true},
    // Miscellaneous
    {"HKCheck", opMiscellaneous, opt::HKCheck, opt::HKCheck, Kind::Check},
    {"MetaCheck", opMiscellaneous, opt::MetaCheck, opt::MetaCheck, Kind::Check},
    {"AccCheck", opMiscellaneous, opt::AccCheck, opt::AccCheck, Kind::Check},
    {"UTFCheck", opMiscellaneous, opt::UTFCheck, opt::UTFCheck, Kind::Check},
    {"MailToRadio", opMiscellaneous, opt::MailToRadio, opt::MailGroup, Kind::Radio, 0, 0, 0, true},
    {"MAPIRadio", opMiscellaneous, opt::MAPIRadio, opt::MailGroup, Kind::Radio, 0, 0, 1, true},
    {"OLRadio", opMiscellaneous, opt::OLRadio, opt::MailGroup, Kind::Radio, 0, 0, 2, true},
};

// What OK applies, in its order. The optional dialogs' flags come twice:
// the first three with "NoWarnings" early, the others after the sound
// file, once the rule of "NoWarnings" and the delete confirmation ran.
constexpr TOkStep kOkOrder[] = {
    {kSectionGeneral, u"SimpleMode"},
    {kSectionGeneral, u"ListenUDPPort"},
    {kSectionGeneral, u"ServerUDPPort"},
    {kSectionGeneral, u"DoShowAutotext"},
    {kSectionGeneral, u"DoShowHotkeys"},
    {kSectionGeneral, u"DoStats"},
    {kSectionExpert, u"CharsBefore"},
    {kSectionExpert, u"CharsAfter"},
    {kSectionGeneral, u"BeepAutotext"},
    {kSectionGeneral, u"IgnoreCaps"},
    {kSectionGeneral, u"CheckUpdates"},
    {kSectionDialogs, u"ShowInsertDlg"},
    {kSectionDialogs, u"ShowDeleteDlg"},
    {kSectionDialogs, u"NoWarnings"},
    {kSectionExpert, u"KeyDelay"},
    {kSectionExpert, u"GlobalPrefix"},
    {kSectionExpert, u"BlockEnter"},
    {kSectionExpert, u"WatchClipboard"},
    {kSectionExpert, u"MaxCharsAfterPopup"},
    {kSectionExpert, u"MaxCharsAfterPopupAL"},
    {kSectionGeneral, u"LocalOnly"},
    {kSectionExpert, u"RndDelay"},
    {kSectionExpert, u"HotkeyCheck"},
    {kSectionExpert, u"MaxDescLength"},
    // The two lengths the dialog shows beside the description length.
    {kSectionPopup, u"MaxCaptionLength"},
    {kSectionAutoLearn, u"PopupDescLength"},
    {kSectionExpert, u"PopupPasteDelay"},
    {kSectionExpert, u"GenPasteDelay"},
    {kSectionExpert, u"ClbDelay"},
    {kSectionExpert, u"RichClbDelay"},
    {kSectionExpert, u"ClipboardBackup"},
    {kSectionExpert, u"SaveMeta"},
    {kSectionExpert, u"TakeClbFrom"},
    {kSectionDialogs, u"MinOnClose"},
    {kSectionDialogs, u"CancelOnEscape"},
    {kSectionExpert, u"MinRefineLength"},
    {kSectionExpert, u"DoACC"},
    {kSectionExpert, u"UTFMail"},
    {kSectionExpert, u"MailMode"},
    {kSectionGeneral, u"ExecKey"},
    {kSectionPopup, u"PopupHints"},
    {kSectionGeneral, u"BeepFile"},
    {kSectionDialogs, u"ShowDatalossDlg"},
    {kSectionDialogs, u"ShowMacroErrorDlg"},
    {kSectionDialogs, u"ShowExpertDlg"},
    {kSectionDialogs, u"ShowHotkeyCheckDlg"},
    {kSectionDialogs, u"ShowCharsNullDlg"},
    {kSectionDialogs, u"ShowExtendedConfirmation"},
    {kSectionDialogs, u"ShowFunDlg"},
    {kSectionDialogs, u"ShowAppPhrase"},
    {kSectionDialogs, u"ShowDetailsDlg"},
    {kSectionDialogs, u"ShowBadAutotextDlg"},
    {kSectionDialogs, u"ShowUpdateDialog"},
    {kSectionDialogs, u"ShowOptsChangeDlg"},
    {kSectionDialogs, u"ShowUSBDlg"},
    {kSectionDialogs, u"ShowNoneDelimDlg"},
    {kSectionDialogs, u"ShowSearchInserts"},
    {kSectionDialogs, u"CaretPositionMode"},
    {kSectionGeneral, u"DoProxy"},
    {kSectionGeneral, u"ProxyServer"},
    {kSectionGeneral, u"ProxyPort"},
    {kSectionGeneral, u"ProxyUsername"},
    {kSectionGeneral, u"ProxyPassword"},
    {kSectionGeneral, u"DoClipCache"},
    {kSectionGeneral, u"DoLastUsed"},
    {kSectionAutoLearn, u"AutoPrecision"},
    {kSectionAutoLearn, u"MaxSuggestCount"},
    {kSectionAutoLearn, u"Active"},
    {kSectionAutoLearn, u"MaxLife"},
    {kSectionAutoLearn, u"SuggestionLength"},
    {kSectionAutoLearn, u"SingleContext"},
    {kSectionAutoLearn, u"WordsVsSentences"},
    {kSectionAutoLearn, u"UsageVsLength"},
    {kSectionAutoLearn, u"AllowedApps"},
    {kSectionAutoLearn, u"DeclinedApps"},
    {kSectionAutoLearn, u"Precision"},
    {kSectionExpert, u"KeyByKeyPasteMethod"},
};

// The comparison is done in 64 bits before narrowing, so a huge stored value ends at the limit
// instead of wrapping: 70000 in 1 to 65535 gives 65535. Low must not exceed high, as std::clamp
// requires.
int Clamp(int64_t value, int low, int high) { return int(std::clamp<int64_t>(value, low, high)); }

}  // namespace

// ---------------------------------------------------------------- the tree

std::vector<TOptionsNode> OptionsTreeNodes(bool expert) {
  // The root has no page of its own and shows the Features page, the same one as node 1.
  std::vector<TOptionsNode> nodes{{0, -1, opFeatures}};
  // The root takes index 0, so a page number is one less than its node: node 6 shows page 5,
  // opVisual.
  for (int i = 1; i <= 8; ++i) nodes.push_back({i, 0, i - 1});
  // Advanced is the one child of the auto-learn node, and being added right after node 8 it stays
  // in tree order.
  nodes.push_back({9, kAutoLearnNode, opAdvanced});
  if (!expert) return nodes;
  nodes.push_back({kExpertNode, 0, opTextInput});
  // The same offset of one holds below the expert node: node 12 shows page 11, opPasteMethod.
  for (int i = 11; i <= 13; ++i) nodes.push_back({i, kExpertNode, i - 1});
  return nodes;
}

// A requested page wins over the remembered node. A request for the expert page outside expert
// mode falls through to the remembered node: with start page 10, expert off and node 11 selected
// before, the result is Features.
int StartNode(int startPage, bool expert, int selectedNode) {
  if (startPage == kStartAutoLearn) return kAutoLearnNode;
  if (startPage == kStartOutput && expert) return kExpertNode;
  // A node of the expert pages is gone with them.
  if (selectedNode >= 0 && (expert || selectedNode < kExpertNode)) return selectedNode;
  // Reached when nothing was selected (-1) or when the selected node was an expert one and expert
  // mode is now off.
  return kFeaturesNode;
}

// ------------------------------------------------------------ the controls

std::span<const TOptionControl> OptionControls() { return kControls; }

// The pointer leads into the constant table, so it stays valid for the whole run. Numbers that
// edit no setting, such as PlayBtn or CheckBtn, are not in the table and give null, which callers
// must test.
const TOptionControl* FindOptionControl(int text) {
  for (const TOptionControl& control : kControls)
    if (control.text == text) return &control;
  return nullptr;
}

std::span<const TOkStep> OkOrder() { return kOkOrder; }

// Both ends are included, so 2 to 8 gives seven rows, and first above last gives none. The numbers
// index DialogFlagKeys directly without a range check, so callers must stay within that list.
std::vector<size_t> DialogFlagRows(const TProgramSettings& settings, int first, int last) {
  std::vector<size_t> rows;
  for (int i = first; i <= last; ++i) rows.push_back(settings.IndexOf(kSectionDialogs, DialogFlagKeys()[size_t(i)]));
  return rows;
}

// -------------------------------------------------------- the paste method

void TPasteMethod::Click(TClick sender) {
  // Brings the mode and the threshold in line with the control just clicked. The length is left
  // alone in every case, so a length typed earlier comes back when the user returns to key by key.
  switch (sender) {
    // Only the mode and threshold change. The automatic flag is kept, so choosing key by key again
    // restores the former switch length.
    case ClickClipboard:
      keyByKey = false;
      threshold = 0;
      return;
    case ClickAutomatic:
      // Reads the flag as already toggled by the caller. Unticking in key-by-key mode means no
      // switch at all, hence 99999; in clipboard mode the threshold stays as it is.
      if (!automatic) {
        if (keyByKey) threshold = kAlwaysKeys;
        return;
      }
      // Ticking the box implies key by key, because the automatic switch has a meaning only there.
      keyByKey = true;
      threshold = length;
      return;
    case ClickKeyByKey:
      keyByKey = true;
      // With length 300 the threshold becomes 300 when the box is ticked and 99999 when it is not.
      threshold = automatic ? length : kAlwaysKeys;
      return;
  }
}

// Derives the whole state from one number: 0 means clipboard, 1 to 99998 key by key with the
// automatic switch, 99999 or more key by key without it.
void TPasteMethod::LengthChanged(int value) {
  length = value;
  threshold = value;
  keyByKey = value > 0;
  automatic = value > 0 && value < kAlwaysKeys;
}

// Negative stored values count as 0, the clipboard.
TPasteMethod TPasteMethod::Shown(int takeClbFrom) {
  TPasteMethod method;
  method.LengthChanged(std::max(takeClbFrom, 0));
  // The click settles the threshold after the length has set the flags. A stored 500 stays 500
  // with the box ticked, while 150000 leaves the box unticked and the threshold drops to 99999.
  method.Click(method.threshold != 0 ? ClickKeyByKey : ClickClipboard);
  return method;
}

// ---------------------------------------------------------------- the model

TOptionsModel::TOptionsModel(TSettingTable table)
    : table_(table), defaults_(table), shown_(table), edited_(table) {}

// Nearly every access to a setting passes through here. A control whose setting number has no row
// in the table throws at its first use, so a new entry in the control table needs a matching row.
size_t TOptionsModel::Row(int setting) const {
  if (std::optional<size_t> row = FindShownSetting(table_, setting)) return *row;
  throw EUniInternalError("No setting is shown by text " + std::to_string(setting));
}

// Both copies are filled before anything else, because the reads below go to the edited one. The
// corrections touch only the edited copy, so the reference copy keeps the values as they came in
// and OK sees each correction as a change.
void TOptionsModel::Show(const TProgramSettings& current, const TOptionsFacts& facts) {
  shown_ = current;
  edited_ = current;
  facts_ = facts;
  updateLevelAtShow_ = int(RowInt(opt::UpdatesCombo));
  soundFile_ = edited_.Text(Row(opt::BrowseSoundbtn));
  paste_ = TPasteMethod::Shown(int(RowInt(opt::PasteMethodGroup)));
  // A stored -1 is written back as 0 here and therefore counts as changed at OK.
  SetRowText(Row(opt::PasteMethodGroup), SettingIntText(paste_.threshold));
  // What the controls cannot show becomes what they show, and OK applies
  // it: a random delay needs a delay of ten or more, the mail client's
  // method needs the mail client, a key-by-key mode is one of three.
  if (RowInt(opt::DelayBar) <= 9) SetRowText(Row(opt::RndDelayCheck), u"0");
  // Method 2 has its radio button disabled without the mail client, so the selection moves to
  // method 1, which stays selectable.
  if (RowInt(opt::MailGroup) == 2 && !facts_.mailClientInstalled) SetRowText(Row(opt::MailGroup), u"1");
  const int64_t mode = RowInt(opt::KeyByKeyGroup);
  // Without this a value such as 5 would match none of the three radio buttons and the group would
  // show no choice.
  if (mode < 0 || mode > 2) SetRowText(Row(opt::KeyByKeyGroup), u"0");
}

// Numbers unknown to the table and kinds without an on state read as off. The paste controls are
// answered from the paste state, since their shared row holds only the threshold.
bool TOptionsModel::Checked(int text) const {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return false;
  switch (control->kind) {
    case Kind::Check:
      return edited_.Bool(Row(control->setting));
    // The box shows the opposite of its row: SimpleCheck is ticked, and the expert pages are
    // there, while its row is false.
    case Kind::InvertedCheck:
      return !edited_.Bool(Row(control->setting));
    case Kind::Radio:
      return RowInt(control->setting) == control->value;
    case Kind::PasteMethod:
      if (text == opt::KbkRadio) return paste_.keyByKey;
      if (text == opt::ClbRadio) return !paste_.keyByKey;
      // The length edit shares this kind but has no on state, so the test on AutoCheck makes it
      // read as off.
      return text == opt::AutoCheck && paste_.automatic;
    default:
      return false;
  }
}

// The counterpart of Checked: it writes the row in the form Checked reads back, then applies what
// depends on it.
void TOptionsModel::SetChecked(int text, bool value) {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return;
  switch (control->kind) {
    case Kind::Check:
      SetRowText(Row(control->setting), value ? u"1" : u"0");
      // "No warnings" takes the delete confirmation off.
      if (text == opt::NoWarnCheck && value) SetRowText(Row(opt::showDelDlgCheck), u"0");
      return;
    case Kind::InvertedCheck:
      SetRowText(Row(control->setting), value ? u"0" : u"1");
      return;
    case Kind::Radio:
      // Switching a radio button off is ignored. The button chosen instead writes its own value
      // into the shared row, and that alone turns this one off.
      if (value) SetRowText(Row(control->setting), SettingIntText(control->value));
      return;
    case Kind::PasteMethod:
      if (text == opt::AutoCheck) {
        // The flag must be set before the click is handled, because Click decides by its new
        // state.
        paste_.automatic = value;
        paste_.Click(TPasteMethod::ClickAutomatic);
      } else if (value) {
        paste_.Click(text == opt::KbkRadio ? TPasteMethod::ClickKeyByKey : TPasteMethod::ClickClipboard);
      }
      // OK compares rows and knows nothing of the paste state, so the threshold has to reach the
      // row after each change.
      SetRowText(Row(opt::PasteMethodGroup), SettingIntText(paste_.threshold));
      return;
    default:
      return;
  }
}

int TOptionsModel::Number(int text) const {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return 0;
  // The length cannot be read from the row, which holds 0 or 99999 when the clipboard or plain key
  // by key is chosen while the edit still shows its length.
  if (control->kind == Kind::PasteMethod) return paste_.length;
  const int64_t value = RowInt(control->setting);
  switch (control->kind) {
    case Kind::Number:
      // A value at or below zero under a range above it means "none": the
      // control's own default shows.
      if (value < control->low && value <= 0 && control->value) return control->value;
      return Clamp(value, control->low, control->high);
    case Kind::Bar:
      return Clamp(value, control->low, control->high);
    // A stored list index is returned without limits, unlike one set through SetNumber, so the
    // caller may get an index outside the list.
    case Kind::Choice:
      return int(value);
    default:
      return 0;
  }
}

void TOptionsModel::SetNumber(int text, int value) {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return;
  if (control->kind == Kind::PasteMethod) {
    // Goes through the paste state rather than the row, because a new length also changes the mode
    // and the automatic flag.
    PasteLengthChanged(Clamp(value, control->low, control->high));
    return;
  }
  if (control->kind != Kind::Number && control->kind != Kind::Bar && control->kind != Kind::Choice) return;
  // The value is limited before it is stored, so the follow-up rules compare numbers already in
  // range.
  SetRowText(Row(control->setting), SettingIntText(Clamp(value, control->low, control->high)));
  AfterNumber(text);
}

// The rules between numbers: a random delay needs ten milliseconds or
// more; the formatted clipboard's delay is never below the plain one; the
// menu entry is never longer than the description.
void TOptionsModel::AfterNumber(int text) {
  // The control just changed wins and its partner follows. Partners are written straight to their
  // rows, so no rule triggers another.
  switch (text) {
    case opt::DelayBar:
      // The bound matches the one in Enabled. A delay of 9 clears the random delay, and raising it
      // to 10 enables the box again but does not tick it.
      if (RowInt(opt::DelayBar) <= 9) SetRowText(Row(opt::RndDelayCheck), u"0");
      break;
    case opt::clbDelayEdit:
      // With a plain delay of 200 and a formatted one of 100, the formatted one rises to 200.
      if (RowInt(opt::clbDelayEdit) > RowInt(opt::RichClbDelayEdit))
        SetRowText(Row(opt::RichClbDelayEdit), edited_.Text(Row(opt::clbDelayEdit)));
      break;
    case opt::RichClbDelayEdit:
      // The reverse direction: lowering the formatted delay to 50 pulls a plain delay of 200 down
      // to 50.
      if (RowInt(opt::RichClbDelayEdit) < RowInt(opt::clbDelayEdit))
        SetRowText(Row(opt::clbDelayEdit), edited_.Text(Row(opt::RichClbDelayEdit)));
      break;
    case opt::MaxDescLenEdit:
      // Shortening the description to 40 cuts a menu entry length of 60 to 40 as well.
      if (RowInt(opt::MaxDescPopupChars) > RowInt(opt::MaxDescLenEdit))
        SetRowText(Row(opt::MaxDescPopupChars), edited_.Text(Row(opt::MaxDescLenEdit)));
      break;
    default:
      break;
  }
}

// The settings are a parameter so that the edited and the originally shown text are formed the
// same way and can be compared. Kinds that are not text edits give an empty string.
std::u16string TOptionsModel::EditText(const TProgramSettings& settings, int text) const {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return {};
  const std::u16string value = settings.Text(Row(control->setting));
  if (control->kind == Kind::CharSet) return EscapeCharSet(value);
  return control->kind == Kind::Text ? value : std::u16string();
}

std::u16string TOptionsModel::Text(int text) const { return EditText(edited_, text); }

std::u16string TOptionsModel::ShownText(int text) const { return EditText(shown_, text); }

void TOptionsModel::SetText(int text, const std::u16string& value) {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return;
  // Undoes the escaping done by EditText, so the row holds the characters themselves and not their
  // escaped form.
  if (control->kind == Kind::CharSet) {
    SetRowText(Row(control->setting), UnescapeCharSet(value));
  } else if (control->kind == Kind::Text) {
    // Only one character can stand before an autotext.
    SetRowText(Row(control->setting), text == opt::PrefixEdit ? value.substr(0, 1) : value);
  }
}

// Limits the stored number to 16 bits, so a negative one reads as 0, the same result as for a
// number that is no hotkey control.
TExShortcut TOptionsModel::Hotkey(int text) const {
  const TOptionControl* control = FindOptionControl(text);
  if (!control || (control->kind != Kind::Hotkey && control->kind != Kind::OneKey)) return 0;
  return TExShortcut(Clamp(RowInt(control->setting), 0, 0xFFFF));
}

// For the execute key only the low byte is kept: 0x4070 is stored as 0x70. Other hotkeys keep all
// their bits.
void TOptionsModel::SetHotkey(int text, TExShortcut value) {
  const TOptionControl* control = FindOptionControl(text);
  if (!control || (control->kind != Kind::Hotkey && control->kind != Kind::OneKey)) return;
  // The execute key is a key alone.
  if (control->kind == Kind::OneKey) value &= 0xFF;
  SetRowText(Row(control->setting), SettingIntText(value));
}

// The member and the row differ on purpose for the beep: the member keeps the word "beep", the row
// gets an empty text. The comparison is exact, so "Beep" would be taken as a file name.
void TOptionsModel::SetSoundFile(const std::u16string& file) {
  soundFile_ = file;
  // The system beep is what an empty name gives.
  SetRowText(Row(opt::BrowseSoundbtn), file == u"beep" ? std::u16string() : file);
}

bool TOptionsModel::SamePorts() const { return RowInt(opt::UDPEdit) == RowInt(opt::sUDPEdit); }

bool TOptionsModel::Enabled(int text) const {
  switch (text) {
    case opt::RndDelayCheck:
      return RowInt(opt::DelayBar) > 9;
    case opt::BrowseSoundbtn:
    case opt::PlayBtn:
      return Checked(opt::BeepAutotextCheck);
    case opt::ShowAlMonBtn:
      return Checked(opt::DoAutoLearnCheck);
    case opt::ClearBtn:
      return facts_.hasLearnedWords;
    case opt::CheckBtn:
      return !checkingUpdates_;
    case opt::LearnOLBtn:
      return facts_.mailClientVersion > 0;
    case opt::PrecisionBar:
    case opt::PrecisionLow:
    case opt::PrecisionHigh:
      return !Checked(opt::AutoPrecCheck);
    case opt::ContextCheck:
      // The bar runs from 1 to 4, and at its top position the single-context box is disabled.
      // Number is used so that a stored value above 4 counts as 4.
      return Number(opt::SvSBar) < 4;
    case opt::UDPEdit:
    case opt::sUDPEdit:
    case opt::FindUDPBtn:
    case opt::UseProxyCheck:
      return Checked(opt::DoNetworkCheck);
    case opt::ProxyServEdit:
    case opt::ProxyPortEdit:
    case opt::UsrEdit:
    case opt::PassEdit:
      return Checked(opt::UseProxyCheck);
    case opt::UTFCheck:
      return Checked(opt::MailToRadio);
    case opt::OLRadio:
      return facts_.mailClientInstalled;
    case opt::AutoCheck:
    case opt::clbLenEdit:
      // The box and the length are disabled in clipboard mode but keep their values for the way
      // back.
      return paste_.AutomaticEnabled();
    case opt::KeyByKeyGroup:
    case opt::Mode0Radio:
    case opt::Mode1Radio:
    case opt::Mode2Radio:
      return paste_.keyByKey;
    default:
      // Controls without a rule are enabled, so a new dependent control needs its own case here.
      return true;
  }
}

// Visibility depends on the facts handed to Show and on equal ports, not on whether a control is
// enabled. Numbers without a case are visible.
bool TOptionsModel::Visible(int text) const {
  switch (text) {
    case opt::RefineEdit:
    case opt::RefineUnit:
      return facts_.expert;
    case opt::RemwordsBtn:
    case opt::LearnPhrasesBtn:
      return facts_.editDictionary && facts_.learnDialogs;
    case opt::LearnBtn:
      return facts_.learnDialogs;
    case opt::LearnOLBtn:
      return facts_.mailLearning;
    case opt::ShowAlMonBtn:
      return facts_.monitorWindow;
    case opt::CheckBtn:
      return facts_.updateCheck;
    case opt::SamePortLbl:
      return SamePorts();
    case opt::StartupGroup:
      return false;
    default:
      return true;
  }
}

// Does not toggle the automatic flag: a ClickAutomatic sent here applies the flag as it stands,
// whereas SetChecked sets it first.
void TOptionsModel::PasteClick(TPasteMethod::TClick sender) {
  paste_.Click(sender);
  SetRowText(Row(opt::PasteMethodGroup), SettingIntText(paste_.threshold));
}

// Takes the value without limiting it; SetNumber has already done so for user input.
void TOptionsModel::PasteLengthChanged(int value) {
  paste_.LengthChanged(value);
  SetRowText(Row(opt::PasteMethodGroup), SettingIntText(paste_.threshold));
}

void TOptionsModel::ShowAllDialogs() {
  // Flag 0 is left out and stays as the user had it.
  for (size_t row : DialogFlagRows(edited_, 1, kOptionalDialogCount - 1)) SetRowText(row, u"1");
  SetRowText(Row(opt::NoWarnCheck), u"0");
}

// Uses the same fallback test as Number, so that Defaults stores what the control would show: a
// proxy port default of -1 becomes 80. The test on the kind matters because radio entries use the
// value field for something else.
std::u16string TOptionsModel::DefaultText(const TOptionControl& control) const {
  const std::u16string value = defaults_.Text(Row(control.setting));
  if (control.kind == Kind::Number && control.value) {
    // A default that is not a number counts as 0 and so also leads to the fallback.
    const int64_t number = ParseSettingInt(value).value_or(0);
    if (number < control.low && number <= 0) return SettingIntText(control.value);
  }
  return value;
}

// Writes the defaults straight into the rows, without the rules that SetChecked and SetNumber
// apply, so the defaults of a page must agree with each other. Skipping keepOnDefaults entries
// also keeps the sound file member in step with its row.
void TOptionsModel::ResetPage(TOptionsPage page) {
  bool pasteDone = false;
  for (const TOptionControl& control : kControls) {
    if (control.page != page || control.keepOnDefaults) continue;
    if (control.kind == Kind::PasteMethod) {
      // The four paste controls share one threshold, so the first one met resets them all. A
      // default of 300 gives key by key, the box ticked and length 300.
      if (!pasteDone) PasteLengthChanged(int(ParseSettingInt(DefaultText(control)).value_or(0)));
      pasteDone = true;
      continue;
    }
    SetRowText(Row(control.setting), DefaultText(control));
  }
  // Runs after the loop so that its cleared "NoWarnings" wins over the default just written for
  // that row.
  if (page == opVisual) ShowAllDialogs();
}

// Copies the edited row into the reference copy, so the two no longer differ and OK leaves the row
// out until it is changed again.
void TOptionsModel::Applied(int text) {
  const TOptionControl* control = FindOptionControl(text);
  if (!control) return;
  const size_t row = Row(control->setting);
  shown_.SetText(row, edited_.Text(row));
}

// Changes the edited copy but not the reference copy, so calling it again without further edits
// gives the same rows.
std::vector<size_t> TOptionsModel::Ok() {
  // Warnings off while deleting still asks: the deleting question stays,
  // the confirmations of dialogs 2 to 8 go off, and so does the master
  // switch.
  if (Checked(opt::NoWarnCheck) && Checked(opt::showDelDlgCheck)) {
    // Both boxes can be ticked when the delete confirmation was ticked after "NoWarnings", since
    // ticking "NoWarnings" clears it. These writes come before the comparison, so the flags they
    // change are returned too.
    for (size_t row : DialogFlagRows(edited_, 2, 8)) SetRowText(row, u"0");
    SetRowText(Row(opt::NoWarnCheck), u"0");
  }
  std::vector<size_t> changed;
  // Only rows listed in kOkOrder are compared. An edited setting without a step there is not
  // reported, so a new one needs a step unless it is applied at once.
  for (const TOkStep& step : kOkOrder) {
    const size_t row = edited_.IndexOf(step.section, step.key);
    // Presence counts as well as text: a row that exists in only one of the copies is a change
    // even if both give the same text.
    if (edited_.Has(row) != shown_.Has(row) || edited_.Text(row) != shown_.Text(row)) changed.push_back(row);
  }
  return changed;
}

}  // namespace qym
