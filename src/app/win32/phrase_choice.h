// The insert macro's phrase choice on Win32: a menu in the phrase menus'
// look shown modally at the caret of the target window, and the message
// box of the msgbox macro.
#pragma once

#include <functional>

#include "controls/popup/popup_menu.h"
#include "macros/phrase_choice_port.h"
#include "macros/target_window.h"

namespace qym {

class TPhraseMenus;

class TWin32PhraseChoice final : public macros::IPhraseChoice {
 public:
  // `caretOf` gives the caret rectangle of a window (or the fallback place
  // of the menus), `waitMs` waits with the message loop running.
  TWin32PhraseChoice(popup::IPopupSystem& system, std::function<macros::TRect(WindowHandle)> caretOf,
                     std::function<void(int)> waitMs)
      : system_(system), caretOf_(std::move(caretOf)), waitMs_(std::move(waitMs)) {}

  // The phrase menus whose look the choice menu takes; none: the style's.
  void SetPhraseMenus(TPhraseMenus* menus) { phraseMenus_ = menus; }

  macros::IMacroItem* ChooseFromMenu(const std::vector<macros::TChoiceEntry>& entries,
                                     WindowHandle window) override;
  int ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t flags) override;

 private:
  popup::IPopupSystem& system_;
  std::function<macros::TRect(WindowHandle)> caretOf_;
  std::function<void(int)> waitMs_;
  TPhraseMenus* phraseMenus_ = nullptr;
};

}  // namespace qym
