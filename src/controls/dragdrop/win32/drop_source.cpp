/*
 * Runs the source side of OLE drag and drop and of the clipboard. TSourceObject is the COM object
 * others hold; it passes their calls under a lock to the component until ShutDown detaches it.
 * Execute runs the drag loop on the calling thread or on a TDropSourceThread, and both end in
 * RunDragLoop, which works out the result. TCustomDropMultiSource answers data requests from its
 * data formats, and a change to one of them first flushes the clipboard. OnAfterDrop fires from
 * RunDragLoop, or from EndOperation when the target transfers asynchronously.
 */
#include "controls/dragdrop/win32/drop_source.h"

#include <shldisp.h>
#include <shobjidl.h>

#include <cstring>
#include <mutex>

namespace qym::dragdrop {

namespace {

// The data formats of a source: each one's changes first let the
// clipboard keep what it had.
class TSourceDataFormats : public TDataFormats {
 public:
  explicit TSourceDataFormats(std::function<void()> changing) : changing_(std::move(changing)) {}
  int Add(TCustomDataFormat& format) override {
    // The handler holds its own copy of the function, so it does not depend on this container's
    // member.
    format.OnChanging = [changing = changing_](TCustomDataFormat&) { changing(); };
    return TDataFormats::Add(format);
  }

 private:
  std::function<void()> changing_;
};

}  // namespace

// The OLE side of a source: the data object, drop source and asynchronous
// operation that OLE, the clipboard and the drag-image helper hold.
class TSourceObject : public IDataObject, public IDropSource, public IDataObjectAsyncCapability {
 public:
  explicit TSourceObject(TCustomDropSource& source) : source_(&source) {}

  // OLE or a target may hold references longer than the component lives. Taking the lock waits for
  // a call running on another thread; later calls get their detached answer.
  void Detach() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    source_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // COM wants one identity pointer per object, so a request for IUnknown passes both tests and
    // goes through the IDataObject base.
    if (riid == IID_IDropSource)
      return QueryOwnInterface(static_cast<IDropSource*>(this), riid, object, {&IID_IDropSource});
    if (riid == kIidAsyncOperation)
      return QueryOwnInterface(static_cast<IDataObjectAsyncCapability*>(this), riid, object, {&kIidAsyncOperation});
    return QueryOwnInterface(static_cast<IDataObject*>(this), riid, object, {&IID_IDataObject});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.Release(this); }

  // IDataObject
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* formatEtc, STGMEDIUM* medium) override {
    if (!formatEtc || !medium) return E_INVALIDARG;
    return Call(E_UNEXPECTED, [&](TCustomDropSource& s) { return s.GetDataCall(*formatEtc, *medium); });
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* formatEtc) override {
    if (!formatEtc) return E_INVALIDARG;
    // Once detached, the object offers no formats, and the answer says just that instead of
    // reporting a failure.
    return Call(DV_E_FORMATETC,
                [&](TCustomDropSource& s) { return s.HasFormat(*formatEtc) ? S_OK : DV_E_FORMATETC; });
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // The answer "same format" requires a null target device in the output.
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* formatEtc, STGMEDIUM* medium, BOOL release) override {
    if (!formatEtc || !medium) return E_INVALIDARG;
    return Call(E_UNEXPECTED, [&](TCustomDropSource& s) { return s.SetDataCall(*formatEtc, *medium, release); });
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    if (!enumerator) return E_INVALIDARG;
    *enumerator = nullptr;
    return Call(E_NOTIMPL, [&](TCustomDropSource& s) {
      *enumerator = s.GetEnumFormatEtc(direction);
      return *enumerator ? S_OK : E_NOTIMPL;
    });
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

  // IDropSource
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    // Cancel is the detached answer, so that a drag loop still running ends instead of asking for
    // ever.
    return Call(DRAGDROP_S_CANCEL, [&](TCustomDropSource& s) { return s.QueryContinueDrag(escapePressed, keyState); });
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    return Call(DRAGDROP_S_USEDEFAULTCURSORS, [&](TCustomDropSource& s) { return s.GiveFeedback(effect); });
  }

  // IAsyncOperation
  HRESULT STDMETHODCALLTYPE SetAsyncMode(BOOL async) override {
    return Call(E_NOTIMPL, [&](TCustomDropSource& s) { return s.SetAsyncMode(async); });
  }
  HRESULT STDMETHODCALLTYPE GetAsyncMode(BOOL* async) override {
    if (!async) return E_INVALIDARG;
    // True is given as -1, the value of VARIANT_TRUE, which this interface uses.
    return Call(E_FAIL, [&](TCustomDropSource& s) {
      *async = s.asyncMode_ ? -1 : FALSE;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE StartOperation(IBindCtx*) override {
    return Call(E_NOTIMPL, [&](TCustomDropSource& s) { return s.StartOperation(); });
  }
  HRESULT STDMETHODCALLTYPE InOperation(BOOL* inAsyncOp) override {
    if (!inAsyncOp) return E_INVALIDARG;
    return Call(E_FAIL, [&](TCustomDropSource& s) {
      *inAsyncOp = s.inAsyncOperation_ ? -1 : FALSE;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE EndOperation(HRESULT result, IBindCtx*, DWORD effects) override {
    return Call(E_FAIL, [&](TCustomDropSource& s) { return s.EndOperation(result, effects); });
  }

 private:
  // The destructor is private, so the object goes away only through its reference count and cannot
  // be deleted directly or put on the stack.
  friend class TReferenceCount;
  virtual ~TSourceObject() = default;

  // Runs a call while the component lives; no exception leaves.
  template <class F>
  HRESULT Call(HRESULT detached, F&& f) {
    // Recursive because calls nest on one thread: an OnDrop handler that changes the text while
    // the source owns the clipboard flushes it, and OLE then calls GetData here. The lock is held
    // through event handlers, so calls from other threads wait for them.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!source_) return detached;
    try {
      return f(*source_);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

  std::recursive_mutex lock_;
  // Not owned; null after Detach.
  TCustomDropSource* source_;
  TReferenceCount refs_;
};

// ---- the component

TCustomDropSource::TCustomDropSource(std::optional<TFormatScope> scope, std::unique_ptr<TDataFormats> formats)
    : TDragDropComponent(scope, std::move(formats)), object_(new TSourceObject(*this)) {}

TCustomDropSource::~TCustomDropSource() { ShutDown(); }

// Safe to repeat, as object_ is null after the first run. Derived destructors call it first, while
// their formats and virtual methods still exist. The order is fixed: end the drag, flush, detach,
// release.
void TCustomDropSource::ShutDown() {
  if (!object_) return;
  // A drag on a thread of its own uses the component until it ends.
  PumpMessagesWhile([this] { return bool(threadedDrag_); });
  // Runs in destructors, and FlushClipboard throws on a failed OLE call, so the exception has to
  // stop here.
  try {
    // Has to come before Detach: flushing renders the data through GetData, which fails once the
    // source is detached.
    FlushClipboard();
  } catch (...) {
  }
  object_->Detach();
  object_.Reset();
  if (asyncEvent_) {
    CloseHandle(asyncEvent_);
    asyncEvent_ = nullptr;
  }
}

// The caller gets a reference of its own and must release it; SetClipboard and DoDragDrop leave
// that to a TComPtr. Null after ShutDown.
IDataObject* TCustomDropSource::DataObject() {
  if (!object_) return nullptr;
  object_->AddRef();
  return static_cast<IDataObject*>(object_.Get());
}

void TCustomDropSource::SetImages(HIMAGELIST images) {
  if (images == images_) return;
  images_ = images;
  // An index the new list does not have falls back to the first image. A list without images also
  // turns the drag image off, and a later list does not turn it on again.
  if (!images || imageIndex_ >= ImageList_GetImageCount(images)) imageIndex_ = 0;
  if (!images || ImageList_GetImageCount(images) == 0) showImage_ = false;
}

// A negative index means no image, and an index past the end is ignored. With three images, 5
// keeps the current one, while -1 resets to 0 and hides the image.
void TCustomDropSource::SetImageIndex(int index) {
  if (index < 0 || !images_ || ImageList_GetImageCount(images_) == 0) {
    imageIndex_ = 0;
    showImage_ = false;
    return;
  }
  if (index < ImageList_GetImageCount(images_)) imageIndex_ = index;
}

void TCustomDropSource::SetShowImage(bool value) { showImage_ = value && images_ != nullptr; }

void TCustomDropSource::SetAllowAsyncTransfer(bool value) {
  allowAsync_ = value;
  // Also forgets a running transfer: a later EndOperation then returns E_FAIL and fires no
  // OnAfterDrop.
  if (!value) {
    asyncMode_ = false;
    inAsyncOperation_ = false;
  }
}

HRESULT TCustomDropSource::DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) {
  bool handled = false;
  if (OnSetData) OnSetData(*this, formatEtc, medium, handled);
  // Without a handler that takes the data the call fails, and SetDataCall then leaves the medium
  // to the caller.
  return handled ? S_OK : E_NOTIMPL;
}

// Runs before a format stores its new value, so what the clipboard keeps is the earlier data.
void TCustomDropSource::DataChanging() { FlushClipboard(); }

bool TCustomDropSource::SetClipboard() {
  TComPtr<IDataObject> data(DataObject());
  // The clipboard holds only the object and asks for data at paste time, which is why later
  // changes have to flush first.
  return data && SUCCEEDED(OleSetClipboard(data.Get()));
}

void TCustomDropSource::DoOnPaste(TDragResult action, bool deleteOnPaste) {
  if (OnPaste) OnPaste(*this, action, deleteOnPaste);
}

bool TCustomDropSource::CutToClipboard() {
  // Set before the object goes to the clipboard, so whoever pastes can tell a cut from a copy.
  SetPreferredDropEffect(int32_t(kDropEffectMove));
  return SetClipboard();
}

bool TCustomDropSource::CopyToClipboard() {
  SetPreferredDropEffect(int32_t(kDropEffectCopy));
  return SetClipboard();
}

void TCustomDropSource::FlushClipboard() {
  if (!object_) return;
  // Flushing renders the offered formats into the clipboard and lets go of the object. The test
  // then fails, so a run of changes flushes only once.
  if (OleIsCurrentClipboard(static_cast<IDataObject*>(object_.Get())) == S_OK) OleCheck(OleFlushClipboard());
}

void TCustomDropSource::EmptyClipboard() {
  if (!object_) return;
  // Drops the data without rendering it, unlike FlushClipboard, and leaves the clipboard alone
  // when another owner has it.
  if (OleIsCurrentClipboard(static_cast<IDataObject*>(object_.Get())) == S_OK) OleCheck(OleSetClipboard(nullptr));
}

// ---- the drag

// The drag on a thread of its own; frees itself when it ends.
class TDropSourceThread {
 public:
  TDropSourceThread(TCustomDropSource& source, TComPtr<TSourceObject> object)
      : source_(source), object_(std::move(object)) {
    // Done on the creating thread: an interface pointer has to be marshalled before another
    // apartment may use it. Execute below takes it out of the stream.
    OleCheck(CoMarshalInterThreadInterfaceInStream(IID_IDataObject, static_cast<IDataObject*>(object_.Get()),
                                                   dataStream_.Out()));
    startEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    mainThread_ = GetCurrentThreadId();
  }
  ~TDropSourceThread() {
    if (startEvent_) CloseHandle(startEvent_);
  }
  HANDLE StartEvent() const { return startEvent_; }
  // Ends the wait for an asynchronous transfer; set by the starter when the start fails, or here
  // on WM_QUIT.
  std::atomic<bool> terminated{false};

  static DWORD WINAPI Run(void* self) {
    // The new thread owns this object from here and deletes it on return.
    std::unique_ptr<TDropSourceThread> thread(static_cast<TDropSourceThread*>(self));
    thread->Execute();
    return 0;
  }

 private:
  void Execute() {
    // The drag loop reads the mouse and keys of its own thread's input. Attaching to the
    // foreground window's thread, or else to that of the window under the cursor, lets it see the
    // button held there.
    HWND window = GetForegroundWindow();
    if (!window) {
      POINT p{};
      GetCursorPos(&p);
      window = WindowFromPoint(p);
    }
    const DWORD other = window ? GetWindowThreadProcessId(window, nullptr) : mainThread_;
    const DWORD own = GetCurrentThreadId();
    const bool attached = other != own && AttachThreadInput(own, other, TRUE);
    try {
      // Lets the component's Execute, which waits for this event, return to its caller.
      SetEvent(startEvent_);
      const HRESULT ole = OleInitialize(nullptr);
      {
        // The inner block releases this pointer before OleUninitialize, as it must not outlive the
        // thread's apartment.
        TComPtr<IDataObject> data;
        // The call releases the stream itself, so the smart pointer has to give it up first.
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(dataStream_.Detach(), IID_IDataObject, data.OutVoid()))) {
          source_.RunDragLoop(data.Get(), static_cast<IDropSource*>(object_.Get()));
        }
      }
      // Waits for the target to end an asynchronous transfer.
      while (source_.inAsyncOperation_ && !terminated) {
        MSG msg;
        // Calls from the target reach this thread's apartment as messages; without this loop
        // EndOperation could not arrive.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            terminated = true;
            break;
          }
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        HANDLE event = source_.asyncEvent_;
        // Wakes on a message, on the event EndOperation sets, or after a second at the latest, so
        // both loop conditions are checked again even without a signal. Without an event it waits
        // for messages alone.
        MsgWaitForMultipleObjects(event ? 1 : 0, event ? &event : nullptr, FALSE, 1000, QS_ALLINPUT);
      }
      if (SUCCEEDED(ole)) OleUninitialize();
    } catch (...) {
      // Ends a transfer that was under way, with drUnknown as its result; when there is none, it
      // changes nothing.
      source_.EndOperation(E_UNEXPECTED, 0);
    }
    source_.dragInProgress_ = false;
    // ShutDown waits for this flag, so it is cleared after the last use of source_; the component
    // may be gone right after.
    source_.threadedDrag_ = false;
    if (attached) AttachThreadInput(own, other, FALSE);
  }

  TCustomDropSource& source_;
  // Keeps the COM object alive for the length of the drag.
  TComPtr<TSourceObject> object_;
  TComPtr<IStream> dataStream_;
  HANDLE startEvent_ = nullptr;
  DWORD mainThread_ = 0;
};

TDragResult TCustomDropSource::Execute(bool asynchronous) {
  if (inAsyncOperation_) throw EDragDropError("An asynchronous drag and drop operation is in progress");
  if (dragInProgress_) throw EDragDropError("A drag and drop operation is already in progress");
  PrepareDrag();
  // -1 stands for "not reported yet"; RunDragLoop passes it on in the outcome and afterwards turns
  // it into 0.
  SetPerformedDropEffect(-1);
  inAsyncOperation_ = false;
  threadedDrag_ = false;
  asyncMode_ = false;
  // Comes after the reset above, as it sets asyncMode_ again; StartOperation refuses a target
  // while that is false.
  if (allowAsync_) SetAsyncMode(TRUE);
  if (!asynchronous) {
    // Clears the flag on every way out, since an exception that left it set would block all later
    // drags.
    struct TInDrag {
      std::atomic<bool>& flag;
      explicit TInDrag(std::atomic<bool>& f) : flag(f) { flag = true; }
      ~TInDrag() { flag = false; }
    } inDrag(dragInProgress_);
    return DoDragDrop();
  }
  threadedDrag_ = true;
  auto thread = std::make_unique<TDropSourceThread>(*this, object_);
  HANDLE started = thread->StartEvent();
  dragInProgress_ = true;
  TDropSourceThread* running = thread.get();
  HANDLE handle = CreateThread(nullptr, 0, &TDropSourceThread::Run, thread.get(), 0, nullptr);
  // Ownership passes to the thread only once it exists; otherwise the unique_ptr still deletes the
  // object.
  if (handle) thread.release();
  if (!handle || WaitForSingleObject(started, 10000) != WAIT_OBJECT_0) {
    dragInProgress_ = false;
    threadedDrag_ = false;
    if (handle) running->terminated = true;
    if (handle) CloseHandle(handle);
    throw EDragDropError("Failed to initiate asynchronouse drag and drop operation");
  }
  CloseHandle(handle);
  // The real result comes later, through OnAfterDrop, on whichever thread ends the drag or
  // transfer.
  return drAsync;
}

TDragResult TCustomDropSource::DoDragDrop() {
  TComPtr<IDataObject> data(DataObject());
  return RunDragLoop(data.Get(), static_cast<IDropSource*>(object_.Get()));
}

// Runs on the calling thread, or on the drag thread with the marshalled data object. It returns
// only when the button is released or the drag is cancelled.
TDragResult TCustomDropSource::RunDragLoop(IDataObject* dataObject, IDropSource* dropSource) {
  const uint32_t allowed = DragTypesToDropEffect(DragTypes);
  // The drag image: the system's helper, else the image list's own.
  TComPtr<IDragSourceHelper> helper;
  bool listImage = false;
  if (showImage_ && images_) {
    if (SUCCEEDED(CoCreateInstance(kClsidDragDropHelper, nullptr, CLSCTX_INPROC_SERVER, kIidDragSourceHelper,
                                   helper.OutVoid()))) {
      int width = 0, height = 0;
      ImageList_GetIconSize(images_, &width, &height);
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
      HGDIOBJ old = SelectObject(dc, bitmap);
      const COLORREF back = ImageList_GetBkColor(images_);
      // Without a background colour nothing is filled, and the colour key below is then CLR_NONE
      // as well.
      if (back != CLR_NONE) {
        HBRUSH brush = CreateSolidBrush(back);
        RECT r{0, 0, width, height};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
      }
      ImageList_Draw(images_, imageIndex_, dc, 0, 0, ILD_NORMAL);
      SelectObject(dc, old);
      DeleteDC(dc);
      ReleaseDC(nullptr, screen);
      SHDRAGIMAGE image{};
      image.sizeDragImage = {width, height};
      image.ptOffset = {ImageHotSpotX, ImageHotSpotY};
      image.hbmpDragImage = bitmap;
      image.crColorKey = back == CLR_NONE ? CLR_NONE : back;
      // On success the helper owns the bitmap, so it is deleted here only on failure. Resetting
      // the helper then selects the image list's own drag below.
      if (FAILED(helper->InitializeFromBitmap(&image, dataObject))) {
        DeleteObject(bitmap);
        helper.Reset();
      }
    }
    if (!helper) listImage = ImageList_BeginDrag(images_, imageIndex_, ImageHotSpotX, ImageHotSpotY);
  }
  SetInShellDragLoop(true);
  DWORD effect = 0;
  // Stays so if the loop throws, and the outcome then counts as Failed.
  HRESULT hr = E_UNEXPECTED;
  try {
    hr = ::DoDragDrop(dataObject, dropSource, allowed, &effect);
  } catch (...) {
  }
  SetInShellDragLoop(false);
  helper.Reset();
  if (listImage) ImageList_EndDrag();

  TDragOutcome outcome;
  outcome.answer = hr == DRAGDROP_S_DROP     ? TDragLoopAnswer::Drop
                   : hr == DRAGDROP_S_CANCEL ? TDragLoopAnswer::Cancel
                   : hr == E_OUTOFMEMORY     ? TDragLoopAnswer::OutOfMemory
                                             : TDragLoopAnswer::Failed;
  outcome.returnedEffect = effect;
  outcome.allowedEffects = allowed;
  outcome.performedEffect = GetPerformedDropEffect();
  outcome.logicalPerformedEffect = GetLogicalPerformedDropEffect();
  const TDragResult result = DragOutcomeResult(outcome);
  // Only after the outcome was taken, because there -1 still tells that the target reported no
  // effect.
  if (GetPerformedDropEffect() == -1) SetPerformedDropEffect(0);
  // While an asynchronous transfer runs, EndOperation fires the event instead, so the handler does
  // not act before the data has been read.
  if (!inAsyncOperation_) FireAfterDrop(result, IsOptimizedMove(result, GetPerformedDropEffect()));
  return result;
}

void TCustomDropSource::FireAfterDrop(TDragResult result, bool optimized) {
  if (OnAfterDrop) OnAfterDrop(*this, result, optimized);
}

HRESULT TCustomDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  // The drag goes on while either button is held; releasing the last one decides between drop and
  // cancel.
  if (keyState & (MK_LBUTTON | MK_RBUTTON)) return S_OK;
  TDragType dragType = dtCopy;
  // Uses the effect last seen by GiveFeedback, and drops only if DragTypes allows it: with copy
  // alone allowed, a last effect of move cancels.
  bool continueDrop = DropEffectToDragType(lastEffect_, dragType) && DragTypes.Contains(dragType);
  // Cleared before the target's Drop runs, since targets may put off reading the data while the
  // flag says the loop is on.
  SetInShellDragLoop(false);
  if (continueDrop && OnDrop) OnDrop(*this, dragType, continueDrop);
  return continueDrop ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
}

HRESULT TCustomDropSource::GiveFeedback(DWORD effect) {
  // Kept for QueryContinueDrag, which is not told the effect itself.
  lastEffect_ = effect;
  bool useDefaultCursors = true;
  if (OnFeedback) OnFeedback(*this, effect, useDefaultCursors);
  return useDefaultCursors ? DRAGDROP_S_USEDEFAULTCURSORS : S_OK;
}

HRESULT TCustomDropSource::GetDataCall(const FORMATETC& formatEtc, STGMEDIUM& medium) {
  // The handler comes before the format check, so it can serve or replace data in formats the
  // source does not list.
  if (OnGetData) {
    bool handled = false;
    OnGetData(*this, formatEtc, medium, handled);
    if (handled) return S_OK;
  }
  if (!HasFormat(formatEtc)) return DV_E_FORMATETC;
  return DoGetData(formatEtc, medium);
}

HRESULT TCustomDropSource::SetDataCall(const FORMATETC& formatEtc, STGMEDIUM& medium, BOOL release) {
  const HRESULT hr = DoSetData(formatEtc, medium);
  // The source owns a medium handed over with it once the call succeeded.
  if (release && SUCCEEDED(hr)) ReleaseStgMedium(&medium);
  return hr;
}

HRESULT TCustomDropSource::SetAsyncMode(BOOL async) {
  if (!allowAsync_) return E_NOTIMPL;
  asyncMode_ = async != FALSE;
  return S_OK;
}

HRESULT TCustomDropSource::StartOperation() {
  if (!asyncMode_) return E_NOTIMPL;
  // Made at the first transfer and reused; it resets itself after each wait, and ShutDown closes
  // it.
  if (!asyncEvent_) asyncEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  inAsyncOperation_ = true;
  return S_OK;
}

HRESULT TCustomDropSource::EndOperation(HRESULT result, DWORD effects) {
  // A second end, or one without a start, is refused, so OnAfterDrop fires once for each transfer.
  if (!inAsyncOperation_) return E_FAIL;
  if (asyncEvent_) SetEvent(asyncEvent_);
  inAsyncOperation_ = false;
  // Effects outside DragTypes are masked out: a reported move (2) with only copy (1) allowed
  // leaves 0.
  const TDragResult dragResult =
      FAILED(result) ? drUnknown : DropEffectToDragResult(effects & DragTypesToDropEffect(DragTypes));
  FireAfterDrop(dragResult, IsOptimizedMove(dragResult, GetPerformedDropEffect()));
  return S_OK;
}

// ---- multi-format source

TCustomDropMultiSource::TCustomDropMultiSource()
    : TCustomDropSource(scSource, std::make_unique<TSourceDataFormats>([this] { DataChanging(); })) {
  feedback_ = std::make_unique<TFeedbackDataFormat>(this);
  raw_ = std::make_unique<TRawDataFormat>(this);
}

TCustomDropMultiSource::~TCustomDropMultiSource() {
  // Has to run here: in the base destructor this class's GetData overrides and the formats they
  // read would be gone. The formats are then released before the two owned ones are destroyed.
  ShutDown();
  ReleaseDataFormats();
  raw_.reset();
  feedback_.reset();
}

// Forgets raw data handed over during an earlier drag, which would otherwise be offered again.
void TCustomDropMultiSource::PrepareDrag() { raw_->CompatibleFormats().Clear(); }

// The first clipboard format that accepts the request and can be filled wins, so the order of data
// formats and of their conversions is the order of preference. A conversion that fails only moves
// the search on.
HRESULT TCustomDropMultiSource::DoGetData(const FORMATETC& formatEtc, STGMEDIUM& medium) {
  std::memset(&medium, 0, sizeof medium);
  const TFormatEtc& asked = AsFormatEtc(formatEtc);
  for (int i = 0; i < DataFormats().Count(); ++i) {
    TCustomDataFormat& data = DataFormats().Formats(i);
    if (!data.HasData()) continue;
    for (int j = 0; j < data.CompatibleFormats().Count(); ++j) {
      TClipboardFormat& format = data.CompatibleFormats().Formats(j);
      if (!format.AcceptFormat(asked)) continue;
      if (data.AssignTo(format) && format.HasData() && format.SetDataToMedium(asked, medium)) {
        // The format is just a carrier for this request; clearing it avoids keeping a second copy
        // of the data.
        format.Clear();
        return S_OK;
      }
    }
  }
  return DV_E_FORMATETC;
}

HRESULT TCustomDropMultiSource::DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) {
  const TFormatEtc& given = AsFormatEtc(formatEtc);
  for (int i = 0; i < DataFormats().Count(); ++i) {
    TCustomDataFormat& data = DataFormats().Formats(i);
    for (int j = 0; j < data.CompatibleFormats().Count(); ++j) {
      TClipboardFormat& format = data.CompatibleFormats().Formats(j);
      if (!format.AcceptFormat(given)) continue;
      format.Clear();
      // Read without releasing: the caller's medium stays the caller's.
      if (!(medium.tymed & format.FormatEtc().tymed) || !format.DoGetData(nullptr, medium) || !data.Assign(format))
        continue;
      if (auto* paste = dynamic_cast<TPasteSucceededClipboardFormat*>(&format)) {
        // Read before the format is cleared below.
        const uint32_t value = paste->Value();
        // Deletion is asked for only when the paste was a move and the performed effect is a move
        // too.
        DoOnPaste(DropEffectToDragResult(value),
                  value == kDropEffectMove && GetPerformedDropEffect() == int32_t(kDropEffectMove));
      }
      format.Clear();
      return S_OK;
    }
  }
  // Data in a format that none of the others took is kept as given. The shell's drag-image helper
  // relies on this, as it stores formats of its own in the data object.
  auto raw = std::make_unique<TRawClipboardFormat>(given);
  if (!raw->DoGetData(nullptr, medium)) return E_NOTIMPL;
  TClipboardFormat& added = raw_->CompatibleFormats().Add(std::move(raw));
  return raw_->Assign(added) ? S_OK : E_NOTIMPL;
}

bool TCustomDropMultiSource::HasFormat(const FORMATETC& formatEtc) {
  return AnyFormatAccepts(DataFormats(), AsFormatEtc(formatEtc));
}

IEnumFORMATETC* TCustomDropMultiSource::GetEnumFormatEtc(DWORD direction) {
  if (direction != DATADIR_GET && direction != DATADIR_SET) return nullptr;
  // The enumerator gets its own list of formats, so later changes to the source do not disturb a
  // running enumeration.
  return TEnumFormatEtc::Create(OfferedFormats(DataFormats(), direction == DATADIR_GET ? ddGet : ddSet));
}

// ---- enumerator

IEnumFORMATETC* TEnumFormatEtc::Create(std::vector<TFormatEtc> formats, size_t index) {
  return new TEnumFormatEtc(std::move(formats), index);
}

HRESULT TEnumFormatEtc::QueryInterface(REFIID riid, void** object) {
  return QueryOwnInterface(static_cast<IEnumFORMATETC*>(this), riid, object, {&IID_IEnumFORMATETC});
}

ULONG TEnumFormatEtc::AddRef() { return refs_.Add(); }

ULONG TEnumFormatEtc::Release() { return refs_.Release(this); }

HRESULT TEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  // Under the COM rules the count fetched may be left out only when a single format is asked for.
  if (!formats || (count > 1 && !fetched)) return E_INVALIDARG;
  ULONG copied = 0;
  while (copied < count && index_ < formats_.size()) formats[copied++] = AsFormatEtc(formats_[index_++]);
  if (fetched) *fetched = copied;
  // Fewer than asked is S_FALSE, not an error: with 3 formats left and 5 asked, 3 are copied.
  return copied == count ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(ULONG count) {
  // Going past the end stops there: of 5 formats at index 3, Skip(4) moves to 5 and returns
  // S_FALSE, while Skip(2) also reaches 5 but returns S_OK.
  if (index_ + count > formats_.size()) {
    index_ = formats_.size();
    return S_FALSE;
  }
  index_ += count;
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

// The copy starts at the same position and then moves independently.
HRESULT TEnumFormatEtc::Clone(IEnumFORMATETC** clone) {
  if (!clone) return E_INVALIDARG;
  *clone = Create(formats_, index_);
  return S_OK;
}

}  // namespace qym::dragdrop
