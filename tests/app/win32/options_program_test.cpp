// The options dialog in the real program under Wine, started on its own
// defaults and worked with real X mouse and key events: opened by the
// tray icon's clicks and by its own hotkey, the paste method changed to
// the clipboard, a program hotkey changed (at once, after a restart, and
// the old combination free again), the language changed at once, Cancel
// leaving the settings file alone; and the program hotkey that switches
// the program off with its tray icon, and the end of a session lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ini_document.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"
#include "tray_clicks.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;
constexpr wchar_t kOptionsClass[] = L"TSettingsForm.UnicodeClass";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool Checked(HWND button) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
  return state == BST_CHECKED;
}

// The pixels of the program's icon in Wine's tray window.
std::vector<COLORREF> IconPixels(POINT centre) {
  std::vector<COLORREF> pixels;
  HDC screen = GetDC(nullptr);
  for (int y = -7; y <= 7; ++y)
    for (int x = -7; x <= 7; ++x) pixels.push_back(GetPixel(screen, centre.x + x, centre.y + y));
  ReleaseDC(nullptr, screen);
  return pixels;
}

class OptionsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "clicks and types real X events with xdotool under Wine";
    // The program's defaults: a settings file without settings (but the
    // loopback for the server search every test keeps to).
    settings_ = std::make_unique<UserSettingsFile>("");
    ASSERT_TRUE(settings_->Written());
  }
  void TearDown() override {
    target_.reset();
    program_.reset();
    settings_.reset();
  }
  // The program on a phrase "btw", and the edit program in front.
  void Start(const std::wstring& exe = L"") {
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml({{u"btw", u"by the way"}}), L"qym options test.qyb",
                                                   L"", exe);
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    target_ = std::make_unique<PasteTarget>(false);
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    ASSERT_TRUE(FrontTarget());
  }
  // The edit program in front with the keyboard, no modifier key held.
  // The keys of the last click on the tray icon with keys held are up for
  // its thread too (ClickKeysReleasedIn): they went down while it had the
  // keyboard.
  bool FrontTarget() {
    auto up = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) == 0; };
    if (!target_->Activate() || !GiveXFocus(target_->Window()) ||
        !PumpUntil([&] { return up(VK_CONTROL) && up(VK_MENU) && up(VK_SHIFT); }, kWait))
      return false;
    if (!ClickKeysReleasedIn(target_->Window(), clickKeys_)) return false;
    clickKeys_.clear();
    return true;
  }
  std::string Describe() const { return program_ ? program_->Log() : std::string(); }

  // A click on the tray icon with the modifier keys held ("alt",
  // "ctrl+alt", "shift"), or none. The program reads the keys when it takes
  // the click: they are held until it has.
  bool ClickIcon(const std::wstring& keys, int button = 1) {
    if (!keys.empty()) clickKeys_ = keys;
    return ClickTrayIcon(keys, [&] { return program_->Log(); }, button);
  }
  // The tray menu opened with the right button, once its keys reach it:
  // they go to the window in front when X's keyboard focus is there. The
  // click may leave X's focus on Wine's tray window (without a window
  // manager nothing moves it), and keys typed then reach no menu.
  HWND OpenTrayMenu() {
    if (!ClickIcon(L"", 3)) {
      ADD_FAILURE() << "the click on the tray icon did not reach the program\n" << Describe();
      return nullptr;
    }
    HWND menu = OneMenuWindow(program_->ProcessId(), kWait);
    if (!menu) {
      ADD_FAILURE() << "no tray menu; " << KeyboardReport() << "\n" << Describe();
      return nullptr;
    }
    // The program brings a window of its own in front for the menu (the
    // system may tell so a moment after the menu shows); the menu's keys
    // reach it once X's focus is there too.
    HWND owner = WaitForOtherWindow(program_->ProcessId(), nullptr, kWait);
    if (!owner) {
      ADD_FAILURE() << "no window of the program came in front for the tray menu; " << KeyboardReport();
      return nullptr;
    }
    if (!WaitForXFocus(owner, kWait)) {
      ADD_FAILURE() << "the tray menu's owner is in front without X's focus; " << KeyboardReport();
      return nullptr;
    }
    return menu;
  }
  // The options dialog once it shows, with the X keyboard.
  HWND WaitForOptions() {
    HWND dialog = nullptr;
    PumpUntil(
        [&] {
          const std::vector<HWND> shown = VisibleWindowsOf(kOptionsClass, program_->ProcessId());
          dialog = shown.empty() ? nullptr : shown[0];
          return dialog != nullptr;
        },
        kWait);
    if (dialog && !GiveXFocus(dialog)) return nullptr;
    return dialog;
  }
  // The tray icon clicked with the keys: the options dialog, whose thread
  // has them up (ClickKeysReleasedIn), else Down in its tree of pages would
  // be Alt+Down.
  HWND OpenFromTray(const std::wstring& keys) {
    if (!ClickIcon(keys)) return nullptr;
    HWND dialog = WaitForOptions();
    if (dialog && !ClickKeysReleasedIn(dialog, keys)) {
      ADD_FAILURE() << "the options dialog lost the keyboard; " << KeyboardReport();
      return nullptr;
    }
    return dialog;
  }
  bool OptionsClosed() {
    return PumpUntil([&] { return VisibleWindowsOf(kOptionsClass, program_->ProcessId()).empty(); }, kWait);
  }
  // A page shows once one of its captions does.
  bool PageShows(HWND dialog, const std::wstring& prefix, const std::wstring& caption) {
    return PumpUntil(
        [&] {
          HWND w = ChildWithText(dialog, prefix, caption);
          return w && IsWindowVisible(w);
        },
        kWait);
  }
  // The keyboard focus of the dialog's thread is in the control, or in a
  // window inside it.
  bool FocusIn(HWND dialog, HWND control) {
    return PumpUntil(
        [&] {
          GUITHREADINFO info{sizeof info};
          if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return false;
          for (HWND w = info.hwndFocus; w; w = GetParent(w))
            if (w == control) return true;
          return false;
        },
        kWait);
  }
  bool PressOk(HWND dialog) {
    HWND ok = ChildWithText(dialog, L"TUniButton", L"&OK");
    return ok && PressButton(dialog, ok);
  }
  // A message box of the program once it shows, with its message.
  HWND WaitForBox(std::wstring& message) {
    HWND box = nullptr;
    if (!PumpUntil([&] { return (box = WaitForWindow(L"#32770", program_->ProcessId(), 100)) != nullptr; }, kWait))
      return nullptr;
    PumpUntil(
        [&] {
          for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
               child = FindWindowExW(box, child, L"Static", nullptr))
            if (!TextOf(child).empty()) message = TextOf(child);
          return !message.empty();
        },
        kWait);
    return box;
  }
  // A message box of the program, answered with its first button.
  bool AnswerBox() {
    std::wstring message;
    HWND box = WaitForBox(message);
    HWND button = nullptr;
    if (!box || !PumpUntil([&] { return (button = FindWindowExW(box, nullptr, L"Button", nullptr)) && IsWindowVisible(button); },
                           kWait))
      return false;
    return PressButton(box, button);
  }
  // The editor the options opened over goes back to the tray (Escape).
  bool CloseEditor() {
    HWND main = program_->MainWindow();
    return GiveXFocus(main) && XDo(L"key Escape") && PumpUntil([&] { return !IsWindowVisible(main); }, kWait);
  }
  bool Logged(const std::string& text) {
    return PumpUntil([&] { return program_->Log().find(text) != std::string::npos; }, kWait);
  }
  // Sets the hotkey "Open the options" in the dialog with the keys of the
  // combination, and leaves the field.
  void SetOptionsHotkey(HWND dialog, const std::wstring& chord, const std::string& logged) {
    ASSERT_TRUE(FocusIn(dialog, ChildWithText(dialog, L"TDataStringTree", L""))) << "the tree has the focus";
    ASSERT_TRUE(XDo(L"key Down"));
    ASSERT_TRUE(PageShows(dialog, L"TUniLabel", L"Open the op&tions:"));
    ASSERT_TRUE(XDo(L"key alt+t"));
    ASSERT_TRUE(XDo(L"key " + chord + L" Tab"));
    ASSERT_TRUE(Logged("Program hotkey set: " + logged)) << Describe();
  }

  std::unique_ptr<UserSettingsFile> settings_;
  std::unique_ptr<ProgramOnDocument> program_;
  std::unique_ptr<PasteTarget> target_;
  // Held for the last click on the tray icon, until the target has them up.
  std::wstring clickKeys_;
};

// The options hotkey set in the dialog opened with Alt and a click on the
// tray icon: it opens the dialog at once and after a restart; moved to
// another combination, the old one reaches the program in front again.
TEST_F(OptionsProgram, AProgramHotkeySetInTheDialogWorksAtOnceAndAfterARestart) {
  Start();
  if (IsSkipped()) return;
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  SetOptionsHotkey(dialog, L"ctrl+alt+o", "Ctrl-Alt-O");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PressOk(dialog));
  ASSERT_TRUE(OptionsClosed());
  // At once.
  ASSERT_TRUE(FrontTarget());
  ASSERT_TRUE(XDo(L"key ctrl+alt+o"));
  dialog = WaitForOptions();
  ASSERT_NE(dialog, nullptr) << "the hotkey opens the options\n" << Describe();
  ASSERT_TRUE(XDo(L"key Escape"));
  ASSERT_TRUE(OptionsClosed());
  // After a restart: the settings file holds it.
  ASSERT_TRUE(program_->Close());
  // Ctrl (0x400) + Alt (0x800) + "O" (0x4F).
  EXPECT_EQ(TIniDocument::FromBytes(ReadFileBytes(settings_->Path()), CP_ACP).Find(u"General", u"OpenSetShortcut"),
            u"3151");
  program_->Start();
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  ASSERT_TRUE(FrontTarget());
  ASSERT_TRUE(XDo(L"key ctrl+alt+o"));
  dialog = WaitForOptions();
  ASSERT_NE(dialog, nullptr) << "the hotkey opens the options after a restart\n" << Describe();
  // Moved to Ctrl+Alt+P.
  SetOptionsHotkey(dialog, L"ctrl+alt+p", "Ctrl-Alt-P");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PressOk(dialog));
  ASSERT_TRUE(OptionsClosed());
  ASSERT_TRUE(FrontTarget());
  const int before = target_->KeyPresses('O');
  ASSERT_TRUE(XDo(L"key ctrl+alt+o"));
  EXPECT_TRUE(PumpUntil([&] { return target_->KeyPresses('O') > before; }, kWait))
      << "the old combination reaches the program in front\n" << target_->Describe();
  EXPECT_TRUE(VisibleWindowsOf(kOptionsClass, program_->ProcessId()).empty());
  ASSERT_TRUE(FrontTarget());
  ASSERT_TRUE(XDo(L"key ctrl+alt+p"));
  dialog = WaitForOptions();
  ASSERT_NE(dialog, nullptr) << Describe();
  ASSERT_TRUE(XDo(L"key Escape"));
  EXPECT_TRUE(OptionsClosed());
}

// Expert mode ticked (the question answered Yes), the paste method set to
// the clipboard on its page, OK: "btw " goes out by Ctrl+V.
TEST_F(OptionsProgram, ThePasteMethodSetToTheClipboardPastesWithCtrlV) {
  Start();
  if (IsSkipped()) return;
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  HWND expert = ChildWithText(dialog, L"TUniCheckBox", L"E&xpert mode");
  ASSERT_NE(expert, nullptr);
  ASSERT_TRUE(XDo(L"key alt+x"));
  HWND question = WaitForWindow(L"CheckboxDlg.UnicodeClass", program_->ProcessId(), kWait);
  ASSERT_NE(question, nullptr) << Describe();
  HWND yes = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (yes = ChildWithText(question, L"TUniButton", L"&Yes")) != nullptr; }, kWait));
  ASSERT_TRUE(PressButton(question, yes));
  ASSERT_TRUE(PumpUntil([&] { return Checked(expert); }, kWait));
  // The expert pages are in the tree: the last but one is the paste method.
  ASSERT_TRUE(GiveXFocus(dialog));
  ASSERT_TRUE(XDo(L"key shift+Tab"));
  HWND tree = ChildWithText(dialog, L"TDataStringTree", L"");
  ASSERT_TRUE(FocusIn(dialog, tree));
  ASSERT_TRUE(XDo(L"key End Up"));
  ASSERT_TRUE(PageShows(dialog, L"TUniRadioButton", L"Paste through the clip&board"));
  ASSERT_TRUE(XDo(L"key alt+b"));
  HWND clipboard = ChildWithText(dialog, L"TUniRadioButton", L"Paste through the clip&board");
  ASSERT_TRUE(PumpUntil([&] { return Checked(clipboard); }, kWait));
  ASSERT_TRUE(PressOk(dialog));
  // The change of method is told.
  ASSERT_TRUE(AnswerBox()) << Describe();
  ASSERT_TRUE(OptionsClosed());
  // While the editor the click opened shows, nothing typed expands.
  ASSERT_TRUE(CloseEditor());
  ASSERT_TRUE(FrontTarget());
  ASSERT_TRUE(XDo(L"type --delay 40 'btw '"));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  EXPECT_GE(target_->KeyPresses('V'), 1) << target_->Describe();
}

// Cancel after changes leaves the settings file as it was, and the next
// showing shows what was before.
TEST_F(OptionsProgram, CancelChangesNothingInTheSettingsFile) {
  Start();
  if (IsSkipped()) return;
  const std::string before = ReadFileBytes(settings_->Path());
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  HWND statistics = ChildWithText(dialog, L"TUniCheckBox", L"Enable &statistics");
  ASSERT_TRUE(Checked(statistics));
  ASSERT_TRUE(XDo(L"key alt+s"));
  ASSERT_TRUE(PumpUntil([&] { return !Checked(statistics); }, kWait));
  ASSERT_TRUE(XDo(L"key Escape"));
  ASSERT_TRUE(OptionsClosed());
  EXPECT_EQ(ReadFileBytes(settings_->Path()), before);
  dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  EXPECT_TRUE(Checked(ChildWithText(dialog, L"TUniCheckBox", L"Enable &statistics")));
  ASSERT_TRUE(XDo(L"key Escape"));
  EXPECT_TRUE(OptionsClosed());
  EXPECT_EQ(ReadFileBytes(settings_->Path()), before);
}

// The editor opened from the tray menu: its Tools menu's "Settings..."
// shows the dialog over it.
TEST_F(OptionsProgram, TheEditorsToolsMenuOpensTheOptions) {
  Start();
  if (IsSkipped()) return;
  // The tray menu's editor entry: Down takes the first entry, Up from
  // there the last, then the new phrase, then the editor.
  ASSERT_NE(OpenTrayMenu(), nullptr);
  ASSERT_TRUE(XDo(L"key Down Up Up Up Return"));
  HWND main = program_->MainWindow();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE; }, kWait)) << "the editor";
  ASSERT_TRUE(GiveXFocus(main));
  ASSERT_TRUE(XDo(L"key F10 t s"));
  HWND dialog = WaitForOptions();
  ASSERT_NE(dialog, nullptr) << Describe();
  EXPECT_TRUE(PageShows(dialog, L"TUniGroupBox", L"General Features"));
  ASSERT_TRUE(XDo(L"key Escape"));
  EXPECT_TRUE(OptionsClosed());
}

// Ctrl+Alt and a click opens the dialog on its auto-learn page.
TEST_F(OptionsProgram, CtrlAltClickOpensTheAutoLearnPage) {
  Start();
  if (IsSkipped()) return;
  HWND dialog = OpenFromTray(L"ctrl+alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  EXPECT_TRUE(PageShows(dialog, L"TUniGroupBox", L"Precision"));
  ASSERT_TRUE(XDo(L"key Escape"));
  EXPECT_TRUE(OptionsClosed());
}

// The language chosen in the dialog applies at once: the dialog's own
// buttons and the tray menu's entries take the other language's words
// (the tray menu grows with its long exit entry).
TEST_F(OptionsProgram, TheLanguageChosenThereRetitlesTheTrayMenu) {
  ProgramCopy copy({L"qymkey.dll", L"two_languages\\raveduz.dll"});
  ASSERT_TRUE(copy.Copied());
  Start(copy.Program());
  if (IsSkipped()) return;
  auto menuWidth = [&]() -> int {
    HWND menu = OpenTrayMenu();
    if (!menu) return -1;
    const RECT r = RectOf(menu);
    if (!XDo(L"key Escape") || !PumpUntil([&] { return MenuWindows(program_->ProcessId()).empty(); }, kWait)) {
      ADD_FAILURE() << "the tray menu stayed open after Escape; " << KeyboardReport();
      return -1;
    }
    // The user is back in the program in front: X's focus may have gone
    // with the menu's owner, and the keys held for the next click on the
    // icon would then reach no window.
    if (!FrontTarget()) {
      ADD_FAILURE() << "the edit program did not come back in front with the keyboard; " << KeyboardReport();
      return -1;
    }
    return r.right - r.left;
  };
  const int english = menuWidth();
  ASSERT_GT(english, 0) << Describe();
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  ASSERT_TRUE(FocusIn(dialog, ChildWithText(dialog, L"TDataStringTree", L"")));
  // "Visual": the fifth node below "Features".
  ASSERT_TRUE(XDo(L"key Down Down Down Down Down"));
  ASSERT_TRUE(PageShows(dialog, L"TUniGroupBox", L"Lan&guage"));
  ASSERT_TRUE(XDo(L"key alt+g"));
  // Automatic, English, then the test language.
  ASSERT_TRUE(XDo(L"key Down Down"));
  EXPECT_TRUE(PumpUntil([&] { return ChildWithText(dialog, L"TUniButton", L"&Gut") != nullptr; }, kWait))
      << "the dialog's buttons in the test language\n" << Describe();
  ASSERT_TRUE(XDo(L"key Escape"));
  ASSERT_TRUE(OptionsClosed());
  // The editor the click opened goes back to the tray.
  ASSERT_TRUE(CloseEditor());
  const int translated = menuWidth();
  EXPECT_GT(translated, english + 40) << "the tray menu's entries in the test language";
}

// The dialog is made when it first opens, in the language the settings
// name: its buttons take the test language's words from the start.
TEST_F(OptionsProgram, MadeWhenFirstOpenedItSpeaksTheStoredLanguage) {
  settings_.reset();
  // The language after "Automatic" and English.
  settings_ = std::make_unique<UserSettingsFile>("[Dialogs]\r\nLanguage=2\r\n");
  ProgramCopy copy({L"qymkey.dll", L"two_languages\\raveduz.dll"});
  ASSERT_TRUE(copy.Copied());
  Start(copy.Program());
  if (IsSkipped()) return;
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  EXPECT_TRUE(PumpUntil([&] { return ChildWithText(dialog, L"TUniButton", L"&Gut") != nullptr; }, kWait))
      << "the dialog's buttons in the test language\n" << Describe();
  ASSERT_TRUE(XDo(L"key Escape"));
  EXPECT_TRUE(OptionsClosed());
}

// The program hotkey that switches the program off and on changes the
// tray icon as a Ctrl+click on it does, and the autotext stays as typed
// while the program is off.
TEST_F(OptionsProgram, TheSwitchHotkeyChangesTheTrayIcon) {
  // Ctrl+Alt+E (0x0C45) switches.
  settings_.reset();
  settings_ = std::make_unique<UserSettingsFile>("[General]\r\nEnDisAppShortcut=3141\r\n");
  Start();
  if (IsSkipped()) return;
  POINT icon{};
  ASSERT_TRUE(PumpUntil([&] { return FirstIconPoint(icon); }, kWait));
  const std::vector<COLORREF> on = IconPixels(icon);
  ASSERT_TRUE(XDo(L"key ctrl+alt+e"));
  ASSERT_TRUE(Logged("Switched off")) << Describe();
  EXPECT_TRUE(PumpUntil([&] { return IconPixels(icon) != on; }, kWait)) << "the icon of the switched-off program";
  ASSERT_TRUE(FrontTarget());
  ASSERT_TRUE(XDo(L"type --delay 40 'btw '"));
  EXPECT_TRUE(PumpUntil([&] { return target_->Text() == u"btw "; }, kWait)) << target_->Describe();
  ASSERT_TRUE(XDo(L"key ctrl+alt+e"));
  ASSERT_TRUE(Logged("Switched on")) << Describe();
  EXPECT_TRUE(PumpUntil([&] { return IconPixels(icon) == on; }, kWait)) << "the icon of the program on";
  ASSERT_TRUE(XDo(L"type --delay 40 'btw '"));
  EXPECT_TRUE(target_->WaitForText(u"btw by the way ", kWait)) << target_->Describe();
}

// The end of a session lock: the clipboard's notices are asked for again
// and typing goes on in the program in front.
TEST_F(OptionsProgram, SessionUnlockJoinsTheClipboardChainAgain) {
  Start();
  if (IsSkipped()) return;
  auto joins = [&] { return Count(program_->Log(), "Clipboard chain joined"); };
  ASSERT_TRUE(PumpUntil([&] { return joins() >= 1; }, kWait)) << Describe();
  const size_t before = joins();
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(program_->MainWindow(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0, SMTO_NORMAL,
                                  kWait, &answer));
  ASSERT_TRUE(Logged("Session UNlocked"));
  EXPECT_EQ(joins(), before + 1) << Describe();
  ASSERT_TRUE(FrontTarget());
  ASSERT_TRUE(XDo(L"type --delay 40 'btw '"));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
}

// The last used phrase: Shift and a click on the tray icon, and the right
// button on the tray menu's editor entry, open the editor at it.
TEST_F(OptionsProgram, ShiftClickAndTheEditorEntrysRightButtonOpenTheEditorAtTheLastPhrase) {
  Start();
  if (IsSkipped()) return;
  ASSERT_TRUE(XDo(L"type --delay 40 'btw '"));
  ASSERT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  HWND main = program_->MainWindow();
  auto editorAtThePhrase = [&]() -> ::testing::AssertionResult {
    if (!PumpUntil([&] { return IsWindowVisible(main) != FALSE; }, kWait))
      return ::testing::AssertionFailure() << "the editor did not open\n" << Describe();
    HWND tree = nullptr;
    std::vector<HWND> edits;
    const bool shown = PumpUntil(
        [&] {
          const std::vector<HWND> trees = VisibleChildren(main, L"TDataStringTree");
          tree = trees.empty() ? nullptr : trees[0];
          edits = tree ? FrameEdits(main, tree) : std::vector<HWND>();
          return !edits.empty() && TextOf(edits[0]) == L"btw";
        },
        kWait);
    if (!shown) return ::testing::AssertionFailure() << "the description shown: " << (edits.empty() ? "none" : "other");
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(ClickIcon(L"shift"));
  EXPECT_TRUE(editorAtThePhrase());
  ASSERT_TRUE(CloseEditor());
  // The user is back in the program in front: without a window manager X
  // gives its keyboard focus to no window when the editor goes, and keys
  // typed then reach no menu.
  ASSERT_TRUE(FrontTarget()) << KeyboardReport();
  // The tray menu; Down takes its first entry, Up from there the last
  // (exit), then the new phrase, then the editor.
  HWND menu = OpenTrayMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(XDo(L"key Down Up Up Up"));
  // The chosen row is the one drawn in the selection's colour.
  const RECT r = RectOf(menu);
  const COLORREF selected = GetSysColor(COLOR_MENUHILIGHT);
  auto pixel = [](int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
  };
  int top = -1, bottom = -1;
  ASSERT_TRUE(PumpUntil(
      [&] {
        top = bottom = -1;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
          if (pixel(r.left + 4, y) == selected) {
            if (top < 0) top = y;
            bottom = y;
          }
        return top >= 0 && bottom - top > 6;
      },
      kWait))
      << "no row drawn chosen; " << KeyboardReport();
  ASSERT_TRUE(XDo(L"mousemove " + At(POINT{(r.left + r.right) / 2, (top + bottom) / 2}) + L" click 3"));
  EXPECT_TRUE(editorAtThePhrase());
  EXPECT_TRUE(MenuWindows(program_->ProcessId()).empty());
}

// The settings of the menu entries reach the tray menu: the entry length
// cuts the long description, the hotkey and autotext columns come and go.
// The menu's width tells, beside the width with the program's defaults.
TEST_F(OptionsProgram, TheMenuSettingsOfTheFileShapeTheTrayMenu) {
  if (IsSkipped()) return;
  auto width = [&](const std::string& settings) -> int {
    target_.reset();
    program_.reset();
    settings_.reset();
    settings_ = std::make_unique<UserSettingsFile>(settings);
    program_ = std::make_unique<ProgramOnDocument>(
        PhraseFileXml({}, NamedPhraseXml(u"A phrase whose description runs on and on", u"long text",
                                         AutotextXml(u"longautotext") + "<shortcut>3152</shortcut>\r\n")),
        L"qym options menu.qyb");
    if (!program_->Ready()) {
      ADD_FAILURE() << program_->Describe();
      return -1;
    }
    HWND menu = OpenTrayMenu();
    if (!menu) return -1;
    const RECT r = RectOf(menu);
    if (!XDo(L"key Escape") || !PumpUntil([&] { return MenuWindows(program_->ProcessId()).empty(); }, kWait)) {
      ADD_FAILURE() << "the tray menu stayed open after Escape; " << KeyboardReport();
      return -1;
    }
    return r.right - r.left;
  };
  const int defaults = width("");
  ASSERT_GT(defaults, 0) << Describe();
  struct Case {
    const char* settings;
    int sign;  // narrower (-1) or wider (+1) than with the defaults
  };
  for (const Case& c : {Case{"[Popup]\r\nMaxCaptionLength=16\r\n", -1}, Case{"[General]\r\nDoShowHotkeys=0\r\n", -1},
                        Case{"[General]\r\nDoShowAutotext=1\r\n", +1}}) {
    const int shaped = width(c.settings);
    ASSERT_GT(shaped, 0) << c.settings;
    EXPECT_GT((shaped - defaults) * c.sign, 20) << c.settings << ": " << shaped << " pixels, " << defaults
                                                << " with the defaults";
  }
}

// A program hotkey set to a combination another program holds is refused
// with a box that says so; the hotkey stays as it was.
TEST_F(OptionsProgram, AHotkeyAnotherProgramHoldsIsRefusedAndTheOldOneStays) {
  Start();
  if (IsSkipped()) return;
  // This test holds Ctrl+Alt+O.
  ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'O'));
  struct Release {
    ~Release() { UnregisterHotKey(nullptr, 1); }
  } release;
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  ASSERT_TRUE(FocusIn(dialog, ChildWithText(dialog, L"TDataStringTree", L"")));
  ASSERT_TRUE(XDo(L"key Down"));
  ASSERT_TRUE(PageShows(dialog, L"TUniLabel", L"Open the op&tions:"));
  // "O" in the field's key list, then its Ctrl and Alt buttons.
  ASSERT_TRUE(XDo(L"key alt+t"));
  // The mnemonic takes the focus into the field a while after the key.
  GUITHREADINFO info{sizeof info};
  HWND field = nullptr;
  PumpUntil(
      [&] {
        field = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
        while (field && ClassOf(field) != L"TVisualHotkeyEdit.UnicodeClass") field = GetParent(field);
        return field != nullptr;
      },
      kWait);
  ASSERT_NE(field, nullptr) << "the focus is in a hotkey field, not in " << Utf8Of(ClassOf(info.hwndFocus)) << " \""
                            << Utf8Of(TextOf(info.hwndFocus)) << "\"";
  ASSERT_TRUE(XDo(L"key o"));
  ASSERT_TRUE(PumpUntil([&] { return ChildWithText(field, L"TKeyComboBox", L"O") != nullptr; }, kWait));
  for (const wchar_t* modifier : {L"Ctrl", L"Alt"}) {
    HWND button = nullptr;
    for (HWND child = GetWindow(field, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (TextOf(child) == modifier) button = child;
    ASSERT_NE(button, nullptr) << Utf8Of(modifier);
    ASSERT_TRUE(XDo(L"mousemove " + At(CentreOf(button)) + L" click 1"));
    ASSERT_TRUE(PumpUntil([&] { return Checked(button); }, kWait)) << Utf8Of(modifier) << " pressed";
  }
  ASSERT_TRUE(GiveXFocus(dialog));
  ASSERT_TRUE(XDo(L"key Tab"));
  // The box says which combination, and what stays.
  std::wstring message;
  HWND box = WaitForBox(message);
  ASSERT_NE(box, nullptr) << Describe();
  EXPECT_EQ(message, L"Ctrl-Alt-O is used by another program. The hotkey stays None.");
  HWND ok = FindWindowExW(box, nullptr, L"Button", nullptr);
  ASSERT_TRUE(ok && PressButton(box, ok));
  ASSERT_TRUE(Logged("Program hotkey refused: Ctrl-Alt-O"));
  EXPECT_NE(program_->Log().find("Hotkey could not be registered: Ctrl-Alt-O"), std::string::npos);
  // One box only: the refusal is not reported again.
  EXPECT_TRUE(PumpUntil([&] { return WaitForWindow(L"#32770", program_->ProcessId(), 0) == nullptr; }, kWait));
  ASSERT_TRUE(PressOk(dialog));
  ASSERT_TRUE(OptionsClosed());
  ASSERT_TRUE(program_->Close());
  EXPECT_EQ(TIniDocument::FromBytes(ReadFileBytes(settings_->Path()), CP_ACP).Find(u"General", u"OpenSetShortcut"),
            u"0");
}

// A program hotkey pressed while the dialog is in front goes into its
// focused hotkey field; a combination another program hotkey has is
// refused there.
TEST_F(OptionsProgram, AProgramHotkeyPressedInTheDialogGoesIntoItsField) {
  Start();
  if (IsSkipped()) return;
  HWND dialog = OpenFromTray(L"alt");
  ASSERT_NE(dialog, nullptr) << Describe();
  ASSERT_TRUE(FocusIn(dialog, ChildWithText(dialog, L"TDataStringTree", L"")));
  ASSERT_TRUE(XDo(L"key Down"));
  ASSERT_TRUE(PageShows(dialog, L"TUniLabel", L"Open the op&tions:"));
  ASSERT_TRUE(XDo(L"key alt+t"));
  // Ctrl+Alt+C is the program's hotkey for a new phrase.
  ASSERT_TRUE(XDo(L"key ctrl+alt+c"));
  ASSERT_TRUE(Logged("Hotkey for the window in front: Ctrl-Alt-C")) << Describe();
  EXPECT_TRUE(PumpUntil([&] { return ChildWithText(dialog, L"TKeyComboBox", L"C") != nullptr; }, kWait));
  ASSERT_TRUE(XDo(L"key Tab"));
  std::wstring message;
  HWND box = WaitForBox(message);
  ASSERT_NE(box, nullptr) << Describe();
  EXPECT_EQ(message, L"Ctrl-Alt-C is already the hotkey for \"New phrase from selected text\". The hotkey stays None.");
  HWND ok = FindWindowExW(box, nullptr, L"Button", nullptr);
  ASSERT_TRUE(ok && PressButton(box, ok));
  ASSERT_TRUE(XDo(L"key Escape"));
  EXPECT_TRUE(OptionsClosed());
}

}  // namespace
}  // namespace qym::test
