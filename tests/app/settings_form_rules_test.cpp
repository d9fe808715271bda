// The options dialog's rules: each control finds its setting through its
// text number, the tree of pages follows expert mode, the paste-method
// rule, which control enables which, what each page's "Defaults" gives,
// and what OK applies in which order.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/settings_form_rules.h"
#include "base/text_convert.h"
#include "services/message_dialogs.h"
#include "store/store_environment.h"

namespace qym {
namespace {

// Turns a row into its key name, so that a failed comparison prints names instead of row numbers.
// The row must come from the same settings object, because it is used as an index without a check.
std::string Key(const TProgramSettings& settings, size_t row) {
  return Narrow(settings.Keys()[row].name);
}

// The row of a key whose name is the only one of its kind.
size_t RowNamed(const TProgramSettings& settings, std::u16string_view name) {
  // The search goes by name alone, without the section, and the first match wins. A key name that
  // occurs in two sections would therefore give the earlier row, and such a key has to be read by
  // section and name.
  for (size_t row = 0; row < settings.Keys().size(); ++row)
    if (name == settings.Keys()[row].name) return row;
  // ADD_FAILURE marks the test as failed but lets it run on, so a mistyped key name is reported
  // and the caller then continues with row 0. Failures that follow in the same test may just be a
  // result of that.
  ADD_FAILURE() << "no key " << Narrow(name);
  return 0;
}

// The model shown with the program's defaults and the given facts.
TOptionsModel Shown(const TOptionsFacts& facts = {}, const std::function<void(TProgramSettings&)>& arrange = {}) {
  // The arrange function runs before Show(), so the model takes its values as the stored ones and
  // Ok() reports only what differs from them. The local settings end with this function, so the
  // returned model must not depend on them afterwards.
  TProgramSettings current;
  if (arrange) arrange(current);
  TOptionsModel model;
  model.Show(current, facts);
  return model;
}

// Checks the control list against the settings table in both directions: first from each control
// to a row of a fitting kind, then from each row with a text number back to a control. A new
// setting with a text number but no control fails in the second half.
TEST(OptionsControls, EachControlFindsARowOfItsKindThroughItsTextNumber) {
  const TSettingTable table = SettingKeys();
  std::set<int> texts;
  for (const TOptionControl& control : OptionControls()) {
    SCOPED_TRACE(control.name);
    // insert().second is false when the number is already in the set. The text number is how the
    // tests address a control, so two controls sharing one could not be told apart.
    EXPECT_TRUE(texts.insert(control.text).second) << "two controls share text " << control.text;
    const std::optional<size_t> row = FindShownSetting(table, control.setting);
    // This one is an ASSERT because the row is dereferenced right below; an empty optional has to
    // end the test here.
    ASSERT_TRUE(row.has_value()) << "no row shows text " << control.setting;
    const TSettingKind kind = table[*row].kind;
    switch (control.kind) {
      case TOptionKind::Check:
      case TOptionKind::InvertedCheck:
        EXPECT_EQ(kind, TSettingKind::Bool);
        break;
      case TOptionKind::Text:
        EXPECT_EQ(kind == TSettingKind::Text || kind == TSettingKind::Scrambled, true);
        break;
      case TOptionKind::CharSet:
        EXPECT_EQ(kind, TSettingKind::CharSet);
        break;
      case TOptionKind::SoundFile:
        EXPECT_EQ(kind, TSettingKind::SoundFile);
        break;
      // A radio group can stand for a number, as the paste method does, or for a yes/no setting
      // with two buttons.
      case TOptionKind::Radio:
        EXPECT_EQ(kind == TSettingKind::Int || kind == TSettingKind::Bool, true);
        break;
      // The kinds not named above, Number and Bar among them, have to be stored as integers. A new
      // control kind with another storage type needs its own case, or it fails here.
      default:
        EXPECT_EQ(kind, TSettingKind::Int);
        break;
    }
  }
  // Every row the table shows has its control.
  for (size_t row = 0; row < table.size(); ++row) {
    // A text number of 0 marks a row that the dialog does not show, so it needs no control.
    if (!table[row].textId) continue;
    bool found = false;
    for (const TOptionControl& control : OptionControls()) found |= control.setting == table[row].textId;
    EXPECT_TRUE(found) << Narrow(table[row].name) << " shows text " << table[row].textId << " but no control has it";
  }
}

// A default outside a control's range would be changed merely by showing it, and OK would then
// store a value the user never chose.
TEST(OptionsControls, TheProgramsDefaultsShowInsideTheControlsRanges) {
  TOptionsModel model = Shown();
  for (const TOptionControl& control : OptionControls()) {
    if (control.kind != TOptionKind::Number && control.kind != TOptionKind::Bar) continue;
    SCOPED_TRACE(control.name);
    // A control has two numbers: control.setting leads to the row in the settings, control.text
    // names the control itself. The stored value is read through the first and the shown value
    // through the second.
    const int64_t stored = model.Edited().Int(model.Row(control.setting));
    const int shown = model.Number(control.text);
    EXPECT_GE(shown, control.low);
    EXPECT_LE(shown, control.high);
    // Only a value meaning "none" shows as something else.
    if (stored > 0) EXPECT_EQ(shown, stored);
  }
  // The proxy port -1 (the system's proxy) shows the usual port.
  EXPECT_EQ(model.Number(opt::ProxyPortEdit), 80);
}

// ------------------------------------------------------------------ tree

TEST(OptionsTree, TheExpertNodeAndItsChildrenComeAndGoWithExpertMode) {
  // The same function builds both trees, so the test can compare them node by node.
  const std::vector<TOptionsNode> simple = OptionsTreeNodes(false);
  const std::vector<TOptionsNode> expert = OptionsTreeNodes(true);
  ASSERT_EQ(simple.size(), 10u);
  // The four extra nodes are the expert node and its three children. Both sizes are asserted
  // because the subscripts below run up to 13.
  ASSERT_EQ(expert.size(), 14u);
  // The root and "Features" both show the first page; every other node its
  // index less one; texts 350 on.
  for (const TOptionsNode& node : expert) {
    // Index 0 and index 1 both give page 0, and index 13 gives page 12 and text 363. Inserting a
    // node in the middle shifts the page and the text of all nodes behind it.
    EXPECT_EQ(node.page, node.index == 0 ? 0 : node.index - 1);
    EXPECT_EQ(node.Text(), 350 + node.index);
  }
  // The learning page's child belongs to the simple tree too, so it has to come before the expert
  // node. That keeps the indexes 0 to 9 the same in both modes, and a remembered selection stays
  // valid when expert mode changes.
  EXPECT_EQ(expert[9].parent, kAutoLearnNode);
  for (size_t i = 11; i < 14; ++i) EXPECT_EQ(expert[i].parent, kExpertNode);
  // The simple tree is the expert tree without the expert node's subtree.
  for (size_t i = 0; i < simple.size(); ++i) EXPECT_EQ(simple[i].index, expert[i].index);
}

// One call of StartNode and the node it has to give. A selected value of -1 means that no node was
// chosen before.
struct StartCase {
  int startPage;
  bool expert;
  int selected;
  int node;
};

// The rows show the order of precedence: a start page that asks for a certain node wins if the
// tree has that node, then comes the remembered node, and last the features node. For example, the
// output start page with node 3 remembered gives the expert node in expert mode but node 3 without
// it. Node 12 is remembered but absent from the simple tree, so it falls back to the features
// node.
TEST(OptionsTree, TheStartPageChoosesTheNode) {
  const StartCase cases[] = {
      {kStartGeneral, false, -1, kFeaturesNode},  // nothing chosen yet
      {kStartGeneral, true, 5, 5},                // the page left last time
      {kStartAutoLearn, false, 5, kAutoLearnNode},
      {kStartOutput, true, 3, kExpertNode},
      {kStartOutput, false, 3, 3},                // no expert node: the page before
      {kStartOutput, false, -1, kFeaturesNode},
      {kStartGeneral, false, 12, kFeaturesNode},  // an expert page that went
  };
  for (const StartCase& c : cases)
    EXPECT_EQ(StartNode(c.startPage, c.expert, c.selected), c.node)
        << c.startPage << " " << c.expert << " " << c.selected;
}

// -------------------------------------------------------- paste method

// A step of the user: a click on a control of the paste method, or a
// length typed.
struct PasteStep {
  int control;  // KbkRadio, ClbRadio, AutoCheck (with `on`), clbLenEdit (with `length`)
  // Ignored for a typed length. The cases still have to write it there, because the braces fill
  // the members in order and the length comes third.
  bool on = true;
  int length = 0;
};

// A stored threshold, the steps of the user, and the state expected after them. One number holds
// the whole choice: 0 is the clipboard, 99999 is key by key without the automatic switch, and a
// value between them is key by key with it.
struct PasteCase {
  const char* name;
  int stored;
  std::vector<PasteStep> steps;
  bool keyByKey, automatic;
  int threshold;
};

// GoogleTest finds this overload through the namespace of the type and uses it to print the
// parameter. Without it the failure output would show the raw bytes of the struct. It has to stay
// in the same namespace as PasteCase.
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PasteMethodRule : public ::testing::TestWithParam<PasteCase> {};

// Plays the steps on a freshly shown model, compares the controls, and only then takes OK to
// compare the stored threshold. The controls are checked before OK so that they show the effect of
// the steps alone.
TEST_P(PasteMethodRule, StoresWhatTheControlsShow) {
  const PasteCase& c = GetParam();
  TOptionsModel model = Shown({}, [&](TProgramSettings& s) { s.SetInt(kSectionExpert, u"TakeClbFrom", c.stored); });
  for (const PasteStep& step : c.steps) {
    // The length goes in as a number, while the radio buttons and the box go in as clicks. A click
    // on a radio button is a SetChecked with true, which is the default of the step.
    if (step.control == opt::clbLenEdit)
      model.SetNumber(opt::clbLenEdit, step.length);
    else
      model.SetChecked(step.control, step.on);
  }
  // Exactly one of the two radio buttons may be on, so the second is expected to be the opposite
  // of the first.
  EXPECT_EQ(model.Checked(opt::KbkRadio), c.keyByKey);
  EXPECT_EQ(model.Checked(opt::ClbRadio), !c.keyByKey);
  EXPECT_EQ(model.Checked(opt::AutoCheck), c.automatic);
  // The automatic box, the length and the key-by-key mode only in key by key.
  for (int text : {opt::AutoCheck, opt::clbLenEdit, opt::KeyByKeyGroup, opt::Mode0Radio, opt::Mode2Radio})
    EXPECT_EQ(model.Enabled(text), c.keyByKey) << text;
  const std::vector<size_t> changed = model.Ok();
  // The group's text number leads to the row of TakeClbFrom, the key set at the start of the test.
  const size_t row = model.Row(opt::PasteMethodGroup);
  EXPECT_EQ(model.Edited().Int(row), c.threshold);
  // The row must be reported once if the threshold ended up different and not at all if it came
  // back. Typing 0 and then 300 over a stored 300 changes the controls twice but leaves nothing
  // for OK to apply.
  EXPECT_EQ(std::count(changed.begin(), changed.end(), row), c.threshold != c.stored ? 1 : 0);
}

// Choosing the clipboard stores 0 but leaves the automatic box ticked, and that is why going back
// to key by key gives 300 again. Starting from a stored 0 the box is not ticked, so the same click
// gives 99999. A typed length outlives unticking: 40 typed, box off gives 99999, box on gives 40.
// Typing 0 moves the choice to the clipboard and clears the box, and typing 300 after it undoes
// both.
const PasteCase kPasteCases[] = {
    {"ShownAutomatic", 300, {}, true, true, 300},
    {"ShownAlwaysKeys", 99999, {}, true, false, 99999},
    {"ShownClipboard", 0, {}, false, false, 0},
    {"ClipboardChosen", 300, {{opt::ClbRadio}}, false, true, 0},
    {"AutomaticUnticked", 300, {{opt::AutoCheck, false}}, true, false, 99999},
    {"KeyByKeyAgainWithAutomatic", 300, {{opt::ClbRadio}, {opt::KbkRadio}}, true, true, 300},
    {"KeyByKeyFromTheClipboardWithoutAutomatic", 0, {{opt::KbkRadio}}, true, false, 99999},
    {"AutomaticTickedAgain", 99999, {{opt::AutoCheck, true}}, true, true, 99999},
    {"AutomaticTickedTakesTheLength", 99999, {{opt::clbLenEdit, true, 40}, {opt::AutoCheck, false}, {opt::AutoCheck, true}},
     true, true, 40},
    {"LengthZeroChoosesTheClipboard", 300, {{opt::clbLenEdit, true, 0}}, false, false, 0},
    {"LengthBackTo300", 300, {{opt::clbLenEdit, true, 0}, {opt::clbLenEdit, true, 300}}, true, true, 300},
    {"LengthOfAlwaysKeys", 300, {{opt::clbLenEdit, true, 99999}}, true, false, 99999},
    {"AnyLengthTicksAutomatic", 99999, {{opt::clbLenEdit, true, 120}}, true, true, 120},
};

// The case name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and requires the names to be unique, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, PasteMethodRule, ::testing::ValuesIn(kPasteCases),
                         [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------- enable rules

struct EnableCase {
  // An action on a freshly shown model, and the controls that must be enabled or disabled after
  // it. The lists name only the controls the rule is about; the state of others is not checked.
  const char* name;
  std::function<void(TOptionsModel&)> act;
  std::vector<int> enabled;
  std::vector<int> disabled;
};

void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class EnableRule : public ::testing::TestWithParam<EnableCase> {};

TEST_P(EnableRule, FollowsItsControl) {
  // The model starts from the program's defaults and from default facts. A case with an empty
  // action thus tests the state right after showing, and its partner tests the state after the one
  // change.
  TOptionsModel model = Shown();
  GetParam().act(model);
  for (int text : GetParam().enabled) EXPECT_TRUE(model.Enabled(text)) << text;
  for (int text : GetParam().disabled) EXPECT_FALSE(model.Enabled(text)) << text;
}

// Most rules come in pairs around the change that flips them. The random delay shows the exact
// border: a key delay of 9 keeps its box disabled and 10 enables it. The default facts have no
// mail client, so its radio button and its learn button are disabled whatever else is set.
const EnableCase kEnableCases[] = {
    {"NetworkingOn", [](TOptionsModel&) {},
     {opt::UDPEdit, opt::sUDPEdit, opt::FindUDPBtn, opt::UseProxyCheck}, {}},
    {"NetworkingOff", [](TOptionsModel& m) { m.SetChecked(opt::DoNetworkCheck, false); }, {},
     {opt::UDPEdit, opt::sUDPEdit, opt::FindUDPBtn, opt::UseProxyCheck}},
    {"NoProxy", [](TOptionsModel&) {}, {}, {opt::ProxyServEdit, opt::ProxyPortEdit, opt::UsrEdit, opt::PassEdit}},
    {"Proxy", [](TOptionsModel& m) { m.SetChecked(opt::UseProxyCheck, true); },
     {opt::ProxyServEdit, opt::ProxyPortEdit, opt::UsrEdit, opt::PassEdit}, {}},
    {"NoBeep", [](TOptionsModel&) {}, {}, {opt::BrowseSoundbtn, opt::PlayBtn}},
    {"Beep", [](TOptionsModel& m) { m.SetChecked(opt::BeepAutotextCheck, true); },
     {opt::BrowseSoundbtn, opt::PlayBtn}, {}},
    {"AutomaticPrecision", [](TOptionsModel&) {}, {}, {opt::PrecisionBar, opt::PrecisionLow, opt::PrecisionHigh}},
    {"PrecisionByHand", [](TOptionsModel& m) { m.SetChecked(opt::AutoPrecCheck, false); },
     {opt::PrecisionBar, opt::PrecisionLow, opt::PrecisionHigh}, {}},
    {"SentencesOnly", [](TOptionsModel&) {}, {}, {opt::ContextCheck}},
    {"SomeSingleWords", [](TOptionsModel& m) { m.SetNumber(opt::SvSBar, 3); }, {opt::ContextCheck}, {}},
    {"ShortKeyDelay", [](TOptionsModel& m) { m.SetNumber(opt::DelayBar, 9); }, {}, {opt::RndDelayCheck}},
    {"KeyDelayOfTen", [](TOptionsModel& m) { m.SetNumber(opt::DelayBar, 10); }, {opt::RndDelayCheck}, {}},
    {"MailByMapi", [](TOptionsModel&) {}, {}, {opt::UTFCheck, opt::OLRadio}},
    {"MailByLink", [](TOptionsModel& m) { m.SetChecked(opt::MailToRadio, true); }, {opt::UTFCheck}, {}},
    {"AutoLearnOff", [](TOptionsModel& m) { m.SetChecked(opt::DoAutoLearnCheck, false); }, {}, {opt::ShowAlMonBtn}},
    {"EmptyDictionary", [](TOptionsModel&) {}, {}, {opt::ClearBtn, opt::LearnOLBtn}},
    {"LearnedWords", [](TOptionsModel& m) { m.SetHasLearnedWords(true); }, {opt::ClearBtn}, {}},
    {"NoUpdateCheckRunning", [](TOptionsModel&) {}, {opt::CheckBtn}, {}},
    {"UpdateCheckRunning", [](TOptionsModel& m) { m.SetCheckingUpdates(true); }, {}, {opt::CheckBtn}},
    {"UpdateCheckRunningWhileShownAgain",
     [](TOptionsModel& m) {
       // The running check is a state of the dialog and not a setting, so showing the same
       // settings again must not clear it. If Show() reset it, the button would be enabled while a
       // check is still running.
       m.SetCheckingUpdates(true);
       m.Show(m.ShownSettings(), m.Facts());
     },
     {}, {opt::CheckBtn}},
};

INSTANTIATE_TEST_SUITE_P(Rules, EnableRule, ::testing::ValuesIn(kEnableCases),
                         [](const ::testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

// MailMode 2 is the mail client's method and 1 is Simple MAPI. The same stored 2 is shown with and
// without the client, so only the facts differ between the two models.
TEST(OptionsModel, TheMailClientsMethodAndItsButtonNeedTheMailClient) {
  TOptionsFacts facts;
  facts.mailClientInstalled = true;
  facts.mailClientVersion = 16;
  auto withClient = [](TProgramSettings& s) { s.SetInt(kSectionExpert, u"MailMode", 2); };
  TOptionsModel installed = Shown(facts, withClient);
  EXPECT_TRUE(installed.Checked(opt::OLRadio));
  EXPECT_TRUE(installed.Enabled(opt::OLRadio));
  EXPECT_TRUE(installed.Enabled(opt::LearnOLBtn));
  // Where the client is present, showing the stored method changes nothing, and OK has nothing to
  // apply.
  EXPECT_TRUE(installed.Ok().empty());
  // Without it the mail client's method shows as Simple MAPI, which OK
  // stores.
  TOptionsModel missing = Shown({}, withClient);
  EXPECT_TRUE(missing.Checked(opt::MAPIRadio));
  EXPECT_FALSE(missing.Enabled(opt::OLRadio));
  const std::vector<size_t> changed = missing.Ok();
  // Asserted because the lines below read the first element.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(Key(missing.Edited(), changed[0]), "MailMode");
  EXPECT_EQ(missing.Edited().Int(changed[0]), 1);
}

// Showing settings can already change them. A key delay of 5 is below the 10 that a random delay
// needs, so that box shows unticked, and the unknown key-by-key method 7 shows as the first mode.
// OK then reports both rows although the user touched nothing.
TEST(OptionsModel, WhatTheControlsCannotShowBecomesWhatTheyShow) {
  TOptionsModel model = Shown({}, [](TProgramSettings& s) {
    s.SetInt(kSectionExpert, u"KeyDelay", 5);
    s.SetBool(kSectionExpert, u"RndDelay", true);
    s.SetInt(kSectionExpert, u"KeyByKeyPasteMethod", 7);
  });
  EXPECT_FALSE(model.Checked(opt::RndDelayCheck));
  EXPECT_TRUE(model.Checked(opt::Mode0Radio));
  std::vector<std::string> keys;
  for (size_t row : model.Ok()) keys.push_back(Key(model.Edited(), row));
  EXPECT_EQ(keys, (std::vector<std::string>{"RndDelay", "KeyByKeyPasteMethod"}));
}

// The steps build on one another in a single model, so their order matters: each block starts from
// the values the block before it left.
TEST(OptionsModel, LinkedValuesFollowEachOther) {
  TOptionsModel model = Shown();
  // Clipboard delays 50 and 400: the plain one raises the formatted one,
  // the formatted one lowers the plain one.
  model.SetNumber(opt::clbDelayEdit, 450);
  // 450 is above the formatted delay of 400 and pulls it up. Next, 200 for the formatted delay is
  // below 450 and pulls the plain one down. The plain delay therefore never ends above the
  // formatted one.
  EXPECT_EQ(model.Number(opt::RichClbDelayEdit), 450);
  model.SetNumber(opt::RichClbDelayEdit, 200);
  EXPECT_EQ(model.Number(opt::clbDelayEdit), 200);
  // The menu entry is never longer than the description.
  model.SetNumber(opt::MaxDescPopupChars, 100);
  model.SetNumber(opt::MaxDescLenEdit, 70);
  // The link works downwards only: a description of 70 cuts the menu entry to 70, but raising the
  // description to 120 leaves the entry at 70 and does not bring back the earlier value.
  EXPECT_EQ(model.Number(opt::MaxDescPopupChars), 70);
  model.SetNumber(opt::MaxDescLenEdit, 120);
  EXPECT_EQ(model.Number(opt::MaxDescPopupChars), 70);
  // A random delay goes with a short key delay.
  model.SetNumber(opt::DelayBar, 50);
  // The delay is set to 50 first, because the box needs a delay of at least 10. Going down to 3
  // afterwards unticks it.
  model.SetChecked(opt::RndDelayCheck, true);
  model.SetNumber(opt::DelayBar, 3);
  EXPECT_FALSE(model.Checked(opt::RndDelayCheck));
  // The prefix keeps its first character; numbers keep to their range.
  model.SetText(opt::PrefixEdit, u",;.");
  // Text after the first character is dropped without an error, and 500 for the result count
  // becomes 99, the top of its range.
  EXPECT_EQ(model.Text(opt::PrefixEdit), u",");
  model.SetNumber(opt::ResCountEdit, 500);
  EXPECT_EQ(model.Number(opt::ResCountEdit), 99);
  // Two equal ports show the warning.
  EXPECT_FALSE(model.SamePorts());
  // The listening port is 1036 by default, so giving the server port the same number makes the two
  // equal.
  model.SetNumber(opt::sUDPEdit, 1036);
  EXPECT_TRUE(model.SamePorts());
  EXPECT_TRUE(model.Visible(opt::SamePortLbl));
}

TEST(OptionsModel, BoundarySetsAreEditedInTheirEscapedForm) {
  TOptionsModel model = Shown();
  // The default set after an autotext begins with tab, line feed and
  // carriage return.
  EXPECT_EQ(model.Text(opt::AfterCharsEdit).substr(0, 9), u"#9#10#13 ");
  // The edited text of three characters is stored as two: the tab itself and the bracket. Code
  // that reads the setting gets the plain characters and has no escapes to decode.
  model.SetText(opt::BeforeCharsEdit, u"#9(");
  EXPECT_EQ(model.Edited().Text(kSectionExpert, u"CharsBefore"), u"\t(");
}

TEST(OptionsModel, TheSystemBeepIsAnEmptySoundFile) {
  TOptionsModel model = Shown({}, [](TProgramSettings& s) { s.SetText(kSectionGeneral, u"BeepFile", u"C:\\a.wav"); });
  // A stored path is shown as it is. The word "beep" is only what an empty setting looks like in
  // the dialog, and it must not get into the settings as a file name.
  EXPECT_EQ(model.SoundFile(), u"C:\\a.wav");
  model.NoSoundFile();
  EXPECT_EQ(model.SoundFile(), u"beep");
  EXPECT_EQ(model.Edited().Text(kSectionGeneral, u"BeepFile"), u"");
}

// ------------------------------------------------------------ defaults

// Every setting the dialog shows set away from its default.
void AwayFromDefaults(TProgramSettings& s) {
  // The values must also agree with the model's own rules, or showing them would correct them and
  // OK would report changes. So the key delay is 40 with the random delay on, the plain clipboard
  // delay of 100 is below the formatted 450, and the menu length of 100 is below the description's
  // 120. A new setting belongs here if it can be shown.
  s.SetBool(kSectionGeneral, u"SimpleMode", false);
  s.SetBool(kSectionGeneral, u"DoStats", false);
  s.SetBool(kSectionGeneral, u"DoClipCache", false);
  s.SetBool(kSectionGeneral, u"DoLastUsed", false);
  s.SetBool(kSectionAutoLearn, u"Active", false);
  s.SetBool(kSectionGeneral, u"BeepAutotext", true);
  s.SetBool(kSectionGeneral, u"IgnoreCaps", true);
  s.SetInt(kSectionGeneral, u"ExecKey", 13);
  s.SetInt(kSectionGeneral, u"NewPhraseShortcut", 0x0C4E);
  s.SetInt(kSectionGeneral, u"OpenSetShortcut", 0x0C4F);
  s.SetBool(kSectionGeneral, u"LocalOnly", true);
  s.SetInt(kSectionGeneral, u"ListenUDPPort", 2000);
  s.SetInt(kSectionGeneral, u"ServerUDPPort", 2001);
  s.SetBool(kSectionGeneral, u"DoProxy", true);
  s.SetText(kSectionGeneral, u"ProxyServer", u"proxy.example");
  s.SetInt(kSectionGeneral, u"ProxyPort", 3128);
  s.SetText(kSectionGeneral, u"ProxyUsername", u"me");
  s.SetText(kSectionGeneral, u"ProxyPassword", u"secret");
  s.SetInt(kSectionGeneral, u"CheckUpdates", 3);
  // With "No warnings" on, the delete confirmation has to be off: OK would otherwise turn "No
  // warnings" back into single dialog flags. Switching off all the optional dialogs covers that.
  for (size_t row : DialogFlagRows(s, 0, kOptionalDialogCount - 1)) s.SetBool(row, false);
  s.SetBool(kSectionDialogs, u"NoWarnings", true);
  s.SetInt(kSectionDialogs, u"Language", 2);
  s.SetBool(kSectionDialogs, u"MinOnClose", false);
  s.SetBool(kSectionDialogs, u"CancelOnEscape", false);
  s.SetInt(kSectionExpert, u"MaxCharsAfterPopup", 7);
  s.SetInt(kSectionExpert, u"MaxCharsAfterPopupAL", 8);
  s.SetInt(kSectionExpert, u"MaxDescLength", 120);
  s.SetInt(kSectionPopup, u"MaxCaptionLength", 100);
  s.SetInt(kSectionAutoLearn, u"PopupDescLength", 40);
  s.SetBool(kSectionPopup, u"PopupHints", true);
  s.SetBool(kSectionGeneral, u"DoShowAutotext", true);
  s.SetBool(kSectionGeneral, u"DoShowHotkeys", false);
  s.SetInt(kSectionDialogs, u"CaretPositionMode", 2);
  s.SetBool(kSectionAutoLearn, u"AutoPrecision", false);
  s.SetInt(kSectionAutoLearn, u"Precision", 6);
  s.SetInt(kSectionAutoLearn, u"MaxSuggestCount", 9);
  s.SetInt(kSectionAutoLearn, u"WordsVsSentences", 2);
  s.SetBool(kSectionAutoLearn, u"SingleContext", false);
  s.SetInt(kSectionAutoLearn, u"UsageVsLength", 5);
  s.SetInt(kSectionAutoLearn, u"MaxLife", 30);
  s.SetInt(kSectionAutoLearn, u"SuggestionLength", 20);
  s.SetText(kSectionAutoLearn, u"AllowedApps", u"notepad.exe");
  s.SetText(kSectionAutoLearn, u"DeclinedApps", u"winword.exe");
  s.SetText(kSectionExpert, u"CharsBefore", u"(");
  s.SetText(kSectionExpert, u"CharsAfter", u".");
  s.SetText(kSectionExpert, u"GlobalPrefix", u",");
  s.SetInt(kSectionExpert, u"MinRefineLength", 5);
  s.SetBool(kSectionExpert, u"BlockEnter", false);
  s.SetBool(kSectionExpert, u"WatchClipboard", true);
  s.SetInt(kSectionExpert, u"KeyDelay", 40);
  s.SetBool(kSectionExpert, u"RndDelay", true);
  s.SetInt(kSectionExpert, u"PopupPasteDelay", 300);
  s.SetInt(kSectionExpert, u"GenPasteDelay", 50);
  s.SetInt(kSectionExpert, u"ClbDelay", 100);
  s.SetInt(kSectionExpert, u"RichClbDelay", 450);
  s.SetInt(kSectionExpert, u"TakeClbFrom", 0);
  s.SetBool(kSectionExpert, u"ClipboardBackup", true);
  s.SetInt(kSectionExpert, u"KeyByKeyPasteMethod", 2);
  s.SetBool(kSectionExpert, u"SaveMeta", true);
  s.SetBool(kSectionExpert, u"HotkeyCheck", false);
  s.SetBool(kSectionExpert, u"UTFMail", true);
  s.SetBool(kSectionExpert, u"DoACC", true);
  // Mode 0 is the mail link. It needs no installed client, so it shows unchanged with default
  // facts.
  s.SetInt(kSectionExpert, u"MailMode", 0);
}

struct DefaultsCase {
  // The page whose "Defaults" is pressed, as ResetPage() takes it.
  TOptionsPage page;
  // Keys whose value "Defaults" gives back, and the value.
  std::vector<std::pair<const char16_t*, const char16_t*>> values;
};

// Each page gets its own model with the values moved away from the defaults, so the listed values
// can only come from its reset. Then OK's list shows whether the reset touched a row that is not
// listed for the page.
TEST(OptionsDefaults, EachPageResetsOnlyItsOwnControls) {
  // The values are in the text form of the settings, so yes/no settings read as 1 or 0. The proxy
  // port resets to 80, the port the control shows, and not to the -1 that the program starts with.
  const DefaultsCase cases[] = {
      {opFeatures, {{u"SimpleMode", u"1"}, {u"DoStats", u"1"}, {u"DoClipCache", u"1"}, {u"DoLastUsed", u"1"},
                    {u"Active", u"1"}, {u"BeepAutotext", u"0"}, {u"IgnoreCaps", u"0"}}},
      {opHotkeys, {{u"ExecKey", u"9"}, {u"NewPhraseShortcut", u"3139"}, {u"OpenSetShortcut", u"0"}}},
      {opNetwork, {{u"LocalOnly", u"0"}, {u"ListenUDPPort", u"1036"}, {u"ServerUDPPort", u"1037"}}},
      {opProxy, {{u"DoProxy", u"0"}, {u"ProxyServer", u""}, {u"ProxyPort", u"80"}, {u"ProxyUsername", u""},
                 {u"ProxyPassword", u""}}},
      {opUpdates, {{u"CheckUpdates", u"1"}}},
      // "Show all dialogs": the first dialog keeps its box.
      {opVisual, {{u"ShowInsertDlg", u"1"}, {u"ShowDeleteDlg", u"1"}, {u"ShowSearchInserts", u"1"},
                  {u"NoWarnings", u"0"}, {u"Language", u"0"}, {u"MinOnClose", u"1"}, {u"CancelOnEscape", u"1"}}},
      {opPopups, {{u"MaxDescLength", u"96"}, {u"MaxCaptionLength", u"64"}, {u"PopupDescLength", u"128"},
                  {u"MaxCharsAfterPopup", u"3"}, {u"MaxCharsAfterPopupAL", u"3"}, {u"PopupHints", u"0"},
                  {u"DoShowAutotext", u"0"}, {u"DoShowHotkeys", u"1"}, {u"CaretPositionMode", u"0"}}},
      {opAutoLearn, {{u"AutoPrecision", u"1"}, {u"Precision", u"1"}, {u"MaxSuggestCount", u"5"},
                     {u"WordsVsSentences", u"4"}, {u"SingleContext", u"1"}, {u"UsageVsLength", u"3"}}},
      {opAdvanced, {{u"MaxLife", u"14"}, {u"SuggestionLength", u"15"}, {u"AllowedApps", u""}, {u"DeclinedApps", u""}}},
      {opTextInput, {{u"CharsBefore", u""}, {u"CharsAfter", kDefaultCharsAfter},
                     {u"GlobalPrefix", u""}, {u"MinRefineLength", u"3"}, {u"BlockEnter", u"1"},
                     {u"WatchClipboard", u"0"}}},
      {opTextOutput, {{u"KeyDelay", u"0"}, {u"RndDelay", u"0"}, {u"PopupPasteDelay", u"100"},
                      {u"GenPasteDelay", u"5"}, {u"ClbDelay", u"50"}, {u"RichClbDelay", u"400"}}},
      {opPasteMethod, {{u"TakeClbFrom", u"300"}, {u"ClipboardBackup", u"0"}}},
      {opMiscellaneous, {{u"SaveMeta", u"0"}, {u"HotkeyCheck", u"1"}, {u"UTFMail", u"0"}, {u"DoACC", u"0"}}},
  };
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.page);
    TOptionsModel model = Shown({}, AwayFromDefaults);
    model.ResetPage(c.page);
    std::set<size_t> reset;
    for (const auto& [key, value] : c.values) {
      const size_t row = RowNamed(model.Edited(), key);
      reset.insert(row);
      // Text() by row gives a setting of any of these kinds as text, which lets one loop compare
      // them all. Both sides are narrowed so that a failure prints readable text.
      EXPECT_EQ(Narrow(model.Edited().Text(row)), Narrow(value)) << Narrow(key);
    }
    // Everything else keeps what it showed (the flags of the first page's
    // rule aside).
    const std::vector<size_t> changed = model.Ok();
    // Ok() compares with what was shown, so a row appears here only if the reset changed it. The
    // visual page is let off because its reset turns on more dialog flags than the three listed.
    for (size_t row : changed)
      EXPECT_TRUE(reset.count(row) || c.page == opVisual) << Key(model.Edited(), row) << " changed too";
  }
}

// The key-by-key mode, the mail method and the sound file stay.
TEST(OptionsDefaults, TheMethodsAndTheSoundFileStay) {
  // AwayFromDefaults leaves the sound file alone, so it is set here. The other two values,
  // key-by-key mode 2 and mail mode 0, come from that function.
  TOptionsModel model = Shown({}, [](TProgramSettings& s) {
    AwayFromDefaults(s);
    s.SetText(kSectionGeneral, u"BeepFile", u"C:\\ding.wav");
  });
  // These are the pages on which the three settings could be expected to reset. One model takes
  // all three resets, so the checks below cover their joint effect.
  for (TOptionsPage page : {opFeatures, opPasteMethod, opMiscellaneous}) model.ResetPage(page);
  EXPECT_TRUE(model.Checked(opt::Mode2Radio));
  EXPECT_TRUE(model.Checked(opt::MailToRadio));
  EXPECT_EQ(model.SoundFile(), u"C:\\ding.wav");
}

// ------------------------------------------------------------------ OK

TEST(OptionsOk, NothingChangedAppliesNothing) {
  // Shows that the model can hold this whole set of values without correcting one. The defaults
  // test relies on it, since a correction made on showing would look there like a change made by
  // the reset.
  TOptionsModel model = Shown({}, AwayFromDefaults);
  EXPECT_TRUE(model.Ok().empty());
}

// The changes are made in page order while the expected list is in the order of application, so
// the test fails if OK merely returns the rows in the order they were edited.
TEST(OptionsOk, AppliesWhatChangedInItsOrder) {
  TOptionsFacts facts;
  // With the client installed, its mail method can be chosen below and is stored as 2.
  facts.mailClientInstalled = true;
  TOptionsModel model = Shown(facts);
  // Every control the user can change, changed, in the order of the pages.
  for (int text : {opt::SimpleCheck, opt::DoStatsCheck, opt::DoCCCheck, opt::DoLUPCheck, opt::DoAutoLearnCheck,
                   opt::BeepAutotextCheck, opt::NoCapsCheck, opt::DoNetworkCheck, opt::UseProxyCheck,
                   opt::NoWarnCheck, opt::InsertDlgCheck, opt::MinWndCheck, opt::DoPopupHintsCheck,
                   opt::ShowAutotextCheck, opt::ShowHotkeyCheck, opt::AutoPrecCheck, opt::ContextCheck,
                   opt::EnterCheck, opt::WatchCheck, opt::ClbBackupCheck, opt::HKCheck, opt::MetaCheck, opt::AccCheck,
                   opt::UTFCheck})
    model.SetChecked(text, !model.Checked(text));
  // Each of these picks a radio button that is not the default, so its row counts as changed. The
  // clipboard comes after the key-by-key mode, and the mode must still be reported although the
  // clipboard disables its buttons.
  model.SetChecked(opt::ESCOkRadio, true);
  model.SetChecked(opt::Mode2Radio, true);
  model.SetChecked(opt::OLRadio, true);
  model.SetChecked(opt::ClbRadio, true);
  model.SetSoundFile(u"C:\\ding.wav");
  model.SetHotkey(opt::ExecEdit, 13);
  // The description length of 120 goes in before the menu length of 100, so the limit does not cut
  // the menu length. The clipboard delays of 100 and 450 keep their order, so neither moves the
  // other.
  for (auto [text, value] : std::initializer_list<std::pair<int, int>>{
           {opt::UDPEdit, 2000}, {opt::sUDPEdit, 2001}, {opt::ProxyPortEdit, 3128}, {opt::UpdatesCombo, 2},
           {opt::MaxCharsEdit, 7}, {opt::MaxCharsEditAL, 8}, {opt::MaxDescLenEdit, 120},
           {opt::MaxDescPopupChars, 100}, {opt::MaxDescALEdit, 40}, {opt::PosCombo, 2}, {opt::PrecisionBar, 6},
           {opt::ResCountEdit, 9}, {opt::SvSBar, 2}, {opt::MvSBar, 5}, {opt::MaxLifeEdit, 30},
           {opt::MinResLenEdit, 20}, {opt::RefineEdit, 5}, {opt::DelayBar, 40}, {opt::pdEdit, 300},
           {opt::pdelBar, 50}, {opt::clbDelayEdit, 100}, {opt::RichClbDelayEdit, 450}})
    model.SetNumber(text, value);
  // Ticked only after the delay bar stands at 40.
  model.SetChecked(opt::RndDelayCheck, true);
  for (auto [text, value] : std::initializer_list<std::pair<int, const char16_t*>>{
           {opt::ProxyServEdit, u"proxy.example"}, {opt::UsrEdit, u"me"}, {opt::PassEdit, u"secret"},
           {opt::AllowAppEdit, u"notepad.exe"}, {opt::DeclineAppEdit, u"winword.exe"},
           {opt::BeforeCharsEdit, u"("}, {opt::AfterCharsEdit, u"."}, {opt::PrefixEdit, u","}})
    model.SetText(text, value);
  std::vector<std::string> keys;
  for (size_t row : model.Ok()) keys.push_back(Key(model.Edited(), row));
  // The update level is applied at once too; the language and the program
  // hotkeys only at once. Ticking "No warnings" unticked the delete
  // confirmation.
  const std::vector<std::string> expected = {
      "SimpleMode",     "ListenUDPPort",   "ServerUDPPort",   "DoShowAutotext",       "DoShowHotkeys",
      "DoStats",        "CharsBefore",     "CharsAfter",      "BeepAutotext",         "IgnoreCaps",
      "CheckUpdates",   "ShowInsertDlg",   "ShowDeleteDlg",   "NoWarnings",      "KeyDelay",             "GlobalPrefix",
      "BlockEnter",     "WatchClipboard",  "MaxCharsAfterPopup", "MaxCharsAfterPopupAL", "LocalOnly",
      "RndDelay",       "HotkeyCheck",     "MaxDescLength",   "MaxCaptionLength",     "PopupDescLength",
      "PopupPasteDelay", "GenPasteDelay",  "ClbDelay",        "RichClbDelay",         "ClipboardBackup",
      "SaveMeta",       "TakeClbFrom",     "MinOnClose",      "CancelOnEscape",       "MinRefineLength",
      "DoACC",          "UTFMail",         "MailMode",        "ExecKey",              "PopupHints",
      "BeepFile",       "CaretPositionMode", "DoProxy",       "ProxyServer",          "ProxyPort",
      "ProxyUsername",  "ProxyPassword",   "DoClipCache",     "DoLastUsed",           "AutoPrecision",
      "MaxSuggestCount", "Active",         "MaxLife",         "SuggestionLength",     "SingleContext",
      "WordsVsSentences", "UsageVsLength", "AllowedApps",     "DeclinedApps",         "Precision",
      "KeyByKeyPasteMethod"};
  // The vectors are compared element by element, so a missing key, an extra key and a changed
  // order all fail. A new setting must be entered at the place where OK applies it.
  EXPECT_EQ(keys, expected);
}

// "No warnings" together with a wanted delete confirmation cannot be stored as such, so OK
// replaces it by switching off seven single dialogs.
TEST(OptionsOk, NoWarningsWithTheDeleteConfirmationSwitchesDialogsTwoToEightOff) {
  TOptionsModel model = Shown();
  model.SetChecked(opt::NoWarnCheck, true);
  // Ticking "No warnings" took the delete confirmation off; ticked again.
  EXPECT_FALSE(model.Checked(opt::showDelDlgCheck));
  // This second tick makes the combination that the rule is about; the first one alone would leave
  // "No warnings" on.
  model.SetChecked(opt::showDelDlgCheck, true);
  std::vector<std::string> keys;
  for (size_t row : model.Ok()) keys.push_back(Key(model.Edited(), row));
  // Neither "NoWarnings" nor "ShowDeleteDlg" is in the list, because both end with the value they
  // had when shown.
  EXPECT_EQ(keys, (std::vector<std::string>{"ShowDatalossDlg", "ShowMacroErrorDlg", "ShowExpertDlg",
                                            "ShowHotkeyCheckDlg", "ShowCharsNullDlg", "ShowExtendedConfirmation",
                                            "ShowFunDlg"}));
  EXPECT_FALSE(model.Edited().Bool(kSectionDialogs, u"NoWarnings"));
  EXPECT_TRUE(model.Edited().Bool(kSectionDialogs, u"ShowDeleteDlg"));
  // This flag lies outside the seven and has to stay on.
  EXPECT_TRUE(model.Edited().Bool(kSectionDialogs, u"ShowAppPhrase"));
}

// Applied() tells the model that the caller has already put a value into effect. OK then leaves
// the row out, although it still differs from what was shown.
TEST(OptionsOk, AValueAppliedAtOnceIsNotAppliedAgain) {
  TOptionsModel model = Shown();
  model.SetNumber(opt::UpdatesCombo, 3);
  model.Applied(opt::UpdatesCombo);
  model.SetHotkey(opt::OpenSetHKEdit, 0x0C4F);
  model.Applied(opt::OpenSetHKEdit);
  EXPECT_TRUE(model.Ok().empty());
  // Cancel gives the update level back.
  EXPECT_EQ(model.UpdateLevelAtShow(), 1);
}

}  // namespace
}  // namespace qym
