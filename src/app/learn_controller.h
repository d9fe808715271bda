// Auto-learn in the main window: the main window owns the engine and
// connects it to the rest of the program. It hands the engine what the
// typing monitor reports (it is the monitor's learner) and what the program
// itself typed or pasted, shows the engine's suggestions in the phrase menu
// at the caret, types a chosen suggestion into the target, removes
// suggestions the user deletes, tunes the precision level from how often
// nothing was found, reacts to the engine's events and runs the learning
// from collected sentences.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_log.h"
#include "app/hook_messages_port.h"
#include "app/rem_words_rules.h"
#include "app/typing_monitor.h"
#include "app/typing_port.h"
#include "base/date_time.h"
#include "learn/autolearn_engine.h"

namespace qym {

// The "AutoLearn" settings and the auto-learn keys of other sections, with
// their defaults; the settings file fills them, the options dialog reads
// them back.
struct TAutoLearnSettings {
  bool Active = true;
  // The opposite of the engine's whole-words-only flag.
  bool InsideWords = true;
  int32_t Precision = 1;
  int32_t WordsVsSentences = 4;
  int32_t UsageVsLength = 3;
  int32_t MaxSuggestCount = 5;
  int32_t MaxLife = 14;
  int32_t MaxSize = 100000;
  bool DoNumbers = true;
  // Delimited text.
  std::u16string IgnoreList;
  // The settings' comparison date; 0: now (no ageing at this start).
  TDateTime CompareDate = 0;
  // The suggestion menu's background; 0xFF000000 | n is system colour n.
  uint32_t PopupColor = 0xFF000000u | 4u;  // the menu colour
  bool AutoPrecision = true;
  int32_t SuggestionLength = 15;
  bool SingleContext = true;
  int32_t PopupDescLength = 128;
  std::u16string AllowedApps;
  std::u16string DeclinedApps;
  // "DoAutoCorrectFolder": corrections are recorded.
  bool LearnCorrections = false;
  // "SentenceDelimiters" of "Expert".
  std::u16string SentenceDelimiters = u".;!?\t\r\n";
};

// True when at least one whole day lies between the comparison date and now.
bool AgeingDue(TDateTime compareDate, TDateTime now);

// One entry of the suggestion menu, best first.
struct TSuggestionEntry {
  std::u16string Text;
  // Column 1: "(score)" with "-debug", else empty.
  std::u16string Info;
};

// How the suggestion menu looks.
struct TSuggestionLook {
  uint32_t Color = 0;
  int32_t MaxCaptionLength = 128;
  // Language text 708.
  std::u16string InfoMessage;
};

// What auto-learn asks of the main window and the system around it.
class ILearnHost {
 public:
  virtual ~ILearnHost() = default;

  // Suggestions may be shown: no phrase file loads or saves, the program is
  // on and the editor window hidden.
  virtual bool CanShowMenus() = 0;
  // The phrase menu at the caret.
  virtual bool MenuOpen() = 0;
  // The column-0 texts of its entries, top first.
  virtual std::vector<std::u16string> MenuTexts() = 0;
  // Closes it (replaced), empties it, and shows the suggestions in it at
  // the bottom-right corner of the caret rectangle, which it must not cover.
  virtual void ShowSuggestionMenu(const std::vector<TSuggestionEntry>& entries, const macros::TRect& caret,
                                  const TSuggestionLook& look) = 0;
  // Removes the entries of the closed menu.
  virtual void ClearMenuEntries() = 0;
  // The caret rectangle of the target ("CaretPositionMode").
  virtual macros::TRect CaretRect() = 0;
  virtual void ProcessMessages() = 0;
  virtual std::u16string GetString(int id) = 0;

  // Output of a chosen suggestion.
  virtual void SendBackspaces(int32_t count) = 0;
  // Types the text key by key as the phrase output does; the output books
  // it into the target's buffer and hands it back to `LearnOutputText`.
  virtual void TypeText(const std::u16string& text) = 0;
  // Keys the user typed meanwhile go on to the typing monitor.
  virtual void OutputDone() {}
  // The main phrase file's paste counter.
  virtual void IncPasteCount() = 0;
  // Clears the cancel flag of the phrase output.
  virtual void ClearCancelOutput() = 0;

  // The question before a suggestion is deleted: 6 for Yes; `switchOff`
  // when the box "switch auto-learn off" was ticked.
  virtual int AskDeleteSuggestion(bool& switchOff) = 0;
  // Tells that auto-learn is now off.
  virtual void TellAutoLearnOff() = 0;
  virtual void BringOwnWindowToFront() = 0;
  virtual void BringTargetToFront() = 0;

  // The automatic lists: an autocorrect entry with `text` as the phrase and
  // `autotext` as its abbreviation; a learned sentence for the auto-learn
  // list.
  virtual void AddCorrection(const std::u16string& text, const std::u16string& autotext) = 0;
  virtual void OfferLearnedText(const std::u16string& text) = 0;
  // What loading the word store found when it could not be read.
  virtual void ReportStoreProblem(const std::u16string& text) = 0;
};

// The auto-learn tool bar ("-altoolbar") as the controller sees it: it
// shows the engine at work and follows the settings it can change.
class IAutoLearnView {
 public:
  virtual ~IAutoLearnView() = default;
  // The word list (detailed entries): a word learned at `index`, one
  // deleted, all cleared.
  virtual void WordAdded(const std::u16string& entry, int32_t index) = 0;
  virtual void WordDeleted(int32_t index) = 0;
  virtual void WordsCleared() = 0;
  // "Current sentence:", "History:" (a sentence that ended, at the top),
  // "Debug:" and "Current text:" (the typed text after its last CR).
  virtual void SentenceChanged(const std::u16string& sentence) = 0;
  virtual void SentenceEnded(const std::u16string& sentence) = 0;
  virtual void DebugLine(const std::u16string& line) = 0;
  virtual void TextChanged(const std::u16string& text) = 0;
  // "PopupDeclined:" and "NothingFound:".
  virtual void CountersChanged(int32_t declined, int32_t nothingFound) = 0;
  // The precision level, "Detect inside words" and the suggestion count.
  virtual void SettingsChanged(int32_t level, bool insideWords, int32_t maxSuggestCount) = 0;
};

// The auto-learn monitor window as the controller sees it: on every change
// of the sentence it shows why each continuation was or was not offered.
class IAutoLearnMonitor {
 public:
  virtual ~IAutoLearnMonitor() = default;
  virtual void ShowVerdicts(const learn::TVerdictList& verdicts) = 0;
};

// The monitor's lists: 0 "Bad context:", 1 "Bad score:", 2 "Subsentence:",
// 3 "Other:"; -1 for a verdict that is not shown (an offered chain).
int VerdictList(int32_t code);

// The text "Current text:" shows of a typed-text buffer: after its last CR.
std::u16string TextAfterLastBreak(std::u16string_view text);

// A sentence of a learning run and how often it was found.
struct TLearnSentence {
  std::u16string Text;
  int32_t Count = 1;
};

class TLearnController final : public ITypingLearner, public IWordListDictionary {
 public:
  TLearnController(TTypingMonitor& monitor, IHookThread& hook, ILearnHost& host, TMainLog& log);
  // Writes the word store when it changed (errors are logged).
  ~TLearnController() override;

  learn::TAutoLearnEngine& Engine() { return *engine_; }
  // Creates the engine on the word store's file name and connects its five
  // events (start-up).
  void CreateEngine(const std::u16string& fileName);
  // Hands the engine its settings; the main form's own ones are kept here.
  void ApplySettings(const TAutoLearnSettings& settings);
  // The settings as they stand now, for the settings file.
  TAutoLearnSettings CurrentSettings() const;
  // Zeroes both counters and loads the word store, aged when at least one
  // whole day lies between the comparison date and `now`.
  void LoadStore(TDateTime compareDate, TDateTime now);
  // Writes the word store when it changed; false when it could not (the
  // error is logged).
  bool SaveStore();
  // With "-debug" the menu shows each suggestion's score and the engine's
  // diagnostic lines reach the log.
  void SetDebug(bool on);
  // The auto-learn tool bar, none without "-altoolbar".
  void SetView(IAutoLearnView* view);
  // "Current text:" of a buffer that changed.
  void ShowBuffer(const AutoWordRec& buffer);
  // The monitor window while the automatic monitor is on, else none.
  void SetMonitor(IAutoLearnMonitor* monitor) { verdictView_ = monitor; }

  // ------------------------------------------------------ ITypingLearner
  bool IsAppAllowed(std::u16string_view appName) override;
  bool IsActive() override { return engine_ && engine_->Active(); }
  int SentenceWordCount() override { return engine_ ? engine_->GetSentenceWordCount() : 0; }
  void SyncSentenceWords(std::u16string_view text) override;
  void AddWord(std::u16string_view word, int weight) override;
  bool GetCompletions(std::u16string_view prefix) override;
  bool GetNextWords(std::u16string_view word, bool flag, bool& found) override;
  void FinishLearnSentence(AutoWordRec& buffer, bool commit) override;
  void RemoveLastWord() override;
  void NoSuggestion() override { SetNoSuggestionCount(NoSuggestionCount + 1); }
  void ShowSuggestionPopup(const macros::TRect& caret) override;

  // ------------------------------------------------ the phrase output's side
  // `RemoveLastWord` for a typed abbreviation the output removes: the word
  // is not kept as the wrong half of a correction.
  void RemoveRemovedWord();
  // After an output that ends a word in a program auto-learn works in: the
  // suggestions for the next word at the caret (none counts as a miss).
  void ShowSuggestionsAfterOutput();
  // `LearnOutputText`: text the program typed or pasted.
  void LearnOutputText(std::u16string_view text, int32_t weight);

  // --------------------------------------------------- the suggestion menu
  // `ShowSuggestionPopup` of a list at the caret rectangle.
  void ShowSuggestionPopup(const learn::TSuggestionList& list, const macros::TRect& caret);
  // `SuggestionClick`: the suggestion is typed into the target.
  void SuggestionClick(const std::u16string& text);
  // `SuggestionDelete` (Delete in the menu): `handled` when it asked.
  void SuggestionDelete(const std::u16string& text, bool flag, bool& handled);
  // The suggestions last collected.
  const learn::TSuggestionList& Suggestions() const { return list_; }

  // ------------------------------------------------------- precision
  void SetPrecision(int32_t value);
  void SetInsideWords(bool value);
  void ChangeMaxSuggestCount(int32_t value);
  void SetNoSuggestionCount(int32_t value);
  void SetDeclinedCount(int32_t value);
  // Suggestion menus shown and not used.
  int32_t DeclinedCount = 0;
  // Words and outputs after which nothing was found.
  int32_t NoSuggestionCount = 0;
  bool AutoPrecision = true;
  uint32_t PopupColor = 0xFF000004u;
  int32_t PopupDescLength = 128;

  // ------------------------------------------------------ dictionary
  bool HasLearnedWords() const { return engine_ && engine_->WordCount() > 0; }
  void ListLearnedWords(TUniStrings& list, bool detailed) const;
  void DeleteLearnedWord(int32_t index);
  void ClearDictionary() override;
  // The word list dialog's side of the dictionary.
  std::vector<TListedWord> ListWords() override;
  std::u16string BlockedEntryOf(std::u16string_view word) override;
  std::vector<int32_t> DeleteBlocked(std::u16string_view entry) override;
  // The blocked words ("IgnoreList"), one a line.
  std::u16string BlockedWordLines() const;
  void SetBlockedWordLines(std::u16string_view lines);

  // ---------------------------------------------------- learning runs
  // `LearnSentenceText`: one sentence of a learning run.
  void LearnSentenceText(std::u16string_view text, bool useCount, int32_t count);
  // `RunLearning` over the sentences a source collected: each with the
  // weight of its count (at least 3), then the store is written. `progress`
  // sees each sentence's index and lets messages run.
  void RunLearning(const std::vector<TLearnSentence>& sentences, const std::function<void(size_t)>& progress);

 private:
  void EngineCorrection(const std::u16string& wrong, const std::u16string& correct, bool& accept, int32_t count);
  void EngineSentenceEnd();
  void EngineLog(const std::u16string& text);
  void LearnPiece(std::u16string_view piece, int32_t weight);
  void EndAndReset(int32_t weight);
  bool IsWordDelimiter(char16_t c) const;
  bool IsSentenceDelimiter(char16_t c) const;

  TTypingMonitor& monitor_;
  IHookThread& hook_;
  ILearnHost& host_;
  TMainLog& log_;
  void ShowSettings();
  void EngineSentenceChanged();
  std::unique_ptr<learn::TAutoLearnEngine> engine_;
  learn::TSuggestionList list_;
  bool debug_ = false;
  IAutoLearnView* view_ = nullptr;
  IAutoLearnMonitor* verdictView_ = nullptr;
};

}  // namespace qym
