// The gallery's pages of the commands that change many items: the
// find-and-replace window with its small fixed layout, with the tall
// phrase-text fields, and searching hotkeys; the questions of the bulk
// edits (the characters on one line and on several, a count, the
// confirmation).
#include <windows.h>

#include <memory>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "editor/win32/find_replace_dialog.h"
#include "editor/win32/text_commands.h"
#include "gallery/gallery.h"
#include "support/win32/window_layer_support.h"
#include "macros/win32/input_form.h"
#include "services/message_dialogs.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/main_file.h"

namespace qym {
namespace {

// The window on a folder of a small phrase tree of its own.
class TFindReplacePage : public TFindRepForm, private IFindReplaceView {
 public:
  // The comma operator calls UseProgramLanguage while main_'s first argument is evaluated and
  // still passes nullptr, so the language is set before main_ is built and before the body
  // translates the form. The base form is constructed earlier than that.
  TFindReplacePage() : main_((test::UseProgramLanguage(), nullptr), nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""}), logic_(search_) {
    folder_ = main_.InsertNew(nullptr, ikFolder, u"Letters \u2014 Gr\u00FC\u00DFe", u"alice")->AsFolder();
    TranslateComponent(Translator(), this);
    Attach(logic_, *this);
    logic_.Open(folder_);
    // The folder's description follows the translated words: with the English text the caption
    // reads "Find and replace in Letters — Grüße".
    SetCaption(ToW(Translator().GetStringDef(290, u"Find and replace in")) + L" " + ToW(folder_->Description()));
  }

 private:
  void ShowHit(const TSearchMatch&) override {}
  // Answers no, so a Replace All that asks this view gets no consent on a gallery page.
  bool ConfirmReplaceAll(const std::u16string&) override { return false; }
  void ReplaceAllBusy(bool) override {}
  void ReplacedAll(const std::u16string&) override {}

  // The declaration order matters: logic_ is constructed from search_, so search_ must stand
  // before it, and destruction runs the other way, with logic_ gone before search_ and main_.
  TQymMainFile main_;
  TPhraseSearch search_;
  TFindReplace logic_;
  TCustomQymFolder* folder_ = nullptr;
};

// Kind 1 shows the phrase-text fields, kind 2 the hotkey fields; any other value, such as the 0
// used below, takes the last branch.
std::unique_ptr<TUniForm> FindReplacePage(int kind) {
  auto page = std::make_unique<TFindReplacePage>();
  if (kind == 1) {
    // Only the phrase text: the tall fields.
    page->SetFields(false, false, true, false);
    page->FindEdit->SetText(L"Dear Mr M\u00FCller,\r\nthank you");
    page->RepEdit->SetText(L"Dear Ms Meier,\r\nmany thanks");
  } else if (kind == 2) {
    page->SetFields(false, false, false, true);
    page->HotkeyFindEdit->SetHotkey(KeyToExShortcut('D', ssCtrl, false));
    page->HotkeyRepEdit->SetHotkey(KeyToExShortcut('D', TShiftState(ssCtrl | ssShift), false));
  } else {
    page->SetFields(true, true, false, false);
    page->WordCheck->SetChecked(true);
    page->FindEdit->SetText(L"M\u00FCller");
    page->RepEdit->SetText(L"Meier \u4E16\u754C");
  }
  // Comes after the branches, so whatever it reads from the fields is their final content.
  page->UpdateButtons();
  return page;
}

// At namespace scope it outlives the forms MakeCharactersInput builds with it.
bool onTop = true;

// The language is chosen before the form is made; `lines` decides both the kind of input and its
// sample, which ends in a line break only for several lines.
std::unique_ptr<TUniForm> CharactersPage(bool lines) {
  test::UseProgramLanguage();
  std::unique_ptr<macros::TInputForm> input = MakeCharactersInput(lines, onTop);
  input->InputMemo().SetText(lines ? L"Hello,\r\n" : L"x-");
  return input;
}

QYM_GALLERY_PAGE("find-replace", [] { return FindReplacePage(0); });
QYM_GALLERY_PAGE("find-replace-phrase-text", [] { return FindReplacePage(1); });
QYM_GALLERY_PAGE("find-replace-hotkeys", [] { return FindReplacePage(2); });
// The question before Replace All, as the window asks it.
QYM_GALLERY_PAGE("find-replace-question", [] {
  test::UseProgramLanguage();
  auto form = std::make_unique<TExMsgForm>();
  TranslateComponent(Translator(), form.get());
  std::u16string question = Translator().GetStringDef(834, u"Replace the text in the %d items found for \"%s\"?");
  // A translation has to keep both placeholders: if find returns npos, replace throws
  // std::out_of_range. In English the result is: Replace the text in the 12 items found for
  // "Müller & Sons"?
  question.replace(question.find(u"%d"), 2, u"12");
  question.replace(question.find(u"%s"), 2, u"M\u00FCller & Sons");
  form->Prepare(Translator().GetStringDef(833, u"Replace"), question, kYesNo);
  return form;
});
QYM_GALLERY_PAGE("bulk-edit-characters", [] { return CharactersPage(false); });
QYM_GALLERY_PAGE("bulk-edit-lines", [] { return CharactersPage(true); });
QYM_GALLERY_PAGE("bulk-edit-count", [] {
  test::UseProgramLanguage();
  return std::make_unique<TInputQueryForm>(ToW(Translator().GetStringDef(845, u"Number of characters to delete:")),
                                           ToW(Translator().GetStringDef(842, u"Number:")), L"5");
});
QYM_GALLERY_PAGE("bulk-edit-confirmation", [] {
  test::UseProgramLanguage();
  auto form = std::make_unique<TCheckBoxDlg>();
  TranslateComponent(Translator(), form.get());
  const std::u16string text = Translator().GetStringDef(843, u"This changes many items at once. Continue?");
  // The text is passed by address, so it is a named local that lives through the call to Prepare.
  form->Prepare(OptionalDialogRequest(7, &text, TranslatorText));
  return form;
});

}  // namespace
}  // namespace qym
