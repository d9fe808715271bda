/*
 * Connects the auto-learn engine to the typing monitor, the host program and up to two optional
 * views, and turns typed or output text into learned words and suggestions. Text is cut into words
 * and sentences by the engine's own delimiters and handed to it with a weight; the engine answers
 * through events set in CreateEngine. Lookups leave their result in the shared `list_`, which the
 * popup then shows, and a click on an entry replaces the typed part with the chosen text. Two
 * counters, of menus shown but not used and of lookups without result, go with the automatic
 * precision. CreateEngine has to run before LoadStore and ApplySettings, since without an engine
 * most methods do nothing.
 */
#include "app/learn_controller.h"

#include <exception>

#include "services/program_messages.h"

namespace qym {

namespace {

using learn::TAutoLearnEngine;
using learn::TSuggestionList;

// Language texts of the suggestion menu.
constexpr int txtSuggestionInfo = 708;
// The level never falls below this by itself.
constexpr int32_t kLowestAutoLevel = 5;
// Words without a suggestion before the level falls.
constexpr int32_t kNoSuggestionLimit = 450;
// Declined menus after which the counter starts again.
constexpr int32_t kDeclinedLimit = 10;
constexpr int kYes = 6;

// A diagnostic line of the engine without the typed text it may carry: the
// part up to the first ": " and the number of characters after it.
std::u16string WithoutTypedText(const std::u16string& text) {
  // Only the first ": " counts: "Added: hello" becomes "Added: 5 characters", and text without a
  // ": " is returned whole.
  const size_t colon = text.find(u": ");
  if (colon == std::u16string::npos) return text;
  return text.substr(0, colon + 2) + IntText(int64_t(text.size() - colon - 2)) + u" characters";
}

}  // namespace

// A compare date of 0 never makes ageing due. Otherwise a full 1.0 must have passed: a difference
// of 0.75 is not due, 1.0 is.
bool AgeingDue(TDateTime compareDate, TDateTime now) { return compareDate != 0 && now - compareDate >= 1.0; }

// Keeps references only, so all four objects must outlive the controller; its destructor may still
// write to the log. There is no engine until CreateEngine.
TLearnController::TLearnController(TTypingMonitor& monitor, IHookThread& hook, ILearnHost& host, TMainLog& log)
    : monitor_(monitor), hook_(hook), host_(host), log_(log) {}

TLearnController::~TLearnController() {
  // Saving comes first, while the engine is still fully connected. SaveStore logs a std::exception
  // instead of passing it on, so a failed write does not leave the destructor as an exception.
  if (!engine_) return;
  SaveStore();
  // The engine's events reach into this object: they go first.
  engine_->OnCorrection = nullptr;
  engine_->OnWordAdded = nullptr;
  engine_->OnSentenceEnd = nullptr;
  engine_->OnSentenceChanged = nullptr;
  engine_->OnLog = nullptr;
}

// Makes the engine and connects its events, but reads no words: that is LoadStore's work. The
// lambdas hold `this`, which is why the destructor takes them off again.
void TLearnController::CreateEngine(const std::u16string& fileName) {
  engine_ = std::make_unique<TAutoLearnEngine>(fileName);
  TAutoLearnEngine& e = *engine_;
  e.OnCorrection = [this](const std::u16string& wrong, const std::u16string& correct, bool& accept, int32_t count) {
    EngineCorrection(wrong, correct, accept, count);
  };
  // The word list and the sentence views belong to the auto-learn tool bar;
  // without it nothing shows them.
  e.OnWordAdded = [this](const std::u16string& text, int32_t index) {
    if (!view_) return;
    view_->WordAdded(engine_->WordEntry(index, true), index);
    view_->DebugLine(u"Learned word: " + text);
  };
  e.OnSentenceEnd = [this] { EngineSentenceEnd(); };
  e.OnSentenceChanged = [this] { EngineSentenceChanged(); };
  // SetDebug may have been called before there was an engine; calling it again with the remembered
  // value connects the engine's log event now.
  SetDebug(debug_);
}

// Runs only as an event of the engine, so `engine_` is set here. The two views are independent:
// either may be missing.
void TLearnController::EngineSentenceChanged() {
  if (view_) view_->SentenceChanged(engine_->GetSentenceText());
  if (!verdictView_) return;
  try {
    learn::TVerdictList verdicts;
    engine_->GetVerdicts(verdicts);
    verdictView_->ShowVerdicts(verdicts);
  } catch (const std::exception& e) {
    // An error while the verdicts are made or shown ends here in the log, so that it does not
    // travel back into the engine that raised the event.
    log_.WriteError(u"", e.what(), enMonitor);
  }
}

// Several codes share a result: 1, 2 and 3 all give 1. A code outside 0 to 5, negative ones
// included, is no error and gives 3.
int VerdictList(int32_t code) {
  switch (code) {
    case 0:
      return -1;
    case 1:
    case 2:
    case 3:
      return 1;
    case 4:
      return 2;
    case 5:
      return 0;
    default:
      return 3;
  }
}

// "ab\rcd" gives "cd", a text without a carriage return is returned whole, and one that ends in a
// carriage return gives an empty text.
std::u16string TextAfterLastBreak(std::u16string_view text) {
  const size_t cr = text.rfind(u'\r');
  return std::u16string(cr == std::u16string_view::npos ? text : text.substr(cr + 1));
}

// Null takes the view off. A new view gets the settings and both counters at once, as later calls
// come only when something changes.
void TLearnController::SetView(IAutoLearnView* view) {
  view_ = view;
  if (!view_) return;
  ShowSettings();
  view_->CountersChanged(DeclinedCount, NoSuggestionCount);
}

void TLearnController::ShowSettings() {
  // The engine keeps "whole words only" while the view is told the opposite, whether suggestions
  // inside words are on; hence the negation, as in SetInsideWords and CurrentSettings.
  if (view_ && engine_) view_->SettingsChanged(engine_->Level(), !engine_->WholeWordsOnly(), engine_->MaxSuggestCount());
}

void TLearnController::ShowBuffer(const AutoWordRec& buffer) {
  if (view_) view_->TextChanged(TextAfterLastBreak(buffer.Text));
}

void TLearnController::SetDebug(bool on) {
  // Kept even without an engine: CreateEngine applies it later, and the suggestion menu reads it
  // to decide whether scores are shown beside the entries.
  debug_ = on;
  // The engine's diagnostic lines are made only when the log takes them.
  if (engine_)
    engine_->OnLog = on ? [this](const TAutoLearnEngine&, const std::u16string& text) { EngineLog(text); }
                        : std::function<void(const TAutoLearnEngine&, const std::u16string&)>();
}

void TLearnController::ApplySettings(const TAutoLearnSettings& s) {
  // Without an engine nothing is taken over, not even the three values kept in the controller
  // itself.
  if (!engine_) return;
  TAutoLearnEngine& e = *engine_;
  e.SetActive(s.Active);
  // These two go through the controller's own setters, which tell the view when the value really
  // changes.
  SetInsideWords(s.InsideWords);
  SetPrecision(s.Precision);
  e.SetMode(s.WordsVsSentences);
  e.SetScoreVariant(s.UsageVsLength);
  e.SetMaxSuggestCount(s.MaxSuggestCount);
  e.SetMaxLife(s.MaxLife);
  e.SetMaxSize(s.MaxSize);
  e.SetDoNumbers(s.DoNumbers);
  e.SetIgnoreList(s.IgnoreList);
  e.SetSuggestionLength(s.SuggestionLength);
  e.SetSingleContext(s.SingleContext);
  e.SetAllowedApps(s.AllowedApps);
  e.SetDeclinedApps(s.DeclinedApps);
  e.SetLearnCorrections(s.LearnCorrections);
  e.Delimiters().SetSentenceDelimiters(s.SentenceDelimiters);
  AutoPrecision = s.AutoPrecision;
  PopupColor = s.PopupColor;
  PopupDescLength = s.PopupDescLength;
}

// The counterpart of ApplySettings; a setting added to one belongs in the other too. Without an
// engine the engine's fields keep the defaults of TAutoLearnSettings.
TAutoLearnSettings TLearnController::CurrentSettings() const {
  TAutoLearnSettings s;
  if (engine_) {
    const TAutoLearnEngine& e = *engine_;
    s.Active = e.Active();
    s.InsideWords = !e.WholeWordsOnly();
    s.Precision = e.Level();
    s.WordsVsSentences = e.Mode();
    s.UsageVsLength = e.ScoreVariant();
    s.MaxSuggestCount = e.MaxSuggestCount();
    s.MaxLife = e.MaxLife();
    s.MaxSize = e.MaxSize();
    s.DoNumbers = e.DoNumbers();
    s.IgnoreList = e.GetIgnoreList();
    s.SuggestionLength = e.SuggestionLength();
    s.SingleContext = e.SingleContext();
    s.AllowedApps = e.AllowedApps();
    s.DeclinedApps = e.DeclinedApps();
    s.LearnCorrections = e.LearnCorrections();
    s.SentenceDelimiters = e.Delimiters().SentenceDelimiters();
  }
  s.AutoPrecision = AutoPrecision;
  s.PopupColor = PopupColor;
  s.PopupDescLength = PopupDescLength;
  return s;
}

void TLearnController::LoadStore(TDateTime compareDate, TDateTime now) {
  DeclinedCount = 0;
  NoSuggestionCount = 0;
  if (!engine_) return;
  const learn::TStoreLoad load = engine_->LoadFromFile(AgeingDue(compareDate, now));
  using learn::TStoreState;
  // A missing file is no problem to report: the program simply starts with the words the engine
  // has. Any other state goes to the user through the host, with the cause and, if the file was
  // moved, its new place.
  if (load.State == TStoreState::Missing || load.State == TStoreState::Loaded) {
    log_.WriteLog(u"Word store: " + IntText(engine_->WordCount()) + u" words", lcAutoLearn, true);
    return;
  }
  std::u16string text = u"The auto-learn word store " + engine_->FileName() + u" could not be read: " + load.Cause;
  if (!load.MovedTo.empty()) text += u". It was kept as " + load.MovedTo;
  host_.ReportStoreProblem(text);
}

// False means either no engine or a failed write; only the latter is logged. RunLearning calls
// this while it handles another exception and relies on a write error not replacing that one.
bool TLearnController::SaveStore() {
  if (!engine_) return false;
  try {
    engine_->SaveToFile();
    return true;
  } catch (const std::exception& e) {
    log_.WriteError(u"The auto-learn word store was not written: ", e.what(), enSuggestions);
    return false;
  }
}

// This and the next method use `engine_` without a test: callers must have made sure that there is
// one.
bool TLearnController::IsWordDelimiter(char16_t c) const { return engine_->Delimiters().IsWordDelimiter(c); }
bool TLearnController::IsSentenceDelimiter(char16_t c) const { return engine_->Delimiters().IsSentenceDelimiter(c); }

// ------------------------------------------------------------ ITypingLearner

bool TLearnController::IsAppAllowed(std::u16string_view appName) { return engine_ && engine_->IsAppAllowed(appName); }

void TLearnController::SyncSentenceWords(std::u16string_view text) {
  if (engine_) engine_->SyncSentenceWords(learn::SplitWords(text, engine_->Delimiters()));
}

void TLearnController::AddWord(std::u16string_view word, int weight) {
  if (engine_) engine_->AddWord(word, weight);
}

bool TLearnController::GetCompletions(std::u16string_view prefix) {
  // `list_` is emptied even without an engine, so that ShowSuggestionPopup cannot show the result
  // of an earlier lookup.
  list_.clear();
  if (engine_) engine_->GetCompletions(prefix, list_);
  return !list_.empty();
}

bool TLearnController::GetNextWords(std::u16string_view word, bool flag, bool& found) {
  list_.clear();
  found = false;
  if (!engine_) return false;
  // Two separate answers: the return value is the engine's own, while `found` tells only whether
  // `list_` received entries.
  const bool learned = engine_->GetNextWords(word, list_, flag);
  found = !list_.empty();
  return learned;
}

void TLearnController::FinishLearnSentence(AutoWordRec& buffer, bool commit) {
  ShowBuffer(buffer);
  // SuggestionClick takes words back from the engine only at positions beyond LearnStart, so what
  // lies before this point stays learned. With CaretPos 12 LearnStart becomes 13. The buffer is
  // marked even when there is no engine.
  buffer.LearnStart = buffer.CaretPos + 1;
  buffer.Edited = false;
  if (!engine_) return;
  // The sentence has to be ended before it is reset; without `commit` it is reset only.
  if (commit) engine_->EndSentence(1);
  engine_->ResetSentence();
  // An open menu keeps its entries, since the user may still choose one.
  if (!host_.MenuOpen()) host_.ClearMenuEntries();
}

void TLearnController::RemoveLastWord() {
  if (engine_) engine_->RemoveLastWord(true);
}

void TLearnController::RemoveRemovedWord() {
  if (engine_) engine_->RemoveLastWord(false);
}

void TLearnController::ShowSuggestionPopup(const macros::TRect& caret) {
  // Shows what the last GetCompletions or GetNextWords left in `list_`. That lookup found
  // something, so the count of misses starts again.
  SetNoSuggestionCount(0);
  ShowSuggestionPopup(list_, caret);
}

// ------------------------------------------------------- the phrase output

void TLearnController::ShowSuggestionsAfterOutput() {
  if (!engine_ || !engine_->Active()) return;
  AutoWordRec* buffer = monitor_.GetTargetBuffer();
  // Next words are offered only when the last word is finished, that is, when the text ends in a
  // word delimiter.
  if (!buffer || buffer->Text.empty() || !IsWordDelimiter(buffer->Text.back()) ||
      !engine_->IsAppAllowed(buffer->AppName))
    return;
  list_.clear();
  engine_->GetSuggestions(list_);
  if (list_.empty()) {
    // A miss here counts towards lowering the level, see SetNoSuggestionCount.
    SetNoSuggestionCount(NoSuggestionCount + 1);
    return;
  }
  SetNoSuggestionCount(0);
  // Nothing of the suggested words has been typed yet. With an empty prefix SuggestionClick sends
  // no Backspaces and only types the text.
  monitor_.SetSuggestionPrefix({});
  host_.ProcessMessages();
  ShowSuggestionPopup(list_, host_.CaretRect());
}

void TLearnController::LearnOutputText(std::u16string_view text, int32_t weight) {
  if (!engine_) return;
  std::u16string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    s += text[i];
  }
  // An unfinished last word is not learned.
  if (s.empty()) return;
  // Cuts back to the last word delimiter: "one two" is learned as "one ". A text without any
  // delimiter is a single unfinished word, and nothing is learned.
  if (!IsWordDelimiter(s.back())) {
    size_t end = s.size();
    while (end > 0 && !IsWordDelimiter(s[end - 1])) --end;
    if (end == 0) return;
    s.resize(end);
  }
  std::u16string_view rest = s;
  while (!rest.empty()) {
    // The first sentence end: a word delimiter first, or after a sentence
    // delimiter; the whole text when there is none before its last
    // character.
    size_t i = rest.size() - 1;
    // With "Hi there. Go " the blank at 9 follows a sentence delimiter, so i = 9: "Hi there." is
    // learned and the sentence ended, and "Go " remains. No sentence end is found there, so i
    // stays at the last character, 2, and "Go " is learned with its sentence left open.
    for (size_t j = 0; j + 1 < rest.size(); ++j)
      if ((j == 0 && IsWordDelimiter(rest[0])) || (j > 0 && IsSentenceDelimiter(rest[j - 1]) && IsWordDelimiter(rest[j]))) {
        i = j;
        break;
      }
    if ((i > 0 && IsSentenceDelimiter(rest[i - 1])) || rest[i] == u'\r' || rest[i] == u'\t') {
      LearnPiece(rest.substr(0, i), weight);
      EndAndReset(1);
    } else {
      LearnPiece(rest.substr(0, i + 1), weight);
    }
    // At least one character goes in each round, even when i is 0, so the loop comes to an end.
    rest.remove_prefix(i + 1);
  }
}

void TLearnController::LearnPiece(std::u16string_view piece, int32_t weight) {
  std::u16string text(piece);
  // The piece may have been cut just before its delimiter; the blank finishes its last word, so
  // that it is learned like the others.
  if (!text.empty() && !IsWordDelimiter(text.back())) text += u' ';
  learn::ForEachWord(text, engine_->Delimiters(), [&](std::u16string_view word) { engine_->AddWord(word, weight); });
}

void TLearnController::EndAndReset(int32_t weight) {
  engine_->EndSentence(weight);
  engine_->ResetSentence();
}

// --------------------------------------------------------- the menu

void TLearnController::ShowSuggestionPopup(const TSuggestionList& list, const macros::TRect& caret) {
  if (list.empty() || !host_.CanShowMenus()) return;
  if (host_.MenuOpen()) {
    // The same suggestions stay as they are.
    const std::vector<std::u16string> shown = host_.MenuTexts();
    bool same = shown.size() == list.size();
    // The menu holds the list in reverse, so entry k is compared with the list's entry size - 1 -
    // k. This must match the order in which the entries are built below.
    for (size_t k = 0; same && k < shown.size(); ++k) same = shown[k] == list[list.size() - 1 - k].Text;
    if (same) return;
  }
  // Each new menu counts as declined from the start; SuggestionClick takes the one off again when
  // the user chooses an entry.
  SetDeclinedCount(DeclinedCount + 1);
  std::vector<TSuggestionEntry> entries;
  entries.reserve(list.size());
  for (size_t k = list.size(); k-- > 0;)
    entries.push_back({list[k].Text, debug_ ? u"(" + IntText(list[k].Score) + u")" : std::u16string()});
  monitor_.SuggestionMenuShown();
  TSuggestionLook look;
  look.Color = PopupColor;
  look.MaxCaptionLength = PopupDescLength;
  look.InfoMessage = host_.GetString(txtSuggestionInfo);
  host_.ShowSuggestionMenu(entries, caret, look);
}

void TLearnController::SuggestionClick(const std::u16string& text) {
  // Takes back the count that ShowSuggestionPopup added when this menu appeared.
  SetDeclinedCount(DeclinedCount - 1);
  const std::u16string prefix = monitor_.SuggestionPrefix();
  if (AutoWordRec* buffer = monitor_.GetTargetBuffer(); buffer && engine_) {
    buffer->Normalise();
    // A word the typed part ended went to the engine: it is taken back,
    // except an unfinished last word, which never reached it.
    bool skipFirst = buffer->Text.empty() || !IsWordDelimiter(buffer->Text.back());
    // Takes the typed part out of the monitor's copy of the text, one character per round, to
    // match the Backspaces sent to the target below. It stops early when the caret reaches the
    // start.
    for (size_t n = 0; n < prefix.size() && buffer->CaretPos > 0; ++n) {
      const int32_t caret = buffer->CaretPos;
      const std::u16string& t = buffer->Text;
      const char16_t before = t[size_t(caret - 1)];
      // In a run of delimiters only the first one, directly after a word, counts, so two blanks
      // after a word do not stand for two words.
      if (IsWordDelimiter(before) && (caret == 1 || !IsWordDelimiter(t[size_t(caret - 2)])) &&
          caret > buffer->LearnStart) {
        if (skipFirst)
          skipFirst = false;
        else
          engine_->RemoveLastWord(false);
      }
      buffer->Text.erase(size_t(caret - 1), 1);
      buffer->CaretPos = caret - 1;
      buffer->SelStart = buffer->CaretPos;
      buffer->SelLength = 0;
    }
  }
  host_.IncPasteCount();
  host_.ClearCancelOutput();
  // From here to SetOutputActive(false) the monitor knows that the program itself is typing, and
  // the hook is suspended for the same stretch.
  monitor_.SetOutputActive(true);
  THookSuspension suspension(hook_);
  // The keys typed before the one that chose it reach the target first:
  // the Backspaces that take back the typed part of the word never
  // overtake them.
  monitor_.KeysReachTarget();
  // An error is logged and not passed on, so that the steps after the block still run: the hook
  // suspension ends, the output state is switched off and the host is told.
  try {
    log_.WriteLog(u"lastALText: " + IntText(int64_t(prefix.size())) + u" characters", lcAutoLearn, true);
    // The whole suggestion is typed anew, not just its missing end: for the prefix "hel" three
    // Backspaces go out, then the full text.
    host_.SendBackspaces(int32_t(prefix.size()));
    monitor_.SetSuggestionPrefix({});
    monitor_.SetOutputCharCount(0);
    host_.TypeText(text);
  } catch (const std::exception& e) {
    log_.WriteError(u"Error while typing a suggestion: ", e.what(), enSuggestions);
  }
  // Ended by hand rather than at the end of the scope, so that the hook works again before the
  // output is declared over and autotext is checked.
  suspension.End();
  monitor_.SetOutputActive(false);
  host_.OutputDone();
  monitor_.RecheckAutotext();
}

void TLearnController::SuggestionDelete(const std::u16string& text, bool flag, bool& handled) {
  if (!flag || !engine_ || engine_->ReadOnly()) return;
  // Set before the question is asked: the request counts as handled even when the user says no. On
  // the early return above `handled` keeps the caller's value.
  handled = true;
  host_.BringOwnWindowToFront();
  bool switchOff = false;
  if (host_.AskDeleteSuggestion(switchOff) == kYes) {
    const TWordsArW words = learn::SplitWords(text, engine_->Delimiters());
    // A single word is deleted itself; of several, the connections between neighbours are removed.
    // "a b c" is split into c, b, a, so the loop removes a-b first, then b-c. With no words at all
    // nothing happens.
    if (words.size() == 1) {
      int32_t index = 0;
      if (engine_->FindWord(words[0], index)) {
        engine_->DeleteWordAt(index);
      } else {
        // A completion is shown without the delimiter that ends its word.
        for (char16_t d : engine_->Delimiters().WordDelimiters())
          if (engine_->FindWord(words[0] + d, index)) {
            engine_->DeleteWordAt(index);
            break;
          }
      }
    } else {
      // Typing order: the last of `words` is the first word.
      for (size_t k = words.size(); k-- > 1;) engine_->RemoveConnection(words[k], words[k - 1]);
    }
    // Learning is switched off only together with a yes; after any other answer `switchOff` is
    // ignored.
    if (switchOff) {
      host_.TellAutoLearnOff();
      engine_->SetActive(false);
    }
  }
  host_.BringTargetToFront();
}

// ------------------------------------------------------------- precision

void TLearnController::SetPrecision(int32_t value) {
  // The view hears only of real changes, which also makes repeated calls with the same value
  // cheap.
  if (!engine_ || value == engine_->Level()) return;
  engine_->SetLevel(value);
  ShowSettings();
}

void TLearnController::SetInsideWords(bool value) {
  // The engine stores the opposite value, so "not equal" means that it already stands as wanted:
  // value true with WholeWordsOnly false leaves nothing to do.
  if (!engine_ || engine_->WholeWordsOnly() != value) return;
  engine_->SetWholeWordsOnly(!value);
  ShowSettings();
}

void TLearnController::ChangeMaxSuggestCount(int32_t value) {
  if (!engine_ || value == engine_->MaxSuggestCount()) return;
  engine_->SetMaxSuggestCount(value);
  ShowSettings();
}

void TLearnController::SetNoSuggestionCount(int32_t value) {
  NoSuggestionCount = value;
  // With automatic precision the 451st miss in a row lowers the level by one and the count starts
  // again. At level 5 only the count starts again. Without automatic precision or an engine it
  // goes on growing.
  if (AutoPrecision && value > kNoSuggestionLimit && engine_) {
    if (engine_->Level() > kLowestAutoLevel) SetPrecision(engine_->Level() - 1);
    NoSuggestionCount = 0;
  }
  if (view_) view_->CountersChanged(DeclinedCount, NoSuggestionCount);
}

void TLearnController::SetDeclinedCount(int32_t value) {
  DeclinedCount = value;
  // With automatic precision and a level below 10, a count of 11 becomes 0; otherwise the count
  // goes on.
  if (AutoPrecision && value > kDeclinedLimit && engine_ && engine_->Level() < 10) DeclinedCount = 0;
  if (view_) view_->CountersChanged(DeclinedCount, NoSuggestionCount);
}

// ------------------------------------------------------------ dictionary

void TLearnController::ListLearnedWords(TUniStrings& list, bool detailed) const {
  if (engine_) engine_->ListWords(list, detailed);
}

void TLearnController::DeleteLearnedWord(int32_t index) {
  // An index outside the list is ignored. The engine deletes first, then the view drops the same
  // index, which keeps both lists in step.
  if (!engine_ || index < 0 || index >= engine_->WordCount()) return;
  engine_->DeleteWordAt(index);
  if (view_) view_->WordDeleted(index);
}

void TLearnController::ClearDictionary() {
  if (!engine_) return;
  // Clears the words in memory; SaveStore is not called here.
  engine_->Clear();
  if (view_) view_->WordsCleared();
}

std::vector<TListedWord> TLearnController::ListWords() {
  std::vector<TListedWord> words;
  if (!engine_) return words;
  words.reserve(size_t(engine_->WordCount()));
  // A word's position in the result is its index in the engine, the one DeleteLearnedWord takes,
  // until words are added or deleted.
  for (int32_t i = 0; i < engine_->WordCount(); ++i) words.push_back({engine_->WordAt(i).Word, engine_->WordAt(i).Count});
  return words;
}

std::u16string TLearnController::BlockedEntryOf(std::u16string_view word) {
  return engine_ ? learn::StripDelimiters(word, engine_->Delimiters()) : std::u16string(word);
}

// A blocked word leaves the dictionary in all its forms (with any
// delimiter after it), so that no suggestion offers it again.
std::vector<int32_t> TLearnController::DeleteBlocked(std::u16string_view entry) {
  std::vector<int32_t> gone;
  if (!engine_) return gone;
  for (int32_t i = 0; i < engine_->WordCount(); ++i)
    if (learn::IgnoreEntryMatches(entry, learn::StripDelimiters(engine_->WordAt(i).Word, engine_->Delimiters())))
      gone.push_back(i);
  // From the highest index down, because a deletion moves the later words up: of 2 and 5, deleting
  // 2 first would leave the other word at 4. The caller gets the indices in rising order, as they
  // were before any deletion.
  for (auto at = gone.rbegin(); at != gone.rend(); ++at) DeleteLearnedWord(*at);
  return gone;
}

std::u16string TLearnController::BlockedWordLines() const {
  if (!engine_) return {};
  std::u16string lines;
  const TUniStringList& list = engine_->IgnoreList();
  for (int i = 0; i < list.Count(); ++i) {
    // The break stands between entries, so there is none after the last one.
    if (i > 0) lines += u"\r\n";
    lines += list[i];
  }
  return lines;
}

void TLearnController::SetBlockedWordLines(std::u16string_view lines) {
  if (!engine_) return;
  TUniStringList list;
  list.SetText(lines);
  // Backwards, so that a deletion does not shift the lines still to be looked at. Blank lines
  // would otherwise become empty entries of the ignore list.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (list[i].empty()) list.Delete(i);
  engine_->SetIgnoreList(list.DelimitedText());
}

// ----------------------------------------------------------- engine events

void TLearnController::EngineCorrection(const std::u16string& wrong, const std::u16string& correct, bool& accept,
                                        int32_t count) {
  if (view_)
    view_->DebugLine(u"Corrections update: \"" + wrong + u"\" was corrected to \"" + correct + u"\", " +
                     IntText(count) + u" times");
  // Only from the third time on is a correction taken over; before that `accept` is left as the
  // engine passed it. The host takes the correct word first, the reverse of this event's order.
  if (count <= 2) return;
  host_.AddCorrection(correct, wrong);
  accept = true;
}

void TLearnController::EngineSentenceEnd() {
  const std::u16string sentence = engine_->GetSentenceText();
  if (view_ && !sentence.empty()) view_->SentenceEnded(sentence);
  // The host is called even for an empty sentence, the view only for one with text.
  host_.OfferLearnedText(sentence);
}

void TLearnController::EngineLog(const std::u16string& text) {
  if (log_.Debug()) log_.WriteLog(WithoutTypedText(text), lcAutoLearn, true);
}

// ---------------------------------------------------------- learning runs

void TLearnController::LearnSentenceText(std::u16string_view text, bool useCount, int32_t count) {
  if (!engine_) return;
  engine_->ResetSentence();
  std::u16string sentence(text);
  if (!sentence.empty() && !IsWordDelimiter(sentence.back())) sentence += u' ';
  // A count of 1, or no use of the count, gives weight 3, while a count of 2 gives 2. The sentence
  // is left open here; RunLearning ends it with its own weight.
  const int32_t weight = useCount && count > 1 ? count : 3;
  // A blank alone (the one after the sentence's last word, or a line
  // break's) is no word: handed on, it would end the sentence unlearned.
  learn::ForEachWord(sentence, engine_->Delimiters(), [&](std::u16string_view word) {
    if (word.find_first_not_of(u' ') != std::u16string_view::npos) engine_->AddWord(word, weight);
  });
}

void TLearnController::RunLearning(const std::vector<TLearnSentence>& sentences,
                                   const std::function<void(size_t)>& progress) {
  if (!engine_) return;
  try {
    for (size_t i = 0; i < sentences.size(); ++i) {
      // Counts of 0 to 2 are raised to 3 and a count of 5 stays 5. As the result is at least 3,
      // LearnSentenceText takes it unchanged, and words and sentence end get the same weight.
      const int32_t weight = sentences[i].Count > 2 ? sentences[i].Count : 3;
      LearnSentenceText(sentences[i].Text, true, weight);
      engine_->EndSentence(weight);
      if (progress) progress(i);
    }
  } catch (...) {
    // An exception, also one thrown by `progress`, stops the run but keeps what was learned so
    // far: the open sentence is closed and the store written before the caller gets the exception.
    EndAndReset(1);
    SaveStore();
    throw;
  }
  EndAndReset(1);
  SaveStore();
}

}  // namespace qym
