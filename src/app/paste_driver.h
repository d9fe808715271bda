// The phrase output: runs one chosen item into the program that has the
// keyboard focus. For a phrase or variable it suspends the keyboard hook,
// brings the target to the front, deletes the typed autotext, saves the
// clipboard, outputs the phrase by its content (plain text through the
// macro engine, typed key by key or pasted; formatted content, pictures and
// documents through the clipboard and Ctrl+V), moves the caret back to the
// cursor mark, restores the clipboard and resumes the hook; for a folder it
// shows the folder's menu at the caret. It is the macro engine's output, its
// control, the target's activation and the form step.
//
// What the user types while an output waits or runs waits in the hook
// library and is handled after it (typing_monitor.h, hook/hook_thread.h),
// whatever the phrase's macros do: the hook stays suspended from the
// start of the output to its end, through values, nested phrases, keys,
// loops, actions and questions. A window of the phrase that asks the user
// (input, calendar, form, message box, phrase choice, a failed action's
// confirmation) is a question: before it opens, the target takes the keys
// sent to it (`QuestionWindow`); while it has the keyboard the user's keys
// go to it (the hook passes keys to the program's own window in front);
// when it closes the program brings the target back, and keys the output
// sent that still reached the window are kept back from it and sent to
// the target again (`BackFromQuestion`). An action that waits for another
// program (the mail macro's mail program and its send window) gives it
// the keyboard meanwhile (`OtherProgramsTurn`): what the user types then
// goes to the window that has the focus at once, while the keys typed
// before keep waiting for the output.
// The output types into one window, its target: before every key it
// checks that the target (or a dialog of its program) is still in front,
// and stops for good when the user went elsewhere; after an action of the
// phrase it follows the window the action brought to the front. Escape
// stops it at the next key. It keeps at most a few keys ahead of the
// target (`PaceOutput`), so that what it stops leaves nothing queued.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clipboard_backup.h"
#include "app/feedback_sounds.h"
#include "app/hook_messages_port.h"
#include "app/output_consent.h"
#include "app/output_port.h"
#include "app/macro_clipboard.h"
#include "app/output_settings.h"
#include "app/phrase_hotkeys.h"
#include "app/phrase_match.h"
#include "app/removal.h"
#include "app/store_macro_items.h"
#include "macros/key_by_key_paste.h"
#include "macros/macro_engine.h"
#include "macros/macro_system_port.h"
#include "macros/target_window.h"

namespace qym {

class TCustomQymPhrase;
class TQymPhrase;

// The numbers of the output's error lines.
enum TOutputErrorNumber : int {
  enPreparePaste = 9,
  enPastePhrase = 10,
  enPictureFile = 26,
  enRestoreClipboard = 31,
  enSaveClipboard = 32,
  enSetClipboard = 34,
  enActivateTarget = 44,
};

// The seams the output works through.
struct TPasteDriverPorts {
  ITypingSide& Monitor;  // the typing monitor as the output sees it
  macros::TTargetWindow& Target;  // the keyboard output and the window side
  IClipboard& Clipboard;
  IHookThread& Hook;
  TFeedbackSounds& Sounds;
  TMainLog& Log;
  IOutputWindows& Windows;
  IOutputRecords& Records;
  IOutputLearning& Learning;
  IClipboardContent& Content;
  ICurrentUser& User;
  macros::IMacroMessages& Messages;  // the macros' optional dialogs and texts
};

// The content of one clipboard output.
struct TClipboardPiece {
  std::u16string Text;
  std::u16string Rtf;   // 8-bit RTF, one byte per unit
  std::u16string Html;  // UTF-8 bytes, one per unit
  const TClipboardFormatData* Metafile = nullptr;
  const std::string* Document = nullptr;
  uint8_t Kind = 0;  // the content kind, 0 plain to 4 document
};

class TPasteDriver;

// The macros' input and calendar windows as questions of the running
// output (`TPasteDriver::QuestionWindow`).
class TOutputQuestions final : public macros::IRunTimeDialogs {
 public:
  TOutputQuestions(macros::IRunTimeDialogs& dialogs, macros::ITargetActivation& output)
      : dialogs_(dialogs), output_(output) {}
  macros::TInputAnswer AskInput(const macros::TInputQuestion& question) override;
  std::optional<macros::TDateTimeValue> AskDate(const macros::TDateQuestion& question) override;

 private:
  macros::IRunTimeDialogs& dialogs_;
  macros::ITargetActivation& output_;
};

class TPasteDriver final : public macros::IMacroOutput,
                           public macros::IOutputControl,
                           public macros::ITargetActivation,
                           public macros::IMacroForms,
                           public macros::IMacroWaiter,
                           public IOutputClipboard {
 public:
  explicit TPasteDriver(const TPasteDriverPorts& ports);
  ~TPasteDriver() override;

  TOutputSettings& Settings() { return settings_; }
  TOutputStats& Stats() { return stats_; }
  macros::TMacroState& MacroState() { return state_; }
  macros::TMacroHandlers& Handlers() { return handlers_; }
  // The main phrase file's autotext index, for the macros; none until
  // phrase files load.
  void SetAutotextSource(const IAutotextSource* source) {
    store_.SetSource(source);
    engine_.SetStore(source ? &store_ : nullptr);
  }
  // Drops every reference to an item that is going away.
  void ForgetItem(const TCustomQymData* item) { store_.Forget(item); }
  // The main phrase file, where the macros create items; none until it
  // exists.
  void SetMainFolder(TCustomQymFolder* folder);
  // The user's ledger of trusted phrases: a phrase not trusted asks before
  // it starts anything outside the program. None: everything starts.
  void SetPhraseTrust(TPhraseTrust* trust) { consent_.SetTrust(trust); }
  // The program's hotkeys: one on the paste key is set aside from the
  // Ctrl+V until the target took the paste. None: nothing is set aside.
  void SetOwnHotkeys(IOutputHotkeys* hotkeys) { hotkeys_ = hotkeys; }

  // `PhrasePopupClick`: an item chosen in a phrase menu (the menu at the
  // caret, the tray menu, a floating tool bar), with the menu it was
  // chosen from. A menu not opened by typing leaves no typed text to
  // remove, and the target comes to the front. With Ctrl held a phrase
  // only goes to the clipboard (its picture, HTML, plain text with its
  // folders' additions and RTF, no macro run); otherwise the monitor is
  // asked for its output (`PendingPhrase`) and true tells the caller to
  // post `WM_PastePhrase`.
  bool PhrasePopupClick(const TPhraseMatch& chosen, bool fromToolbar);
  // The phrase's forms on the clipboard as they stand; true when one was put.
  bool CopyPhraseToClipboard(const TQymPhrase& phrase);
  // What a phrase or variable dragged out of a menu offers: a variable's
  // value as decimal text; a phrase's plain text, RTF and HTML with the
  // macros of display time expanded (`ExpandTextMacros` and its kin); a
  // picture phrase only its kind (`ckPicture`), its picture being drawn by
  // the caller. `Kind` is the phrase's content kind. False when the item
  // offers nothing.
  bool DragContent(TCustomQymData& item, TClipboardPiece& piece);

  // ------------------------------------------------------------ messages
  // `WMPastePending`: `WM_PastePhrase` outputs the match that waited
  // (`TTypingMonitor::PendingMatch`); then the reports that waited for it
  // are handled.
  void WMPastePending(const TPhraseMatch& match);

  // ------------------------------------------------------------ the driver
  // `PasteItem`: the match's phrase, variable or folder; none does
  // nothing.
  void PasteMatch(const TPhraseMatch& match);
  // `ExecuteText`: the text as a temporary phrase owned by the Windows
  // user; it is always output and never becomes part of a phrase file.
  // `context`: the match as it stands (its phrase none), taken after a
  // match that waited was output and the target was read from the
  // foreground. Its typed text is no autotext and stays the monitor's.
  void ExecuteText(const std::u16string& text, const TPhraseMatch& context);
  // `ExecutePhrase`: false when the item has nothing to output.
  bool ExecutePhrase(TCustomQymPhrase& item, bool capitalizeFirst, bool upperCase, const std::u16string& ending,
                     const std::u16string& leading);
  // `ClipboardPaste`: one piece through the clipboard and Ctrl+V.
  void ClipboardPaste(const TClipboardPiece& piece, const std::u16string& ending, const std::u16string& leading,
                      bool upperCase);
  // `KeyByKeyPaste`: one piece typed.
  void KeyByKeyPaste(const std::u16string& text, const std::u16string& ending, const std::u16string& leading, bool upperCase);
  // `SetDataToClipboard`: true when at least one form was put.
  bool SetDataToClipboard(const std::u16string& text, const std::string& rtf, const std::string& html,
                          const TClipboardFormatData* metafile);
  // `WaitForClipboard`: true when no window holds the clipboard open.
  bool WaitForClipboard();
  // Opens the clipboard for the program once no other program holds it and
  // the target has taken the program's last paste; false while that paste
  // stays untaken (`WaitForPasteTaken`).
  bool OpenTheClipboard() override;
  // Waits until the target asked for the content of the program's last
  // paste: the clipboard must not change while the target's Ctrl+V still
  // waits in its input. The hook has let the paste key pass once a mark
  // sent behind it has passed. A target that stands still for a second
  // (its caret does not move, and the user types nothing) after that, and
  // then has read every key sent (it painted when asked), will not ask any
  // more. A wait that gives up otherwise leaves the piece on the clipboard,
  // untaken: false, and nothing may put other content there until the
  // target asks for it, has read its keys, or is gone (every later call
  // looks again). A hotkey set aside for the Ctrl+V is the program's again
  // afterwards.
  bool WaitForPasteTaken();
  // Before a window of the running phrase takes the focus: waits until the
  // keys sent before, the deleted autotext, have passed the program's own
  // hook (a key still in it would go to that window) and the target has
  // read them (it painted when asked, with its caret where it stood when
  // asked; or, when it cannot be asked, its caret stood still a second
  // while it answered at once; given up after ten seconds without a sign
  // of the hook or the target working through them), so that they reach
  // the target and are not lost.
  void WaitForTargetToSettle();
  // The window the running output types into; 0 while none runs.
  WindowHandle OutputTarget() const { return outputTarget_; }
  // `SaveClipboard`, `RestoreClipboard`: with "ClipboardBackup" or when
  // forced. The restore comes once the target has read the output's last
  // pasted piece: it asked for it and has read every key sent.
  void SaveClipboard(bool force);
  void RestoreClipboard(bool force);
  // Puts a macro's clipboard text back when the output replaced it.
  void PutBackMacroClipboardText();
  // Stops the running output and closes the macros' input and calendar
  // windows.
  void CancelPhraseExecution();
  // The program ends: the user's clipboard content an output could not put
  // back (the target read its last piece only after it ended) comes back
  // now, unless the user copied something newer since. A piece the target
  // has still not read stays, and the log says so.
  void ProgramEnds();

  // The clipboard's text as the running phrase sees it while the clipboard
  // holds a piece the output pasted: what it held before that piece;
  // nothing when the clipboard holds anything else.
  std::optional<std::u16string> PhraseClipboardText() override;
  // A macro put the text on the clipboard: it is what the clipboard holds
  // when the output is done.
  void NoteMacroClipboardText(const std::u16string& text) override;

  // `TargetChangeLock`: above 0 while a macro switches windows.
  int TargetChangeLock() const { return targetChangeLock_; }
  // One output runs.
  bool OutputRunning() const { return ports_.Monitor.OutputActive(); }
  const TClipboardBackup& Backup() const { return backup_; }

  // ----------------------------------- the macro engine's output and control
  void ClipboardPaste(const std::u16string& text, bool upperCase) override;
  void KeyByKeyPaste(const std::u16string& text, bool upperCase) override;
  void PasteImageFile(const std::u16string& fileName) override;
  void PlaySimKeys(const macros::SimRec& rec) override;
  bool ExecutePhrase(macros::IMacroItem& item, bool capitalizeFirst, bool upperCase, const std::u16string& ending,
                     const std::u16string& leading) override;
  bool IsOutputCancelled() override { return cancelOutput_; }
  void SetCancelOutput(bool value) override;
  int GetKeyDelay() override { return settings_.KeyDelay; }
  void SetKeyDelay(int ms) override { settings_.KeyDelay = ms; }
  // Also the macros' waits (the sleep macro): the keys typed meanwhile
  // keep waiting for the output.
  void WaitMs(int ms) override;
  // What the user types while an action waits for another program goes to
  // the window that has the focus (the hook's `HM_OtherProgramsTurn`).
  void OtherProgramsTurn(bool on) override;
  // The hook hears that the output goes on in a call, and once it returned.
  void InCall(bool on) override;
  void QuestionWindow(bool open) override;
  void AskingQuestion(bool asking) override;
  void TargetMayChange() override { targetMayChange_ = true; }
  void TargetTakesOutput() override;
  void ChangeTargetChangeLock(int delta) override { targetChangeLock_ += delta; }
  // While an output runs, the window it types into.
  WindowHandle GetTargetWindow() override;
  void ActivateTarget(int delayMs) override;
  // The form step through the program's form dialog; with none the form
  // macros stay as written.
  bool ExecuteFormMacros(std::u16string& text, std::vector<std::u16string>& values) override;

 private:
  void OutputPhrase(TCustomQymPhrase& phrase, const TPhraseMatch& match);
  // A formatted phrase's texts with their value macros expanded.
  void ExpandFormatted(TClipboardPiece& piece);
  void ShowFolder(TCustomQymFolder& folder, const TPhraseMatch& match);
  // Step 3 of the driver; false when the item is skipped this once.
  bool SkipOnceBookkeeping(const TPhraseMatch& match);
  void RemoveTypedAutotext(TQymData& item, const TPhraseMatch& chosen, TRemoval& removal, std::u16string& ending,
                           std::u16string& leading);
  TRemovalItem RemovalItemFor(TQymData& item, const TMenuOfMatch& menu, TQymData*& typed);
  // The match and phrase-menu state after an output: all empty (but the
  // typed match, for an output of a text).
  void ClearMatchState();
  void MoveCaretToCursorMark();
  // Types the deleted autotext again after an output cancelled before it
  // output anything.
  void RestoreTypedAutotext(const std::u16string& ending, const std::u16string& leading);
  // `HM_Suspend` as a flag: set once when an output begins (or a dialog of
  // it ends), cleared once when it ends (or a dialog begins); a second
  // call with the same value posts nothing.
  void PostSuspend(bool suspend);
  // While an output waits on the clock or the clipboard: the hook hears
  // that the program is alive, so the keys typed meanwhile keep waiting.
  void KeepKeysWaiting();
  // Asked before every key the output types or plays: false once it was
  // cancelled or its target left the front (it is then cancelled).
  bool OutputMayGoOn();
  // What is in front: the output's target (or a window of its program),
  // a window of another program, one of the program's own, or none. After
  // an action of the phrase, a window of another program in front becomes
  // the target first (`FollowWindowInFront`).
  enum class TFront : uint8_t { Target, Elsewhere, Own, None };
  TFront FrontNow();
  // The same once a moment without a window in front (or with the
  // program's own) is over.
  TFront SettledFront();
  bool TargetInFront();
  void FollowWindowInFront();
  // The hook keeps the output's keys from a window the user goes to: it
  // learns the output's target (`HM_OutputTarget`).
  void TellHookTheTarget();
  // After a question of the phrase: the target back in front, and the
  // output's keys the question window got sent to it again.
  void BackFromQuestion(int delayMs);
  // Until the target is in front with the keyboard, asked again now and
  // then while no window (or one of the program's own) has the front;
  // what is in front in the end.
  TFront WaitForTargetBack();
  // Shortly after a question, with no window (or one of the program's own)
  // in front (`front`, as just seen): the system took the front from the
  // target late, for the question window that closed; the target is asked
  // back as after the question. True once it is in front again; `front`
  // is then what is in front.
  bool TargetBackAfterQuestion(TFront& front);
  // Waits until the target has taken the keys typed since the last wait,
  // or the output is cancelled.
  void PaceOutput();
  // The target has read the keys sent to it so far, before a window of the
  // program takes the keyboard or the output goes on
  // (`TTargetWindow::WaitForKeysRead`): the program's messages are handled
  // meanwhile and the hook hears that the output goes on; `stoppable`: the
  // wait also ends once the output is cancelled. The log says how it ended
  // and `when` ("before the question"); with `always` false only when the
  // target did not paint.
  void WaitForKeysRead(std::u16string_view when, bool stoppable, bool always = true);
  // The typed-text buffer after an output piece.
  void BookOutput(const std::u16string& output, int weight);
  void PressPasteKey();
  // The last paste's content, left untaken, is free to go: the target
  // asked for it late, is gone, or (with `askTarget`, while it answers at
  // once) has read every key sent, its Ctrl+V among them.
  bool UntakenPasteDone(bool askTarget);
  // The hotkey set aside for the paste key is the program's again.
  void TakeBackPasteHotkey();
  void LogLine(std::u16string_view text, int category, bool withTime = false);
  void LogError(std::u16string_view prefix, const char* message, int number);

  TPasteDriverPorts ports_;
  TOutputSettings settings_;
  TOutputStats stats_;
  macros::TMacroState state_;
  macros::TMacroHandlers handlers_;
  macros::TMacroEngine engine_;
  macros::TKeyByKeyPaster paster_;
  TStoreMacroStore store_;
  TClipboardBackup backup_;
  // The typed text the output deleted from the target.
  std::u16string removedText_;
  // See `PhraseClipboardText`; reset when an output starts. The clipboard's
  // sequence number after the output's last own piece.
  std::optional<std::u16string> phraseClipboardText_;
  uint32_t ownClipboardSequence_ = 0;
  // The text a macro of this output put on the clipboard, and whether the
  // output's own pastes or the backup replaced it afterwards.
  std::optional<std::u16string> macroClipboardText_;
  bool macroClipboardReplaced_ = false;
  // The last paste: the clipboard's request count when Ctrl+V was sent.
  bool pasteWaiting_ = false;
  uint32_t pasteRequestMark_ = 0;
  // The mark sent into the input behind the last Ctrl+V; nothing without a
  // running hook.
  std::optional<uint16_t> pasteMark_;
  // The last paste's wait gave up before the target asked for its content
  // (`WaitForPasteTaken`).
  bool pasteUntaken_ = false;
  // The restore after the last output waited for such a piece: the user's
  // saved content goes back after the next output instead.
  bool restoreOwed_ = false;
  WindowHandle pasteTarget_ = 0;
  IOutputHotkeys* hotkeys_ = nullptr;
  // A hotkey of the program on the paste key is set aside (`SetOwnHotkeys`).
  bool pasteHotkeyAside_ = false;
  uint32_t rtfFormat_ = 0;
  uint32_t htmlFormat_ = 0;
  uint64_t keptWaitingAt_ = 0;
  bool suspended_ = false;
  // See `OutputTarget`; the window in front becomes it at the next key
  // after an action of the phrase.
  WindowHandle outputTarget_ = 0;
  bool targetMayChange_ = false;
  // Keys typed since the output last waited for the target.
  int keysSincePace_ = 0;
  // A window of the phrase asked since the target was last in front.
  bool asked_ = false;
  // When the target was last brought back after a question (0: not during
  // this output).
  uint64_t backFromQuestionAt_ = 0;
  int targetChangeLock_ = 0;
  bool cancelOutput_ = false;
  // `ExecuteText` runs: the monitor's typed match is not this output's.
  bool outputOfText_ = false;
  // The phrases being output, outermost first.
  std::vector<const TCustomQymData*> running_;
  // What the output asks the user before it goes ahead.
  TOutputConsent consent_{ports_.Windows, ports_.Log, running_, state_};
};

}  // namespace qym
