/*
 * Shows HTML in a rich edit and reads it back from the formatting the edit holds. LoadHtml parses
 * the text into paragraphs of runs and Fill writes these into the edit; GetHtmlSource and
 * GetBodyText go the other way through Document, which walks the text character by character.
 * ExecCommand and SetStyles change the selection in between. The link effect of the edit carries
 * no address, so links_ keeps the addresses by shown text: Fill starts it afresh, CreateLink adds
 * to it and Document looks them up.
 */
#include "editor/win32/html_host.h"

#include <richedit.h>

#include <algorithm>

#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_rich_edit.h"
#include "services/translator.h"

namespace qym {
namespace {

// A horizontal rule shows as a paragraph of this many box-drawing lines.
constexpr char16_t kRuleChar = u'\u2500';
// The length matters only when a rule is written; Document takes a line of any length made of
// kRuleChar alone for a rule.
constexpr int kRuleLength = 24;

// wchar_t has 16 bits on Windows, so both ways copy UTF-16 unit by unit and surrogate pairs
// survive.
std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

// The document keeps colours as 0xRRGGBB while a COLORREF has red in the low byte, so the outer
// bytes change places: 0x1F4E8C becomes 0x008C4E1F.
COLORREF ToColorRef(int32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
int32_t FromColorRef(COLORREF c) { return int32_t(GetRValue(c)) << 16 | int32_t(GetGValue(c)) << 8 | GetBValue(c); }

// The edit's text with a paragraph break as one CR, as positions count.
std::u16string RawText(HWND edit) {
  // 1200 is the code page of UTF-16. The length and the text must both be asked for without CRLF
  // translation, or the offsets would drift by one for each paragraph from the positions
  // EM_EXSETSEL takes.
  GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const LRESULT n = SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  std::wstring text(size_t(std::max<LRESULT>(n, 0)) + 1, L'\0');
  // The size is given in bytes and includes the terminating null, for which the buffer has one
  // character more than the text.
  GETTEXTEX get{DWORD(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
  const LRESULT got = SendMessageW(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(std::max<LRESULT>(got, 0)));
  return U(text);
}

void Select(HWND edit, LONG from, LONG to) {
  CHARRANGE range{from, to};
  SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// Builds the complete character format of a run. The mask names each attribute, set or not,
// because text put in at the caret would otherwise take over what the run before it had, such as
// its bold.
CHARFORMAT2W FormatOf(const THtmlRun& run, HWND edit) {
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_LINK | CFM_FACE | CFM_SIZE;
  f.dwEffects = (run.bold ? CFE_BOLD : 0) | (run.italic ? CFE_ITALIC : 0) | (run.underline ? CFE_UNDERLINE : 0);
  if (!run.link.empty()) f.dwEffects |= CFE_LINK;
  if (run.color >= 0)
    f.crTextColor = ToColorRef(run.color);
  else
    f.dwEffects |= CFE_AUTOCOLOR;
  // The document's font where the run names none.
  CHARFORMAT2W standard{};
  standard.cbSize = sizeof standard;
  SendMessageW(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&standard));
  const std::wstring face = run.face.empty() ? std::wstring(standard.szFaceName) : W(run.face);
  // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a longer
  // name is cut and still ends in a null.
  wcsncpy(f.szFaceName, face.c_str(), LF_FACESIZE - 1);
  // yHeight is in twips, 20 to the point, so a 12 point size gives 240. A run size of 0 means the
  // normal size 3.
  f.yHeight = run.size ? HtmlSizePoints(run.size) * 20 : HtmlSizePoints(3) * 20;
  return f;
}

}  // namespace

HRESULT THtmlEditHost::LoadHtml(const std::u16string& html, bool editable) {
  Fill(ParseHtml(html));
  SendMessageW(edit_.Handle(), EM_SETREADONLY, editable ? FALSE : TRUE, 0);
  // Filling the edit counts as a change, so the flag is cleared last; from here on it tells of
  // edits made after loading.
  SendMessageW(edit_.Handle(), EM_SETMODIFY, FALSE, 0);
  return S_OK;
}

// Rebuilds the edit from the document by appending at the end: for each paragraph first the break,
// then its runs, then the paragraph format. Redrawing is off meanwhile, and the old text and link
// addresses are dropped first.
void THtmlEditHost::Fill(const THtmlDocument& document) {
  HWND edit = edit_.Handle();
  links_.clear();
  SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
  SetWindowTextW(edit, L"");
  // Text typed into an empty document has HTML's normal size.
  CHARFORMAT2W base{};
  base.cbSize = sizeof base;
  base.dwMask = CFM_SIZE;
  base.yHeight = HtmlSizePoints(3) * 20;
  // Only the size is in the mask, so the default font's face stays and FormatOf can read it for
  // runs that name none.
  SendMessageW(edit, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&base));
  SendMessageW(edit, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&base));
  for (size_t p = 0; p < document.size(); ++p) {
    const THtmlParagraph& paragraph = document[p];
    // The length of the text so far is the position of its end. It is read anew before each
    // insertion, so no count of its own can get out of step with the edit.
    const LONG start = LONG(RawText(edit).size());
    Select(edit, start, start);
    // The break goes before each paragraph but the first. Put after each one, it would leave an
    // empty paragraph at the end, which Document would read back as part of the text.
    if (p > 0) SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\r"));
    // The runs are copied since a rule has its own replaced by one run of line characters, and the
    // document is const.
    std::vector<THtmlRun> runs = paragraph.runs;
    if (paragraph.kind == THtmlBlock::Rule) {
      runs.assign(1, THtmlRun());
      runs[0].text.assign(kRuleLength, kRuleChar);
    }
    for (const THtmlRun& run : runs) {
      if (run.text.empty()) continue;
      if (!run.link.empty()) links_.emplace_back(run.text, run.link);
      const LONG at = LONG(RawText(edit).size());
      Select(edit, at, at);
      CHARFORMAT2W format = FormatOf(run, edit);
      // With nothing selected this sets the format of the caret, which the text inserted next
      // takes on.
      SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
      std::wstring text = W(run.text);
      // A line break left inside a run would start a new paragraph in the edit and shift the
      // structure, so it becomes a space.
      std::replace(text.begin(), text.end(), L'\n', L' ');
      std::replace(text.begin(), text.end(), L'\r', L' ');
      SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const LONG end = LONG(RawText(edit).size());
    Select(edit, end, end);
    PARAFORMAT2 para{};
    para.cbSize = sizeof para;
    // A new paragraph inherits the format of the one before it. With the numbering and offset in
    // the mask and zero in the fields, a plain paragraph after a list drops its bullet and indent.
    para.dwMask = PFM_ALIGNMENT | PFM_NUMBERING | PFM_NUMBERINGSTYLE | PFM_NUMBERINGSTART | PFM_OFFSET;
    para.wAlignment = paragraph.align == THtmlAlign::Center    ? PFA_CENTER
                      : paragraph.align == THtmlAlign::Right   ? PFA_RIGHT
                      : paragraph.align == THtmlAlign::Justify ? PFA_JUSTIFY
                                                               : PFA_LEFT;
    if (paragraph.kind == THtmlBlock::Ordered || paragraph.kind == THtmlBlock::Unordered) {
      para.wNumbering = paragraph.kind == THtmlBlock::Ordered ? 2 /* PFN_ARABIC */ : PFN_BULLET;
      para.wNumberingStyle = 0x200;  // PFNS_PERIOD
      para.wNumberingStart = 1;
      // The offset is in twips: 360 is a quarter of an inch, the room for the number or bullet.
      para.dxOffset = 360;
    }
    SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
  }
  Select(edit, 0, 0);
  SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(edit, nullptr, TRUE);
}

// Reads the edit back in two passes: the first cuts the text at each CR and collects runs of equal
// format, the second clears what is only the default and fills in link addresses. Formats can be
// asked for the selection only, so the user's selection is moved about and put back at the end.
THtmlDocument THtmlEditHost::Document() const {
  HWND edit = edit_.Handle();
  const std::u16string text = RawText(edit);
  CHARRANGE saved{};
  SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
  THtmlDocument document;
  size_t start = 0;
  // The comparison includes the end, so that an empty last paragraph counts: for "a" and a CR the
  // passes start at 0 and 2 and give two paragraphs. An empty text gives one.
  while (start <= text.size()) {
    size_t end = text.find(u'\r', start);
    if (end == std::u16string::npos) end = text.size();
    THtmlParagraph paragraph;
    Select(edit, LONG(start), LONG(start));
    PARAFORMAT2 para{};
    para.cbSize = sizeof para;
    SendMessageW(edit, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
    // Left is the default and reads back as None, so a paragraph explicitly aligned left is not
    // told apart from one without alignment.
    paragraph.align = para.wAlignment == PFA_CENTER    ? THtmlAlign::Center
                      : para.wAlignment == PFA_RIGHT   ? THtmlAlign::Right
                      : para.wAlignment == PFA_JUSTIFY ? THtmlAlign::Justify
                                                       : THtmlAlign::None;
    // The rich edit numbers with 2 to 6 for figures, letters and Roman numerals; all of these
    // become an ordered list.
    if (para.wNumbering == PFN_BULLET) paragraph.kind = THtmlBlock::Unordered;
    else if (para.wNumbering >= 2 && para.wNumbering <= 6) paragraph.kind = THtmlBlock::Ordered;
    const std::u16string_view line = std::u16string_view(text).substr(start, end - start);
    // The runs of a rule stay empty, since Fill makes up its line characters again.
    if (!line.empty() && line.find_first_not_of(kRuleChar) == std::u16string_view::npos) {
      paragraph.kind = THtmlBlock::Rule;
    } else {
      // One character at a time is selected, so the format read is never a mix of several.
      for (size_t i = start; i < end; ++i) {
        Select(edit, LONG(i), LONG(i + 1));
        CHARFORMAT2W f{};
        f.cbSize = sizeof f;
        SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
        THtmlRun run;
        run.bold = (f.dwEffects & CFE_BOLD) != 0;
        run.italic = (f.dwEffects & CFE_ITALIC) != 0;
        run.underline = (f.dwEffects & CFE_UNDERLINE) != 0;
        // A placeholder that marks the run as a link; the second pass replaces it once the whole
        // shown text is known.
        if (f.dwEffects & CFE_LINK) run.link = u"#";
        if (!(f.dwEffects & CFE_AUTOCOLOR)) run.color = FromColorRef(f.crTextColor);
        run.face = U(f.szFaceName);
        const int points = int(f.yHeight / 20);
        // The normal size is stored as 0, the value that FormatOf turns back into size 3.
        run.size = points == HtmlSizePoints(3) ? 0 : HtmlFontSize(points);
        if (paragraph.runs.empty() || !paragraph.runs.back().SameFormat(run)) paragraph.runs.push_back(run);
        paragraph.runs.back().text += text[i];
      }
    }
    document.push_back(std::move(paragraph));
    start = end + 1;
  }
  // The document's own font is no font of a run's; a link's address is
  // the one it was shown with, else its text.
  CHARFORMAT2W standard{};
  standard.cbSize = sizeof standard;
  SendMessageW(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&standard));
  const std::u16string standardFace = U(standard.szFaceName);
  for (THtmlParagraph& paragraph : document) {
    for (THtmlRun& run : paragraph.runs) {
      if (run.face == standardFace) run.face.clear();
      if (run.link.empty()) continue;
      run.link = run.text;
      // The search runs on to the last entry, so a link made later by CreateLink counts before an
      // older one with the same text.
      for (const auto& [shown, address] : links_)
        if (shown == run.text) run.link = address;
    }
    // Runs that differ only in what was cleared join again.
    std::vector<THtmlRun> joined;
    for (THtmlRun& run : paragraph.runs) {
      if (!joined.empty() && joined.back().SameFormat(run))
        joined.back().text += run.text;
      else
        joined.push_back(std::move(run));
    }
    paragraph.runs = std::move(joined);
  }
  // An edit without text gives one plain paragraph without runs; that is reported as an empty
  // document.
  if (document.size() == 1 && document[0].runs.empty() && document[0].kind == THtmlBlock::Paragraph) document.clear();
  SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
  return document;
}

void THtmlEditHost::SetStyles(bool bold, bool italic, bool underline) {
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  f.dwEffects = (bold ? CFE_BOLD : 0) | (italic ? CFE_ITALIC : 0) | (underline ? CFE_UNDERLINE : 0);
  // The three styles are set outright, not toggled; face, size and colour are outside the mask and
  // keep their values.
  SendMessageW(edit_.Handle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  SendMessageW(edit_.Handle(), EM_SETMODIFY, TRUE, 0);
}

std::u16string THtmlEditHost::GetHtmlSource() const { return WriteHtml(Document()); }

std::u16string THtmlEditHost::GetBodyText() const { return HtmlBodyText(Document()); }

std::u16string AskLinkAddress() {
  std::wstring address = L"http://";
  if (!WideInputQuery(W(Translator().GetStringDef(0, u"Link")), W(Translator().GetStringDef(0, u"&Address:")), address))
    return u"";
  // The prefilled scheme left as it was counts as no address, the same as a cancelled dialog.
  if (address == L"http://") return u"";
  return U(address);
}

// The names are compared exactly, case included. This list has to agree with the branches of
// ExecCommand, which uses it for its answer on a read-only document.
bool THtmlEditHost::Supports(std::u16string_view command) {
  static const char16_t* const kCommands[] = {
      u"bold",      u"italic",       u"underline",      u"JustifyLeft",          u"JustifyCenter",
      u"JustifyRight", u"JustifyFull", u"InsertOrderedList", u"InsertUnorderedList", u"CreateLink",
      u"InsertHorizontalRule", u"Cut", u"Copy",         u"Paste",                u"Delete",
      u"SelectAll", u"FontName",     u"FontSize",       u"ForeColor"};
  for (const char16_t* c : kCommands)
    if (command == c) return true;
  return false;
}

bool THtmlEditHost::ExecCommand(std::u16string_view command, const THtmlCommandValue& value) {
  HWND edit = edit_.Handle();
  // Nothing is carried out on a read-only document, not even Copy, but a known command still
  // returns true, so that false keeps meaning an unknown name.
  if (SendMessageW(edit, EM_GETOPTIONS, 0, 0) & ECO_READONLY) return Supports(command);
  const auto toggle = [&](DWORD mask, DWORD effect) {
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
    // The edit returns in dwMask the attributes that are the same throughout the selection. A
    // half-bold selection lacks the bold bit, so it counts as off and the first toggle makes all
    // of it bold.
    const bool on = (f.dwMask & mask) && (f.dwEffects & effect);
    f.dwMask = mask;
    f.dwEffects = on ? 0 : effect;
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  };
  const auto character = [&](DWORD mask, const auto& set) {
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    f.dwMask = mask;
    set(f);
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  };
  const auto paragraph = [&](DWORD mask, const auto& set) {
    PARAFORMAT2 p{};
    p.cbSize = sizeof p;
    // The current format is read before `set` runs, because a list command decides by the
    // numbering already there.
    SendMessageW(edit, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&p));
    p.dwMask = mask;
    set(p);
    SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&p));
  };
  const auto list = [&](WORD numbering) {
    paragraph(PFM_NUMBERING | PFM_NUMBERINGSTYLE | PFM_NUMBERINGSTART | PFM_OFFSET, [&](PARAFORMAT2& p) {
      // The same kind of list again removes it, another kind replaces it: Arabic numbering (2) on
      // a bulleted paragraph gives 2, and once more gives 0. The offset below uses the new value,
      // so it goes away with the list.
      p.wNumbering = p.wNumbering == numbering ? 0 : numbering;
      p.wNumberingStyle = 0x200;
      p.wNumberingStart = 1;
      p.dxOffset = p.wNumbering ? 360 : 0;
    });
  };
  const auto align = [&](WORD alignment) { paragraph(PFM_ALIGNMENT, [&](PARAFORMAT2& p) { p.wAlignment = alignment; }); };
  if (command == u"bold") toggle(CFM_BOLD, CFE_BOLD);
  else if (command == u"italic") toggle(CFM_ITALIC, CFE_ITALIC);
  else if (command == u"underline") toggle(CFM_UNDERLINE, CFE_UNDERLINE);
  else if (command == u"JustifyLeft") align(PFA_LEFT);
  else if (command == u"JustifyCenter") align(PFA_CENTER);
  else if (command == u"JustifyRight") align(PFA_RIGHT);
  else if (command == u"JustifyFull") align(PFA_JUSTIFY);
  else if (command == u"InsertOrderedList") list(2);
  else if (command == u"InsertUnorderedList") list(PFN_BULLET);
  else if (command == u"FontName")
    character(CFM_FACE, [&](CHARFORMAT2W& f) { wcsncpy(f.szFaceName, W(value.Text).c_str(), LF_FACESIZE - 1); });
  else if (command == u"FontSize")
    character(CFM_SIZE, [&](CHARFORMAT2W& f) { f.yHeight = HtmlSizePoints(value.Number) * 20; });
  else if (command == u"ForeColor")
    character(CFM_COLOR, [&](CHARFORMAT2W& f) { f.crTextColor = ToColorRef(value.Number); });
  else if (command == u"CreateLink") {
    // An empty address is what AskLinkAddress returns on cancel; the command then counts as done
    // and changes nothing.
    if (value.Text.empty()) return true;
    CHARRANGE range{};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    // Without a selection the address itself becomes the shown text and is selected: 11 characters
    // put in at position 5 select 5 to 16.
    if (range.cpMax == range.cpMin) {
      SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(W(value.Text).c_str()));
      Select(edit, range.cpMin, range.cpMin + LONG(value.Text.size()));
      range.cpMax = range.cpMin + LONG(value.Text.size());
    }
    // The text now selected is the key under which Document finds the address again.
    const std::u16string shown = RawText(edit).substr(size_t(range.cpMin), size_t(range.cpMax - range.cpMin));
    links_.emplace_back(shown, value.Text);
    character(CFM_LINK | CFM_UNDERLINE, [&](CHARFORMAT2W& f) { f.dwEffects = CFE_LINK | CFE_UNDERLINE; });
  } else if (command == u"InsertHorizontalRule") {
    // The breaks on both sides give the line characters a paragraph of their own, without which
    // Document would not recognise the rule.
    const std::wstring rule = L"\r" + std::wstring(kRuleLength, wchar_t(kRuleChar)) + L"\r";
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(rule.c_str()));
  } else if (command == u"Cut") SendMessageW(edit, WM_CUT, 0, 0);
  else if (command == u"Copy") SendMessageW(edit, WM_COPY, 0, 0);
  else if (command == u"Paste") SendMessageW(edit, WM_PASTE, 0, 0);
  else if (command == u"Delete") SendMessageW(edit, WM_CLEAR, 0, 0);
  else if (command == u"SelectAll") Select(edit, 0, -1);
  else return false;
  SendMessageW(edit, EM_SETMODIFY, TRUE, 0);
  return true;
}

}  // namespace qym
