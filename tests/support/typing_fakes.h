// Stand-ins for the system and the main window around the typing monitor:
// windows with settable facts, a host and a hook thread that record what
// they are asked, a settable clock, sounds and an auto-learn engine that
// record.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/feedback_sounds.h"
#include "app/hook_messages_port.h"
#include "app/main_file_autotexts.h"
#include "app/typing_monitor.h"
#include "app/typing_port.h"
#include "base/text_convert.h"
#include "services/program_messages.h"
#include "support/store_fakes.h"

namespace qym::apptest {

// The facts about one window, kept in FakeWindows::windows under its handle. The defaults describe
// a top-level window of another program.
struct FakeWindow {
  WindowHandle root = 0;   // 0: a top-level window
  WindowHandle focus = 0;  // the focus window of its thread
  // Being of the own thread also counts as being of the own process, so a test needs to set only
  // this one flag for both answers.
  bool ownThread = false;
  bool ownProcess = false;
  bool taskbar = false;
  std::u16string program = u"notepad.exe";
  std::u16string title = u"Untitled";
};

// Answers the monitor's questions about windows from a map that tests fill. Lookups with find
// leave the map alone, while those with windows[wnd] enter an unknown handle with default facts,
// after which IsWindow answers true for it.
class FakeWindows final : public IWindowFacts {
 public:
  WindowHandle ForegroundWindow() override { return foreground; }
  WindowHandle FocusWindowOf(WindowHandle wnd) override {
    auto it = windows.find(wnd);
    // An unknown window has no focus window, and 0 says so, just as for a known one whose focus
    // was not set.
    return it == windows.end() ? 0 : it->second.focus;
  }
  WindowHandle RootWindow(WindowHandle wnd) override {
    auto it = windows.find(wnd);
    // Follows one level only, so a nested control must name its top-level window directly. A
    // window without a root, or an unknown one, is its own root.
    return it == windows.end() || it->second.root == 0 ? wnd : it->second.root;
  }
  bool IsTaskbar(WindowHandle wnd) override { return windows[wnd].taskbar; }
  bool IsWindow(WindowHandle wnd) override { return windows.count(wnd) != 0; }
  bool IsOwnThreadWindow(WindowHandle wnd) override { return windows[wnd].ownThread; }
  bool IsOwnProcessWindow(WindowHandle wnd) override { return windows[wnd].ownProcess || windows[wnd].ownThread; }
  // The sign of x decides: a test clicks at a negative x to hit the program's own window and at 0
  // or more to hit something else.
  bool IsOwnWindowAt(int32_t x, int32_t) override { return x < 0; }
  std::u16string ProgramFileName(WindowHandle wnd) override {
    // Asks the top-level window, so a child control needs no program name of its own; with
    // OpenProgram(0x100, ...) the control 0x101 reports the program of 0x100.
    return windows[RootWindow(wnd)].program;
  }
  std::u16string WindowTitle(WindowHandle wnd) override { return windows[wnd].title; }
  WindowHandle FindActiveForeignWindow() override { return activeForeign; }

  // A top-level window of another program with one child control that has
  // its focus; it becomes the foreground window.
  void OpenProgram(WindowHandle top, std::u16string program) {
    windows[top].program = std::move(program);
    // The child control takes the next handle, so top + 1 must not be in use for another window.
    // For 0x100 the control is 0x101, and it holds the focus.
    windows[top + 1].root = top;
    windows[top].focus = top + 1;
    foreground = top;
    activeForeign = top;
  }

  std::map<WindowHandle, FakeWindow> windows;
  WindowHandle foreground = 0;
  WindowHandle activeForeign = 0;
};

// The main window around the monitor, every role in one recorder.
class RecordingHost final : public ITypingMessages,
                            public ITargetInput,
                            public IMatchMenu,
                            public IToolbarView,
                            public IProgramActivity,
                            public IClipboardText,
                            public ITypedByHandReminder {
 public:
  void PostPastePhrase() override { ++pastePosts; }
  void PostTypedByHandReminder() override { ++reminderPosts; }
  void SendKeyOn(uint8_t key, bool extended) override {
    // An extended key is marked by adding 0x100, so key 0x25 is recorded as 0x125 and can't be
    // confused with the plain one. The callback below gets the key without this mark.
    sentKeys.push_back(extended ? key + 0x100 : key);
    if (onSendKey) onSendKey(key);
  }
  void ProcessMessages() override {
    ++pumps;
    // Lets a test act in the middle of the message loop, as a real message would. The check is
    // needed because calling an empty std::function throws.
    if (onPump) onPump();
  }
  void ProcessMessagesButInput() override {
    ++pumpsLeavingInput;
    if (onPump) onPump();
  }
  macros::TRect CaretRectOf(WindowHandle target, int mode) override {
    // The same rectangle is given for any window; tests use the recorded handles to check which
    // one was asked about.
    caretAskedFor.push_back(target);
    return caret;
  }
  void ClearLastCaretRect() override { ++caretClears; }
  uint8_t ModifierState() override { return modifiers; }
  bool PhraseMenuKey(uint8_t key, uint8_t, bool& consumed) override {
    keys.push_back(key);
    // The flag and the return value agree: with letKeysThrough set both are false, otherwise both
    // are true. The key is recorded in either case.
    consumed = !letKeysThrough;
    return !letKeysThrough;
  }
  void CancelOutput() override { ++cancels; }
  // Only the first handle is kept; the second one is ignored.
  void PostPasteIntoBuffer(WindowHandle handle, WindowHandle) override { pasteIntoBufferPosts.push_back(handle); }
  bool PhraseMenuOpen() override { return menuOpen; }
  void CloseMenus() override {
    ++menuCloses;
    // Later calls of PhraseMenuOpen answer false, as after a real closing. ClearPhraseMenu merely
    // counts and leaves the menu open.
    menuOpen = false;
  }
  void ClearPhraseMenu() override { ++menuClears; }
  void ShowMatchPopup(const macros::TRect& at, std::u16string_view app, const std::vector<TQymData*>& items) override {
    popupAt = at;
    popupItems = items;
    // Copied into a string because the view may not outlast the call. Each popup replaces the
    // details of the one before; only the counter adds up.
    popupApp = std::u16string(app);
    ++popups;
  }
  void CloseToolbarSubmenus() override { ++toolbarCloses; }
  void ToolbarBufferChanged(const AutoWordRec&) override { ++toolbarChanges; }
  bool IsFileBusy() override { return fileBusy; }
  bool IsMainWindowVisible() override { return mainVisible; }
  bool MacroRunning() override { return macroRunning; }
  std::u16string ReadClipboardText() override { return clipboard; }
  TCheckBoxAnswer AskTypedByHand(const TCheckBoxRequest& request) override {
    asked.push_back(request);
    return reminderAnswer;
  }
  // Keeps the address of the item without owning it, so the item must still exist when a test
  // looks at it.
  void ShowItemInEditor(TQymData& item) override { offered.push_back(&item); }
  void ActivateTarget() override { ++targetActivations; }

  int pastePosts = 0, reminderPosts = 0, pumps = 0, caretClears = 0, menuCloses = 0, menuClears = 0;
  // Passes of the message loop that left the keyboard and mouse input queued.
  int pumpsLeavingInput = 0;
  int popups = 0, toolbarCloses = 0, toolbarChanges = 0, cancels = 0;
  uint8_t modifiers = 0;  // the keyboard's modifier state
  std::vector<WindowHandle> pasteIntoBufferPosts;
  std::vector<int> sentKeys;
  std::vector<uint8_t> keys;
  std::vector<WindowHandle> caretAskedFor;
  macros::TRect caret{100, 200, 102, 218};
  macros::TRect popupAt;
  std::vector<TQymData*> popupItems;
  std::u16string popupApp;
  std::vector<TQymData*> offered;
  std::vector<TCheckBoxRequest> asked;
  TCheckBoxAnswer reminderAnswer;
  int targetActivations = 0;
  bool letKeysThrough = true, menuOpen = false, fileBusy = false, mainVisible = false, macroRunning = false;
  std::u16string clipboard;
  // Both callbacks are optional; they run after the call has been recorded, so they can already
  // see the updated counters.
  std::function<void()> onPump;
  std::function<void(uint8_t)> onSendKey;
};

class RecordingHook final : public IHookThread {
 public:
  void PostHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override {
    // lParam is not kept in the list; a test that needs it must take it from onPost.
    posts.push_back({msg, wParam});
    if (onPost) onPost(msg, wParam, lParam);
  }
  bool HookRunning() override { return running; }
  bool SendPassMark(uint16_t number) override {
    marks.push_back(number);
    if (onMark) onMark(number);
    // Reports success whatever running says, so the sending of a mark doesn't fail here; whether
    // it arrives is up to onMark.
    return true;
  }
  size_t Count(unsigned msg, uintptr_t wParam) const {
    // Both the message and wParam must be equal for a post to count.
    return size_t(std::count(posts.begin(), posts.end(), std::pair<unsigned, uintptr_t>{msg, wParam}));
  }
  std::vector<std::pair<unsigned, uintptr_t>> posts;
  // A hook library behind the messages (paste_fakes.h).
  std::function<void(unsigned, uintptr_t, intptr_t)> onPost;
  // The pass marks sent, and a hook library that lets them pass.
  std::vector<uint16_t> marks;
  std::function<void(uint16_t)> onMark;
  bool running = false;
};

class FakeClock final : public macros::IClock {
 public:
  uint64_t TickCount() override { return now; }
  // Moves the time forward and returns at once, so waiting costs a test nothing: Sleep(50) at 1000
  // leaves the clock at 1050.
  void Sleep(uint32_t ms) override { now += ms; }
  uint64_t now = 1000;
};

class RecordingPlayer final : public ISoundPlayer {
 public:
  bool FileExists(const std::u16string& name) override {
    // Looks only in the test's own list, never on the disk, so by default no sound file exists.
    return std::find(existing.begin(), existing.end(), name) != existing.end();
  }
  void PlayFile(const std::u16string& name) override { played.push_back(WideStringToUTF8(name)); }
  void Beep(TBeepType type) override { played.push_back("beep:" + std::to_string(unsigned(type))); }
  std::vector<std::u16string> existing;
  std::vector<std::string> played;
};

// Writes the learning calls into one list, which shows their order, and answers from plain fields.
// The word count is kept up to date in a simple way, as the monitor can ask for it between calls.
class RecordingLearner final : public ITypingLearner {
 public:
  bool IsAppAllowed(std::u16string_view) override { return allowed; }
  bool IsActive() override { return active; }
  int SentenceWordCount() override { return sentenceWords; }
  void SyncSentenceWords(std::u16string_view text) override { Add("sync", text); }
  void AddWord(std::u16string_view word, int weight) override {
    Add("word", word);
    // Adds to the count that SentenceWordCount returns. SyncSentenceWords doesn't change it, so a
    // test that relies on a sync has to set sentenceWords itself.
    ++sentenceWords;
  }
  bool GetCompletions(std::u16string_view prefix) override {
    Add("complete", prefix);
    return completions;
  }
  bool GetNextWords(std::u16string_view word, bool, bool& found) override {
    Add("next", word);
    // Counts a word just as AddWord does. The result of the search goes into found, while the
    // return value is true even when nothing was found.
    ++sentenceWords;
    found = nextWords;
    return true;
  }
  void FinishLearnSentence(AutoWordRec&, bool commit) override {
    calls.push_back(commit ? "finish:commit" : "finish:drop");
    // The sentence ends here whether it was committed or dropped, so counting starts again from 0.
    sentenceWords = 0;
  }
  void NoSuggestion() override { ++noSuggestion; }
  void RemoveLastWord() override { calls.push_back("removelast"); }
  void ShowSuggestionPopup(const macros::TRect&) override { ++suggestionPopups; }

  void Add(const char* what, std::u16string_view text) {
    calls.push_back(std::string(what) + ":" + WideStringToUTF8(text));
  }
  bool allowed = true, active = true, completions = false, nextWords = false;
  int sentenceWords = 0, noSuggestion = 0, suggestionPopups = 0;
  std::vector<std::string> calls;
};

// The monitor with every seam faked, an item model to put phrases in, and
// a target program in the foreground.
class TypingWorld {
 public:
  // The one host is passed seven times, once for each role it implements. The members are built in
  // the order of their declaration, so whatever the monitor refers to exists before it does.
  TypingWorld()
      : log(logger),
        sounds(player),
        source(store.main->TriggerIndex()),
        monitor(TTypingPorts{windows, host, host, host, host, host, host, host, hook, clock, sounds, log}) {
    monitor.SetAutotextSource(&source);
    // Puts the target in the foreground with the focus on its child control 0x101, so typing can
    // start without further setup.
    windows.OpenProgram(kTarget, u"notepad.exe");
  }

  static constexpr WindowHandle kTarget = 0x100;

  // A phrase with this autotext in the main file; modes 2 and 2 unless
  // given.
  TQymPhrase* Phrase(const char16_t* description, const char16_t* autotext, uint8_t left = bmDefault,
                     uint8_t right = bmDefault) {
    // The phrase goes directly under the main file. The insertion has to succeed, as the modes are
    // set without a test for null.
    TQymPhrase* p = store.Phrase(store.main.get(), description, autotext);
    p->LoadAutoModes(left, right);
    return p;
  }
  // Types each character as the hook library reports it.
  void Type(std::u16string_view text) {
    // No modifier state is passed along here; a test that needs one uses Key.
    for (char16_t c : text) monitor.WMHookChar(c, LParamOf(c));
  }
  // A key as the hook library reports it, with the modifier state it was
  // pressed with (`macros::mbShift`...); `c` its character, none when 0.
  void Key(uint8_t vk, uint8_t modifiers = 0, char16_t c = 0) {
    // The flag is set even when modifiers is 0, which tells "no modifier held" apart from "state
    // not reported". The shift moves both clear of the key code, so they can be joined with it.
    const intptr_t given = intptr_t(kHookModifiersGiven | modifiers) << kHookModifierShift;
    if (c)
      monitor.WMHookChar(c, vk | given);
    else
      monitor.WMHookKey(vk, given);
  }
  static intptr_t LParamOf(char16_t c) {
    // Both cases of a letter give the same key code: 'c' and 'C' are each 2 past the start of
    // their alphabet, so both become 0x43. Characters without a line of their own, digits
    // included, share the last value.
    if (c >= u'a' && c <= u'z') return c - u'a' + 0x41;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 0x41;
    if (c == u' ') return 0x20;
    if (c == u'\r') return 13;
    if (c == u'\t') return 9;
    if (c == 8) return 8;
    if (c == u'.') return 0xBE;
    return 0xBA;
  }
  // Looks under the top-level handle, not the child control that has the focus; null when the
  // target has no buffer.
  AutoWordRec* Buffer() { return monitor.Buffers().FindBuffer(kTarget); }
  std::u16string Text() {
    AutoWordRec* b = Buffer();
    return b ? b->Text : u"<none>";
  }

  // The order of these members matters: log, sounds, source and monitor are built from ones above
  // them. The monitor stands last and so is destroyed first, while its ports are still there.
  testing::StoreWorld store;
  TLogger logger;
  TMainLog log;
  FakeWindows windows;
  RecordingHost host;
  RecordingHook hook;
  FakeClock clock;
  RecordingPlayer player;
  TFeedbackSounds sounds;
  TIndexAutotexts source;
  TTypingMonitor monitor;
};

// Keeps the order of the items, so a test can compare a popup's contents as plain text. The
// pointers must not be null.
inline std::vector<std::string> Descriptions(const std::vector<TQymData*>& items) {
  std::vector<std::string> texts;
  for (const TQymData* item : items) texts.push_back(WideStringToUTF8(item->Description()));
  return texts;
}

}  // namespace qym::apptest
