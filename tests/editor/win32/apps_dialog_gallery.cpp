// The gallery's pages of the applications dialog: a folder's (with the
// two inherit boxes), a variable's (without them), and the name picker
// as the browse buttons open it, with running programs and the list's own
// names.
#include <windows.h>

#include <memory>

#include "editor/win32/apps_dialog.h"
#include "gallery/gallery.h"

namespace qym {
namespace {

std::unique_ptr<TUniForm> AppsPage(bool inheritBoxes) {
  auto dialog = std::make_unique<TAppsDialog>();
  TAppsDialogValues values{u"notepad.exe|winword.exe|gr\u00FC\u00DFe-\u4E16\u754C.exe", u"calc.exe", true, false};
  dialog->Fill(values, inheritBoxes);
  return dialog;
}

std::unique_ptr<TUniForm> PickerPage() {
  auto picker = std::make_unique<TSelPermissionsDlg>();
  TNamePickerList names;
  PreparePicker(names, {{u"notepad.exe", u"Notepad"}, {u"winword.exe", u"Microsoft Word"}},
                u"notepad.exe|gr\u00FC\u00DFe-\u4E16\u754C.exe", u"calc.exe");
  std::vector<std::pair<std::u16string, std::u16string>> lines;
  for (const TPickerEntry& entry : names.Entries()) lines.emplace_back(entry.key, entry.text);
  picker->SetSeparator(kAppListSeparator);
  picker->LoadCandidates(lines);
  picker->SetCheckedText(u"notepad.exe|gr\u00FC\u00DFe-\u4E16\u754C.exe");
  picker->Popup({16, 16}, 240);
  return picker;
}

QYM_GALLERY_PAGE("apps-dialog", [] { return AppsPage(true); });
QYM_GALLERY_PAGE("apps-dialog-variable", [] { return AppsPage(false); });
QYM_GALLERY_PAGE("name-picker", [] { return PickerPage(); });

}  // namespace
}  // namespace qym
