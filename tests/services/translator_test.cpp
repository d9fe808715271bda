/*
 * Checks how the translator turns a language library into texts, using a library held in memory
 * instead of a DLL. Text 0 lists the languages as "name|base:id;", and text n of a language is
 * stored under its base plus n. Make() hands TFTLanguage a loader and a recorder for error boxes,
 * so a test fills the fixture's strings first, then builds the translator and looks at the texts
 * and the recorded boxes. The last tests cover the static helpers and the process-wide translator.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "services/app_name.h"
#include "services/translator.h"

namespace qym {
namespace {

// A language library held in memory; `failing` makes every read raise.
struct FakeLibrary : ILanguageLibrary {
  std::map<unsigned, std::u16string> strings;
  bool failing = false;
  // An unknown id gives an empty text, while an unreadable library throws; the translator has to
  // treat the two differently, since the exception alone leads to an error box.
  std::u16string ReadString(unsigned id) override {
    if (failing) throw std::runtime_error("unreadable");
    auto it = strings.find(id);
    return it == strings.end() ? std::u16string() : it->second;
  }
};

class TranslatorTest : public testing::Test {
 protected:
  // A translator whose loader hands out `library` for "lang.dll" and
  // nothing for any other name; error boxes are recorded.
  std::unique_ptr<TFTLanguage> Make(const std::u16string& name = u"lang.dll") {
    return std::make_unique<TFTLanguage>(
        name,
        [this](const std::u16string& file) -> std::unique_ptr<ILanguageLibrary> {
          if (file != u"lang.dll") return nullptr;
          auto copy = std::make_unique<FakeLibrary>();
          // The library gets copies, so changes to the fixture's strings or failing after the load
          // do not reach it. Set them before Make().
          copy->strings = strings;
          copy->failing = failing;
          // Not an owner: the translator takes over the library, and this pointer is good just as
          // long as that library is kept.
          live = copy.get();
          return copy;
        },
        [this](const std::u16string& text) { boxes.push_back(text); });
  }

  std::map<unsigned, std::u16string> strings{{0, u"Deutsch|1000:7;English|2000:9;"}};
  bool failing = false;
  FakeLibrary* live = nullptr;
  std::vector<std::u16string> boxes;
};

TEST_F(TranslatorTest, TwoLanguagesFromTheList) {
  strings[2005] = u"five";
  strings[1005] = u"f\u00FCnf";
  auto t = Make();
  ASSERT_TRUE(t->Loaded());
  EXPECT_EQ(t->GetLanguageCount(), 2);
  EXPECT_EQ(t->GetLanguageName(0), u"Deutsch");
  EXPECT_EQ(t->GetLanguageName(1), u"English");
  EXPECT_EQ(t->GetLanguageName(2), u"");
  EXPECT_EQ(t->GetLanguageName(-1), u"");
  EXPECT_EQ(t->BaseIds(), (std::vector<int>{1000, 2000}));
  EXPECT_EQ(t->LanguageIndex(), 0);
  // Index 0 has base 1000, so text 5 is read from 1005; after the switch to index 1 the same
  // number is read from 2005.
  EXPECT_EQ(t->GetString(5), u"f\u00FCnf");
  t->SetLanguageIndex(1);
  EXPECT_EQ(t->GetString(5), u"five");
  EXPECT_EQ(t->GetLanguageId(), 9);
  EXPECT_EQ(t->GetLanguageIdHex(), u"09");
  EXPECT_EQ(t->IndexOfLanguageId(7), 0);
  EXPECT_EQ(t->IndexOfLanguageId(12), -1);
  // An index outside the list leaves the current language.
  t->SetLanguageIndex(2);
  EXPECT_EQ(t->LanguageIndex(), 1);
  t->SetLanguageIndex(-1);
  EXPECT_EQ(t->LanguageIndex(), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TranslatorTest, BadNumbersInTheList) {
  // The unreadable base becomes 0 and the unreadable language id becomes 9. Both entries stay in
  // the list, and one box covers the whole list.
  strings[0] = u"Deutsch|x:7;English|2000:y;";
  auto t = Make();
  EXPECT_EQ(t->GetLanguageCount(), 2);
  EXPECT_EQ(t->BaseIds(), (std::vector<int>{0, 2000}));
  EXPECT_EQ(t->LanguageIds(), (std::vector<int>{7, 9}));
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Error reading languages."}));
}

TEST_F(TranslatorTest, AListWithoutACompleteEntrySelectsLanguageZeroWithoutTexts) {
  // The entry lacks ":id;" and is not counted, yet index 0 is selected, unlike the -1 of an empty
  // list. With no base to add, text 5 stays empty although 1005 exists, and the language id falls
  // back to 9.
  strings[0] = u"English|1000";
  strings[1005] = u"five";
  auto t = Make();
  EXPECT_EQ(t->GetLanguageCount(), 0);
  EXPECT_EQ(t->LanguageIndex(), 0);
  EXPECT_EQ(t->GetString(5), u"");
  EXPECT_EQ(t->GetStringDef(5, u"default"), u"default");
  EXPECT_EQ(t->GetLanguageId(), 9);
  EXPECT_EQ(t->GetLanguageIdHex(), u"09");
}

TEST_F(TranslatorTest, AnEmptyListSelectsNoLanguage) {
  strings[0] = u"";
  auto t = Make();
  EXPECT_EQ(t->LanguageIndex(), -1);
  EXPECT_EQ(t->GetStringDef(1, u"default"), u"default");
}

TEST_F(TranslatorTest, AMissingLibrary) {
  auto t = Make(u"missing.dll");
  EXPECT_FALSE(t->Loaded());
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Source Dll not Found!"}));
  // The name is kept although nothing was loaded under it.
  EXPECT_EQ(t->DllFileName(), u"missing.dll");
  EXPECT_EQ(t->GetString(5), u"");
  EXPECT_EQ(t->GetStringDef(5, u"designed"), u"designed");
  EXPECT_EQ(t->GetLanguageCount(), 0);
  // An empty name loads nothing and says nothing.
  boxes.clear();
  auto none = Make(u"");
  EXPECT_FALSE(none->Loaded());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TranslatorTest, TextConventions) {
  // The name is shared by the whole process, so the test sets another one again at its end.
  AppName() = u"Qym";
  strings[1001] = u"Line one#13line two";
  strings[1002] = u"ends in ##13";
  strings[1003] = u"%appname% and %appname%, not %APPNAME%";
  strings[1004] = u"Caption{HINT}1";
  strings[1006] = u"#13#13";
  auto t = Make();
  EXPECT_EQ(t->GetString(1), u"Line one\rline two");
  // A doubled "#" keeps the mark as text: "##13" gives "#13" and no line break.
  EXPECT_EQ(t->GetString(2), u"ends in #13");
  EXPECT_EQ(t->GetString(3), u"Qym and Qym, not %APPNAME%");
  EXPECT_EQ(t->GetString(6), u"\r\r");
  // GetString returns the text with its hint mark, and GetStringDef cuts it at "{HINT}".
  // GetHintText takes the number behind the mark as another text's number, so text 4 has text 1 as
  // its hint.
  EXPECT_EQ(t->GetString(4), u"Caption{HINT}1");
  EXPECT_EQ(t->GetStringDef(4, u"x"), u"Caption");
  EXPECT_EQ(t->GetHintText(4), u"Line one\rline two");
  EXPECT_EQ(t->GetHintText(1), u"");
  EXPECT_EQ(t->GetString(77), u"");
  EXPECT_EQ(t->GetStringDef(77, u"x"), u"x");
  AppName() = u"Quillorymatic";
}

TEST_F(TranslatorTest, LongTextsAreCutTo1024Characters) {
  strings[1009] = std::u16string(1500, u'w');
  // The first entry takes 15 characters and the blanks 1200, which puts "Late" past character
  // 1024, so it is never seen.
  strings[0] = std::u16string(u"English|1000:9;") + std::u16string(1200, u' ') + u"Late|3000:7;";
  auto t = Make();
  EXPECT_EQ(t->GetString(9), std::u16string(1024, u'w'));
  // The list is read up to 1024 characters too.
  EXPECT_EQ(t->GetLanguageCount(), 1);
}

TEST_F(TranslatorTest, HintNumbersThatAreNoNumbersGiveNoHint) {
  strings[1004] = u"Caption{HINT}x";
  // A bad hint number costs the hint but not the caption, which is still cut at the mark.
  auto t = Make();
  EXPECT_EQ(t->GetHintText(4), u"");
  EXPECT_EQ(t->GetStringDef(4, u"d"), u"Caption");
}

TEST_F(TranslatorTest, AnUnreadableTextShowsItsBoxOncePerRun) {
  auto t = Make();
  // Switched on after the load, so the list was read properly and the failures come from single
  // texts. Six failed reads then give one box.
  live->failing = true;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t->GetString(5), u"");
    EXPECT_EQ(t->GetStringDef(6, u"d"), u"d");
  }
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Error reading from language DLL."}));
}

TEST_F(TranslatorTest, AnUnreadableListSaysSo) {
  // Set before Make(), so reading the list itself fails. The constructor must catch that and leave
  // a translator without languages.
  failing = true;
  auto t = Make();
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Error reading from language DLL."}));
  EXPECT_EQ(t->GetLanguageCount(), 0);
}

TEST_F(TranslatorTest, SetDllFileNameReloads) {
  auto t = Make();
  EXPECT_TRUE(t->Loaded());
  // An empty name drops the loaded library without a box; giving the old name again runs the
  // loader anew.
  t->SetDllFileName(u"");
  EXPECT_FALSE(t->Loaded());
  EXPECT_TRUE(boxes.empty());
  t->SetDllFileName(u"lang.dll");
  EXPECT_TRUE(t->Loaded());
  t->UnloadDll();
  EXPECT_FALSE(t->Loaded());
  EXPECT_EQ(t->GetString(5), u"");
}

TEST(TranslatorStatic, ExpandLineBreaksAndReplaceAppName) {
  // "#1" followed by another "#" is no line break and stays as it is, while the complete "#13"
  // right after it is still found.
  EXPECT_EQ(TFTLanguage::ExpandLineBreaks(u"a#13b#1#13"), u"a\rb#1\r");
  EXPECT_EQ(TFTLanguage::ExpandLineBreaks(u"#13"), u"\r");
  EXPECT_EQ(TFTLanguage::ExpandLineBreaks(u"#1"), u"#1");
  EXPECT_EQ(TFTLanguage::ReplaceAppName(u"%appname%"), AppName());
}

TEST(TranslatorStatic, TheProcessWideTranslatorStartsEmpty) {
  // Holds as long as no test run earlier in the same process has loaded a library into the shared
  // translator.
  EXPECT_FALSE(Translator().Loaded());
  EXPECT_EQ(Translator().DllFileName(), u"");
  EXPECT_EQ(Translator().GetStringDef(830, u"Do not show again"), u"Do not show again");
}

}  // namespace
}  // namespace qym
