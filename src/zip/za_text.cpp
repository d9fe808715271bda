#include "zip/za_text.h"

#include <cstdint>
#include <vector>

#include "base/code_pages.h"
#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"

namespace qym::zip {

WideString WideStringReplace(WideStringView text, WideStringView oldPattern,
                             WideStringView newPattern, bool replaceAll, bool ignoreCase,
                             bool wholeWord) {
  if (oldPattern.empty()) return WideString(text);
  const WideString searchText = ignoreCase ? WideUpperCase(text) : WideString(text);
  const WideString searchOld = ignoreCase ? WideUpperCase(oldPattern) : WideString(oldPattern);
  WideString out;
  out.reserve(text.size());
  size_t from = 0;
  size_t at = searchText.find(searchOld, from);
  while (at != WideString::npos) {
    const size_t end = at + searchOld.size();
    const bool leftOk = at == 0 || IsBlankOrPunctuation(text[at - 1]);
    const bool rightOk = end == text.size() || IsBlankOrPunctuation(text[end]);
    if (!wholeWord || (leftOk && rightOk)) {
      out.append(text.substr(from, at - from));
      out.append(newPattern);
      from = end;
      if (!replaceAll) break;
      at = searchText.find(searchOld, from);
    } else {
      at = searchText.find(searchOld, at + 1);
    }
  }
  out.append(text.substr(from));
  return out;
}

namespace {

// Matches name[i..] against mask[j..]; `seen` marks the pairs already
// tried, so a mask with many stars costs at most name × mask steps.
class Matcher {
 public:
  Matcher(WideStringView name, WideStringView mask, bool ignoreCase)
      : name_(name), mask_(mask), ignoreCase_(ignoreCase),
        seen_((name.size() + 1) * (mask.size() + 1), false) {}

  bool Match(size_t i, size_t j) {
    std::vector<bool>::reference tried = seen_[i * (mask_.size() + 1) + j];
    if (tried) return false;  // failed before (a success ends the search)
    tried = true;
    while (true) {
      if (mask_.substr(j) == u"*") return true;
      if (j == mask_.size()) return i == name_.size();
      if (i == name_.size()) return false;
      const char16_t m = mask_[j];
      if (m == u'*') {
        for (size_t k = i; k < name_.size(); ++k)
          if (Match(k, j + 1)) return true;
        return false;
      }
      if (m != u'?' && !Same(name_[i], m)) return false;
      ++i;
      ++j;
    }
  }

 private:
  bool Same(char16_t a, char16_t b) const {
    if (ignoreCase_) return WideUpperChar(a) == WideUpperChar(b);
    return a == b;
  }

  WideStringView name_, mask_;
  bool ignoreCase_;
  std::vector<bool> seen_;
};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool Direct(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  switch (c) {
    case u'\'': case u'(': case u')': case u',': case u'-': case u'.': case u'/': case u':':
    case u'?': case u' ': case u'\t': case u'\r': case u'\n':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WildcardMatch(WideStringView name, WideStringView mask, bool ignoreCase) {
  if (mask == u"*.*") return true;
  return Matcher(name, mask, ignoreCase).Match(0, 0);
}

std::string WideToUTF7(WideStringView text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'+') {
      out += "+-";
      ++i;
    } else if (Direct(c)) {
      out += static_cast<char>(c);
      ++i;
    } else {
      out += '+';
      uint32_t bits = 0;
      int nbits = 0;
      while (i < text.size() && !Direct(text[i]) && text[i] != u'+') {
        bits = (bits << 16) | text[i++];
        nbits += 16;
        while (nbits >= 6) {
          nbits -= 6;
          out += kBase64[(bits >> nbits) & 0x3F];
        }
      }
      if (nbits > 0) out += kBase64[(bits << (6 - nbits)) & 0x3F];
      // A run ends with "-" when what follows could be read as base64.
      if (i == text.size() || Base64Value(static_cast<char>(text[i])) >= 0 || text[i] == u'-') out += '-';
    }
  }
  return out;
}

WideString UTF7ToWide(std::string_view bytes) {
  WideString out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) throw EConvertError("Invalid UTF7");
    if (c != '+') {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    ++i;
    if (i < bytes.size() && bytes[i] == '-') {
      out += u'+';
      ++i;
      continue;
    }
    uint32_t bits = 0;
    int nbits = 0;
    while (i < bytes.size()) {
      const int v = Base64Value(bytes[i]);
      if (v < 0) break;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      nbits += 6;
      if (nbits >= 16) {
        nbits -= 16;
        out += static_cast<char16_t>((bits >> nbits) & 0xFFFF);
      }
      ++i;
    }
    // What is left must be fewer than six zero bits.
    if (nbits >= 6 || (bits & ((1u << nbits) - 1)) != 0) throw EConvertError("Invalid UTF7");
    if (i < bytes.size() && bytes[i] == '-') ++i;
  }
  return out;
}

WideString ZAStringToWide(std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return {};
  if (codePage == kCodePageUTF8) return UTF8ToWideString(bytes);
  if (codePage == kCodePageUTF7) return UTF7ToWide(bytes);
  if (codePage == OemCodePage()) return OemToWide(bytes);
  if (codePage == AnsiCodePage()) return AnsiToWide(bytes);
  if (HasCodePageTable(codePage)) return CodePageTableToWide(bytes, codePage);
  return CodePageToWide(bytes, codePage);
}

std::string ZAWideToString(WideStringView text, unsigned codePage) {
  if (text.empty()) return {};
  if (codePage == kCodePageUTF8) return WideStringToUTF8(text);
  if (codePage == kCodePageUTF7) return WideToUTF7(text);
  if (codePage == OemCodePage()) return WideToOem(text);
  if (codePage == AnsiCodePage()) return WideToAnsi(text);
  if (HasCodePageTable(codePage)) return WideToCodePageTable(text, codePage);
  return WideToCodePage(text, codePage);
}

}  // namespace qym::zip
