// The phrase for a file that "-embfile=" asks for, without windows: what
// each kind of file becomes, where the phrase lands, and what the
// new-phrase dialog's answers do to it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editor/editor_settings.h"
#include "editor/file_phrases.h"
#include "editor_world.h"
#include "services/message_dialogs.h"

namespace qym {
namespace {

using testing::EditorWorld;

// Checks what AddFilePhrase makes of a path, with a host that answers from memory. The host knows
// a file only if its path is in the set; when asked, it keeps the request, counts the call and
// returns the answer the test prepared. Each test starts with a folder "Letters" holding the one
// phrase "Dear", and Add passes that folder, the settings and the host along. The dialog flag at
// index 0 is shared beyond the test, so each test sets it before adding and the fixture puts the
// old value back.
class FakeFilePhraseHost : public IFilePhraseHost {
 public:
  bool FileExists(const std::u16string& path) override { return files.count(path) != 0; }
  TNewPhraseAnswer AskNewPhrase(const TNewPhraseRequest& request) override {
    ++asked;
    this->request = request;
    return answer;
  }
  std::set<std::u16string> files;
  TNewPhraseAnswer answer;
  TNewPhraseRequest request;
  int asked = 0;
};

class FilePhrases : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogFlag_ = DialogFlags()[0];
    letters = w.Folder(w.main.get(), u"Letters");
    dear = w.Phrase(letters, u"Dear");
    host.files = {u"C:\\qym\\photo.JPG", u"C:\\qym\\notes.txt", u"C:\\qym\\report.pdf", u"C:\\qym\\letter.docx"};
  }
  void TearDown() override { DialogFlags()[0] = dialogFlag_; }

  // Without an item in "after" the new phrase lands first in the folder; with one, directly behind
  // it.
  TFilePhraseResult Add(const std::u16string& path, TCustomQymData* after = nullptr) {
    return AddFilePhrase(path, *letters, after, u"alice", settings, host);
  }

  EditorWorld w;
  TEditorSettings settings;
  FakeFilePhraseHost host;
  TCustomQymFolder* letters = nullptr;
  TQymPhrase* dear = nullptr;

 private:
  bool dialogFlag_ = true;
};

TEST_F(FilePhrases, APictureInsertsTheImageAnyOtherFileItsTextAndAWordDocumentNothingHere) {
  DialogFlags()[0] = false;
  const struct {
    const char16_t* path;
    TFilePhraseOutcome outcome;
    const char16_t* text;
  } cases[] = {
      {u"C:\\qym\\photo.JPG", TFilePhraseOutcome::Added, u"{#imgfile C:\\qym\\photo.JPG}"},
      {u"C:\\qym\\notes.txt", TFilePhraseOutcome::Added, u"{#textfile C:\\qym\\notes.txt}"},
      {u"C:\\qym\\report.pdf", TFilePhraseOutcome::Added, u"{#textfile C:\\qym\\report.pdf}"},
      {u"C:\\qym\\letter.docx", TFilePhraseOutcome::WordDocument, nullptr},
      {u"C:\\qym\\missing.txt", TFilePhraseOutcome::NoFile, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.path));
    const TFilePhraseResult result = Add(c.path);
    EXPECT_EQ(result.Outcome, c.outcome);
    // A null text marks the rows that must create no phrase, so there is nothing further to read
    // from them.
    if (!c.text) {
      EXPECT_EQ(result.Phrase, nullptr);
      continue;
    }
    ASSERT_NE(result.Phrase, nullptr);
    EXPECT_EQ(result.Phrase->Text(), c.text);
    EXPECT_EQ(result.Phrase->Permissions().Owner(), u"alice");
  }
  EXPECT_EQ(host.asked, 0) << "the dialog is switched off";
  // Each phrase goes in front of the earlier ones, so the names stand in reverse order of adding;
  // the Word document and the missing file leave no entry.
  EXPECT_EQ(EditorWorld::Names(letters),
            (std::vector<std::string>{"report.pdf", "notes.txt", "photo.JPG", "Dear"}))
      << "each new phrase first in the folder, named after its file";
}

TEST_F(FilePhrases, ANewPhraseFollowsTheItemItIsPutAfter) {
  DialogFlags()[0] = false;
  w.Phrase(letters, u"Yours");
  ASSERT_EQ(Add(u"C:\\qym\\notes.txt", dear).Outcome, TFilePhraseOutcome::Added);
  EXPECT_EQ(EditorWorld::Names(letters), (std::vector<std::string>{"Dear", "notes.txt", "Yours"}));
}

TEST_F(FilePhrases, TheDialogProposesTheFileNameAndTheFolderOptionsAndItsAnswerNamesThePhrase) {
  DialogFlags()[0] = true;
  letters->SetCaseSensitive(true);
  // Cuts the proposed "notes.txt" to its first five characters, "notes".
  settings.MaxDescLength = 5;
  // The request carries the opposite sense: simple mode off arrives as ExpertMode true.
  settings.SimpleMode = false;
  host.answer.Result = kResultOk;
  host.answer.Description = u"My notes";
  host.answer.Autotext = u"xnotes";
  host.answer.CaseSensitive = true;
  const TFilePhraseResult result = Add(u"C:\\qym\\notes.txt");
  ASSERT_EQ(host.asked, 1);
  EXPECT_EQ(host.request.Description, u"notes") << "the file's name, cut to the longest description";
  EXPECT_TRUE(host.request.CaseSensitive) << "the folder's options are the phrase's defaults";
  EXPECT_TRUE(host.request.ExpertMode);
  EXPECT_TRUE(host.request.Application.empty()) << "no program to restrict it to";
  EXPECT_TRUE(host.request.Formats.PlainText);
  EXPECT_FALSE(host.request.Formats.Rtf || host.request.Formats.Html || host.request.Formats.Picture);
  ASSERT_EQ(result.Outcome, TFilePhraseOutcome::Added);
  // The limit of 5 shapes the proposal only: the answer's eight characters are kept whole.
  EXPECT_EQ(result.Phrase->Description(), u"My notes");
  EXPECT_EQ(result.Phrase->Autotext(), u"xnotes");
  EXPECT_EQ(result.Phrase->Text(), u"{#textfile C:\\qym\\notes.txt}");
  EXPECT_TRUE(DialogFlags()[0]) << "the dialog stays on";
}

TEST_F(FilePhrases, CancelAddsNothingAndDontShowAgainSwitchesTheDialogOff) {
  DialogFlags()[0] = true;
  host.answer.Result = kResultCancel;
  EXPECT_EQ(Add(u"C:\\qym\\notes.txt").Outcome, TFilePhraseOutcome::Cancelled);
  EXPECT_EQ(EditorWorld::Names(letters), std::vector<std::string>{"Dear"});

  host.answer.Result = kResultOk;
  // The host would otherwise be free to name the phrase; empty, it makes the code fall back to the
  // file's name, here uncut because the settings are the defaults.
  host.answer.Description.clear();
  host.answer.DoNotShowAgain = true;
  const TFilePhraseResult result = Add(u"C:\\qym\\notes.txt");
  ASSERT_EQ(result.Outcome, TFilePhraseOutcome::Added);
  EXPECT_EQ(result.Phrase->Description(), u"notes.txt") << "an emptied description keeps the file's name";
  EXPECT_FALSE(DialogFlags()[0]);
  // Asked no more.
  ASSERT_EQ(Add(u"C:\\qym\\photo.JPG").Outcome, TFilePhraseOutcome::Added);
  // The cancelled and the accepted call each asked once; the third add found the flag off and went
  // through without a question.
  EXPECT_EQ(host.asked, 2);
}

}  // namespace
}  // namespace qym
