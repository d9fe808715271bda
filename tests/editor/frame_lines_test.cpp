// The access-rights line of the file and folder frames: one row per
// permission state, the first matching rule giving the text and what
// fills its "%s".
#include <gtest/gtest.h>

#include "base/text_convert.h"
#include "editor/frame_lines.h"
#include "services/word_lists.h"
#include "store/permissions.h"

namespace qym {
namespace {

// Checks the access-rights line from a table of permission states. For each row a permission
// object is filled, AccessLineText chooses a text number and its fillers for the user "alice", and
// ComposeLineText joins them using a lookup that returns the number itself. "expected" therefore
// shows both the rule taken and what was filled in, as in "726 bob and carol".
struct Row {
  const char* name;
  bool enabled;
  const char16_t *owner, *writeUsers, *writeGroups, *writeDomains;
  const char* expected;
};

TEST(FrameLines, TheAccessLineTellsWhoMayChangeTheItem) {
  // "*" stands for everyone and an empty list for nobody; "Alice" and "ALICE" must match the user
  // whatever their case.
  const Row rows[] = {
      {"no restriction", true, u"alice", u"*", u"*", u"*", "724"},
      {"restrictions switched off", false, u"bob", u"", u"", u"", "724"},
      {"nobody writes, the user owns it", true, u"Alice", u"", u"", u"", "725"},
      {"nobody writes, another owns it", true, u"bob", u"", u"", u"", "726 bob"},
      {"only the user writes", true, u"bob", u"ALICE", u"", u"", "725"},
      {"only named users write", true, u"bob", u"bob,carol", u"", u"", "726 bob and carol"},
      {"only groups write", true, u"bob", u"", u"sales", u"", "727 sales"},
      {"only domains write", true, u"bob", u"", u"", u"OFFICE", "728 OFFICE"},
      {"every group writes", true, u"bob", u"bob", u"*", u"", "729"},
      {"users and groups write", true, u"bob", u"bob", u"sales", u"", "1020 Text 1022, Text 1023"},
      {"every list named", true, u"bob", u"bob", u"sales", u"OFFICE", "1020 Text 1021, Text 1022, Text 1023"},
  };
  // The conjunction is shared, so it is fixed for the rows and put back after them.
  const std::u16string conjunction = ListConjunction();
  ListConjunction() = u" and ";
  for (const Row& row : rows) {
    TQymPermissions p(row.owner);
    p.SetWriteUsers(row.writeUsers);
    p.SetWriteGroups(row.writeGroups);
    p.SetWriteDomains(row.writeDomains);
    p.SetEnabled(row.enabled);
    const TLineText line = AccessLineText(p, u"alice");
    const std::u16string text = ComposeLineText(line, [&line](int n) {
      // The chosen number becomes a pattern such as "727 %s"; any other number asked for on the
      // way reads "Text n".
      return n == line.Number ? UTF8ToWideString(std::to_string(n)) + u" %s" : u"Text " + UTF8ToWideString(std::to_string(n));
    });
    // A line without a filler ends in the blank before "%s", so "724 " is trimmed to "724".
    std::string got = WideStringToUTF8(text);
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, row.expected) << row.name;
  }
  ListConjunction() = conjunction;
}

}  // namespace
}  // namespace qym
