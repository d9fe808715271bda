// The manual as the program ships it: one folder per language of the
// language library ("docs6\<language id in hexadecimal>"), each with
// "manual.htm" holding an anchor for every topic the program's help asks
// for (the topic table), pages whose links and pictures all resolve and
// that run no scripts, and a macro page that describes every macro of the
// macro table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "macros/macro_table.h"
#include "services/help_topics.h"

namespace qym {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Narrow(std::u16string_view text) { return WideStringToUTF8(std::u16string(text)); }

// The ids and names a page's anchors carry, each with its count.
std::map<std::string, int> Anchors(const std::string& page) {
  std::map<std::string, int> anchors;
  static const std::regex anchor(R"re(\s(?:id|name)\s*=\s*"([^"]*)")re", std::regex::icase);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), anchor); it != std::sregex_iterator(); ++it)
    ++anchors[(*it)[1].str()];
  return anchors;
}

// The addresses of a page's links, pictures and style sheets.
std::vector<std::string> References(const std::string& page) {
  std::vector<std::string> refs;
  static const std::regex ref(R"re(\s(?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), ref); it != std::sregex_iterator(); ++it)
    refs.push_back((*it)[1].str());
  return refs;
}

// The language ids the language library lists ("name|base:id;" in string 0),
// as the help names their folders: upper-case hexadecimal.
std::vector<std::string> LanguageFolders() {
  const std::string rc = ReadText(QYM_LANGUAGES_RC);
  std::vector<std::string> folders;
  static const std::regex entry(R"re(\|\d+:(\d+);)re");
  for (auto it = std::sregex_iterator(rc.begin(), rc.end(), entry); it != std::sregex_iterator(); ++it) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%.2X", unsigned(std::stoul((*it)[1].str())));
    folders.push_back(hex);
  }
  return folders;
}

class Manual : public ::testing::Test {
 protected:
  void SetUp() override {
    languages = LanguageFolders();
    ASSERT_FALSE(languages.empty()) << "no language in " << QYM_LANGUAGES_RC;
  }
  fs::path Folder(const std::string& language) const { return fs::path(QYM_MANUAL_DIR) / language; }
  // Every page of a language's manual.
  std::vector<fs::path> Pages(const std::string& language) const {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(Folder(language)))
      if (entry.path().extension() == ".htm" || entry.path().extension() == ".html") pages.push_back(entry.path());
    return pages;
  }
  std::vector<std::string> languages;
};

TEST_F(Manual, EveryLanguageHasAManualWithEveryTopicTheProgramAsksFor) {
  for (const std::string& language : languages) {
    const fs::path manual = Folder(language) / "manual.htm";
    ASSERT_TRUE(fs::is_regular_file(manual)) << manual;
    const std::map<std::string, int> anchors = Anchors(ReadText(manual));
    for (const THelpTopic& topic : HelpTopics())
      EXPECT_EQ(anchors.count(Narrow(topic.keyword)), 1u)
          << language << "/manual.htm has no anchor \"" << Narrow(topic.keyword) << "\" (" << topic.about << ")";
  }
}

TEST_F(Manual, EveryLinkAndPictureResolvesAndNoPageRunsAScript) {
  for (const std::string& language : languages) {
    std::map<fs::path, std::map<std::string, int>> anchorsOf;
    for (const fs::path& page : Pages(language)) anchorsOf[page.filename()] = Anchors(ReadText(page));
    for (const fs::path& page : Pages(language)) {
      const std::string text = ReadText(page);
      const std::string where = language + "/" + page.filename().string();
      for (const auto& [anchor, count] : anchorsOf[page.filename()]) EXPECT_EQ(count, 1) << where << ": #" << anchor << " twice";
      EXPECT_EQ(std::regex_search(text, std::regex(R"(<script|javascript:|\son[a-z]+\s*=)", std::regex::icase)), false)
          << where << " runs a script";
      EXPECT_NE(text.find("<title>"), std::string::npos) << where << " has no title";
      for (const std::string& ref : References(text)) {
        if (ref.rfind("https://", 0) == 0 || ref.rfind("mailto:", 0) == 0) continue;
        ASSERT_EQ(ref.find(':'), std::string::npos) << where << ": " << ref << " leaves the manual";
        const size_t hash = ref.find('#');
        const std::string file = ref.substr(0, hash);
        const fs::path target = file.empty() ? page : Folder(language) / file;
        ASSERT_TRUE(fs::is_regular_file(target)) << where << ": " << ref << " names no file";
        if (target.extension() == ".png") {
          EXPECT_EQ(ReadText(target).substr(0, 8), "\x89PNG\r\n\x1a\n") << where << ": " << ref << " is no picture";
          EXPECT_LT(fs::file_size(target), 200u * 1024) << where << ": " << ref << " is too large for the manual";
        }
        if (hash != std::string::npos) {
          EXPECT_EQ(anchorsOf[target.filename()].count(ref.substr(hash + 1)), 1u) << where << ": " << ref << " has no anchor";
        }
      }
    }
  }
}

TEST_F(Manual, TheMacroPageDescribesEveryMacroWithAnExample) {
  for (const std::string& language : languages) {
    const std::string page = ReadText(Folder(language) / "macros.htm");
    ASSERT_FALSE(page.empty()) << language;
    const std::map<std::string, int> anchors = Anchors(page);
    for (int row = 0; row < macros::kMacroCount; ++row) {
      const std::string keyword = Narrow(macros::MacroTable(row).Keyword);
      // The key names share one row and one part of the page.
      const std::string anchor = keyword.empty() ? "m-keys" : "m-" + keyword;
      EXPECT_EQ(anchors.count(anchor), 1u) << language << "/macros.htm has no \"" << anchor << "\"";
      if (keyword.empty()) continue;
      // An example in the page's examples, as the user writes it.
      EXPECT_TRUE(std::regex_search(page, std::regex("<pre>[^<]*\\{#" + keyword + "[ }]")))
          << language << "/macros.htm shows no example of {#" << keyword << "}";
    }
  }
}

}  // namespace
}  // namespace qym
