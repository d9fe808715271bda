// Phrase files: loading and saving local files, the state a file keeps,
// and the modification protocol of files shared through a phrase server.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_system.h"
#include "services/base64.h"
#include "services/process_folders.h"
#include "store/file_link_port.h"
#include "store/phrase_container.h"
#include "store/phrase_xml.h"
#include "store/server_session.h"
#include "store/store_errors.h"
#include "store/stored_limits.h"
#include "phrase_file_world.h"
#include "store/server_session.h"

namespace qym::testing {
namespace {

std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

std::string OnePhrase(std::u16string_view description) {
  return Document("7.0.6", "<phrase><description>" + B64(description) + "</description>\r\n</phrase>\r\n");
}

// ------------------------------------------------------------------ load

TEST(PhraseFileLoad, AnEmptyFileLoadsEmptyAndWritable) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"empty.qyb"), "");
  EXPECT_EQ(w.main->ChildCount(), 0);
  EXPECT_FALSE(w.main->IsReadOnly());
  EXPECT_TRUE(w.posted.empty());
  EXPECT_FALSE(w.main->Modified());
  // The load reports the file changed, and so does the change of location.
  EXPECT_EQ(w.events.Only({"loadstart", "loaded", "changed"}),
            (std::vector<std::string>{"loadstart:Text 1000", "loaded:Text 1000", "changed:Text 1000",
                                      "changed:Text 1000"}));
}

TEST(PhraseFileLoad, TheReadOnlyAttributeMakesTheFileReadOnly) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"ro.qyb");
  w.WriteBytes(path, OnePhrase(u"P"));
  std::filesystem::permissions(NativePath(path), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  ASSERT_TRUE(w.main->SetSource(path, u"", lkLocal, u""));
  EXPECT_TRUE(w.main->ReadOnly());
  EXPECT_FALSE(w.main->FirstChild()->SetDescription(u"changed"));
  std::filesystem::permissions(NativePath(path), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(PhraseFileLoad, AnArchiveCannotBeReadYetAndNothingIsWrittenOverIt) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"zip.qyb");
  const std::string archive = std::string("PK\x03\x04", 4) + "rest of an archive";
  w.OpenMain(path, archive);
  ASSERT_EQ(w.posted.size(), 1u);
  EXPECT_EQ(w.posted[0], std::make_pair(WM_FileLoadError, uintptr_t(0)));
  EXPECT_EQ(WideStringToUTF8(LoadErrorText()), kArchiveNotReadable);
  EXPECT_EQ(LoadErrorFile(), w.main.get());
  EXPECT_TRUE(w.main->ReadOnly());
  EXPECT_FALSE(w.main->IsUpdating());
  // The user's edits cannot reach the file now, so nothing overwrites it.
  w.main->SetModified(true);
  w.main->Flush();
  EXPECT_EQ(w.ReadBytes(path), archive);
}

TEST(PhraseFileLoad, TheContainerIsAskedForArchivesOnly) {
  struct FakeContainer : IPhraseContainer {
    std::string opened;
    std::unique_ptr<IStoredDocument> Open(std::string stored) override {
      opened = stored;
      struct Doc : IStoredDocument {
        TTextFeed& Feed() override { return feed; }
        IPhraseArchive* Archive() override { return nullptr; }
        std::string doc = OnePhrase(u"From archive");
        TTextFeed feed{doc};
      };
      return std::make_unique<Doc>();
    }
    std::unique_ptr<IDocumentTarget> Create(const TCustomQymFile&) override { return nullptr; }
  } container;
  PhraseFileWorld w;
  StoreEnvironment().Container = &container;
  w.OpenMain(w.Path(u"z.qyb"), "PK...");
  EXPECT_EQ(container.opened, "PK...");
  EXPECT_EQ(w.main->FirstChild()->Description(), u"From archive");
  container.opened.clear();
  ASSERT_TRUE(w.main->SetSource(w.Path(u"plain.qyb"), u"", lkLocal, u""));
  EXPECT_TRUE(container.opened.empty());
}

TEST(PhraseFileLoad, ALeftoverTemporaryFileIsReportedOnceAndKeptAside) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"p.qyb");
  // A whole phrase file other than the one that is read: the work of a
  // save that was cut off before it took the file's place.
  w.WriteBytes(path + u".tmp", OnePhrase(u"Newer work"));
  w.OpenMain(path, "<phrases><folder>");  // a failed load skips the check
  ASSERT_EQ(w.posted.size(), 1u);
  EXPECT_EQ(w.posted[0].first, WM_FileLoadError);
  EXPECT_TRUE(w.Exists(path + u".tmp"));
  EXPECT_NE(WideStringToUTF8(LoadErrorText()).find("no element found"), std::string::npos);
  w.posted.clear();
  w.WriteBytes(path, OnePhrase(u"P"));
  w.main->Reload();
  EXPECT_EQ(w.posted, (std::vector<std::pair<unsigned, uintptr_t>>{{WM_FileLoadWarning, 0}}));
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  // It may be the only complete copy of someone's work: never deleted.
  EXPECT_EQ(w.ReadBytes(path + u".tmp.recovered"), OnePhrase(u"Newer work"));
  EXPECT_FALSE(w.main->ReadOnly());
  w.main->Reload();
  EXPECT_EQ(w.posted.size(), 1u);
}

// ------------------------------------------------------------------ save

TEST(PhraseFileSave, TheOldContentGoesToTheBackupAndTheNewReplacesTheFile) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"p.qyb");
  const std::string old = OnePhrase(u"Old");
  w.OpenMain(path, old);
  w.Phrase(w.main.get(), u"New");
  w.events.lines.clear();
  w.main->Flush();
  EXPECT_FALSE(w.main->Modified());
  EXPECT_EQ(w.ReadBytes(path + u".bak"), old);
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  const std::string saved = w.ReadBytes(path);
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n", 0), 0u);
  EXPECT_NE(saved.find(B64(u"New")), std::string::npos);
  EXPECT_EQ(w.events.Only({"savestart", "saveend", "log:Saving"}),
            (std::vector<std::string>{"log:Saving file: " + WideStringToUTF8(path), "savestart:Text 1000",
                                      "saveend:Text 1000"}));
}

TEST(PhraseFileSave, AFailedSaveLeavesTheFileAndItsEditsAndRaises) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"p.qyb");
  const std::string old = OnePhrase(u"Old");
  w.OpenMain(path, old);
  w.Phrase(w.main.get(), u"New");
  // The temporary file cannot be made: a folder has its name.
  std::filesystem::create_directory(NativePath(path + u".tmp"));
  try {
    w.main->Flush();
    FAIL() << "the save must raise";
  } catch (const EQymNetError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Text 904\r", 0), 0u) << e.what();
  }
  EXPECT_EQ(w.ReadBytes(path), old);
  EXPECT_TRUE(w.main->Modified());
  EXPECT_FALSE(w.main->Saving());
  EXPECT_EQ(w.events.CountOf("log:SaveToFile: "), 1u);
  EXPECT_EQ(w.events.CountOf("saveend:"), 1u);
  // Once the way is free the edits are saved.
  std::filesystem::remove(NativePath(path + u".tmp"));
  w.main->Flush();
  EXPECT_NE(w.ReadBytes(path).find(B64(u"New")), std::string::npos);
}

// What the phrase file could not be loaded with again is never written: a
// value whose stored form passes what the reader takes of one value is
// refused where it is taken into a phrase, and where it got in another way
// the save stops with the item's name and the sizes, the file keeping its
// content; without it the edits are saved.
TEST(PhraseFileSave, WhatCouldNotBeLoadedAgainIsRefusedAndNothingIsWritten) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"p.qyb");
  const std::string old = OnePhrase(u"Old");
  w.OpenMain(path, old);
  // 35 million CJK characters: 100 MB of UTF-8, 136 MB of Base64.
  const std::u16string huge(size_t(35) << 20, u'\u4E16');
  ASSERT_GT(StoredTextSize(huge), kMaxXMLText);
  TQymPhrase* phrase = w.Phrase(w.main.get(), u"Huge");
  phrase->SetContentFromStreams(u"small", u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(phrase->SetContentFromStreams(huge, u"", u"", nullptr, nullptr, u"", u""));
  EXPECT_FALSE(phrase->SetContentFromStreams(u"x", huge, u"", nullptr, nullptr, u"", u""));
  EXPECT_EQ(phrase->Text(), u"small") << "the phrase keeps what it had";
  EXPECT_NE(TQymPhrase::TooLargeToStore(huge, u"", u"", nullptr, nullptr).find("128 MB"), std::string::npos);
  // A folder's text addition takes any text; the save refuses it.
  TQymFolder* folder = w.Folder(w.main.get(), u"Letters");
  folder->SetLeftAdd(huge);
  try {
    w.main->Flush();
    FAIL() << "the save must raise";
  } catch (const EQymNetError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\"Letters\""), std::string::npos) << message;
    EXPECT_NE(message.find("leftadd"), std::string::npos) << message;
    EXPECT_NE(message.find("128 MB"), std::string::npos) << message;
    EXPECT_LT(message.size(), 400u);
  }
  EXPECT_EQ(w.ReadBytes(path), old);
  EXPECT_FALSE(w.Exists(path + u".tmp"));
  EXPECT_TRUE(w.main->Modified());
  folder->SetLeftAdd(u"Dear ");
  w.main->Flush();
  const std::string saved = w.ReadBytes(path);
  EXPECT_NE(saved.find(B64(u"Huge")), std::string::npos);
  EXPECT_NE(saved.find(B64(u"Dear ")), std::string::npos);
}

// The size a text takes in its element, against the writer's own Base64.
TEST(PhraseFileSave, TheStoredSizeOfATextIsWhatTheWriterWrites) {
  std::u16string longLine(57 * 3, u'a');
  for (const std::u16string& text : {std::u16string(), std::u16string(u"a"), std::u16string(u"ab"),
                                     std::u16string(u"abc"), std::u16string(u"Gr\u00FC\u00DFe \u4E16 \U0001F600"),
                                     std::u16string(57, u'x'), std::u16string(58, u'x'), longLine,
                                     std::u16string(1, char16_t(0xD800)) + u"lone"}) {
    EXPECT_EQ(StoredTextSize(text), EncodeBase64(WideStringToUTF8(text)).size()) << WideStringToUTF8(text);
  }
}

// The UTF-8 size and the stored Base64 of a text are those of its UTF-8
// form, wherever a character stands among the units taken together: each
// case put at every place of a plain text longer than a block.
TEST(PhraseFileSave, TheUtf8SizeAndBase64OfATextAreThoseOfItsUtf8Form) {
  const std::u16string cases[] = {u"\u00E9",          u"\u07FF\u0800",        u"\u4E16\uFFFF",
                                  u"\U0001F600",      u"\U0001F600\U0001F600", std::u16string(1, char16_t(0xD800)),
                                  std::u16string(1, char16_t(0xDC00)),
                                  std::u16string(1, char16_t(0xDBFF)) + u"x",
                                  std::u16string(1, char16_t(0xDC00)) + std::u16string(1, char16_t(0xD800)),
                                  u"\u007F\u0080"};
  const std::u16string plain = u"Dear customer, thank you for your letter of the 5th.";
  for (const std::u16string& c : cases)
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::u16string text = plain.substr(0, at) + c + plain.substr(at);
      EXPECT_EQ(Utf8Size(text), WideStringToUTF8(text).size()) << WideStringToUTF8(c) << " at " << at;
      std::string xml;
      WriteXmlText(xml, "text", text);
      EXPECT_EQ(xml, "<text>" + EncodeBase64(WideStringToUTF8(text)) + "</text>\r\n") << WideStringToUTF8(c) << " at " << at;
    }
  const std::u16string cyrillic(1000, u'\u0436'), han(1000, u'\u4E16');
  EXPECT_EQ(Utf8Size(cyrillic), 2000u);
  EXPECT_EQ(Utf8Size(han + cyrillic + plain), 5000u + plain.size());
}

TEST(PhraseFileSave, TheMainFileSavesItsEditsWhenItGoes) {
  std::u16string path;
  std::string saved;
  {
    PhraseFileWorld w;
    path = w.Path(u"p.qyb");
    w.OpenMain(path, "");
    w.Phrase(w.main.get(), u"Kept");
    w.main.reset();
    saved = w.ReadBytes(path);
  }
  EXPECT_NE(saved.find(B64(u"Kept")), std::string::npos);
}

TEST(PhraseFileSave, NothingIsSavedOnceTheProgramDriveIsRemoved) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, "");
  w.Phrase(w.main.get(), u"Lost");
  StoreEnvironment().ProgramDriveRemoved = true;
  w.main->Flush();
  EXPECT_EQ(w.ReadBytes(path), "");
}

// ---------------------------------------------------------------- state

TEST(PhraseFileState, SettingTheSameSourceAgainChangesNothing) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"p.qyb");
  w.OpenMain(path, OnePhrase(u"P"));
  w.events.lines.clear();
  EXPECT_FALSE(w.main->SetSource(u"  " + path + u" ", u"", lkLocal, u""));
  EXPECT_EQ(w.events.CountOf("loadstart"), 0u);
  w.main->Flush();   // not modified: nothing
  w.main->Revert();  // not modified: nothing
  EXPECT_TRUE(w.events.lines.empty());
}

TEST(PhraseFileState, WebAddressesAreCheckedForSchemeAndExtension) {
  const struct {
    const char16_t* url;
    bool valid;
  } rows[] = {{u"http://example.com/phrases.qyb", true}, {u" WWW.EXAMPLE.COM/A.QYB ", true},
              {u"HTTPS://example.com/a.qyb", true},      {u"ftp://example.com/a.qyb", false},
              {u"http://example.com/a.qy", false},       {u"www.qyb", true}};
  for (const auto& r : rows)
    EXPECT_EQ(TCustomQymFile::IsValidUrl(r.url), r.valid) << WideStringToUTF8(r.url);
}

TEST(PhraseFileState, CreatingTheLocationMakesItsFolder) {
  PhraseFileWorld w;
  const std::u16string path = w.dir.Path() + u"new\\deeper\\p.qyb";
  EXPECT_TRUE(TCustomQymFile::CanCreateFile(path));
  EXPECT_TRUE(w.Exists(path));
  EXPECT_EQ(w.ReadBytes(path), "");
}

// ---------------------------------------------------------- phrase server

class FakeConnection : public IServerConnection {
 public:
  FakeConnection(std::u16string server, int* wakes, int* stops) : server_(std::move(server)), wakes_(wakes), stops_(stops) {}
  const std::u16string& ServerName() const override { return server_; }
  void CommandsQueued() override { ++*wakes_; }
  void Stop() override { ++*stops_; }

 private:
  std::u16string server_;
  int* wakes_;
  int* stops_;
};

class ServerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDataDir() = w.dir.Path();
    StoreCallbacks().ServerConnector = [this](TCustomQymFile& f) {
      ++connects;
      return std::make_unique<FakeConnection>(ServerNameOf(f.Server()), &wakes,
                                              &stops);
    };
    w.main->SetNetworkEnabled(true);
    file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Shared", u""));
    file->SetLocationKind(lkServer);
    ASSERT_TRUE(file->SetSource(u"", u"srv", lkServer, u""));
    // The server thread reports the connection and grants writing.
    file->SetConnected(true);
    file->SetCanWrite(true);
    file->SetReadOnly(false);
    file->TakeCommands();
  }
  void TearDown() override { UserDataDir().clear(); }

  PhraseFileWorld w;
  TCustomQymFile* file = nullptr;
  int connects = 0, wakes = 0, stops = 0;
};

TEST_F(ServerFile, WritingWaitsForTheServersAnswerWhileMessagesRun) {
  EXPECT_EQ(connects, 1);
  w.onPump = [&] {
    if (w.pumps == 3) file->SetWriteAnswer(waGranted);
  };
  EXPECT_TRUE(file->RequestWrite());
  EXPECT_EQ(w.pumps, 3);
  EXPECT_EQ(file->TakeCommands(), u"TRYFILEMOD;");
  EXPECT_GT(wakes, 0);
  file->EndModification();
  EXPECT_EQ(file->TakeCommands(), u"ENDFILEMOD;");
}

TEST_F(ServerFile, AServerThatNeverAnswersRefusesAfterFourSeconds) {
  file->SetLoadedFromServer(true);
  w.Phrase(file, u"edit");
  const uint64_t start = w.ticks;
  file->Flush();
  EXPECT_EQ(w.ticks - start, 4000u);
  EXPECT_TRUE(file->Modified());
  EXPECT_FALSE(file->WriteRequested());
  EXPECT_EQ(file->TakeCommands(), u"TRYFILEMOD;ENDFILEMOD;");
}

TEST_F(ServerFile, AGrantedFlushAsksTheServerToTakeTheContent) {
  file->SetLoadedFromServer(true);
  w.Phrase(file, u"edit");
  w.onPump = [&] {
    if (file->WriteAnswer() == waWaiting) file->SetWriteAnswer(waGranted);
    else if (file->UploadPending()) {
      // The server thread takes the stored form; the server confirms it.
      TMemoryStream stream;
      file->UploadToStream(stream);
      file->HandleStatus(ssUploaded, 0, 0);
    }
  };
  file->Flush();
  EXPECT_FALSE(file->Modified());
  EXPECT_EQ(file->TakeCommands(), u"TRYFILEMOD;UPDATEFILE;ENDFILEMOD;");
}

// The server thread's part of an upload: the stored form it sends.
std::string Upload(TCustomQymFile& file) {
  TMemoryStream stream;
  file.UploadToStream(stream);
  return std::string(stream.View());
}

// The server's stored form of a document, as GETFILE hands it over.
void Deliver(TCustomQymFile& file, const std::string& stored) {
  file.LoadFromServerDocument(OpenStoredDocument(stored, true), "", TCustomQymFile::ServerCopyDigest(stored));
}

std::vector<std::string> Descriptions(const TCustomQymFolder& folder) {
  std::vector<std::string> names;
  for (const TCustomQymData* c = folder.FirstChild(); c; c = c->Next()) names.push_back(WideStringToUTF8(c->Description()));
  return names;
}

// A save to the server stays unsaved until the server confirms it: a
// refusal or a connection that ends first tells the user which file, which
// server and why, and keeps the edits marked; an edit made while the
// upload was on its way stays unsaved after the confirmation.
TEST_F(ServerFile, ASaveStaysUnsavedUntilTheServerConfirmsIt) {
  const struct {
    const char* name;
    int status;
    uintptr_t wParam;
    bool saved;
    const char* told;  // what the user is told, "" nothing
  } rows[] = {
      {"confirmed", ssUploaded, 0, true, ""},
      {"refused", ssUploadRefused, 403, false, "uploadfailed:Text 2605: Shared on srv, reply 403"},
      {"connection lost", ssDisconnected, 0, false, "uploadfailed:Text 2606: Shared on srv, reply 0"},
  };
  // The language's texts, with the file, the server and the reply put in.
  StoreEnvironment().GetString = [](int n) {
    return u"Text " + UTF8ToWideString(std::to_string(n)) + u": %file% on %server%, reply %reply%";
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    file->SetConnected(true);
    file->SetReadOnly(false);
    file->SetLoadedFromServer(true);
    w.events.lines.clear();
    w.Phrase(file, u"edit");
    w.onPump = [&] {
      if (file->WriteAnswer() == waWaiting) file->SetWriteAnswer(waGranted);
    };
    file->Flush();
    EXPECT_EQ(file->TakeCommands(), u"TRYFILEMOD;UPDATEFILE;ENDFILEMOD;");
    EXPECT_TRUE(file->Modified()) << "queued is not saved";
    EXPECT_FALSE(Upload(*file).empty());
    EXPECT_TRUE(file->Modified()) << "sent is not saved";
    file->HandleStatus(row.status, row.wParam, 0);
    EXPECT_EQ(file->Modified(), !row.saved);
    EXPECT_EQ(file->EditsUnconfirmed(), !row.saved);
    EXPECT_EQ(w.events.Only({"uploadfailed:"}),
              *row.told ? std::vector<std::string>{row.told} : std::vector<std::string>{});
    EXPECT_EQ(Descriptions(*file).back(), "edit") << "the edits stay";
  }
  // An edit while the upload is on its way.
  file->SetConnected(true);
  file->SetReadOnly(false);
  file->SetLoadedFromServer(true);
  file->SetModified(true);
  Upload(*file);
  w.Phrase(file, u"later");
  file->HandleStatus(ssUploaded, 0, 0);
  EXPECT_TRUE(file->Modified());
}

// Edits the server did not confirm go to it again once the connection is
// back, when the server's copy is still the one they were made on; when
// another user saved meanwhile the user chooses: the edits kept as a phrase
// file of their own, or let go. The server's copy is loaded either way.
TEST_F(ServerFile, UnconfirmedEditsAreSentAgainOrKeptAsACopyWhenTheServersCopyChanged) {
  w.UseFolders();
  const auto stored = [](const std::u16string& name) { return Document("7.0.6", "<phrase><description>" + B64(name) + "</description>\r\n</phrase>\r\n"); };
  for (const int kind : {0, 1, 2}) {  // the same copy; changed, kept; changed, let go
    SCOPED_TRACE(kind);
    w.events.lines.clear();
    file->SetConnected(true);
    Deliver(*file, stored(u"Served"));
    ASSERT_EQ(Descriptions(*file), std::vector<std::string>{"Served"});
    file->SetReadOnly(false);
    w.Phrase(file, u"Mine");
    file->Save();
    Upload(*file);
    file->HandleStatus(ssDisconnected, 0, 0);
    EXPECT_EQ(w.events.CountOf("uploadfailed:"), 1u);
    EXPECT_EQ(Descriptions(*file), (std::vector<std::string>{"Served", "Mine"}));
    // The connection is back; the first poll hands over the server's copy.
    file->HandleStatus(ssConnected, 0, 0);
    file->TakeCommands();
    w.events.keepEditsAsCopy = kind == 1;
    Deliver(*file, stored(kind == 0 ? u"Served" : u"Theirs"));
    if (kind == 0) {
      EXPECT_EQ(Descriptions(*file), (std::vector<std::string>{"Served", "Mine"}));
      EXPECT_EQ(file->TakeCommands(), u"TRYFILEMOD;UPDATEFILE;ENDFILEMOD;");
      EXPECT_TRUE(file->Modified());
      Upload(*file);
      file->HandleStatus(ssUploaded, 0, 0);
      EXPECT_FALSE(file->Modified());
      EXPECT_FALSE(file->EditsUnconfirmed());
      continue;
    }
    EXPECT_EQ(w.events.CountOf("servercopychanged:Shared"), 1u);
    EXPECT_EQ(Descriptions(*file), std::vector<std::string>{"Theirs"});
    EXPECT_FALSE(file->Modified());
    EXPECT_FALSE(file->EditsUnconfirmed());
    const std::vector<std::string> kept = w.events.Only({"keptascopy:"});
    if (kind == 2) {
      EXPECT_EQ(kept, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    const std::u16string copy = UTF8ToWideString(kept[0].substr(11));
    EXPECT_EQ(copy, w.dir.Path() + u"Shared - unsent edits.qyb");
    const std::string bytes = w.ReadBytes(copy);
    EXPECT_NE(bytes.find(B64(u"Served")), std::string::npos);
    EXPECT_NE(bytes.find(B64(u"Mine")), std::string::npos);
  }
}

TEST_F(ServerFile, LoadingAgainReusesTheConnection) {
  file->Load();
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(file->TakeCommands(), u"GETFILE RELOAD;");
  file->SetConnected(false);
  file->Load();
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(stops, 1);
}

TEST_F(ServerFile, LosingTheConnectionKeepsTheContentReadOnlyFromTheCache) {
  file->SetLoadedFromServer(true);
  w.Phrase(file, u"from server");
  file->SetConnected(false);
  EXPECT_TRUE(file->FromCache());
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_TRUE(file->PasswordPending());
  EXPECT_EQ(file->ChildCount(), 1);
  EXPECT_TRUE(w.events.Has("disconnected:Shared"));
  // One cache per server, by host and port.
  EXPECT_EQ(file->GetCacheFileName(), w.dir.Path() + u"networkcache-srv-1026.qyb");
  const std::string cache = w.ReadBytes(file->GetCacheFileName());
  EXPECT_NE(cache.find(B64(u"from server")), std::string::npos);
  // The cache reads back into the file.
  file->LoadCache();
  EXPECT_EQ(file->ChildCount(), 1);
  EXPECT_TRUE(file->IsReadOnly());
}

// A program whose data folder could not be made keeps no cache rather
// than one in the folder it happens to work in.
TEST_F(ServerFile, WithoutADataFolderNoCacheIsWrittenAnywhere) {
  testing_support::TempFolder working;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(working.Native());
  UserDataDir().clear();
  file->SetLoadedFromServer(true);
  w.Phrase(file, u"from server");
  file->SetConnected(false);
  std::filesystem::current_path(before);
  EXPECT_TRUE(file->FromCache());
  EXPECT_EQ(file->ChildCount(), 1);
  EXPECT_EQ(file->GetCacheFileName(), u"");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(working.Native()))
    written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{});
}

TEST_F(ServerFile, GoingOfflineEndsTheConnection) {
  file->SetOffline(true);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(file->Connection(), nullptr);
  EXPECT_FALSE(file->SetSource(u"", u"other", lkServer, u""));
  file->SetOffline(false);
  EXPECT_EQ(connects, 2);
}

}  // namespace
}  // namespace qym::testing
