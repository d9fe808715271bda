/*
 * Builds, lays out and runs the dialogs that compose one macro's text, and fills the popup menus
 * that start them. A macro's row number and the host's mail settings choose a dialog kind; the
 * form's constructor lets `TDialogBuilder` create the controls, record them as layout rows and
 * bind them to fields, and `Finish` must come after the last row. `ComposeMacroByDialog` may
 * preset the fields, shows the form modally and, on OK, turns the bound values into the macro's
 * text. Menu entries lead to the same function, and a field's context menu opens such a menu
 * again, so a macro can be put inside another macro's parameter.
 */
#include "macros/win32/macro_insert_dialogs.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/code_pages.h"
#include "base/file_paths.h"
#include "base/sys_error.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "controls/unicode/captions.h"
#include "controls/unicode/uni_dialogs.h"
#include "macros/macro_table.h"
#include "macros/standard_macros.h"
#include "macros/win32/macro_system_win32.h"
#include "services/translator.h"
#include "services/win32/system_info.h"

namespace qym::macros {

namespace {

// Measures at 96 dpi.
constexpr int kMargin = 12;
constexpr int kEditHeight = 23, kComboHeight = 23, kCheckHeight = 19, kSpinHeight = 23;
constexpr int kMemoHeight = 66, kListHeight = 106;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kBrowseWidth = 27;
constexpr int kSpinWidth = 96;
// `kLabelGap` separates a label from its control and `kRowGap` follows each row. With the smallest
// label height of 15, a labelled edit row takes 15 + 6 + 23 + 12 = 56.
constexpr int kTipGap = 18, kLabelGap = 6, kRowGap = 12;
// A control whose value belongs to no field of the composition.
constexpr TMacroField kNoField = mfFieldCount;

std::wstring W(const std::u16string& s) { return ToW(s); }

// Passes on whatever accelerator mark the translated string has. The builder's helpers that want a
// bare caption call `WideStripHotkey` on the string instead.
std::wstring Text(int number, const char16_t* english) { return ToW(Translator().GetStringDef(number, english)); }

// A static inside the function is constructed on first use, so setting the watcher does not depend
// on the order in which globals are initialised. It starts empty, and the caller has to test it
// before calling it.
std::function<void(TMacroInsertDialog&)>& Watcher() {
  static std::function<void(TMacroInsertDialog&)> watcher;
  return watcher;
}

// The edit window of a field: the control itself, or a combo box's edit.
HWND EditWindowOf(TUniWinControl& field) {
  // A combo box that can be typed into keeps its text, caret and context menu in a child window of
  // class Edit. A drop-down list has no such child, and then the combo's own window is the result.
  HWND window = field.Handle();
  if (dynamic_cast<TUniCustomComboBox*>(&field))
    if (HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr)) return edit;
  return window;
}

// Subclass procedure installed by `TDialogBuilder::MacroMenu`; `data` is the `TUniWinControl` that
// owns the window, so that control has to live as long as the window. Returning 0 keeps the edit's
// standard context menu from opening. If the field sits on a form of another class, the message
// goes on to the default handling.
LRESULT CALLBACK FieldMenuProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  if (msg == WM_CONTEXTMENU) {
    auto* field = reinterpret_cast<TUniWinControl*>(data);
    auto* dialog = dynamic_cast<TMacroInsertDialog*>(field->Form());
    if (dialog) {
      // The coordinates are signed 16-bit values: on a monitor left of the primary one, x is
      // negative. Without the cast to short, 0xFFF6 would read as 65526 instead of -10.
      int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      // Windows sends -1, -1 when the menu is asked for from the keyboard. There is no mouse
      // position then, so the menu opens at the lower left corner of the field.
      if (x == -1 && y == -1) {
        RECT r{};
        GetWindowRect(window, &r);
        x = r.left;
        y = r.bottom;
      }
      dialog->FieldMacroMenu(*field, x, y);
      return 0;
    }
  }
  // The subclass is removed with the same procedure and id it was set with, while the window still
  // exists. The message is still passed on below, since the original procedure needs it for its
  // own cleanup.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(window, FieldMenuProc, 1);
  return DefSubclassProc(window, msg, wParam, lParam);
}

// `params` is a date macro's parameter text, such as "-f " followed by a preset. The handler that
// passes what the user is typing catches exceptions from here; the handlers that fill the preset
// lists pass fixed presets and do not.
std::u16string Now(const std::u16string& params) {
  static TWin32LocalClock clock;
  return FormatDateTimeMacro(params, true, clock.Now(), ReadSystemFormatSettings());
}

// The first call, without a buffer, only asks for the length, and that length counts the
// terminating null. A result of four characters gives a size of 5, so the string is cut back to 4
// at the end. If either call fails, the result is empty.
std::u16string ExpandEnvironment(const std::u16string& text) {
  const std::wstring in = W(text);
  const DWORD size = ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
  if (!size) return {};
  std::wstring out(size, L'\0');
  if (!ExpandEnvironmentStringsW(in.c_str(), out.data(), size)) return {};
  out.resize(size - 1);
  return FromW(out);
}

}  // namespace

// One row of the stacked layout: a label above its control (or none), the
// control, and what stands right of it (a browse button, a unit).
struct TMacroInsertDialog::TRow {
  // Null for rows without a heading, such as check boxes. A hidden label takes no room in `LayOut`
  // either. The pointers in a row only refer to controls; the form's child list holds them.
  TUniWinControl* Label = nullptr;
  TUniWinControl* Control = nullptr;
  // The height of the control alone; `LayOut` adds the label and the gaps.
  int Height = kEditHeight;
  TUniWinControl* Beside = nullptr;
  // `LayOut` takes this width and a gap of 6 away from the control.
  int BesideWidth = 0;
  // A second control on the same line at a fixed width (the shift's
  // spin edit before its unit).
  TUniWinControl* Before = nullptr;
  // Like `BesideWidth`, this comes off the control's width together with a gap of 6.
  int BeforeWidth = 0;
  // An extra shift to the right, used for controls that belong to the radio button above them.
  int Indent = 0;
  // Rows framed by a group box: the box starts before its first row and
  // ends after its last.
  TUniGroupBox* OpensGroup = nullptr;
  // May be set on the same row that opens the group; the box then frames that one row.
  bool ClosesGroup = false;
  // The row grows by the spare height of a resizable window. `LayOut` gives the whole spare height
  // to each row marked so, and therefore a dialog can have only one of them.
  bool Stretch = false;
  // When set, the control is `Width` wide, but not wider than what is left of the line; otherwise
  // it fills the line.
  bool FixedWidth = false;
  int Width = 0;
};

// Builds one dialog's rows and bindings.
class TDialogBuilder {
 public:
  // The builder lives only while the form's constructor runs. Handlers and bindings that are
  // called later must therefore capture controls or copies, never the builder itself.
  explicit TDialogBuilder(TMacroInsertDialog& d) : d_(d) {}

  // The number serves twice, as the caption's string id and as the form's tag. The help keyword is
  // only kept here, because the Help button does not exist until `Finish`.
  void Caption(int number, const char16_t* english, const wchar_t* help) {
    d_.SetCaption(Text(number, english));
    d_.SetTag(number);
    help_ = help;
  }
  // The tip gets no row. `LayOut` finds it by the name "TipLbl" and puts it above the rows, so the
  // name must stay. Automatic sizing is off because `LayOut` measures the wrapped text and sets
  // the height.
  TUniLabel& Tip(int number, const char16_t* english) {
    TUniLabel& tip = d_.Add<TUniLabel>();
    tip.SetName(L"TipLbl");
    tip.SetWordWrap(true);
    tip.SetAutoSize(false);
    tip.SetShowAccelChar(false);
    tip.SetCaption(Text(number, english));
    tip_ = &tip;
    return tip;
  }
  // Creates the label without placing it: the caller passes it to `Row` or hangs it on an existing
  // row. It gets a new letter in `Finish` only if it then leads to a control through
  // `SetFocusControl`.
  TUniLabel& Label(int number, const char16_t* english, const wchar_t* name = L"") {
    TUniLabel& label = d_.Add<TUniLabel>();
    label.SetName(name);
    // The language's accelerator goes: the dialog gives its own.
    label.SetCaption(W(WideStripHotkey(Translator().GetStringDef(number, english))));
    return label;
  }
  // Creates a control that can be reached with Tab and appends it to `order_`. The order of
  // creation thus becomes the order of Tab, and the first control created gets the focus when the
  // dialog opens.
  template <class T>
  T& Named(const wchar_t* name) {
    T& control = d_.Add<T>();
    control.SetName(name);
    control.SetTabStop(true);
    d_.order_.push_back(&control);
    return control;
  }
  // The edit window is looked up at the moment of the call, so a combo box must have its style by
  // then. `Combo` sets the style first for this reason.
  void MacroMenu(TUniWinControl& field) {
    SetWindowSubclass(EditWindowOf(field), FieldMenuProc, 1, reinterpret_cast<DWORD_PTR>(&field));
  }
  // Linking the label to the control also marks it for a letter in `Finish`. A group box announced
  // by `Group` is handed to this row and then forgotten, so that only the first row after the call
  // opens it.
  void Row(TUniLabel* label, TUniWinControl& control, int height) {
    if (label) label->SetFocusControl(&control);
    TMacroInsertDialog::TRow row;
    row.Label = label;
    row.Control = &control;
    row.Height = height;
    row.OpensGroup = pendingGroup_;
    pendingGroup_ = nullptr;
    d_.rows_.push_back(row);
  }
  // The reference points into a vector: use it before the next row is added, since growing the
  // vector can move the rows. At least one row must exist.
  TMacroInsertDialog::TRow& Last() { return d_.rows_.back(); }
  // `get` is read when the parameters are composed and `set` when an existing macro is loaded.
  // With `kNoField` nothing is stored, which lets a helper create a control whose value reaches
  // the macro through another one.
  void Bind(TMacroField field, std::function<std::u16string()> get, std::function<void(const std::u16string&)> set) {
    if (field == kNoField) return;
    d_.bindings_.push_back({field, std::move(get), std::move(set)});
  }

  TUniEdit& Edit(TMacroField field, int number, const char16_t* english, const wchar_t* name, bool macros,
                 const wchar_t* labelName = L"") {
    TUniLabel& label = Label(number, english, labelName);
    TUniEdit& edit = Named<TUniEdit>(name);
    if (macros) MacroMenu(edit);
    Row(&label, edit, kEditHeight);
    // Capturing the reference `edit` by reference binds to the control itself, not to the local
    // name. The two functions therefore stay valid after this method returns, for as long as the
    // control exists.
    Bind(field, [&edit] { return FromW(edit.Text()); }, [&edit](const std::u16string& v) { edit.SetText(W(v)); });
    return edit;
  }
  TUniMemo& Memo(TMacroField field, int number, const char16_t* english, const wchar_t* name, bool macros,
                 int height = kMemoHeight) {
    // The number 0 means a memo without a label.
    TUniLabel* label = number ? &Label(number, english) : nullptr;
    TUniMemo& memo = Named<TUniMemo>(name);
    // Enter then starts a new line in the memo instead of pressing the default button, OK.
    memo.SetWantReturns(true);
    if (macros) MacroMenu(memo);
    Row(label, memo, height);
    Bind(field, [&memo] { return FromW(memo.Text()); }, [&memo](const std::u16string& v) { memo.SetText(W(v)); });
    return memo;
  }
  TUniComboBox& Combo(TMacroField field, int number, const char16_t* english, const wchar_t* name, bool macros,
                      TComboBoxStyle style = csDropDown) {
    TUniLabel& label = Label(number, english);
    TUniComboBox& combo = Named<TUniComboBox>(name);
    combo.SetStyle(style);
    if (macros) MacroMenu(combo);
    Row(&label, combo, kComboHeight);
    // Only a combo with free text is bound here. For a drop-down list the field holds an index or
    // an id rather than the shown text, so the caller binds it, and `field` has no effect in this
    // call.
    if (style == csDropDown)
      Bind(field, [&combo] { return FromW(combo.Text()); }, [&combo](const std::u16string& v) { combo.SetText(W(v)); });
    return combo;
  }
  // A combo box of autotexts, filled when the dialog is shown.
  TUniComboBox& Autotexts(TMacroField field, int number, const char16_t* english, const wchar_t* name) {
    TUniComboBox& combo = Combo(field, number, english, name, false);
    combo.SetDropDownCount(16);
    // The list stays empty for now. The show handler that `Finish` installs fills every combo
    // remembered here, so this must happen before `Finish`.
    autotextCombos_.push_back(&combo);
    return combo;
  }
  TUniCheckBox& Check(TMacroField field, int number, const char16_t* english, const wchar_t* name) {
    TUniCheckBox& check = Named<TUniCheckBox>(name);
    check.SetCaption(W(WideStripHotkey(Translator().GetStringDef(number, english))));
    Row(nullptr, check, kCheckHeight);
    // A disabled check box counts as unchecked, whatever mark it shows. When loading, any text
    // that is not empty checks the box.
    Bind(field, [&check] { return check.Enabled() && check.Checked() ? u"1" : u""; },
         [&check](const std::u16string& v) { check.SetChecked(!v.empty()); });
    return check;
  }
  TStdSpinEdit& Spin(TMacroField field, int number, const char16_t* english, const wchar_t* name, int min, int max,
                     int value) {
    TUniLabel& label = Label(number, english);
    TStdSpinEdit& spin = Named<TStdSpinEdit>(name);
    spin.SetMin(min);
    spin.SetMax(max);
    // `value` is both the starting position and the fallback that `BindSpin` uses when a loaded
    // text is no number.
    spin.SetDefaultValue(value);
    spin.SetPosition(value);
    Row(&label, spin, kSpinHeight);
    Last().FixedWidth = true;
    Last().Width = kSpinWidth;
    BindSpin(field, spin);
    return spin;
  }
  // The number travels as decimal text. A loaded text that does not parse falls back to the spin
  // edit's default: in the sleep dialog "abc" gives 3000.
  void BindSpin(TMacroField field, TStdSpinEdit& spin) {
    Bind(field, [&spin] { return Widen(std::to_string(spin.Position())); },
         [&spin](const std::u16string& v) { spin.SetPosition(ParseWholeNumber(WideTrim(v)).value_or(spin.DefaultValue())); });
  }
  TUniRadioGroup& Radio(TMacroField field, int number, const char16_t* english, const wchar_t* name,
                        std::initializer_list<std::pair<int, const char16_t*>> items, int columns = 1) {
    TUniRadioGroup& group = Named<TUniRadioGroup>(name);
    group.SetCaption(W(WideStripHotkey(Translator().GetStringDef(number, english))));
    for (const auto& [n, e] : items) group.Items().Add(WideStripHotkey(Translator().GetStringDef(n, e)));
    group.SetColumns(columns);
    group.SetItemIndex(0);
    // Rounds up to whole lines of buttons. Three items in one column give (3 + 1 - 1) / 1 = 3
    // lines and a height of 22 + 66 = 88; three items in three columns give (3 + 3 - 1) / 3 = 1
    // line and 44.
    const int lines = (int(items.size()) + columns - 1) / columns;
    Row(nullptr, group, 22 + lines * 22);
    // The field holds the zero-based index of the chosen button, so the order of the items is part
    // of the macro's meaning and cannot be changed freely.
    Bind(field, [&group] { return Widen(std::to_string(group.ItemIndex())); },
         [&group](const std::u16string& v) { group.SetItemIndex(ParseWholeNumber(v).value_or(0)); });
    return group;
  }
  // The button joins the row added last, so call this directly after creating the field it belongs
  // to. That also places it right behind the field in the order of Tab.
  TUniButton& Browse(int number, const wchar_t* name) {
    TUniButton& button = Named<TUniButton>(name);
    button.SetCaption(Text(number, u"..."));
    Last().Beside = &button;
    Last().BesideWidth = kBrowseWidth;
    return button;
  }
  // The row is stored directly because `Row` would link the caption to the preview, and `Finish`
  // would then give the caption a letter. Accelerator display is off on the preview so that an
  // ampersand in the shown value appears as it is.
  TUniLabel& Preview(const wchar_t* labelName = L"PrevLbl") {
    TUniLabel& caption = Label(1200, u"Preview:", labelName);
    TUniLabel& preview = d_.Add<TUniLabel>();
    preview.SetName(L"PreviewLbl");
    preview.SetShowAccelChar(false);
    preview.SetAutoSize(false);
    caption.SetShowAccelChar(false);
    TMacroInsertDialog::TRow row;
    row.Label = &caption;
    row.Control = &preview;
    row.Height = 17;
    d_.rows_.push_back(row);
    return preview;
  }
  // The box is only created here; it takes effect with the next call of `Row`, and `EndGroup`
  // closes it on the last row it should frame.
  void Group(int number, const char16_t* english, const wchar_t* name) {
    TUniGroupBox& box = d_.Add<TUniGroupBox>();
    box.SetName(name);
    box.SetCaption(W(WideStripHotkey(Translator().GetStringDef(number, english))));
    pendingGroup_ = &box;
  }
  void EndGroup() { Last().ClosesGroup = true; }

  // The buttons, the accelerators and the order of Tab.
  void Finish() {
    // The three buttons are created after all other controls, so they come last in the order of
    // Tab.
    TMacroInsertDialog& d = d_;
    d.OkBtn = &Named<TUniButton>(L"OkBtn");
    d.OkBtn->SetCaption(Text(813, u"&OK"));
    d.OkBtn->SetModalResult(mrOk);
    d.OkBtn->SetDefault(true);
    d.CancelBtn = &Named<TUniButton>(L"CancelBtn");
    d.CancelBtn->SetCaption(Text(814, u"&Cancel"));
    d.CancelBtn->SetModalResult(mrCancel);
    d.CancelBtn->SetCancel(true);
    d.HelpBtn = &Named<THelpButton>(L"HelpBtn");
    d.HelpBtn->SetCaption(Text(816, u"&Help"));
    d.HelpBtn->HelpKeyword = help_;
    // Labels that lead to a control, check boxes, groups and buttons get
    // letters of their own.
    std::vector<TUniWinControl*> owners = {d.OkBtn, d.CancelBtn, d.HelpBtn};
    // Collects whatever gets a letter. A label counts only if it leads to a control, which leaves
    // out units, notes and preview captions.
    for (const TMacroInsertDialog::TRow& row : d.rows_) {
      if (auto* label = dynamic_cast<TUniLabel*>(row.Label); label && label->FocusControl()) owners.push_back(label);
      if (dynamic_cast<TUniCheckBox*>(row.Control) || dynamic_cast<TUniRadioButton*>(row.Control))
        owners.push_back(row.Control);
      // The buttons inside a radio group are entered one by one; the caption of the group itself
      // gets no letter.
      if (auto* radio = dynamic_cast<TUniRadioGroup*>(row.Control))
        for (int i = 0; i < radio->ButtonCount(); ++i) owners.push_back(&radio->Buttons(i));
      if (auto* label = dynamic_cast<TUniLabel*>(row.Beside); label && label->FocusControl()) owners.push_back(label);
    }
    for (TUniWinControl* extra : extraAccelerated_) owners.push_back(extra);
    // All captions go into one call so that the letters can be shared out over the whole dialog.
    // The list runs parallel to `owners`, and the results are written back by index.
    std::vector<std::u16string> captions;
    for (TUniWinControl* c : owners) captions.push_back(FromW(c->Caption()));
    AssignAccelerators(captions);
    for (size_t i = 0; i < owners.size(); ++i) {
      if (auto* radio = dynamic_cast<TUniGroupButton*>(owners[i])) {
        // A group's buttons take their captions from its items.
        auto* group = dynamic_cast<TUniRadioGroup*>(radio->Parent());
        // The items are addressed by index, but only the button is known here, so its position is
        // found by comparing addresses.
        for (int k = 0; group && k < group->ButtonCount(); ++k)
          if (&group->Buttons(k) == radio) group->Items().Put(k, captions[i]);
      } else {
        owners[i]->SetCaption(W(captions[i]));
      }
    }
    for (size_t i = 0; i < d.order_.size(); ++i) d.order_[i]->SetTabOrder(int(i));
    if (!d.order_.empty()) d.SetActiveControl(d.order_.front());
    // The handler keeps copies of the combo list, the host and the earlier handler, since the
    // builder is gone when the dialog shows. It fills the lists first and calls the earlier
    // handler afterwards, because the one of the insert dialog picks the first entry from the
    // filled list.
    if (!autotextCombos_.empty()) {
      const auto combos = autotextCombos_;
      const TMacroDialogHost host = d.host_;
      auto previous = d.OnShow;
      d.OnShow = [combos, host, previous](TUniForm& form) {
        std::vector<std::u16string> list = host.AutotextList ? host.AutotextList() : std::vector<std::u16string>();
        for (TUniComboBox* combo : combos) {
          // The text is kept and set again, so that refilling the list does not lose what the box
          // already held.
          const std::wstring text = combo->Text();
          combo->Items().Clear();
          for (const std::u16string& a : list) combo->Items().Add(a);
          combo->SetText(text);
        }
        if (previous) previous(form);
      };
    }
  }
  void AlsoAccelerate(TUniWinControl& control) { extraAccelerated_.push_back(&control); }

 private:
  TMacroInsertDialog& d_;
  std::wstring help_;
  TUniLabel* tip_ = nullptr;
  TUniGroupBox* pendingGroup_ = nullptr;
  std::vector<TUniComboBox*> autotextCombos_;
  std::vector<TUniWinControl*> extraAccelerated_;
};

namespace {

// ------------------------------------------------------------ the dialogs

void BuildInput(TDialogBuilder& b) {
  // In this and the other build functions, the order of the calls is both the order of the rows
  // from top to bottom and the order of Tab.
  b.Caption(1220, u"Input", L"input");
  b.Tip(1219, u"Asks for a text while the phrase is inserted.");
  b.Edit(mfHead, 1221, u"Header:", L"DescEdit", true, L"HeadLbl");
  b.Edit(mfDefault, 1222, u"Default:", L"DefEdit", true, L"DefLbl");
  b.Check(mfSingle, 1223, u"Single line", L"SingleCheck");
}

void BuildAsc(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1205, u"ASC", L"asc");
  b.Tip(1207, u"Inserts the character with the code you choose.");
  TUniComboBox& combo = b.Combo(mfText, 1206, u"Character:", L"CharCombo", false);
  // The macro takes a single character, so typing is limited to one.
  SendMessageW(combo.Handle(), CB_LIMITTEXT, 1, 0);
  combo.SetDropDownCount(20);
  // While the list is open, each row shows the code and its character in the system's ANSI code
  // page, for example "65  A". The codes start at 33 and so leave out the control characters and
  // the space. The list is built anew each time it opens, which also undoes the change `OnCloseUp`
  // makes to a row.
  combo.OnDropDown = [](TUniWinControl& c) {
    auto& list = static_cast<TUniComboBox&>(c);
    const unsigned codePage = SystemAnsiCodePage();
    list.Items().Clear();
    for (int code = 33; code <= 255; ++code) {
      const char byte = char(code);
      list.Items().Add(Widen(std::to_string(code)) + u"  " + CodePageToWide(std::string_view(&byte, 1), codePage));
    }
  };
  // Replaces the chosen row by its bare character, as the field must hold only that. In "65  A"
  // the two spaces are found at 2, and the text from 4 on is "A". If nothing was chosen, the text
  // stays as it was.
  combo.OnCloseUp = [](TUniWinControl& c) {
    auto& list = static_cast<TUniComboBox&>(c);
    const int index = list.ItemIndex();
    if (index < 0) return;
    const std::u16string row = list.Items().Get(index);
    const std::u16string bare = row.substr(row.find(u"  ") + 2);
    list.Items().Put(index, bare);
    list.SetItemIndex(index);
    list.SetText(W(bare));
  };
  (void)d;
}

void BuildRnd(TDialogBuilder& b) {
  b.Caption(1245, u"RND", L"rnd");
  b.Spin(mfNumber, 1246, u"Output random value between 0 and X", L"ValueEdit", 1, INT32_MAX, 1);
}

// Shared by dialogs with a single text field. A `tip` of 0 leaves out the tip, as the Url dialog
// does.
void BuildTextField(TDialogBuilder& b, int caption, const char16_t* english, const wchar_t* help, int tip,
                    const char16_t* tipText, int label, const char16_t* labelText, const wchar_t* name) {
  b.Caption(caption, english, help);
  if (tip) b.Tip(tip, tipText);
  b.Edit(mfText, label, labelText, name, true);
}

void BuildLdap(TDialogBuilder& b) {
  b.Caption(1370, u"Active Directory Value", L"adldap");
  TUniComboBox& combo = b.Combo(mfText, 1371, u"Field:", L"ParamCombo", true);
  for (int row = 0; row < 7; ++row) combo.Items().Add(GetLdapAttributeName(row));
  // The rows show translated names only while the list is open; `OnCloseUp` puts the attribute
  // names back, because the macro needs those. The typed text is saved and restored around the
  // exchange, so opening the list does not alter it.
  combo.OnDropDown = [](TUniWinControl& c) {
    auto& list = static_cast<TUniComboBox&>(c);
    const std::wstring text = list.Text();
    for (int row = 0; row < 7; ++row)
      list.Items().Put(row, Translator().GetStringDef(GetLdapMenuStringId(row), GetLdapAttributeName(row)));
    list.SetText(text);
  };
  combo.OnCloseUp = [](TUniWinControl& c) {
    auto& list = static_cast<TUniComboBox&>(c);
    const int index = list.ItemIndex();
    for (int row = 0; row < 7; ++row) list.Items().Put(row, GetLdapAttributeName(row));
    // With a row chosen, the box receives the attribute's name and not the translated text the
    // user clicked. Without one, only the list is put back.
    if (index >= 0) {
      list.SetItemIndex(index);
      list.SetText(W(GetLdapAttributeName(index)));
    }
  };
  TUniLabel& preview = b.Preview();
  // Looks the attribute up for the current user after each change. Whatever the lookup throws, for
  // instance on a half-typed name, ends in an empty preview; an empty name leaves the preview
  // unchanged.
  combo.OnChange = [&preview](TUniWinControl& c) {
    const std::u16string name = FromW(c.Text());
    if (name.empty()) return;
    std::u16string value;
    try {
      value = GetLdapAttribute(name, Widen(GetCurrentUserDN()));
    } catch (...) {
      value.clear();
    }
    preview.SetCaption(W(value));
  };
}

void BuildClipboard(TDialogBuilder& b) {
  b.Caption(1300, u"CLIPBOARD", L"clipboard");
  b.Radio(mfChoice, 1301, u"Actions", L"ActGroup", {{1302, u"Copy"}, {1303, u"Paste"}}, 2);
}

void BuildDateTime(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1279, u"DateTime", L"date");
  b.Tip(1290, u"Inserts the date or time in the format you build.");
  TUniLabel& presetLabel = b.Label(1291, u"Presets:", L"PresetLbl");
  TUniListBox& list = b.Named<TUniListBox>(L"FormatList");
  b.Row(&presetLabel, list, kListHeight);
  TUniLabel& shiftLabel = b.Label(1280, u"Shift:", L"ShiftLbl");
  TStdSpinEdit& shift = b.Named<TStdSpinEdit>(L"ShEdit");
  TUniComboBox& unit = b.Named<TUniComboBox>(L"ShCombo");
  unit.SetStyle(csDropDownList);
  for (int n = 1281; n <= 1285; ++n) {
    static const char16_t* kUnits[] = {u"Minutes", u"Hours", u"Days", u"Months", u"Years"};
    unit.Items().Add(Translator().GetStringDef(n, kUnits[n - 1281]));
  }
  b.Row(&shiftLabel, unit, kComboHeight);
  b.Last().Before = &shift;
  b.Last().BeforeWidth = kSpinWidth;
  // Bound to no field: list, shift, unit and type only serve to write the format text below, and
  // that text is the single value the macro gets. The user can still edit it by hand afterwards.
  TUniRadioGroup& type = b.Radio(kNoField, 1286, u"Output type:", L"TypeGroup",
                                 {{1287, u"Date"}, {1288, u"Day number"}, {1289, u"Week number"}}, 3);
  TUniEdit& format = b.Edit(mfFormat, 1292, u"Format:", L"FormatEdit", true, L"FormatLbl");
  TUniLabel& preview = b.Preview();
  // Rebuilds the format text from the four controls and thereby replaces anything typed into it. A
  // missing choice becomes the first entry, since the rows' indexes go into `BuildDateTimeFormat`.
  // The shift's limits depend on the unit and are set before its position is read.
  auto build = [&list, &shift, &unit, &type, &format] {
    if (list.ItemIndex() < 0) list.SetItemIndex(0);
    if (unit.ItemIndex() < 0) unit.SetItemIndex(0);
    const int32_t limit = DateTimeShiftLimit(unit.ItemIndex());
    shift.SetMin(-limit);
    shift.SetMax(limit);
    format.SetText(W(BuildDateTimeFormat(list.ItemIndex(), shift.Position(), unit.ItemIndex(), type.ItemIndex())));
  };
  list.OnClick = [build](TUniWinControl&) { build(); };
  shift.OnChange = [build](TUniWinControl&) { build(); };
  unit.OnSelect = [build](TUniWinControl&) { build(); };
  type.OnClick = [build](TUniWinControl&) { build(); };
  // While the user types, the format is often incomplete; an exception from formatting it just
  // empties the preview.
  format.OnChange = [&preview, &format](TUniWinControl&) {
    std::u16string shown;
    try {
      shown = Now(FromW(format.Text()));
    } catch (...) {
      shown.clear();
    }
    preview.SetCaption(W(shown));
  };
  // The list shows each preset as the present moment looks in it, while only its index is used.
  // The handler resets everything to no shift, in days (index 2), as a date, and writes a fresh
  // format. When a macro is edited it must therefore run before the stored fields are set.
  d.OnShow = [&list, &shift, &unit, &type, build](TUniForm&) {
    if (list.Items().Count() == 0)
      for (std::u16string_view preset : DateTimePresets()) list.Items().Add(Now(u"-f " + std::u16string(preset)));
    shift.SetPosition(0);
    unit.SetItemIndex(2);
    type.SetItemIndex(0);
    list.SetItemIndex(-1);
    build();
  };
}

void BuildCalendar(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1338, u"Calendar", L"calendar");
  b.Tip(1350, u"Asks for a date in a calendar.");
  TUniLabel& presetLabel = b.Label(1340, u"Date Format", L"PresetLbl");
  TUniListBox& list = b.Named<TUniListBox>(L"FormatList");
  b.Row(&presetLabel, list, kListHeight);
  // No selection counts as the first preset, so the field never holds -1.
  b.Bind(mfPreset, [&list] { return Widen(std::to_string(std::max(0, list.ItemIndex()))); },
         [&list](const std::u16string& v) { list.SetItemIndex(ParseWholeNumber(v).value_or(0)); });
  TUniEdit& head = b.Edit(mfHead, 1341, u"Header:", L"HeadEdit", true, L"FormatLbl");
  b.Group(1343, u"Default value", L"DefGroup");
  TUniRadioButton& current = b.Named<TUniRadioButton>(L"CurRadio");
  current.SetCaption(Text(1344, u"Current date"));
  current.SetChecked(true);
  b.Row(nullptr, current, kCheckHeight);
  TUniRadioButton& shiftRadio = b.Named<TUniRadioButton>(L"ShiftRadio");
  shiftRadio.SetCaption(Text(1345, u"Shift from current date"));
  b.Row(nullptr, shiftRadio, kCheckHeight);
  TStdSpinEdit& shift = b.Named<TStdSpinEdit>(L"ShEdit");
  // These limits fit the unit Days, the first entry; `OnSelect` of the unit adjusts them for the
  // others.
  shift.SetMin(-36500);
  shift.SetMax(36500);
  TUniComboBox& unit = b.Named<TUniComboBox>(L"ShCombo");
  unit.SetStyle(csDropDownList);
  static const char16_t* kUnits[] = {u"Days", u"Months", u"Years"};
  for (int n = 0; n < 3; ++n) unit.Items().Add(Translator().GetStringDef(1347 + n, kUnits[n]));
  b.Row(nullptr, unit, kComboHeight);
  b.Last().Before = &shift;
  b.Last().BeforeWidth = kSpinWidth;
  b.Last().Indent = 20;
  TUniRadioButton& fixed = b.Named<TUniRadioButton>(L"FixedRadio");
  fixed.SetCaption(Text(1346, u"Fixed date"));
  b.Row(nullptr, fixed, kCheckHeight);
  TUniEdit& def = b.Named<TUniEdit>(L"DefEdit");
  b.MacroMenu(def);
  b.Row(nullptr, def, kEditHeight);
  b.Last().Indent = 20;
  b.EndGroup();
  b.Check(mfManual, 1342, u"Show manual input field", L"ManCheck");
  // The three radio buttons share one field: "0" is the current date, "1" the shift and "2" the
  // fixed date. An empty text loads as the current date.
  b.Bind(mfChoice, [&shiftRadio, &fixed] { return fixed.Checked() ? u"2" : shiftRadio.Checked() ? u"1" : u"0"; },
         [&current, &shiftRadio, &fixed](const std::u16string& v) {
           current.SetChecked(v == u"0" || v.empty());
           shiftRadio.SetChecked(v == u"1");
           fixed.SetChecked(v == u"2");
         });
  b.BindSpin(mfShift, shift);
  b.Bind(mfUnit, [&unit] { return unit.ItemIndex() < 0 ? std::u16string() : Widen(std::to_string(unit.ItemIndex())); },
         [&unit](const std::u16string& v) { unit.SetItemIndex(ParseWholeNumber(v).value_or(0)); });
  b.Bind(mfFixed, [&def] { return FromW(def.Text()); }, [&def](const std::u16string& v) { def.SetText(W(v)); });
  b.AlsoAccelerate(current);
  b.AlsoAccelerate(shiftRadio);
  b.AlsoAccelerate(fixed);
  // The limits keep the shift to about a hundred years in each unit: 36500 days, 1200 months or
  // 100 years. The clamp turns an index of -1, no selection, into Days and keeps the array access
  // in range.
  unit.OnSelect = [&shift, &unit](TUniWinControl&) {
    static constexpr int kLimits[] = {36500, 1200, 100};
    const int limit = kLimits[std::clamp(unit.ItemIndex(), 0, 2)];
    shift.SetMin(-limit);
    shift.SetMax(limit);
  };
  fixed.OnClick = [&def](TUniWinControl&) { def.SetFocus(); };
  shiftRadio.OnClick = [&shift, &unit](TUniWinControl&) {
    if (unit.ItemIndex() < 0) unit.SetItemIndex(0);
    shift.SetFocus();
  };
  // Sets only what is still missing, unlike the handler of the date dialog: a chosen preset, a
  // unit or a header that is already there stays.
  d.OnShow = [&list, &unit, &head](TUniForm&) {
    if (list.Items().Count() == 0)
      for (std::u16string_view preset : CalendarPresets()) list.Items().Add(Now(u"-f " + std::u16string(preset)));
    if (list.ItemIndex() < 0) list.SetItemIndex(0);
    if (unit.ItemIndex() < 0) unit.SetItemIndex(0);
    if (head.Text().empty()) head.SetText(Text(1339, u"Calendar"));
  };
}

void BuildEnv(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1210, u"ENV", L"env");
  TUniComboBox& combo = b.Combo(mfText, 1211, u"Variable:", L"EnvCombo", true);
  combo.SetDropDownCount(16);
  if (wchar_t* block = GetEnvironmentStringsW()) {
    const wchar_t* p = block;
    bool first = true;
    // The block is a row of null-terminated strings closed by an empty one. Each step skips the
    // text and its terminator, so "A=1" moves `p` on by 4.
    for (; *p; p += wcslen(p) + 1) {
      const std::wstring entry = p;
      // The block's first entry is a drive's current folder of its own.
      if (first) {
        first = false;
        continue;
      }
      const size_t eq = entry.find(L'=');
      if (eq != std::wstring::npos) combo.Items().Add(u"%" + FromW(entry.substr(0, eq)) + u"%");
    }
    // Takes the address the system returned, which is why the loop walks with `p` and leaves
    // `block` alone.
    FreeEnvironmentStringsW(block);
  }
  TUniLabel& preview = b.Preview();
  combo.OnChange = [&preview](TUniWinControl& c) {
    preview.SetCaption(W(ExpandEnvironment(EnvironmentReference(FromW(c.Text())))));
  };
  // Windows reports typing into a combo box and picking from its list as separate events, and the
  // preview has to follow both.
  combo.OnSelect = combo.OnChange;
  // Picks the first variable only if the box is still empty. Choosing by code does not count as a
  // user's pick, so the handler is called directly to fill the preview.
  d.OnShow = [&combo](TUniForm&) {
    if (combo.Items().Count() > 0 && combo.ItemIndex() < 0 && combo.Text().empty()) {
      combo.SetItemIndex(0);
      if (combo.OnChange) combo.OnChange(combo);
    }
  };
}

void BuildFocus(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1215, u"Focus", L"focus");
  TUniComboBox& combo = b.Combo(mfText, 1216, u"Window title:", L"WndEdit", true);
  combo.SetDropDownCount(16);
  // The titles are gathered each time the dialog shows, as windows come and go. The text of the
  // box is saved before the list is cleared and set again at the end.
  d.OnShow = [&combo](TUniForm&) {
    const std::wstring text = combo.Text();
    combo.Items().Clear();
    std::vector<std::u16string> titles;
    // The callback cannot capture anything, because Windows wants a plain function pointer; the
    // list of titles goes through `LPARAM` instead. `EnumWindows` returns only after the last
    // callback, so the pointer to the local list stays valid throughout. Returning TRUE continues
    // with the next window.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          if (!IsWindowVisible(window)) return TRUE;
          char title[261] = {};
          GetWindowTextA(window, title, 261);
          auto& list = *reinterpret_cast<std::vector<std::u16string>*>(data);
          const std::u16string t = CodePageToWide(title, SystemAnsiCodePage());
          // Windows without a title are left out, and several windows with the same title give one
          // entry.
          if (!t.empty() && std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&titles));
    for (const std::u16string& t : titles) combo.Items().Add(t);
    combo.SetText(text);
  };
}

void BuildSleep(TDialogBuilder& b) {
  b.Caption(1270, u"Sleep", L"sleep");
  b.Spin(mfNumber, 1272, u"Delay:", L"ValueEdit", 1, 10000, 3000);
  TUniLabel& ms = b.Label(1271, u"ms", L"msLbl");
  ms.SetShowAccelChar(false);
  // The unit at the right edge, the spin edit up to it.
  b.Last().FixedWidth = false;
  b.Last().Beside = &ms;
  b.Last().BesideWidth = 30;
}

void BuildPasteOptions(TDialogBuilder& b) {
  b.Caption(1320, u"Paste options", L"pasteoptions");
  b.Tip(1326, u"Sets how the rest of the phrase is pasted.");
  b.Radio(mfChoice, 1321, u"Paste method", L"ActGroup", {{1322, u"Automatic"}, {1323, u"Key-by-Key"}, {1324, u"Clipboard"}});
  b.Spin(mfNumber, 1325, u"Key delay:", L"DelayEdit", 0, 500, 0);
  TUniLabel& ms = b.Label(1271, u"ms");
  ms.SetShowAccelChar(false);
  // The spin edit keeps its fixed width here, so the unit stands directly behind it, 96 + 6 = 102
  // from the left edge of the row. In the sleep dialog the spin edit fills the line and the unit
  // goes to the right edge.
  b.Last().Beside = &ms;
  b.Last().BesideWidth = 30;
}

void BuildLayout(TDialogBuilder& b) {
  b.Caption(1360, u"SetLayout", L"setlayout");
  TUniComboBox& combo = b.Combo(mfText, 1361, u"Available layouts:", L"LayCombo", false, csDropDownList);
  std::vector<HKL> layouts(64);
  const int count = GetKeyboardLayoutList(int(layouts.size()), layouts.data());
  if (count == 0 && GetLastError() != ERROR_SUCCESS) RaiseLastOSError();
  // Runs parallel to the combo's items: entry i is the id of item i. Both functions of the binding
  // need it after this function has returned, so they share its ownership.
  auto ids = std::make_shared<std::vector<std::u16string>>();
  for (int i = 0; i < count; ++i) {
    // The low word of a keyboard layout handle is its language id. It becomes eight uppercase
    // hexadecimal digits, so 0x0409 gives "00000409".
    const LANGID language = LOWORD(reinterpret_cast<UINT_PTR>(layouts[size_t(i)]));
    wchar_t name[128] = {};
    GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SLANGUAGE, name, 128);
    combo.Items().Add(FromW(name[0] ? std::wstring(name) : L"?"));
    char id[16];
    snprintf(id, sizeof id, "%08X", unsigned(language));
    ids->push_back(Widen(id));
  }
  if (count > 0) combo.SetItemIndex(0);
  // The macro stores the id and not the shown name, which varies with the system's language. A
  // loaded id is uppercased to match the digits made above, so "0000040c" finds "0000040C". An id
  // that is not in the list leaves the selection as it is.
  b.Bind(mfText,
         [&combo, ids] { return combo.ItemIndex() >= 0 ? (*ids)[size_t(combo.ItemIndex())] : std::u16string(); },
         [&combo, ids](const std::u16string& v) {
           for (size_t i = 0; i < ids->size(); ++i)
             if (WideUpperCase(v) == (*ids)[i]) combo.SetItemIndex(int(i));
         });
}

// Eight text functions share this dialog and differ only in the caption. `row` must be a key of
// the table: another row that maps to this kind needs an entry here first.
void BuildText(TDialogBuilder& b, int row) {
  static const std::map<int, std::pair<int, const char16_t*>> kCaptions = {
      {29, {1450, u"Length"}},        {31, {1455, u"Trim"}},      {32, {1460, u"Trim left"}},
      {33, {1465, u"Trim right"}},    {36, {1470, u"Lowercase"}}, {37, {1475, u"Uppercase"}},
      {38, {1480, u"Lowercase first letter"}}, {39, {1485, u"Uppercase first letter"}}};
  const auto it = kCaptions.find(row);
  b.Caption(it->second.first, it->second.second, L"stringoperations");
  b.Memo(mfText, 1492, u"Text:", L"StrEdit", true);
}

void BuildSubstr(TDialogBuilder& b) {
  b.Caption(1490, u"Part of text", L"stringoperations");
  b.Memo(mfText, 1492, u"Text:", L"StrEdit", true);
  b.Spin(mfFrom, 1493, u"From:", L"FromEdit", 1, INT32_MAX, 1);
  b.Spin(mfCount, 1494, u"Count:", L"CountEdit", 1, INT32_MAX, 1);
}

void BuildReplace(TDialogBuilder& b) {
  b.Caption(1500, u"Replace", L"stringoperations");
  b.Memo(mfText, 1502, u"Text:", L"StrEdit", true);
  b.Edit(mfOld, 1503, u"Old text:", L"OldEdit", true);
  b.Edit(mfNew, 1504, u"New text:", L"NewEdit", true);
}

void BuildPos(TDialogBuilder& b) {
  b.Caption(1495, u"Position", L"stringoperations");
  b.Memo(mfText, 1497, u"Text:", L"StrEdit", true);
  b.Memo(mfSearch, 1498, u"Search for:", L"SubStrEdit", true, 44);
}

void BuildCond(TDialogBuilder& b) {
  b.Caption(1540, u"Condition", L"cond");
  b.Edit(mfIf, 1541, u"If", L"IfEdit", true);
  b.Edit(mfEquals, 1542, u"=", L"SignEdit", true);
  b.Edit(mfThen, 1543, u"Then", L"ThenEdit", true);
  b.Edit(mfElse, 1544, u"Else", L"ElseEdit", true);
}

void BuildInsert(TDialogBuilder& b, TMacroInsertDialog& d, const TMacroDialogHost& host) {
  b.Caption(1225, u"Insert", L"phrase");
  b.Tip(1227, u"Inserts the phrase with this autotext.");
  TUniComboBox& combo = b.Autotexts(mfAutotext, 1228, u"Autotext:", L"AbbrevCombo");
  TUniCheckBox& html = b.Check(mfHtml, 1229, u"Output HTML", L"HTMLCheck");
  TUniCheckBox& random = b.Check(mfRandom, 1226, u"Random", L"RndCheck");
  random.SetEnabled(false);
  // Random can be chosen only when the host calls the autotext ambiguous, and HTML output only
  // when the host does not report a folder through `folder`. Since a disabled check box gives an
  // empty value, switching them off also removes them from the macro. The text of a picked entry
  // is read from the list by its index.
  combo.OnSelect = [&combo, &html, &random, host](TUniWinControl&) {
    bool folder = false;
    const std::u16string text = combo.ItemIndex() >= 0 ? combo.Items().Get(combo.ItemIndex()) : FromW(combo.Text());
    const bool ambiguous = host.IsAmbiguousAutotext && host.IsAmbiguousAutotext(text, folder);
    random.SetEnabled(ambiguous);
    html.SetEnabled(!folder);
  };
  auto previous = d.OnShow;
  // The earlier handler goes first. The first autotext is then preselected only if the box is
  // empty, and `OnSelect` is called directly so that both check boxes match it.
  d.OnShow = [&combo, previous](TUniForm& form) {
    if (previous) previous(form);
    if (combo.Items().Count() > 0 && combo.Text().empty()) {
      combo.SetItemIndex(0);
      if (combo.OnSelect) combo.OnSelect(combo);
    }
  };
}

void BuildMsgBox(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1438, u"MsgBox", L"msgbox");
  b.Tip(1444, u"Shows a message box; each button can insert a phrase.");
  TUniEdit& head = b.Edit(mfHead, 1439, u"Window title text:", L"HeadEdit", true, L"TitleLbl");
  head.SetMaxLength(128);
  TUniMemo& message = b.Memo(mfMessage, 1440, u"Message text:", L"MsgMemo", true, 50);
  message.SetMaxLength(1000);
  b.Group(1441, u"Buttons:", L"ButtonsGroup");
  TUniComboBox& mode = b.Named<TUniComboBox>(L"ModeCombo");
  mode.SetStyle(csDropDownList);
  mode.Items().Add(Translator().GetStringDef(1442, u"Yes / No / Cancel"));
  mode.Items().Add(Translator().GetStringDef(1443, u"OK / Cancel"));
  b.Row(nullptr, mode, kComboHeight);
  struct TButtonRow {
    TUniLabel* Label;
    TUniComboBox* Combo;
    TUniRadioButton* Radio;
  };
  auto rows = std::make_shared<std::vector<TButtonRow>>();
  static const TMacroField kFields[] = {mfButton1, mfButton2, mfButton3};
  static const int kLabels[] = {811, 812, 814};
  static const char16_t* kWords[] = {u"Yes", u"No", u"Cancel"};
  for (int i = 0; i < 3; ++i) {
    const std::wstring n = std::to_wstring(i + 1);
    TUniLabel& label = b.Label(kLabels[i], kWords[i], (L"Btn" + n + L"Lbl").c_str());
    TUniComboBox& combo = b.Autotexts(kFields[i], 0, u"", (L"Btn" + n + L"Combo").c_str());
    // The autotext row's own label is the button's name.
    b.Last().Label->SetVisible(false);
    // `Autotexts` gave the row a label of its own, which is now hidden and replaced. Linking the
    // new label to the combo is what makes `Finish` give it a letter.
    b.Last().Label = &label;
    label.SetFocusControl(&combo);
    TUniRadioButton& radio = b.Named<TUniRadioButton>((L"Btn" + n + L"Radio").c_str());
    radio.SetCaption(W(WideStripHotkey(Translator().GetStringDef(1743, u"Default"))));
    // Only the first of the three radio buttons is a stop for Tab; the arrow keys move between
    // them, as is usual for radio buttons.
    radio.SetTabStop(i == 0);
    b.Last().Beside = &radio;
    b.Last().BesideWidth = 90;
    rows->push_back({&label, &combo, &radio});
  }
  b.EndGroup();
  b.Bind(mfChoice, [&mode] { return Widen(std::to_string(std::max(0, mode.ItemIndex()))); },
         [&mode](const std::u16string& v) {
           mode.SetItemIndex(ParseWholeNumber(v).value_or(0));
           // Setting the index by code does not raise the event of a user's choice, so the handler
           // is called to bring labels and visible rows in line with the mode.
           if (mode.OnSelect) mode.OnSelect(mode);
         });
  // The field is the index of the default button. Hidden radio buttons are passed over, and with
  // none left the result is "0", the first button.
  b.Bind(mfDefaultButton,
         [rows] {
           for (size_t i = 0; i < rows->size(); ++i)
             if ((*rows)[i].Radio->Checked() && (*rows)[i].Radio->Visible()) return Widen(std::to_string(i));
           return std::u16string(u"0");
         },
         [rows](const std::u16string& v) {
           const int n = ParseWholeNumber(v).value_or(0);
           for (int i = 0; i < 3; ++i) (*rows)[size_t(i)].Radio->SetChecked(i == n);
         });
  // Each label's word without its language accelerator, with the letter
  // the dialog gave the row's label kept.
  mode.OnSelect = [&mode, rows](TUniWinControl&) {
    const bool okCancel = mode.ItemIndex() == 1;
    auto& r = *rows;
    // Changes the word of a label and keeps its letter if the new word contains it, ignoring case.
    // "&No" becoming "Cancel" finds the n at index 2 and gives "Ca&ncel"; "&Yes" becoming "OK" has
    // no y, so the label goes without a letter.
    auto relabel = [](TUniLabel& label, int number, const char16_t* english) {
      const std::u16string old = FromW(label.Caption());
      const std::u16string letter = WideGetHotkey(old);
      std::u16string text = WideStripHotkey(Translator().GetStringDef(number, english));
      const size_t at = letter.empty() ? std::u16string::npos : WideLowerCase(text).find(WideLowerCase(letter));
      if (at != std::u16string::npos) text.insert(at, 1, u'&');
      label.SetCaption(W(text));
    };
    // With OK / Cancel the third row disappears and the first keeps only its label and radio
    // button. The first label must then lead to the radio button, because a hidden combo cannot
    // take the focus.
    r[0].Combo->SetVisible(!okCancel);
    r[2].Label->SetVisible(!okCancel);
    r[2].Combo->SetVisible(!okCancel);
    r[2].Radio->SetVisible(!okCancel);
    if (okCancel) {
      relabel(*r[0].Label, 813, u"OK");
      relabel(*r[1].Label, 814, u"Cancel");
      r[0].Label->SetFocusControl(r[0].Radio);
    } else {
      relabel(*r[0].Label, 811, u"Yes");
      relabel(*r[1].Label, 812, u"No");
      relabel(*r[2].Label, 814, u"Cancel");
      r[0].Label->SetFocusControl(r[0].Combo);
    }
    // Each change of the mode makes the first button the default again. `SetFields` therefore has
    // to load the default button after the mode.
    for (size_t i = 0; i < r.size(); ++i) r[i].Radio->SetChecked(i == 0);
  };
  auto previous = d.OnShow;
  d.OnShow = [&mode, previous](TUniForm& form) {
    if (previous) previous(form);
    if (mode.ItemIndex() < 0) {
      mode.SetItemIndex(0);
      mode.OnSelect(mode);
    }
  };
}

void BuildSetVar(TDialogBuilder& b) {
  b.Caption(1520, u"SetVar", L"setvar");
  b.Tip(1521, u"Sets the value of a variable.");
  b.Spin(mfNumber, 1522, u"New value:", L"ValueEdit", INT32_MIN, INT32_MAX, 0);
  b.Spin(mfIncrement, 1523, u"New Increment:", L"IncEdit", INT32_MIN, INT32_MAX, 0);
  b.Autotexts(mfAutotext, 1524, u"Autotext:", L"ATextCombo");
}

void BuildSetPhrase(TDialogBuilder& b) {
  b.Caption(1430, u"SetPhrase", L"setphrase");
  b.Edit(mfDescription, 1431, u"Description:", L"DescEdit", true);
  b.Memo(mfContent, 1432, u"Content:", L"ContentMemo", true);
  b.Autotexts(mfAutotext, 1433, u"Autotext:", L"ATextCombo");
  // The parent folder is offered from the same list of autotexts as the phrase's own autotext
  // above.
  b.Autotexts(mfFolder, 1434, u"Parent folder:", L"ParentCombo");
}

void BuildExplode(TDialogBuilder& b) {
  b.Caption(1545, u"Explode", L"setphrase");
  b.Memo(mfText, 1546, u"Text:", L"TextMemo", true);
  b.Edit(mfDelimiters, 1547, u"Delimiters:", L"DelimEdit", true);
  b.Autotexts(mfFolder, 1548, u"Parent folder:", L"ParentCombo");
}

void BuildRun(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1250, u"Run", L"run");
  TUniEdit& path = b.Edit(mfPath, 1251, u"Filepath:", L"PathEdit", true);
  TUniButton& browsePath = b.Browse(1252, L"BrowsePathBtn");
  b.Edit(mfParams, 1253, u"Parameters:", L"ParamEdit", true);
  TUniEdit& dir = b.Edit(mfDirectory, 1254, u"Working directory:", L"DirEdit", true);
  TUniButton& browseDir = b.Browse(1255, L"BrowseDirBtn");
  browsePath.OnClick = [&path, &d](TUniWinControl&) {
    TUniOpenDialog open;
    open.Filter = L"Executable files|*.exe;*.com;*.bat";
    open.Title = L"Select application to execute";
    open.Options = open.Options | ofFileMustExist;
    if (open.Execute(d.Handle())) path.SetText(open.FileName());
  };
  browseDir.OnClick = [&dir, &d](TUniWinControl&) {
    TUniOpenDialog open;
    open.Title = L"Select working directory";
    // The open dialog chooses files, so a placeholder name lets the user confirm while standing in
    // a folder. Only the folder part of the result is used: "C:\Work\{NO NEED}" sets the folder
    // C:\Work.
    open.SetFileName(L"{NO NEED}");
    if (open.Execute(d.Handle())) dir.SetText(W(WideExtractFilePath(FromW(open.FileName()))));
  };
}

// Rows 27 and 28 and the general open macro share one file path field; the row changes only the
// caption and the tip.
void BuildOpen(TDialogBuilder& b, TMacroInsertDialog& d, int row) {
  if (row == 27) {
    b.Caption(1510, u"Text file", L"open");
    b.Tip(1511, u"Inserts the text of a file.");
  } else if (row == 28) {
    b.Caption(1515, u"Picture file", L"open");
    b.Tip(1516, u"Inserts a picture file.");
  } else {
    b.Caption(1240, u"Open", L"open");
    b.Tip(1243, u"Opens a file with the program it belongs to.");
  }
  TUniEdit& path = b.Edit(mfText, 1241, u"Filepath:", L"PathEdit", true, L"PathLbl");
  TUniButton& browse = b.Browse(1242, L"BrowsePathBtn");
  browse.OnClick = [&path, &d](TUniWinControl&) {
    TUniOpenDialog open;
    open.Options = open.Options | ofFileMustExist | ofPathMustExist;
    if (open.Execute(d.Handle())) path.SetText(open.FileName());
  };
}

void BuildFolder(TDialogBuilder& b, TMacroInsertDialog& d) {
  b.Caption(1330, u"OpenFolder", L"openfolder");
  TUniEdit& path = b.Edit(mfPath, 1331, u"Folder path:", L"PathEdit", true);
  TUniButton& browse = b.Browse(1332, L"BrowsePathBtn");
  b.Check(mfSelect, 1333, u"Select", L"SelCheck");
  browse.OnClick = [&path, &d](TUniWinControl&) {
    BROWSEINFOW info{};
    info.hwndOwner = d.Handle();
    // Restricts the choice to folders of the file system, because others have no path to put into
    // the field.
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    if (LPITEMIDLIST list = SHBrowseForFolderW(&info)) {
      // `SHGetPathFromIDListW` takes no length and expects room for `MAX_PATH` characters.
      wchar_t chosen[MAX_PATH] = {};
      if (SHGetPathFromIDListW(list, chosen)) path.SetText(chosen);
      // The item list belongs to the caller and is released whether or not it yielded a path.
      // After a cancel there is no list, and the field stays unchanged.
      CoTaskMemFree(list);
    }
  };
}

void BuildUrl(TDialogBuilder& b) { BuildTextField(b, 1275, u"Url", L"url", 0, u"", 1276, u"URL:", L"UrlEdit"); }

void BuildMail(TDialogBuilder& b, TMacroInsertDialog& d, TMacroDialog kind) {
  b.Caption(1230, u"Mail", L"email");
  b.Edit(mfTo, 1231, u"To:", L"ToEdit", true);
  b.Edit(mfCc, 1232, u"CC:", L"CCEdit", true);
  b.Edit(mfBcc, 1233, u"BCC:", L"BccEdit", true);
  b.Edit(mfSubject, 1234, u"Subject:", L"SubjEdit", true);
  // The plain mail dialog stops at the subject and the text. Attachments and sending belong to the
  // other two kinds, and HTML to the Outlook kind alone.
  if (kind != mdMail) {
    TUniEdit& attach = b.Edit(mfAttach, 1235, u"Attachments:", L"AttachEdit", true);
    TUniButton& open = b.Browse(1242, L"OpenBtn");
    open.OnClick = [&attach, &d](TUniWinControl&) {
      TUniOpenDialog dialog;
      dialog.Filter = L"All Files|*.*";
      dialog.Options = dialog.Options | ofAllowMultiSelect | ofFileMustExist;
      if (!dialog.Execute(d.Handle())) return;
      // New files are added to those already listed, with a bar between the names: "a.txt" and two
      // chosen files b and c give "a.txt|b|c".
      std::wstring text = attach.Text();
      for (int i = 0; i < dialog.Files().Count(); ++i) {
        if (!text.empty()) text += L"|";
        text += W(dialog.Files().Get(i));
      }
      attach.SetText(text);
    };
    if (kind == mdMailOutlook) b.Check(mfHtml, 1236, u"Create as HTML", L"HTMLCheck");
    b.Check(mfSend, 1237, u"Send immidiately", L"SendCheck");
  }
  b.Memo(mfBody, 1700, u"Text:", L"BodyMemo", true, 120);
  b.Last().Stretch = true;
}

void BuildSimKey(TDialogBuilder& b) {
  b.Caption(1260, u"Simulate keystrokes", L"key");
  TUniComboBox& mods = b.Combo(kNoField, 1261, u"Modifiers:", L"ModCombo", false, csDropDownList);
  mods.SetDropDownCount(14);
  mods.Items().Add(Translator().GetStringDef(1569, u"None"));
  static const char16_t* kMods[] = {u"Ctrl",      u"Shift",     u"Alt",        u"Win",           u"Ctrl+Alt",
                                    u"Ctrl+Shift", u"Ctrl+Win", u"Alt+Shift",  u"Alt+Win",       u"Win+Shift",
                                    u"Ctrl+Alt+Shift", u"Ctrl+Alt+Win", u"Ctrl+Shift+Win"};
  // String ids and table run in step, from 1570 for Ctrl to 1582 for the last entry. The position
  // is also what the macro stores, so a new entry may only go to the end of both.
  for (int i = 0; i < 13; ++i) mods.Items().Add(Translator().GetStringDef(1570 + i, kMods[i]));
  mods.SetItemIndex(0);
  TUniComboBox& keys = b.Combo(kNoField, 1262, u"Function keys:", L"KeysCombo", false, csDropDownList);
  keys.SetDropDownCount(16);
  keys.Items().Add(u"");
  static const char16_t* kKeys[] = {u"F1",  u"F2",   u"F3",    u"F4",       u"F5",        u"F6",    u"F7",
                                    u"F8",  u"F9",   u"F10",   u"F11",      u"F12",       u"F13",   u"F14",
                                    u"F15", u"F16",  u"Insert", u"Home",    u"End",       u"PageDown", u"PageUp",
                                    u"Backspace", u"Tab", u"Break", u"Del", u"Left",      u"Right", u"Up",
                                    u"Down", u"Enter", u"Esc", u"Standby", u"PrintScreen", u"Space"};
  for (int i = 0; i < 34; ++i) keys.Items().Add(Translator().GetStringDef(1801 + i, kKeys[i]));
  keys.SetItemIndex(0);
  TUniEdit& chars = b.Edit(mfChars, 1263, u"Chars:", L"CharsEdit", false);
  b.Spin(mfCount, 1264, u"Count:", L"CountEdit", 1, 10000, 1);
  // The first item, None, is stored as an empty text and the others as their index less one: Ctrl,
  // item 1, becomes "0". Loading reverses this, and a text that is no number gives -1 + 1 = 0,
  // None again.
  b.Bind(mfModifier, [&mods] { return mods.ItemIndex() <= 0 ? std::u16string() : Widen(std::to_string(mods.ItemIndex() - 1)); },
         [&mods](const std::u16string& v) { mods.SetItemIndex(v.empty() ? 0 : ParseWholeNumber(v).value_or(-1) + 1); });
  // Index 0 is the empty entry, so here F1 is "1" without any shift. A disabled list gives "0", no
  // key.
  b.Bind(mfKey, [&keys] { return keys.Enabled() ? Widen(std::to_string(std::max(0, keys.ItemIndex()))) : u"0"; },
         [&keys](const std::u16string& v) { keys.SetItemIndex(ParseWholeNumber(v).value_or(0)); });
  // A function key and typed characters exclude each other: text in one field disables the list,
  // and a chosen key disables the field. Clearing the one in use frees the other.
  auto update = [&keys, &chars] {
    keys.SetEnabled(chars.Text().empty());
    chars.SetEnabled(keys.ItemIndex() <= 0);
  };
  keys.OnSelect = [update](TUniWinControl&) { update(); };
  chars.OnChange = [update](TUniWinControl&) { update(); };
}

// None of the fields here offers the macro menu, unlike the text fields of most other dialogs:
// each is created with `macros` false.
void BuildFormDialog(TDialogBuilder& b, TMacroInsertDialog& d, TMacroDialog kind) {
  switch (kind) {
    case mdForm: {
      b.Caption(1710, u"Form", L"form");
      b.Edit(mfText, 1711, u"Title:", L"TextEdit", false);
      b.Spin(mfWidth, 1712, u"Width:", L"WidthEdit", 0, 1280, 0);
      TUniLabel& note = b.Label(1713, u"(use 0 for default)");
      note.SetShowAccelChar(false);
      b.Last().Beside = &note;
      b.Last().BesideWidth = 150;
      break;
    }
    case mdFormText: {
      b.Caption(1720, u"Form text", L"form");
      TUniEdit& text = b.Edit(mfText, 1700, u"Text:", L"TextEdit", false);
      b.Edit(mfLink, 1721, u"Link:", L"LinkEdit", false);
      b.Edit(mfHint, 1703, u"Hint:", L"HintEdit", false);
      // An empty text disables OK. The button does not exist yet while this function runs, so the
      // handler goes through `d` and reads `OkBtn` only when the event comes.
      text.OnChange = [&d, &text](TUniWinControl&) { d.OkBtn->SetEnabled(!text.Text().empty()); };
      break;
    }
    case mdFormEdit:
      b.Caption(1730, u"Form edit box", L"form");
      b.Edit(mfText, 1700, u"Text:", L"TextEdit", false);
      b.Memo(mfDefault, 1702, u"Default:", L"DefMemo", false);
      b.Edit(mfHint, 1703, u"Hint:", L"HintEdit", false);
      b.Check(mfSingle, 1732, u"Single line", L"SingleCheck");
      b.Check(mfRequired, 1701, u"Required", L"ReqCheck");
      break;
    case mdFormCheck:
      b.Caption(1740, u"Form check box", L"form");
      b.Edit(mfText, 1700, u"Text:", L"TextEdit", false);
      b.Memo(mfChecked, 1741, u"Checked value:", L"CheckedMemo", false, 44);
      b.Memo(mfUnchecked, 1742, u"Unchecked value:", L"UncheckedMemo", false, 44);
      b.Edit(mfHint, 1703, u"Hint:", L"HintEdit", false);
      b.Check(mfDefault, 1743, u"Default", L"DefCheck");
      break;
    case mdFormCombo:
      b.Caption(1750, u"Form combo box", L"form");
      b.Edit(mfText, 1700, u"Text:", L"TextEdit", false);
      b.Memo(mfValues, 1751, u"Values:", L"ValMemo", false);
      b.Edit(mfDefault, 1702, u"Default:", L"DefEdit", false);
      b.Edit(mfHint, 1703, u"Hint:", L"HintEdit", false);
      b.Check(mfRequired, 1701, u"Required", L"ReqCheck");
      break;
    default:
      break;
  }
}

// The mail dialogs get a border that can be dragged; the others are of fixed size. This is a free
// function of the kind because the base class needs the style before `kind_` is initialised, which
// is also why the constructor works the kind out twice.
DWORD StyleOf(TMacroDialog kind) {
  if (kind == mdMail || kind == mdMailMapi || kind == mdMailOutlook)
    return WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
  return DialogStyle();
}

}  // namespace

// ------------------------------------------------------------ the form

TMacroInsertDialog::TMacroInsertDialog(int row, const TMacroDialogHost& host)
    : TUniForm(L"TMacroInsertDialog", L"", StyleOf(MacroDialogOf(row, host.MailMode, host.MailClientInstalled)),
               WS_EX_DLGMODALFRAME, 340, 200),
      row_(row),
      kind_(MacroDialogOf(row, host.MailMode, host.MailClientInstalled)),
      host_(host),
      macroMenu_(std::make_unique<TMacroPopup>()) {
  TDialogBuilder b(*this);
  switch (kind_) {
    case mdInput: BuildInput(b); break;
    case mdAsc: BuildAsc(b, *this); break;
    case mdRnd: BuildRnd(b); break;
    case mdCalc:
      BuildTextField(b, 1530, u"Calculate", L"calc", 1531, u"Calculates an expression.", 1532, u"Expression:", L"ve");
      break;
    case mdLdap: BuildLdap(b); break;
    case mdMail:
    case mdMailMapi:
    case mdMailOutlook:
      width_ = 400;
      BuildMail(b, *this, kind_);
      break;
    case mdClipboard: BuildClipboard(b); break;
    case mdInsert: BuildInsert(b, *this, host_); break;
    case mdDateTime: BuildDateTime(b, *this); break;
    case mdCalendar: BuildCalendar(b, *this); break;
    case mdMsgBox: BuildMsgBox(b, *this); break;
    case mdSetVar: BuildSetVar(b); break;
    case mdSetPhrase: BuildSetPhrase(b); break;
    case mdRun: BuildRun(b, *this); break;
    case mdOpen: BuildOpen(b, *this, row); break;
    case mdFolder: BuildFolder(b, *this); break;
    case mdUrl: BuildUrl(b); break;
    case mdEnv: BuildEnv(b, *this); break;
    case mdFocus: BuildFocus(b, *this); break;
    case mdSleep: BuildSleep(b); break;
    case mdPasteOptions: BuildPasteOptions(b); break;
    case mdText: BuildText(b, row); break;
    case mdSubstr: BuildSubstr(b); break;
    case mdReplace: BuildReplace(b); break;
    case mdPos: BuildPos(b); break;
    case mdSimKey: BuildSimKey(b); break;
    case mdForm:
    case mdFormText:
    case mdFormEdit:
    case mdFormCheck:
    case mdFormCombo:
      BuildFormDialog(b, *this, kind_);
      break;
    case mdLayout: BuildLayout(b); break;
    case mdCond: BuildCond(b); break;
    case mdExplode: BuildExplode(b); break;
    case mdNone: break;
  }
  b.Finish();
  // A `minWidth_` other than 0 is also the sign for `LayOut` and `WndProc` that the window can be
  // resized. The kinds handled here must match those to which `StyleOf` gives a sizing border.
  if (kind_ == mdMail) {
    minWidth_ = 310;
    minHeight_ = 280;
  } else if (kind_ == mdMailMapi || kind_ == mdMailOutlook) {
    minWidth_ = 310;
    minHeight_ = 400;
  }
  // Wraps the handlers set so far: the layout is done again with the dpi the window has when it
  // shows, and then the dialog's own handler runs.
  auto shown = OnShow;
  OnShow = [this, shown](TUniForm& form) {
    LayOut();
    if (shown) shown(form);
  };
  // Gives the window its size before it is shown, so that it can be centred on its owner.
  LayOut();
}

// Defined here because the form's rows can be destroyed only where `TRow` is a complete type.
TMacroInsertDialog::~TMacroInsertDialog() = default;

TUniPopupMenu& TMacroInsertDialog::MacroMenu() { return macroMenu_->Menu(); }

// Returns only the parameters; `ComposeMacroByDialog` joins them with the keyword through
// `MacroTextOf`.
std::u16string TMacroInsertDialog::GetParams() const {
  TComposeContext context;
  context.CodePage = SystemAnsiCodePage();
  return ComposeMacroParams(kind_, Fields(), context);
}

TMacroFields TMacroInsertDialog::Fields() const {
  TMacroFields fields;
  for (const TBinding& binding : bindings_) {
    std::u16string value = binding.Get();
    // A control the user cannot use gives nothing.
    fields.Set(binding.Field, std::move(value));
  }
  return fields;
}

// Works in three passes. In the message box dialog, setting the choice calls the handler that
// makes the first button the default, so the default button has to come after it. Setting it
// earlier would lose the stored value.
void TMacroInsertDialog::SetFields(const TMacroFields& fields) {
  for (const TBinding& binding : bindings_)
    if (binding.Field != mfChoice && binding.Field != mfDefaultButton) binding.Set(fields.Text(binding.Field));
  // The choices last: their events may reset rows set above.
  for (const TBinding& binding : bindings_)
    if (binding.Field == mfChoice) binding.Set(fields.Text(binding.Field));
  for (const TBinding& binding : bindings_)
    if (binding.Field == mfDefaultButton) binding.Set(fields.Text(binding.Field));
}

// Searches depth first and returns the first control with that name, or null. The recursion goes
// through `std::function`, since a lambda cannot call itself by name.
TUniWinControl* TMacroInsertDialog::Control(const std::wstring& name) const {
  std::function<TUniWinControl*(const TUniWinControl&)> find = [&](const TUniWinControl& parent) -> TUniWinControl* {
    for (const auto& child : parent.Controls()) {
      if (child->Name() == name) return child.get();
      if (TUniWinControl* inner = find(*child)) return inner;
    }
    return nullptr;
  };
  return find(*this);
}

void TMacroInsertDialog::FieldMacroMenu(TUniWinControl& field, int x, int y) {
  const HWND edit = EditWindowOf(field);
  // The position is read before the menu opens, because the menu may run a whole dialog of its own
  // that takes the focus from the field.
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::u16string chosen = macroMenu_->Popup(x, y, kEditFieldKinds, host_);
  if (chosen.empty()) return;
  // Before the character at the caret; a selection stays.
  SendMessageW(edit, EM_SETSEL, start, start);
  const std::wstring text = W(chosen);
  // With nothing selected this only inserts: in "abcdef" with "cd" selected, `start` is 2 and the
  // macro lands between b and c. TRUE lets the user undo the insertion.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  ::SetFocus(edit);
}

// Places everything in units of 96 dpi. A hidden or fixed window takes its size from the rows,
// while a visible resizable one keeps the user's size and the rows adapt. The flag stops the
// recursion that would start when `SetClientSize` causes a `WM_SIZE` and `WndProc` calls this
// method again.
void TMacroInsertDialog::LayOut() {
  if (laying_) return;
  laying_ = true;
  const int dpi = WindowDpi(Handle());
  RECT client{};
  GetClientRect(Handle(), &client);
  int width = width_;
  // The client size is in pixels and is converted first: 600 pixels at 144 dpi are 400 units.
  if (minWidth_ && IsWindowVisible(Handle())) width = std::max(minWidth_, MulDiv(client.right, 96, dpi));
  const int inner = width - 2 * kMargin;
  const int labelHeight = std::max<int>(15, MessageTextSize96(L"Ag", 0, dpi).cy);
  int y = kMargin;
  for (const auto& child : Controls())
    if (child->Name() == L"TipLbl") {
      const int h = std::max<int>(15, MessageTextSize96(child->Caption(), inner, dpi).cy);
      child->SetBounds(kMargin, y, inner, h);
      y += h + kTipGap;
    }
  // The stretching row takes what a resizable form has beyond its rows.
  int spare = 0;
  if (minWidth_ && IsWindowVisible(Handle())) {
    // Adds up the same heights and gaps that the loop below uses, plus the button line and the
    // lower margin. A change to the spacing of rows must be made in both places, or the buttons
    // move off the bottom edge.
    int needed = y;
    for (const TRow& row : rows_) needed += (row.Label && row.Label->Visible() ? labelHeight + kLabelGap : 0) + row.Height + kRowGap;
    needed += kButtonHeight + kMargin;
    spare = std::max(0, MulDiv(client.bottom, 96, dpi) - needed);
  }
  TUniGroupBox* group = nullptr;
  int groupTop = 0;
  int indent = 0;
  for (const TRow& row : rows_) {
    // Leaves room for the caption of the box and moves its rows in by 10 on each side. At a width
    // of 400, `inner` is 376, and a row in the group has 356.
    if (row.OpensGroup) {
      group = row.OpensGroup;
      groupTop = y;
      y += labelHeight + 4;
      indent = 10;
    }
    const int left = kMargin + indent + row.Indent;
    int w = inner - indent * 2 - row.Indent;
    if (row.Label && row.Label->Visible() && row.Label != row.Beside) {
      row.Label->SetBounds(left, y, w, labelHeight);
      y += labelHeight + kLabelGap;
    }
    const int height = row.Height + (row.Stretch ? spare : 0);
    int x = left;
    if (row.Before) {
      row.Before->SetBounds(x, y, row.BeforeWidth, height);
      x += row.BeforeWidth + 6;
      w -= row.BeforeWidth + 6;
    }
    if (row.Beside) {
      // With a width of 400, a browse button of 27 leaves the edit 376 - 33 = 343. The button
      // starts at 12 + 343 + 6 = 361 and ends at 388, exactly at the right margin. A label beside
      // the control is moved down by 4 to line up with the control's text.
      w -= row.BesideWidth + 6;
      const bool label = dynamic_cast<TUniLabel*>(row.Beside) != nullptr;
      row.Beside->SetBounds(x + (row.FixedWidth ? row.Width : w) + 6, y + (label ? 4 : 0), row.BesideWidth,
                            label ? labelHeight : height);
    }
    row.Control->SetBounds(x, y, row.FixedWidth ? std::min(row.Width, w) : w, height);
    y += height + kRowGap;
    // The height of the box is known only after its last row, so the frame is placed here, from
    // the remembered top to the current position.
    if (row.ClosesGroup && group) {
      group->SetBounds(kMargin, groupTop, inner, y - groupTop);
      // The frame lies below the rows it holds, so that it paints none of
      // them over.
      SetWindowPos(group->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      y += kRowGap;
      group = nullptr;
      indent = 0;
    }
  }
  // Three buttons and two gaps of 6 make 237. At a width of 400 they start at 151, 232 and 313,
  // and the last one ends at 388, at the right margin.
  const int buttons = kButtonWidth * 3 + 12;
  const int bx = width - kMargin - buttons;
  if (OkBtn) OkBtn->SetBounds(bx, y, kButtonWidth, kButtonHeight);
  if (CancelBtn) CancelBtn->SetBounds(bx + kButtonWidth + 6, y, kButtonWidth, kButtonHeight);
  if (HelpBtn) HelpBtn->SetBounds(bx + 2 * (kButtonWidth + 6), y, kButtonWidth, kButtonHeight);
  const int height = y + kButtonHeight + kMargin;
  // Once a resizable window is visible its size belongs to the user; setting it here would undo
  // each drag of the border.
  if (!(minWidth_ && IsWindowVisible(Handle()))) SetClientSize(width, height);
  laying_ = false;
}

LRESULT TMacroInsertDialog::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (minWidth_) {
    if (msg == WM_GETMINMAXINFO) {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const int dpi = WindowDpi(Handle());
      // The minimum is for the client area and is scaled to the window's dpi: 310 at 192 dpi asks
      // for 622 pixels. `AdjustWindowRectEx` adds the border and the title, since the tracking
      // size means the whole window.
      RECT r{0, 0, MulDiv(minWidth_ + 1, dpi, 96), MulDiv(minHeight_ + 1, dpi, 96)};
      AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                         DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
      info->ptMinTrackSize.x = r.right - r.left;
      info->ptMinTrackSize.y = r.bottom - r.top;
      return 0;
    }
    if (msg == WM_SIZE) {
      // The base class handles the new size first; the rows are then placed within it.
      const LRESULT result = TUniForm::WndProc(msg, wParam, lParam);
      LayOut();
      return result;
    }
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

// ------------------------------------------------------------ composing

void SetMacroDialogWatcher(std::function<void(TMacroInsertDialog&)> watcher) { Watcher() = std::move(watcher); }

// Returns the complete macro text, or an empty one if the row is out of range or the user does not
// confirm. A macro without a dialog needs no parameters and comes back at once as its keyword
// between "{#" and "}".
std::u16string ComposeMacroByDialog(int row, const TMacroDialogHost& host, const TMacroFields* edit) {
  if (row < 0 || row >= kMacroCount) return {};
  if (MacroDialogOf(row, host.MailMode, host.MailClientInstalled) == mdNone)
    return u"{#" + std::u16string(MacroTable(row).Keyword) + u"}";
  TMacroInsertDialog dialog(row, host);
  dialog.SetSyntax(MacroTable(row).Syntax);
  SetFormOwner(dialog, host.Owner);
  CenterOnWindow(dialog, host.Owner);
  if (edit) {
    // The defaults the dialog sets when shown come first.
    if (dialog.OnShow) dialog.OnShow(dialog);
    dialog.SetFields(*edit);
    // Replaces the show handler that was already run above. Running it again in `ShowModal` would,
    // in the date dialog for example, overwrite the fields just loaded; only the layout is still
    // needed.
    dialog.OnShow = [](TUniForm& form) { static_cast<TMacroInsertDialog&>(form).LayOut(); };
  }
  // Called when the dialog is fully prepared but not yet visible, as `ShowModal` returns only
  // after it has closed.
  if (Watcher()) Watcher()(dialog);
  if (dialog.ShowModal() != mrOk) return {};
  return MacroTextOf(row, dialog.GetParams());
}

// Refills `root` from scratch, so it can be called before each opening. The entries are clicked
// after this function has returned, and their handlers therefore keep copies of `insert`, `host`
// and the row instead of references. A cancelled dialog gives an empty text and `insert` is not
// called.
void FillMacroPopup(TUniMenuItem& root, TMacroKinds kinds, const TMacroDialogHost& host,
                    const std::function<void(const std::u16string& text)>& insert) {
  root.Clear();
  const auto entries = BuildMacroMenu(kinds, host.Switches);
  auto text = [](int number, const std::u16string& fallback) { return W(Translator().GetStringDef(number, fallback)); };
  std::function<void(TUniMenuItem&, const std::vector<TMacroMenuEntry>&)> add =
      [&](TUniMenuItem& menu, const std::vector<TMacroMenuEntry>& list) {
        for (const TMacroMenuEntry& e : list) {
          switch (e.Kind) {
            case TMacroMenuEntry::Separator:
              menu.AddSeparator();
              break;
            case TMacroMenuEntry::Group:
              add(menu.Add(text(e.TextId, u"Macros")), e.Children);
              break;
            case TMacroMenuEntry::DirectoryRow: {
              const int ldap = e.LdapRow;
              // A row without an attribute name stands for any other field and is offered as
              // "Other field...".
              menu.Add(text(e.TextId, GetLdapAttributeName(ldap).empty() ? u"Other field..." : GetLdapAttributeName(ldap)),
                       scNone, [insert, ldap, host](TUniMenuItem&) {
                         // A row with a ready text is inserted without a dialog; when there is
                         // none, the directory dialog asks for the field.
                         std::u16string chosen = LdapMacroText(ldap);
                         if (chosen.empty()) chosen = ComposeMacroByDialog(kLdapMacroRow, host);
                         if (!chosen.empty()) insert(chosen);
                       });
              break;
            }
            case TMacroMenuEntry::Macro: {
              const MacroDataRec& row = MacroTable(e.Tag);
              const std::u16string fallback = *row.Keyword ? std::u16string(row.Keyword) : std::u16string(u"key");
              // A macro with children becomes a submenu and has no action of its own.
              if (!e.Children.empty()) {
                add(menu.Add(text(e.TextId, fallback)), e.Children);
                break;
              }
              // Copied because `e` belongs to the local list of entries, which no longer exists
              // when the item is clicked.
              const int index = e.Tag;
              TUniMenuItem& item = menu.Add(text(e.TextId, fallback), scNone, [insert, index, host](TUniMenuItem&) {
                const std::u16string chosen = ComposeMacroByDialog(index, host);
                if (!chosen.empty()) insert(chosen);
              });
              item.SetHint(text(row.HintStringId, row.Syntax));
              break;
            }
          }
        }
      };
  add(root, entries);
}

TMacroPopup::TMacroPopup() : menu_(std::make_unique<TUniPopupMenu>()) {}
TMacroPopup::~TMacroPopup() = default;

// Shows the menu and returns the text of the chosen macro, empty if nothing was chosen or its
// dialog was cancelled. The handler writes into the local `result`, so the click has to be
// processed before this method returns.
std::u16string TMacroPopup::Popup(int x, int y, TMacroKinds kinds, const TMacroDialogHost& host) {
  std::u16string result;
  FillMacroPopup(menu_->Items(), kinds, host, [&result](const std::u16string& text) { result = text; });
  menu_->Popup(x, y);
  // The chosen entry's click comes as a message after the menu closed.
  MSG msg;
  // Takes the waiting messages of the whole thread, not only those of the menu. A dialog that the
  // entry opens runs to its end inside `DispatchMessageW`. The limit of 64 keeps a steady flow of
  // messages from holding the loop; it ends earlier when the queue is empty.
  for (int i = 0; i < 64 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return result;
}

}  // namespace qym::macros
