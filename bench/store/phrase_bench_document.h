// The phrase document the phrase-file benchmarks read and write: 100,000
// phrases (1,000 folders of 100, each phrase with a description, an
// autotext, a text of two lines and a hotkey), as the program writes it.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "store/main_file.h"
#include "store/phrases.h"

namespace qym::bench {

inline constexpr int kFolders = 1000;
inline constexpr int kPhrasesPerFolder = 100;

inline std::u16string Number(int n) {
  std::u16string s;
  do {
    s.insert(s.begin(), char16_t(u'0' + n % 10));
    n /= 10;
  } while (n);
  return s;
}

inline std::u16string Autotext(int n) {
  std::u16string s = u"k";
  do {
    s += char16_t(u'a' + n % 26);
    n /= 26;
  } while (n);
  return s;
}

// The document as the program writes it, made once.
inline const std::string& PhraseDocument() {
  static const std::string doc = [] {
    ResetStoreSettings();
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
    int n = 0;
    for (int f = 0; f < kFolders; ++f) {
      auto* folder = main.AddNew(ikFolder, u"Folder " + Number(f), u"", false)->AsFolder();
      for (int p = 0; p < kPhrasesPerFolder; ++p, ++n) {
        auto* phrase = static_cast<TQymPhrase*>(folder->AddNew(ikPhrase, u"Phrase number " + Number(n), u"", false));
        phrase->LoadText(u"Kind regards,\r\nthe sender of phrase " + Number(n));
        phrase->LoadAutotext(Autotext(n));
        phrase->LoadShortcut(KeyToExShortcut(uint8_t(0x41 + n % 26), (n % 2) ? ssCtrl : ssAlt, n % 3 == 0));
      }
    }
    std::string xml;
    main.WriteDocument(xml);
    main.SetModified(false);
    return xml;
  }();
  return doc;
}

// True when a load built the whole tree and both indexes, sorted.
inline bool TreeComplete(const TQymMainFile& main) {
  return main.ItemCount() == kFolders * (kPhrasesPerFolder + 1) &&
         main.TriggerIndex().AutotextIndex().Count() == kFolders * kPhrasesPerFolder &&
         main.TriggerIndex().AutotextIndex().IsSorted();
}

// Loads the phrase file at `path` into a fresh main file per run; the main
// file is made and freed outside the timed part.
inline void LoadRuns(benchmark::State& state, const std::u16string& path) {
  for (auto _ : state) {
    state.PauseTiming();
    auto main = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr,
                                               TUserIdentity{u"user", u"DOMAIN", u"staff"});
    state.ResumeTiming();
    main->SetSource(path, u"", lkLocal, u"");
    state.PauseTiming();
    if (!TreeComplete(*main)) state.SkipWithError("the tree or its indexes are incomplete");
    main.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PhraseDocument().size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
}

}  // namespace qym::bench
