// The phrase menu at the caret as the program shows it for several
// matches: the phrases and a folder that share the autotext "ad", built
// from a phrase tree by the program's own menu of matches, beside the caret
// of an edit, the folder leading as a sub-menu.
#include <windows.h>

#include <memory>

#include "app/phrase_menus.h"
#include "app/win32/typing_link.h"
#include "controls/popup/popup_style.h"
#include "controls/popup/win32/popup_windows.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "gallery/gallery.h"
#include "services/logger.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym::test {
namespace {

class TMatchMenuPage : public TUniForm {
 public:
  TMatchMenuPage()
      : TUniForm(L"TMatchMenuPage", L"Notepad \u2014 phrase menu of matches", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                 0, 560, 320),
        typing_(Handle(), log_),
        menus_(system_, typing_.Monitor(), typing_, false),
        main_(nullptr, &menus_.TrayRoot(), &menus_.Factory(), nullptr, {u"user", u"DOMAIN", u"staff"}) {
    edit_ = &Add<TUniEdit>();
    edit_->SetBounds(12, 12, 536, 24);
    edit_->SetText(L"Please send it to my ad");
    menus_.SetMainFile(&main_);
    auto phrase = [this](TCustomQymFolder* parent, const char16_t* name, const char16_t* autotext, TExShortcut key) {
      auto* p = static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u""));
      if (*autotext) p->SetAutotext(autotext);
      if (key) p->SetShortcut(key);
      return p;
    };
    auto* addresses = static_cast<TQymFolder*>(main_.InsertNew(main_.LastChild(), ikFolder, u"Addresses", u""));
    addresses->SetAutotext(u"ad");
    phrase(addresses, u"Home: 221B Baker Street", u"", 0);
    phrase(addresses, u"Office: 4 Printing House Yard", u"", 0);
    items_ = {phrase(&main_, u"Address of the office, second floor", u"ad", 0x0C41),
              phrase(&main_, u"Advertisement reply", u"ad", 0), addresses};
    // Typed: the menu leaves the keyboard with the edit; stays open while
    // the gallery brings the page to the front.
    menus_.CursorMenu().HideOnDeactivate = false;
    OnShow = [this](TUniForm&) { SetTimer(Handle(), 1, 60, nullptr); };
  }
  ~TMatchMenuPage() override {
    menus_.CloseMenus();
    menus_.SetMainFile(nullptr);
  }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == 1) {
      KillTimer(Handle(), 1);
      RECT r;
      GetWindowRect(edit_->Handle(), &r);
      const macros::TRect caret{r.left + Scale(150), r.top + Scale(4), r.left + Scale(152), r.top + Scale(20)};
      typing_.Monitor().SetPopupFromHotkey(false);
      menus_.ShowMatchPopup(caret, u"notepad.exe", items_);
      for (int i = 0; i < 10; ++i) {
        Application().ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
      }
      return 0;
    }
    return TUniForm::WndProc(msg, wParam, lParam);
  }

 private:
  TMainLog log_{Logger()};
  TTypingLink typing_;
  popup::TWin32PopupSystem system_;
  TPhraseMenus menus_;
  TQymMainFile main_;
  TUniEdit* edit_ = nullptr;
  std::vector<TQymData*> items_;
};

QYM_GALLERY_PAGE("phrase-menu-of-matches", [] { return std::make_unique<TMatchMenuPage>(); });

}  // namespace
}  // namespace qym::test
