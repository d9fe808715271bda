// Folders as menus built on demand and as floating tool bars: the
// children in order with the new-phrase entry behind them, the filter by
// program, the position file's name and content, and a tool bar that keeps
// its place across a reload of the phrase file.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_system.h"
#include "services/base64.h"
#include "store/folders.h"
#include "store/store_environment.h"
#include "store/phrase_file_world.h"
#include "support/faulty_file_operations.h"
#include "support/store_fakes.h"
#include "store/toolbar_file.h"

namespace qym {
namespace {

using testing::PhraseFileWorld;
using testing::RecordingEntry;
using testing::RecordingToolbar;
using testing::StoreWorld;

using Texts = std::vector<std::string>;
const std::string kNew = "Insert new phrase from Clipboard";

// A menu the folder views show, recording where.
class RecordingMenu : public IPopupMenuView {
 public:
  IMenuEntry& RootEntry() override { return root; }
  void PopupAt(int x, int y, int mode) override { pops.push_back({x, y, mode}); }
  RecordingEntry root;
  std::vector<std::array<int, 3>> pops;
};

class FolderMenus : public ::testing::Test {
 protected:
  FolderMenus() {
    mail = world.Folder(world.main.get(), u"Mail");
    world.Phrase(mail, u"Greeting");
    world.Phrase(mail, u"Signature");
    sub = world.Folder(mail, u"Replies");
    world.Phrase(sub, u"Thanks");
    hidden = world.Folder(mail, u"Drafts");
    world.Phrase(hidden, u"Draft");
    hidden->SetShowInPopup(false);
    notepadOnly = world.Phrase(mail, u"Notepad only");
    notepadOnly->SetAllowedApps(u"notepad.exe");
  }
  StoreWorld world;
  TQymFolder* mail = nullptr;
  TQymFolder* sub = nullptr;
  TQymFolder* hidden = nullptr;
  TQymPhrase* notepadOnly = nullptr;
};

TEST_F(FolderMenus, AMenuListsTheChildrenInOrderAndEndsWithTheNewPhraseEntry) {
  RecordingEntry root;
  mail->BuildPopupMenu(&root, u"notepad.exe", true);
  EXPECT_EQ(root.Texts(), (Texts{"Greeting", "Signature", "Replies", "Notepad only", "-", kNew}));
  EXPECT_EQ(root.Data(), mail);
  EXPECT_EQ(root.Child(0)->Data(), mail->FirstChild());
  EXPECT_EQ(root.Child(0)->role, TMenuEntryRole::Item);
  EXPECT_EQ(root.Child(5)->role, TMenuEntryRole::NewPhrase);
  // The subfolder is filled with its own children.
  EXPECT_EQ(root.Child(2)->Texts(), (Texts{"Thanks", "-", kNew}));
}

TEST_F(FolderMenus, ItemsNotAllowedInTheProgramAreLeftOut) {
  RecordingEntry root;
  mail->BuildPopupMenu(&root, u"winword.exe", true);
  EXPECT_EQ(root.Texts(), (Texts{"Greeting", "Signature", "Replies", "-", kNew}));
  RecordingEntry none;
  mail->SetAllowedApps(u"excel.exe");
  mail->BuildPopupMenu(&none, u"winword.exe", true);
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(FolderMenus, AWriteProtectedFolderOrAMenuWithoutNewItemsHidesTheNewPhraseEntry) {
  sub->SetWritable(false);
  RecordingEntry root;
  mail->BuildPopupMenu(&root, {}, true);
  EXPECT_EQ(root.Child(2)->Texts(), (Texts{"Thanks", "(-)", "(" + kNew + ")"}));
  RecordingEntry withoutNew;
  mail->BuildPopupMenu(&withoutNew, {}, false);
  EXPECT_EQ(withoutNew.Texts().back(), "(" + kNew + ")");
}

TEST_F(FolderMenus, ShowingEmptiesTheMenuFirstAndShowsOnlyAMenuWithSomethingToChoose) {
  RecordingMenu menu;
  mail->ShowPopupMenu(10, 20, &menu, 1, {}, true);
  mail->ShowPopupMenu(30, 40, &menu, 2, {}, true);
  EXPECT_EQ(menu.pops, (std::vector<std::array<int, 3>>{{10, 20, 1}, {30, 40, 2}}));
  EXPECT_EQ(menu.root.Count(), 6);
  TQymFolder* empty = world.Folder(world.main.get(), u"Empty");
  empty->SetWritable(false);
  empty->ShowPopupMenu(50, 60, &menu, 1, {}, true);
  EXPECT_EQ(menu.pops.size(), 2u);
}

TEST_F(FolderMenus, AFolderShownAsAToolbarAndAFolderTornOffIt) {
  ASSERT_TRUE(world.factory.toolbars.empty());
  mail->ShowFloatingToolbar(300, 200);
  ASSERT_EQ(world.factory.toolbars.size(), 1u);
  RecordingToolbar& toolbar = *world.factory.toolbars[0];
  EXPECT_EQ(toolbar.caption, u"  Mail");
  EXPECT_EQ(toolbar.root.Texts(), (Texts{"Greeting", "Signature", "Replies", "Notepad only", "-", kNew}));
  ASSERT_EQ(toolbar.pops.size(), 1u);
  EXPECT_EQ(toolbar.pops[0].x, 300);
  EXPECT_EQ(toolbar.pops[0].y, 200);
  EXPECT_EQ(toolbar.pops[0].mode, 0);
  // Its submenus name the new-phrase entry in the interface language.
  IMenuEntry& replies = *toolbar.root.Child(2);
  toolbar.events.ToolbarItemCaption(replies);
  EXPECT_EQ(static_cast<RecordingEntry&>(replies).Texts().back(), "Text 712");
  // Dragging an entry out of the tool bar tears off the folder it is.
  toolbar.events.ToolbarTearOff(&replies, 500, 600);
  ASSERT_EQ(world.factory.toolbars.size(), 2u);
  EXPECT_EQ(world.factory.toolbars[1]->caption, u"  Replies");
  EXPECT_EQ(world.factory.toolbars[1]->pops[0].x, 500);
  EXPECT_EQ(world.main->Toolbars(), (std::vector<TCustomQymFolder*>{mail, sub}));
  // A phrase is no folder: nothing is torn off.
  toolbar.events.ToolbarTearOff(toolbar.root.Child(0), 10, 10);
  EXPECT_EQ(world.factory.toolbars.size(), 2u);
  // Showing a tool bar again replaces it; a point off the desktop puts it
  // at 0, 0.
  sub->ShowFloatingToolbar(-5000, 10);
  EXPECT_EQ(world.factory.toolbars.size(), 2u);
  EXPECT_EQ(sub->ToolbarX(), 0);
  EXPECT_EQ(sub->ToolbarY(), 0);
}

TEST_F(FolderMenus, AChangeOfTheFolderRebuildsItsToolbarAtItsPlace) {
  sub->ShowFloatingToolbar(300, 200);
  world.factory.toolbars[0]->MoveTo(310, 220);
  // No documents folder is known here: the position file is written
  // nowhere, not into the current folder.
  ASSERT_FALSE(sub->ToolbarFile().empty());
  EXPECT_FALSE(WideFileExists(sub->ToolbarFile()));
  world.Phrase(sub, u"Later");
  ASSERT_EQ(world.factory.toolbars.size(), 1u);
  EXPECT_EQ(world.factory.toolbars[0]->root.Texts(), (Texts{"Thanks", "Later", "-", kNew}));
  EXPECT_EQ(world.factory.toolbars[0]->pops.back().x, 310);
  // During an update the rebuild waits for its end.
  world.main->BeginUpdate();
  world.Phrase(sub, u"Deferred");
  EXPECT_TRUE(sub->ToolbarDirty());
  world.main->EndUpdate();
  EXPECT_FALSE(sub->ToolbarDirty());
  EXPECT_EQ(world.factory.toolbars[0]->root.Count(), 5);
}

TEST_F(FolderMenus, HidingAndShowingTheToolbarsOfTheMainFile) {
  sub->ShowFloatingToolbar(300, 200);
  RecordingToolbar* toolbar = world.factory.toolbars[0];
  world.main->HideFloatingToolbars();
  EXPECT_FALSE(toolbar->Shown());
  EXPECT_EQ(world.factory.toolbars.size(), 1u);
  world.main->ShowFloatingToolbars();
  EXPECT_TRUE(toolbar->Shown());
  EXPECT_TRUE(world.main->IsToolbarMenu(toolbar->Window()));
  EXPECT_FALSE(world.main->IsToolbarMenu(12345));
  // Deleting the folder removes its tool bar.
  mail->DeleteChild(sub);
  EXPECT_TRUE(world.factory.toolbars.empty());
  EXPECT_TRUE(world.main->Toolbars().empty());
}

// ------------------------------------------------------------ position file

struct NameCase {
  const char* name;
  std::u16string description;
  int32_t number;
  std::u16string file;
};

class ToolbarFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ToolbarFileNames, AreMadeSafeForTheFileSystem) {
  EXPECT_EQ(ToolbarFileName(GetParam().description, GetParam().number), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarFileNames,
    ::testing::Values(NameCase{"ColonAndQuestionMark", u"Mail: Replies?", 123, u"qymfloat_Mail- Replies_123.qft"},
                      NameCase{"SlashesQuotesAndStars", u"a/b\\c\"d*e|f", 7, u"qymfloat_a_b_cde-f_7.qft"},
                      NameCase{"LargestNumber", u"X", 2147483646, u"qymfloat_X_2147483646.qft"},
                      NameCase{"Greek", u"\u0393\u03b5\u03b9\u03ac", 0, u"qymfloat_\u0393\u03b5\u03b9\u03ac_0.qft"},
                      // Taken back from the phrase file only as a bare name.
                      NameCase{"Dots", u"Notes...", 3, u"qymfloat_Notes._._3.qft"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BareCase {
  const char* name;
  std::u16string file;
  bool bare;
};

class BareNames : public ::testing::TestWithParam<BareCase> {};

TEST_P(BareNames, OnlyABareFileNameIsTaken) { EXPECT_EQ(IsBareToolbarFileName(GetParam().file), GetParam().bare); }

INSTANTIATE_TEST_SUITE_P(Cases, BareNames,
                         ::testing::Values(BareCase{"Plain", u"qymfloat_Mail_5.qft", true},
                                           BareCase{"Empty", u"", false},
                                           BareCase{"UpALevel", u"..\\startup.bat", false},
                                           BareCase{"DotsAlone", u"..", false},
                                           BareCase{"DotsInAFolderName", u"qymfloat_More..._5.qft", true},
                                           BareCase{"ThreeDots", u"...", false},
                                           BareCase{"DotsAndBlank", u".. ", false},
                                           BareCase{"TrailingDot", u"x.qft.", false},
                                           BareCase{"FolderPart", u"sub\\x.qft", false},
                                           BareCase{"ForwardSlash", u"sub/x.qft", false},
                                           BareCase{"Drive", u"C:x.qft", false},
                                           BareCase{"Absolute", u"C:\\Windows\\x.qft", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarFileContent, ThreeLinesOfPositionAndShownFlag) {
  EXPECT_EQ(ToolbarFileContent({10, -20, true}), "10\r\n-20\r\n-1\r\n");
  EXPECT_EQ(ToolbarFileContent({0, 5, false}), "0\r\n5\r\n0\r\n");
  struct Case {
    std::string content;
    int32_t x, y;
    bool shown;
  };
  for (const Case& c : {Case{"10\r\n-20\r\n-1\r\n", 10, -20, true}, Case{"3\n4\n0", 3, 4, false},
                        Case{"1\r\n2\r\n", 0, 0, false}, Case{"x\r\n7\r\nTrue\r\n", 0, 7, true},
                        Case{"1\r\n2\r\nmaybe\r\n", 1, 2, false}, Case{"99999999999\r\n2\r\n1\r\n", 0, 2, true}}) {
    const TToolbarPlace place = ParseToolbarFile(c.content);
    EXPECT_EQ(place.X, c.x) << c.content;
    EXPECT_EQ(place.Y, c.y) << c.content;
    EXPECT_EQ(place.Shown, c.shown) << c.content;
  }
}

// A phrase file whose folder "Mail" names a position file.
std::string MailDocument(const std::u16string& toolpath, const std::u16string& description = u"Mail") {
  return testing::Document("7.0.6",
                           "<folder><description>" + EncodeBase64(WideStringToUTF8(description)) +
                               "</description><toolpath>" + EncodeBase64(WideStringToUTF8(toolpath)) +
                               "</toolpath>\r\n<phrase><description>" + EncodeBase64("Hello") +
                               "</description><text>" + EncodeBase64("Hello there") + "</text></phrase>\r\n</folder>\r\n");
}

TCustomQymFolder* MailOf(TQymMainFile& main) { return main.FirstChild() ? main.FirstChild()->AsFolder() : nullptr; }

TEST(ToolbarPositionFile, AToolbarComesBackWhereItWasAfterTheFileLoadsAgain) {
  PhraseFileWorld w;
  w.UseFolders();
  w.WriteBytes(w.Path(u"qymfloat_Mail_42.qft"), "140\r\n260\r\n-1\r\n");
  w.OpenMain(w.Path(u"main.qyb"), MailDocument(u"qymfloat_Mail_42.qft"));
  TCustomQymFolder* mail = MailOf(*w.main);
  ASSERT_NE(mail, nullptr);
  ASSERT_EQ(w.factory.toolbars.size(), 1u);
  RecordingToolbar& toolbar = *w.factory.toolbars[0];
  ASSERT_EQ(toolbar.pops.size(), 1u);
  EXPECT_EQ(toolbar.pops[0].x, 140);
  EXPECT_EQ(toolbar.pops[0].y, 260);
  EXPECT_EQ(w.main->Toolbars(), (std::vector<TCustomQymFolder*>{mail}));
  // Moving rewrites the file with the new position.
  toolbar.MoveTo(400, 90);
  EXPECT_EQ(w.ReadBytes(w.Path(u"qymfloat_Mail_42.qft")), "400\r\n90\r\n-1\r\n");
  // Closing it by the user writes "0" as its third line.
  toolbar.Close(2);
  EXPECT_TRUE(w.factory.toolbars.empty());
  EXPECT_EQ(w.ReadBytes(w.Path(u"qymfloat_Mail_42.qft")), "400\r\n90\r\n0\r\n");
  EXPECT_FALSE(mail->ToolbarShown());
}

// Another program (a sync client, an indexer) reads the position file as
// the tool bar moves: a short hold is waited out, and a save that still
// fails is logged, the file keeping its last position whole.
TEST(ToolbarPositionFile, APositionFileHeldOpenElsewhereIsWrittenOnceFreeOrTheFailureLogged) {
  PhraseFileWorld w;
  w.UseFolders();
  w.WriteBytes(w.Path(u"qymfloat_Mail_42.qft"), "140\r\n260\r\n-1\r\n");
  w.OpenMain(w.Path(u"main.qyb"), MailDocument(u"qymfloat_Mail_42.qft"));
  ASSERT_EQ(w.factory.toolbars.size(), 1u);
  RecordingToolbar& toolbar = *w.factory.toolbars[0];
  testing_support::FaultyFileOperations ops;
  StoreEnvironment().FileOperations = &ops;
  struct Restore {
    ~Restore() { StoreEnvironment().FileOperations = nullptr; }
  } restore;
  ops.inUseReplaces = 3;
  toolbar.MoveTo(400, 90);
  EXPECT_EQ(w.ReadBytes(w.Path(u"qymfloat_Mail_42.qft")), "400\r\n90\r\n-1\r\n");
  const auto logged = [&] {
    return std::count_if(w.events.lines.begin(), w.events.lines.end(),
                         [](const std::string& line) { return line.find("could not be saved") != std::string::npos; });
  };
  EXPECT_EQ(logged(), 0);
  ops.inUseReplaces = 1000;
  toolbar.MoveTo(10, 20);
  EXPECT_EQ(w.ReadBytes(w.Path(u"qymfloat_Mail_42.qft")), "400\r\n90\r\n-1\r\n");
  EXPECT_EQ(logged(), 1);
}

TEST(ToolbarPositionFile, ANewToolbarNamesItsFileAtTheNextSave) {
  PhraseFileWorld w;
  w.UseFolders();
  w.OpenMain(w.Path(u"main.qyb"), MailDocument(u""));
  TCustomQymFolder* mail = MailOf(*w.main);
  ASSERT_NE(mail, nullptr);
  EXPECT_TRUE(mail->ToolbarFile().empty());
  mail->ShowFloatingToolbar(50, 60);
  EXPECT_TRUE(w.main->Modified());
  w.main->Flush();
  const std::u16string name = mail->ToolbarFile();
  ASSERT_TRUE(IsBareToolbarFileName(name));
  EXPECT_EQ(name.rfind(u"qymfloat_Mail_", 0), 0u);
  EXPECT_EQ(w.ReadBytes(w.Path(name)), "50\r\n60\r\n-1\r\n");
  EXPECT_NE(w.ReadBytes(w.Path(u"main.qyb")).find(EncodeBase64(WideStringToUTF8(name))), std::string::npos);
}

// A folder named with dots ("More...") keeps its position file: the name
// made at the first save stays at the next, and the tool bar comes back
// where it was when the file loads again.
TEST(ToolbarPositionFile, AFolderNamedWithDotsKeepsItsPositionFile) {
  PhraseFileWorld w;
  w.UseFolders();
  w.OpenMain(w.Path(u"main.qyb"), MailDocument(u"", u"More..."));
  TCustomQymFolder* more = MailOf(*w.main);
  ASSERT_NE(more, nullptr);
  more->ShowFloatingToolbar(70, 80);
  w.main->Flush();
  const std::u16string name = more->ToolbarFile();
  EXPECT_EQ(name.rfind(u"qymfloat_More", 0), 0u);
  ASSERT_TRUE(IsBareToolbarFileName(name)) << WideStringToUTF8(name);
  EXPECT_EQ(w.ReadBytes(w.Path(name)), "70\r\n80\r\n-1\r\n");
  more->ShowFloatingToolbar(90, 100);
  w.main->Flush();
  EXPECT_EQ(more->ToolbarFile(), name) << "the name made at the first save stays";
  const std::string saved = w.ReadBytes(w.Path(u"main.qyb"));
  w.OpenMain(w.Path(u"again.qyb"), saved);
  ASSERT_EQ(w.factory.toolbars.size(), 1u);
  ASSERT_EQ(w.factory.toolbars[0]->pops.size(), 1u);
  EXPECT_EQ(w.factory.toolbars[0]->pops[0].x, 90);
  EXPECT_EQ(w.factory.toolbars[0]->pops[0].y, 100);
}

TEST(ToolbarPositionFile, APathOutsideTheDocumentsFolderIsNeitherReadNorWritten) {
  PhraseFileWorld w;
  w.UseFolders();
  w.WriteBytes(w.Path(u"outside.qft"), "1\r\n2\r\n-1\r\n");
  int round = 0;
  for (const std::u16string& path : {u"..\\" + w.dir.Native().filename().u16string() + u"\\outside.qft",
                                      w.Path(u"outside.qft")}) {
    w.OpenMain(w.Path(u"main" + Widen(std::to_string(++round)) + u".qyb"), MailDocument(path));
    TCustomQymFolder* mail = MailOf(*w.main);
    ASSERT_NE(mail, nullptr);
    EXPECT_TRUE(mail->ToolbarFile().empty());
    EXPECT_FALSE(mail->ToolbarShown());
    EXPECT_TRUE(w.factory.toolbars.empty());
    mail->ShowFloatingToolbar(7, 8);
    w.main->Flush();
    EXPECT_EQ(w.ReadBytes(w.Path(u"outside.qft")), "1\r\n2\r\n-1\r\n");
    EXPECT_TRUE(IsBareToolbarFileName(mail->ToolbarFile()));
  }
}

}  // namespace
}  // namespace qym
