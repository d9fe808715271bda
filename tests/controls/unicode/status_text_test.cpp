// The TABs that align the text of a status-bar part.
#include <gtest/gtest.h>

#include "controls/unicode/status_text.h"

namespace qym {
namespace {

TEST(StatusText, TheTextGetsExactlyTheTabsOfItsAlignment) {
  struct Case {
    const char16_t* text;
    int tabs;
    const char16_t* shown;
  };
  const Case cases[] = {
      {u"Gr\u00FC\u00DFe \U0001F600", 1, u"\tGr\u00FC\u00DFe \U0001F600"},  // centred: one inserted
      {u"a", 2, u"\t\ta"},                                                  // right: two inserted
      {u"\ta", 2, u"\t\ta"},                                                // one missing
      {u"\t\ta", 1, u"\ta"},                                                // one too many
      {u"\t\t\ta", 0, u"a"},
      {u"a\tb", 0, u"a\tb"},  // only leading TABs count
      {u"", 1, u"\t"},
      {u"\t", 0, u""},
      {u"a", -1, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(WithLeadingTabs(c.text, c.tabs), c.shown);
    EXPECT_EQ(LeadingTabs(c.shown), std::max(c.tabs, 0));
  }
  EXPECT_EQ(AlignmentTabs(taLeftJustify), 0);
  EXPECT_EQ(AlignmentTabs(taCenter), 1);
  EXPECT_EQ(AlignmentTabs(taRightJustify), 2);
}

}  // namespace
}  // namespace qym
