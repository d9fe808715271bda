// What the phrase output asks the user before it goes ahead: a phrase
// larger than an output takes without asking, and anything a phrase of a
// file the user did not make here would start outside the program (a
// program, a document, a folder, an address, a mail). The trust of
// phrases is the user's ledger (store/phrase_trust.h); the questions are
// the program's windows (`IOutputWindows`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/output_port.h"
#include "macros/macro_port.h"
#include "macros/macro_state.h"

namespace qym {

class TCustomQymData;
class TCustomQymPhrase;
class TPhraseTrust;

// Formatted content (RTF, HTML, pictures, documents) larger than this asks
// before it is output; plain text asks beyond `macros::kMaxOutputChars`.
inline constexpr int64_t kMaxFormattedOutputBytes = int64_t(32) << 20;

// The texts of the two questions, in the interface language: `text`
// gives a language text by its number, or the English one given when the
// library has none.
using TConsentLanguage = std::function<std::u16string(int number, const char16_t* english)>;

// Language texts of the questions.
enum TConsentText : int {
  ctLargeCaption = 2461,
  ctLargeMessage = 2462,  // "%phrase%", "%size%"
  ctCharacters = 2463,    // "%d characters"
  ctMegabytes = 2464,     // "%d MB"
  ctStartCaption = 2465,
  ctStartIntro = 2466,    // "%phrase%"
  ctStartProgram = 2467,
  ctStartDocument = 2468,
  ctStartFolder = 2469,
  ctStartAddress = 2470,
  ctStartMail = 2471,
  ctStartAdvice = 2472,
  ctAllow = 2473,
  ctDoNotAllow = 2474,
  ctProgramLine = 2475,
  ctFileLine = 2476,
  ctAddressLine = 2477,
  ctParametersLine = 2478,
  ctFolderLine = 2479,
};

struct TLargeOutputTexts {
  std::u16string Caption;
  std::u16string Message;
};
TLargeOutputTexts LargeOutputTexts(const TLargeOutputQuestion& question, const TConsentLanguage& text);

struct TStartQuestionTexts {
  std::u16string Caption;
  std::u16string Intro;    // the phrase and that its file is not the user's
  std::u16string Place;    // where the file lies
  std::u16string What;     // what kind of start
  std::u16string Details;  // exactly what would start, a line per part
  std::u16string Advice;   // what the answer does
  std::u16string Allow;
  std::u16string DoNotAllow;
};
TStartQuestionTexts StartQuestionTexts(const TStartQuestion& question, const TConsentLanguage& text);

class TOutputConsent final : public macros::IStartConsent {
 public:
  // `running`: the phrases being output, outermost first; `state` the
  // macros' state of the output (the phrases read into others' text).
  TOutputConsent(IOutputWindows& windows, TMainLog& log, const std::vector<const TCustomQymData*>& running,
                 const macros::TMacroState& state)
      : windows_(windows), log_(log), running_(running), state_(state) {}

  // The ledger of trusted phrases; none: every start goes ahead.
  void SetTrust(TPhraseTrust* trust) { trust_ = trust; }
  // Run around each question: the keyboard goes to the question, the
  // target stays the target.
  void SetQuestionScope(std::function<void()> before, std::function<void()> after) {
    before_ = std::move(before);
    after_ = std::move(after);
  }
  TPhraseTrust* Trust() const { return trust_; }

  // Whether the phrase is output at its size (the user asked when it is
  // larger than an output takes without asking).
  bool MayOutput(const TCustomQymPhrase& phrase, int64_t size, bool formatted);

  // IStartConsent: the phrases whose text the output runs now, and those
  // read into it, that are not trusted are named in the question; allowed,
  // each is remembered with its file until its text changes.
  bool MayStart(const macros::TStartRequest& request) override;

 private:
  // A question inside the scope of `SetQuestionScope`.
  bool Ask(const std::function<bool()>& question);

  IOutputWindows& windows_;
  TMainLog& log_;
  const std::vector<const TCustomQymData*>& running_;
  const macros::TMacroState& state_;
  TPhraseTrust* trust_ = nullptr;
  std::function<void()> before_, after_;
};

}  // namespace qym
