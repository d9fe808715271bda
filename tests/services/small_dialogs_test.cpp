/*
 * Checks the text rules behind some small dialogs without opening a window: shortening a path for
 * display, joining a comma list into a phrase, and proposing and reading back a server address.
 * The functions are fed tables of inputs and expected texts. The list conjunction and the list of
 * found servers are shared state, so the tests that change them put them back or empty them before
 * they end.
 */
#include "services/small_dialogs.h"

#include <gtest/gtest.h>

#include "services/word_lists.h"

namespace qym {
namespace {

TEST(ShortenPath, DropsFolderNamesFromTheMiddleAndCutsANameWithoutFoldersFromTheLeft) {
  struct Case {
    const char16_t* path;
    int maxLen;
    const char16_t* shown;
  };
  const Case cases[] = {
      // Short enough: as it stands.
      {u"C:\\Data\\phrases.qyb", 128, u"C:\\Data\\phrases.qyb"},
      {u"C:\\Data\\phrases.qyb", 22, u"C:\\Data\\phrases.qyb"},
      // Leading "..\" parts become one "...\".
      {u"..\\..\\data\\phrases.qyb", 128, u"...\\data\\phrases.qyb"},
      // Folder names from the middle go until the rest fits.
      {u"C:\\Users\\Example\\AppData\\Roaming\\Quillorymatic\\phrases.qyb", 40,
       u"C:\\Users\\Example\\...\\phrases.qyb"},
      {u"\\\\server\\share\\team\\phrases\\common\\phrases.qyb", 30, u"\\\\server\\share\\...\\phrases.qyb"},
      // No "\" right of the middle: the front goes.
      {u"C:\\averyveryverylongfilenamewithoutanyfolder.txt", 20,
       u"...\\averyveryverylongfilenamewithoutanyfolder.txt"},
      // No "\" at all: cut from the left, never emptied.
      {u"abcdefghijklmnopqrstuvwxyz0123456789.txt", 20, u"...xyz0123456789.txt"},
      {u"\u65E5\u672C\u8A9E\u306E\u9577\u3044\u30D5\u30A1\u30A4\u30EB\u540D.txt", 10, u"...\u30A4\u30EB\u540D.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortenPath(c.path, c.maxLen), c.shown) << WideStringToUTF8(c.path) << " " << c.maxLen;
}

TEST(JoinListText, JoinsThePiecesInTheOrderOfTheText) {
  const std::u16string saved = ListConjunction();
  // Changes the shared text through the returned reference. The checks below are EXPECT, not
  // ASSERT, so a failed case still reaches the line that restores it.
  ListConjunction() = u" and ";
  struct Case {
    const char16_t* text;
    const char16_t* joined;
  };
  // Empty pieces vanish before the conjunction is placed, so stray commas neither leave gaps nor
  // count as the last piece.
  const Case cases[] = {
      {u"", u""},
      {u"a", u"a"},
      {u"a,b", u"a and b"},
      {u"a,b,c", u"a, b and c"},
      {u",Clipboard,,Learned,Last used,", u"Clipboard, Learned and Last used"},
      {u"\u00C4pfel,Birnen,\u00DCbrige", u"\u00C4pfel, Birnen and \u00DCbrige"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinListText(c.text), c.joined) << WideStringToUTF8(c.text);
  ListConjunction() = saved;
}

TEST(ServerAddress, TheProposalSplitsAtTheFirstColonAndFallsBackOnTheFirstFoundServer) {
  struct Case {
    const char16_t* current;
    bool autoChecked;
    const char16_t* ip;
    int port;
    bool autoFind;
  };
  // A port that is no positive number falls back to 1026. In "host:80:90" the split at the first
  // colon leaves "80:90", which is no number either.
  const Case cases[] = {
      {u"", false, u"", 1026, true},
      {u"192.168.0.5:2000", false, u"192.168.0.5", 2000, false},
      {u"192.168.0.5:2000", true, u"192.168.0.5", 2000, true},
      {u"phraseserver", false, u"phraseserver", 1026, false},
      {u"host:abc", false, u"host", 1026, false},
      {u"host:0", false, u"host", 1026, false},
      {u"host:-5", false, u"host", 1026, false},
      {u"host:80:90", false, u"host", 1026, false},
  };
  // A server left in the list would be proposed for the empty address in the first case.
  FoundServers().Clear();
  for (const Case& c : cases) {
    const TServerProposal p = ProposeServerAddress(c.current, c.autoChecked);
    EXPECT_EQ(p.ip, c.ip) << WideStringToUTF8(c.current);
    EXPECT_EQ(p.port, c.port) << WideStringToUTF8(c.current);
    EXPECT_EQ(p.autoFind, c.autoFind) << WideStringToUTF8(c.current);
  }
  // Without a current address the first server found is proposed.
  FoundServers().Add(u"10.0.0.7:1030");
  FoundServers().Add(u"10.0.0.8:1026");
  const TServerProposal found = ProposeServerAddress(u"", false);
  EXPECT_EQ(found.ip, u"10.0.0.7");
  EXPECT_EQ(found.port, 1030);
  // With a server to propose, automatic search stays off; the same call with an empty list turned
  // it on.
  EXPECT_FALSE(found.autoFind);
  FoundServers().Clear();
}

TEST(ServerAddress, TheAnswerIsAutoOrAnAddressWithAnIpOfSevenCharactersAtLeast) {
  struct Case {
    bool confirmed, autoFind;
    const char16_t* ip;
    int port;
    const char16_t* answer;
  };
  const Case cases[] = {
      {false, true, u"10.0.0.7", 1026, u""},       {false, false, u"10.0.0.7", 1026, u""},
      {true, true, u"", 1026, u"auto"},             {true, true, u"10.0.0.7", 99, u"auto"},
      {true, false, u"10.0.0.7", 1026, u"10.0.0.7:1026"}, {true, false, u"1.2.3.4", 65535, u"1.2.3.4:65535"},
      {true, false, u"1.2.3.", 1026, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerAddressAnswer(c.confirmed, c.autoFind, c.ip, c.port), c.answer);
}

}  // namespace
}  // namespace qym
