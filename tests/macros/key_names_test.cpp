// Key names of key macros, their options and the caps-neutral characters.
#include <gtest/gtest.h>

#include <set>

#include "support/macro_fakes.h"
#include "macros/key_names.h"

namespace qym::macros {
namespace {

// An empty scan means the name is unknown, while 0 means a known name that has no key to press,
// such as NONE.
struct NameCase {
  const char16_t* name;
  std::optional<uint16_t> scan;
};

class KeyNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(KeyNameTest, LooksUpNamesInAnyLetterCase) { EXPECT_EQ(LookupKeyName(GetParam().name), GetParam().scan); }

// The high byte E0 marks an extended key. LEFT (E04B) and numpad4 (4B) share the low byte, so
// dropping the high byte would turn one into the other.
INSTANTIATE_TEST_SUITE_P(
    Names, KeyNameTest,
    testing::Values(NameCase{u"CTRL", 0x1D}, NameCase{u"ctrl", 0x1D}, NameCase{u"Enter", 0x1C},
                    NameCase{u"SHIFT", 0x36}, NameCase{u"F16", 0x67}, NameCase{u"numpad4", 0x4B},
                    // Navigation keys are extended, so they never become keypad digits.
                    NameCase{u"LEFT", 0xE04B}, NameCase{u"home", 0xE047}, NameCase{u"DEL", 0xE053},
                    NameCase{u"PGUP", 0xE049}, NameCase{u"DIVIDE", 0xE035}, NameCase{u"LWIN", 0xE05B},
                    NameCase{u"NONE", 0}, NameCase{u"BREAK", 0}, NameCase{u"SEPARATOR", 0},
                    NameCase{u"LEFTX", std::nullopt}, NameCase{u"", std::nullopt}, NameCase{u"date", std::nullopt}),
    [](const auto& info) { return test::CaseName(info.param.name, info.index); });

TEST(KeyNames, FiftyNineDistinctNames) {
  std::set<std::u16string> names;
  for (int i = 0; i < kKeyNameCount; ++i) names.insert(KeyNameTable(i).Name);
  EXPECT_EQ(names.size(), 59u);
  // Keypad digits and the navigation block no longer share codes.
  std::set<uint16_t> pressed;
  for (int i = 0; i < kKeyNameCount; ++i)
    if (KeyNameTable(i).ScanCode) pressed.insert(KeyNameTable(i).ScanCode);
  // NONE, BREAK and SEPARATOR have code 0 and are left out, so 56 different codes for the other 56
  // names mean that no two names share a key.
  EXPECT_EQ(pressed.size(), 56u);
}

struct ParseCase {
  const char16_t* text;
  uint16_t key;
  const char16_t* chars;
  int32_t count;
};

class ParseSimKeyTest : public testing::TestWithParam<ParseCase> {};

// The record gets a nested one before parsing, because ParseSimKey fills in key, characters and
// count but must leave the chain alone.
TEST_P(ParseSimKeyTest, ReadsKeyCharsAndCount) {
  SimRec rec;
  rec.Next = std::make_unique<SimRec>();
  ParseSimKey(GetParam().text, rec);
  EXPECT_EQ(rec.Key, GetParam().key);
  EXPECT_EQ(rec.Chars, GetParam().chars);
  EXPECT_EQ(rec.Count, GetParam().count);
  EXPECT_NE(rec.Next, nullptr) << "the nested record stays";
}

// An unreadable count falls back to 1, a written 0 stays 0, and a huge one is cut to kMaxKeyCount.
// An unknown key name gives key 0 but keeps its characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseSimKeyTest,
    testing::Values(ParseCase{u"ENTER -count 3", 0x1C, u"", 3}, ParseCase{u"ENTER -count x", 0x1C, u"", 1},
                    ParseCase{u"ctrl -chars c", 0x1D, u"c", 1}, ParseCase{u"NONE -chars abc", 0, u"abc", 1},
                    ParseCase{u"WHATEVER -chars abc", 0, u"abc", 1},
                    ParseCase{u"SHIFT -chars   ab  ", 0x36, u"ab", 1},
                    ParseCase{u"TAB -count 2 -chars x", 0x0F, u"x", 2},
                    ParseCase{u"TAB -CHARS x -COUNT 2", 0x0F, u"x", 2},
                    ParseCase{u"BKSP -count 999999999", 0x0E, u"", kMaxKeyCount},
                    ParseCase{u"LEFT -count 0", 0xE04B, u"", 0}, ParseCase{u"F5", 0x3F, u"", 1}),
    [](const auto& info) { return test::CaseName(info.param.text, info.index); });

// Letting nested unique_ptr members destroy each other takes one level of calls per record, which
// 200000 records could turn into a stack overflow. FreeSimRec has to take the chain apart in a
// loop and leave the head null.
TEST(SimRec, ALongChainIsFreedWithoutDeepRecursion) {
  auto head = std::make_unique<SimRec>();
  SimRec* tail = head.get();
  for (int i = 0; i < 200000; ++i) {
    tail->Next = std::make_unique<SimRec>();
    tail = tail->Next.get();
  }
  FreeSimRec(head);
  EXPECT_EQ(head, nullptr);
}

TEST(CapsNeutral, ListsDigitsPunctuationAndSevenMore) {
  int count = 0;
  // Each true adds 1. Ten digits, 32 ASCII punctuation characters and the seven others listed
  // below make 49.
  for (char16_t c = 0; c < 0x100; ++c) count += IsCapsNeutralChar(c);
  EXPECT_EQ(count, 49);
  for (char16_t c : std::u16string(u"09~`\"'\\|\u00A4\u00B0\u00A7\u00E7\u00A8\u00A3\u00DF"))
    EXPECT_TRUE(IsCapsNeutralChar(c)) << static_cast<int>(c);
  for (char16_t c : std::u16string(u"aZ \u00E9\u00C7")) EXPECT_FALSE(IsCapsNeutralChar(c)) << static_cast<int>(c);
}

}  // namespace
}  // namespace qym::macros
