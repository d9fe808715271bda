#include "app/paste_driver.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "app/clipboard_html.h"
#include "base/file_system.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "macros/display_expansion.h"
#include "macros/key_names.h"
#include "macros/macro_syntax.h"
#include "services/program_messages.h"
#include "store/folders.h"
#include "store/phrases.h"

namespace qym {

namespace {

// Runs a closing step however the scope is left.
template <typename F>
class TOnExit {
 public:
  explicit TOnExit(F f) : f_(std::move(f)) {}
  ~TOnExit() { f_(); }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  F f_;
};

// How often an output that waits tells the hook that the keys typed
// meanwhile must go on waiting (well within the hook's bound).
constexpr uint64_t kKeepWaitingInterval = 250;
// How long the clipboard may stay open in another window.
constexpr uint64_t kClipboardWaitTimeout = 4000;
// A target that stands still after Ctrl+V without reading the clipboard
// may not paste at all; it may also still work through the keys before the
// Ctrl+V. It is waited for within the bounds of every wait for a target
// (macros/target_window.h: still, silent, in all).
// The output waits for the target after this many keys: it never gets
// further ahead, so that a stopped output leaves no keys queued. The
// target has taken them once it painted when asked (or, when it cannot be
// asked or does not paint, its caret stood still): the bounds of every wait
// for a target (macros/target_window.h).
constexpr int kPaceKeys = 32;
constexpr int kPaceLookMs = 5;
// How long the output waits for a window in front again when none is
// (one window closes, the next is not yet active) before it stops.
constexpr uint64_t kFrontGraceMs = 300;
// How long the target may take to be in front again after a question,
// while a window of another program has the front, before the kept keys go
// to it; with no window in front, or one of the program's own, the wait is
// that for any target (macros/target_window.h), asking it to come to the
// front again every `kAskFrontAgainMs`.
constexpr uint64_t kBackInFrontMs = 1000;
constexpr uint64_t kAskFrontAgainMs = 500;

// Scan codes of the paste keys and of the Right arrow.
constexpr uint16_t kScanCtrl = 0x1D;
constexpr uint16_t kScanV = 0x2F;
constexpr uint16_t kScanRight = 0xE04D;

bool IsHeldKey(std::u16string_view c) { return c == u"\r" || c == u"\t"; }

std::string ToBytes(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size());
  for (char16_t c : units) bytes += char(c & 0xFF);
  return bytes;
}



}  // namespace

TPasteDriver::TPasteDriver(const TPasteDriverPorts& ports)
    : ports_(ports),
      engine_(macros::TMacroHost{*this, *this, *this, ports.Messages, *this, nullptr, &consent_}, handlers_, state_),
      paster_(ports.Target, state_) {
  // A phrase the output runs, or the typing monitor still holds, is
  // deleted once the output is over.
  store_.SetInUseQuery([this](const TCustomQymData* item) {
    return std::find(running_.begin(), running_.end(), item) != running_.end() || ports_.Monitor.HoldsItem(item);
  });
  paster_.OnTyped = [this](const std::u16string& typed) { BookOutput(typed, 1); };
  // A question of the output shows once the target has taken the keys
  // sent before it, takes the keyboard while it shows, and gives it back.
  consent_.SetQuestionScope(
      [this] {
        QuestionWindow(true);
        AskingQuestion(true);
        ChangeTargetChangeLock(+1);
      },
      [this] {
        ChangeTargetChangeLock(-1);
        AskingQuestion(false);
        QuestionWindow(false);
      });
  rtfFormat_ = ports_.Clipboard.RegisterFormat(u"Rich Text Format");
  htmlFormat_ = ports_.Clipboard.RegisterFormat(u"HTML Format");
  if (!rtfFormat_ || !htmlFormat_) throw EQymClbError("The clipboard formats could not be registered");
}

TPasteDriver::~TPasteDriver() = default;

void TPasteDriver::LogLine(std::u16string_view text, int category, bool withTime) {
  ports_.Log.WriteLog(std::u16string(text), category, withTime);
}

void TPasteDriver::LogError(std::u16string_view prefix, const char* message, int number) {
  ports_.Log.WriteError(prefix, message, number);
}

// ---------------------------------------------------------------- messages

void TPasteDriver::WMPastePending(const TPhraseMatch& match) {
  PasteMatch(match);
  // Whatever happened to the item, nothing is pending any more.
  ports_.Monitor.PendingOutputDone(match.Phrase);
  ports_.Monitor.DrainReports();
}

void TPasteDriver::PostSuspend(bool suspend) {
  if (suspend == suspended_) return;
  suspended_ = suspend;
  ports_.Hook.PostHookMessage(HM_Suspend, suspend ? 1 : 0);
}

void TPasteDriver::KeepKeysWaiting() {
  if (!ports_.Monitor.OutputActive()) return;
  const uint64_t now = ports_.Target.Keyboard().Clock().TickCount();
  if (now - keptWaitingAt_ < kKeepWaitingInterval) return;
  keptWaitingAt_ = now;
  // The hook hears again that the output goes on.
  if (suspended_) ports_.Hook.PostHookMessage(HM_Suspend, 1);
}

// --------------------------------------------------------------- the driver

void TPasteDriver::PasteMatch(const TPhraseMatch& match) {
  TQymData* item = match.Phrase;
  if (!item) return;
  if (ports_.Monitor.OutputActive()) {
    // One output at a time.
    LogLine(u"Output running, phrase not pasted", lcKeys);
    return;
  }
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  LogLine(u"Checking phrases to paste", lcStats, true);
  const uint64_t firstStamp = clock.TickCount();
  if (!SkipOnceBookkeeping(match)) return;
  LogLine(u"Processing before paste: " + IntText(int64_t(clock.TickCount() - firstStamp)), lcStats, true);
  if (item->IsPhrase() || item->IsVariable())
    OutputPhrase(static_cast<TCustomQymPhrase&>(*item), match);
  else if (item->IsFolder())
    ShowFolder(*item->AsFolder(), match);
}

bool TPasteDriver::SkipOnceBookkeeping(const TPhraseMatch& match) {
  ITypingSide& m = ports_.Monitor;
  TQymData* item = match.Phrase;
  if (match.MatchedText.empty()) {
    m.SetLastExpansion(nullptr, false);
    return true;
  }
  if (item->SkipNextTime()) {
    m.SetLastExpansion(nullptr, false);
    item->SetSkipNextTime(false);
    if (m.BlockEnter() && IsHeldKey(match.TriggerChar)) {
      m.KeysReachTarget();
      const uint16_t vk = match.TriggerChar == u"\r" ? macros::vkReturn : macros::vkTab;
      macros::TKeyboardOutput& keyboard = ports_.Target.Keyboard();
      keyboard.SendVirtualKeys({vk}, true, false);
      keyboard.SendVirtualKeys({vk}, false, false);
      if (AutoWordRec* buffer = m.TargetBuffer()) buffer->InsertAtCaret(match.TriggerChar);
    }
    // The typed autotext stays; the match is over.
    m.MatchSkipped();
    LogLine(u"Phrase skipped", lcStats, true);
    ports_.Sounds.PlaySkipSound();
    return false;
  }
  m.SetLastExpansion(item, true);
  item->SetAutotextWished(false);
  return true;
}

void TPasteDriver::OutputPhrase(TCustomQymPhrase& phrase, const TPhraseMatch& match) {
  ITypingSide& m = ports_.Monitor;
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  ports_.Sounds.PlayAutotextSound();
  const uint64_t secondStamp = clock.TickCount();
  ports_.Records.AddLastUsedPhrase(phrase);

  m.SetOutputActive(true);
  // Whatever the user types from now on waits in the hook until the output
  // is over; what was typed before, the autotext with its trigger, reaches
  // the target first.
  PostSuspend(true);
  keptWaitingAt_ = clock.TickCount();
  m.KeysReachTarget();

  TOnExit closing([&] {
    PostSuspend(false);
    m.SetOutputActive(false);
    outputTarget_ = 0;
    targetMayChange_ = false;
    asked_ = false;
    backFromQuestionAt_ = 0;
    const WindowHandle foreign = ports_.Target.Windows().FindActiveForeignWindow(ports_.Windows.OwnWindow());
    if (foreign) m.SetTargetWindow(foreign);
    targetChangeLock_ = 0;
  });

  try {
    m.ClosePopups();
    const int delay = (match.Menu.Origin != 0 || match.Menu.State != psNone) ? settings_.PopupPasteDelay
                                                                              : settings_.GenPasteDelay;
    ports_.Target.ActivateTargetWindow(match.Window, delay, false);
  } catch (const std::exception& e) {
    LogError(u"Error occured while pasting from popup: ", e.what(), enActivateTarget);
  }
  // The window the output types into from now on; without one known, the
  // window in front at its first key.
  outputTarget_ = match.Window;
  targetMayChange_ = outputTarget_ == 0;
  TellHookTheTarget();
  asked_ = false;
  keysSincePace_ = 0;
  LogLine(u"Pasting to window: " + Hex8(match.Window), lcGeneral);
  // The typed text stays out of the log: its length only.
  LogLine(u"Pasting. LastText = " + IntText(int64_t(match.MatchedText.size())) + u" characters", lcKeys);

  TRemoval removal;
  std::u16string ending, leading;
  try {
    RemoveTypedAutotext(phrase, match, removal, ending, leading);
  } catch (const std::exception& e) {
    LogError(u"Error occured while preparing to paste: ", e.what(), enPreparePaste);
    ClearMatchState();
  }

  bool output = false;
  try {
    SaveClipboard(false);
    LogLine(u"Preparing to paste: " + IntText(int64_t(clock.TickCount() - secondStamp)), lcStats, true);
    const uint64_t thirdStamp = clock.TickCount();
    state_.ResetMacroState();
    phraseClipboardText_.reset();
    macroClipboardText_.reset();
    macroClipboardReplaced_ = false;
    m.ExpansionStarts();
    {
      TOnExit outputClosing([&] {
        // The program's hotkey on the paste key waits for the last paste.
        if (pasteHotkeyAside_) WaitForPasteTaken();
        ports_.Windows.KeepStrayKeys(false);
        PostSuspend(false);
        state_.SetOutputLengthLevel();
        m.ExpansionEnded(state_.OutputCharCount, state_.OutputLengthLevel);
        RestoreClipboard(false);
        PutBackMacroClipboardText();
        store_.RunDeferredDeletes();
      });
      SetCancelOutput(false);
      state_.TypedCharCount = 0;
      {
        // Every key of the phrase goes to the target while it is in front,
        // until Escape.
        macros::TKeyboardOutput& keyboard = ports_.Target.Keyboard();
        keyboard.SetGuard([this] { return OutputMayGoOn(); });
        TOnExit unguard([&keyboard] { keyboard.SetGuard(nullptr); });
        output = ExecutePhrase(phrase, removal.CapitalizeFirst, removal.UpperCase, ending, leading);
        if (output && !cancelOutput_ && state_.CursorReturnCount >= 0) MoveCaretToCursorMark();
      }
      // A question the output stopped at leaves the user where the phrase
      // was asked for, with the keys it sent before.
      BackFromQuestion(0);
      // Cancelled before anything was output (the input window closed with
      // Escape): what the user typed comes back, to the target.
      if (output && cancelOutput_ && state_.OutputCharCount == 0 && TargetInFront())
        RestoreTypedAutotext(ending, leading);
      // Nothing to output: the keys the user typed around the autotext stay.
      if (!output && !(leading + ending).empty()) ports_.Target.Keyboard().TypeText(leading + ending);
    }
    if (output) {
      ports_.Records.FlushMainFile();
      LogLine(u"Paste finished in: " + IntText(int64_t(clock.TickCount() - thirdStamp)), lcStats, true);
    }
  } catch (const std::exception& e) {
    LogError(u"Error occured while pasting a phrase: ", e.what(), enPastePhrase);
    output = true;  // the steps after an output still run
  }
  if (!output) return;
  ports_.Learning.ShowSuggestionsAfterOutput();
  if (settings_.DoStats) ports_.Records.UpdateSavings();
}

TRemovalItem TPasteDriver::RemovalItemFor(TQymData& item, const TMenuOfMatch& menu, TQymData*& typed) {
  typed = nullptr;
  if (menu.State == psFolder) {
    typed = menu.Folder;
  } else if (menu.State == psMatches) {
    const std::vector<TQymData*>& matched = menu.Matches;
    for (TCustomQymData* p = &item; p && !typed; p = p->Parent()) {
      for (TQymData* candidate : matched)
        if (static_cast<TCustomQymData*>(candidate) == p) typed = candidate;
    }
  } else {
    typed = &item;
  }
  TRemovalItem r;
  if (typed) {
    r.Autotext = typed->Autotext();
    r.Replace = typed->Replace();
    r.RemChar = typed->RemChar();
    r.PrefixCompletion = typed->IsRightPrefixMode();
  }
  return r;
}

void TPasteDriver::RemoveTypedAutotext(TQymData& item, const TPhraseMatch& chosen, TRemoval& removal,
                                       std::u16string& ending, std::u16string& leading) {
  ITypingSide& m = ports_.Monitor;
  TMatchState match{chosen.MatchedText, chosen.TriggerChar, {}};
  int32_t count = 0;
  const bool typedAutotext = !chosen.MatchedText.empty();
  if (typedAutotext) {
    TQymData* typed = nullptr;
    const TRemovalItem removalItem = RemovalItemFor(item, chosen.Menu, typed);
    if (typed) removal = CalcCharsToRemove(removalItem, m.RemovalSettings(), match);
    count = removal.Count + chosen.Menu.CharsTyped;
  }
  ports_.Target.Keyboard().SendBackspaces(count);

  removedText_.clear();
  if (AutoWordRec* buffer = m.TargetBuffer()) {
    const std::u16string& delimiters = m.WordDelimiters();
    if (match.MatchTriggerChar.size() == 1 && delimiters.find(match.MatchTriggerChar[0]) != std::u16string::npos &&
        chosen.Menu.State != psNone && ports_.Learning.IsLearnAllowed(buffer->AppName))
      ports_.Learning.RemoveLastWord();
    buffer->Normalise();
    const int32_t cut = std::min(count, buffer->CaretPos);
    removedText_ = buffer->Text.substr(size_t(buffer->CaretPos - cut), size_t(cut));
    buffer->Text.erase(size_t(buffer->CaretPos - cut), size_t(cut));
    buffer->CaretPos -= cut;
    buffer->SelStart = buffer->CaretPos;
    buffer->SelLength = 0;
  }

  ending = match.MatchTriggerChar;
  leading = match.MatchLeadingKey;
  ClearMatchState();
}

void TPasteDriver::ClearMatchState() { ports_.Monitor.MatchUsed(!outputOfText_); }

void TPasteDriver::MoveCaretToCursorMark() {
  const int32_t count = std::min(state_.CursorReturnCount, macros::kMaxKeyCount);
  if (count <= 0) return;
  macros::SimRec rec;
  macros::ParseSimKey(u"LEFT -count " + IntText(count), rec);
  PlaySimKeys(rec);
  // The typed-text buffer follows the caret.
  if (AutoWordRec* buffer = ports_.Monitor.TargetBuffer()) {
    buffer->Normalise();
    int32_t caret = buffer->CaretPos;
    for (int32_t i = 0; i < count && caret > 0; ++i) {
      const char16_t c = buffer->Text[size_t(caret - 1)];
      caret -= (caret >= 2 && c >= 0xDC00 && c <= 0xDFFF && buffer->Text[size_t(caret - 2)] >= 0xD800 &&
                buffer->Text[size_t(caret - 2)] <= 0xDBFF)
                   ? 2
                   : 1;
    }
    buffer->CaretPos = caret;
    buffer->SelStart = caret;
  }
}

void TPasteDriver::RestoreTypedAutotext(const std::u16string& ending, const std::u16string& leading) {
  // The deleted autotext, and the held Enter or Tab that never reached the
  // target.
  std::u16string text = leading + removedText_;
  if (ports_.Monitor.BlockEnter() && IsHeldKey(ending)) text += ending;
  removedText_.clear();
  if (text.empty()) return;
  LogLine(u"Output cancelled, the typed autotext is put back", lcKeys);
  ports_.Target.Keyboard().TypeText(text);
  if (AutoWordRec* buffer = ports_.Monitor.TargetBuffer()) buffer->InsertAtCaret(text);
}

void TPasteDriver::ShowFolder(TCustomQymFolder& folder, const TPhraseMatch& match) {
  ITypingSide& m = ports_.Monitor;
  m.FolderMenuShown(folder);
  m.ClosePopups();
  AutoWordRec* buffer = m.TargetBuffer();
  if (!buffer) return;
  ports_.Sounds.PlayPopupSound();
  const bool fromHotkey = match.Menu.FromHotkey;
  if (fromHotkey) {
    // The menu of a hotkey takes the keyboard: the keys typed before the
    // hotkey reach the target, and are read by it, first. Let go of later
    // they would go to the menu, and the caret would not yet stand behind
    // them.
    m.KeysReachTarget();
    WaitForKeysRead(u"before the hotkey's menu", false);
  }
  const macros::TRect caret = ports_.Target.GetCursorCoordinates(buffer->Handle, m.CaretPositionMode());
  if (fromHotkey) ports_.Windows.BringOwnWindowToFront();
  ports_.Windows.ShowFolderPopup(folder, caret, fromHotkey ? 2 : 1, buffer->AppName,
                              fromHotkey && folder.Kind() != ikExtendedFile);
}

void TPasteDriver::ExecuteText(const std::u16string& text, const TPhraseMatch& context) {
  // A match whose menu is open keeps its state: the text is no typed
  // autotext and deletes nothing.
  TPhraseMatch match = context;
  match.MatchedText.clear();
  match.TriggerChar.clear();
  outputOfText_ = true;
  TOnExit restore([&] { outputOfText_ = false; });
  auto phrase = std::make_unique<TQymPhrase>(nullptr, nullptr, nullptr, std::u16string(),
                                             TSharedText(ports_.User.CurrentUserName()));
  TItemPtr owner(phrase.release());
  auto& temporary = static_cast<TQymPhrase&>(*owner);
  temporary.SetContent(text, {}, {}, nullptr, nullptr, {}, {});
  match.Phrase = &temporary;
  PasteMatch(match);
}

// ---------------------------------------------------------- phrase output

bool TPasteDriver::ExecutePhrase(TCustomQymPhrase& item, bool capitalizeFirst, bool upperCase,
                                 const std::u16string& ending, const std::u16string& leading) {
  running_.push_back(&item);
  TOnExit done([this] { running_.pop_back(); });
  int kind = ckPlain;
  bool clipboard = !item.PlainOutput();
  const TQymPhrase* phrase = item.IsPhrase() ? &static_cast<const TQymPhrase&>(item) : nullptr;
  std::u16string text;
  if (phrase) {
    const std::u16string& rtf = phrase->GetRtf();
    if (phrase->HasOleObject())
      kind = ckDocument;
    else if (!rtf.empty() && rtf != phrase->Text())
      kind = ckRtf;
    else if (phrase->HasImage())
      kind = ckPicture;
    else if (!phrase->Html().empty())
      kind = ckHtml;
    text = phrase->GetText(true);
    if (kind == ckPlain && text.empty()) return false;
    if (kind != ckPlain) clipboard = true;
    // A phrase larger than an output takes is output only when the user
    // says so; otherwise the output stops before it starts.
    const int64_t size = kind == ckPlain ? int64_t(text.size())
                                         : int64_t(text.size() + phrase->GetRtf().size() + phrase->Html().size() +
                                                   phrase->ImageBytes().size() + phrase->OleBytes().size());
    if (!consent_.MayOutput(*phrase, size, kind != ckPlain)) {
      SetCancelOutput(true);
      return true;
    }
  } else if (!item.IsVariable()) {
    return false;
  }

  if (settings_.DoStats) {
    ++stats_.PhrasesToday;
    ++stats_.PhrasesTotal;
  }
  ports_.Records.IncPasteCount(1);

  if (!phrase) {
    auto& variable = static_cast<TQymVariable&>(item);
    const std::u16string value = IntText(variable.Value());
    if (clipboard) {
      TClipboardPiece piece;
      piece.Text = value;
      ClipboardPaste(piece, ending, leading, false);
    } else {
      KeyByKeyPaste(value, ending, leading, false);
    }
    variable.Advance();
    return true;
  }
  if (kind == ckPlain) {
    std::u16string result;
    engine_.ExecuteMacroText(0, text, clipboard ? macros::omClipboard : macros::omKeyByKey, nullptr, {},
                             capitalizeFirst, upperCase, ending, leading, false, result);
    return true;
  }
  TClipboardFormatData metafile;
  const bool withMetafile = phrase->HasImage() && ports_.Content.PictureAsMetafile(*phrase, metafile);
  TClipboardPiece piece;
  piece.Text = text;
  piece.Rtf = phrase->GetRtf();
  piece.Html = phrase->GetHtml();
  piece.Metafile = withMetafile ? &metafile : nullptr;
  piece.Document = phrase->HasOleObject() ? &phrase->OleBytes() : nullptr;
  piece.Kind = uint8_t(kind);
  ExpandFormatted(piece);
  ClipboardPaste(piece, ending, leading, false);
  return true;
}

void TPasteDriver::ExpandFormatted(TClipboardPiece& piece) {
  macros::TDisplayExpansion expansion(handlers_, state_, engine_.Host().Store);
  const auto has = [](const std::u16string& s) { return s.find(macros::kTokenOpen) != std::u16string::npos; };
  if (has(piece.Text)) piece.Text = expansion.ExpandText(piece.Text);
  if (has(piece.Rtf)) piece.Rtf = expansion.ExpandRtf(piece.Rtf);
  if (has(piece.Html)) piece.Html = expansion.ExpandHtml(piece.Html);
}

bool TPasteDriver::ExecuteFormMacros(std::u16string& text, std::vector<std::u16string>& values) {
  macros::IFormDialog* dialog = ports_.Windows.FormDialog();
  if (!dialog) return true;
  // The dialog is a question of the phrase.
  class TSettledDialog final : public macros::IFormDialog {
   public:
    TSettledDialog(macros::IFormDialog& dialog, TPasteDriver& driver) : dialog_(dialog), driver_(driver) {}
    void Clear() override { dialog_.Clear(); }
    void AddField(uint8_t kind, const std::u16string& options) override { dialog_.AddField(kind, options); }
    int FieldCount() override { return dialog_.FieldCount(); }
    bool ShowModal() override {
      driver_.QuestionWindow(true);
      TOnExit answered([this] { driver_.QuestionWindow(false); });
      return dialog_.ShowModal();
    }
    std::u16string GetFieldValue(int index) override { return dialog_.GetFieldValue(index); }

   private:
    macros::IFormDialog& dialog_;
    TPasteDriver& driver_;
  } settled(*dialog, *this);
  macros::TDisplayExpansion expansion(handlers_, state_, engine_.Host().Store);
  return macros::GatherFormMacros(text, settled, expansion, values);
}

void TPasteDriver::WaitForTargetToSettle() { WaitForKeysRead(u"before the question", false); }

void TPasteDriver::WaitForKeysRead(std::u16string_view when, bool stoppable, bool always) {
  const auto how = ports_.Target.WaitForKeysRead(
      GetTargetWindow(), [this](int ms) { WaitMs(ms); },
      stoppable ? std::function<bool()>([this] { return cancelOutput_; }) : nullptr);
  if (always || how.end != macros::TTargetWindow::TKeysReadWait::TEnd::Painted)
    LogLine(u"Keys taken by the target " + std::u16string(when) + u": " + how.Text(), lcKeys, true);
}

void TPasteDriver::TargetTakesOutput() {
  if (!ports_.Monitor.OutputActive()) return;
  // A key the target has not read when another program's window comes to
  // the front goes to that window.
  WaitForPasteTaken();
  WaitForKeysRead(u"before an action", true);
}

void TPasteDriver::SetMainFolder(TCustomQymFolder* folder) {
  store_.SetRoot(folder);
  store_.SetOwnerName(ports_.User.CurrentUserName());
}

bool TPasteDriver::PhrasePopupClick(const TPhraseMatch& chosen, bool fromToolbar) {
  ITypingSide& m = ports_.Monitor;
  TQymData& item = *chosen.Phrase;
  const WindowHandle target = chosen.Window;
  const bool tray = chosen.Menu.Origin == 2;
  const bool hotkeyMenu = chosen.Menu.Origin == 1 && chosen.Menu.FromHotkey;
  if (target && (fromToolbar || tray || hotkeyMenu)) {
    ports_.Target.Windows().SetForegroundWindow(target);
    LogLine(std::u16string(fromToolbar ? u"ToolbarPopup: " : tray ? u"TrayPopup: " : u"CursorPopup: ") + Hex8(target),
            lcGeneral);
  }
  // A menu not opened by typing leaves no typed text to remove.
  if (chosen.Menu.Origin != 1 || chosen.Menu.FromHotkey || fromToolbar) m.ForgetTypedMatch();
  if (item.IsPhrase() && (ports_.Target.GetAsyncModifierState() & macros::mbCtrl)) {
    CopyPhraseToClipboard(static_cast<const TQymPhrase&>(item));
    return false;
  }
  m.AskForOutput(item);
  return true;
}

bool TPasteDriver::CopyPhraseToClipboard(const TQymPhrase& phrase) {
  TClipboardFormatData metafile;
  const bool withMetafile = phrase.HasImage() && ports_.Content.PictureAsMetafile(phrase, metafile);
  LogLine(u"Phrase put on the clipboard", lcClipboard);
  return SetDataToClipboard(phrase.GetText(true), ToBytes(phrase.GetRtf()), WideStringToUTF8(phrase.GetHtml()),
                            withMetafile ? &metafile : nullptr);
}

bool TPasteDriver::DragContent(TCustomQymData& item, TClipboardPiece& piece) {
  piece = TClipboardPiece();
  if (item.IsVariable()) {
    piece.Text = IntText(static_cast<TQymVariable&>(item).Value());
    return true;
  }
  if (!item.IsPhrase()) return false;
  const auto& phrase = static_cast<const TQymPhrase&>(item);
  piece.Kind = phrase.GetContentKind();
  // A picture alone goes as its picture: the caller draws it.
  if (piece.Kind == ckPicture) return true;
  piece.Text = phrase.GetText(true);
  // RTF that only repeats the plain text is no form of its own.
  if (phrase.GetRtf() != phrase.Text()) piece.Rtf = phrase.GetRtf();
  piece.Html = phrase.GetHtml();
  ExpandFormatted(piece);
  piece.Text = macros::UnescapeMacroText(piece.Text);
  return !piece.Text.empty() || !piece.Rtf.empty() || !piece.Html.empty();
}

void TPasteDriver::ClipboardPaste(const TClipboardPiece& piece, const std::u16string& ending, const std::u16string& leading,
                                  bool upperCase) {
  LogLine(u"Pasting with Clipboard paste", lcClipboard);
  macros::TKeyboardOutput& keyboard = ports_.Target.Keyboard();
  if (!leading.empty()) keyboard.TypeText(leading);
  std::u16string text = piece.Text;
  if (!text.empty() || !piece.Rtf.empty() || !piece.Html.empty() || piece.Metafile || piece.Document) {
    const int delay = piece.Kind != ckPlain ? settings_.RichClbDelay : settings_.ClbDelay;
    if ((delay + 100) / 10 > 0) WaitMs((delay + 100) / 10);
    if (upperCase) text = WideUpperCase(text);
    if (piece.Kind == ckPlain) text = macros::UnescapeMacroText(text);
    state_.CountOutput(int32_t(text.size()), macros::CaretPositionCount(text));
    if (piece.Kind == ckPlain) state_.NoteOutputText(text);
    bool pasteDue = false;
    if (!WaitForPasteTaken()) {
      // The clipboard still holds a piece whose Ctrl+V the target may yet
      // read: this one goes after it by keys, as text.
      if (!text.empty()) {
        LogLine(piece.Kind == ckPlain ? u"The piece is typed: the clipboard keeps the last pasted piece"
                                      : u"The piece's text is typed: the clipboard keeps the last pasted piece",
                lcClipboard);
        std::u16string keys;
        for (size_t i = 0; i < text.size(); ++i)
          if (!(text[i] == u'\n' && i > 0 && text[i - 1] == u'\r')) keys += text[i] == u'\n' ? u'\r' : text[i];
        keyboard.TypeText(keys);
      } else {
        LogLine(u"The piece is not output: the clipboard keeps the last pasted piece", lcClipboard);
      }
    } else if (piece.Kind == ckDocument && piece.Document) {
      pasteDue = ports_.Content.CopyDocumentToClipboard(*piece.Document);
      backup_.NoteOwnContent(ports_.Clipboard.SequenceNumber());
    } else {
      // RTF is 8-bit text already; the HTML fragment goes as UTF-8, as
      // its header says.
      pasteDue = SetDataToClipboard(text, ToBytes(piece.Rtf), WideStringToUTF8(piece.Html), piece.Metafile);
    }
    // The delay is the paste's: a piece typed, or one that could not be put
    // on the clipboard, goes without it.
    if (pasteDue) WaitMs(delay);
    // The paste goes to the target only while it is in front, until Escape.
    if (pasteDue && !OutputMayGoOn()) pasteDue = false;
    if (pasteDue) {
      pasteRequestMark_ = ports_.Clipboard.RequestCount();
      pasteTarget_ = GetTargetWindow();
      // A document's program put its content itself: nobody tells when it
      // is taken.
      pasteWaiting_ = !(piece.Kind == ckDocument && piece.Document);
      PressPasteKey();
    }
    if (settings_.DoStats) {
      stats_.CharsToday += uint32_t(text.size());
      stats_.CharsTotal += uint32_t(text.size());
    }
    if (!WaitForClipboard()) LogLine(u"CLIPBOARD WAIT TIMEOUT", lcClipboard);
  }
  if (!ending.empty()) keyboard.TypeText(ending);

  AutoWordRec* buffer = ports_.Monitor.TargetBuffer();
  if (buffer && piece.Kind == ckPicture && WideSameText(buffer->AppName, u"wordpad.exe")) {
    const auto& layout = keyboard.Input().OwnLayout();
    keyboard.SendScanCodeKey(kScanRight, true, layout);
    keyboard.SendScanCodeKey(kScanRight, false, layout);
  }
  if (!text.empty() || !leading.empty()) BookOutput(leading + text + ending, 3);
}

void TPasteDriver::PressPasteKey() {
  macros::TKeyboardOutput& keyboard = ports_.Target.Keyboard();
  const auto layout = ports_.Target.Windows().WindowKeyboardLayout(GetTargetWindow());
  // A hotkey of the program on these keys would take them from the target.
  if (hotkeys_ && !pasteHotkeyAside_)
    pasteHotkeyAside_ =
        hotkeys_->SetAside(KeyToExShortcut(uint8_t(macros::VirtualKeyForScanCode(kScanV, *layout)), ssCtrl, false));
  // With the hook running, the target has the paste key in its input only
  // once the hook has let it pass.
  keyboard.SendScanCodeKey(kScanCtrl, true, *layout);
  keyboard.SendScanCodeKey(kScanV, true, *layout);
  keyboard.SendScanCodeKey(kScanCtrl, false, *layout);
  keyboard.SendScanCodeKey(kScanV, false, *layout);
  // The hook's trace of a single key may come after that of a later one:
  // a mark behind the keys tells exactly when they have passed.
  pasteMark_ = ports_.Monitor.MarkBehindOwnKeys();
}

void TPasteDriver::BookOutput(const std::u16string& output, int weight) {
  if (weight == 1 && settings_.DoStats) {
    stats_.CharsToday += uint32_t(output.size());
    stats_.CharsTotal += uint32_t(output.size());
  }
  AutoWordRec* buffer = ports_.Monitor.TargetBuffer();
  if (!buffer || output.empty()) return;
  buffer->Normalise();
  // The word the output continues, for auto-learn.
  std::u16string partial;
  const std::u16string& delimiters = ports_.Monitor.WordDelimiters();
  auto isDelimiter = [&](char16_t c) { return delimiters.find(c) != std::u16string::npos; };
  const int32_t caret = buffer->CaretPos;
  if (!buffer->Text.empty() && caret > 0 && caret <= int32_t(buffer->Text.size()) &&
      !isDelimiter(buffer->Text[size_t(caret - 1)])) {
    size_t start = 0;
    for (size_t i = buffer->Text.size() < 2 ? 0 : buffer->Text.size() - 1; i-- > 0;)
      if (isDelimiter(buffer->Text[i])) {
        start = i + 1;
        break;
      }
    partial = buffer->Text.substr(start);
  }
  std::u16string inserted;
  inserted.reserve(output.size());
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == u'\r' && i + 1 < output.size() && output[i + 1] == u'\n') continue;
    inserted += output[i];
  }
  buffer->InsertAtCaret(inserted);
  if (!ports_.Learning.IsLearnAllowed(buffer->AppName)) return;
  if (weight == 3 && output.size() >= 1000)
    ports_.Learning.FinishLearnSentence(*buffer, true);
  else
    ports_.Learning.LearnOutputText(partial + output, weight);
}

void TPasteDriver::KeyByKeyPaste(const std::u16string& text, const std::u16string& ending, const std::u16string& leading,
                                 bool upperCase) {
  macros::TKeyByKeySettings settings;
  settings.Method = settings_.KeyByKeyPasteMethod;
  settings.KeyDelay = settings_.KeyDelay;
  settings.RandomDelay = settings_.RndDelay;
  paster_.KeyByKeyPaste(text, ending, leading, upperCase, settings, GetTargetWindow(), ports_.Windows.OwnWindow());
}

// ---------------------------------------------------------------- clipboard

bool TPasteDriver::WaitForClipboard() {
  macros::IInputSystem& input = ports_.Target.Keyboard().Input();
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  const uint64_t start = clock.TickCount();
  while (ports_.Clipboard.IsHeldOpen() && clock.TickCount() - start < kClipboardWaitTimeout) {
    KeepKeysWaiting();
    clock.Sleep(1);
    input.ProcessMessages();
  }
  return !ports_.Clipboard.IsHeldOpen();
}

void TPasteDriver::TakeBackPasteHotkey() {
  if (!pasteHotkeyAside_) return;
  pasteHotkeyAside_ = false;
  hotkeys_->TakeBack();
}

bool TPasteDriver::WaitForPasteTaken() {
  TOnExit takeBack([this] { TakeBackPasteHotkey(); });
  if (pasteUntaken_) return UntakenPasteDone(true);
  if (!pasteWaiting_) return true;
  pasteWaiting_ = false;
  macros::IInputSystem& input = ports_.Target.Keyboard().Input();
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  macros::IWindowSystem& windows = ports_.Target.Windows();
  // A busy target works through the keys sent before the Ctrl+V first: its
  // caret moving tells that it does, and so do keys the user still types
  // (the system may have the target pass them on before it takes any).
  const uint64_t start = clock.TickCount();
  uint64_t active = start, looked = start;
  // How long the target stood still since it was last active, counted only
  // while its thread answered at once, and only once the hook has let the
  // paste key pass: before, a target that answers at once and does nothing
  // has merely not got the key yet (a loaded system keeps the hook's
  // thread from running), and pastes once it does.
  uint64_t still = 0;
  std::optional<macros::TRect> caret = windows.ThreadCaretRect(pasteTarget_);
  uint64_t reports = ports_.Monitor.ReportsArrived();
  const auto keyPassed = [&] { return !pasteMark_ || ports_.Monitor.MarkPassed(*pasteMark_); };
  bool passed = keyPassed();
  while (ports_.Clipboard.RequestCount() == pasteRequestMark_) {
    const uint64_t now = clock.TickCount();
    if (now - looked >= macros::kTargetLookMs) {
      const uint64_t since = now - looked;
      looked = now;
      const std::optional<macros::TRect> moved = windows.ThreadCaretRect(pasteTarget_);
      const bool passedNow = !passed && keyPassed();
      passed = passed || passedNow;
      if (moved != caret || ports_.Monitor.ReportsArrived() != reports || passedNow) {
        caret = moved;
        reports = ports_.Monitor.ReportsArrived();
        active = now;
        still = 0;
      } else if (!windows.IsWindow(pasteTarget_) ||
                 (passed && windows.AnswersWithin(pasteTarget_, macros::kAnswerAtOnceMs))) {
        // (A target closed meanwhile pastes nothing any more.)
        still += since;
      }
      if (ports_.Clipboard.RequestCount() != pasteRequestMark_) break;
    }
    if (still >= macros::kTargetStillMs || now - active >= macros::kTargetSilentMs ||
        now - start >= macros::kTargetWaitLimitMs) {
      LogLine(passed ? u"The target did not read the clipboard"
                     : u"The target did not read the clipboard; the paste key had not passed the hook",
              lcClipboard);
      // Its Ctrl+V may still come: the piece stays until the target shows
      // that it will not. A target that stood still is asked whether it
      // has read its keys; one that did not answer is not waited for again.
      pasteUntaken_ = true;
      return UntakenPasteDone(still >= macros::kTargetStillMs);
    }
    KeepKeysWaiting();
    input.ProcessMessages();
    clock.Sleep(1);
  }
  return true;
}

bool TPasteDriver::UntakenPasteDone(bool askTarget) {
  macros::IWindowSystem& windows = ports_.Target.Windows();
  const auto asked = [this] { return ports_.Clipboard.RequestCount() != pasteRequestMark_; };
  ports_.Target.Keyboard().Input().ProcessMessages();
  bool done = asked() || !windows.IsWindow(pasteTarget_);
  if (!done && askTarget && (!pasteMark_ || ports_.Monitor.MarkPassed(*pasteMark_)) &&
      windows.AnswersWithin(pasteTarget_, macros::kAnswerAtOnceMs)) {
    // A target that has read every key sent, the Ctrl+V among them,
    // without asking for the content will not ask for it any more.
    const auto how = ports_.Target.WaitForKeysRead(pasteTarget_, [this](int ms) { WaitMs(ms); }, asked);
    using TEnd = macros::TTargetWindow::TKeysReadWait::TEnd;
    done = asked() || how.end == TEnd::Painted || how.end == TEnd::Gone;
  }
  if (!done) {
    LogLine(u"The clipboard keeps the last pasted piece: the target has not read it yet", lcClipboard);
    return false;
  }
  pasteUntaken_ = false;
  LogLine(asked() ? u"The target read the clipboard late" : u"The target will not read the clipboard any more",
          lcClipboard);
  return true;
}

bool TPasteDriver::OpenTheClipboard() {
  if (!WaitForPasteTaken()) return false;
  if (!WaitForClipboard()) return false;
  // A program may hold the clipboard open without a window; it is asked
  // again until the wait's time is up.
  macros::IInputSystem& input = ports_.Target.Keyboard().Input();
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  const uint64_t start = clock.TickCount();
  while (!ports_.Clipboard.Open()) {
    if (clock.TickCount() - start >= kClipboardWaitTimeout) return false;
    KeepKeysWaiting();
    clock.Sleep(1);
    input.ProcessMessages();
  }
  return true;
}

bool TPasteDriver::SetDataToClipboard(const std::u16string& text, const std::string& rtf, const std::string& html,
                                      const TClipboardFormatData* metafile) {
  IClipboard& clipboard = ports_.Clipboard;
  if (!OpenTheClipboard()) return false;
  bool stored = false;
  try {
    TOnExit close([&] {
      clipboard.Close();
      ownClipboardSequence_ = clipboard.SequenceNumber();
      backup_.NoteOwnContent(ownClipboardSequence_);
    });
    // The phrase goes on reading the clipboard the user (or a macro, or
    // the target's copy) left, not the output's own pieces.
    if (!phraseClipboardText_ || clipboard.SequenceNumber() != ownClipboardSequence_)
      phraseClipboardText_ = ReadClipboardText(clipboard).value_or(std::u16string());
    if (macroClipboardText_) macroClipboardReplaced_ = true;
    clipboard.Empty();
    // Each form is handed over when the target asks for it.
    if (metafile) {
      TClipboardFormatData data = *metafile;
      data.Format = cfEnhMetafile;
      data.Kind = TClipboardKind::EnhMetafile;
      stored |= clipboard.WriteOnRequest(data);
    }
    if (!rtf.empty()) stored |= clipboard.WriteOnRequest({rtfFormat_, TClipboardKind::Memory, rtf + '\0'});
    if (!html.empty())
      stored |= clipboard.WriteOnRequest({htmlFormat_, TClipboardKind::Memory, MakeClipboardHtml(html) + '\0'});
    if (!text.empty())
      stored |= clipboard.WriteOnRequest({cfUnicodeText, TClipboardKind::Memory, UnicodeTextBytes(text)});
  } catch (const std::exception& e) {
    LogError(u"SetDataToClipboard: ", e.what(), enSetClipboard);
  }
  return stored;
}

void TPasteDriver::SaveClipboard(bool force) {
  if (!settings_.ClipboardBackup && !force) return;
  IClipboard& clipboard = ports_.Clipboard;
  if (restoreOwed_) {
    restoreOwed_ = false;
    // The last output could not put the user's content back, the target
    // had not read its last piece: while the clipboard still holds the
    // program's content, that saved content stands for this output too.
    if (backup_.RestoreDue(clipboard.SequenceNumber())) return;
  }
  try {
    if (!OpenTheClipboard()) {
      backup_.Invalidate();
      return;
    }
    TOnExit close([&] { clipboard.Close(); });
    backup_.Save(clipboard);
  } catch (const std::exception& e) {
    backup_.Invalidate();
    LogError(u"SaveClipboard: ", e.what(), enSaveClipboard);
  }
}

void TPasteDriver::RestoreClipboard(bool force) {
  if (!settings_.ClipboardBackup && !force) return;
  IClipboard& clipboard = ports_.Clipboard;
  try {
    // Nothing to put back when the output left the clipboard alone.
    if (!backup_.RestoreDue(clipboard.SequenceNumber())) {
      backup_.ForgetOwnContent();
      return;
    }
    if (pasteWaiting_) {
      // The target reads the piece as it handles its Ctrl+V: once it asked
      // for it and has read every key sent (it painted when asked), it is
      // done with it, however many times it opened the clipboard for it.
      if (WaitForPasteTaken()) WaitForKeysRead(u"before the clipboard is restored", false, false);
    } else {
      // Nobody tells when a piece its own program put there is taken.
      WaitMs(settings_.RestoreDelay);
    }
    // Opening waits until the target has taken the paste: whether the user
    // copied something newer meanwhile is asked with the clipboard open,
    // where nobody can copy any more before the restore.
    if (!OpenTheClipboard()) {
      if (pasteUntaken_) {
        restoreOwed_ = true;
        LogLine(u"Clipboard not restored yet: the target has not read the last pasted piece", lcClipboard);
      }
      return;
    }
    TOnExit close([&] { clipboard.Close(); });
    if (!backup_.RestoreDue(clipboard.SequenceNumber())) {
      // The user copied something newer meanwhile: it stays.
      LogLine(u"Clipboard changed since the output, not restored", lcClipboard);
      backup_.ForgetOwnContent();
      return;
    }
    backup_.Restore(clipboard);
    if (macroClipboardText_) macroClipboardReplaced_ = true;
  } catch (const std::exception& e) {
    backup_.ForgetOwnContent();
    LogError(u"RestoreClipboard: ", e.what(), enRestoreClipboard);
  }
}

std::optional<std::u16string> TPasteDriver::PhraseClipboardText() {
  if (phraseClipboardText_ && ports_.Clipboard.SequenceNumber() == ownClipboardSequence_) return phraseClipboardText_;
  return std::nullopt;
}

void TPasteDriver::NoteMacroClipboardText(const std::u16string& text) {
  if (!ports_.Monitor.OutputActive()) return;
  macroClipboardText_ = text;
  macroClipboardReplaced_ = false;
}

void TPasteDriver::PutBackMacroClipboardText() {
  const std::optional<std::u16string> text = std::move(macroClipboardText_);
  macroClipboardText_.reset();
  phraseClipboardText_.reset();
  if (!text || !macroClipboardReplaced_) return;
  macroClipboardReplaced_ = false;
  try {
    if (!OpenTheClipboard()) {
      if (pasteUntaken_)
        LogLine(u"The macro's clipboard text not put back: the target has not read the last pasted piece",
                lcClipboard);
      return;
    }
    TOnExit close([&] { ports_.Clipboard.Close(); });
    if (ports_.Clipboard.Empty())
      ports_.Clipboard.Write({cfUnicodeText, TClipboardKind::Memory, UnicodeTextBytes(*text)});
  } catch (const std::exception& e) {
    LogError(u"SetDataToClipboard: ", e.what(), enSetClipboard);
  }
}

// ------------------------------------ the macro engine's output and control

void TPasteDriver::ClipboardPaste(const std::u16string& text, bool upperCase) {
  TClipboardPiece piece;
  piece.Text = text;
  ClipboardPaste(piece, {}, {}, upperCase);
}

void TPasteDriver::KeyByKeyPaste(const std::u16string& text, bool upperCase) { KeyByKeyPaste(text, {}, {}, upperCase); }

void TPasteDriver::PasteImageFile(const std::u16string& fileName) {
  const std::u16string name(WideTrim(fileName));
  if (name.empty() || !WideFileExists(name)) return;
  // The picture class reads it by its extension, whatever its case; a
  // format it does not read pastes nothing.
  TClipboardFormatData metafile;
  if (!ports_.Content.PictureFileAsMetafile(name, metafile)) {
    LogError(u"The picture could not be read: " + name + u": ", "no picture", enPictureFile);
    return;
  }
  TClipboardPiece piece;
  piece.Metafile = &metafile;
  piece.Kind = ckPicture;
  ClipboardPaste(piece, {}, {}, false);
  WaitMs(100);
}

void TPasteDriver::PlaySimKeys(const macros::SimRec& rec) {
  ports_.Target.PlaySimKeysInWindow(GetTargetWindow(), rec, [this] { return cancelOutput_; });
}

bool TPasteDriver::ExecutePhrase(macros::IMacroItem& item, bool capitalizeFirst, bool upperCase,
                                 const std::u16string& ending, const std::u16string& leading) {
  TCustomQymData* data = TStoreMacroStore::ItemOf(item);
  if (!data || !(data->IsPhrase() || data->IsVariable())) return false;
  return ExecutePhrase(static_cast<TCustomQymPhrase&>(*data), capitalizeFirst, upperCase, ending, leading);
}

// The keys typed meanwhile keep waiting until the output's closing steps,
// which always follow a cancel: resumed now, the hook would let keys
// typed after the cancel pass before what the output still does (the
// autotext typed back, the target brought back after a question).
void TPasteDriver::SetCancelOutput(bool value) { cancelOutput_ = value; }

void TPasteDriver::CancelPhraseExecution() {
  SetCancelOutput(true);
  ports_.Windows.CloseRunTimeDialogs();
}

void TPasteDriver::ProgramEnds() {
  if (!restoreOwed_ || ports_.Monitor.OutputActive()) return;
  restoreOwed_ = false;
  RestoreClipboard(false);
}

void TPasteDriver::QuestionWindow(bool open) {
  if (!ports_.Monitor.OutputActive()) return;
  if (!open) {
    BackFromQuestion(0);
    return;
  }
  // The target takes what the output sent it before the window takes the
  // keyboard: a paste it has yet to read, the keys it works through.
  WaitForPasteTaken();
  WaitForTargetToSettle();
  ports_.Windows.KeepStrayKeys(true);
  asked_ = true;
}

void TPasteDriver::AskingQuestion(bool asking) {
  // At once rather than posted: the question may show before the hook
  // thread reads its messages.
  ports_.Hook.PostHookMessage(HM_Question, asking ? 1 : 0);
}

void TPasteDriver::BackFromQuestion(int delayMs) {
  if (!asked_) return;
  asked_ = false;
  // The program took the keyboard for its question and gives it back to
  // the target, wherever the user went meanwhile; the keys of the output
  // that reached the question window go to the target again.
  ports_.Target.ActivateTargetWindow(outputTarget_, delayMs, false);
  const TFront front = WaitForTargetBack();
  backFromQuestionAt_ = ports_.Target.Keyboard().Clock().TickCount();
  if (front == TFront::Target) ports_.Windows.ResendStrayKeys();
  ports_.Windows.KeepStrayKeys(false);
}

TPasteDriver::TFront TPasteDriver::WaitForTargetBack() {
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  macros::IWindowSystem& windows = ports_.Target.Windows();
  const uint64_t start = clock.TickCount();
  uint64_t asked = start;
  // A target a loaded system keeps from running takes the front late: while
  // no window, or one of the program's own, has it, the target is waited for
  // as long as any target is (and asked again now and then); a window of
  // another program the user went to ends the wait sooner.
  // In front, it has the keyboard once its thread has taken the activation
  // and focused a window: a key sent before goes to no window.
  const auto backWithKeyboard = [&] {
    const TFront now = FrontNow();
    return now == TFront::Target && outputTarget_ && !windows.GetFocusedControl(outputTarget_) ? TFront::None : now;
  };
  TFront front = backWithKeyboard();
  while (front != TFront::Target && (!outputTarget_ || windows.IsWindow(outputTarget_))) {
    const uint64_t now = clock.TickCount();
    const bool noneOfAnother = front == TFront::None || front == TFront::Own;
    if (now - start >= (noneOfAnother ? macros::kTargetSilentMs : kBackInFrontMs)) break;
    if (noneOfAnother && outputTarget_ && now - asked >= kAskFrontAgainMs) {
      asked = now;
      windows.SetForegroundWindow(outputTarget_);
    }
    WaitMs(kPaceLookMs);
    front = backWithKeyboard();
  }
  return front;
}

bool TPasteDriver::TargetBackAfterQuestion(TFront& front) {
  if (backFromQuestionAt_ == 0 || !outputTarget_) return false;
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  if (clock.TickCount() - backFromQuestionAt_ >= macros::kTargetSilentMs) return false;
  if (front != TFront::None && front != TFront::Own) return false;
  LogLine(u"No window in front after the question: the output's window comes back", lcWindows, true);
  ports_.Target.Windows().SetForegroundWindow(outputTarget_);
  front = WaitForTargetBack();
  return front == TFront::Target;
}

void TPasteDriver::ActivateTarget(int delayMs) {
  if (!ports_.Monitor.OutputActive()) {
    ports_.Target.ActivateTargetWindow(GetTargetWindow(), delayMs, false);
    return;
  }
  if (asked_) {
    BackFromQuestion(delayMs);
    return;
  }
  const TFront front = SettledFront();
  if (front == TFront::Elsewhere) {
    // The user went to another window: the output stops, and the window
    // gone to stays in front.
    LogLine(u"The output's window left the front: output stopped", lcGeneral);
    SetCancelOutput(true);
    return;
  }
  if (front != TFront::Target) LogLine(u"No window in front: the output's window comes back", lcWindows, true);
  // A window the user goes to during the wait is not taken back: the
  // output stops at its next key.
  ports_.Target.ActivateTargetWindow(outputTarget_, delayMs, false,
                                     [this](WindowHandle) { return FrontNow() != TFront::Elsewhere; });
}

WindowHandle TPasteDriver::GetTargetWindow() {
  if (!ports_.Monitor.OutputActive()) return ports_.Monitor.TargetWindow();
  FollowWindowInFront();
  return outputTarget_ ? outputTarget_ : ports_.Monitor.TargetWindow();
}

void TPasteDriver::FollowWindowInFront() {
  if (!targetMayChange_) return;
  ITypingSide& m = ports_.Monitor;
  // Nothing in front yet, or a window of the program's own: nothing to
  // follow.
  const WindowHandle front = ports_.Target.Windows().ForegroundWindow();
  if (front == 0 || ports_.Windows.IsDesktop(front) || m.IsOwnWindowActive()) return;
  if (const WindowHandle target = m.ReadForegroundTarget()) outputTarget_ = target;
  targetMayChange_ = false;
  TellHookTheTarget();
}

void TPasteDriver::TellHookTheTarget() {
  if (outputTarget_) ports_.Hook.PostHookMessage(HM_OutputTarget, outputTarget_);
}

TPasteDriver::TFront TPasteDriver::FrontNow() {
  FollowWindowInFront();
  const WindowHandle front = ports_.Target.Windows().ForegroundWindow();
  if (front == 0 || ports_.Windows.IsDesktop(front)) return TFront::None;
  if (!outputTarget_ || ports_.Windows.SameProgram(front, outputTarget_)) return TFront::Target;
  return ports_.Monitor.IsOwnWindowActive() ? TFront::Own : TFront::Elsewhere;
}

TPasteDriver::TFront TPasteDriver::SettledFront() {
  macros::IClock& clock = ports_.Target.Keyboard().Clock();
  const uint64_t start = clock.TickCount();
  TFront front = FrontNow();
  // While one window goes and the next comes, none is in front for a
  // moment.
  while ((front == TFront::None || front == TFront::Own) && clock.TickCount() - start < kFrontGraceMs) {
    WaitMs(kPaceLookMs);
    front = FrontNow();
  }
  return front;
}

bool TPasteDriver::TargetInFront() { return FrontNow() == TFront::Target; }

bool TPasteDriver::OutputMayGoOn() {
  if (!ports_.Monitor.OutputActive()) return true;
  if (cancelOutput_) return false;
  // The pause comes before the look at the front: a window the user goes
  // to while the output waits for its target gets no key.
  if (++keysSincePace_ > kPaceKeys) {
    PaceOutput();
    keysSincePace_ = 1;
    if (cancelOutput_) return false;
  }
  if (TFront front = SettledFront(); front != TFront::Target && !TargetBackAfterQuestion(front)) {
    // The user went to another window, or no window has the keyboard any
    // more: nothing more goes out.
    LogLine(front == TFront::Elsewhere
                ? u"The output's window left the front for another program's: output stopped"
                : u"The output's window left the front, and no window has it: output stopped",
            lcGeneral);
    SetCancelOutput(true);
    return false;
  }
  // For a while after a question the target took the keyboard back while
  // the user may still hold a key of the answer (Alt), which the system
  // may read into its state late, unseen by the hook: no key of the
  // output goes with it.
  if (backFromQuestionAt_ != 0 &&
      ports_.Target.Keyboard().Clock().TickCount() - backFromQuestionAt_ < macros::kTargetSilentMs &&
      ports_.Target.ReleaseModifiersTheSystemHolds())
    LogLine(u"A modifier key was down for the system after the question: let go of before the output's next key",
            lcKeys, true);
  return true;
}

void TPasteDriver::PaceOutput() {
  // Escape stops the output here too.
  WaitForKeysRead(u"during the output", true, false);
}

void TPasteDriver::WaitMs(int ms) {
  // In steps, telling the hook between them that the output goes on.
  while (ms > 0) {
    const int step = std::min(ms, int(kKeepWaitingInterval));
    KeepKeysWaiting();
    macros::WaitMs(ports_.Target.Keyboard().Input(), ports_.Target.Keyboard().Clock(), step);
    ms -= step;
  }
}

void TPasteDriver::InCall(bool on) {
  if (!ports_.Monitor.OutputActive() || !suspended_) return;
  ports_.Hook.PostHookMessage(HM_Suspend, on ? kHookSuspendInCall : 1);
  keptWaitingAt_ = ports_.Target.Keyboard().Clock().TickCount();
}

void TPasteDriver::OtherProgramsTurn(bool on) {
  if (!ports_.Monitor.OutputActive()) return;
  ports_.Hook.PostHookMessage(HM_OtherProgramsTurn, on ? 1 : 0);
}

macros::TInputAnswer TOutputQuestions::AskInput(const macros::TInputQuestion& question) {
  output_.QuestionWindow(true);
  TOnExit answered([this] { output_.QuestionWindow(false); });
  return dialogs_.AskInput(question);
}

std::optional<macros::TDateTimeValue> TOutputQuestions::AskDate(const macros::TDateQuestion& question) {
  output_.QuestionWindow(true);
  TOnExit answered([this] { output_.QuestionWindow(false); });
  return dialogs_.AskDate(question);
}

}  // namespace qym
