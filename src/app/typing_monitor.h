// The typing monitor: what the main window does with the characters, keys
// and clicks the hook library reports. It keeps the per-window typed-text
// buffers and the target, runs character processing and the autotext
// matcher, hands a sure match to the phrase output (`PendingPhrase` and
// `WM_PastePhrase`), counts characters typed into an open phrase menu,
// drives the auto-learn engine and notices expansions the user takes back.
// It keeps the match, phrase-menu and taken-back state. The phrase output
// gets the match as one value (`MatchOf`, phrase_match.h) and tells the
// monitor back through the role `ITypingSide`; it reads nothing else here.
//
// Threads: everything here runs on the user-interface thread. The hook
// library's thread (hook/hook_thread.h) only posts `WM_HookChar`,
// `WM_HookKey` and `WM_HookMouseClick` to the main window, which hands each
// to the matching `WM...` routine below; the monitor answers the hook
// thread only by posting to it (`IHookThread`), never by waiting for it.
//
// Order of events for one typed character: the hook sees the key, lets it
// reach the target (or holds Enter and Tab back with "BlockEnter") and
// posts the character; `WMHookChar` first follows the foreground window
// (`FollowForeground`: a new target gets its own buffer), runs the key
// through `ProcKey` (shortcuts, buffer keys, the open phrase menu), then
// `ProcChar` appends the character to the target's buffer and asks the
// matcher. A sure match is not output here: it is left in `PendingPhrase`
// and `WM_PastePhrase` is posted, so that the output starts after this
// message returns and after the target has received the characters that
// came before. Why: the output types into the same target the user types
// into, and any output started from inside the hook's report would race
// the user's own keys still queued behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/autotext_matcher.h"
#include "app/feedback_sounds.h"
#include "app/hook_messages_port.h"
#include "app/phrase_match.h"
#include "app/target_tracker.h"
#include "app/typed_ahead.h"
#include "app/typed_buffers.h"
#include "app/typing_port.h"
#include "macros/target_window.h"

namespace qym {

class TQymData;
class TCustomQymData;
class TCustomQymFolder;

struct TTypingSettings {
  // "BlockEnter" (on by default): Enter and Tab are held back by the hook
  // and sent on when no autotext uses them.
  bool BlockEnter = true;
  int MaxCharsAfterPopup = 3;
  int MaxCharsAfterPopupAL = 3;
  int maxUnwantedChars = 10;
  int CaretPositionMode = 0;
  // "-altoolbar".
  bool AlToolbar = false;
  // "WatchClipboard": Ctrl+V in the target pastes into the buffer.
  bool WatchClipboard = false;

  const std::u16string& SentenceDelimiters() const { return sentenceDelimiters_; }
  // A blank followed by the sentence delimiters.
  const std::u16string& WordDelimiters() const { return wordDelimiters_; }
  void SetSentenceDelimiters(std::u16string_view value) {
    sentenceDelimiters_ = value;
    wordDelimiters_ = u" " + sentenceDelimiters_;
  }

 private:
  std::u16string sentenceDelimiters_ = u".;!?\t\r\n";
  std::u16string wordDelimiters_ = u" .;!?\t\r\n";
};

// The seams the monitor works through.
struct TTypingPorts {
  IWindowFacts& Windows;
  ITypingMessages& Messages;
  ITargetInput& Target;
  IMatchMenu& Menu;
  IToolbarView& Toolbars;
  IProgramActivity& Activity;
  IClipboardText& Clipboard;
  ITypedByHandReminder& Reminder;
  IHookThread& Hook;
  macros::IClock& Clock;
  TFeedbackSounds& Sounds;
  TMainLog& Log;
};

class TTypingMonitor final : public ITypingSide, public macros::IHookPassage {
 public:
  explicit TTypingMonitor(const TTypingPorts& ports);

  TTypingSettings& Settings() { return settings_; }
  TMatcherSettings& MatcherSettings() { return matcher_.Settings(); }
  TAutotextMatcher& Matcher() { return matcher_; }
  // The main phrase file's autotext index; none until phrase files load.
  void SetAutotextSource(const IAutotextSource* source) { matcher_.SetSource(source); }
  // The auto-learn engine; none while there is no engine.
  void SetLearner(ITypingLearner* learner) { learner_ = learner; }
  TTypedBuffers& Buffers() { return buffers_; }
  TTargetTracker& Tracker() { return tracker_; }

  // ------------------------------------------------ the hook's reports
  // `WM_HookChar` (`isChar`) and `WM_HookKey` as they arrive. They are
  // handled in order, one at a time; while an output waits or runs they
  // wait (their keys wait in the hook) and are handled after it. The hook
  // hears which reports are handled (typed_ahead.h).
  void HookReport(bool isChar, uintptr_t wParam, intptr_t lParam);
  // Handles the waiting reports while nothing holds them.
  void DrainReports() override;
  // An output waits (`PendingPhrase`) or runs. What the user types into a
  // window of the running phrase that asks is not reported (the hook
  // passes it to the window): the reports that wait are all of keys that
  // follow the output.
  bool HoldsReports() const { return pendingPhrase_ != nullptr || outputActive_; }
  // Tells the hook that the reports handled so far are done with: their
  // keys may go on to the target.
  void ReleaseHandledKeys();
  // Before the program sends keys of its own: every key handled so far is
  // on its way to the target ahead of them. False when the hook did not
  // answer in time.
  bool KeysReachTarget() override;
  // `WM_HookKeysSent`: the hook's answer.
  void WMHookKeysSent(uintptr_t wParam) { typed_.Answered(uint32_t(wParam)); }
  // Reports waiting to be handled (`ReportsArrived`: reports that arrived
  // so far).
  size_t WaitingReports() const { return typed_.Size(); }
  // The number of the last report handled; whether reports are being
  // handled now (for the log).
  uint16_t LastHandledReport() const { return typed_.LastHandled(); }
  bool HandlingReports() const { return draining_; }

  // ------------------------------------------------ main-window messages
  // `WM_HookChar`: WParam the character, LParam the key and extended byte.
  void WMHookChar(uintptr_t wParam, intptr_t lParam);
  // `WM_HookKey`: key processing without a character. LParam carries the
  // modifier state when the hook library gives it.
  void WMHookKey(uintptr_t wParam, intptr_t lParam = 0);
  // `WM_HookMouseClick`: a click outside the program's windows.
  void WMHookMouseClick(int32_t x, int32_t y);
  // A window became the foreground window (`event` the WinEvent): a new
  // target, unless a macro is switching windows.
  void WMTargetActivated(WindowHandle wnd, uint32_t event);
  // Ctrl+V in the target with "WatchClipboard": the clipboard's text joins
  // the typed-text buffer of the window `handle` if it is still the target's.
  void WMPasteIntoBuffer(WindowHandle handle, WindowHandle handle2);
  // The reminder for an expansion taken back three times: answered yes,
  // the item opens in the editor; otherwise the target comes back to the
  // front.
  void WMTypedByHandReminder();

  // ---------------------------------------------------- operations
  // `ProcChar`; `modifiers` those the key was typed with, as the hook saw
  // them.
  void ProcChar(char16_t ch, uint8_t key, uint8_t extended, uint8_t modifiers);
  // `ProcKey`: the phrase menu at the caret, Escape and the editing keys
  // of the target's buffer; true when character processing may go on with
  // the key's character.
  bool ProcKey(uint8_t key, bool fromChar, uint8_t modifiers);
  // `RecheckAutotext`: the match steps on the text before the caret.
  void RecheckAutotext();
  // A key that may take back the last expansion: enough Backspaces (or a
  // word typed over it) count the item's taken-back expansions; below
  // three the next expansion is skipped, at three the reminder is posted.
  void TakeBackCheck(bool afterBackspace);
  // Foreground and focus events do not reach the program everywhere: the
  // target is read from the foreground again with every key and hotkey.
  void FollowForeground();
  // A key typed while no window has the keyboard (after a console program
  // a phrase ran, say) reached no window: no window's text holds it, and
  // it ends no autotext. True for such a key (its report's LParam).
  bool ReachedNoWindow(intptr_t lParam);
  // `GetTargetWindow`, `GetTargetBuffer` (none without a target).
  WindowHandle GetTargetWindow() { return tracker_.GetTargetWindow(); }
  AutoWordRec* GetTargetBuffer();
  // `IsOwnWindowActive`: the foreground window is the program's own.
  bool IsOwnWindowActive() override;
  // Characters are processed: no output runs, the foreground is not the
  // program's own, no file is busy, the program is on and its window hidden.
  bool CanProcessChars();
  // `ClosePopups`: the menus closed, `SuggestionPrefix` emptied, the hook
  // told that no menu takes keys.
  void ClosePopups() override;
  // Shows matched items in the phrase menu at the caret: pending messages
  // run once, the caret rectangle of the target is taken and the menu opens
  // beside it. Nothing while a phrase file loads or saves, the program is
  // switched off or the editor is shown.
  void ShowMatchesAtCaret(const std::vector<TQymData*>& items, std::u16string_view appName);
  // `SetPopupKeyMode`: tells the hook thread which arrow keys the phrase
  // menu that opens takes (0 all four, 1 Up and Down, 2 Left and Right,
  // 3 none; any other mode: no menu takes keys).
  void SetPopupKeyMode(int mode);
  // Drops the typed-text buffers of windows that no longer exist.
  void PruneBuffers();
  // Drops every reference to an item that is going away.
  void ForgetItem(const TCustomQymData* item);

  // ------------------------------------------------------- state
  // Switched off from the tray.
  bool SwitchedOff() const { return switchedOff_; }
  void SetSwitchedOff(bool off) { switchedOff_ = off; }

  // The match as a value (phrase_match.h): `item` with the typed match,
  // the phrase menu it is chosen from and the target window as they are
  // now.
  TPhraseMatch MatchOf(TQymData* item);
  // `WM_PastePhrase`: the match whose output was asked for; its phrase is
  // none when nothing waits (or the item went away).
  TPhraseMatch PendingMatch();
  // The item whose output was asked for (`PendingPhrase`), until the
  // output takes it up.
  TQymData* PendingPhrase() const { return pendingPhrase_; }
  // Asks for the output of `item` once the current message is done.
  void AskForOutput(TQymData& item) override;
  // The typed match: the text, its trigger character, whether a prefix
  // was used.
  const std::u16string& MatchedText() const { return matchedText_; }
  const std::u16string& MatchTriggerChar() const { return matchTriggerChar_; }
  bool MatchUsedPrefix() const { return matchUsedPrefix_; }
  void SetMatchUsedPrefix(bool used) { matchUsedPrefix_ = used; }

  // Phrase-menu state.
  uint8_t PopupState() const { return popup_.State; }
  int32_t CharsSincePopup() const { return popup_.CharsTyped; }
  uint8_t PopupOrigin() const { return popup_.Origin; }
  bool PopupFromHotkey() const { return popup_.FromHotkey; }
  // `PopupMatches`: the items the phrase menu of matches offers at its top
  // level (`PopupState` 1).
  const std::vector<TQymData*>& PopupMatches() const { return popup_.Matches; }
  // The folder shown at the caret (`PopupState` 2).
  TCustomQymFolder* PopupFolder() const { return popup_.Folder; }
  const std::u16string& SuggestionPrefix() const { return suggestionPrefix_; }
  void SetPopupState(uint8_t state) { popup_.State = state; }
  void SetPopupOrigin(uint8_t origin) { popup_.Origin = origin; }
  void SetPopupFromHotkey(bool fromHotkey) { popup_.FromHotkey = fromHotkey; }
  void SetSuggestionPrefix(std::u16string_view prefix) { suggestionPrefix_.assign(prefix); }
  // The menu of matches: emptied, then an offered item after another.
  void ClearPopupMatches() { popup_.Matches.clear(); }
  void AddPopupMatch(TQymData* item) { popup_.Matches.push_back(item); }
  // The auto-learn engine's suggestions show at the caret.
  void SuggestionMenuShown();
  // A phrase hotkey, or the tray menu, opens a menu of its own: the typed
  // match is over.
  void HotkeyMenuStarts();
  void TrayMenuStarts();
  // No phrase menu at the caret: the state and its counters back to none.
  void ResetPopupState() {
    popup_.State = psNone;
    popup_.CharsTyped = 0;
    popup_.Origin = 0;
  }

  // Taken-back state, told by the phrase output after an expansion.
  TQymData* LastExpandedItem() const { return lastExpandedItem_; }
  // The editor opens: an expansion the user took back is no longer skipped
  // at its next match.
  void EditorShown();
  void SetLastExpandedItem(TQymData* item) { lastExpandedItem_ = item; }
  int32_t CharsAfterExpansion() const { return charsAfterExpansion_; }
  int32_t ExpansionBackspaces() const { return expansionBackspaces_; }
  int32_t OutputCharCount() const { return outputCharCount_; }
  int32_t OutputLengthLevel() const { return outputLengthLevel_; }
  void SetOutputCharCount(int32_t count) { outputCharCount_ = count; }
  TQymData* TakenBackItem() const { return takenBackItem_; }
  void SetTakenBackItem(TQymData* item) { takenBackItem_ = item; }

  // The items of the last match (`MatchedItems`).
  const std::vector<TQymData*>& Matches() const { return matches_; }
  void ClearMatches() { matches_.clear(); }

  // ----------------------------------------- ITypingSide: the output's side
  bool OutputActive() const override { return outputActive_; }
  WindowHandle TargetWindow() override { return GetTargetWindow(); }
  AutoWordRec* TargetBuffer() override { return GetTargetBuffer(); }
  uint64_t ReportsArrived() const override { return reportsArrived_; }
  std::optional<uint16_t> MarkBehindOwnKeys() override;
  bool MarkPassed(uint16_t number) const override;
  // The hook traced a press of the program's own that it let pass
  // (`WM_HookInjectedInput`).
  void OwnPressPassed() { ++ownKeysPassed_; }
  // `WM_HookMarkPassed`: the hook let the pass mark `number` pass.
  void WMHookMarkPassed(uint16_t number) { passMarkPassed_ = number; }

  // ------------------------------- macros::IHookPassage: the keys in the hook
  // A mark goes out only while a hook runs.
  bool SendPassMark() override;
  bool PassMarkPassed() override { return passMarkPassed_ == passMarkSent_; }
  uint64_t OwnKeysPassed() override { return ownKeysPassed_; }
  bool HoldsItem(const TCustomQymData* item) const override;
  bool BlockEnter() const override { return settings_.BlockEnter; }
  const std::u16string& WordDelimiters() const override { return settings_.WordDelimiters(); }
  int CaretPositionMode() const override { return settings_.CaretPositionMode; }
  TRemovalSettings RemovalSettings() const override;
  void SetOutputActive(bool active) override { outputActive_ = active; }
  WindowHandle ReadForegroundTarget() override;
  void SetTargetWindow(WindowHandle wnd) override { tracker_.SetTarget(wnd); }
  void PendingOutputDone(const TQymData* item) override;
  void MatchSkipped() override;
  void MatchUsed(bool typedToo) override;
  void FolderMenuShown(TCustomQymFolder& folder) override;
  void ForgetTypedMatch() override { matchedText_.clear(); }
  void SetLastExpansion(TQymData* item, bool wished) override;
  void ExpansionStarts() override;
  void ExpansionEnded(int32_t charCount, int32_t lengthLevel) override;

 private:
  // Steps 10 to 14 on `matchText`; answers whether the match asks for the
  // phrase menu or is a single folder.
  void MatchAndHandOver(AutoWordRec& buffer, char16_t ch, uint8_t key, uint8_t extended, bool recheck,
                        bool& needsMenu, bool& singleFolder);
  void LearnStep(AutoWordRec& buffer, char16_t ch, uint8_t key, bool matched);
  // The edit of the target's buffer of key processing.
  void EditBufferByKey(uint8_t key, bool fromChar, uint8_t modifiers);
  // The modifier state given with a hook message, else the keyboard's.
  uint8_t ModifiersOf(intptr_t lParam);
  void LearnFinishedWord(std::u16string_view text);
  void RequestSuggestions(std::u16string_view text, AutoWordRec& buffer, bool flag);
  void CountPopupChars(uint8_t key);
  void SendOn(char16_t ch, uint8_t key, uint8_t extended);
  void FinishSentence(AutoWordRec* buffer, bool commit);
  void LogControl(const AutoWordRec& buffer);
  bool IsWordDelimiter(char16_t c) const;
  bool IsSentenceDelimiter(char16_t c) const;
  // The last word of `text`: the part after its last word delimiter,
  // looking from the second-to-last character backwards.
  std::u16string_view LastWord(std::u16string_view text) const;

  IWindowFacts& windows_;
  ITypingMessages& messages_;
  ITargetInput& target_;
  IMatchMenu& menu_;
  IToolbarView& toolbars_;
  IProgramActivity& activity_;
  IClipboardText& clipboard_;
  ITypedByHandReminder& reminder_;
  IHookThread& hook_;
  macros::IClock& clock_;
  TFeedbackSounds& sounds_;
  TMainLog& log_;
  ITypingLearner* learner_ = nullptr;
  TTypingSettings settings_;
  TAutotextMatcher matcher_;
  TTypedBuffers buffers_;
  TTargetTracker tracker_;
  std::vector<TQymData*> matches_;
  std::u16string matchText_;  // reused for every character
  TTypedAhead typed_;
  uint64_t reportsArrived_ = 0;
  uint64_t ownKeysPassed_ = 0;
  // The number of the last pass mark sent, and of the last the hook let
  // pass (1 to 0x7FFF; 0 none).
  uint16_t passMarkSent_ = 0;
  uint16_t passMarkPassed_ = 0;
  bool draining_ = false;

  bool switchedOff_ = false;
  // The match.
  TQymData* pendingPhrase_ = nullptr;
  std::u16string matchedText_;
  std::u16string matchTriggerChar_;
  bool matchUsedPrefix_ = false;
  bool outputActive_ = false;
  // The phrase menu at the caret.
  TMenuOfMatch popup_;
  std::u16string suggestionPrefix_;
  // Taken back.
  TQymData* lastExpandedItem_ = nullptr;
  int32_t charsAfterExpansion_ = 0;
  int32_t expansionBackspaces_ = 0;
  int32_t outputCharCount_ = -1;
  int32_t outputLengthLevel_ = 1;
  TQymData* takenBackItem_ = nullptr;
};

}  // namespace qym
