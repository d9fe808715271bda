/*
 * Turns plain facts about a phrase, its view and its folder into decisions returned by value;
 * nothing is kept between calls, so the functions may be called in any order. A view such as
 * ChooseContentView answers is the input of the label, command, drop and conversion rules.
 * PlanConversion builds new content with PlainTextToRtf and PlainTextToHtml. The trigger rules
 * stand apart from these: PhraseTriggerLayout takes its hints from DisabledHints, and
 * LowerPanelHeight measures the layout that results.
 */
#include "editor/phrase_frame_rules.h"

#include "macros/macro_compose.h"
#include "macros/macro_table.h"

#include "base/text_convert.h"
#include "base/wide_case.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

// Control heights at 96 dpi that LowerPanelHeight adds up.
constexpr int kLabel = 15, kShortEdit = 25, kEdit = 23, kBox = 19;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The result points into the caller's characters and must not outlive them. A text of blanks alone
// gives an empty view.
std::u16string_view Trimmed(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

void AppendUnicodeEscape(std::u16string& out, char16_t c) {
  // RTF numbers are signed 16-bit.
  out += u"\\u" + Widen(std::to_string(static_cast<int16_t>(c))) + u"?";
}

}  // namespace

// Both comparisons are exact: a text that differs from the description only in case already counts
// as the user's own.
bool DescriptionFillsText(std::u16string_view description, std::u16string_view text,
                          std::u16string_view defaultDescription) {
  return description == defaultDescription && (text.empty() || text == description);
}

TContentView ChooseContentView(const TPhraseContentFacts& f) {
  // With no formatted content the stored mode decides, even where its view will be empty: 3 opens
  // the HTML view. Values above 4, among them 255 for none, fall back to plain.
  if (!f.HasRtf && !f.HasHtml && !f.HasPicture && !f.HasDocument)
    return f.StoredViewMode <= cvDocument ? TContentView(f.StoredViewMode) : cvPlain;
  if (f.HasDocument) return cvDocument;
  if (f.HasHtml) return cvHtml;
  if (f.HasRtf) return cvRich;
  return cvPicture;
}

int ContentLabelTextId(TContentView view, bool hasPicture) {
  switch (view) {
    case cvPlain: return 151;
    case cvRich: return 152;
    // An empty picture view is labelled as formatted text.
    case cvPicture: return hasPicture ? 153 : 152;
    case cvHtml: return 158;
    default: return 0;
  }
}

// A view offers the conversions to the other views, not to itself. The document view matches none
// of the three, so it offers all of them and nothing else.
TContentCommands ContentCommands(TContentView view, bool editHtml, bool hiddenFeatures, bool linkedPicture) {
  TContentCommands c;
  c.Plain = view != cvPlain;
  c.Rtf = view != cvRich;
  c.Html = view != cvHtml;
  c.Source = view == cvHtml && editHtml;
  c.Font = view == cvPlain && hiddenFeatures;
  c.Wrap = c.Undo = view == cvPlain || view == cvRich;
  c.AddMacro = view != cvPicture && view != cvDocument;
  c.ImportImage = view == cvPlain && linkedPicture;
  return c;
}

macros::TMacroKinds MacroKindsOfView(TContentView view) {
  return view == cvPlain ? macros::kAllMacroKinds : macros::kValueAndFormKinds;
}

// Only plans: the caller must ask when `Asks` is set and then store the result. When the shown
// view has no branch under the target, just `ViewMode` counts and the empty strings must not be
// stored.
TConversion PlanConversion(TConversionTarget target, const TPhraseContent& phrase, const TShownContent& shown) {
  TConversion c;
  const bool formatted = !phrase.Rtf.empty() || !phrase.Html.empty() || phrase.HasPicture || phrase.HasDocument;
  // Sets all three forms at once, so an empty argument means that form is removed from the phrase.
  auto change = [&](std::u16string text, std::u16string rtf, std::u16string html) {
    c.ChangesContent = true;
    c.Text = std::move(text);
    c.Rtf = std::move(rtf);
    c.Html = std::move(html);
  };
  switch (target) {
    case ctToPlain:
      c.ViewMode = cvPlain;
      if (shown.View == cvRich) change(shown.RichPlainText, u"", u"");
      else if (shown.View == cvHtml) change(shown.BodyText, u"", u"");
      // Whatever besides the text goes is lost: ask.
      c.Asks = c.ChangesContent && formatted;
      break;
    case ctToRtf:
      c.ViewMode = cvRich;
      if (shown.View == cvPlain) {
        change(shown.MemoText, PlainTextToRtf(shown.MemoText), u"");
        c.Asks = phrase.HasPicture || phrase.HasDocument || !phrase.Html.empty();
      } else if (shown.View == cvHtml) {
        // RTF can still lie beside the HTML, since the conversion from rich to HTML keeps it. The
        // phrase then gets back its stored text and RTF with their formatting, and what the HTML
        // view shows is given up; without RTF the body text is converted.
        if (!phrase.Rtf.empty()) change(phrase.Text, phrase.Rtf, u"");
        else change(shown.BodyText, PlainTextToRtf(shown.BodyText), u"");
        c.Asks = !phrase.Html.empty() || phrase.HasPicture;
      }
      break;
    case ctToHtml:
      c.ViewMode = cvHtml;
      if (shown.View == cvPlain) {
        change(shown.MemoText, u"", PlainTextToHtml(shown.MemoText));
        c.Asks = phrase.HasPicture || phrase.HasDocument;
      } else if (shown.View == cvRich) {
        // The RTF stays with the phrase; the HTML shows the text alone.
        change(shown.RichPlainText, shown.RichRtf, PlainTextToHtml(shown.RichPlainText));
        c.Asks = !shown.RichRtf.empty() || phrase.HasPicture;
      }
      break;
    case ctToSource:
      c.ViewMode = cvPlain;
      // The HTML markup itself becomes the phrase's plain text, and the HTML form is emptied.
      if (shown.View == cvHtml) {
        change(phrase.Html, u"", u"");
        c.Asks = formatted;
      }
      break;
  }
  return c;
}

std::u16string PlainTextToRtf(std::u16string_view text) {
  // The header makes Tahoma font 0; "\fs16" counts half points, so the text is 8 point.
  std::u16string out = u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\r\n\\pard\\f0\\fs16 ";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A CR LF pair is one paragraph; a lone CR or LF is one too.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u"\\par\r\n";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      out += u'\\';
      out += c;
    } else if (c == u'\t') {
      out += u"\\tab ";
    } else if (c < 0x20) {
      // Other control characters have no place in the text.
    } else if (c > 0x7E) {
      // Works on single UTF-16 units, so a character beyond U+FFFF becomes two escapes, one for
      // each surrogate.
      AppendUnicodeEscape(out, c);
    } else {
      out += c;
    }
  }
  out += u"}\r\n";
  return out;
}

// Gives only the escaped text, without html or body tags around it. Each character is looked at
// once, so the "&" of an entity written here is not escaped again: "a<b" gives "a&lt;b".
std::u16string PlainTextToHtml(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\r':
      case u'\n':
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        out += u"<br>\r\n";
        break;
      default: out += c;
    }
  }
  return out;
}

// Works in two steps: the closing paragraph mark is cut from the bytes, then the bytes are widened
// to pure ASCII text.
std::u16string RichEditRtfToPhrase(std::string_view streamed, bool textEndsWithLineBreak) {
  std::string rtf(streamed);
  if (!textEndsWithLineBreak) {
    // The last "\par" before the closing brace is the edit's own.
    size_t end = rtf.find_last_not_of(" \r\n\t\0", std::string::npos, 5);
    // Only a stream that ends in a brace, blanks and a closing NUL aside, is cut; anything else is
    // kept whole.
    if (end != std::string::npos && rtf[end] == '}') {
      size_t before = rtf.find_last_not_of(" \r\n\t", end == 0 ? 0 : end - 1);
      // `before` is on the "r" of "\par", so the erase starts three characters earlier and stops
      // short of the brace: "abc\par\r\n}" becomes "abc}".
      if (before != std::string::npos && before >= 3 && rtf.compare(before - 3, 4, "\\par") == 0)
        rtf.erase(before - 3, end - (before - 3));
    }
  }
  std::u16string out;
  out.reserve(rtf.size());
  static const char16_t kHex[] = u"0123456789abcdef";
  for (unsigned char b : rtf) {
    if (b < 0x80) {
      out += char16_t(b);
    } else {
      // Byte 0xE4 becomes "\'e4": the high four bits pick the first digit, the low four the
      // second.
      out += u"\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Characters below 0x100 pass as the byte of the same value, so RTF stored one byte per character
// comes out unchanged.
std::string PhraseRtfToRichEdit(std::u16string_view rtf) {
  std::string out;
  out.reserve(rtf.size());
  for (char16_t c : rtf) {
    if (c < 0x100) {
      out += char(c);
    } else {
      std::u16string escape;
      AppendUnicodeEscape(escape, c);
      for (char16_t e : escape) out += char(e);
    }
  }
  return out;
}

std::u16string LinkedPicturePath(std::u16string_view text) {
  const std::u16string_view t = Trimmed(text);
  // Ten characters of keyword with its blank plus the brace make 11, the least that can match. For
  // "{#imgfile a.png}", 16 long, the path is the 5 characters from position 10.
  if (t.size() < 11 || t.back() != u'}') return {};
  if (WideLowerCase(t.substr(0, 10)) != u"{#imgfile ") return {};
  // The path as the program wrote it: its escapes go.
  return macros::ReadMacroValue(Trimmed(t.substr(10, t.size() - 11)));
}

bool IsPictureFileName(std::u16string_view path) {
  // Slashes are searched along with the dot so that a dot in a folder name is not taken for an
  // extension: "pics.png\photo" stops at the backslash and is refused.
  const size_t dot = path.find_last_of(u".\\/");
  if (dot == std::u16string_view::npos || path[dot] != u'.') return false;
  const std::u16string extension = WideLowerCase(path.substr(dot));
  for (const char16_t* known : {u".bmp", u".wmf", u".emf", u".jpg", u".jpeg", u".gif", u".tif", u".tiff", u".png"})
    if (extension == known) return true;
  return false;
}

TFrameDrop FrameDropOf(TContentView view, const TFrameDropOffer& offer, bool dragDropEnabled, bool mayWrite) {
  using enum TFrameDropAction;
  if (!mayWrite) return {};
  // Tested before `dragDropEnabled`, because that setting does not govern drags from the editor's
  // own tree.
  if (offer.FromPhraseTree) return view == cvPlain ? TFrameDrop{InsertReference, {}} : TFrameDrop{};
  if (!dragDropEnabled) return {};
  switch (view) {
    case cvPlain:
      return offer.Text ? TFrameDrop{InsertText, {}} : TFrameDrop{};
    case cvRich:
    case cvHtml:
      if (offer.Rtf) return {InsertRtf, {}};
      return offer.Text ? TFrameDrop{InsertText, {}} : TFrameDrop{};
    case cvPicture:
      // Files that are no pictures are skipped, and the bitmap counts only when no file fits.
      for (const std::u16string& file : offer.Files)
        if (IsPictureFileName(file)) return {TakePictureFile, file};
      return offer.Bitmap ? TFrameDrop{TakeBitmap, {}} : TFrameDrop{};
    default:
      return {};
  }
}

// Expert mode shows rows even where the folder has the feature off; they then stay disabled, and
// the hints tell why.
TTriggerLayout PhraseTriggerLayout(const TTriggerFacts& f) {
  TTriggerLayout l;
  l.ShortVisible = f.DoShortcuts || f.ExpertMode;
  l.ShortEnabled = f.MayWrite && f.DoShortcuts;
  l.AbbrevVisible = f.DoAutotext || f.ExpertMode;
  l.AbbrevEnabled = f.MayWrite && f.DoAutotext;
  l.OptionsVisible = l.AbbrevVisible && f.ExpertMode;
  l.OptionsEnabled = f.MayWrite && !f.InheritsAutotextOptions && f.DoAutotext;
  // Follows `OptionsEnabled`, so it also needs the right to write, autotext on and options that
  // are not inherited.
  l.RemCharEnabled = l.OptionsEnabled && f.Postfix != 0 && f.Postfix != 11;
  l.AppsVisible = f.ExpertMode;
  l.AppsEnabled = f.MayWrite && !f.InheritsApps && (f.DoAutotext || f.DoShortcuts);
  const TDisabledHints hints = DisabledHints(f);
  l.ShortcutHint = hints.Shortcut;
  l.TriggerHint = hints.Trigger;
  l.AppsHint = hints.Apps;
  return l;
}

TDisabledHints DisabledHints(const TTriggerFacts& f, bool withApps) {
  TDisabledHints h;
  if (f.InheritsAutotextOptions) {
    // Inherited options win over the folder's switches: both rows get 962 even when shortcuts or
    // autotext are off.
    h.Shortcut = h.Trigger = 962;
  } else {
    h.Trigger = f.DoAutotext ? 0 : 963;
    h.Shortcut = f.DoShortcuts ? 0 : 964;
  }
  if (!withApps) return h;
  // Both features off outranks an inherited filter, so 966 is given before 965 is considered.
  if (!f.DoAutotext && !f.DoShortcuts) h.Apps = 966;
  else if (f.InheritsApps) h.Apps = 965;
  return h;
}

std::u16string BoundaryListHint(bool prefix, int entry, std::u16string_view characters,
                                const std::function<std::u16string(int)>& text) {
  std::u16string hint = text(prefix ? 148 : 149);
  // The characters replace the first "%s" of text 187; a text without it is added as it is. A
  // negative entry, nothing chosen, leaves the bare list hint, and entry 3 adds text 943.
  if (entry == 10) {
    std::u16string custom = text(187);
    const std::u16string shown = CharSetToDisplayText(characters);
    if (const size_t at = custom.find(u"%s"); at != std::u16string::npos) custom.replace(at, 2, shown);
    hint += custom;
  } else if (entry >= 0) {
    hint += text(940 + entry);
  }
  return hint;
}

int LowerPanelHeight(const TTriggerLayout& l) {
  int groups = 0, height = 0;
  auto add = [&](bool shown, int h) {
    if (!shown) return;
    height += h;
    ++groups;
  };
  add(l.ShortVisible, kShortEdit + kLabel + 6);
  add(l.AbbrevVisible, kEdit + kLabel + 6);
  add(l.OptionsVisible, 3 * kBox + 2 * 6 + 6);
  add(l.AppsVisible, kBox + 6);
  if (groups == 0) return 6;
  // Gaps of 12 go between groups, then 15 once. Shortcut and autotext rows alone give 46 + 44 + 12
  // + 15 = 117.
  return height + 12 * (groups - 1) + 15;
}

// A restriction with both lists empty reads as none (719). A list of allowed programs that does
// not fit shares 723 with the mixed case, while a declined one has its own short text, 722.
int AppsLabelTextId(bool restricted, bool hasAllowed, bool hasDeclined, bool fits) {
  if (!restricted) return 719;
  if (hasAllowed && hasDeclined) return 723;
  if (hasAllowed) return fits ? 720 : 723;
  if (hasDeclined) return fits ? 721 : 722;
  return 719;
}

}  // namespace qym
