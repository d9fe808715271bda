/*
 * Decides whether a phrase output may go ahead, asking the user where a limit or the ledger of
 * trusted phrases calls for it. Two free functions turn the data of a question into display texts;
 * the consent object makes the decision, shows the question through the windows port and logs the
 * answer. Both kinds of question pass through one helper that brackets them with the scope
 * callbacks, which the paste driver uses to hand the keyboard over and back. An allowed start also
 * changes the ledger, so later starts by the same phrases can pass without a question.
 */
#include "app/output_consent.h"

#include <algorithm>

#include "app/store_macro_items.h"
#include "macros/macro_engine.h"
#include "macros/macro_table.h"
#include "services/logger.h"
#include "store/phrase_file.h"
#include "store/phrase_trust.h"
#include "store/phrases.h"

namespace qym {

namespace {

// Replaces the first occurrence of the mark only. A language text that lacks the mark comes back
// unchanged.
std::u16string Replaced(std::u16string text, std::u16string_view mark, std::u16string_view value) {
  const size_t at = text.find(mark);
  if (at != std::u16string::npos) text.replace(at, mark.size(), value);
  return text;
}

// «description» (autotext), as the questions name a phrase.
std::u16string PhraseName(const std::u16string& description, const std::u16string& autotext) {
  // A description Greeting with the autotext gr gives “Greeting” (gr); without an autotext the
  // brackets are left out too.
  std::u16string name = u"\u201C" + description + u"\u201D";
  if (!autotext.empty()) name += u" (" + autotext + u")";
  return name;
}

}  // namespace

// The closing callback runs from a destructor, so it also runs when the question throws; otherwise
// the target would not get the keyboard back. It is armed only after `before_` has returned, so an
// opening step that throws is not followed by the closing one. Either callback may be empty.
bool TOutputConsent::Ask(const std::function<bool()>& question) {
  if (before_) before_();
  struct TAfter {
    const std::function<void()>& after;
    ~TAfter() {
      if (after) after();
    }
  } after{after_};
  return question();
}

TLargeOutputTexts LargeOutputTexts(const TLargeOutputQuestion& q, const TConsentLanguage& text) {
  // Megabytes are rounded up, so that a size just over the limit does not read as the limit
  // itself: 33554433 bytes, one more than 32 MB, shows as 33 MB.
  const std::u16string size =
      q.Formatted ? Replaced(text(ctMegabytes, u"%d MB"), u"%d", Widen(std::to_string((q.Size + (1 << 20) - 1) >> 20)))
                  : Replaced(text(ctCharacters, u"%d characters"), u"%d", Widen(std::to_string(q.Size)));
  std::u16string message = text(ctLargeMessage,
                                u"The phrase %phrase% is %size% long, far more than a phrase usually is. Output it "
                                u"all the same?");
  message = Replaced(Replaced(message, u"%phrase%", PhraseName(q.Phrase, q.Autotext)), u"%size%", size);
  return {text(ctLargeCaption, u"Large phrase"), message};
}

TStartQuestionTexts StartQuestionTexts(const TStartQuestion& q, const TConsentLanguage& text) {
  TStartQuestionTexts t;
  t.Caption = text(ctStartCaption, u"Start from a phrase?");
  t.Intro = Replaced(text(ctStartIntro, u"The phrase %phrase% comes from a phrase file you did not make here:"),
                     u"%phrase%", PhraseName(q.Phrase, q.Autotext));
  t.Place = q.Place;
  // What each macro would do, and how its file is named.
  struct TKind {
    int row;
    int what;
    const char16_t* whatText;
    int file;
    const char16_t* fileText;
  };
  static constexpr TKind kKinds[] = {
      {macros::mrRun, ctStartProgram, u"It would start this program:", ctProgramLine, u"Program:"},
      {macros::mrOpen, ctStartDocument, u"It would open this file:", ctFileLine, u"File:"},
      {macros::mrOpenFolder, ctStartFolder, u"It would open this folder:", ctProgramLine, u"Program:"},
      {macros::mrUrl, ctStartAddress, u"It would open this address:", ctAddressLine, u"Address:"},
      {macros::mrMail, ctStartMail, u"It would send this mail:", ctAddressLine, u"Address:"},
  };
  // Starting from the first entry keeps the pointer valid for a row the table does not list; such
  // a start is described as starting a program.
  const TKind* kind = &kKinds[0];
  for (const TKind& k : kKinds)
    if (k.row == q.Start.Row) kind = &k;
  t.What = text(kind->what, kind->whatText);
  // The file line is there even when the name is empty, while parameters and working folder get a
  // line only when they are set. A start with parameters but no folder therefore gives two lines.
  t.Details = text(kind->file, kind->fileText) + u" " + q.Start.File;
  if (!q.Start.Parameters.empty()) t.Details += u"\r\n" + text(ctParametersLine, u"Parameters:") + u" " + q.Start.Parameters;
  if (!q.Start.Directory.empty()) t.Details += u"\r\n" + text(ctFolderLine, u"Working folder:") + u" " + q.Start.Directory;
  t.Advice = text(ctStartAdvice,
                  u"Allow this phrase to start what it asks for? Once allowed, it is not asked again until the "
                  u"phrase changes.");
  t.Allow = text(ctAllow, u"&Allow");
  t.DoNotAllow = text(ctDoNotAllow, u"&Don't allow");
  return t;
}

bool TOutputConsent::MayOutput(const TCustomQymPhrase& phrase, int64_t size, bool formatted) {
  // `size` must be in the unit that `formatted` selects: bytes of all forms together when true,
  // characters when false. A size equal to the limit still passes without a question.
  const int64_t limit = formatted ? kMaxFormattedOutputBytes : macros::kMaxOutputChars;
  if (size <= limit) return true;
  TLargeOutputQuestion question{phrase.Description(), phrase.Autotext(), size, formatted};
  const bool yes = Ask([&] { return windows_.ConfirmLargeOutput(question); });
  // The log gets the size and the answer, but not the phrase's name or text.
  log_.WriteLog(u"A phrase of " + Widen(std::to_string(size)) + (formatted ? u" bytes" : u" characters") +
                    (yes ? u" is output, as the user said" : u" is not output, as the user said"),
                lcGeneral, true);
  return yes;
}

bool TOutputConsent::MayStart(const macros::TStartRequest& request) {
  if (!trust_) return true;
  // The phrases whose text the output runs now (outermost first), then
  // those read into their text; those not trusted, each once.
  std::vector<const TCustomQymPhrase*> foreign;
  // Variables and folders can be in the running list too; they are passed over, and the cast is
  // valid only after that check. A phrase that is both running and read as text is entered once,
  // at its first place.
  const auto consider = [&](const TCustomQymData* item) {
    if (!item || !item->IsPhrase()) return;
    const auto* phrase = static_cast<const TCustomQymPhrase*>(item);
    if (std::find(foreign.begin(), foreign.end(), phrase) == foreign.end() && !trust_->IsTrusted(*phrase))
      foreign.push_back(phrase);
  };
  // The order of the two loops decides which phrase the question names, as the last one entered is
  // taken. With A running B, and C read into the text, none of them trusted, C is named; if C is
  // trusted, B is.
  for (const TCustomQymData* item : running_) consider(item);
  for (macros::IMacroItem* view : state_.TextSources)
    if (view) consider(TStoreMacroStore::ItemOf(*view));
  if (foreign.empty()) return true;
  // The question names the innermost of them.
  const TCustomQymPhrase& asking = *foreign.back();
  TStartQuestion question;
  question.Phrase = asking.Description();
  question.Autotext = asking.Autotext();
  // A phrase without an owning file leaves the place empty.
  if (const TCustomQymFile* file = asking.OwnerFile()) question.Place = file->GetLocationText();
  question.Start = request;
  const bool yes = Ask([&] { return windows_.ConfirmStart(question); });
  log_.WriteLog(u"A phrase of a file not made here asked to start " + request.File +
                    (yes ? u": allowed by the user" : u": refused by the user"),
                lcGeneral, true);
  // A refusal is not recorded, so the next start asks again.
  if (yes) {
    // The answer covers the whole chain, not just the phrase named. Otherwise the outer phrases
    // would bring up the question again at the next start.
    for (const TCustomQymPhrase* phrase : foreign) trust_->Allow(*phrase);
    // A failed save is only logged: the start the user allowed still goes ahead.
    if (!trust_->Save()) log_.WriteLog("The trusted phrases could not be written", lcGeneral, true);
  }
  return yes;
}

}  // namespace qym
