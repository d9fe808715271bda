// A word-processor document embedded into a phrase, without windows: the
// system's OLE stands in as a fake that answers as its server would. What
// each answer becomes, what is bounded before any server reads the file,
// where the phrase lands and what it holds.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editor/document_phrases.h"
#include "editor_world.h"
#include "store/phrase_container.h"

namespace qym {
namespace {

using testing::EditorWorld;

// Takes the place of the system's OLE and keeps a log. FileSize answers from a map, Embed gives
// back one prepared answer whatever the path, and the paths passed to Embed are recorded so that a
// test can tell whether a document got as far as a server.
class FakeEmbedder : public IDocumentEmbedder {
 public:
  std::optional<uint64_t> FileSize(const std::u16string& path) override {
    const auto found = sizes.find(path);
    // A path without an entry counts as a file that does not exist. The missing.docx row relies on
    // this to reach NoFile without any call to Embed.
    if (found == sizes.end()) return std::nullopt;
    return found->second;
  }
  TEmbeddedDocument Embed(const std::u16string& path) override {
    embedded.push_back(path);
    // Returned as a copy, so a test can still compare the phrase with answer.Storage after the
    // call.
    return answer;
  }
  std::map<std::u16string, uint64_t> sizes;
  TEmbeddedDocument answer;
  std::vector<std::u16string> embedded;
};

class DocumentPhrases : public ::testing::Test {
 protected:
  void SetUp() override {
    letters = w.Folder(w.main.get(), u"Letters");
    dear = w.Phrase(letters, u"Dear");
    // notes.txt has a size on purpose: its refusal then comes from what it is, not from its
    // absence.
    embedder.sizes = {{u"C:\\qym\\letter.docx", 2048}, {u"C:\\qym\\old.DOC", 4096}, {u"C:\\qym\\notes.txt", 10}};
    // The length is given by hand and has to match the literal: 4 escaped bytes and the 8
    // characters of " storage" make 12. Change both together.
    embedder.answer = {TEmbedding::Embedded, std::string("\xD0\xCF\x11\xE0 storage", 12), u"word.document.12"};
  }
  // Usable only after SetUp, since it dereferences letters. Without `after` the phrase goes to the
  // front of the folder, and the user named here becomes its owner.
  TDocumentPhraseResult Add(const std::u16string& path, TCustomQymData* after = nullptr) {
    return AddWordDocumentPhrase(path, *letters, after, u"alice", embedder);
  }

  EditorWorld w;
  FakeEmbedder embedder;
  TCustomQymFolder* letters = nullptr;
  TQymPhrase* dear = nullptr;
};

TEST_F(DocumentPhrases, TheObjectOfAWordProcessorDocumentBecomesAPhraseNamedAfterTheFile) {
  const TDocumentPhraseResult result = Add(u"C:\\qym\\letter.docx", dear);
  ASSERT_EQ(result.Outcome, TDocumentOutcome::Added);
  ASSERT_NE(result.Phrase, nullptr);
  EXPECT_EQ(result.Phrase->Description(), u"letter.docx");
  EXPECT_TRUE(result.Phrase->HasOleObject());
  EXPECT_EQ(result.Phrase->OleBytes(), embedder.answer.Storage) << "the object's storage, byte for byte";
  // Only the last four characters are compared, so the rest of the name stays open. A path shorter
  // than four would make the subtraction wrap around and substr throw.
  EXPECT_EQ(result.Phrase->OlePath().substr(result.Phrase->OlePath().size() - 4), u".stg");
  EXPECT_EQ(result.Phrase->GetContentKind(), ckDocument) << "an embedded document";
  EXPECT_EQ(result.Phrase->Permissions().Owner(), u"alice");
  EXPECT_EQ(EditorWorld::Names(letters), (std::vector<std::string>{"Dear", "letter.docx"}));
  EXPECT_TRUE(DocumentRefusalText(result, u"C:\\qym\\letter.docx").empty());

  // Any case of the extension, and a program identifier as the class
  // registers it.
  embedder.answer.ProgId = u"Word.Document.8";
  ASSERT_EQ(Add(u"C:\\qym\\old.DOC").Outcome, TDocumentOutcome::Added);
  // No `after` was given this time, so old.DOC stands before Dear, while letter.docx stays behind
  // it.
  EXPECT_EQ(EditorWorld::Names(letters), (std::vector<std::string>{"old.DOC", "Dear", "letter.docx"}));
}

TEST_F(DocumentPhrases, ADocumentThatCannotBeEmbeddedAddsNothingAndSaysWhy) {
  // One byte over the limit is the smallest size that has to be refused, so a comparison that is
  // off by one shows here.
  embedder.sizes[u"C:\\qym\\huge.docx"] = kMaxHeldBytes + 1;
  // The first three rows are decided from the path and the size alone, so their answer stays empty
  // and askedOle is false. In the others the server is asked and its answer decides: an Embedded
  // answer with no storage counts as Damaged, and an empty program identifier is OtherKind, shown
  // as "-" in the message.
  const struct {
    const char16_t* path;
    TEmbeddedDocument answer;
    TDocumentOutcome outcome;
    bool askedOle;
    const char16_t* said;
  } cases[] = {
      {u"C:\\qym\\missing.docx", {}, TDocumentOutcome::NoFile, false, u"was not found"},
      {u"C:\\qym\\notes.txt", {}, TDocumentOutcome::NotADocument, false, u"No program on this computer"},
      {u"C:\\qym\\huge.docx", {}, TDocumentOutcome::TooLarge, false, u"too large to be kept in a phrase: its document"},
      {u"C:\\qym\\letter.docx", {TEmbedding::NoServer}, TDocumentOutcome::NoServer, true,
       u"No program on this computer can embed the document \"C:\\qym\\letter.docx\""},
      {u"C:\\qym\\letter.docx", {TEmbedding::Damaged}, TDocumentOutcome::Damaged, true, u"it is damaged"},
      {u"C:\\qym\\letter.docx", {TEmbedding::Embedded, "", u"word.document.12"}, TDocumentOutcome::Damaged, true,
       u"it is damaged"},
      {u"C:\\qym\\letter.docx", {TEmbedding::Embedded, "storage", u"excel.sheet.12"}, TDocumentOutcome::OtherKind,
       true, u"not a word-processor document (its program: excel.sheet.12)"},
      {u"C:\\qym\\letter.docx", {TEmbedding::Embedded, "storage", u""}, TDocumentOutcome::OtherKind, true,
       u"not a word-processor document (its program: -)"},
      {u"C:\\qym\\letter.docx", {TEmbedding::OtherKind, "", u"wordpad.document.1"}, TDocumentOutcome::OtherKind,
       true, u"not a word-processor document (its program: wordpad.document.1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.path) + " " + WideStringToUTF8(c.said));
    embedder.answer = c.answer;
    // The embedder serves all the rows, so calls logged by earlier rows would otherwise be counted
    // in this one.
    embedder.embedded.clear();
    const TDocumentPhraseResult result = Add(c.path);
    EXPECT_EQ(result.Outcome, c.outcome);
    EXPECT_EQ(result.Phrase, nullptr);
    EXPECT_EQ(embedder.embedded.size(), c.askedOle ? 1u : 0u) << "a file is bounded before any program reads it";
    const std::u16string text = DocumentRefusalText(result, c.path);
    EXPECT_NE(text.find(c.said), std::u16string::npos) << WideStringToUTF8(text);
    EXPECT_NE(text.find(u"Nothing was moved or added."), std::u16string::npos) << WideStringToUTF8(text);
  }
  // Checked once after the loop: a phrase left behind by any row would still be in the folder.
  EXPECT_EQ(EditorWorld::Names(letters), std::vector<std::string>{"Dear"}) << "nothing placed";
}

TEST(DocumentClasses, AWordProcessorsClassesBeginWithWordDocumentInAnyCase) {
  for (const char16_t* progId : {u"word.document.12", u"Word.Document.8", u"WORD.DOCUMENT"})
    EXPECT_TRUE(IsWordProcessorClass(progId)) << WideStringToUTF8(progId);
  // The beginning has to match as a whole: "wordpad.document.1" departs from it after "word",
  // "word.doc" stops too early, and "my.word.document" holds it in the wrong place.
  for (const char16_t* progId : {u"", u"wordpad.document.1", u"excel.sheet.12", u"word.doc", u"my.word.document"})
    EXPECT_FALSE(IsWordProcessorClass(progId)) << WideStringToUTF8(progId);
}

TEST_F(DocumentPhrases, AFolderTheUserMayNotWriteTakesNoDocument) {
  // Add works as alice, so a folder that only bob may write refuses her. The embedder is still set
  // to answer Embedded, so the refusal can only come from the folder.
  EditorWorld::RestrictToBob(letters);
  const TDocumentPhraseResult result = Add(u"C:\\qym\\letter.docx");
  EXPECT_EQ(result.Outcome, TDocumentOutcome::Refused);
  EXPECT_EQ(EditorWorld::Names(letters), std::vector<std::string>{"Dear"});
}

}  // namespace
}  // namespace qym
