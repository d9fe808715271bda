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

class GermanUserProgram : public ProgramWithNotepad, public testing::WithParamInterface<GermanKeysCase> {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    // Set before anything starts, as on the user's machine.
    const std::string missing = LoadGermanXLayout();
    switched_ = true;
    if (!missing.empty())
      GTEST_SKIP() << "the X server did not take the German keyboard layout (" << missing
                   << "), so keys of that layout cannot be typed on it";
    Start({{u"btw", u"by the way"}});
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
                        {L"key dead_circumflex o", u"\u00F4"}}}),
    [](const testing::TestParamInfo<GermanKeysCase>& info) { return info.param.name; });

// A German user typing a sentence in one run, at a typist's pace, with no
// wait between the keys: umlauts, AltGr+Q, dead keys with a vowel, a blank.
// The keys a key typed before them waits behind in the hook go on later
// than typed; Wine reads a key's character with the AltGr of the last key
// event the target got from X, and hands a dead key's letter over as the
// last one composed, so keys that went on late came out at the wrong level
// ("z y ö AltGr+Q" gave "z»@"). Wine alone mixes such keys up too when they
// come fast enough: the same rounds are typed first with no program
// running, and the program is held to the pace at which they arrive whole.
class GermanSentence : public ProgramWithNotepad {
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

  // xdotool's arguments for the sentence at `delayMs` a key, by the keys of
  // a German keyboard: 47 is "ö", 20 "ß", 108 AltGr, 21 the dead acute and
  // 49 the dead circumflex. A character typed by its name may go through a
  // key that xdotool maps for the moment, which no user's keyboard does.
  static std::wstring Keys(int delayMs) {
    const std::wstring delay = L" --delay " + std::to_wstring(delayMs) + L" ";
    return L"key" + delay + L"z y 47 keydown 108 key" + delay + L"q keyup 108 key" + delay + L"21 e 49 o space 47 20";
  }
  // Types the sentence `rounds` times into `notepad`; "" when each round
  // arrived as typed, else what the first round that differed showed.
  static std::string Rounds(Notepad& notepad, int delayMs, int rounds) {
    for (int round = 1; round <= rounds; ++round) {
      notepad.SetText(u"");
      if (!XdoAndWait(Keys(delayMs))) return "xdotool failed";
      if (!notepad.WaitWhileChanging(kSentence, 1000))
        return "round " + std::to_string(round) + ": " + TextDifference(notepad.Contents(), kSentence);
    }
    return "";
  }

  static constexpr char16_t kSentence[] = u"zy\u00F6@\u00E9\u00F4 \u00F6\u00DF";
  static constexpr int kSentenceRounds = 20;
  bool switched_ = false;
};

TEST_F(GermanSentence, TypedInOneRunArrivesAsTypedRoundAfterRound) {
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

}  // namespace
}  // namespace qym::test
