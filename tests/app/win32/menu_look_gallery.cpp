// The tray menu in a look of the user's own: a settings file's "Popup"
// section (a pale blue background, a green selection, dark red autotexts
// and blue hotkeys) handed to the program's phrase menus as the program
// does at start, the menu built from a phrase tree with a folder's menu
// open.
#include <windows.h>

#include <memory>

#include "app/phrase_menus.h"
#include "app/program_settings.h"
#include "app/setting_table.h"
#include "app/win32/typing_link.h"
#include "controls/popup/popup_style.h"
#include "controls/popup/win32/popup_windows.h"
#include "gallery/gallery.h"
#include "services/logger.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym::test {
namespace {

std::u16string ColourText(COLORREF colour) { return Widen(std::to_string(int32_t(colour))); }

class TMenuLookPage : public TUniForm {
 public:
  TMenuLookPage()
      : TUniForm(L"TMenuLookPage", L"Tray menu in the colours of the settings", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                 0, 560, 300),
        typing_(Handle(), log_),
        menus_(system_, typing_.Monitor(), typing_, false),
        main_(nullptr, &menus_.TrayRoot(), &menus_.Factory(), nullptr, {u"user", u"DOMAIN", u"staff"}) {
    TProgramSettings settings;
    settings.SetText(kSectionPopup, u"PopupBackgroundColor", ColourText(RGB(222, 236, 250)));
    settings.SetText(kSectionPopup, u"PopupHighlightColor", ColourText(RGB(30, 120, 70)));
    settings.SetText(kSectionPopup, u"PopupTextColorSelected", ColourText(RGB(255, 255, 255)));
    settings.SetText(kSectionPopup, u"PopupAutoTextColor", ColourText(RGB(150, 20, 20)));
    settings.SetText(kSectionPopup, u"PopupAutoTextColorSelected", ColourText(RGB(255, 220, 120)));
    settings.SetText(kSectionPopup, u"PopupHotkeyTextColor", ColourText(RGB(20, 40, 170)));
    settings.SetText(kSectionPopup, u"PopupHotkeyTextColorSelected", ColourText(RGB(190, 230, 255)));
    popup::TPopupStyle style;
    ApplySettings(settings, style);
    menus_.ApplyStyle(style);
    main_.SetShowAutotextInMenu(true);
    main_.SetShowShortcutInMenu(true);
    menus_.SetMainFile(&main_);
    auto phrase = [](TCustomQymFolder* parent, const char16_t* name, const char16_t* autotext, TExShortcut key) {
      auto* p = static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u""));
      if (*autotext) p->SetAutotext(autotext);
      if (key) p->SetShortcut(key);
      return p;
    };
    auto folder = [](TCustomQymFolder* parent, const char16_t* name) {
      return static_cast<TQymFolder*>(parent->InsertNew(parent->LastChild(), ikFolder, name, u""));
    };
    TQymFolder* mail = folder(&main_, u"Mail & letters");
    phrase(mail, u"Greeting", u"gr", 0x0C47);
    phrase(mail, u"Kind regards from the whole team", u"kr", 0);
    phrase(mail, u"Signature", u"sig", 0x0C53);
    folder(&main_, u"Addresses");
    phrase(&main_, u"Address of the office, second floor", u"ad", 0x0C41);
    phrase(&main_, u"Advertisement reply", u"adr", 0);
    menus_.TrayMenu().HideOnDeactivate = false;
    OnShow = [this](TUniForm&) { SetTimer(Handle(), 1, 60, nullptr); };
  }
  ~TMenuLookPage() override {
    menus_.CloseMenus();
    menus_.SetMainFile(nullptr);
  }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == 1) {
      KillTimer(Handle(), 1);
      RECT r;
      GetWindowRect(Handle(), &r);
      popup::TExPopupMenu& tray = menus_.TrayMenu();
      tray.Popup(r.left + Scale(40), r.top + Scale(40), 0, qym::WindowHandle(Handle()));
      popup::TExMenuItem& root = tray.Items();
      root.SelectEntry(root.FirstChild());
      root.OpenSelectedSubMenu();
      if (popup::TExMenuItem* open = root.FirstChild()) open->SelectEntry(open->Child(1));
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
};

QYM_GALLERY_PAGE("tray-menu-look", [] { return std::make_unique<TMenuLookPage>(); });

}  // namespace
}  // namespace qym::test
