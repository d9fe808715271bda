/*
 * Wraps the Win32 tool bar, tab control and status bar. The objects here hold the captions,
 * styles, pages and panels; setters change them and pass the change on if the window exists, and a
 * newly made window is filled from them. User actions come back through Notify, which finds the
 * button by its command id or the page by its tab position, then runs the click or the page
 * change. Positions in the windows follow the lists kept here, so a list and its window must be
 * changed together.
 */
#include "controls/unicode/uni_com_ctrls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "controls/unicode/captions.h"
#include "controls/unicode/status_text.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_menus.h"

namespace qym {
namespace {

// Command ids of tool buttons, unique in the process.
int NextToolCommand() {
  static int next = 0;
  // Runs from 1 to 0x7FFF and then starts at 1 again, so 0 is not handed out and an id fits the
  // low word of WM_COMMAND's wParam, where Notify reads it.
  next = next >= 0x7FFF ? 1 : next + 1;
  return next;
}

// Common controls send their notifications as UTF-16.
void SpeakUtf16(HWND window) { SendMessageW(window, CCM_SETUNICODEFORMAT, TRUE, 0); }

}  // namespace

// ----------------------------------------------------------- tool button

TUniToolButton::TUniToolButton(TUniToolBar& toolBar) : toolBar_(toolBar), command_(NextToolCommand()) {}

TUniToolButton::~TUniToolButton() = default;

// An unchanged caption returns early, which spares the tool bar a new layout. SetEnabled and
// SetVisible do the same.
void TUniToolButton::SetCaption(const std::wstring& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Refresh();
}

void TUniToolButton::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Refresh();
}

void TUniToolButton::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Refresh();
}

bool TUniToolButton::Down() const {
  // The tool bar itself toggles check buttons when they are clicked, so while it has a window its
  // answer counts. down_ is what was last set or saved, for use without one.
  if (HWND bar = toolBar_.WindowHandle()) return SendMessageW(bar, TB_ISBUTTONCHECKED, WPARAM(command_), 0) != 0;
  return down_;
}

void TUniToolButton::SetDown(bool value) {
  down_ = value;
  if (HWND bar = toolBar_.WindowHandle()) SendMessageW(bar, TB_CHECKBUTTON, WPARAM(command_), value);
}

void TUniToolButton::SetStyle(TToolButtonStyle value) {
  style_ = value;
  Refresh();
}

void TUniToolButton::SetGrouped(bool value) {
  grouped_ = value;
  Refresh();
}

void TUniToolButton::SetAutoSize(bool value) {
  autoSize_ = value;
  Refresh();
}

// The item is not owned and is used again in Click and DropDown, so it must outlive the button or
// be replaced. Passing null unlinks it but leaves the caption and hint as they are.
void TUniToolButton::SetMenuItem(TUniMenuItem* item) {
  menuItem_ = item;
  if (!item) return;
  hint_ = item->Hint();
  // Cleared so that SetCaption does not return early when the item's text is the one the button
  // already shows.
  caption_.clear();
  SetCaption(item->Caption());
}

void TUniToolButton::SetImageIndex(int value) {
  imageIndex_ = value;
  Refresh();
}

void TUniToolButton::Refresh() {
  HWND bar = toolBar_.WindowHandle();
  // Nothing is lost without a window: InsertButton reads the same fields when one is made.
  if (!bar) return;
  // Down() asks the window, so refreshing a caption or image does not undo a check the user made.
  const TBBUTTON look = toolBar_.Look(*this, Down());
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_STYLE | TBIF_IMAGE;
  info.fsState = look.fsState;
  info.fsStyle = look.fsStyle;
  info.iImage = look.iBitmap;
  // pszText is not const, so the message gets a copy to point at.
  std::wstring text = caption_;
  info.pszText = text.data();
  SendMessageW(bar, TB_SETBUTTONINFOW, WPARAM(command_), reinterpret_cast<LPARAM>(&info));
  // A new text or image can change the button's size, so the tool bar lays itself out again.
  SendMessageW(bar, TB_AUTOSIZE, 0, 0);
}

// Exactly one path is taken, in this order: a menu item with entries drops its menu, then OnClick,
// then the linked menu item, then the action link. An OnClick handler therefore replaces the menu
// item's own click.
void TUniToolButton::Click() {
  if (menuItem_ && menuItem_->Count() > 0) {
    toolBar_.DropDown(*this);
    return;
  }
  if (OnClick) {
    OnClick(*this);
    return;
  }
  if (menuItem_) {
    menuItem_->Click();
    return;
  }
  actionLink_.Execute();
}

std::u16string TUniToolButton::ActionClientCaption() const { return FromW(caption_); }
void TUniToolButton::SetActionClientCaption(std::u16string_view caption) { SetCaption(ToW(caption)); }
std::u16string TUniToolButton::ActionClientHint() const { return FromW(hint_); }
void TUniToolButton::SetActionClientHint(std::u16string_view hint) { hint_ = ToW(hint); }

// ------------------------------------------------------------- tool bar

TUniToolBar::TUniToolBar() = default;
TUniToolBar::~TUniToolBar() {
  if (images_) ImageList_Destroy(images_);
}

// The tool bar takes over the image list and destroys it when another replaces it or the bar goes.
// Passing the current list again keeps it.
void TUniToolBar::SetImages(HIMAGELIST images) {
  if (images_ && images_ != images) ImageList_Destroy(images_);
  images_ = images;
  if (!handle_) return;
  int width = 0, height = 0;
  if (images_) ImageList_GetIconSize(images_, &width, &height);
  SendMessageW(handle_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  SendMessageW(handle_, TB_SETBITMAPSIZE, 0, MAKELPARAM(width, height));
  // Look gives a button its image only when there is a list, so all buttons are looked at anew.
  for (const auto& button : buttons_) button->Refresh();
}

void TUniToolBar::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = TOOLBARCLASSNAMEW;
  // The CCS styles stop the tool bar from sizing and placing itself, which would work against the
  // bounds its control sets.
  params.Style |= TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN;
}

void TUniToolBar::WindowCreated() {
  TUniWinControl::WindowCreated();
  SpeakUtf16(handle_);
  // The tool bar must know the size of TBBUTTON before buttons are inserted, so this stays ahead
  // of the loop at the end.
  SendMessageW(handle_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  int width = 0, height = 0;
  if (images_) {
    ImageList_GetIconSize(images_, &width, &height);
    SendMessageW(handle_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  }
  // Without images the size is 0 by 0, so buttons keep no empty room for a picture.
  SendMessageW(handle_, TB_SETBITMAPSIZE, 0, MAKELPARAM(width, height));
  // With this style, and TBSTYLE_LIST, only buttons marked BTNS_SHOWTEXT show their text beside
  // the image; Look sets that mark.
  SendMessageW(handle_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
  for (int i = 0; i < int(buttons_.size()); ++i) InsertButton(i);
}

void TUniToolBar::SaveWindowState() {
  TUniWinControl::SaveWindowState();
  // Reads the checks from the old window while it can still answer; InsertButton puts them into
  // the new one from down_.
  for (const auto& button : buttons_) button->down_ = button->Down();
}

int TUniToolBar::IndexOf(const TUniToolButton& button) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].get() == &button) return int(i);
  return -1;
}

// Gives null for an id that is not one of this bar's buttons, which Notify takes as a message for
// someone else.
TUniToolButton* TUniToolBar::ButtonOfCommand(int command) const {
  for (const auto& button : buttons_)
    if (button->command_ == command) return button.get();
  return nullptr;
}

// Turns a button's fields into what the tool bar understands, for both InsertButton and Refresh.
// The check comes as a parameter because the first passes the saved one and the second the
// window's.
TBBUTTON TUniToolBar::Look(const TUniToolButton& button, bool down) const {
  TBBUTTON b{};
  b.iBitmap = button.imageIndex_ >= 0 && images_ ? button.imageIndex_ : I_IMAGENONE;
  b.idCommand = button.command_;
  b.fsState = BYTE((button.enabled_ ? TBSTATE_ENABLED : 0) | (button.visible_ ? 0 : TBSTATE_HIDDEN) |
                   (down ? TBSTATE_CHECKED : 0));
  switch (button.style_) {
    case tbsButton: b.fsStyle = BTNS_BUTTON; break;
    case tbsCheck: b.fsStyle = BTNS_CHECK; break;
    case tbsSeparator: b.fsStyle = BTNS_SEP; break;
    case tbsDropDown: b.fsStyle = BTNS_WHOLEDROPDOWN; break;
  }
  // A button without an image counts as having text even if its caption is empty.
  const bool text = !button.caption_.empty() || b.iBitmap == I_IMAGENONE;
  b.fsStyle |= BYTE((text ? BTNS_SHOWTEXT : 0) | (button.grouped_ ? BTNS_GROUP : 0) |
                    (button.autoSize_ ? BTNS_AUTOSIZE : 0));
  // No text yet; InsertButton puts in the index of the caption when there is one.
  b.iString = -1;
  return b;
}

// Needs the window, and expects the buttons before this index to be in it already, as the position
// in buttons_ is also the position in the tool bar.
void TUniToolBar::InsertButton(int index) {
  const TUniToolButton& button = *buttons_[size_t(index)];
  TBBUTTON b = Look(button, button.down_);
  if (!button.caption_.empty() && button.style_ != tbsSeparator) {
    // The string list the tool bar is given ends in two NULs.
    std::wstring strings = button.caption_;
    // One NUL is added here and c_str() supplies the second.
    strings += L'\0';
    b.iString = SendMessageW(handle_, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(strings.c_str()));
  }
  SendMessageW(handle_, TB_INSERTBUTTONW, WPARAM(index), reinterpret_cast<LPARAM>(&b));
  SendMessageW(handle_, TB_AUTOSIZE, 0, 0);
}

TUniToolButton& TUniToolBar::AddButton(const std::wstring& caption) {
  buttons_.push_back(std::make_unique<TUniToolButton>(*this));
  TUniToolButton& button = *buttons_.back();
  // Written straight to the field: SetCaption would refresh a button the window does not have yet.
  // The returned reference stays valid while the list grows, until the button is deleted.
  button.caption_ = caption;
  if (handle_) InsertButton(int(buttons_.size()) - 1);
  return button;
}

void TUniToolBar::DeleteButton(int index) {
  if (index < 0 || index >= int(buttons_.size())) return;
  // Removed at the same index in both places, or later indexes would point at the wrong buttons.
  if (handle_) SendMessageW(handle_, TB_DELETEBUTTON, WPARAM(index), 0);
  buttons_.erase(buttons_.begin() + index);
}

// Replaces all buttons with one per top item of the menu. Setting the same menu again does
// nothing, and null forgets the menu but leaves the buttons.
void TUniToolBar::SetMenu(TUniMainMenu* menu) {
  if (menu == menu_) return;
  menu_ = menu;
  if (!menu) return;
  while (!buttons_.empty()) DeleteButton(int(buttons_.size()) - 1);
  TUniMenuItem& items = menu->Items();
  for (int i = 0; i < items.Count(); ++i) {
    TUniToolButton& button = AddButton();
    button.SetAutoSize(true);
    button.SetGrouped(true);
    button.SetMenuItem(&items.Items(i));
  }
}

void TUniToolBar::DropDown(TUniToolButton& button) {
  HMENU menu = button.menuItem_ ? button.menuItem_->SubMenuHandle() : nullptr;
  TUniForm* form = Form();
  if (!menu || !handle_ || !form) return;
  RECT r;
  SendMessageW(handle_, TB_GETRECT, WPARAM(button.command_), reinterpret_cast<LPARAM>(&r));
  // TB_GETRECT answers in the tool bar's coordinates, while the popup menu wants those of the
  // screen.
  MapWindowPoints(handle_, nullptr, reinterpret_cast<POINT*>(&r), 2);
  SendMessageW(handle_, TB_PRESSBUTTON, WPARAM(button.command_), TRUE);
  // Keeps the menu off the button: if there is no room below, it opens elsewhere without covering
  // it.
  TPMPARAMS keepClear{sizeof keepClear, r};
  // The chosen entry's command comes to the form.
  TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, r.left, r.bottom, form->Handle(), &keepClear);
  // TrackPopupMenuEx returns only once the menu has closed, and the window can be gone by then, so
  // it is checked again before the button is let up.
  if (handle_) SendMessageW(handle_, TB_PRESSBUTTON, WPARAM(button.command_), FALSE);
}

// Returns true when a button took the message and false to let others have it.
bool TUniToolBar::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (msg == WM_COMMAND) {
    if (TUniToolButton* button = ButtonOfCommand(LOWORD(wParam))) {
      button->Click();
      return true;
    }
    return false;
  }
  if (msg != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->code == TBN_HOTITEMCHANGE) {
    // The hot button's hint becomes the tool bar's.
    const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(lParam);
    // When the mouse leaves the bar there is no hot button, so the hint becomes empty. Cancelling
    // the current hint below lets the new text take its place.
    const TUniToolButton* button = (hot->dwFlags & HICF_LEAVING) ? nullptr : ButtonOfCommand(hot->idNew);
    const std::wstring hint = button ? button->hint_ : L"";
    if (hint != Hint()) {
      SetHint(hint);
      Application().CancelHint();
    }
    return false;
  }
  // Buttons of style tbsDropDown announce a press this way instead of with WM_COMMAND, so both
  // paths end in Click.
  if (header->code == TBN_DROPDOWN) {
    if (TUniToolButton* button = ButtonOfCommand(reinterpret_cast<const NMTOOLBARW*>(lParam)->iItem)) {
      button->Click();
      result = TBDDRET_DEFAULT;
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------ tab sheet

TUniTabSheet::TUniTabSheet(TUniPageControl& pageControl) : pageControl_(pageControl) { SetBevelOuter(bvNone); }

TUniTabSheet::~TUniTabSheet() { DropBackground(); }

void TUniTabSheet::DropBackground() {
  if (background_) DeleteObject(background_);
  background_ = nullptr;
}

// The brush is kept until DropBackground, which WndProc calls when the size, theme or system
// colours change. The page owns it, and callers must not delete it.
HBRUSH TUniTabSheet::BackgroundBrush() {
  if (background_) return background_;
  RECT r;
  GetClientRect(handle_, &r);
  // An empty page has nothing to draw yet. This system brush is not stored in background_, since
  // DropBackground would delete it.
  if (IsRectEmpty(&r)) return GetSysColorBrush(COLOR_BTNFACE);
  // What the page shows, drawn once, as a pattern.
  HDC screen = GetDC(handle_);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the window's DC, because a new memory DC holds only a monochrome bitmap and would
  // lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Paint(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(handle_, screen);
  // The brush keeps its own copy of the pattern, so the bitmap can be deleted right after.
  background_ = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
  return background_;
}

LRESULT TUniTabSheet::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE || msg == WM_THEMECHANGED || msg == WM_SYSCOLORCHANGE) DropBackground();
  // The messages in this range are the requests of child controls for their background, with the
  // DC in wParam and the control's window in lParam.
  if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC && ThemedBackground()) {
    // A control on the page fills with the page's own background, from
    // where it stands.
    auto* dc = reinterpret_cast<HDC>(wParam);
    POINT at{0, 0};
    MapWindowPoints(reinterpret_cast<HWND>(lParam), handle_, &at, 1);
    // Shifts the pattern so that it lines up with the page: for a control at (30, 50) the origin
    // becomes (-30, -50), and its top left corner shows the page's pixel (30, 50).
    SetBrushOrgEx(dc, -at.x, -at.y, nullptr);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(BackgroundBrush());
  }
  return TUniCustomPanel::WndProc(msg, wParam, lParam);
}

void TUniTabSheet::CreateParams(TCreateParams& params) {
  TUniCustomPanel::CreateParams(params);
  // Only the active page shows.
  if (pageControl_.ActivePage() != this) params.Style &= ~DWORD(WS_VISIBLE);
}

// The page's text is also the label of its tab, so the tabs are made again.
void TUniTabSheet::TextChanged() {
  TUniCustomPanel::TextChanged();
  pageControl_.UpdateTabs();
}

// BackgroundBrush calls this with a memory DC as well, so it must draw only to the DC it is given.
void TUniTabSheet::Paint(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  if (ThemedBackground())
    DrawThemeParentBackground(handle_, dc, &r);
  else
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
}

void TUniTabSheet::SetTabVisible(bool value) {
  if (value == tabVisible_) return;
  tabVisible_ = value;
  if (!value && pageControl_.ActivePage() == this) {
    // tabVisible_ is already false, so this page is not in the list. The first page left becomes
    // active, or none if there are no others.
    const auto shown = pageControl_.ShownSheets();
    pageControl_.SetActivePage(shown.empty() ? nullptr : shown.front());
  }
  pageControl_.UpdateTabs();
}

// Counts pages with hidden tabs too, so it can differ from the tab position: with pages A, B and C
// and B's tab hidden, C has index 2 but is tab 1.
int TUniTabSheet::PageIndex() const {
  const auto sheets = pageControl_.Sheets();
  return int(std::find(sheets.begin(), sheets.end(), this) - sheets.begin());
}

// --------------------------------------------------------- page control

TUniPageControl::TUniPageControl() { SetTabStop(true); }

void TUniPageControl::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = WC_TABCONTROLW;
  params.Style |= WS_CLIPCHILDREN | TCS_TABS;
  // Lets the Tab key reach the controls on the pages, not just the tab control itself.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TUniPageControl::CreateWnd() {
  TUniWinControl::CreateWnd();
  SpeakUtf16(handle_);
  UpdateTabs();
}

// The pages are the child controls of type TUniTabSheet, in the order of the children; others are
// passed over.
std::vector<TUniTabSheet*> TUniPageControl::Sheets() const {
  std::vector<TUniTabSheet*> sheets;
  for (const auto& child : Controls())
    if (auto* sheet = dynamic_cast<TUniTabSheet*>(child.get())) sheets.push_back(sheet);
  return sheets;
}

// The order here is the order of the tabs, so an index into this list is also a tab index.
// UpdateTabs, SetActivePage and Notify depend on that.
std::vector<TUniTabSheet*> TUniPageControl::ShownSheets() const {
  std::vector<TUniTabSheet*> sheets = Sheets();
  std::erase_if(sheets, [](TUniTabSheet* sheet) { return !sheet->TabVisible(); });
  return sheets;
}

int TUniPageControl::PageCount() const { return int(Sheets().size()); }

// An index out of range, a negative one included, throws std::out_of_range.
TUniTabSheet& TUniPageControl::Pages(int index) const { return *Sheets().at(size_t(index)); }

TUniTabSheet& TUniPageControl::AddPage(const std::wstring& caption) {
  auto& sheet = Add<TUniTabSheet>(*this);
  sheet.SetCaption(caption);
  // The first page becomes the active one; later pages start hidden, so that two do not show at
  // once.
  if (!activePage_) {
    activePage_ = &sheet;
  } else {
    sheet.SetVisible(false);
  }
  UpdateTabs();
  return sheet;
}

int TUniPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TUniPageControl::SetActivePageIndex(int index) {
  const auto sheets = Sheets();
  // An index out of range selects no page, which hides them all.
  SetActivePage(index >= 0 && index < int(sheets.size()) ? sheets[size_t(index)] : nullptr);
}

// Switches without asking or telling anyone: OnChanging and OnChange are raised by ChangeTo and
// Notify. A page of another page control is ignored.
void TUniPageControl::SetActivePage(TUniTabSheet* page) {
  if (page && &page->PageControl() != this) return;
  TUniTabSheet* old = activePage_;
  // Asked before the old page is hidden, as hiding it can move the focus.
  const bool focusInOld = old && old->Focused();
  activePage_ = page;
  for (TUniTabSheet* sheet : Sheets()) sheet->SetVisible(sheet == page);
  if (handle_) {
    const auto shown = ShownSheets();
    const auto at = std::find(shown.begin(), shown.end(), page);
    // TCM_SETCURSEL sends no change notification, so this does not come back through Notify. A
    // page without a tab, or none, clears the selection with -1.
    SendMessageW(handle_, TCM_SETCURSEL, at == shown.end() ? WPARAM(-1) : WPARAM(at - shown.begin()), 0);
  }
  // The focus leaves a page that went: to the new page's first control.
  if (focusInOld && page != old) {
    HWND first = page && page->HandleAllocated() ? GetNextDlgTabItem(page->WindowHandle(), nullptr, FALSE) : nullptr;
    // The search can end at a window outside the page, so the result counts only if it is a child
    // of it. Otherwise the page control itself takes the focus.
    if (first && IsChild(page->WindowHandle(), first))
      ::SetFocus(first);
    else
      SetFocus();
  }
}

// Changes page for the keyboard, with the same events a click on a tab raises. True means the page
// did change; a handler can refuse by clearing allow.
bool TUniPageControl::ChangeTo(TUniTabSheet* page) {
  if (!page || page == activePage_) return false;
  bool allow = true;
  if (OnChanging) OnChanging(*this, allow);
  if (!allow) return false;
  SetActivePage(page);
  if (OnChange) OnChange(*this);
  return true;
}

void TUniPageControl::SelectNextPage(bool forward) {
  const auto shown = ShownSheets();
  if (shown.empty()) return;
  const auto at = std::find(shown.begin(), shown.end(), activePage_);
  const int count = int(shown.size());
  // If the active page has no tab, going forward starts at the first tab and going back at the
  // last.
  int index = at == shown.end() ? (forward ? -1 : count) : int(at - shown.begin());
  // Adding count before the second remainder keeps the index from going negative: with 3 tabs,
  // back from 0 gives (-1 + 3) % 3 = 2, and forward from 2 gives 0.
  index = ((forward ? index + 1 : index - 1) % count + count) % count;
  ChangeTo(shown[size_t(index)]);
}

void TUniPageControl::UpdateTabs() {
  if (!handle_) return;
  SendMessageW(handle_, TCM_DELETEALLITEMS, 0, 0);
  const auto shown = ShownSheets();
  for (size_t i = 0; i < shown.size(); ++i) {
    std::wstring caption = shown[i]->Text();
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = caption.data();
    item.lParam = reinterpret_cast<LPARAM>(shown[i]);
    SendMessageW(handle_, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  // Deleting the items lost the selection, so the active page is selected again. The pages are
  // placed after that, because new labels can change the room the tabs take.
  SetActivePage(activePage_);
  PlacePages();
}

void TUniPageControl::PlacePages() {
  if (!handle_) return;
  RECT r;
  GetClientRect(handle_, &r);
  // Shrinks the client area to the part the tabs leave free. Hidden pages are placed as well, so
  // they already fit when they are shown.
  SendMessageW(handle_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  for (TUniTabSheet* sheet : Sheets()) sheet->SetBoundsInPixels(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool TUniPageControl::DialogKey(const MSG& key) {
  // GetKeyState is negative while a key is held, so this goes on only with Ctrl down and Alt up.
  if (key.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
  switch (key.wParam) {
    case VK_TAB:
      // Ctrl+Tab goes forward, and with Shift held back. The key counts as used even if the page
      // stays the same.
      SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
      return true;
    case VK_NEXT:
      SelectNextPage(true);
      return true;
    case VK_PRIOR:
      SelectNextPage(false);
      return true;
    default:
      return false;
  }
}

bool TUniPageControl::DialogChar(wchar_t c) {
  if (!handle_ || !IsWindowVisible(handle_) || !IsWindowEnabled(handle_)) return false;
  for (TUniTabSheet* sheet : ShownSheets()) {
    if (!IsWideCharAccel(char16_t(c), FromW(sheet->Text()))) continue;
    ChangeTo(sheet);
    // The character belongs to this tab even if OnChanging refused the change, so nobody else gets
    // it.
    return true;
  }
  return false;
}

LRESULT TUniPageControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
  // The base handles the message first, so the tab control has its new size or font when
  // PlacePages asks it for the free area.
  if (msg == WM_SIZE || msg == WM_SETFONT) PlacePages();
  return result;
}

bool TUniPageControl::Notify(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (msg != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->code == TCN_SELCHANGING) {
    bool allow = true;
    if (OnChanging) OnChanging(*this, allow);
    // TRUE tells the tab control to keep its current tab, so a refusal means the change below
    // never arrives.
    result = allow ? FALSE : TRUE;
    return true;
  }
  if (header->code == TCN_SELCHANGE) {
    const int selected = int(SendMessageW(handle_, TCM_GETCURSEL, 0, 0));
    const auto shown = ShownSheets();
    // The tab control has already moved its selection; this makes the pages follow, and the
    // handler then sees the new active page.
    if (selected >= 0 && selected < int(shown.size())) SetActivePage(shown[size_t(selected)]);
    if (OnChange) OnChange(*this);
    return true;
  }
  return false;
}

// ------------------------------------------------------------ status bar

void TUniStatusPanel::SetText(const std::wstring& text) {
  if (text == text_) return;
  text_ = text;
  // The bar sends all its panels again for a change to one, as there is no update for a single
  // panel.
  bar_.UpdatePanels();
}

void TUniStatusPanel::SetWidth(int value) {
  width_ = value;
  bar_.UpdatePanels();
}

void TUniStatusPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  bar_.UpdatePanels();
}

void TUniStatusPanel::SetBevel(TStatusPanelBevel value) {
  bevel_ = value;
  bar_.UpdatePanels();
}

// Copies the fields directly, so the bar is updated once and not four times. The panel stays with
// its own bar.
void TUniStatusPanel::Assign(const TUniStatusPanel& source) {
  text_ = source.text_;
  width_ = source.width_;
  alignment_ = source.alignment_;
  bevel_ = source.bevel_;
  bar_.UpdatePanels();
}

// The reference stays valid as more panels are added, until this panel is deleted or the list
// cleared.
TUniStatusPanel& TUniStatusPanels::Add() {
  panels_.push_back(std::make_unique<TUniStatusPanel>(bar_));
  bar_.UpdatePanels();
  return *panels_.back();
}

void TUniStatusPanels::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  panels_.erase(panels_.begin() + index);
  bar_.UpdatePanels();
}

void TUniStatusPanels::Clear() {
  panels_.clear();
  bar_.UpdatePanels();
}

TUniCustomStatusBar::TUniCustomStatusBar() = default;
TUniCustomStatusBar::~TUniCustomStatusBar() = default;

void TUniCustomStatusBar::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = STATUSCLASSNAMEW;
  params.Style |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
  // A grip only where the form can be sized.
  const TUniWinControl* root = this;
  while (root->Parent()) root = root->Parent();
  // The sizing border is read from the outermost parent's window, so a parent without one yet
  // means no grip.
  if (sizeGrip_ && root->HandleAllocated() && (GetWindowLongPtrW(root->WindowHandle(), GWL_STYLE) & WS_THICKFRAME))
    params.Style |= SBARS_SIZEGRIP;
}

void TUniCustomStatusBar::WindowCreated() {
  SpeakUtf16(handle_);
  TUniWinControl::WindowCreated();
  UpdatePanels();
}

void TUniCustomStatusBar::SetSimplePanel(bool value) {
  if (value == simplePanel_) return;
  simplePanel_ = value;
  UpdatePanels();
}

void TUniCustomStatusBar::SetSizeGrip(bool value) {
  if (value == sizeGrip_) return;
  sizeGrip_ = value;
  // CreateParams decides on the grip as the window is made, so a change needs a new window.
  RecreateWnd();
}

void TUniCustomStatusBar::ShowSimple() {
  if (!handle_) return;
  const std::wstring text = storedText_;
  // In simple mode the text goes to the special simple part, and without panels to part 0, which
  // then fills the bar. With panels showing, it is only stored.
  if (simplePanel_ || panels_.Count() == 0)
    Default(SB_SETTEXTW, simplePanel_ ? SB_SIMPLEID : 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Sends the whole layout and all texts to the window. Without panels the bar gets a single part
// whose edge of -1 reaches to the right end.
void TUniCustomStatusBar::UpdatePanels() {
  if (!handle_) return;
  Default(SB_SIMPLE, simplePanel_, 0);
  const int count = panels_.Count();
  if (count == 0) {
    int whole = -1;
    Default(SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
  } else {
    std::vector<int> edges;
    int edge = 0;
    for (int i = 0; i < count; ++i) {
      edge += Scaled(panels_[i].Width());
      // The window wants right edges, not widths: scaled widths of 100, 50 and 80 become 100, 150
      // and -1. The last panel takes the rest of the bar, whatever its width.
      edges.push_back(i + 1 == count ? -1 : edge);
    }
    Default(SB_SETPARTS, WPARAM(count), reinterpret_cast<LPARAM>(edges.data()));
    for (int i = 0; i < count; ++i) {
      const TUniStatusPanel& panel = panels_[i];
      // The alignment travels as leading TABs.
      const std::wstring text = ToW(WithLeadingTabs(FromW(panel.Text()), AlignmentTabs(panel.Alignment())));
      // The border style shares wParam with the part's index, so it is combined with it below; 0
      // stands for the usual sunken border.
      const WPARAM bevel = panel.Bevel() == pbNone ? SBT_NOBORDERS : panel.Bevel() == pbRaised ? SBT_POPOUT : 0;
      Default(SB_SETTEXTW, WPARAM(i) | bevel, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }
  ShowSimple();
}

// True means the hint was put on the bar here. With an OnHint handler set, that is called instead
// and the answer is false.
bool TUniCustomStatusBar::ShowApplicationHint(const std::wstring& hint) {
  if (!autoHint_) return false;
  if (OnHint) {
    OnHint(*this);
    return false;
  }
  if (!simplePanel_ && panels_.Count() > 0)
    panels_[0].SetText(hint);
  else
    SetSimpleText(hint);
  return true;
}

LRESULT TUniCustomStatusBar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The window text is the simple text, kept here.
  switch (msg) {
    case WM_SETTEXT:
      storedText_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      ShowSimple();
      return TRUE;
    case WM_GETTEXTLENGTH:
      return LRESULT(storedText_.size());
    case WM_GETTEXT: {
      // A buffer of size 0 has no room even for the NUL, and the subtraction below would wrap
      // around to a huge count.
      if (!wParam) return 0;
      // The size includes the NUL: a buffer of 5 gets the first 4 characters of a longer text, and
      // 4 is returned.
      const size_t n = std::min(storedText_.size(), size_t(wParam) - 1);
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      std::copy_n(storedText_.begin(), n, buffer);
      buffer[n] = L'\0';
      return LRESULT(n);
    }
    default:
      return TUniWinControl::WndProc(msg, wParam, lParam);
  }
}

}  // namespace qym
