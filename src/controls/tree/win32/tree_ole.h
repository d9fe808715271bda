// The tree's OLE objects: its data object (the formats the tree offers,
// rendered by the tree when a reader asks, plus what callers set into it),
// and its drag manager (the drop target OLE calls while a drag is over the
// tree, the drop source of the tree's own drags, and the interface through
// which the tree asks about the drag in progress). The enumerator of
// formats is the drag-and-drop set's.
//
// Each object lives as long as a reference to it; the tree is linked to
// them by plain pointers that the tree cuts when it goes first.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shobjidl.h>

#include <vector>

#include "controls/dragdrop/win32/ole_media.h"
#include "controls/tree/clipboard_format_registry.h"

namespace qym::tree {

class TBaseDataTree;
class TDataStringTree;

// {C4B25559-14DA-446B-8901-0C879000EB16}
inline constexpr IID IID_IDTDragManager = {0xC4B25559, 0x14DA, 0x446B, {0x89, 0x01, 0x0C, 0x87, 0x90, 0x00, 0xEB, 0x16}};

// What a tree asks its drag manager.
class IDTDragManager : public IUnknown {
 public:
  // Tells the system's drop helper that the drag left the tree.
  virtual void STDMETHODCALLTYPE ForceTargetLeave() = 0;
  // The data object of the drag over the tree, else a new one for a drag
  // (a new reference, the caller's).
  virtual IDataObject* STDMETHODCALLTYPE CurrentDataObject() = 0;
  // The tree of this process the dragged data comes from, or none.
  virtual TBaseDataTree* STDMETHODCALLTYPE SourceTree() = 0;
  virtual BOOL STDMETHODCALLTYPE HasDropHelper() = 0;
  virtual BOOL STDMETHODCALLTYPE IsTargetActive() = 0;
};

class TDTDataObject : public IDataObject {
 public:
  // A new object with one reference (the caller's).
  static TDTDataObject* Create(TDataStringTree* Owner, bool IsClipboardCopy);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* FormatEtcIn, STGMEDIUM* Medium) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* FormatEtc) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* FormatEtc, STGMEDIUM* Medium, BOOL Release) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* FormatEtc, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD Connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** Enum) override;

  bool IsClipboardCopy() const { return isClipboardCopy_; }
  const TFormatEtcArray& OfferedFormats() const { return offered_; }
  // The tree goes: the object answers from what it stores alone.
  void Detach() { owner_ = nullptr; }

 private:
  friend class dragdrop::TReferenceCount;
  TDTDataObject(TDataStringTree* Owner, bool IsClipboardCopy);
  virtual ~TDTDataObject();
  struct TStored {
    uint16_t Format;
    STGMEDIUM Medium;
  };
  TStored* StoredFor(uint16_t Format);

  TDataStringTree* owner_;
  bool isClipboardCopy_;
  TFormatEtcArray offered_;
  std::vector<TStored> stored_;
  dragdrop::TComPtr<IDataAdviseHolder> notifier_;
  dragdrop::TReferenceCount refs_;
};

class TDTDragManager : public IDropTarget, public IDropSource, public IDTDragManager {
 public:
  static TDTDragManager* Create(TDataStringTree* Owner);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDropTarget
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  // IDropSource
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override;
  // IDTDragManager
  void STDMETHODCALLTYPE ForceTargetLeave() override;
  IDataObject* STDMETHODCALLTYPE CurrentDataObject() override;
  TBaseDataTree* STDMETHODCALLTYPE SourceTree() override { return sourceTree_; }
  BOOL STDMETHODCALLTYPE HasDropHelper() override { return dropHelper_ ? TRUE : FALSE; }
  BOOL STDMETHODCALLTYPE IsTargetActive() override { return isTarget_ ? TRUE : FALSE; }

  void Detach() { owner_ = nullptr; }

 private:
  friend class dragdrop::TReferenceCount;
  explicit TDTDragManager(TDataStringTree* Owner);
  virtual ~TDTDragManager();
  bool UseHelper() const { return dropHelper_ && fullDragging_; }

  TDataStringTree* owner_;
  TBaseDataTree* sourceTree_ = nullptr;
  bool isTarget_ = false;
  dragdrop::TComPtr<IDataObject> dataObject_;
  dragdrop::TComPtr<IDropTargetHelper> dropHelper_;
  BOOL fullDragging_ = FALSE;
  dragdrop::TReferenceCount refs_;
};

// Hands out a medium that another medium holds: a copy of global memory or
// of a file name, another reference to a stream or storage, or (not
// copied) the same handle released through `releaser`.
HRESULT ShareMedium(const STGMEDIUM& In, STGMEDIUM& Out, bool Copy, IUnknown* Releaser);

}  // namespace qym::tree
