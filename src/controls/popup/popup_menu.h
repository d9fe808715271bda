// The program's own popup menu, `TExPopupMenu`, and its entries,
// `TExMenuItem`: the tray menu, the phrase menu at the caret, the folders'
// menus, the floating tool bars and the menu a macro lets the user choose
// from are all this component. Its windows never take the keyboard focus
// from the program the user types in (the typing monitor steers an open
// menu through the same operations the keys use), each entry has five text
// columns that line up across a window, a window lists the run of entries
// that fits its monitor with scroll buttons, the phrase menu at the caret
// opens above or below the caret without covering it, a menu can stay open
// as a tool window (tool-bar mode) and can wait modally for a choice.
//
// This is the component's logic: the entry tree, selection, keys, layout,
// placement, timers and closing. The windows themselves are made through
// `IPopupSystem` (Win32: controls/popup/win32; the tests fake them). A
// window is made only when its entry's sub-menu is first shown, so a
// phrase file of thousands of folders costs no window until one opens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/popup/popup_placement.h"
#include "controls/popup/popup_types.h"
#include "services/hotkeys.h"

namespace qym {

class TCustomQymData;

namespace popup {

class TExMenuItem;
class TExPopupMenu;

inline constexpr int kColumnCount = 5;

// The timers of a menu window (the hide timer runs on the menu's first
// window).
enum class TMenuTimer { Hint, SubPopup, Toolbar, Scroll, Hide };

// What a window shows: its size, its frame, the scroll buttons, the rows
// of the list with their heights and the selected row, and the info line.
// Measures in pixels; the rows fill the list from its top.
struct TWindowArrangement {
  int Width = 0;
  int Height = 0;
  int Frame = 0;
  int ButtonHeight = 0;
  bool ButtonsShown = false;
  bool UpEnabled = false;
  bool DownEnabled = false;
  std::vector<TExMenuItem*> Rows;
  std::vector<int> RowHeights;
  int SelectedRow = -1;
  bool InfoShown = false;
  int InfoHeight = 0;
  std::u16string InfoText;
  TColor InfoBackground = 0;
  TColor InfoTextColor = 0;
  TColor Background = clMenu;
};

// One window of a menu: the borderless, topmost, never-activated window
// that lists an entry's children.
class IMenuWindow {
 public:
  virtual ~IMenuWindow() = default;
  virtual WindowHandle Handle() const = 0;
  // Shows the arrangement (rows, buttons, info line, size).
  virtual void Arrange(const TWindowArrangement& arrangement) = 0;
  // The selected row changed (-1: none); repaints the rows concerned.
  virtual void SetSelectedRow(int row) = 0;
  // Repaints every row (colours or texts changed).
  virtual void RepaintRows() = 0;
  virtual void Move(int left, int top) = 0;
  // The window's rectangle on the screen.
  virtual TRect BoundsRect() const = 0;
  // Makes the hidden window visible at the top of the topmost band without
  // activating, moving or sizing it, and focuses its list.
  virtual void ShowNoActivate() = 0;
  // Puts the shown window at the top of the topmost band again, allowing
  // activation, and focuses its list.
  virtual void BringToTop() = 0;
  // A modal menu's window: to the foreground with its list focused.
  virtual void BringToForeground() = 0;
  // Hides the window, fading it out for `fadeMs` when above 0.
  virtual void HideWindow(int fadeMs) = 0;
  // Puts the shown window at the top of the topmost band without
  // activating it.
  virtual void Raise() = 0;
  // The screen point of the client area's top-left corner.
  virtual TPoint ClientOrigin() const = 0;
  // The window or its list is the thread's active window.
  virtual bool IsActive() const = 0;
  virtual void StartTimer(TMenuTimer timer, int ms) = 0;
  virtual void StopTimer(TMenuTimer timer) = 0;
  // The hint window: its size for a text at most `maxWidth` wide, showing
  // it in a screen rectangle, removing it.
  virtual TPoint HintSize(const std::u16string& text, int maxWidth) = 0;
  virtual void ShowHint(const std::u16string& text, const TRect& rect) = 0;
  virtual void RemoveHint() = 0;
  virtual WindowHandle HintHandle() const = 0;
  // Tool-bar mode of a menu's first window: a movable tool window with a
  // caption, or the borderless never-activated window.
  virtual void SetToolbarMode(bool on) = 0;
  virtual void SetCaption(const std::u16string& caption) = 0;
  // The drag cursor while the menu tracks a drag of its own.
  virtual void SetDragCursor(bool on) = 0;
  // Text and files dropped onto the list reach the menu's `OnDrop`.
  virtual void SetDropTarget(bool on) = 0;
};

// What the menus need of the system: their windows, the menu font, the
// monitors, the mouse and the modal wait.
class IPopupSystem {
 public:
  virtual ~IPopupSystem() = default;
  // Makes the window of an entry; none when it cannot be made.
  virtual std::unique_ptr<IMenuWindow> CreateMenuWindow(TExMenuItem& item) = 0;
  // A measure given at 96 dpi in screen pixels.
  virtual int Scale(int at96) = 0;
  // Takes the system's menu font again (at every popup).
  virtual void RefreshMenuFont() = 0;
  // Changes whenever the menu font changed, so measures can be kept.
  virtual unsigned FontGeneration() = 0;
  // A single-line text in the menu font.
  virtual int TextWidth(std::u16string_view text) = 0;
  virtual int TextHeight() = 0;
  // The height of a text wrapped to `width` in the info line's font.
  virtual int WrappedTextHeight(std::u16string_view text, int width) = 0;
  // The monitor nearest to a window (the screen's when there is none).
  virtual TRect MonitorRect(WindowHandle window) = 0;
  // The whole desktop over every monitor, and the primary work area.
  virtual TRect DesktopRect() = 0;
  virtual TRect WorkArea() = 0;
  virtual TPoint CursorPos() = 0;
  virtual WindowHandle WindowAt(TPoint point) = 0;
  // Whether the system fades menus out, and its menu show delay (ms).
  virtual bool FadesMenus() = 0;
  virtual int MenuShowDelay() = 0;
  // Handles window messages until `condition` turns false (modal choice).
  virtual void WaitWhile(const std::function<bool()>& condition) = 0;
  // Frees a menu once the message that is running has been handled (a menu
  // closed from inside one of its own windows' messages).
  virtual void FreeLater(std::unique_ptr<TExPopupMenu> menu) = 0;
};

// --------------------------------------------------------------- events

using TExNotifyEvent = std::function<void(TExPopupMenu& sender)>;
using TExPopupEvent = std::function<void(TExPopupMenu& sender, TExMenuItem* item)>;
using TExPopupHideEvent = std::function<void(TExPopupMenu& sender, THideReason reason)>;
using TExPopupDragEvent =
    std::function<void(TExPopupMenu& sender, TExMenuItem* item, int x, int y, TExPopupDragType& dragType)>;
// What was dropped onto a menu.
struct TExDropData {
  std::u16string Text;
  // The formatted forms as dropped: RTF and "HTML Format", 8-bit.
  std::string Rtf, Html;
  std::vector<std::u16string> Files;
  int KeyState = 0;
  TPoint Point;
};
using TExPopupDropEvent = std::function<void(TExPopupMenu& sender, TExMenuItem* dropItem, const TExDropData& data,
                                             int& effect)>;
using TExPopupMouseEvent = std::function<void(TExMenuItem& sender, TMouseButton button, TShiftState shift, int x,
                                              int y, bool& handled)>;
using TExKeyEvent = std::function<void(TExPopupMenu& sender, uint16_t& key, TShiftState shift)>;
using TExClickEvent = std::function<void(TExMenuItem& sender)>;
using TExInfoMouseEvent = std::function<void(TExPopupMenu& sender, TMouseButton button, TShiftState shift, int x,
                                             int y)>;

// ---------------------------------------------------------------- entry

class TExMenuItem {
 public:
  TExMenuItem();
  virtual ~TExMenuItem();
  TExMenuItem(const TExMenuItem&) = delete;
  TExMenuItem& operator=(const TExMenuItem&) = delete;

  // ------------------------------------------------------------ tree
  TExPopupMenu* Menu() const { return menu_; }
  TExMenuItem* Parent() const { return parent_; }
  // 0 for a menu's root, the parent's level + 1 below.
  int Level() const { return level_; }
  TExMenuItem* FirstChild() const { return first_; }
  TExMenuItem* LastChild() const { return last_; }
  TExMenuItem* NextSibling() const { return next_; }
  TExMenuItem* PrevSibling() const { return prev_; }
  int GetCount() const { return count_; }
  // The child at `index` (none outside), and a child's index (-1 for
  // another entry's child). Walking in order is cheap.
  TExMenuItem* Child(int index) const;
  int IndexOf(const TExMenuItem* child) const;

  // Appends the entry as the last child.
  TExMenuItem* Add(std::unique_ptr<TExMenuItem> item);
  // Links the entry after the child `after` (at the front when none).
  TExMenuItem* InsertAfter(TExMenuItem* after, std::unique_ptr<TExMenuItem> item);
  // Unlinks and frees a child (nothing for another entry's child).
  void Delete(TExMenuItem* item);
  // Frees every child.
  void Clear();

  // --------------------------------------------------------- columns
  // Column 0 the description, 1 the autotext, 2 the hotkey, 3 unused, 4
  // also the execute-key suffix. Stored with every "&" doubled; read back
  // as given. Other columns are ignored.
  void SetColumnText(int column, std::u16string_view text);
  std::u16string GetColumnText(int column) const;
  const std::u16string& StoredColumnText(int column) const;
  // The text of column `CapIndex` in its stored form.
  std::u16string MenuText() const;
  void SetMenuText(std::u16string_view text);
  // Every column empty or "-".
  bool IsSeparator() const;

  // ------------------------------------------------------ properties
  bool MenuEnabled() const { return enabled_; }
  void SetMenuEnabled(bool value);
  TColor MenuColor() const { return color_; }
  void SetMenuColor(TColor value);
  bool ItemVisible() const { return visible_; }
  void SetItemVisible(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Checkable() const { return checkable_; }
  void SetCheckable(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string_view value) { hint_ = value; }
  int Tag() const { return tag_; }
  void SetTag(int value) { tag_ = value; }
  // With its own colours the entry's unselected text is drawn in a copy of
  // the menu's text colours taken when it was switched on.
  bool OwnTextColor() const { return ownTextColor_; }
  void SetOwnTextColor(bool value);
  TColor OwnColumnTextColor(int column) const;
  void SetOwnColumnTextColor(int column, TColor value);
  // The item the entry stands for (not owned).
  TCustomQymData* Data() const { return data_; }
  void SetData(TCustomQymData* data) { data_ = data; }

  TExClickEvent OnClick;
  TExPopupMouseEvent OnMouse;

  // ------------------------------------------------------ its window
  IMenuWindow* Window() const { return window_.get(); }
  bool PopupVisible() const { return popupVisible_; }
  bool OpensRight() const { return opensRight_; }
  TExMenuItem* OpenSubItem() const { return openSubItem_; }
  TExMenuItem* TopEntry() const { return topEntry_; }
  TExMenuItem* BottomEntry() const { return bottomEntry_; }
  // The entries listed now, top to bottom, and the selected row.
  const std::vector<TExMenuItem*>& Rows() const { return rows_; }
  int SelectedRow() const { return selectedRow_; }
  TExMenuItem* SelectedEntry() const;
  int ColumnWidth(int column) const { return widths_[size_t(column)]; }
  int TextMargin() const { return textMargin_; }
  int WindowWidth() const;
  // The window's position (0 while it has none) and handle.
  int GetLeft() const;
  int GetTop() const;
  WindowHandle GetWindowHandle() const;
  // Tool-bar mode: the first window shrunk to its caption.
  bool Collapsed() const { return collapsed_; }
  void SetCollapsed(bool value);

  // Shows (or hides) the entry's window with its children.
  void SetPopupVisible(bool show);
  // Lays the shown window out again.
  void LayoutFromTop();
  void LayoutFromBottom();
  // Recomputes the column widths from every child.
  void FitWidth();

  // ------------------------------------------------------- navigation
  // The operations of the keys, also called by the typing monitor on the
  // menu's `ActiveItem` while the keyboard stays in the other program.
  void SelectNext(bool wrap);
  void SelectPrevious(bool wrap);
  void JumpDown();
  void JumpUp();
  void PageDown();
  void PageUp();
  void SelectFirst();
  void SelectLast();
  void OpenSelectedSubMenu();
  void CloseToParent();
  void ExecuteSelected();
  void SelectEntry(TExMenuItem* entry);
  // Scrolls the list by one entry.
  void ScrollDown();
  void ScrollUp();
  // The first-letter search: the next visible entry after the selected
  // one whose column-`CapIndex` text begins with the typed character,
  // wrapping to the first child.
  void FindByFirstLetter(std::u16string_view typed);

  // -------------------------------------------- the window's messages
  // A key reached the list; true when handled.
  bool ListKeyDown(uint16_t key, TShiftState shift);
  // A character reached the list (always consumed). `typed` is one UTF-16
  // character, a surrogate pair arriving as its two units together.
  void ListKeyPress(std::u16string_view typed);
  // Mouse actions in list coordinates (rows from the list's top).
  void ListMouseDown(TMouseButton button, int x, int y);
  void ListMouseMove(int x, int y);
  // `screen` is the release point on the screen.
  void ListMouseUp(TMouseButton button, TShiftState shift, int x, int y, TPoint screen, bool overList);
  // The mouse rests on a scroll button (true: the down button), or left
  // it; `pressed` while a button is held down on it.
  void ScrollButtonHover(bool down, bool pressed);
  void ScrollButtonLeave();
  void TimerFired(TMenuTimer timer);
  void WindowActivated();
  // `next` is the window that becomes active.
  void WindowDeactivated(WindowHandle next);
  // The window was moved or sized by the user.
  void WindowMoved();
  // The close button or Escape on the window's system menu.
  void WindowCloseRequested();
  void ToggleCollapsed();
  // The row at a list point (-1: none).
  int RowAt(int y) const;
  // The screen top of a row.
  int RowScreenTop(int row) const;
  // A release over the info line.
  void InfoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // Text or files were dragged over (moves the selection) or dropped.
  void DragOver(int x, int y);
  void Drop(const TExDropData& data, int& effect);

  // ---------------------------------------------------------- drawing
  // How a row looks: the background colour of each column, the text
  // colour of each column, the texts, whether it shows the selection,
  // the sub-menu arrow, a check box or radio mark, embossed text.
  struct TRowLook {
    std::array<TColor, kColumnCount> Background{};
    std::array<TColor, kColumnCount> TextColor{};
    std::array<std::u16string, kColumnCount> Text{};
    std::array<int, kColumnCount> Left{};
    bool Selected = false;
    bool Separator = false;
    bool Arrow = false;
    bool Check = false;
    bool Radio = false;
    bool CheckedMark = false;
    bool Embossed = false;
  };
  TRowLook LookOf(int row) const;
  // The entry's row height in its parent's window.
  int EntryHeight() const;

  // The display text of a column (cut, and with the suffix for column 4 in
  // mode 1) and its width in pixels.
  std::u16string DisplayText(int column) const;
  int GetColumnWidth(int column) const;

 private:
  friend class TExPopupMenu;

  void SetMenuRecursive(TExPopupMenu* menu, TExMenuItem* parent, int level);
  void Link(TExMenuItem* after, TExMenuItem* item);
  void Unlink(TExMenuItem* item);
  void ChildAdded(TExMenuItem* item, bool relayout);
  void ChildChanged(bool relayout);
  void Changed(bool layout);
  bool EnsureWindow();
  void FreeWindow();
  void ResetWindowState();
  bool HasListableChild() const;
  bool IsListable(const TExMenuItem* child) const;
  TExMenuItem* FirstListed() const;
  TExMenuItem* LastListed() const;
  TExMenuItem* NextListable(TExMenuItem* from) const;
  TExMenuItem* PrevListable(TExMenuItem* from) const;
  TExMenuItem* LastVisibleEntry() const;
  TExMenuItem* FirstVisibleEntry() const;
  bool HasVisibleEntryChild() const;
  void Layout(bool fromTop);
  int HeightLimit();
  bool InfoVisible() const;
  void PlaceWindow();
  void Select(int row);
  void SetSelection(int row);
  void AfterKeySelect();
  void OpenSubMenu(int row);
  void HideSubMenu();
  void ShowEntryHint();
  void StopTimers();
  void EndDrag();
  void StopAutoScroll();
  int RowOf(const TExMenuItem* entry) const;
  void SetRequestedCorner(int left, int top);
  void ApplyRadioGroup();

  TExPopupMenu* menu_ = nullptr;
  TExMenuItem* parent_ = nullptr;
  TExMenuItem* first_ = nullptr;
  TExMenuItem* last_ = nullptr;
  TExMenuItem* next_ = nullptr;
  TExMenuItem* prev_ = nullptr;
  int count_ = 0;
  int level_ = 0;
  // Where the last index look-up stood (walking in order is cheap).
  mutable TExMenuItem* cursor_ = nullptr;
  mutable int cursorIndex_ = -1;

  std::array<std::u16string, kColumnCount> columns_;
  std::u16string hint_;
  TCustomQymData* data_ = nullptr;
  TColor color_ = clMenu;
  std::array<TColor, kColumnCount> ownTextColors_{};
  int groupIndex_ = -1;
  int tag_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  bool checkable_ = false;
  bool ownTextColor_ = false;

  // The entry's own measures in its parent's window, kept until a text
  // or the menu font changes.
  mutable std::array<int, kColumnCount> measured_{};
  mutable unsigned measuredGeneration_ = 0;
  mutable bool measuredValid_ = false;
  mutable int measuredHeight_ = -1;

  // Its window.
  std::unique_ptr<IMenuWindow> window_;
  std::array<int, kColumnCount> widths_{};
  std::vector<TExMenuItem*> rows_;
  TExMenuItem* topEntry_ = nullptr;
  TExMenuItem* bottomEntry_ = nullptr;
  TExMenuItem* openSubItem_ = nullptr;
  TExMenuItem* dragSource_ = nullptr;
  int selectedRow_ = -1;
  int requestedLeft_ = 0;
  int requestedTop_ = 0;
  int textMargin_ = 8;
  TOverlapSide side_ = osBelow;
  // A first window at the caret placed clear of the pointer since it
  // showed, and how far it moved sideways for that (popup_placement.h).
  bool placedClear_ = false;
  int pointerShift_ = 0;
  TPoint mousePos_{-1, -1};
  TExPopupDragType dragType_ = TExPopupDragType::pdtNone;
  bool opensRight_ = true;
  bool buttonsShown_ = false;
  bool upEnabled_ = false;
  bool downEnabled_ = false;
  bool popupVisible_ = false;
  bool collapsed_ = false;
  bool windowActive_ = false;
  bool mouseDown_ = false;
  bool ownDrag_ = false;
  bool autoScrollDown_ = false;
  bool autoScrolling_ = false;
  bool autoScrollFast_ = false;
  bool layingOut_ = false;
};

// Makes an entry from a column and its text ("-" makes a separator).
std::unique_ptr<TExMenuItem> NewExMenuItem(int column, std::u16string_view text, bool checkable, bool checked,
                                           bool enabled, TColor color, TExClickEvent onClick,
                                           TCustomQymData* data, TExPopupMouseEvent onMouse);

// ----------------------------------------------------------------- menu

class TExPopupMenu {
 public:
  // `root` replaces the plain root entry (a derived entry type); the menu
  // reaches the system through `system`, which outlives it.
  explicit TExPopupMenu(IPopupSystem& system, std::unique_ptr<TExMenuItem> root = nullptr);
  ~TExPopupMenu();
  TExPopupMenu(const TExPopupMenu&) = delete;
  TExPopupMenu& operator=(const TExPopupMenu&) = delete;

  IPopupSystem& System() const { return system_; }
  // The root entry: its children are the top-level entries and its window
  // is the menu's first window.
  TExMenuItem& Items() const { return *items_; }

  // -------------------------------------------------------- showing
  // Shows the menu with its first window's corner at the screen point.
  // `mode` 0 tray or folder menu, 1 phrase menu at the caret, 2 opened by a
  // hotkey; `target` 0: the window under the mouse cursor.
  void Popup(int x, int y, int mode, WindowHandle target);
  // Shows the menu as an ordinary window and returns when it closed: the
  // chosen entry, or none.
  TExMenuItem* PopupModal(int x, int y, int mode, WindowHandle target);
  void ClosePopup(THideReason reason);
  // The caret rectangle the phrase menu at the caret must not cover.
  void SetNoOverlapRect(const TRect& rect);
  const TRect& NoOverlapRect() const { return noOverlapRect_; }

  bool Shown() const { return shown_; }
  int PopupMode() const { return popupMode_; }
  bool IsModal() const { return isModal_; }
  TExMenuItem* ChosenEntry() const { return chosenEntry_; }
  TExMenuItem* ActiveItem() const { return activeItem_; }
  TExMenuItem* SelectedEntry() const { return selectedEntry_; }
  WindowHandle TargetWindow() const { return targetWindow_; }
  // The monitor that bounds every window of the menu.
  TRect MonitorRect() const;

  // ------------------------------------------------------ properties
  bool HideOnSelect = true;
  bool HideOnDeactivate = true;
  bool UseNoOverlapRect = false;
  TPopupPositionMode PopupPositionMode = ppMoreRoom;
  bool HideSelectionRect = false;
  bool OLEDragStarted = false;
  // The key the typing monitor executes the selected entry with, and the
  // words that follow its name in the execute-key suffix.
  TExShortcut ExecuteKey = 13;
  std::u16string ExecuteKeyText;

  // Without `UseNoOverlapRect`: the highest a window may be (0: the
  // monitor's); in tool-bar mode the monitor's height less 80.
  int MaxHeight() const;
  void SetMaxHeight(int value) { maxHeight_ = value; }
  // Hints show only when switched on with a hint length above 0.
  bool ShowItemHints() const { return showItemHints_ && hintLength_ > 0; }
  void SetShowItemHints(bool value) { showItemHints_ = value; }
  int HintLength() const { return hintLength_; }
  void SetHintLength(int value) { hintLength_ = value; }
  int SubPopupDelay() const { return subPopupDelay_; }
  void SetSubPopupDelay(int ms);
  int HintDelay() const { return hintDelay_; }
  void SetHintDelay(int ms);
  int MaxCaptionLength() const { return maxCaptionLength_; }
  void SetMaxCaptionLength(int value);
  bool ShowAddStr() const { return showAddStr_; }
  void SetShowAddStr(bool value);
  bool ShowInfo() const { return showInfo_; }
  void SetShowInfo(bool value);
  const std::u16string& InfoMessage() const { return infoMessage_; }
  void SetInfoMessage(std::u16string_view value);
  TColor InfoBackground() const { return infoBackground_; }
  void SetInfoBackground(TColor value);
  TColor InfoTextColor() const { return infoTextColor_; }
  void SetInfoTextColor(TColor value);
  bool DragDropEnabled() const { return dragDropEnabled_; }
  void SetDragDropEnabled(bool value);
  // Only 0..3 are taken.
  int CapIndex() const { return capIndex_; }
  void SetCapIndex(int value);
  bool ToolbarMode() const { return toolbarMode_; }
  void SetToolbarMode(bool value);
  const std::u16string& ToolCaption() const { return toolCaption_; }
  void SetToolCaption(std::u16string_view value);

  // The four colour tables, one colour per text column. Setting column
  // `CapIndex` sets column 4 too.
  TColor GetColumnColor(int column) const;
  void SetColumnColor(int column, TColor color);
  TColor GetColumnHighlightColor(int column) const;
  void SetColumnHighlightColor(int column, TColor color);
  TColor GetColumnTextColor(int column) const;
  void SetColumnTextColor(int column, TColor color);
  TColor GetColumnSelectedTextColor(int column) const;
  void SetColumnSelectedTextColor(int column, TColor color);

  // The info line's text: `InfoMessage` with the execute key's name (in
  // mode 1, else Enter's) for "%s".
  std::u16string InfoText() const;
  // The suffix of column 4 in mode 1.
  std::u16string GetExecuteKeyText() const;

  // ---------------------------------------------------------- events
  TExNotifyEvent OnBeforePopup;
  TExNotifyEvent OnPopup;
  TExPopupEvent OnSubMenuPopup;
  TExPopupEvent OnMenuChange;
  TExPopupEvent OnSelectionChange;
  TExPopupHideEvent OnHide;
  TExKeyEvent OnKeyDown;
  TExPopupDragEvent OnDragStart;
  TExPopupDragEvent OnDragEnd;
  TExPopupDropEvent OnDrop;
  // The first window was moved or sized in tool-bar mode.
  TExNotifyEvent OnToolbarMove;
  TExInfoMouseEvent OnInfoMouseUp;

  // Called by the entries.
  void DoMenuChange(TExMenuItem* item);
  void DoSelectionChange(TExMenuItem* entry);
  void StartHideTimer();
  void StopHideTimer();
  // Where a closed popup wrote to; kept so that a handler freeing the menu
  // inside an event does not leave it to run on.
  bool Alive() const { return *alive_; }

 private:
  friend class TExMenuItem;
  void RefreshInfo();
  void ForEachWindowItem(const std::function<void(TExMenuItem&)>& action);
  // Drops every reference into an entry's subtree before it goes.
  void Forget(const TExMenuItem* subtree);
  // The measures of entries change with the font, the caption length and
  // the execute-key suffix: then every entry measures itself again.
  void CheckMeasures();
  // What every popup does first (Popup and PopupModal).
  void PreparePopup();
  bool IsOpenWindow(WindowHandle handle) const;
  unsigned measureEpoch_ = 1;
  unsigned fontGeneration_ = 0;
  std::u16string measuredSuffix_;
  int measuredCaptionLength_ = -1;

  IPopupSystem& system_;
  std::unique_ptr<TExMenuItem> items_;
  std::array<TColor, kColumnCount> background_{};
  std::array<TColor, kColumnCount> highlight_{};
  std::array<TColor, kColumnCount> text_{};
  std::array<TColor, kColumnCount> selectedText_{};
  TRect noOverlapRect_;
  std::u16string infoMessage_;
  std::u16string toolCaption_;
  TExMenuItem* chosenEntry_ = nullptr;
  TExMenuItem* activeItem_ = nullptr;
  TExMenuItem* selectedEntry_ = nullptr;
  WindowHandle targetWindow_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TColor infoBackground_ = Rgb(255, 255, 0);
  TColor infoTextColor_ = Rgb(128, 128, 128);
  int popupMode_ = 0;
  int maxHeight_ = 0;
  int hintLength_ = 0;
  int subPopupDelay_ = 200;
  int hintDelay_ = 1500;
  int maxCaptionLength_ = 64;
  int capIndex_ = 0;
  bool shown_ = false;
  bool isModal_ = false;
  bool showItemHints_ = false;
  bool showAddStr_ = true;
  bool showInfo_ = true;
  bool dragDropEnabled_ = false;
  bool toolbarMode_ = false;
};

// The length of the hide timer: 200 ms, plus half the menu show delay when
// the system fades menus.
int HideTimerDelay(IPopupSystem& system);

}  // namespace popup
}  // namespace qym
