/*
 * Converts boundary character sets between the raw characters, the stored text with "#" tokens and
 * the text the editor shows. EscapeCharSet and UnescapeCharSet both ask StartsToken whether a "#"
 * needs escaping, so a new token has to go into all three. Typed text takes another path:
 * CharSetToBoundaryMode first turns key words into characters in the caller's own string, then
 * compares the result with the settings and the fixed sets. Two small helpers cut an autotext at
 * its bars.
 */
#include "store/trigger_text.h"

#include "base/wide_strings.h"
#include "services/hotkeys.h"
#include "services/key_case.h"
#include "store/item_text.h"
#include "store/store_environment.h"

namespace qym {
namespace {

void ReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
  s = WideStringReplace(s, from, to, rfReplaceAll);
}

void ReplaceAllNoCase(std::u16string& s, std::u16string_view word, std::u16string_view to) {
  const std::u16string lowerWord = KeyLowerCase(word);
  std::u16string lower = KeyLowerCase(s);
  size_t pos = 0;
  // Matches are found in the lower-cased copy and replaced in both strings at the same position,
  // so the two have to stay equal in length. pos then moves past the inserted text, which is not
  // searched again.
  while ((pos = lower.find(lowerWord, pos)) != std::u16string::npos) {
    s.replace(pos, word.size(), to);
    lower.replace(pos, word.size(), KeyLowerCase(to));
    pos += to.size();
  }
}

const std::u16string kNul(1, u'\0');

}  // namespace

std::u16string FirstAutotext(std::u16string_view text) {
  const size_t bar = text.find(u'|');
  return std::u16string(bar == std::u16string_view::npos ? text : text.substr(0, bar));
}

std::vector<std::u16string> SplitAtBars(std::u16string_view text) {
  std::vector<std::u16string> parts;
  for (std::u16string_view p : itemtext::Split(text, u'|')) parts.emplace_back(p);
  return parts;
}

namespace {

// What may follow a "#" that stands for itself and would be read as a
// token: the tokens' digits, and the escape's own.
bool StartsToken(std::u16string_view rest) {
  for (std::u16string_view digits : {u"0", u"9", u"10", u"13", u"35"})
    if (rest.substr(0, digits.size()) == digits) return true;
  return false;
}

}  // namespace

std::u16string UnescapeCharSet(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::u16string_view rest = text.substr(i + 1);
    if (text[i] != u'#') {
      s += text[i++];
    } else if (rest.substr(0, 2) == u"35" && StartsToken(rest.substr(2))) {
      // The set "#0" is stored as "#350": here "35" is followed by "0", so three characters become
      // "#" and the "0" is copied in the next round. A "#35" with no token digits behind it falls
      // through to the last branch and stays as it is.
      s += u'#';
      i += 3;
    } else if (rest.substr(0, 2) == u"10") {
      s += u'\n';
      i += 3;
    } else if (rest.substr(0, 2) == u"13") {
      s += u'\r';
      i += 3;
    } else if (!rest.empty() && rest[0] == u'0') {
      s += u'\0';
      i += 2;
    } else if (!rest.empty() && rest[0] == u'9') {
      s += u'\t';
      i += 2;
    } else {
      s += text[i++];
    }
  }
  return s;
}

std::u16string EscapeCharSet(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case u'\0': s += u"#0"; break;
      case u'\t': s += u"#9"; break;
      case u'\n': s += u"#10"; break;
      case u'\r': s += u"#13"; break;
      case u'#': s += StartsToken(text.substr(i + 1)) ? u"#35" : u"#"; break;
      default: s += text[i]; break;
    }
  }
  return s;
}

std::u16string CharSetToDisplayText(std::u16string_view text) {
  const auto& names = KeyNames();
  std::u16string s(text);
  ReplaceAll(s, kNul, u"#0");
  ReplaceAll(s, u"\t", u" " + names[1] + u" ");
  ReplaceAll(s, u"\n", u"#10");
  ReplaceAll(s, u"\r", u" " + names[3] + u" ");
  ReplaceAll(s, kNul, u"#0");
  return s;
}

uint8_t CharSetToBoundaryMode(std::u16string& chars, bool left) {
  ReplaceAllNoCase(chars, u"Enter", u"\r");
  ReplaceAllNoCase(chars, u"Tab", u"\t");
  ReplaceAllNoCase(chars, u"Space", u" ");
  ReplaceAllNoCase(chars, u"Leezeichen", u" ");
  // Empty is settled before the settings are compared, so an empty set is bmNothing even when the
  // configured set is empty too. The configured set comes before the fixed ones: a lone blank is
  // bmDefault, not bmBlank, when the setting for that side is a blank.
  if (chars.empty()) return bmNothing;
  const TStoreSettingValues& settings = StoreValues();
  if (left ? chars == settings.CharsBefore.str() : chars == settings.CharsAfter.str())
    return bmDefault;
  if (chars == kLetterChars) return bmLetters;
  if (chars == u"0123456789" || chars == u"1234567890" || chars == u"9876543210") return bmDigits;
  if (chars == u"\r" || chars == u"\n" || chars == u"\r\n") return bmLineBreak;
  if (chars == u"\t") return bmTab;
  if (chars == u" ") return bmBlank;
  if (chars == u".") return bmPeriod;
  if (chars == u",") return bmComma;
  return bmCustom;
}

}  // namespace qym
