// Option sets, colours, scroll-bar options and the clipboard-format registry.
#include <gtest/gtest.h>

#include "controls/tree/tree_globals.h"
#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// A string tree as the registry knows it, with the string options.
class TestStringTree : public TestTree {
 public:
  // The base class is given a factory and calls it with the tree as owner. It returns
  // TStringTreeOptions, which is what lets the tests below cast TreeOptions() by reference. With
  // the plain options that cast would throw std::bad_cast.
  TestStringTree()
      : TestTree([](TBaseDataTree& owner) -> std::unique_ptr<TCustomDataTreeOptions> {
          return std::make_unique<TStringTreeOptions>(owner);
        }) {}
  // Clipboard formats are looked up by tree class, so this override decides which names the tree
  // accepts. A plain TestTree refuses "CSV", for example.
  const TTreeClass& ClassType() const override { return kCustomDataStringTreeClass; }
};

// An option set is stored with the form only once it differs from its
// default.
TEST(TreeOptions, OnlyASetChangedFromItsDefaultIsStored) {
  TestStringTree tree;
  auto& strings = dynamic_cast<TStringTreeOptions&>(tree.TreeOptions());
  EXPECT_FALSE(strings.PaintOptionsStored());
  EXPECT_FALSE(strings.StringOptionsStored());
  // The paint options are left alone, so each set's stored state is judged separately from the
  // others.
  strings.SetStringOptions({toSaveCaptions});
  EXPECT_TRUE(strings.StringOptionsStored());
}

TEST(TreeOptions, AssignCopiesEverySet) {
  TestStringTree a, b;
  a.TreeOptions().SetMiscOptions({toEditable});
  dynamic_cast<TStringTreeOptions&>(a.TreeOptions()).SetStringOptions({toShowStaticText});
  // The assignment has to reach the string options, which exist in the derived options class and
  // not in every tree, as well as the miscellaneous ones from the base.
  b.SetTreeOptions(a.TreeOptions());
  EXPECT_EQ(b.MiscOptions(), TDTMiscOptions{toEditable});
  EXPECT_EQ(dynamic_cast<TStringTreeOptions&>(b.TreeOptions()).StringOptions(), TDTStringOptions{toShowStaticText});
}

TEST(TreeOptions, MiscOptionsReactOnlyWithAWindow) {
  TestTree tree;
  // Without a window, neither setting the same set nor toggling toAcceptOLEDrop registers
  // anything.
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions());
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toAcceptOLEDrop);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toAcceptOLEDrop);
  EXPECT_TRUE(tree.dropTargetRegistrations.empty()) << "the window creation registers";
  tree.hasWindow = true;
  // With a window, removing the option and adding it back gives exactly one call each, recorded as
  // false and then true.
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toAcceptOLEDrop);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toAcceptOLEDrop);
  EXPECT_EQ(tree.dropTargetRegistrations, (std::vector<bool>{false, true}));
  int recreations = tree.recreations;
  // Assigning an unchanged set must not recreate the window, while changing toFullRepaintOnResize
  // recreates it once.
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions());
  EXPECT_EQ(tree.recreations, recreations);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toFullRepaintOnResize);
  EXPECT_EQ(tree.recreations, recreations + 1);
}

TEST(TreeOptions, SelectionOptionsResetTheFocusedColumnAndClearTheSelection) {
  TestTree tree;
  tree.Header().Columns().Add();
  tree.Header().Columns().Add();
  tree.SetRootNodeCount(2);
  // toExtendedFocus comes first because a column other than the main one is to be focused next.
  tree.TreeOptions().SetSelectionOptions({toExtendedFocus});
  tree.SetFocusedColumn(1);
  tree.SetSelected(tree.GetFirstNoInit(), true);
  // The set is replaced as a whole, so this call both drops toExtendedFocus and adds
  // toMultiSelect. The first change sends the focused column from 1 back to the main column, and
  // the second clears the selection.
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  EXPECT_EQ(tree.FocusedColumn(), tree.Header().MainColumn());
  EXPECT_EQ(tree.FocusedColumn(), 0);
  EXPECT_EQ(tree.SelectionCount(), 0) << "toMultiSelect changed";
}

TEST(TreeColors, DefaultsIndexesAndReactions) {
  TestTree tree;
  TDTColors& colors = tree.Colors();
  EXPECT_EQ(colors.DisabledColor(), clBtnShadow);
  EXPECT_EQ(colors.HotColor(), clWindowText);
  EXPECT_EQ(colors.HeaderHotColor(), clBtnShadow);
  EXPECT_EQ(colors.UnfocusedSelectionColor(), clBtnFace);
  EXPECT_EQ(colors.GetColor(3), clHighlight);
  // The index is checked on reading and on writing, both above the range and below zero.
  EXPECT_THROW(colors.GetColor(15), ERangeError);
  EXPECT_THROW(colors.SetColor(-1, 0), ERangeError);
  for (int i = 0; i < TDTColors::kCount; ++i) EXPECT_FALSE(colors.ColorStored(i));
  // Index 6 is the unfocused selection colour, so the named setter and the index reach the same
  // entry, and a changed colour counts as stored.
  colors.SetUnfocusedSelectionColor(0x00FF00);
  EXPECT_TRUE(colors.ColorStored(6));
  int before = tree.invalidations;
  colors.SetGridLineColor(0x0000FF);
  EXPECT_EQ(tree.invalidations, before) << "no window, no repaint";
  tree.hasWindow = true;
  // A slightly different value is set here, so this is a real change of colour, and with a window
  // it asks for one repaint.
  colors.SetGridLineColor(0x0000FE);
  EXPECT_EQ(tree.invalidations, before + 1);
}

TEST(TreeScrollBars, OnlyTheRegularStyleAndIncrementsInRange) {
  TestTree tree;
  TScrollBarOptions& options = tree.ScrollBarOptions();
  EXPECT_EQ(options.ScrollBars(), ssBoth);
  EXPECT_EQ(options.HorizontalIncrement(), 20);
  // A refused style leaves the old one in place, as the next check shows.
  EXPECT_THROW(options.SetScrollBarStyle(sbmFlat), EAssertionFailed);
  EXPECT_EQ(options.ScrollBarStyle(), sbmRegular);
  // The increments run from 1 to 10000: the values just outside, 0 and 10001, are refused and the
  // upper limit itself is accepted.
  EXPECT_THROW(options.SetVerticalIncrement(0), ERangeError);
  EXPECT_THROW(options.SetVerticalIncrement(10001), ERangeError);
  options.SetVerticalIncrement(10000);
  EXPECT_EQ(options.VerticalIncrement(), 10000);
  tree.hasWindow = true;
  options.SetScrollBars(ssVertical);
  EXPECT_EQ(tree.recreations, 1);
}

TEST(TreeClipboardFormats, OfferedInPriorityOrderWhateverTheListOrder) {
  TestStringTree tree;
  EXPECT_TRUE(tree.GetNativeClipboardFormats().empty()) << "an empty list offers nothing";
  // The names are added in an order unlike their priorities, and the result must follow the
  // registry. Adding checks for an index of 0 or more, since an unknown name gives -1.
  for (const char* name : {"Plain text", "CSV", "Unicode text", "Data Tree Data", "Rich Text Format",
                           "HTML Format", "Rich Text Format Without Objects"})
    EXPECT_GE(tree.ClipboardFormats().Add(name), 0) << name;
  const TTreeGlobals& g = TreeGlobals();
  std::vector<uint16_t> ids;
  for (const TFormatEtc& f : tree.GetNativeClipboardFormats()) {
    ids.push_back(f.cfFormat);
    // Each offered format asks for the content, for all of it (-1) and in global memory, as is
    // usual for an OLE data object.
    EXPECT_EQ(f.dwAspect, kAspectContent);
    EXPECT_EQ(f.lindex, -1);
    EXPECT_EQ(f.tymed, kTymedHGlobal);
  }
  // Most ids are given out at run time and so are compared with the globals. 13 and 1 are the
  // fixed Windows numbers for Unicode and plain text.
  EXPECT_EQ(ids, (std::vector<uint16_t>{g.FormatTreeData, g.FormatHtml, g.FormatRtfNoObjects, g.FormatRtf,
                                        g.FormatCsv, 13, 1}));
}

TEST(TreeClipboardFormats, LookupIgnoresCaseAndDuplicatesAreKeptOnce) {
  TestStringTree tree;
  TClipboardFormats& list = tree.ClipboardFormats();
  // The spelling of the first addition is kept. A second one that differs in case returns the
  // existing index, 0, and adds nothing.
  EXPECT_EQ(list.Add("html format"), 0);
  EXPECT_EQ(list[0], "html format");
  EXPECT_EQ(list.Add("HTML Format"), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Add("No such format"), -1);
  EXPECT_THROW(list.Insert(0, "CSV"), EStringListError) << "a sorted list takes no positional insertion";
  // The unknown name is dropped without an exception, although a known one is refused by the
  // sorted list just above. The count stays at 1.
  list.Insert(0, "No such format");
  EXPECT_EQ(list.Count(), 1);
}

TEST(TreeClipboardFormats, APlainTreeOffersOnlyItsOwnFormat) {
  TestTree tree;
  // "CSV" is registered for string trees, so the class of this tree does not get it, while its own
  // format is accepted.
  EXPECT_EQ(tree.ClipboardFormats().Add("CSV"), -1);
  EXPECT_EQ(tree.ClipboardFormats().Add("Data Tree Data"), 0);
  std::vector<uint16_t> ids;
  for (const TFormatEtc& f : tree.GetNativeClipboardFormats()) ids.push_back(f.cfFormat);
  EXPECT_EQ(ids, (std::vector<uint16_t>{TreeGlobals().FormatTreeData}));
  TestStringTree strings;
  strings.SetClipboardFormats(tree.ClipboardFormats());
  EXPECT_EQ(strings.ClipboardFormats().Count(), 1);
}

TEST(TreeClipboardFormats, RegistryEntriesAndStandardNames) {
  TestTree tree;  // makes sure the set-up ran
  const TTreeGlobals& g = TreeGlobals();
  EXPECT_TRUE(g.Initialized);
  EXPECT_NE(g.FormatTreeReference, 0);
  EXPECT_NE(g.FormatTreeReference, g.FormatTreeData);
  uint16_t id = 0;
  EXPECT_EQ(ClipboardFormatList()->FindByDescription("data tree data", id), &kBaseDataTreeClass);
  EXPECT_EQ(id, g.FormatTreeData);
  // 77 is a marker. A failed lookup returns null and leaves the id as it was, so callers must test
  // the result and not the id. The reference format has an id but no entry in the list.
  uint16_t untouched = 77;
  EXPECT_EQ(ClipboardFormatList()->FindByDescription("Data Tree Reference", untouched), nullptr);
  EXPECT_EQ(untouched, 77);
  EXPECT_STREQ(StandardClipboardFormats[14].Description, "File name(s)");

  // A separate list: entries sorted by priority, standard ids named.
  static const TTreeClass testClass{"TestOnly", nullptr};
  // The classes are static because the registrations below put testClass into the process-wide
  // list, which hands back its address and outlives this function.
  static const TTreeClass testChild{"TestOnlyChild", &testClass};
  TClipboardFormatList list;
  // Added with priorities 20, 10 and 30, the entries come out as 10, 20 and 30, which gives the
  // ids 1, 2 and 3.
  list.AddEntry("B", testClass, 20, TFormatEtc{2});
  list.AddEntry("A", testChild, 10, TFormatEtc{1});
  list.AddEntry("C", testClass, 30, TFormatEtc{3});
  TFormatEtcArray formats;
  list.ListFormatsFor(testChild, formats, nullptr);
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[0].cfFormat, 1);
  EXPECT_EQ(formats[2].cfFormat, 3);
  // The array still holds three formats from the call before and ends with two, so ListFormatsFor
  // replaces its contents and does not append.
  list.ListFormatsFor(testClass, formats, nullptr);
  EXPECT_EQ(formats.size(), 2u) << "a descendant's format is not offered to the ancestor";

  // The shared list already has entries from the set-up, so growth is measured from this count. Id
  // 0 adds nothing and id 8 adds one. The run-time CSV id is accepted as well and brings the
  // growth to two.
  size_t before = ClipboardFormatList()->Count();
  RegisterStandardTreeFormat(0, testClass, 1);
  RegisterStandardTreeFormat(8, testClass, 1);
  EXPECT_EQ(ClipboardFormatList()->Count(), before + 1);
  EXPECT_EQ(ClipboardFormatList()->FindByDescription("DIB image", id), &testClass);
  EXPECT_EQ(id, 8);
  RegisterStandardTreeFormat(g.FormatCsv, testClass, 1);
  EXPECT_EQ(ClipboardFormatList()->Count(), before + 2);
}

}  // namespace
}  // namespace qym::tree::testing
