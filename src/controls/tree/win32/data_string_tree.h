// TDataStringTree: the string tree as a window of the program's window
// layer. It paints its rows through the core's PaintTree on GDI (also for
// WM_PRINTCLIENT), keeps its scroll bars in step, scrolls by bar, wheel and
// middle-button panning, follows focus, themes, system colours and fonts,
// keeps the header band in its non-client area with the border and bevels
// and hands the header its mouse, answers the platform's tree-view
// queries, takes part in OLE drag and drop and the clipboard through its
// data object and drag manager (tree_ole), shows its translucent drag
// pictures, and hears the validation worker through its window's message.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/tree/string_tree.h"
#include "controls/tree/win32/gdi_canvas.h"
#include "controls/tree/win32/tree_drag_image.h"
#include "controls/tree/win32/tree_editor.h"
#include "controls/tree/win32/tree_ole.h"
#include "controls/tree/win32/tree_hint_window.h"
#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_menus.h"

namespace qym::tree {

// The menus a tree asks its application for (OnGetPopupMenu) are the
// window layer's popup menus.
class TPopupMenu : public TUniPopupMenu {};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
enum TBevelEdge { beLeft, beTop, beRight, beBottom };
using TBevelEdges = TSet<TBevelEdge, uint8_t>;

class TDataStringTree : public TCustomDataStringTree, public TUniWinControl {
 public:
  TDataStringTree();
  ~TDataStringTree() override;

  std::wstring ClassName() const override { return L"TDataStringTree"; }
  TStringTreeOptions& TreeOptions() const {
    return static_cast<TStringTreeOptions&>(TCustomDataStringTree::TreeOptions());
  }

  // Both sides know these names: the window layer's meaning wins for the
  // window, the tree's for its cells.
  bool HandleAllocated() const override { return TUniWinControl::HandleAllocated(); }
  void RecreateWnd() override;
  // Whether the tree's own window has the keyboard focus (kept from the
  // focus messages: asking the system costs a trip to the window server).
  bool Focused() const override { return hasFocus_; }
  using TCustomDataStringTree::SetText;
  using TUniWinControl::SetText;
  using TUniWinControl::SetBounds;
  bool Enabled() const { return TCustomDataStringTree::Enabled(); }
  void SetEnabled(bool value);

  void Invalidate() override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  void RedrawFrame() override;
  void RedrawWindowAndFrame() override;
  void GetHeaderRect(int& Left, int& Top, int& Right, int& Bottom) const override;
  void RecalculateHeaderRect() override;
  void DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave = {}) override;

  // Frame.
  TBevelKind BevelKind() const { return bevelKind_; }
  void SetBevelKind(TBevelKind value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  TBevelEdges BevelEdges() const { return bevelEdges_; }
  void SetBevelEdges(TBevelEdges value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);
  // The header's rectangle in window coordinates, frame included.
  const RECT& HeaderRect() const { return headerRect_; }
  void UpdateHeaderRect();
  // The window's frame as negative sizes.
  void GetBorderDimensions(SIZE& Size) const;

  // Scaling: with toAutoChangeScale, DefaultNodeHeight, the indentation, the
  // margins and the header follow a change of resolution.
  void ChangeScale(int M, int D);

  // Wheel panning (a middle press leaves a direction picture).
  bool Panning() const;
  void StartWheelPanning(TPoint Position);
  void StopWheelPanning() override;
  void AdjustPanningCursor(int X, int Y);
  HWND PanningWindow() const { return panningWindow_; }

  // ---- The clipboard ----
  // Copy and cut put a data object of the selection on the clipboard and
  // mark the nodes; paste takes the tree data on the clipboard under the
  // focused node. Each answers whether it did anything (a paste that cannot
  // open the clipboard raises EDataTreeError "Clipboard operation failed.").
  virtual bool CopyToClipboard();
  virtual bool CutToClipboard();
  virtual bool PasteFromClipboard();
  // The tree data of a data object attached at TargetNode by Mode: moved
  // from Source itself when Optimized, else copied from the stream.
  bool ProcessOLEData(TBaseDataTree* Source, IDataObject* DataObject, PDataNode TargetNode, TDTNodeAttachMode Mode,
                      bool Optimized);
  // A text export as global memory (nullptr for a format that is no text).
  HGLOBAL ContentToClipboard(uint16_t Format, TDSTTextSourceType Source);
  // The standard edit actions while the tree has the focus: select all,
  // copy, and (unless read-only) cut, paste and delete of the selection.
  // Each answers whether it was carried out.
  bool ExecuteAction(TUniAction& action) override;
  bool UpdateAction(TUniAction& action) override;

  // ---- OLE drag and drop ----
  // The tree of this process a data object's data comes from, or none.
  TBaseDataTree* GetTreeFromDataObject(IDataObject* DataObject);
  // The tree's drag manager (made on first use).
  IDTDragManager* GetDragManager();
  // The formats the tree's data objects offer.
  TFormatEtcArray OfferedClipboardFormats();
  // Renders a format the data object does not hold itself.
  HRESULT RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard);
  // A drop on the tree (the drag manager's), after which the drop target
  // goes whatever happened.
  HRESULT OleDrop(IDataObject* DataObject, TBaseDataTree* Source, DWORD KeyState, TPoint Pt, DWORD& Effect);
  // OnCreateDataObject's object for a drag (a new reference), or none.
  IDataObject* DoCreateDataObject();
  const TDTDragImage& DragImage() const { return dragImage_; }
  const TDTDragImage& ColumnDragImage() const { return columnImage_; }
  // The application's own data object for drags, drag manager, formats and
  // rendering (Result preset E_FAIL).
  std::function<void(TDataStringTree& Sender, IDataObject*& DataObject)> OnCreateDataObject;
  std::function<void(TDataStringTree& Sender, IDTDragManager*& DragManager)> OnCreateDragManager;
  std::function<void(TDataStringTree& Sender, TFormatEtcArray& Formats)> OnGetUserClipboardFormats;
  std::function<void(TDataStringTree& Sender, const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard,
                     HRESULT& Result)>
      OnRenderOLEData;

  // Links kept by the tree's OLE objects.
  void DataObjectMade(TDTDataObject& Object) { dataObjects_.push_back(&Object); }
  void DataObjectGone(TDTDataObject& Object);
  void DragManagerGone(TDTDragManager& Manager);

  // The editor a finished edit leaves behind goes once its messages are
  // done.
  void ReleaseEditor(TDTEdit& edit);
  // Hints: the tree settles them for its rows and shows them in its own
  // hint window.
  bool NegotiatesHints() const override { return true; }
  bool HintRequested(THintRequest& request) override;
  int HintPause(int pause) const override;
  void ShowOwnHint(const THintRequest& request) override;
  void HideOwnHint() override;
  TDataTreeHintWindow* HintWindow() const { return hintWindow_.get(); }
  std::u16string ControlHint() const override {
    const std::wstring& hint = TUniWinControl::Hint();
    return std::u16string(hint.begin(), hint.end());
  }
  bool ControlShowHint() const override { return TUniWinControl::ShowHint(); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WindowCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual void PaintBorder(HDC DC);
  // Paints the header band; the header's own painting draws the columns.
  virtual void PaintHeaderBand(HDC DC, const RECT& R, int OffsetX);

  // The window seam.
  void InvalidateRect(const TRect* R) override;
  void RedrawRect(const TRect& R) override;
  ITreeCanvas* TreeCanvas() override;
  void SetScrollBar(bool Vertical, const TScrollBarSetting& Setting, bool Redraw) override;
  int ScrollBarPos(bool Vertical) const override;
  int ScrollBarTrackPos(bool Vertical) const override;
  void ShowScrollBar(bool Vertical, bool Show) override;
  bool ScrollBarShown(bool Vertical) const override;
  void ScrollClientArea(int DeltaX, int DeltaY, const TRect* Clip) override;
  void MoveChildWindows(int DeltaX, int DeltaY) override;
  int HorizontalScrollBarHeight() const override;
  void ShowDragImage(bool Show) override;
  void DrawThemedButtonGlyphs(TPixelImage& Plus, TPixelImage& Minus) override;
  bool MousePosition(TPoint& Client, TPoint& Screen) const override;
  bool TreeIsUnderPoint(TPoint Point) const override;
  uint32_t TickCount() const override;
  bool IsControlVisible() const override;
  void SetWindowRedraw(bool Redraw) override;
  void UpdateWindow() override;
  void SetTimer(unsigned Id, unsigned Milliseconds) override;
  void KillTimer(unsigned Id) override;
  bool ThemesEnabled() const override;
  void ScrollNodeToTop(PDataNode Node) override;
  void UpdateDesigner() override {}
  void SetMouseCapture(bool Capture) override;
  bool MouseCaptured() const override { return GetCapture() != nullptr; }
  TSize DragThreshold() const override;
  void TakeFocus() override;
  void DoBeep() override { MessageBeep(MB_OK); }
  uint16_t PadKeyOf(uint16_t Key) const override;
  bool HintFocusAllowed() const override;
  TPoint ClientToScreen(TPoint P) const override;
  bool HintWindowGone() const override;
  TDTEditLinkRef CreateDefaultEditLink(PDataNode Node, TColumnIndex Column) override;
  void CancelHint() override;
  void ShowPopupMenu(TPopupMenu* Menu, TPoint Position) override;
  // F1 reaches the tree's keys, which ask the nodes for their help.
  bool TakesHelpKey() const override { return true; }
  void ShowHelp(int Context) override;
  // Drag and drop.
  void RegisterDropTarget(bool Register) override;
  void StartPendingDrag() override;
  uint32_t RunDragLoop(TPoint P, uint32_t AllowedEffects) override;
  void DoEndDrag(int X, int Y) override;
  bool OwnDragImageVisible() const override { return dragImage_.Visible(); }
  void ShowOwnDragImage(bool Show) override;
  bool OwnDragImageWillMove(TPoint Screen) const override { return dragImage_.WillMove(Screen); }
  void MoveOwnDragImage(TPoint Screen) override { dragImage_.MoveImageTo(Screen, false); }
  void UpdateWindowAndDragImage(TBaseDataTree& Source, const TRect& TreeRect, bool UpdateNCArea,
                                bool ReshowDragImage) override;
  TPoint ScreenToClient(TPoint P) const override;
  void OleClearClipboard() override;
  // The picture of the dragged selection, centred on the hot spot.
  void PrepareDragImage(TPoint HotSpot, IDataObject* DataObject);
  // The drag loop swallowed the button's release: the tree sends itself one.
  void DragFinished();
  // A drag among the trees of this program (dtVCL): the tree holds the
  // mouse; the tree under it is its target, asked as an OLE target is;
  // the release drops, Escape or a lost capture cancels.
  void BeginClassDrag();
  void ClassDragMove();
  void EndClassDrag(bool Drop);
  TDataStringTree* classTarget_ = nullptr;
  uint32_t classEffect_ = 0;
  // The header.
  void RepaintHeaderRect(int Left, int Right, bool WholeHeader) override;
  void PrepareColumnDragImage(TColumnIndex Column, TPoint HotSpot) override;
  void MoveColumnDragImage(TPoint Screen, bool ForceRepaint) override;
  void EndColumnDragImage() override;
  bool PointInTreeWindow(TPoint Screen) const override;
  void ShowHeaderPopupMenu(TPoint Screen) override;
  bool HasBevel() const override { return bevelKind_ != bkNone; }
  int FrameBorderWidth() const override { return borderWidth_; }
  // The validation worker's messages.
  void SendTreeStateChange(uint32_t EnterBits, uint32_t LeaveBits) override;
  void PumpStateMessages() override;

 private:
  // The groups of messages WndProc hands a message to in turn: each answers
  // the messages it handles, none for the rest.
  std::optional<LRESULT> WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> NonClientMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> ScrollMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> KeyboardMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> PointerMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> CommandMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> HeaderMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  HCURSOR CursorHandle(int Cursor) const;
  // Links of OLE objects that outlive the tree are cut; the clipboard keeps
  // the tree's data rendered.
  void DetachOle();
  // The trees of this process (a data object's reference names one).
  static void NoteLive(TDataStringTree* Tree, bool Live);
  // A move of a dragged selection may take the picture off the screen
  // while the window paints under it.
  bool TakeDragImageOff();
  void PaintWindow();
  void PrintClient(HDC dc, LPARAM flags);
  void PaintNonClient(HRGN region);
  void FrameChanged();
  void HandleSize();
  void HandleSetFont(HFONT font);
  void HandleKillFocus();
  void HandleCancelMode();
  void FollowThemes();
  void TearDownWindow();
  LRESULT TreeViewQuery(UINT msg, WPARAM wParam, LPARAM lParam);
  bool IsLiveNode(PDataNode Node) const;
  static TShiftState ShiftOf(WPARAM keys);
  static TShiftState KeyShift();
  LRESULT MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void FreeRetiredEditors();
  static constexpr UINT kReleaseEditorsMessage = WM_APP + 40;
  std::vector<TDTEdit*> retiredEditors_;
  void StartPanningAt(int X, int Y);

  TGdiResources resources_;
  std::unique_ptr<TGdiBitmap> measureBitmap_;  // the surface TreeCanvas measures on
  HFONT font_ = nullptr;
  RECT headerRect_{};
  TBevelKind bevelKind_ = bkNone;
  TBevelCut bevelInner_ = bvRaised;
  TBevelCut bevelOuter_ = bvLowered;
  TBevelEdges bevelEdges_{beLeft, beTop, beRight, beBottom};
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  bool ctl3D_ = true;
  // Panning.
  HWND panningWindow_ = nullptr;
  HBITMAP panningPicture_ = nullptr;
  HCURSOR panningCursor_ = nullptr;
  const wchar_t* panningCursorName_ = nullptr;
  int scaledDpi_ = 96;  // the dpi the tree's measures are scaled for
  bool hasFocus_ = false;
  bool trackingLeave_ = false;  // the window is told when the mouse leaves
  std::unique_ptr<TDataTreeHintWindow> hintWindow_;
  // OLE.
  dragdrop::TComPtr<IDTDragManager> dragManager_;
  std::vector<TDTDataObject*> dataObjects_;
  bool dropTargetRegistered_ = false;
  TDTDragImage dragImage_;
  TDTDragImage columnImage_;
  // The window the worker sends its messages to (read on its thread).
  std::atomic<HWND> stateWindow_{nullptr};
  // What the scroll bars were last given (unchanged settings are not sent).
  TScrollBarSetting barSettings_[2];
  bool barSettingsKnown_[2] = {false, false};
};

}  // namespace qym::tree
