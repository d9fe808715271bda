/*
 * Receives OLE drags, clipboard pastes and single data objects for registered windows and passes
 * them on as component events. OLE talks to a separate object that forwards its calls under a lock
 * until the component detaches it. DragEnter finds the target window and tests the formats,
 * DragOver keeps effect, scrolling and image current, and Drop reads the data and raises OnDrop.
 * When source and target both allow it, GetData hands reading and OnDrop to a thread, and
 * `asyncTransfer_` keeps the drag's state alive until that thread's closing message arrives. A
 * hidden helper window receives this message and the auto-scroll timer.
 */
#include "controls/dragdrop/win32/drop_target.h"

#include "controls/dragdrop/simple_formats.h"

#include <commctrl.h>
#include <shldisp.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

namespace qym::dragdrop {

namespace {

constexpr UINT kScrollTimer = 1;
// Posted by the transfer thread to the helper window, so that the end of a transfer is handled on
// the thread that owns the window.
constexpr UINT kTransferDone = WM_APP + 1;
constexpr wchar_t kHelperClass[] = L"QymDropTargetHelper";

bool IsRichEdit(HWND window) {
  // The name is compared in lower case and by substring, so "RichEdit20W" and "RICHEDIT50W" both
  // match.
  std::wstring name = BaseClassName(window);
  for (wchar_t& c : name) c = wchar_t(std::towlower(c));
  return name.find(L"richedit") != std::wstring::npos;
}

// A client point of a window relative to the window's outer rectangle.
POINT ClientToWindow(HWND window, POINT client) {
  // The image-list drag functions count from the window's outer corner, caption and borders
  // included. With the window at (100,100) and its client area starting at (108,131), client point
  // (10,10) is screen point (118,141) and comes back as (18,41).
  POINT screen = client;
  ClientToScreen(window, &screen);
  RECT r{};
  GetWindowRect(window, &r);
  return {screen.x - r.left, screen.y - r.top};
}

}  // namespace

// The OLE side of a target.
class TTargetObject : public IDropTarget {
 public:
  explicit TTargetObject(TCustomDropTarget& target) : target_(&target) {}
  // Takes the lock that Call holds, so a detach from another thread waits until the running call
  // has left the component. Later calls find null and answer E_UNEXPECTED.
  void Detach() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    target_ = nullptr;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return QueryOwnInterface(static_cast<IDropTarget*>(this), riid, object, {&IID_IDropTarget});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.Release(this); }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
    // Refused here because the lambda dereferences the pointer before the component sees it.
    if (!effect) return E_INVALIDARG;
    return Call(effect, [&](TCustomDropTarget& t) { return t.DragEnter(data, keys, point, *effect); });
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    return Call(effect, [&](TCustomDropTarget& t) { return t.DragOver(keys, point, *effect); });
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    return Call(nullptr, [&](TCustomDropTarget& t) { return t.DragLeave(); });
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
    if (!effect) return E_INVALIDARG;
    return Call(effect, [&](TCustomDropTarget& t) { return t.Drop(data, keys, point, *effect); });
  }

 private:
  friend class TReferenceCount;
  virtual ~TTargetObject() = default;
  template <class F>
  HRESULT Call(DWORD* effect, F&& f) {
    // Held for the whole call, not just for the test of `target_`, so the component cannot be
    // detached from another thread halfway. It is recursive because a handler that pumps messages
    // can bring a nested call in on the same thread.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!target_) {
      if (effect) *effect = DROPEFFECT_NONE;
      return E_UNEXPECTED;
    }
    // No C++ exception may cross a COM method; a failing handler becomes an error code with no
    // drop effect.
    try {
      return f(*target_);
    } catch (...) {
      if (effect) *effect = DROPEFFECT_NONE;
      return E_UNEXPECTED;
    }
  }
  std::recursive_mutex lock_;
  TCustomDropTarget* target_;
  TReferenceCount refs_;
};

// The hidden child window of a registered control: its creation
// registers the control's window, again whenever that window is made anew.
class TDropSiteProxy : public TUniWinControl {
 public:
  explicit TDropSiteProxy(TCustomDropTarget& target) : target_(&target) {
    SetVisible(false);
    SetBounds(0, 0, 0, 0);
  }
  // Reached with a link still set when the control destroys its proxy; the target then drops the
  // site. RemoveSite unlinks the proxy beforehand, so its own removals do not come back here.
  ~TDropSiteProxy() override {
    if (target_) target_->ProxyGone(*this);
  }
  std::wstring ClassName() const override { return L"TWinControlProxy"; }
  void Unlink() { target_ = nullptr; }

 protected:
  void CreateParams(TCreateParams& params) override {
    TUniWinControl::CreateParams(params);
    params.ExStyle |= WS_EX_TRANSPARENT;
  }
  // A child window needs its parent's window first, so the parent's handle is valid here. When the
  // control's window is recreated the proxy's is too, and this call registers the new handle.
  void WindowCreated() override {
    TUniWinControl::WindowCreated();
    if (target_ && Parent() && Parent()->WindowHandle()) target_->RegisterWindow(Parent()->WindowHandle());
  }

 private:
  TCustomDropTarget* target_;
};

// A site with a proxy asks the control for its current handle and so follows a recreated window;
// other sites keep the handle they were registered with.
HWND TCustomDropTarget::TSite::Handle() const { return control && proxy ? control->WindowHandle() : window; }

// ---- the component

TCustomDropTarget::TCustomDropTarget(std::optional<TFormatScope> scope, std::unique_ptr<TDataFormats> formats)
    : TDragDropComponent(scope, std::move(formats)), object_(new TTargetObject(*this)) {
  // A window class is registered once per process, however many targets are created; the static
  // initializer takes care of that.
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TCustomDropTarget::HelperProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kHelperClass;
    return RegisterClassW(&wc);
  }();
  (void)registered;
  // A message-only window: it is never shown, and exists to receive the scroll timer and the end
  // of a transfer.
  helper_ = CreateWindowExW(0, kHelperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                            nullptr);
  // Messages sent during creation arrive before this pointer is set; HelperProc then sees null and
  // leaves them to the default procedure.
  if (helper_) SetWindowLongPtrW(helper_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The drag cursor image of an image-list drag: one transparent image.
  transparentImage_ = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 0);
  if (transparentImage_) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, 32, 32};
    // The bitmap gets one colour, and the same colour is the mask below, so every pixel of the
    // image comes out transparent.
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    // The bitmap must be out of the device context before the image list can read it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImageList_AddMasked(transparentImage_, bitmap, GetSysColor(COLOR_WINDOW));
    DeleteObject(bitmap);
  }
}

TCustomDropTarget::~TCustomDropTarget() { ShutDown(); }

void TCustomDropTarget::ShutDown() {
  // A null `object_` marks a finished shutdown, so the base destructor may call this again after a
  // descendant has.
  if (!object_) return;
  // A transfer thread uses the component until it ends.
  PumpMessagesWhile([this] { return bool(asyncTransfer_); });
  StopScrollTimer();
  // Revoking the windows lets OLE give up its references; Detach then cuts off whoever still holds
  // the object.
  Unregister(static_cast<TUniWinControl*>(nullptr));
  object_->Detach();
  object_.Reset();
  dataObject_.Reset();
  imageHelper_.Reset();
  // Destroyed this late because the wait above ends only when the helper receives `kTransferDone`,
  // and the scroll timer belongs to it as well.
  if (helper_) DestroyWindow(helper_);
  helper_ = nullptr;
  if (transparentImage_) ImageList_Destroy(transparentImage_);
  transparentImage_ = nullptr;
}

IDropTarget* TCustomDropTarget::DropTargetObject() {
  if (!object_) return nullptr;
  // The reference added here belongs to the caller, who must release it.
  object_->AddRef();
  return object_.Get();
}

IDataObject* TCustomDropTarget::DataObject() const {
  // An interface pointer is valid only in its own apartment, so the transfer thread gets the
  // pointer unmarshaled for it, and other threads get the one from the drag. Reading and feedback
  // code can call this from either side.
  if (transferObject_ && GetCurrentThreadId() == transferThread_) return transferObject_;
  return dataObject_.Get();
}

void TCustomDropTarget::SetShowImage(bool value) {
  // Changes the setting for later drags and, through the lines below, the image of a drag now over
  // the target.
  showImage_ = value;
  dragShowImage_ = value;
  if (imageHelper_)
    imageHelper_->Show(value);
  else if (dataObject_ && listImage_)
    ImageList_DragShowNolock(value);
}

// ---- registration

void TCustomDropTarget::RegisterWindow(HWND window) {
  if (IsRichEdit(window)) RevokeDragDrop(window);
  HRESULT hr = RegisterDragDrop(window, object_.Get());
  if (hr == DRAGDROP_E_ALREADYREGISTERED) {
    // A window that registers itself when it is made (a rich edit).
    RevokeDragDrop(window);
    hr = RegisterDragDrop(window, object_.Get());
  }
  // Throws on failure, so a window that could not be registered is not subclassed either.
  OleCheck(hr);
  // The component's address serves as subclass id: several targets keep apart, and registering the
  // same window again updates the entry instead of adding a second one.
  SetWindowSubclass(window, &TCustomDropTarget::SiteProc, reinterpret_cast<UINT_PTR>(this),
                    reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK TCustomDropTarget::SiteProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR data) {
  if (msg == WM_DESTROY) {
    // The registration goes with the window; a proxy renews it on the
    // window that takes its place.
    RevokeDragDrop(window);
    // A subclass has to be removed before its window is gone. The message still travels on through
    // DefSubclassProc.
    RemoveWindowSubclass(window, &TCustomDropTarget::SiteProc, id);
    reinterpret_cast<TCustomDropTarget*>(data)->SiteWindowGone(window);
  }
  return DefSubclassProc(window, msg, wParam, lParam);
}

void TCustomDropTarget::SiteWindowGone(HWND window) {
  // If the window dies during a drag, the null `targetWindow_` makes the next DragOver answer with
  // no effect.
  if (window == targetWindow_) {
    targetWindow_ = nullptr;
    targetControl_ = nullptr;
  }
  // A site without a proxy cannot follow its window.
  for (size_t i = sites_.size(); i-- > 0;)
    if (!sites_[i].proxy && sites_[i].window == window) sites_.erase(sites_.begin() + ptrdiff_t(i));
}

// Called from the proxy's destructor, so the site is found by address and erased without calling
// into the proxy.
void TCustomDropTarget::ProxyGone(TDropSiteProxy& proxy) {
  for (size_t i = 0; i < sites_.size(); ++i) {
    if (sites_[i].proxy != &proxy) continue;
    if (targetControl_ == sites_[i].control) {
      targetWindow_ = nullptr;
      targetControl_ = nullptr;
    }
    sites_.erase(sites_.begin() + ptrdiff_t(i));
    return;
  }
}

bool TCustomDropTarget::IsRegistered(HWND window) const {
  return window && std::any_of(sites_.begin(), sites_.end(), [&](const TSite& s) { return s.Handle() == window; });
}

void TCustomDropTarget::Register(TUniWinControl& control) {
  for (const TSite& s : sites_)
    if (s.control == &control) return;
  // Without MultiTarget a new registration replaces the old ones.
  if (!MultiTarget) Unregister(static_cast<TUniWinControl*>(nullptr));
  // Right after the last registered control that contains it.
  size_t at = sites_.size();
  // Searches from the end. With a form, a panel on it and a button on the panel registered in that
  // order, another control lying directly on the form matches neither button nor panel, matches
  // the form at index 0, and goes in at index 1.
  for (size_t i = sites_.size(); i-- > 0;) {
    bool contains = false;
    for (TUniWinControl* p = control.Parent(); p && !contains; p = p->Parent()) contains = p == sites_[i].control;
    // Sites registered by handle have no control to compare with, so containment is tested on the
    // windows.
    if (!contains && sites_[i].window && control.WindowHandle()) contains = IsChild(sites_[i].window, control.WindowHandle());
    if (contains) {
      at = i + 1;
      break;
    }
  }
  TSite site;
  site.control = &control;
  if (AutoRegister) {
    site.proxy = &control.Add<TDropSiteProxy>(*this);
    sites_.insert(sites_.begin() + ptrdiff_t(at), site);
    // If the control already has a window, creating the proxy's window registers it now through
    // WindowCreated. If not, registration waits until the proxy's window is made.
    if (control.HandleAllocated() && !site.proxy->HandleAllocated()) site.proxy->Handle();
  } else {
    // Asking for the handle creates the window if needed. Without a proxy the registration ends
    // with this window: SiteWindowGone then erases the site.
    site.window = control.Handle();
    RegisterWindow(site.window);
    sites_.insert(sites_.begin() + ptrdiff_t(at), site);
  }
}

void TCustomDropTarget::Register(HWND window) {
  if (!window || std::any_of(sites_.begin(), sites_.end(), [&](const TSite& s) { return s.window == window; }))
    return;
  if (!MultiTarget) Unregister(static_cast<TUniWinControl*>(nullptr));
  size_t at = sites_.size();
  for (size_t i = sites_.size(); i-- > 0;) {
    const HWND h = sites_[i].Handle();
    // IsChild is true for descendants at any depth, so the new window lands behind the last site
    // that encloses it.
    if (h && IsChild(h, window)) {
      at = i + 1;
      break;
    }
  }
  // Registered before the site is added: if this throws, the list stays as it was.
  RegisterWindow(window);
  TSite site;
  site.window = window;
  sites_.insert(sites_.begin() + ptrdiff_t(at), site);
}

void TCustomDropTarget::RemoveSite(size_t index) {
  // A copy, because the entry is erased before the rest of the work uses it.
  const TSite site = sites_[index];
  sites_.erase(sites_.begin() + ptrdiff_t(index));
  const HWND window = site.Handle();
  if (window && (window == targetWindow_ || site.control == targetControl_)) {
    targetWindow_ = nullptr;
    targetControl_ = nullptr;
  }
  // The window may have been destroyed already, and then there is nothing to revoke.
  if (window && IsWindow(window)) {
    RevokeDragDrop(window);
    RemoveWindowSubclass(window, &TCustomDropTarget::SiteProc, reinterpret_cast<UINT_PTR>(this));
  }
  if (site.proxy) {
    // Unlinked first, so that a proxy destroyed by the removal does not call ProxyGone for a site
    // already erased.
    site.proxy->Unlink();
    site.control->RemoveControl(*site.proxy);
  }
}

void TCustomDropTarget::Unregister(TUniWinControl* control) {
  // Null means all sites. They go from the end, so contained controls go before the ones that
  // contain them.
  if (!control) {
    while (!sites_.empty()) RemoveSite(sites_.size() - 1);
    return;
  }
  for (size_t i = 0; i < sites_.size(); ++i) {
    if (sites_[i].control == control) {
      RemoveSite(i);
      return;
    }
  }
}

void TCustomDropTarget::Unregister(HWND window) {
  for (size_t i = 0; i < sites_.size(); ++i) {
    if (sites_[i].Handle() == window) {
      RemoveSite(i);
      return;
    }
  }
}

void TCustomDropTarget::SetTarget(TUniWinControl& control) {
  // Register clears the list itself when MultiTarget is off; with it on, the old targets have to
  // be removed here.
  if (MultiTarget) Unregister(static_cast<TUniWinControl*>(nullptr));
  Register(control);
}

HWND TCustomDropTarget::FindTarget(POINT screen) const {
  // Climbs from the window under the cursor to the nearest registered ancestor, so a point over an
  // unregistered child counts for the registered window around it.
  for (HWND w = WindowFromPoint(screen); w; w = GetAncestor(w, GA_PARENT)) {
    if (IsRegistered(w)) return w;
    if (w == GetDesktopWindow()) break;
  }
  return nullptr;
}

POINT TCustomDropTarget::ToClient(POINTL screen) const {
  POINT p{screen.x, screen.y};
  // Without a target window the point stays in screen coordinates.
  if (targetWindow_) ScreenToClient(targetWindow_, &p);
  return p;
}

// ---- the drag

void TCustomDropTarget::DoEnter(TShiftState shift, POINT point, uint32_t& effect) {
  if (OnEnter) OnEnter(*this, shift, point, effect);
}

void TCustomDropTarget::DoDragOver(TShiftState shift, POINT point, uint32_t& effect) {
  if (OnDragOver) OnDragOver(*this, shift, point, effect);
}

void TCustomDropTarget::DoDrop(TShiftState shift, POINT point, uint32_t& effect) {
  if (OnDrop) OnDrop(*this, shift, point, effect);
  if (effect != 0) {
    // In an optimized move the target takes care of the original itself. Reporting a copy keeps
    // the source from deleting it as well; the change goes back through the reference, so OLE gets
    // the same answer as the feedback format.
    if (OptimizedMove && effect == kDropEffectMove) effect = kDropEffectCopy;
    SetPerformedDropEffect(effect);
  }
}

void TCustomDropTarget::DoLeave() {
  if (OnLeave) OnLeave(*this);
}

void TCustomDropTarget::DoPaste(uint32_t& effect) {
  DoDrop(TShiftState{}, POINT{0, 0}, effect);
  // The effect is tested after DoDrop because the handler may have changed it; zero means nothing
  // was pasted, and the source is not told of a success.
  if (effect != 0) SetPasteSucceeded(effect);
}

void TCustomDropTarget::DoScroll(POINT point, TScrollDirections& scroll, int& interval) {
  (void)point;
  if (OnScroll) OnScroll(*this, lastPoint_, scroll, interval);
}

uint32_t TCustomDropTarget::GetValidDropEffect(TShiftState shift, POINT point, uint32_t effect) {
  effect = ValidDropEffect(effect, DragTypes, shift, bool(OnGetDropEffect), dragAutoScroll_, scrollZone_,
                           TDragPoint{point.x, point.y});
  // The handler sees the computed effect and has the last word: its value is returned without
  // another check.
  if (OnGetDropEffect) OnGetDropEffect(*this, shift, point, effect);
  return effect;
}

int32_t TCustomDropTarget::GetPreferredDropEffect() {
  TPreferredDropEffectClipboardFormat format;
  if (!format.GetData(DataObject())) return 0;
  return int32_t(format.Value());
}

namespace {

// The shell's feedback values go back in global memory, the medium every
// source takes them in.
void WriteFeedback(IDataObject* dataObject, TCustomDWORDClipboardFormat& format, uint32_t value) {
  format.SetValue(value);
  TFormatEtc asked = format.FormatEtc();
  asked.tymed = kTymedHGlobal;
  STGMEDIUM medium{};
  format.SetData(dataObject, asked, medium);
}

}  // namespace

void TCustomDropTarget::SetPerformedDropEffect(uint32_t effect) {
  TPerformedDropEffectClipboardFormat format;
  WriteFeedback(DataObject(), format, effect);
}

void TCustomDropTarget::SetPasteSucceeded(uint32_t effect) {
  TPasteSucceededClipboardFormat format;
  WriteFeedback(DataObject(), format, effect);
}

HRESULT TCustomDropTarget::DragEnter(IDataObject* dataObject, DWORD keyState, POINTL point, DWORD& effect) {
  try {
    // Throws while a transfer is running, which turns the new drag away with no effect.
    ClearData();
    // Kept for the whole drag, since DragOver is given no data object. A null pointer later on
    // means that this drag was refused.
    dataObject_ = TComPtr<IDataObject>(dataObject, true);
    gotDataOnEnter_ = false;
    dragShowImage_ = showImage_;
    dragAutoScroll_ = AutoScroll;
    const POINT screen{point.x, point.y};
    targetWindow_ = FindTarget(screen);
    targetControl_ = nullptr;
    for (const TSite& s : sites_)
      if (s.Handle() == targetWindow_) targetControl_ = s.control;
    if (targetWindow_) {
      lastPoint_ = ToClient(point);
    } else {
      // Nothing of ours under the cursor: no image and no scrolling for
      // this drag.
      dragShowImage_ = false;
      dragAutoScroll_ = false;
    }
    speed_.Reset(GetTickCount(), TDragPoint{point.x, point.y});
    scrollZone_ = TScrollZone{};
    if (dataObject && HasValidFormats(dataObject)) {
      if (dragAutoScroll_) {
        // The window's styles tell which scroll bars it has on entry; the zone made from them
        // stays the same until the next DragEnter.
        const LONG style = GetWindowLongW(targetWindow_, GWL_STYLE);
        RECT client{};
        GetClientRect(targetWindow_, &client);
        scrollZone_ = MakeScrollZone((style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0,
                                     TDragRect{client.left, client.top, client.right, client.bottom},
                                     GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CXHSCROLL));
      }
      if (GetDataOnEnter) {
        if (!GetData(effect)) {
          dataObject_.Reset();
          effect = DROPEFFECT_NONE;
          return DV_E_CLIPFORMAT;
        }
        // Tells Drop that the data is already here and must not be read a second time.
        gotDataOnEnter_ = true;
      }
      uint32_t e = GetValidDropEffect(KeysToShiftState(keyState), lastPoint_, effect);
      DoEnter(KeysToShiftState(keyState), lastPoint_, e);
      effect = e;
      // No effect at this point refuses the drag until the next DragEnter: DragOver keeps
      // answering none, and Drop fails without raising OnDrop.
      if (effect == DROPEFFECT_NONE) dataObject_.Reset();
    } else {
      dataObject_.Reset();
      effect = DROPEFFECT_NONE;
    }
    if (dragShowImage_) {
      POINT p = screen;
      if (SUCCEEDED(CoCreateInstance(kClsidDragDropHelper, nullptr, CLSCTX_INPROC_SERVER, kIidDropTargetHelper,
                                     imageHelper_.OutVoid()))) {
        // The shell helper is tried first. If it cannot be created or declines, the reset pointer
        // selects the image-list way below.
        if (FAILED(imageHelper_->DragEnter(targetWindow_, dataObject, &p, effect))) imageHelper_.Reset();
      }
      if (!imageHelper_) {
        POINT hotSpot{};
        // Null unless an image-list drag is in progress; a non-null `listImage_` tells the later
        // steps that this way is in use.
        listImage_ = ImageList_GetDragImage(nullptr, &hotSpot);
        if (listImage_) {
          listHotSpot_ = hotSpot;
          ImageList_SetDragCursorImage(transparentImage_, 0, hotSpot.x, hotSpot.y);
          const POINT w = ClientToWindow(targetWindow_, lastPoint_);
          ImageList_DragEnter(targetWindow_, w.x, w.y);
        }
      }
    }
    return S_OK;
  } catch (...) {
    dataObject_.Reset();
    effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

HRESULT TCustomDropTarget::DragOver(DWORD keyState, POINTL point, DWORD& effect) {
  if (!targetWindow_) {
    effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
  try {
    const POINT client = ToClient(point);
    const TShiftState shift = KeysToShiftState(keyState);
    // `effect` comes in as the set of effects the source allows and goes out as the one chosen.
    uint32_t e = GetValidDropEffect(shift, client, effect);
    HRESULT result = S_OK;
    if (dataObject_) {
      DoDragOver(shift, client, e);
    } else {
      e = DROPEFFECT_NONE;
      result = DV_E_CLIPFORMAT;
    }
    effect = e;
    const bool slow = speed_.SlowEnough(GetTickCount(), TDragPoint{point.x, point.y});
    if (effect & DROPEFFECT_SCROLL) {
      // A running timer is left alone, so the stream of DragOver calls does not keep postponing
      // the first scroll. A fast move cancels it: the user is then passing through the zone, not
      // waiting in it.
      if (!scrollTimer_ && slow) StartScrollTimer(kAutoScrollDelay);
      if (!slow) StopScrollTimer();
    } else {
      StopScrollTimer();
    }
    if (imageHelper_) {
      POINT p{point.x, point.y};
      OleCheck(imageHelper_->DragOver(&p, effect));
    } else if (listImage_ && (client.x != lastPoint_.x || client.y != lastPoint_.y)) {
      const POINT w = ClientToWindow(targetWindow_, client);
      ImageList_DragMove(w.x, w.y);
    }
    // Updated after the image has been moved, because the test above compares with the previous
    // point. ScrollTick uses this point too.
    lastPoint_ = client;
    return result;
  } catch (...) {
    dataObject_.Reset();
    effect = DROPEFFECT_NONE;
    return E_UNEXPECTED;
  }
}

HRESULT TCustomDropTarget::DragLeave() {
  try {
    ClearData();
    StopScrollTimer();
    dataObject_.Reset();
    if (imageHelper_)
      imageHelper_->DragLeave();
    else if (listImage_)
      ImageList_DragLeave(targetWindow_);
    listImage_ = nullptr;
    // Raised while the target window and control are still set, so a handler can see which one is
    // being left.
    DoLeave();
    targetWindow_ = nullptr;
    targetControl_ = nullptr;
    imageHelper_.Reset();
    return S_OK;
  } catch (...) {
    dataObject_.Reset();
    return E_UNEXPECTED;
  }
}

void TCustomDropTarget::EndDragImage(IDataObject* dataObject, POINTL point, DWORD effect) {
  if (imageHelper_) {
    POINT p{point.x, point.y};
    imageHelper_->Drop(dataObject, &p, effect);
  } else if (listImage_) {
    // Needs `targetWindow_`, so Drop ends the image before it forgets the target.
    ImageList_DragLeave(targetWindow_);
  }
  listImage_ = nullptr;
  imageHelper_.Reset();
}

void TCustomDropTarget::ForgetDrag() {
  // Clearing a format may fail, but the references below must go in any case, and the callers have
  // no use for the error.
  try {
    ClearData();
  } catch (...) {
  }
  dataObject_.Reset();
  targetWindow_ = nullptr;
  targetControl_ = nullptr;
}

HRESULT TCustomDropTarget::Drop(IDataObject* dataObject, DWORD keyState, POINTL point, DWORD& effect) {
  StopScrollTimer();
  if (!dataObject_) {
    effect = DROPEFFECT_NONE;
    EndDragImage(dataObject, point, effect);
    targetWindow_ = nullptr;
    targetControl_ = nullptr;
    return E_UNEXPECTED;
  }
  HRESULT result = S_OK;
  const TShiftState shift = KeysToShiftState(keyState);
  const POINT client = targetWindow_ ? ToClient(point) : POINT{point.x, point.y};
  uint32_t e = GetValidDropEffect(shift, client, effect);
  try {
    // GetData returns true both when the data has been read and when a transfer thread has been
    // started. In the second case `asyncTransfer_` is set and OnDrop is left to that thread.
    if (!gotDataOnEnter_ && !GetData(e)) {
      e = DROPEFFECT_NONE;
    } else if (!asyncTransfer_) {
      DoDrop(shift, client, e);
    }
  } catch (...) {
    e = DROPEFFECT_NONE;
    result = E_UNEXPECTED;
  }
  // With a transfer running this is a provisional answer; the source learns the final effect from
  // EndOperation.
  effect = e;
  // The data lives only while OnDrop runs (a transfer keeps it until its end).
  EndDragImage(dataObject, point, effect);
  if (!asyncTransfer_) ForgetDrag();
  return result;
}

// ---- reading the data

struct TTransfer {
  TCustomDropTarget* target;
  uint32_t effect;
  // Each stream carries one marshaled interface to the thread, which uses it up when it unmarshals
  // the pointer.
  TComPtr<IStream> dataStream;
  TComPtr<IStream> asyncStream;
};

bool TCustomDropTarget::GetData(uint32_t effect) {
  ClearData();
  IDataObject* data = DataObject();
  if (!data) return false;
  TComPtr<IDataObjectAsyncCapability> async;
  bool asynchronous = false;
  if (AllowAsyncTransfer && SUCCEEDED(data->QueryInterface(kIidAsyncOperation, async.OutVoid()))) {
    BOOL mode = FALSE;
    // The source must support the interface, have the mode switched on and accept the start; if
    // one of these fails, the data is read right here. The steps are chained so that
    // StartOperation is called only when the mode is on.
    asynchronous = SUCCEEDED(async->GetAsyncMode(&mode)) && mode && SUCCEEDED(async->StartOperation(nullptr));
  }
  if (!asynchronous) return DoGetData();
  try {
    if (OnStartAsyncTransfer) OnStartAsyncTransfer(*this);
    auto transfer = std::make_unique<TTransfer>();
    transfer->target = this;
    transfer->effect = effect;
    OleCheck(CoMarshalInterThreadInterfaceInStream(IID_IDataObject, data, transfer->dataStream.Out()));
    OleCheck(CoMarshalInterThreadInterfaceInStream(kIidAsyncOperation, async.Get(), transfer->asyncStream.Out()));
    // Set before the thread exists, so ShutDown and ClearData see the transfer for the thread's
    // whole life.
    asyncTransfer_ = true;
    HANDLE thread = CreateThread(nullptr, 0, &TCustomDropTarget::TransferThread, transfer.get(), 0, nullptr);
    if (!thread) {
      asyncTransfer_ = false;
      throw EDragDropError("The transfer thread could not be started");
    }
    // From here the thread owns the structure; up to this line a failure frees it here.
    transfer.release();
    // Closing the handle does not stop the thread; its end is reported by message.
    CloseHandle(thread);
    return true;
  } catch (...) {
    // StartOperation has succeeded by now, so the source has to be told of the end even though no
    // transfer took place.
    async->EndOperation(E_UNEXPECTED, nullptr, 0);
    return false;
  }
}

DWORD WINAPI TCustomDropTarget::TransferThread(void* context) {
  std::unique_ptr<TTransfer> transfer(static_cast<TTransfer*>(context));
  TCustomDropTarget& target = *transfer->target;
  const HRESULT com = CoInitialize(nullptr);
  {
    // These pointers live in a block of their own so that they are released before CoUninitialize
    // closes the apartment.
    TComPtr<IDataObject> data;
    TComPtr<IDataObjectAsyncCapability> async;
    HRESULT outcome = S_OK;
    uint32_t effect = transfer->effect;
    try {
      // The call releases the stream itself, hence Detach: otherwise the smart pointer would
      // release it a second time.
      OleCheck(CoGetInterfaceAndReleaseStream(transfer->dataStream.Detach(), IID_IDataObject, data.OutVoid()));
      OleCheck(CoGetInterfaceAndReleaseStream(transfer->asyncStream.Detach(), kIidAsyncOperation, async.OutVoid()));
      target.transferThread_ = GetCurrentThreadId();
      // Borrowed from `data`, and cleared again below before `data` goes. Together with the thread
      // id it makes DataObject return this pointer to code running here.
      target.transferObject_ = data.Get();
      target.DoGetData();
      // OnDrop runs on this thread during a transfer, not on the component's, so a handler that
      // touches windows has to allow for that. There is no mouse position to give; the point is
      // (0,0).
      target.DoDrop(TShiftState{}, POINT{0, 0}, effect);
    } catch (const EOleError& e) {
      outcome = e.Code();
    } catch (...) {
      outcome = E_UNEXPECTED;
    }
    if (async) async->EndOperation(outcome, nullptr, effect);
    target.transferObject_ = nullptr;
  }
  // Only a successful CoInitialize may be balanced.
  if (SUCCEEDED(com)) CoUninitialize();
  // The thread's last use of the component. ShutDown waits until this message has been handled, so
  // the target is still there.
  PostMessageW(target.helper_, kTransferDone, 0, 0);
  return 0;
}

void TCustomDropTarget::EndAsyncTransfer() {
  // Must come before ForgetDrag: ClearData refuses to work while the flag is set, and the data
  // would stay.
  asyncTransfer_ = false;
  ForgetDrag();
  if (OnEndAsyncTransfer) OnEndAsyncTransfer(*this);
}

// ---- clipboard

uint32_t TCustomDropTarget::PasteFromClipboard() {
  targetWindow_ = nullptr;
  targetControl_ = nullptr;
  TComPtr<IDataObject> clipboard;
  OleCheck(OleGetClipboard(clipboard.Out()));
  // Set before the next line, because GetPreferredDropEffect and GetData find the clipboard's data
  // through DataObject.
  dataObject_ = clipboard;
  uint32_t effect = uint32_t(GetPreferredDropEffect());
  uint32_t result = GetData(effect) ? effect : 0;
  DoPaste(result);
  dataObject_.Reset();
  return result;
}

bool TCustomDropTarget::CanPasteFromClipboard() {
  TComPtr<IDataObject> clipboard;
  OleCheck(OleGetClipboard(clipboard.Out()));
  // Tests the clipboard's object directly and leaves `dataObject_` alone, so asking does not
  // disturb a drag.
  return HasValidFormats(clipboard.Get());
}

bool TCustomDropTarget::ReadDataObject(IDataObject* dataObject) {
  if (!dataObject) return false;
  dataObject_ = TComPtr<IDataObject>(dataObject, true);
  const bool read = GetData(kDropEffectCopy);
  // A running transfer still needs the object; EndAsyncTransfer lets it go.
  if (!asyncTransfer_) dataObject_.Reset();
  return read;
}

// ---- auto-scroll

void TCustomDropTarget::StartScrollTimer(UINT interval) {
  if (!helper_) return;
  // Setting a timer with the same id replaces it, so there is one scroll timer at most.
  SetTimer(helper_, kScrollTimer, interval, nullptr);
  scrollTimer_ = true;
}

void TCustomDropTarget::StopScrollTimer() {
  if (scrollTimer_ && helper_) KillTimer(helper_, kScrollTimer);
  scrollTimer_ = false;
}

void TCustomDropTarget::ImageShow(bool show) {
  if (imageHelper_) {
    imageHelper_->Show(show);
  } else if (listImage_) {
    if (show) {
      const POINT w = ClientToWindow(targetWindow_, lastPoint_);
      ImageList_DragEnter(targetWindow_, w.x, w.y);
    } else {
      ImageList_DragLeave(targetWindow_);
    }
  }
}

void TCustomDropTarget::ScrollTick() {
  // Each tick is a single shot: the timer starts again at the end only if something was scrolled,
  // and otherwise DragOver may start it anew with the initial delay.
  StopScrollTimer();
  if (!targetWindow_) return;
  int interval = int(kAutoScrollInterval);
  TScrollDirections scroll;
  POINT cursor{};
  GetCursorPos(&cursor);
  // Scrolling needs the last drag point outside the inner rectangle and the cursor, read afresh,
  // moving slowly.
  if (!scrollZone_.inner.Contains(TDragPoint{lastPoint_.x, lastPoint_.y}) &&
      speed_.SlowEnough(GetTickCount(), TDragPoint{cursor.x, cursor.y})) {
    auto state = [&](int bar) {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      TScrollBarState s;
      // A window that gives no scroll information leaves the state at its defaults.
      if (GetScrollInfo(targetWindow_, bar, &info)) s = {info.nMin, info.nMax, int(info.nPage), info.nPos};
      return s;
    };
    scroll = ScrollDirectionsAt(scrollZone_, TDragPoint{lastPoint_.x, lastPoint_.y},
                                scrollZone_.vertical ? state(SB_VERT) : TScrollBarState{},
                                scrollZone_.horizontal ? state(SB_HORZ) : TScrollBarState{});
  }
  // The handler is asked only when there is a direction to scroll in; it may change the interval,
  // or empty the set to prevent the scroll.
  if (!scroll.Empty()) DoScroll(lastPoint_, scroll, interval);
  if (scroll.Empty()) return;
  // The drag image is hidden while the window scrolls, since its pixels would otherwise be moved
  // along with the content.
  ImageShow(false);
  // Up wins over down and left over right, while the two axes are independent: with up and left
  // both set, the window scrolls one line each way.
  if (scroll.Contains(sdUp))
    SendMessageW(targetWindow_, WM_VSCROLL, SB_LINEUP, 0);
  else if (scroll.Contains(sdDown))
    SendMessageW(targetWindow_, WM_VSCROLL, SB_LINEDOWN, 0);
  if (scroll.Contains(sdLeft))
    SendMessageW(targetWindow_, WM_HSCROLL, SB_LINELEFT, 0);
  else if (scroll.Contains(sdRight))
    SendMessageW(targetWindow_, WM_HSCROLL, SB_LINERIGHT, 0);
  ImageShow(true);
  // An interval of zero or less from a handler becomes 1, which also keeps the conversion to
  // unsigned from turning a negative number into a huge one.
  StartScrollTimer(UINT(std::max(interval, 1)));
}

LRESULT CALLBACK TCustomDropTarget::HelperProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* target = reinterpret_cast<TCustomDropTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (target) {
    // An exception from a handler must not pass through the system's message dispatch, so it ends
    // here.
    try {
      if (msg == WM_TIMER && wParam == kScrollTimer) {
        target->ScrollTick();
        return 0;
      }
      if (msg == kTransferDone) {
        target->EndAsyncTransfer();
        return 0;
      }
    } catch (...) {
      return 0;
    }
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// ---- multi-format target

TCustomDropMultiTarget::TCustomDropMultiTarget() : TCustomDropTarget(scTarget, nullptr) {
  // Moves are off unless the user of the component adds them.
  DragTypes = TDragTypes{dtCopy, dtLink};
}

TCustomDropMultiTarget::~TCustomDropMultiTarget() {
  // Called here, not left to the base destructor: a transfer thread may still be using this
  // class's overrides and data formats, so it has to finish before either goes.
  ShutDown();
  ReleaseDataFormats();
}

void TCustomDropMultiTarget::DoAcceptFormat(TCustomDataFormat& format, bool& accept) {
  if (OnAcceptFormat) OnAcceptFormat(*this, format, accept);
}

bool TCustomDropMultiTarget::HasValidFormats(IDataObject* dataObject) {
  if (!dataObject) return false;
  TComPtr<IEnumFORMATETC> formats;
  if (FAILED(dataObject->EnumFormatEtc(DATADIR_GET, formats.Out())) || !formats) return false;
  formats->Reset();
  FORMATETC format{};
  ULONG fetched = 0;
  while (formats->Next(1, &format, &fetched) == S_OK && fetched == 1) {
    // The enumerator allocates the device description for its caller, who has to free it; the
    // tests below run without it.
    if (format.ptd) CoTaskMemFree(format.ptd);
    format.ptd = nullptr;
    for (int i = 0; i < DataFormats().Count(); ++i) {
      TCustomDataFormat& data = DataFormats().Formats(i);
      // The cheap comparison with the offered format comes first, then the format's own test of
      // the whole data object. One accepted pair is enough for the drag; a vetoed format is asked
      // about again if it matches another offered one.
      if (!data.AcceptFormat(AsFormatEtc(format)) || !data.HasValidFormats(dataObject)) continue;
      bool accept = true;
      DoAcceptFormat(data, accept);
      if (accept) return true;
    }
  }
  return false;
}

bool TCustomDropMultiTarget::DoGetData() {
  IDataObject* data = DataObject();
  bool got = false;
  // Does not stop at the first success: each accepted format is filled, and one that could be read
  // makes the result true.
  for (int i = 0; i < DataFormats().Count(); ++i) {
    TCustomDataFormat& format = DataFormats().Formats(i);
    if (!format.HasValidFormats(data)) continue;
    bool accept = true;
    DoAcceptFormat(format, accept);
    if (accept && format.GetData(data)) got = true;
  }
  return got;
}

void TCustomDropMultiTarget::ClearData() {
  // The transfer thread may be writing into these formats, so clearing them now is refused with an
  // exception.
  if (AsyncTransferRunning()) throw EDragDropError("Can't clear data while async data transfer is in progress");
  for (int i = 0; i < DataFormats().Count(); ++i) DataFormats().Formats(i).Clear();
}

}  // namespace qym::dragdrop
