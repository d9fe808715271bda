/*
 * Turns the bytes of an XML document into a tree in two steps: the bytes are first decoded to
 * UTF-16, then one forward pass builds the nodes. The pass keeps a single position into the text
 * and a stack of the elements still open; text and children go to the innermost one, and a closing
 * tag must name it. The root owns the whole tree, so an error thrown midway frees what was built.
 */
#include "services/xml_dom.h"

#include <string>

#include "base/code_pages.h"
#include "base/text_convert.h"

namespace qym {
namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// The declared encoding of an 8-bit document, lower case; empty when none.
std::string DeclaredEncoding(std::string_view bytes) {
  // The declaration counts only at the very first byte; after a blank or a line break the document
  // is taken as having none.
  if (bytes.substr(0, 5) != "<?xml") return {};
  const std::string_view decl = bytes.substr(0, bytes.find("?>"));
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  // The value ends at the same kind of quote that opened it.
  const size_t end = decl.find(decl[q], q + 1);
  if (end == std::string_view::npos) return {};
  std::string name(decl.substr(q + 1, end - q - 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

// A byte order mark wins over the declaration and is not passed on. Without either, the bytes are
// taken as UTF-8; a declared name other than the two UTF-8 spellings leads to the system code
// page, whatever it says.
std::u16string DecodeDocument(std::string_view bytes) {
  auto utf16 = [&](size_t from, bool bigEndian) {
    std::u16string out;
    out.reserve((bytes.size() - from) / 2);
    // Stops before an odd last byte: of three bytes after the mark, the first two make a character
    // and the third is dropped.
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
      // Unsigned, as a byte from 0x80 up could otherwise be negative and spoil the other half of
      // the character.
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      out += bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    return out;
  };
  if (bytes.substr(0, 2) == "\xFF\xFE") return utf16(2, false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return utf16(2, true);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return UTF8ToWideString(bytes.substr(3));
  const std::string encoding = DeclaredEncoding(bytes);
  if (encoding.empty() || encoding == "utf-8" || encoding == "utf8") return UTF8ToWideString(bytes);
  return CodePageToWide(bytes, SystemAnsiCodePage());
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// A name is whatever runs up to one of these characters, with no check against the XML name rules.
bool IsNameChar(char16_t c) {
  return !IsSpace(c) && c != u'>' && c != u'/' && c != u'=' && c != u'<' && c != u'"' && c != u'\'';
}

class TDomParser {
 public:
  explicit TDomParser(std::u16string text) : s_(std::move(text)) {}

  std::unique_ptr<TXmlNode> Parse() {
    std::unique_ptr<TXmlNode> root;
    // Borrowed pointers, outermost element first. They stay valid while child vectors grow,
    // because each node has its own allocation and only its owning pointer moves.
    std::vector<TXmlNode*> open;
    while (i_ < s_.size()) {
      if (s_[i_] != u'<') {
        const size_t lt = s_.find(u'<', i_);
        const std::u16string_view text = std::u16string_view(s_).substr(i_, lt - i_);
        // The pieces around child elements are joined: "a<b/>c" leaves "ac" in the parent. Outside
        // the root only white space may stand.
        if (!open.empty())
          open.back()->Text += Decode(text);
        else if (!IsBlank(text))
          Fail("text outside the document element");
        i_ = lt == std::u16string::npos ? s_.size() : lt;
        continue;
      }
      // Comments and CDATA must be tested before the general "<!", or they would be skipped as
      // declarations and end at their first ">".
      if (Starts(u"<!--")) {
        Skip(u"-->");
      } else if (Starts(u"<![CDATA[")) {
        if (open.empty()) Fail("CDATA outside the document element");
        const size_t end = s_.find(u"]]>", i_ + 9);
        if (end == std::u16string::npos) Fail("a CDATA section does not end");
        // Copied without Decode, so "&amp;" keeps its five characters here. The 9 is the length of
        // "<![CDATA[".
        open.back()->Text.append(s_, i_ + 9, end - i_ - 9);
        i_ = end + 3;
      } else if (Starts(u"<?")) {
        Skip(u"?>");
      } else if (Starts(u"<!")) {
        SkipDeclaration();
      } else if (Starts(u"</")) {
        i_ += 2;
        const std::u16string name = Name();
        SkipSpaces();
        Expect(u'>');
        if (open.empty() || open.back()->Name != name) Fail("a closing tag does not match its element");
        open.pop_back();
      } else {
        ++i_;
        auto node = std::make_unique<TXmlNode>();
        node->Name = Name();
        if (node->Name.empty()) Fail("an element has no name");
        bool empty = false;
        for (;;) {
          SkipSpaces();
          if (i_ >= s_.size()) Fail("a tag does not end");
          if (s_[i_] == u'>') {
            ++i_;
            break;
          }
          if (Starts(u"/>")) {
            i_ += 2;
            empty = true;
            break;
          }
          std::u16string attribute = Name();
          if (attribute.empty()) Fail("an attribute has no name");
          SkipSpaces();
          Expect(u'=');
          SkipSpaces();
          if (i_ >= s_.size() || (s_[i_] != u'"' && s_[i_] != u'\'')) Fail("an attribute value has no quotes");
          const char16_t quote = s_[i_++];
          const size_t end = s_.find(quote, i_);
          if (end == std::u16string::npos) Fail("an attribute value does not end");
          node->Attributes.emplace_back(std::move(attribute), Decode(std::u16string_view(s_).substr(i_, end - i_)));
          i_ = end + 1;
        }
        if (++nodes_ > kMaxDomNodes) Fail("the document holds too many elements");
        // Taken before the move, which leaves the owning pointer null.
        TXmlNode* raw = node.get();
        if (open.empty()) {
          if (root) Fail("a second document element");
          root = std::move(node);
        } else {
          open.back()->Children.push_back(std::move(node));
        }
        if (!empty) {
          // Checked before the push, so 256 elements may be open at once; an element closed by
          // "/>" is never pushed and may still stand inside the innermost.
          if (int(open.size()) >= kMaxDomDepth) Fail("the elements are nested too deeply");
          open.push_back(raw);
        }
      }
    }
    if (!open.empty()) Fail("the document ends inside an element");
    if (!root) Fail("the document has no element");
    return root;
  }

 private:
  // The line is counted only when an error occurs, from the line feeds before the current
  // position; for a construct that does not end, that is where it starts or its value begins.
  [[noreturn]] void Fail(const char* what) const {
    size_t line = 1;
    for (size_t k = 0; k < i_ && k < s_.size(); ++k) line += s_[k] == u'\n';
    throw EXmlDomError(std::string("The XML document cannot be read: ") + what + " (line " + std::to_string(line) +
                       ").");
  }
  bool Starts(std::u16string_view what) const { return std::u16string_view(s_).substr(i_, what.size()) == what; }
  static bool IsBlank(std::u16string_view text) {
    for (char16_t c : text)
      if (!IsSpace(c)) return false;
    return true;
  }
  void Skip(std::u16string_view end) {
    // Searching past the two opening characters keeps the "?" of "<?" from also serving as the
    // start of "?>".
    const size_t at = s_.find(end, i_ + 2);
    if (at == std::u16string::npos) Fail("a comment or instruction does not end");
    i_ = at + end.size();
  }
  // "<!DOCTYPE ...>" with an internal subset in brackets.
  void SkipDeclaration() {
    int brackets = 0;
    for (i_ += 2; i_ < s_.size(); ++i_) {
      if (s_[i_] == u'[') ++brackets;
      if (s_[i_] == u']') --brackets;
      // A ">" inside the brackets belongs to the subset: "<!DOCTYPE a [<!ELEMENT a ANY>]>" ends at
      // its last ">". Entities declared there are skipped too, so Decode leaves them as written.
      if (s_[i_] == u'>' && brackets <= 0) {
        ++i_;
        return;
      }
    }
    Fail("a declaration does not end");
  }
  void SkipSpaces() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }
  void Expect(char16_t c) {
    if (i_ >= s_.size() || s_[i_] != c) Fail("a tag is malformed");
    ++i_;
  }
  // Gives an empty string, without moving, when no name character stands here; the callers decide
  // whether that is an error.
  std::u16string Name() {
    const size_t from = i_;
    while (i_ < s_.size() && IsNameChar(s_[i_])) ++i_;
    return s_.substr(from, i_ - from);
  }
  // Entities and character references; an unknown one stays as written.
  static std::u16string Decode(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] != u'&') {
        out += text[k];
        continue;
      }
      const size_t semi = text.find(u';', k);
      // At most nine characters may stand between "&" and ";", enough for "#x10FFFF". A longer run
      // leaves the name empty and so unknown.
      const std::u16string_view name =
          semi == std::u16string_view::npos || semi - k > 10 ? std::u16string_view() : text.substr(k + 1, semi - k - 1);
      char32_t c = 0;
      if (name == u"amp") c = u'&';
      else if (name == u"lt") c = u'<';
      else if (name == u"gt") c = u'>';
      else if (name == u"quot") c = u'"';
      else if (name == u"apos") c = u'\'';
      else if (name.size() > 1 && name[0] == u'#') c = Reference(name.substr(1));
      // Zero means not recognised, "&#0;" included: only the "&" is copied, and the loop goes on
      // with the characters after it.
      if (c == 0) {
        out += text[k];
        continue;
      }
      if (c > 0xFFFF) {
        // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which gives
        // 0xD83D and 0xDE00.
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        out += char16_t(c);
      }
      // Resumes after the ";", so the result is not decoded again: "&amp;lt;" becomes "&lt;".
      k = semi;
    }
    return out;
  }
  static char32_t Reference(std::u16string_view digits) {
    const bool hex = !digits.empty() && LowerAscii(digits[0]) == u'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (char16_t d : digits) {
      const char16_t l = LowerAscii(d);
      int v;
      if (l >= u'0' && l <= u'9') v = l - u'0';
      else if (hex && l >= u'a' && l <= u'f') v = l - u'a' + 10;
      else return 0;
      value = value * (hex ? 16 : 10) + char32_t(v);
      // Tested after each digit, so the value cannot overflow 32 bits however many digits follow.
      if (value > 0x10FFFF) return 0;
    }
    return value;
  }

  std::u16string s_;
  size_t i_ = 0;
  size_t nodes_ = 0;
};

}  // namespace

// The node keeps ownership; the pointer is good only as long as the child stays in the tree.
const TXmlNode* TXmlNode::Child(std::u16string_view name) const {
  for (const auto& child : Children)
    if (child->Name == name) return child.get();
  return nullptr;
}

// Parse keeps repeated attributes, and the first one wins here. When none matches, the value is
// left untouched.
bool TXmlNode::Attribute(std::u16string_view name, std::u16string& value) const {
  for (const auto& [key, text] : Attributes)
    if (key == name) {
      value = text;
      return true;
    }
  return false;
}

// The nodes hold their own strings, so the tree outlives both the bytes and the parser.
std::unique_ptr<TXmlNode> ParseXmlDom(std::string_view bytes) { return TDomParser(DecodeDocument(bytes)).Parse(); }

}  // namespace qym
