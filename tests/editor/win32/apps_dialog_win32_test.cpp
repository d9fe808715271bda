// The applications dialog as a window: filled by a caller it asks
// nothing; the browse button opens the name picker under its list, and
// the list takes the picker's ticks when Enter closes it, not when Escape
// does. Keys and clicks are real X events.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "editor/win32/apps_dialog.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

TEST(AppsDialog, FilledByACallerItAsksNothingAndSubfoldersFollowInherit) {
  TAppsDialog dialog;
  dialog.Fill({u"notepad.exe", u"calc.exe", true, true}, true);
  EXPECT_TRUE(dialog.InheritAppCheck->Checked());
  EXPECT_TRUE(dialog.InheritSubAppCheck->Enabled());
  EXPECT_TRUE(dialog.InheritSubAppCheck->Checked());
  const TAppsDialogValues values = dialog.Values();
  EXPECT_EQ(values.allowed, u"notepad.exe");
  EXPECT_EQ(values.declined, u"calc.exe");
  EXPECT_TRUE(values.inherit && values.inheritSub);
  // Not inherited: "Including subfolders" is off and cannot be ticked.
  dialog.Fill({u"gr\u00FC\u00DFe.exe", u"", false, true}, true);
  EXPECT_FALSE(dialog.InheritSubAppCheck->Enabled());
  EXPECT_FALSE(dialog.InheritSubAppCheck->Checked());
  EXPECT_EQ(dialog.Values().allowed, u"gr\u00FC\u00DFe.exe");
  RECT withBoxes{}, without{};
  GetClientRect(dialog.Handle(), &withBoxes);
  dialog.Fill({}, false);
  GetClientRect(dialog.Handle(), &without);
  EXPECT_FALSE(dialog.InheritAppCheck->Visible());
  EXPECT_LT(without.bottom, withBoxes.bottom) << "the buttons move up under the declined list";
}

class AppsDialogPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderWine() || !HasUnixTool(L"xdotool")) GTEST_SKIP() << "real X keys and clicks with xdotool under Wine";
    dialog_.Fill({u"zeta.exe", u"calc.exe", false, false}, true);
    SetWindowPos(dialog_.Handle(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog_.Show();
    ASSERT_TRUE(ActivateWithFocus(dialog_.Handle(), dialog_.AllowAppEdit->Handle(), kWait));
    ASSERT_TRUE(GiveXFocus(dialog_.Handle()));
  }
  void TearDown() override { dialog_.Hide(); }

  // Clicks the allowed list's browse button; the picker once it shows.
  TSelPermissionsDlg* OpenPicker() {
    RECT r{};
    GetWindowRect(dialog_.BrowseAppsBtn1->Handle(), &r);
    if (!RunXdotool(L"mousemove " + std::to_wstring((r.left + r.right) / 2) + L" " +
                    std::to_wstring((r.top + r.bottom) / 2) + L" click 1"))
      return nullptr;
    TSelPermissionsDlg* picker = nullptr;
    PumpUntil([&] { return (picker = dialog_.OpenPickerWindow()) != nullptr; }, kWait);
    if (picker && !GiveXFocus(picker->Handle())) return nullptr;
    return picker;
  }

  TAppsDialog dialog_;
};

TEST_F(AppsDialogPicker, ThePickerOpensUnderTheListWithItsNamesTickedAndTheOtherListsLeftOut) {
  TSelPermissionsDlg* picker = OpenPicker();
  ASSERT_NE(picker, nullptr);
  RECT edit{}, shown{};
  GetWindowRect(dialog_.AllowAppEdit->Handle(), &edit);
  GetWindowRect(picker->Handle(), &shown);
  EXPECT_EQ(shown.left, edit.left);
  EXPECT_EQ(shown.top, edit.bottom);
  EXPECT_NEAR(shown.right - shown.left, edit.right - edit.left, 3) << "as wide as the list";
  // This program has windows: it is offered; the list's own name that
  // does not run comes last, ticked; the other list's name is left out.
  const auto& entries = picker->List().Entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.back().key, u"zeta.exe");
  EXPECT_TRUE(entries.back().checked);
  for (const TPickerEntry& entry : entries) EXPECT_NE(entry.key, u"calc.exe");
  EXPECT_EQ(picker->CheckList().Items().Count(), int(entries.size()));
}

TEST_F(AppsDialogPicker, EnterGivesTheListThePickersTicksAndEscapeKeepsTheList) {
  TSelPermissionsDlg* picker = OpenPicker();
  ASSERT_NE(picker, nullptr);
  const std::u16string first = picker->List().Entries().front().key;
  // Space ticks the first entry; Enter closes the picker.
  ASSERT_TRUE(RunXdotool(L"key Home space Return"));
  ASSERT_TRUE(PumpUntil([&] { return dialog_.OpenPickerWindow() == nullptr; }, kWait));
  EXPECT_TRUE(PumpUntil([&] { return FromW(dialog_.AllowAppEdit->Text()) == first + u"|zeta.exe"; }, kWait))
      << Narrow(FromW(dialog_.AllowAppEdit->Text()));
  // A tick undone with Escape leaves the list as it is.
  picker = OpenPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(RunXdotool(L"key Home space Escape"));
  ASSERT_TRUE(PumpUntil([&] { return dialog_.OpenPickerWindow() == nullptr; }, kWait));
  EXPECT_EQ(FromW(dialog_.AllowAppEdit->Text()), first + u"|zeta.exe");
}

}  // namespace
}  // namespace qym::test
