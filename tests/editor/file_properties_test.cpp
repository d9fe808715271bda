// The properties dialog of a phrase file apart from its window: the rows'
// texts for a file on this machine and for one elsewhere, where the rows
// stand, and the explorer's parameters for the file's folder.
#include "editor/file_properties.h"

#include <gtest/gtest.h>

#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;

// Checks the rows of the properties dialog and their places with fixed inputs. Texts supplies the
// four count patterns and returns the English text for any other number, while FakeSystem gives
// one size and two dates, so no expected string depends on the disk or the clock. FilePropertyRows
// turns these and the phrase tree into texts; LayoutFilePropsDialog only computes positions from
// measures.
TTextOf Texts() {
  return [](int n, const std::u16string& english) -> std::u16string {
    if (n == 1014) return u"%d phrases";
    if (n == 1015) return u"%d folders";
    if (n == 2544) return u"%d phrase";
    if (n == 2545) return u"%d folder";
    return english;
  };
}

TFileSystemFacts FakeSystem() {
  TFileSystemFacts facts;
  facts.Size = [](const std::u16string&) -> uint64_t { return 4711; };
  facts.Date = [](const std::u16string&, int kind) { return kind == 0 ? 45000.0 : 45100.0; };
  // The exact comparison of doubles works because the date comes back unchanged from the function
  // above.
  facts.ShortDate = [](TDateTime date) { return date == 45000.0 ? std::u16string(u"03/15/2023") : u"06/23/2023"; };
  return facts;
}

TEST(FileProperties, ALocalFileShowsItsSizeDatesAndCountsOfAllLevels) {
  EditorWorld world;
  TCustomQymFolder* mail = world.Folder(world.main.get(), u"Mail");
  world.Phrase(mail, u"Greeting");
  world.Folder(mail, u"Empty");
  world.Phrase(world.main.get(), u"Address");
  world.Phrase(world.main.get(), u"Phone");
  const TFilePropertyRows rows = FilePropertyRows(*world.main, FakeSystem(), Texts());
  EXPECT_EQ(rows.Path, world.main->GetLocationText());
  EXPECT_TRUE(rows.ShowsTimes);
  EXPECT_EQ(rows.Size, u"4711 bytes");
  EXPECT_EQ(rows.Created, u"03/15/2023");
  EXPECT_EQ(rows.Modified, u"06/23/2023");
  // "Greeting" inside "Mail" counts along with "Address" and "Phone"; the two folders are "Mail"
  // and the "Empty" one nested in it.
  EXPECT_EQ(rows.Items, u"3 phrases") << "folders are not counted as items";
  EXPECT_EQ(rows.Folders, u"2 folders");
  EXPECT_EQ(rows.ReadOnly, u"No");
  world.main->readOnly = true;
  EXPECT_EQ(FilePropertyRows(*world.main, FakeSystem(), Texts()).ReadOnly, u"Yes");
  // One of each in the singular.
  EditorWorld small;
  small.Phrase(small.Folder(small.main.get(), u"Only"), u"Greeting");
  const TFilePropertyRows one = FilePropertyRows(*small.main, FakeSystem(), Texts());
  EXPECT_EQ(one.Items, u"1 phrase");
  EXPECT_EQ(one.Folders, u"1 folder");
}

class ServerMainFile : public testing::EditorMainFile {
 public:
  using EditorMainFile::EditorMainFile;
  // Being at a server is what makes the rows drop size and dates.
  void GoToServer() { SetLocationKind(lkServer); }
};

TEST(FileProperties, AFileElsewhereShowsNoSizeOrDatesAndItsItemsFollowThePath) {
  EditorWorld world;
  ServerMainFile server(TUserIdentity{u"alice", u"", u""});
  server.GoToServer();
  const TFilePropertyRows rows = FilePropertyRows(server, FakeSystem(), Texts());
  EXPECT_FALSE(rows.ShowsTimes);
  EXPECT_EQ(rows.Size, u"");
  EXPECT_EQ(rows.Created, u"");
  TFilePropsMeasures m;
  m.PathHeight = 30;
  const TFilePropsLayout without = LayoutFilePropsDialog(m, false);
  // Without the size and date rows the items row moves up to the place where the size row
  // otherwise starts: path top plus 30 for the path's height plus a gap of 8.
  EXPECT_EQ(without.ItemsTop, without.PathTop + 30 + 8);
  const TFilePropsLayout with = LayoutFilePropsDialog(m, true);
  EXPECT_EQ(with.SizeTop, with.PathTop + 30 + 8);
  EXPECT_EQ(with.ItemsTop, with.ModifiedTop + m.LabelHeight + 8);
  for (const TFilePropsLayout& l : {without, with}) {
    // The lower part keeps the same distances in both layouts, so the window's height follows from
    // where the rows end.
    EXPECT_EQ(l.ButtonTop, l.ReadOnlyTop + m.LabelHeight + 18);
    EXPECT_EQ(l.ClientHeight, l.ButtonTop + m.ButtonHeight + 8);
  }
}

TEST(FileProperties, TheFolderOpensWithTheFileSelectedWhateverItsPathHolds) {
  // The quotes keep the comma and the spaces inside the path from being read as separators between
  // the explorer's parameters.
  EXPECT_EQ(ShowInFolderParameters(u"C:\\My Phrases\\work, home.qyb"), u"/select,\"C:\\My Phrases\\work, home.qyb\"");
  EXPECT_EQ(ShowInFolderParameters(u"C:\\p.qyb"), u"/select,\"C:\\p.qyb\"");
}

}  // namespace
}  // namespace qym
