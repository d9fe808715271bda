// The gallery's pages of the applications dialog: a folder's (with the
// two inherit boxes), a variable's (without them), and the name picker
// open under the allowed list.
#include <windows.h>

#include <memory>

#include "editor/win32/apps_dialog.h"
#include "gallery/gallery.h"

namespace qym {
namespace {

std::unique_ptr<TUniForm> AppsPage(bool inheritBoxes, bool picker) {
  auto dialog = std::make_unique<TAppsDialog>();
  TAppsDialogValues values{u"notepad.exe|winword.exe|gr\u00FC\u00DFe-\u4E16\u754C.exe", u"calc.exe", true, false};
  dialog->Fill(values, inheritBoxes);
  if (picker) dialog->OnShow = [](TUniForm& form) {
    auto& apps = static_cast<TAppsDialog&>(form);
    apps.Layout();
    // The dialog still takes the activation the gallery gives it: the
    // picker stays for the picture instead of closing as it does for the
    // user when it loses the activation.
    apps.OpenPicker(1);
    apps.Picker()->OnDeactivate = nullptr;
    apps.OpenPicker(1);
  };
  return dialog;
}

QYM_GALLERY_PAGE("apps-dialog", [] { return AppsPage(true, false); });
QYM_GALLERY_PAGE("apps-dialog-variable", [] { return AppsPage(false, false); });
QYM_GALLERY_PAGE("apps-dialog-picker", [] { return AppsPage(true, true); });

}  // namespace
}  // namespace qym
