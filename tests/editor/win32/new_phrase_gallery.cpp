// The gallery's pages of the new-phrase dialog (simple mode with plain
// text; expert mode with a web address, formatted text and the program it
// came from), of a phrase file's properties (on this machine and on a
// server) and of a folder's text addition.
#include <windows.h>

#include <memory>

#include "editor/win32/adds_dialog.h"
#include "editor/win32/file_props_dialog.h"
#include "editor/win32/new_phrase_dialog.h"
#include "gallery/gallery.h"

namespace qym {
namespace {

std::unique_ptr<TUniForm> NewPhrasePage(bool expert) {
  auto dialog = std::make_unique<TNewPhraseDesc>(expert);
  TNewPhraseRequest request;
  request.ExpertMode = expert;
  request.InheritsOptions = false;
  if (expert) {
    request.Description = u"www.example.com/gr\u00FC\u00DFe";
    request.Formats = {true, true, true, true, false, false};
    request.LastFormat = 0;
    request.Application = u"C:\\windows\\system32\\notepad.exe";
    request.LeftMode = 10;
    request.LeftChars = u"-#";
    request.AutoPasteChecked = true;
  } else {
    request.Description = u"Kind regards, Alice Smith";
  }
  dialog->Fill(request);
  return dialog;
}

std::unique_ptr<TUniForm> PropertiesPage(bool local) {
  auto dialog = std::make_unique<TFilePropsDlg>();
  TFilePropertyRows rows;
  rows.ShowsTimes = local;
  rows.Path = local ? u"C:\\users\\alice\\My Documents\\Quillorymatic\\phrases with a long name.qyb"
                    : u"phrases.example.org:9000";
  rows.Size = u"48213 bytes";
  rows.Created = u"3/15/2024";
  rows.Modified = u"12/12/2025";
  rows.Items = u"134 phrases";
  rows.Folders = u"12 folders";
  rows.ReadOnly = local ? u"No" : u"Yes";
  dialog->Fill(rows);
  return dialog;
}

std::unique_ptr<TUniForm> TextAdditionPage() {
  auto dialog = std::make_unique<TAddsDlg>();
  dialog->LeftAddEdit->SetText(L"Dear {#input -prompt Name}, ");
  dialog->RightAddEdit->SetText(L"\u2014 Gr\u00FC\u00DFe");
  dialog->InheritCheck->SetChecked(true);
  return dialog;
}

QYM_GALLERY_PAGE("new-phrase-dialog", [] { return NewPhrasePage(false); });
QYM_GALLERY_PAGE("new-phrase-dialog-expert", [] { return NewPhrasePage(true); });
QYM_GALLERY_PAGE("file-properties", [] { return PropertiesPage(true); });
QYM_GALLERY_PAGE("file-properties-server", [] { return PropertiesPage(false); });
QYM_GALLERY_PAGE("text-addition", [] { return TextAdditionPage(); });

}  // namespace
}  // namespace qym
