/*
 * Converts a tagged 8-bit document into phrase XML in a single pass. The tag reader calls back at
 * each opening and closing tag; the callbacks write elements straight into one output string and
 * keep the state of the current item, above all the list of its variables. Item content goes
 * through the macro conversion first and the variable replacement second, using the variables
 * collected up to that point. Most of the searches run on a lower-case copy whose offsets are used
 * on the original text, so lowering must never change the length.
 */
#include "editor/ghosttyper_import.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "base/code_pages.h"
#include "base/streams.h"
#include "editor/foreign_import.h"
#include "services/hotkeys.h"
#include "store/phrase_xml.h"
#include "zip/zip_archive.h"

namespace qym {
namespace {

// Changes only the 26 ASCII letters; bytes above 127 pass through, whatever the code page makes of
// them. One byte in gives one byte out, which the searches in lowered copies depend on.
char LowerA(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerA(c);
  return out;
}

bool SameTextA(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerA(a[i]) != LowerA(b[i])) return false;
  return true;
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimA(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(s[b])) ++b;
  while (e > b && IsBlankOrControl(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Every occurrence of `from` (without regard to case) replaced by `to`.
std::string ReplaceAllText(std::string_view text, std::string_view from, std::string_view to) {
  const std::string lower = LowerCopy(text);
  const std::string key = LowerCopy(from);
  std::string out;
  size_t at = 0;
  // The search position moves on by the length of the key, so `from` must not be empty. Text that
  // was put in is never searched, because matches are looked up in the copy of the input.
  for (size_t p; (p = lower.find(key, at)) != std::string::npos; at = p + key.size()) {
    out.append(text.substr(at, p - at));
    out.append(to);
  }
  out.append(text.substr(at));
  return out;
}

// Whole number as the conversions read it; false when the text is none.
bool WholeNumber(std::string_view text, long long& value) {
  const std::string t = TrimA(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // A sign alone is no number. With at most 18 digits the value cannot overflow a 64-bit integer,
  // so the loop below needs no check of its own.
  if (i == t.size() || t.size() - i > 18) return false;
  value = 0;
  for (; i < t.size(); ++i) {
    // The digits before the wrong character are already in `value`, so callers must look at the
    // result before they use it.
    if (t[i] < '0' || t[i] > '9') return false;
    value = value * 10 + (t[i] - '0');
  }
  if (negative) value = -value;
  return true;
}

// The key list of a «{$key ...}» token.
std::string ConvertKeyToken(std::string_view inner) {
  std::string keys(inner);
  for (char& c : keys)
    if (c == '+') c = ' ';
  std::string count;
  bool hasCount = false;
  // The first comma parts the keys from the repeat count: "ctrl+c, 3" gives the keys "ctrl c" and
  // the count "3". The count is copied before the resize cuts it off.
  if (const size_t comma = keys.find(','); comma != std::string::npos) {
    count = TrimA(std::string_view(keys).substr(comma + 1));
    hasCount = true;
    keys.resize(comma);
  }
  const std::string lower = LowerCopy(keys);
  std::string starts;
  int found = 0;
  for (size_t i = 0; i < lower.size();) {
    const TImportKeyName* best = nullptr;
    size_t bestLength = 0;
    for (const TImportKeyName& key : kImportKeyNames) {
      const size_t n = key.name.size();
      // The longest name that fits at this place wins, so a short key name cannot take the start
      // of a longer one. Between names of equal length the earlier entry stays.
      if (n > bestLength && lower.compare(i, n, key.name) == 0) {
        best = &key;
        bestLength = n;
      }
    }
    // Blanks and unknown characters are stepped over one at a time, so an unknown word does not
    // stop the keys after it from being found.
    if (!best) {
      ++i;
      continue;
    }
    starts += best->macro;
    ++found;
    i += bestLength;
  }
  // Without any known key the result is empty, and the whole token disappears from the text.
  if (found == 0) return {};
  // All but one of the closing braces come before the count, so that it lands in front of the last
  // one. Three keys give the three starts, "}}", " -count 3" and "}".
  std::string out = starts + std::string(size_t(found - 1), '}');
  if (hasCount) out += " -count " + count;
  return out + "}";
}

// Every token that starts with `start` (without regard to case) up to the
// first "}" after it replaced by what `convert` makes of the text between;
// the search goes on after it. A token without "}" ends the search.
template <class Convert>
std::string ReplaceTokens(const std::string& text, std::string_view start, Convert convert) {
  // `start` is looked up in the lowered copy, so it must itself be given in lower case.
  const std::string lower = LowerCopy(text);
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t p = lower.find(start, at);
    if (p == std::string::npos) break;
    const size_t close = text.find('}', p + start.size());
    if (close == std::string::npos) break;
    out.append(text, at, p - at);
    out += convert(std::string_view(text).substr(p + start.size(), close - p - start.size()));
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// «{$loop 3}Hi{$endloop}» becomes «{#loop Hi -count 3}». Loops pair as
// brackets do, so a loop inside a loop keeps its own count; a loop or an
// end without its partner stays as written.
std::string ConvertLoops(const std::string& text) {
  const std::string lower = LowerCopy(text);
  struct TToken {
    size_t at, end;  // the token's bytes
    bool isEnd;
    long partner = -1;
  };
  // Loops and ends are first gathered in text order, then paired, then written. The writing step
  // needs the pairs beforehand, because an opening token is rewritten only if an end for it
  // follows later.
  std::vector<TToken> tokens;
  // Each search goes on from the last match of its own: a text of many
  // loops before their ends is read once, not once per loop.
  size_t loop = lower.find("{$loop ");
  size_t endLoop = lower.find("{$endloop}");
  for (size_t at = 0;;) {
    if (loop != std::string::npos && loop < at) loop = lower.find("{$loop ", at);
    // An end can lie before `at` without having been used, when a loop token ran up to the brace
    // of that end; it is then skipped and the next one looked up.
    if (endLoop != std::string::npos && endLoop < at) endLoop = lower.find("{$endloop}", at);
    if (loop == std::string::npos && endLoop == std::string::npos) break;
    // `npos` is the largest value, so this comparison also holds when only one of the two was
    // found.
    if (endLoop < loop) {
      tokens.push_back({endLoop, endLoop + 10, true});
      at = endLoop + 10;
      continue;
    }
    // 7 is the length of "{$loop " and 10 that of "{$endloop}". If no brace follows the loop, no
    // complete end can follow either, so the scan may stop.
    const size_t close = text.find('}', loop + 7);
    if (close == std::string::npos) break;
    tokens.push_back({loop, close + 1, false});
    at = close + 1;
  }
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].isEnd) {
      open.push_back(i);
    } else if (!open.empty()) {
      // The depth is tested when an end arrives, and loops still waiting for their end count
      // towards it. Loops without any end after them raise nothing.
      if (open.size() > size_t(kMaxGhostTyperLoopDepth))
        throw EImportFormatError("An item nests loops more than " + std::to_string(kMaxGhostTyperLoopDepth) +
                                 " deep.");
      // An end takes the innermost open loop. In "{$loop 2}{$loop 3}x{$endloop}" the second loop
      // is converted and the first stays as written.
      tokens[i].partner = long(open.back());
      tokens[open.back()].partner = long(i);
      open.pop_back();
    }
  }
  std::string out;
  size_t at = 0;
  for (const TToken& t : tokens) {
    if (t.partner < 0) continue;
    out.append(text, at, t.at - at);
    if (t.isEnd) {
      const TToken& loop = tokens[size_t(t.partner)];
      // The count stood in the opening token but is written at the end. For "{$loop 3}" at 0 the
      // token ends at 9, so one character from offset 7 is taken: "3".
      out += " -count " + TrimA(std::string_view(text).substr(loop.at + 7, loop.end - 1 - loop.at - 7)) + "}";
    } else {
      out += "{#loop ";
    }
    at = t.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

void Open(std::string& xml, std::string_view name) {
  xml += '<';
  xml += name;
  xml += ">\r\n";
}

void Close(std::string& xml, std::string_view name) {
  xml += "</";
  xml += name;
  xml += ">\r\n";
}

void Text(std::string& xml, std::string_view name, std::string_view ansi) {
  WriteXmlText(xml, name, CodePageToWide(ansi, SystemAnsiCodePage()));
}

bool IsValueTag(std::string_view name) {
  if (name == "FalseValue" || name == "TrueValue") return true;
  long long n = 0;
  return name.size() > 5 && name.substr(0, 5) == "Value" && WholeNumber(name.substr(5), n);
}

// The conversion of one document: the callbacks of the reader.
class TGhostTyperReader {
 public:
  // Opening tags only open output elements and reset state. Values are handled in `End`, since an
  // element's text is known only when it closes.
  void Begin(std::string_view name) {
    if (name == "Folder") {
      Open(xml_, "folder");
      WriteXmlRaw(xml_, "inheritao", "0");
      mode_ = 1;
    } else if (name == "ItemText" || name == "ItemHyperlink" || name == "ItemEMail" || name == "ItemRTFText") {
      // What was read for the item before belongs to it alone.
      StartItem();
      Open(xml_, "phrase");
      // `mode_` is 0 until a folder or item has begun, 1 after a folder, 2 after a plain item and
      // 3 after a rich-text item, where "Content" is treated differently.
      mode_ = name == "ItemRTFText" ? 3 : 2;
    } else if (name == "Variables") {
      variables_.clear();
      inVariables_ = true;
      valuePositive_ = false;
    } else if (name == "VariableLogical") {
      inLogical_ = true;
    }
  }

  void End(std::string_view name, std::string_view text) {
    // Whatever closes before the first folder or item is ignored, so no value is written outside
    // an element.
    if (mode_ == 0) return;
    if (name == "Folder") {
      Close(xml_, "folder");
    } else if (name == "ItemText" || name == "ItemRTFText" || name == "ItemHyperlink" || name == "ItemEMail") {
      Close(xml_, "phrase");
      // The phrase must be closed first, so that the folder of values stands beside it and not
      // inside it.
      WriteVariables();
    } else if (name == "Caption" && !inVariables_) {
      itemCaption_ = text;
      Text(xml_, "description", text);
    } else if (name == "Abbreviation") {
      Text(xml_, "autotext", text);
    } else if (name == "Hotkey") {
      WriteXmlInt(xml_, "shortcut", TextToExShortcut(text));
    } else if (name == "SendSeparatorKey") {
      WriteXmlRaw(xml_, "remchar", SameTextA(text, "False") ? "-1" : "0");
    } else if (name == "Content" && mode_ == 3) {
      Text(xml_, "rtf", UnpackGhostTyperRtf(text));
    } else if (name == "Content") {
      // Macros go first because their tokens end at the first "}". An input macro put in for a
      // variable brings its own "}" and would cut such a token short.
      Text(xml_, "text", ReplaceGhostTyperVariables(ConvertGhostTyperMacros(text), variables_));
    } else if (name == "URL") {
      Text(xml_, "text", "{#url " + std::string(text) + "}");
    } else if (name == "EMail") {
      Text(xml_, "text", "{#mail " + std::string(text) + "}");
    } else if (name == "Variables") {
      inVariables_ = false;
    } else if (name == "VariableLogical") {
      inLogical_ = false;
    } else if (name == "Caption") {
      varName_ = text;
      // A variable "My City" gets the autotext "##My_City". All values of a logical variable share
      // it, and the insert macro refers to it.
      varAutotext_ = "##" + CleanGhostTyperName(text, false);
    } else if (name == "DefaultValue" && !inLogical_) {
      varDefault_ = text;
    } else if (name == "Value") {
      long long n = 0;
      // Text that is no number counts as not positive.
      valuePositive_ = WholeNumber(text, n) && n > 0;
    } else if (variables_.size() >= kMaxVariables) {
      // An item's variables beyond these are not taken.
    } else if (IsValueTag(name)) {
      // Each value becomes a record of its own under the same name and autotext. Only the label
      // and the text differ.
      variables_.push_back({varName_, CleanGhostTyperName(text, true), std::string(text), varAutotext_, false, false});
    } else if ((name == "VariableText" || name == "VariableMemo") && !valuePositive_) {
      // The record is made at the closing tag, after the children with the caption and default
      // have been read.
      variables_.push_back({varName_, CleanGhostTyperName(varName_, true), varDefault_, varAutotext_,
                            name == "VariableMemo", true});
    }
  }

  std::string& Xml() { return xml_; }

 private:
  // Called before each item's phrase is opened. Without it, an item that has no "Variables"
  // element would replace names from the item before it.
  void StartItem() {
    variables_.clear();
    inVariables_ = inLogical_ = valuePositive_ = false;
    itemCaption_.clear();
    varName_.clear();
    varDefault_.clear();
    varAutotext_.clear();
  }

  // The values of the item's logical variables, as a folder beside it.
  void WriteVariables() {
    bool any = false;
    // An item that has input variables only gets no folder, since those are asked for where the
    // text uses them.
    for (const TGhostTyperVariable& v : variables_) any = any || !v.IsInput;
    if (!any) return;
    Open(xml_, "folder");
    Text(xml_, "description", itemCaption_ + " Variables");
    WriteXmlRaw(xml_, "showinpopup", "False");
    for (const TGhostTyperVariable& v : variables_) {
      Open(xml_, "phrase");
      Text(xml_, "description", v.Label);
      Text(xml_, "text", v.Text);
      Text(xml_, "autotext", v.Autotext);
      Close(xml_, "phrase");
    }
    Close(xml_, "folder");
  }

  // Counts records, not variables: a logical variable takes one for each of its values.
  static constexpr size_t kMaxVariables = 1000;
  std::string xml_;
  int mode_ = 0;
  bool inVariables_ = false;
  bool inLogical_ = false;
  bool valuePositive_ = false;
  std::string itemCaption_, varName_, varDefault_, varAutotext_;
  std::vector<TGhostTyperVariable> variables_;
};

}  // namespace

// ---------------------------------------------------------------- reader

std::string DecodeXMLEntitiesA(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 8> kEntities{{
      {"&amp;", '&'},
      {"&lt;", '<'},
      {"&gt;", '>'},
      {"&apos;", '\''},
      {"&quot;", '"'},
      {"&#0;", '\0'},
      {"&#10;", '\n'},
      {"&#13;", '\r'},
  }};
  std::string out;
  out.reserve(text.size());
  // A single pass, so a decoded "&" never joins the text after it: "&amp;lt;" gives "&lt;" and not
  // "<".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      bool matched = false;
      for (const auto& [entity, ch] : kEntities)
        if (text.compare(i, entity.size(), entity) == 0) {
          out += ch;
          i += entity.size() - 1;
          matched = true;
          break;
        }
      if (matched) continue;
    }
    out += text[i];
  }
  return out;
}

// For "<a>x<b>y</b>z</a>" the calls are start a, start b, end b with "y", end a with "z". The "x"
// is dropped, because the text before an opening tag is passed to nobody.
void ParseXMLBytesA(std::string_view bytes, const TTagStartA& onTagStart, const TTagEndA& onTagEnd) {
  // The open elements' names; the document itself is no element.
  std::vector<std::string> open;
  size_t pos = 0;  // the start of what is not consumed
  for (;;) {
    const size_t lt = bytes.find('<', pos);
    // A "<" without a ">" after it ends the scan; what stands before it can still become the text
    // of the innermost open element.
    const size_t gt = lt == std::string_view::npos ? lt : bytes.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    const std::string_view tag = bytes.substr(lt + 1, gt - lt - 1);
    if (tag.empty()) throw EImportFormatError("A tag holds nothing between \"<\" and \">\".");
    const std::string_view before = bytes.substr(pos, lt - pos);
    // Moved on before the tag is looked at, so a stray closing tag is consumed together with the
    // text before it.
    pos = gt + 1;
    if (tag[0] == '/') {
      // A closing tag with no element open closes nothing.
      if (open.empty()) continue;
      const std::string name = std::move(open.back());
      open.pop_back();
      if (onTagEnd) onTagEnd(name, DecodeXMLEntitiesA(before));
      continue;
    }
    // Tested before the name is added: 256 open elements are allowed and the next one raises.
    if (int(open.size()) >= kMaxTagDepthA) throw EImportFormatError("The elements are nested too deeply.");
    open.emplace_back(tag);
    if (onTagStart) onTagStart(tag);
  }
  // What the file leaves open closes at its end.
  std::string_view rest = bytes.substr(std::min(pos, bytes.size()));
  if (const size_t lt = rest.find('<'); lt != std::string_view::npos) rest = rest.substr(0, lt);
  // The remaining text belongs to the innermost element alone; the elements around it close with
  // empty text.
  for (bool innermost = true; !open.empty(); innermost = false) {
    const std::string name = std::move(open.back());
    open.pop_back();
    if (onTagEnd) onTagEnd(name, innermost ? DecodeXMLEntitiesA(rest) : std::string());
  }
}

// ---------------------------------------------------------------- conversions

std::string ConvertGhostTyperMacros(std::string_view input) {
  std::string text(input);
  // Only the start of these macros is exchanged; their arguments and "}" stay. "{$date dd.mm}"
  // becomes "{#datetime -f dd.mm}".
  text = ReplaceAllText(text, "{$date", "{#datetime -f");
  text = ReplaceAllText(text, "{$InsertFile", "{#textfile");
  text = ReplaceAllText(text, "{$wait", "{#sleep");
  text = ReplaceAllText(text, "{$InsertGraphic", "{#imgfile");
  text = ReplaceAllText(text, "{$NoReturn}", "");

  text = ConvertLoops(text);
  // Programs.
  text = ReplaceTokens(text, "{$execute ", [](std::string_view args) {
    const size_t comma = args.find(',');
    // Without a comma `substr` takes everything as the program. "{$execute calc.exe, a b}" gives
    // {#run "calc.exe" "a b"}.
    const std::string program = TrimA(args.substr(0, comma));
    const std::string parameters = comma == std::string_view::npos ? std::string() : TrimA(args.substr(comma + 1));
    return parameters.empty() ? "{#run \"" + program + "\"}" : "{#run \"" + program + "\" \"" + parameters + "\"}";
  });
  // The clipboard.
  text = ReplaceTokens(text, "{$cliptext ", [](std::string_view) { return std::string("{#insertclipboard}"); });
  // Keys.
  text = ReplaceTokens(text, "{$key ", ConvertKeyToken);
  return text;
}

std::string CleanGhostTyperName(std::string_view text, bool keepBlanks) {
  std::string out = TrimA(text);
  for (char& c : out) {
    // Blanks are exchanged before control characters, so a blank made from a tab is not turned
    // into "_": "a\tb c" gives "a b_c".
    if (!keepBlanks && c == ' ') c = '_';
    if (c >= 1 && c <= 31) c = ' ';
  }
  return out;
}

std::string ReplaceGhostTyperVariables(std::string_view text, const std::vector<TGhostTyperVariable>& variables) {
  // The first record of a name replaces it (without regard to case); one
  // pass over the text, so what a replacement brings is not replaced again.
  std::unordered_map<std::string, std::string> by;
  // `try_emplace` leaves an existing entry alone, so of a logical variable's many records only the
  // first sets the replacement. They all carry the same autotext anyway.
  for (const TGhostTyperVariable& v : variables) {
    if (v.IsInput)
      by.try_emplace(LowerCopy(v.Name), "{#input -head " + v.Name + " -def " + v.Text + (v.IsMemo ? "}" : " -single}"));
    else
      by.try_emplace(LowerCopy(v.Name), "{#insert " + v.Autotext + "}");
  }
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = text.find('%', i);
    const size_t end = start == std::string_view::npos ? start : text.find('%', start + 1);
    if (end == std::string_view::npos) break;
    out.append(text.substr(i, start - i));
    const auto found = by.find(LowerCopy(text.substr(start + 1, end - start - 1)));
    if (found != by.end()) {
      out += found->second;
      i = end + 1;
    } else {
      // Only the first "%" is passed over, since the second may open a real name. In "100% of
      // %name%" the text " of " is unknown, and the search then finds "name".
      out += '%';
      i = start + 1;
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string UnpackGhostTyperRtf(std::string_view content) {
  if (content.substr(0, 2) != "PK") return std::string(content);
  TMemoryStream stream;
  stream.WriteBuffer(content.data(), int64_t(content.size()));
  // Writing leaves the position at the end, so it is set back before the archive reads. The stream
  // is declared before the archive and therefore outlives it.
  stream.SetPosition(0);
  zip::TZipArchive archive;
  archive.SetInMemory(true);
  archive.OpenArchiveStream(stream, false);
  std::string rtf;
  try {
    rtf = archive.ExtractToString(u"ItemRTFText.rtf");
  } catch (...) {
    // The archive is closed on this path too, and the same error then goes on to the caller.
    archive.CloseArchive();
    throw;
  }
  archive.CloseArchive();
  return rtf;
}

std::string GhostTyperToPhraseXml(std::string_view bytes, TImportBudget* budget) {
  TGhostTyperReader reader;
  ParseXMLBytesA(
      bytes,
      [&](std::string_view name) {
        // The budget is asked before the tag is handled, so an import that is stopped does no
        // further work. Without a budget nothing is checked.
        if (budget) budget->Check();
        reader.Begin(name);
      },
      [&](std::string_view name, std::string_view text) {
        if (budget) budget->Check();
        reader.End(name, text);
      });
  return std::move(reader.Xml());
}

}  // namespace qym
