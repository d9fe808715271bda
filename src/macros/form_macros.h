// The form macros ("form", "formtext", "formseparator", "formeditbox",
// "formcheckbox", "formradiogroup", "formcombobox") are not run one by one:
// before a plain text is output, every one of them becomes a field of one
// form dialog, which is shown once; the values entered take the places of
// the macros. This is the dialog's model, built natively: the option words
// of a field, its control, the layout, the values returned and the rule
// that enables OK, and the step that gathers the fields of a text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/text_convert.h"

namespace qym::macros {

class TDisplayExpansion;

// Field kinds (the control's tag) and the form options.
enum TFormFieldKind : uint8_t {
  ffLabel = 0,
  ffSeparator = 1,
  ffEdit = 2,
  ffMemo = 3,
  ffCheckBox = 4,
  ffRadioGroup = 5,
  ffComboBox = 6,
  ffFormOptions = 255,
};

// The field kind a form keyword gives; none for other keywords.
std::optional<uint8_t> FormFieldKindOf(std::u16string_view keyword);

// The option words of a field's option text, read from the end (each value
// ends where the next option begins).
struct TFormOptions {
  std::u16string Text, Def, Vals, Items, Hint, Link;
  std::optional<std::u16string> Width, Height, MaxChars;
  bool HasText = false, HasLink = false, Required = false, Single = false, Hidden = false, ReadOnly = false;
};
TFormOptions ParseFormOptions(std::u16string_view options);

// What the window layer measures for the model (pixels at the form's dpi).
struct TFormMetrics {
  int Ppi = 96;
  // The height of the work area of the monitor the form shows on, and what
  // the window's frame and caption take of it.
  int WorkAreaHeight = 0;
  int NonClientHeight = 0;
  int PanelHeight = 0;
  int EditHeight = 21;
  int CheckHeight = 17;
  int ComboHeight = 21;
  // The height of a word-wrapped label of that width.
  std::function<int(const std::u16string& text, int width)> LabelHeight;
};

struct TFormField {
  uint8_t Kind = ffLabel;
  bool Required = false;
  // The "-vals" text of check boxes and radio groups; a label's link.
  std::u16string Value;
  // The control's text: a label's, check box's or radio group's caption;
  // an edit's or combo box's text.
  std::u16string Caption;
  std::u16string Text;
  // The caption label above an edit, memo or combo box; empty: none.
  std::u16string CaptionLabel;
  std::u16string Hint;
  bool IsLink = false;
  std::vector<std::u16string> Items;
  int ItemIndex = -1;  // radio row, or the row of a read-only combo box
  bool Checked = false;
  int MaxChars = 0;
  bool Hidden = false, ReadOnly = false;
  // Layout: left, top, width and height of the control, the caption
  // label's top and height.
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int CaptionTop = 0, CaptionHeight = 0;
};

// A field's state as read from its control after the dialog closed.
struct TFieldState {
  std::u16string Text;
  bool Checked = false;
  int ItemIndex = -1;
};

class TFormModel {
 public:
  // `Clear`: no fields, the layout values for the metrics, the caption and
  // the text added to required captions.
  void Clear(const TFormMetrics& metrics, const std::u16string& caption, const std::u16string& requiredMark);
  // `AddField`: one field built from its options, or the form options
  // (kind 255).
  void AddField(uint8_t kind, std::u16string_view options);

  int FieldCount() const { return int(fields_.size()); }
  const TFormField& Field(int index) const { return fields_[size_t(index)]; }
  const std::u16string& Caption() const { return caption_; }
  int ClientWidth() const { return clientWidth_; }
  // The client height: the fields and the panel, at most the work area.
  int ClientHeight() const;
  // The fields take more height than the work area gives: they scroll.
  bool Scrolls() const { return position_ > MaxFieldsHeight(); }
  int FieldsHeight() const { return position_; }
  int Margin() const { return margin_; }

  // `UpdateOkButton`: every required field filled.
  bool OkEnabled(const std::vector<TFieldState>& states) const;
  // What a field gives its placeholder, from the state of its control: the
  // text of an edit, memo or combo box, the checked or unchecked text of a
  // check box...
  std::u16string FieldValue(int index, const TFieldState& state) const;

 private:
  int MaxFieldsHeight() const;

  TFormMetrics metrics_;
  std::u16string caption_, defaultCaption_, requiredMark_;
  std::vector<TFormField> fields_;
  int margin_ = 12, separatorHeight_ = 2, memoHeight_ = 120, radioRowHeight_ = 25;
  int clientWidth_ = 428;
  int position_ = 12;
};

// The form dialog as the gathering step sees it.
class IFormDialog {
 public:
  virtual ~IFormDialog() = default;
  virtual void Clear() = 0;
  virtual void AddField(uint8_t kind, const std::u16string& options) = 0;
  virtual int FieldCount() = 0;
  // True when it closed with OK.
  virtual bool ShowModal() = 0;
  virtual std::u16string GetFieldValue(int index) = 0;
};

// `ExecuteFormMacros`: every form macro of `text` becomes a field (its
// options expanded first) and a placeholder «{#formvalue N}»; the dialog
// shows when there is a field. False when it was cancelled. `values` gets
// the fields' values by number (also after a cancel).
bool GatherFormMacros(std::u16string& text, IFormDialog& dialog, TDisplayExpansion& optionExpansion,
                      std::vector<std::u16string>& values);

}  // namespace qym::macros
