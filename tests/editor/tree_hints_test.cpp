// The phrase tree's hints: none for a small file, the folder path of an
// item (cut in front when long), and the counts of a folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/tree_hints.h"
#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;

// The fixture works on a process-wide setting: the constructor replaces the store environment's
// GetString before each test, so texts left by another test do not matter. The main file is named
// Mine because its description is the first part of the paths the hints show.
class TreeHints : public ::testing::Test {
 protected:
  TreeHints() {
    StoreEnvironment().GetString = [](int n) -> std::u16string {
      switch (n) {
        case 1013: return u"Folder: %s";
        case 1014: return u"%d phrases";
        case 1015: return u"%d folders";
        case 2544: return u"%d phrase";
        case 2545: return u"%d folder";
        default: return u"Text " + UTF8ToWideString(std::to_string(n));
      }
    };
    main = world.main.get();
    main->SetDescription(u"Mine");
  }
  // Phrases at the top level until the file holds `count` items.
  void FillTo(int count) {
    while (main->ItemCount() < count) world.Phrase(main, u"filler");
  }

  EditorWorld world;
  TCustomQymFolder* main = nullptr;
};

TEST_F(TreeHints, AFileOfFewerThanFiftyItemsShowsNone) {
  TCustomQymFolder* letters = world.Folder(main, u"Letters");
  TCustomQymData* dear = world.Phrase(letters, u"Dear");
  // Letters and Dear count towards the 49, so the one phrase added below makes exactly fifty, the
  // first count at which hints appear.
  FillTo(49);
  EXPECT_EQ(PhraseTreeHintText(*dear), u"");
  EXPECT_EQ(PhraseTreeHintText(*letters), u"");
  world.Phrase(main, u"the fiftieth");
  EXPECT_EQ(PhraseTreeHintText(*dear), u"Folder: Mine \u00BB Letters");
  EXPECT_EQ(PhraseTreeHintText(*letters), u"Folder: Mine\r\n1 phrase");
}

TEST_F(TreeHints, AFolderCountsItsItemsAndFoldersOnAllLevels) {
  TCustomQymFolder* outer = world.Folder(main, u"Outer");
  world.Phrase(outer, u"a");
  world.Item(outer, ikVariable, u"v");
  TCustomQymFolder* inner = world.Folder(outer, u"Inner");
  world.Phrase(inner, u"b");
  world.Folder(inner, u"Empty");
  TCustomQymFolder* onlyFolders = world.Folder(main, u"Only folders");
  world.Folder(onlyFolders, u"x");
  // Outer holds a, v and, through Inner, b: the variable counts as a phrase, which gives 3. Its
  // folders are Inner and Empty, which gives 2; Outer itself is not counted.
  EXPECT_EQ(GetFolderCountText(*outer), u"3 phrases\r\n2 folders");
  EXPECT_EQ(GetFolderCountText(*inner), u"1 phrase\r\n1 folder");
  EXPECT_EQ(GetFolderCountText(*onlyFolders), u"1 folder");
  EXPECT_EQ(GetFolderCountText(*world.Folder(main, u"Nothing")), u"");
  FillTo(60);
  EXPECT_EQ(PhraseTreeHintText(*inner), u"Folder: Mine \u00BB Outer\r\n1 phrase\r\n1 folder");
  const std::u16string counts = GetFolderCountText(*main);
  // The number of fillers is left open, so only the part from the line break on is compared. The
  // six folders are Outer, Inner, Empty, Only folders, x and Nothing.
  EXPECT_EQ(counts.substr(counts.find(u"\r\n")), u"\r\n6 folders");
  ASSERT_EQ(world.main->GetLocationText(), u"");
  EXPECT_EQ(PhraseTreeHintText(*main), counts) << "a main file without a location yet shows its counts";
}

// A language library with only the plural forms keeps them for one; with
// none at all the English words stand in, in the singular for one.
TEST_F(TreeHints, OneIsCountedInTheSingularWhereTheLanguageHasIt) {
  TCustomQymFolder* one = world.Folder(main, u"One");
  world.Phrase(one, u"a");
  world.Folder(one, u"b");
  const struct {
    const char* language;
    std::function<std::u16string(int)> text;
    const char16_t* counts;
  } cases[] = {
      {"plural only", [](int n) -> std::u16string { return n == 1014 ? u"%d Phrasen" : n == 1015 ? u"%d Ordner" : u""; },
       u"1 Phrasen\r\n1 Ordner"},
      {"none", [](int) { return std::u16string(); }, u"1 phrase\r\n1 folder"},
  };
  for (const auto& c : cases) {
    // GetFolderCountText asks GetString anew at each call, so the language can change between two
    // cases on the same folder.
    StoreEnvironment().GetString = c.text;
    EXPECT_EQ(GetFolderCountText(*one), c.counts) << c.language;
  }
}

TEST_F(TreeHints, ALongPathKeepsItsLast126CharactersAfterThreeDots) {
  TCustomQymFolder* folder = main;
  std::u16string path = u"Mine";
  // Each folder adds 21 characters to the 4 of Mine: nine give 193, the tenth gives 214 and ends
  // the loop. The hint then drops the first 88 and keeps 126; the label and the dots come on top
  // of these.
  for (char16_t c = u'a'; path.size() < 200; ++c) {
    const std::u16string name(20, c);
    folder = world.Folder(folder, name.c_str());
    path += u"/" + name;
  }
  TCustomQymData* deep = world.Phrase(folder, u"deep");
  EXPECT_EQ(GetItemLocationText(*deep, u"/"), u"Folder: ..." + path.substr(path.size() - 126));
  EXPECT_EQ(GetItemLocationText(*world.Folder(main, u"Top"), u"/"), u"Folder: Mine");
}

}  // namespace
}  // namespace qym
