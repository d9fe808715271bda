// Drops onto the phrase tree and the phrase text, without windows: the
// place every drop mode lands on, the effect for the keys held, what each
// dropped file becomes, the phrase texts made for files (hostile paths
// included, read back by the macro language's own scanning), and the
// autotext of a phrase dragged onto the phrase text.
#include <gtest/gtest.h>

#include <string>

#include "controls/dragdrop/drag_effects.h"
#include "controls/dragdrop/file_descriptors.h"
#include "editor/editor_drops.h"
#include "editor_world.h"
#include "macros/macro_syntax.h"
#include "macros/standard_macros.h"

namespace qym {
namespace {

using dragdrop::kDropEffectCopy;
using dragdrop::kDropEffectLink;
using dragdrop::kDropEffectMove;
using testing::EditorWorld;

// The tree the cases refer to: the phrase file holds Letters, with Dear, Yours and Inner in this
// order, and behind it the automatic list Recent with one Entry. The order matters, since the
// expected spots name previous siblings.
class DropSpots : public ::testing::Test {
 protected:
  void SetUp() override {
    main = w.main.get();
    letters = w.Folder(main, u"Letters");
    dear = w.Phrase(letters, u"Dear");
    yours = w.Phrase(letters, u"Yours");
    inner = w.Folder(letters, u"Inner");
    TItemPtr list = w.main->NewFileItem(ikExtendedFile, main, u"Recent", u"alice");
    recent = list.get();
    // `recent` is a plain pointer that the tests use after the local owner `list` has gone, so the
    // list has to be in the tree before SetUp ends.
    main->InsertAfter(main->LastChild(), list, false);
    entry = recent->AsFolder()->AddNew(ikPhrase, u"Entry", u"alice", false);
  }
  EditorWorld w;
  TCustomQymFolder* main = nullptr;
  TCustomQymFolder *letters = nullptr, *inner = nullptr;
  TCustomQymData *dear = nullptr, *yours = nullptr, *recent = nullptr, *entry = nullptr;
};

TEST_F(DropSpots, EveryModeAndNodeLandsWhereTheTableSays) {
  // A spot is a folder and the item to land behind, where a null item means the front of the
  // folder; no spot means that nothing can be dropped there. Above Yours is therefore "behind
  // Dear", and above Dear is the front of Letters. Below an expanded folder is the front of that
  // folder, because its first child is what shows beneath it; below a collapsed one is behind the
  // folder. An automatic list takes nothing into itself or beside its entries, but an item may
  // still land behind the list.
  const struct {
    const char* name;
    TDropPlace place;
    TCustomQymData* node;
    bool expanded;
    std::optional<TDropSpot> spot;
  } cases[] = {
      {"above a node with a previous sibling", TDropPlace::Above, yours, false, TDropSpot{letters, dear}},
      {"above a first child", TDropPlace::Above, dear, false, TDropSpot{letters, nullptr}},
      {"above a top-level node", TDropPlace::Above, main, false, std::nullopt},
      {"on a folder", TDropPlace::On, inner, false, TDropSpot{inner, nullptr}},
      {"on the phrase file", TDropPlace::On, main, true, TDropSpot{main, nullptr}},
      {"on a phrase", TDropPlace::On, dear, false, TDropSpot{letters, dear}},
      {"below an expanded folder", TDropPlace::Below, letters, true, TDropSpot{letters, nullptr}},
      {"below a collapsed folder", TDropPlace::Below, inner, false, TDropSpot{letters, inner}},
      {"below a phrase", TDropPlace::Below, yours, false, TDropSpot{letters, yours}},
      {"on an automatic list", TDropPlace::On, recent, false, std::nullopt},
      {"on an entry of an automatic list", TDropPlace::On, entry, false, std::nullopt},
      {"below an automatic list", TDropPlace::Below, recent, false, TDropSpot{main, recent}},
      {"on nothing", TDropPlace::On, nullptr, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<TDropSpot> spot = DropSpotOf(c.place, c.node, c.expanded);
    EXPECT_EQ(spot.has_value(), c.spot.has_value()) << c.name;
    // A mismatch was already reported above. Reading an empty optional is undefined, so the parts
    // are compared only when both exist.
    if (spot && c.spot) {
      EXPECT_EQ(spot->Folder, c.spot->Folder) << c.name;
      EXPECT_EQ(spot->After, c.spot->After) << c.name;
    }
  }
}

// A drop that would put a folder into its own subfolder, or write into a
// read-only phrase file or a folder only another user may write, is
// refused whole: nothing moves, not even the items that could.
TEST_F(DropSpots, ARefusedDropMovesNothing) {
  TCustomQymFolder* locked = w.Folder(main, u"Locked");
  TCustomQymData* kept = w.Phrase(locked, u"Kept");
  // Kept has a write list of its own that differs from its folder's. The last row still names
  // Locked, not Kept: taking an item out is judged by the folder it leaves.
  kept->Permissions().SetWriteUsers(u"*");
  EditorWorld::RestrictToBob(locked);
  TCustomQymFolder* open = w.Folder(main, u"Open");
  // `named` is the item the refusal points at, which need not be one of those dropped: it is the
  // moved folder, the phrase file or the locked folder. Two rows mix a movable Dear with an item
  // that cannot go, so a move made item by item would show as a changed Letters. The row without
  // items stands for files from outside, which a read-only phrase file has to refuse as well.
  const struct {
    const char* name;
    std::vector<TCustomQymData*> items;
    TCustomQymFolder* folder;
    bool readOnly;
    TDropRefusal reason;
    const TCustomQymData* named;
  } cases[] = {
      {"a folder into its own subfolder", {dear, letters}, inner, false, TDropRefusal::IntoItself, letters},
      {"into a read-only file", {dear}, open, true, TDropRefusal::ReadOnlyFile, main},
      {"files into a read-only file", {}, open, true, TDropRefusal::ReadOnlyFile, main},
      {"into a folder only bob may write", {dear}, locked, false, TDropRefusal::NotWritable, locked},
      {"out of a folder only bob may write", {dear, kept}, open, false, TDropRefusal::NotWritable, locked},
  };
  for (const auto& c : cases) {
    w.main->readOnly = c.readOnly;
    // Taken anew for each row. Open needs no copy, as it starts empty and has to stay so.
    const std::vector<std::string> before = EditorWorld::Names(letters), lockedBefore = EditorWorld::Names(locked);
    const TRefusedDrop refused = MoveDroppedItems(c.items, *w.main, c.folder, nullptr);
    // Reset straight after the call, so that the flag reaches neither the next row nor the move
    // after the loop, which has to succeed.
    w.main->readOnly = false;
    EXPECT_EQ(refused.Reason, c.reason) << c.name;
    EXPECT_EQ(refused.Item, c.named) << c.name;
    EXPECT_EQ(EditorWorld::Names(letters), before) << c.name;
    EXPECT_EQ(EditorWorld::Names(locked), lockedBefore) << c.name;
    EXPECT_TRUE(EditorWorld::Names(open).empty()) << c.name;
  }
  // A folder dropped onto itself stays where it is, unasked; the phrases
  // dropped with it move.
  const TRefusedDrop refused = MoveDroppedItems({inner, dear}, *w.main, inner, nullptr);
  EXPECT_EQ(refused.Reason, TDropRefusal::None);
  EXPECT_EQ(EditorWorld::Names(letters), (std::vector<std::string>{"Yours", "Inner"}));
  // Inner is still in Letters and now holds Dear. The folder dropped onto itself was passed over,
  // unlike Letters dropped into Inner, which stopped the whole drop.
  EXPECT_EQ(EditorWorld::Names(inner), std::vector<std::string>{"Dear"});
}

TEST(DropEffects, TheKeysHeldChooseTheEffect) {
  // The rows fix an order of precedence: shift gives a move whatever else is held, then alt gives
  // a link even together with ctrl, then ctrl gives a copy. With no key held the tree decides: a
  // move within the same tree, a copy from elsewhere.
  const struct {
    bool shift, ctrl, alt, sameTree;
    uint32_t effect;
  } cases[] = {
      {false, false, false, true, kDropEffectMove},  {false, false, false, false, kDropEffectCopy},
      {false, false, true, true, kDropEffectLink},   {false, true, true, false, kDropEffectLink},
      {false, true, false, true, kDropEffectCopy},   {false, true, false, false, kDropEffectCopy},
      {true, false, false, false, kDropEffectMove},  {true, true, false, true, kDropEffectMove},
      {true, false, true, false, kDropEffectMove},   {true, true, true, true, kDropEffectMove},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DropEffectByKeys(c.shift, c.ctrl, c.alt, c.sameTree), c.effect)
        << "shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt << " same tree " << c.sameTree;
}

TEST(DropEffects, ASourceOutsideKeepsWhatItOfferedWheneverItAllowsACopy) {
  // A move would tell the source that it may delete its original, so a copy is preferred when both
  // are offered. A source that offers nothing but a move still gets one.
  EXPECT_EQ(OutsideDropEffect(kDropEffectCopy | kDropEffectMove), kDropEffectCopy);
  EXPECT_EQ(OutsideDropEffect(kDropEffectCopy), kDropEffectCopy);
  EXPECT_EQ(OutsideDropEffect(kDropEffectMove), kDropEffectMove);
}

TEST(DroppedFiles, TheExtensionInAnyCaseDecidesWhatAFileBecomes) {
  // The kind alone does not settle the macro: .exe, .com, .bat and .lnk are all Program, but only
  // .exe becomes Run and the others Open. A name without an extension is taken for a folder, and
  // the extension is looked for in the last part of the path, so the dot in "dotted.dir" does not
  // count.
  const struct {
    const char16_t* path;
    TDroppedFile kind;
    // Empty for the kinds that do not become a macro phrase: phrase files, other programs'
    // phrases, word-processor documents and ignored files. FileMacroOf is not called for those.
    std::optional<TFileMacro> macro;
  } cases[] = {
      {u"C:\\Data\\Letters", TDroppedFile::Folder, TFileMacro::OpenFolder},
      {u"C:\\Data\\mine.QYB", TDroppedFile::PhraseFile, std::nullopt},
      {u"C:\\old.gtx", TDroppedFile::OtherPhrases, std::nullopt},
      {u"C:\\old.Dta", TDroppedFile::OtherPhrases, std::nullopt},
      {u"C:\\Tools\\app.EXE", TDroppedFile::Program, TFileMacro::Run},
      {u"C:\\Tools\\app.com", TDroppedFile::Program, TFileMacro::Open},
      {u"C:\\Tools\\go.bat", TDroppedFile::Program, TFileMacro::Open},
      {u"C:\\Desk\\App.lnk", TDroppedFile::Program, TFileMacro::Open},
      {u"C:\\p.bmp", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\p.JPG", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\p.jpeg", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\p.gif", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\p.tif", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\p.Tiff", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\p.png", TDroppedFile::File, TFileMacro::Image},
      {u"C:\\notes.TXT", TDroppedFile::File, TFileMacro::TextFile},
      {u"C:\\letter.doc", TDroppedFile::WordDocument, std::nullopt},
      {u"C:\\letter.DOCX", TDroppedFile::WordDocument, std::nullopt},
      {u"C:\\sheet.xls", TDroppedFile::Ignored, std::nullopt},
      {u"C:\\dotted.dir\\readme", TDroppedFile::Folder, TFileMacro::OpenFolder},
  };
  for (const auto& c : cases) {
    const TDroppedFile kind = DroppedFileKind(c.path);
    EXPECT_EQ(kind, c.kind) << Narrow(c.path);
    if (c.macro) {
      EXPECT_EQ(FileMacroOf(kind, c.path), *c.macro) << Narrow(c.path);
    }
  }
}

// The whole text is one macro whose keyword and parameters are what the
// engine reads; `run` also splits the parameters as the run macro does.
struct ReadBack {
  std::u16string keyword, params;
  // Index of the closing brace, or npos when no macro was found.
  size_t end;
};
ReadBack ReadMacro(const std::u16string& text) {
  size_t open = 0, close = 0;
  // The made-up keyword matches none of the expected ones, so a text without a macro fails the
  // caller's comparison instead of passing as an empty result.
  if (!macros::FindToken(text, 0, open, close)) return {u"<no macro>", u"", std::u16string::npos};
  // `open` is the index of the "{" and `close` that of the "}", and the 2 skips "{#". For "{#run
  // a.exe}" they are 0 and 11, so the 9 characters "run a.exe" are split into keyword and
  // parameters.
  const macros::TTokenParts parts = macros::SplitToken(std::u16string_view(text).substr(open + 2, close - open - 2));
  // Unescaped here, so that the caller can compare the parameters with the path as it was dropped.
  return {parts.Keyword, macros::UnescapeMacroText(parts.Params), close};
}

TEST(DroppedFiles, APathIsOneWholeArgumentOfItsMacroWhateverItHolds) {
  // Each path tries something that could break the macro: blanks, a "}" that could end it early, a
  // complete macro inside a folder name, a backslash right before a brace at the very end, quotes,
  // runs of backslashes, and characters outside ASCII, one of them a surrogate pair.
  const char16_t* paths[] = {
      u"C:\\Plain\\file.txt",
      u"C:\\With blanks\\a b.txt",
      u"C:\\Braces}\\x}.txt",
      u"C:\\{#insert x}\\y.txt",
      u"C:\\ends with\\}",
      u"C:\\Quote \"here\"\\it.exe",
      u"C:\\Back\\\\slashes\\\\\\}.exe",
      u"C:\\\u00C4\U0001F600\\datei.txt",
  };
  const struct {
    TFileMacro macro;
    const char16_t* keyword;
  } macros[] = {{TFileMacro::Image, u"imgfile"},
                {TFileMacro::TextFile, u"textfile"},
                {TFileMacro::OpenFolder, u"openfolder"},
                {TFileMacro::Run, u"run"},
                {TFileMacro::Open, u"open"}};
  for (const char16_t* path : paths) {
    for (const auto& m : macros) {
      const std::u16string text = FilePhraseText(m.macro, path);
      const ReadBack read = ReadMacro(text);
      EXPECT_EQ(read.keyword, m.keyword) << Narrow(text);
      // The macro has to close on the last character of the text. An unescaped "}" from the path
      // would close it earlier and leave the rest as plain text.
      EXPECT_EQ(read.end, text.size() - 1) << "the macro ends before the path does: " << Narrow(text);
      if (m.macro == TFileMacro::Run) {
        // The run macro splits its parameters into several parts, so an unescaped text is not
        // enough here: a path with blanks or quotes has to come out as exactly one part.
        const std::vector<std::u16string> parts = macros::SplitRunText(read.params);
        // Guards parts[0] below, which would be out of range for an empty result. A failure ends
        // the whole test, not just this path.
        ASSERT_EQ(parts.size(), 1u) << Narrow(text);
        EXPECT_EQ(parts[0], path) << Narrow(text);
      } else {
        EXPECT_EQ(read.params, path) << Narrow(text);
      }
    }
  }
  // An ordinary path is written as it came.
  EXPECT_EQ(FilePhraseText(TFileMacro::TextFile, u"C:\\a b\\n.txt"), u"{#textfile C:\\a b\\n.txt}");
  // Blanks alone need no quotes, even for the run macro.
  EXPECT_EQ(FilePhraseText(TFileMacro::Run, u"C:\\a b\\n.exe"), u"{#run C:\\a b\\n.exe}");
}

TEST(DroppedText, TheDescriptionIsCleanedAndCut) {
  // Blanks at both ends go, and control characters become one blank each: the tab gives one, the
  // carriage return and line feed together give the two before "second".
  EXPECT_EQ(DroppedDescription(u"  first\tline\r\nsecond  ", 96), u"first line  second");
  EXPECT_EQ(DroppedDescription(u"abcdef", 4), u"abcd");
  // A character beyond the basic plane is never cut in half.
  EXPECT_EQ(DroppedDescription(u"abc\U0001F600x", 4), u"abc");
  // The limit counts UTF-16 units. The three letters and the pair make exactly 5, so the pair fits
  // here, while a limit of 4 leaves room for half of it and drops it whole.
  EXPECT_EQ(DroppedDescription(u"abc\U0001F600x", 5), u"abc\U0001F600");
}

// The name a target gets for a folder dragged out of the tree, as the
// descriptor carries it (259 characters at most): a name any file system
// takes, always ending in ".qyb".
TEST(DraggedFolder, IsAPhraseFileNamedAfterItsDescription) {
  const std::u16string longName(300, u'x');
  // 254 units and then two pairs. The 255 units left for the name would end inside the first pair,
  // so the cut falls back to 254.
  const std::u16string pairs = std::u16string(254, u'y') + u"\U0001F600\U0001F600";
  // Each character that a file name may not hold becomes its own underscore, so "?*" gives two.
  // Dots and blanks at the end are removed, and an empty description becomes "_", so that
  // something stands before the extension. The 300 characters are cut to 255, which with the 4 of
  // ".qyb" makes the 259 that fit.
  const struct {
    std::u16string description;
    std::u16string name;
  } cases[] = {
      {u"Letters", u"Letters.qyb"},
      {u"Gr\u00FC\u00DFe \u4E16\u754C \U0001F600", u"Gr\u00FC\u00DFe \u4E16\u754C \U0001F600.qyb"},
      {u"A/B: \"C\"?*", u"A_B_ _C___.qyb"},
      {u"Notes. ", u"Notes.qyb"},
      {u"", u"_.qyb"},
      {longName, std::u16string(255, u'x') + u".qyb"},
      // A character beyond the basic plane is never cut in half.
      {pairs, std::u16string(254, u'y') + u".qyb"},
  };
  for (const auto& c : cases) {
    const std::u16string name = DraggedFolderFileName(c.description);
    EXPECT_EQ(name, c.name) << name.size();
    // Written into a descriptor and read back, since a name too long for its field would come back
    // changed even if the comparison above had passed.
    const std::string block = dragdrop::MakeFileGroupDescriptor({name}, true);
    EXPECT_EQ(dragdrop::FileGroupDescriptorNames(block, true), std::vector<std::u16string>{c.name});
  }
}

TEST(DraggedPhrase, GetsAnAutotextFromTheFirstSixCharactersOfItsDescription) {
  EXPECT_EQ(DraggedPhraseAutotext(u"Greetings", 42), u"##Greeti_42");
  // The third character is the only blank among the first six: five remain.
  EXPECT_EQ(DraggedPhraseAutotext(u"My dear friend", 10), u"##Mydea_10");
  // A description shorter than six characters is used whole, and the number is not cut to a fixed
  // width.
  EXPECT_EQ(DraggedPhraseAutotext(u"Hi", 100008), u"##Hi_100008");
  // Both values come out ten above what goes in, so even 0 gives a number of two digits; the upper
  // one has six.
  EXPECT_EQ(DraggedPhraseNumber(0), 10);
  EXPECT_EQ(DraggedPhraseNumber(99998), 100008);
}

}  // namespace
}  // namespace qym
