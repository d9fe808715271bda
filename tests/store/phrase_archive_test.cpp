// Phrase files in their normal form: the zip archive with its six-line
// comment and AES-128 entries, read and written by the program and by
// 7-Zip; damaged and foreign archives; the crash-safe save with its backup
// and temporary copies, each of its steps failing in turn; the caches of
// server and web files and the streams they come in; items moved between
// two files saved in both or in neither; the main file's flush, which saves
// each file it can when another cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "base/base_errors.h"
#include "base/file_system.h"
#include "base/sys_error.h"
#include "base/text_feed.h"
#include "services/base64.h"
#include "services/process_folders.h"
#include "services/scramble.h"
#include "services/xml_tag_scanner.h"
#include "store/file_link_port.h"
#include "store/file_operations.h"
#include "store/phrase_container.h"
#include "store/phrases.h"
#include "store/server_session.h"
#include "store/store_errors.h"
#include "store/zip_container.h"
#include "zip/dos_date_time.h"
#include "zip/zip_archive.h"
#include "phrase_file_world.h"
#include "support/faulty_file_operations.h"
#include "support/peer_tools.h"

namespace qym::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::FaultyFileOperations;

std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

std::string OnePhrase(std::u16string_view description) {
  return Document("7.0.6", "<phrase><description>" + B64(description) + "</description>\r\n</phrase>\r\n");
}

const std::string kKey(kScrambleKey);

// What an archive holds, read with the archive component.
struct ArchiveFacts {
  std::string comment;
  std::vector<std::string> names;
  std::vector<int> encryption;  // 2: AES-128
  std::string document;         // "phrases.qyb" extracted with the fixed key
  std::vector<uint32_t> written;  // DOS date (high half) and time of each entry
};

ArchiveFacts ReadArchive(const std::string& bytes) {
  ArchiveFacts facts;
  TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
  zip::TZipArchive archive;
  archive.OpenArchiveStream(stream, false);
  facts.comment = archive.Comment();
  for (int32_t i = 0; i < archive.FileCount(); ++i) {
    facts.names.push_back(WideStringToUTF8(archive.Entry(i).Name));
    facts.encryption.push_back(archive.Entry(i).EncryptionKind);
    facts.written.push_back(uint32_t{archive.Entry(i).Date} << 16 | archive.Entry(i).Time);
  }
  archive.SetPassword(kKey);
  archive.ExtractToString(u"phrases.qyb", facts.document);
  archive.CloseArchive();
  return facts;
}

// An archive of one entry with the given password.
std::string MakeArchive(const std::string& document, const std::string& password,
                        const char16_t* entry = u"phrases.qyb") {
  TMemoryStream out;
  zip::TZipArchive archive;
  archive.OpenArchiveStream(out, true);
  archive.SetPassword(password);
  archive.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
  TReadOnlyMemoryStream source(document.data(), document.size());
  archive.AddFromStream(entry, source);
  archive.CloseArchive();
  return std::string(out.View());
}

// The descriptions of the top-level items of the file saved at `path`,
// read from a copy by a fresh program (which leaves the original and what
// lies beside it alone).
std::vector<std::string> LoadedDescriptions(const std::u16string& path) {
  return AsAnotherProgram([&](PhraseFileWorld& fresh) -> std::vector<std::string> {
    const std::u16string copy = fresh.Path(u"copy.qyb");
    fresh.WriteBytes(copy, fresh.ReadBytes(path));
    if (!fresh.main->SetSource(copy, u"", lkLocal, u"")) return {"<not loaded>"};
    if (!fresh.posted.empty()) return {"<load error>"};
    std::vector<std::string> out;
    for (TCustomQymData* c = fresh.main->FirstChild(); c; c = c->Next())
      out.push_back(WideStringToUTF8(c->Description()));
    return out;
  });
}

// The stored form of a file holding one phrase, as a server or a web
// address sends it.
std::string ServedContent(std::u16string_view description) {
  return AsAnotherProgram([&](PhraseFileWorld& other) {
    other.OpenMain(other.Path(u"x.qyb"), OnePhrase(description));
    TMemoryStream stream;
    other.main->SaveToArchiveStream(stream);
    return std::string(stream.View());
  });
}

// ---------------------------------------------------------- the normal form

TEST(PhraseArchive, ASavedFileIsAnArchiveWithTheCommentAndAnEncryptedDocument) {
  PhraseFileWorld w;
  w.UseArchives();
  StoreEnvironment().ProgramVersion = u"6.0.155";
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, OnePhrase(u"Plain XML still loads"));
  EXPECT_EQ(w.main->FirstChild()->Description(), u"Plain XML still loads");
  w.Phrase(w.main.get(), u"Second");
  w.main->Flush();
  const ArchiveFacts facts = ReadArchive(w.ReadBytes(path));
  EXPECT_EQ(facts.comment, "7.0.6\r\n6.0.155\r\n0\r\n0\r\n0\r\n0");
  EXPECT_EQ(facts.names, std::vector<std::string>{"phrases.qyb"});
  EXPECT_EQ(facts.encryption, std::vector<int>{2});
  std::string written;
  w.main->WriteDocument(written);
  EXPECT_EQ(facts.document, written);
  // The plain file it replaced is the backup.
  EXPECT_EQ(w.ReadBytes(path + u".bak"), OnePhrase(u"Plain XML still loads"));
  EXPECT_EQ(LoadedDescriptions(path), (std::vector<std::string>{"Plain XML still loads", "Second"}));
}

// A document of megabytes, deflated while it is written, is stored whole
// and loads back.
TEST(PhraseArchive, ALargeDocumentIsStoredWholeAndLoadsBack) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, "");
  // Phrases in folders and in folders within them, in several scripts.
  for (int f = 0; f < 12; ++f) {
    auto* folder = w.Folder(w.main.get(), UTF8ToWideString("Folder " + std::to_string(f)).c_str());
    auto* inner = w.Folder(folder, u"Inner");
    for (int p = 0; p < 400; ++p) {
      std::u16string text = UTF8ToWideString("Phrase " + std::to_string(f * 1000 + p) + ":");
      for (int word = 0; word < 12 + p % 9; ++word)
        text += (p + word) % 3 == 0 ? u" Grüße aus Köln" : (p + word) % 3 == 1 ? u" привет мир" : u" 你好世界";
      w.Phrase(p % 2 ? inner : folder, text.c_str());
    }
  }
  w.main->Flush();
  std::string written;
  w.main->WriteDocument(written);
  ASSERT_GT(written.size(), size_t(2) << 20);
  const ArchiveFacts facts = ReadArchive(w.ReadBytes(path));
  EXPECT_EQ(facts.names, std::vector<std::string>{"phrases.qyb"});
  EXPECT_TRUE(facts.document == written) << facts.document.size() << " bytes stored, " << written.size()
                                         << " written";
  w.main->Reload();
  std::string again;
  w.main->WriteDocument(again);
  EXPECT_TRUE(again == written) << again.size() << " bytes after the load, " << written.size() << " before";
}

TEST(PhraseArchive, TheCommentCarriesTheImportFlags) {
  PhraseFileWorld w;
  StoreEnvironment().ProgramVersion = u"6.1.2";
  w.main->SetOnlyImport(true);
  w.main->SetOptimize(true);
  EXPECT_EQ(PhraseArchiveComment(*w.main, PhraseProgramVersion()), "7.0.6\r\n6.1.2\r\n-1\r\n0\r\n-1\r\n0");
  w.main->SetSilent(true);
  w.main->SetDoMerge(true);
  w.main->SetOnlyImport(false);
  EXPECT_EQ(PhraseArchiveComment(*w.main, PhraseProgramVersion()), "7.0.6\r\n6.1.2\r\n0\r\n-1\r\n-1\r\n-1");
  // Without the program's own version, the version it was built as.
  StoreEnvironment().ProgramVersion.clear();
  EXPECT_EQ(PhraseArchiveComment(*w.main, PhraseProgramVersion()), "7.0.6\r\n6.0.155\r\n0\r\n-1\r\n-1\r\n-1");
}

TEST(PhraseArchive, PicturesAndDocumentsComeFirstAndReadBack) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, "");
  auto* phrase = w.Phrase(w.main.get(), u"With a picture");
  const std::string picture = "\x89PNG\r\n\x1A\n picture bytes";
  const std::string ole = "embedded document bytes";
  ASSERT_TRUE(phrase->SetContentFromStreams(u"", u"", u"", &picture, &ole, u"png", u"pic.png"));
  w.Phrase(w.main.get(), u"Text only");
  w.main->Flush();
  const ArchiveFacts facts = ReadArchive(w.ReadBytes(path));
  ASSERT_EQ(facts.names.size(), 3u);
  EXPECT_EQ(facts.names.back(), "phrases.qyb");
  EXPECT_EQ(facts.encryption, (std::vector<int>{2, 2, 2}));
  w.main->Reload();
  auto* back = static_cast<TQymPhrase*>(w.main->FirstChild());
  EXPECT_EQ(back->ImageBytes(), picture);
  EXPECT_EQ(back->OleBytes(), ole);
  // Saved again, the picture and the document are still there.
  w.Phrase(w.main.get(), u"Third");
  w.main->Flush();
  w.main->Reload();
  back = static_cast<TQymPhrase*>(w.main->FirstChild());
  EXPECT_EQ(back->ImageBytes(), picture);
  EXPECT_EQ(back->OleBytes(), ole);
  EXPECT_TRUE(back->HasOleObject());
}

// Other tools show when an entry was written: every entry of a saved file
// carries the time of the save, not an empty date.
TEST(PhraseArchive, EveryEntryCarriesTheTimeOfTheSave) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, "");
  const std::string picture = "\x89PNG\r\n\x1A\n picture bytes";
  ASSERT_TRUE(w.Phrase(w.main.get(), u"With a picture")->SetContentFromStreams(u"", u"", u"", &picture, nullptr, u"png",
                                                                                u"pic.png"));
  const uint32_t before = zip::DateTimeToDos(Now()).Packed();
  w.main->Flush();
  const uint32_t after = zip::DateTimeToDos(Now()).Packed();
  const ArchiveFacts facts = ReadArchive(w.ReadBytes(path));
  ASSERT_EQ(facts.written.size(), 2u);
  for (uint32_t written : facts.written) {
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
  }
}

TEST(PhraseArchive, ThePicturesOfHtmlPhrasesTravelInTheArchive) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string temp = w.dir.Path() + u"temp\\";
  fs::create_directories(NativePath(temp));
  ProgramTempDir() = temp;
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, "");
  const std::string gif = "GIF89a picture of an HTML phrase";
  w.WriteBytes(w.Path(u"logo.gif"), gif);
  auto* phrase = w.Phrase(w.main.get(), u"Html");
  ASSERT_TRUE(phrase->SetContentFromStreams(u"", u"", u"<img src=\"file:///" + w.Path(u"logo.gif") + u"\">", nullptr,
                                            nullptr, u"", u""));
  ASSERT_EQ(phrase->HtmlImages().size(), 1u);
  const std::u16string stored = phrase->HtmlImages()[0];
  w.main->Flush();
  const ArchiveFacts facts = ReadArchive(w.ReadBytes(path));
  EXPECT_EQ(facts.names, (std::vector<std::string>{"html_images/" + WideStringToUTF8(stored), "phrases.qyb"}));
  // The temporary folder is new at the next start: the load fills it again.
  fs::remove(NativePath(temp + stored));
  w.main->Reload();
  EXPECT_EQ(w.ReadBytes(temp + stored), gif);
}

// ---------------------------------------------------- damaged and foreign

struct DamagedCase {
  const char* name;
  std::string (*bytes)();
};

class DamagedArchive : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedArchive, IsReportedMadeReadOnlyAndNeverOverwritten) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  const std::string bytes = GetParam().bytes();
  w.WriteBytes(path + u".bak", OnePhrase(u"Yesterday"));
  w.OpenMain(path, bytes);
  EXPECT_EQ(w.posted, (std::vector<std::pair<unsigned, uintptr_t>>{{WM_FileLoadError, 0}}));
  EXPECT_EQ(LoadErrorText(), u"Phrase file is damaged!");
  EXPECT_EQ(LoadErrorFile(), w.main.get());
  EXPECT_TRUE(w.main->ReadOnly());
  EXPECT_TRUE(w.main->IsReadOnly());
  EXPECT_EQ(w.main->ChildCount(), 0);
  EXPECT_FALSE(w.main->IsUpdating());
  EXPECT_EQ(w.events.CountOf("log:Load failed: Phrase file is damaged! ("), 1u);
  // Nothing reaches the file: not an edit, not a save, not the shutdown.
  EXPECT_EQ(w.Phrase(w.main.get(), u"refused"), nullptr);
  w.main->SetModified(true);
  w.main->Flush();
  EXPECT_TRUE(w.main->Modified()) << "what was not written stays marked";
  w.main.reset();
  EXPECT_EQ(w.ReadBytes(path), bytes);
  EXPECT_EQ(w.ReadBytes(path + u".bak"), OnePhrase(u"Yesterday"));
  EXPECT_FALSE(w.Exists(path + u".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchive,
    ::testing::Values(
        DamagedCase{"another_password", [] { return MakeArchive(OnePhrase(u"P"), "not the key"); }},
        DamagedCase{"no_document_entry",
                    [] { return MakeArchive(OnePhrase(u"P"), std::string(kScrambleKey), u"other.xml"); }},
        DamagedCase{"cut_short",
                    [] {
                      const std::string a = MakeArchive(OnePhrase(u"P"), std::string(kScrambleKey));
                      return a.substr(0, a.size() / 2);
                    }},
        DamagedCase{"flipped_byte",
                    [] {
                      std::string a = MakeArchive(OnePhrase(u"Some phrase text"), std::string(kScrambleKey));
                      a[a.size() / 3] ^= 0x20;
                      return a;
                    }},
        DamagedCase{"only_the_signature", [] { return std::string("PK\x03\x04", 4) + "rest of an archive"; }},
        // The data pass their authentication code and the whole document is
        // read before the extraction finds it shorter than declared.
        DamagedCase{"declared_size_differs",
                    [] {
                      std::string a = MakeArchive(OnePhrase(u"Some phrase text"), std::string(kScrambleKey));
                      auto bump = [&](size_t at) { a[at] = char(uint8_t(a[at]) + 1); };
                      bump(22);                                     // the local header's size
                      bump(a.find(std::string("PK\x01\x02", 4)) + 24);  // the directory's
                      return a;
                    }},
        // A small file whose headers claim gigabytes: the room made for the
        // document stays within what its stored bytes can give.
        DamagedCase{"sizes_claim_gigabytes",
                    [] {
                      std::string a = MakeArchive(OnePhrase(u"Some phrase text"), std::string(kScrambleKey));
                      auto claim = [&](size_t at) { a.replace(at, 4, "\xF0\xFF\xFF\x7F"); };
                      const size_t directory = a.find(std::string("PK\x01\x02", 4));
                      for (size_t at : {size_t(18), size_t(22), directory + 20, directory + 24}) claim(at);
                      return a;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// -------------------------------- a document read while its code is checked

// A document large enough to be read while it still arrives, its tags found
// on a thread of their own: phrases with the autotexts "zq0", "zq1", ...
const std::string& LargePhraseDocument() {
  static const std::string document = [] {
    const std::string text = B64(u"A phrase long enough to make the document large: Grüße aus Köln, привет мир, 你好世界.");
    std::string body;
    for (int i = 0; i < 6000; ++i) {
      const std::u16string n = UTF8ToWideString(std::to_string(i));
      body += "<phrase><description>" + B64(u"Phrase " + n) + "</description><autotext>" + B64(u"zq" + n) +
              "</autotext><text>" + text + text + text + "</text>\r\n</phrase>\r\n";
    }
    return Document("7.0.6", body);
  }();
  return document;
}

// The stored data of the first entry of an archive: salt, key check,
// encrypted bytes and their 10-byte code.
struct StoredData {
  size_t start = 0, size = 0;
};
StoredData FirstEntryData(const std::string& archive) {
  auto le = [&](size_t at, int bytes) {
    size_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | uint8_t(archive[at + size_t(i)]);
    return value;
  };
  const StoredData data{30 + le(26, 2) + le(28, 2), le(18, 4)};
  EXPECT_GT(data.size, 20u) << "the local header carries the stored size";
  EXPECT_LE(data.start + data.size, archive.find(std::string("PK\x01\x02", 4)));
  return data;
}

constexpr char kFailsItsCode[] = "the document entry fails its authentication code";

std::string LargeArchive() { return MakeArchive(LargePhraseDocument(), std::string(kScrambleKey)); }

// The large archive with the stored byte at `at` (from the data's start, or
// from their end when negative) changed.
std::string LargeArchiveAltered(long at) {
  std::string a = LargeArchive();
  const StoredData data = FirstEntryData(a);
  a[at >= 0 ? data.start + size_t(at) : data.start + data.size - size_t(-at)] ^= 0x5A;
  return a;
}

// The zip container as it reads when the code is checked before the
// reading starts: a document it hands on has passed its check.
class CheckingFirst : public IPhraseContainer {
 public:
  std::unique_ptr<IStoredDocument> Open(std::string stored) override {
    return ZipPhraseContainer().Open(std::move(stored));
  }
  std::unique_ptr<IDocumentTarget> Create(const TCustomQymFile& file) override {
    return ZipPhraseContainer().Create(file);
  }
};

// What a load of `bytes` left: what the user is shown and the log says, and
// what the main file holds.
struct LoadOutcome {
  std::vector<std::pair<unsigned, uintptr_t>> posted;
  std::u16string error;
  std::vector<std::string> failures;
  int children = 0;
  int autotextsFound = 0;  // of "zq0", "zq2999", "zq5999"
  bool readOnly = false;
  bool updating = false;
  bool operator==(const LoadOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LoadOutcome& o) {
  out << "error \"" << WideStringToUTF8(o.error) << "\", " << o.posted.size() << " posted, children " << o.children
      << ", autotexts found " << o.autotextsFound << (o.readOnly ? ", read-only" : "")
      << (o.updating ? ", updating" : "");
  for (const std::string& f : o.failures) out << "\n  " << f;
  return out;
}

LoadOutcome LoadOf(const std::string& bytes, IPhraseContainer& container) {
  PhraseFileWorld w;
  StoreEnvironment().Container = &container;
  w.WriteBytes(w.Path(u"p.qyb"), bytes);
  LoadOutcome o;
  if (!w.main->SetSource(w.Path(u"p.qyb"), u"", lkLocal, u"")) {
    o.error = u"<not loaded>";
    return o;
  }
  o.posted = w.posted;
  o.error = LoadErrorText();
  o.failures = w.events.Only({"log:Load failed"});
  o.children = w.main->ChildCount();
  for (const char16_t* autotext : {u"zq0", u"zq2999", u"zq5999"}) {
    std::vector<const TStringData*> found;
    w.main->LookupAutotext(autotext, found, true, false);
    o.autotextsFound += !found.empty();
  }
  o.readOnly = w.main->ReadOnly();
  o.updating = w.main->IsUpdating();
  return o;
}

struct CheckedAlongCase {
  const char* name;
  std::string (*bytes)();
  // The cause the load logs, when it fails as a damaged file.
  const char* cause;
};

class CheckedAlong : public ::testing::TestWithParam<CheckedAlongCase> {};

// The load reads the document while its code is computed; whatever it read
// of an archive that then fails its check goes, and the load fails as one
// that checked the code before reading.
TEST_P(CheckedAlong, TheLoadEndsAsWhenTheCodeIsCheckedFirst) {
  const std::string bytes = GetParam().bytes();
  const LoadOutcome along = LoadOf(bytes, ZipPhraseContainer());
  CheckingFirst checkingFirst;
  const LoadOutcome first = LoadOf(bytes, checkingFirst);
  EXPECT_EQ(along, first);
  EXPECT_FALSE(along.updating);
  if (const char* cause = GetParam().cause) {
    EXPECT_EQ(along.failures, std::vector<std::string>{std::string("log:Load failed: Phrase file is damaged! (") +
                                                       cause + ")"})
        << along;
    EXPECT_EQ(along.posted, (std::vector<std::pair<unsigned, uintptr_t>>{{WM_FileLoadError, 0}}));
    EXPECT_EQ(along.children, 0) << "nothing of an archive that fails is kept";
    EXPECT_EQ(along.autotextsFound, 0);
    EXPECT_TRUE(along.readOnly);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedAlong,
    ::testing::Values(
        // The whole document reads, and then its code does not match.
        CheckedAlongCase{"code_altered", [] { return LargeArchiveAltered(-1); }, kFailsItsCode},
        CheckedAlongCase{"first_encrypted_byte_altered", [] { return LargeArchiveAltered(10); }, kFailsItsCode},
        CheckedAlongCase{"middle_altered",
                         [] {
                           const std::string a = LargeArchive();
                           return LargeArchiveAltered(long(FirstEntryData(a).size / 2));
                         },
                         kFailsItsCode},
        CheckedAlongCase{"last_encrypted_byte_altered", [] { return LargeArchiveAltered(-11); }, kFailsItsCode},
        CheckedAlongCase{"salt_altered", [] { return LargeArchiveAltered(0); }, kFailsItsCode},
        CheckedAlongCase{"another_password",
                         [] { return MakeArchive(LargePhraseDocument(), "not the key"); }, kFailsItsCode},
        // The code matches; the entry is longer than its header says.
        CheckedAlongCase{"declared_size_smaller",
                         [] {
                           std::string a = LargeArchive();
                           auto lower = [&](size_t at) { a[at] = char(uint8_t(a[at]) - 1); };
                           lower(22);
                           lower(a.find(std::string("PK\x01\x02", 4)) + 24);
                           return a;
                         },
                         nullptr},
        // The code matches; the document breaks off half way: the phrases
        // before the fault stay, as they always did.
        CheckedAlongCase{"document_broken_half_way",
                         [] {
                           std::string document = LargePhraseDocument();
                           document.replace(document.find("<phrase>", document.size() / 2), 8, "<phrase <");
                           return MakeArchive(document, std::string(kScrambleKey));
                         },
                         nullptr},
        CheckedAlongCase{"intact", [] { return LargeArchive(); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above are worth something only if the document is read while it
// arrives and its phrases and autotexts are all there when nothing fails.
TEST(CheckedAlongFixture, TheIntactArchiveLoadsWholeAndIsReadWhileItArrives) {
  EXPECT_GE(LargePhraseDocument().size(), xml_scan::kScanAheadBytes);
  const LoadOutcome loaded = LoadOf(LargeArchive(), ZipPhraseContainer());
  EXPECT_TRUE(loaded.posted.empty()) << loaded;
  EXPECT_EQ(loaded.children, 6000);
  EXPECT_EQ(loaded.autotextsFound, 3);
  const LoadOutcome broken = LoadOf(
      [] {
        std::string document = LargePhraseDocument();
        document.replace(document.find("<phrase>", document.size() / 2), 8, "<phrase <");
        return MakeArchive(document, std::string(kScrambleKey));
      }(),
      ZipPhraseContainer());
  EXPECT_GT(broken.children, 2000) << broken;
  EXPECT_LT(broken.children, 4000) << broken;
}

// Checked first, an archive whose code fails gives no byte; checked along,
// it gives its bytes and then the same error.
TEST(CheckedAlongFixture, TheDocumentOfAnArchiveThatFailsComesOnlyWhenCheckedAlong) {
  const std::string bytes = LargeArchiveAltered(-1);
  auto failure = [](TTextFeed& feed) -> std::string {
    try {
      feed.WaitComplete();
    } catch (const EPhraseFileDamaged& e) {
      return e.Cause();
    }
    return "none";
  };
  std::unique_ptr<IStoredDocument> first = ZipPhraseContainer().Open(bytes);
  EXPECT_FALSE(first->CheckedAlong());
  EXPECT_EQ(failure(first->Feed()), kFailsItsCode);
  EXPECT_EQ(first->Feed().Available().size(), 0u);
  std::unique_ptr<IStoredDocument> along = ZipPhraseContainer().OpenCheckingAlong(bytes);
  EXPECT_TRUE(along->CheckedAlong());
  EXPECT_EQ(failure(along->Feed()), kFailsItsCode);
  EXPECT_TRUE(along->Feed().Available() == LargePhraseDocument()) << along->Feed().Available().size() << " bytes came";
}

// A stored document whose bytes are all there but whose checks are still
// running; the program's answering of messages while the load waits ends
// them with a failed code.
class ArrivedUnchecked : public IStoredDocument {
 public:
  ArrivedUnchecked(const std::string& document, bool checkedAlong)
      : feed_(document.size() + 1), checkedAlong_(checkedAlong) {
    feed_.Append(document.data(), document.size());
  }
  TTextFeed& Feed() override { return feed_; }
  IPhraseArchive* Archive() override { return nullptr; }
  bool CheckedAlong() const override { return checkedAlong_; }
  void FailTheChecks() {
    if (!feed_.Complete()) feed_.Finish(std::make_exception_ptr(EPhraseFileDamaged(kFailsItsCode)));
  }

 private:
  TTextFeed feed_;
  const bool checkedAlong_;
};

// Checking along when it can; one that cannot hands on a document that is
// read as if it were checked.
class ArrivedUncheckedContainer : public IPhraseContainer {
 public:
  ArrivedUncheckedContainer(std::string document, bool canCheckAlong)
      : document_(std::move(document)), canCheckAlong_(canCheckAlong) {}
  std::unique_ptr<IStoredDocument> Open(std::string) override { return Made(false); }
  std::unique_ptr<IStoredDocument> OpenCheckingAlong(std::string) override { return Made(canCheckAlong_); }
  std::unique_ptr<IDocumentTarget> Create(const TCustomQymFile& file) override {
    return ZipPhraseContainer().Create(file);
  }
  ArrivedUnchecked* made = nullptr;

 private:
  std::unique_ptr<IStoredDocument> Made(bool checkedAlong) {
    auto document = std::make_unique<ArrivedUnchecked>(document_, checkedAlong);
    made = document.get();
    return document;
  }
  std::string document_;
  bool canCheckAlong_;
};

// A reading that stops at a fault of the document before the checks are
// done waits for them: their failure is what the load reports, and none of
// the phrases read before the fault stay. A document checked first keeps
// them, as it always did.
TEST(CheckedAlongFixture, AReadingThatFailsBeforeTheChecksEndWaitsForThem) {
  std::string body;
  for (int i = 0; i < 2000; ++i) {
    if (i == 3) body += "<phrase <broken>\r\n";
    body += "<phrase><description>" + B64(UTF8ToWideString("Phrase " + std::to_string(i))) +
            "</description>\r\n</phrase>\r\n";
  }
  for (bool checkedAlong : {true, false}) {
    SCOPED_TRACE(checkedAlong ? "checked along" : "checked first");
    PhraseFileWorld w;
    ArrivedUncheckedContainer container(Document("7.0.6", body), checkedAlong);
    StoreEnvironment().Container = &container;
    int answered = 0;
    StoreEnvironment().AnswerMessages = [&] {
      ++answered;
      if (container.made) container.made->FailTheChecks();
    };
    w.WriteBytes(w.Path(u"p.qyb"), "PK stands for an archive");
    ASSERT_TRUE(w.main->SetSource(w.Path(u"p.qyb"), u"", lkLocal, u""));
    const std::vector<std::string> failures = w.events.Only({"log:Load failed"});
    ASSERT_EQ(failures.size(), 1u);
    if (checkedAlong) {
      EXPECT_EQ(failures[0], std::string("log:Load failed: Phrase file is damaged! (") + kFailsItsCode + ")");
      EXPECT_EQ(w.main->ChildCount(), 0);
      EXPECT_GT(answered, 0) << "the load answered messages while it waited";
    } else {
      EXPECT_NE(failures[0].find("XML Parsing Error"), std::string::npos) << failures[0];
      EXPECT_EQ(w.main->ChildCount(), 3);
    }
    EXPECT_FALSE(w.main->IsUpdating());
    StoreEnvironment().AnswerMessages = nullptr;
  }
}

// The threads of this process (Linux lists them in /proc).
size_t ThreadsNow() {
  std::error_code error;
  size_t n = 0;
  for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error)) ++n;
  return n;
}

struct ClosingDown : std::runtime_error {
  ClosingDown() : std::runtime_error("closing down") {}
};

struct StoppedCase {
  const char* name;
  bool codeAltered;
  int failingAnswer;  // the program's answering of messages fails from this one on
  bool failsOnce;     // or only this one
};

class StoppedWhileChecking : public ::testing::TestWithParam<StoppedCase> {};

// The load answers the program's messages between blocks of the document
// (here every second block); when that fails, the load stops with the
// failure, keeps nothing of an archive whose code fails or is not yet
// known, and leaves no thread behind.
TEST_P(StoppedWhileChecking, KeepsNothingUncheckedAndLeavesNoThread) {
  const StoppedCase c = GetParam();
  const std::string bytes = c.codeAltered ? LargeArchiveAltered(-1) : LargeArchive();
  // The thread that frees large blocks is made once and stays: it is made
  // before the threads are counted.
  ReleaseLater(TReleasedBlock(new char[kReleaseLaterBytes], [](char* block) { delete[] block; }), kReleaseLaterBytes);
  WaitForLateReleases();
  const size_t threads = ThreadsNow();
  int children = -1;
  std::vector<std::string> failures;
  {
    PhraseFileWorld w;
    w.UseArchives();
    uint64_t tick = 0;
    StoreEnvironment().TickCount = [&] { return tick += 10; };
    int answers = 0;
    StoreEnvironment().AnswerMessages = [&] {
      ++answers;
      if (answers == c.failingAnswer || (!c.failsOnce && answers > c.failingAnswer)) throw ClosingDown();
    };
    w.WriteBytes(w.Path(u"p.qyb"), bytes);
    ASSERT_TRUE(w.main->SetSource(w.Path(u"p.qyb"), u"", lkLocal, u""));
    StoreEnvironment().AnswerMessages = nullptr;
    ASSERT_GE(answers, c.failingAnswer) << "the load answered messages";
    children = w.main->ChildCount();
    failures = w.events.Only({"log:Load failed"});
    EXPECT_FALSE(w.main->IsUpdating());
    EXPECT_TRUE(w.main->ReadOnly());
  }
  ASSERT_EQ(failures.size(), 1u) << ::testing::PrintToString(failures);
  if (c.codeAltered) {
    EXPECT_EQ(children, 0) << failures[0];
  } else {
    // The load stopped before the end; an archive whose code passed keeps
    // what was read before the stop, as when the code is checked first.
    EXPECT_LT(children, 6000) << failures[0];
  }
  const std::string stopped = "log:Load failed: closing down";
  const std::string failedCode = std::string("log:Load failed: Phrase file is damaged! (") + kFailsItsCode + ")";
  if (!c.codeAltered) {
    EXPECT_EQ(failures[0], stopped);
  } else if (c.failsOnce) {
    // The load waits for the checks, which fail.
    EXPECT_EQ(failures[0], failedCode);
  } else {
    // Whichever comes first: the checks' failure, or the answering's
    // while the load waits for them.
    EXPECT_TRUE(failures[0] == failedCode || failures[0] == stopped) << failures[0];
  }
  WaitForLateReleases();
  EXPECT_EQ(ThreadsNow(), threads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoppedWhileChecking,
    ::testing::Values(StoppedCase{"intact_first_answer_fails_once", false, 1, true},
                      StoppedCase{"intact_tenth_answer_fails_once", false, 10, true},
                      StoppedCase{"intact_fails_from_the_tenth_answer", false, 10, false},
                      StoppedCase{"altered_first_answer_fails_once", true, 1, true},
                      StoppedCase{"altered_tenth_answer_fails_once", true, 10, true},
                      StoppedCase{"altered_fails_from_the_first_answer", true, 1, false},
                      StoppedCase{"altered_fails_from_the_tenth_answer", true, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhraseArchive, AnArchiveWithTheKeyButNoCommentLoads) {
  PhraseFileWorld w;
  w.UseArchives();
  w.OpenMain(w.Path(u"p.qyb"), MakeArchive(OnePhrase(u"Made elsewhere"), std::string(kScrambleKey)));
  EXPECT_TRUE(w.posted.empty());
  EXPECT_EQ(w.main->FirstChild()->Description(), u"Made elsewhere");
  EXPECT_FALSE(w.main->ReadOnly());
}

// ------------------------------------------------------------------ 7-Zip

bool HaveSevenZip() { return std::system("command -v 7z >/dev/null 2>&1") == 0; }

using testing_support::RunCommand;

std::string Quoted(const std::u16string& path) { return "'" + NativePath(path).string() + "'"; }

class SevenZip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSevenZip()) GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed; 7-Zip tests skipped";
    w.UseArchives();
    StoreEnvironment().ProgramVersion = u"6.0.155";
  }
  PhraseFileWorld w;
};

TEST_F(SevenZip, ListsTheCommentAndAnAes128DocumentThatItExtractsWithTheKey) {
  const std::u16string path = w.Path(u"saved.qyb");
  w.OpenMain(path, "");
  w.Phrase(w.main.get(), u"For 7-Zip");
  w.main->Flush();
  std::string listing;
  ASSERT_EQ(RunCommand("7z l -slt " + Quoted(path), &listing), 0);
  EXPECT_NE(listing.find("Path = phrases.qyb"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Encrypted = +"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Method = AES-128 Deflate"), std::string::npos) << listing;
  // The comment's six lines, as 7-Zip shows them.
  EXPECT_NE(listing.find("Comment = \n{\n7.0.6\n6.0.155\n0\n0\n0\n0\n}\n"), std::string::npos) << listing;
  std::string extracted;
  ASSERT_EQ(RunCommand("7z x -so '-p" + kKey + "' " + Quoted(path) + " phrases.qyb", &extracted), 0);
  std::string written;
  w.main->WriteDocument(written);
  EXPECT_EQ(extracted, written);
}

TEST_F(SevenZip, AnArchiveItMakesWithTheKeyAndTheCommentLoads) {
  const std::u16string folder = w.dir.Path();
  w.WriteBytes(folder + u"phrases.qyb", OnePhrase(u"Made by 7-Zip"));
  ASSERT_EQ(RunCommand("cd " + Quoted(folder) + " && 7z a -tzip -mem=AES128 '-p" + kKey + "' made.zip phrases.qyb"), 0);
  // 7-Zip sets no comments; the end record gets the six lines.
  std::string archive = w.ReadBytes(folder + u"made.zip");
  const std::string comment = "7.0.6\r\n6.0.155\r\n0\r\n0\r\n0\r\n0";
  ASSERT_GE(archive.size(), 22u);
  ASSERT_EQ(archive.compare(archive.size() - 22, 4, "PK\x05\x06"), 0) << "an end record without a comment";
  archive[archive.size() - 2] = char(comment.size());
  archive += comment;
  std::string listing;
  w.WriteBytes(folder + u"made.qyb", archive);
  ASSERT_EQ(RunCommand("7z l -slt " + Quoted(folder + u"made.qyb"), &listing), 0);
  EXPECT_NE(listing.find("Method = AES-128"), std::string::npos) << listing;
  ASSERT_TRUE(w.main->SetSource(folder + u"made.qyb", u"", lkLocal, u""));
  EXPECT_TRUE(w.posted.empty()) << WideStringToUTF8(LoadErrorText());
  ASSERT_EQ(w.main->ChildCount(), 1);
  EXPECT_EQ(w.main->FirstChild()->Description(), u"Made by 7-Zip");
  EXPECT_FALSE(w.main->ReadOnly());
  // Saved again by the program, it is the program's own form.
  w.Phrase(w.main.get(), u"Added");
  w.main->Flush();
  EXPECT_EQ(ReadArchive(w.ReadBytes(folder + u"made.qyb")).comment, comment);
}

TEST_F(SevenZip, AnArchiveItMakesWithAnotherPasswordIsDamaged) {
  const std::u16string folder = w.dir.Path();
  w.WriteBytes(folder + u"phrases.qyb", OnePhrase(u"Secret"));
  ASSERT_EQ(RunCommand("cd " + Quoted(folder) + " && 7z a -tzip -mem=AES128 -pOther other.qyb phrases.qyb"), 0);
  const std::string before = w.ReadBytes(folder + u"other.qyb");
  ASSERT_TRUE(w.main->SetSource(folder + u"other.qyb", u"", lkLocal, u""));
  EXPECT_EQ(LoadErrorText(), u"Phrase file is damaged!");
  EXPECT_TRUE(w.main->ReadOnly());
  w.main->SetModified(true);
  w.main.reset();
  EXPECT_EQ(w.ReadBytes(folder + u"other.qyb"), before);
}

// -------------------------------------------------------- the safe save

// What an interrupted save leaves beside the file: only a whole phrase
// file that holds something else than the file may hold work that would be
// lost; it is kept as the one recovered copy (the older go) and reported.
// Anything else goes without a word.
TEST(PhraseFileSafeSave, ALeftoverTemporaryFileIsKeptOnlyWhenItHoldsOtherWork) {
  const std::string yesterday = ServedContent(u"Yesterday's work");
  const struct {
    const char* name;
    std::string tmp;
    bool kept;
  } rows[] = {
      {"other work", yesterday, true},
      {"empty", "", false},
      {"cut short", yesterday.substr(0, yesterday.size() / 2), false},
      {"no phrase file", "the only copy of nothing", false},
      // Saved again at another time: the same phrases.
      {"the same", AsAnotherProgram([](PhraseFileWorld& other) {
         StoreEnvironment().Clock = [] { return PhraseFileWorld::kNow + 1; };
         other.OpenMain(other.Path(u"x.qyb"), OnePhrase(u"P"));
         other.main->SetModified(true);
         other.main->Flush();
         return other.ReadBytes(other.Path(u"x.qyb"));
       }),
       false},
  };
  for (const auto& r : rows) {
    PhraseFileWorld w;
    w.UseArchives();
    const std::u16string path = w.Path(u"p.qyb");
    w.WriteBytes(path + u".tmp", r.tmp);
    w.WriteBytes(path + u".tmp.recovered", "kept the day before");
    w.WriteBytes(path + u".tmp.recovered.2", "kept earlier");
    w.WriteBytes(path + u".tmp.recovered.3", "kept earlier still");
    w.OpenMain(path, ServedContent(u"P"));
    EXPECT_EQ(w.PostedCount(WM_FileLoadWarning), r.kept ? 1u : 0u) << r.name;
    EXPECT_TRUE(w.posted.size() == w.PostedCount(WM_FileLoadWarning)) << r.name;
    EXPECT_FALSE(w.Exists(path + u".tmp")) << r.name;
    EXPECT_EQ(w.ReadBytes(path + u".tmp.recovered"), r.kept ? r.tmp : "kept the day before") << r.name;
    EXPECT_FALSE(w.Exists(path + u".tmp.recovered.2")) << r.name;
    EXPECT_FALSE(w.Exists(path + u".tmp.recovered.3")) << r.name;
    EXPECT_EQ(w.events.CountOf("log:An interrupted save was found and kept as: "), r.kept ? 1u : 0u) << r.name;
    EXPECT_EQ(w.events.CountOf("log:The temporary file of an interrupted save was deleted"), r.kept ? 0u : 1u)
        << r.name;
  }
}

TEST(PhraseFileSafeSave, ATemporaryFileOfSomeoneElseIsMovedAsideNotWrittenOver) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, OnePhrase(u"Old"));
  const std::string other = ServedContent(u"Another program's save");
  w.WriteBytes(path + u".tmp", other);
  w.Phrase(w.main.get(), u"New");
  w.main->Flush();
  EXPECT_EQ(w.ReadBytes(path + u".tmp.recovered"), other);
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  EXPECT_EQ(LoadedDescriptions(path), (std::vector<std::string>{"Old", "New"}));
}

TEST(PhraseFileSafeSave, AReadOnlyFileIsLoggedNotWrittenAndStaysModified) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, OnePhrase(u"Old"));
  w.Phrase(w.main.get(), u"New");
  fs::permissions(NativePath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  w.main->Flush();
  EXPECT_TRUE(w.main->Modified());
  EXPECT_EQ(w.events.CountOf("log:Not saved, the file is read-only: "), 1u);
  EXPECT_EQ(w.ReadBytes(path), OnePhrase(u"Old"));
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  // Writable again, the edits are saved.
  fs::permissions(NativePath(path), fs::perms::owner_write, fs::perm_options::add);
  w.main->Flush();
  EXPECT_FALSE(w.main->Modified());
  EXPECT_EQ(LoadedDescriptions(path), (std::vector<std::string>{"Old", "New"}));
}

#ifndef _WIN32
TEST(PhraseFileSafeSave, SavingKeepsTheAccessRightsOfTheFileAndItsBackup) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"private.qyb");
  w.OpenMain(path, OnePhrase(u"Old"));
  const auto owner = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(NativePath(path), owner, fs::perm_options::replace);
  for (const char16_t* name : {u"First", u"Second"}) {
    w.Phrase(w.main.get(), name);
    w.main->Flush();
    EXPECT_EQ(fs::status(NativePath(path)).permissions(), owner);
    EXPECT_EQ(fs::status(NativePath(path + u".bak")).permissions(), owner);
  }
}
#endif

// Each step of a save fails in turn: the file's old content stays whole and
// loads, the edits stay marked, the error carries text 904 and the cause,
// and a ".tmp" that was written is kept. A save without faults then
// writes the new content.
//
// A save of an edited file beside a ".tmp" another program left, so that
// it also moves that file aside.
struct SaveScene {
  FaultyFileOperations ops;
  PhraseFileWorld w;
  std::u16string path;
  // Another program's save, cut off before it took the file's place.
  std::string foreign = ServedContent(u"Foreign");

  SaveScene() {
    w.UseArchives();
    path = w.Path(u"p.qyb");
    w.OpenMain(path, OnePhrase(u"Old"));
    w.main->Flush();  // unmodified: nothing happens
    w.Phrase(w.main.get(), u"New");
    w.WriteBytes(path + u".tmp", foreign);
    StoreEnvironment().FileOperations = &ops;
  }
  ~SaveScene() { StoreEnvironment().FileOperations = nullptr; }
};

TEST(PhraseFileFaults, ASaveTakesTheseSteps) {
  SaveScene scene;
  scene.w.main->Flush();
  // The other program's file is kept first (it takes the place of the
  // recovered copy).
  EXPECT_EQ(scene.ops.steps, (std::vector<std::string>{"replace", "create", "write", "flush", "replace"}));
  EXPECT_EQ(LoadedDescriptions(scene.path), (std::vector<std::string>{"Old", "New"}));
}

class EveryStepFails : public ::testing::TestWithParam<int> {};

std::string StepName(const ::testing::TestParamInfo<int>& info);

TEST_P(EveryStepFails, TheOldContentStaysWholeAndTheEditsStayMarked) {
  SaveScene scene;
  PhraseFileWorld& w = scene.w;
  scene.ops.failAt = GetParam();
  try {
    w.main->Flush();
    FAIL() << "the save must raise";
  } catch (const EQymNetError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Text 904\r", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("injected"), std::string::npos) << e.what();
  }
  const std::string failed = StepName({GetParam(), 0});
  EXPECT_TRUE(w.main->Modified());
  EXPECT_FALSE(w.main->Saving());
  EXPECT_EQ(w.events.CountOf("log:SaveToFile: "), 1u);
  EXPECT_EQ(w.ReadBytes(scene.path), OnePhrase(u"Old"));
  EXPECT_EQ(LoadedDescriptions(scene.path), std::vector<std::string>{"Old"});
  // The other program's file is never lost.
  EXPECT_EQ(w.ReadBytes(scene.path + (failed == "keep" ? u".tmp" : u".tmp.recovered")), scene.foreign);
  // A ".tmp" the save wrote is kept; written and flushed, the new content
  // waits whole in it.
  if (failed == "replace") {
    EXPECT_EQ(LoadedDescriptions(scene.path + u".tmp"), (std::vector<std::string>{"Old", "New"}));
  } else if (failed == "write" || failed == "flush") {
    EXPECT_TRUE(w.Exists(scene.path + u".tmp")) << "kept after the " << failed << " failed";
  } else if (failed == "create") {
    EXPECT_FALSE(w.Exists(scene.path + u".tmp"));
  }
  // Without faults the edits are saved; the ".tmp" of the failed save is
  // written over, another program's is not.
  scene.ops.failAt = -1;
  w.main->Flush();
  EXPECT_FALSE(w.main->Modified());
  EXPECT_EQ(LoadedDescriptions(scene.path), (std::vector<std::string>{"Old", "New"}));
  EXPECT_FALSE(w.Exists(scene.path + u".tmp"));
  EXPECT_EQ(w.ReadBytes(scene.path + u".tmp.recovered"), scene.foreign);
  EXPECT_FALSE(w.Exists(scene.path + u".tmp.recovered.2"));
  EXPECT_EQ(w.ReadBytes(scene.path + u".bak"), OnePhrase(u"Old"));
}

std::string StepName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"keep", "create", "write", "flush", "replace"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Steps, EveryStepFails, ::testing::Range(0, 5), StepName);

// The system's file operations make the flush call for the temporary file
// once it holds the whole new content, before it takes the file's place;
// a flush the system refuses fails the save, which is reported, and the
// file keeps its old content.
struct TmpFlushes {
  static inline std::u16string tmp;
  static inline std::vector<int64_t> sizes;
  static inline bool refuse = false;
  static bool Call(FileHandle handle) {
    sizes.push_back(WideFileSize(tmp));
    if (refuse) {
      SetLastOSError(5);
      return false;
    }
    return SystemFileFlush(handle);
  }
};

TEST(PhraseFileFaults, TheTemporaryFileIsFlushedWholeAndARefusedFlushFailsTheSave) {
  PhraseFileWorld w;
  w.UseArchives();
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, OnePhrase(u"Old"));
  w.Phrase(w.main.get(), u"New");
  TmpFlushes::tmp = path + u".tmp";
  TmpFlushes::sizes.clear();
  TmpFlushes::refuse = true;
  const TFileFlushCall previous = SetFileFlushCall(&TmpFlushes::Call);
  struct Restore {
    TFileFlushCall call;
    ~Restore() { SetFileFlushCall(call); }
  } restore{previous};
  try {
    w.main->Flush();
    FAIL() << "the save must fail";
  } catch (const EQymNetError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Text 904\r", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Cannot flush file"), std::string::npos) << e.what();
  }
  ASSERT_EQ(TmpFlushes::sizes.size(), 1u);
  EXPECT_GT(TmpFlushes::sizes[0], 0);
  EXPECT_EQ(TmpFlushes::sizes[0], WideFileSize(TmpFlushes::tmp)) << "flushed once it was written whole";
  EXPECT_EQ(w.ReadBytes(path), OnePhrase(u"Old"));
  EXPECT_TRUE(w.main->Modified());
  TmpFlushes::refuse = false;
  w.main->Flush();
  EXPECT_EQ(TmpFlushes::sizes.size(), 2u);
  EXPECT_EQ(LoadedDescriptions(path), (std::vector<std::string>{"Old", "New"}));
}

// ------------------------------------------ moves between two phrase files

// A main file holding "Keep" and "Moved" and an included file holding
// "Own", both saved; one phrase then moves from one file to the other.
struct MoveScene {
  FaultyFileOperations ops;
  PhraseFileWorld w;
  std::u16string mainPath, incPath;
  TCustomQymFile* inc = nullptr;
  std::map<std::u16string, std::string> before;  // the bytes on the disk ("" none)

  explicit MoveScene(bool fromMain) {
    w.UseArchives();
    mainPath = w.Path(u"m.qyb");
    incPath = w.Path(u"i.qyb");
    w.OpenMain(mainPath, OnePhrase(u"Keep"));
    w.WriteBytes(incPath, OnePhrase(u"Own"));
    inc = static_cast<TCustomQymFile*>(w.main->InsertNew(w.main->LastChild(), ikFile, u"I", u""));
    EXPECT_TRUE(inc->SetSource(incPath, u"", lkLocal, u""));
    TCustomQymFolder& giver = fromMain ? static_cast<TCustomQymFolder&>(*w.main) : *inc;
    TCustomQymFolder& receiver = fromMain ? static_cast<TCustomQymFolder&>(*inc) : *w.main;
    w.Phrase(&giver, u"Moved");
    w.main->Flush(true);
    for (const std::u16string& name : Watched()) before[name] = w.Exists(name) ? w.ReadBytes(name) : "";
    TItemPtr moved = giver.ExtractChild(giver.LastChild());
    EXPECT_TRUE(receiver.InsertAfter(nullptr, moved, false));
    StoreEnvironment().FileOperations = &ops;
  }
  ~MoveScene() { StoreEnvironment().FileOperations = nullptr; }

  std::vector<std::u16string> Watched() const { return {mainPath, mainPath + u".bak", incPath, incPath + u".bak"}; }
  // What each watched file holds now that differs from before.
  std::vector<std::string> Changed() const {
    std::vector<std::string> changed;
    for (const std::u16string& name : Watched())
      if ((w.Exists(name) ? w.ReadBytes(name) : "") != before.at(name)) changed.push_back(WideStringToUTF8(name));
    return changed;
  }
};

using MoveFault = std::tuple<bool, int>;  // moved out of the main file; the failing step

class MovedItemsFail : public ::testing::TestWithParam<MoveFault> {};

TEST_P(MovedItemsFail, AFailedSaveOfEitherFileLeavesBothAsTheyWere) {
  const auto [fromMain, step] = GetParam();
  MoveScene scene(fromMain);
  scene.ops.failAt = step;
  try {
    scene.w.main->Flush(true);
    FAIL() << "the save must raise";
  } catch (const EQymNetError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Text 904\r", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("injected"), std::string::npos) << e.what();
  }
  EXPECT_EQ(scene.Changed(), std::vector<std::string>{}) << "steps: " << ::testing::PrintToString(scene.ops.steps);
  EXPECT_TRUE(scene.w.main->Modified());
  EXPECT_TRUE(scene.inc->Modified());
  // The next save that succeeds writes the move into both files.
  scene.ops.failAt = -1;
  scene.w.main->Flush(true);
  EXPECT_FALSE(scene.w.main->Modified());
  EXPECT_FALSE(scene.inc->Modified());
  using Names = std::vector<std::string>;
  EXPECT_EQ(LoadedDescriptions(scene.incPath), (fromMain ? Names{"Moved", "Own"} : Names{"Own"}));
  EXPECT_EQ(LoadedDescriptions(scene.mainPath), (fromMain ? Names{"Keep", "I"} : Names{"Moved", "Keep", "I"}));
}

std::string MoveFaultName(const ::testing::TestParamInfo<MoveFault>& info) {
  static const char* const names[] = {"create", "write", "flush", "replace"};
  const int step = std::get<1>(info.param);
  return std::string(std::get<0>(info.param) ? "OutOfTheMainFile_" : "IntoTheMainFile_") +
         (step < 4 ? "FirstSave_" : "SecondSave_") + names[step % 4];
}

// Each of the four steps of the first file's save, then of the second's.
INSTANTIATE_TEST_SUITE_P(Steps, MovedItemsFail, ::testing::Combine(::testing::Bool(), ::testing::Range(0, 8)),
                         MoveFaultName);

TEST(MovedItems, TheFileThatReceivesIsSavedFirstAndBothInOneFlushOfEither) {
  for (const bool fromMain : {true, false}) {
    SCOPED_TRACE(fromMain ? "out of the main file" : "into the main file");
    MoveScene scene(fromMain);
    std::vector<std::u16string> created;
    struct Recording : FaultyFileOperations {
      std::vector<std::u16string>* created;
      std::unique_ptr<TUniFileStream> CreateFile(const std::u16string& name) override {
        created->push_back(name);
        return FaultyFileOperations::CreateFile(name);
      }
    } recording;
    recording.created = &created;
    StoreEnvironment().FileOperations = &recording;
    // A save of the file that gives alone (as when it closes) takes the
    // other along.
    (fromMain ? static_cast<TCustomQymFile&>(*scene.w.main) : *scene.inc).Flush();
    const std::u16string first = fromMain ? scene.incPath : scene.mainPath;
    const std::u16string second = fromMain ? scene.mainPath : scene.incPath;
    EXPECT_EQ(created, (std::vector<std::u16string>{first + u".tmp", second + u".tmp"}));
    EXPECT_FALSE(scene.w.main->Modified());
    EXPECT_FALSE(scene.inc->Modified());
  }
}

// A file of the move that may not be written keeps the move out of both
// files, and the save says so instead of ending as if it had saved.
TEST(MovedItems, AReceiverThatIsReadOnlyKeepsBothFilesUnsavedAndTheSaveSaysSo) {
  for (const bool fromMain : {true, false}) {
    SCOPED_TRACE(fromMain ? "out of the main file" : "into the main file");
    MoveScene scene(fromMain);
    TCustomQymFile& receiver = fromMain ? *scene.inc : static_cast<TCustomQymFile&>(*scene.w.main);
    receiver.SetReadOnly(true);
    try {
      scene.w.main->Flush(true);
      FAIL() << "the save must raise";
    } catch (const EQymNetError& e) {
      const std::string name = WideStringToUTF8(receiver.FileName());
      EXPECT_NE(std::string(e.what()).find("\"" + name + "\" is read only: the items moved between it and another "
                                           "phrase file are saved in neither"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(scene.Changed(), std::vector<std::string>{});
    EXPECT_TRUE(scene.w.main->Modified());
    EXPECT_TRUE(scene.inc->Modified());
    receiver.SetReadOnly(false);
    scene.w.main->Flush(true);
    EXPECT_FALSE(scene.w.main->Modified());
    EXPECT_FALSE(scene.inc->Modified());
  }
}

// ------------------------------------------ the main file and its included files

// The main file and two included files, each holding one phrase and saved;
// then a phrase is added to each. The file operations refuse to create the
// temporary copy of the files named.
struct ThreeFilesScene {
  struct Refusing : FaultyFileOperations {
    std::vector<std::u16string> refused;
    int refusals = 0;
    std::unique_ptr<TUniFileStream> CreateFile(const std::u16string& name) override {
      for (const std::u16string& file : refused)
        if (name == file + u".tmp") {
          ++refusals;
          throw EFCreateError("Cannot create file: injected");
        }
      return FaultyFileOperations::CreateFile(name);
    }
  } ops;
  PhraseFileWorld w;
  std::vector<std::u16string> paths;
  std::vector<TCustomQymFile*> files;  // the main file first

  ThreeFilesScene() {
    w.UseArchives();
    paths = {w.Path(u"main.qyb"), w.Path(u"one.qyb"), w.Path(u"two.qyb")};
    w.OpenMain(paths[0], OnePhrase(u"Main"));
    files.push_back(w.main.get());
    for (const char16_t* name : {u"One", u"Two"}) {
      const std::u16string& path = paths[files.size()];
      w.WriteBytes(path, OnePhrase(name));
      auto* file = static_cast<TCustomQymFile*>(w.main->InsertNew(w.main->LastChild(), ikFile, name, u""));
      EXPECT_TRUE(file->SetSource(path, u"", lkLocal, u""));
      // Saved by the program, the file carries its description.
      file->SetModified(true);
      files.push_back(file);
    }
    w.main->Flush(true);
    for (TCustomQymFile* file : files) w.Phrase(file, u"Added");
    StoreEnvironment().FileOperations = &ops;
  }
  ~ThreeFilesScene() { StoreEnvironment().FileOperations = nullptr; }
};

TEST(MainFileFlush, AFileThatCannotBeWrittenKeepsNoneOfTheOthersFromBeingSaved) {
  using Names = std::vector<std::string>;
  struct Row {
    const char* what;
    std::vector<int> refused;  // 0 the main file, 1 and 2 the included files
  } rows[] = {
      {"the main file", {0}},
      {"the first included file", {1}},
      {"the last included file", {2}},
      {"two of the three", {0, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ThreeFilesScene scene;
    for (int i : row.refused) scene.ops.refused.push_back(scene.paths[i]);
    std::vector<std::u16string> told;
    try {
      scene.w.main->Flush(true);
      ADD_FAILURE() << "the flush must tell what it could not save";
    } catch (const EPhraseFilesNotSaved& e) {
      for (const TFileNotSaved& file : e.Files()) {
        told.push_back(file.FileName);
        EXPECT_EQ(file.Message.rfind("Text 904\r", 0), 0u) << file.Message;
        EXPECT_NE(file.Message.find("injected"), std::string::npos) << file.Message;
      }
      // Each failure is told once.
      const std::string message = e.what();
      size_t messages = 0;
      for (size_t at = message.find("Text 904\r"); at != std::string::npos; at = message.find("Text 904\r", at + 1))
        ++messages;
      EXPECT_EQ(messages, row.refused.size()) << message;
    }
    EXPECT_EQ(told, scene.ops.refused);
    EXPECT_EQ(scene.w.events.CountOf("log:SaveToFile: "), row.refused.size());
    for (int i = 0; i < 3; ++i) {
      const bool refused = std::find(row.refused.begin(), row.refused.end(), i) != row.refused.end();
      SCOPED_TRACE(WideStringToUTF8(scene.paths[i]));
      EXPECT_EQ(scene.files[i]->Modified(), refused);
      const Names own = i == 0 ? Names{"Main", "One", "Two"} : Names{i == 1 ? "One" : "Two"};
      Names expected = own;
      if (!refused) expected.push_back("Added");
      EXPECT_EQ(LoadedDescriptions(scene.paths[i]), expected);
    }
    // Once the files can be written, the next flush saves what waited.
    scene.ops.refused.clear();
    scene.w.main->Flush(true);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(scene.files[i]->Modified()) << WideStringToUTF8(scene.paths[i]);
  }
}

// A phrase moved from the main file into the first included file links the
// two: when the first cannot be written, neither is (nor tried once more),
// both are told with the one message of their save, and the last file is
// saved all the same.
TEST(MainFileFlush, FilesLinkedByAMoveFailTogetherAndTheOthersAreSaved) {
  ThreeFilesScene scene;
  TCustomQymFile& one = *scene.files[1];
  TItemPtr moved = scene.w.main->ExtractChild(scene.w.main->FirstChild());
  ASSERT_TRUE(one.InsertAfter(nullptr, moved, false));
  scene.ops.refused = {scene.paths[1]};
  std::vector<std::u16string> told;
  std::string message;
  try {
    scene.w.main->Flush(true);
    ADD_FAILURE() << "the flush must tell what it could not save";
  } catch (const EPhraseFilesNotSaved& e) {
    for (const TFileNotSaved& file : e.Files()) told.push_back(file.FileName);
    message = e.what();
  }
  EXPECT_EQ(told, (std::vector<std::u16string>{scene.paths[0], scene.paths[1]}));
  EXPECT_EQ(message.find("Text 904\r"), 0u) << message;
  EXPECT_EQ(message.find("Text 904\r", 1), std::string::npos) << "told once: " << message;
  EXPECT_EQ(scene.ops.refusals, 1) << "the linked files are not tried again";
  EXPECT_TRUE(scene.files[0]->Modified());
  EXPECT_TRUE(one.Modified());
  EXPECT_FALSE(scene.files[2]->Modified());
  using Names = std::vector<std::string>;
  EXPECT_EQ(LoadedDescriptions(scene.paths[0]), (Names{"Main", "One", "Two"}));
  EXPECT_EQ(LoadedDescriptions(scene.paths[1]), (Names{"One"}));
  EXPECT_EQ(LoadedDescriptions(scene.paths[2]), (Names{"Two", "Added"}));
}

// ------------------------------------------------------ caches and streams

TEST(PhraseFileCache, NamesAreSafeAndKeptApartByServerAndAddress) {
  PhraseFileWorld w;
  w.UseFolders();
  auto* file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"F", u""));
  const std::u16string dir = w.dir.Path();
  auto cacheOf = [&](TQymLocationKind kind, const char16_t* place) {
    file->SetLocationKind(kind);
    if (kind == lkServer) {
      file->SetSource(u"", place, lkServer, u"");
    }
    return file->GetCacheFileName();
  };
  EXPECT_EQ(cacheOf(lkServer, u"Srv"), dir + u"networkcache-srv-1026.qyb");
  EXPECT_EQ(cacheOf(lkServer, u"srv:1026"), dir + u"networkcache-srv-1026.qyb");
  EXPECT_EQ(cacheOf(lkServer, u"srv:2000"), dir + u"networkcache-srv-2000.qyb");
  EXPECT_EQ(cacheOf(lkServer, u"other:x"), dir + u"networkcache-other-1026.qyb");
  file->SetLocationKind(lkLocal);
  EXPECT_EQ(file->GetCacheFileName(), u"");
}

TEST(PhraseFileCache, AWebCacheNameIsSafeAndCarriesAHashOfTheAddress) {
  struct Row {
    const char16_t* url;
    const char16_t* stemAndExtension;  // the name without the hash: "stem|.ext"
  } rows[] = {
      {u"http://example.com/phrases.qyb", u"phrases|.qyb"},
      {u"http://other.org/x/phrases.qyb", u"phrases|.qyb"},
      {u"http://example.com/get?name=a:b*c.qyb", u"get_name=a_b_c|.qyb"},
      {u"http://example.com/dir/.qyb", u"online|.qyb"},
      {u"www.example.com/CON.qyb", u"CON|.qyb"},
      {u"http://example.com/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.qyb",
       u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|.qyb"},
  };
  PhraseFileWorld w;
  w.UseFolders();
  std::vector<std::u16string> names;
  for (const Row& r : rows) {
    auto* file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"F", u""));
    ASSERT_TRUE(file->SetSource(u"", u"", lkWeb, r.url)) << WideStringToUTF8(r.url);
    const std::u16string name = file->GetCacheFileName();
    ASSERT_EQ(name.rfind(w.dir.Path(), 0), 0u);
    const std::u16string part = name.substr(w.dir.Path().size());
    const std::u16string expected = r.stemAndExtension;
    const size_t bar = expected.find(u'|');
    const std::u16string stem = expected.substr(0, bar) + u"-";
    EXPECT_EQ(part.rfind(stem, 0), 0u) << WideStringToUTF8(part);
    EXPECT_EQ(part.size(), stem.size() + 8 + expected.size() - bar - 1) << WideStringToUTF8(part);
    EXPECT_EQ(part.find_first_of(u"<>:\"/\\|?*"), std::u16string::npos) << WideStringToUTF8(part);
    names.push_back(name);
  }
  EXPECT_NE(names[0], names[1]) << "two addresses that end alike keep caches of their own";
}

class ServerStream : public ::testing::Test {
 protected:
  void SetUp() override {
    w.UseArchives();
    w.UseFolders();
    StoreCallbacks().ServerConnector = [](TCustomQymFile& f) {
      return std::make_unique<NamedConnection>(ServerNameOf(f.Server()));
    };
    w.main->SetNetworkEnabled(true);
    file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Shared", u""));
    file->SetLocationKind(lkServer);
    ASSERT_TRUE(file->SetSource(u"", u"srv", lkServer, u""));
    file->SetConnected(true);
  }
  PhraseFileWorld w;
  TCustomQymFile* file = nullptr;
};

TEST_F(ServerStream, AnArchiveFromTheServerLoadsAndTheCacheKeepsIt) {
  const std::string content = ServedContent(u"From the server");
  TReadOnlyMemoryStream stream(content.data(), content.size());
  EXPECT_FALSE(file->LoadFromServerStream(stream));
  EXPECT_TRUE(file->LoadedFromServer());
  ASSERT_EQ(file->ChildCount(), 1);
  EXPECT_EQ(file->FirstChild()->Description(), u"From the server");
  file->SetConnected(false);
  EXPECT_EQ(ReadArchive(w.ReadBytes(file->GetCacheFileName())).comment.substr(0, 5), "7.0.6");
  file->LoadCache();
  ASSERT_EQ(file->ChildCount(), 1);
  EXPECT_TRUE(file->IsReadOnly());
}

TEST_F(ServerStream, PlainXmlOrAForeignArchiveFromTheServerIsDamaged) {
  for (const std::string& content : {OnePhrase(u"plain"), MakeArchive(OnePhrase(u"P"), "other")}) {
    w.posted.clear();
    TReadOnlyMemoryStream stream(content.data(), content.size());
    EXPECT_FALSE(file->LoadFromServerStream(stream));
    EXPECT_EQ(w.posted, (std::vector<std::pair<unsigned, uintptr_t>>{{WM_FileLoadError, 1}}));
    EXPECT_EQ(LoadErrorText(), u"Phrase file is damaged!");
    EXPECT_TRUE(file->Expired());
    EXPECT_TRUE(file->LoadFailed());
    EXPECT_FALSE(file->LoadedFromServer());
    EXPECT_FALSE(file->InLoad());
  }
}

TEST_F(ServerStream, AStreamArrivingWhileTheFileIsBusyIsAskedForAgain) {
  const std::string content = ServedContent(u"Later");
  TReadOnlyMemoryStream stream(content.data(), content.size());
  bool again = false;
  w.main->SetEvents(nullptr);
  struct SaveStartProbe : RecordingEvents {
    TCustomQymFile* file = nullptr;
    TReadOnlyMemoryStream* stream = nullptr;
    bool* again = nullptr;
    void OnSaveStart(TCustomQymFile& f) override {
      if (&f == file) *again = file->LoadFromServerStream(*stream);
    }
  } probe;
  probe.file = file;
  probe.stream = &stream;
  probe.again = &again;
  w.main->SetEvents(&probe);
  TMemoryStream sink;
  file->SaveToArchiveStream(sink);
  EXPECT_TRUE(again);
  EXPECT_EQ(file->ChildCount(), 0);
  w.main->SetEvents(&w.events);
}

TEST(OnlineStream, ReadOnlyContentWithACacheOfItsOwn) {
  PhraseFileWorld w;
  w.UseArchives();
  w.UseFolders();
  auto* file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Web", u""));
  ASSERT_TRUE(file->SetSource(u"", u"", lkWeb, u"http://example.com/team.qyb"));
  const std::string served = ServedContent(u"Downloaded");
  TReadOnlyMemoryStream content(served.data(), served.size());
  EXPECT_TRUE(file->LoadFromOnlineStream(content));
  ASSERT_EQ(file->ChildCount(), 1);
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_TRUE(w.Exists(file->GetCacheFileName()));
  // The cache serves when the download fails.
  file->OnlineLoadFailed(u"connection refused");
  EXPECT_TRUE(w.events.Has("log:connection refused"));
  ASSERT_EQ(file->ChildCount(), 1);
  EXPECT_EQ(file->FirstChild()->Description(), u"Downloaded");
  EXPECT_TRUE(file->FromCache());
  // A damaged download leaves the file empty and read-only.
  const std::string damaged = "PK damaged";
  TReadOnlyMemoryStream bad(damaged.data(), damaged.size());
  EXPECT_FALSE(file->LoadFromOnlineStream(bad));
  EXPECT_EQ(file->ChildCount(), 0);
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_EQ(w.events.CountOf("log:Phrase file is damaged!"), 1u);
}

}  // namespace
}  // namespace qym::testing
