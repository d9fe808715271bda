/*
 * Matches entry names against wildcard masks and converts names between UTF-16 and 8-bit code
 * pages. WildcardMatch settles "*.*" itself and gives other masks to a Matcher, which walks name
 * and mask side by side and calls itself only at a star. The two conversions test the page number
 * in the same order, so a page takes the matching route both ways.
 */
#include "zip/za_text.h"

#include <vector>

#include "base/code_pages.h"
#include "base/utf7.h"
#include "base/wide_case.h"
#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"

namespace qym::zip {

namespace {

// Matches name[i..] against mask[j..]; `seen` marks the pairs already
// tried, so a mask with many stars costs at most name × mask steps.
class Matcher {
 public:
  Matcher(std::u16string_view name, std::u16string_view mask, bool ignoreCase)
      : name_(name), mask_(mask), ignoreCase_(ignoreCase),
        seen_((name.size() + 1) * (mask.size() + 1), false) {}

  bool Match(size_t i, size_t j) {
    // One bit per pair of positions; the row length is the mask size plus 1, because j may stand
    // at the mask's end. With a mask of 3 characters, i = 2 and j = 1 give 2 × 4 + 1 = 9.
    std::vector<bool>::reference tried = seen_[i * (mask_.size() + 1) + j];
    if (tried) return false;  // failed before (a success ends the search)
    tried = true;
    while (true) {
      // This must come before the end-of-name test, or mask "a*" would refuse the name "a".
      if (mask_.substr(j) == u"*") return true;
      if (j == mask_.size()) return i == name_.size();
      if (i == name_.size()) return false;
      const char16_t m = mask_[j];
      if (m == u'*') {
        // Tries each start for the rest of the mask, leaving it at least one character. Mask "*b"
        // on "ab" fails at k = 0 and succeeds at k = 1.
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
    if (ignoreCase_) return WideCharUpper(a) == WideCharUpper(b);
    return a == b;
  }

  std::u16string_view name_, mask_;
  bool ignoreCase_;
  std::vector<bool> seen_;
};

}  // namespace

bool WildcardMatch(std::u16string_view name, std::u16string_view mask, bool ignoreCase) {
  // The Matcher would look for a literal dot and so refuse "readme".
  if (mask == u"*.*") return true;
  return Matcher(name, mask, ignoreCase).Match(0, 0);
}

std::u16string ZAStringToWide(std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return {};
  if (codePage == kCodePageUTF8) return UTF8ToWideString(bytes);
  if (codePage == kCodePageUTF7) return UTF7ToWideString(bytes);
  // Where the OEM and ANSI pages have the same number, the OEM route is taken.
  if (codePage == OemCodePage()) return OemToWide(bytes);
  if (codePage == AnsiCodePage()) return AnsiToWide(bytes);
  if (HasCodePageTable(codePage)) return CodePageTableToWide(bytes, codePage);
  return CodePageToWide(bytes, codePage);
}

std::string ZAWideToString(std::u16string_view text, unsigned codePage) {
  if (text.empty()) return {};
  if (codePage == kCodePageUTF8) return WideStringToUTF8(text);
  if (codePage == kCodePageUTF7) return WideStringToUTF7(text);
  if (codePage == OemCodePage()) return WideToOem(text);
  if (codePage == AnsiCodePage()) return WideToAnsi(text);
  if (HasCodePageTable(codePage)) return WideToCodePageTable(text, codePage);
  return WideToCodePage(text, codePage);
}

}  // namespace qym::zip
