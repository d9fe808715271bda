// Real X keyboard events under Wine move through a form of the layer as
// through a dialog: Tab and Shift+Tab follow the tab order, Alt+mnemonic
// reaches the labelled control, Enter presses the default button and
// Escape the cancel button; typing into combo boxes completes and searches.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../sample_form.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    form_ = std::make_unique<TSampleForm>();
    form_->Show();
    ASSERT_TRUE(Foreground(*form_)) << KeyboardReport();
  }

  ::testing::AssertionResult PressUntilFocused(const std::wstring& keys, TUniWinControl* expected) {
    if (!XKeys(keys)) return ::testing::AssertionFailure() << "xdotool did not start";
    if (PumpForms([&] { return FocusedControl() == expected; }, 5000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Utf8(keys) << " did not focus \"" << Utf8(expected->Text())
                                         << "\"; " << KeyboardReport();
  }

  std::unique_ptr<TSampleForm> form_;
};

TEST_F(KeyboardTest, TabAndShiftTabFollowTheTabOrder) {
  EXPECT_EQ(FocusedControl(), form_->edit);  // the first control takes the focus
  const std::vector<TUniWinControl*> forward = {form_->combo, form_->list,   form_->memo,
                                                form_->check, form_->radio1, form_->ok,
                                                form_->cancel, form_->edit};
  for (TUniWinControl* expected : forward)
    ASSERT_TRUE(PressUntilFocused(L"Tab", expected));
  ASSERT_TRUE(PressUntilFocused(L"shift+Tab", form_->cancel));
  ASSERT_TRUE(PressUntilFocused(L"shift+Tab", form_->ok));
  // Tab leaves the memo instead of typing into it.
  EXPECT_EQ(form_->memo->Text(), kWorld + L"\r\nsecond line");
}

TEST_F(KeyboardTest, AltAndAMnemonicReachTheLabelledControl) {
  const std::pair<const wchar_t*, TUniWinControl*> cases[] = {
      {L"alt+l", form_->list},  {L"alt+m", form_->memo}, {L"alt+o", form_->combo},
      {L"alt+n", form_->edit},
      {L"alt+g", form_->check},  // a group box: its first control
  };
  for (const auto& [keys, target] : cases) EXPECT_TRUE(PressUntilFocused(keys, target)) << Utf8(keys);
  // A check box's mnemonic focuses and toggles it; a radio button's
  // selects it.
  EXPECT_FALSE(form_->check->Checked());
  ASSERT_TRUE(XKeys(L"alt+c"));
  EXPECT_TRUE(PumpForms([&] { return form_->check->Checked(); }));
  ASSERT_TRUE(XKeys(L"alt+r"));
  EXPECT_TRUE(PumpForms([&] { return form_->radio2->Checked() && !form_->radio1->Checked(); }));
}

TEST_F(KeyboardTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  // From an edit and from a check box: Enter is the default button's.
  ASSERT_TRUE(XKeys(L"Return"));
  ASSERT_TRUE(PumpForms([&] { return form_->okClicks == 1; }));
  ASSERT_TRUE(PressUntilFocused(L"alt+c", form_->check));
  ASSERT_TRUE(XKeys(L"Return"));
  ASSERT_TRUE(PumpForms([&] { return form_->okClicks == 2; }));
  // From the memo, which takes Enter as a line break, Escape still cancels.
  ASSERT_TRUE(PressUntilFocused(L"alt+m", form_->memo));
  ASSERT_TRUE(XKeys(L"Escape"));
  ASSERT_TRUE(PumpForms([&] { return form_->cancelClicks == 1; }));
  EXPECT_EQ(form_->okClicks, 2);
}

TEST_F(KeyboardTest, AModalFormClosesWithEnterAndEscape) {
  form_->Hide();
  for (const auto& [keys, result] : {std::pair{L"Return", mrOk}, std::pair{L"Escape", mrCancel}}) {
    // The key comes once the form has the keyboard; a form that never gets
    // it gives up, and one that never takes the key gives up a while after
    // it was sent, instead of waiting for ever. The form in front may take
    // long on a loaded machine: a give-up counted from the start could
    // close the form before its key came, and the key then reached the next
    // one.
    static TUniForm* waiting;
    waiting = form_.get();
    UINT_PTR timer = 0;
    std::string seen;
    form_->OnShow = [&, keys = std::wstring(keys)](TUniForm& form) {
      if (!Foreground(form)) {
        seen = "the form never had the keyboard; " + KeyboardReport();
        form.SetModalResult(mrAbort);
        return;
      }
      if (!XKeys(keys)) {
        seen = "xdotool did not start";
        form.SetModalResult(mrAbort);
        return;
      }
      timer = SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { waiting->SetModalResult(mrAbort); });
    };
    EXPECT_EQ(form_->ShowModal(), result) << Utf8(keys) << "; " << seen;
    if (timer) KillTimer(nullptr, timer);
    EXPECT_FALSE(form_->Visible());
    // The key was read: none is left to reach the next form.
    ASSERT_TRUE(WaitForUnixTools(30000));
  }
}

TEST_F(KeyboardTest, TypingIntoADropDownListSearchesItsItems) {
  form_->combo->SetStyle(csDropDownList);
  std::vector<std::string> notices;
  form_->combo->OnClick = [&](TUniWinControl&) { notices.push_back("click"); };
  form_->combo->OnSelect = [&](TUniWinControl&) { notices.push_back("select"); };
  ASSERT_TRUE(PressUntilFocused(L"alt+o", form_->combo));
  // Quickly: "a" then "b" is one search, for Abacus.
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"type --delay 20 ab"));
  ASSERT_TRUE(PumpForms([&] { return form_->combo->ItemIndex() == 2; }))
      << "the combo box holds \"" << Utf8(form_->combo->Text()) << "\"; " << KeyboardReport();
  EXPECT_EQ(form_->combo->Text(), L"Abacus");
  EXPECT_EQ(notices, (std::vector<std::string>{"click", "select", "click", "select"}));
}

TEST_F(KeyboardTest, TypingIntoTheEditPartCompletesWithTheFirstMatchingItem) {
  form_->combo->Items().Clear();
  form_->combo->Items().Add(u"Hello World");
  form_->combo->Items().Add(u"Help");
  form_->combo->SetText(L"");
  ASSERT_TRUE(PressUntilFocused(L"alt+o", form_->combo));
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"type --delay 30 hel"));
  ASSERT_TRUE(PumpForms([&] { return form_->combo->Text() == L"hello World" && form_->combo->SelStart() == 3; }))
      << "the combo box holds \"" << Utf8(form_->combo->Text()) << "\", selected from " << form_->combo->SelStart()
      << "; " << KeyboardReport();
  EXPECT_EQ(form_->combo->SelStart(), 3);
  EXPECT_EQ(form_->combo->SelText(), L"lo World");
}

}  // namespace
}  // namespace qym::test
