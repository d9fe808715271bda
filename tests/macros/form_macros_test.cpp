// The form dialog's model: option words, fields, layout, values and the OK
// rule; the step that gathers the form macros of a text; and display-time
// expansion of plain, HTML and RTF phrases.
#include <gtest/gtest.h>

#include "macros/display_expansion.h"
#include "macros/form_macros.h"
#include "macros/html_text.h"
#include "macros/macro_engine.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "support/macro_fakes.h"

namespace qym::macros {
namespace {

// Labels one line of 15 pixels for every 100 pixels of text at 7 a character.
int LabelHeight(const std::u16string& text, int width) {
  // An empty label counts as one character, so it still gets one line of 15 pixels instead of
  // none.
  const int chars = std::max<int>(1, int(text.size()));
  // Adding width - 1 rounds the division up. At a width of 404, 57 characters need 399 pixels and
  // give 15, while 58 need 406 and give 30. The width must not be 0.
  return 15 * ((chars * 7 + width - 1) / width);
}

// The two fixed heights come back in the expectations: 30 is the frame counted against the work
// area, 41 the button panel added below the fields. Neither is scaled with the ppi.
TFormMetrics Metrics(int ppi = 96, int workArea = 1040) {
  TFormMetrics m;
  m.Ppi = ppi;
  m.WorkAreaHeight = workArea;
  m.NonClientHeight = 30;
  m.PanelHeight = 41;
  m.LabelHeight = LabelHeight;
  return m;
}

class FormModelTest : public testing::Test {
 protected:
  // Clear hands over the caption that empty form options bring back later and the mark that a
  // required field's label gets.
  FormModelTest() { model.Clear(Metrics(), u"Formular", u"(required)"); }
  // Adds a field and reads it back as the last one. The result is a copy, so a test can keep it
  // while it adds more. Use it only for kinds that make a field: form options make none, and this
  // would then return the previous field, or ask for index -1 in an empty model.
  const TFormField Add(uint8_t kind, const std::u16string& options) {
    model.AddField(kind, options);
    return model.Field(model.FieldCount() - 1);
  }
  TFormModel model;
};

TEST_F(FormModelTest, OptionsAreReadFromTheEndEachEndingWhereTheNextBegins) {
  const TFormOptions o = ParseFormOptions(u"-text Your name -DEF Bob -maxchars 2 -required -hint Who -width 300");
  EXPECT_EQ(o.Text, u"Your name");
  EXPECT_EQ(o.Def, u"Bob");
  EXPECT_EQ(o.MaxChars, std::u16string(u"2"));
  EXPECT_TRUE(o.Required);
  EXPECT_EQ(o.Hint, u"Who");
  EXPECT_EQ(o.Width, std::u16string(u"300"));
  EXPECT_FALSE(o.Single);
  // An option word inside a value is taken as an option.
  EXPECT_EQ(ParseFormOptions(u"-text a -single b").Text, u"a");
}

TEST_F(FormModelTest, EachKindBuildsItsControl) {
  // The kind passed in is only a request: -single turns the memo into an edit, and with that
  // -maxchars applies, cutting "Robert" to "Rob".
  const TFormField edit = Add(ffMemo, u"-text Name -def Robert -maxchars 3 -single -hidden");
  EXPECT_EQ(edit.Kind, ffEdit) << "-single makes a one-line edit";
  EXPECT_EQ(edit.Text, u"Rob") << "the default cut to -maxchars";
  EXPECT_EQ(edit.MaxChars, 3);
  EXPECT_TRUE(edit.Hidden);
  EXPECT_EQ(edit.CaptionLabel, u"Name");
  const TFormField memo = Add(ffMemo, u"-text Notes -def a long default -maxchars 3");
  EXPECT_EQ(memo.Kind, ffMemo);
  EXPECT_EQ(memo.Text, u"a long default") << "-maxchars does not apply to a memo";
  EXPECT_EQ(memo.Height, 120);
  // The default is given in capitals and still ticks the box. The -vals words play no part in
  // that; they matter when the value is read.
  const TFormField check = Add(ffCheckBox, u"-text Agree -def TRUE -vals y|n");
  EXPECT_TRUE(check.Checked);
  EXPECT_EQ(check.Caption, u"Agree");
  // The empty entry between the two bars is dropped, which leaves a, b and c. The default of a
  // radio group is an index from 0, so 1 selects b. Each item takes 25 pixels and 12 are added
  // once, giving 87.
  const TFormField radio = Add(ffRadioGroup, u"-text Size -items a||b|c -def 1");
  EXPECT_EQ(radio.Items, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(radio.ItemIndex, 1);
  EXPECT_EQ(radio.Height, 3 * 25 + 12);
  // A read-only combo box takes its default as the text of an item, not as an index: B is found at
  // 1.
  const TFormField fixed = Add(ffComboBox, u"-text City -items A|B -def B -readonly");
  EXPECT_TRUE(fixed.ReadOnly);
  EXPECT_EQ(fixed.ItemIndex, 1);
  // Without -readonly the default need not be among the items, and -maxchars cuts it.
  const TFormField open = Add(ffComboBox, u"-text City -items A|B -def Berlin -maxchars 3");
  EXPECT_EQ(open.Text, u"Ber");
  // With no -text, the link itself serves as the caption as well as the value.
  const TFormField link = Add(ffLabel, u"-link https://example.org");
  EXPECT_TRUE(link.IsLink);
  EXPECT_EQ(link.Caption, u"https://example.org");
  EXPECT_EQ(link.Value, u"https://example.org");
  EXPECT_EQ(Add(ffSeparator, u"").Height, 2);
  EXPECT_EQ(model.FieldCount(), 8);
}

TEST_F(FormModelTest, RequiredFieldsKeepOkDisabledUntilFilled) {
  const TFormField name = Add(ffEdit, u"-text Name -required");
  EXPECT_EQ(name.CaptionLabel, u"Name (required)");
  Add(ffCheckBox, u"-text Agree -required");
  EXPECT_FALSE(Add(ffRadioGroup, u"-text R -items a|b -required").Required) << "a radio group always counts as filled";
  Add(ffComboBox, u"-text City -items A|B");
  // One state for each field, in the order they were added. The radio group and the combo box keep
  // their untouched states to the end, which shows that neither holds OK back.
  std::vector<TFieldState> states(4);
  EXPECT_FALSE(model.OkEnabled(states));
  states[0].Text = u"x";
  EXPECT_FALSE(model.OkEnabled(states));
  states[1].Checked = true;
  EXPECT_TRUE(model.OkEnabled(states)) << "the combo box is not required";
}

// One row: the field to build, the state the user leaves it in (text, tick, selected index) and
// the value expected from it.
struct ValueCase {
  uint8_t kind;
  std::u16string options;
  TFieldState state;
  std::u16string value;
};

TEST_F(FormModelTest, ValuesByKind) {
  // A ticked box gives the last but one of three -vals and an unticked one the last; a lone value
  // stands for ticked, and no -vals means yes or no. A radio group uses its index to pick from
  // -vals, never from -items, so missing values, an index past them or -1 give an empty text. A
  // label gives nothing, whatever its state.
  const ValueCase cases[] = {
      {ffCheckBox, u"-text c -vals a|b|c", {u"", true, -1}, u"b"},
      {ffCheckBox, u"-text c -vals a|b|c", {u"", false, -1}, u"c"},
      {ffCheckBox, u"-text c -vals A", {u"", true, -1}, u"A"},
      {ffCheckBox, u"-text c -vals A", {u"", false, -1}, u""},
      {ffCheckBox, u"-text c", {u"", true, -1}, u"yes"},
      {ffCheckBox, u"-text c", {u"", false, -1}, u"no"},
      {ffRadioGroup, u"-items a|b|c -vals 1|2|3", {u"", false, 1}, u"2"},
      {ffRadioGroup, u"-items a|b|c", {u"", false, 1}, u""},
      {ffRadioGroup, u"-items a|b|c -vals 1", {u"", false, 2}, u""},
      {ffRadioGroup, u"-items a|b -vals 1|2", {u"", false, -1}, u""},
      {ffEdit, u"-text e", {u"typed", false, -1}, u"typed"},
      {ffComboBox, u"-items A|B", {u"B", false, 1}, u"B"},
      {ffLabel, u"-text l", {u"x", true, 0}, u""},
  };
  for (const ValueCase& c : cases) {
    // Starting afresh for each row keeps the field under test at index 0.
    model.Clear(Metrics(), u"F", u"*");
    model.AddField(c.kind, c.options);
    EXPECT_EQ(model.FieldValue(0, c.state), c.value) << Narrow(c.options);
  }
  // The model now holds just the last row's field, so index 5 is out of range and must give an
  // empty text.
  EXPECT_EQ(model.FieldValue(5, {u"x", true, 0}), u"");
}

TEST_F(FormModelTest, TheLayoutStacksFieldsWithMargins) {
  const TFormField edit = Add(ffEdit, u"-text Name");
  EXPECT_EQ(edit.CaptionTop, 12);
  EXPECT_EQ(edit.Top, 12 + 15 + 6) << "below its caption by half a margin";
  EXPECT_EQ(edit.Left, 12);
  // The default client width of 428 less a margin of 12 on both sides leaves 404.
  EXPECT_EQ(edit.Width, 428 - 24);
  const TFormField first = Add(ffCheckBox, u"-text a");
  const int firstTop = first.Top;
  // The edit starts at 33 and is 21 high, so with a full margin the check box starts at 66. The
  // next one starts at 66 + 17 + 6 = 89.
  EXPECT_EQ(firstTop, edit.Top + 21 + 12);
  const TFormField second = Add(ffCheckBox, u"-text b");
  EXPECT_EQ(second.Top, firstTop + 17 + 12 - 6) << "a check box after a check box stands half a margin closer";
  EXPECT_EQ(Add(ffEdit, u"-width 100 -height 40").Height, 40);
  EXPECT_EQ(model.Field(3).Width, 100);
  EXPECT_EQ(model.ClientHeight(), model.FieldsHeight() + 41);
  EXPECT_FALSE(model.Scrolls());
}

TEST_F(FormModelTest, FormOptionsSetCaptionAndWidthForTheFieldsAfterThem) {
  Add(ffEdit, u"");
  // The caption of 80 letters is cut to 64. The new width reaches only fields added later: field 0
  // keeps 428 - 24 = 404, field 1 gets 600 - 24 = 576.
  model.AddField(ffFormOptions, u"-text " + std::u16string(80, u'T') + u" -width 600");
  Add(ffEdit, u"");
  EXPECT_EQ(model.FieldCount(), 2) << "the form options make no field";
  EXPECT_EQ(model.Caption(), std::u16string(64, u'T'));
  EXPECT_EQ(model.ClientWidth(), 600);
  EXPECT_EQ(model.Field(0).Width, 404);
  EXPECT_EQ(model.Field(1).Width, 576);
  model.AddField(ffFormOptions, u"-width 249");
  EXPECT_EQ(model.ClientWidth(), 600) << "a width below 250 is ignored";
  // Form options without -text put back the caption given to Clear.
  model.AddField(ffFormOptions, u"");
  EXPECT_EQ(model.Caption(), u"Formular");
}

TEST_F(FormModelTest, ManyFieldsScrollWithinTheWorkAreaAtEveryDpi) {
  for (int ppi : {96, 144}) {
    const int workArea = 1040 * ppi / 96;
    model.Clear(Metrics(ppi, workArea), u"F", u"*");
    // Forty memos are at least 4800 pixels high at 96 ppi, far beyond the work area of 1040. At
    // 144 ppi the area is 1560, the client width 642 and a memo 180 high.
    for (int i = 0; i < 40; ++i) model.AddField(ffMemo, u"-text Field");
    EXPECT_TRUE(model.Scrolls());
    EXPECT_EQ(model.ClientHeight() + 30, workArea) << "the window fills the work area and no more, at " << ppi;
    EXPECT_EQ(model.ClientWidth(), 428 * ppi / 96);
    EXPECT_EQ(model.Field(0).Height, 120 * ppi / 96);
  }
}

// The form dialog as a model with answers given by the test.
class TFakeFormDialog final : public IFormDialog {
 public:
  // Only the model and the counter are reset. The prepared states and the ok answer survive, so a
  // test can set them before the form step runs.
  void Clear() override {
    model.Clear(Metrics(), u"Formular", u"*");
    shown = 0;
  }
  void AddField(uint8_t kind, const std::u16string& options) override {
    model.AddField(kind, options);
    // Logs the options as they arrive, after any expansion, and also for form options that make no
    // field.
    added.push_back(std::to_string(kind) + ":" + Narrow(options));
  }
  int FieldCount() override { return model.FieldCount(); }
  bool ShowModal() override {
    ++shown;
    return ok;
  }
  std::u16string GetFieldValue(int index) override {
    // A field without a prepared answer is read with a default state, so a test need only fill in
    // the fields it cares about.
    return model.FieldValue(index, size_t(index) < states.size() ? states[size_t(index)] : TFieldState{});
  }
  TFormModel model;
  std::vector<std::string> added;
  std::vector<TFieldState> states;
  int shown = 0;
  bool ok = true;
};

class FormStepTest : public testing::Test {
 protected:
  FormStepTest() {
    // A fixed date keeps the expected texts independent of the clock.
    handlers.Register(u"date", [](TMacroCall& c) {
      c.SetResult(u"2026-12-12");
      return true;
    });
    store.Add(u"x", IMacroItem::ikPhrase, u"Label of x");
  }
  TMacroState state;
  TMacroHandlers handlers;
  test::TFakeStore store;
  // Declared after the handlers, state and store it is built from, so that they are constructed
  // first.
  TDisplayExpansion expansion{handlers, state, &store};
  TFakeFormDialog dialog;
  std::vector<std::u16string> values;
};

TEST_F(FormStepTest, OneDialogForAllFieldsAndPlaceholdersInTheirPlaces) {
  std::u16string text = u"Name: {#formeditbox -text Name}\r\nCity: {#formcombobox -text City -items A|B}";
  dialog.states = {{u"Bob", false, -1}, {u"B", false, 1}};
  EXPECT_TRUE(GatherFormMacros(text, dialog, expansion, values));
  // Placeholders are numbered from 0 in text order, matching the indexes in values; the text
  // between them, line break included, is untouched.
  EXPECT_EQ(text, u"Name: {#formvalue 0}\r\nCity: {#formvalue 1}");
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(dialog.added, (std::vector<std::string>{"3:-text Name", "6:-text City -items A|B"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"Bob", u"B"}));
}

TEST_F(FormStepTest, FormOptionsAloneShowNoDialogAndAreRemoved) {
  std::u16string text = u"a{#form -text Order}b";
  // With no field there is nothing to ask, so the step succeeds without showing the dialog.
  EXPECT_TRUE(GatherFormMacros(text, dialog, expansion, values));
  EXPECT_EQ(text, u"ab");
  EXPECT_EQ(dialog.shown, 0);
  EXPECT_TRUE(values.empty());
}

TEST_F(FormStepTest, OptionsAreExpandedBeforeTheFieldIsMade) {
  // The macros inside the options must be gone by the time AddField is called. The outer uppercase
  // is no form macro and stays around its placeholder.
  std::u16string text = u"{#formeditbox -text Date -def {#date}}{#formeditbox -text {#insert x}}{#uppercase {#formtext}}";
  EXPECT_TRUE(GatherFormMacros(text, dialog, expansion, values));
  EXPECT_EQ(dialog.added,
            (std::vector<std::string>{"3:-text Date -def 2026-12-12", "3:-text Label of x", "0:"}));
  EXPECT_EQ(text, u"{#formvalue 0}{#formvalue 1}{#uppercase {#formvalue 2}}");
}

TEST_F(FormStepTest, CancelGivesFalseAndStillTheValues) {
  std::u16string text = u"{#formcheckbox -text ok}";
  dialog.ok = false;
  EXPECT_FALSE(GatherFormMacros(text, dialog, expansion, values));
  EXPECT_EQ(values, std::vector<std::u16string>{u"no"});
}

TEST_F(FormStepTest, TheEngineOutputsFormValuesWithoutRunningThem) {
  test::TFakeHost host(state);
  TMacroEngine engine(host.Roles(), handlers, state);
  // The answer looks like a macro and holds a stray brace. The date handler is registered, so a
  // value that was run would show up as a date in the output.
  dialog.states = {{u"{#date} & }", false, -1}};
  host.formStep = [&](std::u16string& text, std::vector<std::u16string>& v) {
    return GatherFormMacros(text, dialog, expansion, v);
  };
  std::u16string ignored;
  engine.ExecuteMacroText(0, u"[{#formeditbox -single -text T}]", omClipboard, nullptr, {}, false, false, {}, {},
                          false, ignored);
  EXPECT_EQ(host.Outputs(), std::vector<std::string>{"paste:[{#date} & }]"});
}

struct ExpansionCase {
  std::u16string in;
  std::u16string text, html, rtf;
};

TEST_F(FormStepTest, DisplayTimeExpansionKeepsValuesAndDropsOtherMacros) {
  handlers.Register(u"uppercase", [](TMacroCall& c) {
    c.SetResult(WideUpperCase(c.Params()));
    return true;
  });
  handlers.Register(u"env", [](TMacroCall& c) {
    c.SetResult(c.Params() == u"odd" ? u"<b>&{}\\" : u"Gr\u00fc\u00dfe \u4e16\u754c");
    return true;
  });
  store.Add(u"sig", IMacroItem::ikPhrase, u"Bob");
  test::TFakeItem& counter = store.Add(u"n", IMacroItem::ikVariable, u"n");
  counter.value = 4;
  // A phrase insert gives its text in plain text but nothing in HTML and RTF, and the cursor macro
  // vanishes in all three. In HTML the entity is decoded before the handler runs; otherwise its
  // letters would be upper-cased, as happens in plain text. A macro that is never closed stays as
  // typed.
  const ExpansionCase cases[] = {
      {u"d {#date} e", u"d 2026-12-12 e", u"d 2026-12-12 e", u"d 2026-12-12 e"},
      {u"{#cursor}x{#insert sig}", u"xBob", u"x", u"x"},
      {u"{#env odd}", u"<b>&{}\\", u"&lt;b&gt;&amp;{}\\", u"<b>&\\{\\}\\\\"},
      {u"{#env wide}", u"Gr\u00fc\u00dfe \u4e16\u754c", u"Gr\u00fc\u00dfe \u4e16\u754c",
       u"Gr\\u252?\\u223?e \\u19990?\\u30028?"},
      {u"{#uppercase a&nbsp;b}", u"A&NBSP;B", u"A B", u"A&NBSP;B"},
      {u"open {#date", u"open {#date", u"open {#date", u"open {#date"},
  };
  for (const ExpansionCase& c : cases) {
    EXPECT_EQ(expansion.ExpandText(c.in), c.text) << Narrow(c.in);
    EXPECT_EQ(expansion.ExpandHtml(c.in), c.html) << Narrow(c.in);
  }
  // In RTF the macro's braces are escaped characters of the document.
  for (const ExpansionCase& c : cases) {
    // The unclosed row is left out, as its expected text holds a bare brace and could not match
    // the escaped input.
    if (c.in.find(u'}') == std::u16string::npos) continue;
    // "d {#date} e" becomes "d \{#date\} e". The braces of the document group are added only
    // afterwards, so they stay unescaped.
    const std::u16string braces = WideStringReplace(c.in, u"{#", u"\\{#", rfReplaceAll);
    std::u16string rtf = WideStringReplace(braces, u"}", u"\\}", rfReplaceAll);
    EXPECT_EQ(expansion.ExpandRtf(u"{\\rtf1 " + rtf + u"}"), u"{\\rtf1 " + c.rtf + u"}")
        << Narrow(rtf);
  }
  // The counter starts at 4: the first insert gives 4 and advances it, the second gives 5.
  EXPECT_EQ(expansion.ExpandText(u"{#insert n}{#insert n -random}"), u"45") << "a variable gives its value and steps";
  EXPECT_EQ(expansion.ExpandText(u"{#insert nobody}"), u"");
}

}  // namespace
}  // namespace qym::macros
