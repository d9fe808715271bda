// The main phrase file at start: the name rule and the load with its
// logged count.
#include "app/main_file_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/temp_folder.h"
#include "services/base64.h"
#include "services/process_folders.h"
#include "services/logger.h"
#include "services/program_messages.h"
#include "store/extended_file.h"
#include "store/zip_container.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// The rows run in order of fallback: a name that exists wins, a missing or empty name gives
// `phrases.qyb` in the documents folder, and with no documents folder either, the same name in the
// program folder.
TEST(PhraseFileName, AnExistingFileIsTakenElseTheDefaultInTheDocumentsFolder) {
  TempFolder dir;
  const std::u16string existing = dir.File(u"mine.qyb");
  // An empty file is enough: the rule asks whether the name exists, not what the file holds.
  std::ofstream(NativePath(existing)) << "";
  const std::u16string docs = dir.File(u"docs\\");
  const std::u16string program = dir.File(u"program\\");
  const struct {
    std::u16string name, documents, want;
  } rows[] = {
      {existing, docs, existing},
      {dir.File(u"missing.qyb"), docs, docs + u"phrases.qyb"},
      {u"", docs, docs + u"phrases.qyb"},
      {u"", u"", program + u"phrases.qyb"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(WideStringToUTF8(SetPhraseFileName(r.name, r.documents, program)), WideStringToUTF8(r.want));
}

// Keeps the event lines as UTF-8. The base class hands each line to the protected `LogEvent`, so a
// test reads `lines` instead of a log file.
class RecordingLog : public TMainFileEventLog {
 public:
  std::vector<std::string> lines;

 protected:
  void LogEvent(const std::u16string& line) override { lines.push_back(WideStringToUTF8(line)); }
};

TEST(MainPhraseFileStart, TheLoadIsLoggedWithItsPhraseCount) {
  TempFolder dir;
  const std::u16string log = dir.File(u"debug.txt");
  // The logger is shared by the whole program, so the test points it away from this file again
  // before it reads the text back.
  Logger().SetLogFile(log);
  const std::u16string file = dir.File(u"phrases.qyb");
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the load
  // below finds the whole file. Its two `phrase` elements are the 2 expected in the count and in
  // the log line.
  std::ofstream(NativePath(file), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
      << "<phrase><description>" << EncodeBase64("a") << "</description>\r\n</phrase>\r\n"
      << "<phrase><description>" << EncodeBase64("b") << "</description>\r\n</phrase>\r\n</phrases>\r\n";
  // Declared outside the block so that it outlives `main`, which is given a pointer to it.
  RecordingLog events;
  {
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
    main.SetEvents(&events);
    // The clock adds 5 before it answers, so its first reading is 105. With the start given as 90
    // the log must say 105 - 90 = 15ms; one more reading before the duration is taken would make
    // it 20ms.
    uint64_t tick = 100;
    LoadMainPhraseFile(main, file, true, 90, [&] { return tick += 5; });
    EXPECT_EQ(main.ItemCount(), 2);
    EXPECT_TRUE(main.LocationChanged());
    // The match is on the whole line, so nothing may follow the colon and blank.
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(), "OnLoaded: "), events.lines.end());
  }
  Logger().SetLogFile(u"");
  // Read as binary, otherwise Windows would turn the `\r\n` searched for below into `\n`.
  std::ifstream in(NativePath(log), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(") 2 phrases loaded in 15ms\r\n"), std::string::npos) << text;
}

// A phrase file that cannot be read reaches the main window as a posted
// `WM_FileLoadError`; the main window then offers its backup when there is
// one.
TEST(MainPhraseFileStart, ADamagedFileIsReportedAndItsBackupOffered) {
  TempFolder dir;
  // The store's settings, environment and callbacks are global, so the test starts from a reset
  // state before it puts in its own container and message callback.
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
  std::vector<std::pair<unsigned, uintptr_t>> posted;
  StoreCallbacks().PostToMainWindow = [&](unsigned message, uintptr_t wParam) { posted.emplace_back(message, wParam); };
  const std::u16string file = dir.File(u"phrases.qyb");
  // The first four bytes are the signature of a zip entry, but no zip data follows.
  std::ofstream(NativePath(file), std::ios::binary) << std::string("PK\x03\x04", 4) << "not an archive";
  {
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
    LoadMainPhraseFile(main, file, true, 0, [] { return uint64_t(0); });
    // Exactly one message is expected. This has to be an ASSERT because `posted[0]` is read next.
    ASSERT_EQ(posted, (std::vector<std::pair<unsigned, uintptr_t>>{{WM_FileLoadError, 0}}));
    // The posted `wParam` is handed on unchanged. It appears in the brackets of the text, and it
    // decides whether a backup is looked for: 0 here, 1 for the server stream below.
    TLoadErrorReport report = DescribeLoadError(LoadErrorText(), LoadErrorFile(), posted[0].second);
    EXPECT_EQ(report.text, u"Phrase file not loaded (0): " + file + u": Phrase file is damaged!");
    EXPECT_TRUE(report.backup.empty()) << "no backup, nothing offered";
    std::ofstream(NativePath(file + u".bak"), std::ios::binary) << "";
    // The same error is described a second time without a new load: the backup is looked up when
    // the error is described, so one that appeared after the failure is still offered.
    report = DescribeLoadError(LoadErrorText(), LoadErrorFile(), posted[0].second);
    EXPECT_EQ(report.backup, file + u".bak");
    // A server stream has no backup to offer.
    EXPECT_TRUE(DescribeLoadError(LoadErrorText(), LoadErrorFile(), 1).backup.empty());
    EXPECT_TRUE(main.ReadOnly());
  }
  ResetStoreSettings();
}

TEST(MainPhraseFileStart, TheListsAreSwitchedAsTheSettingsSayWithoutRewritingTheMainFile) {
  TempFolder dir;
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
  {
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
    ApplyListSettings(main, TListSettings{});
    EXPECT_EQ(main.ChildCount(), 0) << "without a documents folder no list is made";
    // `DocumentsDir()` returns a reference to a global path, which is why the test clears it at
    // the end.
    DocumentsDir() = dir.Path();
    main.SetSource(dir.File(u"phrases.qyb"), u"", lkLocal, u"");
    // The default settings make the clipboard and last used lists and leave out the other two.
    // Making them must not mark the main file as modified.
    ApplyListSettings(main, TListSettings{});
    EXPECT_NE(main.ClipboardList(), nullptr);
    EXPECT_NE(main.LastUsedList(), nullptr);
    EXPECT_EQ(main.AutoLearnList(), nullptr);
    EXPECT_EQ(main.AutocorrectList(), nullptr);
    EXPECT_FALSE(main.Modified());
    // This differs from the defaults in last used, now off, and autocorrect, now on. A change to
    // lists already set up does count as a modification, unlike the first setup above.
    ApplyListSettings(main, TListSettings{true, false, false, true});
    EXPECT_EQ(main.LastUsedList(), nullptr);
    EXPECT_NE(main.AutocorrectList(), nullptr);
    EXPECT_TRUE(main.Modified());
  }
  DocumentsDir().clear();
  ResetStoreSettings();
}

// The error dialog names the file, the error and its question, each
// apart; a file without a name leaves the name out.
TEST(MainPhraseFileStart, TheLoadErrorDialogNamesTheFileAndTheError) {
  const std::u16string name = u"C:\\Phr\u00E4sen\\\u65E5\u672C.qyb";
  EXPECT_EQ(LoadErrorDialogMessage(u"Phrase file is damaged!", name, u"Restore it?"),
            name + u"\r\rPhrase file is damaged!\r\rRestore it?");
  // With an empty name its `\r\r` goes too, so the message does not begin with blank lines.
  EXPECT_EQ(LoadErrorDialogMessage(u"Phrase file is damaged!", u"", u"Restore it?"),
            u"Phrase file is damaged!\r\rRestore it?");
}

// Texts with the placeholders of the discovery and password texts.
std::u16string PlaceholderTexts(int n) {
  // Any other number comes back as itself, 880 as "T880", so an expected string shows which text
  // was asked for.
  switch (n) {
    case 2601: return u"Found %found%; file %file%; now %server%";
    case 2602: return u"none";
    case 2603: return u"File: %file%";
    case 2604: return u"Server: %server%";
    default: return u"T" + Widen(std::to_string(n));
  }
}

// "phrases.example" has two addresses; a numeric host is its own.
std::vector<std::string> ResolveExample(const std::string& host) {
  if (host == "phrases.example") return {"10.0.0.7", "10.0.0.8"};
  // A failed lookup throws. `DescribeServer` has to absorb that and show the bare name, as the
  // `unknown.example` row expects.
  if (host == "unknown.example") throw std::runtime_error("unknown host");
  return {host};
}

TEST(PasswordRequests, AServerIsShownByItsNameAndItsAddresses) {
  const struct {
    const char16_t* server;
    const char16_t* known;
    const char16_t* shown;
  } rows[] = {
      {u"phrases.example:1030", u"", u"phrases.example:1030 (10.0.0.7, 10.0.0.8)"},
      {u"phrases.example", u"10.0.0.9", u"phrases.example (10.0.0.9)"},
      {u"10.0.0.7:1030", u"", u"10.0.0.7:1030"},
      {u"10.0.0.7:1030", u"10.0.0.7", u"10.0.0.7:1030"},
      {u"unknown.example", u"", u"unknown.example"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(WideStringToUTF8(DescribeServer(row.server, ResolveExample, row.known)), WideStringToUTF8(row.shown));
}

// The box names the file and the server its password goes to; the
// question about a found server names the file, the server it uses and
// the one found.
TEST(PasswordRequests, TheBoxAndTheFoundServersQuestionNameTheFileAndTheServers) {
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
  main.SetDescription(u"Team phrases");
  // No server is set yet, so `%server%` is filled with text 2602, "none".
  EXPECT_EQ(WideStringToUTF8(FoundServerQuestion(main, u"10.0.0.66:5000", u"10.0.0.66", PlaceholderTexts, ResolveExample)),
            "Found 10.0.0.66:5000; file Team phrases; now none");
  main.SetSource(u"", u"phrases.example:1030", lkServer, u"");
  ASSERT_EQ(main.Server(), u"phrases.example:1030");
  EXPECT_EQ(WideStringToUTF8(FoundServerQuestion(main, u"other.example", u"10.0.0.66", PlaceholderTexts, ResolveExample)),
            "Found other.example (10.0.0.66); file Team phrases; now phrases.example:1030 (10.0.0.7, 10.0.0.8)");
  std::u16string prompt;
  TPasswordRequests requests(
      [&](const std::u16string&, const std::u16string& asked) {
        prompt = asked;
        return u"x";
      },
      PlaceholderTexts, ResolveExample);
  std::u16string password;
  ASSERT_TRUE(main.PasswordPending());
  requests.Request(main, false, password);
  EXPECT_EQ(WideStringToUTF8(prompt), "T880\r\rFile: Team phrases\rServer: phrases.example:1030 (10.0.0.7, 10.0.0.8)");
}

// A phrase file's password is asked for with the password box; an empty
// answer is a refusal and the file is remembered as refused.
TEST(PasswordRequests, TheBoxAsksAndAnEmptyAnswerRefuses) {
  struct Asked {
    std::u16string caption, prompt;
  };
  std::vector<Asked> asked;
  // The box returns this variable by reference capture, so clearing it later turns the next answer
  // into a refusal.
  std::u16string answer = u"s\u00E9same \u65E5";
  TPasswordRequests requests(
      [&](const std::u16string& caption, const std::u16string& prompt) {
        asked.push_back({caption, prompt});
        return answer;
      },
      [](int n) { return u"T" + Widen(std::to_string(n)); });
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
  ASSERT_TRUE(main.PasswordPending());
  std::u16string password;
  requests.Request(main, false, password);
  EXPECT_EQ(password, answer);
  EXPECT_EQ(requests.Refused(), nullptr);
  answer.clear();
  // `password` still holds the first answer here; a refusal must overwrite it with an empty
  // string. The `true` selects text 881 instead of 880.
  requests.Request(main, true, password);
  EXPECT_EQ(password, u"");
  EXPECT_EQ(requests.Refused(), &main);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, u"T882");
  // Only the first four characters are compared because lines about the file follow the question.
  EXPECT_EQ(asked[0].prompt.substr(0, 4), u"T880");
  EXPECT_EQ(asked[1].prompt.substr(0, 4), u"T881");
  // A file the server reports without a password is remembered too.
  TQymMainFile other(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
  // No box is shown for this one, and it takes the place of `main` as the file remembered.
  requests.Missing(other);
  EXPECT_EQ(requests.Refused(), &other);
}

}  // namespace
}  // namespace qym
