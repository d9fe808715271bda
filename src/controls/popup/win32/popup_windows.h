// The popup menus' windows on Win32: each entry with a shown sub-menu owns
// one borderless, topmost, never-activated window of class
// "TExForm.UnicodeClass" that draws its rows itself (five text columns in
// their colours, sub-menu arrows, check marks, separators), its scroll
// buttons and its info line, and hands keys, mouse, timers and activation
// to the entry. In tool-bar mode the first window is a movable tool window
// with a caption that snaps to the screen's edges.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "controls/popup/popup_menu.h"

namespace qym::popup {

// The system facts and window factory of the menus: the menu font, the
// monitors, the mouse and the modal wait. One serves every menu of the
// program; it outlives them.
class TWin32PopupSystem final : public IPopupSystem {
 public:
  TWin32PopupSystem();
  ~TWin32PopupSystem() override;

  std::unique_ptr<IMenuWindow> CreateMenuWindow(TExMenuItem& item) override;
  int Scale(int at96) override;
  void RefreshMenuFont() override;
  unsigned FontGeneration() override { return generation_; }
  int TextWidth(std::u16string_view text) override;
  int TextHeight() override;
  int WrappedTextHeight(std::u16string_view text, int width) override;
  TRect MonitorRect(WindowHandle window) override;
  TRect DesktopRect() override;
  TRect WorkArea() override;
  TPoint CursorPos() override;
  WindowHandle WindowAt(TPoint point) override;
  bool FadesMenus() override { return fades_; }
  int MenuShowDelay() override { return showDelay_; }
  void WaitWhile(const std::function<bool()>& condition) override;
  void FreeLater(std::unique_ptr<TExPopupMenu> menu) override;

  // The menu font the windows draw with.
  HFONT MenuFont();
  // Frees the menus handed to FreeLater (the posted message does it).
  void FreePending();

 private:
  void EnsureFont();

  HDC measureDc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  LOGFONTW logFont_{};
  int textHeight_ = 0;
  // The width of each character in the menu font, -1 until asked.
  std::vector<int> advances_;
  unsigned generation_ = 0;
  bool fades_ = false;
  int showDelay_ = 0;
  HWND messageWindow_ = nullptr;
  std::vector<std::unique_ptr<TExPopupMenu>> pending_;
};

// The system colour or RGB value a menu colour stands for.
COLORREF ColorToRgb(TColor color);

}  // namespace qym::popup
