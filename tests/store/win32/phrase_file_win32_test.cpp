// Saving a phrase file under Windows: the new content replaces the old
// file through its temporary copy, also when the name is not ASCII.
#include <gtest/gtest.h>

#include "store/phrase_file_world.h"
#include "services/base64.h"

namespace qym::testing {
namespace {

TEST(PhraseFileWin32, SavingReplacesTheFileAndKeepsTheBackup) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"Phr\u00E4ses \u4E2D.qyb");
  w.OpenMain(path, "");
  w.Phrase(w.main.get(), u"First");
  w.main->Flush();
  const std::string first = w.ReadBytes(path);
  EXPECT_NE(first.find(EncodeBase64("First")), std::string::npos);
  w.Phrase(w.main.get(), u"Second");
  w.main->Flush();
  EXPECT_EQ(w.ReadBytes(path + u".bak"), first);
  EXPECT_NE(w.ReadBytes(path).find(EncodeBase64("Second")), std::string::npos);
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  // And it reads back.
  w.main->Reload();
  EXPECT_EQ(w.main->ChildCount(), 2);
  EXPECT_FALSE(w.main->ReadOnly());
}

}  // namespace
}  // namespace qym::testing
