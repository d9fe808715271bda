/*
 * Supplies the new-phrase dialog with its defaults, decides which of its controls show and where
 * they stand, and writes the values it collected into a phrase. A folder's options become a
 * request, the dialog turns them into an answer, and the answer goes to the phrase's setters. In
 * between, flags give the visibility, and the visibility tells the layout which rows to place.
 * Only the save format list keeps state, and it has to be filled before it is asked; the other
 * functions work from their arguments alone.
 */
#include "editor/new_phrase_rules.h"

#include <algorithm>

#include "base/file_paths.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "store/folders.h"
#include "store/trigger_text.h"

namespace qym {

// ---------------------------------------------------------------- save formats

void TSaveFormatList::SetSaveFormats(const TOfferedFormats& offered) {
  codes_.clear();
  // A flag's position is its format code, so the order must stay that of TSaveFormat. With
  // PlainText and Html offered, positions 1 and 3 are set and the list becomes {1, 3}.
  const bool flags[] = {offered.WebLink, offered.PlainText, offered.Rtf,
                        offered.Html,    offered.Picture,   offered.WordDocument};
  for (int code = sfWebLink; code <= sfWordDocument; ++code)
    if (flags[code]) codes_.push_back(code);
}

int TSaveFormatList::FormatAt(int index) const {
  // An index outside the list, -1 included, gives plain text even when that format was not
  // offered.
  if (index < 0 || size_t(index) >= codes_.size()) return sfPlainText;
  return codes_[size_t(index)];
}

int TSaveFormatList::IndexOf(int code) const {
  const auto found = std::find(codes_.begin(), codes_.end(), code);
  if (found != codes_.end()) return int(found - codes_.begin());
  // The size is cast before the subtraction so that an empty list gives -1 and not a wrapped
  // unsigned value. For codes {1, 3}, an unoffered code 2 gives index 1.
  return int(codes_.size()) - 1;
}

// ---------------------------------------------------------------- the program's name

std::u16string GetAppDisplayName(const std::u16string& exeName, const TFileDescriptionOf& fileDescription) {
  if (fileDescription) {
    // A description made of blanks alone is trimmed to nothing and falls through to the file name.
    const std::u16string description(WideTrim(fileDescription(exeName)));
    if (!description.empty()) return description;
  }
  std::u16string name = WideLowerCase(WideChangeFileExt(WideExtractFileName(exeName), u""));
  // A file MYAPP.EXE gives "myapp" and then "Myapp". The test is needed because substr(1) throws
  // on an empty name.
  if (!name.empty()) name = WideUpperCase(name.substr(0, 1)) + name.substr(1);
  return name;
}

// ---------------------------------------------------------------- request and answer

TNewPhraseRequest NewPhraseRequestFor(const TCustomQymFolder& folder, std::u16string application) {
  // Description, Formats, LastFormat and ExpertMode are not set here and keep their defaults until
  // the caller fills them.
  TNewPhraseRequest request;
  request.InheritsOptions = folder.InheritAutotextOptions();
  request.AutotextAllowed = folder.DoAutotext();
  request.ShortcutsAllowed = folder.DoShortcuts();
  request.CaseSensitive = folder.CaseSensitive();
  // The check box means the opposite of the folder's option, so it is inverted here; the answer's
  // AutoPaste has the option's own sense again and is stored unchanged.
  request.AutoPasteChecked = !folder.AutoPaste();
  request.RemChar = folder.RemChar();
  request.LeftMode = folder.AutoModeLeft();
  request.RightMode = folder.AutoModeRight();
  request.LeftChars = folder.LeftChars();
  request.RightChars = folder.RightChars();
  // A folder under a program filter handed down by its parent keeps it.
  if (!folder.InheritsApps()) request.Application = std::move(application);
  return request;
}

// Accepted() is not tested here: the caller must do so, or a refused answer is written as well.
void ApplyNewPhraseAnswer(TQymData& phrase, const TNewPhraseAnswer& answer, const std::u16string& application) {
  phrase.SetShortcut(answer.Shortcut);
  phrase.SetAutotext(answer.Autotext);
  phrase.SetCaseSensitive(answer.CaseSensitive);
  phrase.SetAutoPaste(answer.AutoPaste);
  phrase.SetRemChar(answer.RemChar);
  // A mode of -1 leaves the phrase's own mode alone; cast to uint8_t it would become 255.
  if (answer.LeftMode >= 0) phrase.SetAutoModeLeft(uint8_t(answer.LeftMode));
  if (answer.RightMode >= 0) phrase.SetAutoModeRight(uint8_t(answer.RightMode));
  phrase.SetLeftChars(answer.LeftChars);
  phrase.SetRightChars(answer.RightChars);
  // A tick without a program writes no restriction, so the phrase's program list stays as it was.
  if (answer.ExecuteOnlyIn && !application.empty()) phrase.SetAllowedApps(WideExtractFileName(application));
}

// ---------------------------------------------------------------- controls

TNewPhraseVisibility NewPhraseVisibility(const TNewPhraseFlags& flags) {
  TNewPhraseVisibility v;
  v.ShortRow = flags.ShortcutsAllowed;
  v.AutotextRow = flags.AutotextAllowed;
  v.Options = flags.ExpertMode && flags.AutotextAllowed && !flags.InheritsOptions;
  v.AppCheck = flags.ExpertMode && flags.HasApplication;
  v.SaveRow = flags.HasSaveChoice;
  // These three do not depend on Options: a control can count as enabled while its row is hidden.
  v.CaseEnabled = !flags.InheritsOptions;
  v.AutoPasteEnabled = !flags.InheritsOptions;
  v.RemCharEnabled = !flags.InheritsOptions && flags.AutotextAllowed && flags.Postfix != bmNothing &&
                     flags.Postfix != bmPrefix;
  return v;
}

TAutotextMenuState AutotextMenuState(std::u16string_view autotext, const TNewPhraseFlags& flags) {
  return {!autotext.empty(), !flags.InheritsOptions, flags.ExpertMode};
}

TAddedAutotext AddAutotextAlternative(std::u16string_view autotext, std::u16string_view newText) {
  TAddedAutotext added;
  added.Text = std::u16string(autotext);
  // "abc" with "new" becomes "abc|new", with SelStart 4 and SelLength 3; the start is taken after
  // the bar, so the bar stays outside the selection.
  if (!added.Text.empty() && added.Text.back() != u'|') added.Text += u'|';
  added.SelStart = int(added.Text.size());
  added.SelLength = int(newText.size());
  added.Text += newText;
  return added;
}

std::u16string BoundaryListHint(bool prefix, int mode, std::u16string_view chars, const TTextOf& textOf) {
  // With mode -1 neither branch below applies and the hint is this text alone; mode 2, unless it
  // is the custom one, would add text 942.
  std::u16string hint = textOf(prefix ? 148 : 149, {});
  if (mode == bmCustom)
    hint += WideStringReplace(textOf(187, u"%s"), u"%s", CharSetToDisplayText(chars), 0);
  else if (mode >= 0)
    hint += textOf(940 + mode, {});
  return hint;
}

// ---------------------------------------------------------------- layout

TNewPhraseLayout LayoutNewPhraseDialog(const TNewPhraseMeasures& m, const TNewPhraseVisibility& v) {
  TNewPhraseLayout l;
  const int inner = m.ClientWidth - 2 * m.Margin;
  l.DescLabel = {m.Margin, m.DescTop, inner, m.LabelHeight};
  l.DescEdit = {m.Margin, l.DescLabel.Bottom() + 6, inner, m.EditHeight};
  // `bottom` carries the lower edge of the last row placed, so a hidden row takes no space. With
  // the default measures it is 53 here and 103 after the hotkey row.
  int bottom = l.DescEdit.Bottom();
  if (v.ShortRow) {
    l.ShortLabel = {m.Margin, bottom + 6, inner, m.LabelHeight};
    l.ShortEdit = {m.Margin, l.ShortLabel.Bottom() + 6, inner, m.HotkeyHeight};
    bottom = l.ShortEdit.Bottom();
  }
  if (v.AutotextRow) {
    const int labelTop = bottom + 6;
    const int editTop = labelTop + m.LabelHeight + 6;
    if (v.Options) {
      l.LeftList = {m.Margin, editTop, m.ListWidth, m.ListHeight};
      // By default the edit is 400 - 2 * 98 - 19 = 185 wide: it spans 107 to 292, and the right
      // list 298 to 390.
      l.AbbrevEdit = {l.LeftList.Right() + 6, editTop, m.ClientWidth - 2 * (m.ListWidth + 6) - 19, m.EditHeight};
      l.RightList = {l.AbbrevEdit.Right() + 6, editTop, m.ListWidth, m.ListHeight};
      l.LeadLabel = {l.LeftList.left, labelTop, m.ListWidth, m.LabelHeight};
      l.AbbrevLabel = {l.AbbrevEdit.left, labelTop, l.AbbrevEdit.width, m.LabelHeight};
      l.TrailLabel = {l.RightList.left, labelTop, m.ListWidth, m.LabelHeight};
      bottom = std::max({l.LeftList.Bottom(), l.AbbrevEdit.Bottom(), l.RightList.Bottom()});
    } else {
      l.AbbrevEdit = {m.Margin, editTop, m.ClientWidth - 2 * m.Margin, m.EditHeight};
      l.AbbrevLabel = {m.Margin, labelTop, l.AbbrevEdit.width, m.LabelHeight};
      bottom = l.AbbrevEdit.Bottom();
    }
  }
  // The options panel follows the last row shown (the description when
  // none is).
  l.OptPanel = {m.Margin, bottom + 6, inner, v.Options ? m.OptPanelHeight : 0};
  // A hidden panel keeps its place with height 0, and what follows starts 8 below its top instead
  // of 10 below its bottom.
  int next = v.Options ? l.OptPanel.Bottom() + 10 : l.OptPanel.top + 8;
  if (v.AppCheck) {
    l.AppCheck = {m.Margin, next, inner, m.CheckHeight};
    next = l.AppCheck.Bottom() + 6;
  }
  if (v.SaveRow) {
    l.SaveList = {m.Margin + m.SaveLabelWidth + 6, next, m.SaveListWidth, m.ListHeight};
    // The label is centred on the list's height: (23 - 15) / 2 puts it 4 lower by default.
    l.SaveLabel = {m.Margin, next + (m.ListHeight - m.LabelHeight) / 2, m.SaveLabelWidth, m.LabelHeight};
    next = l.SaveList.Bottom() + 8;
  }
  const int buttonTop = next + 4;
  // The buttons are placed from the right edge, Cancel first, because OK's place is derived from
  // Cancel's and the check box takes the width left over.
  l.CancelButton = {m.ClientWidth - m.Margin - m.ButtonWidth, buttonTop, m.ButtonWidth, m.ButtonHeight};
  l.OkButton = {l.CancelButton.left - 6 - m.ButtonWidth, buttonTop, m.ButtonWidth, m.ButtonHeight};
  l.NoInsertCheck = {m.Margin, buttonTop + (m.ButtonHeight - m.CheckHeight) / 2, l.OkButton.left - 6 - m.Margin,
                     m.CheckHeight};
  // With the default measures and no optional row, the buttons start at 71 and the height is 71 +
  // 25 + 6 = 102; with every row and the panel shown it is 323.
  l.ClientHeight = l.OkButton.Bottom() + 6;
  return l;
}

}  // namespace qym
