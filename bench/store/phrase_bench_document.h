// The phrase documents the phrase-file benchmarks read and write: 100,000
// phrases in 1,000 folders of 100, each phrase with a description, an
// autotext, a text and a hotkey, as the program writes them.
//   kSynthetic  every text is "Kind regards,\r\nthe sender of phrase N": the
//               document compresses about 18:1;
//   kProse      texts as people keep them: one to six sentences of varied
//               words in Latin letters (with accents), Cyrillic, Greek and
//               Chinese, common words far more often than rare ones; the
//               document compresses about 3:1, as real phrase files do.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "store/main_file.h"
#include "store/phrases.h"

namespace qym::bench {

inline constexpr int kFolders = 1000;
inline constexpr int kPhrasesPerFolder = 100;

enum DocumentKind { kSynthetic, kProse };

inline const char* DocumentName(DocumentKind kind) { return kind == kSynthetic ? "synthetic" : "prose"; }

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

// Words of one script made from its syllables, drawn with Zipf's law (the
// k-th most common word k times rarer than the first), as in real text.
class Vocabulary {
 public:
  Vocabulary(const std::u16string& consonants, const std::u16string& vowels, int words, bool ideographs,
             std::mt19937& random)
      : ideographs_(ideographs) {
    std::uniform_int_distribution<size_t> consonant(0, consonants.size() - 1), vowel(0, vowels.size() - 1);
    std::uniform_int_distribution<int> syllables(1, 4), han(0, 2999), hanLength(1, 3);
    std::vector<double> weights;
    for (int i = 0; i < words; ++i) {
      std::u16string w;
      if (ideographs) {
        for (int k = hanLength(random); k > 0; --k) w += char16_t(0x4E00 + han(random));
      } else {
        for (int k = syllables(random); k > 0; --k) {
          w += consonants[consonant(random)];
          w += vowels[vowel(random)];
          if (random() % 3 == 0) w += consonants[consonant(random)];
        }
      }
      words_.push_back(std::move(w));
      weights.push_back(1.0 / (i + 1));
    }
    pick_ = std::discrete_distribution<size_t>(weights.begin(), weights.end());
  }

  // One to three sentences of 3 to 10 words, some on lines of their own.
  std::u16string Text(std::mt19937& random) {
    std::uniform_int_distribution<int> sentences(1, 3), length(3, 10);
    std::u16string text;
    for (int s = sentences(random); s > 0; --s) {
      if (!text.empty()) text += random() % 3 == 0 ? u"\r\n" : (ideographs_ ? u"" : u" ");
      text += Words(length(random), random, true);
      if (random() % 10 == 0) text += (ideographs_ ? u"" : u" ") + Number(int(random() % 10000));
      text += ideographs_ ? u"\u3002" : u".";
    }
    return text;
  }

  std::u16string Words(int count, std::mt19937& random, bool capital) {
    std::u16string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0 && !ideographs_) text += random() % 12 == 0 ? u", " : u" ";
      std::u16string w = words_[pick_(random)];
      if (i == 0 && capital && !ideographs_) w[0] = Capital(w[0]);
      text += w;
    }
    return text;
  }

 private:
  static char16_t Capital(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);  // Greek
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);                // Cyrillic
    return c;
  }

  bool ideographs_;
  std::vector<std::u16string> words_;
  std::discrete_distribution<size_t> pick_;
};

struct PhraseContent {
  std::u16string description;
  std::u16string text;
};

// The description and text of phrase `n` in a document of `kind`.
class PhraseTexts {
 public:
  explicit PhraseTexts(DocumentKind kind) : kind_(kind), random_(20260101) {
    if (kind != kProse) return;
    const std::u16string latinVowels = u"aeiouyaeioaeäöüéèàóíñ";
    scripts_.emplace_back(u"bcdfghjklmnprstvwzßçłśžčř", latinVowels, 2000, false, random_);
    scripts_.emplace_back(u"бвгджзклмнпрстфхцчшщ", u"аеиоуыэюяё", 1500, false, random_);
    scripts_.emplace_back(u"βγδζθκλμνξπρστφχψ", u"αεηιουω", 1000, false, random_);
    scripts_.emplace_back(u"", u"", 1000, true, random_);
  }

  PhraseContent Phrase(int n) {
    if (kind_ == kSynthetic)
      return {u"Phrase number " + Number(n), u"Kind regards,\r\nthe sender of phrase " + Number(n)};
    // Most phrases in Latin letters, the others in one of the other scripts.
    const int percent = int(random_() % 100);
    Vocabulary& v = scripts_[percent < 60 ? 0 : percent < 75 ? 1 : percent < 88 ? 2 : 3];
    std::uniform_int_distribution<int> words(2, 6);
    return {v.Words(words(random_), random_, true), v.Text(random_)};
  }

 private:
  DocumentKind kind_;
  std::mt19937 random_;
  std::vector<Vocabulary> scripts_;
};

// A phrase added behind the document's own, in a folder of its own.
struct ExtraPhrase {
  std::u16string autotext;
  std::u16string text;
};

// `folders` folders of the document's phrases (with their hotkeys when
// `hotkeys`) added to `main`.
inline void AddBenchPhrases(TQymMainFile& main, DocumentKind kind, int folders, bool hotkeys) {
  PhraseTexts texts(kind);
  int n = 0;
  for (int f = 0; f < folders; ++f) {
    auto* folder = main.AddNew(ikFolder, u"Folder " + Number(f), u"", false)->AsFolder();
    for (int p = 0; p < kPhrasesPerFolder; ++p, ++n) {
      const PhraseContent content = texts.Phrase(n);
      auto* phrase = static_cast<TQymPhrase*>(folder->AddNew(ikPhrase, content.description, u"", false));
      phrase->LoadText(content.text);
      phrase->LoadAutotext(Autotext(n));
      if (hotkeys)
        phrase->LoadShortcut(KeyToExShortcut(uint8_t(0x41 + n % 26), (n % 2) ? ssCtrl : ssAlt, n % 3 == 0));
    }
  }
}

// The document of `kind` as the program writes it, with `extra` phrases.
inline std::string BuildPhraseDocument(DocumentKind kind, const std::vector<ExtraPhrase>& extra = {}) {
  ResetStoreSettings();
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  AddBenchPhrases(main, kind, kFolders, true);
  if (!extra.empty()) {
    auto* folder = main.AddNew(ikFolder, u"Extra", u"", false)->AsFolder();
    for (const ExtraPhrase& e : extra) {
      auto* phrase = static_cast<TQymPhrase*>(folder->AddNew(ikPhrase, e.autotext, u"", false));
      phrase->LoadText(e.text);
      phrase->LoadAutotext(e.autotext);
    }
  }
  std::string doc;
  main.WriteDocument(doc);
  main.SetModified(false);
  return doc;
}

// The document of `kind` as the program writes it, made once.
inline const std::string& PhraseDocument(DocumentKind kind = kSynthetic) {
  static std::array<std::unique_ptr<std::string>, 2> docs;
  std::unique_ptr<std::string>& doc = docs[kind];
  if (!doc) doc = std::make_unique<std::string>(BuildPhraseDocument(kind));
  return *doc;
}

// True when a load built the whole tree and both indexes, sorted.
inline bool TreeComplete(const TQymMainFile& main) {
  return main.ItemCount() == kFolders * (kPhrasesPerFolder + 1) &&
         main.TriggerIndex().AutotextIndex().Count() == kFolders * kPhrasesPerFolder &&
         main.TriggerIndex().AutotextIndex().IsSorted();
}

}  // namespace qym::bench
