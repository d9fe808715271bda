/*
 * Gives paste and typing tests their two sides: an expander, run inside the test or as the real
 * program, and a target whose text shows what arrived. StartExpander picks the expander; the test
 * then types through xdotool and reads the target's control by window messages. As a loaded
 * machine can lose keys by itself, MachinePace types the same text with no program running and
 * uses that control to tell the program's fault from the machine's. The other helpers write phrase
 * and settings files, start and close the program around them, and word what was seen for a
 * failure message. Objects that start something undo it in their destructors, so the order of
 * their members and steps matters.
 */
#include "paste_harness.h"
#include "notepad_target.h"

#include <shlobj.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "support/typing_fakes.h"
#include "app/ini_document.h"
#include "app/win32/output_link.h"
#include "app/win32/typing_link.h"
#include "services/logger.h"
#include "services/program_messages.h"
#include "store/phrases.h"
#include "base/streams.h"
#include "services/scramble.h"
#include "zip/zip_archive.h"

namespace qym::test {

namespace {

constexpr DWORD kWait = 5000;
constexpr wchar_t kExpanderClass[] = L"QymExpanderWindow";

// The window that stands in for the main window: its messages go to the
// output link, then to the typing link.
class InProcessExpander final : public Expander {
 public:
  // Builds the store, the window and the links, and sets the keyboard hook last, so that the first
  // key it reports finds everything in place. A missing window or hook leaves ready_ false.
  InProcessExpander(const std::vector<HarnessPhrase>& phrases, const HarnessOptions& options) {
    StoreValues().TakeClbFrom = options.byClipboard ? 1 : 300;
    for (const HarnessPhrase& p : phrases) {
      TQymPhrase* phrase = store_.Phrase(store_.main.get(), p.text.c_str(), p.autotext.c_str());
      if (p.image.empty())
        phrase->SetContent(p.text, p.rtf, {}, nullptr, nullptr, {}, {});
      else
        phrase->SetContentFromStreams(p.text, p.rtf, {}, &p.image, nullptr, p.imageFormat, {});
    }
    source_ = std::make_unique<TIndexAutotexts>(store_.main->TriggerIndex());

    // Messages sent while the window is being created find no user data yet and go to
    // DefWindowProcW.
    window_ = CreateTestWindow(kExpanderClass, &Proc, L"Expander", true);
    if (!window_) return;
    typing_ = std::make_unique<TTypingLink>(window_, log_);
    output_ = std::make_unique<TOutputLink>(window_, *typing_, log_);
    // Set only once both links exist, as Proc uses them without a check as soon as it finds this
    // pointer.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    typing_->Monitor().SetAutotextSource(source_.get());
    output_->Driver().SetAutotextSource(source_.get());
    output_->Driver().Settings().ClipboardBackup = options.clipboardBackup;

    hookLibrary_ = LoadLibraryW((BinDir() + L"qymkey.dll").c_str());
    using SetHookFunction = DWORD(WINAPI*)(HWND);
    auto setHook =
        hookLibrary_ ? reinterpret_cast<SetHookFunction>(GetProcAddress(hookLibrary_, "SetHook")) : nullptr;
    if (setHook) hookThread_ = setHook(window_);
    typing_->SetHookThreadId(hookThread_);
    // The hook thread's id is the proof of success: it stays 0 when the library, its SetHook or
    // the hook itself failed.
    ready_ = hookThread_ != 0;
  }

  ~InProcessExpander() override {
    if (hookThread_) {
      // Opened before the thread is told to quit; once it has ended, its id may no longer name it.
      HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, hookThread_);
      PostThreadMessageW(hookThread_, WM_QUIT, 0, 0);
      if (thread) {
        // Waits while pumping messages, so that this window still answers while the hook thread
        // ends.
        PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, kWait);
        CloseHandle(thread);
      }
    }
    // Comes after the wait, so that the hook thread is not left running in code that has been
    // unloaded.
    if (hookLibrary_) FreeLibrary(hookLibrary_);
    // From here on Proc takes the default path, so that a late message does not reach a link being
    // destroyed.
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    // The output link was built on the typing link, so it goes first.
    output_.reset();
    typing_.reset();
    if (window_) DestroyWindow(window_);
    // A class can be unregistered only after its window is gone, and the next expander registers
    // the same name again.
    UnregisterClassW(kExpanderClass, GetModuleHandleW(nullptr));
  }

  bool Ready() const override { return ready_; }
  std::string Describe() const override {
    if (!window_) return "no expander window";
    if (!hookThread_) return "the hook library was not set";
    return "expander ready";
  }
  // Needs an expander that is Ready, as the links do not exist without a window. Idle means that
  // no output runs and no phrase waits for its turn.
  bool Idle() override {
    return !output_->Driver().OutputRunning() && typing_->Monitor().PendingPhrase() == nullptr;
  }
  double LastOutputEventMs() const override { return lastOwnKeyMs_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<InProcessExpander*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      // The hook traces every key the program sends itself.
      if (msg == WM_HookInjectedInput) self->lastOwnKeyMs_ = NowMs();
      LRESULT result = 0;
      // The first link that handles a message decides its result, and the output link is asked
      // before the typing link.
      if (self->output_->HandleMessage(msg, wp, lp, result)) return result;
      if (self->typing_->HandleMessage(msg, wp, lp, result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  // Declared before source_, so that it is destroyed after it: the source is built on this store's
  // index.
  qym::testing::StoreWorld store_;
  std::unique_ptr<TIndexAutotexts> source_;
  TMainLog log_{Logger()};
  HWND window_ = nullptr;
  std::unique_ptr<TTypingLink> typing_;
  std::unique_ptr<TOutputLink> output_;
  HMODULE hookLibrary_ = nullptr;
  DWORD hookThread_ = 0;
  bool ready_ = false;
  double lastOwnKeyMs_ = 0;
};

}  // namespace

// The autotext serves as the description too. `p.xml` goes in unencoded and must be whole
// elements; a picture is not written.
std::string PhraseXml(const HarnessPhrase& p) {
  std::string xml = "<phrase><autotext>" + Base64Utf8(p.autotext) + "</autotext>\r\n";
  xml += "<description>" + Base64Utf8(p.autotext) + "</description>\r\n";
  xml += "<text>" + Base64Utf8(p.text) + "</text>\r\n";
  if (!p.rtf.empty()) xml += "<rtf>" + Base64Utf8(p.rtf) + "</rtf>\r\n";
  xml += p.xml;
  return xml + "</phrase>\r\n";
}

// `moreXml` stands beside the phrases, directly under the root element, so it can hold folders or
// settings of the document.
std::string PhraseFileXml(const std::vector<HarnessPhrase>& phrases, const std::string& moreXml) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n";
  for (const HarnessPhrase& p : phrases) xml += PhraseXml(p);
  return xml + moreXml + "</phrases>\r\n";
}

std::string ProgramFileXml(const std::wstring& file) { return ProgramFileEntry(file, u"phrases.qyb"); }

std::string ProgramFileEntry(const std::wstring& file, const std::u16string& entry) {
  const std::string bytes = ReadFileBytes(file);
  // A failure becomes text instead of an exception, so that a test comparing the content shows the
  // reason in its message.
  try {
    TReadOnlyMemoryStream in(bytes.data(), bytes.size());
    zip::TZipArchive archive;
    archive.OpenArchiveStream(in, false);
    archive.SetPassword(std::string(kScrambleKey));
    std::string content = archive.ExtractToString(entry);
    archive.CloseArchive();
    return content;
  } catch (const std::exception& e) {
    return std::string("<unreadable> ") + e.what();
  }
}

std::wstring ListFolder() {
  wchar_t documents[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
  return std::wstring(documents) + L"\\Quillorymatic\\";
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure, even when the call itself succeeded.
  const bool saved = WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(out);
  return saved;
}

// Turns UTF-16 into UTF-8 bytes first and those into base64 digits, as the phrase file's text
// elements hold them.
std::string Base64Utf8(const std::u16string& text) {
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Joins a surrogate pair into one character and steps over its second half: D83D DE00 gives
    // 10000 + F400 + 200 = 1F600 (hex).
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      utf8 += char(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9. The branches below carry 4+6+6 bits
      // and 3+6+6+6 bits in the same way.
      utf8 += char(0xC0 | c >> 6);
      utf8 += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += char(0xE0 | c >> 12);
      utf8 += char(0x80 | (c >> 6 & 0x3F));
      utf8 += char(0x80 | (c & 0x3F));
    } else {
      utf8 += char(0xF0 | c >> 18);
      utf8 += char(0x80 | (c >> 12 & 0x3F));
      utf8 += char(0x80 | (c >> 6 & 0x3F));
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < utf8.size(); i += 3) {
    // Three bytes make 24 bits, read as four digits of 6 bits. The cast to uint8_t matters,
    // because a negative char would set the bits of its neighbours.
    const uint32_t n = uint32_t(uint8_t(utf8[i])) << 16 |
                       (i + 1 < utf8.size() ? uint32_t(uint8_t(utf8[i + 1])) << 8 : 0) |
                       (i + 2 < utf8.size() ? uint32_t(uint8_t(utf8[i + 2])) : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    // Missing bytes become "=": one byte left over ends in two of them, two bytes in one. C3 A9
    // gives "w6k=".
    out += i + 1 < utf8.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < utf8.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

namespace {

// The program on a plain XML phrase file with the phrases.
class ProgramExpander final : public Expander {
 public:
  // Each refusal returns before program_ is made, so Ready stays false and describe_ holds the
  // reason.
  ProgramExpander(const std::vector<HarnessPhrase>& phrases, const HarnessOptions& options) {
    if (options.byClipboard || options.clipboardBackup) {
      describe_ = "the program takes these options from its settings file, which it does not read yet";
      return;
    }
    for (const HarnessPhrase& p : phrases)
      if (!p.image.empty()) {
        describe_ = "pictures live in zip phrase files, which this expander does not write";
        return;
      }
    std::wstring exe = BinDir() + L"quillorymatic.exe";
    // A test that wants another language library or files beside the program gets a copy of the
    // program to run, so that the build's own folder stays as it is.
    if (!options.languageLibrary.empty() || !options.besideProgram.empty()) {
      std::vector<std::wstring> files{L"qymkey.dll",
                                      options.languageLibrary.empty() ? L"raveduz.dll" : options.languageLibrary};
      files.insert(files.end(), options.besideProgram.begin(), options.besideProgram.end());
      copy_ = std::make_unique<ProgramCopy>(files);
      if (!copy_->Copied()) {
        describe_ = "the program could not be copied";
        return;
      }
      exe = copy_->Program();
    }
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml(phrases, options.documentXml),
                                                   L"qym paste test.qyb", options.arguments, exe);
    describe_ = program_->Describe();
  }

  bool Ready() const override { return program_ && program_->Ready(); }
  std::string Describe() const override { return describe_; }
  // The program's own state is not visible from here: the tests wait for
  // what the target shows.
  bool Idle() override { return true; }
  std::string Log() const override { return program_ ? program_->Log() : std::string(); }

 private:
  // Declared before program_, so that it is destroyed after it: the program has been asked to
  // close before its copy goes.
  std::unique_ptr<ProgramCopy> copy_;
  std::unique_ptr<ProgramOnDocument> program_;
  std::string describe_;
};

}  // namespace

// Makes a random but repeatable text: `typed` holds the keys, `expected` what the target should
// show after them. `words` must be non-empty lower-case ASCII words, and `autotextsInTen` must be
// above 0 if `minAutotexts` is, or the loop would not end.
TypingScript MakeTypingScript(const std::vector<ScriptAutotext>& autotexts, const std::vector<const char*>& words,
                              size_t minChars, int minAutotexts, uint32_t seed, uint32_t autotextsInTen) {
  uint32_t state = seed;
  auto pick = [&](size_t n) {
    state = state * 1103515245u + 12345u;
    // Takes the upper 16 bits, as the low bits of such a generator repeat after a few steps. The
    // same seed gives the same script on each run.
    return (state >> 16) % uint32_t(n);
  };
  TypingScript s;
  s.opening = L"Start ";
  // The opening is part of `expected` but not of `typed`, since it is typed separately beforehand.
  s.expected = u"Start ";
  bool sentenceStart = false;
  while (s.opening.size() + s.typed.size() < minChars || s.autotexts < minAutotexts) {
    std::u16string typed, shown;
    // With autotextsInTen at 3, about three entries in ten are autotexts and the others plain
    // words.
    if (pick(10) < autotextsInTen) {
      const ScriptAutotext& a = autotexts[pick(autotexts.size())];
      typed = a.autotext;
      shown = a.shown;
      ++s.autotexts;
    } else {
      const char* word = words[pick(words.size())];
      typed.assign(word, word + std::char_traits<char>::length(word));
      // Only plain words are capitalised after a full stop or Enter; an autotext must be typed
      // exactly as it is defined.
      if (sentenceStart) typed[0] = char16_t(typed[0] - u'a' + u'A');
      shown = typed;
    }
    sentenceStart = false;
    std::u16string separator = u" ", separatorShown = u" ";
    // Of 24 draws one gives a full stop, one a comma and one Enter; the other 21 leave a single
    // space.
    switch (pick(24)) {
      case 0:
        separator = separatorShown = u". ";
        sentenceStart = true;
        break;
      case 1:
        separator = separatorShown = u", ";
        break;
      case 2:
        separator = u"\r";  // the Enter key (xdotool types "\n" as a line feed key)
        separatorShown = u"\r\n";
        sentenceStart = true;
        break;
      default:
        break;
    }
    // The separator is added in both forms: Enter is one key in `typed` but two characters in
    // `expected`.
    for (char16_t c : typed + separator) s.typed += wchar_t(c);
    s.expected += shown + separatorShown;
  }
  return s;
}

namespace {

// How long xdotool may take to type a long text on a loaded machine.
constexpr DWORD kTypingBound = 600000;

// What an edit shows of keys typed: Enter starts a line.
std::u16string ShownAsTyped(const std::wstring& typed) {
  std::u16string shown;
  for (wchar_t c : typed) shown += c == L'\r' ? std::u16string(u"\r\n") : std::u16string(1, char16_t(c));
  return shown;
}

// Types the opening, then the text at the pace, into an edit of another
// program that is in front with the keyboard; whole when the edit shows
// both as typed.
bool TypedWhole(HWND edit, const std::wstring& opening, const std::wstring& typed, int delayMs, std::string& seen) {
  // X sends keys to a new window only once it has the X input focus: the
  // opening is typed again until the edit shows it.
  const std::u16string opened = ShownAsTyped(opening);
  bool open = false;
  // Three tries, each starting from an emptied edit, so that what a failed try left does not count
  // in the next.
  for (int attempt = 0; attempt < 3 && !open; ++attempt) {
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, LPARAM(L""), SMTO_ABORTIFHUNG, 2000, nullptr);
    // XType only starts xdotool; without waiting for its end, a slow start would look like a text
    // that has stopped changing.
    if (!XType(opening, 12) || !WaitForUnixTools(kTypingBound)) {
      seen = "xdotool did not type the opening";
      return false;
    }
    open = WaitWhileTextChanges(edit, opened, 3000);
  }
  if (!open) {
    seen = "the opening: " + TextDifference(ControlText(edit), opened);
    return false;
  }
  // Compares the opening again with the rest, so that keys lost or doubled anywhere in the edit
  // are found.
  const std::u16string whole = ShownAsTyped(opening + typed);
  if (!XType(typed, delayMs) || !WaitForUnixTools(kTypingBound)) {
    seen = "xdotool did not end its typing";
    return false;
  }
  if (WaitWhileTextChanges(edit, whole, 5000)) return true;
  seen = TextDifference(ControlText(edit), whole);
  return false;
}

}  // namespace

// The wanted pace comes first, then the slower ones of the list: 4 gives 4, 8, 12, while 12 or
// more leaves only itself.
MachinePace::MachinePace(int wantedMs, Control control) : control_(std::move(control)), paces_{wantedMs} {
  for (int ms : {2, 4, 8, 12})
    if (ms > wantedMs) paces_.push_back(ms);
}

// The list must hold at least one pace and run from fast to slow, because the search only moves
// forward.
MachinePace::MachinePace(std::vector<int> paces, Control control)
    : control_(std::move(control)), paces_(std::move(paces)) {}

// One control run at a pace. Each run adds its line to account_, so that a later verdict can show
// the whole history.
bool MachinePace::ControlAt(int delayMs) {
  std::string seen;
  const double start = NowMs();
  const bool whole = control_(delayMs, seen);
  account_ += "  the control at " + std::to_string(delayMs) + " ms a key, no program running: " +
              (whole ? std::string("arrived whole") : "lost keys (" + seen + ")") + " after " +
              std::to_string(int((NowMs() - start) / 1000)) + " s\n";
  return whole;
}

// Goes on from the present pace and stays at the first one that arrives whole; faster ones are not
// tried again.
bool MachinePace::Measure() {
  for (; at_ < paces_.size(); ++at_)
    if (ControlAt(paces_[at_])) return true;
  // Steps back from behind the end, so that the index names a pace even when none worked.
  at_ = paces_.size() - 1;
  return false;
}

// Asked after a run with the program went wrong. With paces 4, 8, 12 and a run at 4: a whole
// control at 4 blames the program; one that fails at 4 but passes at 8 says Slower and stays at 8;
// failing at each pace blames the machine.
MachinePace::Verdict MachinePace::Recheck() {
  if (ControlAt(Ms())) return Verdict::Program;
  if (at_ + 1 < paces_.size()) {
    // The present pace has just failed, so the search starts at the next.
    ++at_;
    if (Measure()) return Verdict::Slower;
  }
  return Verdict::Machine;
}

MachinePace::Judgement MachinePace::Judge(const std::string& run, const std::string& difference,
                                          const std::string& log) {
  // Worded before Recheck, which may move on to a slower pace than the one the run used.
  const std::string ranAt = run + " at " + std::to_string(Ms()) + " ms a key";
  switch (Recheck()) {
    case Verdict::Machine:
      return {Verdict::Machine, ranAt + " differed (" + difference +
                                    "), and this machine lost keys at every pace with no program running:\n" +
                                    account_};
    case Verdict::Slower:
      return {Verdict::Slower, ranAt + " differed (" + difference +
                                   "), and so did the machine with no program running: made again at " +
                                   std::to_string(Ms()) + " ms a key\n"};
    case Verdict::Program:
      break;
  }
  // Only this verdict carries the program's log, as in the other cases the keys were lost without
  // the program.
  return {Verdict::Program, ranAt + ": " + difference +
                                "\nthe machine delivered the same keys whole at this pace with no program running:\n" +
                                account_ + "the program's log from the fast typing on:\n" + log};
}

// The texts are captured by value, because the control is called later and perhaps several times.
// Each call gets a fresh notepad, so nothing is left from the call before.
MachinePace::Control NotepadControl(const std::wstring& opening, const std::wstring& typed) {
  return [opening, typed](int delayMs, std::string& seen) {
    Notepad notepad;
    // The scroll bars go before the typing, as repainting them would slow the very keys being
    // measured.
    if (!notepad.Ready() || !notepad.HideScrollBars()) {
      seen = "notepad: " + notepad.Describe();
      return false;
    }
    HWND edit = FindWindowExW(notepad.Window(), nullptr, L"Edit", nullptr);
    return TypedWhole(edit, opening, typed, delayMs, seen);
  };
}

MachinePace::Control PasteTargetControl(const std::wstring& opening, const std::wstring& typed) {
  return [opening, typed](int delayMs, std::string& seen) {
    PasteTarget target(false);
    if (!target.Ready()) {
      seen = "the target: " + target.Describe();
      return false;
    }
    // The target's edit has the control id 1, the same one PasteTarget looks for.
    return TypedWhole(GetDlgItem(target.Window(), 1), opening, typed, delayMs, seen);
  };
}

// Reads the text in two questions, its length and then its characters. An unanswered first one
// gives "<no answer>", which tells a hung control from an empty one.
std::u16string ControlText(HWND control) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return u"<no answer>";
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      2000, &got);
  // Uses the count really copied, since the text may have changed between the two questions. The
  // cast holds because wchar_t has 16 bits on Windows.
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(got));
}

namespace {

// Key events that passed through the system since the counting hook was set.
unsigned keysPassing = 0;
// Counts presses and releases alike and passes each on. The system calls a low-level hook through
// the message loop of the thread that set it, so the count moves only while that thread pumps, and
// needs no lock.
LRESULT CALLBACK CountKeysPassing(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) ++keysPassing;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Waits until the control shows `text`, as long as its text changes or
// (with `keys`) the count of key events passing changes.
bool WaitWhileMoving(HWND control, const std::u16string& text, DWORD stillMs, const unsigned* keys) {
  // The target is asked at most this often: with the counting hook set the
  // loop wakes at every key event passing, and a question at each would
  // keep the target from the keys it works through.
  constexpr double kLookMs = 10;
  // No real text has this length, so the first answer counts as a change and starts the still
  // time.
  size_t lastLength = SIZE_MAX;
  // The counter is never set back between waits, so only its difference from here on matters.
  unsigned lastKeys = keys ? *keys : 0;
  double lastChange = NowMs(), lastLook = 0;
  return PumpUntil(
      [&] {
        // Looked at before the limit on questions below, so that a key passing between two looks
        // still renews the still time.
        if (keys && *keys != lastKeys) {
          lastKeys = *keys;
          lastChange = NowMs();
        }
        if (NowMs() - lastLook < kLookMs) return false;
        lastLook = NowMs();
        // The length first: reading the whole text at every check would
        // keep the target busy.
        DWORD_PTR length = 0;
        SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
        if (length != lastLength) {
          lastLength = length;
          lastChange = NowMs();
        }
        // The whole text is fetched only when the length fits, which is seldom before the end.
        if (length == text.size() && ControlText(control) == text) return true;
        // Standing still ends the wait as well, with the wrong text perhaps, so the result comes
        // from the comparison after the loop. With stillMs at 3000, a last change at 10 s ends it
        // just after 13 s. There is no other limit.
        return NowMs() - lastChange > stillMs;
      },
      INFINITE) &&
         ControlText(control) == text;
}

}  // namespace

bool WaitWhileTextChanges(HWND control, const std::u16string& text, DWORD stillMs) {
  return WaitWhileMoving(control, text, stillMs, nullptr);
}

bool WaitWhileTextOrKeysMove(HWND control, const std::u16string& text, DWORD stillMs) {
  // Thread 0 makes the hook see the keys of the whole desktop. If it cannot be set, the wait goes
  // by the text alone.
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &CountKeysPassing, GetModuleHandleW(nullptr), 0);
  const bool shown = WaitWhileMoving(control, text, stillMs, hook ? &keysPassing : nullptr);
  if (hook) UnhookWindowsHookEx(hook);
  return shown;
}

// Keeps a failure message on one line and readable: "a", Enter shows as "a<13><10>", and a
// character beyond ASCII as its number.
std::string ShownText(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c >= 32 && c < 127 ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
  return out;
}

std::string TextDifference(const std::u16string& got, const std::u16string& expected) {
  // When one text is the beginning of the other, the difference is at the shorter one's end.
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  // Shows 100 characters from 40 before the difference: one at 250 is shown from 210 on. The start
  // never lies behind either text's end, so substr does not throw.
  const size_t from = at > 40 ? at - 40 : 0;
  return "got " + std::to_string(got.size()) + " characters, expected " + std::to_string(expected.size()) +
         "; first difference at " + std::to_string(at) + ":\n  got      ..." + ShownText(got.substr(from, 100)) +
         "\n  expected ..." + ShownText(expected.substr(from, 100));
}

std::wstring TempFileName(const std::wstring& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // GetTempPathW ends its answer with a backslash, so the name follows directly.
  return std::wstring(dir) + name;
}

// The document is on the disk before the program starts; if it cannot be written, nothing is
// started.
ProgramOnDocument::ProgramOnDocument(const std::string& document, const std::wstring& fileName,
                                     const std::wstring& args, const std::wstring& exe, bool openFile)
    : file_(TempFileName(fileName)), exe_(exe.empty() ? BinDir() + L"quillorymatic.exe" : exe), openFile_(openFile) {
  if (!WriteFileBytes(file_, document)) {
    describe_ = "the phrase file could not be written";
    return;
  }
  Start(args);
}

void ProgramOnDocument::Start(const std::wstring& args) {
  main_ = nullptr;
  // One instance runs at a time: one still ending (the last test's, closed
  // or ended on a loaded machine) would take this start's place, and this
  // one would end at once, handing its command line over.
  const auto instanceRuns = [] {
    HANDLE held = OpenMutexA(SYNCHRONIZE, FALSE, "Quillorymatic");
    // Closed at once: a handle kept here would keep the mutex alive and make the other instance
    // seem to run for ever.
    if (held) CloseHandle(held);
    return held != nullptr;
  };
  // True only when the other instance outlasted the 30 s. The start is tried all the same, and a
  // failure then mentions it.
  const bool ranBefore = instanceRuns() && !PumpUntil([&] { return !instanceRuns(); }, 30000);
  // Started with its log, which tells when the start-up is over (the hook
  // set: keys typed before would not be seen); a message answered after
  // that comes from the message loop, once every form exists.
  const std::wstring log = LogFile();
  // The lines waited for below must come from this run, not from the log of an earlier one.
  DeleteFileW(log.c_str());
  program_ = std::make_unique<Process>(exe_, L"-debug " + (openFile_ ? L"\"-open=" + file_ + L"\" " : L"") + args);
  if (program_->Started()) main_ = WaitForWindow(L"TqymMWnd4.UnicodeClass", program_->Id(), 30000);
  const bool hooked =
      main_ && PumpUntil([&] {
        const std::string text = ReadFileBytes(log);
        return text.find("Keyboard hook set") != std::string::npos && text.find("Start-up: ready") != std::string::npos;
      }, 30000);
  // Its message loop runs once it answers.
  DWORD_PTR answer = 0;
  const bool answers = hooked && SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer);
  if (answers) {
    describe_ = "program ready";
    return;
  }
  // What went wrong, for the test's failure.
  describe_ = "the program did not start with its hook: ";
  // Asked in the order of the start's stages, so that the first one that failed is named.
  if (!program_->Started())
    describe_ += "it could not be started (system error " + std::to_string(program_->StartError()) +
                 (GetFileAttributesW(exe_.c_str()) == INVALID_FILE_ATTRIBUTES ? ", no such file)" : ")");
  else if (WaitForSingleObject(program_->Handle(), 0) == WAIT_OBJECT_0)
    describe_ += "it ended with status " + std::to_string(program_->ExitCode());
  else if (!main_)
    describe_ += "no main window within 30 s";
  else if (!hooked)
    describe_ += "its log told no hook set and no start-up ready within 30 s";
  else
    describe_ += "its main window did not answer within 30 s";
  if (ranBefore) describe_ += "; another instance of the program still ran 30 s before it started";
  describe_ += "\n" + ReadFileBytes(log);
  main_ = nullptr;
}

// True when nothing is left running, also when nothing was started. The window is given up even
// after a timeout, so a second call only waits.
bool ProgramOnDocument::Close() {
  if (!program_) return true;
  if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
  const bool ended = program_->WaitForExit(3 * kWait);
  main_ = nullptr;
  return ended;
}

// Waits for a program that ends by itself and does not ask it to. After a timeout the window stays
// usable.
bool ProgramOnDocument::WaitForExit(DWORD ms) {
  if (!program_) return true;
  if (!program_->WaitForExit(ms)) return false;
  main_ = nullptr;
  return true;
}

DWORD ProgramOnDocument::ExitCode() const { return program_ ? program_->ExitCode() : 0; }

std::wstring ProgramOnDocument::EndOfRunBox() const { return program_ ? program_->EndOfRunBox() : std::wstring(); }

ProgramOnDocument::~ProgramOnDocument() {
  // The file goes only after the program was closed, as it may still read or save it until then.
  Close();
  DeleteFileW(file_.c_str());
}

HWND ProgramOnDocument::OpenEditor() {
  // Each step waits for the state it needs, as long as a loaded machine may
  // take over the menu and the editor's first opening; a step that never
  // comes is said in Describe(), with the window that was in front.
  constexpr DWORD kEditorWait = 30000;
  // Adds the failed step to describe_ and returns null, so that each step can leave with it.
  const auto failed = [&](const char* step) -> HWND {
    const HWND front = GetForegroundWindow();
    describe_ += std::string("\nthe editor from the tray menu: ") + step + "; in front: " +
                 (front ? Utf8Of(ClassOf(front) + L" \"" + TextOf(front) + L"\"") : std::string("no window"));
    return nullptr;
  };
  if (!main_) return failed("the program has no main window");
  // The click is made by the message the tray icon would send, so the test does not depend on
  // where the icon stands.
  if (!XdoAndWait(L"mousemove 300 200") || !PostMessageW(main_, WM_TrayIcon, 1, WM_RBUTTONUP))
    return failed("the tray icon's click could not be made");
  // The menu's keys go to the window in front once X has its focus there.
  HWND menuOwner = WaitForOtherWindow(ProcessId(), main_, kEditorWait);
  if (!menuOwner) return failed("the tray menu's window never came to the front");
  if (!WaitForXFocus(menuOwner, kEditorWait)) return failed("X never gave the tray menu's window its focus");
  // The entry is chosen by its place: in a menu that opens with none highlighted and wraps round,
  // Down takes the first, Up the last, and two more Ups the third from the end. Changing the end
  // of that menu changes what is chosen here.
  if (!XdoAndWait(L"key Down Up Up Up Return")) return failed("xdotool could not choose the menu's entry");
  if (!PumpUntil([&] { return IsWindowVisible(main_) && GetForegroundWindow() == main_; }, kEditorWait))
    return failed("the editor never came to the front");
  HWND tree = OneVisibleChild(main_, L"TDataStringTree");
  return tree ? tree : failed("the editor shows no phrase tree");
}

DWORD ProgramOnDocument::ProcessId() const { return program_ ? program_->Id() : 0; }

std::wstring ProgramOnDocument::LogFile() { return DesktopDir() + L"\\debug.txt"; }

std::string ProgramOnDocument::Log() const { return ReadFileBytes(LogFile()); }

std::wstring UserSettingsFile::DefaultPath() {
  wchar_t dir[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, dir);
  return std::wstring(dir) + L"\\Quillorymatic\\config6.ini";
}

UserSettingsFile::UserSettingsFile(const std::string& bytes) : path_(DefaultPath()) {
  const std::wstring folder = path_.substr(0, path_.rfind(L'\\'));
  // Kept apart from the content, since a missing file and an empty one both have no bytes but are
  // restored differently.
  hadFile_ = GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Must be read before the test's settings overwrite the file.
  before_ = ReadFileBytes(path_);
  CreateDirectoryW(folder.c_str(), nullptr);
  // Discovery stays on the loopback whatever the test's file holds: unless
  // it names a broadcast address, the loopback's goes at its end, in the
  // file's own encoding.
  TTextDecoding decoding;
  const std::u16string text = DecodeTextFile(bytes, CP_ACP, &decoding);
  // The leading line break puts the addition on a line of its own, even when the test's text does
  // not end with one.
  std::string more = "\r\n" + LoopbackNetworkSettings();
  if (decoding.encoding == TTextEncoding::Utf16LE || decoding.encoding == TTextEncoding::Utf16BE) {
    const bool big = decoding.encoding == TTextEncoding::Utf16BE;
    std::string wide;
    for (char c : more) {
      // The addition is ASCII, so each character becomes itself and a zero byte: "A" is 41 00 in
      // little-endian order and 00 41 in big-endian.
      wide += big ? '\0' : c;
      wide += big ? c : '\0';
    }
    more = wide;
  }
  const bool hasBroadcast = text.find(u"BroadcastAddress") != std::u16string::npos;
  written_ = WriteFileBytes(path_, hasBroadcast ? bytes : bytes + more);
}

// Puts the user's state back: the old bytes if there was a file, no file if there was none.
UserSettingsFile::~UserSettingsFile() {
  if (hadFile_)
    WriteFileBytes(path_, before_);
  else
    DeleteFileW(path_.c_str());
}

UserProgram::UserProgram(const std::vector<HarnessPhrase>& phrases, bool withLog) {
  const char* wanted = std::getenv("QYM_PROGRAM_LOG");
  // The log needs both the caller's wish and QYM_PROGRAM_LOG=1; otherwise the program runs without
  // -debug, as a user has it.
  withLog_ = withLog && wanted && std::string(wanted) == "1";
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  file_ = std::wstring(dir) + L"qym user program.qyb";
  if (!WriteFileBytes(file_, PhraseFileXml(phrases))) {
    describe_ = "the phrase file could not be written";
    return;
  }
  if (withLog_) DeleteFileW(ProgramOnDocument::LogFile().c_str());
  program_ = std::make_unique<Process>(BinDir() + L"quillorymatic.exe",
                                       (withLog_ ? L"-debug " : L"") + (L"\"-open=" + file_ + L"\""));
  if (program_->Started()) main_ = WaitForWindow(L"TqymMWnd4.UnicodeClass", program_->Id(), 30000);
  DWORD_PTR answer = 0;
  // "Ready" means here that the main window answers. That the keyboard hook works as well is shown
  // by WaitUntilItExpands.
  if (main_ && !SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer)) main_ = nullptr;
  describe_ = main_ ? "program ready" : "the program did not start";
}

UserProgram::~UserProgram() {
  if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
  if (program_) program_->WaitForExit(10000);
  if (!file_.empty()) DeleteFileW(file_.c_str());
}

bool UserProgram::WaitUntilItExpands(const std::wstring& autotext, const std::u16string& phrase) {
  return TypeUntilItExpands(autotext, phrase);
}

// A place in the log, in bytes, to hand to LogSince later; 0 when there is no log.
size_t UserProgram::LogMark() const { return withLog_ ? ReadFileBytes(ProgramOnDocument::LogFile()).size() : 0; }

// Gives the log from the mark on, shortened to its first and last `lines` lines. With 50, up to
// 100 lines come whole, and of 120 the middle 20 are left out.
std::string UserProgram::LogSince(size_t mark, size_t lines) const {
  if (!withLog_) return "(the program ran without its log: QYM_PROGRAM_LOG=1 starts it with it)";
  const std::string log = ReadFileBytes(ProgramOnDocument::LogFile());
  // A log begun anew can be shorter than the mark, and substr would throw on a start beyond its
  // end.
  if (mark > log.size()) return "(the log is shorter than it was: " + std::to_string(log.size()) + " bytes)";
  std::vector<size_t> starts;  // of each line from the mark on
  for (size_t at = mark; at < log.size();) {
    starts.push_back(at);
    // A last line without its line break still counts as a line.
    const size_t end = log.find('\n', at);
    at = end == std::string::npos ? log.size() : end + 1;
  }
  if (starts.size() <= 2 * lines) return log.substr(mark);
  const size_t headEnd = starts[lines], tailStart = starts[starts.size() - lines];
  return log.substr(mark, headEnd - mark) + "... (" + std::to_string(starts.size() - 2 * lines) + " lines left out)\n" +
         log.substr(tailStart);
}

// Says in the test's output why an autotext did not expand: what the
// target showed and where the keyboard was.
bool TypeUntilItExpands(const std::wstring& autotext, const std::u16string& phrase, int attempts) {
  auto said = [&](const char* what, const PasteTarget& probe) {
    std::printf("typing \"%s\" into a target of its own: %s; %s; %s\n", Utf8Of(autotext).c_str(), what,
                probe.Describe().c_str(), KeyboardReport().c_str());
    std::fflush(stdout);
    return false;
  };
  PasteTarget probe(false);
  if (!probe.Ready()) return said("the target did not come up with the keyboard focus", probe);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // The space after the autotext is typed with it and expected after the phrase as well.
    if (!XType(autotext + L" ", 12)) return said("xdotool could not type", probe);
    if (probe.WaitForText(phrase + u" ", 5000)) return true;
    // Only reports here; its false is not returned, since further attempts may follow.
    said("no expansion within 5 s", probe);
    // Empties the edit, so that the unexpanded autotext does not stand before the next attempt's
    // text.
    SendMessageW(GetDlgItem(probe.Window(), 1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    if (!probe.Activate()) return said("the target did not get the keyboard focus back", probe);
  }
  return false;
}

// An expander comes back even when its start failed, so the caller asks Ready, and Describe for
// the reason.
std::unique_ptr<Expander> StartExpander(const std::vector<HarnessPhrase>& phrases, const HarnessOptions& options) {
  if (options.program) return std::make_unique<ProgramExpander>(phrases, options);
  return std::make_unique<InProcessExpander>(phrases, options);
}

PasteTarget::PasteTarget(bool rich) : process_(BinDir() + L"paste_target.exe", rich ? L"rich" : L"") {
  if (!process_.Started()) return;
  window_ = WaitForWindow(L"QymPasteTarget", process_.Id(), kWait);
  if (!window_) return;
  PumpUntil([&] { return (control_ = GetDlgItem(window_, 1)) != nullptr; }, kWait);
  // The target is ready only with the keyboard focus in its control, as xdotool's keys go wherever
  // the focus is.
  ready_ = control_ && Activate();
}

PasteTarget::~PasteTarget() {
  if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
  process_.WaitForExit(kWait);
}

bool PasteTarget::Activate() { return ActivateWithFocus(window_, control_, kWait); }

std::u16string PasteTarget::Text() const { return ControlText(control_); }

bool PasteTarget::WaitForText(std::u16string_view text, DWORD ms) const {
  return PumpUntil([&] { return Text() == text; }, ms);
}

std::pair<int, int> PasteTarget::Selection() const {
  DWORD_PTR packed = 0;
  SendMessageTimeoutW(control_, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 2000, &packed);
  // Each half of the answer has 16 bits, so positions up to 65535 can be told; without an answer
  // both are 0.
  return {static_cast<int>(LOWORD(packed)), static_cast<int>(HIWORD(packed))};
}

LRESULT PasteTarget::Effects(int start, int end) const {
  DWORD_PTR effects = 0;
  // The WM_APP messages here and below are questions of the harness's own to paste_target.exe. A
  // target that does not answer in 2 s gives 0.
  SendMessageTimeoutW(window_, WM_APP + 1, static_cast<WPARAM>(start), static_cast<LPARAM>(end), SMTO_ABORTIFHUNG,
                      2000, &effects);
  return static_cast<LRESULT>(effects);
}

int PasteTarget::Objects() const {
  DWORD_PTR count = 0;
  SendMessageTimeoutW(window_, WM_APP + 3, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
  return static_cast<int>(count);
}

double PasteTarget::LastChangeMs() const {
  DWORD_PTR microseconds = 0;
  SendMessageTimeoutW(window_, WM_APP + 2, 0, 0, SMTO_ABORTIFHUNG, 2000, &microseconds);
  // The answer comes in whole microseconds, because a message result cannot carry fractions: 1500
  // is 1.5 ms.
  return static_cast<double>(static_cast<LONGLONG>(microseconds)) / 1000.0;
}

int PasteTarget::KeyPresses(UINT vk) const {
  DWORD_PTR count = 0;
  SendMessageTimeoutW(window_, WM_APP + 4, vk, 0, SMTO_ABORTIFHUNG, 2000, &count);
  return static_cast<int>(count);
}

std::string PasteTarget::Describe() const {
  std::string out = "text:";
  for (char16_t c : Text()) out += c >= 32 && c < 127 ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
  const auto [start, end] = Selection();
  out += " | selection: " + std::to_string(start) + "-" + std::to_string(end);
  wchar_t name[64] = {};
  GetClassNameW(GetForegroundWindow(), name, 64);
  out += " | foreground: " + std::string(name, name + std::wcslen(name));
  return out;
}

bool HasXdotool() { return HasUnixTool(L"xdotool"); }

// The text stands in double quotes on the command line, so it must not hold one itself. Typing
// goes on after the return; WaitForUnixTools waits for its end.
bool XType(const std::wstring& text, int delayMs) {
  return StartUnixTool(L"xdotool", L"type --delay " + std::to_wstring(delayMs) + L" \"" + text + L"\"");
}

bool XKey(const std::wstring& keys) { return StartUnixTool(L"xdotool", L"key " + keys); }

std::string ClipboardBytes(const wchar_t* formatName) {
  // Registering a name that is already known gives its existing number, so this matches the format
  // the program registered.
  const UINT format = RegisterClipboardFormatW(formatName);
  bool opened = false;
  // Only one program can have the clipboard open at a time, so a busy one is tried again for up to
  // 5 s.
  PumpUntil([&] { return opened = OpenClipboard(nullptr) != FALSE; }, kWait);
  if (!opened) return {};
  std::string bytes;
  // The program renders the format when it is asked for it.
  if (HANDLE data = GetClipboardData(format)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      // GlobalSize is the size of the memory block, which can be larger than the data put into it,
      // so extra bytes may follow.
      bytes.assign(p, GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  // Closed only after the copy: the handle belongs to the clipboard, is not freed here and may not
  // be used after this.
  CloseClipboard();
  return bytes;
}

}  // namespace qym::test
