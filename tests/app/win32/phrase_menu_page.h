// A gallery page that shows one of the program's phrase menus over it: the
// program's own menus, typing link and main phrase file, a phrase tree
// built by the page, and the menu opened once the page shows
// (`OpenMenu`), left open while the gallery takes its picture.
#pragma once

#include <windows.h>

#include <vector>

#include "app/phrase_menus.h"
#include "app/win32/typing_link.h"
#include "controls/popup/win32/popup_windows.h"
#include "gallery/gallery.h"
#include "services/logger.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym::test {

class TPhraseMenuPage : public TUniForm {
 public:
  TPhraseMenuPage(const wchar_t* className, const wchar_t* caption, int width, int height)
      : TUniForm(className, caption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, width, height),
        typing_(Handle(), log_),
        menus_(system_, typing_.Monitor(), typing_, false),
        main_(nullptr, &menus_.TrayRoot(), &menus_.Factory(), nullptr, {u"user", u"DOMAIN", u"staff"}) {
    OnShow = [this](TUniForm&) { SetTimer(Handle(), kOpenTimer, 60, nullptr); };
  }
  ~TPhraseMenuPage() override {
    menus_.CloseMenus();
    menus_.SetMainFile(nullptr);
  }

 protected:
  // Opens the page's menu; the page then lets it paint.
  virtual void OpenMenu() = 0;

  TQymPhrase* Phrase(TCustomQymFolder* parent, const char16_t* name, const char16_t* autotext, TExShortcut key) {
    auto* p = static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u""));
    if (*autotext) p->SetAutotext(autotext);
    if (key) p->SetShortcut(key);
    return p;
  }
  TQymFolder* Folder(TCustomQymFolder* parent, const char16_t* name) {
    return static_cast<TQymFolder*>(parent->InsertNew(parent->LastChild(), ikFolder, name, u""));
  }

  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_TIMER || wParam != kOpenTimer) return TUniForm::WndProc(msg, wParam, lParam);
    KillTimer(Handle(), kOpenTimer);
    OpenMenu();
    for (int i = 0; i < 10; ++i) {
      Application().ProcessMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
    }
    return 0;
  }

  TMainLog log_{Logger()};
  TTypingLink typing_;
  popup::TWin32PopupSystem system_;
  TPhraseMenus menus_;
  TQymMainFile main_;

 private:
  static constexpr UINT_PTR kOpenTimer = 1;
};

}  // namespace qym::test
