// The tree window's drag and drop, clipboard, drag pictures, header mouse
// and the validation worker's messages.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <set>

#include "controls/dragdrop/win32/ole_media.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_transfer.h"
#include "controls/tree/win32/data_string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"

namespace qym::tree {

namespace {

// The set is built on first use, so it does not depend on the order in which static objects are
// initialised. It holds plain pointers and owns no tree. Nothing locks it, so its users have to
// stay on one thread.
std::set<TDataStringTree*>& LiveTrees() {
  static std::set<TDataStringTree*> trees;
  return trees;
}

// The signed coordinates a mouse message carries.
POINT PointOf(LPARAM lParam) {
  // The cast to short brings the sign back. On a monitor to the left of the primary one x can be
  // -5, which travels as the word 0xFFFB; LOWORD alone would make that 65531.
  return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// GetKeyState sets the top bit of its short while a key is down, so a negative value means held.
// It reports the keys as of the message being handled, not as of this instant.
TShiftState KeysNow() {
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  return shift;
}

}  // namespace

// GetTreeFromDataObject and ClassDragMove find trees through this set and call into what they
// find, so a tree must be taken out before it is destroyed. Adding a tree twice or removing one
// that is not there changes nothing.
void TDataStringTree::NoteLive(TDataStringTree* Tree, bool Live) {
  if (Live)
    LiveTrees().insert(Tree);
  else
    LiveTrees().erase(Tree);
}

// ---- OLE objects ----

IDTDragManager* TDataStringTree::GetDragManager() {
  // The manager is made on the first request and kept until DetachOle resets it; a later request
  // then makes a new one. The event may supply its own manager, and when it leaves the pointer
  // null the built-in one is created.
  if (!dragManager_) {
    IDTDragManager* custom = nullptr;
    if (OnCreateDragManager) OnCreateDragManager(*this, custom);
    dragManager_ = dragdrop::TComPtr<IDTDragManager>(custom ? custom
                                                            : static_cast<IDTDragManager*>(TDTDragManager::Create(this)));
  }
  return dragManager_.Get();
}

// Drops the pointer so that DetachOle and OleClearClipboard no longer call into an object that is
// gone. An object that is not in the list is ignored.
void TDataStringTree::DataObjectGone(TDTDataObject& Object) {
  dataObjects_.erase(std::remove(dataObjects_.begin(), dataObjects_.end(), &Object), dataObjects_.end());
}

// Nothing to undo here: unlike the data objects, managers are not kept in a list. Only
// dragManager_ refers to one, and DetachOle resets it.
void TDataStringTree::DragManagerGone(TDTDragManager&) {}

// Gives null when no handler is set or the handler supplies nothing, so the caller needs a
// fallback of its own.
IDataObject* TDataStringTree::DoCreateDataObject() {
  IDataObject* object = nullptr;
  if (OnCreateDataObject) OnCreateDataObject(*this, object);
  return object;
}

// The order matters: the flush asks the data object for its contents once more, so it has to come
// before the loop that detaches the objects from the tree. The drag manager goes last.
void TDataStringTree::DetachOle() {
  // The clipboard keeps the tree's data: rendered now, while the nodes are
  // still there.
  for (TDTDataObject* object : dataObjects_)
    if (object->IsClipboardCopy() && OleIsCurrentClipboard(object) == S_OK) {
      // OleFlushClipboard calls back into the object to fetch the offered formats. The state is
      // set only around that call, so code running inside it can tell that a flush is under way.
      DoStateChange({tsClipboardFlushing});
      OleFlushClipboard();
      DoStateChange({}, {tsClipboardFlushing});
      // Only one object can be the current clipboard. The flush also releases the clipboard's
      // reference to it, which may shorten dataObjects_ through DataObjectGone, so the loop must
      // not step on from here.
      break;
    }
  for (TDTDataObject* object : dataObjects_) object->Detach();
  dataObjects_.clear();
  if (dragManager_) {
    // Only the built-in manager has a Detach to call. One supplied by OnCreateDragManager fails
    // the cast and is merely released.
    if (auto* own = dynamic_cast<TDTDragManager*>(dragManager_.Get())) own->Detach();
    dragManager_.Reset();
  }
}

// Empties the clipboard only while it holds an object of this tree; what another tree or program
// put there stays.
void TDataStringTree::OleClearClipboard() {
  for (TDTDataObject* object : dataObjects_)
    if (object->IsClipboardCopy() && OleIsCurrentClipboard(object) == S_OK) {
      // Clearing releases the clipboard's reference, and DataObjectGone may then change the list
      // being walked, hence the return right after it.
      OleSetClipboard(nullptr);
      return;
    }
}

// The handler sees the native formats already filled in. An empty result makes CopyToClipboard and
// CutToClipboard refuse.
TFormatEtcArray TDataStringTree::OfferedClipboardFormats() {
  TFormatEtcArray formats = GetNativeClipboardFormats();
  if (OnGetUserClipboardFormats) OnGetUserClipboardFormats(*this, formats);
  return formats;
}

// Turns the tree reference in a data object back into a pointer. The result is null when the
// object lacks the format, the bytes cannot be read, another process wrote them, or the tree is no
// longer alive.
TBaseDataTree* TDataStringTree::GetTreeFromDataObject(IDataObject* DataObject) {
  if (!DataObject) return nullptr;
  FORMATETC format{TreeGlobals().FormatTreeReference, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(DataObject->GetData(&format, &medium))) return nullptr;
  std::string bytes;
  bool empty = false;
  const bool read = dragdrop::ReadMediumBytes(medium, bytes, empty);
  // The bytes are already copied into a string, so the medium can go before they are parsed, and
  // no later return has to release it.
  ReleaseStgMedium(&medium);
  uint32_t process = 0;
  uintptr_t address = 0;
  // An address means something only in the process that wrote it; one from elsewhere could equal a
  // local tree's by chance. The loop below compares base class pointers, since a TBaseDataTree
  // part need not start at the same address as the whole object.
  if (!read || !ReadTreeReference(bytes, process, address) || process != GetCurrentProcessId()) return nullptr;
  // Only a tree that still lives is taken at its word.
  for (TDataStringTree* tree : LiveTrees())
    if (reinterpret_cast<uintptr_t>(static_cast<TBaseDataTree*>(tree)) == address) return tree;
  return nullptr;
}

// Tries three sources in turn: the node chunks for the tree's own format, then the content as
// text, then the OnRenderOLEData event. The result starts as E_FAIL, so without a handler an
// unknown format is refused. The medium is cleared first so that a failure leaves no stale handle
// in it.
HRESULT TDataStringTree::RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard) {
  Medium = STGMEDIUM{};
  if (FormatEtcIn.cfFormat == TreeGlobals().FormatTreeData && (FormatEtcIn.tymed & (TYMED_ISTREAM | TYMED_HGLOBAL))) {
    const std::string chunks = TransferNodeChunks(ForClipboard);
    // A caller that accepts both media gets the stream.
    if (FormatEtcIn.tymed & TYMED_ISTREAM) {
      IStream* stream = nullptr;
      // TRUE lets the stream free its memory along with its last reference, so releasing the
      // medium is all the receiver has to do.
      if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return E_OUTOFMEMORY;
      ULONG written = 0;
      if (!chunks.empty()) stream->Write(chunks.data(), static_cast<ULONG>(chunks.size()), &written);
      // Writing leaves the position behind the last byte. Without this rewind the receiver would
      // start reading at the end and get nothing.
      LARGE_INTEGER start{};
      stream->Seek(start, STREAM_SEEK_SET, nullptr);
      Medium.tymed = TYMED_ISTREAM;
      Medium.pstm = stream;
      return S_OK;
    }
    // With no chunks the stream form still succeeds and is empty, while the memory form reports
    // failure.
    if (chunks.empty()) return E_FAIL;
    // Global memory may be larger than what was asked for, so the block carries its own length in
    // front. ProcessOLEData takes that off again through ReadTreeDataBlock.
    HGLOBAL block = dragdrop::GlobalFromBytes(TreeDataBlock(chunks));
    if (!block) return E_OUTOFMEMORY;
    Medium.tymed = TYMED_HGLOBAL;
    Medium.hGlobal = block;
    return S_OK;
  }
  // A clipboard request can come long after the copy, when the selection has changed, so it is
  // answered from the cut or copy set. A drag is answered from the current selection.
  if (FormatEtcIn.tymed & TYMED_HGLOBAL)
    if (HGLOBAL text = ContentToClipboard(FormatEtcIn.cfFormat, ForClipboard ? tstCutCopySet : tstSelected)) {
      Medium.tymed = TYMED_HGLOBAL;
      Medium.hGlobal = text;
      return S_OK;
    }
  HRESULT result = E_FAIL;
  if (OnRenderOLEData) OnRenderOLEData(*this, FormatEtcIn, Medium, ForClipboard, result);
  return result;
}

// An empty optional becomes a null handle, which sends RenderOLEData on to its event. An empty
// string is different: it is still content and still goes to GlobalFromBytes.
HGLOBAL TDataStringTree::ContentToClipboard(uint16_t Format, TDSTTextSourceType Source) {
  const std::optional<std::string> bytes = ContentToClipboardBytes(Format, Source);
  return bytes ? dragdrop::GlobalFromBytes(*bytes) : nullptr;
}

// ---- The clipboard ----

// A tree that offers no format has nothing to put there: the clipboard
// keeps what it holds.
bool TDataStringTree::CopyToClipboard() {
  if (SelectionCount() == 0 || OfferedClipboardFormats().empty()) return false;
  // The clipboard takes its own reference, so the object outlives this local pointer. The data is
  // fetched from it only when somebody asks or when DetachOle flushes.
  dragdrop::TComPtr<TDTDataObject> object(TDTDataObject::Create(this, true));
  if (FAILED(OleSetClipboard(object.Get()))) return false;
  // Reached only after the clipboard has accepted the object; a failed set returns without noting
  // a copy.
  NoteCutOrCopy(false);
  return true;
}

bool TDataStringTree::CutToClipboard() {
  // A read-only tree can still be copied from, but a cut is refused because it is meant to end
  // with the nodes leaving the tree.
  if (ReadOnly() || SelectionCount() == 0 || OfferedClipboardFormats().empty()) return false;
  dragdrop::TComPtr<TDTDataObject> object(TDTDataObject::Create(this, true));
  if (FAILED(OleSetClipboard(object.Get()))) return false;
  NoteCutOrCopy(true);
  return true;
}

// Two kinds of failure are kept apart: a clipboard that cannot be opened raises EDataTreeError,
// while a read-only tree or data the tree cannot use gives false.
bool TDataStringTree::PasteFromClipboard() {
  if (ReadOnly()) return false;
  dragdrop::TComPtr<IDataObject> data;
  if (FAILED(OleGetClipboard(data.Out())) || !data)
    throw EDataTreeError("Clipboard operation failed.", hcTFClipboardFailed);
  TBaseDataTree* source = GetTreeFromDataObject(data.Get());
  // With a cut pending in a live tree of this process the nodes themselves can be moved. In other
  // cases, such as a copy or data from another process, they are rebuilt from the bytes.
  const bool optimized = source && source->TreeStates().Contains(tsCutPending);
  const bool result = ProcessOLEData(source, data.Get(), FocusedNode(), DefaultPasteMode(), optimized);
  // The source is null here when the data came from outside this process or its tree is gone.
  if (result) FinishPasteFrom(source);
  return result;
}

// Inserts nodes at the target in one of two ways: moved straight over from the source tree, or
// read from the data object's chunks. Optimized has an effect only together with a source; without
// one the bytes are read as usual.
bool TDataStringTree::ProcessOLEData(TBaseDataTree* Source, IDataObject* DataObject, PDataNode TargetNode,
                                     TDTNodeAttachMode Mode, bool Optimized) {
  FORMATETC format{TreeGlobals().FormatTreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM | TYMED_HGLOBAL};
  if (ReadOnly() || !DataObject || DataObject->QueryGetData(&format) != S_OK) return false;
  if (Optimized && Source) {
    MoveTransferredNodes(*Source, TargetNode, Mode);
    return true;
  }
  STGMEDIUM medium{};
  if (FAILED(DataObject->GetData(&format, &medium))) return false;
  std::string bytes;
  bool empty = false;
  const bool read = dragdrop::ReadMediumBytes(medium, bytes, empty);
  // Kept before the release, because the medium may not be looked at afterwards.
  const DWORD kind = medium.tymed;
  ReleaseStgMedium(&medium);
  if (!read) return false;
  // This is a view into bytes, not a copy. ReadTreeDataBlock may narrow it to the part behind the
  // length, and the stream below reads through it, so bytes must live until the nodes are added.
  std::string_view chunks = bytes;
  // Global memory holds the length first; a stream the chunks alone, unless
  // the system made the stream of a block another process put on the
  // clipboard (its first 32 bits are then the length of the rest, which no
  // node chunk starts with).
  if (kind == TYMED_HGLOBAL || TreeDataBlockAsStream(bytes)) {
    if (!ReadTreeDataBlock(bytes, chunks)) return false;
  }
  TReadOnlyMemoryStream stream(chunks.data(), chunks.size());
  AddNodesFromStream(stream, TargetNode, Mode, Source == this);
  return true;
}

// ---- Drag and drop ----

void TDataStringTree::RegisterDropTarget(bool Register) {
  // Registration belongs to a window handle, so there is nothing to do without one.
  // dropTargetRegistered_ keeps the calls in pairs: Windows refuses to register a window twice or
  // to revoke one that is not registered.
  if (!HandleAllocated()) return;
  if (Register) {
    if (dropTargetRegistered_) return;
    dragdrop::TComPtr<IDropTarget> target;
    if (IDTDragManager* manager = GetDragManager())
      manager->QueryInterface(IID_IDropTarget, target.OutVoid());
    // The flag is set only on success, so a later call tries again after a failure.
    if (target && SUCCEEDED(RegisterDragDrop(WindowHandle(), target.Get()))) dropTargetRegistered_ = true;
  } else if (dropTargetRegistered_) {
    RevokeDragDrop(WindowHandle());
    dropTargetRegistered_ = false;
  }
}

// Chooses between two kinds of drag. The class drag is driven by mouse messages and returns at
// once; for an OLE drag the base class goes first and DoDragging then starts from the point of the
// last click.
void TDataStringTree::StartPendingDrag() {
  if (TreeStates().Contains(tsVCLDragPending)) {
    BeginClassDrag();
    return;
  }
  TCustomDataStringTree::StartPendingDrag();
  if (DragType() == dtOLE) DoDragging(LastClickPos());
}

namespace {

// The keys and buttons held now, as a drag's key state.
uint32_t KeyStateNow() {
  // The bits are combined: a left button drag with Ctrl held gives kKeyLeftButton | kKeyControl.
  uint32_t state = 0;
  if (GetKeyState(VK_LBUTTON) < 0) state |= kKeyLeftButton;
  if (GetKeyState(VK_RBUTTON) < 0) state |= kKeyRightButton;
  if (GetKeyState(VK_SHIFT) < 0) state |= kKeyShift;
  if (GetKeyState(VK_CONTROL) < 0) state |= kKeyControl;
  if (GetKeyState(VK_MENU) < 0) state |= kKeyAlt;
  return state;
}

}  // namespace

// Starts a drag between trees of this process without OLE. ClassDragMove then follows the mouse
// and keeps the tree beneath it in classTarget_, and EndClassDrag finishes with a drop or a leave.
void TDataStringTree::BeginClassDrag() {
  if (!HandleAllocated()) return;
  // A focused node that is not selected joins the selection first, so that it takes part in the
  // drag.
  if (FocusedNode() && !GetSelected(FocusedNode())) SetSelected(FocusedNode(), true);
  // EndClassDrag returns at once unless tsVCLDragging is set, so the state has to be entered
  // before anything can end the drag.
  DoStateChange({tsVCLDragging}, {tsVCLDragPending, tsClearPending});
  classTarget_ = nullptr;
  classEffect_ = DROPEFFECT_NONE;
  DoStartDrag();
  // With the capture held, mouse messages keep coming to this window while the pointer is over
  // others.
  SetCapture(WindowHandle());
  // One step runs now, so target and cursor are right even before the mouse moves again.
  ClassDragMove();
}

void TDataStringTree::ClassDragMove() {
  POINT screen{};
  GetCursorPos(&screen);
  TDataStringTree* target = nullptr;
  // Climbs from the window under the pointer through its parents until one belongs to a live tree.
  // A child control inside a tree therefore counts as that tree.
  for (HWND window = WindowFromPoint(screen); window && !target; window = GetParent(window))
    for (TDataStringTree* tree : LiveTrees())
      if (tree->HandleAllocated() && tree->WindowHandle() == window && IsWindowVisible(window)) target = tree;
  const TPoint at{screen.x, screen.y};
  // Both effects are offered, and the target may narrow them in DragEnter or DragOver.
  uint32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // On a change of target the old one is left before the new one is entered, so each tree sees its
  // enter and leave in pairs. While the target stays the same it gets DragOver only.
  if (target != classTarget_) {
    if (classTarget_) classTarget_->DragLeave(this);
    classTarget_ = target;
    if (target && !target->DragEnter(this, KeyStateNow(), at, effect)) effect = DROPEFFECT_NONE;
  } else if (target && !target->DragOver(this, KeyStateNow(), dsDragMove, at, effect)) {
    effect = DROPEFFECT_NONE;
  }
  // The scroll flag says nothing about whether a drop is accepted, so it is masked out. Move with
  // scroll becomes plain move; scroll alone becomes no effect and shows the "no" cursor.
  classEffect_ = target ? effect & ~DROPEFFECT_SCROLL : DROPEFFECT_NONE;
  ::SetCursor(LoadCursorW(nullptr, classEffect_ == DROPEFFECT_NONE ? IDC_NO : IDC_ARROW));
}

void TDataStringTree::EndClassDrag(bool Drop) {
  // Makes a second call harmless once the drag has ended.
  if (!TreeStates().Contains(tsVCLDragging)) return;
  TDataStringTree* target = classTarget_;
  classTarget_ = nullptr;
  DoStateChange({}, {tsVCLDragging});
  // ReleaseCapture notifies the window before it returns. The state and classTarget_ are cleared
  // by then, so ending the drag again from inside that message stops at the check above.
  if (GetCapture() == WindowHandle()) ReleaseCapture();
  if (target) {
    POINT screen{};
    GetCursorPos(&screen);
    uint32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    TShiftState shift;
    TPoint client;
    // The effect from the last ClassDragMove decides whether a drop is tried, and BeginDrop can
    // still refuse it. Otherwise the target only sees a leave. No data object is passed, since the
    // target receives the source tree itself.
    if (Drop && classEffect_ != DROPEFFECT_NONE &&
        target->BeginDrop(this, KeyStateNow(), {screen.x, screen.y}, effect, shift, client))
      target->DoDragDrop(this, nullptr, {}, shift, client, effect, target->DropMode());
    else
      target->DragLeave(this);
    target->EndDrop();
  }
  classEffect_ = DROPEFFECT_NONE;
  TPoint client, screen;
  if (!MousePosition(client, screen)) client = LastClickPos();
  DoEndDrag(client.X, client.Y);
}

// Runs the modal OLE drag and returns only when it is over. The result is the effect of a
// completed drop; a cancelled drag, or a missing manager, data object or drop source, gives
// DROPEFFECT_NONE.
uint32_t TDataStringTree::RunDragLoop(TPoint P, uint32_t AllowedEffects) {
  IDTDragManager* manager = GetDragManager();
  if (!manager) return DROPEFFECT_NONE;
  dragdrop::TComPtr<IDataObject> data(manager->CurrentDataObject());
  dragdrop::TComPtr<IDropSource> source;
  manager->QueryInterface(IID_IDropSource, source.OutVoid());
  if (!data || !source) return DROPEFFECT_NONE;
  PrepareDragImage(P, data.Get());
  // The drag loop takes the mouse itself.
  SetMouseCapture(false);
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT result = ::DoDragDrop(data.Get(), source.Get(), AllowedEffects, &effect);
  manager->ForceTargetLeave();
  TPoint client, screen;
  // Without a readable mouse position the drag is taken to end where it began.
  if (!MousePosition(client, screen)) client = P;
  DoEndDrag(client.X, client.Y);
  dragImage_.EndDrag();
  // OLE reports a finished drop with DRAGDROP_S_DROP alone. After a cancel the effect may still
  // hold something, so it is not passed on.
  return result == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

void TDataStringTree::DoEndDrag(int X, int Y) {
  TCustomDataStringTree::DoEndDrag(X, Y);
  DragFinished();
}

// The drag loop takes the button release for itself, so the window would go on believing the
// button is down. The matching button-up message is sent to it here.
void TDataStringTree::DragFinished() {
  if (HandleAllocated()) {
    TPoint client, screen;
    if (MousePosition(client, screen)) {
      const UINT message = TreeStates().Contains(tsRightButtonDown)    ? WM_RBUTTONUP
                           : TreeStates().Contains(tsMiddleButtonDown) ? WM_MBUTTONUP
                                                                       : WM_LBUTTONUP;
      // Sent rather than posted: the window handles it before the drag states are left below, so
      // its handler still sees them.
      SendMessageW(WindowHandle(), message, 0, MAKELPARAM(client.X, client.Y));
    }
  }
  DoStateChange({}, {tsUserDragObject, tsVCLDragging, tsVCLDragPending});
}

// Carries an OLE drop through BeginDrop, DoDragDrop and EndDrop. A refusal by BeginDrop returns
// E_FAIL with no effect. Exceptions are turned into E_UNEXPECTED, because none may cross a COM
// call into the caller.
HRESULT TDataStringTree::OleDrop(IDataObject* DataObject, TBaseDataTree* Source, DWORD KeyState, TPoint Pt,
                                 DWORD& Effect) {
  uint32_t effect = Effect;
  TShiftState shift;
  TPoint client;
  HRESULT result = E_FAIL;
  try {
    if (BeginDrop(Source, KeyState, Pt, effect, shift, client)) {
      std::vector<uint16_t> formats;
      dragdrop::TComPtr<IEnumFORMATETC> list;
      if (DataObject && SUCCEEDED(DataObject->EnumFormatEtc(DATADIR_GET, list.Out())) && list) {
        FORMATETC format{};
        // Formats are fetched one at a time; only then does COM allow the count pointer to be
        // null.
        while (list->Next(1, &format, nullptr) == S_OK) {
          formats.push_back(format.cfFormat);
          // The enumerator allocates the target device and leaves it to the receiver to free.
          if (format.ptd) CoTaskMemFree(format.ptd);
        }
      }
      DoDragDrop(Source, DataObject, formats, shift, client, effect, DropMode());
      result = S_OK;
    } else {
      effect = DROPEFFECT_NONE;
    }
  } catch (...) {
    result = E_UNEXPECTED;
    effect = DROPEFFECT_NONE;
  }
  // Runs after a drop, a refusal and an exception alike, so the drop state is ended in each case.
  EndDrop();
  Effect = effect;
  return result;
}

// Paints the part of the tree around the hot spot into a bitmap of DragWidth by DragHeight and
// hands it to dragImage_. Without a window, or with a size of zero, the drag goes on with no
// picture.
void TDataStringTree::PrepareDragImage(TPoint HotSpot, IDataObject* DataObject) {
  if (DragImageKind() == diNoImage || !HandleAllocated()) return;
  const int width = static_cast<int>(DragWidth()), height = static_cast<int>(DragHeight());
  if (width <= 0 || height <= 0) return;
  const TPoint inTree{HotSpot.X - OffsetX(), HotSpot.Y - OffsetY()};
  // The right and bottom edges are worked out from the left and top ones, so an odd size is kept:
  // a width of 201 starts 100 to the left and still spans 201.
  const TRect full{inTree.X - width / 2, inTree.Y - height / 2, inTree.X - width / 2 + width,
                   inTree.Y - height / 2 + height};
  TRect window = full;
  TPoint target{0, 0};
  // The tree has nothing left of 0. With the hot spot at x 30 and a width of 200 the left edge is
  // -70, so painting starts at tree x 0 but 70 pixels into the bitmap, and those 70 keep the fill
  // colour.
  if (window.Left < 0) {
    target.X = -window.Left;
    window.Left = 0;
  }
  if (window.Top < 0) {
    target.Y = -window.Top;
    window.Top = 0;
  }
  HDC screen = GetDC(nullptr);
  TGdiBitmap bitmap(screen, resources_, width, height);
  ReleaseDC(nullptr, screen);
  bitmap.Canvas().FillRect({0, 0, width, height}, Color());
  PaintTree(bitmap.Canvas(), window, target,
            DragImageKind() == diMainColumnOnly ? DragImageMainColumnPaintFlags : DragImagePaintFlags, true);
  // GDI may hold drawing back in a batch; it has to be carried out before the pixels are read
  // directly.
  GdiFlush();
  // The unclipped rectangle is used, so the picture stays centred on the hot spot even where the
  // tree had nothing to paint.
  const TPoint position = ClientToScreen({full.Left + OffsetX(), full.Top + OffsetY()});
  // The same colour the bitmap was filled with, so the background can be told from what was
  // painted on it.
  dragImage_.KeyColor = Color();
  dragImage_.PrepareDrag(bitmap.Bitmap(), bitmap.Pixels(), position, ClientToScreen(HotSpot), DataObject);
}

void TDataStringTree::ShowOwnDragImage(bool Show) {
  if (Show)
    dragImage_.ShowDragImage();
  else
    dragImage_.HideDragImage();
}

void TDataStringTree::UpdateWindowAndDragImage(TBaseDataTree&, const TRect& TreeRect, bool UpdateNCArea, bool) {
  // The picture comes off while the window paints and goes on again over
  // the new pixels (see PaintWindow).
  const TRect area = IntersectRects(TreeRect, {0, 0, ClientWidth(), ClientHeight()});
  if (area.IsEmpty() || !HandleAllocated()) return;
  const RECT r{area.Left, area.Top, area.Right, area.Bottom};
  RedrawWindow(WindowHandle(), &r, nullptr,
               RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW |
                   (UpdateNCArea ? RDW_FRAME : 0));
}

// Takes the picture down only if it overlaps this window; both rectangles are in screen
// coordinates. True tells the caller that it was hidden here and has to be shown again after
// painting.
bool TDataStringTree::TakeDragImageOff() {
  TDTDragImage* picture = TDTDragImage::Shown();
  if (!picture || !HandleAllocated()) return false;
  RECT window{};
  GetWindowRect(WindowHandle(), &window);
  const TRect covered = picture->DragImageRect();
  const RECT cover{covered.Left, covered.Top, covered.Right, covered.Bottom};
  RECT common{};
  if (!IntersectRect(&common, &window, &cover)) return false;
  picture->HideDragImage();
  return true;
}

// Without a window the point comes back unchanged. The leading :: is needed to reach the Windows
// function instead of this method.
TPoint TDataStringTree::ScreenToClient(TPoint P) const {
  POINT p{P.X, P.Y};
  if (HandleAllocated()) ::ScreenToClient(WindowHandle(), &p);
  return {p.x, p.y};
}

// ---- The header ----

HCURSOR TDataStringTree::CursorHandle(int Cursor) const {
  if (Cursor == crHeaderSplit) {
    // The tree's own split cursor is preferred; if the resource cannot be loaded the system's
    // sizing cursor takes its place.
    if (HCURSOR split = LoadCursorW(TreeModule(), L"DT_HEADERSPLIT")) return split;
    return LoadCursorW(nullptr, IDC_SIZEWE);
  }
  // Zero stands for the system arrow, which is loaded with a null module; other numbers are
  // resource ids in the tree's module.
  return LoadCursorW(Cursor ? TreeModule() : nullptr, Cursor ? MAKEINTRESOURCEW(Cursor) : IDC_ARROW);
}

// Offers a window message to the header. An empty result means the tree must handle the message
// itself; a value is the finished answer to return to Windows.
std::optional<LRESULT> TDataStringTree::HeaderMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  TDTHeader& header = Header();
  // A hidden header is still served while one of its states is set, so something already begun can
  // come to an end.
  if (!header.Options().Contains(hoVisible) && header.States().Empty()) return std::nullopt;
  // Where each message's point comes from, and whether the tree takes the
  // message too.
  enum TWhere { wNone, wScreen, wClient, wCursor };
  struct TRoute {
    UINT message;
    THeaderMessageKind kind;
    TWhere where;
    bool passOn;
  };
  // Windows gives non-client mouse messages in screen coordinates and client ones in client
  // coordinates. Key, focus, cursor and timer messages carry no point, so the cursor's position is
  // used.
  static constexpr TRoute routes[] = {
      {WM_SIZE, THeaderMessageKind::Size, wNone, true},
      {WM_KILLFOCUS, THeaderMessageKind::KillFocus, wCursor, true},
      {WM_KEYDOWN, THeaderMessageKind::KeyDown, wCursor, false},
      {WM_SETCURSOR, THeaderMessageKind::SetCursor, wCursor, false},
      {WM_NCMOUSEMOVE, THeaderMessageKind::NCMouseMove, wScreen, false},
      {WM_NCLBUTTONDOWN, THeaderMessageKind::NCLButtonDown, wScreen, false},
      {WM_NCRBUTTONDOWN, THeaderMessageKind::NCRButtonDown, wScreen, false},
      {WM_NCMBUTTONDOWN, THeaderMessageKind::NCMButtonDown, wScreen, false},
      {WM_NCLBUTTONUP, THeaderMessageKind::NCLButtonUp, wScreen, false},
      {WM_NCRBUTTONUP, THeaderMessageKind::NCRButtonUp, wScreen, false},
      {WM_NCMBUTTONUP, THeaderMessageKind::NCMButtonUp, wScreen, false},
      {WM_NCLBUTTONDBLCLK, THeaderMessageKind::NCLButtonDblClk, wScreen, false},
      {WM_NCRBUTTONDBLCLK, THeaderMessageKind::NCRButtonDblClk, wScreen, false},
      {WM_NCMBUTTONDBLCLK, THeaderMessageKind::NCMButtonDblClk, wScreen, false},
      {WM_LBUTTONUP, THeaderMessageKind::LButtonUp, wClient, false},
      {WM_MOUSEMOVE, THeaderMessageKind::MouseMove, wClient, false},
      {WM_TIMER, THeaderMessageKind::Timer, wCursor, false},
  };
  const TRoute* route = nullptr;
  for (const TRoute& r : routes)
    if (r.message == msg) route = &r;
  if (!route) return std::nullopt;
  HWND window = WindowHandle();
  // A child window passes WM_SETCURSOR up to its parent, and wParam names the window the pointer
  // is really in. Cursors over children are left alone.
  if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) != window) return std::nullopt;
  // Other timers on the same window are not the header's and go back to the tree.
  if (msg == WM_TIMER && wParam != HeaderTimer) return std::nullopt;
  // A press on the header focuses the tree.
  if ((msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN || msg == WM_NCMBUTTONDOWN) && !Focused() &&
      IsWindowVisible(window) && IsWindowEnabled(window))
    ::SetFocus(window);
  THeaderMessage m{};
  m.Kind = route->kind;
  if (route->where == wClient) {
    const POINT p = PointOf(lParam);
    m.Pos = {p.x, p.y};
    m.ScreenPos = ClientToScreen(m.Pos);
  } else if (route->where != wNone) {
    // For the wCursor messages lParam is not a point, so the value read here is replaced on the
    // next line.
    POINT p = PointOf(lParam);
    if (route->where == wCursor) GetCursorPos(&p);
    m.ScreenPos = {p.x, p.y};
    m.Pos = ScreenToClient(m.ScreenPos);
  }
  if (msg == WM_KEYDOWN) m.Key = static_cast<uint16_t>(wParam);
  if (msg == WM_TIMER) m.TimerId = HeaderTimer;
  m.Shift = KeysNow();
  // Size and focus loss go on to the tree even when the header has acted on them, since they
  // concern both.
  if (!header.HandleHeaderMessage(m) || route->passOn) return std::nullopt;
  if (m.Kind == THeaderMessageKind::SetCursor) {
    ::SetCursor(CursorHandle(m.Cursor ? m.Cursor : Cursor()));
    // TRUE ends the handling of WM_SETCURSOR; otherwise the default handler would set the window
    // class's cursor over this one.
    return TRUE;
  }
  return static_cast<LRESULT>(m.Result);
}

// The header lies in the non-client area, which is repainted as a whole through RDW_FRAME, so the
// column arguments go unused.
void TDataStringTree::RepaintHeaderRect(int, int, bool) {
  if (HandleAllocated() && Header().Options().Contains(hoVisible))
    RedrawWindow(WindowHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN | RDW_NOERASE);
}

void TDataStringTree::PrepareColumnDragImage(TColumnIndex Column, TPoint HotSpot) {
  if (!Header().Columns().IsColumnIndex(Column) || !HandleAllocated()) return;
  const TDataTreeColumn& column = Header().Columns()[Column];
  const int width = column.Width(), height = static_cast<int>(Header().Height());
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  TGdiBitmap bitmap(screen, resources_, width, height);
  ReleaseDC(nullptr, screen);
  bitmap.Canvas().FillRect({0, 0, width, height}, clBtnFace);
  // The band painted as it stands unscrolled; the bitmap sees the column's
  // cell.
  bitmap.SetWindowOrigin({headerRect_.left + column.LeftEdge(), headerRect_.top});
  // The whole band is painted and what lies outside the bitmap falls away. With headerRect_.left
  // at 2 and the column's LeftEdge at 150 the origin is 152, so the column's first pixel lands at
  // 0 in the bitmap.
  Header().PaintHeaderBand(bitmap.Canvas(),
                           {headerRect_.left, headerRect_.top,
                            headerRect_.left + Header().Columns().UsedWidth(), headerRect_.bottom},
                           0);
  GdiFlush();
  // Painting used the unscrolled edge, but the picture must appear where the column is seen, hence
  // ScrolledLeft. Client y 0 is just below the header: with it at screen y 300 and a height of 24
  // the picture starts at 276.
  const TPoint clientTop = ClientToScreen({column.ScrolledLeft(), 0});
  columnImage_.MoveLimit = Header().Options().Contains(hoRestrictDrag) ? dmlHorizontal : dmlFree;
  columnImage_.PrepareDrag(bitmap.Bitmap(), bitmap.Pixels(), {clientTop.X, clientTop.Y - height}, HotSpot, nullptr);
  columnImage_.ShowDragImage();
}

void TDataStringTree::MoveColumnDragImage(TPoint Screen, bool ForceRepaint) {
  columnImage_.MoveImageTo(Screen, ForceRepaint);
}

void TDataStringTree::EndColumnDragImage() { columnImage_.EndDrag(); }

// Tests the whole window, header and borders included. PtInRect leaves out the right and bottom
// edges.
bool TDataStringTree::PointInTreeWindow(TPoint Screen) const {
  if (!HandleAllocated()) return false;
  RECT window{};
  GetWindowRect(WindowHandle(), &window);
  const POINT p{Screen.X, Screen.Y};
  return PtInRect(&window, p) != FALSE;
}

void TDataStringTree::ShowHeaderPopupMenu(TPoint Screen) {
  TPopupMenu* menu = Header().PopupMenu();
  if (!menu || !HandleAllocated()) return;
  // Set before the menu opens, so its handlers can tell which tree it was opened for.
  menu->PopupComponent = this;
  menu->Popup(Screen.X, Screen.Y);
}

// ---- The validation worker ----

void TDataStringTree::SendTreeStateChange(uint32_t EnterBits, uint32_t LeaveBits) {
  // SendMessageW blocks the calling thread until the tree's thread has handled the message. A tree
  // that waits for the worker must therefore call PumpStateMessages meanwhile, or each would wait
  // for the other. The handle is loaded once, so the window tested is the one used.
  if (HWND window = stateWindow_.load()) SendMessageW(window, TreeStateChangeMessage, EnterBits, LeaveBits);
}

void TDataStringTree::PumpStateMessages() {
  // Only the messages other threads send are delivered here: nothing the
  // user does runs while the tree waits for the worker.
  MSG msg;
  // PeekMessageW delivers pending sent messages by itself while it looks; msg is never read.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

}  // namespace qym::tree
