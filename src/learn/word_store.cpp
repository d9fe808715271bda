#include "learn/word_store.h"

#include <algorithm>
#include <charconv>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "services/number_text.h"
#include "store/file_operations.h"
#include "store/phrase_container.h"
#include "store/zip_container.h"

namespace qym::learn {

namespace {

constexpr std::string_view kConnections = " <connections> ";
constexpr std::string_view kBackConnections = " <backconnections> ";
constexpr std::string_view kEnds = " <ends> ";
constexpr std::string_view kCorrect = " <correct> ";
constexpr std::string_view kCorrectedWords = " <correctedwords> ";
constexpr std::string_view kCorrections = " <corrections> ";
constexpr std::string_view kFieldSeparator = "! !";
// The first store version whose words are UTF-8.
constexpr int kUtf8Version = 5001000;

// ------------------------------------------------------------------ writing

void AppendInt(std::string& out, int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendUtf8(std::string& out, const std::u16string& text) {
  bool ascii = true;
  for (char16_t c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    for (char16_t c : text) out += char(c);
  } else {
    out += WideStringToUTF8(text);
  }
}

template <class Entry>
void AppendEntryLine(std::string& out, const Entry& entry) {
  AppendUtf8(out, entry.Word);
  out += kFieldSeparator;
  AppendInt(out, entry.Count);
  out += kFieldSeparator;
  AppendInt(out, entry.Age);
  out += "\r\n";
}

template <class Link>
void AppendLink(std::string& out, const Link& link, int32_t count) {
  AppendInt(out, link.Target->Mark);
  out += '#';
  AppendInt(out, count);
  out += '@';
  AppendInt(out, link.Age);
  out += ';';
}

// ------------------------------------------------------------------ reading

// The lines of the text, ended by CR LF, CR or LF.
class TLineReader {
 public:
  explicit TLineReader(std::string_view text) : text_(text) {}
  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    size_t end = at_;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    line = text_.substr(at_, end - at_);
    at_ = end;
    if (at_ < text_.size() && text_[at_] == '\r') {
      ++at_;
      if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    } else if (at_ < text_.size()) {
      ++at_;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

int32_t NumberOr(std::string_view text, int32_t fallback) {
  // The store's own numbers: a few plain digits, read here at once.
  if (!text.empty() && text.size() <= 9) {
    int32_t value = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
      const unsigned digit = unsigned(text[i]) - '0';
      if (digit > 9) break;
      value = value * 10 + int32_t(digit);
    }
    if (i == text.size()) return value;
  }
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : fallback;
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::u16string DecodeWord(std::string_view bytes, bool eightBit) {
  if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  return eightBit ? StringToWideStringEx(bytes, DefaultSystemCodePage()) : UTF8ToWideString(bytes);
}

// A word line: the text before the first "! !" (which must not stand first),
// then the count before a second "! !" and the age after it; a line with
// one separator only gives count 1 and takes the age from the rest.
template <class Entry>
bool ReadEntryLine(std::string_view line, bool eightBit, Entry& entry) {
  const size_t first = line.find(kFieldSeparator);
  if (first == std::string_view::npos || first < 1) return false;
  entry.Word = DecodeWord(line.substr(0, first), eightBit);
  const std::string_view rest = line.substr(first + kFieldSeparator.size());
  const size_t second = rest.find(kFieldSeparator);
  if (second == std::string_view::npos) {
    entry.Count = 1;
    entry.Age = NumberOr(rest, 0);
  } else {
    entry.Count = NumberOr(rest.substr(0, second), 1);
    entry.Age = NumberOr(rest.substr(second + kFieldSeparator.size()), 0);
  }
  return true;
}

// Items "<index>#<number>@<age>;" of a line, handed on for indexes within
// `count` entries (each item ends at its ";").
template <class Handle>
void ReadLinkItems(std::string_view line, size_t count, const Handle& handle) {
  size_t start = 0;
  for (size_t end = line.find(';'); end != std::string_view::npos; end = line.find(';', start)) {
    const std::string_view item = line.substr(start, end - start);
    start = end + 1;
    const size_t hash = item.find('#');
    const int32_t index = NumberOr(item.substr(0, hash), -1);
    if (index < 0 || size_t(index) >= count) continue;
    std::string_view numbers = hash == std::string_view::npos ? std::string_view() : item.substr(hash + 1);
    const size_t at = numbers.find('@');
    const int32_t weight = NumberOr(numbers.substr(0, at), 1);
    const int32_t age = at == std::string_view::npos ? 0 : NumberOr(numbers.substr(at + 1), 0);
    handle(size_t(index), weight, age);
  }
}

// The word at `index` of the list is wanted soon: its place in the order,
// a read from anywhere in a long list, is fetched ahead.
void FetchAhead(const TWordList& words, size_t index) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(&*(words.begin() + std::ptrdiff_t(index)));
#else
  (void)words;
  (void)index;
#endif
}

constexpr int32_t kGroupStart = -2;

// A line of groups "|,<index>,<index>|,<index>": the indexes (-1 for none
// within the list) in `tokens`, each group's start as kGroupStart, the
// words fetched ahead; then the groups made with their room taken once. A
// token before the first group belongs to none.
void ReadBackGroups(std::string_view line, const TWordList& words, TALWord& word, std::vector<int32_t>& tokens) {
  tokens.clear();
  auto token = [&](std::string_view text) {
    if (text.empty()) return;
    const int32_t index = NumberOr(text, -1);
    const bool within = index >= 0 && size_t(index) < words.size();
    if (within) FetchAhead(words, size_t(index));
    tokens.push_back(within ? index : -1);
  };
  size_t start = 0;
  size_t groups = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '|' && line[i] != ',') continue;
    token(line.substr(start, i - start));
    if (line[i] == '|') {
      tokens.push_back(kGroupStart);
      ++groups;
    }
    start = i + 1;
  }
  token(line.substr(start));
  word.BackGroups.reserve(word.BackGroups.size() + groups);
  for (size_t t = 0; t < tokens.size(); ++t) {
    if (tokens[t] == kGroupStart) {
      size_t columns = 0;
      while (t + 1 + columns < tokens.size() && tokens[t + 1 + columns] != kGroupStart) ++columns;
      word.BackGroups.emplace_back().reserve(columns);
    } else if (!word.BackGroups.empty()) {
      word.BackGroups.back().push_back(tokens[t] >= 0 ? words[size_t(tokens[t])] : nullptr);
    }
  }
}

bool ReadFlag(std::string_view text) {
  int32_t value = 0;
  if (TryStrToInt(text, value)) return value != 0;
  if (text.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if ((text[i] | 0x20) != "true"[i]) return false;
  return true;
}

// `nearestColumns`: the columns of the word's nearest group, -1 for a word
// without groups.
void ReadEnds(std::string_view line, int32_t nearestColumns, TALWord& word) {
  // A word with contexts has one flag per column of its nearest group; a
  // word that only ever started sentences has its one column when its line
  // holds a flag (an empty line leaves it without, as it was written).
  const bool anyFlag = line.find(',') != std::string_view::npos;
  word.Ends.assign(nearestColumns >= 0 ? size_t(nearestColumns) : anyFlag ? 1 : 0, false);
  size_t start = 0;
  size_t flag = 0;
  for (size_t end = line.find(','); end != std::string_view::npos && flag < word.Ends.size();
       end = line.find(',', start)) {
    word.Ends[flag++] = ReadFlag(line.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string WordStoreComment(std::u16string_view programVersion) {
  return std::string(kWordStoreVersion) + "\r\n" + WideStringToUTF8(programVersion);
}

std::string WordStoreText(TAutoLearnEngine& engine) {
  auto& words = engine.WordList();
  auto& corrections = engine.CorrectionList();
  size_t estimate = 128;
  for (size_t i = 0; i < words.size(); ++i) {
    words[i]->Mark = int32_t(i);
    estimate += words[i]->Word.size() + 24 + words[i]->Connections.size() * 16 + words[i]->Ends.size() * 3;
    for (const TWordArray& group : words[i]->BackGroups) estimate += 1 + group.size() * 7;
  }
  for (size_t i = 0; i < corrections.size(); ++i) corrections[i]->Mark = int32_t(i);
  std::string out;
  out.reserve(estimate);
  out += kWordStoreVersion;
  out += "\r\n";
  for (const auto& w : words) AppendEntryLine(out, *w);
  out += kConnections;
  out += "\r\n";
  for (const auto& w : words) {
    for (const TALConnection& c : w->Connections) AppendLink(out, c, c.Weight);
    out += "\r\n";
  }
  out += kBackConnections;
  out += "\r\n";
  for (const auto& w : words) {
    for (const TWordArray& group : w->BackGroups) {
      out += '|';
      for (const TALWord* entry : group) {
        out += ',';
        AppendInt(out, entry ? entry->Mark : -1);
      }
    }
    out += "\r\n";
  }
  out += kEnds;
  out += "\r\n";
  for (const auto& w : words) {
    for (const bool end : w->Ends) out += end ? "-1," : "0,";
    out += "\r\n";
  }
  out += kCorrectedWords;
  out += "\r\n";
  for (const auto& c : corrections) AppendEntryLine(out, *c);
  out += kCorrections;
  out += "\r\n";
  for (const auto& c : corrections) {
    for (const TCorrectionLink& l : c->Links) AppendLink(out, l, l.Count);
    out += "\r\n";
  }
  return out;
}

bool ReadWordStoreText(std::string_view text, TAutoLearnEngine& engine, int programVersionNumber) {
  auto& words = engine.WordList();
  auto& corrections = engine.CorrectionList();
  TLineReader lines(text);
  std::string_view line;
  bool have = lines.Next(line);
  int version = 0;
  if (have) {
    version = VersionToNumber(3, Widen(line));
    if (version > 0) have = lines.Next(line);
  }
  if (programVersionNumber < version) return false;
  const bool eightBit = version < kUtf8Version;

  size_t lineCount = 0;
  for (char c : text) lineCount += c == '\n';
  words.reserve(std::min(lineCount / 4, text.size() / 5) + 100);
  for (; have && line != kConnections; have = lines.Next(line)) {
    auto word = std::make_unique<TALWord>();
    if (ReadEntryLine(line, eightBit, *word)) words.push_back(std::move(word));
  }
  if (have && line == kConnections) {
    // A line's items are read first and their words fetched ahead, so that
    // the reads from anywhere in the list overlap.
    struct TItem {
      size_t target;
      int32_t weight, age;
    };
    std::vector<TItem> items;
    size_t i = 0;
    for (have = lines.Next(line); have && line != kBackConnections; have = lines.Next(line), ++i) {
      if (i >= words.size()) continue;
      items.clear();
      ReadLinkItems(line, words.size(), [&](size_t target, int32_t weight, int32_t age) {
        FetchAhead(words, target);
        items.push_back({target, weight, age});
      });
      TALWord& word = *words[i];
      word.Connections.reserve(items.size());
      for (const TItem& item : items) word.Connections.push_back({item.weight, item.age, words[item.target]});
    }
  }
  // The columns of each word's nearest group, -1 for a word without groups.
  std::vector<int32_t> nearestColumns(words.size(), -1);
  if (have && line == kBackConnections) {
    std::vector<int32_t> tokens;
    size_t i = 0;
    for (have = lines.Next(line); have && line != kEnds && line != kCorrect; have = lines.Next(line), ++i) {
      if (i >= words.size()) continue;
      TALWord& word = *words[i];
      ReadBackGroups(line, words, word, tokens);
      if (!word.BackGroups.empty()) nearestColumns[i] = int32_t(word.BackGroups[0].size());
    }
  }
  while (have && line != kEnds) have = lines.Next(line);
  size_t endsRead = 0;
  if (have && line == kEnds) {
    for (have = lines.Next(line); have && line != kCorrectedWords; have = lines.Next(line), ++endsRead)
      if (endsRead < words.size()) ReadEnds(line, nearestColumns[endsRead], *words[endsRead]);
  }
  // A word with contexts has a flag per column of its nearest group, also
  // when the store gave it none (a word whose line was read has them).
  for (size_t w = endsRead; w < words.size(); ++w)
    if (nearestColumns[w] >= 0) words[w]->Ends.resize(size_t(nearestColumns[w]));
  if (have && line == kCorrectedWords) {
    for (have = lines.Next(line); have && line != kCorrections; have = lines.Next(line)) {
      auto word = std::make_unique<TCorrectedWord>();
      if (ReadEntryLine(line, false, *word)) corrections.push_back(std::move(word));
    }
  }
  if (have && line == kCorrections) {
    size_t i = 0;
    for (have = lines.Next(line); have; have = lines.Next(line), ++i) {
      if (i >= corrections.size()) continue;
      TCorrectedWord& word = *corrections[i];
      ReadLinkItems(line, corrections.size(), [&](size_t target, int32_t count, int32_t age) {
        word.Links.push_back({count, age, corrections[target].get()});
      });
    }
  }
  engine.SortAfterLoading();
  return true;
}

bool ReadWordStore(std::string_view stored, TAutoLearnEngine& engine, int programVersionNumber) {
  if (stored.substr(0, 2) != "PK") throw EWordStoreDamaged("it is not a zip archive");
  if (stored.size() > kMaxHeldBytes) throw EWordStoreDamaged("it is larger than 256 MB");
  std::string text;
  try {
    text = ReadKeyedEntry(stored, kWordStoreEntry);
  } catch (const std::exception& e) {
    throw EWordStoreDamaged(e.what());
  }
  return ReadWordStoreText(text, engine, programVersionNumber);
}

std::string WordStoreArchive(TAutoLearnEngine& engine, std::u16string_view programVersion) {
  const std::string text = WordStoreText(engine);
  TMemoryStream stream;
  WriteKeyedArchive(stream, WordStoreComment(programVersion), {TKeyedEntry{kWordStoreEntry, text}});
  return std::string(stream.View());
}

// ------------------------------------------------------ the engine's store

std::u16string TAutoLearnEngine::ProgramVersion() const {
  return programVersion_.empty() ? PhraseProgramVersion() : programVersion_;
}

TStoreLoad TAutoLearnEngine::LoadFromFile(bool ageEntries) {
  TStoreLoad result;
  keepStore_ = false;
  if (fileName_.empty() || !WideFileExists(fileName_)) return result;
  const int32_t attributes = WideFileGetAttr(fileName_);
  readOnly_ = attributes != -1 && (attributes & faReadOnly) != 0;
  const int64_t size = WideFileSize(fileName_);
  if (size == 0) return result;
  const char16_t* suffix = u".damaged";
  try {
    if (size < 0 || uint64_t(size) > kMaxHeldBytes)
      throw EWordStoreDamaged(size < 0 ? "it cannot be read" : "it is larger than 256 MB");
    std::string stored;
    try {
      TUniFileStream in(fileName_, fmOpenRead | fmShareDenyWrite);
      stored.resize(size_t(size));
      in.ReadBuffer(stored.data(), size);
    } catch (const std::exception& e) {
      // A store another program holds is not damaged: it stays, unread and
      // unwritten, until the next start.
      keepStore_ = true;
      result.State = TStoreState::Unreadable;
      result.Cause = UTF8ToWideString(e.what());
      return result;
    }
    if (ReadWordStore(stored, *this, VersionToNumber(3, ProgramVersion()))) {
      result.State = TStoreState::Loaded;
      modified_ = false;
      if (ageEntries) {
        AgeWords();
        AgeCorrections();
      }
      return result;
    }
    result.State = TStoreState::Newer;
    result.Cause = u"it was written by a newer version of the program";
    suffix = u".newer";
  } catch (const EWordStoreDamaged& e) {
    result.State = TStoreState::Unreadable;
    result.Cause = UTF8ToWideString(e.what());
  }
  // What could not be read is kept for the program that can read it.
  words_.clear();
  corrections_.clear();
  sentenceWords_.clear();
  sentenceTexts_.clear();
  modified_ = false;
  if (readOnly_) return result;
  try {
    result.MovedTo = MoveAside(StoreFileOperations(), fileName_, suffix);
  } catch (const std::exception& e) {
    keepStore_ = true;
    result.Cause += u"; it could not be moved aside (" + UTF8ToWideString(e.what()) + u") and is not written";
  }
  return result;
}

bool TAutoLearnEngine::SaveToFile() {
  if (!modified_ || fileName_.empty() || keepStore_) return false;
  const int32_t attributes = WideFileGetAttr(fileName_);
  if (attributes != -1 && (attributes & faReadOnly) != 0) return false;
  const std::u16string dir = WideExtractFilePath(fileName_);
  if (!dir.empty() && !WideDirectoryExists(dir)) WideForceDirectories(dir);
  const std::string stored = WordStoreArchive(*this, ProgramVersion());
  IFileOperations& ops = StoreFileOperations();
  SaveReplacing(ops, fileName_, stored, fileName_ + u".bak", ownTemporary_,
                [&ops](const std::u16string& tmp) { KeepAsRecovered(ops, tmp); });
  modified_ = false;
  return true;
}

}  // namespace qym::learn
