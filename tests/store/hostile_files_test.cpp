// Small phrase files that hold a great deal (a value of a gigabyte, a
// gigabyte of zeros, a tag with ten million attributes, archives that
// claim less than they hold): each is refused early, reported damaged with
// a short error, never written over, and its load stays far below the
// memory it claims; a long load keeps answering the program's messages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "hostile_phrase_files.h"
#include "phrase_file_world.h"
#include "services/base64.h"
#include "services/program_messages.h"
#include "store/phrase_container.h"
#include "store/zip_container.h"

namespace qym::testing {
namespace {

void PrintTo(const THostileFile& f, std::ostream* os) { *os << f.name; }

class HostileFile : public ::testing::TestWithParam<THostileFile> {};

TEST_P(HostileFile, IsRefusedWithAShortErrorAndNeverWrittenOver) {
  const THostileFile& file = GetParam();
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"hostile.qyb");
  w.OpenMain(path, file.bytes);
  EXPECT_EQ(w.posted, (std::vector<std::pair<unsigned, uintptr_t>>{{WM_FileLoadError, 0}}));
  const std::string error = WideStringToUTF8(LoadErrorText());
  EXPECT_TRUE(error == "Phrase file is damaged!" || error.rfind("XML Parsing Error: ", 0) == 0) << error;
  EXPECT_LT(error.size(), 200u) << error;
  for (const std::string& line : w.events.lines) EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
  EXPECT_TRUE(w.main->ReadOnly());
  w.main->SetModified(true);
  w.main.reset();
  EXPECT_EQ(w.ReadBytes(path), file.bytes);
  EXPECT_FALSE(w.Exists(path + u".tmp"));
}

#ifdef __linux__
// The load runs in a process of its own, whose peak memory the system
// tells: below 256 MB, whatever the file claims to hold.
TEST_P(HostileFile, IsLoadedInLessThan256MB) {
  const THostileFile& file = GetParam();
  testing_support::TempFolder dir;
  const std::u16string path = dir.File(u"hostile.qyb");
  {
    std::ofstream out(NativePath(path), std::ios::binary);
    out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool refused = false;
    {
      StoreSettings().Container = &ZipPhraseContainer();
      StoreSettings().PostToMainWindow = [&](unsigned message, uintptr_t) { refused |= message == WM_FileLoadError; };
      TQymMainFile main(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""});
      main.SetSource(path, u"", lkLocal, u"");
      LoadErrorFile() = nullptr;
    }
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the load was not refused";
  const long peakMB = usage.ru_maxrss / 1024;
  EXPECT_LT(peakMB, 256) << file.name << " claims " << (file.documentSize >> 20) << " MB";
  RecordProperty("peak_MB", int(peakMB));
}
#endif

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain-XML file larger than the program holds is refused before it is
// read (the file here takes no room on the disk: it is sparse).
TEST(HostileFiles, APlainFileLargerThan256MBIsNotRead) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"plain.qyb");
  w.WriteBytes(path, Document("7.0.6", "<phrase><description>SGVsbG8=</description>\r\n<text>"));
  std::filesystem::resize_file(NativePath(path), 300000000);
  ASSERT_TRUE(w.main->SetSource(path, u"", lkLocal, u""));
  EXPECT_EQ(w.PostedCount(WM_FileLoadError), 1u);
  EXPECT_EQ(LoadErrorText(), u"Phrase file is damaged!");
  EXPECT_EQ(w.events.CountOf("log:Load failed: Phrase file is damaged! (it is larger than 256 MB (300000000 bytes))"),
            1u);
  EXPECT_EQ(w.main->ChildCount(), 0);
}

// Documents that do not begin as phrase documents are refused at their
// first bytes; those that do may start with a byte order mark, blank
// lines, and with or without the declaration.
TEST(HostileFiles, ADocumentIsRefusedUnlessItBeginsAsAPhraseDocument) {
  const struct {
    std::string document;
    bool read;
  } rows[] = {
      {Document("7.0.6", ""), true},
      {"\xEF\xBB\xBF" + Document("7.0.6", ""), true},
      {"\r\n\r\n<phrases>\r\n</phrases>\r\n", true},
      {"<?xml version=\"1.0\"?>\r\n<phrases shortcut=\"1\">\r\n</phrases>\r\n", true},
      {std::string(4096, '\0'), false},
      {"<?xml version=\"1.0\"?>\r\n<html><body>x</body></html>\r\n", false},
      {"<phrasesx>\r\n</phrasesx>\r\n", false},
      {"<?xml version=\"1.0\"" + std::string(600, ' ') + "?>\r\n<phrases>\r\n</phrases>\r\n", false},
      {"Just some text\r\n", false},
  };
  for (const auto& r : rows) {
    for (bool archive : {false, true}) {
      PhraseFileWorld w;
      if (archive) w.UseArchives();
      const std::string stored =
          archive ? ArchiveOfPieces({{r.document}}) : r.document;
      w.OpenMain(w.Path(u"p.qyb"), stored);
      EXPECT_EQ(w.PostedCount(WM_FileLoadError), r.read ? 0u : 1u) << r.document.substr(0, 40) << " archive " << archive;
      if (!r.read) EXPECT_EQ(LoadErrorText(), u"Phrase file is damaged!");
    }
  }
}

// ------------------------------------------------------- answering

// A document of many elements: the program answers its messages again and
// again while the file is still loading.
TEST(LongLoads, AnswerTheProgramsMessagesWhileTheyRead) {
  PhraseFileWorld w;
  w.UseArchives();
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "<phrase><description>" + EncodeBase64(std::to_string(i)) + "</description>\r\n</phrase>\r\n";
  const std::u16string path = w.Path(u"long.qyb");
  w.WriteBytes(path, ArchiveOfPieces({{Document("7.0.6", body)}}));
  int answered = 0;
  StoreSettings().AnswerMessages = [&] {
    EXPECT_TRUE(w.main->Loading());
    ++answered;
  };
  ASSERT_TRUE(w.main->SetSource(path, u"", lkLocal, u""));
  EXPECT_EQ(w.main->ChildCount(), 5000);
  // Two elements a phrase: every 4096 elements, and while the document
  // was arriving.
  EXPECT_GE(answered, 2);
}

// A document that is slow to arrive: the program answers while it waits.
class SlowContainer : public IPhraseContainer {
 public:
  struct TSlowDocument : IStoredDocument {
    TTextFeed feed{4096};
    std::thread producer;
    ~TSlowDocument() override {
      feed.Cancel();
      if (producer.joinable()) producer.join();
    }
    TTextFeed& Feed() override { return feed; }
    IPhraseArchive* Archive() override { return nullptr; }
  };

  std::unique_ptr<IStoredDocument> Open(std::string) override {
    auto document = std::make_unique<TSlowDocument>();
    TTextFeed& feed = document->feed;
    document->producer = std::thread([this, &feed] {
      const std::string part = Document("7.0.6", "<phrase><description>SGVsbG8=</description>\r\n</phrase>\r\n");
      feed.Append(part.data(), part.size() / 2);
      // The rest comes once the waiting load has answered three times.
      std::unique_lock lock(mutex);
      answered.wait(lock, [&] { return answers >= 3 || feed.Cancelled(); });
      feed.Append(part.data() + part.size() / 2, part.size() - part.size() / 2);
      feed.Finish();
    });
    return document;
  }
  std::unique_ptr<IDocumentTarget> Create(const TCustomQymFile& file) override {
    return ZipPhraseContainer().Create(file);
  }
  void Answer() {
    std::lock_guard lock(mutex);
    ++answers;
    answered.notify_all();
  }

  std::mutex mutex;
  std::condition_variable answered;
  int answers = 0;
};

TEST(LongLoads, AnswerTheProgramsMessagesWhileTheDocumentArrives) {
  PhraseFileWorld w;
  SlowContainer container;
  StoreSettings().Container = &container;
  StoreSettings().AnswerMessages = [&] { container.Answer(); };
  w.OpenMain(w.Path(u"slow.qyb"), "PK the archive");
  EXPECT_TRUE(w.posted.empty());
  ASSERT_EQ(w.main->ChildCount(), 1);
  EXPECT_EQ(w.main->FirstChild()->Description(), u"Hello");
  EXPECT_GE(container.answers, 3);
}

}  // namespace
}  // namespace qym::testing
