// The tray menu in a look of the user's own: a settings file's "Popup"
// section (a pale blue background, a green selection, dark red autotexts
// and blue hotkeys) handed to the program's phrase menus as the program
// does at start, the menu built from a phrase tree with a folder's menu
// open.
#include <windows.h>

#include <memory>
#include <string>

#include "app/program_settings.h"
#include "app/setting_table.h"
#include "controls/popup/popup_style.h"
#include "phrase_menu_page.h"

namespace qym::test {
namespace {

std::u16string ColourText(COLORREF colour) { return Widen(std::to_string(int32_t(colour))); }

class TMenuLookPage : public TPhraseMenuPage {
 public:
  TMenuLookPage() : TPhraseMenuPage(L"TMenuLookPage", L"Tray menu in the colours of the settings", 560, 300) {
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
    TQymFolder* mail = Folder(&main_, u"Mail & letters");
    Phrase(mail, u"Greeting", u"gr", 0x0C47);
    Phrase(mail, u"Kind regards from the whole team", u"kr", 0);
    Phrase(mail, u"Signature", u"sig", 0x0C53);
    Folder(&main_, u"Addresses");
    Phrase(&main_, u"Address of the office, second floor", u"ad", 0x0C41);
    Phrase(&main_, u"Advertisement reply", u"adr", 0);
    menus_.TrayMenu().HideOnDeactivate = false;
  }

 protected:
  void OpenMenu() override {
    RECT r;
    GetWindowRect(Handle(), &r);
    popup::TExPopupMenu& tray = menus_.TrayMenu();
    tray.Popup(r.left + Scale(40), r.top + Scale(40), 0, qym::WindowHandle(Handle()));
    popup::TExMenuItem& root = tray.Items();
    root.SelectEntry(root.FirstChild());
    root.OpenSelectedSubMenu();
    if (popup::TExMenuItem* open = root.FirstChild()) open->SelectEntry(open->Child(1));
  }
};

QYM_GALLERY_PAGE("tray-menu-look", [] { return std::make_unique<TMenuLookPage>(); });

}  // namespace
}  // namespace qym::test
