// Helpers of the auto-learn tests: sentences handed to the engine as the
// typing monitor hands them over, and short views of what it learned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text_convert.h"
#include "learn/autolearn_engine.h"

namespace qym::learn::learntest {

// The words of a text as the monitor finishes them: each up to and
// including its delimiter.
inline std::vector<std::u16string> Words(std::u16string_view text, const TLearnDelimiters& d = {}) {
  std::vector<std::u16string> words;
  ForEachWord(text, d, [&](std::u16string_view w) { words.emplace_back(w); });
  return words;
}

// Types each word of the text as the monitor does (a finished word asks
// for the next words and joins the sentence, pending when new); the
// suggestions after the last word land in `after`.
inline void TypeWords(TAutoLearnEngine& e, std::u16string_view text, TSuggestionList* after = nullptr) {
  TSuggestionList list;
  for (const std::u16string& w : Words(text, e.Delimiters())) {
    list.clear();
    e.GetNextWords(w, list, true);
  }
  if (after) *after = list;
}

// A whole sentence typed and ended, as the monitor ends it at ". ".
inline void TypeSentence(TAutoLearnEngine& e, std::u16string_view text, int32_t weight = 1) {
  TypeWords(e, text);
  e.EndSentence(weight);
  e.ResetSentence();
}

inline const TALWord* Find(const TAutoLearnEngine& e, std::u16string_view text) {
  int32_t index = 0;
  return e.FindWord(text, index) ? &e.WordAt(index) : nullptr;
}

// The weight of the connection from one word to another; 0 when none.
inline int32_t WeightOf(const TAutoLearnEngine& e, std::u16string_view from, std::u16string_view to) {
  const TALWord* a = Find(e, from);
  const TALWord* b = Find(e, to);
  if (!a || !b) return 0;
  for (const TALConnection& c : a->Connections)
    if (c.Target == b) return c.Weight;
  return 0;
}

inline std::vector<std::string> Texts(const TSuggestionList& list) {
  std::vector<std::string> texts;
  for (const TSuggestion& s : list) texts.push_back(WideStringToUTF8(s.Text));
  return texts;
}

inline std::vector<std::string> SentenceTexts(const TAutoLearnEngine& e) {
  std::vector<std::string> texts;
  for (const std::u16string& t : e.SentenceTexts()) texts.push_back(WideStringToUTF8(t));
  return texts;
}

// The engine's diagnostic lines.
struct LogLines {
  explicit LogLines(TAutoLearnEngine& e) {
    e.OnLog = [this](const TAutoLearnEngine&, const std::u16string& text) { lines.push_back(WideStringToUTF8(text)); };
  }
  size_t CountStarting(std::string_view prefix) const {
    size_t n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> lines;
};

}  // namespace qym::learn::learntest
