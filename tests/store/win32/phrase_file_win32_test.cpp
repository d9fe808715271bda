// Saving a phrase file under Windows: the new content replaces the old
// file through its temporary copy, also when the name is not ASCII; in the
// archive form the old content is the backup, a read-only file is left
// alone, and an interrupted save is kept.
#include <gtest/gtest.h>

#include <windows.h>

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

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The local time as a DOS date (high half) and time.
uint32_t LocalDosNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  WORD date = 0, time = 0;
  SystemTimeToFileTime(&now, &file);
  FileTimeToDosDateTime(&file, &date, &time);
  return static_cast<uint32_t>(date) << 16 | time;
}

TEST(PhraseFileWin32, AnArchiveIsReplacedAtomicallyKeepingItsBackup) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"Archiv \u00C4.qyb");
  w.OpenMain(path, "");
  w.Phrase(w.main.get(), u"First");
  const uint32_t before = LocalDosNow();
  w.main->Flush();
  const uint32_t after = LocalDosNow();
  const std::string first = w.ReadBytes(path);
  ASSERT_EQ(first.substr(0, 2), "PK");
  // The document's entry is dated with the save, in local time.
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(first[i])); };
  const uint32_t written = (byte(12) | byte(13) << 8) << 16 | byte(10) | byte(11) << 8;
  EXPECT_GE(written, before);
  EXPECT_LE(written, after);
  w.Phrase(w.main.get(), u"Second");
  w.main->Flush();
  EXPECT_EQ(w.ReadBytes(path + u".bak"), first);
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  w.main->Reload();
  EXPECT_EQ(w.main->ChildCount(), 2);
  EXPECT_TRUE(w.posted.empty());
}

TEST(PhraseFileWin32, AFileWithTheReadOnlyAttributeIsNotWrittenAndStaysModified) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"ro.qyb");
  w.OpenMain(path, "");
  w.Phrase(w.main.get(), u"Edit");
  ASSERT_TRUE(SetFileAttributesW(W(path), FILE_ATTRIBUTE_READONLY));
  w.main->Flush();
  EXPECT_TRUE(w.main->Modified());
  EXPECT_EQ(w.ReadBytes(path), "");
  ASSERT_TRUE(SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL));
  w.main->Flush();
  EXPECT_FALSE(w.main->Modified());
  EXPECT_EQ(w.ReadBytes(path).substr(0, 2), "PK");
}

TEST(PhraseFileWin32, AnInterruptedSaveIsKeptAsideAtTheLoadWhenItHoldsOtherWork) {
  const std::string onlyCopy = AsAnotherProgram([](PhraseFileWorld& other) {
    other.OpenMain(other.Path(u"x.qyb"), Document("7.0.6", "<phrase><description>" + EncodeBase64("The only copy") +
                                                                "</description>\r\n</phrase>\r\n"));
    TMemoryStream stored;
    other.main->SaveToArchiveStream(stored);
    return std::string(stored.View());
  });
  for (const std::string& tmp : {onlyCopy, std::string("half a save")}) {
    PhraseFileWorld w;
    w.UseArchives();
    const std::u16string path = w.Path(u"p.qyb");
    w.WriteBytes(path + u".tmp", tmp);
    w.OpenMain(path, "");
    const bool kept = tmp == onlyCopy;
    EXPECT_EQ(w.PostedCount(WM_FileLoadWarning), kept ? 1u : 0u);
    EXPECT_FALSE(w.Exists(path + u".tmp"));
    EXPECT_EQ(w.Exists(path + u".tmp.recovered"), kept);
    if (kept) EXPECT_EQ(w.ReadBytes(path + u".tmp.recovered"), onlyCopy);
  }
}

}  // namespace
}  // namespace qym::testing
