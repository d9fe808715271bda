// The auto-learn word store from any bytes (a damaged or hand-edited
// "words.pal"): an archive that cannot be read is refused with
// `EWordStoreDamaged`; lines of the store in any form are read into a
// dictionary whose words are sorted and distinct, that writes back to lines
// which read back to the same lines, and that can be aged, typed into and
// asked for suggestions without touching a word that is gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "learn/autolearn_engine.h"
#include "learn/word_store.h"

namespace {

using namespace qym::learn;

constexpr int kProgramVersion = 6000155;

void CheckOrder(const TAutoLearnEngine& e) {
  for (int32_t i = 0; i < e.WordCount(); ++i) {
    int32_t at = -1;
    if (!e.FindWord(e.WordAt(i).Word, at) || at != i) __builtin_trap();
  }
  for (int32_t i = 0; i < e.CorrectionCount(); ++i) {
    int32_t at = -1;
    if (!e.FindCorrection(e.CorrectionAt(i).Word, at) || at != i) __builtin_trap();
  }
}

// Types the first words of the dictionary as a sentence, asking for
// suggestions and completions on the way, and ends it.
void TypeInto(TAutoLearnEngine& e) {
  TSuggestionList list;
  TVerdictList verdicts;
  const int32_t n = std::min<int32_t>(e.WordCount(), 6);
  for (int32_t i = 0; i < n && i < e.WordCount(); ++i) {
    const std::u16string word = e.WordAt(i).Word;
    list.clear();
    if (word.size() > 1) e.GetCompletions(std::u16string_view(word).substr(0, word.size() - 1), list);
    list.clear();
    e.GetNextWords(word, list, true);
    verdicts.clear();
    e.GetVerdicts(verdicts);
  }
  list.clear();
  e.GetSuggestions(list);
  e.EndSentence(1);
  e.ResetSentence();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TAutoLearnEngine e;
  e.SetMode(2);
  e.SetSuggestionLength(3);
  if (bytes.substr(0, 2) == "PK") {
    try {
      ReadWordStore(bytes, e, kProgramVersion);
    } catch (const EWordStoreDamaged&) {
      return 0;
    }
  } else if (!ReadWordStoreText(bytes, e, kProgramVersion)) {
    if (e.WordCount() != 0) __builtin_trap();  // a newer store reads nothing
    return 0;
  }
  CheckOrder(e);
  const std::string written = WordStoreText(e);
  {
    TAutoLearnEngine again;
    if (!ReadWordStoreText(written, again, kProgramVersion) || WordStoreText(again) != written) __builtin_trap();
  }
  TypeInto(e);
  e.AgeWords();
  e.AgeCorrections();
  CheckOrder(e);
  if (e.WordCount() > 0) e.DeleteWordAt(e.WordCount() / 2);
  TypeInto(e);
  (void)WordStoreText(e);
  return 0;
}
