// The phrase menu at the caret as the program shows it for several
// matches: the phrases and a folder that share the autotext "ad", built
// from a phrase tree by the program's own menu of matches, beside the caret
// of an edit, the folder leading as a sub-menu.
#include <windows.h>

#include <memory>
#include <vector>

#include "controls/unicode/uni_std_ctrls.h"
#include "phrase_menu_page.h"

namespace qym::test {
namespace {

class TMatchMenuPage : public TPhraseMenuPage {
 public:
  TMatchMenuPage() : TPhraseMenuPage(L"TMatchMenuPage", L"Notepad \u2014 phrase menu of matches", 560, 320) {
    edit_ = &Add<TUniEdit>();
    edit_->SetBounds(12, 12, 536, 24);
    edit_->SetText(L"Please send it to my ad");
    menus_.SetMainFile(&main_);
    TQymFolder* addresses = Folder(&main_, u"Addresses");
    addresses->SetAutotext(u"ad");
    Phrase(addresses, u"Home: 221B Baker Street", u"", 0);
    Phrase(addresses, u"Office: 4 Printing House Yard", u"", 0);
    items_ = {Phrase(&main_, u"Address of the office, second floor", u"ad", 0x0C41),
              Phrase(&main_, u"Advertisement reply", u"ad", 0), addresses};
    // Typed: the menu leaves the keyboard with the edit; stays open while
    // the gallery brings the page to the front.
    menus_.CursorMenu().HideOnDeactivate = false;
  }

 protected:
  void OpenMenu() override {
    RECT r;
    GetWindowRect(edit_->Handle(), &r);
    const macros::TRect caret{r.left + Scale(150), r.top + Scale(4), r.left + Scale(152), r.top + Scale(20)};
    typing_.Monitor().SetPopupFromHotkey(false);
    menus_.ShowMatchPopup(caret, u"notepad.exe", items_);
  }

 private:
  TUniEdit* edit_ = nullptr;
  std::vector<TQymData*> items_;
};

QYM_GALLERY_PAGE("phrase-menu-of-matches", [] { return std::make_unique<TMatchMenuPage>(); });

}  // namespace
}  // namespace qym::test
