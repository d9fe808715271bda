// Auto-learn's dialogs in the real program under Wine, started on its own
// defaults (with "-editdictionary" for the word list) and worked with real
// X mouse and key events: the options dialog opened on its auto-learn page
// from the tray icon, a text file of 200 sentences (UTF-8 without a byte
// order mark) learned through the learn dialog and one of them then
// offered in notepad and chosen with Enter; a word blocked in the word
// list, which leaves the word store and is not learned again after a
// restart; and the sent mail of a stand-in mail client learned through
// the days dialog, with the reading's progress and Cancel.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ini_document.h"
#include "paste_harness.h"
#include "seven_zip_store.h"
#include "support/win32/notepad_target.h"
#include "support/win32/win32_support.h"
#include "tray_clicks.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;
// Typed as a person types: the machine may be busy.
constexpr int kKeyDelay = 40;
// The program's typing has ended once notepad's text stood still this long
// (milliseconds); a key of it takes far less even on a busy machine.
constexpr ULONGLONG kTypingStill = 3000;
constexpr wchar_t kOptionsClass[] = L"TSettingsForm.UnicodeClass";
// Held for the click on the tray icon that opens the options dialog on its
// auto-learn page.
constexpr wchar_t kOptionsKeys[] = L"ctrl+alt";

// The stand-in mail client (tests/app/win32/outlook_stand_in.cpp)
// registered in the test's Wine prefix as the automation server
// "Outlook.Application" of version 16 while the object lives, serving the
// sent items of the file `items`; what the program asked of it is
// recorded in `Record()`.
class MailClientStandIn {
 public:
  MailClientStandIn(const std::wstring& folder, const std::string& items, int itemDelayMs = 0) {
    itemsFile_ = folder + L"sent items.txt";
    record_ = folder + L"mail client record.txt";
    written_ = WriteFileBytes(itemsFile_, items);
    environment_.Set(L"QYM_TEST_SENT_ITEMS", itemsFile_);
    environment_.Set(L"QYM_TEST_OUTLOOK_RECORD", record_);
    environment_.Set(L"QYM_TEST_SENT_ITEM_DELAY_MS", std::to_wstring(itemDelayMs));
    const std::wstring library = BinDir() + L"mail_stand_in\\outlook_stand_in.dll";
    written_ = written_ && GetFileAttributesW(library.c_str()) != INVALID_FILE_ATTRIBUTES &&
               SetKey(L"Outlook.Application\\CLSID", nullptr, kClassId) &&
               SetKey(L"Outlook.Application\\CurVer", nullptr, L"Outlook.Application.16") &&
               SetKey(L"Outlook.Application.16\\CLSID", nullptr, kClassId) &&
               SetKey(std::wstring(L"CLSID\\") + kClassId + L"\\InprocServer32", nullptr, library) &&
               SetKey(std::wstring(L"CLSID\\") + kClassId + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  }
  ~MailClientStandIn() {
    for (const std::wstring key : {std::wstring(L"Outlook.Application"), std::wstring(L"Outlook.Application.16"),
                                   std::wstring(L"CLSID\\") + kClassId})
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kClasses + key).c_str());
  }
  bool Registered() const { return written_; }
  std::string Record() const { return ReadFileBytes(record_); }

 private:
  static constexpr wchar_t kClassId[] = L"{6C1F2A52-3D4B-4E8F-9A1B-7E2D5C4B3A21}";
  static constexpr wchar_t kClasses[] = L"Software\\Classes\\";
  static bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kClasses + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr) != ERROR_SUCCESS)
      return false;
    const bool set = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(h);
    return set;
  }
  EnvironmentScope environment_;
  std::wstring itemsFile_, record_;
  bool written_ = false;
};

// Sent mail of several kinds, 2,060 items in all: a plain mail with a
// quoted reply and a signature, an HTML mail with a quote and entities,
// 40 of each; 40 mails older than the 30 days the user asks for; and 1,940
// short notes, each of its own.
std::string SentItems() {
  std::string items;
  items += "#item 5 plain 40\n"
           "Please find the quarterly figures attached to this message.\n"
           "Kind regards\n"
           "-- \n"
           "Jane Marmalade, Head of Sales at Example Corp\n";
  items += "#item 4 plain 40\n"
           "The budget review moves to the second week of June.\n"
           "\n"
           "-----Original Message-----\n"
           "From: Bob\n"
           "Sent: Monday\n"
           "Could you send the periwinkle report before Friday please?\n";
  items += "#item 3 html 40\n"
           "<html><head><style>p { margin: 0 }</style></head><body>"
           "<p>The turquoise&nbsp;lanterns arrive on Tuesday morning.</p>"
           "<blockquote><p>Did the xylophone parcels leave the warehouse yet?</p></blockquote></body></html>\n";
  items += "#item 90 plain 40\n"
           "The obsolete catalogue is no longer valid for any orders.\n";
  items += "#item 1 plain 1940\n"
           "Note {n} is about the weekly meeting schedule of the team.\n";
  return items;
}

class LearnProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "clicks and types real X events with xdotool under Wine";
    if (!HasUnixTool(L"7z") || !HasUnixTool(L"sh")) GTEST_SKIP() << "reads the word store through 7-Zip";
    settings_ = std::make_unique<UserSettingsFile>("");
    ASSERT_TRUE(settings_->Written());
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"qym learn dialogs\\";
    std::filesystem::remove_all(std::filesystem::path(folder_));
    std::filesystem::create_directories(std::filesystem::path(folder_));
  }
  void TearDown() override {
    program_.reset();
    settings_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(std::filesystem::path(folder_));
  }
  std::wstring Arguments() const { return L"-editdictionary \"-dictionary=" + folder_ + L"words.pal\""; }
  void Start() {
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml({}), L"qym learn test.qyb", Arguments());
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
  }
  std::string Describe() const { return program_ ? program_->Log() : std::string(); }
  // Notepad in front with the keyboard, for Wine and for X alike (after a
  // window of the program hid, X may still send keys to it).
  static bool Front(Notepad& notepad) {
    return notepad.Activate() && GiveXFocus(notepad.Window()) && PumpUntil([&] { return notepad.HasKeyboard(); }, kWait);
  }
  // Notepad in front again after the options dialog, which the click with
  // the keys opened while notepad had the keyboard: the keys up for it too.
  static bool BackInFront(Notepad& notepad) {
    return Front(notepad) && ClickKeysReleasedIn(notepad.Window(), kOptionsKeys);
  }
  // Started, the text typed twice into notepad and "The " after it: the
  // menu of suggestions beside the caret.
  bool TypedTwiceAndOffered(Notepad& notepad, const std::wstring& text) {
    Start();
    if (!program_->Ready() || !Front(notepad) || !XType(text + text + L"The ", kKeyDelay)) return false;
    // Each key waits for the program before it goes on: on a busy machine
    // the program may still be far behind the typing.
    HWND menu = OneMenuWindow(Process(), 3 * kWait);
    return menu && MenuBesideCaret(menu, notepad).empty();
  }
  // Started with a switch more: the one window of the class it shows.
  // The mouse pointer first goes to the screen's bottom right corner,
  // away from where the window shows: mapped under the pointer, the
  // window gets X's keymap of that moment, which the program may handle
  // only once the typing below has begun, setting the keys typed
  // meanwhile (the Shift of the first capital) up again for the windows.
  HWND StartShowing(const std::wstring& more, const wchar_t* windowClass) {
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
    POINT pointer{};
    if (!XdoAndWait(L"mousemove " + std::to_wstring(corner.x) + L" " + std::to_wstring(corner.y)) ||
        !PumpUntil([&] { return GetCursorPos(&pointer) && pointer.x == corner.x && pointer.y == corner.y; }, kWait))
      return nullptr;
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml({}), L"qym learn test.qyb", Arguments() + more);
    if (!program_->Ready()) return nullptr;
    std::vector<HWND> shown;
    PumpUntil([&] { return (shown = VisibleWindowsOf(windowClass, Process())).size() == 1; }, kWait);
    return shown.size() == 1 ? shown[0] : nullptr;
  }
  DWORD Process() const { return program_->ProcessId(); }

  // The visible window of the program of a class, with the X keyboard.
  HWND WaitForShown(const wchar_t* windowClass) {
    HWND shown = nullptr;
    PumpUntil(
        [&] {
          const std::vector<HWND> all = VisibleWindowsOf(windowClass, Process());
          shown = all.empty() ? nullptr : all[0];
          return shown != nullptr;
        },
        kWait);
    return shown && GiveXFocus(shown) ? shown : nullptr;
  }
  bool Hidden(HWND window) {
    return PumpUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, kWait);
  }
  // The options dialog opened with Ctrl+Alt and a click on the tray icon
  // (its auto-learn page), then Down in its tree: the "Advanced" page.
  // None when a step failed, and `seen_` says which and what it saw.
  HWND OpenAdvancedPage() {
    const auto failed = [&](const std::string& step) -> HWND {
      seen_ = "opening the options dialog: " + step + "; " + KeyboardReport() + "; the program's windows shown:";
      for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == Process() && IsWindowVisible(w)) seen_ += " " + Utf8Of(ClassOf(w));
      }
      return nullptr;
    };
    if (!ClickTrayIcon(kOptionsKeys, [&] { return program_->Log(); })) return failed("the click was not taken");
    HWND dialog = WaitForShown(kOptionsClass);
    if (!dialog)
      return failed(VisibleWindowsOf(kOptionsClass, Process()).empty() ? "the dialog did not show"
                                                                       : "the dialog did not get the X focus");
    // The tree of pages has the keyboard, on the auto-learn page.
    HWND tree = ChildWithText(dialog, L"TDataStringTree", L"");
    HWND focus = nullptr, precision = nullptr;
    const bool ready = PumpUntil(
        [&] {
          GUITHREADINFO info{sizeof info};
          focus = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
          precision = ChildWithText(dialog, L"TUniGroupBox", L"Precision");
          return focus && focus == tree && precision && IsWindowVisible(precision);
        },
        kWait);
    if (!ready)
      return failed(std::string("the tree of pages ") + (tree ? "" : "(not found) ") + "without the focus (" +
                    (focus ? Utf8Of(ClassOf(focus)) : std::string("none")) + ") or the auto-learn page hidden (" +
                    (precision && IsWindowVisible(precision) ? "shown" : "hidden") + ")");
    // The keys of the click up for the dialog too, else Down is Ctrl+Down.
    if (!ClickKeysReleasedIn(dialog, kOptionsKeys) || !XdoAndWait(L"key Down"))
      return failed("the keys did not reach the dialog");
    const bool shown = PumpUntil(
        [&] {
          HWND button = ChildWithText(dialog, L"TUniButton", L"Lea&rn from file");
          return button && IsWindowVisible(button);
        },
        kWait);
    return shown ? dialog : failed("Down did not show the advanced page");
  }
  // "Learn from Outlook" on the advanced page pressed, its notice
  // confirmed, and `days` typed into the days dialog, confirmed with Enter;
  // then the question about more than 2000 mails answered with Yes.
  // False when a step failed, and `seen_` says which.
  bool LearnFromMail(HWND options, const std::wstring& days) {
    const auto failed = [&](const std::string& step) {
      seen_ = "learning from sent mail: " + step + "; " + KeyboardReport();
      return false;
    };
    HWND button = ChildWithText(options, L"TUniButton", L"Learn from Outlook");
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button))
      return failed(button ? "the button is not shown enabled" : "no button");
    // The dialog is in front: the click presses the button.
    if (!GiveXFocus(options) || !ClickAt(CentreOf(button))) return failed("the button was not clicked");
    return AnswerMailQuestions(days, true);
  }
  // The notice before the reading confirmed, `days` typed into the days
  // dialog and confirmed with Enter; with `manyMails` the question about
  // more than 2000 mails answered with Yes.
  bool AnswerMailQuestions(const std::wstring& days, bool manyMails) {
    const auto failed = [&](const std::string& step) {
      seen_ = "learning from sent mail: " + step + "; " + KeyboardReport();
      return false;
    };
    HWND notice = nullptr;
    HWND ok = ShownBoxButton(Process(), IDOK, notice, kWait);
    if (!ok) return failed("no notice with its OK before the reading");
    if (!PressButton(notice, ok) || !Hidden(notice)) return failed("the notice was not confirmed");
    HWND dialog = WaitForShown(L"TOLDlg.UnicodeClass");
    if (!dialog) return failed("the days dialog did not show");
    // The days edit has the keyboard: its text replaced.
    if (!XdoAndWait(L"key End shift+Home") || !XdoAndWait(L"type --delay 40 " + days) ||
        !XdoAndWait(L"key Return") || !Hidden(dialog))
      return failed("the days were not taken");
    if (!manyMails) return true;
    HWND question = nullptr, yes = nullptr;
    if (!PumpUntil([&] { return (question = WaitForWindow(L"#32770", Process(), 100)) != nullptr; }, kWait))
      return failed("no question about the many mails");
    if (!PumpUntil([&] { return (yes = FindWindowExW(question, nullptr, L"Button", L"&Yes")) && IsWindowVisible(yes); },
                   kWait) ||
        !PressButton(question, yes) || !Hidden(question))
      return failed("the question was not answered with Yes");
    return true;
  }
  // The options dialog closed with Escape, and the editor it opened over
  // back in the tray (Escape): typed keys reach the program again.
  bool CloseOptions(HWND dialog) {
    if (!GiveXFocus(dialog) || !XdoAndWait(L"key Escape") || !Hidden(dialog)) return false;
    HWND main = program_->MainWindow();
    return !IsWindowVisible(main) || (GiveXFocus(main) && XdoAndWait(L"key Escape") && Hidden(main));
  }

  std::unique_ptr<UserSettingsFile> settings_;
  std::unique_ptr<ProgramOnDocument> program_;
  std::wstring folder_;
  std::string seen_;  // what a step that failed saw
};

// 200 sentences in a text file saved as UTF-8 without a byte order mark,
// learned through "Learn from file": the learn dialog lists them all, OK
// learns them; "Yesterday " typed into notepad then offers the ways its
// two sentences go on beside the caret, and Down and Enter type one of
// them with its accented letters.
TEST_F(LearnProgram, ASentenceLearnedFromATextFileIsOfferedAndChosenWithEnter) {
  const std::wstring start = L"Yesterday the café served crème brûlée";
  const std::vector<std::wstring> offered = {start, start + L" to everyone.", start + L" at noon."};
  std::wstring text = offered[1] + L"\r\n" + offered[2] + L"\r\n";
  for (int i = 2; i < 200; ++i)
    text += L"Order " + std::to_wstring(i) + L" leaves the warehouse on day " + std::to_wstring(i % 7 + 1) + L". ";
  const std::wstring file = folder_ + L"sentences.txt";
  ASSERT_TRUE(WriteFileBytes(file, Utf8Of(text)));

  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  Start();
  HWND options = OpenAdvancedPage();
  ASSERT_NE(options, nullptr) << seen_ << "\n" << Describe();
  ASSERT_TRUE(XdoAndWait(L"key alt+r"));
  ASSERT_TRUE(ChooseFile(Process(), options, file)) << "the open dialog\n" << Describe();
  HWND learn = WaitForShown(L"TLearnDlg.UnicodeClass");
  ASSERT_NE(learn, nullptr) << Describe();
  EXPECT_TRUE(PumpUntil([&] { return ChildWithText(learn, L"TUniLabel", L"200 of 200 sentences shown") != nullptr; },
                        kWait));
  // Enter presses OK: the sentences are learned and the store written.
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(Hidden(learn));
  const std::wstring store = folder_ + L"words.pal";
  ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesW(store.c_str()) != INVALID_FILE_ATTRIBUTES; }, kWait))
      << "the learning run writes the word store\n" << Describe();
  ASSERT_TRUE(CloseOptions(options));

  ASSERT_TRUE(BackInFront(notepad)) << notepad.Describe() << "\n" << KeyboardReport();
  ASSERT_TRUE(XType(L"Yesterday ", kKeyDelay));
  // Every key typed reaches notepad, once and in order, before the
  // suggestion is chosen: a key lost here is not the choice's fault.
  ASSERT_TRUE(notepad.WaitForText(L"Yesterday ")) << "the typed keys in notepad\n"
                                                   << notepad.Describe() << "\n" << Describe();
  HWND menu = OneMenuWindow(Process(), kWait);
  ASSERT_NE(menu, nullptr) << "no suggestion beside the caret\n" << Describe();
  EXPECT_EQ(MenuBesideCaret(menu, notepad), "");
  // Enter chooses once an arrow key has been used.
  ASSERT_TRUE(XdoAndWait(L"key Down Return"));
  // The choice is typed key by key and passes through the shorter offer on
  // its way to a longer one: notepad's text counts once no more keys come
  // (else the test would end, and close notepad, while the rest of the
  // sentence is still being typed into it).
  // A loaded machine may take long over the whole sentence: the wait goes
  // on as long as the text keeps changing, and ends with it wrong only once
  // it stood still for `kWait` (bounded: five minutes in all).
  std::wstring shown = notepad.Text();
  ULONGLONG changed = GetTickCount64();
  const auto isOffered = [&] { return std::find(offered.begin(), offered.end(), shown) != offered.end(); };
  PumpUntil(
      [&] {
        if (const std::wstring now = notepad.Text(); now != shown) {
          shown = now;
          changed = GetTickCount64();
        }
        const ULONGLONG still = GetTickCount64() - changed;
        return (isOffered() && still > kTypingStill) || still > kWait;
      },
      300000);
  EXPECT_TRUE(isOffered()) << notepad.Describe() << "\n" << Describe();
  EXPECT_TRUE(PumpUntil([&] { return MenuWindows(Process()).empty(); }, kWait));
}

// A sentence typed twice is offered; its word "fox" found in the word list
// by typing it and blocked there leaves the dictionary; the program closed
// and started again does not learn it from the same sentence typed anew.
TEST_F(LearnProgram, AWordBlockedInTheWordListLeavesTheStoreAndIsNotLearnedAfterARestart) {
  const std::wstring sentence = L"The quick brown fox jumps. ";
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(TypedTwiceAndOffered(notepad, sentence)) << "the sentence is offered\n" << Describe();
  ASSERT_TRUE(XdoAndWait(L"key Escape"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(Process()).empty(); }, kWait));

  HWND options = OpenAdvancedPage();
  ASSERT_NE(options, nullptr) << seen_ << "\n" << Describe();
  ASSERT_TRUE(XdoAndWait(L"key alt+e"));
  HWND words = WaitForShown(L"TRemWordsDlg.UnicodeClass");
  ASSERT_NE(words, nullptr) << Describe();
  HWND block = ChildWithText(words, L"TUniButton", L"&Block");
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(IsWindowEnabled(block)) << "nothing typed yet";
  // The find edit has the keyboard.
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 fox"));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(block) != FALSE; }, kWait));
  ASSERT_TRUE(XdoAndWait(L"key alt+b"));
  HWND memo = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (memo = ChildWithText(words, L"TUniMemo", L"fox")) && IsWindowVisible(memo); },
                        kWait))
      << "the blocked word shows";
  // Enter presses "Close", which hands the blocked words back.
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(Hidden(words));
  ASSERT_TRUE(CloseOptions(options));
  ASSERT_TRUE(program_->Close());
  std::string store = SevenZipWordStore(folder_);
  EXPECT_NE(store.find("quick "), std::string::npos) << store;
  EXPECT_EQ(store.find("fox"), std::string::npos) << store;

  program_->Start(Arguments());
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  ASSERT_TRUE(BackInFront(notepad)) << notepad.Describe() << "\n" << KeyboardReport();
  const std::wstring before = notepad.Text();
  ASSERT_TRUE(XType(L". " + sentence + sentence + sentence, kKeyDelay));
  ASSERT_TRUE(PumpUntil([&] { return notepad.Text() == before + L". " + sentence + sentence + sentence; }, kWait))
      << notepad.Describe();
  ASSERT_TRUE(program_->Close());
  store = SevenZipWordStore(folder_);
  EXPECT_NE(store.find("brown "), std::string::npos) << store;
  EXPECT_EQ(store.find("fox"), std::string::npos) << "learned again after the restart\n" << store;
}

// Delete in the suggestion menu (after an arrow) asks whether to delete
// the suggestion, with a box that switches auto-learn off; the question
// stays while the user reads it. Yes with the box ticked tells that
// auto-learn is off, and the settings written at exit keep it off.
TEST_F(LearnProgram, DeletingASuggestionWithTheBoxTickedSwitchesAutoLearnOff) {
  // Two ways to go on: the menu takes arrow keys.
  const std::wstring sentence = L"The quick brown fox jumps. The quick brown cat sleeps. ";
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(TypedTwiceAndOffered(notepad, sentence)) << "the sentences are offered\n" << Describe();
  ASSERT_TRUE(XdoAndWait(L"key Down Delete"));
  // The question comes once notepad has read every key typed before, which
  // a loaded machine may make take long: given up on only when notepad's
  // text stood still all the while.
  HWND question = nullptr;
  for (std::wstring seen = L"?"; !question && notepad.Text() != seen;) {
    seen = notepad.Text();
    question = WaitForShown(L"CheckboxDlg.UnicodeClass");
  }
  ASSERT_NE(question, nullptr) << notepad.Describe() << "\n" << Describe();
  // Every key typed before the Delete reached notepad before the question
  // took the keyboard from it.
  EXPECT_EQ(notepad.Text(), sentence + sentence + L"The ") << notepad.Describe() << "\n" << Describe();
  HWND box = ChildWithText(question, L"TUniCheckBox", L"Switch auto-learn off");
  HWND no = ChildWithText(question, L"TUniButton", L"&No");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(no, nullptr);
  // No is the default button.
  EXPECT_NE(GetWindowLongW(no, GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
  ASSERT_TRUE(ClickAt(CentreOf(box)));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait));
  HWND yes = ChildWithText(question, L"TUniButton", L"&Yes");
  ASSERT_NE(yes, nullptr);
  // The user reads the question before answering it: it stays meanwhile.
  const ULONGLONG reading = GetTickCount64();
  ASSERT_FALSE(PumpUntil([&] { return !IsWindow(question) || !IsWindowVisible(question); }, 6000))
      << "the question went " << GetTickCount64() - reading << " ms after the box was ticked; "
      << KeyboardReport() << "\n" << Describe();
  ASSERT_TRUE(PressButton(question, yes)) << KeyboardReport();
  ASSERT_TRUE(Hidden(question));
  // The information that auto-learn is off, confirmed.
  HWND told = nullptr;
  HWND ok = ShownBoxButton(Process(), IDOK, told, kWait);
  ASSERT_NE(ok, nullptr) << Describe();
  ASSERT_TRUE(PressButton(told, ok));
  ASSERT_TRUE(Hidden(told));
  ASSERT_TRUE(program_->Close());
  EXPECT_EQ(TIniDocument::FromBytes(ReadFileBytes(settings_->Path()), CP_ACP).Find(u"AutoLearn", u"Active"), u"0");
}

// The menu of suggestions opens by itself as the user types: with the
// mouse pointer resting where it would open below the caret, it opens
// clear of the pointer (above the caret's line). Under the pointer its
// window would take the pointer from notepad as it shows and give it back
// as it hides, and X then hands notepad the keyboard's state of that
// moment, ahead of the keys still on their way to it: a Shift already
// released there would leave a capital's letter small.
TEST_F(LearnProgram, TheSuggestionsOpenClearOfTheMousePointer) {
  const std::wstring sentence = L"The quick brown fox jumps. ";
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  Start();
  ASSERT_TRUE(program_->Ready());
  ASSERT_TRUE(Front(notepad)) << notepad.Describe();
  ASSERT_TRUE(XType(sentence + sentence, kKeyDelay));
  ASSERT_TRUE(notepad.WaitForText(sentence + sentence)) << notepad.Describe() << "\n" << Describe();
  // Right of the caret and on the line below it: inside the menu that
  // "The " brings, at the caret four characters on, as wide as the rest
  // of the sentence.
  const RECT caret = notepad.Caret();
  ASSERT_NE(caret.bottom, 0) << notepad.Describe();
  const POINT rest{caret.right + 60, caret.bottom + 8};
  ASSERT_TRUE(XdoAndWait(L"mousemove " + std::to_wstring(rest.x) + L" " + std::to_wstring(rest.y)));
  POINT pointer{};
  ASSERT_TRUE(PumpUntil([&] { return GetCursorPos(&pointer) && pointer.x == rest.x && pointer.y == rest.y; }, kWait))
      << "the pointer at " << pointer.x << "," << pointer.y << ", not at " << rest.x << "," << rest.y;
  ASSERT_TRUE(XType(L"The ", kKeyDelay));
  HWND menu = OneMenuWindow(Process(), 3 * kWait);
  ASSERT_NE(menu, nullptr) << "no suggestion beside the caret\n" << Describe();
  const RECT shown = RectOf(menu);
  EXPECT_FALSE(PtInRect(&shown, pointer)) << "the menu from " << shown.left << "," << shown.top << " to " << shown.right
                                          << "," << shown.bottom << " covers the pointer at " << pointer.x << ","
                                          << pointer.y;
  EXPECT_EQ(MenuBesideCaret(menu, notepad), "");
  EXPECT_TRUE(notepad.HasKeyboard());
  // The menu may show before the last keys have reached notepad.
  EXPECT_TRUE(notepad.WaitForText(sentence + sentence + L"The ")) << notepad.Describe();
}

// The sent items of the mail client, learned through "Learn from Outlook"
// with the days dialog: the user's own sentences of plain and HTML mails
// are learned; the quoted replies, the signature and the mails older than
// the days asked for are not, nor anything of the HTML's markup. The
// client the program started for the reading is quit at its end.
TEST_F(LearnProgram, SentMailIsLearnedThroughTheDaysDialog) {
  MailClientStandIn client(folder_, SentItems());
  ASSERT_TRUE(client.Registered());
  Start();
  HWND options = OpenAdvancedPage();
  ASSERT_NE(options, nullptr) << seen_ << "\n" << Describe();
  ASSERT_TRUE(LearnFromMail(options, L"30")) << seen_ << "\n" << Describe();
  HWND learn = WaitForShown(L"TLearnDlg.UnicodeClass");
  ASSERT_NE(learn, nullptr) << "the learn dialog did not show\n" << client.Record() << "\n" << Describe();
  // Each note is a sentence of its own, the three of the mails too.
  EXPECT_TRUE(PumpUntil([&] { return ChildWithText(learn, L"TUniLabel", L"1943 of 1944 sentences shown") != nullptr; },
                        kWait));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(Hidden(learn));
  const std::wstring store = folder_ + L"words.pal";
  ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesW(store.c_str()) != INVALID_FILE_ATTRIBUTES; }, kWait))
      << "the learning run writes the word store\n" << Describe();
  ASSERT_TRUE(CloseOptions(options));
  ASSERT_TRUE(program_->Close());
  const std::string words = SevenZipWordStore(folder_);
  for (const char* learned : {"quarterly ", "budget ", "turquoise ", "lanterns ", "schedule "})
    EXPECT_NE(words.find(learned), std::string::npos) << learned << " not learned";
  for (const char* left : {"periwinkle", "armalade", "xylophone", "obsolete", "nbsp", "blockquote", "margin"})
    EXPECT_EQ(words.find(left), std::string::npos) << left << " learned";
  EXPECT_EQ(client.Record(), "Logon\r\nGetDefaultFolder 5\r\nQuit\r\n");
}

// At the first start the import wizard offers the installed mail client
// under "Learn from following programms"; chosen alone, its sent mail is
// learned at once through the days dialog and the wizard ends on its last
// page with "Do not show again" ticked.
TEST_F(LearnProgram, TheImportWizardLearnsFromSentMailAtTheFirstStart) {
  const std::string items = "#item 2 plain 30\nThe turquoise lanterns arrive on Tuesday morning.\n"
                            "#item 3 html 30\n<p>Please find the quarterly figures attached to this message.</p>"
                            "<blockquote>Could you send the periwinkle report before Friday please?</blockquote>\n";
  MailClientStandIn client(folder_, items);
  ASSERT_TRUE(client.Registered());
  settings_.reset();
  settings_ = std::make_unique<UserSettingsFile>("[Dialogs]\r\nDoImportWizard=1\r\n");
  ASSERT_TRUE(settings_->Written());
  Start();
  HWND wizard = WaitForShown(L"TImportWizard.UnicodeClass");
  ASSERT_NE(wizard, nullptr) << "the wizard did not show at the first start\n" << Describe();
  auto next = [&](const wchar_t* caption) {
    HWND button = nullptr;
    return PumpUntil([&] { return (button = ChildWithText(wizard, L"TUniButton", caption)) && IsWindowEnabled(button); },
                     kWait) &&
           GiveXFocus(wizard) && ClickAt(CentreOf(button));
  };
  ASSERT_TRUE(next(L"&Next >"));
  HWND mail = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (mail = ChildWithText(wizard, L"TUniCheckBox", L"Microsoft &Outlook")) &&
                                     IsWindowVisible(mail); },
                        kWait))
      << "the mail client is not offered\n" << Describe();
  HWND group = ChildWithText(wizard, L"TUniGroupBox", L"Learn from following programms");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(IsWindowVisible(group));
  EXPECT_EQ(SendMessageW(mail, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(next(L"&Next >"));
  ASSERT_TRUE(AnswerMailQuestions(L"30", false)) << seen_ << "\n" << Describe();
  HWND notAgain = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return ChildWithText(wizard, L"TUniButton", L"&Finish") != nullptr; }, 3 * kWait))
      << "the wizard's last page\n" << Describe();
  notAgain = ChildWithText(wizard, L"TUniCheckBox", L"Do not &show again");
  ASSERT_NE(notAgain, nullptr);
  EXPECT_EQ(SendMessageW(notAgain, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_TRUE(next(L"&Finish"));
  ASSERT_TRUE(Hidden(wizard));
  ASSERT_TRUE(program_->Close());
  const std::string words = SevenZipWordStore(folder_);
  for (const char* learned : {"turquoise ", "lanterns ", "quarterly "})
    EXPECT_NE(words.find(learned), std::string::npos) << learned << " not learned";
  EXPECT_EQ(words.find("periwinkle"), std::string::npos);
  EXPECT_EQ(client.Record(), "Logon\r\nGetDefaultFolder 5\r\nQuit\r\n");
}

// Reading thousands of mails from a slow client shows its progress in the
// wait window, whose Cancel stops it: no learn dialog follows, nothing is
// learned, the client is quit, and the program takes the options' keys
// again.
TEST_F(LearnProgram, ReadingThousandsOfMailsShowsProgressAndStopsOnCancel) {
  const std::string items = "#item 1 plain 4000\nNote {n} is about the weekly meeting schedule of the team.\n";
  // 20 ms each: 80 seconds for all, far more than the test needs.
  MailClientStandIn client(folder_, items, 20);
  ASSERT_TRUE(client.Registered());
  Start();
  HWND options = OpenAdvancedPage();
  ASSERT_NE(options, nullptr) << seen_ << "\n" << Describe();
  ASSERT_TRUE(LearnFromMail(options, L"365")) << seen_ << "\n" << Describe();
  HWND wait = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<HWND> shown = VisibleWindowsOf(L"TWaitForm.UnicodeClass", Process());
        wait = shown.empty() ? nullptr : shown[0];
        return wait != nullptr;
      },
      kWait))
      << Describe();
  HWND bar = FindWindowExW(wait, nullptr, L"TUniProgressBar.UnicodeClass", nullptr);
  HWND cancel = ChildWithText(wait, L"TUniButton", L"&Cancel");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(IsWindowVisible(cancel));
  // The bar moves while the mails are read.
  LRESULT position = 0;
  ASSERT_TRUE(PumpUntil([&] { return (position = SendMessageW(bar, PBM_GETPOS, 0, 0)) >= 2; }, kWait))
      << "the progress stayed at " << position;
  EXPECT_LT(position, 50);
  // A real click: the wait window stands in front of the options on the
  // screen, also after the question about the many mails, and its Cancel
  // takes the click.
  ASSERT_TRUE(ClickAt(CentreOf(cancel)));
  ASSERT_TRUE(Hidden(wait)) << "Cancel did not end the reading; the progress at " << SendMessageW(bar, PBM_GETPOS, 0, 0)
                            << "\n" << KeyboardReport();
  EXPECT_TRUE(PumpUntil([&] { return client.Record().find("Quit") != std::string::npos; }, kWait)) << client.Record();
  EXPECT_TRUE(VisibleWindowsOf(L"TLearnDlg.UnicodeClass", Process()).empty());
  // The options dialog answers again: Escape closes it.
  ASSERT_TRUE(CloseOptions(options)) << KeyboardReport();
  ASSERT_TRUE(program_->Close());
  const std::wstring store = folder_ + L"words.pal";
  if (GetFileAttributesW(store.c_str()) != INVALID_FILE_ATTRIBUTES)
    EXPECT_EQ(SevenZipWordStore(folder_).find("schedule"), std::string::npos) << "learned after Cancel";
}

// "-altoolbar" shows the auto-learn tool bar, which leaves notepad the
// keyboard and follows the typing: the words learned from a sentence, in
// its caption, and the typed text.
TEST_F(LearnProgram, TheToolBarShowsWithItsSwitchAndFollowsTheTyping) {
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  HWND tool = StartShowing(L" -altoolbar", L"TAutoLearnTool.UnicodeClass");
  ASSERT_NE(tool, nullptr) << Describe();
  EXPECT_EQ(TextOf(tool), L"AutoLearn Toolbar (0)");
  EXPECT_NE(GetWindowLongW(tool, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ASSERT_TRUE(Front(notepad));
  ASSERT_TRUE(XType(L"Green tea cools. ", kKeyDelay));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(tool) == L"AutoLearn Toolbar (3)"; }, kWait)) << TextOf(tool);
  HWND text = FindWindowExW(tool, nullptr, L"TUniEdit.UnicodeClass", nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(text) == L"Green tea cools. "; }, kWait)) << Utf8Of(TextOf(text));
  // Every key reached notepad, which kept the keyboard.
  EXPECT_TRUE(PumpUntil([&] { return notepad.Text() == L"Green tea cools. "; }, kWait)) << notepad.Describe();
  EXPECT_TRUE(notepad.HasKeyboard());
}

// "-automon" shows the monitor, which sorts the engine's verdicts into its
// lists while the user types and leaves notepad the keyboard.
TEST_F(LearnProgram, TheMonitorShowsWithItsSwitchAndFillsItsListsWhileTyping) {
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  HWND monitor = StartShowing(L" -automon", L"TAutoMon.UnicodeClass");
  ASSERT_NE(monitor, nullptr) << Describe();
  EXPECT_EQ(TextOf(monitor), L"Autolearn Monitor");
  auto lines = [&] {
    LRESULT total = 0;
    for (HWND list = FindWindowExW(monitor, nullptr, L"TUniListBox.UnicodeClass", nullptr); list;
         list = FindWindowExW(monitor, list, L"TUniListBox.UnicodeClass", nullptr))
      total += SendMessageW(list, LB_GETCOUNT, 0, 0);
    return total;
  };
  EXPECT_EQ(lines(), 0);
  ASSERT_TRUE(Front(notepad));
  ASSERT_TRUE(XType(L"The quick brown fox jumps. The ", kKeyDelay));
  EXPECT_TRUE(PumpUntil([&] { return lines() > 0; }, kWait)) << Describe();
  EXPECT_TRUE(PumpUntil([&] { return notepad.Text() == L"The quick brown fox jumps. The "; }, kWait))
      << notepad.Describe();
  EXPECT_TRUE(notepad.HasKeyboard());
}

}  // namespace
}  // namespace qym::test
