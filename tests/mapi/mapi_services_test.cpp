/*
 * Sends mails through the Extended MAPI code against a fake that is built like the real thing: the
 * subsystem gives a session, the session a store, the store folders, a folder messages, and a
 * message attachments with a data stream. All these fakes share one World, which tells them what
 * to answer and collects what they receive. Several of them also log their destruction, so the
 * order of the log proves that objects are released before the things they came from. Further
 * tests cover the texts of failures, items that refuse changes, and the text of property errors.
 */
#include "mapi/mapi_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/text_convert.h"

namespace qym::mapi {
namespace {

// A fake Extended MAPI: one profile with one default store holding an
// Outbox and Sent Items; every call is written to a shared log.
struct World {
  std::vector<std::string> log;
  // Answers of the calls with the same names. Negative values are failures, and the fakes then
  // hand out no object.
  int32_t initialize = kMapiOk, logon = kMapiOk, addressBook = kMapiOk, resolve = kMapiOk, submit = kMapiOk;
  bool storesTable = true, recipientTable = true;
  // The default store comes second on purpose: code that just took the first row would open
  // "other".
  std::vector<TStoreRow> stores = {{"other", false}, {"store-1", true}};
  // What the message got.
  std::vector<TMapiProp> messageProps;
  std::vector<TMapiRow> recipients;
  // One entry per attachment, in the order of creation. The data arrives through a stream and not
  // as a property, so it is kept apart.
  std::vector<std::pair<std::vector<TMapiProp>, std::string>> attachments;  // props, data
  void Log(std::string line) { log.push_back(std::move(line)); }
};

// The virtual base keeps a single IMapiObject in a fake that also takes an interface built on it
// virtually, so these answers serve for both. A fake that has to record its properties overrides
// SetProps again.
struct FakeObject : virtual IMapiObject {
  // The last check of the property error test expects exactly these two texts in the message.
  std::optional<TMapiErrorInfo> LastError(int32_t) override { return TMapiErrorInfo{"fake", "it failed"}; }
  int32_t SetProps(const TMapiRow&, std::vector<TMapiProblem>&) override { return kMapiOk; }
  std::optional<TMapiProp> GetProp(uint32_t) override { return std::nullopt; }
};

struct FakeStream : IMapiStream {
  World& w;
  // Points into World::attachments, which moves its entries when it grows, so a stream must not be
  // written to after the next attachment was created.
  std::string& target;
  FakeStream(World& world, std::string& t) : w(world), target(t) {}
  int32_t Write(const std::string& bytes) override {
    target += bytes;
    return kMapiOk;
  }
  int32_t Commit() override { return kMapiOk; }
};

struct FakeAttach : IMapiAttach, FakeObject {
  World& w;
  // An index and not a reference, because creating a further attachment may move the entries.
  size_t index;
  FakeAttach(World& world, size_t i) : w(world), index(i) {}
  int32_t SetProps(const TMapiRow& values, std::vector<TMapiProblem>&) override {
    auto& props = w.attachments[index].first;
    // Added to what is there, so properties set in several calls all arrive.
    props.insert(props.end(), values.begin(), values.end());
    return kMapiOk;
  }
  int32_t OpenPropertyStream(uint32_t tag, std::unique_ptr<IMapiStream>& stream) override {
    // The content of a file has to go through this property; a stream on another one fails the
    // test.
    EXPECT_EQ(tag, PR_ATTACH_DATA_BIN);
    stream = std::make_unique<FakeStream>(w, w.attachments[index].second);
    return kMapiOk;
  }
  int32_t SaveChanges(uint32_t flags) override {
    w.Log("save attachment " + std::to_string(flags));
    return kMapiOk;
  }
};

struct FakeMessage : IMapiMessage, FakeObject {
  World& w;
  explicit FakeMessage(World& world) : w(world) {}
  // Written by the destructor, so the log shows when the owner lets go and not when some function
  // was called.
  ~FakeMessage() override { w.Log("release message"); }
  int32_t SetProps(const TMapiRow& values, std::vector<TMapiProblem>& problems) override {
    for (const TMapiProp& p : values) {
      if (p.Tag == PR_SUBJECT && std::get<std::string>(p.Value) == "refused") {
        problems.push_back({p.Tag, int32_t(0x80040102)});
        return kMapiOk;
      }
      w.messageProps.push_back(p);
    }
    return kMapiOk;
  }
  bool HasRecipientTable() override { return w.recipientTable; }
  // Adds to the rows already there, so recipients handed over in several calls end up in one list,
  // in the order of the calls.
  int32_t AddRecipients(const std::vector<TMapiRow>& recipients) override {
    w.recipients.insert(w.recipients.end(), recipients.begin(), recipients.end());
    return kMapiOk;
  }
  int32_t SubmitMessage() override {
    w.Log("submit");
    return w.submit;
  }
  int32_t CreateAttach(std::unique_ptr<IMapiAttach>& attach) override {
    // An empty entry is made first, and the attachment gets the index of it: the second one works
    // on entry 1.
    w.attachments.push_back({});
    attach = std::make_unique<FakeAttach>(w, w.attachments.size() - 1);
    return kMapiOk;
  }
  std::optional<std::vector<int32_t>> AttachmentNumbers() override { return std::vector<int32_t>{}; }
  int32_t OpenAttach(int32_t, std::unique_ptr<IMapiAttach>&) override { return kMapiFailure; }
};

struct FakeFolder : IMapiFolder, FakeObject {
  World& w;
  // The id the folder was opened with. It tells the Outbox and Sent Items apart in the log.
  std::string name;
  FakeFolder(World& world, std::string n) : w(world), name(std::move(n)) {}
  ~FakeFolder() override { w.Log("release " + name); }
  std::optional<std::vector<std::string>> ContentRows() override { return std::vector<std::string>{}; }
  int32_t CreateMessage(std::unique_ptr<IMapiMessage>& message) override {
    w.Log("create message in " + name);
    message = std::make_unique<FakeMessage>(w);
    return kMapiOk;
  }
  int32_t OpenMessage(const std::string&, std::unique_ptr<IMapiMessage>&) override { return kMapiFailure; }
  int32_t DeleteMessages(const std::vector<std::string>&) override { return kMapiOk; }
};

struct FakeStore : IMapiStore, FakeObject {
  World& w;
  explicit FakeStore(World& world) : w(world) {}
  ~FakeStore() override { w.Log("release store"); }
  // Gives the ids under which the two folders are then opened: the "outbox-id" from here returns
  // in the log as "open folder outbox-id 17".
  std::optional<TMapiProp> GetProp(uint32_t tag) override {
    if (tag == PR_IPM_OUTBOX_ENTRYID) return TMapiProp{tag, std::string("outbox-id")};
    if (tag == PR_IPM_SENTMAIL_ENTRYID) return TMapiProp{tag, std::string("sent-id")};
    return std::nullopt;
  }
  int32_t OpenFolder(const std::string& id, uint32_t flags, std::unique_ptr<IMapiFolder>& folder) override {
    w.Log("open folder " + id + " " + std::to_string(flags));
    folder = std::make_unique<FakeFolder>(w, id);
    return kMapiOk;
  }
  int32_t ReceiveFolder(const std::string&, std::string& id) override {
    id = "inbox-id";
    return kMapiOk;
  }
};

struct FakeBook : IMapiAddressBook {
  World& w;
  explicit FakeBook(World& world) : w(world) {}
  // Leaves the rows as they came, so the address types a test reads later were written by the code
  // under test and not by the fake.
  int32_t ResolveNames(std::vector<TMapiRow>& entries, bool dialog) override {
    w.Log("resolve " + std::to_string(entries.size()) + (dialog ? " with dialog" : ""));
    return w.resolve;
  }
};

struct FakeSession : IMapiSession, FakeObject {
  World& w;
  explicit FakeSession(World& world) : w(world) {}
  ~FakeSession() override { w.Log("release session"); }
  int32_t OpenAddressBook(std::unique_ptr<IMapiAddressBook>& book) override {
    // A failed call leaves the pointer empty, so code that ignored the result would have no
    // address book to work with.
    if (w.addressBook >= 0) book = std::make_unique<FakeBook>(w);
    return w.addressBook;
  }
  int32_t Logoff() override {
    // Logged apart from the destruction of the session, as the logoff has to come before the
    // release.
    w.Log("logoff");
    return kMapiOk;
  }
  std::optional<std::vector<TStoreRow>> StoreRows() override {
    if (!w.storesTable) return std::nullopt;
    return w.stores;
  }
  int32_t OpenStore(const std::string& id, uint32_t flags, std::unique_ptr<IMapiStore>& store) override {
    w.Log("open store " + id + " " + std::to_string(flags));
    store = std::make_unique<FakeStore>(w);
    return kMapiOk;
  }
};

struct FakeMapi : IExtendedMapi {
  World& w;
  explicit FakeMapi(World& world) : w(world) {}
  int32_t Initialize() override {
    w.Log("initialize");
    return w.initialize;
  }
  void Uninitialize() override { w.Log("uninitialize"); }
  int32_t LogonEx(const std::string& profile, uint32_t flags, std::unique_ptr<IMapiSession>& session) override {
    // Logged before the result is decided, so a refused logon shows as well.
    w.Log("logon '" + profile + "' " + std::to_string(flags));
    if (w.logon >= 0) session = std::make_unique<FakeSession>(w);
    return w.logon;
  }
};

// Gives the first property with this tag as text, a number in decimal, so strings and numbers can
// be compared alike. A value that is neither a string nor a 32-bit number makes std::get throw.
std::string Text(const TMapiRow& props, uint32_t tag) {
  for (const TMapiProp& p : props)
    if (p.Tag == tag) return std::holds_alternative<std::string>(p.Value) ? std::get<std::string>(p.Value)
                                                                          : std::to_string(std::get<int32_t>(p.Value));
  return "<none>";
}

class ExtendedMapi : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qym-mapi-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder_);
    // The files to attach are named without a folder.
    before_ = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it changes for all code that runs
    // meanwhile and must be set back in TearDown.
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Before the removal, because Windows does not delete a folder that is the current one of a
    // process.
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(folder_);
  }
  // Returns the bare name, which works as the current folder is the test folder. Binary mode keeps
  // the bytes as given, and the temporary stream closes the file at the end of the statement, so
  // it is complete when the mail reads it.
  std::u16string File(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return UTF8ToWideString(name);
  }
  World w;
  FakeMapi mapi{w};
  std::filesystem::path folder_, before_;
};

// The complete way of a mail, from the start of the subsystem to its end.
TEST_F(ExtendedMapi, SubmitsANewItemOfTheOutboxAndReleasesInReverseOrder) {
  TMailMessage mail;
  mail.To = {u"a@x.test", u"Boss Name"};
  mail.Cc = {u"c@x.test"};
  mail.Subject = u"Gr\u00fc\u00dfe";
  mail.Body = u"<b>Hallo</b>";
  mail.Html = true;
  // The length is given because the content holds a zero byte, and a literal alone would end
  // there. It also shows that the data is not handled as zero-terminated text on its way.
  mail.Attachments = {File("one.txt", std::string("1\0x", 3)), File("two.bin", "22")};
  SubmitThroughOutbox(mapi, mail);

  // The message is made in the Outbox, the names are resolved per list (two for To, one for Cc, no
  // call for the unused Bcc), and the attachments are saved before the submit. After that the
  // objects go in reverse: message, Sent Items, Outbox, store, and the session after its logoff.
  const std::vector<std::string> expected = {
      "initialize", "logon '' " + std::to_string(0x8063), "open store store-1 21", "open folder outbox-id 17",
      "open folder sent-id 17", "create message in outbox-id", "resolve 2 with dialog", "resolve 1 with dialog",
      "save attachment 12", "save attachment 12", "submit", "release message", "release sent-id",
      "release outbox-id", "release store", "logoff", "release session", "uninitialize"};
  EXPECT_EQ(w.log, expected);
  // The id read from the store is put on the message, which tells MAPI where the sent mail is to
  // be kept.
  EXPECT_EQ(Text(w.messageProps, PR_SENTMAIL_ENTRYID), "sent-id");
  // Text reaches MAPI as UTF-8. The literal is cut before the "e", which would otherwise be read
  // as a further digit of the hex code.
  EXPECT_EQ(Text(w.messageProps, PR_SUBJECT), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(Text(w.messageProps, PR_BODY_HTML), "<b>Hallo</b>");
  // An HTML mail sets the HTML body and leaves the plain one out.
  EXPECT_EQ(Text(w.messageProps, PR_BODY), "<none>");
  ASSERT_EQ(w.recipients.size(), 3u);
  // Name, kind and address type for each row: kind 1 is To and 2 is Cc. "Boss Name" is no mail
  // address, so it gets the type EX and is left to the name resolution.
  const std::vector<std::vector<std::string>> recipients = {
      {"a@x.test", "1", "SMTP"}, {"Boss Name", "1", "EX"}, {"c@x.test", "2", "SMTP"}};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ((std::vector<std::string>{Text(w.recipients[i], PR_DISPLAY_NAME), Text(w.recipients[i], PR_RECIPIENT_TYPE),
                                        Text(w.recipients[i], PR_ADDRTYPE)}),
              recipients[i]);
  ASSERT_EQ(w.attachments.size(), 2u);
  EXPECT_EQ(w.attachments[0].second, std::string("1\0x", 3));
  EXPECT_EQ(Text(w.attachments[0].first, PR_ATTACH_FILENAME), "one.txt");
  EXPECT_EQ(Text(w.attachments[0].first, PR_ATTACH_METHOD), "1");
  EXPECT_EQ(Text(w.attachments[0].first, PR_RENDERING_POSITION), "-1");
  EXPECT_EQ(Text(w.attachments[1].first, PR_ATTACH_FILENAME), "two.bin");
}

// Each row breaks one step and expects the whole text, so a changed word or line break shows. The
// two rows on recipients share their opening lines, name the recipient and differ in the reason at
// the end.
TEST_F(ExtendedMapi, FailuresRaiseTheirTexts) {
  const struct {
    const char* name;
    // Changes one answer of a World that is otherwise sound, so the steps before the broken one
    // succeed.
    std::function<void(World&)> arrange;
    std::string text;
  } cases[] = {
      {"initialize", [](World& w) { w.initialize = kMapiFailure; },
       "An unknown error occurred initializing the extended MAPI subsystem."},
      {"logon", [](World& w) { w.logon = int32_t(0x80040111); },
       "An unknown error (0x80040111) occurred logging into the extended MAPI subsystem via the Microsoft Exchange "
       "server for \"\"."},
      {"address book", [](World& w) { w.addressBook = kMapiFailure; },
       "An unexpected error occurred accessing the global address list."},
      {"no default store", [](World& w) { w.stores = {{"other", false}}; },
       "A connection was successfully made to the MAPI subsystem, however an unknown error occurred locating one of "
       "the mailboxes for profile \"\"."},
      {"resolution", [](World& w) { w.resolve = kMapiFailure; },
       "Name resolution for one or more of the following recipients failed:\r\n \r\n\"a@x.test\"\r\n \r\n\"An error "
       "occurred attempting to resolve one or more of the recipients associated with this mail item.\""},
      {"recipient table", [](World& w) { w.recipientTable = false; },
       "Name resolution for one or more of the following recipients failed:\r\n \r\n\"a@x.test\"\r\n \r\n\"An unknown "
       "error occurred retrieving the recipients table for this mail item. No TO, CC or BCC destinations could be "
       "added to this item.\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A World of its own for each row, so neither the broken answer nor the log reaches the next
    // one.
    World world;
    c.arrange(world);
    FakeMapi failing{world};
    TMailMessage mail;
    mail.To = {u"a@x.test"};
    try {
      // Caught by hand and not with EXPECT_THROW, because the text is what matters here.
      SubmitThroughOutbox(failing, mail);
      ADD_FAILURE() << "no exception";
    } catch (const EMapiError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    // However far the mail got, a subsystem that was started must be ended last. When the start
    // itself fails there is nothing to end, and "initialize" stays the last entry.
    EXPECT_TRUE(world.log.empty() || world.log.back() == "uninitialize" || world.log.back() == "initialize")
        << world.log.back();
  }
}

TEST_F(ExtendedMapi, AReadOnlyOrDeletedItemRefusesChanges) {
  // Declared first and so destroyed last: the fakes write to its log from their destructors while
  // the item and the connection go away.
  World world;
  FakeMapi fake{world};
  TMapiConnection connection(fake, "Work", true);
  TOutbox outbox(connection);
  std::unique_ptr<TMapiMailItem> item = outbox.CreateMailItem();
  // The first submit locks the item. The second one returns false and does not throw, while
  // setting a field of the locked item does.
  EXPECT_TRUE(item->Submit(false));
  EXPECT_FALSE(item->Submit(false));
  try {
    item->SetSubject(u"again");
    ADD_FAILURE() << "no exception";
  } catch (const EMapiError& e) {
    EXPECT_EQ(std::string(e.what()), MapiErrorText(kMapiReadOnlyText));
  }
  // Deleting is still possible after the submit, and a deleted item refuses changes as well.
  item->Delete();
  EXPECT_TRUE(item->Deleted());
  EXPECT_THROW(item->SetBody(u"x"), EMapiError);
}

// There are four forms of the text: a list of problems, an empty list, no object to ask, and an
// object that explains its last error.
TEST(MapiProperty, ExplainsWhatMapiTold) {
  // The code appears twice in the text, in hex and as a signed number: 0x80040102 in 32 bits is
  // 2147746050 - 4294967296 = -2147221246.
  std::vector<TMapiProblem> problems = {{PR_SUBJECT, int32_t(0x80040102)}};
  EXPECT_EQ(std::string(EMapiProperty("Unable to set property 0037001e to x", problems).what()),
            "MAPI Error:\r\n\r\n\"Unable to set property 0037001e to x\"\r\nError 0x80040102 (-2147221246) for property "
            "0x0037001e\r\n");
  EXPECT_EQ(std::string(EMapiProperty("t", {}).what()),
            "MAPI Error:\r\n\r\n\"t\"\r\nNo error information available for interrogation.");
  // With a null object there is nobody to ask for details, and the text says so; the constructor
  // must not call through the pointer.
  EXPECT_EQ(std::string(EMapiProperty("t", kMapiFailure, nullptr).what()),
            "MAPI Error:\r\n\r\n\"t\"\r\nNo MAPI property available for interrogation.");
  // The component and the reason come from LastError of this object.
  FakeObject object;
  EXPECT_EQ(std::string(EMapiProperty("t", kMapiFailure, &object).what()),
            "MAPI Error:\r\n\r\n\"t\"\r\nComponent \"fake\" failed.\r\nit failed");
}

}  // namespace
}  // namespace qym::mapi
