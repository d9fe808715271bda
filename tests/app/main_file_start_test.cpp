// The main phrase file at start: the name rule and the load with its
// logged count.
#include "app/main_file_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/temp_folder.h"
#include "services/base64.h"
#include "services/logger.h"

namespace qym {
namespace {

using testing_support::TempFolder;

TEST(PhraseFileName, AnExistingFileIsTakenElseTheDefaultInTheDocumentsFolder) {
  TempFolder dir;
  const std::u16string existing = dir.File(u"mine.qyb");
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

class RecordingLog : public TMainFileEventLog {
 public:
  std::vector<std::string> lines;

 protected:
  void LogEvent(const WideString& line) override { lines.push_back(WideStringToUTF8(line)); }
};

TEST(MainPhraseFileStart, TheLoadIsLoggedWithItsPhraseCount) {
  TempFolder dir;
  const std::u16string log = dir.File(u"debug.txt");
  Logger().SetLogFile(log);
  const std::u16string file = dir.File(u"phrases.qyb");
  std::ofstream(NativePath(file), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
      << "<phrase><description>" << EncodeBase64("a") << "</description>\r\n</phrase>\r\n"
      << "<phrase><description>" << EncodeBase64("b") << "</description>\r\n</phrase>\r\n</phrases>\r\n";
  RecordingLog events;
  {
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"alice", u"", u""});
    main.SetEvents(&events);
    uint64_t tick = 100;
    LoadMainPhraseFile(main, file, true, 90, [&] { return tick += 5; });
    EXPECT_EQ(main.ItemCount(), 2);
    EXPECT_TRUE(main.LocationChanged());
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(), "OnLoaded: "), events.lines.end());
  }
  Logger().SetLogFile(u"");
  std::ifstream in(NativePath(log), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(") 2 phrases loaded in 15ms\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qym
