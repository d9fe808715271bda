// The insert, msgbox, setvar, setphrase and explode macros run by the real
// engine on a fake phrase store, with a chooser that answers for the menu
// at the caret and the message box.
#include <gtest/gtest.h>

#include <functional>

#include "macros/insert_macros.h"
#include "macros/macro_engine.h"
#include "base/wide_case.h"
#include "support/macro_fakes.h"

namespace qym::macros {
namespace {

using test::TFakeHost;
using test::TFakeItem;
using Lines = std::vector<std::string>;

// The entries of a menu as one line: "a, b, [grp: c, d]".
std::string Describe(const std::vector<TChoiceEntry>& entries) {
  std::string out;
  for (const TChoiceEntry& e : entries) {
    if (!out.empty()) out += ", ";
    out += Narrow(e.Caption);
    // The bracket goes in front of the caption just appended: "a, sub" becomes "a, [sub" and then
    // "a, [sub: c]". Counting back by the caption's length works only while Narrow gives one byte
    // for a character, so folder captions here must be ASCII.
    if (e.IsFolder) out = out.insert(out.size() - e.Caption.size(), "[") + ": " + Describe(e.Children) + "]";
  }
  return out;
}

class TFakeChoice final : public IPhraseChoice {
 public:
  IMacroItem* ChooseFromMenu(const std::vector<TChoiceEntry>& entries, WindowHandle window) override {
    menus.push_back(Describe(entries));
    windows.push_back(window);
    // Without a choose function the fake returns null, which stands for a menu closed without a
    // choice.
    return choose ? choose(entries) : nullptr;
  }
  int ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t flags) override {
    // The flags come last, so a test can cut them off at the last bar even if the text holds bars.
    boxes.push_back(Narrow(caption) + "|" + Narrow(text) + "|" + std::to_string(flags));
    return answer;
  }
  std::function<IMacroItem*(const std::vector<TChoiceEntry>&)> choose;
  int answer = mbaOk;
  std::vector<std::string> menus;
  std::vector<WindowHandle> windows;
  std::vector<std::string> boxes;
};

// Picks the entry at a path of indexes ("1" the second, "2.0" the first
// entry of the third entry's submenu).
std::function<IMacroItem*(const std::vector<TChoiceEntry>&)> Pick(std::vector<size_t> path) {
  // The path is captured by value because the returned function outlives this call. Indexes are
  // not checked, so the menu must have an entry at each step; an empty path picks nothing.
  return [path](const std::vector<TChoiceEntry>& entries) {
    const std::vector<TChoiceEntry>* level = &entries;
    const TChoiceEntry* entry = nullptr;
    // For {1, 0} the first step takes the second entry and moves to its children, and the second
    // step takes the first of those.
    for (size_t i : path) {
      entry = &(*level)[i];
      level = &entry->Children;
    }
    return entry ? entry->Item : nullptr;
  };
}

class InsertMacrosTest : public testing::Test {
 protected:
  InsertMacrosTest() {
    // The engine is built from the host's roles, so the host can be given its pointer to the
    // engine only here, once both exist.
    host.engine = &engine;
    insert.RegisterAll(handlers);
  }

  // Runs the text as real output and returns what the host logged. The log is not emptied here, so
  // a test that outputs twice and compares must clear host.log in between.
  Lines Output(const std::u16string& text, TOutputMode mode = omClipboard) {
    std::u16string result;
    // The host's mode for phrases must match the mode of the run.
    host.phraseMode = mode;
    engine.ExecuteMacroText(0, text, mode, nullptr, {}, false, false, {}, {}, false, result);
    EXPECT_EQ(host.lock, 0) << "TargetChangeLock is lowered again";
    return host.Outputs();
  }
  // Runs the text in collecting mode, where the result comes back as one string instead of as
  // paste lines in the log.
  std::u16string Collect(const std::u16string& text) {
    std::u16string result;
    engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
    return result;
  }
  // Tests keep the returned references while adding more items, so the store must not move its
  // items.
  TFakeItem& Phrase(const std::u16string& autotext, const std::u16string& text) {
    return host.store.Add(autotext, IMacroItem::ikPhrase, text);
  }
  TFakeItem& Folder(const std::u16string& autotext, const std::u16string& description,
                    std::vector<IMacroItem*> children) {
    TFakeItem& folder = host.store.Add(autotext, IMacroItem::ikFolder, description);
    folder.children = std::move(children);
    return folder;
  }
  // With an empty autotext the item is meant to be reached through a folder's children rather than
  // by name.
  TFakeItem& Loose(IMacroItem::TKind kind, const std::u16string& text) {
    return host.store.Add(u"", kind, text);
  }

  TMacroState state;
  TFakeHost host{state};
  TMacroHandlers handlers;
  TMacroEngine engine{host.Roles(), handlers, state};
  TFakeChoice choice;
  uint32_t randomIndex = 0;
  // The random source ignores the bound it is given and returns randomIndex as it is at the time
  // of the call, so a test must set it below the number of candidates.
  TInsertMacros insert{{choice, [this](uint32_t) { return randomIndex; }}};
};

TEST_F(InsertMacrosTest, OneMatchIsInsertedWithoutAMenuAndItsMacrosRun) {
  Phrase(u"sig", u"Best, {#uppercase bob}");
  handlers.Register(u"uppercase", [](TMacroCall& c) {
    c.SetResult(WideUpperCase(c.Params()));
    return true;
  });
  EXPECT_EQ(Collect(u"<{#insert sig}>"), u"<Best, BOB>");
  // The macros of an inserted phrase run like those of the text itself, and each piece is pasted
  // separately. The phrase macro behaves here like insert.
  EXPECT_EQ(Output(u"a{#phrase sig}b"), (Lines{"paste:a", "paste:Best, ", "paste:BOB", "paste:b"}));
  EXPECT_TRUE(choice.menus.empty());
}

TEST_F(InsertMacrosTest, TwoMatchesAreChosenFromAMenuAtTheCaretInReverseIndexOrder) {
  Phrase(u"sig", u"first");
  Phrase(u"sig", u"second");
  // The phrase added last heads the menu, so index 1 is the one added first.
  choice.choose = Pick({1});
  EXPECT_EQ(Collect(u"{#insert sig}"), u"first");
  EXPECT_EQ(choice.menus, Lines{"second, first"});
  EXPECT_EQ(choice.windows, std::vector<WindowHandle>{77}) << "at the target window's caret";
  // The menu asks as a question of the phrase; the target comes back after.
  const auto at = [&](const std::string& line) {
    return std::find(host.log.begin(), host.log.end(), line) - host.log.begin();
  };
  // The lock must span the whole exchange: raised before the question and lowered only after the
  // target window is active again.
  EXPECT_LT(at("lock:+1"), at("question"));
  EXPECT_LT(at("question"), at("answered"));
  EXPECT_LT(at("answered"), at("activate:100"));
  EXPECT_LT(at("activate:100"), at("lock:-1"));
}

TEST_F(InsertMacrosTest, RandomTakesOneWithoutAMenu) {
  Phrase(u"sig", u"first");
  Phrase(u"sig", u"second");
  // Index 1 gives the second phrase, so the random pick counts in the order of the store, not in
  // the reversed order of the menu.
  randomIndex = 1;
  EXPECT_EQ(Collect(u"{#insert sig -random}"), u"second");
  EXPECT_TRUE(choice.menus.empty());
}

TEST_F(InsertMacrosTest, AFolderShowsItsChildrenWithSubFoldersAsSubmenus) {
  TFakeItem& a = Loose(IMacroItem::ikPhrase, u"a & b");
  TFakeItem& c = Loose(IMacroItem::ikPhrase, u"c");
  TFakeItem& hidden = Loose(IMacroItem::ikFolder, u"hidden");
  // A folder not shown in popups gets no entry at all, so the entries after it move up: sub is at
  // 1 and v at 2.
  hidden.showInPopup = false;
  TFakeItem& sub = Loose(IMacroItem::ikFolder, u"sub");
  sub.children = {&c};
  TFakeItem& v = Loose(IMacroItem::ikVariable, u"v");
  v.value = 7;
  Folder(u"grp", u"group", {&a, &hidden, &sub, &v});
  choice.choose = Pick({1, 0});
  EXPECT_EQ(Collect(u"{#insert grp}"), u"c");
  // The ampersand is doubled because a single one in a menu caption marks the access key.
  EXPECT_EQ(choice.menus, Lines{"a && b, [sub: c], v"});
  choice.choose = Pick({2});
  EXPECT_EQ(Collect(u"{#insert grp}"), u"7") << "a variable gives its value";
  EXPECT_EQ(v.value, 8) << "and is advanced";
}

TEST_F(InsertMacrosTest, RandomInAFolderTakesADirectChildAndNothingForASubFolder) {
  TFakeItem& a = Loose(IMacroItem::ikPhrase, u"a");
  TFakeItem& sub = Loose(IMacroItem::ikFolder, u"sub");
  Folder(u"grp", u"group", {&a, &sub});
  randomIndex = 0;
  EXPECT_EQ(Collect(u"{#insert grp -random}"), u"a");
  // The sub folder is a candidate too, but picking it gives an empty text; the pick does not go
  // down into its children.
  randomIndex = 1;
  EXPECT_EQ(Collect(u"{#insert grp -random}"), u"");
  EXPECT_TRUE(choice.menus.empty());
}

TEST_F(InsertMacrosTest, InheritAsksOnceForEveryInsertOfTheOutput) {
  Phrase(u"sig", u"first");
  Phrase(u"sig", u"second");
  // This insert sits inside another phrase, so the remembered answer has to reach nested text as
  // well. Inserting the phrase itself opens no menu, as it is the only match.
  Phrase(u"nested", u"({#insert sig -inherit})");
  choice.choose = Pick({0});
  EXPECT_EQ(Collect(u"{#insert sig -inherit} {#insert nested}"), u"second (second)");
  EXPECT_EQ(choice.menus.size(), 1u);
  // Without -inherit every insert asks.
  EXPECT_EQ(Collect(u"{#insert sig}{#insert sig}"), u"secondsecond");
  // One menu from the first output and two from the second.
  EXPECT_EQ(choice.menus.size(), 3u);
}

TEST_F(InsertMacrosTest, AClosedMenuCancelsTheOutputAndNothingToChooseGoesOn) {
  Phrase(u"sig", u"first");
  Phrase(u"sig", u"second");
  // No choose function is set, so the menu counts as closed. What was pasted before it stays; what
  // follows is not output.
  EXPECT_EQ(Output(u"a {#insert sig} b"), Lines{"paste:a "});
  EXPECT_TRUE(host.cancel);
  // The cancel flag and the log carry over from the first run and would spoil the second.
  host.cancel = false;
  host.log.clear();
  EXPECT_EQ(Output(u"a {#insert none} b"), (Lines{"paste:a ", "paste: b"}));
  EXPECT_EQ(state.MacroError, meUnknownMacro);
  EXPECT_FALSE(host.cancel);
}

TEST_F(InsertMacrosTest, ChoosePhraseSetsTheResultInTheFormatAsked) {
  TFakeItem& p = Phrase(u"p", u"plain");
  p.html = u"<b>html</b>";
  EXPECT_EQ(insert.ChoosePhrase({&p}, ifHtml, 5, false, state), &p);
  EXPECT_EQ(state.MacroResult, u"<b>html</b>");
  // No candidates at all counts as an unknown macro, while candidates that are all hidden, as
  // below, give the other error.
  EXPECT_EQ(insert.ChoosePhrase({}, ifPlain, 5, false, state), nullptr);
  EXPECT_EQ(state.MacroError, meUnknownMacro);
  TFakeItem& hidden = Folder(u"f", u"f", {});
  hidden.showInPopup = false;
  TFakeItem& q = Phrase(u"q", u"q");
  EXPECT_EQ(insert.ChoosePhrase({&hidden}, ifPlain, 5, false, state), nullptr);
  EXPECT_EQ(state.MacroError, meNothingToChoose) << "a menu without entries";
  EXPECT_EQ(BuildChoiceEntries({&p, &hidden, &q}).size(), 2u);
}

TEST_F(InsertMacrosTest, InsertsOutputOnTheirOwnInClipboardAndTypingMode) {
  Phrase(u"sig", u"SIG");
  EXPECT_EQ(Output(u"a{#insert sig}b"), (Lines{"paste:a", "paste:SIG", "paste:b"}));
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "phrase"), 1);
}

TEST_F(InsertMacrosTest, TheWaitBeforeAChoiceGrowsWithTheTypedCharacters) {
  // The cases fit 3.5 ms a character, held between 40 and 1200: 12 characters give 42, 11 would
  // give 38.5 and are raised to 40, and 1000 would give 3500 and are cut to 1200.
  const std::pair<int32_t, int> cases[] = {{0, 40}, {5, 40}, {11, 40}, {12, 42}, {200, 700}, {1000, 1200}};
  for (auto [typed, ms] : cases) EXPECT_EQ(InsertMenuWaitMs(typed), ms) << typed << " characters";
  Phrase(u"sig", u"x");
  state.TypedCharCount = 200;
  Output(u"{#insert sig}", omKeyByKey);
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "wait:700"), host.log.end());
  host.log.clear();
  // Set again so that both runs start from the same count and differ in the mode alone.
  state.TypedCharCount = 200;
  Output(u"{#insert sig}", omClipboard);
  EXPECT_EQ(std::find(host.log.begin(), host.log.end(), "wait:700"), host.log.end()) << "pasting does not wait";
}

struct MsgBoxCase {
  std::u16string params;
  uint32_t flags;
  int answer;
  std::u16string inserted;  // "!" the output is cancelled
};

TEST_F(InsertMacrosTest, TheMessageBoxButtonsAndTheirPhrases) {
  Phrase(u"y", u"YES");
  Phrase(u"n", u"NO");
  Phrase(u"o", u"OK");
  Phrase(u"c", u"CANCEL");
  // Yes and no buttons give 4, with cancel 3; OK alone gives 0, with cancel 1. A default on the
  // second button adds 256, on the third 512, so -defaultcancel adds 256 beside OK but 512 beside
  // yes and no. Cancel with a phrase inserts that phrase, and without one it cancels the output.
  // In the last row -no has no phrase and makes no button, so -defaultno adds nothing.
  const MsgBoxCase cases[] = {
      {u"-head Q -text Continue? -yes y -no n", 4, mbaYes, u"YES"},
      {u"-head Q -text Continue? -yes y -no n", 4, mbaNo, u"NO"},
      {u"-text Q -yes y -no n -defaultno", 4 + 256, mbaNo, u"NO"},
      {u"-text Q -yes y -no n -cancel c", 3, mbaCancel, u"CANCEL"},
      {u"-text Q -yes y -no n -cancel c -defaultno", 3 + 256, mbaYes, u"YES"},
      {u"-text Q -yes y -cancel -defaultcancel", 3 + 512, mbaCancel, u"!"},
      {u"-text Hi -cancel", 1, mbaOk, u""},
      {u"-text Hi -cancel", 1, mbaCancel, u"!"},
      {u"-text Hi -ok o -cancel c -defaultcancel", 1 + 256, mbaOk, u"OK"},
      {u"-text Hi -ok o", 0, mbaOk, u"OK"},
      {u"-text Hi -defaultno -no", 0, mbaOk, u""},
  };
  for (const MsgBoxCase& c : cases) {
    SCOPED_TRACE(Narrow(c.params));
    // The fakes are shared by all rows, so the boxes, the cancel flag and the log are reset for
    // each one.
    choice.boxes.clear();
    choice.answer = c.answer;
    host.cancel = false;
    host.log.clear();
    const Lines out = Output(u"[{#msgbox " + c.params + u"}]");
    ASSERT_EQ(choice.boxes.size(), 1u);
    EXPECT_EQ(choice.boxes[0].substr(choice.boxes[0].rfind('|') + 1), std::to_string(c.flags));
    if (c.inserted == u"!") {
      EXPECT_TRUE(host.cancel);
      // The bracket before the macro is already out when the box is answered; the closing one must
      // not follow.
      EXPECT_EQ(out, Lines{"paste:["});
    } else {
      Lines expected{"paste:["};
      // A button without a phrase adds no paste line, not an empty one.
      if (!c.inserted.empty()) expected.push_back("paste:" + Narrow(c.inserted));
      expected.push_back("paste:]");
      EXPECT_EQ(out, expected);
    }
  }
}

TEST_F(InsertMacrosTest, TheMessageBoxShowsItsHeadAndTextCut) {
  const std::u16string text(1200, u'x');
  Output(u"{#msgbox -head Question -text " + text + u"}");
  ASSERT_EQ(choice.boxes.size(), 1u);
  EXPECT_EQ(choice.boxes[0], "Question|" + std::string(1000, 'x') + "|0");
}

TEST_F(InsertMacrosTest, SetVarChangesTheFirstVariableOnly) {
  // The phrase shares the autotext and comes first, so setvar has to pass over items that are not
  // variables.
  Phrase(u"cnt", u"a phrase");
  TFakeItem& first = host.store.Add(u"cnt", IMacroItem::ikVariable, u"cnt");
  TFakeItem& second = host.store.Add(u"cnt", IMacroItem::ikVariable, u"cnt");
  first.increment = 3;
  EXPECT_EQ(Collect(u"{#setvar -var cnt -value 5}"), u"");
  EXPECT_EQ(first.value, 5);
  EXPECT_EQ(first.increment, 3) << "the increment stays";
  // Words that are not numbers leave both the value and the increment as they were.
  EXPECT_EQ(Collect(u"{#setvar -var cnt -inc x -value y}"), u"");
  EXPECT_EQ(first.value, 5);
  EXPECT_EQ(first.increment, 3);
  EXPECT_EQ(Collect(u"{#setvar -inc 2 -var cnt}"), u"");
  EXPECT_EQ(first.increment, 2);
  EXPECT_EQ(second.value, 0);
  EXPECT_EQ(second.increment, 1);
}

TEST_F(InsertMacrosTest, SetPhraseCreatesChangesAndDeletes) {
  TFakeItem& folder = Folder(u"f", u"folder", {});
  Phrase(u"notafolder", u"x");
  Collect(u"{#setphrase -folder f -autotext tmp -description D -content C}");
  ASSERT_EQ(folder.children.size(), 1u) << "created at the top of the folder";
  // The store hands out the interface; the cast reaches the fake's own fields, such as the
  // description.
  auto& created = static_cast<TFakeItem&>(*folder.children[0]);
  EXPECT_EQ(created.description, u"D");
  EXPECT_EQ(created.Text(), u"C");
  EXPECT_EQ(host.store.FindByAutotext(u"tmp"), &created);

  // The phrase is found by its autotext, so the unknown folder named here does not matter.
  Collect(u"{#setphrase -folder elsewhere -autotext tmp -description E -content F}");
  EXPECT_EQ(created.description, u"E");
  EXPECT_EQ(created.Text(), u"F");
  EXPECT_EQ(folder.children.size(), 1u) << "an existing phrase stays where it is";

  // An empty -content deletes the phrase. The reference to it is not used after this line.
  Collect(u"{#setphrase -autotext tmp -content}");
  EXPECT_EQ(host.store.log, Lines{"delete:E"});
  EXPECT_EQ(host.store.FindByAutotext(u"tmp"), nullptr);

  // A "-folder" naming a phrase puts the new phrase into the main file.
  Collect(u"{#setphrase -folder notafolder -autotext new -description N -content n}");
  // Items added by the test helpers do not appear in root, so it holds just what the macros
  // created there.
  ASSERT_EQ(host.store.root.size(), 1u);
  EXPECT_EQ(static_cast<TFakeItem*>(host.store.root[0])->description, u"N");
  // No content creates nothing; a folder is never changed.
  Collect(u"{#setphrase -autotext none -content}{#setphrase -autotext f -content X}");
  EXPECT_EQ(host.store.root.size(), 1u);
  // The autotext f belongs to a folder, so the content given for it is ignored.
  EXPECT_EQ(folder.description, u"folder");
}

TEST_F(InsertMacrosTest, ExplodeCreatesOnePhrasePerPieceInTextOrder) {
  // Each character after -delim separates on its own, so the comma and the semicolon both split.
  EXPECT_EQ(Collect(u"{#explode a,b;c -delim ,; -folder parts}"), u"");
  ASSERT_EQ(host.store.root.size(), 1u) << "the folder is created in the main file";
  auto& parts = static_cast<TFakeItem&>(*host.store.root[0]);
  EXPECT_EQ(parts.Kind(), IMacroItem::ikFolder);
  EXPECT_EQ(parts.description, u"parts");
  // The new folder gets its name as autotext too, which is how the second explode finds it again.
  EXPECT_EQ(host.store.FindByAutotext(u"parts"), &parts);
  ASSERT_EQ(parts.children.size(), 3u);
  Lines descriptions, contents;
  for (IMacroItem* child : parts.children) {
    descriptions.push_back(Narrow(static_cast<TFakeItem*>(child)->description));
    contents.push_back(Narrow(static_cast<TFakeItem*>(child)->Text()));
  }
  EXPECT_EQ(descriptions, (Lines{"a", "b", "c"}));
  // The content keeps its blank while the description is trimmed, so the last piece is "c "
  // described as "c".
  EXPECT_EQ(contents, (Lines{"a", "b", "c "})) << "the blank before -delim stays with the last piece";

  // Into the existing folder, before its earlier children.
  Collect(u"{#explode x|y -folder parts -delim |}");
  // The two new pieces stand in front, in text order, and the three earlier ones follow.
  ASSERT_EQ(parts.children.size(), 5u);
  EXPECT_EQ(static_cast<TFakeItem*>(parts.children[0])->Text(), u"x");
  EXPECT_EQ(static_cast<TFakeItem*>(parts.children[1])->Text(), u"y ");
}

struct ExplodeCase {
  std::u16string params;
  std::u16string text, delimiters, folder;
};

TEST_F(InsertMacrosTest, ExplodeOptionsAreReadFromTheEnd) {
  // Blanks count: the one before an option stays with the text, and a blank after the delimiter
  // becomes a delimiter itself. Two blanks after -delim mean one as separator and one as value.
  // When -delim comes twice the last one is used and the earlier one stays in the text.
  const ExplodeCase cases[] = {
      {u"a,b -delim ,", u"a,b ", u",", u""},
      {u"a,b -delim , ", u"a,b ", u", ", u""},
      {u"a b -folder f  -delim  ", u"a b ", u" ", u"f"},
      {u"a -delim x -delim ,", u"a -delim x ", u",", u""},
      {u"no options", u"no options", u"", u""},
  };
  for (const ExplodeCase& c : cases) {
    const TExplodeOptions o = ParseExplodeOptions(c.params);
    EXPECT_EQ(o.Text, c.text) << Narrow(c.params);
    EXPECT_EQ(o.Delimiters, c.delimiters) << Narrow(c.params);
    EXPECT_EQ(o.Folder, c.folder) << Narrow(c.params);
  }
  // Without a delimiter nothing is created but the folder.
  Collect(u"{#explode a,b -folder only}");
  ASSERT_EQ(host.store.root.size(), 1u);
  EXPECT_TRUE(static_cast<TFakeItem*>(host.store.root[0])->children.empty());
  // A "-folder" naming a phrase leaves the pieces in the main file.
  TFakeItem& phrase = Phrase(u"notafolder", u"x");
  Collect(u"{#explode p -delim , -folder notafolder}");
  // The folder from the step before and the new piece, which was put at the top. The comma does
  // not occur in the text, so the whole of it makes one piece.
  ASSERT_EQ(host.store.root.size(), 2u);
  EXPECT_EQ(static_cast<TFakeItem*>(host.store.root[0])->Text(), u"p ");
  EXPECT_TRUE(phrase.children.empty());
}

}  // namespace
}  // namespace qym::macros
