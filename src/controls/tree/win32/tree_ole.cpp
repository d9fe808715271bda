/*
 * Carries a tree's data through OLE for the clipboard and for drag and drop. TDTDataObject keeps
 * the formats offered and the media set from outside; GetData answers a tree reference first, then
 * a stored medium, and otherwise has the owning tree render the data. ShareMedium hands media over
 * in both directions and settles who frees them. TDTDragManager is drop target and drop source in
 * one: it passes drag events to the shell's drop helper and to the tree, keeping the source tree
 * and data object from DragEnter on.
 */
#include "controls/tree/win32/tree_ole.h"

#include <algorithm>
#include <cstring>

#include "controls/dragdrop/win32/drop_source.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_transfer.h"
#include "controls/tree/win32/data_string_tree.h"

namespace qym::tree {

using dragdrop::QueryOwnInterface;

namespace {

// A system description as the tree keeps it.
TFormatEtc FromSystem(const FORMATETC& f) {
  return {static_cast<uint16_t>(f.cfFormat), f.ptd, f.dwAspect, f.lindex, f.tymed};
}

HRESULT FormatAnswer(TFormatQueryAnswer answer) {
  switch (answer) {
    case fqOk:
      return S_OK;
    case fqWrongMedium:
      return DV_E_TYMED;
    case fqWrongAspect:
      return DV_E_DVASPECT;
    case fqWrongIndex:
      return DV_E_LINDEX;
    default:
      return DV_E_FORMATETC;
  }
}

// The object's identity: its IUnknown (the pointer itself when it has none).
IUnknown* IdentityOf(IUnknown* object) {
  if (!object) return nullptr;
  // COM promises one IUnknown pointer per object, so two interfaces are compared through it. The
  // reference is given back at once; the result serves for comparison only.
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return object;
  identity->Release();
  return identity;
}

}  // namespace

// ---- Sharing media ----

HRESULT ShareMedium(const STGMEDIUM& In, STGMEDIUM& Out, bool Copy, IUnknown* Releaser) {
  // The handles of a medium share one union, so copying hGlobal carries over whichever is in use.
  // On failure Out may still hold In's handle and must not be released; SetData blanks it.
  Out.tymed = In.tymed;
  Out.hGlobal = In.hGlobal;
  Out.pUnkForRelease = In.pUnkForRelease;
  switch (In.tymed) {
    case TYMED_HGLOBAL:
      if (Copy) {
        const SIZE_T size = GlobalSize(In.hGlobal);
        // GPTR gives fixed memory, whose handle is its address; hence the new block needs no lock.
        HGLOBAL copy = GlobalAlloc(GPTR, size);
        if (!copy) return E_OUTOFMEMORY;
        if (const void* from = GlobalLock(In.hGlobal)) {
          std::memcpy(copy, from, size);
          GlobalUnlock(In.hGlobal);
        }
        Out.hGlobal = copy;
        // The copy stands alone: ReleaseStgMedium frees the block, since no releaser is named.
        Out.pUnkForRelease = nullptr;
      } else {
        // The block itself is shared; the receiver's ReleaseStgMedium releases this object instead
        // of freeing the memory.
        Out.pUnkForRelease = Releaser;
      }
      break;
    case TYMED_FILE: {
      const size_t length = In.lpszFileName ? wcslen(In.lpszFileName) : 0;
      auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
      if (!name) return E_OUTOFMEMORY;
      if (length) std::memcpy(name, In.lpszFileName, length * sizeof(wchar_t));
      name[length] = 0;
      Out.lpszFileName = name;
      break;
    }
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
      // Stream and storage are both COM objects in the same union, so one AddRef through pstm
      // serves either.
      if (In.pstm) In.pstm->AddRef();
      break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      if (Copy) return DV_E_TYMED;
      Out.pUnkForRelease = Releaser;
      break;
    default:
      return DV_E_TYMED;
  }
  if (Out.pUnkForRelease) Out.pUnkForRelease->AddRef();
  return S_OK;
}

// ---- The data object ----

TDTDataObject* TDTDataObject::Create(TDataStringTree* Owner, bool IsClipboardCopy) {
  return new TDTDataObject(Owner, IsClipboardCopy);
}

TDTDataObject::TDTDataObject(TDataStringTree* Owner, bool IsClipboardCopy)
    : owner_(Owner), isClipboardCopy_(IsClipboardCopy) {
  if (owner_) {
    offered_ = owner_->OfferedClipboardFormats();
    owner_->DataObjectMade(*this);
  }
}

TDTDataObject::~TDTDataObject() {
  if (owner_) {
    owner_->DataObjectGone(*this);
    // A clipboard object that goes ends the tree's pending cut or copy, but not while the tree
    // flushes the clipboard.
    if (isClipboardCopy_ && !owner_->TreeStates().Contains(tsClipboardFlushing)) owner_->CancelCutOrCopy();
  }
  for (TStored& record : stored_) ReleaseStgMedium(&record.Medium);
}

HRESULT TDTDataObject::QueryInterface(REFIID riid, void** object) {
  return QueryOwnInterface(static_cast<IDataObject*>(this), riid, object, {&IID_IDataObject});
}

ULONG TDTDataObject::AddRef() { return refs_.Add(); }

ULONG TDTDataObject::Release() { return refs_.Release(this); }

// Looks at the clipboard format alone, not at aspect or medium. The pointer holds only until
// stored_ grows.
TDTDataObject::TStored* TDTDataObject::StoredFor(uint16_t Format) {
  for (TStored& record : stored_)
    if (record.Format == Format) return &record;
  return nullptr;
}

HRESULT TDTDataObject::QueryGetData(FORMATETC* FormatEtc) {
  if (!FormatEtc) return E_INVALIDARG;
  return FormatAnswer(QueryFormat(offered_, FromSystem(*FormatEtc)));
}

HRESULT TDTDataObject::GetData(FORMATETC* FormatEtcIn, STGMEDIUM* Medium) {
  if (!FormatEtcIn || !Medium) return E_INVALIDARG;
  *Medium = STGMEDIUM{};
  if (FormatEtcIn->cfFormat == TreeGlobals().FormatTreeReference) {
    // The block holds the process id and the tree's address, which mean nothing once the tree is
    // gone; so it is refused without an owner and during a flush, when data has to outlast the
    // tree.
    if (!owner_ || owner_->TreeStates().Contains(tsClipboardFlushing)) return E_FAIL;
    HGLOBAL block = dragdrop::GlobalFromBytes(
        TreeReferenceBlock(GetCurrentProcessId(), static_cast<const TBaseDataTree*>(owner_)));
    if (!block) return E_OUTOFMEMORY;
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = block;
    return S_OK;
  }
  // No C++ exception may cross a COM call, so anything thrown becomes E_FAIL with an empty medium.
  try {
    HRESULT result = QueryGetData(FormatEtcIn);
    if (result != S_OK) return result;
    const TFormatEtc asked = FromSystem(*FormatEtcIn);
    auto entry = std::find_if(offered_.begin(), offered_.end(),
                              [&](const TFormatEtc& f) { return SameFormatEtc(f, asked); });
    if (entry != offered_.end())
      if (TStored* record = StoredFor(entry->cfFormat)) {
        // Handed out shared: released through this object.
        STGMEDIUM shared = record->Medium;
        // Naming this object as releaser keeps it, and the stored block with it, alive until the
        // receiver lets the medium go.
        return ShareMedium(shared, *Medium, false, static_cast<IDataObject*>(this));
      }
    if (!owner_) return E_FAIL;
    result = owner_->RenderOLEData(*FormatEtcIn, *Medium, isClipboardCopy_);
    if (FAILED(result)) *Medium = STGMEDIUM{};
    return result;
  } catch (...) {
    *Medium = STGMEDIUM{};
    return E_FAIL;
  }
}

HRESULT TDTDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) {
  if (Out) Out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TDTDataObject::SetData(FORMATETC* FormatEtc, STGMEDIUM* Medium, BOOL Release) {
  if (!FormatEtc || !Medium) return E_INVALIDARG;
  const TFormatEtc format = FromSystem(*FormatEtc);
  auto entry =
      std::find_if(offered_.begin(), offered_.end(), [&](const TFormatEtc& f) { return SameFormatEtc(f, format); });
  TStored* record = nullptr;
  if (entry == offered_.end()) {
    // A format seen for the first time is offered from now on too, so QueryGetData accepts it and
    // EnumFormatEtc lists it.
    offered_.push_back(format);
    stored_.push_back({format.cfFormat, STGMEDIUM{}});
    record = &stored_.back();
  } else {
    record = StoredFor(entry->cfFormat);
    if (record) {
      ReleaseStgMedium(&record->Medium);
      record->Medium = STGMEDIUM{};
    } else {
      // A format the tree renders itself takes what is set from now on.
      stored_.push_back({entry->cfFormat, STGMEDIUM{}});
      record = &stored_.back();
    }
  }
  HRESULT result = S_OK;
  // With Release set the medium changes hands as it is; otherwise a copy is made, because the
  // caller still owns and may free the original.
  if (Release) {
    record->Medium = *Medium;
  } else {
    result = ShareMedium(*Medium, record->Medium, true, static_cast<IDataObject*>(this));
    if (FAILED(result)) record->Medium = STGMEDIUM{};
    // A reference to this very object would keep it alive for ever.
    if (record->Medium.pUnkForRelease &&
        IdentityOf(record->Medium.pUnkForRelease) == IdentityOf(static_cast<IDataObject*>(this))) {
      record->Medium.pUnkForRelease->Release();
      record->Medium.pUnkForRelease = nullptr;
    }
  }
  if (notifier_) notifier_->SendOnDataChange(this, 0, 0);
  return result;
}

HRESULT TDTDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  if (Direction != DATADIR_GET) return OLE_S_USEREG;
  std::vector<dragdrop::TFormatEtc> formats;
  for (const TFormatEtc& f : offered_) formats.push_back({f.cfFormat, f.ptd, f.dwAspect, f.lindex, f.tymed});
  *Enum = dragdrop::TEnumFormatEtc::Create(std::move(formats));
  return *Enum ? S_OK : E_FAIL;
}

HRESULT TDTDataObject::DAdvise(FORMATETC* FormatEtc, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) {
  // The advise holder is made at the first subscription; until then SetData notifies nobody.
  if (!notifier_) {
    const HRESULT hr = CreateDataAdviseHolder(notifier_.Out());
    if (FAILED(hr)) return hr;
  }
  return notifier_->Advise(this, FormatEtc, Flags, Sink, Connection);
}

HRESULT TDTDataObject::DUnadvise(DWORD Connection) {
  if (!notifier_) return E_NOTIMPL;
  return notifier_->Unadvise(Connection);
}

HRESULT TDTDataObject::EnumDAdvise(IEnumSTATDATA** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  if (!notifier_) return OLE_E_ADVISENOTSUPPORTED;
  return notifier_->EnumAdvise(Enum);
}

// ---- The drag manager ----

TDTDragManager* TDTDragManager::Create(TDataStringTree* Owner) { return new TDTDragManager(Owner); }

TDTDragManager::TDTDragManager(TDataStringTree* Owner) : owner_(Owner) {
  // The helper only draws the drag image; without it dragging still works.
  if (FAILED(CoCreateInstance(dragdrop::kClsidDragDropHelper, nullptr, CLSCTX_INPROC_SERVER,
                              dragdrop::kIidDropTargetHelper, dropHelper_.OutVoid())))
    dropHelper_.Reset();
}

TDTDragManager::~TDTDragManager() {
  if (owner_) owner_->DragManagerGone(*this);
}

HRESULT TDTDragManager::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // Each cast may give a different address. IUnknown goes through IDropTarget every time, for COM
  // requires one stable identity pointer.
  if (riid == IID_IUnknown || riid == IID_IDropTarget)
    *object = static_cast<IDropTarget*>(this);
  else if (riid == IID_IDropSource)
    *object = static_cast<IDropSource*>(this);
  else if (riid == IID_IDTDragManager)
    *object = static_cast<IDTDragManager*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG TDTDragManager::AddRef() { return refs_.Add(); }

ULONG TDTDragManager::Release() { return refs_.Release(this); }

HRESULT TDTDragManager::DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  dataObject_ = dragdrop::TComPtr<IDataObject>(DataObject, true);
  isTarget_ = true;
  fullDragging_ = FALSE;
  SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &fullDragging_, 0);
  // A null window ends a lock on screen updates, so the tree can paint during the drag.
  if (!fullDragging_) LockWindowUpdate(nullptr);
  if (!owner_) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  POINT p{Pt.x, Pt.y};
  if (UseHelper()) dropHelper_->DragEnter(owner_->WindowHandle(), DataObject, &p, *Effect);
  sourceTree_ = owner_->GetTreeFromDataObject(DataObject);
  // The tree takes a uint32_t reference, to which a DWORD cannot bind, hence the detour through a
  // local.
  uint32_t effect = *Effect;
  const bool ok = owner_->TBaseDataTree::DragEnter(sourceTree_, KeyState, {Pt.x, Pt.y}, effect);
  *Effect = effect;
  return ok ? S_OK : E_UNEXPECTED;
}

HRESULT TDTDragManager::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  POINT p{Pt.x, Pt.y};
  if (UseHelper()) dropHelper_->DragOver(&p, *Effect);
  if (!owner_) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  uint32_t effect = *Effect;
  const bool ok = owner_->TBaseDataTree::DragOver(sourceTree_, KeyState, dsDragMove, {Pt.x, Pt.y}, effect);
  *Effect = effect;
  return ok ? S_OK : E_UNEXPECTED;
}

HRESULT TDTDragManager::DragLeave() {
  if (UseHelper()) dropHelper_->DragLeave();
  // The tree still needs sourceTree_ here, so it is cleared afterwards.
  if (owner_) owner_->TBaseDataTree::DragLeave(sourceTree_);
  isTarget_ = false;
  sourceTree_ = nullptr;
  dataObject_.Reset();
  return S_OK;
}

HRESULT TDTDragManager::Drop(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  POINT p{Pt.x, Pt.y};
  if (UseHelper()) dropHelper_->Drop(DataObject, &p, *Effect);
  HRESULT result = E_FAIL;
  // isTarget_ and dataObject_ stay set during the drop, so CurrentDataObject gives the dropped
  // object; OLE sends no DragLeave after Drop, so both are cleared here.
  if (owner_) result = owner_->OleDrop(DataObject, sourceTree_, KeyState, {Pt.x, Pt.y}, *Effect);
  isTarget_ = false;
  dataObject_.Reset();
  return result;
}

HRESULT TDTDragManager::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  switch (ContinueDrag(EscapePressed != FALSE, KeyState)) {
    case dcCancel:
      return DRAGDROP_S_CANCEL;
    case dcDrop:
      return DRAGDROP_S_DROP;
    default:
      return S_OK;
  }
}

HRESULT TDTDragManager::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

void TDTDragManager::ForceTargetLeave() {
  // Only the helper is told: isTarget_ and dataObject_ stay as they are.
  if (UseHelper()) dropHelper_->DragLeave();
}

IDataObject* TDTDragManager::CurrentDataObject() {
  // While a drag is over the tree, the answer is the dragged object with a reference for the
  // caller to release. Otherwise the owner's DoCreateDataObject comes first, then a plain
  // TDTDataObject, and nullptr without an owner.
  if (isTarget_ && dataObject_) {
    dataObject_->AddRef();
    return dataObject_.Get();
  }
  if (!owner_) return nullptr;
  if (IDataObject* own = owner_->DoCreateDataObject()) return own;
  return TDTDataObject::Create(owner_, false);
}

}  // namespace qym::tree
