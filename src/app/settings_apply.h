// The settings file's values handed to the parts of the program that use
// them, and taken back from them before the file is written. Each part
// keeps its own settings structure; the settings table (setting_table.cpp)
// names the field each key lives in, and these routines hand a part its
// rows, and the few values it reads from rows that live in another part.
#pragma once

#include "app/autotext_matcher.h"
#include "app/feedback_sounds.h"
#include "app/learn_controller.h"
#include "app/main_file_start.h"
#include "app/output_settings.h"
#include "app/phrase_hotkeys.h"
#include "app/settings_file.h"
#include "app/typing_monitor.h"
#include "editor/editor_settings.h"
#include "services/message_dialogs.h"

namespace qym {

// The item model's values ("CharsBefore", "CharsAfter", "TakeClbFrom",
// "DoStats", the "Network" values, the automatic lists' hotkeys, the
// phrase-server password "NP").
void ApplyStoreValues(const TProgramSettings& settings);
void CollectStoreValues(TProgramSettings& settings);

// Where the main phrase file comes from ("Phrase File"): the file
// `fileName`, or the server or web address of "PhraseFileType"; a file
// named on the command line (`openGiven`) is opened as a local file and
// counts as chosen by the user.
TMainFileLocation MainFileLocationOf(const TProgramSettings& settings, const std::u16string& fileName, bool openGiven);
// The main file's network as the settings have it, before its location is
// given: the discovery's ports, network mode unless "LocalOnly", the server
// last connected, the configuration right and automatic server search.
void ApplyMainFileNetwork(const TProgramSettings& settings, TQymMainFile& main);
// Back from the main file: its location, search, rights and ports, and the
// remembered server password (written only while a main file exists).
void CollectMainFileSettings(const TQymMainFile& main, TProgramSettings& settings);

void ApplyOutputSettings(const TProgramSettings& settings, TOutputSettings& output);
void CollectOutputSettings(const TOutputSettings& output, TProgramSettings& settings);

void ApplyTypingSettings(const TProgramSettings& settings, TTypingSettings& typing, TMatcherSettings& matcher);
void CollectTypingSettings(const TTypingSettings& typing, const TMatcherSettings& matcher,
                           TProgramSettings& settings);

void ApplySoundSettings(const TProgramSettings& settings, TSoundSettings& sounds);
void CollectSoundSettings(const TSoundSettings& sounds, TProgramSettings& settings);

// "AutoLearn" and the sentence delimiters and corrections flag it shares.
TAutoLearnSettings AutoLearnSettingsOf(const TProgramSettings& settings);
// Back from the engine; "CompareDate" becomes `now`: the words were aged
// up to this run.
void CollectAutoLearnSettings(const TAutoLearnSettings& learn, TDateTime now, TProgramSettings& settings);

// The automatic lists of "General".
TListSettings ListSettingsOf(const TProgramSettings& settings);
// The setting that keeps the automatic lists of `kind` (0 to 3).
void SetListSetting(TProgramSettings& settings, int kind, bool on);

// The four program hotkeys of "General".
TProgramHotkeyValues ProgramHotkeysOf(const TProgramSettings& settings);

// The editor's settings: "SimpleMode", "LocalOnly", "MinOnClose",
// "CancelOnEscape", "HotkeyCheck", "Main Window" (the window's bounds and
// the splitter), "MultipleFiles", "ClipCache" and the quick search.
void ApplyEditorSettings(const TProgramSettings& settings, TEditorSettings& editor);
void CollectEditorSettings(const TEditorSettings& editor, TProgramSettings& settings);

// The "Dialogs" flags as the optional dialogs read and write them.
class TDialogFlagSettings final : public IDialogFlagSettings {
 public:
  explicit TDialogFlagSettings(TProgramSettings& settings) : settings_(settings) {}
  bool ReadBool(std::u16string_view key, bool current) override;
  void WriteBool(std::u16string_view key, bool value) override;

 private:
  TProgramSettings& settings_;
};

}  // namespace qym
