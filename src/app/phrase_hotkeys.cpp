/*
 * Counts who holds each hotkey value and runs the work of a pressed one. A value reaches the
 * system with its first holder and leaves with its last, so a program function and a phrase can
 * share it. WMHotKey is the entry for a press: it drops the press during output, passes it to the
 * editor in the program's own windows, tries the program functions and then looks for phrases.
 * SetProgramActions has to come before SetProgramHotkeys, because the registrations go to the
 * window it sets.
 */
#include "app/phrase_hotkeys.h"

#include <algorithm>
#include <exception>

#include "app/paste_driver.h"
#include "app/typing_monitor.h"
#include "store/trigger_items.h"

namespace qym {

namespace {

// The wait before the selection is copied out of the target.
constexpr int kNewPhraseActivateDelay = 100;

// The field of one program hotkey.
template <class Values>
auto& HotkeyField(Values& values, TProgramHotkey which) {
  // The reference takes its constness from the argument: ProgramHotkey reads through a const
  // struct, while ChangeProgramHotkey gets a field it can write. Switch leaves by the common
  // return, so every path returns a field.
  switch (which) {
    case TProgramHotkey::NewPhrase:
      return values.NewPhraseShortcut;
    case TProgramHotkey::LastUsed:
      return values.LastUsedShortcut;
    case TProgramHotkey::OpenSettings:
      return values.OpenSetShortcut;
    case TProgramHotkey::Switch:
      break;
  }
  return values.EnDisAppShortcut;
}

}  // namespace

// -------------------------------------------------------- registrations

bool THotkeyRegistrations::RegisterHotKey(int id, unsigned modifiers, unsigned key) {
  // With value 3139 held by a program function and a phrase, the system sees one registration and
  // the count is 2. The first UnregisterHotKey lowers it to 1 and leaves the system alone; the
  // second removes it.
  auto held = holders_.find(id);
  if (held != holders_.end()) {
    ++held->second;
    return true;
  }
  // A value set aside is only counted here. Registering it now would catch the very keys the
  // output is pressing; TakeBack does it later.
  if (id == aside_ || system_.RegisterHotKey(id, modifiers, key)) {
    holders_[id] = 1;
    return true;
  }
  Refused(id);
  return false;
}

void THotkeyRegistrations::Refused(int id) {
  const std::u16string text = ExShortcutToText(TExShortcut(id));
  log_.WriteLog(u"Hotkey could not be registered: " + text, lcKeys, true);
  // The quiet check comes first, so a refusal during TQuiet is not entered in reported_ and a
  // later one can still be reported.
  if (!quiet_ && reported_.insert(id).second && report_) report_(TExShortcut(id), text);
}

bool THotkeyRegistrations::UnregisterHotKey(int id) {
  auto held = holders_.find(id);
  if (held == holders_.end()) return false;
  if (--held->second > 0) return true;
  holders_.erase(held);
  // While set aside, the value is already out of the system, so dropping the holder is enough;
  // TakeBack then finds no holder and registers nothing.
  return id == aside_ || system_.UnregisterHotKey(id);
}

bool THotkeyRegistrations::SetAside(TExShortcut shortcut) {
  const int id = ExShortcutToHotKeyArgs(shortcut).Id;
  // There is room for one value, so a second request fails until TakeBack, as does one for a value
  // nobody holds.
  if (aside_ || !holders_.count(id) || !system_.UnregisterHotKey(id)) return false;
  aside_ = id;
  return true;
}

void THotkeyRegistrations::TakeBack() {
  const int id = aside_;
  if (!id) return;
  aside_ = 0;
  if (!holders_.count(id)) return;
  const THotKeyArgs args = ExShortcutToHotKeyArgs(TExShortcut(id));
  if (system_.RegisterHotKey(id, args.Modifiers, args.Key)) return;
  // Another program took the value meanwhile.
  holders_.erase(id);
  // All holders are dropped at once, so their later UnregisterHotKey calls return false, and a new
  // RegisterHotKey asks the system again.
  Refused(id);
}

// ------------------------------------------------------- program hotkeys

TPhraseHotkeys::~TPhraseHotkeys() { SetProgramHotkeys({0, 0, 0, 0}); }

void TPhraseHotkeys::SetProgramActions(IProgramHotkeyActions* actions, IHookThread* hook, IHotkeyWindow* window) {
  // The old values must go while window_ is still the window they were registered for. The new
  // window starts with none set.
  SetProgramHotkeys({0, 0, 0, 0});
  actions_ = actions;
  hook_ = hook;
  window_ = window;
}

void TPhraseHotkeys::SetProgramHotkey(TExShortcut& field, TExShortcut value) {
  // Registering an unchanged value again would add a holder that no later call removes.
  if (field == value) return;
  if (field) UnregisterExHotkey(window_, field);
  field = value;
  if (field) RegisterExHotkey(window_, field);
}

void TPhraseHotkeys::SetProgramHotkeys(const TProgramHotkeyValues& values) {
  SetProgramHotkey(program_.NewPhraseShortcut, values.NewPhraseShortcut);
  SetProgramHotkey(program_.LastUsedShortcut, values.LastUsedShortcut);
  SetProgramHotkey(program_.OpenSetShortcut, values.OpenSetShortcut);
  SetProgramHotkey(program_.EnDisAppShortcut, values.EnDisAppShortcut);
}

TExShortcut TPhraseHotkeys::ProgramHotkey(TProgramHotkey which) const { return HotkeyField(program_, which); }

THotkeyChangeResult TPhraseHotkeys::ChangeProgramHotkey(TProgramHotkey which, TExShortcut value) {
  TExShortcut& field = HotkeyField(program_, which);
  if (value == field) return {};
  if (value) {
    for (TProgramHotkey other : {TProgramHotkey::NewPhrase, TProgramHotkey::LastUsed, TProgramHotkey::OpenSettings,
                                 TProgramHotkey::Switch})
      if (other != which && HotkeyField(program_, other) == value) return {THotkeyChange::HeldByProgram, other};
    // For a moment both values are registered. A refusal returns before the old one is touched, so
    // the user keeps a working hotkey.
    if (window_ && !RegisterExHotkey(window_, value)) return {THotkeyChange::HeldByOtherProgram, which};
  }
  if (field && window_) UnregisterExHotkey(window_, field);
  field = value;
  return {};
}

bool TPhraseHotkeys::RunProgramHotkey(TExShortcut shortcut) {
  if (!actions_) return false;
  if (shortcut == program_.NewPhraseShortcut) {
    // A repeat of the hotkey while the copy runs neither copies again nor
    // lets the keys go early.
    if (actions_->NewPhraseBusy()) return true;
    // The user's keys wait while the selection is copied out of the
    // target, and go on afterwards however the copy ends.
    std::optional<THookSuspension> suspension;
    if (hook_) suspension.emplace(*hook_);
    // The suspension is declared outside the try, so it outlives a failed copy and ends with this
    // branch.
    try {
      actions_->ActivateTarget(kNewPhraseActivateDelay);
      actions_->NewPhraseFromSelection(suspension ? &*suspension : nullptr);
    } catch (const std::exception& e) {
      log_.WriteLog(u"New phrase from the selection failed: " + UTF8ToWideString(e.what()), lcExceptions, true);
    }
  } else if (shortcut == program_.LastUsedShortcut) {
    actions_->OpenEditorAtLastItem();
  } else if (shortcut == program_.OpenSetShortcut) {
    actions_->OpenSettings();
  } else if (shortcut == program_.EnDisAppShortcut) {
    // Program hotkeys work while the program is off.
    actions_->SetDisabled(!monitor_.SwitchedOff());
  } else {
    return false;
  }
  return true;
}

// -------------------------------------------------------------- WMHotKey

void TPhraseHotkeys::WMHotKey(TExShortcut shortcut) {
  log_.WriteLog(u"Hotkey catched: " + ExShortcutToText(shortcut), lcKeys, true);
  TTypingMonitor& m = monitor_;
  if (m.OutputActive()) return;
  // In the program's own windows a hotkey belongs to the editor's hotkey
  // field.
  if (m.IsOwnWindowActive()) {
    if (actions_) actions_->PassHotkeyToEditor(shortcut);
    return;
  }
  // An unset program hotkey is stored as 0, so a shortcut of 0 would match the first unset
  // function without this check.
  if (shortcut != 0 && RunProgramHotkey(shortcut)) return;
  PhraseHotkey(shortcut);
}

void TPhraseHotkeys::PhraseHotkey(TExShortcut shortcut) {
  TTypingMonitor& m = monitor_;
  if (!m.CanProcessChars() || !source_) return;
  std::vector<TQymData*> items;
  source_->FindByShortcut(shortcut, items);
  if (items.empty()) return;

  // Reached only when the hotkey has items, so a press without any leaves the monitor's state
  // alone.
  m.HotkeyMenuStarts();

  m.FollowForeground();
  AutoWordRec* buffer = m.GetTargetBuffer();
  if (!buffer) return;
  const std::u16string appName = buffer->AppName;
  // The filter may leave nothing, and then the press ends here. One remaining item is output at
  // once; several are offered in a menu.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const TQymData* item) { return !item->IsAllowedInTarget(appName); }),
              items.end());
  if (items.size() == 1)
    driver_.PasteMatch(m.MatchOf(items.front()));
  else if (items.size() > 1)
    m.ShowMatchesAtCaret(items, appName);
}

}  // namespace qym
