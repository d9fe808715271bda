/*
 * Turns a Direct Access document into phrase-file XML. The bytes are parsed into a node tree, and
 * a writer walks it from the groups down, appending folder and phrase elements to one string.
 * Plain texts, commands, addresses and mail parts pass through the macro converter on the way,
 * which rewrites each known «#Name(...)» and hands key lists, dates and input prompts to helpers
 * of their own. The caller's list of autotext names is shared by all these steps and grows as the
 * macros are met.
 */
#include "editor/direct_access_import.h"

#include <algorithm>
#include <array>

#include "base/text_convert.h"
#include "base/wide_case.h"
#include "editor/foreign_import.h"
#include "services/macro_scan.h"
#include "services/rtf_text.h"
#include "services/xml_dom.h"
#include "store/phrase_xml.h"

namespace qym {
namespace {

// Folds only the letters A to Z; other characters have to match exactly.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// Neighbouring, leading and trailing separators give no empty pieces: ",a,,b" at "," gives "a" and
// "b". Callers can therefore count pieces from the end.
std::vector<std::u16string> SplitDropEmpty(std::u16string_view text, char16_t at) {
  std::vector<std::u16string> pieces;
  size_t from = 0;
  for (;;) {
    const size_t p = text.find(at, from);
    const std::u16string_view piece = text.substr(from, p == std::u16string_view::npos ? p : p - from);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (p == std::u16string_view::npos) break;
    from = p + 1;
  }
  return pieces;
}

// Without its first and last character (the quotes).
std::u16string Unquoted(const std::u16string& piece) {
  return piece.size() <= 2 ? std::u16string() : piece.substr(1, piece.size() - 2);
}

// The last piece is the default and the one before it the heading, so «"Name","Bob"» gives
// «{#input -head Name -def Bob}». Earlier pieces are ignored, and a single piece is the default.
std::u16string InputMacro(std::u16string_view p) {
  const std::vector<std::u16string> pieces = SplitDropEmpty(p, u',');
  if (pieces.empty()) return u"{#input}";
  if (pieces.size() == 1) return u"{#input -def " + Unquoted(pieces[0]) + u"}";
  return u"{#input -head " + Unquoted(pieces[pieces.size() - 2]) + u" -def " + Unquoted(pieces.back()) + u"}";
}

// «#Date(dd.mm.yyyy{+1d})» becomes «{#datetime -f dd.mm.yyyy -s +1d}».
std::u16string DateMacro(std::u16string_view p) {
  // Only what follows the last comma is cut off, together with that comma.
  if (const size_t comma = p.rfind(u','); comma != std::u16string_view::npos) p = p.substr(0, comma);
  const size_t brace = p.find(u'{');
  std::u16string out = u"{#datetime -f " + std::u16string(p.substr(0, brace));
  if (brace != std::u16string_view::npos && brace + 1 < p.size()) {
    out += u" -s ";
    // Copying ends with the first unit letter, so the source's own "}" after it is left out and
    // the one added at the end closes the macro.
    for (size_t i = brace + 1; i < p.size(); ++i) {
      out += p[i];
      const char16_t l = p[i] >= u'A' && p[i] <= u'Z' ? char16_t(p[i] - u'A' + u'a') : p[i];
      if (l == u'd' || l == u'm' || l == u'n' || l == u's' || l == u'h') break;
    }
  }
  return out + u"}";
}

// Names are compared exactly, so two spellings that differ in case are two entries. The search is
// linear, which the limit on the count keeps short.
void AddName(TInsertNames& names, const std::u16string& name) {
  // Names beyond these are converted but get no autotext.
  constexpr size_t kMaxNames = 1000;
  if (names.size() < kMaxNames && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// ------------------------------------------------------------ the writer

class TDirectAccessWriter {
 public:
  TDirectAccessWriter(bool isDat, TInsertNames& names) : isDat_(isDat), names_(names) {}

  // In the older form the groups lie directly under the root, in the newer one under the root's
  // first child. Elements at that level that are not groups are skipped, so a command outside a
  // group gives no phrase.
  void Document(const TXmlNode& root) {
    const TXmlNode* list = &root;
    if (!isDat_) {
      if (root.Children.empty()) return;
      list = root.Children.front().get();
    }
    for (const auto& child : list->Children)
      if (SameText(child->Name, u"Group")) {
        FolderOpening();
        Group(*child);
      }
  }

  std::string& Xml() { return xml_; }

 private:
  // Leaves the folder element open; `Group` writes the closing tag, so each call has to be
  // followed by one to `Group`.
  void FolderOpening() {
    xml_ += "<folder>\r\n";
    WriteXmlRaw(xml_, "inheritao", "0");
    WriteXmlRaw(xml_, "inheritsubs", "0");
  }

  // Writes the contents of a folder already opened and closes it. Children are written in document
  // order, nested groups by recursion, so the folder tree keeps the shape of the group tree.
  void Group(const TXmlNode& group) {
    std::u16string description;
    if (group.Attribute(u"description", description)) WriteXmlText(xml_, "description", description);
    for (const auto& child : group.Children) {
      const std::u16string& name = child->Name;
      if (SameText(name, u"Group")) {
        FolderOpening();
        Group(*child);
      } else if ((!isDat_ && SameText(name, u"Command")) || (isDat_ && SameText(name, u"Text"))) {
        // Opened here and closed at the end of `Command`.
        xml_ += "<phrase>\r\n";
        Command(*child);
      } else if (SameText(name, u"Text")) {
        // Reached only for the newer form, where "Text" names the group; in the older form the
        // branch above has already taken it as a phrase.
        WriteXmlText(xml_, "description", child->Text);
      } else if (SameText(name, u"Abbreviation")) {
        WriteXmlText(xml_, "autotext", child->Text);
      } else if (SameText(name, u"Confirm")) {
        Confirm(child->Text);
      }
    }
    xml_ += "</folder>\r\n";
  }

  std::u16string Converted(std::u16string_view text) { return ConvertDirectAccessMacros(text, names_); }

  // Writes the content first, chosen by "ObjectType", or from "target" when an older file has no
  // such element. Description, autotext and confirmation follow in either case, so a command
  // without usable content still becomes a phrase.
  void Command(const TXmlNode& command) {
    if (const TXmlNode* type = command.Child(u"ObjectType")) {
      int kind = 1;
      const std::u16string& t = type->Text;
      // At most eight digits are accepted, so `stoi` can neither fail nor overflow. Any other text
      // leaves the kind at 1, a text phrase.
      if (!t.empty() && t.size() < 9 && std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        kind = std::stoi(std::string(t.begin(), t.end()));
      const TXmlNode* targetNode = command.Child(u"Target");
      std::u16string target = targetNode ? targetNode->Text : std::u16string();
      switch (kind) {
        case 1: {
          const TXmlNode* rich = command.Child(u"UseRichText");
          // Only the exact spelling "True" selects rich text, which is written as it stands,
          // without macro conversion.
          if (rich && rich->Text == u"True") {
            WriteXmlText(xml_, "rtf", target);
          } else {
            // Rich text in a phrase not marked as such is reduced to plain text before its macros
            // are converted, so that no formatting codes end up in the phrase.
            if (target.find(u"{\\rtf1\\") != std::u16string::npos) target = RtfToPlainText(target);
            WriteXmlText(xml_, "text", Converted(target));
          }
          break;
        }
        case 2: WriteXmlText(xml_, "text", u"{#run " + Converted(target) + u"}"); break;
        case 3: WriteXmlText(xml_, "text", u"{#url " + Converted(target) + u"}"); break;
        case 4: {
          std::u16string mail = u"{#mail";
          static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 6> kParts{{
              {u"MailTo", u" -to "},
              {u"MailCC", u" -cc "},
              {u"MailBcc", u" -bcc "},
              {u"MailSubject", u" -subject "},
              {u"MailBody", u" -body "},
              {u"MailAttachment", u" -attach "},
          }};
          // The options come out in the order of the table, whatever the order in the file, and a
          // part that is absent adds no option.
          for (const auto& [child, option] : kParts)
            if (const TXmlNode* part = command.Child(child)) mail += std::u16string(option) + part->Text;
          // The parts are converted together, once. The "#" of «{#mail» is followed by none of the
          // known names, so the conversion leaves it alone.
          WriteXmlText(xml_, "text", Converted(mail) + u"}");
          break;
        }
        // Other kinds write no text, but the phrase still gets its description and autotext.
        default: break;
      }
    } else if (isDat_) {
      if (const TXmlNode* targetNode = command.Child(u"target")) {
        std::u16string text = Converted(targetNode->Text);
        std::u16string lines;
        lines.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
          // Two line feeds in a row become one line break: three give a CR LF and a single line
          // feed, and a lone one stays as it is.
          if (text[i] == u'\n' && i + 1 < text.size() && text[i + 1] == u'\n') {
            lines += u"\r\n";
            ++i;
          } else {
            lines += text[i];
          }
        }
        WriteXmlText(xml_, "text", lines);
      }
    }
    std::u16string description;
    // The attribute wins over a "Text" child; only one description is written.
    if (command.Attribute(u"description", description)) {
      WriteXmlText(xml_, "description", description);
    } else if (const TXmlNode* text = command.Child(u"Text")) {
      WriteXmlText(xml_, "description", text->Text);
    }
    if (const TXmlNode* abbreviation = command.Child(u"Abbreviation"))
      WriteXmlText(xml_, "autotext", abbreviation->Text);
    if (const TXmlNode* confirm = command.Child(u"Confirm")) Confirm(confirm->Text);
    xml_ += "</phrase>\r\n";
  }

  // Maps the confirmation value to three elements that are written together: "False" or "0" gives
  // -1, 1, 0; "True" or "1" gives 0, 1, 0; and "2" gives -1, 2, 2.
  void Confirm(std::u16string_view value) {
    const char* autopaste;
    const char* left = "1";
    const char* right = "0";
    if (SameText(value, u"False") || value == u"0") {
      autopaste = "-1";
    } else if (SameText(value, u"True") || value == u"1") {
      autopaste = "0";
    } else if (value == u"2") {
      autopaste = "-1";
      left = right = "2";
    } else {
      // An unknown value writes none of the three elements.
      return;
    }
    WriteXmlRaw(xml_, "autopaste", autopaste);
    WriteXmlRaw(xml_, "amodeleft", left);
    WriteXmlRaw(xml_, "amoderight", right);
  }

  bool isDat_;
  // Belongs to the caller and has to outlive the writer.
  TInsertNames& names_;
  std::string xml_;
};

}  // namespace

// Sorts the words into three groups, whatever their order: known key names open nested macros, a
// word such as "n:5" gives the count, and the rest are joined as lower-case characters. With no
// known key the characters go into «{#NONE ...}».
std::u16string ConvertDirectAccessKeys(std::u16string_view keys) {
  std::u16string starts, chars, count;
  bool hasCount = false;
  int found = 0;
  for (const std::u16string& word : SplitDropEmpty(keys, u' ')) {
    const auto key = std::find_if(kImportKeyNames.begin(), kImportKeyNames.end(),
                                  [&word](const TImportKeyName& k) { return SameText(Widen(k.name), word); });
    if (key != kImportKeyNames.end()) {
      starts += Widen(key->macro) + u" ";
      ++found;
    } else if (word.size() > 2 && word[1] == u':') {
      // Drops the two leading characters, so "n:5" leaves "5"; a later count replaces an earlier
      // one.
      count = word.substr(2);
      hasCount = true;
    } else {
      chars += WideLowerCase(word);
    }
  }
  if (found == 0) return u"{#NONE -chars " + chars + (hasCount ? u" -count " + count : u"") + u"}";
  std::u16string out = starts;
  if (!chars.empty()) out += u"-chars " + chars + u" ";
  if (hasCount) out += u"-count " + count;
  while (!out.empty() && out.back() == u' ') out.pop_back();
  // Each key name opened one macro, so as many braces close them: "ctrl shift a" found two and
  // ends in "}}".
  return out + std::u16string(size_t(found), u'}');
}

// Goes from one "#" to the next and builds the result from untouched stretches of the source and
// the replacements between them.
std::u16string ConvertDirectAccessMacros(std::u16string_view input, TInsertNames& names) {
  static constexpr std::array<std::u16string_view, 11> kNames{u"Env(",     u"Input(",   u"Date(",    u"Ascii(",
                                                              u"Key(",     u"Clip(",    u"Autotext(", u"ToLower(",
                                                              u"ToUpper(", u"Cur(",     u"|"};
  const std::u16string_view text = input;
  std::u16string out;
  out.reserve(text.size());
  // Everything before this index is already in `out`, as copied or replaced text.
  size_t copied = 0;
  // Once no ")" is left, none comes later either.
  bool closeLeft = true;
  size_t at = text.find(u'#');
  while (at != std::u16string_view::npos) {
    size_t next = at + 1;
    const std::u16string_view rest = text.substr(at + 1);
    for (std::u16string_view name : kNames) {
      if (rest.size() < name.size() || !SameText(rest.substr(0, name.size()), name)) continue;
      std::u16string by;
      size_t end;  // one past the replaced span
      if (name == u"|") {
        by = u"{#cursor}";
        end = at + 2;
      } else {
        // `FindTag` counts positions from 1 and gives 0 for no match, so its result is also the
        // index just past the ")". For «#Env(PATH)» at index 0 it gives 10, and the argument is
        // the 4 characters from index 5.
        const int close = closeLeft ? FindTag(text, u")", int(at) + 2, int(text.size())) : 0;
        if (close == 0) {
          closeLeft = false;
          break;  // without its ")" it stays
        }
        end = size_t(close);
        const std::u16string p(text.substr(at + 1 + name.size(), end - 1 - (at + 1 + name.size())));
        if (name == u"Env(") by = u"{#env %" + p + u"%}";
        else if (name == u"Input(") by = InputMacro(p);
        else if (name == u"Date(") by = DateMacro(p);
        else if (name == u"Ascii(") by = u"{#asc " + p + u"}";
        else if (name == u"Key(") by = ConvertDirectAccessKeys(p);
        else if (name == u"Clip(") by = u"{#insertclipboard}";
        else if (name == u"Autotext(") {
          by = u"{#insert " + p + u"}";
          AddName(names, p);
        } else if (name == u"ToLower(") by = u"{#lowercase " + p + u"}";
        else if (name == u"ToUpper(") by = u"{#uppercase " + p + u"}";
        else by = u"{#cursor}";
      }
      out.append(text.substr(copied, at - copied));
      out += by;
      copied = end;
      // The search goes on behind the replaced span, so a macro inside an argument is not
      // converted itself.
      next = end;
      break;
    }
    // Index `next` is position `next` + 1 for `FindTag`; the size test comes first because a macro
    // may end the text.
    const int hash = next < text.size() ? FindTag(text, u"#", int(next) + 1, int(text.size())) : 0;
    at = hash == 0 ? std::u16string_view::npos : size_t(hash - 1);
  }
  // The rest after the last replacement, or the whole text if nothing was replaced.
  out.append(text.substr(copied));
  return out;
}

// A parse error leaves this function before anything is written, so `names` is then unchanged.
std::string DirectAccessToPhraseXml(std::string_view bytes, bool isDat, TInsertNames& names) {
  const std::unique_ptr<TXmlNode> root = ParseXmlDom(bytes);
  TDirectAccessWriter writer(isDat, names);
  writer.Document(*root);
  return std::move(writer.Xml());
}

}  // namespace qym
