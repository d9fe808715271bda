/*
 * Joins the platform-neutral tree to a Windows window: it answers the window's messages and
 * carries out with Win32 calls what the tree base asks of its window. WndProc offers a message to
 * one group handler after another; a group that returns a value ends it, and an unanswered message
 * goes on to the window layer. The header, bevels and border band lie in the non-client area,
 * where layout, hit testing and painting share headerRect_. Panning, dragging and sizing are
 * steered by the tree states, changed through DoStateChange, which also opens and closes the theme
 * handles. CreateWnd gets what depends on the window and TearDownWindow gives it back, and the
 * validation worker must have left the tree before window or nodes go.
 */
#include "controls/tree/win32/data_string_tree.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text_convert.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_actions.h"

namespace qym::tree {

namespace {

// Handed to the base constructor as a factory, so that the tree is built with TStringTreeOptions.
std::unique_ptr<TCustomDataTreeOptions> MakeOptions(TBaseDataTree& owner) {
  return std::make_unique<TStringTreeOptions>(owner);
}

constexpr UINT kRedrawFrame = RDW_FRAME | RDW_NOCHILDREN | RDW_NOERASE | RDW_INVALIDATE;
constexpr UINT kRedrawWithFrame = RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME;
constexpr const wchar_t* kPanningClass = L"DTPanningWindow";
constexpr UINT kStateFocused = 0x0001;  // the tree-view item state of the focused item

// The signed coordinates a mouse message carries.
int XOf(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
// The cast to short keeps the sign, which matters left of or above the origin, as with a captured
// mouse: 0xFFF6 is read as -10, not 65526.
int YOf(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// The panning window shows its picture; everything else is the default's.
LRESULT CALLBACK PanningWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // StartWheelPanning puts the bitmap handle into the window's user data; while that is zero
    // nothing is drawn.
    auto picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (picture) {
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, picture);
      BitBlt(dc, 0, 0, 32, 32, memory, 0, 0, SRCCOPY);
      // The picture must leave the memory context, since StopWheelPanning deletes it later and a
      // bitmap still selected cannot be deleted.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The window class of the panning picture, registered with the default
// procedure (a class registered otherwise is replaced).
void RegisterPanningClass() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  HINSTANCE instance = TreeModule();
  if (GetClassInfoExW(instance, kPanningClass, &existing)) {
    if (existing.lpfnWndProc == DefWindowProcW) return;
    UnregisterClassW(kPanningClass, instance);
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class keeps the default procedure; StartWheelPanning gives each panning window
  // PanningWindowProc after it has been made.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = kPanningClass;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassExW(&wc);
}

}  // namespace

namespace {
// The pointer must have been made from a TDataStringTree*, as the constructor does: a cast back
// from void* does not adjust for a pointer to one of the base classes.
HWND WindowOf(void* tree) { return static_cast<TDataStringTree*>(tree)->WindowHandle(); }
}  // namespace

// The drag images get a function instead of a handle, because no window exists yet and RecreateWnd
// may replace it later.
TDataStringTree::TDataStringTree()
    : TCustomDataStringTree(MakeOptions), dragImage_(&WindowOf, this), columnImage_(&WindowOf, this) {
  SetTabStop(true);
  // The tree's own drag picture: faded from its centre, the tree's colour
  // clear; the column picture: darker, constant.
  dragImage_.BlendLevel = 200;
  dragImage_.RadialFade = true;
  const TDTDragImageSettings& column = Header().ColumnDragImage();
  columnImage_.BlendLevel = column.BlendLevel;
  columnImage_.BiasBefore = column.BiasBefore;
  columnImage_.BiasAfter = column.BiasAfter;
  columnImage_.RadialFade = column.RadialFade;
  // The position cache of a tall tree is built in the background; the
  // worker reaches the tree through its window's message.
  UseValidationWorker();
  NoteLive(this, true);
}

TDataStringTree::~TDataStringTree() {
  // The window's part of the teardown, while this object still answers
  // its own overrides: no validation waits for it, no edit stays open, the
  // nodes go (OnFreeNode reaches the application with the window alive),
  // and the window goes.
  // A form that went first took the window with it: the handle is no
  // longer this tree's (it may even name another window by now).
  if (handle_ && TUniWinControl::FromHandle(handle_) != static_cast<TUniWinControl*>(this)) handle_ = nullptr;
  // The worker leaves the tree before anything goes.
  ReleaseValidationWorker();
  NoteLive(this, false);
  // From here on DoStateChange raises no OnStateChange and EndUpdate returns early, so the steps
  // below do not report to the application as a working tree would.
  SetComponentState(ComponentState() + csDestroying);
  // Lifted so that Clear below can remove the nodes of a read-only tree.
  TreeOptions().SetMiscOptions(MiscOptions() - toReadOnly);
  DequeueValidation();
  CancelEditNode();
  DetachOle();
  Clear();
  StopWheelPanning();
  dragImage_.EndDrag();
  columnImage_.EndDrag();
  DestroyWnd();
}

void TDataStringTree::RecreateWnd() { TUniWinControl::RecreateWnd(); }

// Goes to both bases, so that the tree's own flag and the window's state agree.
void TDataStringTree::SetEnabled(bool value) {
  TCustomDataStringTree::SetEnabled(value);
  TUniWinControl::SetEnabled(value);
}

// Compares tsUseThemes before and after the change: newly set it opens the theme handles, newly
// gone it closes them. Without a window nothing is opened here, and FollowThemes does it once the
// window exists.
void TDataStringTree::DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave) {
  const bool themed = TreeStates().Contains(tsUseThemes);
  TCustomDataStringTree::DoStateChange(Enter, Leave);
  const bool nowThemed = TreeStates().Contains(tsUseThemes);
  if (themed == nowThemed || !TUniWinControl::HandleAllocated()) return;
  if (nowThemed)
    resources_.OpenThemes(WindowHandle());
  else
    resources_.CloseThemes();
}

// ---- Window creation ----

void TDataStringTree::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  // Clipping the children keeps the rows from being painted over an open editor window.
  params.Style |= WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  // A single border is a sunken client edge with the 3-D look and a plain line without it. Both
  // are creation styles, hence the RecreateWnd in the setters.
  if (BorderStyle() == bsSingle) {
    if (ctl3D_)
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

void TDataStringTree::CreateWnd() {
  // WM_SIZE can arrive while the window is being made. With this state set HandleSize records the
  // size but leaves header and scroll bars alone; they are set up below.
  DoStateChange({tsWindowCreating});
  try {
    TUniWinControl::CreateWnd();
  } catch (...) {
    DoStateChange({}, {tsWindowCreating});
    throw;
  }
  DoStateChange({}, {tsWindowCreating});
  // The themes come before the bitmaps, because the button glyphs are drawn with them, and the
  // columns are fitted before the scroll bars are worked out.
  FollowThemes();
  if (Header().Options().Contains(hoAutoResize)) Header().FitAutoSizeColumn(InvalidColumn, false);
  PrepareBitmaps(true, true);
  // TearDownWindow revokes the registration under the same condition.
  if (!IsDesigning() && MiscOptions().Contains(toAcceptOLEDrop)) RegisterDropTarget(true);
  RECT window{};
  GetWindowRect(WindowHandle(), &window);
  TBaseDataTree::SetBounds(window.right - window.left, window.bottom - window.top);
  UpdateScrollBars(true);
  UpdateHeaderRect();
}

void TDataStringTree::WindowCreated() {
  TUniWinControl::WindowCreated();
  // The validation worker's state changes go to this window from now on, until TearDownWindow
  // clears it.
  stateWindow_.store(WindowHandle());
  // The window may have been made at a size other than asked.
  RECT window{};
  GetWindowRect(WindowHandle(), &window);
  TBaseDataTree::SetBounds(window.right - window.left, window.bottom - window.top);
}

void TDataStringTree::FollowThemes() {
  if (ThemesEnabled() && PaintOptions().Contains(toThemeAware))
    DoStateChange({tsUseThemes});
  else
    DoStateChange({}, {tsUseThemes});
  // Needed although DoStateChange opens themes too: after a theme or resolution change tsUseThemes
  // is already set, so that call sees no difference and opens nothing.
  if (TreeStates().Contains(tsUseThemes)) resources_.OpenThemes(WindowHandle());
}

void TDataStringTree::TearDownWindow() {
  hasFocus_ = false;
  // A new window starts with fresh scroll bars. If the old settings were still held as known,
  // SetScrollBar would take the first equal setting for done and skip it.
  barSettingsKnown_[0] = barSettingsKnown_[1] = false;
  // The worker waits for the tree to handle its messages, so it has to be off the tree before the
  // window stops receiving them.
  InterruptValidation();
  // The worker's messages go nowhere from now on (it has left the tree).
  stateWindow_.store(nullptr);
  StopTimer(ChangeTimer);
  StopTimer(StructureChangeTimer);
  if (!IsDesigning() && MiscOptions().Contains(toAcceptOLEDrop)) RegisterDropTarget(false);
  resources_.DeleteLineBrush();
  resources_.CloseThemes();
  StopWheelPanning();
  measureBitmap_.reset();
}

// ---- Messages ----

// Each group of messages answers the messages it handles; the others, and
// those it only watches, go on to the window layer.
LRESULT TDataStringTree::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A returned 0 is an answer like any other; only an empty optional passes the message on. The
  // header's group is asked before the groups for the frame and the pointer.
  for (auto group : {&TDataStringTree::HeaderMessage, &TDataStringTree::WindowMessage,
                     &TDataStringTree::NonClientMessage,
                     &TDataStringTree::ScrollMessage, &TDataStringTree::KeyboardMessage,
                     &TDataStringTree::PointerMessage, &TDataStringTree::CommandMessage})
    if (const std::optional<LRESULT> result = (this->*group)(msg, wParam, lParam)) return *result;
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// Painting, size, font, theme and colours, and the window's end.
std::optional<LRESULT> TDataStringTree::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND window = WindowHandle();
  switch (msg) {
    case WM_PAINT:
      PaintWindow();
      return 0;
    case WM_PRINTCLIENT:
      PrintClient(reinterpret_cast<HDC>(wParam), lParam);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted by the rows
    case WM_SIZE: {
      // The window layer handles the new size first, then the tree lays itself out for it.
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      HandleSize();
      return result;
    }
    case WM_SETFONT:
      HandleSetFont(reinterpret_cast<HFONT>(wParam));
      // The low word of lParam tells whether the sender wants a repaint.
      if (LOWORD(lParam)) Invalidate();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_ENABLE: {
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      RedrawWindow(window, nullptr, nullptr, kRedrawFrame);
      return result;
    }
    case WM_SYSCOLORCHANGE:
      // Check boxes and glyphs follow the new system colours.
      TreePlatform().ReloadMappedImages();
      PrepareBitmaps(true, false);
      Invalidate();
      return std::nullopt;
    case WM_THEMECHANGED: {
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      // The old handles belong to the former theme. They are closed, opened again by FollowThemes,
      // and the bitmaps are redrawn with them before the window is.
      resources_.CloseThemes();
      FollowThemes();
      PrepareBitmaps(true, false);
      RedrawWindow(window, nullptr, nullptr, kRedrawWithFrame);
      return result;
    }
    case WM_DESTROY:
      TearDownWindow();
      return std::nullopt;
    // Posted by ReleaseEditor, so it arrives after the editor's own message is done.
    case kReleaseEditorsMessage:
      FreeRetiredEditors();
      return 0;
    case TreeStateChangeMessage:
      // wParam carries the state bits to enter and lParam those to leave; the low four bits of
      // each are used.
      HandleTreeStateMessage(static_cast<uint32_t>(wParam) & 0xF, static_cast<uint32_t>(lParam) & 0xF);
      return 0;
    default:
      return std::nullopt;
  }
}

// The frame: the bevel, the border band and the header outside the client
// area.
std::optional<LRESULT> TDataStringTree::NonClientMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND window = WindowHandle();
  switch (msg) {
    case WM_NCCALCSIZE: {
      // The window layer first takes off the system's borders and scroll bars; the code below
      // shrinks what is left.
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      // With wParam set, lParam points at a structure whose first rectangle is the one to adjust,
      // otherwise directly at a rectangle.
      RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      if (bevelKind_ != bkNone) {
        // Each cut that is present adds one bevel width. For 200 by 100 pixels, both cuts of width
        // 1 on all edges, a border width of 2 and a header 20 high, the client area becomes left
        // 4, top 24, right 196, bottom 96.
        const int w = (bevelInner_ != bvNone ? bevelWidth_ : 0) + (bevelOuter_ != bvNone ? bevelWidth_ : 0);
        if (bevelEdges_.Contains(beLeft)) client->left += w;
        if (bevelEdges_.Contains(beTop)) client->top += w;
        if (bevelEdges_.Contains(beRight)) client->right -= w;
        if (bevelEdges_.Contains(beBottom)) client->bottom -= w;
      }
      InflateRect(client, -borderWidth_, -borderWidth_);
      // The header takes no more than the height that is left, so top does not pass bottom in a
      // very low window.
      if (Header().Options().Contains(hoVisible))
        client->top = std::min<LONG>(client->top + static_cast<LONG>(Header().Height()), client->bottom);
      // Bevel and border can be wider than a tiny window; the rectangle is then made empty instead
      // of inverted.
      client->right = std::max(client->right, client->left);
      client->bottom = std::max(client->bottom, client->top);
      return result;
    }
    case WM_NCHITTEST: {
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      if (!IsDesigning() && Header().Options().Contains(hoVisible)) {
        RECT frame{};
        GetWindowRect(window, &frame);
        // headerRect_ is kept in window coordinates, while the message brings screen coordinates.
        const POINT p{XOf(lParam) - frame.left, YOf(lParam) - frame.top};
        // Calling the header a border makes the system send its mouse input as non-client
        // messages, and a border of this kind starts no sizing.
        if (PtInRect(&headerRect_, p)) return HTBORDER;
      }
      return result;
    }
    case WM_NCPAINT:
      PaintNonClient(reinterpret_cast<HRGN>(wParam));
      return 0;
    case WM_PRINT:
      // PRF_CHECKVISIBLE asks that nothing be drawn for a hidden window. The header is drawn here
      // because it is the tree's own part of the frame; the message then goes on.
      if (!((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(window)) && Header().Options().Contains(hoVisible))
        PaintHeaderBand(reinterpret_cast<HDC>(wParam), headerRect_, OffsetX());
      return std::nullopt;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      // A press on the header focuses the tree.
      if (!Focused() && IsWindowVisible(window) && IsWindowEnabled(window)) ::SetFocus(window);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The scroll bars, the wheel and the tree's timers.
std::optional<LRESULT> TDataStringTree::ScrollMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND window = WindowHandle();
  switch (msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A nonzero lParam names a scroll bar control, not one of the window's own bars.
      if (lParam != 0) return std::nullopt;
      DoScrollMessage(msg == WM_VSCROLL, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // Three lines stand in when the system setting cannot be read.
      UINT lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      // Wheel messages carry screen coordinates, unlike the other mouse input, so they are
      // converted.
      POINT p{XOf(lParam), YOf(lParam)};
      ::ScreenToClient(window, &p);
      DoMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0,
                   lines == WHEEL_PAGESCROLL ? WheelPageScroll : static_cast<int>(lines), {p.x, p.y});
      return 0;
    }
    case WM_TIMER:
      switch (wParam) {
        case ScrollTimer:
          ScrollTimerExpired();
          return 0;
        // A window timer repeats until it is killed. This notice is wanted once, and killing the
        // timer first lets a handler start it again.
        case ChangeTimer:
          ::KillTimer(window, ChangeTimer);
          ChangeTimerExpired();
          return 0;
        case StructureChangeTimer:
          ::KillTimer(window, StructureChangeTimer);
          StructureChangeTimerExpired();
          return 0;
        case EditTimer:
          EditTimerExpired();
          return 0;
        case SearchTimer:
          SearchTimerExpired();
          return 0;
        case ExpandTimer:
          ExpandTimerExpired();
          return 0;
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

// The focus, the keys and the context menu.
std::optional<LRESULT> TDataStringTree::KeyboardMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFOCUS: {
      hasFocus_ = true;
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      if (!(SelectionCount() == 0 && PaintOptions().Contains(toGhostedIfUnfocused))) Invalidate();
      return result;
    }
    case WM_KILLFOCUS: {
      hasFocus_ = false;
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      HandleKillFocus();
      return result;
    }
    case WM_CANCELMODE:
      HandleCancelMode();
      return std::nullopt;
    case WM_GETDLGCODE:
      // Inside a dialog the tree gets the arrow keys and characters; Tab still moves to the next
      // control unless WantTabs is on.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (WantTabs() ? DLGC_WANTTAB : 0);
    case WM_KEYDOWN: {
      if (wParam == VK_ESCAPE && TreeStates().Contains(tsVCLDragging)) {
        EndClassDrag(false);
        return 0;
      }
      uint16_t key = static_cast<uint16_t>(wParam);
      KeyDown(key, KeyShift());
      // KeyDown takes the key by reference: a key set to zero was used up, and the window layer
      // does not see it any more.
      if (key == 0) return 0;
      return std::nullopt;
    }
    case WM_CHAR:
      KeyPress(static_cast<char16_t>(wParam));
      return 0;
    case WM_KEYUP:
      KeyUp(static_cast<uint16_t>(wParam), KeyShift());
      return std::nullopt;
    case WM_CONTEXTMENU:
      if (!ContextMenuRequested()) {
        // The message that follows a menu the tree showed itself (after a
        // right click or the menu key) asks for nothing new.
        DoStateChange({}, {tsPopupMenuShown});
        return 0;
      }
      // Both coordinates at -1 mark a request made with the keyboard.
      if (XOf(lParam) == -1 && YOf(lParam) == -1 && !PopupMenu() && OnGetPopupMenu) {
        // Shift+F10: the focused node's menu, as with the menu key.
        PopupMenuAtFocusedNode();
        return 0;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The mouse: buttons, moves, leaving, the cursor, and wheel panning with
// the middle button.
std::optional<LRESULT> TDataStringTree::PointerMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND window = WindowHandle();
  // While the tree runs its own drag, these messages belong to it: releasing the left button
  // drops, pressing the right one or losing the capture cancels. Other messages fall through to
  // the normal handling.
  if (TreeStates().Contains(tsVCLDragging)) {
    switch (msg) {
      case WM_MOUSEMOVE:
        ClassDragMove();
        return 0;
      case WM_LBUTTONUP:
        EndClassDrag(true);
        return 0;
      case WM_RBUTTONDOWN:
        EndClassDrag(false);
        return 0;
      case WM_CAPTURECHANGED:
        // Capture that goes to this same window is no loss and does not end the drag.
        if (reinterpret_cast<HWND>(lParam) != window) EndClassDrag(false);
        return 0;
      case WM_SETCURSOR:
        return TRUE;
      default:
        break;
    }
  }
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The press that ends panning is swallowed, so it does not also select a node.
      if (Panning()) {
        StopWheelPanning();
        return 0;
      }
      return MouseMessage(msg, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      return MouseMessage(msg, wParam, lParam);
    case WM_MBUTTONDOWN:
      if (Panning())
        StopWheelPanning();
      else if (SelectionOptions().Contains(toMiddleClickSelect))
        return MouseMessage(msg, wParam, lParam);
      else
        StartPanningAt(XOf(lParam), YOf(lParam));
      return 0;
    case WM_MBUTTONUP:
      // Panning starts with tsWheelPanning and tsWheelScrolling both set. Releasing the button
      // before the mouse has moved far drops tsWheelPanning and panning goes on without the
      // button; if the move came first, tsWheelScrolling is already gone and the release ends it.
      // Either flag alone keeps Panning() true.
      if (TreeStates().Contains(tsWheelPanning)) {
        if (TreeStates().Contains(tsWheelScrolling))
          DoStateChange({}, {tsWheelPanning});  // click mode: panning goes on until the next press
        else
          StopWheelPanning();  // drag mode ends with the button
      } else if (SelectionOptions().Contains(toMiddleClickSelect)) {
        return MouseMessage(msg, wParam, lParam);
      }
      return 0;
    case WM_MOUSELEAVE:
      // Leave tracking works for one leave, so the next move has to ask for it again.
      trackingLeave_ = false;
      MouseLeave();
      return 0;
    case WM_MOUSEMOVE:
      if (Panning()) {
        const int x = XOf(lParam), y = YOf(lParam);
        AdjustPanningCursor(x, y);
        // With the button still held, reaching the system's drag distance turns click mode into
        // drag mode. For a distance of 4 and an anchor at x 100, 103 changes nothing and 104 does.
        if (TreeStates().Contains(tsWheelPanning) && TreeStates().Contains(tsWheelScrolling) &&
            (std::abs(x - panningAnchor_.X) >= GetSystemMetrics(SM_CXDRAG) ||
             std::abs(y - panningAnchor_.Y) >= GetSystemMetrics(SM_CYDRAG)))
          DoStateChange({}, {tsWheelScrolling});
        DoScrollCheck(x, y);
        return 0;
      }
      return MouseMessage(msg, wParam, lParam);
    case WM_SETCURSOR:
      if (Panning() && panningCursor_) {
        ::SetCursor(panningCursor_);
        return TRUE;
      }
      // Outside the client area the default picks the cursor, as for the frame and the scroll
      // bars.
      if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(CursorHandle(CurrentCursor()));
        return TRUE;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The clipboard commands and the tree-view queries other programs send.
std::optional<LRESULT> TDataStringTree::CommandMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // The messages have no answer of their own; a command that cannot be
    // carried out answers 1 (the standard actions answer it themselves).
    case WM_COPY:
      return CopyToClipboard() ? 0 : 1;
    case WM_CUT:
      return CutToClipboard() ? 0 : 1;
    case WM_PASTE:
      return PasteFromClipboard() ? 0 : 1;
    case TVM_GETITEMA:
    case TVM_GETITEMRECT:
    case TVM_GETNEXTITEM:
      return TreeViewQuery(msg, wParam, lParam);
    default:
      return std::nullopt;
  }
}

void TDataStringTree::PaintWindow() {
  // The paint ends and a hidden drag image comes back also when a handler
  // raises (the error then goes to the application's handler).
  struct TPaintScope {
    HWND window;
    PAINTSTRUCT ps{};
    // Must stay declared after ps: members are initialised in this order, and a ps{} run after
    // BeginPaint would wipe the paint data it filled in.
    HDC dc;
    bool dragImage;
    TPaintScope(HWND w, bool drag) : window(w), dc(BeginPaint(w, &ps)), dragImage(drag) {
      if (dragImage) ImageList_DragShowNolock(FALSE);
    }
    ~TPaintScope() {
      if (dragImage) ImageList_DragShowNolock(TRUE);
      EndPaint(window, &ps);
    }
    // A copy would end the same paint twice.
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
  } scope(WindowHandle(), TreeStates().Contains(tsVCLDragging));
  // A translucent drag picture over the window comes off while the window
  // paints and goes on again over the new pixels.
  struct TPictureOff {
    // This object is made after scope and so destroyed before it: the picture returns while the
    // paint is still open.
    TDTDragImage* image;
    ~TPictureOff() {
      if (image) image->ShowDragImage();
    }
  } pictureOff{TakeDragImageOff() ? TDTDragImage::Shown() : nullptr};
  HDC dc = scope.dc;
  const RECT& u = scope.ps.rcPaint;
  if (u.right > u.left && u.bottom > u.top) {
    TGdiCanvas canvas(dc, resources_);
    canvas.SetFont(Font());
    const TRect update{u.left, u.top, u.right, u.bottom};
    // The update area may reach over both fixed and scrolling columns, which need different
    // horizontal offsets. With fixed columns 80 wide, an update from x 50 to 200 is painted as 50
    // to 80 unshifted and 80 to 200 shifted by -OffsetX().
    const int fixedWidth = Header().Columns().FixedColumnsWidth();
    if (fixedWidth > 0 && update.Left < fixedWidth) {
      // Fixed columns do not scroll sideways.
      const TRect fixed{update.Left, update.Top, std::min(update.Right, fixedWidth), update.Bottom};
      PaintTree(canvas, fixed.Offset(0, -OffsetY()), {fixed.Left, fixed.Top}, ScreenPaintFlags);
      if (update.Right > fixedWidth) {
        const TRect rest{fixedWidth, update.Top, update.Right, update.Bottom};
        PaintTree(canvas, rest.Offset(-OffsetX(), -OffsetY()), {rest.Left, rest.Top}, ScreenPaintFlags);
      }
    } else {
      PaintTree(canvas, update.Offset(-OffsetX(), -OffsetY()), {update.Left, update.Top}, ScreenPaintFlags);
    }
  }
}

void TDataStringTree::PrintClient(HDC dc, LPARAM flags) {
  // A caller may ask that a hidden window print nothing.
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(WindowHandle())) return;
  RECT client{};
  GetClientRect(WindowHandle(), &client);
  TGdiCanvas canvas(dc, resources_);
  canvas.SetFont(Font());
  // There is no update region here, so the whole client area is painted into the context given.
  const TRect r{0, 0, client.right, client.bottom};
  PaintTree(canvas, r.Offset(-OffsetX(), -OffsetY()), {0, 0}, PrintClientPaintFlags);
}

void TDataStringTree::HandleSize() {
  HWND window = WindowHandle();
  if (!window) return;
  RECT frame{};
  GetWindowRect(window, &frame);
  // The size is recorded on every call, also when the layout work below is left out.
  TBaseDataTree::SetBounds(frame.right - frame.left, frame.bottom - frame.top);
  // Showing or hiding a scroll bar below changes the client area and sends WM_SIZE again; tsSizing
  // stops that second round.
  if (TreeStates().Contains(tsSizing) || TreeStates().Contains(tsWindowCreating) || ClientHeight() < 1) return;
  DoStateChange({tsSizing});
  try {
    // The header and its columns come first, because the column widths decide the horizontal
    // scroll range.
    Header().RecalculateHeader();
    if (Header().Options().Contains(hoAutoResize)) Header().FitAutoSizeColumn(InvalidColumn, false);
    UpdateScrollBars(true);
    if (TreeStates().Contains(tsEditing) && Header().Columns().Count() == 0) UpdateEditBounds();
  } catch (...) {
    DoStateChange({}, {tsSizing});
    throw;
  }
  DoStateChange({}, {tsSizing});
  if (MiscOptions().Contains(toFullRepaintOnResize)) Invalidate();
}

void TDataStringTree::HandleSetFont(HFONT font) {
  // A null font means the default one; the message font for the current resolution takes its
  // place.
  font_ = font ? font : MessageFont(Dpi());
  LOGFONTW log{};
  GetObjectW(font_, sizeof log, &log);
  // Starts from the present font, so that what a LOGFONT does not carry, such as the colour,
  // stays.
  TDTFont f = Font();
  f.Height = log.lfHeight;
  f.Name = WideStringToUTF8(std::u16string(reinterpret_cast<const char16_t*>(log.lfFaceName)));
  // The weight is reduced to a flag: FW_SEMIBOLD, which is 600, and anything heavier count as
  // bold.
  f.Style = static_cast<uint8_t>((log.lfWeight >= FW_SEMIBOLD ? fsBold : 0) | (log.lfItalic ? fsItalic : 0) |
                                 (log.lfUnderline ? fsUnderline : 0) | (log.lfStrikeOut ? fsStrikeOut : 0));
  f.Pitch = log.lfPitchAndFamily & 3;
  // A font for another dpi: the row heights follow it.
  const int dpi = Dpi();
  if (dpi != scaledDpi_) {
    // scaledDpi_ is the resolution the tree's measures are at now. Going from 96 to 144 calls
    // ChangeScale(144, 96) once; another font at 144 then scales nothing.
    ChangeScale(dpi, scaledDpi_);
    scaledDpi_ = dpi;
    // The visual style's parts have their sizes for each resolution.
    if (HandleAllocated() && TreeStates().Contains(tsUseThemes)) {
      FollowThemes();
      PrepareBitmaps(true, false);
    }
  }
  SetFont(f);
  // A header that follows its parent's font gets the new one as well.
  if (Header().ParentFont()) Header().SetFont(Font());
}

// Multiplies the tree's measures by M / D. MulDiv rounds to the nearest whole number: a row height
// of 18 with M 144 and D 96 becomes 27.
void TDataStringTree::ChangeScale(int M, int D) {
  if (M == D || !AutoOptions().Contains(toAutoChangeScale)) return;
  // While the form loads nothing is scaled unless tsNeedScale asks for it.
  if (IsLoading() && !TreeStates().Contains(tsNeedScale)) return;
  const uint32_t oldHeight = DefaultNodeHeight();
  SetDefaultNodeHeight(static_cast<uint32_t>(MulDiv(static_cast<int>(oldHeight), M, D)));
  // Rows made before the resolution was known (a tree filled before its
  // window was made) follow it too; rows given heights of their own keep
  // them.
  if (DefaultNodeHeight() != oldHeight && GetFirstNoInit()) {
    BeginUpdate();
    // The walk initialises no nodes. With a default going from 18 to 27, a row of 18 becomes 27
    // and a row of 40 stays at 40.
    for (PDataNode node = GetFirstNoInit(); node; node = GetNextNoInit(node))
      if (node->NodeHeight == oldHeight) SetNodeHeight(node, DefaultNodeHeight());
    EndUpdate();
  }
  // The indentation and the margins are measures at the old resolution too:
  // at a higher one the buttons, check boxes and images need the room.
  SetIndent(static_cast<uint32_t>(MulDiv(static_cast<int>(Indent()), M, D)));
  SetMargin(MulDiv(Margin(), M, D));
  SetTextMargin(MulDiv(TextMargin(), M, D));
  Header().ChangeScale(M, D);
}

void TDataStringTree::HandleKillFocus() {
  StopWheelPanning();
  for (unsigned id : {ExpandTimer, EditTimer, HeaderTimer, ScrollTimer, SearchTimer}) StopTimer(id);
  searchBuffer_.clear();
  lastSearchNode_ = nullptr;
  // These states wait for further input that may go to another window now. Left set, they would
  // let a later mouse move or timer continue a gesture that is over.
  DoStateChange({}, {tsEditPending, tsIncrementalSearching, tsLeftButtonDown, tsMiddleButtonDown, tsOLEDragPending,
                     tsRightButtonDown, tsScrolling, tsScrollPending, tsVCLDragPending});
  // A selection, or focus drawing that depends on the focus, may show anywhere, so everything is
  // repainted; otherwise the focused row is enough.
  if (SelectionCount() > 0 || !PaintOptions().Contains(toGhostedIfUnfocused))
    Invalidate();
  else if (FocusedNode())
    InvalidateNode(FocusedNode());
}

// Clears pending searches, edits, drags and selection drawing. Unlike HandleKillFocus it leaves
// the button states and a running wheel panning alone.
void TDataStringTree::HandleCancelMode() {
  for (unsigned id : {ExpandTimer, EditTimer, HeaderTimer, ScrollTimer, SearchTimer}) StopTimer(id);
  searchBuffer_.clear();
  lastSearchNode_ = nullptr;
  DoStateChange({}, {tsClearPending, tsDrawSelPending, tsDrawSelecting, tsEditPending, tsIncrementalSearching,
                     tsOLEDragPending, tsVCLDragPending});
}

// ---- Non-client area ----

void TDataStringTree::GetBorderDimensions(SIZE& Size) const {
  // The amounts are negative so that they can go straight into InflateRect and shrink the
  // rectangle: a client edge with a system width of 2 gives -2. They are read from the window's
  // actual styles and are zero without a window.
  Size = {0, 0};
  HWND window = WindowHandle();
  const LONG_PTR style = window ? GetWindowLongPtrW(window, GWL_STYLE) : 0;
  const LONG_PTR exStyle = window ? GetWindowLongPtrW(window, GWL_EXSTYLE) : 0;
  if (style & WS_BORDER) {
    Size.cx -= 1;
    Size.cy -= 1;
  }
  if (style & WS_THICKFRAME) {
    Size.cx -= GetSystemMetrics(SM_CXDLGFRAME);
    Size.cy -= GetSystemMetrics(SM_CYDLGFRAME);
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    Size.cx -= GetSystemMetrics(SM_CXEDGE);
    Size.cy -= GetSystemMetrics(SM_CYEDGE);
  }
}

// Works out the header band in window coordinates, with the window's corner at 0, 0. It has to
// match the room left by WM_NCCALCSIZE. In a window 200 wide with a client edge of 2, no bevel or
// border band and a header 20 high it is left 2, top 2, right 198, bottom 22.
void TDataStringTree::UpdateHeaderRect() {
  SIZE border;
  GetBorderDimensions(border);
  RECT r{0, 0, Width(), Height()};
  InflateRect(&r, border.cx, border.cy);
  int x = borderWidth_, y = borderWidth_;
  if (bevelKind_ != bkNone) {
    const int w = (bevelInner_ != bvNone ? bevelWidth_ : 0) + (bevelOuter_ != bvNone ? bevelWidth_ : 0);
    if (bevelEdges_.Contains(beLeft)) x += w;
    if (bevelEdges_.Contains(beTop)) y += w;
  }
  InflateRect(&r, -x, -y);
  if (Header().Options().Contains(hoVisible)) {
    if (r.left <= r.right)
      r.bottom = r.top + static_cast<LONG>(Header().Height());
    else
      r = {0, 0, 0, 0};
  } else {
    // A hidden header keeps its place but has no height.
    r.bottom = r.top;
  }
  headerRect_ = r;
}

void TDataStringTree::GetHeaderRect(int& Left, int& Top, int& Right, int& Bottom) const {
  Left = headerRect_.left;
  Top = headerRect_.top;
  Right = headerRect_.right;
  Bottom = headerRect_.bottom;
}

void TDataStringTree::RecalculateHeaderRect() {
  const RECT before = headerRect_;
  UpdateHeaderRect();
  // Only a changed height moves the top of the client area. SWP_FRAMECHANGED makes the system send
  // WM_NCCALCSIZE again while size, position and order stay.
  if (HandleAllocated() && (before.bottom - before.top) != (headerRect_.bottom - headerRect_.top))
    SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDataStringTree::PaintNonClient(HRGN region) {
  HWND window = WindowHandle();
  // The system draws its own borders and scroll bars first; the tree's parts go on top.
  DefWindowProcW(window, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
  // The header band, bevels and border band; a window context for nothing
  // to paint would only cost the window system a flush.
  UpdateHeaderRect();
  if (!Header().Options().Contains(hoVisible) && bevelKind_ == bkNone && borderWidth_ == 0) return;
  UINT flags = DCX_WINDOW | DCX_CACHE | DCX_CLIPSIBLINGS | DCX_VALIDATE;
  HRGN clip = nullptr;
  // The value 1 stands for the whole frame and is not a region handle, so it must not be passed on
  // as one.
  if (region && region != reinterpret_cast<HRGN>(1)) {
    // The system keeps the message's region: the context gets a copy.
    clip = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(clip, region, nullptr, RGN_COPY);
    flags |= DCX_INTERSECTRGN;
  }
  HDC dc = GetDCEx(window, clip, flags);
  // The copied region goes with the context when one is given out, so it is deleted here only
  // after a failure.
  if (!dc) {
    if (clip) DeleteObject(clip);
    return;
  }
  // A translucent drag picture is taken off while the frame paints; otherwise it would later put
  // back the pixels from before.
  TDTDragImage* picture = TakeDragImageOff() ? TDTDragImage::Shown() : nullptr;
  if (Header().Options().Contains(hoVisible)) PaintHeaderBand(dc, headerRect_, OffsetX());
  PaintBorder(dc);
  ReleaseDC(window, dc);
  if (picture) picture->ShowDragImage();
}

void TDataStringTree::PaintHeaderBand(HDC DC, const RECT& R, int OffsetX) {
  if (IsRectEmpty(&R)) return;
  TGdiCanvas canvas(DC, resources_);
  Header().PaintHeaderBand(canvas, {R.left, R.top, R.right, R.bottom}, OffsetX);
}

void TDataStringTree::PaintBorder(HDC DC) {
  if (bevelKind_ == bkNone && borderWidth_ == 0) return;
  SIZE border;
  GetBorderDimensions(border);
  RECT r{0, 0, Width(), Height()};
  InflateRect(&r, border.cx, border.cy);
  // Keeps the full area inside the system border, which the fill at the end uses.
  const RECT outer = r;
  if (bevelKind_ != bkNone) {
    UINT edge = 0;
    if (bevelInner_ == bvLowered) edge |= BDR_SUNKENINNER;
    if (bevelInner_ == bvRaised) edge |= BDR_RAISEDINNER;
    if (bevelOuter_ == bvLowered) edge |= BDR_SUNKENOUTER;
    if (bevelOuter_ == bvRaised) edge |= BDR_RAISEDOUTER;
    UINT flags = (bevelEdges_.Contains(beLeft) ? BF_LEFT : 0) | (bevelEdges_.Contains(beTop) ? BF_TOP : 0) |
                 (bevelEdges_.Contains(beRight) ? BF_RIGHT : 0) | (bevelEdges_.Contains(beBottom) ? BF_BOTTOM : 0);
    if (bevelKind_ == bkSoft) flags |= BF_SOFT;
    if (bevelKind_ == bkFlat) flags |= BF_FLAT;
    if (!ctl3D_) flags |= BF_MONO;
    DrawEdge(DC, &r, edge, flags);
    const int w = (bevelInner_ != bvNone ? bevelWidth_ : 0) + (bevelOuter_ != bvNone ? bevelWidth_ : 0);
    if (bevelEdges_.Contains(beLeft)) r.left += w;
    if (bevelEdges_.Contains(beTop)) r.top += w;
    if (bevelEdges_.Contains(beRight)) r.right -= w;
    if (bevelEdges_.Contains(beBottom)) r.bottom -= w;
  }
  // Only the band of BorderWidth pixels inside the bevel takes the colour.
  const int saved = SaveDC(DC);
  // Clipping to the area inside the bevel and then cutting out its inner part leaves a frame, so
  // filling the whole rectangle colours just the band. With r at 2, 2, 198, 98 and a border width
  // of 3 the hole is 5, 5, 195, 95.
  IntersectClipRect(DC, r.left, r.top, r.right, r.bottom);
  InflateRect(&r, -borderWidth_, -borderWidth_);
  ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
  // The mask keeps the three colour bytes and drops the top byte, which a COLORREF uses for other
  // meanings.
  SetDCBrushColor(DC, static_cast<COLORREF>(ColorToRGB(Colors().BorderColor()) & 0xFFFFFF));
  ::FillRect(DC, &outer, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  RestoreDC(DC, saved);
}

// Shared end of the bevel and border setters: the header band is worked out anew, then the system
// is asked to lay out the frame again.
void TDataStringTree::FrameChanged() {
  UpdateHeaderRect();
  if (HandleAllocated())
    SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDataStringTree::SetBevelKind(TBevelKind value) {
  bevelKind_ = value;
  FrameChanged();
}
void TDataStringTree::SetBevelInner(TBevelCut value) {
  bevelInner_ = value;
  FrameChanged();
}
void TDataStringTree::SetBevelOuter(TBevelCut value) {
  bevelOuter_ = value;
  FrameChanged();
}
void TDataStringTree::SetBevelEdges(TBevelEdges value) {
  bevelEdges_ = value;
  FrameChanged();
}
void TDataStringTree::SetBevelWidth(int value) {
  // The bevel is at least one pixel wide, so 0 or -5 becomes 1; a border width below zero becomes
  // 0 in the same way.
  bevelWidth_ = std::max(1, value);
  FrameChanged();
}
void TDataStringTree::SetBorderWidth(int value) {
  borderWidth_ = std::max(0, value);
  FrameChanged();
}
void TDataStringTree::SetCtl3D(bool value) {
  if (ctl3D_ == value) return;
  ctl3D_ = value;
  // The 3-D look only decides between two kinds of single border, so a tree without a border keeps
  // its window.
  if (BorderStyle() == bsSingle) RecreateWnd();
}

// ---- Tree-view queries ----

bool TDataStringTree::IsLiveNode(PDataNode Node) const {
  // A handle from outside may be stale or belong to another tree: only
  // nodes found in this tree are used.
  if (!Node) return false;
  // The handle is compared and not followed, so a stale one does no harm here. The walk
  // initialises no nodes, and its cost grows with the size of the tree.
  for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
    if (n == Node) return true;
  return false;
}

LRESULT TDataStringTree::TreeViewQuery(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == TVM_GETITEMA) {
    auto* item = reinterpret_cast<TVITEMA*>(lParam);
    // The item must say that its handle field is valid; without a handle there is nothing to look
    // up.
    if (!item || !(item->mask & TVIF_HANDLE) || !item->hItem) return 0;
    auto node = reinterpret_cast<PDataNode>(item->hItem);
    if (!IsLiveNode(node)) return 0;
    if (item->mask & TVIF_CHILDREN) item->cChildren = static_cast<int>(node->ChildCount);
    bool ghosted = false;
    if (item->mask & TVIF_IMAGE) {
      // Stays -1 when no image is given for the node.
      int index = -1;
      DoGetImageIndex(node, ikNormal, NoColumn, ghosted, index);
      item->iImage = index;
    }
    if (item->mask & TVIF_SELECTEDIMAGE) {
      int index = -1;
      DoGetImageIndex(node, ikSelected, NoColumn, ghosted, index);
      item->iSelectedImage = index;
    }
    if (item->mask & TVIF_STATE) {
      item->stateMask = 0xFF2F;
      UINT state = 0;
      if (node == FocusedNode()) state |= kStateFocused;
      if (node->States & vsSelected) state |= TVIS_SELECTED;
      if (node->States & vsCutOrCopy) state |= TVIS_CUT;
      if (node == DropTargetNode()) state |= TVIS_DROPHILITED;
      if (node->States & vsExpanded) state |= TVIS_EXPANDED;
      int stateIndex = -1, overlay = -1;
      DoGetImageIndex(node, ikState, NoColumn, ghosted, stateIndex);
      DoGetImageIndex(node, ikOverlay, NoColumn, ghosted, overlay);
      // A tree-view item state counts images from 1, with 0 for none: index -1 gives 0 and index 2
      // gives 3, placed in bits 12 to 15. The overlay goes into bits 8 to 11 in the same way.
      state |= static_cast<UINT>((stateIndex + 1) & 0xF) << 12;
      state |= static_cast<UINT>((overlay + 1) & 0xF) << 8;
      item->state = state;
    }
    if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
      TDTFont font;
      TRect r;
      std::u16string text;
      CellTextInfo(node, NoColumn, font, r, text);
      const std::string ansi = WideStringToStringEx(text, DefaultSystemCodePage());
      // One place is kept for the closing zero: a buffer of 10 takes at most 9 bytes of text.
      const size_t n = std::min(ansi.size(), static_cast<size_t>(item->cchTextMax - 1));
      std::copy(ansi.begin(), ansi.begin() + static_cast<std::ptrdiff_t>(n), item->pszText);
      item->pszText[n] = '\0';
    }
    return 1;
  }
  if (msg == TVM_GETITEMRECT) {
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect) return 0;
    HTREEITEM handle = nullptr;
    // The sender puts the item handle at the start of the rectangle that receives the answer, so
    // it is copied out before the rectangle is overwritten.
    std::memcpy(&handle, rect, sizeof handle);
    auto node = reinterpret_cast<PDataNode>(handle);
    if (!IsLiveNode(node) || !(node->States & vsVisible)) return 0;
    *rect = ToRECT(GetDisplayRect(node, NoColumn, wParam != 0, false));
    return 1;
  }
  // TVM_GETNEXTITEM
  auto item = reinterpret_cast<PDataNode>(lParam);
  // These queries start from the item given, which therefore has to be a node of this tree; the
  // others, such as root, caret or drop target, ignore lParam.
  const bool needsItem = wParam == TVGN_NEXT || wParam == TVGN_PREVIOUS || wParam == TVGN_PARENT ||
                         wParam == TVGN_CHILD || wParam == TVGN_NEXTVISIBLE || wParam == TVGN_PREVIOUSVISIBLE;
  if (needsItem && !IsLiveNode(item)) return 0;
  PDataNode answer = nullptr;
  switch (wParam) {
    case TVGN_ROOT:
      answer = GetFirst();
      break;
    case TVGN_NEXT:
      answer = GetNextSibling(item);
      break;
    case TVGN_PREVIOUS:
      answer = GetPreviousSibling(item);
      break;
    case TVGN_PARENT:
      // The root node is internal: a node at the top level is reported as having no parent.
      answer = item->Parent == RootNode() ? nullptr : item->Parent;
      break;
    case TVGN_CHILD:
      answer = GetFirstChild(item);
      break;
    case TVGN_FIRSTVISIBLE:
      answer = GetFirstVisible();
      break;
    case TVGN_NEXTVISIBLE:
      answer = GetNextVisible(item);
      break;
    case TVGN_PREVIOUSVISIBLE:
      answer = GetPreviousVisible(item);
      break;
    case TVGN_DROPHILITE:
      answer = DropTargetNode();
      break;
    case TVGN_CARET:
      answer = FocusedNode();
      break;
    case TVGN_LASTVISIBLE:
      answer = GetLastVisible(nullptr);
      break;
    default:
      break;
  }
  return reinterpret_cast<LRESULT>(answer);
}

// ---- Standard actions ----

bool TDataStringTree::ExecuteAction(TUniAction& action) {
  // Select all and copy are tested ahead of the read-only check because they change no nodes; cut,
  // paste and delete are refused in a read-only tree.
  if (dynamic_cast<TUniEditSelectAll*>(&action)) {
    if (!SelectionOptions().Contains(toMultiSelect) || VisibleCount() == 0) return false;
    SelectAll(false);
    return true;
  }
  if (dynamic_cast<TUniEditCopy*>(&action)) return CopyToClipboard();
  if (ReadOnly()) return false;
  if (dynamic_cast<TUniEditCut*>(&action)) return CutToClipboard();
  if (dynamic_cast<TUniEditPaste*>(&action)) return PasteFromClipboard();
  if (dynamic_cast<TUniEditDelete*>(&action)) {
    if (SelectionCount() == 0) return false;
    DeleteSelectedNodes();
    return true;
  }
  return false;
}

bool TDataStringTree::UpdateAction(TUniAction& action) {
  // The result tells whether the action was answered here, not whether it is enabled. Without the
  // focus the tree answers none.
  if (!Focused()) return false;
  const bool cut = dynamic_cast<TUniEditCut*>(&action) != nullptr;
  const bool copy = dynamic_cast<TUniEditCopy*>(&action) != nullptr;
  if (cut || copy || dynamic_cast<TUniEditDelete*>(&action)) {
    // All three need a selection. Copy also needs a format to offer, delete a tree that may be
    // changed, and cut needs both.
    action.SetEnabled(SelectionCount() > 0 && (copy || !ReadOnly()) &&
                      (!(cut || copy) || !OfferedClipboardFormats().empty()));
    return true;
  }
  if (dynamic_cast<TUniEditPaste*>(&action)) {
    action.SetEnabled(!ReadOnly() && IsClipboardFormatAvailable(TreeGlobals().FormatTreeData));
    return true;
  }
  if (dynamic_cast<TUniEditSelectAll*>(&action)) {
    action.SetEnabled(SelectionOptions().Contains(toMultiSelect) && VisibleCount() > 0);
    return true;
  }
  return false;
}

// ---- Wheel panning ----

bool TDataStringTree::Panning() const {
  return TreeStates().Contains(tsWheelPanning) || TreeStates().Contains(tsWheelScrolling);
}

void TDataStringTree::StartPanningAt(int X, int Y) {
  if (!MiscOptions().Contains(toWheelPanning) || Panning()) return;
  // When all content fits into the window there is nothing to pan.
  if (RangeX() <= ClientWidth() && RangeY() <= ClientHeight()) return;
  panningAnchor_ = {X, Y};
  StartWheelPanning({X, Y});
}

void TDataStringTree::StartWheelPanning(TPoint Position) {
  HWND window = WindowHandle();
  StopTimer(ScrollTimer);
  // Set ahead of everything else, because StopWheelPanning returns at once when neither state is
  // set and could then not undo a start that failed halfway.
  DoStateChange({tsWheelPanning, tsWheelScrolling});
  RegisterPanningClass();
  POINT screen{Position.X, Position.Y};
  ::ClientToScreen(window, &screen);
  // The window of 32 by 32 pixels is centred on the press: at screen position 300, 200 its corner
  // is at 284, 184.
  panningWindow_ = CreateWindowExW(WS_EX_TOOLWINDOW, kPanningClass, nullptr, WS_POPUP, screen.x - 16, screen.y - 16,
                                   32, 32, window, nullptr, TreeModule(), nullptr);
  const bool wide = RangeX() > ClientWidth(), tall = RangeY() > ClientHeight();
  // The picture shows the directions in which the content is larger than the window.
  const wchar_t* name = wide && tall ? L"DT_MOVEALL" : wide ? L"DT_MOVEEW" : L"DT_MOVENS";
  panningPicture_ =
      static_cast<HBITMAP>(LoadImageW(TreeModule(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  const TPixelImage picture = ReadPixelBitmap(panningPicture_);
  // The window's shape: the picture's pixels that are not magenta.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  bool any = false;
  // The shape is gathered from runs of visible pixels, row by row. In a row whose pixels 5 to 9
  // are not magenta, x is 5, end stops at 10, and the run covers 5 up to but not including 10.
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width;) {
      if (picture.PixelColor(x, y) == clFuchsia) {
        ++x;
        continue;
      }
      int end = x;
      while (end < picture.Width && picture.PixelColor(end, y) != clFuchsia) ++end;
      HRGN run = CreateRectRgn(x, y, end, y + 1);
      CombineRgn(shape, shape, run, RGN_OR);
      DeleteObject(run);
      any = true;
      x = end;
    }
  }
  // Without one visible pixel, as when the bitmap could not be loaded, the start is undone. The
  // region is deleted here because no window has taken it yet.
  if (!any) {
    DeleteObject(shape);
    StopWheelPanning();
    throw EAssertionFailed("Invalid wheel panning image.");
  }
  // The system owns the region after this call, so it must not be deleted or used again.
  SetWindowRgn(panningWindow_, shape, FALSE);
  // Stored before the procedure is exchanged, so that the first paint already finds the picture.
  SetWindowLongPtrW(panningWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(panningPicture_));
  SetWindowLongPtrW(panningWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PanningWindowProc));
  // Shown without activation, so the tree's form stays the active one.
  ShowWindow(panningWindow_, SW_SHOWNOACTIVATE);
  ::SetFocus(window);
  // The capture keeps mouse moves coming when the pointer is outside the tree.
  SetCapture(window);
  AdjustPanningCursor(Position.X, Position.Y);
  SetTimer(ScrollTimer, 20);
}

void TDataStringTree::StopWheelPanning() {
  // Callers need not know whether panning is on: the destructor, the loss of focus and the
  // window's end call this without asking.
  if (!Panning()) return;
  StopTimer(ScrollTimer);
  // A capture that another window has taken meanwhile is left alone.
  if (GetCapture() == WindowHandle()) ReleaseCapture();
  DoStateChange({}, {tsWheelPanning, tsWheelScrolling});
  // The window goes before the bitmap that it paints.
  if (panningWindow_) DestroyWindow(panningWindow_);
  panningWindow_ = nullptr;
  if (panningPicture_) DeleteObject(panningPicture_);
  panningPicture_ = nullptr;
  panningCursor_ = nullptr;
  // AdjustPanningCursor skips a name it has set already, so the name is cleared; the next panning
  // would otherwise keep the plain arrow.
  panningCursorName_ = nullptr;
  ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// Picks the cursor from the distance to the anchor. Up to 7 pixels away on both axes it is the
// neutral one. When both directions scroll, dx -20 and dy 0 gives west, dx 3 and dy -30 north, dx
// 20 and dy 12 south-east. With one direction to scroll only the side of the anchor counts.
void TDataStringTree::AdjustPanningCursor(int X, int Y) {
  const bool wide = RangeX() > ClientWidth(), tall = RangeY() > ClientHeight();
  const int dx = X - panningAnchor_.X, dy = Y - panningAnchor_.Y;
  const wchar_t* name;
  if (std::abs(dx) <= 7 && std::abs(dy) <= 7) {
    name = !wide ? L"DT_MOVENS" : tall ? L"DT_MOVEALL" : L"DT_MOVEEW";
  } else if (wide && tall) {
    if (dx < -8)
      name = dy < -8 ? L"DT_MOVENW" : dy < 9 ? L"DT_MOVEW" : L"DT_MOVESW";
    else if (dx < 9)
      name = Y < panningAnchor_.Y ? L"DT_MOVEN" : L"DT_MOVES";
    else
      name = dy < -8 ? L"DT_MOVENE" : dy < 9 ? L"DT_MOVEE" : L"DT_MOVESE";
  } else if (wide) {
    name = X < panningAnchor_.X ? L"DT_MOVEW" : L"DT_MOVEE";
  } else {
    name = Y < panningAnchor_.Y ? L"DT_MOVEN" : L"DT_MOVES";
  }
  // Compares the addresses of the literals, not their text. Should equal names have different
  // addresses, the cursor is just loaded once more.
  if (name == panningCursorName_) return;
  panningCursorName_ = name;
  panningCursor_ = LoadCursorW(TreeModule(), name);
  if (panningCursor_) ::SetCursor(panningCursor_);
}

// ---- Input ----

TShiftState TDataStringTree::ShiftOf(WPARAM keys) {
  TShiftState shift;
  if (keys & MK_SHIFT) shift = shift + ssShift;
  if (keys & MK_CONTROL) shift = shift + ssCtrl;
  // Mouse messages report Shift and Ctrl in their key flags but not Alt, which is read from the
  // keyboard state.
  if (GetKeyState(VK_MENU) < 0) shift = shift + ssAlt;
  return shift;
}

TShiftState TDataStringTree::KeyShift() {
  TShiftState shift;
  // A negative key state means that the key is down.
  if (GetKeyState(VK_SHIFT) < 0) shift = shift + ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift = shift + ssCtrl;
  if (GetKeyState(VK_MENU) < 0) shift = shift + ssAlt;
  return shift;
}

LRESULT TDataStringTree::MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const int x = XOf(lParam), y = YOf(lParam);
  const TShiftState shift = ShiftOf(wParam);
  enum TKind { kDown, kUp, kDouble };
  struct TMouseRoute {
    UINT message;
    TKind kind;
    TMouseButton button;
  };
  static constexpr TMouseRoute routes[] = {
      {WM_LBUTTONDOWN, kDown, mbLeft},     {WM_RBUTTONDOWN, kDown, mbRight},     {WM_MBUTTONDOWN, kDown, mbMiddle},
      {WM_LBUTTONUP, kUp, mbLeft},         {WM_RBUTTONUP, kUp, mbRight},         {WM_MBUTTONUP, kUp, mbMiddle},
      {WM_LBUTTONDBLCLK, kDouble, mbLeft}, {WM_RBUTTONDBLCLK, kDouble, mbRight}, {WM_MBUTTONDBLCLK, kDouble, mbMiddle},
  };
  if (msg == WM_MOUSEMOVE) {
    // The leave notice works for one leave, so it is asked for on the first move and then not
    // again until WM_MOUSELEAVE clears the flag. A failed request is tried again with the next
    // move.
    if (!trackingLeave_) {
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, WindowHandle(), 0};
      trackingLeave_ = TrackMouseEvent(&track) != FALSE;
    }
    MouseMove(shift, x, y);
  }
  // A mouse move matches no entry of the table and goes straight on to the window layer.
  for (const TMouseRoute& route : routes) {
    if (route.message != msg) continue;
    if (route.kind == kDown)
      MouseDown(route.button, shift, x, y);
    else if (route.kind == kUp)
      MouseUp(route.button, shift, x, y);
    else
      MouseDblClick(route.button, shift, x, y);
    break;
  }
  // The right button's release ends in the system's context menu message.
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

void TDataStringTree::SetMouseCapture(bool Capture) {
  if (!HandleAllocated()) return;
  if (Capture)
    SetCapture(WindowHandle());
  else if (GetCapture() == WindowHandle())
    ReleaseCapture();
}

TSize TDataStringTree::DragThreshold() const { return {GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG)}; }

void TDataStringTree::TakeFocus() {
  HWND window = WindowHandle();
  if (window && IsWindowVisible(window) && IsWindowEnabled(window)) ::SetFocus(window);
}

uint16_t TDataStringTree::PadKeyOf(uint16_t Key) const {
  // The character the key types without Ctrl: layouts that put the pad's
  // operators elsewhere act like the pad.
  BYTE state[256] = {};
  // Without the keyboard state the key is passed back as it came.
  if (!GetKeyboardState(state)) return Key;
  // With Ctrl down the translation would give a control character instead of the printed one.
  state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0;
  WORD typed = 0;
  const UINT scan = MapVirtualKeyW(Key, MAPVK_VK_TO_VSC);
  // A result of 1 means exactly one character. A key that types '+' becomes keys::Add; one that
  // types nothing, a dead key or any other character stays as it is.
  if (ToAscii(Key, scan, state, &typed, 0) == 1) {
    // Once more, so that a dead key's state stays as it was.
    WORD again = 0;
    ToAscii(Key, scan, state, &again, 0);
    switch (static_cast<char>(typed & 0xFF)) {
      case '*':
        return keys::Multiply;
      case '+':
        return keys::Add;
      case '-':
        return keys::Subtract;
      case '/':
        return keys::Divide;
      default:
        break;
    }
  }
  return Key;
}

bool TDataStringTree::HintFocusAllowed() const {
  HWND window = WindowHandle();
  if (!window) return false;
  HWND root = GetAncestor(window, GA_ROOT);
  // In a tree that sits in a form, the form has to be active or the foreground window has to
  // belong to this process. A tree that is its own top window needs the focus.
  if (root && root != window) {
    DWORD process = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process);
    return GetActiveWindow() == root || process == GetCurrentProcessId();
  }
  return hasFocus_;
}

TPoint TDataStringTree::ClientToScreen(TPoint P) const {
  POINT p{P.X, P.Y};
  // Without a window the point comes back unchanged.
  if (HandleAllocated()) ::ClientToScreen(WindowHandle(), &p);
  return {p.x, p.y};
}

bool TDataStringTree::HintWindowGone() const { return TDataTreeHintWindow::Gone(); }

TDTEditLinkRef TDataStringTree::CreateDefaultEditLink(PDataNode, TColumnIndex) {
  return std::make_shared<TStringEditLink>(*this);
}

void TDataStringTree::ReleaseEditor(TDTEdit& edit) {
  // The edit may be in one of its own messages now: it goes once they are
  // done.
  for (const auto& child : Controls())
    if (child.get() == &edit) {
      if (edit.WindowHandle()) ShowWindow(edit.WindowHandle(), SW_HIDE);
      // The editor is hidden now and noted; the posted message frees it later. An edit that is not
      // among the tree's controls is ignored.
      retiredEditors_.push_back(&edit);
      if (HandleAllocated()) PostMessageW(WindowHandle(), kReleaseEditorsMessage, 0, 0);
      return;
    }
}

void TDataStringTree::FreeRetiredEditors() {
  std::vector<TDTEdit*> editors;
  // The list is swapped out first, so an editor retired while others are being deleted waits for
  // its own message instead of changing the list in use.
  editors.swap(retiredEditors_);
  for (TDTEdit* edit : editors)
    for (const auto& child : Controls())
      if (child.get() == edit) {
        // The noted pointer is used only once it is found among the controls that still exist. The
        // loop ends right after, since deleting changes the list it walks.
        DeleteControl(*edit);
        break;
      }
}

void TDataStringTree::CancelHint() { Application().CancelHint(); }

void TDataStringTree::ShowHelp(int Context) {
  if (Context > 0)
    Application().HelpContext(Context);
  else
    Application().HelpForWindow(Handle());
}

void TDataStringTree::ShowPopupMenu(TPopupMenu* Menu, TPoint Position) {
  if (!Menu || !HandleAllocated()) return;
  const TPoint screen = ClientToScreen(Position);
  Menu->PopupComponent = this;
  Menu->Popup(screen.X, screen.Y);
}

// Translates the window layer's request into the tree's own hint data and back. When HintShow
// declines, the request stays as it was.
bool TDataStringTree::HintRequested(THintRequest& request) {
  TTreeHintInfo info;
  info.CursorPos = {request.CursorPos.x, request.CursorPos.y};
  info.CursorRect = {request.CursorRect.left, request.CursorRect.top, request.CursorRect.right,
                     request.CursorRect.bottom};
  info.HintPos = {request.HintPos.x, request.HintPos.y};
  info.HintStr = FromW(request.Text);
  if (!HintShow(info)) return false;
  request.CursorRect = {info.CursorRect.Left, info.CursorRect.Top, info.CursorRect.Right, info.CursorRect.Bottom};
  request.HintPos = {info.HintPos.X, info.HintPos.Y};
  request.Text = ToW(info.HintStr);
  request.OwnWindow = info.OwnWindow;
  return true;
}

int TDataStringTree::HintPause(int pause) const {
  int value = pause;
  const_cast<TDataStringTree*>(this)->HintShowPause(value);
  return value;
}

void TDataStringTree::ShowOwnHint(const THintRequest& request) {
  // The hint window is made at first use and kept for later hints.
  if (!hintWindow_) hintWindow_ = std::make_unique<TDataTreeHintWindow>();
  // The rectangle is measured on its own and then moved to the hint position; an empty one means
  // that there is nothing to show.
  RECT r = hintWindow_->CalcHintRect(ScaleToDpi(400, Dpi()), HintData());
  if (IsRectEmpty(&r)) return;
  OffsetRect(&r, request.HintPos.x, request.HintPos.y);
  hintWindow_->ActivateHint(r);
}

void TDataStringTree::HideOwnHint() {
  if (hintWindow_) hintWindow_->ReleaseHint();
}

// ---- The window seam ----

void TDataStringTree::Invalidate() {
  // No background erase is asked for, because the rows paint every pixel and erasing would only
  // flicker.
  if (HandleAllocated()) ::InvalidateRect(WindowHandle(), nullptr, FALSE);
}

void TDataStringTree::InvalidateRect(const TRect* R) {
  if (!HandleAllocated()) return;
  if (!R) {
    ::InvalidateRect(WindowHandle(), nullptr, FALSE);
    return;
  }
  const RECT r = ToRECT(*R);
  ::InvalidateRect(WindowHandle(), &r, FALSE);
}

void TDataStringTree::RedrawRect(const TRect& R) {
  const RECT r = ToRECT(R);
  RedrawWindow(WindowHandle(), &r, nullptr,
               RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

void TDataStringTree::RedrawFrame() {
  if (HandleAllocated()) RedrawWindow(WindowHandle(), nullptr, nullptr, kRedrawFrame);
}

void TDataStringTree::RedrawWindowAndFrame() {
  if (HandleAllocated()) RedrawWindow(WindowHandle(), nullptr, nullptr, kRedrawWithFrame);
}

int TDataStringTree::ClientWidth() const {
  // Before the window exists the base class answers. A client rectangle starts at zero, so its
  // right edge is the width.
  if (!HandleAllocated()) return TCustomDataStringTree::ClientWidth();
  RECT r{};
  GetClientRect(WindowHandle(), &r);
  return r.right;
}

int TDataStringTree::ClientHeight() const {
  if (!HandleAllocated()) return TCustomDataStringTree::ClientHeight();
  RECT r{};
  GetClientRect(WindowHandle(), &r);
  return r.bottom;
}

ITreeCanvas* TDataStringTree::TreeCanvas() {
  // One pixel is enough, since this canvas serves to measure text outside a paint. It is kept
  // between calls, but the font is set each time because it may have changed.
  if (!measureBitmap_) {
    HDC screen = GetDC(nullptr);
    measureBitmap_ = std::make_unique<TGdiBitmap>(screen, resources_, 1, 1);
    ReleaseDC(nullptr, screen);
  }
  measureBitmap_->Canvas().SetFont(Font());
  return &measureBitmap_->Canvas();
}

void TDataStringTree::SetScrollBar(bool Vertical, const TScrollBarSetting& Setting, bool Redraw) {
  if (!HandleAllocated()) return;
  TScrollBarSetting& last = barSettings_[Vertical ? 1 : 0];
  bool& known = barSettingsKnown_[Vertical ? 1 : 0];
  // Settings that repeat the last ones are dropped without asking the system. Redraw is not part
  // of the comparison.
  if (known && last.Min == Setting.Min && last.Max == Setting.Max && last.Page == Setting.Page &&
      last.Pos == Setting.Pos && last.DisableNoScroll == Setting.DisableNoScroll)
    return;
  last = Setting;
  known = true;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL | (Setting.DisableNoScroll ? SIF_DISABLENOSCROLL : 0);
  info.nMin = Setting.Min;
  info.nMax = Setting.Max;
  // nPage is unsigned, so a negative page has to become 0 here; converted as it is, it would turn
  // into a huge number.
  info.nPage = static_cast<UINT>(std::max(0, Setting.Page));
  info.nPos = Setting.Pos;
  // The bar is drawn again only when its look changes: over a long tree a
  // page moves the thumb by less than a pixel, and drawing a bar costs the
  // window system more than painting the rows.
  const int bar = Vertical ? SB_VERT : SB_HORZ;
  SCROLLBARINFO before{};
  before.cbSize = sizeof before;
  // The look before is measured only when a redraw is wanted. If it cannot be measured, the bar
  // counts as changed and is drawn.
  const bool measured = Redraw && GetScrollBarInfo(WindowHandle(), Vertical ? OBJID_VSCROLL : OBJID_HSCROLL, &before);
  SetScrollInfo(WindowHandle(), bar, &info, FALSE);
  if (!Redraw) return;
  SCROLLBARINFO after{};
  after.cbSize = sizeof after;
  // A thumb that ran from 40 to 60 and still does after the new values, in the same place and with
  // the same states, needs no drawing.
  const bool same = measured && GetScrollBarInfo(WindowHandle(), Vertical ? OBJID_VSCROLL : OBJID_HSCROLL, &after) &&
                    before.xyThumbTop == after.xyThumbTop && before.xyThumbBottom == after.xyThumbBottom &&
                    EqualRect(&before.rcScrollBar, &after.rcScrollBar) &&
                    std::equal(std::begin(before.rgstate), std::end(before.rgstate), std::begin(after.rgstate));
  if (!same) SetScrollInfo(WindowHandle(), bar, &info, TRUE);
}

int TDataStringTree::ScrollBarPos(bool Vertical) const {
  if (!HandleAllocated()) return TCustomDataStringTree::ScrollBarPos(Vertical);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  GetScrollInfo(WindowHandle(), Vertical ? SB_VERT : SB_HORZ, &info);
  return info.nPos;
}

// The scroll message carries only 16 bits of the position; asking the bar gives the full number
// while the thumb of a long tree is dragged.
int TDataStringTree::ScrollBarTrackPos(bool Vertical) const {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(WindowHandle(), Vertical ? SB_VERT : SB_HORZ, &info);
  return info.nTrackPos;
}

void TDataStringTree::ShowScrollBar(bool Vertical, bool Show) {
  // Left out when the bar is already as wanted, because showing or hiding it changes the frame and
  // the client size.
  if (HandleAllocated() && ScrollBarShown(Vertical) != Show)
    ::ShowScrollBar(WindowHandle(), Vertical ? SB_VERT : SB_HORZ, Show ? TRUE : FALSE);
}

bool TDataStringTree::ScrollBarShown(bool Vertical) const {
  if (!HandleAllocated()) return false;
  return (GetWindowLongPtrW(WindowHandle(), GWL_STYLE) & (Vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

void TDataStringTree::ScrollClientArea(int DeltaX, int DeltaY, const TRect* Clip) {
  if (!HandleAllocated()) return;
  if (Clip) {
    const RECT r = ToRECT(*Clip);
    // The rectangle limits both what is moved and where it may be drawn, so pixels outside it stay
    // untouched.
    ScrollWindow(WindowHandle(), DeltaX, DeltaY, &r, &r);
  } else {
    ScrollWindow(WindowHandle(), DeltaX, DeltaY, nullptr, nullptr);
  }
}

void TDataStringTree::MoveChildWindows(int DeltaX, int DeltaY) {
  HWND window = WindowHandle();
  std::vector<HWND> children;
  // The children are collected first, because their number is needed to open the batch.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  if (children.empty()) return;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(children.size()));
  for (HWND child : children) {
    RECT r{};
    GetWindowRect(child, &r);
    // A child's position is set relative to its parent, so the screen rectangle is converted. A
    // child at 30, 40 with DeltaY -16 goes to 30, 24.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    // Each deferred move returns the handle to use next; once it is null the batch is lost and the
    // remaining children are passed over.
    if (batch)
      batch = DeferWindowPos(batch, child, nullptr, r.left + DeltaX, r.top + DeltaY, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (batch) EndDeferWindowPos(batch);
}

int TDataStringTree::HorizontalScrollBarHeight() const { return GetSystemMetrics(SM_CYHSCROLL); }

void TDataStringTree::ShowDragImage(bool Show) { ImageList_DragShowNolock(Show ? TRUE : FALSE); }

void TDataStringTree::DrawThemedButtonGlyphs(TPixelImage& Plus, TPixelImage& Minus) {
  HTHEME theme = resources_.Theme(tcTreeView);
  // Without a theme both images stay as the caller drew them.
  if (!theme) return;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (auto [image, state] : {std::pair{&Plus, GLPS_CLOSED}, std::pair{&Minus, GLPS_OPENED}}) {
    // The style's glyph at its own size: at higher resolutions it is larger
    // than the tree's own buttons, and squeezed into those it would be cut.
    SIZE size{ButtonSize, ButtonSize};
    // Accepts a glyph between one and four times ButtonSize on each axis. When the query fails or
    // a side lies outside that range, the tree's own size is used.
    if (FAILED(GetThemePartSize(theme, dc, TVP_GLYPH, state, nullptr, TS_TRUE, &size)) || size.cx < ButtonSize ||
        size.cy < ButtonSize || size.cx > 4 * ButtonSize || size.cy > 4 * ButtonSize)
      size = {ButtonSize, ButtonSize};
    if (size.cx != image->Width || size.cy != image->Height) {
      // The new image starts filled with the transparent colour, so what the glyph does not cover
      // stays clear.
      TPixelImage blank(size.cx, size.cy, ColorToPixel(image->TransparentColor));
      blank.Transparent = image->Transparent;
      blank.TransparentColor = image->TransparentColor;
      *image = std::move(blank);
    }
    HBITMAP bitmap = CreatePixelBitmap(*image);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, size.cx, size.cy};
    DrawThemeBackground(theme, dc, TVP_GLYPH, state, &r, nullptr);
    // The bitmap leaves the context before it is read and deleted, since a selected bitmap cannot
    // be deleted.
    SelectObject(dc, old);
    TPixelImage drawn = ReadPixelBitmap(bitmap);
    DeleteObject(bitmap);
    // If the pixels cannot be read back, the image from before the drawing stays.
    if (!drawn.Empty()) {
      drawn.Transparent = image->Transparent;
      drawn.TransparentColor = image->TransparentColor;
      *image = std::move(drawn);
    }
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

bool TDataStringTree::MousePosition(TPoint& Client, TPoint& Screen) const {
  POINT p{};
  // On failure neither output is written.
  if (!HandleAllocated() || !GetCursorPos(&p)) return false;
  Screen = {p.x, p.y};
  ::ScreenToClient(WindowHandle(), &p);
  Client = {p.x, p.y};
  return true;
}

bool TDataStringTree::TreeIsUnderPoint(TPoint Point) const {
  POINT p{Point.X, Point.Y};
  ::ClientToScreen(WindowHandle(), &p);
  // A window lying over the point makes this false, also one of the tree's own children such as an
  // open editor.
  return WindowFromPoint(p) == WindowHandle();
}

// The counter starts again from zero after about 49.7 days, so times are to be compared by their
// unsigned difference.
uint32_t TDataStringTree::TickCount() const { return GetTickCount(); }

bool TDataStringTree::IsControlVisible() const { return HandleAllocated() && IsWindowVisible(WindowHandle()); }

void TDataStringTree::SetWindowRedraw(bool Redraw) {
  // Drawing turned back on makes the window visible (the system sets its
  // visible style): a hidden tree is left as it is.
  if (HandleAllocated() && (!Redraw || Visible()))
    SendMessageW(WindowHandle(), WM_SETREDRAW, Redraw ? TRUE : FALSE, 0);
}

void TDataStringTree::UpdateWindow() {
  if (HandleAllocated()) ::UpdateWindow(WindowHandle());
}

void TDataStringTree::SetTimer(unsigned Id, unsigned Milliseconds) {
  // Without a callback the timer arrives as WM_TIMER in ScrollMessage. Setting an id that is
  // already running starts its time anew. Before the window exists no timer is started.
  if (HandleAllocated()) ::SetTimer(WindowHandle(), Id, Milliseconds, nullptr);
}

void TDataStringTree::KillTimer(unsigned Id) {
  if (HandleAllocated()) ::KillTimer(WindowHandle(), Id);
}

bool TDataStringTree::ThemesEnabled() const { return IsThemeActive() && IsAppThemed(); }

void TDataStringTree::ScrollNodeToTop(PDataNode Node) { SetTopNode(Node); }

}  // namespace qym::tree
