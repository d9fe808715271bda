// The main window's side of the options dialog: what the dialog shows, the
// setters its changes go through, the changes it makes at once, and the
// entry points that open it; with the editor opened at the last phrase.
#include <windows.h>

#include "app/automatic_folders.h"
#include "app/settings_apply.h"
#include "app/settings_form_rules.h"
#include "app/win32/main_window.h"
#include "app/win32/settings_form.h"
#include "app/win32/settings_link.h"
#include "editor/win32/new_phrase_dialog.h"
#include "controls/popup/popup_style.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_translate.h"
#include "services/logger.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "services/win32/registry_lookups.h"
#include "store/folders.h"
#include "store/network_port.h"
#include "store/phrases.h"
#include "store/store_environment.h"

namespace qym {
namespace {

std::u16string OptionsText(int number) { return Translator().GetString(number); }

// Whether the row is one of `part`'s values.
bool Touches(const TProgramSettings& settings, const std::vector<size_t>& rows, const void* part) {
  for (size_t row : rows)
    if (settings.Keys()[row].place.part == part) return true;
  return false;
}

bool IsKey(const TProgramSettings& settings, size_t row, std::u16string_view key) {
  return settings.Keys()[row].name == key;
}

// Every phrase of a folder and of the folders and files inside it decides
// again whether it is typed or pasted.
void UpdatePlainFlags(TCustomQymFolder& folder) {
  for (TCustomQymData* item = folder.FirstChild(); item; item = item->Next()) {
    if (item->IsPhrase()) static_cast<TQymPhrase*>(item)->UpdatePlainFlag();
    if (TCustomQymFolder* inner = item->AsFolder()) UpdatePlainFlags(*inner);
  }
}

}  // namespace

TSettingsForm& TqymMWnd4::SettingsForm() {
  return OnFirstUse(settingsForm_, [this](TSettingsForm& form) {
    form.SetHost(this);
    form.ApplyLanguage();
  });
}

void TqymMWnd4::SettingsActExecute() {
  const int takeClbFrom = StoreValues().TakeClbFrom;
  const bool saveMeta = settings_.Bool(kSectionExpert, u"SaveMeta");
  if (SettingsForm().Execute(Visible() ? Handle() : nullptr) != mrOk) return;
  SaveSettings();
  // The pictures kept beside formatted text may go now that none are kept.
  if (saveMeta && !settings_.Bool(kSectionExpert, u"SaveMeta") && mainFile_ &&
      ShowMessageBox(Handle(), OptionsText(891), OptionsText(840), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
          IDYES)
    DropPicturesBesideRtf(*mainFile_);
  // The way phrases go out changed: told once.
  if (StoreValues().TakeClbFrom != takeClbFrom)
    ShowMessageBox(Handle(), OptionsText(876), OptionsText(823), MB_OK | MB_ICONINFORMATION);
  ShowSavingsInStatusBar();
}

void TqymMWnd4::ShowSettings(int startPage) {
  if (settingsForm_ && settingsForm_->Visible()) {
    settingsForm_->BringToFront();
    return;
  }
  EditPhrases1Click();
  SettingsForm().StartPage = startPage;
  SettingsActExecute();
  settingsForm_->StartPage = kStartGeneral;
}

void TqymMWnd4::OpenEditorAtLastItem() {
  if (!mainFile_ || !mainFile_->HasWritableFile()) return;
  TQymData* item = clipboard_ ? clipboard_->Folders().LastAddedItem() : nullptr;
  EditPhrases1Click();
  if (!editor_) return;
  if (!item || !item->TreeNode()) return;
  editor_->SelectItem(item);
  editor_->ShowSelectedItem();
}

void TqymMWnd4::PassHotkeyToOwnWindow(TExShortcut hotkey) {
  if (settingsForm_ && settingsForm_->Visible() && settingsForm_->TakeHotkey(hotkey)) return;
  if (newPhraseDialog_ && newPhraseDialog_->Visible() && GetForegroundWindow() == newPhraseDialog_->Handle()) {
    newPhraseDialog_->TakeHotkey(hotkey);
    return;
  }
  // Any other dialog's focused hotkey field, else the editor's.
  for (HWND w = GetFocus(); w; w = GetParent(w))
    if (auto* edit = dynamic_cast<TVisualHotkeyEdit*>(TUniWinControl::FromHandle(w))) {
      edit->SetHotkey(hotkey);
      return;
    }
  if (editor_) editor_->PassHotkeyToEditor(hotkey);
}

// ---- what the dialog shows

TProgramSettings TqymMWnd4::CurrentSettings() {
  CollectSettings();
  TProgramSettings current = settings_;
  // The proxy the web requests use: the system's while the port says so.
  if (current.Int(kSectionGeneral, u"ProxyPort") == -1 && proxy_.second != -1) {
    current.SetText(kSectionGeneral, u"ProxyServer", proxy_.first);
    current.SetInt(kSectionGeneral, u"ProxyPort", proxy_.second);
  }
  // The place of the phrase menus as this run has it ("-midpos"...).
  current.SetInt(kSectionDialogs, u"CaretPositionMode", typing_->Monitor().Settings().CaretPositionMode);
  return current;
}

TOptionsFacts TqymMWnd4::Facts() {
  TOptionsFacts facts;
  facts.expert = options_.expert;
  facts.editDictionary = options_.editDictionary;
  facts.mailClientVersion = GetOutlookVersion();
  facts.mailClientInstalled = facts.mailClientVersion > 0;
  facts.sharedSettings = settingsFile_ && settingsFile_->Location().shared;
  facts.hasLearnedWords = learn_ && learn_->Controller().HasLearnedWords();
  facts.learnDialogs = true;
  facts.mailLearning = true;
  facts.monitorWindow = true;
  facts.updateCheck = update_ != nullptr;
  return facts;
}

std::vector<std::u16string> TqymMWnd4::LanguageNames() { return Translator().LanguageNames(); }

// ---- OK

void TqymMWnd4::ApplyOptions(const TProgramSettings& edited, const std::vector<size_t>& changed) {
  if (changed.empty()) return;
  CollectSettings();
  for (size_t row : changed) settings_.SetText(row, edited.Text(row));
  // Each part whose values changed takes them.
  const TProgramSettings& s = settings_;
  if (Touches(s, changed, SettingPart<TStoreSettingValues>())) ApplyStoreValues(settings_);
  TTypingMonitor& monitor = typing_->Monitor();
  if (Touches(s, changed, SettingPart<TTypingSettings>()) || Touches(s, changed, SettingPart<TMatcherSettings>())) {
    const int caretPosition = monitor.Settings().CaretPositionMode;
    ApplyTypingSettings(settings_, monitor.Settings(), monitor.MatcherSettings());
    // A place the command line chose stays unless the dialog chose one.
    bool caretChanged = false;
    for (size_t row : changed) caretChanged |= IsKey(s, row, u"CaretPositionMode");
    if (!caretChanged) monitor.Settings().CaretPositionMode = caretPosition;
  }
  if (Touches(s, changed, SettingPart<TSoundSettings>())) ApplySoundSettings(settings_, typing_->Sounds().Settings());
  if (output_) ApplyOutputSettings(settings_, output_->Driver().Settings());
  if (learn_ && Touches(s, changed, SettingPart<TAutoLearnSettings>()))
    learn_->Controller().ApplySettings(AutoLearnSettingsOf(settings_));
  if (Touches(s, changed, SettingPart<TEditorSettings>())) ApplyEditorSettings(settings_, editorSettings_);
  TDialogFlagSettings flags(settings_);
  ReadDialogFlags(flags);
  for (size_t row : changed) SettingChanged(row);
}

// The setters' effects besides the value, for each changed setting.
void TqymMWnd4::SettingChanged(size_t row) {
  const TProgramSettings& s = settings_;
  const std::u16string_view key = s.Keys()[row].name;
  const bool on = s.Bool(row);
  if (key == u"SimpleMode") {
    if (editor_) editor_->ApplySimpleMode();
  } else if (key == u"ListenUDPPort" || key == u"ServerUDPPort") {
    if (mainFile_)
      mainFile_->SetUDPPorts(int(s.Int(kSectionGeneral, u"ListenUDPPort")), int(s.Int(kSectionGeneral, u"ServerUDPPort")));
  } else if (key == u"DoShowAutotext") {
    if (mainFile_) mainFile_->SetShowAutotextInMenu(on);
  } else if (key == u"DoShowHotkeys") {
    if (mainFile_) mainFile_->SetShowShortcutInMenu(on);
    ShowNewPhraseHotkey();
  } else if (key == u"DoStats") {
    // Switched off, the counters start again from nothing.
    savingsSettings_.DoStats = on;
    if (!on) ResetStatistics();
    UpdateSavings();
  } else if (key == u"IgnoreCaps") {
    ignoreCaps_ = on;
    typing_->PostHookMessage(HM_SetIgnoreCaps, on ? 1 : 0);
  } else if (key == u"BlockEnter") {
    typing_->PostHookMessage(HM_SetBlockEnter, on ? 1 : 0);
  } else if (key == u"LocalOnly") {
    ShowMessageBox(Handle(), OptionsText(826), OptionsText(823), MB_OK | MB_ICONINFORMATION);
  } else if (key == u"HotkeyCheck") {
    if (editor_) editor_->ApplyHotkeyCheck();
  } else if (std::u16string_view(s.Keys()[row].section) == kSectionPopup) {
    // The phrase menus' look: the two menus show with it from their next
    // showing on, the folders' menus and tool bars from their making.
    popup::TPopupStyle& style = popup::PopupStyle();
    ApplySettings(settings_, style);
    if (options_.noHints) style.ShowItemHints = false;
    if (phraseMenus_) phraseMenus_->ApplyStyle(style);
  } else if (key == u"TakeClbFrom") {
    // Each phrase knows whether it is typed: from now on by the new rule.
    if (mainFile_) UpdatePlainFlags(*mainFile_);
  } else if (key == u"SaveMeta") {
    if (clipboard_) clipboard_->SetSaveMeta(on);
  } else if (key == u"DoACC") {
    typing_->SetDoAcc(on);
  } else if (key == u"ExecKey") {
    if (phraseMenus_) phraseMenus_->SetExecKey(uint8_t(s.Int(row)));
    typing_->PostHookMessage(HM_SetExecKey, uintptr_t(s.Int(row) & 0xFF));
  } else if (key == u"DoProxy" || key == u"ProxyServer" || key == u"ProxyPort") {
    proxy_ = {s.Text(kSectionGeneral, u"ProxyServer"), int(s.Int(kSectionGeneral, u"ProxyPort"))};
    if (proxy_.second == -1) proxy_ = SystemProxy();
  } else if (key == u"DoClipCache" || key == u"DoLastUsed") {
    if (mainFile_) ApplyListSettings(*mainFile_, ListSettingsOf(settings_));
  }
}

// ---- at once

void TqymMWnd4::SetLanguage(int entry) {
  const TLanguageChoice choice = ChooseLanguage(entry, AutomaticLanguageIndex(), Translator().LanguageIndex(),
                                                Translator().GetLanguageCount());
  if (choice.index != Translator().LanguageIndex()) Translator().SetLanguageIndex(choice.index);
  ApplyLanguage(choice.automatic);
  // The program's other forms follow.
  for (const auto& form : Application().Forms())
    if (form.get() != this && form.get() != settingsForm_) TranslateComponent(Translator(), form.get());
  settings_.SetInt(kSectionDialogs, u"Language", StoredLanguage(choice));
}

void TqymMWnd4::SetUpdateLevel(int level) { settings_.SetInt(kSectionGeneral, u"CheckUpdates", level); }

bool TqymMWnd4::CheckUpdatesNow() { return update_ && update_->StartUpdateCheck(false, true); }

THotkeyChangeResult TqymMWnd4::SetProgramHotkey(TProgramHotkey which, TExShortcut value) {
  if (!hotkeys_ || !hotkeyWindow_) return {THotkeyChange::HeldByOtherProgram, which};
  // The dialog tells a refusal itself.
  THotkeyRegistrations::TQuiet quiet(hotkeyWindow_->Registrations());
  const THotkeyChangeResult result = hotkeys_->ChangeProgramHotkey(which, value);
  if (result.change == THotkeyChange::Applied) {
    qym::CollectSettings(hotkeys_->ProgramHotkeys(), settings_);
    log_.WriteLog(u"Program hotkey set: " + ExShortcutToText(value), lcKeys, true);
    if (which == TProgramHotkey::NewPhrase) ShowNewPhraseHotkey();
  } else {
    log_.WriteLog(u"Program hotkey refused: " + ExShortcutToText(value), lcKeys, true);
  }
  return result;
}

void TqymMWnd4::ClearDictionary() {
  if (learn_) learn_->Controller().ClearDictionary();
}

// A port is free when a UDP socket can be bound to it (nothing is sent).
bool TqymMWnd4::UdpPortFree(int port) {
  try {
    return SystemNetwork()->OpenDatagram(port) != nullptr;
  } catch (const ENetworkError&) {
    return false;
  }
}

}  // namespace qym
