// The gate that keeps the user's keys in order with the program's outputs:
// which events pass, which wait and when they go on; and a model of the
// whole road (the user, the hook, the program and the target) run under
// many orders of events, where the target must always end with the text
// typed, each autotext replaced once, at any speed.
#include "hook/key_gate.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qym::hook {
namespace {

using Kind = KeyGate::Kind;

GateKey Key(char c, bool up = false) {
  GateKey k;
  k.vk = static_cast<std::uint16_t>(c);
  k.scan = static_cast<std::uint16_t>(c);
  k.up = up;
  return k;
}

constexpr std::uint16_t kShiftKey = 0xA0;
constexpr std::uint16_t kPacketKey = 0xE7;

// A gate with the hook's side around it: presses are settled at once
// unless told otherwise, and what the gate lets go is collected.
class Gate {
 public:
  Gate() : gate_(std::make_unique<KeyGate>()) {}

  KeyGate& operator*() { return *gate_; }
  KeyGate* operator->() { return gate_.get(); }

  // A press the program hears of; returns its sequence number (0 when it
  // passed unheld is not told: see `passed`).
  std::uint16_t Press(char c, bool& passed, bool awaited = true) {
    KeyGate::Ticket t;
    passed = gate_->Arrive(Key(c), Kind::kReported, now, t);
    return gate_->Settle(t, awaited);
  }
  std::uint16_t Press(char c) {
    bool passed = false;
    return Press(c, passed);
  }
  bool Release(char c) {
    KeyGate::Ticket t;
    return gate_->Arrive(Key(c, true), Kind::kRelease, now, t);
  }
  // The left mouse button at a point of the screen: a press waits like an
  // unreported key, a release only behind its press.
  bool Click(bool up, int x = 10, int y = 20) {
    KeyGate::Ticket t;
    GateKey button;
    button.mouse = true;
    button.vk = 0x01;
    button.up = up;
    button.x = x;
    button.y = y;
    return gate_->Arrive(button, up ? Kind::kRelease : Kind::kFree, now, t);
  }
  bool Modifier(bool up) {
    KeyGate::Ticket t;
    GateKey shift = Key(0, up);
    shift.vk = kShiftKey;
    const bool passed = gate_->Arrive(shift, Kind::kFree, now, t);
    if (passed) Windows(shift);
    return passed;
  }
  // The events the gate lets go now, as "a" for a press and "a^" for a
  // release; they come back through the hook at once.
  std::string Sent() {
    GateKey keys[64];
    std::string out;
    for (unsigned n; (n = gate_->TakeReleasable(keys, 64, now, windows)) != 0;) {
      for (unsigned i = 0; i < n; ++i) {
        // A character typed as such: "=x".
        out += keys[i].mouse              ? std::string("M")
               : keys[i].vk == kShiftKey  ? std::string("S")
               : keys[i].vk == kPacketKey ? "=" + std::string(1, char(keys[i].scan))
                                          : std::string(1, char(keys[i].vk));
        if (keys[i].up) out += '^';
        Windows(keys[i]);
        EXPECT_TRUE(gate_->TakeReplay(keys[i]));
      }
    }
    return out;
  }
  // A modifier key event reached the windows.
  void Windows(const GateKey& key) {
    const std::uint8_t bits = ModifierBits(key.vk);
    windows = key.up ? std::uint8_t(windows & ~bits) : std::uint8_t(windows | bits);
  }

  std::uint64_t now = 1000;
  // The modifier keys down for the windows.
  std::uint8_t windows = 0;

 private:
  std::unique_ptr<KeyGate> gate_;
};

TEST(KeyGate, AKeyWaitsOnlyForThePressBeforeIt) {
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  EXPECT_TRUE(passed);
  EXPECT_NE(a, 0);
  // The program has not handled "a" yet: what follows waits, in order.
  const std::uint16_t b = g.Press('b', passed);
  EXPECT_FALSE(passed);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(a, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(b, g.now);
  EXPECT_EQ(g.Sent(), "b");
  EXPECT_FALSE(g->Holding());
  // All handled: the next key passes at once.
  g.Press('c', passed);
  EXPECT_TRUE(passed);
}

// A press whose character the hook knew as it arrived goes on, after
// waiting, as that character, pressed and let go of; its own release
// follows as a key. A press settled later (a letter whose keys the hook
// has yet to see) holds the keys behind it until it is settled, whatever
// the program cleared meanwhile; one settled without a character goes on
// as its key.
TEST(KeyGate, AWaitingPressGoesOnAsTheCharacterItTyped) {
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  ASSERT_TRUE(passed);
  KeyGate::Ticket b, c, d;
  EXPECT_FALSE(g->Arrive(Key('b'), Kind::kReported, g.now, b));
  const std::uint16_t seqB = g->Settle(b, true, u'x');
  EXPECT_FALSE(g.Release('b'));
  EXPECT_FALSE(g->Arrive(Key('c'), Kind::kReported, g.now, c));
  EXPECT_FALSE(g->Arrive(Key('d'), Kind::kReported, g.now, d));
  const std::uint16_t seqD = g->Settle(d, true, u'y');
  g->Cleared(a, g.now);
  g->Cleared(seqB, g.now);
  g->Cleared(seqD, g.now);
  EXPECT_EQ(g.Sent(), "=x=x^");
  g->Settle(c, false, u'z');
  EXPECT_EQ(g.Sent(), "b^=z=z^=y=y^");
  const std::uint16_t q = g.Press('q', passed);
  ASSERT_TRUE(passed);
  KeyGate::Ticket e;
  EXPECT_FALSE(g->Arrive(Key('e'), Kind::kReported, g.now, e));
  EXPECT_FALSE(g->Arrive(Key('f'), Kind::kReported, g.now, d));
  g->Cleared(q, g.now);
  g->Cleared(g->Settle(d, true), g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Settle(e, false);
  EXPECT_EQ(g.Sent(), "ef");
  EXPECT_FALSE(g->Holding());
}

// The program falls silent: "s" passes, "t" waits for its answer past the
// hold bound and goes; from then on keys pass unheld.
void FallSilent(Gate& g) {
  bool passed = false;
  KeyGate::Ticket t;
  ASSERT_NE(g.Press('s', passed), 0);
  ASSERT_TRUE(passed);
  EXPECT_FALSE(g->Arrive(Key('t'), Kind::kReported, g.now, t));
  g->Settle(t, true);
  g.now += KeyGate::kHoldBound + 1;
  ASSERT_TRUE(g->CheckHoldBound(g.now));
  EXPECT_EQ(g.Sent(), "t");
}

// A press that must go on as its character however soon the target reads
// it ("q" typed with X's AltGr, a letter X's input method composed) is
// sent again even when nothing waits: as soon as the hook settles it, as
// its character, before the program has answered for it. The keys typed
// behind it wait as behind a key that passed, for the program's answer;
// its own release waits behind it, and goes with the next press. When keys wait already it waits as any
// press, and an output begun before it is settled goes first.
TEST(KeyGate, APressSentAheadGoesOnAsItsCharacterBeforeTheAnswer) {
  Gate g;
  KeyGate::Ticket q, y;
  EXPECT_FALSE(g->Arrive(Key('q'), Kind::kAhead, g.now, q)) << "sent again, as its character";
  EXPECT_FALSE(g.Release('q'));
  EXPECT_FALSE(g->Arrive(Key('y'), Kind::kReported, g.now, y));
  EXPECT_EQ(g.Sent(), "") << "not settled yet";
  const std::uint16_t seqQ = g->Settle(q, true, u'@');
  EXPECT_NE(seqQ, 0);
  EXPECT_EQ(g.Sent(), "=@=@^");
  const std::uint16_t seqY = g->Settle(y, true, u'y');
  EXPECT_EQ(g.Sent(), "") << "y waits for the answer for q and for itself";
  g->Cleared(seqQ, g.now);
  g->Cleared(seqY, g.now);
  EXPECT_EQ(g.Sent(), "q^=y=y^");
  EXPECT_FALSE(g->Holding());
  // Settled without a character: it goes on as its key.
  KeyGate::Ticket n;
  EXPECT_FALSE(g->Arrive(Key('n'), Kind::kAhead, g.now, n));
  g->Settle(n, false);
  EXPECT_EQ(g.Sent(), "n");
  // Behind a key that waits: as any press, after the answer.
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  ASSERT_TRUE(passed);
  KeyGate::Ticket e;
  EXPECT_FALSE(g->Arrive(Key('e'), Kind::kAhead, g.now, e));
  const std::uint16_t seqE = g->Settle(e, true, u'E');
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(a, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(seqE, g.now);
  EXPECT_EQ(g.Sent(), "=E=E^");
  // An output that begins while it is unsettled goes first.
  KeyGate::Ticket o;
  EXPECT_FALSE(g->Arrive(Key('o'), Kind::kAhead, g.now, o));
  g->Suspend(true, 0, g.now);
  g->Settle(o, false, u'O');
  EXPECT_EQ(g.Sent(), "");
  g->Suspend(false, 0, g.now);
  EXPECT_EQ(g.Sent(), "=O=O^");
  // While keys pass unheld for a program fallen silent, it passes too.
  FallSilent(g);
  KeyGate::Ticket u;
  EXPECT_TRUE(g->Arrive(Key('u'), Kind::kAhead, g.now, u));
}

// A plain key that a lagging target would take after later X events
// (`Kind::kLate`) waits for the program's answer even when nothing waits,
// and goes on as its character: it may end an autotext, whose output comes
// first. While keys pass unheld for a silent program, it passes.
TEST(KeyGate, ALatePressWaitsForTheAnswerAndGoesOnAsItsCharacter) {
  Gate g;
  KeyGate::Ticket z, y;
  EXPECT_FALSE(g->Arrive(Key('z'), Kind::kLate, g.now, z)) << "nothing waits, and still it waits";
  EXPECT_FALSE(g.Release('z'));
  const std::uint16_t seqZ = g->Settle(z, true, u'z');
  ASSERT_NE(seqZ, 0);
  EXPECT_EQ(g.Sent(), "") << "before the answer";
  // It ends an autotext: the output comes first.
  g->Suspend(true, 0, g.now);
  g->Cleared(seqZ, g.now);
  EXPECT_EQ(g.Sent(), "=z=z^");
  EXPECT_FALSE(g->Arrive(Key('y'), Kind::kLate, g.now, y));
  g->Settle(y, true, u'y');
  EXPECT_EQ(g.Sent(), "");
  g->Suspend(false, 0, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(g->LastCleared() + 1, g.now);
  EXPECT_EQ(g.Sent(), "z^=y=y^") << "z's release goes with the next press";
  EXPECT_FALSE(g->Holding());
  // Keys pass unheld for a program fallen silent.
  FallSilent(g);
  KeyGate::Ticket u;
  EXPECT_TRUE(g->Arrive(Key('u'), Kind::kLate, g.now, u));
}

// Typed "ab", then a click: the click, which may move the focus, reaches
// the windows only after "b", never before, and where it was pressed.
TEST(KeyGate, AClickBehindWaitingKeysGoesOnAfterThem) {
  Gate g;
  const std::uint16_t a = g.Press('a');
  EXPECT_EQ(g.Sent(), "");  // a passed at once
  bool passed = true;
  const std::uint16_t b = g.Press('b', passed);
  EXPECT_FALSE(passed) << "b waits for a to be handled";
  EXPECT_FALSE(g.Click(false, 300, 400));
  EXPECT_FALSE(g.Click(true, 300, 400));
  g->Cleared(a, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(b, g.now);
  GateKey keys[8];
  const unsigned n = g->TakeReleasable(keys, 8, g.now, 0);
  ASSERT_EQ(n, 3u);
  EXPECT_TRUE(keys[0].vk == 'b' && !keys[0].mouse);
  EXPECT_TRUE(keys[1].mouse && !keys[1].up && keys[2].mouse && keys[2].up);
  EXPECT_EQ(keys[1].x, 300);
  EXPECT_EQ(keys[1].y, 400);
  // Back through the hook: a key of the button's number is no replay of it.
  EXPECT_TRUE(g->TakeReplay(keys[0]));
  EXPECT_FALSE(g->TakeReplay(Key(0x01)));
  EXPECT_TRUE(g->TakeReplay(keys[1]));
  EXPECT_TRUE(g->TakeReplay(keys[2]));
  EXPECT_FALSE(g->Holding());
  // Nothing waits: a click passes, and so does its release.
  EXPECT_TRUE(g.Click(false));
  EXPECT_TRUE(g.Click(true));
}

TEST(KeyGate, AReleaseWaitsOnlyBehindItsOwnPressAndModifiersKeepTheirPlace) {
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  ASSERT_TRUE(passed);
  // "a" went on: its release types nothing and need not wait.
  EXPECT_TRUE(g.Release('a'));
  const std::uint16_t b = g.Press('b', passed);
  ASSERT_FALSE(passed);
  // "b" waits: its release waits behind it.
  EXPECT_FALSE(g.Release('b'));
  // Shift changes what the keys after it type: it keeps its place.
  EXPECT_FALSE(g.Modifier(false));
  EXPECT_FALSE(g.Modifier(true));
  g->Cleared(a, g.now);
  g->Cleared(b, g.now);
  EXPECT_EQ(g.Sent(), "bb^SS^");
}

TEST(KeyGate, ModifierKeysNeedNoAnswerButWaitForTheKeyTheyModify) {
  Gate g;
  bool passed = false;
  const std::uint16_t space = g.Press(' ', passed);
  ASSERT_TRUE(passed);
  // Shift for the next letter arrives while the blank is unhandled.
  KeyGate::Ticket t;
  GateKey shift = Key(0);
  shift.vk = kShiftKey;
  EXPECT_FALSE(g->Arrive(shift, Kind::kReported, g.now, t));
  EXPECT_EQ(g->Settle(t, false), 0);
  const std::uint16_t x = g.Press('X', passed);
  EXPECT_FALSE(passed);
  // The blank ends an autotext: its output comes now, and the Shift must
  // not reach the target before it.
  g->Suspend(true, 0, g.now);
  g->Cleared(space, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Suspend(false, 0, g.now);
  g->Cleared(x, g.now);
  EXPECT_EQ(g.Sent(), "SX");
}

TEST(KeyGate, KeysTypedDuringAnOutputWaitUntilItEnds) {
  Gate g;
  bool passed = false;
  g.Press('w', passed);
  const std::uint16_t space = g.Press(' ', passed);  // waits behind "w"
  EXPECT_FALSE(passed);
  g->Suspend(true, 0, g.now);
  g->Cleared(space, g.now);
  EXPECT_EQ(g.Sent(), " ");
  // Nothing waits for the program now, yet a key typed during the output
  // waits, and a modifier with it.
  EXPECT_FALSE(g.Modifier(false));
  const std::uint16_t k = g.Press('k', passed);
  EXPECT_FALSE(passed);
  EXPECT_FALSE(g.Modifier(true));
  g->Suspend(false, 0, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(k, g.now);
  EXPECT_EQ(g.Sent(), "SkS^");
}

// Alt goes down while an output runs and waits for the target; the key
// typed with it goes to a window of the program that asks for the output
// (Alt+A answering its question). That Alt was the chord's: its press
// never reaches the target (where, with the window in front changing
// behind the output, it could land alone and make the next release of Alt
// a tap that opens the menu bar), and the hook sends its release where
// the user is. An Alt the user taps alone reaches the target as tapped; an
// Alt that went before the output needs nothing; and an Alt that a key
// waiting for the target was typed with goes on before that key, with a
// key of no meaning before its release.
TEST(KeyGate, AnAltWhoseChordWentToTheProgramNeverReachesTheTarget) {
  struct Case {
    const char* name;
    bool altBeforeOutput;  // Alt went down before the output began
    bool releasedFirst;    // Alt let go of before the key went to the program
    bool keyForTarget;     // X typed with Alt (for the target) before the question
    bool taken;            // the gate took Alt's press out
    const char* expected;  // what the target gets after the output
  };
  const Case cases[] = {
      {"chord at the question", false, false, false, true, ""},
      {"Alt tapped alone, then a key to the question", false, true, false, false, "A A^"},
      {"Alt down before the output", true, false, false, false, "A^"},
      {"Alt+X for the target, then Alt+A at the question", false, false, true, false, "A X X^ m m^ A^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate g;
    KeyGate::Ticket t;
    GateKey alt;
    alt.vk = 0xA4;
    alt.scan = 0x38;
    if (c.altBeforeOutput) EXPECT_TRUE(g->Arrive(alt, Kind::kFree, g.now, t));
    g->Suspend(true, 0, g.now);
    if (!c.altBeforeOutput) {
      EXPECT_FALSE(g->Arrive(alt, Kind::kReported, g.now, t));
      g->Settle(t, false);
    }
    std::uint16_t seqX = 0;
    if (c.keyForTarget) {
      seqX = g.Press('X');
      EXPECT_FALSE(g.Release('X'));
    }
    GateKey altUp = alt;
    altUp.up = true;
    if (c.releasedFirst) EXPECT_FALSE(g->Arrive(altUp, Kind::kFree, g.now, t));
    const std::uint8_t taken = g->UserKeyWent(Key('A'));
    EXPECT_EQ(taken != 0, c.taken);
    EXPECT_EQ(g->UserKeyWent(Key('A', true)), 0);
    if (!c.releasedFirst) {
      // The release of an Alt taken out goes where the user is, past the gate.
      if (taken)
        EXPECT_EQ(g->UserKeyWent(altUp), 0);
      else
        EXPECT_FALSE(g->Arrive(altUp, Kind::kFree, g.now, t));
    }
    g->Suspend(false, 0, g.now);
    if (seqX) g->Cleared(seqX, g.now);
    GateKey keys[16];
    const unsigned n = g->TakeReleasable(keys, 16, g.now, 0);
    std::string got;
    for (unsigned i = 0; i < n; ++i) {
      if (!got.empty()) got += ' ';
      got += keys[i].vk == 0xA4 ? "A" : keys[i].vk == KeyGate::kAltMaskKey ? "m" : keys[i].vk == 'X' ? "X" : "?";
      if (keys[i].up) got += '^';
      EXPECT_TRUE(g->TakeReplay(keys[i]));
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(g->Holding());
    // Nothing of it is pressed again for a key typed after.
    bool passed = false;
    const std::uint16_t seq = g.Press('B', passed);
    g->Cleared(seq, g.now);
    EXPECT_EQ(passed ? std::string("B") : g.Sent(), "B");
  }
}

TEST(KeyGate, AnOutputEndsWhereItsResumeMarkComesThroughTheHook) {
  for (bool markFirst : {false, true}) {
    SCOPED_TRACE(markFirst ? "the mark comes first" : "the message comes first");
    Gate g;
    bool passed = false;
    g->Suspend(true, 7, g.now);
    if (markFirst) {
      g->ResumeMark(7, g.now);
      g->Suspend(false, 7, g.now);
    } else {
      g->Suspend(false, 7, g.now);
      // A key that arrives before the mark was typed during the output: it
      // waits though the hook was told that the output is over.
      g.Press('a', passed);
      EXPECT_FALSE(passed);
      g->ResumeMark(7, g.now);
      EXPECT_EQ(g.Sent(), "");
    }
    EXPECT_FALSE(g->Suspended());
    // A late message of an output long over suspends nothing.
    g->Suspend(true, 7, g.now);
    EXPECT_FALSE(g->Suspended());
    // The next output's suspension is not ended by the old mark.
    g->Suspend(true, 8, g.now);
    g->ResumeMark(7, g.now);
    EXPECT_TRUE(g->Suspended());
  }
}

// The end of an output is marked in the input; a mark may be lost. The
// program's messages come after the marks it sent meanwhile (the hook
// takes input first): here output 7 is over, its mark lost, and the mark
// of output 8 comes before the hook reads the messages about 7 and 8.
TEST(KeyGate, TheMarkOfALaterOutputEndsAnOutputWhoseMarkWasLost) {
  Gate g;
  g->Suspend(true, 7, g.now);
  g->ResumeMark(8, g.now);
  g->Suspend(false, 7, g.now);
  g->Suspend(true, 8, g.now);
  g->Suspend(false, 8, g.now);
  // However long the program keeps talking.
  for (int i = 0; i < 10; ++i) {
    g.now += KeyGate::kHoldBound;
    g->Heard(g.now);
    g->CheckHoldBound(g.now);
  }
  EXPECT_FALSE(g->Suspended());
  // Nothing waits: a key passes at once.
  EXPECT_TRUE(g.Modifier(false));
}

TEST(KeyGate, AResumeMarkThatNeverComesIsNotWaitedForLong) {
  Gate g;
  g->Suspend(true, 3, g.now);
  bool passed = false;
  const std::uint16_t k = g.Press('k', passed);
  ASSERT_FALSE(passed);
  g->Suspend(false, 3, g.now);
  g->Cleared(k, g.now);
  EXPECT_TRUE(g->Suspended());
  // Cleared after the output ended: the key waits for the mark, and the
  // program's answer with it.
  EXPECT_EQ(g.Sent(), "");
  EXPECT_TRUE(g->ClearedWaiting());
  g.now += KeyGate::kHoldBound;
  g->CheckHoldBound(g.now);
  EXPECT_FALSE(g->Suspended());
  EXPECT_EQ(g.Sent(), "k");
  EXPECT_FALSE(g->ClearedWaiting());
}

TEST(KeyGate, ASwallowedPressHoldsTheKeysBehindItButNeverGoesOn) {
  Gate g;
  KeyGate::Ticket t;
  GateKey enter = Key('\r');
  EXPECT_FALSE(g->Arrive(enter, Kind::kSwallowed, g.now, t));
  const std::uint16_t e = g->Settle(t, true);
  bool passed = true;
  const std::uint16_t a = g.Press('a', passed);
  EXPECT_FALSE(passed);
  g->Cleared(e, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Cleared(a, g.now);
  EXPECT_EQ(g.Sent(), "a");
}

TEST(KeyGate, AKeyArrivingWhileReleasedKeysAreOnTheirWayWaitsBehindThem) {
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  const std::uint16_t b = g.Press('b', passed);
  g->Cleared(a, g.now);
  g->Cleared(b, g.now);
  GateKey keys[8];
  ASSERT_EQ(g->TakeReleasable(keys, 8, g.now), 1u);
  // "b" has not come back through the hook yet: "c" must not overtake it.
  g.Press('c', passed);
  EXPECT_FALSE(passed);
  // An event that is not the one on its way is not taken for it.
  EXPECT_FALSE(g->TakeReplay(Key('c')));
  EXPECT_TRUE(g->TakeReplay(keys[0]));
  EXPECT_FALSE(g->TakeReplay(keys[0]));
}

// A released event that never comes back through the hook (another hook
// took it, or it was sent while the hooks were being installed again): the
// events released after it still pass as what they are. Were they taken
// for new keys, the hook would report them again and hold them again,
// round after round, while the program answers every report at once and
// so never falls silent: the keyboard would stand still.
TEST(KeyGate, AReleasedEventThatNeverComesBackLeavesTheKeysAfterItMoving) {
  Gate g;
  std::string target, reported;
  std::deque<GateKey> onTheirWay;
  // The hook: an event that is not one the gate released is a key of the
  // user's; the program handles each report at once.
  auto comesThrough = [&](const GateKey& key, bool injected) {
    if (injected && g->TakeReplay(key)) {
      target += char(key.vk);
      return;
    }
    KeyGate::Ticket t;
    if (g->Arrive(key, Kind::kReported, g.now, t)) target += char(key.vk);
    reported += char(key.vk);
    g->Cleared(g->Settle(t, true), g.now);
  };
  auto sendReleasable = [&] {
    GateKey keys[16];
    for (unsigned n; (n = g->TakeReleasable(keys, 16, g.now)) != 0;)
      onTheirWay.insert(onTheirWay.end(), keys, keys + n);
  };
  // "a" passes; "b", "c" and "d" come before the program has handled it.
  KeyGate::Ticket first;
  ASSERT_TRUE(g->Arrive(Key('a'), Kind::kReported, g.now, first));
  target += 'a';
  reported += 'a';
  const std::uint16_t a = g->Settle(first, true);
  for (char c : std::string("bcd")) {
    KeyGate::Ticket t;
    ASSERT_FALSE(g->Arrive(Key(c), Kind::kReported, g.now, t));
    reported += c;
    g->Settle(t, true);
  }
  g->Cleared(a, g.now);
  g->Cleared(static_cast<std::uint16_t>(a + 3), g.now);
  sendReleasable();
  ASSERT_EQ(onTheirWay.size(), 3u);
  // "b" never comes back.
  onTheirWay.pop_front();
  const std::string expected = "acd";
  // Each event comes back a moment after it was sent; the hook checks
  // the bound as it does while keys wait.
  const std::uint64_t start = g.now;
  while (target != expected && g.now - start < 3 * KeyGate::kHoldBound) {
    g.now += 1;
    if (!onTheirWay.empty()) {
      const GateKey key = onTheirWay.front();
      onTheirWay.pop_front();
      comesThrough(key, true);
    }
    if (g.now % 100 == 0) g->CheckHoldBound(g.now);
    sendReleasable();
  }
  EXPECT_EQ(target, expected);
  EXPECT_LT(g.now - start, KeyGate::kHoldBound) << "the keys stood still";
  EXPECT_EQ(reported.substr(0, 24), "abcd") << "keys were reported again, " << reported.size() << " reports";
  // Nothing is left on its way: the next key passes at once.
  comesThrough(Key('e'), false);
  EXPECT_EQ(target, expected + "e");
}

// The events the gate lets go carry its mark and a number of their own:
// one that a loaded system brings back through the hook after the gate
// stopped waiting for it is still known, whenever it comes, and only once.
// Taken for a key the user typed, it would be reported again, and while
// an output runs it would wait behind it: the output's deletions would
// reach the target before it.
TEST(KeyGate, AReleasedEventThatComesBackLateIsStillKnownOnce) {
  for (const std::uint64_t lateMs : {KeyGate::kHoldBound + 1, KeyGate::kBusyHoldBound + 1, KeyGate::kReplayBound + 1}) {
  SCOPED_TRACE(std::to_string(lateMs) + " ms late");
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  const std::uint16_t space = g.Press(' ', passed);
  ASSERT_FALSE(passed);
  // The blank ends an autotext: the output begins, and the blank goes on.
  g->Suspend(true, 1, g.now);
  g->Cleared(a, g.now);
  g->Cleared(space, g.now);
  GateKey keys[8];
  ASSERT_EQ(g->TakeReleasable(keys, 8, g.now), 1u);
  EXPECT_EQ(keys[0].extraInfo & KeyGate::kReplayMarkMask, KeyGate::kReplayMark);
  // The user types on; the blank has not come back past the bound.
  g.Press('b', passed);
  EXPECT_FALSE(passed);
  g.now += lateMs;
  g->Heard(g.now);
  g->CheckHoldBound(g.now);
  EXPECT_TRUE(g->TakeReplay(keys[0])) << "the blank was taken for a new key";
  EXPECT_FALSE(g->TakeReplay(keys[0])) << "known twice";
  // A key another program sent with extra information of its own is no
  // event of the gate's.
  GateKey foreign = keys[0];
  foreign.extraInfo = 0x1234;
  EXPECT_FALSE(g->TakeReplay(foreign));
  foreign.extraInfo = KeyGate::kReplayMark | 0x777;
  EXPECT_FALSE(g->TakeReplay(foreign));
  // Events sent after it come back as before.
  g->Suspend(false, 0, g.now);
  g->Cleared(static_cast<std::uint16_t>(space + 1), g.now);
  ASSERT_EQ(g->TakeReleasable(keys, 8, g.now), 1u);
  EXPECT_EQ(keys[0].vk, 'b');
  EXPECT_TRUE(g->TakeReplay(keys[0]));
  }
}

// Released events that one sent later overtook (so they were taken for
// lost) are known too, should they come after all.
TEST(KeyGate, AReleasedEventOvertakenByALaterOneIsStillKnown) {
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  g.Press('b', passed);
  const std::uint16_t c = g.Press('c', passed);
  g->Cleared(a, g.now);
  g->Cleared(c, g.now);
  GateKey keys[8];
  ASSERT_EQ(g->TakeReleasable(keys, 8, g.now), 2u);
  EXPECT_NE(keys[0].extraInfo, keys[1].extraInfo);
  EXPECT_TRUE(g->TakeReplay(keys[1]));
  EXPECT_TRUE(g->TakeReplay(keys[0]));
  EXPECT_FALSE(g->TakeReplay(keys[0]));
}

TEST(KeyGate, KeysWaitingForASilentProgramGoOnAfterTheBound) {
  Gate g;
  bool passed = false;
  g.Press('a', passed);
  g.Press('b', passed);
  g.Press('c', passed);
  ASSERT_FALSE(passed);
  g.now += KeyGate::kHoldBound;
  EXPECT_FALSE(g->CheckHoldBound(g.now));
  // A sign of life (a key of the program's own output) restarts the wait.
  g->Heard(g.now);
  g.now += KeyGate::kHoldBound;
  EXPECT_FALSE(g->CheckHoldBound(g.now));
  g.now += 1;
  EXPECT_TRUE(g->CheckHoldBound(g.now));
  EXPECT_EQ(g.Sent(), "bc");
  // Until the program is heard of again, keys pass.
  g.Press('d', passed);
  EXPECT_TRUE(passed);
  g->Heard(g.now);
  g.Press('e', passed);
  EXPECT_FALSE(passed);
}

// A loaded machine may keep the program in one call for seconds with no
// word to the hook, while it prepares an output or before it gets to the
// output of a key that ended an autotext: while no window of the program
// is in front, the keys typed meanwhile wait for it up to the longer
// bound; with one in front (it asks the user), the short bound only.
TEST(KeyGate, KeysWaitForABusyProgramUpToTheLongerBound) {
  struct Case {
    bool output;  // the output has begun; else the key that ends the autotext is not yet handled
    bool busy;
    std::uint64_t silentMs;
    bool go;
  };
  const Case cases[] = {
      {true, true, 3400, false},
      {false, true, 3400, false},
      {true, true, KeyGate::kBusyHoldBound, false},
      {true, true, KeyGate::kBusyHoldBound + 1, true},
      {false, true, KeyGate::kBusyHoldBound + 1, true},
      {true, false, KeyGate::kHoldBound, false},
      {true, false, KeyGate::kHoldBound + 1, true},
      {false, false, KeyGate::kHoldBound + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.output ? "output, " : "no output yet, ")
                                    << (c.busy ? "busy, " : "its window in front, ") << c.silentMs << " ms");
    Gate g;
    bool passed = false;
    g.Press('w', passed);
    const std::uint16_t space = g.Press(' ', passed);
    if (c.output) {
      g->Suspend(true, 1, g.now);
      g->Cleared(space, g.now);
      EXPECT_EQ(g.Sent(), " ");
    }
    g.Press('k', passed);
    ASSERT_FALSE(passed);
    g.now += c.silentMs;
    EXPECT_EQ(g->CheckHoldBound(g.now, c.busy), c.go);
    EXPECT_EQ(g.Sent(), c.go ? (c.output ? "k" : " k") : "");
  }
}

TEST(KeyGate, AFullGateLetsKeysPass) {
  Gate g;
  bool passed = false;
  g.Press('a', passed);
  for (unsigned i = 0; i < KeyGate::kCapacity; ++i) ASSERT_FALSE(g.Modifier(i % 2 == 1));
  EXPECT_TRUE(g.Modifier(false));
}

// The program's own key that comes through the hook after the user went to
// another window while its output ran, or on the way there, never lands
// there; nothing else is kept from a window.
TEST(KeyGate, AnOutputKeyNeverLandsInAWindowTheUserWentTo) {
  using F = OutputFront;
  struct Case {
    bool own, up;
    OutputFront front;
    bool goesOn;
  };
  const Case cases[] = {
      // The program's press: refused in a window of another program, and
      // while no window is in front (it would go to the one that takes
      // the keyboard next).
      {true, false, F::kElsewhere, false},
      {true, false, F::kNone, false},
      {true, false, F::kTarget, true},
      {true, false, F::kProgram, true},
      {true, false, F::kNoOutput, true},
      // Its release goes on: a modifier it pressed is never left down.
      {true, true, F::kElsewhere, true},
      // The user's keys go where the user is.
      {false, false, F::kElsewhere, true},
      {false, true, F::kElsewhere, true},
      {false, false, F::kTarget, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OwnKeyGoesOn(c.own, c.up, c.front), c.goesOn)
        << (c.own ? "own " : "user ") << (c.up ? "release" : "press") << ", front " << int(c.front);
}

// A key the user typed reaches the target with the modifiers it was typed
// with, whatever modifiers the program's own keys let go of meanwhile (an
// output begins by releasing Shift). The script: "S"/"s" the user's Shift
// down/up, "W"/"w" the user's Shift down/up going straight to a window of
// the program that asks for the output, "O"/"P" the program's own Shift
// up/down, "K" Shift set down for the windows without a key event (Wine
// reading X's keyboard as its window takes X's focus), "[" and "]" an
// output beginning and ending (its mark coming through the hook at once),
// ")" an output ending whose mark "M" comes later (the program's keys sent
// before it may come through the hook meanwhile), "{" the next output
// beginning, a capital letter a key the user presses.
// The result: what reaches the target (or the asking window), "S"/"S^"
// the user's Shift (and the gate's), "o"/"p" the program's own.
TEST(KeyGate, AKeyKeepsTheModifiersItWasTypedWith) {
  struct Case {
    const char* script;
    const char* reaches;
  };
  const Case cases[] = {
      // Shift went on before the output; the key waited behind it.
      {"S[OB]", "SoSB"},
      // The key typed right after the program let go of Shift.
      {"SOB", "SoSB"},
      // Pressed again once, for the first key only.
      {"S[OBC]", "SoSBC"},
      // Released by the user meanwhile: not pressed again.
      {"S[OsB]", "SoS^B"},
      // The program pressed it again itself.
      {"S[OPB]", "SopB"},
      // The user's Shift came after the program's release: in its place.
      {"[OSB]", "oSB"},
      // Not held by the user: nothing to restore.
      {"[OB]", "oB"},
      // Pressed at the output's question after the key was typed (Ctrl of
      // Ctrl+Enter), let go of as the output takes its target back: the
      // key typed before it goes on without it.
      {"[BWO]", "SoB"},
      // A key typed after it, while the user still holds it, gets it again.
      {"[BWOC]", "SoBSC"},
      {"[BWOwC]", "SoS^BC"},
      // Still down for the windows when the key goes on: let go of first,
      // and pressed again for a key typed with it.
      {"[BW]", "SS^B"},
      {"[BWC]", "SS^BSC"},
      // Down for the windows without the user's key: let go of.
      {"[BK]", "KS^B"},
      // The key was typed with it: it stays.
      {"S[BKC]", "SKBC"},
      // The program's release of Shift comes through the hook after the
      // program cleared the key: the key follows the output's mark.
      {"S[B)OM", "SoSB"},
      {"S[OB)M", "SoSB"},
      {"S[B)O{M", "SoSB"},
      {"S[B)OMsC]", "SoSBS^C"},
      // Let go of by the user where the hook never heard of it (the hook
      // saw it up for the windows, or its chord closed the window that had
      // the keyboard): never pressed again.
      {"S[OLB]", "SoB"},
      {"[BWOLC]", "SoBC"},
  };
  for (const Case& c : cases) {
    Gate g;
    std::string out;
    std::vector<std::uint16_t> unhandled;
    bool output = false;
    std::uint16_t number = 0;
    GateKey shift = Key(0);
    shift.vk = kShiftKey;
    for (const char* p = c.script; *p; ++p) {
      switch (*p) {
        case 'S':
        case 's':
          if (g.Modifier(*p == 's')) out += *p == 's' ? "S^" : "S";
          break;
        case 'W':
        case 'w':
          shift.up = *p == 'w';
          g->UserKeyWent(shift);
          g.Windows(shift);
          out += *p == 'w' ? "S^" : "S";
          break;
        case 'O':
        case 'P':
          shift.up = *p == 'O';
          g->OwnKey(shift);
          g.Windows(shift);
          out += *p == 'O' ? 'o' : 'p';
          break;
        case 'L':
          g->ModifierLost(kShiftKey);
          break;
        case 'K':
          shift.up = false;
          g.Windows(shift);
          out += 'K';
          break;
        case '[':
        case '{':
          g->Suspend(true, ++number, g.now);
          output = true;
          break;
        case ']':
        case ')':
          g->Suspend(false, number, g.now);
          if (*p == ']') g->ResumeMark(number, g.now);
          output = false;
          for (std::uint16_t seq : unhandled) g->Cleared(seq, g.now);
          unhandled.clear();
          out += g.Sent();
          break;
        case 'M':
          g->ResumeMark(number - (output ? 1 : 0), g.now);
          out += g.Sent();
          break;
        default: {
          bool passed = false;
          const std::uint16_t seq = g.Press(*p, passed);
          if (passed) out += *p;
          if (output) {
            unhandled.push_back(seq);
          } else {
            g->Cleared(seq, g.now);
            out += g.Sent();
          }
        }
      }
    }
    EXPECT_EQ(out, c.reaches) << c.script;
  }
}

TEST(KeyGate, SequenceNumbersWrapWithoutZero) {
  Gate g;
  std::uint16_t last = 0;
  for (int i = 0; i < 40000; ++i) {
    bool passed = false;
    const std::uint16_t seq = g.Press('a', passed);
    ASSERT_TRUE(passed) << i;
    ASSERT_NE(seq, 0);
    ASSERT_EQ(seq & ~kSeqMask, 0);
    if (last) {
      ASSERT_TRUE(SeqNotAfter(last, seq) && !SeqNotAfter(seq, last)) << i;
    }
    last = seq;
    g->Cleared(seq, g.now);
  }
}

// The system waits a bounded time for the hook's answer and then passes
// the key on by itself. A press the hook holds that the system has down,
// while none of the events that went on pressed it, reached the windows
// by the system alone: it never goes on again, and it keeps its place (the
// keys behind it wait for its report). Where another event may hold the
// key down, the gate does not judge and the press goes on again as ever.
// The script: "b" a press answered in time, "b!" one the system passed on
// before the answer, "b^" a release, "own:b" the program's own key event,
// "S" the left Shift; the program answers the reports in order at the end. The
// target is written as the events reach it.
TEST(KeyGate, APressTheSystemPassedOnWhileItsAnswerWasLateArrivesOnce) {
  struct Case {
    const char* name;
    const char* script;
    const char* target;
  } const cases[] = {
      {"in time: held and sent again", "a b c", "abc"},
      {"late behind a waiting key", "a b! c", "abc"},
      {"late, its release in its place", "a b! b^ c c^", "abb^cc^"},
      {"late while nothing waited before it", "b!", "b"},
      // Down for the windows by an event that went: not judged.
      {"its key down by an earlier press of it", "b a b!", "bbab"},
      {"its key down by the program's own press", "a own:b b!", "abbb"},
      {"another press of its key waits", "a b b!", "abbb"},
      {"a modifier", "a S!", "aSS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate g;
    std::string target;
    bool down[256] = {};  // the system's keys
    std::vector<std::uint16_t> reports;
    auto reach = [&](const GateKey& key) {
      const char name = key.vk == kShiftKey ? 'S' : char(key.vk);
      target += name;
      if (key.up) target += '^';
      down[key.vk & 0xFF] = !key.up;
    };
    std::string script = c.script;
    for (size_t at = 0; at < script.size();) {
      size_t end = script.find(' ', at);
      if (end == std::string::npos) end = script.size();
      std::string word = script.substr(at, end - at);
      at = end + 1;
      const bool own = word.starts_with("own:");
      if (own) word = word.substr(4);
      GateKey key = Key(word[0], word.find('^') != std::string::npos);
      if (word[0] == 'S') key.vk = kShiftKey;
      if (own) {
        g->OwnKey(key);
        reach(key);
        continue;
      }
      const bool late = word.find('!') != std::string::npos;
      KeyGate::Ticket t;
      const Kind kind = key.up ? Kind::kRelease : key.vk == kShiftKey ? Kind::kFree : Kind::kReported;
      const bool passed = g->Arrive(key, kind, g.now, t);
      if (passed || late) reach(key);
      if (passed && key.vk == kShiftKey) g.Windows(key);
      // The hook, answering: the system has the key down.
      if (!passed && down[key.vk & 0xFF] && g->LastMayHaveGone()) g->LastGone();
      if (kind == Kind::kReported) reports.push_back(g->Settle(t, true));
    }
    g.now += 10;
    for (std::uint16_t seq : reports) {
      g->Cleared(seq, g.now);
      const std::string sent = g.Sent();
      for (size_t i = 0; i < sent.size(); ++i) {
        GateKey key = Key(sent[i] == 'S' ? 0 : sent[i], i + 1 < sent.size() && sent[i + 1] == '^');
        if (sent[i] == 'S') key.vk = kShiftKey;
        reach(key);
        if (key.up) ++i;
      }
    }
    EXPECT_EQ(target, c.target);
    EXPECT_FALSE(g->Holding());
  }
}

// The keys behind a press the system passed on wait for the program's
// answer to it, as behind any press: its autotext's output comes first.
TEST(KeyGate, KeysBehindAPressTheSystemPassedOnWaitForItsAnswer) {
  Gate g;
  bool passed = false;
  const std::uint16_t a = g.Press('a', passed);
  KeyGate::Ticket t;
  EXPECT_FALSE(g->Arrive(Key(' '), Kind::kReported, g.now, t));
  ASSERT_TRUE(g->LastMayHaveGone());
  g->LastGone();
  const std::uint16_t blank = g->Settle(t, true);
  const std::uint16_t c = g.Press('c', passed);
  EXPECT_FALSE(passed);
  g->Cleared(a, g.now);
  EXPECT_EQ(g.Sent(), "");
  // The blank ends an autotext: the output runs before "c" goes on.
  g->Suspend(true, 0, g.now);
  g->Cleared(blank, g.now);
  EXPECT_EQ(g.Sent(), "");
  g->Suspend(false, 0, g.now);
  g->Cleared(c, g.now);
  EXPECT_EQ(g.Sent(), "c");
}

// ---------------------------------------------------------------------------
// The whole road as a model. The user types a text, a capital with Shift;
// the hook runs events through the gate and posts reports, and holds Enter
// back; the program handles reports in order, sends Enter on, and replaces
// "btw" followed by a blank with "by the way", its output beginning by
// letting go of Shift, holding the reports that come while its output
// waits or runs; the target applies every event that reaches it, a letter
// of the user's as Shift is for it. Each step is taken by one of them,
// chosen at random: the outcome must not depend on the order.

struct Event {
  char c;  // a character; kShiftChar the Shift key
  bool up;
  bool own;     // sent by the program
  bool replay;  // sent again by the hook
  std::uint16_t mark = 0;  // the resume mark of this output
  std::uint64_t extra = 0;  // a replay: the extra information it was sent with
  std::uint64_t sent = 0;   // and when it was sent
};

constexpr char kShiftChar = '\x01';

// How the system runs events through the hook.
struct RoadWays {
  // The program's keys come through the hook before its call that sends
  // them returns (as under Wine); else they may come any time later, behind
  // the events already on their way.
  bool ownKeysAtOnce = false;
  // The modifier keys down for the windows, as the hook reads them, count
  // the user's keys that the gate holds.
  bool heldKeysDown = false;
  // A loaded system may keep the events the hook sent again from coming
  // back through it for longer than the gate waits for them, while the
  // program goes on talking to the hook.
  bool lateReplays = false;
};

class Road {
 public:
  explicit Road(unsigned seed, RoadWays ways = {}) : rng_(seed), ways_(ways) {}

  std::string Run(const std::string& typed) {
    for (size_t i = 0; i < typed.size(); ++i) {
      const char c = typed[i];
      const bool capital = c >= 'A' && c <= 'Z';
      // A capital is typed with Shift, let go of after the letter or
      // before its release; Shift may come down already before the blank
      // in front of it.
      const bool early = capital && std::uniform_int_distribution<int>(0, 1)(rng_) == 1;
      const bool before =
          capital && i > 0 && !IsLetter(typed[i - 1]) && std::uniform_int_distribution<int>(0, 1)(rng_) == 1;
      if (before) {
        user_.insert(user_.end() - 2, {kShiftChar, false, false, false});
      } else if (capital) {
        user_.push_back({kShiftChar, false, false, false});
      }
      user_.push_back({c, false, false, false});
      if (early) user_.push_back({kShiftChar, true, false, false});
      user_.push_back({c, true, false, false});
      if (capital && !early) user_.push_back({kShiftChar, true, false, false});
    }
    for (int steps = 0; steps < 200000; ++steps) {
      std::vector<int> ready;
      if (!user_.empty()) ready.push_back(0);
      if (!input_.empty()) ready.push_back(1);
      if (!hookLoop_.empty()) ready.push_back(2);
      if (!programQueue_.empty()) ready.push_back(3);
      if (waitingForAnswer_ && answered_) ready.push_back(4);
      if (sendingOn_ && answered_) ready.push_back(6);
      if (pendingOutput_ && !sendingOn_) ready.push_back(5);
      if (ready.empty()) break;
      if (ways_.lateReplays && ReplayOnItsWay()) ready.push_back(7);
      switch (ready[std::uniform_int_distribution<size_t>(0, ready.size() - 1)(rng_)]) {
        case 0: input_.push_back(user_.front()), user_.pop_front(); break;
        case 1: HookProcedure(); break;
        case 2: HookLoop(); break;
        case 3: ProgramMessage(); break;
        case 4: Output(); break;
        case 5: BeginOutput(); break;
        case 6: SendOn(); break;
        case 7: TimePasses(); break;
      }
      now_ += 1;
    }
    return target_;
  }

 private:
  struct Report {
    char c;
    std::uint16_t seq;
    bool waits;
  };
  struct HookMessage {
    enum { kPress, kCleared, kSuspend, kRelease } what;
    KeyGate::Ticket ticket;
    char c;
    bool waits;
    std::uint16_t seq;
    bool flag;  // cleared: an answer is wanted; suspend: on
    std::uint16_t output = 0;
  };

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

  // The target types a letter of the user's as its Shift key says; the
  // program's own characters go as themselves.
  void Deliver(const Event& e) {
    if (e.c == kShiftChar) {
      windows_ = e.up ? 0 : ModifierBits(kShiftKey);
      return;
    }
    if (e.up) return;
    if (e.c == '\b') {
      if (!target_.empty()) target_.pop_back();
    } else if (!e.own && IsLetter(e.c)) {
      target_ += windows_ ? Upper(e.c) : Lower(e.c);
    } else {
      target_ += e.c;
    }
  }
  // A letter's key is its capital, as the system numbers keys.
  static GateKey KeyOf(const Event& e) {
    GateKey k = Key(e.own ? e.c : Upper(e.c), e.up);
    if (e.c == kShiftChar) k.vk = kShiftKey;
    k.extraInfo = e.own ? 7 : e.extra;
    return k;
  }

  // The next event the hook gets is one it sent again, not yet late.
  bool ReplayOnItsWay() const {
    return !input_.empty() && input_.front().replay && now_ - input_.front().sent <= KeyGate::kHoldBound;
  }

  // The system keeps the event the hook sent again for longer than the
  // gate's bound for a silent program; the hook thread checks its bounds
  // meanwhile, and the program has talked to it.
  void TimePasses() {
    now_ = input_.front().sent + KeyGate::kHoldBound + 1;
    gate_->Heard(now_);
    gate_->CheckHoldBound(now_);
    hookLoop_.push_back({HookMessage::kRelease, {}, 0, false, 0, false});
  }

  void HookProcedure() {
    const Event e = input_.front();
    input_.pop_front();
    if (e.mark) {
      gate_->ResumeMark(e.mark, now_);
      hookLoop_.push_back({HookMessage::kRelease, {}, 0, false, 0, false});
      return;
    }
    // One the gate does not know is taken for a key the user typed, as the
    // hook takes it.
    if (e.replay && gate_->TakeReplay(KeyOf(e))) {
      Deliver(e);
      return;
    }
    if (e.own) {
      gate_->Heard(now_);
      gate_->OwnKey(KeyOf(e));
      Deliver(e);
      return;
    }
    KeyGate::Ticket t;
    const bool shift = e.c == kShiftChar;
    if (shift) shiftHeld_ = !e.up;
    // Enter is held back: the program sends it on itself.
    if (e.c == '\n' && e.up) return;
    const Kind kind = e.up ? (shift ? Kind::kFree : Kind::kRelease) : e.c == '\n' ? Kind::kSwallowed : Kind::kReported;
    const bool passes = gate_->Arrive(KeyOf(e), kind, now_, t);
    // The hook reports a letter as the user's Shift makes it.
    const char reported = shift ? e.c : shiftHeld_ ? Upper(e.c) : Lower(e.c);
    if (!e.up) hookLoop_.push_back({HookMessage::kPress, t, reported, !passes, 0, false});
    if (passes) Deliver(e);
  }

  std::uint8_t WindowsMods() const {
    return ways_.heldKeysDown && shiftHeld_ ? ModifierBits(kShiftKey) : windows_;
  }

  void HookLoop() {
    const HookMessage m = hookLoop_.front();
    hookLoop_.pop_front();
    switch (m.what) {
      case HookMessage::kPress:
        // Modifier keys are only told.
        if (m.c == kShiftChar)
          gate_->Settle(m.ticket, false);
        else
          programQueue_.push_back({m.c, gate_->Settle(m.ticket, true), m.waits});
        break;
      case HookMessage::kCleared:
        gate_->Cleared(m.seq, now_);
        break;
      case HookMessage::kSuspend:
        gate_->Suspend(m.flag, m.output, now_);
        break;
      case HookMessage::kRelease:
        break;
    }
    GateKey keys[16];
    for (unsigned n; (n = gate_->TakeReleasable(keys, 16, now_, WindowsMods())) != 0;)
      for (unsigned i = 0; i < n; ++i) {
        const char c = keys[i].vk == kShiftKey ? kShiftChar : char(keys[i].vk);
        input_.push_back({c, keys[i].up, false, true, 0, keys[i].extraInfo, now_});
      }
    if (m.what == HookMessage::kCleared && m.flag) answerDue_ = true;
    // Once the keys the program cleared have gone.
    if (answerDue_ && !gate_->ClearedWaiting()) {
      answerDue_ = false;
      answered_ = true;
    }
  }

  bool Holds() const { return pendingOutput_ || outputRunning_; }

  void ProgramMessage() {
    deferred_.push_back(programQueue_.front());
    programQueue_.pop_front();
    Drain();
  }

  // The reports in order, unless an output holds them or Enter waits to be
  // sent on.
  void Drain() {
    while (!deferred_.empty() && !Holds() && !sendingOn_) {
      if (deferred_.front().c == '\n') {
        // The keys typed before it reach the target first.
        sendingOn_ = true;
        ClearHandled(true);
        answered_ = false;
        return;
      }
      Handle(deferred_.front());
      deferred_.pop_front();
    }
    if (!Holds() && !sendingOn_) ClearHandled(false);
  }

  // The program's keys sent: when the system runs them through the hook at
  // once, with the events on their way before them.
  void Sent() {
    if (!ways_.ownKeysAtOnce) return;
    while (!input_.empty()) HookProcedure();
  }

  void SendOn() {
    sendingOn_ = false;
    input_.push_back({'\n', false, true, false});
    input_.push_back({'\n', true, true, false});
    Sent();
    Handle(deferred_.front());
    deferred_.pop_front();
    Drain();
  }

  void Handle(const Report& r) {
    buffer_ += r.c;
    lastHandled_ = r.seq;
    heldSinceAnswer_ |= r.waits;
    if (buffer_.size() >= 4 && buffer_.compare(buffer_.size() - 4, 4, "btw ") == 0) pendingOutput_ = true;
  }

  void ClearHandled(bool answer) {
    hookLoop_.push_back({HookMessage::kCleared, {}, 0, false, lastHandled_, answer});
  }

  // The output begins: the hook holds everything, the handled keys go on,
  // and the program waits until they are on their way when one waited.
  void BeginOutput() {
    pendingOutput_ = false;
    outputRunning_ = true;
    if (++output_ == 0) ++output_;
    hookLoop_.push_back({HookMessage::kSuspend, {}, 0, false, 0, true, output_});
    const bool answer = heldSinceAnswer_;
    heldSinceAnswer_ = false;
    ClearHandled(answer);
    waitingForAnswer_ = answer;
    answered_ = false;
    if (!answer) Output();
  }

  void Output() {
    waitingForAnswer_ = false;
    // An output begins by letting go of Shift.
    input_.push_back({kShiftChar, true, true, false});
    for (char c : std::string("\b\b\b\bby the way ")) {
      input_.push_back({c, false, true, false});
      input_.push_back({c, true, true, false});
    }
    // The end of the output travels behind its last key.
    input_.push_back({0, true, true, false, output_});
    Sent();
    buffer_.resize(buffer_.size() - 4);
    buffer_ += "by the way ";
    outputRunning_ = false;
    hookLoop_.push_back({HookMessage::kSuspend, {}, 0, false, 0, false, output_});
    // The reports that waited, against the text as it stands now.
    Drain();
  }

  std::mt19937 rng_;
  const RoadWays ways_;
  std::uint64_t now_ = 1;
  std::unique_ptr<KeyGate> gate_ = std::make_unique<KeyGate>();
  std::deque<Event> user_, input_;
  std::deque<HookMessage> hookLoop_;
  std::deque<Report> programQueue_, deferred_;
  std::string buffer_, target_;
  std::uint16_t lastHandled_ = 0;
  std::uint16_t output_ = 0;
  bool heldSinceAnswer_ = false;
  bool pendingOutput_ = false, outputRunning_ = false;
  bool waitingForAnswer_ = false, answered_ = false;
  bool sendingOn_ = false;  // Enter waits to be sent on until the keys before it went
  bool answerDue_ = false;  // the hook answers once the keys cleared have gone
  // The user's Shift as the hook has heard of it; the windows' Shift.
  bool shiftHeld_ = false;
  std::uint8_t windows_ = 0;
};

TEST(KeyGateRoad, EveryOrderOfEventsGivesTheTypedTextWithEachAutotextReplacedOnce) {
  const std::string typed = "so btw we met btw btw and then btw.btw ok ";
  const std::string expected = "so by the way we met by the way by the way and then btw.by the way ok ";
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    Road road(seed);
    ASSERT_EQ(road.Run(typed), expected) << "seed " << seed;
  }
}

// The events the hook sends again come back through it after the gate has
// stopped waiting for them: each still reaches the target once, in its
// place, and the program hears of it once.
TEST(KeyGateRoad, EventsSentAgainThatComeBackLateArriveOnceInEveryOrder) {
  const std::string typed = "so btw we met btw btw and then btw.btw ok ";
  const std::string expected = "so by the way we met by the way by the way and then btw.by the way ok ";
  RoadWays ways;
  ways.lateReplays = true;
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    Road road(seed, ways);
    ASSERT_EQ(road.Run(typed), expected) << "seed " << seed;
  }
}

// A capital typed while an output runs, or with Shift held since before
// the autotext's trigger, keeps its Shift: the program's release of Shift
// may come through the hook after the program cleared the key.
TEST(KeyGateRoad, CapitalsKeepTheirShiftInEveryOrder) {
  const std::string typed = "So btw day\nBoats btw We met btw Btw And btw\nBoats btw OK ";
  const std::string expected = "So by the way day\nBoats by the way We met by the way Btw And btw\nBoats by the way OK ";
  for (const bool atOnce : {false, true}) {
    for (const bool heldDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << "the program's keys through the hook " << (atOnce ? "at once" : "later")
                                      << (heldDown ? ", held keys down for the windows" : ""));
      for (unsigned seed = 1; seed <= 500; ++seed) {
        Road road(seed, {atOnce, heldDown});
        ASSERT_EQ(road.Run(typed), expected) << "seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace qym::hook
