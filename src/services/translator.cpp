/*
 * Serves numbered interface texts from a language library opened by an injected loader. Setting a
 * file name loads the library, reads string 0 and parses it into parallel lists of names, base
 * numbers and language ids, with the first language made current. A text request adds the current
 * base to its number, reads that string, then expands line breaks and the application name.
 * Unloading drops the library but keeps the lists and the index, so a read must first pass
 * CanTranslate.
 */
#include "services/translator.h"

#include <cstdio>
#include <exception>

#include "base/wide_strings.h"
#include "services/app_name.h"
#include "services/logger.h"

namespace qym {
namespace {

constexpr std::u16string_view kHintMark = u"{HINT}";

// With from 8 and to 9, "English|0:9;" gives "0". Separators in the wrong order give an empty
// view, since to - from would otherwise wrap to a huge length.
std::u16string_view Between(std::u16string_view s, size_t from, size_t to) {
  return to > from ? s.substr(from, to - from) : std::u16string_view();
}

}  // namespace

TFTLanguage::TFTLanguage(const std::u16string& dllFileName, TLanguageLibraryLoader loader,
                         std::function<void(const std::u16string&)> errorBox)
    : loader_(std::move(loader)), errorBox_(std::move(errorBox)) {
  SetDllFileName(dllFileName);
}

TFTLanguage::~TFTLanguage() { UnloadDll(); }

void TFTLanguage::SetDllFileName(const std::u16string& name) {
  UnloadDll();
  dllFileName_ = name;
  if (!dllFileName_.empty()) LoadDll();
}

void TFTLanguage::UnloadDll() { library_.reset(); }

void TFTLanguage::LoadDll() {
  UnloadDll();
  // An empty loader counts as a failed load, because calling an empty std::function throws.
  library_ = loader_ ? loader_(dllFileName_) : nullptr;
  if (!library_) {
    Logger().Log(u"Language library not loaded: " + dllFileName_, false, lcExceptions);
    if (errorBox_) errorBox_(kSourceDllNotFound);
    return;
  }
  try {
    std::u16string list = library_->ReadString(0);
    if (list.size() > kMaxLanguageText) list.resize(kMaxLanguageText);
    ParseLanguageList(list);
  } catch (const std::exception& e) {
    Logger().Log(u"Language list not read: " + UTF8ToWideString(e.what()), false, lcExceptions);
    if (errorBox_) errorBox_(kErrorReadingDll);
  }
}

// Each round takes one entry off the front and stops when a separator is missing from the rest, so
// a cut-off last entry is dropped. "English|0:9;German|1000:7;" gives the bases 0 and 1000 and the
// ids 9 and 7. The three lists grow together and share one index.
void TFTLanguage::ParseLanguageList(std::u16string_view text) {
  listText_ = std::u16string(text);
  names_.clear();
  baseIds_.clear();
  languageIds_.clear();
  std::u16string_view rest = text;
  for (;;) {
    const size_t bar = rest.find(u'|'), semi = rest.find(u';'), colon = rest.find(u':');
    if (bar == std::u16string_view::npos || semi == std::u16string_view::npos || colon == std::u16string_view::npos) break;
    names_.emplace_back(rest.substr(0, bar));
    // An unreadable id becomes 9 without a message, while an unreadable base below becomes 0 and
    // shows the error box.
    languageIds_.push_back(ParseWholeNumber(Between(rest, colon + 1, semi)).value_or(9));
    const std::optional<int32_t> parsedBase = ParseWholeNumber(Between(rest, bar + 1, colon));
    if (!parsedBase && errorBox_) errorBox_(kErrorReadingLanguages);
    const int base = parsedBase.value_or(0);
    baseIds_.push_back(base);
    rest.remove_prefix(semi + 1);
  }
  languageIndex_ = text.empty() ? -1 : 0;
}

std::u16string TFTLanguage::GetLanguageName(int index) const {
  return index >= 0 && index < GetLanguageCount() ? names_[static_cast<size_t>(index)] : std::u16string();
}

void TFTLanguage::SetLanguageIndex(int index) {
  if (index >= 0 && index < GetLanguageCount()) languageIndex_ = index;
}

int TFTLanguage::IndexOfLanguageId(int langId) const {
  for (size_t i = 0; i < languageIds_.size(); ++i)
    if (languageIds_[i] == langId) return static_cast<int>(i);
  return -1;
}

int TFTLanguage::GetLanguageId() const {
  return languageIndex_ >= 0 && languageIndex_ < GetLanguageCount() ? languageIds_[static_cast<size_t>(languageIndex_)]
                                                                     : 9;
}

std::u16string TFTLanguage::GetLanguageIdHex() const {
  char buf[16];
  // Id 9 gives "09" and id 1031 gives "407".
  std::snprintf(buf, sizeof buf, "%.2X", static_cast<unsigned>(GetLanguageId()));
  return Widen(buf);
}

std::u16string TFTLanguage::RawText(int id) {
  // A list without a complete entry still selects language 0, which then
  // has no texts.
  if (!CanTranslate()) return {};
  // The sum is made in 64 bits because an int sum could overflow. The range check then keeps the
  // cast to unsigned from turning a negative number into a large one. Base 1000 and id 5 read
  // string 1005.
  const int64_t number = int64_t{baseIds_[static_cast<size_t>(languageIndex_)]} + id;
  if (number < 0 || number > 0xFFFF) return {};
  std::u16string text = library_->ReadString(static_cast<unsigned>(number));
  if (text.size() > kMaxLanguageText) text.resize(kMaxLanguageText);
  return text;
}

void TFTLanguage::ReportReadError(const std::string& detail) {
  Logger().Log(u"Language text not read: " + UTF8ToWideString(detail), false, lcExceptions);
  if (readErrorShown_) return;
  // Set before the box opens, so a further failure while the box is up is only logged.
  readErrorShown_ = true;
  if (errorBox_) errorBox_(kErrorReadingDll);
}

std::u16string TFTLanguage::GetString(int id) {
  if (!library_ || languageIndex_ < 0) return {};
  try {
    // The application name goes in last, so a "#13" inside it stays as written.
    return ReplaceAppName(ExpandLineBreaks(RawText(id)));
  } catch (const std::exception& e) {
    ReportReadError("text " + std::to_string(id) + ": " + e.what());
    return {};
  }
}

std::u16string TFTLanguage::GetStringDef(int id, const std::u16string& defaultText) {
  if (languageIndex_ < 0) return defaultText;
  std::u16string text = GetString(id);
  // "Open{HINT}205" gives "Open". A text that starts with the mark is empty after the cut and
  // yields the default.
  const size_t hint = text.find(kHintMark);
  if (hint != std::u16string::npos) text.resize(hint);
  return text.empty() ? defaultText : text;
}

// For a caption "Open{HINT}205" this returns text 205 of the same language. Unlike in GetString, a
// failed read goes neither to the log nor to the error box.
std::u16string TFTLanguage::GetHintText(int id) {
  try {
    const std::u16string raw = RawText(id);
    const size_t hint = raw.find(kHintMark);
    if (hint == std::u16string::npos) return {};
    const std::optional<int32_t> number = ParseWholeNumber(std::u16string_view(raw).substr(hint + kHintMark.size()));
    if (!number) return {};
    return ReplaceAppName(ExpandLineBreaks(RawText(*number)));
  } catch (...) {
    return {};
  }
}

std::u16string TFTLanguage::ExpandLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, u"#13") == 0) {
      // "##13" comes out as a literal "#13": the first # is copied, then the match at the second
      // adds just "13". The look back is into the source text, not the result.
      if (i > 0 && text[i - 1] == u'#')
        out += u"13";
      else
        out += u'\r';
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::u16string TFTLanguage::ReplaceAppName(std::u16string_view text) {
  constexpr std::u16string_view kMark = u"%appname%";
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search runs over the source text, so a mark inside the inserted name is not replaced
  // again.
  for (size_t at; (at = text.find(kMark, from)) != std::u16string_view::npos; from = at + kMark.size()) {
    out.append(text.substr(from, at - from));
    out += AppName();
  }
  out.append(text.substr(from));
  return out;
}

TFTLanguage& Translator() {
  static TFTLanguage translator;
  return translator;
}

std::u16string CountText(int64_t count, const std::function<std::u16string(int)>& text, int other,
                         std::u16string_view otherEnglish, int one, std::u16string_view oneEnglish) {
  // An empty `text` function counts as giving no text, so count 1 ends with oneEnglish and count 5
  // with otherEnglish.
  if (count == 1)
    if (std::u16string singular = text ? text(one) : std::u16string(); !singular.empty()) return singular;
  if (std::u16string plural = text ? text(other) : std::u16string(); !plural.empty()) return plural;
  return std::u16string(count == 1 ? oneEnglish : otherEnglish);
}

}  // namespace qym
