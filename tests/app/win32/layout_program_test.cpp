// The program on a German user's machine: the X display has the German
// layout before the program and notepad start, and what the user types on
// it with real X keyboard events - umlauts, "ß", AltGr, dead keys with a
// letter and with a blank - reaches notepad as typed while the program's
// hook watches every key, round after round.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "notepad_program.h"
#include "support/win32/paste_harness.h"
#include "support/win32/x_keymaps.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;
constexpr int kRounds = 20;

// Keys typed on the German layout in steps (xdotool arguments; keycode 108
// is AltGr) and the text each step adds in notepad. Wine composes a dead
// key in the focused program's X input method and hands the letter over
// as the last one composed, and it types a key with AltGr as the last X
// event the program read left AltGr: a step waits until notepad shows
// what the steps before typed, as a user looks at the text.
struct GermanKeysCase {
  const char* name;
  std::vector<std::pair<const wchar_t*, std::u16string>> steps;
};

void PrintTo(const GermanKeysCase& c, std::ostream* os) { *os << c.name; }

// The program and notepad started on the German layout, the hook seen in
// place.
class GermanProgram : public ProgramWithNotepad {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    // Set before anything starts, as on the user's machine.
    const std::string missing = LoadGermanXLayout();
    switched_ = true;
    if (!missing.empty())
      GTEST_SKIP() << "the X server did not take the German keyboard layout (" << missing
                   << "), so keys of that layout cannot be typed on it";
    Start({{u"btw", u"by the way"}, {u"wrt", u"with regard to the points raised in your letter"}});
    if (HasFatalFailure()) return;
    // The hook is in place once an autotext typed into notepad expands.
    ASSERT_TRUE(XdoAndWait(L"key --delay 30 b t w space")) << "xdotool failed";
    ASSERT_TRUE(notepad_->WaitForText(u"by the way ", kWait)) << Describe();
  }
  void TearDown() override {
    ProgramWithNotepad::TearDown();
    if (switched_) EXPECT_EQ(LoadXLayout(L"us"), "");
  }
  std::string Describe() const { return notepad_->Describe() + "\n" + program_->Describe(); }

  bool switched_ = false;
};

class GermanUserProgram : public GermanProgram, public testing::WithParamInterface<GermanKeysCase> {};

TEST_P(GermanUserProgram, KeysReachNotepadAsTypedRoundAfterRound) {
  for (int round = 1; round <= kRounds; ++round) {
    notepad_->SetText(u"");
    std::u16string expected;
    for (const auto& [keys, adds] : GetParam().steps) {
      ASSERT_TRUE(XdoAndWait(keys)) << "xdotool failed";
      expected += adds;
      ASSERT_TRUE(notepad_->WaitForText(expected, kWait))
          << "round " << round << ", after " << Utf8Of(keys) << ": "
          << TextDifference(notepad_->Contents(), expected) << "\n" << Describe();
    }
    // Nothing more comes: a key typed now shows right behind.
    ASSERT_TRUE(XdoAndWait(L"key x")) << "xdotool failed";
    ASSERT_TRUE(notepad_->WaitWhileChanging(expected + u"x", 1000))
        << "round " << round << ": " << TextDifference(notepad_->Contents(), expected + u"x") << "\n" << Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GermanUserProgram,
    testing::Values(
        GermanKeysCase{"Letters", {{L"key --delay 12 z y odiaeresis ssharp adiaeresis udiaeresis", u"zy\u00F6\u00DF\u00E4\u00FC"}}},
        // The letters after the autotext wait in the hook while the phrase
        // is typed, and go on after it.
        GermanKeysCase{"LettersBehindAPhrase",
                       {{L"key --delay 12 space b t w space odiaeresis ssharp z", u" by the way \u00F6\u00DFz"}}},
        GermanKeysCase{"AltGrQ", {{L"key z", u"z"}, {L"keydown 108 key q", u"@"}, {L"keyup 108 key y", u"y"}}},
        // xdotool types a character of the AltGr level with the first AltGr
        // key of X's keymap (keycode 92, which Wine gives another Windows
        // key than the right Alt's 108) and lets go of it before the key:
        // a key the hook held back went on without AltGr ("zyq").
        GermanKeysCase{"AltGrLevelAsXdotoolTypesIt",
                       {{L"type --delay 100 zy@", u"zy@"}, {L"key 47 20", u"\u00F6\u00DF"}, {L"type --delay 100 a@", u"a@"}}},
        GermanKeysCase{"DeadKeysWithVowels",
                       {{L"key dead_acute e", u"\u00E9"}, {L"key dead_circumflex o", u"\u00F4"},
                        {L"key dead_grave a", u"\u00E0"}}},
        GermanKeysCase{"DeadKeysWithBlanks",
                       {{L"key dead_acute space", u"'"}, {L"key dead_circumflex space", u"^"},
                        {L"key dead_grave space", u"`"}}},
        GermanKeysCase{"ASentence",
                       {{L"key --delay 12 z y odiaeresis", u"zy\u00F6"},
                        {L"keydown 108 key q", u"@"},
                        {L"keyup 108 key dead_acute e", u"\u00E9"},
                        {L"key dead_circumflex o", u"\u00F4"}}},
        // Typed in one run, as a user types, by the keys of a German
        // keyboard: 21 the dead acute (with Shift the dead grave), 49 the
        // dead circumflex, 47 "\u00F6", 20 "\u00DF", 108 AltGr, 24 "q",
        // 26 "e", 32 "o", 38 "a", 30 "u", 65 the blank. Nothing waits for
        // notepad between the keys. Shift with a key is let go of before
        // the key, as xdotool types it. (Wine reads a key with the AltGr of
        // the last X key event the target read: a key typed before AltGr
        // takes AltGr's level in Wine alone when notepad reads it after
        // the key typed with AltGr, as a loaded machine has it; a user
        // who looks at the text before AltGr sees it.)
        GermanKeysCase{"DeadKeysInOneRun", {{L"key --delay 12 21 26 49 32 65 47", u"\u00E9\u00F4 \u00F6"}}},
        GermanKeysCase{"EveryKeyInOneRun",
                       {{L"key --delay 40 47 20", u"\u00F6\u00DF"},
                        {L"keydown 108 key 24 keyup 108 key --delay 40 21 26 21 65 shift+21 38 shift+21 65 49 32 49 "
                         L"65 30",
                         u"@\u00E9'\u00E0`\u00F4^u"}}},
        // Right behind a phrase: the keys typed while the phrase goes out
        // wait in the hook and go on after it, each as it was typed.
        GermanKeysCase{"EveryKeyBehindAPhrase",
                       {{L"key --delay 40 space keydown 108 key 24 keyup 108 key --delay 40 space b t w space 21 26 49 "
                         L"32 65 47 20 shift+21 38 21 65 shift+21 65 49 65 30",
                         u" @ by the way \u00E9\u00F4 \u00F6\u00DF\u00E0'`^u"}}}),
    [](const testing::TestParamInfo<GermanKeysCase>& info) { return info.param.name; });

// Notepad's thread held still, as a busy target is, while keys are typed:
// it reads them all once it goes on.
class HeldThread {
 public:
  explicit HeldThread(HWND window)
      : thread_(OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, nullptr))) {
    held_ = thread_ && SuspendThread(thread_) != static_cast<DWORD>(-1);
  }
  ~HeldThread() {
    if (held_) ResumeThread(thread_);
    if (thread_) CloseHandle(thread_);
  }
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;
  bool Held() const { return held_; }

 private:
  HANDLE thread_;
  bool held_ = false;
};

// A busy notepad reads the keys typed before AltGr after the key typed with
// AltGr: Wine reads a key's character with the AltGr of the last X key
// event the target took, and X's AltGr is still down. Such keys reach it as
// their characters; Wine alone gives the AltGr level of each ("\u2190\u00BB"
// for "zy", and "\u00F6" as a dead key that takes the next).
TEST_F(GermanProgram, KeysTypedBeforeAltGrReachABusyNotepadAsTyped) {
  for (int round = 1; round <= 5; ++round) {
    notepad_->SetText(u"");
    {
      HeldThread busy(notepad_->Window());
      ASSERT_TRUE(busy.Held()) << "notepad's thread could not be held";
      ASSERT_TRUE(XdoAndWait(L"key --delay 12 z y 47 20 keydown 108 key q")) << "xdotool failed";
    }
    ASSERT_TRUE(notepad_->WaitWhileChanging(u"zy\u00F6\u00DF@", 1000))
        << "round " << round << ", AltGr down: " << TextDifference(notepad_->Contents(), u"zy\u00F6\u00DF@") << "\n"
        << Describe();
    ASSERT_TRUE(XdoAndWait(L"keyup 108 key y")) << "xdotool failed";
    ASSERT_TRUE(notepad_->WaitWhileChanging(u"zy\u00F6\u00DF@y", 1000))
        << "round " << round << ": " << TextDifference(notepad_->Contents(), u"zy\u00F6\u00DF@y") << "\n"
        << Describe();
  }
}

// The user goes on typing with AltGr while a phrase is typed by keys: Wine
// reads every key with the AltGr of the last X key event the target took,
// and X's AltGr is down. The phrase arrives as it is, and the "@" behind it.
TEST_F(GermanProgram, APhraseTypedWhileTheUserHoldsAltGrArrivesAsItIs) {
  const std::u16string phrase = u" with regard to the points raised in your letter ";
  for (int round = 1; round <= 5; ++round) {
    notepad_->SetText(u"");
    ASSERT_TRUE(XdoAndWait(L"key --delay 12 space w r t space keydown 108 key q")) << "xdotool failed";
    ASSERT_TRUE(notepad_->WaitWhileChanging(phrase + u"@", 1000))
        << "round " << round << ", AltGr down: " << TextDifference(notepad_->Contents(), phrase + u"@") << "\n"
        << Describe();
    ASSERT_TRUE(XdoAndWait(L"keyup 108 key y")) << "xdotool failed";
    ASSERT_TRUE(notepad_->WaitWhileChanging(phrase + u"@y", 1000))
        << "round " << round << ": " << TextDifference(notepad_->Contents(), phrase + u"@y") << "\n" << Describe();
  }
}

// A German user typing a sentence in one run, with no wait between the
// keys: umlauts, AltGr+Q, dead keys with a vowel, a blank. Wine hands a
// letter composed of a dead key and a vowel to the hooks as a key with no
// name, and the target reads it as the last letter its X input method
// composed: such a key held up in the hook came out as the next composed
// letter ("\u00E9\u00F4" gave "\u00F4\u00F4"). Wine reads a key's character
// with the AltGr of the last key event the target got from X, and alone
// mixes such keys up too when they come fast enough: the same rounds are
// typed first with no program running, from the pace of a machine typing
// on, and the program is held to the fastest pace at which they arrive
// whole. (Faster than 40 ms a key, Wine alone loses such keys on a loaded
// machine in most runs, and the program, whose hook holds keys behind the
// one it waits for, in more.)
struct GermanSentenceCase {
  const char* name;
  // xdotool's key arguments, `%` standing for the delay between keys.
  const wchar_t* keys;
  std::u16string typed;
};

void PrintTo(const GermanSentenceCase& c, std::ostream* os) { *os << c.name; }

class LongGermanSentence : public ProgramWithNotepad, public testing::WithParamInterface<GermanSentenceCase> {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    const std::string missing = LoadGermanXLayout();
    switched_ = true;
    if (!missing.empty())
      GTEST_SKIP() << "the X server did not take the German keyboard layout (" << missing
                   << "), so keys of that layout cannot be typed on it";
  }
  void TearDown() override {
    ProgramWithNotepad::TearDown();
    if (switched_) EXPECT_EQ(LoadXLayout(L"us"), "");
  }

  // xdotool's arguments for the sentence at `delayMs` a key.
  static std::wstring Keys(int delayMs) {
    std::wstring keys = GetParam().keys;
    const std::wstring delay = L"--delay " + std::to_wstring(delayMs);
    for (size_t at = keys.find(L'%'); at != std::wstring::npos; at = keys.find(L'%', at + delay.size()))
      keys.replace(at, 1, delay);
    return keys;
  }
  // Types the sentence `rounds` times into `notepad`; "" when each round
  // arrived as typed, else what the first round that differed showed.
  static std::string Rounds(Notepad& notepad, int delayMs, int rounds) {
    const std::u16string& typed = GetParam().typed;
    for (int round = 1; round <= rounds; ++round) {
      notepad.SetText(u"");
      if (!XdoAndWait(Keys(delayMs))) return "xdotool failed";
      if (!notepad.WaitWhileChanging(typed, 1000))
        return "round " + std::to_string(round) + ": " + TextDifference(notepad.Contents(), typed);
    }
    return "";
  }

  static constexpr int kSentenceRounds = 20;
  bool switched_ = false;
};

TEST_P(LongGermanSentence, TypedInOneRunArrivesAsTypedRoundAfterRound) {
  MachinePace pace({40, 60, 90, 140}, [](int delayMs, std::string& seen) {
    Notepad notepad;
    if (!notepad.Ready() || !notepad.Activate()) {
      seen = "notepad: " + notepad.Describe();
      return false;
    }
    seen = Rounds(notepad, delayMs, kSentenceRounds);
    return seen.empty();
  });
  if (!pace.Measure()) GTEST_SKIP() << "Wine mixed the keys up at every pace with no program running:\n" << pace.Account();
  for (;;) {
    Start({{u"btw", u"by the way"}});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(XdoAndWait(L"key --delay 30 b t w space")) << "xdotool failed";
    ASSERT_TRUE(notepad_->WaitForText(u"by the way ", kWait)) << notepad_->Describe() << "\n" << program_->Describe();
    const std::string difference = Rounds(*notepad_, pace.Ms(), kSentenceRounds);
    std::printf("typed at %d ms a key with the program running: %s\n%s", pace.Ms(),
                difference.empty() ? "every round as typed" : difference.c_str(), pace.Account().c_str());
    if (difference.empty()) return;
    program_.reset();
    notepad_.reset();
    const MachinePace::Judgement judgement = pace.Judge("the sentence", difference, "");
    if (judgement.verdict == MachinePace::Verdict::Machine) GTEST_SKIP() << judgement.message;
    ASSERT_EQ(judgement.verdict, MachinePace::Verdict::Slower) << judgement.message;
    std::printf("%s", judgement.message.c_str());
  }
}

// By the keys of a German keyboard: 47 is "\u00F6", 20 "\u00DF", 108 AltGr,
// 21 the dead acute and 49 the dead circumflex. A character typed by its
// name may go through a key that xdotool maps for the moment, which no
// user's keyboard does.
INSTANTIATE_TEST_SUITE_P(
    Sentences, LongGermanSentence,
    testing::Values(
        GermanSentenceCase{"WithAltGr", L"key % z y 47 keydown 108 key % q keyup 108 key % 21 e 49 o space 47 20",
                           u"zy\u00F6@\u00E9\u00F4 \u00F6\u00DF"},
        GermanSentenceCase{"DeadKeysInARun", L"key % 21 e 49 o space 47 21 a 49 u 49 space x",
                           u"\u00E9\u00F4 \u00F6\u00E1\u00FB^x"}),
    [](const testing::TestParamInfo<GermanSentenceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qym::test
