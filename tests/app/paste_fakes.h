// Stand-ins around the phrase output: a clipboard that keeps formats and
// counts its changes, an edit control that plays the key events the output
// sends (characters, Backspace, Enter, Left, Ctrl+V from the clipboard),
// the program around the output recording its calls, and a world that puts
// them together with the typing monitor and the hook library's key gate,
// through which the user's keys reach the edit control.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/clipboard_port.h"
#include "app/output_port.h"
#include "app/paste_driver.h"
#include "support/typing_fakes.h"
#include "hook/key_gate.h"
#include "hook/popup_keys.h"
#include "services/program_messages.h"
#include "support/macro_fakes.h"

namespace qym::apptest {

class FakeClipboard final : public IClipboard {
 public:
  bool Open() override {
    if (open || heldByOther) return false;
    open = true;
    ++opens;
    return true;
  }
  void Close() override { open = false; }
  bool Empty() override {
    content.clear();
    onRequest.clear();
    ++sequence;
    return true;
  }
  bool IsHeldOpen() override { return heldByOther; }
  uint32_t SequenceNumber() override { return sequence; }
  std::vector<uint32_t> Formats() override {
    std::vector<uint32_t> formats;
    for (const auto& d : content) formats.push_back(d.Format);
    return formats;
  }
  bool Read(uint32_t format, TClipboardFormatData& data) override {
    for (const auto& d : content)
      if (d.Format == format) {
        data = d;
        return true;
      }
    return false;
  }
  bool Write(const TClipboardFormatData& data) override {
    writes.push_back(data.Format);
    auto it = std::find_if(content.begin(), content.end(), [&](auto& d) { return d.Format == data.Format; });
    if (it != content.end()) content.erase(it);
    content.push_back(data);
    ++sequence;
    return true;
  }
  bool WriteOnRequest(const TClipboardFormatData& data) override {
    onRequest.push_back(data.Format);
    return Write(data);
  }
  uint32_t RequestCount() override { return requests; }
  // A program reads the clipboard's text as a paste does.
  std::u16string Paste() {
    if (std::find(onRequest.begin(), onRequest.end(), cfUnicodeText) != onRequest.end()) ++requests;
    return Text();
  }
  uint32_t RegisterFormat(std::u16string_view name) override {
    auto& number = registered[std::u16string(name)];
    if (!number) number = 0xC000 + uint32_t(registered.size());
    return number;
  }

  // The user copies a text.
  void Copy(const std::u16string& text) {
    Empty();
    Write({cfUnicodeText, TClipboardKind::Memory, Bytes(text)});
  }
  static std::string Bytes(const std::u16string& text) {
    std::string b;
    for (char16_t c : text) {
      b += char(c & 0xFF);
      b += char(c >> 8);
    }
    b.append(2, '\0');
    return b;
  }
  std::u16string Text() const {
    for (const auto& d : content)
      if (d.Format == cfUnicodeText) {
        std::u16string t;
        for (size_t i = 0; i + 1 < d.Bytes.size(); i += 2) {
          const char16_t c = char16_t(uint8_t(d.Bytes[i]) | uint8_t(d.Bytes[i + 1]) << 8);
          if (!c) break;
          t += c;
        }
        return t;
      }
    return u"<none>";
  }
  const TClipboardFormatData* Find(uint32_t format) const {
    for (const auto& d : content)
      if (d.Format == format) return &d;
    return nullptr;
  }
  uint32_t Registered(const char16_t* name) { return RegisterFormat(name); }

  std::vector<TClipboardFormatData> content;
  std::vector<uint32_t> writes;
  std::vector<uint32_t> onRequest;
  uint32_t requests = 0;
  std::map<std::u16string, uint32_t> registered;
  uint32_t sequence = 1;
  int opens = 0;
  bool open = false;
  bool heldByOther = false;
};

// An edit control fed with the key events: Unicode characters, Backspace,
// Enter (CR LF) and Tab, Left and Right over CR LF and surrogate pairs as
// one position, Ctrl+V with the clipboard's text.
class SimulatedEdit {
 public:
  explicit SimulatedEdit(FakeClipboard& clipboard) : clipboard_(clipboard) {}

  void Apply(const macros::TKeyEvent& e) {
    const uint16_t vk = e.Vk;
    if (vk == 0x11 || vk == 0xA2 || vk == 0xA3) {
      ctrl_ = !e.KeyUp;
      return;
    }
    if (vk == 0x10 || vk == 0xA0 || vk == 0xA1) {
      shift = !e.KeyUp;
      return;
    }
    if (e.KeyUp) return;
    if (e.Unicode) {
      Insert(std::u16string(1, char16_t(e.Scan)));
    } else if (vk == 0x08) {
      Back();
    } else if (vk == 0x0D) {
      Insert(u"\r\n");
    } else if (vk == 0x09) {
      Insert(u"\t");
    } else if (vk == 0x25) {
      caret -= Step(-1);
    } else if (vk == 0x27) {
      caret += Step(+1);
    } else if (vk == 'V' && ctrl_) {
      if (dropPastes > 0) {
        --dropPastes;
        return;
      }
      ++pastes;
      const std::u16string t = clipboard_.Paste();
      if (t != u"<none>") Insert(t);
    } else if (vk >= 'A' && vk <= 'Z' && !ctrl_) {
      Insert(std::u16string(1, char16_t(shift ? vk : vk + 32)));
    } else if (vk == 0x20) {
      Insert(u" ");
    }
  }
  // The user types into the control.
  void Type(const std::u16string& s) { Insert(s); }

  std::u16string text;
  size_t caret = 0;
  int pastes = 0;
  // Ctrl+V the control drops before it pastes again.
  int dropPastes = 0;
  // Shift is down for the control (either side).
  bool shift = false;

 private:
  size_t Step(int dir) const {
    if (dir < 0) {
      if (caret == 0) return 0;
      if (caret >= 2 && ((text[caret - 2] == u'\r' && text[caret - 1] == u'\n') ||
                         (text[caret - 1] >= 0xDC00 && text[caret - 1] <= 0xDFFF)))
        return 2;
      return 1;
    }
    if (caret >= text.size()) return 0;
    if (caret + 1 < text.size() && ((text[caret] == u'\r' && text[caret + 1] == u'\n') ||
                                    (text[caret] >= 0xD800 && text[caret] <= 0xDBFF)))
      return 2;
    return 1;
  }
  void Insert(const std::u16string& s) {
    text.insert(caret, s);
    caret += s.size();
  }
  void Back() {
    const size_t n = Step(-1);
    text.erase(caret - n, n);
    caret -= n;
  }

  FakeClipboard& clipboard_;
  bool ctrl_ = false;
};

// A clock that runs a step whenever the output waits on it.
class SteppingClock final : public macros::IClock {
 public:
  uint64_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override {
    now += ms;
    slept += ms;
    if (onSleep) onSleep();
  }
  uint64_t now = 1000;
  uint64_t slept = 0;
  std::function<void()> onSleep;
};

// The program around the output: one log of the calls across its roles, so
// a test sees their order.
class RecordingOutputHost final : public IOutputWindows,
                                  public IOutputRecords,
                                  public IOutputLearning,
                                  public IClipboardContent,
                                  public ICurrentUser,
                                  public macros::IMacroMessages {
 public:
  WindowHandle OwnWindow() override { return 0x900; }
  void AddLastUsedPhrase(TQymData& item) override { calls.push_back("lastused"); }
  void ShowSuggestionsAfterOutput() override {
    calls.push_back("suggestions");
    if (onSuggestions) onSuggestions();
  }
  void UpdateSavings() override { calls.push_back("savings"); }
  void IncPasteCount(int n) override { pasteCount += n; }
  void FlushMainFile() override {
    calls.push_back("flush");
    if (onFlush) onFlush();
  }
  void CloseRunTimeDialogs() override { calls.push_back("close dialogs"); }
  void KeepStrayKeys(bool keep) override { calls.push_back(keep ? "keep strays" : "strays kept no more"); }
  void ResendStrayKeys() override { calls.push_back("resend strays"); }
  void ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect&, int mode, std::u16string_view app,
                       bool withNewItem) override {
    calls.push_back("folder:" + std::to_string(mode) + (withNewItem ? "+new" : ""));
    if (onFolderPopup) onFolderPopup();
  }
  bool PictureAsMetafile(const TQymPhrase&, TClipboardFormatData& metafile) override {
    metafile.Bytes = "EMF";
    return true;
  }
  std::u16string CurrentUserName() override { return u"alice"; }
  macros::IFormDialog* FormDialog() override { return form; }
  bool PictureFileAsMetafile(const std::u16string& fileName, TClipboardFormatData& metafile) override {
    calls.push_back("picture:" + WideStringToUTF8(fileName));
    metafile.Bytes = "EMF";
    return true;
  }
  bool IsOptionalDialogEnabled(int) override { return true; }
  int ShowOptionalDialogText(int, const std::u16string&) override { return 0; }
  std::u16string GetString(int) override { return {}; }
  bool ConfirmLargeOutput(const TLargeOutputQuestion& question) override {
    calls.push_back("ask large:" + std::to_string(question.Size));
    return largeAnswer;
  }
  bool ConfirmStart(const TStartQuestion& question) override {
    calls.push_back("ask start:" + WideStringToUTF8(question.Phrase) + ":" + WideStringToUTF8(question.Start.File));
    startQuestions.push_back(question);
    return startAnswer;
  }

  bool largeAnswer = false;
  bool startAnswer = false;
  std::vector<TStartQuestion> startQuestions;
  macros::IFormDialog* form = nullptr;
  std::vector<std::string> calls;
  int pasteCount = 0;
  std::function<void()> onFlush;
  // The suggestions after an output are shown.
  std::function<void()> onSuggestions;
  // A folder's menu shows.
  std::function<void()> onFolderPopup;
};

// The monitor, the output and the target edit control, with a phrase store.
class PasteWorld : public TypingWorld {
 public:
  PasteWorld()
      : target(windowSystem, keyboard),
        edit(clipboard),
        driver(TPasteDriverPorts{monitor, target, clipboard, hook, sounds, log, outputHost, outputHost, outputHost,
                                 outputHost, outputHost, outputHost}) {
    input.onEvent = [this](const macros::TKeyEvent& e) {
      if (onKey) onKey(e);
      ThroughHook(e, true);
    };
    macroClock.onSleep = [this] { CatchUp(); };
    windowSystem.keysUnread = [this] { return !lagging.empty(); };
    hook.running = true;
    // A held-back key the program sends on reaches the target.
    host.onSendKey = [this](uint8_t key) {
      macros::TKeyEvent e;
      e.Vk = key;
      ThroughHook(e, true);
      e.KeyUp = true;
      ThroughHook(e, true);
    };
    hook.onPost = [this](unsigned msg, uintptr_t wParam, intptr_t lParam) { HookMessage(msg, wParam, lParam); };
    // The pass marks the program sends go through the hook behind its keys.
    hook.onMark = [this](uint16_t number) { MarkThroughHook(number); };
    target.SetHookPassage(&monitor);
    windowSystem.windows.insert(kTarget);
    // The target's thread has focused it.
    windowSystem.focusOf[kTarget] = kTarget;
    windowSystem.activeForeign = kTarget;
    driver.Settings().KeyByKeyPasteMethod = macros::kbUnicode;
    driver.SetAutotextSource(&source);
  }

  // The user types into the target at a human pace: each key reaches the
  // hook, and the program handles its report (and runs an output it asks
  // for) before the next key.
  void TypeAndRun(std::u16string_view text) {
    for (char16_t c : text) {
      UserTypes(std::u16string_view(&c, 1));
      RunProgram();
    }
  }
  // The user's keys reach the hook library, faster than the program
  // handles them: each passes to the target or waits in the gate, and its
  // report waits in the program's message queue until `RunProgram`.
  void UserTypes(std::u16string_view text) {
    if (replaysThroughHook) gateClock = std::max(gateClock, macroClock.now);
    for (char16_t c : text) {
      HookHearsUserKey(UserKey(c, false));
      HookHearsUserKey(UserKey(c, true));
    }
  }
  // A key event of the user's reaches the hook: it passes to the target
  // or waits in the gate, and a press is reported to the program.
  void HookHearsUserKey(const hook::GateKey& key) {
    const char16_t c = key.vk == 0xE7 ? char16_t(key.scan) : char16_t(key.vk == 0x0D ? u'\r' : key.vk == 0x09 ? u'\t' : 8);
    hook::KeyGate::Ticket ticket;
    if (key.up) {
      if (gate->Arrive(key, hook::KeyGate::Kind::kRelease, gateClock, ticket)) ToTarget(key);
      return;
    }
    const bool swallowed = monitor.Settings().BlockEnter && (c == u'\r' || c == u'\t');
    const bool passes = gate->Arrive(key, swallowed ? hook::KeyGate::Kind::kSwallowed : hook::KeyGate::Kind::kReported,
                                     gateClock, ticket);
    if (passes) ToTarget(key);
    const uint16_t seq = gate->Settle(ticket, true);
    intptr_t lParam = LParamOf(c) | intptr_t(seq) << kHookReportSeqShift;
    if (!passes && !swallowed) lParam |= intptr_t(kHookReportWaitsBit);
    reports.push_back({c, lParam, true});
  }
  // The main window's `ExecuteText`: a match that waits is output first,
  // then the text into the window in front.
  void ExecuteText(const std::u16string& text) {
    if (monitor.PendingPhrase()) driver.WMPastePending(monitor.PendingMatch());
    monitor.ReadForegroundTarget();
    driver.ExecuteText(text, monitor.MatchOf(nullptr));
  }
  // The program handles its messages: the reports in order, and each
  // `WM_PastePhrase` they post.
  void RunProgram() {
    while (!reports.empty() || host.pastePosts > pastesRun) {
      if (host.pastePosts > pastesRun) {
        ++pastesRun;
        driver.WMPastePending(monitor.PendingMatch());
        continue;
      }
      const Report report = reports.front();
      reports.pop_front();
      monitor.HookReport(report.isChar, report.isChar ? report.c : report.vk, report.lParam);
    }
  }
  // The events the gate lets go reach the target; they come back through
  // the hook as its own.
  void ReleaseFromGate() {
    hook::GateKey keys[64];
    // The modifiers down for the windows: the left Shift as the target has it.
    for (unsigned n; (n = gate->TakeReleasable(keys, 64, gateClock, edit.shift ? 0x01 : 0)) != 0;)
      for (unsigned i = 0; i < n; ++i) {
        if (replaysThroughHook) {
          HookEvent event;
          event.sent = macroClock.now;
          event.replay = true;
          event.key = keys[i];
          inHook.push_back(event);
          continue;
        }
        EXPECT_TRUE(gate->TakeReplay(keys[i]));
        ToTarget(keys[i]);
      }
  }
  // An event the gate let go comes back through the hook: one it knows
  // passes; one it does not is taken for a key the user typed, as the hook
  // takes it.
  void ReplayThroughHook(const hook::GateKey& key) {
    if (!gate->TakeReplay(key)) {
      ++replaysUnknown;
      HookHearsUserKey(key);
      return;
    }
    PassHook(EventOf(key), false);
  }
  // The hook thread's timer: the gate's bounds at `now` (no window of the
  // program is in front: it is taken for busy), and what may go then goes.
  void HookTimer(uint64_t now) {
    gateClock = std::max(gateClock, now);
    gate->CheckHoldBound(gateClock, true);
    ReleaseFromGate();
  }
  static hook::GateKey UserKey(char16_t c, bool up) {
    hook::GateKey key;
    key.vk = c == u'\r' ? 0x0D : c == u'\t' ? 0x09 : c == 8 ? 0x08 : 0xE7;
    key.scan = c;
    key.up = up;
    return key;
  }
  // The key event a gate's key stands for (a character for the packet key).
  static macros::TKeyEvent EventOf(const hook::GateKey& key) {
    macros::TKeyEvent e;
    e.KeyUp = key.up;
    if (key.vk == 0xE7) {
      e.Unicode = true;
      e.Scan = key.scan;
    } else {
      e.Vk = key.vk;
    }
    return e;
  }
  void ToTarget(const hook::GateKey& key) { ThroughHook(EventOf(key), false); }
  // The hook library behind the program's thread messages.
  void HookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    using Mode = hook::PopupKeys::Mode;
    const bool on = wParam != 0;
    switch (msg) {
      case HM_PopupKeysAll: popupKeys.Open(on ? Mode::kAll : Mode::kClosed); break;
      case HM_PopupKeysUpDown: popupKeys.Open(on ? Mode::kUpDown : Mode::kClosed); break;
      case HM_PopupKeysLeftRight: popupKeys.Open(on ? Mode::kLeftRight : Mode::kClosed); break;
      case HM_PopupKeysNone: popupKeys.Open(on ? Mode::kNone : Mode::kClosed); break;
      case HM_PopupKeyUsed: popupKeys.ArrowUsed(on); break;
      case HM_SetExecKey: popupKeys.SetExecKey(unsigned(wParam & 0xFFFF)); break;
      default: break;
    }
    if (replaysThroughHook) gateClock = std::max(gateClock, macroClock.now);
    if (msg == HM_Suspend) gate->Suspend(wParam != 0, uint16_t(lParam), gateClock, wParam == kHookSuspendInCall);
    if (msg == HM_KeysHandled) gate->Cleared(uint16_t(wParam), gateClock);
    ReleaseFromGate();
    if (msg == HM_KeysHandled && lParam) monitor.WMHookKeysSent(uintptr_t(lParam));
  }
  // Every key event passes the low-level hooks on its way to the target,
  // `hookLagMs` after it was sent (a loaded system keeps the hook's thread
  // from running), in the order sent; the hook traces the presses of the
  // program's own (`own`) to the program as it lets them pass. With
  // `hookMsPerEvent` it also takes that long for each event, one after
  // the other.
  void ThroughHook(const macros::TKeyEvent& e, bool own) {
    if (hookLagMs == 0 && hookMsPerEvent == 0) {
      PassHook(e, own);
      return;
    }
    inHook.push_back({macroClock.now, e, own, 0});
  }
  // A pass mark goes in behind the events sent before it; the hook tells
  // the program as it lets it pass.
  void MarkThroughHook(uint16_t number) {
    if (hookLagMs == 0 && hookMsPerEvent == 0) {
      Trace(0, number);
      return;
    }
    inHook.push_back({macroClock.now, {}, true, number});
  }
  void PassHook(const macros::TKeyEvent& e, bool own) {
    if (own) {
      // A modifier the program lets go of that the user holds is pressed
      // again before the user's next key typed with it.
      hook::GateKey key;
      key.vk = e.Unicode ? 0xE7 : e.Vk;
      key.up = e.KeyUp;
      gate->Heard(gateClock);
      gate->OwnKey(key);
    }
    if (own && !e.KeyUp) Trace(e.Unicode ? 0 : e.Scan, 0);
    FollowKeyState(e);
    Deliver(e);
  }
  // The system's state of the modifier keys follows the events that passed
  // the hook: a side's key with its generic one (a generic key is the left
  // one's), each Windows key on its own.
  void FollowKeyState(const macros::TKeyEvent& e) {
    if (e.Unicode) return;
    if (e.Vk == 0x5B || e.Vk == 0x5C) {
      if (e.KeyUp)
        input.asyncDown.erase(e.Vk);
      else
        input.asyncDown.insert(e.Vk);
      return;
    }
    uint16_t side = e.Vk;
    if (side >= 0x10 && side <= 0x12) side = uint16_t(0xA0 + 2 * (side - 0x10));
    if (side < 0xA0 || side > 0xA5) return;
    const uint16_t generic = uint16_t(0x10 + (side - 0xA0) / 2), twin = uint16_t(side ^ 1);
    if (e.KeyUp) {
      input.asyncDown.erase(side);
      if (!input.asyncDown.count(twin)) input.asyncDown.erase(generic);
    } else {
      input.asyncDown.insert(side);
      input.asyncDown.insert(generic);
    }
  }
  // The hook's trace of a key of the program's own it let pass, or of a
  // mark, reaches the program `traceLagMs` after the key went on (the hook
  // thread posts it once it is back in its loop), in the order passed.
  void Trace(uint16_t scan, uint16_t mark) {
    if (traceLagMs == 0) {
      TraceArrives(scan, mark);
      return;
    }
    traces.push_back({macroClock.now + traceLagMs, scan, mark});
  }
  void TraceArrives(uint16_t scan, uint16_t mark) {
    if (mark)
      monitor.WMHookMarkPassed(mark);
    else
      monitor.OwnPressPassed();
  }
  // The target takes its key events `lagMs` after they passed the hook,
  // while the output waits on the clock.
  // With `msPerEvent` it also takes that long for each event, one after
  // the other: a busy target works through a queue of keys.
  void Deliver(const macros::TKeyEvent& e) {
    if (lagMs == 0 && msPerEvent == 0) {
      Apply(e);
      return;
    }
    lagging.push_back({macroClock.now, e});
  }
  // The program and the hook go on, a second of the clocks at a time,
  // until no key is on its way through the hook and no report waits (at
  // most 20 s).
  void RunUntilKeysSettle() {
    for (int round = 0; round < 20 && (!inHook.empty() || !reports.empty()); ++round) {
      macroClock.now += 1000;
      CatchUp();
      RunProgram();
    }
  }
  void CatchUp(bool all = false) {
    while (!inHook.empty()) {
      const uint64_t ready = std::max(inHook.front().sent + hookLagMs, lastHooked + hookMsPerEvent);
      if (!all && ready > macroClock.now) break;
      const HookEvent event = inHook.front();
      inHook.erase(inHook.begin());
      lastHooked = ready;
      if (replaysThroughHook) HookTimer(ready);
      if (event.replay)
        ReplayThroughHook(event.key);
      else if (event.mark)
        Trace(0, event.mark);
      else
        PassHook(event.e, event.own);
    }
    if (replaysThroughHook && !all) HookTimer(macroClock.now);
    while (!traces.empty() && (all || traces.front().due <= macroClock.now)) {
      const TraceEvent t = traces.front();
      traces.pop_front();
      TraceArrives(t.scan, t.mark);
    }
    while (!lagging.empty()) {
      const uint64_t ready = std::max(lagging.front().first + lagMs, lastApplied + msPerEvent);
      if (!all && ready > macroClock.now) break;
      const macros::TKeyEvent e = lagging.front().second;
      lagging.erase(lagging.begin());
      lastApplied = ready;
      Apply(e);
    }
  }
  // The edit control takes a key; its caret is the target thread's. A key
  // pressed while the system has Alt down (and not Ctrl: AltGr) is a
  // system key: it types nothing (Alt+Space opens the window menu).
  void Apply(const macros::TKeyEvent& e) {
    const bool modifier = !e.Unicode && ((e.Vk >= 0x10 && e.Vk <= 0x12) || (e.Vk >= 0xA0 && e.Vk <= 0xA5));
    if (!e.KeyUp && !modifier && input.asyncDown.count(0x12) && !input.asyncDown.count(0x11)) {
      ++systemKeys;
      return;
    }
    edit.Apply(e);
    if (showsCaret) windowSystem.threadCaret = macros::TRect{int32_t(edit.caret), 0, int32_t(edit.caret) + 1, 16};
  }
  // The hook messages the output posted, as "1031:1", without the answers
  // to the reports.
  std::vector<std::string> HookPosts() const {
    std::vector<std::string> out;
    for (auto [msg, w] : hook.posts)
      if (msg != HM_KeysHandled) out.push_back(std::to_string(msg) + ":" + std::to_string(w));
    return out;
  }

  macros::test::TRecordingInput input;
  SteppingClock macroClock;
  uint64_t lagMs = 0;
  uint64_t msPerEvent = 0;
  uint64_t hookLagMs = 0;
  uint64_t hookMsPerEvent = 0;
  // The events the gate lets go pass the hook as the program's keys do
  // (`hookLagMs` late, in the order sent), and the hook thread's timer
  // checks the gate's bounds meanwhile: the gate's clock follows the
  // program's.
  bool replaysThroughHook = false;
  // Events the gate let go that came back unknown to it.
  int replaysUnknown = 0;
  // Key events and pass marks the hook has yet to let pass, with the time
  // they were sent.
  struct HookEvent {
    uint64_t sent;
    macros::TKeyEvent e;
    bool own;       // the program's own
    uint16_t mark;  // a pass mark's number; 0: a key event
    bool replay = false;  // an event the gate let go (`key`)
    hook::GateKey key;
  };
  std::vector<HookEvent> inHook;
  uint64_t lastHooked = 0;
  uint64_t traceLagMs = 0;
  struct TraceEvent {
    uint64_t due;
    uint16_t scan;
    uint16_t mark;  // 0: the trace of a key
  };
  std::deque<TraceEvent> traces;
  // Keys the target took as system keys (with Alt down).
  int systemKeys = 0;
  // False: the target has no caret the system knows of.
  bool showsCaret = true;
  uint64_t lastApplied = 0;
  std::vector<std::pair<uint64_t, macros::TKeyEvent>> lagging;
  macros::test::TFakeWindows windowSystem;
  macros::TKeyboardOutput keyboard{input, macroClock};
  macros::TTargetWindow target;
  FakeClipboard clipboard;
  SimulatedEdit edit;
  RecordingOutputHost outputHost;
  TPasteDriver driver;
  std::function<void(const macros::TKeyEvent&)> onKey;
  std::unique_ptr<hook::KeyGate> gate = std::make_unique<hook::KeyGate>();
  uint64_t gateClock = 1;
  // Reports posted to the program and not yet handled: a character, or a
  // key (`vk`) that types none or that an open menu takes.
  struct Report {
    char16_t c = 0;
    intptr_t lParam = 0;
    bool isChar = true;
    uint8_t vk = 0;
  };
  std::deque<Report> reports;
  // The keys the hook holds back for an open menu at the caret, the
  // presses it held back, and the user's Shift as the hook has it.
  hook::PopupKeys popupKeys;
  std::set<uint16_t> heldBack;
  int menuTook = 0;
  bool userShift = false;
  int pastesRun = 0;
};

}  // namespace qym::apptest
