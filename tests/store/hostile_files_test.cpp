// Small phrase files that hold a great deal (a value of a gigabyte, a
// gigabyte of zeros, a tag with ten million attributes, archives that
// claim less than they hold): each is refused early, reported damaged with
// a short error, never written over, and its load stays far below the
// memory it claims; a long load keeps answering the program's messages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/hostile_phrase_files.h"
#include "phrase_file_world.h"
#include "services/base64.h"
#include "services/program_messages.h"
#include "store/phrase_container.h"
#include "store/phrases.h"
#include "store/zip_container.h"

namespace qym::testing {
namespace {

// The files are made by each test that reads them.
class HostileFile : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileFile, IsRefusedWithAShortErrorAndNeverWrittenOver) {
  const THostileFile file = MakeHostileFile(GetParam());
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
// Loads the file at `path` as the program does, in a process of its own,
// and answers that process's peak memory in MB (-1 when it did not end
// well); `check` tells, in that process, whether the load went as it
// should.
long PeakOfLoad(const std::u16string& path, const std::function<bool(TQymMainFile&, bool refused)>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    bool good = false;
    {
      bool refused = false;
      StoreEnvironment().Container = &ZipPhraseContainer();
      StoreCallbacks().PostToMainWindow = [&](unsigned message, uintptr_t) { refused |= message == WM_FileLoadError; };
      TQymMainFile main(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""});
      main.SetSource(path, u"", lkLocal, u"");
      good = check(main, refused);
      LoadErrorFile() = nullptr;
    }
    _exit(good ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss / 1024;
}

// The load runs in a process of its own, whose peak memory the system
// tells: below 256 MB, whatever the file claims to hold.
TEST_P(HostileFile, IsLoadedInLessThan256MB) {
  const THostileFile file = MakeHostileFile(GetParam());
  testing_support::TempFolder dir;
  const std::u16string path = dir.File(u"hostile.qyb");
  {
    std::ofstream out(NativePath(path), std::ios::binary);
    out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
  }
  const long peakMB = PeakOfLoad(path, [](TQymMainFile&, bool refused) { return refused; });
  ASSERT_GE(peakMB, 0) << "the load was not refused";
  EXPECT_LT(peakMB, 256) << file.name << " claims " << (file.documentSize >> 20) << " MB";
  RecordProperty("peak_MB", int(peakMB));
}
#endif

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(HostileFileNames()),
                         [](const auto& info) { return std::string(info.param); });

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

#ifdef __linux__
// Pictures are read from their own entries: one that claims or holds more
// than the program holds is left out (the phrase loads without it), and
// all of a file's pictures together are never more than it carries and
// 256 MB besides.
TEST(HostileFiles, PictureEntriesAreReadOnlyWithinTheirBounds) {
  auto pictureDocument = [](int phrases) {
    std::string body;
    for (int i = 0; i < phrases; ++i) {
      const std::string name = "p" + std::to_string(i) + ".png";
      body += "<phrase><description>" + EncodeBase64("Logo " + std::to_string(i)) + "</description>\r\n<imgpath>" +
              EncodeBase64(name) + "</imgpath>\r\n<imgformat>" + EncodeBase64(".png") + "</imgformat>\r\n</phrase>\r\n";
    }
    return Document("7.0.6", body);
  };
  auto zeros = [](uint64_t size) { return std::vector<TDocumentPiece>{{std::string(4096, '\0'), size / 4096}}; };
  struct Case {
    const char* name;
    std::string stored;
    std::vector<size_t> pictureSizes;  // of the phrases, as loaded
  };
  const std::string claiming =
      ArchiveOfEntries({{u"p0.png", zeros(uint64_t(300) << 20)}, {u"phrases.qyb", {{pictureDocument(1)}}}});
  THostileFile lying{"", claiming, 0};
  const Case cases[] = {
      {"a picture of 300 MB", claiming, {0}},
      {"a picture of 300 MB claiming 1 MB", ClaimingSize(lying, "", 1 << 20).bytes, {0}},
      {"three pictures of 150 MB",
       ArchiveOfEntries({{u"p0.png", zeros(uint64_t(150) << 20)},
                         {u"p1.png", zeros(uint64_t(150) << 20)},
                         {u"p2.png", zeros(uint64_t(150) << 20)},
                         {u"phrases.qyb", {{pictureDocument(3)}}}}),
       {size_t(150) << 20, 0, 0}},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder dir;
    const std::u16string path = dir.File(u"pictures.qyb");
    std::ofstream(NativePath(path), std::ios::binary).write(c.stored.data(), std::streamsize(c.stored.size()));
    const long peakMB = PeakOfLoad(path, [&](TQymMainFile& main, bool refused) {
      std::vector<size_t> sizes;
      for (TCustomQymData* item = main.FirstChild(); item; item = item->Next())
        sizes.push_back(static_cast<TQymPhrase*>(item)->ImageBytes().size());
      return !refused && sizes == c.pictureSizes;
    });
    EXPECT_GE(peakMB, 0) << c.name << ": not loaded as it should be";
    EXPECT_LT(peakMB, 256) << c.name;
  }
}
#endif

// ------------------------------------------------- unpacked values

// The values of one file, decoded, stay within the file's budget: a file
// of the old format whose compressed texts unpack beyond it is refused
// whole, with a clear text, nothing of it kept, and never written over; one
// within it loads. Compressed texts of 30 MB of letters are 60 MB each as
// the program holds them.
TEST(CompressedValues, AFileThatUnpacksBeyondItsBudgetIsRefusedWholeAndNeverWrittenOver) {
  constexpr uint64_t kMB = 1000000;
  const struct {
    int count;
    uint64_t valueBytes;
    bool loads;
  } rows[] = {
      {2, 30 * kMB, true},
      {3, 30 * kMB, false},
      // As it was found: a file of about a megabyte of nine texts of 100 MB.
      {9, 100 * kMB, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.count) + " values of " + std::to_string(r.valueBytes / kMB) + " MB");
    PhraseFileWorld w;
    const std::u16string path = w.Path(u"old.qyb");
    const std::string bytes = CompressedValuesFile(r.count, r.valueBytes);
    EXPECT_LT(bytes.size(), r.count * r.valueBytes / 500);
    w.OpenMain(path, bytes);
    if (r.loads) {
      EXPECT_TRUE(w.posted.empty()) << WideStringToUTF8(LoadErrorText());
      ASSERT_EQ(w.main->ChildCount(), r.count);
      EXPECT_EQ(static_cast<TQymPhrase*>(w.main->FirstChild())->Text().size(), r.valueBytes);
      continue;
    }
    EXPECT_EQ(w.PostedCount(WM_FileLoadError), 1u);
    const std::string error = WideStringToUTF8(LoadErrorText());
    EXPECT_NE(error.find("more than 128 MB"), std::string::npos) << error;
    EXPECT_EQ(w.main->ChildCount(), 0) << "nothing of a refused file is kept";
    EXPECT_TRUE(w.main->ReadOnly());
    w.main->SetModified(true);
    w.main.reset();
    EXPECT_TRUE(w.ReadBytes(path) == bytes) << "the refused file was written over";
  }
}

#ifdef __linux__
TEST(CompressedValues, AFileThatUnpacksBeyondItsBudgetIsRefusedInLessThan256MB) {
  testing_support::TempFolder dir;
  const std::u16string path = dir.File(u"old.qyb");
  const std::string bytes = CompressedValuesFile(9, 100000000);
  std::ofstream(NativePath(path), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  const long peakMB = PeakOfLoad(path, [](TQymMainFile& main, bool refused) { return refused && main.ChildCount() == 0; });
  ASSERT_GE(peakMB, 0) << "the load was not refused";
  EXPECT_LT(peakMB, 256);
  RecordProperty("peak_MB", int(peakMB));
}
#endif

// ------------------------------------------------------- answering

// A document of many elements: the program answers its messages whenever
// their time has come while the file is still loading, however fast the
// blocks of elements go by, and no oftener (each answer is a round trip to
// the window system). The document lies complete in a plain file, so the
// reading never waits for it: every answer comes from the reading itself,
// which looks at the clock once a block of 256 elements.
TEST(LongLoads, AnswerTheProgramsMessagesWhenTheirTimeHasCome) {
  // Three tag events a phrase (the phrase's opening and end, the
  // description with its text): about 117 blocks of 256 events, several
  // answers by the reading in each row below.
  constexpr int kPhrases = 10000;
  std::string body;
  for (int i = 0; i < kPhrases; ++i)
    body += "<phrase><description>" + EncodeBase64(std::to_string(i)) + "</description>\r\n</phrase>\r\n";
  const struct {
    const char* clock;
    uint64_t msPerLook;  // how far the clock moves each time it is read
  } rows[] = {
      {"a clock that stands still", 0},
      {"a clock that moves a millisecond a look", 1},
      {"a clock that moves the whole interval a look", kAnswerMessagesEveryMs},
  };
  std::vector<int> answers;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.clock);
    PhraseFileWorld w;
    const std::u16string path = w.Path(u"long.xml");
    w.WriteBytes(path, Document("7.0.6", body));
    uint64_t now = 0;
    StoreEnvironment().TickCount = [&] { return now += r.msPerLook; };
    int answered = 0;
    StoreEnvironment().AnswerMessages = [&] {
      EXPECT_TRUE(w.main->Loading());
      ++answered;
    };
    ASSERT_TRUE(w.main->SetSource(path, u"", lkLocal, u""));
    EXPECT_EQ(w.main->ChildCount(), kPhrases);
    answers.push_back(answered);
  }
  // Standing still: the reading's time never comes (the document's end
  // may still answer once, as every wait for it does).
  EXPECT_LE(answers[0], 1);
  const int byReading[] = {0, answers[1] - answers[0], answers[2] - answers[0]};
  // The interval at every look: after every block.
  EXPECT_GE(byReading[2], 2 * kPhrases / 256);
  // A millisecond a look: once in as many blocks as the interval has
  // milliseconds.
  EXPECT_GE(byReading[1], 2);
  EXPECT_LE(byReading[1], byReading[2] / int(kAnswerMessagesEveryMs) + 1);
}

// A value that unpacks large: the program answers between the steps of its
// unpacking (a megabyte each), whether the value is kept or refused.
TEST(LongLoads, AnswerTheProgramsMessagesWhileAValueUnpacks) {
  constexpr uint64_t kMB = 1000000;
  const struct {
    int count;
    uint64_t valueBytes;
    int atLeast;
  } rows[] = {
      {1, 30 * kMB, 25},
      // Refused at 64 MB of its first value: 128 MB as the program holds it.
      {9, 100 * kMB, 55},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.count) + " values of " + std::to_string(r.valueBytes / kMB) + " MB");
    PhraseFileWorld w;
    int answered = 0;
    StoreEnvironment().AnswerMessages = [&] { ++answered; };
    w.OpenMain(w.Path(u"large.qyb"), CompressedValuesFile(r.count, r.valueBytes));
    StoreEnvironment().AnswerMessages = nullptr;
    EXPECT_GE(answered, r.atLeast);
  }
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
  StoreEnvironment().Container = &container;
  StoreEnvironment().AnswerMessages = [&] { container.Answer(); };
  w.OpenMain(w.Path(u"slow.qyb"), "PK the archive");
  EXPECT_TRUE(w.posted.empty());
  ASSERT_EQ(w.main->ChildCount(), 1);
  EXPECT_EQ(w.main->FirstChild()->Description(), u"Hello");
  EXPECT_GE(container.answers, 3);
}

}  // namespace
}  // namespace qym::testing
