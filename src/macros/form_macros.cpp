/*
 * Turns the form macros of a text into the fields of one dialog and works out their layout and
 * results. GatherFormMacros scans the text, expands each form macro's options, hands them to the
 * dialog and leaves a numbered placeholder behind. TFormModel parses such options into fields
 * stacked from top to bottom, with position_ as the running lower edge, so the order of AddField
 * calls is the order on screen. Clear must come first, because it sets the metrics and scaled
 * sizes that AddField uses. Field indexes tie together the fields, their control states and the
 * values returned.
 */
#include "macros/form_macros.h"

#include <algorithm>

#include "macros/display_expansion.h"
#include "macros/macro_syntax.h"
#include "macros/macro_table.h"
#include "services/key_case.h"
#include "base/wide_strings.h"

namespace qym::macros {

namespace {

constexpr size_t kMaxCaption = 64;
constexpr size_t kMaxFieldText = 256;
constexpr int kClientWidth = 428;

// Scales a 96 dpi size by integer division, dropping the fraction: 25 at 120 dpi is 3000 / 96 =
// 31.
int ScaledBy(int value, int ppi) { return value * ppi / 96; }

// Splits at bars and drops empty pieces, so "a||b|" gives "a" and "b", and an empty text gives no
// pieces. Indexes into the result count only the pieces kept.
std::vector<std::u16string> SplitBars(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  size_t from = 0;
  while (from <= text.size()) {
    size_t bar = text.find(u'|', from);
    if (bar == std::u16string_view::npos) bar = text.size();
    if (bar > from) pieces.emplace_back(text.substr(from, bar - from));
    from = bar + 1;
  }
  return pieces;
}

}  // namespace

// No keyword gives ffEdit: a single-line edit arises only in AddField, from the "-single" option.
std::optional<uint8_t> FormFieldKindOf(std::u16string_view keyword) {
  static constexpr struct {
    std::u16string_view Keyword;
    uint8_t Kind;
  } kKinds[] = {{u"form", ffFormOptions},      {u"formtext", ffLabel},        {u"formseparator", ffSeparator},
                {u"formeditbox", ffMemo},      {u"formcheckbox", ffCheckBox}, {u"formradiogroup", ffRadioGroup},
                {u"formcombobox", ffComboBox}};
  for (const auto& k : kKinds)
    if (KeySameText(keyword, k.Keyword)) return k.Kind;
  return std::nullopt;
}

TFormOptions ParseFormOptions(std::u16string_view options) {
  // The numbers passed to Has and Value below are positions in this list, so a new option goes at
  // the end or the numbers must change with it.
  const TOptionScan o(options, {u"-text", u"-def", u"-vals", u"-items", u"-width", u"-height", u"-required",
                                u"-single", u"-hidden", u"-readonly", u"-maxchars", u"-hint", u"-link"});
  TFormOptions r;
  r.HasText = o.Has(0);
  r.Text = o.Value(0);
  r.Def = o.Value(1);
  r.Vals = o.Value(2);
  r.Items = o.Value(3);
  if (o.Has(4)) r.Width = o.Value(4);
  if (o.Has(5)) r.Height = o.Value(5);
  r.Required = o.Has(6);
  r.Single = o.Has(7);
  r.Hidden = o.Has(8);
  r.ReadOnly = o.Has(9);
  if (o.Has(10)) r.MaxChars = o.Value(10);
  r.Hint = o.Value(11);
  r.HasLink = o.Has(12);
  r.Link = o.Value(12);
  return r;
}

void TFormModel::Clear(const TFormMetrics& metrics, const std::u16string& caption, const std::u16string& requiredMark) {
  metrics_ = metrics;
  const int ppi = metrics.Ppi;
  margin_ = ScaledBy(12, ppi);
  separatorHeight_ = ScaledBy(2, ppi);
  memoHeight_ = ScaledBy(120, ppi);
  radioRowHeight_ = ScaledBy(25, ppi);
  clientWidth_ = ScaledBy(kClientWidth, ppi);
  // The default caption is kept apart so that form options without a text can bring it back.
  caption_ = defaultCaption_ = caption;
  requiredMark_ = requiredMark;
  fields_.clear();
  // The first field starts one margin below the top, so margin_ must be scaled before this.
  position_ = margin_;
}

// Never less than one margin, even when the frame and panel leave no room or the work area height
// is still 0.
int TFormModel::MaxFieldsHeight() const {
  // The window stays within the work area of its monitor.
  return std::max(margin_, metrics_.WorkAreaHeight - metrics_.NonClientHeight - metrics_.PanelHeight);
}

int TFormModel::ClientHeight() const { return std::min(position_, MaxFieldsHeight()) + metrics_.PanelHeight; }

void TFormModel::AddField(uint8_t kind, std::u16string_view text) {
  const TFormOptions o = ParseFormOptions(text);
  const auto number = [](const std::optional<std::u16string>& value) {
    return value ? ParseWholeNumber(*value) : std::nullopt;
  };
  if (kind == ffFormOptions) {
    caption_ = o.HasText && !o.Text.empty() ? o.Text.substr(0, kMaxCaption) : defaultCaption_;
    // Widths that are not numbers or are below 250 are ignored. The number is taken as pixels,
    // without scaling. Fields added earlier keep the width they got from the old client width, so
    // the form options affect only the fields after them.
    if (const auto width = number(o.Width); width && *width >= 250) clientWidth_ = *width;
    return;
  }
  // Changed before anything depends on the kind, so the caption, height and required rule below
  // are those of an edit.
  if (o.Single) kind = ffEdit;
  TFormField f;
  f.Kind = kind;
  f.Value = o.Vals;
  // Kept only for the kinds that OkEnabled can test; on other kinds the flag would have no effect
  // there.
  f.Required = o.Required && (kind == ffEdit || kind == ffMemo || kind == ffCheckBox || kind == ffComboBox);
  std::u16string caption = o.Text.substr(0, kMaxFieldText);
  // Added after the cut to kMaxFieldText, so a long caption cannot push the mark out. A required
  // edit without a text still gets a caption label holding just the mark.
  if (o.Required) caption += u" " + requiredMark_;
  f.Hint = o.Hint;
  const int maxChars = number(o.MaxChars).value_or(0);
  // A limit of 0, or a missing or negative one, means no cut.
  const auto cut = [&](const std::u16string& s) {
    return maxChars > 0 && s.size() > size_t(maxChars) ? s.substr(0, size_t(maxChars)) : s;
  };
  f.Left = margin_;
  // Without a "-width" the field fills the client area between the margins: 428 - 2 * 12 = 404 at
  // 96 dpi.
  f.Width = number(o.Width).value_or(clientWidth_ - 2 * margin_);
  switch (kind) {
    case ffLabel:
      f.Caption = caption;
      if (o.HasLink) {
        // Tests the option text, not the caption, which may already hold the required mark.
        if (o.Text.empty()) f.Caption = o.Link;
        f.Value = o.Link;
        f.IsLink = true;
      }
      f.Height = metrics_.LabelHeight ? metrics_.LabelHeight(f.Caption, f.Width) : metrics_.CheckHeight;
      break;
    case ffSeparator:
      f.Height = separatorHeight_;
      break;
    case ffEdit:
      f.Text = cut(o.Def);
      f.MaxChars = std::max(maxChars, 0);
      f.Hidden = o.Hidden;
      f.Height = metrics_.EditHeight;
      break;
    case ffMemo:
      f.Text = o.Def;
      f.Height = memoHeight_;
      break;
    case ffCheckBox:
      f.Caption = caption;
      f.Checked = KeySameText(o.Def, u"true");
      f.Height = metrics_.CheckHeight;
      break;
    case ffRadioGroup:
      f.Caption = caption;
      f.Items = SplitBars(o.Items);
      f.ItemIndex = ParseWholeNumber(o.Def).value_or(-1);
      // One row per item plus a margin: three items take 3 * 25 + 12 = 87 pixels at 96 dpi.
      f.Height = int(f.Items.size()) * radioRowHeight_ + margin_;
      break;
    case ffComboBox:
      f.Items = SplitBars(o.Items);
      f.ReadOnly = o.ReadOnly;
      if (o.ReadOnly) {
        // A read-only combo box can only show one of its items, so a default that matches none
        // exactly leaves no row chosen and the text empty.
        const auto row = std::find(f.Items.begin(), f.Items.end(), o.Def);
        f.ItemIndex = row == f.Items.end() ? -1 : int(row - f.Items.begin());
        if (f.ItemIndex >= 0) f.Text = o.Def;
      } else {
        f.Text = cut(o.Def);
        f.MaxChars = std::max(maxChars, 0);
      }
      f.Height = metrics_.ComboHeight;
      break;
    default:
      break;
  }
  if ((kind == ffEdit || kind == ffMemo || kind == ffComboBox) && !caption.empty()) {
    f.CaptionLabel = caption;
    f.CaptionTop = position_;
    f.CaptionHeight = metrics_.LabelHeight ? metrics_.LabelHeight(caption, f.Width) : metrics_.CheckHeight;
    // The caption label takes its own space first, which moves the control below it down by half a
    // margin more than the label's height.
    position_ += f.CaptionHeight + margin_ / 2;
  }
  if (const auto height = number(o.Height); height && *height > 0) f.Height = *height;
  f.Top = position_;
  // Check boxes in a row stand half a margin closer. At 96 dpi with a height of 17, the first at
  // 12 moves position_ to 41; the second goes to 35 and moves it to 64.
  if (kind == ffCheckBox && !fields_.empty() && fields_.back().Kind == ffCheckBox) f.Top -= margin_ / 2;
  position_ = f.Top + f.Height + margin_;
  fields_.push_back(std::move(f));
}

bool TFormModel::OkEnabled(const std::vector<TFieldState>& states) const {
  // States are matched to fields by index; a field without a state does not hold OK back.
  for (size_t i = 0; i < fields_.size() && i < states.size(); ++i) {
    const TFormField& f = fields_[i];
    if (!f.Required) continue;
    if ((f.Kind == ffEdit || f.Kind == ffMemo || f.Kind == ffComboBox) && states[i].Text.empty()) return false;
    if (f.Kind == ffCheckBox && !states[i].Checked) return false;
  }
  return true;
}

std::u16string TFormModel::FieldValue(int index, const TFieldState& state) const {
  if (index < 0 || index >= FieldCount()) return {};
  const TFormField& f = fields_[size_t(index)];
  switch (f.Kind) {
    case ffEdit:
    case ffMemo:
    case ffComboBox:
      return state.Text;
    case ffCheckBox: {
      const std::vector<std::u16string> pieces = SplitBars(f.Value);
      // The last two pieces count: with "a|b|c" a checked box gives "b" and an unchecked one "c".
      // A single piece is the checked text, and without pieces the answer is "yes" or "no".
      if (pieces.size() >= 2) return state.Checked ? pieces[pieces.size() - 2] : pieces.back();
      if (pieces.size() == 1) return state.Checked ? pieces[0] : std::u16string();
      return state.Checked ? u"yes" : u"no";
    }
    case ffRadioGroup: {
      const std::vector<std::u16string> pieces = SplitBars(f.Value);
      // The row indexes the "-vals" pieces, not the items; no chosen row, or a row beyond the
      // values, gives an empty text.
      if (state.ItemIndex < 0 || size_t(state.ItemIndex) >= pieces.size()) return {};
      return pieces[size_t(state.ItemIndex)];
    }
    default:
      return {};
  }
}

bool GatherFormMacros(std::u16string& text, IFormDialog& dialog, TDisplayExpansion& optionExpansion,
                      std::vector<std::u16string>& values) {
  dialog.Clear();
  values.clear();
  size_t from = 0;
  while (from < text.size()) {
    size_t open, close;
    if (!FindToken(text, from, open, close)) break;
    const TTokenParts parts = SplitToken(std::u16string_view(text).substr(open + 2, close - open - 2));
    const std::optional<uint8_t> kind = FormFieldKindOf(parts.Keyword);
    if (!kind || GetKeywordKind(parts.Keyword) != mkForm) {
      // Nested tokens inside the parameters are visited too.
      from = open + 1;
      continue;
    }
    // As for every macro, the escapes go once the nested macros have run.
    const std::u16string options = UnescapeMacroText(optionExpansion.ExpandText(parts.Params));
    text.erase(open, close - open + 1);
    if (*kind == ffFormOptions) {
      dialog.AddField(ffFormOptions, options);
      // Form options leave no placeholder; after the erase, the text that followed the macro
      // starts at open.
      from = open;
      continue;
    }
    // The count before AddField is the index of the field about to be added, so the first
    // placeholder is «{#formvalue 0}». Adding the field first would shift every number by one.
    const std::u16string placeholder = u"{#formvalue " + Widen(std::to_string(dialog.FieldCount())) + u"}";
    text.insert(open, placeholder);
    dialog.AddField(*kind, options);
    // Moves past the placeholder, so it is not scanned as a token itself.
    from = open + placeholder.size();
  }
  const int count = dialog.FieldCount();
  // Without fields the result is true and nothing is shown, even if form options were met. After a
  // cancel the text already holds the placeholders.
  const bool ok = count == 0 || dialog.ShowModal();
  for (int i = 0; i < count; ++i) values.push_back(dialog.GetFieldValue(i));
  return ok;
}

}  // namespace qym::macros
