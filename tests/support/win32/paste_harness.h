// Helpers of the phrase output tests under Wine: the program that expands
// autotexts, the program typed into, real X keyboard events and the
// clipboard.
//
// The expander is an interface so that the same tests run against the
// program's collaborators inside the test process and against the program
// itself: the in-process expander builds the item model in the process, a
// window standing in for the main window with the typing and output links,
// and sets the keyboard hook library for it; the program expander writes
// the phrases to a plain XML phrase file and starts quillorymatic.exe on it
// ("-open="), with its hook.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notepad_target.h"
#include "support/win32/win32_support.h"

namespace qym::test {

struct HarnessPhrase {
  std::u16string autotext;
  std::u16string text;
  std::u16string rtf = {};  // empty: a plain-text phrase
  // A picture phrase: the picture's file bytes and its extension.
  std::string image = {};
  std::u16string imageFormat = {};
  // Further elements of the phrase in the phrase file ("<amodeleft>1</amodeleft>"),
  // for the program only.
  std::string xml = {};
};

struct HarnessOptions {
  // Plain phrases go through the clipboard ("TakeClbFrom" 1) instead of
  // being typed.
  bool byClipboard = false;
  // "ClipboardBackup".
  bool clipboardBackup = false;
  // The program itself, not its collaborators in the test process. It runs
  // with the defaults of its settings (no settings file is written for it):
  // plain phrases typed, no clipboard backup.
  bool program = false;
  // The program runs from a folder of its own with this language library
  // (a path in the build folder) instead of its own.
  std::wstring languageLibrary = {};
  // The program runs from a folder of its own with these files of the
  // build folder beside it (paths relative to it, kept under their names).
  std::vector<std::wstring> besideProgram = {};
  // Further arguments of the program.
  std::wstring arguments = {};
  // Further elements of the phrase file's document, behind the phrases.
  std::string documentXml = {};
};

class Expander {
 public:
  virtual ~Expander() = default;
  virtual bool Ready() const = 0;
  virtual std::string Describe() const = 0;
  // No phrase output runs or waits to run.
  virtual bool Idle() = 0;
  // The performance counter (ms) when the hook last saw a key the program
  // sent itself; 0 when it cannot be told.
  virtual double LastOutputEventMs() const { return 0; }
  // The program's debug log, when it runs as a program of its own.
  virtual std::string Log() const { return {}; }
};

// A text as the phrase file keeps it: Base64 of its UTF-8 bytes.
std::string Base64Utf8(const std::u16string& text);
// A phrase's element and a whole plain XML phrase file (the phrases, then
// `moreXml`).
std::string PhraseXml(const HarnessPhrase& phrase);
std::string PhraseFileXml(const std::vector<HarnessPhrase>& phrases, const std::string& moreXml = {});
// The phrase document of a file the program wrote (an archive with its
// fixed key); "<unreadable> " and the reason when it is none.
std::string ProgramFileXml(const std::wstring& file);
// An entry of such a file (a phrase's picture or document), the same way.
std::string ProgramFileEntry(const std::wstring& file, const std::u16string& entry);
// The program's documents folder, where its automatic lists lie
// ("...\\Quillorymatic\\").
std::wstring ListFolder();
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// A file of the temporary folder.
std::wstring TempFileName(const std::wstring& name);

// quillorymatic.exe (or the given copy of it) started on a phrase document
// written to a file of the temporary folder ("-open="), with its log
// ("-debug"), ready once its keyboard hook is set; closed (WM_CLOSE) when it
// goes. Without `openFile` the file is written but not named on the command
// line: the program opens what its settings name.
class ProgramOnDocument {
 public:
  ProgramOnDocument(const std::string& document, const std::wstring& fileName, const std::wstring& args = L"",
                    const std::wstring& exe = L"", bool openFile = true);
  ~ProgramOnDocument();
  ProgramOnDocument(const ProgramOnDocument&) = delete;
  ProgramOnDocument& operator=(const ProgramOnDocument&) = delete;

  bool Ready() const { return main_ != nullptr; }
  const std::string& Describe() const { return describe_; }
  HWND MainWindow() const { return main_; }
  DWORD ProcessId() const;
  // Ends the program the way the user does; true once it has ended.
  bool Close();
  // Waits for the program to end on its own (after the end of the session);
  // true once it has.
  bool WaitForExit(DWORD ms);
  // How the program ended (STILL_ACTIVE while it runs).
  DWORD ExitCode() const;
  // The text of the box the program showed at its end because it logged
  // errors, answered by Close (empty: none showed).
  std::wstring EndOfRunBox() const;
  // Starts it again on the same file.
  void Start(const std::wstring& args = L"");
  // The editor from the tray menu (its editor entry stands above "New
  // phrase from selected text" and "Exit"), with real X keys; answers the
  // phrase tree, none when the editor did not come.
  HWND OpenEditor();
  // The phrase file's path.
  const std::wstring& File() const { return file_; }
  // The program's debug log ("debug.txt" on the desktop).
  static std::wstring LogFile();
  std::string Log() const;

 private:
  std::wstring file_;
  std::wstring exe_;
  bool openFile_ = true;
  std::unique_ptr<Process> program_;
  HWND main_ = nullptr;
  std::string describe_;
};

// The user's settings file ("config6.ini" in the user's data folder)
// holds the given bytes while the object lives; what was there before comes
// back afterwards (or the file goes, when there was none).
class UserSettingsFile {
 public:
  explicit UserSettingsFile(const std::string& bytes);
  ~UserSettingsFile();
  UserSettingsFile(const UserSettingsFile&) = delete;
  UserSettingsFile& operator=(const UserSettingsFile&) = delete;
  const std::wstring& Path() const { return path_; }
  bool Written() const { return written_; }
  // Where the user's settings file lies.
  static std::wstring DefaultPath();

 private:
  std::wstring path_;
  std::string before_;
  bool hadFile_ = false;
  bool written_ = false;
};

// The expander the options ask for.
std::unique_ptr<Expander> StartExpander(const std::vector<HarnessPhrase>& phrases, const HarnessOptions& options);

// quillorymatic.exe as a user starts it: no switch, its own default
// settings, on a plain XML phrase file of the phrases. `withLog` adds its
// log ("-debug", "debug.txt" on the desktop) when the environment variable
// QYM_PROGRAM_LOG is 1, for tests whose failures need the program's own
// account of what it did: the log slows a long typing run by minutes under
// Wine, so it is asked for when a failure is looked into.
class UserProgram {
 public:
  explicit UserProgram(const std::vector<HarnessPhrase>& phrases, bool withLog = false);
  ~UserProgram();
  UserProgram(const UserProgram&) = delete;
  UserProgram& operator=(const UserProgram&) = delete;

  // Its main window answers: its start is over.
  bool Ready() const { return main_ != nullptr; }
  std::string Describe() const { return describe_; }
  // Types the autotext and a blank into a target of its own, again if need
  // be, until the target shows the phrase and the blank: the program's
  // keyboard hook is in place.
  bool WaitUntilItExpands(const std::wstring& autotext, const std::u16string& phrase);
  // Where the log stands now: what the program logs from now on begins
  // there.
  size_t LogMark() const;
  // The log from `mark` on, for a failure: its first and last `lines` lines
  // when it is longer; what the log does not hold when it has none.
  std::string LogSince(size_t mark, size_t lines = 150) const;

 private:
  std::wstring file_;
  bool withLog_ = false;
  std::unique_ptr<Process> program_;
  HWND main_ = nullptr;
  std::string describe_;
};

// Types the autotext and a blank into a target of its own, again if need
// be (at most `attempts` times, 5 s each), until the target shows the
// phrase and the blank.
bool TypeUntilItExpands(const std::wstring& autotext, const std::u16string& phrase, int attempts = 5);

// paste_target.exe in the foreground, its control focused.
class PasteTarget {
 public:
  explicit PasteTarget(bool rich);
  ~PasteTarget();
  PasteTarget(const PasteTarget&) = delete;
  PasteTarget& operator=(const PasteTarget&) = delete;

  bool Ready() const { return ready_; }
  HWND Window() const { return window_; }
  // Brings the window to the front with its control focused.
  bool Activate();
  std::u16string Text() const;
  bool WaitForText(std::u16string_view text, DWORD ms = 5000) const;
  // The selection (start == end: the caret) in characters.
  std::pair<int, int> Selection() const;
  // The character effects a range shares (rich edit only).
  LRESULT Effects(int start, int end) const;
  // The objects (pictures) embedded in the rich edit.
  int Objects() const;
  // The performance counter (ms) when the control's text last changed.
  double LastChangeMs() const;
  // How often the key `vk` went down in the window.
  int KeyPresses(UINT vk) const;
  std::string Describe() const;

 private:
  Process process_;
  HWND window_ = nullptr;
  HWND control_ = nullptr;
  bool ready_ = false;
};

// xdotool of the X display Wine runs on.
bool HasXdotool();
// Types the text with real X keyboard events; `delayMs` between keys (0: a
// burst). Returns at once: the events arrive on their own.
bool XType(const std::wstring& text, int delayMs = 12);
// Presses and releases keys by their X names ("Return", "ctrl+alt+KP_Add",
// several separated by blanks) with real X keyboard events.
bool XKey(const std::wstring& keys);

// A text typed at the program and what the target must show afterwards:
// words and autotexts, blanks between them, now and then a comma, a full
// stop (the next word capitalised) or a line break; an autotext ends with
// whichever of them follows it. It begins with a word and a blank
// (`opening`), typed first on its own: the X server sends keys to a new
// target only once it has the X input focus.
struct TypingScript {
  std::wstring opening;
  std::wstring typed;  // after the opening
  std::u16string expected;
  int autotexts = 0;
};
struct ScriptAutotext {
  const char16_t* autotext;
  const char16_t* shown;  // what the target shows for it
};
// At least `minChars` characters and `minAutotexts` autotexts, about
// `autotextsInTen` of ten pieces autotexts, from the words (lower case)
// and autotexts given; `seed` chooses them.
TypingScript MakeTypingScript(const std::vector<ScriptAutotext>& autotexts, const std::vector<const char*>& words,
                              size_t minChars, int minAutotexts, uint32_t seed, uint32_t autotextsInTen);

// The pace at which a typing test types, measured on the machine: a machine
// kept busy by other work drops keys typed 1 ms apart before any program
// sees them (notepad alone received 73 of 300 such keys on one), which says
// nothing about the program. The control types the test's text into the
// test's kind of target with no program of ours running; a program run is
// compared with what the machine delivered at its pace, not with what was
// asked. The paces step from the one the test asks for to slower ones, up
// to 12 ms a key, only while the control itself loses keys.
class MachinePace {
 public:
  // Types the test's text at `delayMs` between keys into a target of its
  // own with no program of ours running; true when the target shows it
  // whole, else `seen` says what arrived.
  using Control = std::function<bool(int delayMs, std::string& seen)>;
  MachinePace(int wantedMs, Control control);
  // The paces to try, the wanted one first, each slower than the last.
  MachinePace(std::vector<int> paces, Control control);

  // The control at the wanted pace, and at each slower one while it loses
  // keys: true once one arrives whole (its pace is the one to type at).
  bool Measure();
  // After a program run at this pace that differed from what was typed:
  // the control once more at the same pace (the program must not be
  // running). `Program`: the control arrived whole, so the difference was
  // the program's. `Slower`: the machine lost keys too, and the pace is now
  // the next slower one at which the control arrived whole; the run is to
  // be made again there. `Machine`: the machine lost keys at every pace.
  enum class Verdict { Program, Slower, Machine };
  Verdict Recheck();
  // Recheck, and what the test says of it: the reason it skips (Machine),
  // the line it prints before it makes the run again (Slower), or its
  // failure with the program's log (Program). `run` names the test and
  // the run.
  struct Judgement {
    Verdict verdict;
    std::string message;
  };
  Judgement Judge(const std::string& run, const std::string& difference, const std::string& log);

  int Ms() const { return paces_[at_]; }
  bool Slowed() const { return at_ != 0; }
  // Each control made, its pace and what arrived.
  const std::string& Account() const { return account_; }

 private:
  bool ControlAt(int delayMs);

  Control control_;
  std::vector<int> paces_;
  size_t at_ = 0;
  std::string account_;
};
// The control of a typing test whose target is notepad: `opening`, then
// `typed` at the pace, into a notepad of its own; whole when it shows
// them as typed.
MachinePace::Control NotepadControl(const std::wstring& opening, const std::wstring& typed);
// The same with paste_target.exe's plain edit as the target.
MachinePace::Control PasteTargetControl(const std::wstring& opening, const std::wstring& typed);

// The text of a control of another program, however long.
std::u16string ControlText(HWND control);
// Waits until the control shows `text`, as long as its text keeps
// changing: on a loaded machine keys take their time, and only a control
// whose text stood still for `stillMs` has stopped receiving them. True
// when it shows `text` in the end.
bool WaitWhileTextChanges(HWND control, const std::u16string& text, DWORD stillMs);
// The same after keys typed fast on a loaded machine: under Wine a window
// takes X's key events one by one through every keyboard hook of the
// system, each waiting for the hook's answer, and draws none of them until
// it has taken them all, so its text may stand still for minutes while the
// keys are still on their way. Key events still passing through the
// system (counted by a keyboard hook of this thread, set for the wait)
// count as movement too; only `stillMs` with neither the text nor the keys
// moving ends the wait.
bool WaitWhileTextOrKeysMove(HWND control, const std::u16string& text, DWORD stillMs);
// A text for a failure message: ASCII as it is, every other unit by its
// number.
std::string ShownText(std::u16string_view text);
// Where a text differs from the expected one, for a failure message.
std::string TextDifference(const std::u16string& got, const std::u16string& expected);

// The bytes of a registered clipboard format; empty when it is not there.
std::string ClipboardBytes(const wchar_t* formatName);

}  // namespace qym::test
