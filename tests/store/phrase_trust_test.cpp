// The ledger of trusted phrases: a phrase is trusted while its text (with
// its folders' additions) carries the user's mark, or the user's answer for
// the file it lies in; any change of the text takes the trust away; the
// marks survive in the user's file and nothing in a foreign ledger is
// believed.
#include <gtest/gtest.h>

#include <cstdio>

#include "phrase_file_world.h"
#include "store/phrase_trust.h"
#include "store/phrases.h"

namespace qym::testing {
namespace {

// The main file with a phrase, and an included local file beside it.
class TrustWorld {
 public:
  TrustWorld() {
    w.OpenMain(w.Path(u"mine.qyb"), "");
    w.WriteBytes(w.Path(u"shared.qyb"), "");
    included = static_cast<TCustomQymFile*>(w.main->InsertNew(w.main->LastChild(), ikFile, u"Shared", u""));
    EXPECT_TRUE(included->SetSource(w.Path(u"shared.qyb"), u"", lkLocal, u""));
  }
  TQymPhrase* Phrase(TCustomQymFolder* folder, const std::u16string& text) {
    auto* phrase = w.Phrase(folder, u"p");
    phrase->SetContent(text, u"", u"", nullptr, nullptr, u"", u"");
    return phrase;
  }

  PhraseFileWorld w;
  TCustomQymFile* included = nullptr;
};

constexpr char16_t kRun[] = u"{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo x\"}";

TEST(PhraseTrust, AMarkHoldsForTheTextAsItStandsAndNoLonger) {
  TrustWorld t;
  TPhraseTrust trust;
  TQymPhrase* mine = t.Phrase(t.w.main.get(), kRun);
  EXPECT_FALSE(trust.IsTrusted(*mine));
  trust.MarkOwn(*mine);
  EXPECT_TRUE(trust.IsTrusted(*mine));
  // The same text is the user's wherever it lies.
  EXPECT_TRUE(trust.IsTrusted(*t.Phrase(t.included, kRun)));
  // Changed by anyone, it is no longer what the user wrote.
  mine->SetContent(std::u16string(kRun) + u"{#url http://elsewhere}", u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(trust.IsTrusted(*mine));
  // A plain text may name a program for another phrase: it needs its mark
  // too.
  TQymPhrase* plain = t.Phrase(t.included, u"evil.exe");
  EXPECT_FALSE(trust.IsTrusted(*plain));
  trust.MarkOwn(*plain);
  EXPECT_TRUE(trust.IsTrusted(*plain));
}

TEST(PhraseTrust, AnAnswerHoldsForThePhraseInItsFileOnly) {
  TrustWorld t;
  TPhraseTrust trust;
  TQymPhrase* shared = t.Phrase(t.included, kRun);
  TQymPhrase* same = t.Phrase(t.w.main.get(), kRun);
  trust.Allow(*shared);
  EXPECT_TRUE(trust.IsTrusted(*shared));
  EXPECT_FALSE(trust.IsTrusted(*same)) << "allowed in the shared file, not in another";
  shared->SetContent(u"{#run evil.exe}", u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(trust.IsTrusted(*shared));
}

TEST(PhraseTrust, TheFoldersAdditionsArePartOfTheText) {
  TrustWorld t;
  TPhraseTrust trust;
  TQymFolder* folder = t.w.Folder(t.included, u"f");
  TQymPhrase* phrase = t.Phrase(folder, u"{#date}");
  trust.MarkOwn(*phrase);
  ASSERT_TRUE(trust.IsTrusted(*phrase));
  folder->SetLeftAdd(kRun);
  EXPECT_FALSE(trust.IsTrusted(*phrase)) << "an addition around the user's text runs too";
}

TEST(PhraseTrust, MarksAreKeptInTheUsersFileAndAForeignLedgerIsNotBelieved) {
  TrustWorld t;
  const std::u16string file = t.w.Path(u"trusted_phrases.dat");
  TQymPhrase* mine = t.Phrase(t.w.main.get(), kRun);
  TQymPhrase* shared = t.Phrase(t.included, u"{#url http://example.com}");
  {
    TPhraseTrust trust;
    trust.Open(file);
    EXPECT_FALSE(trust.Adopted());
    trust.MarkOwn(*mine);
    trust.Allow(*shared);
    trust.Adopt({});
    ASSERT_TRUE(trust.Save());
  }
  TPhraseTrust again;
  again.Open(file);
  EXPECT_TRUE(again.Adopted());
  EXPECT_EQ(again.MarkCount(), 2u);
  EXPECT_TRUE(again.IsTrusted(*mine));
  EXPECT_TRUE(again.IsTrusted(*shared));
  // A file that is not this program's ledger holds no marks.
  const std::string written = t.w.ReadBytes(file);
  for (const std::string& bytes : {"Some other program's list\r\n" + written.substr(written.find('\n') + 1),
                                   std::string("\xFF\xFE garbage")}) {
    t.w.WriteBytes(file, bytes);
    TPhraseTrust foreign;
    foreign.Open(file);
    EXPECT_FALSE(foreign.IsTrusted(*mine));
    EXPECT_FALSE(foreign.Adopted());
  }
}

TEST(PhraseTrust, AdoptingTakesThePhrasesOfTheFilesGivenOnly) {
  TrustWorld t;
  TQymFolder* folder = t.w.Folder(t.w.main.get(), u"nested");
  TQymPhrase* deep = t.Phrase(folder, kRun);
  TQymPhrase* top = t.Phrase(t.w.main.get(), u"{#open C:\\a.txt}");
  TQymPhrase* shared = t.Phrase(t.included, u"{#url http://example.com}");
  TPhraseTrust trust;
  trust.Adopt({t.w.main.get()});
  EXPECT_TRUE(trust.Adopted());
  EXPECT_TRUE(trust.IsTrusted(*deep));
  EXPECT_TRUE(trust.IsTrusted(*top));
  EXPECT_FALSE(trust.IsTrusted(*shared)) << "an included file is taken only when it is given";
}

TEST(PhraseTrust, TheLedgerKeepsItsNewestMarks) {
  TrustWorld t;
  TQymPhrase* phrase = t.Phrase(t.w.main.get(), u"{#date} 0");
  TPhraseTrust trust;
  trust.MarkOwn(*phrase);
  for (size_t i = 1; i <= kMaxTrustMarks; ++i) {
    phrase->SetContent(u"{#date} " + Widen(std::to_string(i)), u"", u"", nullptr, nullptr, u"", u"");
    trust.MarkOwn(*phrase);
  }
  EXPECT_EQ(trust.MarkCount(), kMaxTrustMarks);
  EXPECT_TRUE(trust.IsTrusted(*phrase));
  phrase->SetContent(u"{#date} 0", u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(trust.IsTrusted(*phrase)) << "the oldest mark went";
}

TEST(PhraseTrust, ALedgerFileOfMoreMarksThanItHoldsKeepsItsNewest) {
  TrustWorld t;
  TQymPhrase* phrase = t.Phrase(t.w.main.get(), kRun);
  TPhraseTrust oldest;
  oldest.MarkOwn(*phrase);
  // The phrase's mark first, then as many newer ones as the ledger holds.
  std::string bytes = oldest.Bytes();
  char mark[65];
  for (size_t i = 0; i < kMaxTrustMarks; ++i) {
    std::snprintf(mark, sizeof mark, "%064zx", i);
    bytes += std::string(mark) + "\r\n";
  }
  const std::u16string file = t.w.Path(u"trusted_phrases.dat");
  t.w.WriteBytes(file, bytes);
  TPhraseTrust trust;
  trust.Open(file);
  EXPECT_EQ(trust.MarkCount(), kMaxTrustMarks);
  EXPECT_FALSE(trust.IsTrusted(*phrase)) << "the oldest mark went";
}

}  // namespace
}  // namespace qym::testing
