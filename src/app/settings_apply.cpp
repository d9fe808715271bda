#include "app/settings_apply.h"

#include "store/store_environment.h"

namespace qym {

// Each part takes the rows whose values live in its structure
// (setting_table.cpp); the lines beyond that are the values a part reads
// from a row that lives elsewhere.

void ApplyStoreValues(const TProgramSettings& settings) { ApplySettings(settings, StoreValues()); }

void CollectStoreValues(TProgramSettings& settings) { CollectSettings(StoreValues(), settings); }

void ApplyOutputSettings(const TProgramSettings& settings, TOutputSettings& output) {
  ApplySettings(settings, output);
  output.DoStats = settings.Bool(kSectionGeneral, u"DoStats");
}

void CollectOutputSettings(const TOutputSettings& output, TProgramSettings& settings) {
  CollectSettings(output, settings);
}

void ApplyEditorSettings(const TProgramSettings& settings, TEditorSettings& editor) {
  ApplySettings(settings, editor);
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
  learn.LearnCorrections = settings.Bool(kSectionGeneral, u"DoAutoCorrectFolder");
  learn.SentenceDelimiters = settings.Text(kSectionExpert, u"SentenceDelimiters");
  return learn;
}

void CollectAutoLearnSettings(const TAutoLearnSettings& learn, TDateTime now, TProgramSettings& settings) {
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

bool TDialogFlagSettings::ReadBool(std::u16string_view key, bool current) {
  return settings_.Has(kSectionDialogs, key) ? settings_.Bool(kSectionDialogs, key) : current;
}

void TDialogFlagSettings::WriteBool(std::u16string_view key, bool value) {
  settings_.SetBool(kSectionDialogs, key, value);
}

}  // namespace qym
