// The help's topics and addresses: every topic has a context number and a
// keyword of its own; the installed manual's address keeps the topic after
// a path with blanks, "#" or "%", and an unknown keyword opens the first
// page rather than an address the manual has no anchor for.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "services/help_topics.h"

namespace qym {
namespace {

TEST(HelpTopics, NumbersAndKeywordsAreUniqueAndFindEachOther) {
  std::set<int> contexts;
  std::set<std::u16string> keywords;
  for (const THelpTopic& topic : HelpTopics()) {
    const std::u16string keyword = topic.keyword;
    EXPECT_GT(topic.context, 0) << topic.about;
    EXPECT_TRUE(contexts.insert(topic.context).second) << topic.about;
    EXPECT_TRUE(keywords.insert(keyword).second) << topic.about;
    // An anchor of the manual and a part of an address as it is.
    EXPECT_FALSE(keyword.empty());
    for (char16_t c : keyword) EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) << topic.about;
    EXPECT_EQ(HelpKeywordOf(topic.context), keyword);
    EXPECT_EQ(HelpContextOf(keyword), topic.context);
  }
  EXPECT_EQ(HelpKeywordOf(0), u"");
  EXPECT_EQ(HelpContextOf(u"nosuchtopic"), 0);
}

TEST(HelpTopics, TheManualLiesInTheLanguagesFolderBesideTheProgram) {
  EXPECT_EQ(ManualPath(u"C:\\Program Files\\Quillorymatic\\", u"409"),
            u"C:\\Program Files\\Quillorymatic\\docs6\\409\\manual.htm");
  EXPECT_EQ(ManualPath(u"D:\\Tools", u"407"), u"D:\\Tools\\docs6\\407\\manual.htm");
}

struct AddressCase {
  const char16_t* path;
  const char16_t* keyword;
  const char16_t* address;
};

TEST(HelpTopics, TheInstalledManualsAddressEndsInItsTopic) {
  const AddressCase cases[] = {
      {u"C:\\Q\\docs6\\409\\manual.htm", u"edit", u"file:///C:/Q/docs6/409/manual.htm#edit"},
      {u"C:\\Program Files\\Q\\docs6\\409\\manual.htm", u"asc",
       u"file:///C:/Program%20Files/Q/docs6/409/manual.htm#asc"},
      // A "#" or "%" of a folder's name is no topic and no escape.
      {u"C:\\C# 100%\\docs6\\409\\manual.htm", u"options", u"file:///C:/C%23%20100%25/docs6/409/manual.htm#options"},
      {u"\\\\server\\share\\docs6\\409\\manual.htm", u"server", u"file://///server/share/docs6/409/manual.htm#server"},
      {u"C:\\Q\\docs6\\409\\manual.htm", u"", u"file:///C:/Q/docs6/409/manual.htm#contents"},
      {u"C:\\Q\\docs6\\409\\manual.htm", u"x\"onload", u"file:///C:/Q/docs6/409/manual.htm#contents"},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(ManualFileAddress(c.path, c.keyword), c.address);
}

TEST(HelpTopics, WithoutTheManualTheOnlineManualOpensAtTheSameTopic) {
  EXPECT_EQ(OnlineManualAddress(u"409", u"findreplace"), std::u16string(kOnlineManualRoot) + u"409/manual.htm#findreplace");
  EXPECT_EQ(OnlineManualAddress(u"407", u"no such topic"), std::u16string(kOnlineManualRoot) + u"407/manual.htm#contents");
}

}  // namespace
}  // namespace qym
