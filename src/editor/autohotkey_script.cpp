/*
 * Walks a script line by line and turns each hotstring definition into its options, abbreviation
 * and text. The lines are views into the script, so it must stay alive during the walk. A text
 * comes from the definition's own line, from a continuation section or from a brace block; the
 * first two have their backtick escapes resolved before their send keys, while a block is taken
 * literally. All texts draw on one allowance, `room`, which shrinks with each text and raises an
 * error when exceeded.
 */
#include "editor/autohotkey_script.h"

#include <algorithm>
#include <string>

#include "base/char_class.h"
#include "base/error.h"
#include "base/wide_case.h"

namespace qym {
namespace {

std::u16string_view TrimLeftBlanks(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpaceOrTab(s[i])) ++i;
  return s.substr(i);
}

std::u16string_view TrimRightBlanks(std::u16string_view s) {
  size_t n = s.size();
  while (n > 0 && IsSpaceOrTab(s[n - 1])) --n;
  return s.substr(0, n);
}

std::u16string_view TrimBlanks(std::u16string_view s) { return TrimRightBlanks(TrimLeftBlanks(s)); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

[[noreturn]] void ThrowTooMuchText() {
  throw Error("The hotstrings of the script type far more text than the script holds; it is not imported.");
}

// The lines of a text: they end at CR LF, CR or LF; a final line break
// adds no empty line.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF, which would otherwise count as a second, empty line.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// CR LF stays; a CR or LF alone becomes CR LF.
std::u16string CrLfLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      out += u"\r\n";
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Where a comment starts: a ";" (not escaped) after a blank or tab, or at
// the very start when `atLineStart`; npos when there is none.
size_t CommentStart(std::u16string_view s, bool atLineStart) {
  for (size_t i = 0; i < s.size(); ++i) {
    // A backtick takes the next character with it, so "`;" starts no comment.
    if (s[i] == u'`') {
      ++i;
      continue;
    }
    if (s[i] != u';') continue;
    if (i == 0 ? atLineStart : IsSpaceOrTab(s[i - 1])) return i;
  }
  return std::u16string_view::npos;
}

// Blanks before the comment stay, "text ; note" giving "text ", and are left to the caller to
// trim.
std::u16string_view WithoutComment(std::u16string_view s, bool atLineStart) {
  const size_t at = CommentStart(s, atLineStart);
  return at == std::u16string_view::npos ? s : s.substr(0, at);
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && WideSameText(s.substr(0, prefix.size()), prefix);
}

// The options of a continuation section, from the rest of its "(" line.
struct TSectionOptions {
  std::u16string Join = u"\n";
  bool LTrim = false;
  bool RTrim = true;
  bool Comments = false;
  bool Escapes = true;
};

// Words are read from left to right and a later one overrides an earlier one; unknown words are
// ignored. Since blanks separate the words, a joining blank has to be written as "Join`s", and
// "Join" alone joins the lines with nothing between them.
TSectionOptions ParseSectionOptions(std::u16string_view rest) {
  TSectionOptions o;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSpaceOrTab(rest[i])) ++i;
    size_t end = i;
    while (end < rest.size() && !IsSpaceOrTab(rest[end])) ++end;
    const std::u16string_view word = rest.substr(i, end - i);
    i = end;
    if (word.empty()) continue;
    if (StartsWithNoCase(word, u"Join")) {
      o.Join = ResolveAhkEscapes(word.substr(4));
    } else if (WideSameText(word, u"LTrim")) {
      o.LTrim = true;
    } else if (WideSameText(word, u"LTrim0")) {
      o.LTrim = false;
    } else if (WideSameText(word, u"RTrim0")) {
      o.RTrim = false;
    } else if (WideSameText(word, u"RTrim")) {
      o.RTrim = true;
    } else if (WideSameText(word, u"Comments") || WideSameText(word, u"Comment") || WideSameText(word, u"Com") ||
               WideSameText(word, u"C")) {
      o.Comments = true;
    } else if (word == u"`") {
      o.Escapes = false;
    }
  }
  return o;
}

// A line that opens a continuation section: "(" first, no ")" after it.
bool OpensSection(std::u16string_view line, std::u16string_view& options) {
  const std::u16string_view t = TrimLeftBlanks(line);
  // A ")" anywhere in the line rules a section out, so "(a)" opens none. `options` is set only
  // when the answer is true.
  if (t.empty() || t[0] != u'(' || t.find(u')') != std::u16string_view::npos) return false;
  options = t.substr(1);
  return true;
}

bool ClosesSection(std::u16string_view line) {
  const std::u16string_view t = TrimLeftBlanks(line);
  return !t.empty() && t[0] == u')';
}

// The text of a continuation section's lines, of at most `room`
// characters before its escapes are resolved.
std::u16string SectionText(const std::vector<std::u16string_view>& lines, const TSectionOptions& o, size_t room) {
  std::u16string joined;
  bool first = true;
  for (std::u16string_view line : lines) {
    if (o.Comments) {
      // A line that is only a comment is dropped before the joiner is added, so it leaves no empty
      // line in the text.
      if (const std::u16string_view t = TrimLeftBlanks(line); !t.empty() && t[0] == u';') continue;
      line = WithoutComment(line, true);
    }
    if (o.LTrim) line = TrimLeftBlanks(line);
    if (o.RTrim) line = TrimRightBlanks(line);
    // Tested before appending, as a long joiner repeated for many lines can outgrow the script.
    // The joiner is counted for the first line too, although it is not added there.
    if (joined.size() + o.Join.size() + line.size() > room) ThrowTooMuchText();
    if (!first) joined += o.Join;
    joined += line;
    first = false;
  }
  return o.Escapes ? ResolveAhkEscapes(joined) : CrLfLineBreaks(joined);
}

}  // namespace

size_t AhkScriptTextRoom(size_t scriptLength) {
  // One Mi characters plus four times the script's length, up to the cap: a script of 1000
  // characters has 1048576 + 4000 = 1052576 before the cap. The inner min cuts the length before
  // it is multiplied.
  return std::min(kMaxAhkScriptText, (size_t(1) << 20) + 4 * std::min(scriptLength, kMaxAhkScriptText));
}

// Options are read from left to right, so a later one overrides an earlier one, and unknown
// characters are ignored.
TAhkOptions ParseAhkOptions(std::u16string_view options) {
  TAhkOptions o;
  for (size_t i = 0; i < options.size(); ++i) {
    const char16_t c = WideCharUpper(options[i]);
    // "0" after an option letter switches it off.
    const bool off = i + 1 < options.size() && options[i + 1] == u'0';
    switch (c) {
      case u'*': o.NoEndChar = !off; break;
      case u'?': o.InsideWord = !off; break;
      case u'R':
      case u'T': o.Raw = !off; break;
      case u'X': o.Execute = !off; break;
      case u'C':
        // "C1": the typed case is not followed either.
        o.CaseSensitive = !off && !(i + 1 < options.size() && options[i + 1] == u'1');
        // Consumes the "1"; a "0" is consumed after the switch like that of the other letters.
        if (i + 1 < options.size() && options[i + 1] == u'1') ++i;
        break;
      case u'K':
        if (i + 1 < options.size() && options[i + 1] == u'-') ++i;
        while (i + 1 < options.size() && IsDigit(options[i + 1])) ++i;
        // The digits are already consumed, so the skip for "0" below must not run: in "K0*" it
        // would swallow the "*".
        continue;
      case u'P':
        while (i + 1 < options.size() && IsDigit(options[i + 1])) ++i;
        continue;
      case u'S':
        // The letter after S belongs to it, so the P of "SP" is not read as an option of its own.
        if (i + 1 < options.size() && std::u16string_view(u"IiPpEe").find(options[i + 1]) != std::u16string_view::npos)
          ++i;
        continue;
      default: break;
    }
    if (off) ++i;
  }
  return o;
}

std::u16string ResolveAhkEscapes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backtick at the very end has nothing to escape and stays.
    if (text[i] != u'`' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char16_t c = text[++i];
    switch (c) {
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u's': out += u' '; break;
      case u'b': out += u'\b'; break;
      case u'a': out += u'\a'; break;
      case u'f': out += u'\f'; break;
      case u'v': out += u'\v'; break;
      // Any other character stands for itself: "``" gives "`" and "`;" gives ";".
      default: out += c; break;
    }
  }
  // Runs last so that breaks made by escapes are covered too: "`n" and "`r`n" both end up as one
  // CR LF.
  return CrLfLineBreaks(out);
}

// Replaces keys in braces by what they type: "{Enter 2}" gives two line breaks, "{a 3}" gives
// "aaa" and "{a 0}" nothing. Whatever is not understood stays as written, braces included.
std::u16string ResolveAhkSendKeys(std::u16string_view text, size_t room) {
  struct TKey {
    std::u16string_view name;
    std::u16string_view typed;
  };
  static constexpr TKey kKeys[] = {{u"Enter", u"\r\n"}, {u"Tab", u"\t"}, {u"Space", u" "}};
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'{') {
      out += text[i];
      continue;
    }
    // "{}}" types a closing brace; otherwise the key ends at the next "}".
    const bool braceKey = i + 1 < text.size() && text[i + 1] == u'}';
    const size_t close = text.find(u'}', braceKey ? i + 2 : i + 1);
    // An opening brace without a closing one ends the search, and the rest is copied unchanged.
    if (close == std::u16string_view::npos) {
      out += text.substr(i);
      break;
    }
    const std::u16string_view inside = text.substr(i + 1, close - i - 1);
    // A key name, then a blank and a count.
    const size_t blank = inside.find(u' ');
    const std::u16string_view name = blank == std::u16string_view::npos ? inside : inside.substr(0, blank);
    int count = 1;
    bool known = !name.empty();
    if (blank != std::u16string_view::npos) {
      const std::u16string_view digits = TrimBlanks(inside.substr(blank + 1));
      count = 0;
      // At most three digits keep the count at 999 or below, so it cannot overflow. A blank
      // without a number after it makes the key unknown.
      known = known && !digits.empty() && digits.size() <= 3 &&
              std::all_of(digits.begin(), digits.end(), [](char16_t d) { return IsDigit(d); });
      if (known)
        for (char16_t d : digits) count = count * 10 + (d - u'0');
    }
    std::u16string_view typed;
    // A single character types itself, which is how "{!}" gives "!" and "{{}" gives "{".
    if (known && name.size() == 1) {
      typed = name;
    } else if (known) {
      known = false;
      for (const TKey& key : kKeys)
        if (WideSameText(name, key.name)) {
          typed = key.typed;
          known = true;
        }
    }
    if (!known) {
      out += text.substr(i, close - i + 1);
    } else {
      // Tested before the text grows: the seven characters "{a 999}" would type 999.
      if (out.size() + typed.size() * size_t(count) > room) ThrowTooMuchText();
      if (typed.size() == 1)
        out.append(size_t(count), typed[0]);
      else
        for (int n = 0; n < count; ++n) out += typed;
    }
    i = close;
  }
  return out;
}

// Answers the hotstrings in script order. `lineRead` is called for each line walked, and may throw
// to stop the walk; nothing here catches it.
std::vector<TAhkHotstring> ParseAutoHotkeyScript(std::u16string_view script, const std::function<void()>& lineRead) {
  const std::vector<std::u16string_view> lines = SplitLines(script);
  std::vector<TAhkHotstring> result;
  // What the texts made so far leave of the script's room.
  size_t room = AhkScriptTextRoom(script.size());
  // Charges a finished text to the allowance. The functions that build texts get only what is
  // left, but escapes and line breaks can still lengthen a text after their own test.
  auto take = [&room](const std::u16string& text) {
    if (text.size() > room) ThrowTooMuchText();
    room -= text.size();
  };
  bool inComment = false;
  for (size_t j = 0; j < lines.size(); ++j) {
    if (lineRead) lineRead();
    const std::u16string_view s = TrimLeftBlanks(lines[j]);
    if (inComment) {
      const std::u16string_view t = TrimRightBlanks(s);
      if (t.starts_with(u"*/") || t.ends_with(u"*/")) inComment = false;
      continue;
    }
    if (s.starts_with(u"/*")) {
      const std::u16string_view t = TrimRightBlanks(s);
      inComment = !(t.size() >= 4 && t.ends_with(u"*/"));
      continue;
    }
    if (s.empty() || s[0] != u':') continue;
    // In "::btw::by the way" the second colon ends the empty options, the rest is "btw::by the
    // way", and the next "::" splits it into abbreviation and text.
    const size_t optionsEnd = s.find(u':', 1);
    if (optionsEnd == std::u16string_view::npos) continue;
    const std::u16string_view rest = s.substr(optionsEnd + 1);
    const size_t abbreviationEnd = rest.find(u"::");
    if (abbreviationEnd == std::u16string_view::npos || abbreviationEnd == 0) continue;
    TAhkHotstring hotstring;
    hotstring.Options = std::u16string(s.substr(1, optionsEnd - 1));
    hotstring.Abbreviation = std::u16string(rest.substr(0, abbreviationEnd));
    hotstring.Line = int(j) + 1;
    const TAhkOptions options = ParseAhkOptions(hotstring.Options);
    // The false means that a ";" directly after "::" is text: "::a::; b" types "; b".
    const std::u16string_view replacement = TrimBlanks(WithoutComment(rest.substr(abbreviationEnd + 2), false));
    if (!replacement.empty()) {
      if (options.Execute) continue;
      hotstring.Text = ResolveAhkEscapes(replacement);
      if (!options.Raw) hotstring.Text = ResolveAhkSendKeys(hotstring.Text, room);
      take(hotstring.Text);
      result.push_back(std::move(hotstring));
      continue;
    }
    // The replacement follows the line: a continuation section or a block.
    if (j + 1 >= lines.size()) continue;
    std::u16string_view sectionOptions;
    const bool section = OpensSection(lines[j + 1], sectionOptions);
    if (!section && TrimBlanks(lines[j + 1]) != u"{") continue;
    size_t end = j + 2;
    std::vector<std::u16string_view> body;
    // Without a closing line the body runs to the end of the script, which also ends the walk.
    for (; end < lines.size(); ++end) {
      if (section ? ClosesSection(lines[end]) : TrimBlanks(lines[end]) == u"}") break;
      body.push_back(lines[end]);
    }
    // The lines of the body are reported here because the outer loop jumps over them.
    if (lineRead)
      for (size_t n = j + 1; n <= end && n < lines.size(); ++n) lineRead();
    // The walk goes on after the closing line.
    j = end;
    // Tested only after the body was passed, so that its lines are not taken for hotstrings.
    if (options.Execute) continue;
    hotstring.FromBlock = true;
    if (section) {
      hotstring.Text = SectionText(body, ParseSectionOptions(sectionOptions), room);
      if (!options.Raw) hotstring.Text = ResolveAhkSendKeys(hotstring.Text, room);
    } else {
      // Block lines keep their indentation, backticks, semicolons and braces; only the line breaks
      // are made anew.
      for (size_t n = 0; n < body.size(); ++n) {
        if (n) hotstring.Text += u"\r\n";
        hotstring.Text += body[n];
      }
    }
    take(hotstring.Text);
    result.push_back(std::move(hotstring));
  }
  return result;
}

}  // namespace qym
