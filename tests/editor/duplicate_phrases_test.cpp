// Duplicate phrases as the importers remove them: what counts as equal,
// how abbreviations merge and are tidied, siblings and the reference tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/duplicate_phrases.h"
#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;
using Names = std::vector<std::string>;

TEST(DuplicatePhrases, AlternativesAreFoundWholeWithoutRegardToCase) {
  // `at` is an index into the autotext, npos when nothing is found. In "abcd|abc" the match at 0
  // is followed by a "d" and so is not a whole alternative; the one after the bar, at 5, is. An
  // empty alternative is not found even in a filled autotext.
  const struct {
    const char16_t *autotext, *alternative;
    size_t at;
  } cases[] = {
      {u"abc", u"abc", 0},          {u"x|ABC", u"abc", 2},      {u"abcd|abc", u"abc", 5},
      {u"xabc|y", u"abc", std::u16string::npos}, {u"", u"abc", std::u16string::npos},
      {u"abc", u"", std::u16string::npos},      {u"|abc|", u"abc", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindAlternative(c.autotext, c.alternative), c.at) << WideStringToUTF8(c.autotext);
}

TEST(DuplicatePhrases, MergedAutotextsKeepTheirOrderAndCountWhatWasThere) {
  // Both steps add to one counter, so `dropped` is their sum. For "a|b" and "b|c|a", merging
  // appends c and drops b and a, which makes 2, and tidying finds nothing more. An empty base
  // leaves a leading bar, "|a"; tidying removes it without counting it.
  const struct {
    const char16_t *base, *add, *merged, *cleaned;
    int dropped;
  } cases[] = {
      {u"abc", u"ABC|x", u"abc|x", u"abc|x", 1},
      {u"hi", u"hey", u"hi|hey", u"hi|hey", 0},
      {u"", u"a", u"|a", u"a", 0},
      {u"a|b", u"b|c|a", u"a|b|c", u"a|b|c", 2},
  };
  for (const auto& c : cases) {
    TDuplicateCounts counts;
    EXPECT_EQ(MergeAutotexts(c.base, c.add, counts), c.merged) << WideStringToUTF8(c.base);
    EditorWorld world;
    // The phrase's own text is "text", which is in none of the rows, so tidying has no reason to
    // drop an alternative for being equal to it.
    TQymPhrase* p = world.Phrase(world.main.get(), u"P", u"", u"text");
    // Set from the expected value and not from the merge result, so a wrong merge does not also
    // spoil the check of the tidying.
    p->SetAutotext(c.merged);
    CleanAutotext(*p, counts);
    EXPECT_EQ(p->Autotext(), c.cleaned) << WideStringToUTF8(c.base);
    EXPECT_EQ(counts.DroppedAlternatives, c.dropped) << WideStringToUTF8(c.base);
  }
}

TEST(DuplicatePhrases, TidyingDropsThePhrasesOwnTextEmptiesAndRepeats) {
  EditorWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"P", u"hi|Hello||hey|hi|", u"hello");
  TDuplicateCounts counts;
  CleanAutotext(*p, counts);
  EXPECT_EQ(p->Autotext(), u"hi|hey");
  // Four pieces go: "Hello", which is the phrase's text in another case, two empty ones and the
  // second "hi". The counter still rises by only 1, so it is no measure of how many pieces
  // disappeared.
  EXPECT_EQ(counts.DroppedAlternatives, 1);
}

TEST(DuplicatePhrases, EqualPhrasesShareTextsAndOptionsButNeverPictures) {
  EditorWorld world;
  TQymPhrase* a = world.Phrase(world.main.get(), u"A", u"a", u"same");
  TQymPhrase* b = world.Phrase(world.main.get(), u"B", u"b", u"same");
  EXPECT_TRUE(PhrasesEqual(*a, *b)) << "descriptions and autotexts are not compared";
  b->SetAutoModeRight(bmNothing);
  EXPECT_FALSE(PhrasesEqual(*a, *b)) << "boundaries differ";
  // Puts the boundary back, so that the RTF alone makes the difference in the next comparison.
  b->SetAutoModeRight(a->AutoModeRight());
  b->SetContentFromStreams(u"same", u"{\\rtf1 same}", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(PhrasesEqual(*a, *b)) << "one has RTF";
  const std::string picture = "GIF89a";
  // Both phrases get the same bytes, extension and text and neither has RTF any more, so nothing
  // but the rule about pictures can make them unequal.
  b->SetContentFromStreams(u"same", u"", u"", &picture, nullptr, u".gif", u"");
  a->SetContentFromStreams(u"same", u"", u"", &picture, nullptr, u".gif", u"");
  EXPECT_FALSE(PhrasesEqual(*a, *b)) << "pictures are never merged";
}

TEST(DuplicatePhrases, EqualSiblingsBecomeTheFirstWithAllAbbreviations) {
  EditorWorld world;
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"F");
  world.Phrase(folder, u"First", u"abc", u"text");
  world.Phrase(folder, u"Second", u"ABC|x", u"text");
  world.Phrase(folder, u"Other", u"o", u"other");
  // A variable whose name equals the phrases' text. It has to survive, as only phrases are merged.
  world.Item(folder, ikVariable, u"text");
  int pumped = 0;
  const TDuplicateCounts counts = OptimizeFolder(*folder, [&pumped] { ++pumped; });
  EXPECT_EQ(EditorWorld::Names(folder), (Names{"First", "Other", "text"}));
  // The first sibling survives. Of "ABC|x" it takes over x, while ABC is dropped as a repeat of
  // abc; that is the one dropped alternative counted below.
  EXPECT_EQ(folder->FirstChild()->AsData()->Autotext(), u"abc|x");
  EXPECT_EQ(counts.DeletedPhrases, 1);
  EXPECT_EQ(counts.DroppedAlternatives, 1);
  // The callback has to run during the work, but how often is left open.
  EXPECT_GT(pumped, 0);
}

TEST(DuplicatePhrases, APhraseFoundElsewhereGoesAndEmptiedSubfoldersWithIt) {
  EditorWorld world;
  TCustomQymFolder* kept = world.Folder(world.main.get(), u"Kept");
  TQymPhrase* original = world.Phrase(kept, u"Original", u"o", u"text");
  TCustomQymFolder* imported = world.Folder(world.main.get(), u"Imported");
  world.Phrase(imported, u"Copy", u"c", u"text");
  world.Phrase(imported, u"New", u"n", u"new");
  TCustomQymFolder* sub = world.Folder(imported, u"Sub");
  world.Phrase(sub, u"Copy 2", u"c2", u"text");
  // The reference tree contains the imported folder itself, and New still survives: a phrase does
  // not count as its own duplicate. With false, subfolders are left alone, so Copy 2 stays in Sub.
  const TDuplicateCounts flat = DeleteDuplicatePhrases(*imported, *world.main, false);
  EXPECT_EQ(EditorWorld::Names(imported), (Names{"New", "Sub"}));
  EXPECT_EQ(flat.DeletedPhrases, 1);
  EXPECT_EQ(original->Autotext(), u"o|c");
  // With true the search goes down into Sub. Copy 2 is its only phrase, so Sub ends up empty and
  // is removed too.
  DeleteDuplicatePhrases(*imported, *world.main, true);
  EXPECT_EQ(EditorWorld::Names(imported), (Names{"New"}));
  EXPECT_EQ(original->Autotext(), u"o|c|c2");
}

}  // namespace
}  // namespace qym
