// The new-phrase dialog as a window: filled by a request it shows what the
// mode and the target folder allow; answered with real X keys it gives the
// autotext typed into it and the result of OK, OK with Ctrl and Escape;
// "Execute only in" asks first (optional dialog 9) and stays unticked when
// the answer is No.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "controls/unicode/message_forms.h"
#include "dialog_keys.h"
#include "editor/win32/new_phrase_dialog.h"
#include "services/message_dialogs.h"
#include "services/translator.h"

namespace qym::test {
namespace {

constexpr wchar_t kDialogClass[] = L"TNewPhraseDesc.UnicodeClass";

TNewPhraseRequest PlainRequest() {
  TNewPhraseRequest request;
  request.Description = u"Kind regards";
  request.InheritsOptions = false;
  request.Application = u"C:\\windows\\system32\\notepad.exe";
  return request;
}

int ClientHeight(TUniForm& form) {
  RECT r{};
  GetClientRect(form.Handle(), &r);
  return r.bottom;
}

TEST(NewPhraseDialog, FilledByARequestItShowsWhatTheModeAndTheFolderAllow) {
  TNewPhraseDesc dialog;
  // Simple mode, plain text only: no lists, no options, no program, no
  // "Save as"; the format is plain text.
  dialog.Fill(PlainRequest());
  EXPECT_FALSE(dialog.LeftEdit->Visible());
  EXPECT_FALSE(dialog.OptPanel->Visible());
  EXPECT_FALSE(dialog.AppCheck->Visible()) << "a program is offered, but not in simple mode";
  EXPECT_FALSE(dialog.SaveCombo->Visible());
  EXPECT_FALSE(dialog.HasSaveChoice());
  EXPECT_EQ(dialog.GetSaveFormat(), sfPlainText);
  EXPECT_TRUE(dialog.ShortEdit->Visible());
  EXPECT_TRUE(dialog.AbbrevEdit->Visible());
  const int simpleHeight = ClientHeight(dialog);
  // Expert mode with a web address and formatted text.
  TNewPhraseRequest expert = PlainRequest();
  expert.ExpertMode = true;
  expert.Formats = {true, true, true, false, false, false};
  expert.LastFormat = sfPicture;
  dialog.Fill(expert);
  EXPECT_TRUE(dialog.LeftEdit->Visible());
  EXPECT_TRUE(dialog.OptPanel->Visible());
  EXPECT_TRUE(dialog.AppCheck->Visible());
  EXPECT_EQ(dialog.AppCheck->Caption().find(L"Execute only in "), 0u) << Utf8(dialog.AppCheck->Caption());
  EXPECT_TRUE(dialog.SaveCombo->Visible());
  EXPECT_EQ(dialog.SaveCombo->Items().Count(), 3);
  EXPECT_EQ(dialog.GetSaveFormat(), sfRtf) << "no picture offered: the last entry";
  EXPECT_GT(ClientHeight(dialog), simpleHeight);
  EXPECT_FALSE(dialog.RemCharCheck->Checked());
  dialog.SelectSaveFormat(sfWebLink);
  EXPECT_TRUE(dialog.RemCharCheck->Checked()) << "a web link removes its trigger character";
  // A folder that hands its options down: they are neither shown nor free.
  expert.InheritsOptions = true;
  dialog.Fill(expert);
  EXPECT_FALSE(dialog.OptPanel->Visible());
  EXPECT_FALSE(dialog.CaseCheck->Enabled());
  EXPECT_FALSE(dialog.RemCharCheck->Enabled());
  // Hotkeys and autotexts switched off in the folder: their rows go.
  expert.ShortcutsAllowed = false;
  expert.AutotextAllowed = false;
  dialog.Fill(expert);
  EXPECT_FALSE(dialog.ShortEdit->Visible());
  EXPECT_FALSE(dialog.AbbrevEdit->Visible());
}

using NewPhraseDialogKeys = DialogKeysTest;

TEST_F(NewPhraseDialogKeys, AnAutotextTypedInItComesBackWithTheResultOfTheKeyThatClosedIt) {
  struct Case {
    const wchar_t* close;
    int result;
  } cases[] = {{L"Return", kResultOk}, {L"ctrl+Return", kResultYes}, {L"Escape", kResultCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.close));
    TNewPhraseDesc dialog;
    HWND abbrev = nullptr;
    std::vector<ModalDriver::Step> steps = {{InFront(kDialogClass), [&] {
                                               abbrev = dialog.AbbrevEdit->Handle();
                                               GiveXFocus(dialog.Handle());
                                               XKeys(L"alt+a");
                                             }}};
    const auto typed = TypeSteps([&] { return abbrev && GetFocus() == abbrev; }, L"kr",
                                 [&] { return dialog.AbbrevEdit->Text(); });
    steps.insert(steps.end(), typed.begin(), typed.end());
    steps.push_back({[] { return true; }, [&] { XKeys(c.close); }});
    ModalDriver driver(std::move(steps));
    const TNewPhraseAnswer answer = dialog.Execute(PlainRequest());
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(answer.Result, c.result);
    EXPECT_EQ(answer.Accepted(), c.result != kResultCancel);
    EXPECT_EQ(answer.Autotext, u"kr");
    EXPECT_EQ(answer.Description, u"Kind regards");
    EXPECT_EQ(answer.Shortcut, 0);
    EXPECT_FALSE(answer.ExecuteOnlyIn);
    EXPECT_FALSE(answer.DoNotShowAgain);
  }
}

TEST_F(NewPhraseDialogKeys, ExecuteOnlyInAsksFirstAndNoLeavesItUnticked) {
  for (const auto& [key, ticked] : {std::pair{L"alt+n", false}, std::pair{L"alt+y", true}}) {
    TNewPhraseDesc dialog;
    TNewPhraseRequest request = PlainRequest();
    request.ExpertMode = true;
    std::wstring question;
    ModalDriver driver({{InFront(kDialogClass), [&] { PostMessageW(dialog.AppCheck->Handle(), BM_CLICK, 0, 0); }},
                        {InFront(L"CheckboxDlg.UnicodeClass"),
                         [&, key = key] {
                           HWND box = OwnWindow(L"CheckboxDlg.UnicodeClass");
                           question = WindowText(FindWindowExW(box, nullptr, L"TUniLabel.UnicodeClass", nullptr));
                           GiveXFocus(box);
                           XKeys(key);
                         }},
                        {InFront(kDialogClass), [&] {
                           GiveXFocus(dialog.Handle());
                           XKeys(L"Return");
                         }}});
    const TNewPhraseAnswer answer = dialog.Execute(request);
    EXPECT_TRUE(driver.Done());
    EXPECT_NE(question.find(ToW(dialog.AppDisplayName)), std::wstring::npos) << Utf8(question);
    EXPECT_EQ(answer.ExecuteOnlyIn, ticked);
    EXPECT_EQ(answer.Result, kResultOk);
  }
}

}  // namespace
}  // namespace qym::test
