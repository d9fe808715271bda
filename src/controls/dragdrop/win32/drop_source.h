// Drop sources: a component that starts an OLE drag (or puts its data on
// the clipboard) and serves the data of that drag.
//
// The component's OLE side is a reference-counted object of its own (the
// data object, drop source and asynchronous operation OLE, the clipboard
// and the system's drag-image helper hold), linked to the component while
// it lives: when the component goes first, the object stays for whoever
// still holds it and answers that it has no data.
//
// `TCustomDropMultiSource` keeps its data in data formats and renders them
// into whatever format a target asks for; `TDropEmptySource` has no data
// format of its own (an adapter gives it one).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <atomic>
#include <functional>
#include <memory>

#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/drag_effects.h"
#include "controls/dragdrop/simple_formats.h"
#include "controls/dragdrop/win32/ole_media.h"

namespace qym::dragdrop {

class TSourceObject;

class TCustomDropSource : public TDragDropComponent {
 public:
  ~TCustomDropSource() override;

  // The operations the source allows (the effects passed to the drag).
  TDragTypes DragTypes{dtCopy};
  // Every feedback of the drag loop; clearing `useDefaultCursors` means
  // the handler set the cursor.
  std::function<void(TCustomDropSource&, uint32_t effect, bool& useDefaultCursors)> OnFeedback;
  // The button went up over a target that accepts an allowed effect; the
  // handler may veto the drop.
  std::function<void(TCustomDropSource&, TDragType dragType, bool& continueDrop)> OnDrop;
  // The operation has ended.
  std::function<void(TCustomDropSource&, TDragResult result, bool optimized)> OnAfterDrop;
  // A target asks for data; setting `handled` supplies the medium.
  std::function<void(TCustomDropSource&, const FORMATETC&, STGMEDIUM&, bool& handled)> OnGetData;
  // A target writes data into a source that is not multi-format.
  std::function<void(TCustomDropSource&, const FORMATETC&, STGMEDIUM&, bool& handled)> OnSetData;
  // A paste target reported "Paste Succeeded".
  std::function<void(TCustomDropSource&, TDragResult action, bool deleteOnPaste)> OnPaste;

  // The drag image: an image of an image list, its hot spot.
  HIMAGELIST Images() const { return images_; }
  void SetImages(HIMAGELIST images);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool ShowImage() const { return showImage_; }
  void SetShowImage(bool value);
  int ImageHotSpotX = 16;
  int ImageHotSpotY = 16;

  bool AllowAsyncTransfer() const { return allowAsync_; }
  void SetAllowAsyncTransfer(bool value);

  // Starts a drag with the current data: returns when it is over, or
  // (asynchronous) once the drag runs on a thread of its own (drAsync).
  TDragResult Execute(bool asynchronous = false);
  bool InDrag() const { return dragInProgress_; }

  bool CutToClipboard();
  bool CopyToClipboard();
  // Makes the clipboard keep the data as it is now (when it holds this
  // source's data).
  void FlushClipboard();
  void EmptyClipboard();

  // The source's data object (the reference is the caller's).
  IDataObject* DataObject();

  // The feedback a target wrote back.
  virtual int32_t GetPerformedDropEffect() { return 0; }
  virtual int32_t GetLogicalPerformedDropEffect() { return 0; }
  virtual void SetPerformedDropEffect(int32_t) {}
  virtual int32_t GetPreferredDropEffect() { return 0; }
  virtual void SetPreferredDropEffect(int32_t) {}
  virtual bool GetInShellDragLoop() { return false; }
  virtual void SetInShellDragLoop(bool) {}
  virtual TGuidBytes GetTargetCLSID() { return {}; }

 protected:
  TCustomDropSource(std::optional<TFormatScope> scope, std::unique_ptr<TDataFormats> formats);
  // The component's end: the clipboard keeps the data, the OLE object is
  // cut off. Every destructor of a source calls it first.
  void ShutDown();

  virtual HRESULT DoGetData(const FORMATETC& formatEtc, STGMEDIUM& medium) = 0;
  virtual HRESULT DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium);
  virtual bool HasFormat(const FORMATETC& formatEtc) = 0;
  // An enumerator of the formats of a direction (DATADIR_GET, DATADIR_SET);
  // null for any other.
  virtual IEnumFORMATETC* GetEnumFormatEtc(DWORD direction) = 0;
  // Runs the drag loop.
  virtual TDragResult DoDragDrop();
  // Before any data changes: the clipboard keeps what it had.
  virtual void DataChanging();
  virtual bool SetClipboard();
  virtual void DoOnPaste(TDragResult action, bool deleteOnPaste);
  // Before each drag.
  virtual void PrepareDrag() {}

 private:
  friend class TSourceObject;
  friend class TDropSourceThread;
  // The OLE side's calls, made while the component lives.
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState);
  HRESULT GiveFeedback(DWORD effect);
  HRESULT GetDataCall(const FORMATETC& formatEtc, STGMEDIUM& medium);
  HRESULT SetDataCall(const FORMATETC& formatEtc, STGMEDIUM& medium, BOOL release);
  HRESULT SetAsyncMode(BOOL async);
  HRESULT StartOperation();
  HRESULT EndOperation(HRESULT result, DWORD effects);
  void FireAfterDrop(TDragResult result, bool optimized);
  TDragResult RunDragLoop(IDataObject* dataObject, IDropSource* dropSource);

  TComPtr<TSourceObject> object_;
  HIMAGELIST images_ = nullptr;
  int imageIndex_ = 0;
  bool showImage_ = false;
  bool allowAsync_ = false;
  uint32_t lastEffect_ = 0;
  std::atomic<bool> asyncMode_{false};
  std::atomic<bool> inAsyncOperation_{false};
  HANDLE asyncEvent_ = nullptr;
  std::atomic<bool> dragInProgress_{false};
  std::atomic<bool> threadedDrag_{false};
};

// A source whose data lives in data formats: the shell's feedback, raw
// formats others set into it, and the data formats of a descendant or an
// adapter, rendered and listed in that order.
class TCustomDropMultiSource : public TCustomDropSource {
 public:
  TCustomDropMultiSource();
  ~TCustomDropMultiSource() override;
  const char* ComponentClassName() const override { return "TCustomDropMultiSource"; }

  TFeedbackDataFormat& FeedbackDataFormat() { return *feedback_; }
  TRawDataFormat& RawDataFormat() { return *raw_; }

  int32_t GetPerformedDropEffect() override { return feedback_->PerformedDropEffect(); }
  int32_t GetLogicalPerformedDropEffect() override { return feedback_->LogicalPerformedDropEffect(); }
  void SetPerformedDropEffect(int32_t value) override { feedback_->SetPerformedDropEffect(value); }
  int32_t GetPreferredDropEffect() override { return feedback_->PreferredDropEffect(); }
  void SetPreferredDropEffect(int32_t value) override { feedback_->SetPreferredDropEffect(value); }
  bool GetInShellDragLoop() override { return feedback_->InShellDragLoop(); }
  void SetInShellDragLoop(bool value) override { feedback_->SetInShellDragLoop(value); }
  TGuidBytes GetTargetCLSID() override { return feedback_->TargetCLSID(); }

 protected:
  HRESULT DoGetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;
  HRESULT DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) override;
  bool HasFormat(const FORMATETC& formatEtc) override;
  IEnumFORMATETC* GetEnumFormatEtc(DWORD direction) override;
  // Raw formats set into the source during an earlier drag are dropped.
  void PrepareDrag() override;

 private:
  std::unique_ptr<TFeedbackDataFormat> feedback_;
  std::unique_ptr<TRawDataFormat> raw_;
};

// A multi-format source without data formats of its own.
class TDropEmptySource : public TCustomDropMultiSource {
 public:
  const char* ComponentClassName() const override { return "TDropEmptySource"; }
};

// An enumerator over a copy of a list of formats.
class TEnumFormatEtc : public IEnumFORMATETC {
 public:
  static IEnumFORMATETC* Create(std::vector<TFormatEtc> formats, size_t index = 0);
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** clone) override;

 private:
  TEnumFormatEtc(std::vector<TFormatEtc> formats, size_t index) : formats_(std::move(formats)), index_(index) {}
  friend class TReferenceCount;
  virtual ~TEnumFormatEtc() = default;
  std::vector<TFormatEtc> formats_;
  size_t index_;
  TReferenceCount refs_;
};

}  // namespace qym::dragdrop
