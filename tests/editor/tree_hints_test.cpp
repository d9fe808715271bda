// The phrase tree's hints: none for a small file, the folder path of an
// item (cut in front when long), and the counts of a folder.
#include <gtest/gtest.h>

#include <string>

#include "editor/tree_hints.h"
#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;

class TreeHints : public ::testing::Test {
 protected:
  TreeHints() {
    StoreEnvironment().GetString = [](int n) -> std::u16string {
      switch (n) {
        case 1013: return u"Folder: %s";
        case 1014: return u"%d phrases";
        case 1015: return u"%d folders";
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
  FillTo(49);
  EXPECT_EQ(PhraseTreeHintText(*dear), u"");
  EXPECT_EQ(PhraseTreeHintText(*letters), u"");
  world.Phrase(main, u"the fiftieth");
  EXPECT_EQ(PhraseTreeHintText(*dear), u"Folder: Mine \u00BB Letters");
  EXPECT_EQ(PhraseTreeHintText(*letters), u"Folder: Mine\r\n1 phrases");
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
  EXPECT_EQ(GetFolderCountText(*outer), u"3 phrases\r\n2 folders");
  EXPECT_EQ(GetFolderCountText(*inner), u"1 phrases\r\n1 folders");
  EXPECT_EQ(GetFolderCountText(*onlyFolders), u"1 folders");
  EXPECT_EQ(GetFolderCountText(*world.Folder(main, u"Nothing")), u"");
  FillTo(60);
  EXPECT_EQ(PhraseTreeHintText(*inner), u"Folder: Mine \u00BB Outer\r\n1 phrases\r\n1 folders");
  const std::u16string counts = GetFolderCountText(*main);
  EXPECT_EQ(counts.substr(counts.find(u"\r\n")), u"\r\n6 folders");
  ASSERT_EQ(world.main->GetLocationText(), u"");
  EXPECT_EQ(PhraseTreeHintText(*main), counts) << "a main file without a location yet shows its counts";
}

TEST_F(TreeHints, ALongPathKeepsItsLast126CharactersAfterThreeDots) {
  TCustomQymFolder* folder = main;
  std::u16string path = u"Mine";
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
