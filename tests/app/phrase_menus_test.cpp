// The program's phrase menus over the popup menu component: the tray menu
// kept in step with the phrase tree without making a window, clicks on its
// entries reaching the main file's events, a folder's menu at the caret
// steered by the keys the hook library hands on, and floating tool bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/phrase_menus.h"
#include "app/program_settings.h"
#include "base/text_convert.h"
#include "support/typing_fakes.h"
#include "support/popup_fakes.h"
#include "services/program_messages.h"
#include "store/folders.h"

namespace qym {
namespace {

using popup::TExMenuItem;
using popup::testing::FakeSystem;

class PhraseMenus : public ::testing::Test {
 protected:
  explicit PhraseMenus(bool dragDrop = false)
      : menus(system, typing.monitor, typing.hook, dragDrop),
        main(&tree, &menus.TrayRoot(), &menus.Factory(), &hotkeys, {u"alice", u"SALES", u"staff"}) {
    main.SetEvents(&events);
    menus.SetMainFile(&main);
  }
  ~PhraseMenus() override { menus.SetMainFile(nullptr); }

  TQymFolder* Folder(TCustomQymFolder* parent, const char16_t* name) {
    return static_cast<TQymFolder*>(parent->InsertNew(parent->LastChild(), ikFolder, name, u""));
  }
  TQymPhrase* Phrase(TCustomQymFolder* parent, const char16_t* name) {
    return static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u""));
  }
  // A key as the hook library reports it.
  bool Key(uint8_t key, bool* consumed = nullptr, TShiftState modifiers = 0) {
    bool c = false;
    const bool handled = menus.PhraseMenuKey(key, modifiers, c);
    if (consumed) *consumed = c;
    return handled;
  }
  std::string Selected() {
    TExMenuItem* active = menus.CursorMenu().ActiveItem();
    return active ? popup::testing::SelectedText(*active) : "<no level>";
  }

  apptest::TypingWorld typing;
  FakeSystem system;
  TPhraseMenus menus;
  testing::RecordingTree tree;
  testing::RecordingHotkeyWindow hotkeys;
  testing::RecordingEvents events;
  testing::TestMainFile main;
};

TEST_F(PhraseMenus, TheTrayMenuFollowsThePhraseTreeWithoutMakingAWindow) {
  for (int f = 0; f < 300; ++f) {
    TQymFolder* folder = Folder(&main, u"Folder");
    for (int p = 0; p < 10; ++p) Phrase(folder, u"Phrase");
  }
  TExMenuItem& root = menus.TrayMenu().Items();
  EXPECT_EQ(root.GetCount(), 300);
  EXPECT_EQ(root.FirstChild()->GetCount(), 12);  // ten phrases, a separator, the new-phrase entry
  EXPECT_EQ(system.created, 0);
  EXPECT_EQ(system.measures, 0);
  // Opening the tray menu and one folder makes those two windows only.
  menus.TrayMenu().Popup(10, 10, 0, 0);
  root.SelectEntry(root.Child(5));
  root.OpenSelectedSubMenu();
  EXPECT_EQ(system.created, 2);
  EXPECT_EQ(popup::testing::RowTexts(*root.Child(5)).back(), "Text 712");
}

TEST_F(PhraseMenus, ClicksOnTheTrayMenuReachTheMainFilesEvents) {
  TQymFolder* mail = Folder(&main, u"Mail");
  Phrase(mail, u"Greeting");
  Phrase(&main, u"Top phrase");
  popup::TExPopupMenu& tray = menus.TrayMenu();
  tray.Popup(10, 10, 0, 0);
  TExMenuItem& root = tray.Items();
  root.SelectEntry(root.Child(1));
  root.ListKeyDown(popup::vkReturn, 0);
  EXPECT_TRUE(events.Has("click:Top phrase"));
  EXPECT_FALSE(tray.Shown());
  // Right button: the item is shown in the editor; the menu stays.
  tray.Popup(10, 10, 0, 0);
  TExMenuItem* entry = root.Child(1);
  bool handled = false;
  entry->OnMouse(*entry, popup::TMouseButton::Right, 0, 0, 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(events.Has("show:Top phrase"));
  // The folder's new-phrase entry.
  TExMenuItem* folderEntry = root.Child(0);
  folderEntry->LastChild()->OnClick(*folderEntry->LastChild());
  EXPECT_TRUE(events.Has("newphrase:Mail"));
}

class CaretMenu : public PhraseMenus {
 protected:
  explicit CaretMenu(bool dragDrop = false) : PhraseMenus(dragDrop) {
    mail = Folder(&main, u"Mail");
    Phrase(mail, u"Greeting");
    replies = Folder(mail, u"Replies");
    Phrase(replies, u"Thanks");
    Phrase(replies, u"Regards");
    Phrase(mail, u"Signature");
    typing.monitor.SetPopupState(psFolder);
  }
  void ShowMail() { menus.ShowFolderPopup(*mail, caret, 1, u"notepad.exe", false); }
  const macros::TRect caret{300, 500, 302, 516};
  TQymFolder* mail = nullptr;
  TQymFolder* replies = nullptr;
};

// The Popup section of the settings is the phrase menus' look: the tray
// menu's column colours (column 0's background and selection for every
// column), text colours, delays, hints and caption length, and the caret
// menu's info colours; the menu at the caret shows in the tray menu's
// colours. Handed over again, it holds from the menus' next showing.
TEST_F(CaretMenu, ThePopupSettingsAreTheLookOfBothMenus) {
  const popup::TColor background = popup::Rgb(200, 230, 255), highlight = popup::Rgb(0, 90, 40),
                      text = popup::Rgb(10, 20, 30), selected = popup::Rgb(250, 250, 200),
                      autotext = popup::Rgb(120, 0, 0), autotextSelected = popup::Rgb(255, 128, 0),
                      hotkey = popup::Rgb(0, 0, 160), hotkeySelected = popup::Rgb(0, 255, 255),
                      info = popup::Rgb(30, 30, 30), infoText = popup::Rgb(240, 240, 240);
  auto number = [](popup::TColor c) { return Widen(std::to_string(int32_t(c))); };
  TProgramSettings settings;
  for (const auto& [key, value] : std::vector<std::pair<const char16_t*, std::u16string>>{
           {u"PopupBackgroundColor", number(background)},
           {u"PopupHighlightColor", number(highlight)},
           {u"PopupTextColor", number(text)},
           {u"PopupTextColorSelected", number(selected)},
           {u"PopupAutoTextColor", number(autotext)},
           {u"PopupAutoTextColorSelected", number(autotextSelected)},
           {u"PopupHotkeyTextColor", number(hotkey)},
           {u"PopupHotkeyTextColorSelected", number(hotkeySelected)},
           {u"PopupDelay", u"900"},
           {u"HintDelay", u"2500"},
           {u"PopupHints", u"1"},
           {u"MaxCaptionLength", u"40"},
           {u"InfoBackgroundColor", number(info)},
           {u"InfoTextColor", number(infoText)}})
    settings.SetText(kSectionPopup, key, value);
  popup::TPopupStyle style;
  ApplySettings(settings, style);
  menus.ApplyStyle(style);
  ShowMail();
  const std::array<popup::TColor, 3> texts{text, autotext, hotkey}, selectedTexts{selected, autotextSelected,
                                                                                  hotkeySelected};
  for (popup::TExPopupMenu* menu : {&menus.TrayMenu(), &menus.CursorMenu()}) {
    SCOPED_TRACE(menu == &menus.TrayMenu() ? "tray menu" : "menu at the caret");
    for (int c = 0; c < popup::kColumnCount; ++c) {
      EXPECT_EQ(menu->GetColumnColor(c), background) << c;
      EXPECT_EQ(menu->GetColumnHighlightColor(c), highlight) << c;
    }
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(menu->GetColumnTextColor(c), texts[size_t(c)]) << c;
      EXPECT_EQ(menu->GetColumnSelectedTextColor(c), selectedTexts[size_t(c)]) << c;
    }
    EXPECT_EQ(menu->SubPopupDelay(), 900);
    EXPECT_EQ(menu->HintDelay(), 2500);
    EXPECT_TRUE(menu->ShowItemHints());
    EXPECT_EQ(menu->MaxCaptionLength(), 40);
  }
  EXPECT_EQ(menus.CursorMenu().InfoBackground(), info);
  EXPECT_EQ(menus.CursorMenu().InfoTextColor(), infoText);
  // Without the keys, the system's menu colours and the usual delays.
  popup::TPopupStyle defaults;
  ApplySettings(TProgramSettings(), defaults);
  menus.ApplyStyle(defaults);
  ShowMail();
  EXPECT_EQ(menus.CursorMenu().GetColumnColor(0), popup::clMenu);
  EXPECT_EQ(menus.CursorMenu().GetColumnHighlightColor(4), popup::clMenuHighlight);
  EXPECT_EQ(menus.TrayMenu().GetColumnTextColor(1), popup::clMenuText);
  EXPECT_EQ(menus.TrayMenu().GetColumnSelectedTextColor(2), popup::clHighlightText);
  EXPECT_EQ(menus.TrayMenu().SubPopupDelay(), 200);
  EXPECT_EQ(menus.TrayMenu().HintDelay(), 1500);
  EXPECT_EQ(menus.CursorMenu().InfoBackground(), popup::Rgb(255, 255, 0));
}

// The main window's side of a phrase dragged out: records what it was
// offered and says whether the drag ran.
struct RecordingDragSource : IPhraseDragSource {
  bool DragPhrase(TCustomQymData& item) override {
    dragged.push_back(item.Description());
    return runs;
  }
  std::vector<std::u16string> dragged;
  bool runs = true;
};

TEST_F(CaretMenu, OpensBelowTheCaretWithTheFirstEntrySelectedAndTheArrowsHeldBack) {
  ShowMail();
  popup::TExPopupMenu& menu = menus.CursorMenu();
  ASSERT_TRUE(menus.PhraseMenuOpen());
  const popup::TRect window = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_EQ(window.Left, caret.Right);
  EXPECT_EQ(window.Top, caret.Bottom);
  EXPECT_EQ(menu.PopupMode(), 1);
  EXPECT_EQ(Selected(), "Greeting");
  EXPECT_EQ(typing.monitor.PopupOrigin(), 1);
  // A subfolder: all four arrows.
  EXPECT_EQ(menus.PopupKeyMode(), 0);
  EXPECT_EQ(typing.hook.Count(HM_PopupKeysAll, 1), 1u);
  // Without the new-phrase entry (a typed folder).
  EXPECT_FALSE(menu.Items().LastChild()->ItemVisible());
}

TEST_F(CaretMenu, IsWalkedWithTheArrowsAndEscapeInASubMenuClosesItAll) {
  ShowMail();
  EXPECT_TRUE(Key(0x28));  // Down: "Replies", a folder, opens at once
  EXPECT_EQ(Selected(), "Replies");
  EXPECT_TRUE(menus.PopupArrowUsed());
  EXPECT_EQ(typing.hook.Count(HM_PopupKeyUsed, 1), 1u);
  EXPECT_TRUE(Key(0x27));  // Right
  EXPECT_EQ(Selected(), "Thanks");
  EXPECT_TRUE(Key(0x28));
  EXPECT_EQ(Selected(), "Regards");
  EXPECT_TRUE(Key(0x25));  // Left
  EXPECT_EQ(Selected(), "Replies");
  EXPECT_TRUE(Key(0x27));
  EXPECT_TRUE(Key(0x1B));  // Escape
  EXPECT_FALSE(menus.PhraseMenuOpen());
  EXPECT_EQ(system.VisibleWindows(), 0);
  EXPECT_EQ(typing.hook.Count(HM_PopupKeysAll, 0), 1u);
  EXPECT_EQ(typing.monitor.PopupState(), psNone);
}

TEST_F(CaretMenu, EnterAfterAnArrowOrTheExecuteKeyChoosesTheEntry) {
  ShowMail();
  Key(0x28);
  Key(0x27);
  bool consumed = false;
  EXPECT_TRUE(Key(0x0D, &consumed));
  EXPECT_TRUE(consumed);
  EXPECT_TRUE(events.Has("click:Thanks"));
  EXPECT_FALSE(menus.PhraseMenuOpen());
  // Tab, the execute key by default, chooses without an arrow.
  ShowMail();
  EXPECT_TRUE(Key(0x09, &consumed));
  EXPECT_TRUE(consumed);
  EXPECT_TRUE(events.Has("click:Greeting"));
}

TEST_F(CaretMenu, OtherKeysGoOnToTheProgramAndEnterBeforeAnArrowClosesTheMenu) {
  ShowMail();
  bool consumed = true;
  EXPECT_FALSE(Key('A', &consumed));
  EXPECT_FALSE(consumed);
  EXPECT_TRUE(menus.PhraseMenuOpen());
  EXPECT_FALSE(Key(0x0D, &consumed));
  EXPECT_FALSE(consumed);
  EXPECT_FALSE(menus.PhraseMenuOpen());
  EXPECT_FALSE(events.Has("click:Greeting"));
}

TEST_F(CaretMenu, UpInAMenuOfOneEntryClosesIt) {
  TQymFolder* single = Folder(&main, u"Single");
  Phrase(single, u"Only");
  menus.ShowFolderPopup(*single, caret, 1, u"notepad.exe", false);
  EXPECT_EQ(menus.PopupKeyMode(), 3);
  EXPECT_FALSE(Key(0x26));
  EXPECT_FALSE(menus.PhraseMenuOpen());
}

TEST_F(CaretMenu, AFolderNotAllowedInTheProgramShowsNothing) {
  mail->SetAllowedApps(u"winword.exe");
  ShowMail();
  EXPECT_FALSE(menus.PhraseMenuOpen());
  EXPECT_EQ(system.created, 0);
}

// Auto-learn's suggestions in the phrase menu at the caret: what the
// chosen and the deleted entries hand back.
// The main window's side of the menu at the caret, recorded; a question
// posted is asked when the test says so, as the message loop would.
class RecordingMenuHost final : public IPhraseMenuHost {
 public:
  bool ConfirmPhraseDelete(const std::u16string& caption, const std::u16string& text) override {
    calls.push_back("ask:" + WideStringToUTF8(caption) + "/" + WideStringToUTF8(text));
    if (whileAsked) whileAsked();
    return answerYes;
  }
  void PostMenuQuestion() override { ++posted; }
  void WaitForTargetToReadKeys() override { calls.push_back("keys read"); }
  void ActivateTarget() override { calls.push_back("target"); }
  void BringOwnToFront() override { calls.push_back("front"); }
  void PlayPopupSound() override { calls.push_back("sound"); }
  std::vector<std::string> calls;
  bool answerYes = true;
  int posted = 0;
  // Runs while the question is open.
  std::function<void()> whileAsked;
};

class SuggestionMenu : public CaretMenu {
 protected:
  SuggestionMenu() {
    look.Color = popup::Rgb(255, 255, 200);
    menus.SetHost(&host);
  }
  ~SuggestionMenu() override { menus.SetHost(nullptr); }
  void Show(const std::vector<TSuggestionEntry>& entries) {
    typing.monitor.SetPopupState(psSuggestions);
    menus.ShowSuggestions(
        entries, caret, look, [this](const std::u16string& t) { chosen.push_back(t); },
        [this](const std::u16string& t) {
          deleted.push_back(t);
          if (whileAsked) whileAsked();
        });
  }
  // The question a Delete posted, asked as the message loop would.
  void AskPosted() {
    for (; asked < host.posted; ++asked) menus.AskMenuQuestion();
  }
  TSuggestionLook look{0, 128, u"Choose a suggestion"};
  std::vector<std::u16string> chosen, deleted;
  RecordingMenuHost host;
  int asked = 0;
  // Runs while the question of a Delete is open.
  std::function<void()> whileAsked;
};

TEST_F(SuggestionMenu, ReplacesTheOpenMenuBesideTheCaretInItsOwnColour) {
  ShowMail();
  Show({{u"quick brown fox jumps.", u""}, {u"quiet", u"(12)"}});
  popup::TExPopupMenu& menu = menus.CursorMenu();
  ASSERT_TRUE(menus.PhraseMenuOpen());
  EXPECT_EQ(menus.PhraseMenuTexts(), (std::vector<std::u16string>{u"quick brown fox jumps.", u"quiet"}));
  EXPECT_EQ(menu.Items().Child(1)->GetColumnText(1), u"(12)");
  EXPECT_EQ(system.VisibleWindows(), 1) << "the folder's menu went";
  const popup::TRect window = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_EQ(window.Left, caret.Right);
  EXPECT_EQ(window.Top, caret.Bottom);
  EXPECT_EQ(menu.PopupMode(), 1) << "never takes the keyboard";
  for (int c = 0; c < popup::kColumnCount; ++c) EXPECT_EQ(menu.GetColumnColor(c), look.Color) << c;
  EXPECT_EQ(menu.InfoMessage(), u"Choose a suggestion");
  EXPECT_EQ(Selected(), "quick brown fox jumps.");
  // Two entries: Up and Down are held back; the state stays "suggestions".
  EXPECT_EQ(menus.PopupKeyMode(), 1);
  EXPECT_EQ(typing.hook.Count(HM_PopupKeysUpDown, 1), 1u);
  EXPECT_EQ(typing.monitor.PopupState(), psSuggestions);
}

// Each row: the keys pressed in a menu of two suggestions (with the
// modifiers of the last), what is chosen, what is deleted, whether the
// menu is still open.
struct SuggestionKeys {
  const char* name;
  std::vector<uint8_t> keys;
  TShiftState modifiers;
  std::vector<std::u16string> chosen, deleted;
  bool open;
};

class SuggestionKeyTable : public SuggestionMenu, public ::testing::WithParamInterface<SuggestionKeys> {};

TEST_P(SuggestionKeyTable, ChooseDeleteOrClose) {
  const SuggestionKeys& row = GetParam();
  Show({{u"quick brown fox jumps.", u""}, {u"quiet", u""}});
  for (size_t i = 0; i < row.keys.size(); ++i) Key(row.keys[i], nullptr, i + 1 == row.keys.size() ? row.modifiers : 0);
  AskPosted();
  EXPECT_EQ(chosen, row.chosen);
  EXPECT_EQ(deleted, row.deleted);
  EXPECT_EQ(menus.PhraseMenuOpen(), row.open);
}

const std::u16string kFirst = u"quick brown fox jumps.", kSecond = u"quiet";

INSTANTIATE_TEST_SUITE_P(
    Keys, SuggestionKeyTable,
    ::testing::Values(SuggestionKeys{"TabChoosesTheFirst", {0x09}, 0, {kFirst}, {}, false},
                      SuggestionKeys{"DownEnterChoosesTheSecond", {0x28, 0x0D}, 0, {kSecond}, {}, false},
                      SuggestionKeys{"EnterBeforeAnArrowClosesIt", {0x0D}, 0, {}, {}, false},
                      SuggestionKeys{"EscapeClosesIt", {0x1B}, 0, {}, {}, false},
                      SuggestionKeys{"DeleteAfterAnArrowDeletesTheSelected", {0x28, 0x2E}, 0, {}, {kSecond}, false},
                      SuggestionKeys{"DeleteBeforeAnArrowDoesNothing", {0x2E}, 0, {}, {}, true},
                      SuggestionKeys{"ShiftDeleteDoesNothing", {0x28, 0x2E}, macros::mbShift, {}, {}, true},
                      SuggestionKeys{"DeleteWithCapsLockDoesNothing", {0x28, 0x2E}, macros::mbCapsLock, {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SuggestionMenu, DeleteOnAPhraseOfAFolderMenuDeletesNoSuggestion) {
  Show({{kFirst, u""}});
  ShowMail();
  typing.monitor.SetPopupState(psFolder);
  Key(0x28);
  Key(0x2E);
  AskPosted();
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(menus.PhraseMenuOpen());
}

// Delete asks its question after the key has been handled, never inside
// it: the keys typed before the Delete are cleared for the target first.
// While the question is open the menu stays shown, also when it loses the
// front, and takes none of the keys typed at the question (N, Enter, an
// arrow, Escape); the hook holds none back for it. Answered, the menu of
// out-of-date suggestions hides.
TEST_F(SuggestionMenu, TheQuestionOfADeleteComesAfterTheKeyAndTheMenuWaitsForTheAnswer) {
  Show({{kFirst, u""}, {kSecond, u""}});
  Key(0x28);
  Key(0x2E);
  EXPECT_TRUE(deleted.empty()) << "asked inside the key's handling";
  EXPECT_EQ(host.posted, 1);
  std::vector<std::string> seen;
  whileAsked = [&] {
    const size_t heldBefore = typing.hook.Count(HM_PopupKeysAll, 0);
    menus.CursorMenu().ClosePopup(popup::hrDeactivated);
    for (uint8_t key : {uint8_t(0x4E), uint8_t(0x0D), uint8_t(0x28), uint8_t(0x1B)}) {
      bool consumed = true;
      if (Key(key, &consumed) || consumed) seen.push_back("the menu took key " + std::to_string(key));
    }
    if (!menus.PhraseMenuOpen()) seen.push_back("the menu hid");
    if (Selected() != "quiet") seen.push_back("the selection moved to " + Selected());
    if (!chosen.empty()) seen.push_back("a suggestion was chosen");
    if (heldBefore == 0) seen.push_back("the hook still holds the menu's keys back");
    if (std::count(host.calls.begin(), host.calls.end(), "keys read") != 1)
      seen.push_back("asked before the target read its keys");
  };
  AskPosted();
  EXPECT_EQ(deleted, std::vector<std::u16string>{kSecond});
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_FALSE(menus.PhraseMenuOpen()) << "hides once answered";
}

// A Delete whose menu closed or was filled anew before its question came
// asks nothing.
TEST_F(SuggestionMenu, ADeleteWhoseMenuWentBeforeItsQuestionAsksNothing) {
  for (bool refilled : {false, true}) {
    Show({{kFirst, u""}, {kSecond, u""}});
    Key(0x28);
    Key(0x2E);
    if (refilled)
      Show({{u"other", u""}, {u"others", u""}});
    else
      Key(0x1B);
    AskPosted();
    EXPECT_TRUE(deleted.empty()) << refilled;
    EXPECT_EQ(menus.PhraseMenuOpen(), refilled) << refilled;
  }
}

class MatchMenu : public CaretMenu {
 protected:
  MatchMenu() {
    menus.SetHost(&host);
    typing.monitor.SetPopupState(psNone);
    first = Phrase(&main, u"Dear Sir");
    second = Phrase(&main, u"Dear Madam");
  }
  ~MatchMenu() override { menus.SetHost(nullptr); }
  void Show(const std::vector<TQymData*>& items, bool fromHotkey = false) {
    typing.monitor.SetPopupFromHotkey(fromHotkey);
    menus.ShowMatchPopup(caret, u"notepad.exe", items);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const std::u16string& t : menus.PhraseMenuTexts()) texts.push_back(WideStringToUTF8(t));
    return texts;
  }
  RecordingMenuHost host;
  TQymPhrase* first = nullptr;
  TQymPhrase* second = nullptr;
};

TEST_F(MatchMenu, TwoMatchesOpenBesideTheCaretWithoutTheKeyboardAndTheArrowsChoose) {
  Show({first, second});
  popup::TExPopupMenu& menu = menus.CursorMenu();
  ASSERT_TRUE(menus.PhraseMenuOpen());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Dear Sir", "Dear Madam"}));
  EXPECT_EQ(menu.PopupMode(), 1);
  const popup::TRect window = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_EQ(window.Left, caret.Right);
  EXPECT_EQ(window.Top, caret.Bottom);
  EXPECT_EQ(typing.monitor.PopupState(), psMatches);
  EXPECT_EQ(typing.monitor.PopupMatches(), (std::vector<TQymData*>{first, second}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"sound"}));
  EXPECT_EQ(menus.PopupKeyMode(), 1);
  EXPECT_EQ(typing.hook.Count(HM_PopupKeysUpDown, 1), 1u);
  // Down, Down wraps to the first; Down again and Enter choose the second.
  Key(0x28);
  EXPECT_EQ(Selected(), "Dear Madam");
  Key(0x28);
  EXPECT_EQ(Selected(), "Dear Sir");
  Key(0x28);
  bool consumed = false;
  EXPECT_TRUE(Key(0x0D, &consumed));
  EXPECT_TRUE(consumed) << "Enter never reaches the program typed in";
  EXPECT_TRUE(events.Has("click:Dear Madam"));
  EXPECT_FALSE(menus.PhraseMenuOpen());
}

TEST_F(MatchMenu, AnItemInsideAnOfferedFolderIsReachedThroughTheFolderWhichLeads) {
  TQymPhrase* greeting = static_cast<TQymPhrase*>(mail->FirstChild());
  Show({first, greeting, mail});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Mail", "Dear Sir"}));
  EXPECT_EQ(typing.monitor.PopupMatches(), (std::vector<TQymData*>{first, mail}));
  // A sub-menu: all four arrows; Right opens the folder.
  EXPECT_EQ(menus.PopupKeyMode(), 0);
  Key(0x27);
  EXPECT_EQ(Selected(), "Greeting");
}

TEST_F(MatchMenu, ASingleFolderFillsTheMenuWithItsChildren) {
  Show({mail});
  EXPECT_EQ(Texts().front(), "Greeting");
  EXPECT_EQ(typing.monitor.PopupMatches(), (std::vector<TQymData*>{mail}));
  // Typed: no new-phrase entry.
  EXPECT_FALSE(menus.CursorMenu().Items().LastChild()->ItemVisible());
}

TEST_F(MatchMenu, OpenedByAHotkeyItTakesTheKeyboardAndEscapeGivesItBack) {
  Show({first, second}, true);
  EXPECT_EQ(menus.CursorMenu().PopupMode(), 2);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"sound", "front"}));
  // The focused menu handles Enter itself; nothing else takes it.
  bool consumed = false;
  EXPECT_TRUE(Key(0x0D, &consumed));
  EXPECT_TRUE(consumed);
  EXPECT_TRUE(Key(0x1B));
  EXPECT_FALSE(menus.PhraseMenuOpen());
  EXPECT_EQ(host.calls.back(), "target");
}

TEST_F(MatchMenu, NothingToShowOpensNothing) {
  first->SetAllowedApps(u"winword.exe");
  TQymFolder* empty = Folder(&main, u"Empty");
  empty->SetAllowedApps(u"winword.exe");
  Show({empty});
  EXPECT_FALSE(menus.PhraseMenuOpen());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(typing.monitor.PopupState(), psNone);
}

// Delete on a phrase of the menu: typed (after an arrow, no modifier) and
// in a menu opened by a hotkey; Yes deletes it from its file, No keeps it,
// and the target gets the keyboard back either way. The question box takes
// the front: the menu, kept shown, hears that it lost it. The menu beside
// the caret stays; the one that had the keyboard closes, having lost it to
// the target.
TEST_F(MatchMenu, DeleteAsksAndDeletesThePhraseOnYesOnly) {
  host.whileAsked = [this] { menus.CursorMenu().ClosePopup(popup::hrDeactivated); };
  for (bool fromHotkey : {false, true}) {
    for (bool yes : {false, true}) {
      TQymPhrase* a = Phrase(&main, u"Alpha");
      TQymPhrase* b = Phrase(&main, u"Beta");
      host.calls.clear();
      host.answerYes = yes;
      Show({a, b}, fromHotkey);
      if (fromHotkey) {
        TExMenuItem& root = menus.CursorMenu().Items();
        root.SelectEntry(root.Child(1));
        EXPECT_TRUE(root.ListKeyDown(0x2E, 0));
      } else {
        Key(0x28);
        Key(0x2E);
      }
      EXPECT_EQ(host.posted, 1) << fromHotkey << yes;
      host.posted = 0;
      menus.AskMenuQuestion();
      // The target reads the keys sent to it before the question comes.
      std::vector<std::string> expected{"sound", "keys read", "ask:Text 824/Text 821", "target"};
      if (fromHotkey) expected.insert(expected.begin() + 1, "front");
      EXPECT_EQ(host.calls, expected) << fromHotkey << yes;
      bool kept = false;
      for (TCustomQymData* c = main.FirstChild(); c; c = c->Next()) kept = kept || c == b;
      EXPECT_EQ(kept, !yes) << fromHotkey << yes;
      EXPECT_EQ(menus.PhraseMenuOpen(), !fromHotkey) << fromHotkey << yes;
      if (!fromHotkey) EXPECT_EQ(typing.monitor.PopupMatches().size(), yes ? 1u : 2u);
      menus.CloseMenus();
      if (!yes) b->Delete();
      a->Delete();
    }
  }
}

// `IsPopupKey` by popup key mode: which keys the open menu takes.
TEST_F(MatchMenu, PopupKeysByMode) {
  struct Row {
    uint8_t key;
    bool arrowUsed;
    std::array<bool, 5> byMode;  // modes 0 all arrows, 1 Up/Down, 2 Left/Right, 3 none, 4 no menu
  };
  const Row rows[] = {
      {0x26, false, {true, true, false, false, false}},  // Up
      {0x28, false, {true, true, false, false, false}},  // Down
      {0x25, false, {true, false, true, false, false}},  // Left
      {0x27, false, {true, false, true, false, false}},  // Right
      {0x09, false, {true, true, true, true, false}},    // Tab, the execute key
      {0x0D, false, {false, false, false, false, false}},  // Enter before an arrow
      {0x0D, true, {true, true, true, true, false}},     // Enter after one
      {'A', false, {true, true, true, true, true}},      // any other key
      {0x2E, true, {true, true, true, true, true}},      // Delete
  };
  for (const Row& r : rows) {
    Show({first, second});
    if (r.arrowUsed) Key(0x28);
    for (int mode = 0; mode <= 4; ++mode)
      EXPECT_EQ(menus.IsPopupKey(r.key, mode), r.byMode[size_t(mode)]) << int(r.key) << " mode " << mode;
    menus.CloseMenus();
  }
}

// A folder dragged out of the tray menu or the phrase menu at the caret
// becomes a floating tool bar where it is dropped, with "-float" only; a
// phrase is not dragged.
TEST_F(CaretMenu, AFolderDraggedOutWithFloatingToolbarsBecomesAToolbar) {
  for (bool floating : {false, true}) {
    for (bool tray : {false, true}) {
      menus.SetFloatingToolbars(floating);
      popup::TExPopupMenu& menu = tray ? menus.TrayMenu() : menus.CursorMenu();
      if (tray)
        menu.Popup(10, 10, 0, 0);
      else
        ShowMail();
      TExMenuItem& root = menu.Items();
      TExMenuItem* folderEntry = tray ? root.FirstChild() : root.Child(1);  // "Mail", "Replies"
      TExMenuItem* phraseEntry = tray ? root.FirstChild()->FirstChild() : root.FirstChild();
      // Without "-dragdrop" a phrase is not dragged, whoever would take it.
      RecordingDragSource source;
      menus.SetDragSource(&source);
      popup::TExPopupDragType type = popup::TExPopupDragType::pdtItem;
      menu.OnDragStart(menu, phraseEntry, 0, 0, type);
      EXPECT_TRUE(source.dragged.empty());
      menus.SetDragSource(nullptr);
      EXPECT_EQ(type, popup::TExPopupDragType::pdtNone) << floating << tray;
      menu.OnDragStart(menu, folderEntry, 0, 0, type);
      EXPECT_EQ(type, floating ? popup::TExPopupDragType::pdtFolder : popup::TExPopupDragType::pdtNone) << floating << tray;
      menu.OnDragEnd(menu, folderEntry, 420, 310, type);
      TCustomQymFolder* folder = tray ? static_cast<TCustomQymFolder*>(mail) : replies;
      EXPECT_EQ(folder->Toolbar() != nullptr, floating) << floating << tray;
      if (floating) {
        EXPECT_EQ(folder->ToolbarX(), 420);
        EXPECT_FALSE(menu.Shown());
        folder->DestroyToolbar();
      }
      menus.CloseMenus();
    }
  }
}

// Started with "-dragdrop".
class DragDropMenu : public CaretMenu {
 protected:
  DragDropMenu() : CaretMenu(true) {}
};

// In the phrase menu at the caret and in a floating tool bar alike: with
// "-float" a folder is torn off and, with "-dragdrop" too, a phrase or a
// variable is dragged out through the main window; without "-dragdrop"
// (CaretMenu above) a phrase is never dragged.
TEST_F(DragDropMenu, APhraseOrVariableIsDraggedOutAndAFolderTornOff) {
  auto* counter = static_cast<TCustomQymData*>(mail->InsertNew(mail->LastChild(), ikVariable, u"Counter", u""));
  ASSERT_NE(counter, nullptr);
  RecordingDragSource source;
  menus.SetDragSource(&source);
  using popup::TExPopupDragType;
  struct Row {
    const char* what;
    bool floating;
    bool sourceRuns;
    const char16_t* entry;  // the entry's column-0 text
    TExPopupDragType expected;
    bool offered;
  };
  const Row rows[] = {
      {"no -float", false, true, u"Greeting", TExPopupDragType::pdtNone, false},
      {"a phrase", true, true, u"Greeting", TExPopupDragType::pdtItem, true},
      {"a variable", true, true, u"Counter", TExPopupDragType::pdtItem, true},
      {"a folder", true, true, u"Replies", TExPopupDragType::pdtFolder, false},
      {"a drag that could not start", true, false, u"Signature", TExPopupDragType::pdtNone, true},
  };
  const auto find = [](popup::TExMenuItem& root, const char16_t* text) -> TExMenuItem* {
    for (int i = 0; i < root.GetCount(); ++i)
      if (root.Child(i)->Data() && root.Child(i)->Data()->Description() == text) return root.Child(i);
    return nullptr;
  };
  mail->ShowFloatingToolbar(400, 300);
  ASSERT_NE(mail->Toolbar(), nullptr);
  for (const Row& r : rows) {
    menus.SetFloatingToolbars(r.floating);
    source.runs = r.sourceRuns;
    // The phrase menu at the caret.
    source.dragged.clear();
    ShowMail();
    popup::TExPopupMenu& menu = menus.CursorMenu();
    TExMenuItem* entry = find(menu.Items(), r.entry);
    ASSERT_NE(entry, nullptr) << r.what;
    TExPopupDragType type = TExPopupDragType::pdtNone;
    menu.OnDragStart(menu, entry, 0, 0, type);
    EXPECT_EQ(type, r.expected) << r.what;
    EXPECT_EQ(source.dragged, r.offered ? std::vector<std::u16string>{r.entry} : std::vector<std::u16string>{})
        << r.what;
    menus.CloseMenus();
    // The floating tool bar (the main file's event hands its drags here).
    source.dragged.clear();
    IMenuEntry& root = mail->Toolbar()->RootEntry();
    TToolbarDragStart drag;
    for (int i = 0; i < root.Count() && !drag.Source; ++i)
      if (root.Entry(i)->Data() && root.Entry(i)->Data()->Description() == r.entry) drag.Source = root.Entry(i);
    ASSERT_NE(drag.Source, nullptr) << r.what;
    menus.ToolbarDragStart(drag);
    EXPECT_EQ(drag.DragType, int(r.expected)) << r.what;
    EXPECT_EQ(source.dragged.size(), r.offered ? 1u : 0u) << r.what;
  }
  // The tool bar's own entries drag nothing.
  IMenuEntry& root = mail->Toolbar()->RootEntry();
  TToolbarDragStart drag;
  drag.Source = root.Entry(root.Count() - 1);
  menus.ToolbarDragStart(drag);
  EXPECT_EQ(drag.DragType, 0);
  mail->DestroyToolbar();
}

TEST_F(CaretMenu, AFloatingToolbarClosedByTheUserGoesOnceItsMessageIsDone) {
  mail->ShowFloatingToolbar(400, 300);
  IToolbarMenu* toolbar = mail->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  ASSERT_TRUE(toolbar->Shown());
  popup::testing::FakeWindow* window = system.windows.back();
  EXPECT_TRUE(window->toolbar);
  EXPECT_EQ(window->caption, u"  Mail");
  EXPECT_EQ(toolbar->Left(), 400);
  EXPECT_TRUE(main.IsToolbarMenu(toolbar->Window()));
  // The tool bar's timer runs only in tool-bar mode.
  EXPECT_TRUE(window->TimerRuns(popup::TMenuTimer::Toolbar));
  window->item.WindowCloseRequested();
  EXPECT_EQ(mail->Toolbar(), nullptr);
  EXPECT_FALSE(mail->ToolbarShown());
  EXPECT_TRUE(main.Toolbars().empty());
  ASSERT_EQ(system.freed.size(), 1u);
}

}  // namespace
}  // namespace qym
