// The HTML view's editing host in a real rich edit: a document goes in
// and comes out with its formatting and every character, the tool bar's
// commands change the selection, and a phrase that may not be written
// stays as it is; the hints of the frame's two formatting bars are in the
// interface language. The access-rights dialog as a window: a refused change
// keeps it open with the refusing list in red, and the name picker asks
// the network once for each kind of names.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_rich_edit.h"
#include "editor/access_rights.h"
#include "editor/editor_settings.h"
#include "editor/win32/phrase_frame.h"
#include "editor/win32/html_host.h"
#include "editor/win32/security_dialog.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "services/translator.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

// Turns UTF-16 into UTF-8, so that a failed comparison prints text that can be read, and so that
// expected values can be plain narrow literals.
std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

class HtmlHost : public ::testing::Test {
 protected:
  // The edit is added and placed first, then the form is asked for its handle, and only then is
  // the host built on the edit. Every test of this fixture therefore starts with a host over a
  // control of a realised form.
  HtmlHost() : form_(L"THtmlHostTest", L"", WS_OVERLAPPEDWINDOW, 0, 500, 300) {
    edit_ = &form_.Add<TUniRichEdit>();
    edit_->SetBounds(0, 0, 480, 260);
    form_.Handle();
    host_ = std::make_unique<THtmlEditHost>(*edit_);
  }
  TUniForm form_;
  // Points to the control that Add made in form_, so it is good only as long as form_ lives.
  TUniRichEdit* edit_ = nullptr;
  // Declared after form_, so it is destroyed before it: the host was built on a reference to the
  // edit and must not outlive the form.
  std::unique_ptr<THtmlEditHost> host_;
};

// Compares parsed documents and not strings, so the host may write other tags than it was given as
// long as paragraphs, runs and formats parse the same.
TEST_F(HtmlHost, ADocumentComesBackWithItsFormattingAndEveryCharacter) {
  // The text mixes Latin letters with umlauts, Chinese characters and U+1F600, which takes two
  // UTF-16 units; losing or splitting either unit would show up in the first paragraph's runs.
  const std::u16string html =
      u"<html><head></head><body><p align=center><b>Gr\u00FC\u00DFe</b> \u4E16\u754C \U0001F600</p>"
      u"<p><i>it</i> <u>under</u> <font face=\"Courier New\" size=\"5\" color=\"#C00000\">big</font></p>"
      u"<ul><li>one</li></ul><hr><p><a href=\"http://example.com/\">site</a></p></body></html>";
  ASSERT_EQ(host_->LoadHtml(html, true), S_OK);
  const THtmlDocument expected = ParseHtml(html);
  const std::u16string source = host_->GetHtmlSource();
  const THtmlDocument back = ParseHtml(source);
  // An ASSERT, because the loops below index `back` with the positions of `expected`; the check on
  // the number of runs guards the inner loop in the same way.
  ASSERT_EQ(back.size(), expected.size()) << U8(source);
  for (size_t p = 0; p < expected.size(); ++p) {
    EXPECT_EQ(int(back[p].align), int(expected[p].align)) << p << " " << U8(source);
    ASSERT_EQ(back[p].runs.size(), expected[p].runs.size()) << p << " " << U8(source);
    for (size_t r = 0; r < expected[p].runs.size(); ++r) {
      EXPECT_EQ(U8(back[p].runs[r].text), U8(expected[p].runs[r].text)) << p << "/" << r;
      EXPECT_TRUE(back[p].runs[r].SameFormat(expected[p].runs[r])) << p << "/" << r << " " << U8(source);
    }
  }
  // The loop compares alignment and runs but not the kind of a block. Blocks 0 and 1 are the two
  // paragraphs, so the list entry is block 2 and the rule block 3.
  EXPECT_EQ(int(back[2].kind), int(THtmlBlock::Unordered)) << U8(source);
  EXPECT_EQ(int(back[3].kind), int(THtmlBlock::Rule)) << U8(source);
  EXPECT_EQ(U8(host_->GetBodyText()), U8(HtmlBodyText(expected)));
}

TEST_F(HtmlHost, BoldOnTheSelectionAndAFontSizeReachTheSource) {
  ASSERT_EQ(host_->LoadHtml(u"<p>Hello world</p>", true), S_OK);
  // The modify flag has to be clear here, or the check after the two commands could not show that
  // they set it.
  EXPECT_EQ(SendMessageW(edit_->Handle(), EM_GETMODIFY, 0, 0), 0) << "loading changes nothing";
  // Positions 0 to 5 cover "Hello" and 6 to 11 cover "world". The blank at 5 stays out of both
  // selections, so each tag must close right at its word.
  SendMessageW(edit_->Handle(), EM_SETSEL, 0, 5);
  ASSERT_TRUE(host_->ExecCommand(u"bold"));
  SendMessageW(edit_->Handle(), EM_SETSEL, 6, 11);
  // The 11 passed through HtmlFontSize arrives in the source as size 2, which the search for the
  // font tag below expects.
  ASSERT_TRUE(host_->ExecCommand(u"FontSize", {u"", HtmlFontSize(11)}));
  EXPECT_NE(SendMessageW(edit_->Handle(), EM_GETMODIFY, 0, 0), 0);
  const std::string source = U8(host_->GetHtmlSource());
  EXPECT_NE(source.find("<b>Hello</b>"), std::string::npos) << source;
  EXPECT_NE(source.find("<font size=\"2\">world</font>"), std::string::npos) << source;
  EXPECT_NE(source.find("charset=utf-8"), std::string::npos) << source;
  EXPECT_FALSE(host_->ExecCommand(u"InsertImage")) << "pictures are not offered";
}

TEST_F(HtmlHost, APhraseThatMayNotBeWrittenStaysAsItIs) {
  ASSERT_EQ(host_->LoadHtml(u"<p>Hello</p>", false), S_OK);
  SendMessageW(edit_->Handle(), EM_SETSEL, 0, 5);
  // The result is left unchecked; what counts is that neither the source nor the modify flag
  // changes.
  host_->ExecCommand(u"bold");
  EXPECT_EQ(U8(host_->GetHtmlSource()).find("<b>"), std::string::npos);
  EXPECT_EQ(SendMessageW(edit_->Handle(), EM_GETMODIFY, 0, 0), 0);
}

// Every button of the HTML view's bar and of the rich view's bar shows its
// hint in the interface language.
TEST(PhraseFrameBars, TheFormattingButtonsHintInTheInterfaceLanguage) {
  // The language is chosen before the frame is built, so it already applies when the bars get
  // their hints.
  Translator().SetDllFileName(FromW(BinDir() + L"test_language\\raveduz.dll"));
  Translator().SetLanguageIndex(0);
  ASSERT_TRUE(Translator().CanTranslate()) << "the test language library";
  TUniForm form(L"TPhraseFrameBarsTest", L"", WS_OVERLAPPEDWINDOW, 0, 700, 500);
  TEditorSettings settings;
  TPhraseFrame& frame = form.Add<TPhraseFrame>(settings, TPhraseFrameOptions{false, true, false});
  // Collects the hints in button order, so the comparisons below cover the order and number of the
  // buttons as well as the wording.
  const auto hints = [](TUniToolBar& bar) {
    std::vector<std::wstring> all;
    for (int i = 0; i < bar.ButtonCount(); ++i) all.push_back(bar.Buttons(i).Hint());
    return all;
  };
  const std::vector<std::wstring> html = hints(frame.HtmlToolBar()), rich = hints(frame.RichToolBar());
  // Both lists already hold copies of the hints, so changing the translator's library here cannot
  // alter what is compared.
  Translator().SetDllFileName(u"");
  EXPECT_EQ(html, (std::vector<std::wstring>{L"Schriftart", L"Fett", L"Kursiv", L"Unterstrichen", L"Linksbündig",
                                             L"Zentriert", L"Rechtsbündig", L"Blocksatz", L"Nummerierte Liste",
                                             L"Aufzählung", L"Verknüpfung", L"Horizontale Linie"}));
  // The same seven hints, in the same order, that the HTML bar begins with.
  EXPECT_EQ(rich, (std::vector<std::wstring>{L"Schriftart", L"Fett", L"Kursiv", L"Unterstrichen", L"Linksbündig",
                                             L"Zentriert", L"Rechtsbündig"}));
}

class SecurityDialogTest : public ::testing::Test {
 protected:
  // The file's user is alice, while the folder is inserted for bob. Her name stands in the list of
  // writing users, which is the list the first test edits.
  SecurityDialogTest() {
    TQymPermissions::SetSuperUser(u"");
    main_ = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr,
                                           TUserIdentity{u"alice", u"OFFICE", u"staff"});
    folder_ = main_->InsertNew(main_->LastChild(), ikFolder, u"Team", u"bob")->AsFolder();
    folder_->Permissions().SetWriteUsers(u"alice,bob");
    folder_->Permissions().SetWriteGroups(u"");
    folder_->Permissions().SetWriteDomains(u"");
    folder_->SetPermissionsEnabled(true);
  }
  std::unique_ptr<TQymMainFile> main_;
  // Belongs to the tree of main_ and is valid only while that lives.
  TCustomQymFolder* folder_ = nullptr;
};

TEST_F(SecurityDialogTest, ARefusedChangeKeepsTheDialogOpenWithTheRefusingListInRed) {
  TSecurityDialog dialog;
  dialog.Fill(*folder_, main_->UserIdentity());
  // The kinds count from 1 and the edits from 0, hence the subtraction.
  EXPECT_EQ(dialog.Edits[pcWriteUser - 1]->Text(), L"alice,bob");
  EXPECT_EQ(dialog.OwnLabel->Caption().find(L"bob") != std::wstring::npos, true) << "another user owns it";
  // Leaves out alice, the user who is making the change, so Apply refuses it.
  dialog.Edits[pcWriteUser - 1]->SetText(L"carol");
  EXPECT_FALSE(dialog.Apply());
  // The list that refuses, and only it, in red and bold with the reason.
  int red = 0;
  for (TUniLabel* label : dialog.Labels) {
    if (!label->Bold()) continue;
    ++red;
    EXPECT_TRUE(label->HasFontColor());
    EXPECT_NE(label->Caption().find(L"(you would lose your own access)"), std::wstring::npos);
  }
  EXPECT_EQ(red, 1);
  EXPECT_EQ(U8(folder_->Permissions().WriteUsers()), "alice,bob") << "nothing changed";

  // The refused dialog is used again. Alice stays in the list this time, so the change passes even
  // though it drops bob, the owner; the blanks around the names are gone in the stored
  // "alice,carol".
  dialog.Edits[pcWriteUser - 1]->SetText(L" alice , carol ");
  // Describes the bold labels and the text of every edit. The message of an EXPECT is built only
  // when it fails, so this runs after Apply and shows the state it left.
  const auto refusing = [&dialog] {
    std::string red;
    for (TUniLabel* l : dialog.Labels)
      if (l->Bold()) red += WideStringToUTF8(FromW(l->Caption())) + "; ";
    std::string lists;
    for (TUniEdit* e : dialog.Edits) lists += "[" + WideStringToUTF8(FromW(e->Text())) + "]";
    return red + lists;
  };
  EXPECT_TRUE(dialog.Apply()) << refusing();
  EXPECT_EQ(U8(folder_->Permissions().WriteUsers()), "alice,carol");
}

TEST_F(SecurityDialogTest, ThePickerAsksTheNetworkOnceForEachKindOfNames) {
  TSecurityDialog dialog;
  dialog.Fill(*folder_, main_->UserIdentity());
  int asked = 0;
  // Stands in for the network and counts each request, so `asked` tells a fresh lookup from names
  // used again.
  dialog.LookupNames = [&asked](TAccessNames names) {
    ++asked;
    return names == TAccessNames::Users ? std::u16string(u"alice,bob,carol") : std::u16string(u"staff,sales");
  };
  dialog.Show();
  // Only the kind asked for last is kept: reading users asks (1), writing users reuses those names
  // (still 1), groups ask (2), and users must then ask again (3).
  dialog.OpenPicker(pcReadUser);
  dialog.OpenPicker(pcWriteUser);
  EXPECT_EQ(asked, 1) << "users twice";
  dialog.OpenPicker(pcReadGroup);
  dialog.OpenPicker(pcWriteUser);
  EXPECT_EQ(asked, 3) << "groups, then users again";
  ASSERT_NE(dialog.OpenPickerWindow(), nullptr);
  // The lookup offered alice, bob and carol, but the folder's writing users are alice and bob, so
  // carol is left unticked.
  EXPECT_EQ(U8(dialog.OpenPickerWindow()->GetCheckedText()), "alice,bob") << "the list's names ticked";
  dialog.Hide();
}

}  // namespace
}  // namespace qym::test
