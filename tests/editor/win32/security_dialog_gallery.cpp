// The gallery's pages of the access-rights dialog: a folder restricted to
// a few users and a group, handed down to its content; the same after OK
// with a change that would lock the user out, the refusing list in red;
// the permission test of "-hidden".
#include <windows.h>

#include <memory>

#include "editor/win32/security_dialog.h"
#include "gallery/gallery.h"
#include "store/folders.h"
#include "store/main_file.h"

namespace qym {
namespace {

// The dialog with the main file its folder lives in.
class TGallerySecurityDialog : public TSecurityDialog {
 public:
  TGallerySecurityDialog() {
    main_ = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr,
                                           TUserIdentity{u"alice", u"OFFICE", u"staff"});
    TCustomQymFolder* folder = main_->InsertNew(main_->LastChild(), ikFolder, u"Team", u"bob")->AsFolder();
    TQymPermissions& p = folder->Permissions();
    p.SetReadUsers(u"alice,bob,carol,gr\u00FC\u00DFe-\u4E16\u754C");
    p.SetWriteUsers(u"alice,bob");
    p.SetReadGroups(u"staff");
    p.SetWriteGroups(u"");
    p.SetReadDomains(u"");
    p.SetWriteDomains(u"");
    folder->SetInheritAccess(true);
    LookupNames = [](TAccessNames names) -> std::u16string {
      return names == TAccessNames::Users ? u"alice,bob,carol,dave,gr\u00FC\u00DFe-\u4E16\u754C" : u"staff,sales";
    };
    Fill(*folder, main_->UserIdentity());
  }

 private:
  std::unique_ptr<TQymMainFile> main_;
};

std::unique_ptr<TUniForm> RefusedPage() {
  auto dialog = std::make_unique<TGallerySecurityDialog>();
  dialog->Edits[pcWriteUser - 1]->SetText(L"carol");
  // OK pressed once the dialog shows (showing it clears the highlight).
  TSecurityDialog* shown = dialog.get();
  dialog->OnShow = [shown, show = dialog->OnShow](TUniForm& form) {
    show(form);
    shown->Apply();
  };
  return dialog;
}

QYM_GALLERY_PAGE("security-dialog", [] { return std::make_unique<TGallerySecurityDialog>(); });
QYM_GALLERY_PAGE("security-dialog-refused", [] { return RefusedPage(); });
QYM_GALLERY_PAGE("perm-test", [] { return std::make_unique<TPermTest>(); });

}  // namespace
}  // namespace qym
