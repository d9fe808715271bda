// The match as a value, and the typing monitor as the phrase output sees
// it.
//
// When the typing monitor finds a phrase for what the user typed (or the
// user chooses one in a phrase menu, by a hotkey, or a text is to be
// output), the output gets one `TPhraseMatch`: the phrase, the text that
// matched, the character that ended it, whether a prefix was used, the
// window typed into, and the phrase menu it was chosen from. The output
// reads nothing else of the monitor's state. It is made when the output is
// asked for (`TTypingMonitor::MatchOf`) and handed to the output with the
// request (`TPasteDriver::WMPastePending`, `PasteMatch`, `PhrasePopupClick`,
// `ExecuteText`).
//
// What the output must tell the monitor back (an output runs, the match is
// used up, the expansion to watch for being taken back, the typed-text
// buffer after the output) goes through `ITypingSide`, which the monitor
// implements and a test can fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/removal.h"
#include "app/typed_buffers.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TQymData;

// What the phrase menu at the caret shows, if it is open.
enum TPopupState : uint8_t {
  psNone = 0,
  psMatches = 1,
  psFolder = 2,
  psSuggestions = 3,
};

// The phrase menu a match was chosen from.
struct TMenuOfMatch {
  uint8_t State = psNone;  // `TPopupState`
  // 0 no menu, 1 the menu at the caret, 2 the tray menu.
  uint8_t Origin = 0;
  // The menu was opened by a phrase hotkey.
  bool FromHotkey = false;
  // Characters typed since the menu opened: they are deleted with the
  // autotext.
  int32_t CharsTyped = 0;
  // The folder shown at the caret (`State` psFolder).
  TCustomQymFolder* Folder = nullptr;
  // The items the menu of matches offers at its top level (`State`
  // psMatches).
  std::vector<TQymData*> Matches;
};

struct TPhraseMatch {
  // The item to output; none: nothing to output.
  TQymData* Phrase = nullptr;
  // The typed text the autotext matched, with its trigger character; empty
  // when nothing typed is to be deleted.
  std::u16string MatchedText;
  std::u16string TriggerChar;
  bool UsedPrefix = false;
  // The window typed into.
  WindowHandle Window = 0;
  TMenuOfMatch Menu;
};

// The typing monitor as the phrase output sees it.
class ITypingSide {
 public:
  virtual ~ITypingSide() = default;

  // ---- what the output needs to know
  // An output (the phrase output, or a suggestion being typed) runs.
  virtual bool OutputActive() const = 0;
  // The window the user types into now, and its typed-text buffer (none
  // without a target). The output keeps the buffer in step with what it
  // deletes and types.
  virtual WindowHandle TargetWindow() = 0;
  virtual AutoWordRec* TargetBuffer() = 0;
  // The program's own window is in front.
  virtual bool IsOwnWindowActive() = 0;
  // Reports of the hook that arrived so far: a report is a sign the user
  // types.
  virtual uint64_t ReportsArrived() const = 0;
  // Sends a mark into the input behind the keys the program sent so far:
  // its number; none without a running hook (the keys reach the windows at
  // once) or when it could not be sent. Until the hook has let a key pass,
  // the target cannot have it in its input, however idle it looks; the
  // hook's traces of single keys may come late, after those of later keys
  // were expected, while a mark passes behind exactly the keys before it.
  virtual std::optional<uint16_t> MarkBehindOwnKeys() = 0;
  // The hook has let mark `number` pass, and every key sent before it.
  virtual bool MarkPassed(uint16_t number) const = 0;
  // The monitor still holds the item (a match waits for its output, or it
  // is the last expansion).
  virtual bool HoldsItem(const TCustomQymData* item) const = 0;
  // The settings the output shares with the monitor.
  virtual bool BlockEnter() const = 0;
  virtual const std::u16string& WordDelimiters() const = 0;
  virtual int CaretPositionMode() const = 0;
  virtual TRemovalSettings RemovalSettings() const = 0;

  // ---- what the output tells the monitor
  virtual void SetOutputActive(bool active) = 0;
  // Before the program sends keys of its own: the keys handled so far go
  // on to the target first. False when the hook did not answer in time.
  virtual bool KeysReachTarget() = 0;
  // The phrase menus closed.
  virtual void ClosePopups() = 0;
  // The target read from the foreground window again; the target then.
  virtual WindowHandle ReadForegroundTarget() = 0;
  virtual void SetTargetWindow(WindowHandle wnd) = 0;
  // Asks for the output of `item` (the caller posts `WM_PastePhrase`).
  virtual void AskForOutput(TQymData& item) = 0;
  // The output asked for `item` is over (or never began).
  virtual void PendingOutputDone(const TQymData* item) = 0;
  // Handles the reports that waited for the output.
  virtual void DrainReports() = 0;
  // The match was skipped once: the typed autotext stays, the match is
  // over.
  virtual void MatchSkipped() = 0;
  // The match is used up: no match, no phrase menu. `typedToo`: the typed
  // match is forgotten as well (false for an output of a text not typed).
  virtual void MatchUsed(bool typedToo) = 0;
  // A folder's menu shows at the caret.
  virtual void FolderMenuShown(TCustomQymFolder& folder) = 0;
  // The menu was not opened by typing: nothing typed is to be deleted.
  virtual void ForgetTypedMatch() = 0;
  // `item` becomes the expansion watched for being taken back (none: no
  // expansion is watched). The previous one is no longer skipped; with
  // `wished` it is no longer wished either.
  virtual void SetLastExpansion(TQymData* item, bool wished) = 0;
  // An output begins; and it ended with `charCount` characters output at
  // length level `lengthLevel`.
  virtual void ExpansionStarts() = 0;
  virtual void ExpansionEnded(int32_t charCount, int32_t lengthLevel) = 0;
};

}  // namespace qym
