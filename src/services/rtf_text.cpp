#include "services/rtf_text.h"

#include <array>
#include <string>
#include <vector>

#include "base/code_pages.h"

namespace qym {
namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Destinations that show no text.
constexpr std::array<std::u16string_view, 22> kHidden{
    u"fonttbl",   u"colortbl",  u"stylesheet", u"info",       u"pict",          u"object",
    u"header",    u"footer",    u"headerl",    u"headerr",    u"headerf",       u"footerl",
    u"footerr",   u"footerf",   u"listtable",  u"listoverridetable", u"rsidtbl", u"generator",
    u"fldinst",   u"themedata", u"datastore",  u"latentstyles"};

// A nested group starts with a copy of its parent's state, and closing it brings the parent's
// back.
struct TGroupState {
  bool hidden = false;
  int skipAfterUnicode = 1;  // \ucN
};

// Keeps only a view, so the caller's text must outlive the object. Run moves out_ away at its end,
// so one object serves one run.
class TRtfText {
 public:
  explicit TRtfText(std::u16string_view rtf) : s_(rtf) {}

  std::u16string Run() {
    std::vector<TGroupState> groups{TGroupState{}};
    // The characters still to be passed over after a "\uN".
    int pending = 0;
    for (size_t i = 0; i < s_.size();) {
      const char16_t c = s_[i];
      if (c == u'{') {
        Flush();
        // At kMaxDepth further groups are merely counted, and closing braces use up that count
        // first, so the stack still matches its braces. The bottom state is not popped, as
        // groups.back() needs one.
        if (groups.size() < kMaxDepth) groups.push_back(groups.back());
        else ++overflow_;
        pending = 0;
        ++i;
        continue;
      }
      if (c == u'}') {
        Flush();
        if (overflow_ > 0) --overflow_;
        else if (groups.size() > 1) groups.pop_back();
        pending = 0;
        ++i;
        continue;
      }
      TGroupState& group = groups.back();
      // Raw line breaks are neither text nor counted as skipped characters. No Flush happens here,
      // so the bytes of one character may stand on two lines.
      if (c == u'\r' || c == u'\n') {
        ++i;
        continue;
      }
      if (c != u'\\') {
        if (pending > 0) --pending;
        else if (!group.hidden) Char(c);
        ++i;
        continue;
      }
      // A control symbol or word.
      if (i + 1 >= s_.size()) break;
      const char16_t next = s_[i + 1];
      if (next == u'\'') {
        const int hi = i + 2 < s_.size() ? HexValue(s_[i + 2]) : -1;
        const int lo = i + 3 < s_.size() ? HexValue(s_[i + 3]) : -1;
        i += hi >= 0 && lo >= 0 ? 4 : 2;
        if (hi < 0 || lo < 0) continue;
        if (pending > 0) --pending;
        else if (!group.hidden) bytes_ += char(hi * 16 + lo);
        continue;
      }
      if (!IsLetter(next)) {
        i += 2;
        if (next == u'*') {
          group.hidden = true;
          continue;
        }
        if (pending > 0) {
          --pending;
          continue;
        }
        if (group.hidden) continue;
        if (next == u'\\' || next == u'{' || next == u'}') Char(next);
        else if (next == u'~') Char(u'\u00A0');
        else if (next == u'_') Char(u'-');
        continue;
      }
      size_t j = i + 1;
      while (j < s_.size() && IsLetter(s_[j]) && j - i <= 32) ++j;
      const std::u16string_view word = s_.substr(i + 1, j - i - 1);
      bool hasNumber = false;
      long number = 0;
      bool negative = false;
      if (j < s_.size() && s_[j] == u'-') {
        negative = true;
        ++j;
      }
      while (j < s_.size() && IsDigit(s_[j])) {
        // The value stops growing once it reaches 1,000,000, so a long number cannot overflow; its
        // remaining digits are still consumed.
        if (number < 1'000'000) number = number * 10 + (s_[j] - u'0');
        hasNumber = true;
        ++j;
      }
      if (negative) number = -number;
      if (j < s_.size() && s_[j] == u' ') ++j;
      i = j;
      if (word == u"u" && hasNumber) {
        if (!group.hidden) {
          Flush();
          // Values above 32767 can be written as negative numbers: -10179 becomes 55357, or
          // 0xD83D, the first half of a surrogate pair.
          out_ += char16_t(number < 0 ? number + 65536 : number);
        }
        pending = group.skipAfterUnicode;
        continue;
      }
      // A control word among the skipped characters counts as one and has no effect.
      if (pending > 0) {
        --pending;
        continue;
      }
      if (word == u"uc" && hasNumber) {
        group.skipAfterUnicode = number < 0 ? 0 : int(number > 8 ? 8 : number);
      } else if (word == u"ansicpg" && hasNumber && number > 0) {
        Flush();
        codePage_ = unsigned(number);
      } else if (IsHidden(word)) {
        group.hidden = true;
      } else if (!group.hidden) {
        Word(word);
      }
    }
    Flush();
    // One final paragraph end is dropped, but not those before it: a\par\par gives "a" and one CR
    // LF.
    if (out_.size() >= 2 && out_.compare(out_.size() - 2, 2, u"\r\n") == 0) out_.resize(out_.size() - 2);
    return std::move(out_);
  }

 private:
  static constexpr size_t kMaxDepth = 1000;

  static bool IsHidden(std::u16string_view word) {
    for (std::u16string_view hidden : kHidden)
      if (word == hidden) return true;
    return false;
  }
  void Char(char16_t c) {
    Flush();
    out_ += c;
  }
  void Word(std::u16string_view word) {
    if (word == u"par" || word == u"line" || word == u"sect" || word == u"page") Char(u'\r'), out_ += u'\n';
    else if (word == u"tab") Char(u'\t');
    else if (word == u"lquote") Char(u'\u2018');
    else if (word == u"rquote") Char(u'\u2019');
    else if (word == u"ldblquote") Char(u'\u201C');
    else if (word == u"rdblquote") Char(u'\u201D');
    else if (word == u"emdash") Char(u'\u2014');
    else if (word == u"endash") Char(u'\u2013');
    else if (word == u"bullet") Char(u'\u2022');
  }
  void Flush() {
    if (bytes_.empty()) return;
    out_ += CodePageToWide(bytes_, codePage_);
    bytes_.clear();
  }

  std::u16string_view s_;
  std::u16string out_;
  std::string bytes_;
  unsigned codePage_ = SystemAnsiCodePage();
  size_t overflow_ = 0;
};

}  // namespace

std::u16string RtfToPlainText(std::u16string_view rtf) { return TRtfText(rtf).Run(); }

}  // namespace qym
