/*
 * Turns the hook's queued key and character reports into edits of a shadow text for each target
 * window, and turns that text into autotext matches and auto-learn steps. A report enters at
 * `HookReport`, waits in `typed_` and is taken out by `DrainReports`; `ProcKey` applies editing
 * keys before `ProcChar` adds the character and searches. A match either opens the phrase menu or
 * sets `pendingPhrase_`, and from then on the queue stands still until that pointer is cleared and
 * no output runs. After an expansion, `TakeBackCheck` uses the counters set by `ExpansionEnded` to
 * notice that the user deletes it again.
 */
#include "app/typing_monitor.h"

#include <algorithm>
#include <exception>

#include "app/buffer_keys.h"
#include "services/program_messages.h"
#include "store/folders.h"
#include "store/store_environment.h"

namespace qym {

namespace {

// The first group is compared with characters, the `kKey` group with key codes. Backspace, Tab and
// Enter have the same numbers in both, but the two values arrive separately and are tested
// separately.
constexpr char16_t kBackspace = 8;
constexpr char16_t kTab = 9;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kEnter = 13;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyCtrlBackspace = 127;
constexpr uint8_t kKeyEscape = 0x1B;
// The optional dialog that reminds of an autotext typed out by hand, and
// its answer Yes.
constexpr int kTypedByHandDialog = 11;
constexpr int kAnswerYes = 6;
// A buffer longer than this is cut at the next sentence delimiter.
constexpr size_t kCutLength = 127;
// How long the program waits for the hook to send the keys it cleared: a
// hook thread that has many keys to send on a loaded machine takes its
// time, and an output that began before would come in among them.
constexpr uint64_t kHookAnswerTimeout = 30000;

}  // namespace

// Only references are kept, so the objects behind the ports must outlive the monitor.
TTypingMonitor::TTypingMonitor(const TTypingPorts& ports)
    : windows_(ports.Windows),
      messages_(ports.Messages),
      target_(ports.Target),
      menu_(ports.Menu),
      toolbars_(ports.Toolbars),
      activity_(ports.Activity),
      clipboard_(ports.Clipboard),
      reminder_(ports.Reminder),
      hook_(ports.Hook),
      clock_(ports.Clock),
      sounds_(ports.Sounds),
      log_(ports.Log),
      matcher_(ports.Clock, ports.Log),
      tracker_(ports.Windows, ports.Log) {}

// 0 stands for "no character" in the callers, such as the character before a caret at the start,
// and so counts as no delimiter.
bool TTypingMonitor::IsWordDelimiter(char16_t c) const {
  return c != 0 && settings_.WordDelimiters().find(c) != std::u16string::npos;
}

bool TTypingMonitor::IsSentenceDelimiter(char16_t c) const {
  return c != 0 && settings_.SentenceDelimiters().find(c) != std::u16string::npos;
}

std::u16string_view TTypingMonitor::LastWord(std::u16string_view text) const {
  // The first character tested is the second-to-last, so a delimiter that ends the text stays with
  // its word: "see you " gives "you ". After two delimiters only the last one is left: "you. "
  // gives " ". A text shorter than two characters comes back whole.
  for (size_t i = text.size() < 2 ? 0 : text.size() - 1; i-- > 0;)
    if (IsWordDelimiter(text[i])) return text.substr(i + 1);
  return text;
}

// ------------------------------------------------------------ conditions

bool TTypingMonitor::IsOwnWindowActive() {
  const WindowHandle foreground = windows_.ForegroundWindow();
  return foreground != 0 && windows_.IsOwnThreadWindow(foreground);
}

bool TTypingMonitor::CanProcessChars() {
  return !outputActive_ && !IsOwnWindowActive() && !activity_.IsFileBusy() && !switchedOff_ &&
         !activity_.IsMainWindowVisible();
}

AutoWordRec* TTypingMonitor::GetTargetBuffer() {
  const WindowHandle target = tracker_.GetTargetWindow();
  if (target == 0) return nullptr;
  // A record is made the first time a window is the target. Its address stays the same while
  // others are added, but `PruneBuffers` frees records, so the pointer must not be kept beyond the
  // current work.
  if (AutoWordRec* rec = buffers_.FindBuffer(target)) return rec;
  return buffers_.AddBuffer(target, 0, windows_.ProgramFileName(target));
}

void TTypingMonitor::PruneBuffers() {
  buffers_.PruneBuffers([this](WindowHandle h) { return windows_.IsWindow(h); });
}

// Items are held here by bare pointer. This must run before the item is freed, or a later
// `PendingMatch`, `TakeBackCheck` or `SetLastExpansion` would use a dead object.
void TTypingMonitor::ForgetItem(const TCustomQymData* item) {
  if (!item) return;
  auto same = [item](const TQymData* p) { return p && static_cast<const TCustomQymData*>(p) == item; };
  if (same(pendingPhrase_)) pendingPhrase_ = nullptr;
  if (same(lastExpandedItem_)) lastExpandedItem_ = nullptr;
  if (same(takenBackItem_)) takenBackItem_ = nullptr;
  if (popup_.Folder && static_cast<const TCustomQymData*>(popup_.Folder) == item) popup_.Folder = nullptr;
  matches_.erase(std::remove_if(matches_.begin(), matches_.end(), same), matches_.end());
  popup_.Matches.erase(std::remove_if(popup_.Matches.begin(), popup_.Matches.end(), same), popup_.Matches.end());
}

// ------------------------------------------------------------- the match

TPhraseMatch TTypingMonitor::MatchOf(TQymData* item) {
  TPhraseMatch match;
  match.Phrase = item;
  match.MatchedText = matchedText_;
  match.TriggerChar = matchTriggerChar_;
  match.UsedPrefix = matchUsedPrefix_;
  match.Window = tracker_.GetTargetWindow();
  match.Menu = popup_;
  return match;
}

TPhraseMatch TTypingMonitor::PendingMatch() {
  if (!pendingPhrase_) return {};
  return MatchOf(pendingPhrase_);
}

// From here on `HoldsReports` is true and no further report is handled. Unlike `MatchAndHandOver`,
// this posts no message; it only sets the pointer.
void TTypingMonitor::AskForOutput(TQymData& item) { pendingPhrase_ = &item; }

void TTypingMonitor::SuggestionMenuShown() {
  popup_.CharsTyped = 0;
  popup_.State = psSuggestions;
  popup_.FromHotkey = false;
}

void TTypingMonitor::HotkeyMenuStarts() {
  // The reset leaves `Matches`, `Folder` and `FromHotkey` as they are, hence the separate
  // assignments below.
  ResetPopupState();
  matchTriggerChar_.clear();
  matchedText_.clear();
  matchUsedPrefix_ = false;
  popup_.Matches.clear();
  popup_.Folder = nullptr;
  popup_.FromHotkey = true;
}

void TTypingMonitor::TrayMenuStarts() {
  matchedText_.clear();
  matchTriggerChar_.clear();
  matchUsedPrefix_ = false;
  popup_.Origin = 2;
  popup_.State = psNone;
  popup_.Folder = nullptr;
  popup_.FromHotkey = false;
}

// ------------------------------------------------------ the output's side

bool TTypingMonitor::HoldsItem(const TCustomQymData* item) const {
  // Plain pointer comparison: a null `item` counts as held whenever one of the two pointers is
  // null. The last matches and the item of the reminder are not looked at.
  return item == static_cast<const TCustomQymData*>(pendingPhrase_) ||
         item == static_cast<const TCustomQymData*>(lastExpandedItem_);
}

TRemovalSettings TTypingMonitor::RemovalSettings() const {
  TRemovalSettings removal;
  removal.BlockEnter = settings_.BlockEnter;
  removal.GlobalPrefix = !matcher_.Settings().GlobalPrefix().empty();
  removal.MinRefineLength = matcher_.Settings().MinRefineLength;
  return removal;
}

WindowHandle TTypingMonitor::ReadForegroundTarget() {
  // Unlike `FollowForeground`, this leaves the last caret rectangle in place when the target
  // changes.
  tracker_.ReadForeground();
  return tracker_.Target();
}

void TTypingMonitor::PendingOutputDone(const TQymData* item) {
  // If another item has been asked for in the meantime, it stays pending.
  if (pendingPhrase_ == item) pendingPhrase_ = nullptr;
}

void TTypingMonitor::MatchSkipped() {
  matchedText_.clear();
  matchTriggerChar_.clear();
  matchUsedPrefix_ = false;
  pendingPhrase_ = nullptr;
}

void TTypingMonitor::MatchUsed(bool typedToo) {
  ResetPopupState();
  // Without `typedToo` the typed text, its trigger and the prefix flag outlive the menu state and
  // can still be read.
  if (typedToo) {
    matchUsedPrefix_ = false;
    matchedText_.clear();
    matchTriggerChar_.clear();
  }
  pendingPhrase_ = nullptr;
  popup_.Folder = nullptr;
  matches_.clear();
}

void TTypingMonitor::FolderMenuShown(TCustomQymFolder& folder) {
  popup_.State = psFolder;
  popup_.Folder = &folder;
}

void TTypingMonitor::SetLastExpansion(TQymData* item, bool wished) {
  // The previous item is released from its skip before the new one takes its place, so a skip ends
  // with the next expansion reported here, also when that is the same item. Its count of
  // taken-back expansions stays.
  if (lastExpandedItem_) {
    lastExpandedItem_->SetSkipNextTime(false);
    if (wished) lastExpandedItem_->SetAutotextWished(false);
  }
  lastExpandedItem_ = item;
}

void TTypingMonitor::ExpansionStarts() {
  outputCharCount_ = 0;
  expansionBackspaces_ = 0;
}

void TTypingMonitor::ExpansionEnded(int32_t charCount, int32_t lengthLevel) {
  outputCharCount_ = charCount;
  outputLengthLevel_ = lengthLevel;
  // 0 makes the next Backspace count against the expansion itself; characters typed after it have
  // to be deleted first, see `TakeBackCheck`.
  charsAfterExpansion_ = 0;
}

// -------------------------------------------------------- the hook's reports

void TTypingMonitor::HookReport(bool isChar, uintptr_t wParam, intptr_t lParam) {
  // Counted on arrival, not when handled, so the number also moves while an output holds the
  // queue.
  ++reportsArrived_;
  // Escape stops a running output at once; the key itself waits its turn
  // like any other.
  const uint8_t key = uint8_t((isChar ? uintptr_t(lParam) : wParam) & 0xFF);
  // The key code is in the low byte of `lParam` for a character and of `wParam` for a key. When
  // the report's turn comes, `ProcKey` cancels once more and also tells the hook that no menu
  // takes keys.
  if (key == kKeyEscape && outputActive_) activity_.CancelOutput();
  typed_.Add({isChar, wParam, lParam});
  DrainReports();
}

void TTypingMonitor::DrainReports() {
  // One report at a time: a report that arrives while one is handled (the
  // handlers let messages run) waits for its turn.
  if (draining_) return;
  // `Done` clears the flag on every way out, including an exception the handler below does not
  // catch. A flag left set would stop the queue for good.
  draining_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{draining_};
  // `HoldsReports` is asked again before each report, because the one just handled may have set
  // `pendingPhrase_`; the rest then stay queued until after the output.
  while (!typed_.Empty() && !HoldsReports()) {
    const TTypedReport r = typed_.TakeFront();
    // An error costs only the report that caused it; the ones behind it are still handled.
    try {
      if (r.IsChar)
        WMHookChar(r.WParam, r.LParam);
      else
        WMHookKey(r.WParam, r.LParam);
    } catch (const std::exception& e) {
      log_.WriteError(u"ProcChar -> ", e.what(), enProcChar);
    }
    // Also reached after an error, so a failed report counts as handled and its key is not kept
    // back in the hook.
    typed_.Handled(r.LParam);
  }
  // A report that asked for an output keeps its key until the output
  // begins.
  if (!HoldsReports()) ReleaseHandledKeys();
}

void TTypingMonitor::ReleaseHandledKeys() {
  // A number of 0 means there is nothing to clear, and no message is posted.
  if (const uint16_t seq = typed_.TakeClearance()) hook_.PostHookMessage(HM_KeysHandled, seq, 0);
}

bool TTypingMonitor::KeysReachTarget() {
  // With no answer needed, or no hook to give one, waiting would only run into the timeout.
  if (!typed_.AnswerNeeded() || !hook_.HookRunning()) {
    ReleaseHandledKeys();
    return true;
  }
  // The result is dropped because the message below carries the last handled number itself.
  typed_.TakeClearance();
  const uint32_t request = typed_.Ask();
  hook_.PostHookMessage(HM_KeysHandled, typed_.LastHandled(), intptr_t(request));
  const uint64_t start = clock_.TickCount();
  // The keys the hook sends on meanwhile stay queued for the loop that
  // owns them: taken from here they would miss an open menu or a dialog.
  for (;;) {
    // The hook's answer arrives as a message on this same thread, so it is seen only if messages
    // are let through here. Reports that come in with it are queued by `HookReport`; during a
    // drain or an output they are not handled from inside this wait.
    messages_.ProcessMessagesButInput();
    if (typed_.IsAnswered(request)) {
      if (log_.Debug())
        log_.WriteLog(u"Waited keys sent in: " + IntText(int64_t(clock_.TickCount() - start)), lcKeys, true);
      return true;
    }
    // Tested after the answer, so one that came in with the last round of messages still counts.
    if (clock_.TickCount() - start >= kHookAnswerTimeout) break;
    messages_.WaitForMessages(1);
  }
  log_.WriteLog(u"The keyboard hook did not answer", lcKeys, true);
  return false;
}

bool TTypingMonitor::SendPassMark() {
  if (!hook_.HookRunning()) return false;
  // The number after `kHookReportSeqMask` is 1, not 0, since 0 means that no mark was sent or
  // passed: 0x7FFE is followed by 0x7FFF and then by 1.
  const uint16_t number = passMarkSent_ >= kHookReportSeqMask ? 1 : uint16_t(passMarkSent_ + 1);
  if (!hook_.SendPassMark(number)) return false;
  // Stored only once the mark is out. After a failed send `PassMarkPassed` would otherwise wait
  // for a mark that never comes.
  passMarkSent_ = number;
  return true;
}

std::optional<uint16_t> TTypingMonitor::MarkBehindOwnKeys() {
  if (!SendPassMark()) return std::nullopt;
  return passMarkSent_;
}

bool TTypingMonitor::MarkPassed(uint16_t number) const {
  if (passMarkPassed_ == 0) return false;
  // Marks are numbered 1 to `kHookReportSeqMask` in turn, and pass the hook
  // in the order sent: the last one passed is `number` or one sent after it.
  const auto after = [](uint16_t from, uint16_t to) { return (to + kHookReportSeqMask - from) % kHookReportSeqMask; };
  // Both distances are counted forward from `number`, so the wrap does not matter. Number 32766,
  // passed 1, sent 2: 2 <= 3, passed. Number 5, passed 4, sent 6: 32766 <= 1 is false, so the mark
  // is still on its way.
  return after(number, passMarkPassed_) <= after(number, passMarkSent_);
}

// -------------------------------------------------------------- messages

bool TTypingMonitor::ReachedNoWindow(intptr_t lParam) {
  // No window was in front when the key was pressed. A key that passed the
  // hook at once went to none, whatever window is in front by the time it
  // is handled (which on a loaded machine may be seconds later). A key that
  // waited in the hook goes on once the keys before it are handled, about
  // now: to the window in front, if one has come.
  if (!(uint64_t(lParam) & kHookReportNoWindowBit)) return false;
  if (ReportWaits(lParam) && windows_.ForegroundWindow() != 0) return false;
  if (log_.Debug()) log_.WriteLog(u"Key typed while no window has the keyboard", lcKeys, true);
  return true;
}

void TTypingMonitor::WMHookChar(uintptr_t wParam, intptr_t lParam) {
  const char16_t ch = char16_t(wParam & 0xFFFF);
  const uint8_t key = uint8_t(lParam & 0xFF);
  const uint8_t extended = uint8_t((lParam >> 8) & 0xFF);
  if (ReachedNoWindow(lParam)) return;
  if (CanProcessChars()) {
    // Must come before `ProcKey`, which edits the buffer of the current target; otherwise the
    // first key in a new window would change the old window's text.
    FollowForeground();
    const uint8_t modifiers = ModifiersOf(lParam);
    if (ProcKey(key, true, modifiers)) {
      // Other control characters, such as 3 from Ctrl+C or 27 from Escape, are not text and must
      // not enter the buffer. Their key has already had its effect in `ProcKey`. 127 is not caught
      // here and reaches `ProcChar`.
      if (ch < 32 && ch != kBackspace && ch != kTab && ch != kLineFeed && ch != kEnter) {
        if (log_.Debug()) log_.WriteLog(u"Chars processing skiped: " + IntText(ch), lcGeneral, true);
        return;
      }
      ProcChar(ch, key, extended, modifiers);
      return;
    }
  }
  // Reached when characters are not processed or the menu consumed the key. `SendOn` acts only on
  // Enter and Tab, so `kKeyTab` as the key for all else has no effect.
  SendOn(ch, ch == kEnter ? kKeyEnter : kKeyTab, extended);
  // The key, not the character: what is typed stays out of the log.
  if (log_.Debug()) log_.WriteLog(u"Chars processing skiped: key " + IntText(key), lcGeneral, true);
}

void TTypingMonitor::FollowForeground() {
  if (tracker_.ReadForeground()) target_.ClearLastCaretRect();
}

void TTypingMonitor::WMHookKey(uintptr_t wParam, intptr_t lParam) {
  if (ReachedNoWindow(lParam)) return;
  FollowForeground();
  ProcKey(uint8_t(wParam & 0xFF), false, ModifiersOf(lParam));
}

uint8_t TTypingMonitor::ModifiersOf(intptr_t lParam) {
  const unsigned given = unsigned(uintptr_t(lParam) >> kHookModifierShift) & 0xFF;
  // The state sent with the report is that of the key press. Without the flag the keyboard is
  // asked now, and a modifier may have been released since.
  if (given & kHookModifiersGiven) return uint8_t(given & ~kHookModifiersGiven);
  return target_.ModifierState();
}

// ------------------------------------------------------------ key processing

bool TTypingMonitor::ProcKey(uint8_t key, bool fromChar, uint8_t modifiers) {
  bool consumed = false;
  // Two separate answers: `handled` keeps the key out of the target's buffer, `consumed` also
  // stops its character. The menu gets the key first, so a key that moves in it does not move the
  // shadow caret.
  bool handled = menu_.PhraseMenuOpen() && menu_.PhraseMenuKey(key, modifiers, consumed);
  if (key == kKeyEscape) {
    activity_.CancelOutput();
    hook_.PostHookMessage(HM_PopupKeysAll, 0);
    handled = true;
  }
  if (!handled && !IsOwnWindowActive()) EditBufferByKey(key, fromChar, modifiers);
  return !consumed;
}

void TTypingMonitor::EditBufferByKey(uint8_t key, bool fromChar, uint8_t modifiers) {
  AutoWordRec* buffer = GetTargetBuffer();
  if (!buffer) return;
  // A deleted word delimiter that ends a word of the current sentence
  // takes that word back out of the auto-learn engine.
  bool learnTakeBack = false;
  // Asked before `ApplyBufferKey`, because afterwards the deleted character can no longer be
  // looked at.
  const TDeletedSide side = DeletedSide(*buffer, key, modifiers);
  if (side != TDeletedSide::kNone && learner_) {
    buffer->Normalise();
    const std::u16string& text = buffer->Text;
    const int32_t caret = buffer->CaretPos;
    // Delete counts only just before the last character.
    const int32_t at = side == TDeletedSide::kBefore ? caret - 1 : caret;
    const bool candidate = side == TDeletedSide::kBefore || at == int32_t(text.size()) - 1;
    // With "see you " and the caret at the end, Backspace deletes the blank behind "u": one word
    // goes back. In "you. " the blank follows another delimiter and ended no word, so nothing is
    // taken back. Delimiters before `LearnStart` belong to an earlier sentence.
    learnTakeBack = candidate && IsWordDelimiter(text[size_t(at)]) &&
                    (at == 0 || !IsWordDelimiter(text[size_t(at - 1)])) && at + 1 > buffer->LearnStart;
  }
  const TBufferKeyEffect effect = ApplyBufferKey(*buffer, key, modifiers, fromChar);
  if (effect.takeBack) TakeBackCheck(effect.afterBackspace);
  // `learner_` needs no test here: `learnTakeBack` is only set when there is one.
  if (learnTakeBack && learner_->IsAppAllowed(buffer->AppName)) learner_->RemoveLastWord();
  if (effect.emptied) FinishSentence(buffer, false);
  // Posted, not done here: `WMPasteIntoBuffer` reads the clipboard in a later message and checks
  // there that the target is still this window.
  if (effect.paste && settings_.WatchClipboard) messages_.PostPasteIntoBuffer(buffer->Handle, buffer->Handle2);
  if (settings_.AlToolbar) toolbars_.ToolbarBufferChanged(*buffer);
}

void TTypingMonitor::WMHookMouseClick(int32_t x, int32_t y) {
  if (windows_.IsOwnWindowAt(x, y)) return;
  ClosePopups();
  toolbars_.CloseToolbarSubmenus();
  hook_.PostHookMessage(HM_PopupKeysAll, 0);
  // Looks up without creating, so a click adds no record. Both calls that get the pointer accept
  // null. The text is emptied because a click can put the caret where the shadow copy cannot
  // follow.
  AutoWordRec* buffer = buffers_.FindBuffer(tracker_.GetTargetWindow());
  TTypedBuffers::ClearBuffer(buffer);
  // -1 marks the last expansion as no longer traceable; `TakeBackCheck` then stops before it
  // counts against the item.
  outputCharCount_ = -1;
  charsAfterExpansion_ = 0;
  FinishSentence(buffer, false);
}

void TTypingMonitor::WMTargetActivated(WindowHandle wnd, uint32_t event) {
  // Drops 0 and handles that are negative as signed numbers.
  if (activity_.MacroRunning() || intptr_t(wnd) <= 0) return;
  if (tracker_.TargetActivated(wnd, event)) target_.ClearLastCaretRect();
}

void TTypingMonitor::WMPasteIntoBuffer(WindowHandle handle, WindowHandle /*handle2*/) {
  if (!settings_.WatchClipboard) return;
  AutoWordRec* buffer = GetTargetBuffer();
  if (!buffer || buffer->Handle != handle) return;
  const std::u16string text = clipboard_.ReadClipboardText();
  TTypedBuffers::PasteIntoBuffer(*buffer, text);
  if (log_.Debug())
    log_.WriteLog(u"Pasted into buffer: " + IntText(int64_t(text.size())) + u" characters", lcKeys);
}

void TTypingMonitor::WMTypedByHandReminder() {
  TQymData* item = takenBackItem_;
  // Cleared before the dialog opens, so a second reminder message finds no item and returns.
  takenBackItem_ = nullptr;
  if (!item || !IsOptionalDialogEnabled(kTypedByHandDialog)) return;
  const TTextOf textOf = [](int number, const std::u16string& current) {
    // An empty stored text leaves the dialog's current one in place.
    const std::u16string text = StoreText(number);
    return text.empty() ? current : text;
  };
  const TCheckBoxAnswer answer = reminder_.AskTypedByHand(OptionalDialogRequest(kTypedByHandDialog, nullptr, textOf));
  if (answer.result == kAnswerYes) {
    // Ticked, the reminder is not shown again.
    if (answer.checked) DialogFlags()[kTypedByHandDialog] = false;
    reminder_.ShowItemInEditor(*item);
  } else {
    target_.ActivateTarget();
  }
}

void TTypingMonitor::ShowMatchesAtCaret(const std::vector<TQymData*>& items, std::u16string_view appName) {
  if (activity_.IsFileBusy() || switchedOff_ || activity_.IsMainWindowVisible()) return;
  // Messages may run in between: the menu gets its own copies.
  const std::vector<TQymData*> offered = items;
  const std::u16string app(appName);
  messages_.ProcessMessages();
  // The target is asked for only now, since the messages just handled may have changed it.
  const macros::TRect caret = target_.CaretRectOf(tracker_.GetTargetWindow(), settings_.CaretPositionMode);
  menu_.ShowMatchPopup(caret, app, offered);
}

void TTypingMonitor::SetPopupKeyMode(int mode) {
  switch (mode) {
    case 0: hook_.PostHookMessage(HM_PopupKeysAll, 1); break;
    case 1: hook_.PostHookMessage(HM_PopupKeysUpDown, 1); break;
    case 2: hook_.PostHookMessage(HM_PopupKeysLeftRight, 1); break;
    case 3: hook_.PostHookMessage(HM_PopupKeysNone, 1); break;
    default: hook_.PostHookMessage(HM_PopupKeysAll, 0); break;
  }
}

void TTypingMonitor::ClosePopups() {
  suggestionPrefix_.clear();
  menu_.CloseMenus();
  hook_.PostHookMessage(HM_PopupKeysAll, 0);
}

// ----------------------------------------------------- character processing

void TTypingMonitor::SendOn(char16_t ch, uint8_t key, uint8_t extended) {
  // Any other key, or any key at all without `BlockEnter`, has already gone to the target through
  // the hook; sending it here would type it twice.
  if (!settings_.BlockEnter || (ch != kEnter && ch != kTab)) return;
  // The keys typed before it reach the target first.
  KeysReachTarget();
  // Sent even if `KeysReachTarget` gave up, so the user's Enter or Tab is not lost. The extended
  // flag tells the keypad's Enter from the main one.
  target_.SendKeyOn(key, extended == 1);
}

void TTypingMonitor::FinishSentence(AutoWordRec* buffer, bool commit) {
  if (learner_ && buffer) learner_->FinishLearnSentence(*buffer, commit);
}

void TTypingMonitor::LogControl(const AutoWordRec& buffer) {
  log_.WriteLog(u"Current control: " + Hex8(buffer.Handle) + u" / " + Hex8(buffer.Handle2), lcWindows);
}

void TTypingMonitor::CountPopupChars(uint8_t key) {
  if (key == kKeyBackspace || key == kKeyCtrlBackspace) {
    if (popup_.State == psSuggestions && !suggestionPrefix_.empty()) suggestionPrefix_.pop_back();
    // A Backspace with nothing typed since the menu opened deletes text from before it, so the
    // menu no longer fits and closes.
    if (popup_.CharsTyped < 1)
      ClosePopups();
    else if (key == kKeyBackspace)
      --popup_.CharsTyped;
    else
      popup_.CharsTyped = 0;
  } else {
    ++popup_.CharsTyped;
  }
  const int limit = popup_.State == psSuggestions ? settings_.MaxCharsAfterPopupAL : settings_.MaxCharsAfterPopup;
  // With a limit of 3 the menu stays open for three characters and closes at the fourth.
  if (popup_.CharsTyped > limit) {
    popup_.CharsTyped = 0;
    ClosePopups();
    menu_.ClearPhraseMenu();
  }
}

void TTypingMonitor::ProcChar(char16_t ch, uint8_t key, uint8_t extended, uint8_t modifiers) {
  bool sentOn = false;
  try {
    AutoWordRec* buffer = GetTargetBuffer();
    if (activity_.IsFileBusy() || switchedOff_ || !buffer) {
      // Characters typed in this state are not recorded, so an older text would no longer match
      // what the window shows.
      TTypedBuffers::ClearBuffer(buffer);
      SendOn(ch, key, extended);
      if (log_.Debug()) log_.WriteLog(u"ProcChar skiped: key " + IntText(key), lcGeneral, true);
      return;
    }
    if (ch == 0) return;
    // With Shift as the hook saw the key: a capital the target shows
    // without one was typed with it all the same.
    if (log_.Debug())
      log_.WriteLog(u"Got char: key " + IntText(key) + ((modifiers & macros::mbShift) ? u" with Shift" : u""),
                    lcKeys);

    if (menu_.PhraseMenuOpen()) CountPopupChars(key);

    bool needsMenu = false;
    bool singleFolder = false;
    if (key == kKeyCtrlBackspace || ch == 127) {
      // Ctrl+Backspace in many programs: everything typed is gone.
      TTypedBuffers::ClearBuffer(buffer);
      // Must run before `outputCharCount_` becomes -1 below, which would end the check without
      // counting. False skips the required number of Backspaces, as one key press removes it all.
      TakeBackCheck(false);
      FinishSentence(buffer, false);
      charsAfterExpansion_ = 0;
      outputCharCount_ = -1;
      matches_.clear();
    } else {
      buffer->Normalise();
      // A typed character replaces the selection in the target, so the shadow text does the same
      // before the match. Both this and typing away from the end set `Edited`, which makes the
      // auto-learn sentence be read again as a whole.
      if (buffer->SelLength >= 1) {
        buffer->Edited = true;
        buffer->DeleteSelection();
      } else if (buffer->CaretPos != int32_t(buffer->Text.size())) {
        buffer->Edited = true;
      }
      // The increment is part of the test: with `maxUnwantedChars` at 10, the eleventh character
      // after an expansion marks it as wished, and `TakeBackCheck` then leaves the item alone.
      if (key != kKeyBackspace && lastExpandedItem_ &&
          ++charsAfterExpansion_ > settings_.maxUnwantedChars)
        lastExpandedItem_->SetAutotextWished(true);
      if (log_.Debug()) {
        log_.WriteLog(u"Current text: " + IntText(buffer->CaretPos) + u" characters before the caret", lcKeys);
        LogControl(*buffer);
      }

      MatchAndHandOver(*buffer, ch, key, extended, false, needsMenu, singleFolder);
      // The same condition as in `SendOn`: without a match the key has gone out already, and the
      // handler at the end must not send it again if a later step throws.
      sentOn = matches_.empty() && settings_.BlockEnter && (ch == kEnter || ch == kTab);

      const bool matched = !matches_.empty();
      // Learning goes on unless a single phrase is about to be output; a menu or a folder leaves
      // open whether the typed text is replaced.
      if (learner_ && (!matched || singleFolder || needsMenu) && learner_->IsAppAllowed(buffer->AppName))
        LearnStep(*buffer, ch, key, matched);
    }

    // A long buffer is cut at a sentence end.
    if (IsSentenceDelimiter(ch) && buffer->Text.size() > kCutLength && matches_.empty() &&
        (!menu_.PhraseMenuOpen() || popup_.State == psSuggestions)) {
      // With 127 characters in the buffer, a typed full stop makes 128 and everything before the
      // caret goes. Not done after a match, whose text is still in use. The counters are reset
      // because the last expansion may have been cut away.
      buffer->CutBeforeCaret();
      outputCharCount_ = -1;
      charsAfterExpansion_ = 0;
      if (settings_.AlToolbar) toolbars_.ToolbarBufferChanged(*buffer);
    }
    if (log_.Debug()) {
      log_.WriteLog(u"Current input: " + IntText(int64_t(buffer->Text.size())) + u" characters", lcKeys);
      LogControl(*buffer);
    }
  } catch (const std::exception& e) {
    log_.WriteError(u"ProcChar -> ", e.what(), enProcChar);
    if (!sentOn) SendOn(ch, key, extended);
  }
}

void TTypingMonitor::RecheckAutotext() {
  AutoWordRec* buffer = GetTargetBuffer();
  if (!buffer) return;
  bool needsMenu = false;
  bool singleFolder = false;
  // With `recheck` set nothing is inserted or sent on; the zeros stand for a key that does not
  // exist.
  MatchAndHandOver(*buffer, 0, 0, 0, true, needsMenu, singleFolder);
}

void TTypingMonitor::MatchAndHandOver(AutoWordRec& buffer, char16_t ch, uint8_t key, uint8_t extended,
                                      bool recheck, bool& needsMenu, bool& singleFolder) {
  // A view into the buffer's text, valid only until `InsertAtCaret` below; the search therefore
  // works on the copy in `matchText_`.
  const std::u16string_view before = TTypedBuffers::GetTextBeforeCaret(&buffer);
  matchText_.assign(before);
  char16_t trigger;
  if (recheck || key == kKeyBackspace) {
    // On a recheck or after Backspace the buffer already holds the final text, so its last
    // character is the trigger. Otherwise `ch` is not in the buffer yet and is added to the copy
    // alone: "bt" and a typed "w" search for "btw" with trigger "w".
    trigger = before.empty() ? char16_t(0) : before.back();
  } else {
    trigger = ch;
    matchText_ += ch;
  }
  bool usedPrefix = false;
  try {
    matcher_.FindAutotextMatches(matches_, matchText_, buffer.AppName, trigger, usedPrefix);
  } catch (const std::exception& e) {
    log_.WriteError(u"Exception while parsing autotext: ", e.what(), enParseAutotext);
  }
  const bool matched = !matches_.empty();
  // After a match a held-back Enter or Tab is not sent here, or the target would get it before the
  // expansion.
  if (!recheck && !matched) SendOn(ch, key, extended);

  singleFolder = matches_.size() == 1 && matches_[0]->IsFolder();
  needsMenu = matches_.size() > 1 || (matches_.size() == 1 && !matches_[0]->AutoPaste());

  // `ProcKey` has already applied a Backspace. An Enter or Tab that completed a match stays out of
  // the buffer, though `matchText_` and so `matchedText_` contain it.
  if (!recheck && key != kKeyBackspace && !((key == kKeyEnter || key == kKeyTab) && matched)) {
    buffer.InsertAtCaret(std::u16string_view(&ch, 1));
    if (settings_.AlToolbar) toolbars_.ToolbarBufferChanged(buffer);
  }

  if (!matched) return;
  popup_.FromHotkey = false;
  sounds_.PlayFoundSound();
  if (log_.Debug()) log_.WriteLog("Found phrases -> expanding Autotext", lcKeys);
  popup_.Origin = 0;
  matchUsedPrefix_ = usedPrefix;
  matchedText_ = matchText_;
  matchTriggerChar_ = trigger ? std::u16string(1, trigger) : std::u16string();
  popup_.CharsTyped = 0;
  if (!needsMenu && !singleFolder) popup_.State = psNone;
  if (needsMenu) {
    ShowMatchesAtCaret(matches_, buffer.AppName);
  } else {
    // Exactly one item is left in this branch. Setting the pointer makes `DrainReports` stop after
    // this report, so keys typed behind it wait until the output has been dealt with.
    pendingPhrase_ = matches_[0];
    messages_.PostPastePhrase();
  }
}

// -------------------------------------------------------------- auto-learn

void TTypingMonitor::LearnStep(AutoWordRec& buffer, char16_t ch, uint8_t key, bool matched) {
  // Errors in learning end here and do not disturb the handling of the character itself.
  try {
    if (log_.Debug()) log_.WriteLog("Searching for Autolearn suggestions", lcKeys);
    buffer.Normalise();
    const int32_t caret = buffer.CaretPos;
    const std::u16string& text = buffer.Text;
    // `t` is the character just typed, `p` the one before it; 0 where the text does not reach that
    // far.
    const char16_t t = caret >= 1 ? text[size_t(caret - 1)] : char16_t(0);
    const char16_t p = caret >= 2 ? text[size_t(caret - 2)] : char16_t(0);
    // Keeps the prefix in step with the word typed under an open suggestion menu;
    // `CountPopupChars` takes a character off for Backspace.
    if (popup_.State == psSuggestions && menu_.PhraseMenuOpen() && key != kKeyBackspace) suggestionPrefix_ += ch;
    if (!learner_->IsActive() || buffer.SelLength != 0) return;

    const bool typed = key != kKeyBackspace && key != kKeyCtrlBackspace;
    // The words from the sentence start up to `end` characters of the text.
    auto sentence = [&](int32_t end) {
      // `LearnStart` is 1-based and 0 is read as 1. In "Hi. You are" with `LearnStart` 5 and `end`
      // 11, the part from index 4 is "You are".
      const size_t from = size_t(std::max(buffer.LearnStart, 1) - 1);
      return from < size_t(end) ? std::u16string_view(text).substr(from, size_t(end) - from) : std::u16string_view();
    };
    const std::u16string_view beforeCaret = std::u16string_view(text).substr(0, size_t(caret));

    // The full stop typed after "Go now" is still a word step, as "w" is before it. The blank that
    // follows has the full stop before it and becomes a sentence step.
    if ((caret == 1 || (caret > 1 && !IsSentenceDelimiter(p))) && t != kEnter && t != kTab && typed) {
      // Word step.
      if (buffer.Edited) {
        if (IsWordDelimiter(t)) {
          // After an edit the engine's words may be out of date, so at the next delimiter it gets
          // the sentence anew. `Edited` stays set while the caret is inside the text, and no
          // suggestions are asked for meanwhile.
          learner_->SyncSentenceWords(sentence(caret));
          if (caret == int32_t(text.size())) buffer.Edited = false;
        }
        return;
      }
      // A word the engine does not know yet joins the sentence as pending:
      // a new sentence is learned when it ends.
      if (matched || menu_.PhraseMenuOpen())
        LearnFinishedWord(beforeCaret);
      else
        RequestSuggestions(beforeCaret, buffer, true);
      return;
    }
    if (caret >= 1 && typed &&
        (IsWordDelimiter(t) || caret == 1 || t == kEnter ||
         (IsSentenceDelimiter(p) && caret - 1 >= buffer.LearnStart))) {
      // Sentence step.
      if (buffer.Edited) {
        // `caret - 1` leaves out the character just typed, which is not part of the sentence.
        learner_->SyncSentenceWords(sentence(caret - 1));
        buffer.Edited = false;
      } else if (learner_->SentenceWordCount() > 0) {
        LearnFinishedWord(beforeCaret);
      }
      // A sentence delimiter alone does not end the sentence; a word delimiter must follow. In
      // "3.5" the 5 comes after a full stop, but the sentence stays open.
      if (caret == 1 || (IsSentenceDelimiter(p) && IsWordDelimiter(t)) || t == kEnter || t == kTab)
        FinishSentence(&buffer, true);
      return;
    }
    // A Backspace comes down to here: a deletion inside the current sentence has to be read again
    // later.
    if (caret != int32_t(text.size()) && caret > buffer.LearnStart) buffer.Edited = true;
  } catch (const std::exception& e) {
    log_.WriteError(u"Error while searching for suggestions: ", e.what(), enSuggestions);
  }
}

void TTypingMonitor::LearnFinishedWord(std::u16string_view text) {
  const std::u16string_view word = LastWord(text);
  // Only a word with its closing delimiter is added, such as "you "; a lone delimiter has length 1
  // and is passed over.
  if (word.size() > 1 && IsWordDelimiter(word.back())) learner_->AddWord(word, 1);
}

void TTypingMonitor::RequestSuggestions(std::u16string_view text, AutoWordRec& buffer, bool flag) {
  if (!learner_->IsAppAllowed(buffer.AppName)) return;
  const std::u16string_view word = LastWord(text);
  if (word.empty()) return;
  bool any = false;
  // An unfinished word asks for completions and becomes the prefix. A word closed by a delimiter
  // asks for the words that may follow, and there the prefix is empty.
  if (!IsWordDelimiter(word.back())) {
    any = learner_->GetCompletions(word);
    if (any) suggestionPrefix_.assign(word);
  } else if (word.size() > 1) {
    bool found = false;
    if (learner_->GetNextWords(word, flag, found)) {
      any = found;
      if (found) suggestionPrefix_.clear();
      if (learner_->SentenceWordCount() == 1) {
        // The first word of a sentence fixes its start: in "Hi. You " the caret is at 8 and "You "
        // has 4 characters, so 8 - 4 + 1 = 5, the 1-based place of "Y".
        buffer.LearnStart = buffer.CaretPos - int32_t(word.size()) + 1;
        buffer.Edited = false;
      }
    }
  }
  if (!any) {
    learner_->NoSuggestion();
    return;
  }
  sounds_.PlayAutoLearnPopupSound();
  // `text` and `word` point into the buffer and must not be used after this call, as a handled
  // message may change it.
  messages_.ProcessMessages();
  learner_->ShowSuggestionPopup(target_.CaretRectOf(tracker_.GetTargetWindow(), settings_.CaretPositionMode));
}

// -------------------------------------------------------------- taken back

void TTypingMonitor::EditorShown() {
  if (lastExpandedItem_) lastExpandedItem_->SetSkipNextTime(false);
}

void TTypingMonitor::TakeBackCheck(bool afterBackspace) {
  TQymData* item = lastExpandedItem_;
  // `SkipNextTime` also keeps further Backspaces of the same take-back from being counted as new
  // ones.
  if (!item || item->SkipNextTime() || item->AutotextWished()) return;
  // Characters typed behind the expansion are used up first: after two of them, two Backspaces
  // bring the count to 0 and only the third counts against the expansion.
  if (charsAfterExpansion_ <= 0)
    ++expansionBackspaces_;
  else
    --charsAfterExpansion_;
  if (outputCharCount_ < 0) return;
  // Single Backspaces must reach `outputLengthLevel_` before the expansion counts as taken back; a
  // level of 1 needs one.
  if (afterBackspace && expansionBackspaces_ < outputLengthLevel_) return;
  item->SetBadAutotextCount(item->BadAutotextCount() + 1);
  // The first and second time give 1 and 2 and skip the next expansion. The third sets the count
  // back to 0 and posts the reminder.
  if (item->BadAutotextCount() < 3) {
    item->SetSkipNextTime(true);
    sounds_.PlayNextSkipSound();
  } else {
    item->SetBadAutotextCount(0);
    item->SetSkipNextTime(false);
    takenBackItem_ = item;
    messages_.PostTypedByHandReminder();
    // Without a last item the Backspaces that follow return at the top and do not start a new
    // count.
    lastExpandedItem_ = nullptr;
  }
}

}  // namespace qym
