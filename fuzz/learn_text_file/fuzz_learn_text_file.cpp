// Any bytes as a text file auto-learn learns from: decoded as a text file
// is, cut into sentences as the learn dialog does (one-word sentences
// kept). The sentences are pieces of the text that never overlap, each
// ending in its one blank and holding no line break, most frequent first,
// their counts adding up to the collection's sum; the filter shows just
// the sentences that pass it, and sorting by text keeps the dictionary's
// order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/string_list.h"
#include "learn/sentence_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  using namespace qym::learn;
  const std::u16string text = DecodeTextFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  TLearnDelimiters delimiters;
  TSentenceCollection sentences;
  sentences.AllowOneWord = true;
  size_t reported = 0;
  const bool done = sentences.Collect(text, delimiters, [&](size_t consumed, size_t total) {
    if (total != text.size() || consumed > total || consumed < reported) __builtin_trap();
    reported = consumed;
    return true;
  });
  if (!done) __builtin_trap();

  int64_t sum = 0;
  size_t characters = 0;
  int32_t previousCount = INT32_MAX;
  for (const TCollectedSentence& s : sentences.Sentences()) {
    if (s.Text.size() < 2 || s.Text.back() != u' ' || s.Count < 1 || s.Count > previousCount) __builtin_trap();
    if (s.Text.find_first_of(u"\r\n") != std::u16string::npos) __builtin_trap();
    previousCount = s.Count;
    sum += s.Count;
    characters += s.Text.size() - 1;
  }
  if (sum != sentences.CountSum() || characters > text.size()) __builtin_trap();

  const TMinCountProposal proposal = sentences.ProposeMinCount();
  sentences.Filter(8, proposal.Value);
  size_t passing = 0;
  for (const TCollectedSentence& s : sentences.Sentences())
    if (s.Length() > 8 && s.Count >= proposal.Value) ++passing;
  if (sentences.ShownSentences().size() != passing) __builtin_trap();

  sentences.Sort(0, true);
  const auto& sorted = sentences.Sentences();
  for (size_t i = 1; i < sorted.size(); ++i)
    if (CompareWords(sorted[i - 1].Text, sorted[i].Text) > 0) __builtin_trap();
  return 0;
}
