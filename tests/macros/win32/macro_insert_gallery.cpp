// The gallery's pages of the macro insertion dialogs: one per dialog, each
// with a few fields filled as a user would fill them.
#include <windows.h>

#include <memory>

#include "gallery/gallery.h"
#include "macros/macro_table.h"
#include "macros/win32/macro_insert_dialogs.h"

namespace qym::macros {
namespace {

// The default is mail mode 0 without a mail client; the mail pages choose other values to show the
// dialog's other forms. The autotexts are fixed, so a page looks the same on each machine.
TMacroDialogHost GalleryHost(int mailMode = 0, bool client = false) {
  TMacroDialogHost host;
  host.MailMode = mailMode;
  host.MailClientInstalled = client;
  host.AutotextList = [] { return std::vector<std::u16string>{u"sig", u"addr", u"gr\u00FC\u00DFe"}; };
  host.IsAmbiguousAutotext = [](const std::u16string& text, bool& folder) {
    // Only "addr" is reported as a folder, so pages that name it show the dialog's folder state.
    folder = text == u"addr";
    return folder;
  };
  return host;
}

// Makes the dialog but does not show it; the caller owns it. The fields are put in only when it is
// shown, which is why they travel inside the OnShow handler.
std::unique_ptr<TUniForm> Page(int row, TMacroFields fields = {}, const TMacroDialogHost& host = GalleryHost()) {
  auto dialog = std::make_unique<TMacroInsertDialog>(row, host);
  // The dialog's own handler is kept and called first. Replacing it would lose what it does, and
  // running it last could overwrite the page's fields.
  auto shown = dialog->OnShow;
  // Both captures are copies, because the handler runs after this function has returned and its
  // parameters are gone.
  dialog->OnShow = [shown, fields](TUniForm& form) {
    if (shown) shown(form);
    // Without any fields the dialog is left alone and shows its defaults. The cast is sound
    // because the handler is set only on a TMacroInsertDialog.
    if (!(fields == TMacroFields())) static_cast<TMacroInsertDialog&>(form).SetFields(fields);
  };
  return dialog;
}

// Gives an empty set of fields to start a chain of Set, SetNumber and Check calls.
TMacroFields F() { return {}; }

// Each page gives a name and a function that builds a new dialog when called, so no window is made
// while the pages are being registered.
QYM_GALLERY_PAGE("macro-input", [] { return Page(0, F().Set(mfHead, u"Your name").Set(mfDefault, u"Alice")); });
QYM_GALLERY_PAGE("macro-asc", [] { return Page(2, F().Set(mfText, u"\u00e9")); });
QYM_GALLERY_PAGE("macro-rnd", [] { return Page(3, F().SetNumber(mfNumber, 100)); });
// A field may hold a macro itself, here an input inside the expression.
QYM_GALLERY_PAGE("macro-calc", [] { return Page(4, F().Set(mfText, u"(12+30)*{#input Factor}")); });
QYM_GALLERY_PAGE("macro-adldap", [] { return Page(5, F().Set(mfText, u"mail")); });
// Row 6 has three pages, one for each mail mode, because the mode decides which form the dialog
// takes.
QYM_GALLERY_PAGE("macro-mail-link", [] {
  return Page(6, F().Set(mfTo, u"alice@example.org").Set(mfSubject, u"Gr\u00FC\u00DFe").Set(mfBody, u"Dear Alice,\r\n\r\nthanks!"));
});
QYM_GALLERY_PAGE("macro-mail-mapi", [] {
  return Page(6, F().Set(mfTo, u"alice@example.org").Set(mfAttach, u"C:\\report.pdf").Check(mfSend), GalleryHost(1));
});
// This is the only page whose host reports an installed mail client.
QYM_GALLERY_PAGE("macro-mail-client", [] { return Page(6, F().Check(mfHtml), GalleryHost(2, true)); });
QYM_GALLERY_PAGE("macro-clipboard", [] { return Page(7); });
QYM_GALLERY_PAGE("macro-insert", [] { return Page(10); });
QYM_GALLERY_PAGE("macro-datetime", [] { return Page(11); });
QYM_GALLERY_PAGE("macro-calendar", [] { return Page(14); });
QYM_GALLERY_PAGE("macro-msgbox", [] {
  return Page(15, F().Set(mfHead, u"Question").Set(mfMessage, u"Add the signature?").Set(mfButton1, u"sig"));
});
// Same row as the page before, but with choice 1 and only the second button filled, which shows
// the other layout of the message box.
QYM_GALLERY_PAGE("macro-msgbox-okcancel", [] { return Page(15, F().SetNumber(mfChoice, 1).Set(mfButton2, u"addr")); });
QYM_GALLERY_PAGE("macro-setvar", [] { return Page(16, F().Set(mfAutotext, u"counter").SetNumber(mfIncrement, 1)); });
QYM_GALLERY_PAGE("macro-setphrase", [] { return Page(17, F().Set(mfDescription, u"Today").Set(mfContent, u"{#date}")); });
// The path contains a space and the directory ends in a backslash, the two cases that need care
// when the macro is composed.
QYM_GALLERY_PAGE("macro-run", [] {
  return Page(18, F().Set(mfPath, u"C:\\Program Files\\App\\app.exe").Set(mfParams, u"-open").Set(mfDirectory, u"C:\\Work\\"));
});
QYM_GALLERY_PAGE("macro-open", [] { return Page(19, F().Set(mfText, u"C:\\Users\\alice\\report.docx")); });
QYM_GALLERY_PAGE("macro-textfile", [] { return Page(27); });
QYM_GALLERY_PAGE("macro-imgfile", [] { return Page(28); });
QYM_GALLERY_PAGE("macro-openfolder", [] { return Page(20, F().Set(mfPath, u"C:\\Users").Check(mfSelect)); });
QYM_GALLERY_PAGE("macro-url", [] { return Page(21, F().Set(mfText, u"www.example.org")); });
QYM_GALLERY_PAGE("macro-env", [] { return Page(22); });
QYM_GALLERY_PAGE("macro-focus", [] { return Page(23, F().Set(mfText, u"*Notepad")); });
QYM_GALLERY_PAGE("macro-sleep", [] { return Page(24); });
QYM_GALLERY_PAGE("macro-pasteoptions", [] { return Page(26, F().SetNumber(mfChoice, 1).SetNumber(mfNumber, 20)); });
QYM_GALLERY_PAGE("macro-text", [] { return Page(37, F().Set(mfText, u"{#clipboard}")); });
QYM_GALLERY_PAGE("macro-substr", [] { return Page(30, F().Set(mfText, u"Quillorymatic").SetNumber(mfFrom, 3).SetNumber(mfCount, 4)); });
QYM_GALLERY_PAGE("macro-replace", [] { return Page(34, F().Set(mfText, u"banana").Set(mfOld, u"a").Set(mfNew, u"o")); });
QYM_GALLERY_PAGE("macro-pos", [] { return Page(35, F().Set(mfText, u"banana").Set(mfSearch, u"na")); });
QYM_GALLERY_PAGE("macro-key", [] { return Page(40, F().SetNumber(mfModifier, 4).SetNumber(mfKey, 4)); });
QYM_GALLERY_PAGE("macro-form", [] { return Page(41, F().Set(mfText, u"Order").SetNumber(mfWidth, 400)); });
QYM_GALLERY_PAGE("macro-formtext", [] { return Page(42, F().Set(mfText, u"Please fill in:")); });
QYM_GALLERY_PAGE("macro-formeditbox", [] { return Page(44, F().Set(mfText, u"Name").Check(mfRequired)); });
QYM_GALLERY_PAGE("macro-formcheckbox", [] { return Page(45, F().Set(mfText, u"Express").Set(mfChecked, u"yes")); });
// The values are given one to a line, as a user types them into the memo; composing turns the
// lines into items parted by bars.
QYM_GALLERY_PAGE("macro-formcombobox", [] { return Page(47, F().Set(mfText, u"Size").Set(mfValues, u"S\r\nM\r\nL")); });
QYM_GALLERY_PAGE("macro-setlayout", [] { return Page(48); });
// The condition is a macro, so the page also shows a nested one in a field that is compared with
// plain text.
QYM_GALLERY_PAGE("macro-cond", [] {
  return Page(51, F().Set(mfIf, u"{#input Fast?}").Set(mfEquals, u"yes").Set(mfThen, u"Express").Set(mfElse, u"Standard"));
});
QYM_GALLERY_PAGE("macro-explode", [] { return Page(52, F().Set(mfText, u"red;green;blue").Set(mfDelimiters, u";")); });

}  // namespace
}  // namespace qym::macros
