// The program's phrase menus over the popup menu component: the tray menu
// kept in step with the phrase tree without making a window, clicks on its
// entries reaching the main file's events, a folder's menu at the caret
// steered by the keys the hook library hands on, and floating tool bars.
#include <gtest/gtest.h>

#include "app/phrase_menus.h"
#include "app/typing_fakes.h"
#include "controls/popup/popup_fakes.h"
#include "services/program_messages.h"
#include "store/folders.h"

namespace qym {
namespace {

using popup::TExMenuItem;
using popup::testing::FakeSystem;

class PhraseMenus : public ::testing::Test {
 protected:
  PhraseMenus()
      : menus(system, typing.monitor, typing.hook, false),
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
  CaretMenu() {
    mail = Folder(&main, u"Mail");
    Phrase(mail, u"Greeting");
    replies = Folder(mail, u"Replies");
    Phrase(replies, u"Thanks");
    Phrase(replies, u"Regards");
    Phrase(mail, u"Signature");
    typing.monitor.PopupState = psFolder;
  }
  void ShowMail() { menus.ShowFolderPopup(*mail, caret, 1, u"notepad.exe", false); }
  const macros::TRect caret{300, 500, 302, 516};
  TQymFolder* mail = nullptr;
  TQymFolder* replies = nullptr;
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
  EXPECT_EQ(typing.monitor.PopupOrigin, 1);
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
  EXPECT_EQ(typing.monitor.PopupState, psNone);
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
class SuggestionMenu : public CaretMenu {
 protected:
  SuggestionMenu() { look.Color = popup::Rgb(255, 255, 200); }
  void Show(const std::vector<TSuggestionEntry>& entries) {
    typing.monitor.PopupState = psSuggestions;
    menus.ShowSuggestions(
        entries, caret, look, [this](const std::u16string& t) { chosen.push_back(t); },
        [this](const std::u16string& t) { deleted.push_back(t); });
  }
  TSuggestionLook look{0, 128, u"Choose a suggestion"};
  std::vector<std::u16string> chosen, deleted;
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
  EXPECT_EQ(typing.monitor.PopupState, psSuggestions);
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
                      SuggestionKeys{"DeleteAfterAnArrowDeletesTheSelected", {0x28, 0x2E}, 0, {}, {kSecond}, true},
                      SuggestionKeys{"DeleteBeforeAnArrowDoesNothing", {0x2E}, 0, {}, {}, true},
                      SuggestionKeys{"ShiftDeleteDoesNothing", {0x28, 0x2E}, macros::mbShift, {}, {}, true},
                      SuggestionKeys{"DeleteWithCapsLockDoesNothing", {0x28, 0x2E}, macros::mbCapsLock, {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SuggestionMenu, DeleteOnAPhraseOfAFolderMenuDeletesNoSuggestion) {
  Show({{kFirst, u""}});
  ShowMail();
  typing.monitor.PopupState = psFolder;
  Key(0x28);
  Key(0x2E);
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(menus.PhraseMenuOpen());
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
