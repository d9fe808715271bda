/*
 * Copies values between a TProgramSettings and the structures and objects the parts of the program
 * run with. The Apply and Of routines carry them from the settings to a part; the Collect routines
 * carry them back, so that the settings hold the current state before they are written.
 * ApplySettings and CollectSettings move the rows that belong to a structure, and a value borrowed
 * from another part's row is set by hand afterwards.
 */
#include "app/settings_apply.h"

#include "store/main_file.h"
#include "store/store_environment.h"

namespace qym {

// Each part takes the rows whose values live in its structure
// (setting_table.cpp); the lines beyond that are the values a part reads
// from a row that lives elsewhere.

void ApplyStoreValues(const TProgramSettings& settings) {
  ApplySettings(settings, StoreValues());
  // CollectStoreValues has no line for the password: CollectMainFileSettings takes it back, so it
  // is stored only while there is a main file.
  ServerPassword() = settings.Text(kSectionPhraseFile, u"NP");
}

void CollectStoreValues(TProgramSettings& settings) { CollectSettings(StoreValues(), settings); }

TMainFileLocation MainFileLocationOf(const TProgramSettings& s, const std::u16string& fileName, bool openGiven) {
  TMainFileLocation l;
  l.fileName = fileName;
  // Both addresses are filled in whatever the kind, because CollectMainFileSettings later writes
  // back what the main file holds.
  l.server = s.Text(kSectionPhraseFile, u"ServerLocation");
  l.url = s.Text(kSectionPhraseFile, u"URLLocation");
  // A file named on the command line is opened as it is.
  l.kind = openGiven ? lkLocal : TQymLocationKind(s.Int(kSectionPhraseFile, u"PhraseFileType"));
  l.locationChanged = openGiven || s.Bool(kSectionPhraseFile, u"LocationChanged");
  return l;
}

void ApplyMainFileNetwork(const TProgramSettings& s, TQymMainFile& main) {
  main.SetUDPPorts(int(s.Int(kSectionGeneral, u"ListenUDPPort")), int(s.Int(kSectionGeneral, u"ServerUDPPort")));
  // The row has the opposite sense: "LocalOnly" set means network off.
  main.SetNetworkEnabled(!s.Bool(kSectionGeneral, u"LocalOnly"));
  main.SetLastConnected(s.Text(kSectionPhraseFile, u"LastConnectedServer"));
  main.SetCanConfig(s.Bool(kSectionPhraseFile, u"CanConfig"));
  main.SetAutoFind(s.Bool(kSectionPhraseFile, u"DoUDPPoll"));
}

void CollectMainFileSettings(const TQymMainFile& main, TProgramSettings& s) {
  // With the network off the type is stored as 0 whatever LocationKind says, so a kind of 2
  // becomes 0. The server and web address are still written below and outlast a run without
  // network.
  s.SetInt(kSectionPhraseFile, u"PhraseFileType", main.NetworkEnabled() ? int(main.LocationKind()) : 0);
  s.SetText(kSectionPhraseFile, u"PhrasesLocation", main.FileName());
  s.SetText(kSectionPhraseFile, u"ServerLocation", main.Server());
  s.SetText(kSectionPhraseFile, u"URLLocation", main.Url());
  s.SetBool(kSectionPhraseFile, u"DoUDPPoll", main.AutoFind());
  s.SetText(kSectionPhraseFile, u"LastConnectedServer", main.LastConnected());
  s.SetBool(kSectionPhraseFile, u"CanConfig", main.CanConfig());
  s.SetBool(kSectionPhraseFile, u"LocationChanged", main.LocationChanged());
  s.SetText(kSectionPhraseFile, u"NP", ServerPassword());
  s.SetInt(kSectionGeneral, u"ListenUDPPort", main.ListenUDPPort());
  s.SetInt(kSectionGeneral, u"ServerUDPPort", main.ServerUDPPort());
}

void ApplyOutputSettings(const TProgramSettings& settings, TOutputSettings& output) {
  ApplySettings(settings, output);
  // Borrowed from a row of the item model, so it is read here but has no line of its own in
  // CollectOutputSettings.
  output.DoStats = settings.Bool(kSectionGeneral, u"DoStats");
}

void CollectOutputSettings(const TOutputSettings& output, TProgramSettings& settings) {
  CollectSettings(output, settings);
}

void ApplyEditorSettings(const TProgramSettings& settings, TEditorSettings& editor) {
  // Has to come first: the last line tests and clears fields that this call fills.
  ApplySettings(settings, editor);
  // The typing monitor's limit, which the bulk edits keep to as well.
  editor.MaxAutotextLength = int(settings.Int(kSectionHidden, u"MaxAutotextLength"));
  // A maximized window keeps the bounds it had.
  if (editor.Maximized) editor.Left = editor.Top = editor.Width = editor.Height = std::nullopt;
}

void CollectEditorSettings(const TEditorSettings& editor, TProgramSettings& settings) {
  CollectSettings(editor, settings);
}

void ApplyTypingSettings(const TProgramSettings& settings, TTypingSettings& typing, TMatcherSettings& matcher) {
  ApplySettings(settings, typing);
  ApplySettings(settings, matcher);
}

void CollectTypingSettings(const TTypingSettings& typing, const TMatcherSettings& matcher,
                           TProgramSettings& settings) {
  CollectSettings(typing, settings);
  CollectSettings(matcher, settings);
}

void ApplySoundSettings(const TProgramSettings& settings, TSoundSettings& sounds) { ApplySettings(settings, sounds); }

void CollectSoundSettings(const TSoundSettings& sounds, TProgramSettings& settings) {
  CollectSettings(sounds, settings);
}

TAutoLearnSettings AutoLearnSettingsOf(const TProgramSettings& settings) {
  TAutoLearnSettings learn;
  ApplySettings(settings, learn);
  // These two rows belong to other parts, so CollectAutoLearnSettings sets neither by hand.
  learn.LearnCorrections = settings.Bool(kSectionGeneral, u"DoAutoCorrectFolder");
  learn.SentenceDelimiters = settings.Text(kSectionExpert, u"SentenceDelimiters");
  return learn;
}

void CollectAutoLearnSettings(const TAutoLearnSettings& learn, TDateTime now, TProgramSettings& settings) {
  // Only the copy gets the new date; the engine's own structure keeps the date it is working with.
  TAutoLearnSettings held = learn;
  held.CompareDate = now;
  CollectSettings(held, settings);
}

TListSettings ListSettingsOf(const TProgramSettings& settings) {
  TListSettings lists;
  ApplySettings(settings, lists);
  return lists;
}

void SetListSetting(TProgramSettings& settings, int kind, bool on) {
  TListSettings lists = ListSettingsOf(settings);
  // The order is the meaning of `kind`: 0 clipboard, 1 autoLearn, 2 lastUsed, 3 autocorrect. The
  // pointers lead into `lists`, so the assignment changes one flag and the collect below writes
  // all of them, the others with the values just read. A kind of 4 or -1 returns before anything
  // is written.
  bool* const kinds[] = {&lists.clipboard, &lists.autoLearn, &lists.lastUsed, &lists.autocorrect};
  if (kind < 0 || kind >= int(std::size(kinds))) return;
  *kinds[kind] = on;
  CollectSettings(lists, settings);
}

TProgramHotkeyValues ProgramHotkeysOf(const TProgramSettings& settings) {
  TProgramHotkeyValues hotkeys;
  ApplySettings(settings, hotkeys);
  return hotkeys;
}

// A flag the settings do not hold yet answers with the caller's `current`, and nothing is stored
// by asking.
bool TDialogFlagSettings::ReadBool(std::u16string_view key, bool current) {
  return settings_.Has(kSectionDialogs, key) ? settings_.Bool(kSectionDialogs, key) : current;
}

// Changes only the settings in memory; the file gets the flag at the next save.
void TDialogFlagSettings::WriteBool(std::u16string_view key, bool value) {
  settings_.SetBool(kSectionDialogs, key, value);
}

}  // namespace qym
