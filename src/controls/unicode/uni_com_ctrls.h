// The common controls of the layer: tool bars with their buttons (also
// built from a menu), page controls with their tab sheets, and status bars
// with their panels. Their windows are the system's "ToolbarWindow32",
// "SysTabControl32" and "msctls_statusbar32", told to speak UTF-16.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/alignment.h"
#include "controls/unicode/uni_ext_ctrls.h"

namespace qym {

class TUniMainMenu;
class TUniMenuItem;
class TUniToolBar;

// ------------------------------------------------------------- tool bar

enum TToolButtonStyle { tbsButton, tbsCheck, tbsSeparator, tbsDropDown };

// A button of a tool bar (no window of its own).
class TUniToolButton : public IActionClient {
 public:
  explicit TUniToolButton(TUniToolBar& toolBar);
  ~TUniToolButton() override;
  TUniToolButton(const TUniToolButton&) = delete;
  TUniToolButton& operator=(const TUniToolButton&) = delete;

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  // A check button, or one of a group of them, stays down.
  bool Down() const;
  void SetDown(bool value);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle value);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  // The picture of the tool bar's images the button shows (-1: none); a
  // button with a picture and no caption shows the picture alone.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  // The menu entry the button shows and runs (its entries drop down below
  // the button); the button takes its caption and hint.
  TUniMenuItem* MenuItem() const { return menuItem_; }
  void SetMenuItem(TUniMenuItem* item);

  TUniAction* Action() const { return actionLink_.Action(); }
  void SetAction(TUniAction* action) { actionLink_.SetAction(action); }
  std::function<void(TUniToolButton&)> OnClick;
  void Click();

  int Command() const { return command_; }
  TUniToolBar& ToolBar() const { return toolBar_; }

  // IActionClient
  std::u16string ActionClientCaption() const override;
  void SetActionClientCaption(std::u16string_view caption) override;
  std::u16string ActionClientHint() const override;
  void SetActionClientHint(std::u16string_view hint) override;
  void SetActionClientEnabled(bool value) override { SetEnabled(value); }
  void SetActionClientChecked(bool value) override { SetDown(value); }
  void SetActionClientVisible(bool value) override { SetVisible(value); }

 private:
  friend class TUniToolBar;
  // Writes the button's look into the tool bar's window.
  void Refresh();

  TUniToolBar& toolBar_;
  std::wstring caption_, hint_;
  bool enabled_ = true, visible_ = true, down_ = false, grouped_ = false, autoSize_ = false;
  int imageIndex_ = -1;
  TToolButtonStyle style_ = tbsButton;
  TUniMenuItem* menuItem_ = nullptr;
  int command_;
  TActionLink actionLink_{*this};
};

class TUniToolBar : public TUniWinControl {
 public:
  TUniToolBar();
  ~TUniToolBar() override;
  std::wstring ClassName() const override { return L"TUniToolBar"; }

  TUniToolButton& AddButton(const std::wstring& caption = L"");
  void DeleteButton(int index);
  int ButtonCount() const { return int(buttons_.size()); }
  TUniToolButton& Buttons(int index) const { return *buttons_.at(size_t(index)); }
  // One button per entry of the menu (none: the buttons stay).
  TUniMainMenu* Menu() const { return menu_; }
  void SetMenu(TUniMainMenu* menu);
  // Shows the button's menu entries below it.
  void DropDown(TUniToolButton& button);
  // The buttons' pictures, all of one size; the tool bar owns the list.
  void SetImages(HIMAGELIST images);

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  friend class TUniToolButton;
  int IndexOf(const TUniToolButton& button) const;
  // The button's state and style as the window takes them.
  TBBUTTON Look(const TUniToolButton& button, bool down) const;
  void InsertButton(int index);
  TUniToolButton* ButtonOfCommand(int command) const;

  std::vector<std::unique_ptr<TUniToolButton>> buttons_;
  TUniMainMenu* menu_ = nullptr;
  HIMAGELIST images_ = nullptr;
};

// ------------------------------------------------------------ page control

class TUniPageControl;

// A page of a page control; its caption is its tab's text.
class TUniTabSheet : public TUniCustomPanel {
 public:
  explicit TUniTabSheet(TUniPageControl& pageControl);
  ~TUniTabSheet() override;
  std::wstring ClassName() const override { return L"TUniTabSheet"; }
  TUniPageControl& PageControl() const { return pageControl_; }
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool value);
  // The page's place among the pages.
  int PageIndex() const;

 protected:
  void CreateParams(TCreateParams& params) override;
  void TextChanged() override;
  void Paint(HDC dc) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The page's background as a brush, for the controls on it.
  HBRUSH BackgroundBrush();
  void DropBackground();

  TUniPageControl& pageControl_;
  bool tabVisible_ = true;
  HBRUSH background_ = nullptr;
};

class TUniPageControl : public TUniWinControl {
 public:
  TUniPageControl();
  std::wstring ClassName() const override { return L"TUniPageControl"; }

  TUniTabSheet& AddPage(const std::wstring& caption);
  int PageCount() const;
  TUniTabSheet& Pages(int index) const;
  TUniTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TUniTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // The next (previous) page whose tab shows, round the end.
  void SelectNextPage(bool forward);

  TNotifyEvent OnChange;
  // Asked before the page changes; clear `allow` to keep it.
  std::function<void(TUniPageControl&, bool& allow)> OnChanging;

  // Ctrl+Tab and Ctrl+Shift+Tab (Ctrl+PgDn, Ctrl+PgUp) turn the pages.
  bool DialogKey(const MSG& key) override;
  // Alt and the mnemonic of a tab's caption show its page.
  bool DialogChar(wchar_t c) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  friend class TUniTabSheet;
  std::vector<TUniTabSheet*> Sheets() const;
  std::vector<TUniTabSheet*> ShownSheets() const;
  // Writes the tabs and places the pages again.
  void UpdateTabs();
  void PlacePages();
  bool ChangeTo(TUniTabSheet* page);

  TUniTabSheet* activePage_ = nullptr;
};

// ------------------------------------------------------------- status bar

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TUniCustomStatusBar;

class TUniStatusPanel {
 public:
  explicit TUniStatusPanel(TUniCustomStatusBar& bar) : bar_(bar) {}
  const std::wstring& Text() const { return text_; }
  void SetText(const std::wstring& text);
  // At 96 dpi.
  int Width() const { return width_; }
  void SetWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel value);
  // Copies text, width, alignment and bevel.
  void Assign(const TUniStatusPanel& source);

 private:
  TUniCustomStatusBar& bar_;
  std::wstring text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
};

class TUniStatusPanels {
 public:
  explicit TUniStatusPanels(TUniCustomStatusBar& bar) : bar_(bar) {}
  TUniStatusPanel& Add();
  void Delete(int index);
  void Clear();
  int Count() const { return int(panels_.size()); }
  TUniStatusPanel& Items(int index) const { return *panels_.at(size_t(index)); }
  TUniStatusPanel& operator[](int index) const { return Items(index); }

 private:
  TUniCustomStatusBar& bar_;
  std::vector<std::unique_ptr<TUniStatusPanel>> panels_;
};

// The window text of a status bar is its simple text, shown while
// SimplePanel is on (or while it has no panels).
class TUniCustomStatusBar : public TUniWinControl {
 public:
  TUniCustomStatusBar();
  ~TUniCustomStatusBar() override;
  std::wstring ClassName() const override { return L"TUniStatusBar"; }

  TUniStatusPanels& Panels() { return panels_; }
  std::wstring SimpleText() const { return Text(); }
  void SetSimpleText(const std::wstring& text) { SetText(text); }
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool value);
  // Shown only while the form can be sized.
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool value);
  // Shows the application's hint: in the first panel, or as the simple text
  // while the simple panel shows.
  bool AutoHint() const { return autoHint_; }
  void SetAutoHint(bool value) { autoHint_ = value; }
  // Set: it is told of the application's hint instead of showing it.
  std::function<void(TUniCustomStatusBar&)> OnHint;

  bool ShowApplicationHint(const std::wstring& hint) override;
  // Writes the panels into the window (after a change of them).
  void UpdatePanels();

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowSimple();

  TUniStatusPanels panels_{*this};
  bool simplePanel_ = false, sizeGrip_ = true, autoHint_ = false;
};

class TUniStatusBar : public TUniCustomStatusBar {};

}  // namespace qym
