// Drop targets: one OLE drop target serving one or several windows, which
// follows a drag over them with events, works out the drop effect, shows
// the dragged image, scrolls the window under a resting cursor, writes the
// shell's feedback back into the source, pastes from the clipboard and can
// let the data be fetched on a worker thread.
//
// A control of the window layer is registered through a hidden child
// window of its own, so the registration follows the control's window
// when it is made again; any other window is registered as it is. Every
// registration is revoked when its window goes. The OLE side is a
// reference-counted object of its own, cut off from the component when
// the component goes first.
//
// `TCustomDropMultiTarget` reads dropped data into its data formats.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shobjidl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "controls/dragdrop/data_formats.h"
#include "controls/dragdrop/drag_effects.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "controls/unicode/uni_controls.h"

namespace qym::dragdrop {

class TTargetObject;
class TDropSiteProxy;

class TCustomDropTarget : public TDragDropComponent {
 public:
  ~TCustomDropTarget() override;

  // The operations the target accepts.
  TDragTypes DragTypes;
  // Read the data already when the drag enters.
  bool GetDataOnEnter = false;
  // Points are in client coordinates of the window under the cursor.
  using TDropTargetEvent = std::function<void(TCustomDropTarget&, TShiftState, POINT, uint32_t& effect)>;
  TDropTargetEvent OnEnter;
  TDropTargetEvent OnDragOver;
  TDropTargetEvent OnDrop;
  // Decides the effect instead of the key rule.
  TDropTargetEvent OnGetDropEffect;
  std::function<void(TCustomDropTarget&)> OnLeave;
  std::function<void(TCustomDropTarget&, POINT, TScrollDirections&, int& interval)> OnScroll;
  std::function<void(TCustomDropTarget&)> OnStartAsyncTransfer;
  std::function<void(TCustomDropTarget&)> OnEndAsyncTransfer;

  bool ShowImage() const { return showImage_; }
  void SetShowImage(bool value);
  // Several windows may be registered.
  bool MultiTarget = false;
  // Controls of the window layer are registered through a helper window
  // that follows their window's re-creation.
  bool AutoRegister = true;
  bool AutoScroll = true;
  // A move is reported to the source as a copy (the target moved the data).
  bool OptimizedMove = false;
  bool AllowAsyncTransfer = false;

  // Makes a control (or any window) a drop site; without MultiTarget the
  // others are unregistered first.
  void Register(TUniWinControl& control);
  void Register(HWND window);
  // Removes one site; nullptr removes all, the last registered first.
  void Unregister(TUniWinControl* control);
  void Unregister(HWND window);
  // Leaves `control` as the only site.
  void SetTarget(TUniWinControl& control);
  bool IsRegistered(HWND window) const;
  int SiteCount() const { return int(sites_.size()); }

  // The window (and its control, when it is one of the layer's) under the
  // current drag; none outside a drag.
  HWND Target() const { return targetWindow_; }
  TUniWinControl* TargetControl() const { return targetControl_; }

  // Reads the clipboard as if it were dropped with its preferred effect;
  // the effect, 0 when nothing could be read.
  uint32_t PasteFromClipboard();
  bool CanPasteFromClipboard();
  // Reads a data object as if it were dropped with COPY.
  bool ReadDataObject(IDataObject* dataObject);

  // The target's OLE object (the reference is the caller's).
  IDropTarget* DropTargetObject();

 protected:
  TCustomDropTarget(std::optional<TFormatScope> scope, std::unique_ptr<TDataFormats> formats);
  // Unregisters every site and cuts the OLE object off; every destructor
  // of a target calls it first.
  void ShutDown();

  virtual void DoEnter(TShiftState shift, POINT point, uint32_t& effect);
  virtual void DoDragOver(TShiftState shift, POINT point, uint32_t& effect);
  virtual void DoDrop(TShiftState shift, POINT point, uint32_t& effect);
  virtual void DoLeave();
  virtual void DoPaste(uint32_t& effect);
  virtual void DoScroll(POINT point, TScrollDirections& scroll, int& interval);
  // Reads the data, at once or by starting an asynchronous transfer.
  virtual bool GetData(uint32_t effect);
  virtual bool DoGetData() = 0;
  virtual void ClearData() = 0;
  virtual uint32_t GetValidDropEffect(TShiftState shift, POINT point, uint32_t effect);
  virtual int32_t GetPreferredDropEffect();
  virtual void SetPerformedDropEffect(uint32_t effect);
  virtual void SetPasteSucceeded(uint32_t effect);
  virtual bool HasValidFormats(IDataObject* dataObject) = 0;
  // The data object of the current drag (held between enter and drop).
  IDataObject* DataObject() const;
  bool AsyncTransferRunning() const { return asyncTransfer_; }

 private:
  friend class TTargetObject;
  friend class TDropSiteProxy;
  // A registered window: a control's (through a proxy, or as it is) or
  // another window.
  struct TSite {
    TUniWinControl* control = nullptr;
    HWND window = nullptr;
    TDropSiteProxy* proxy = nullptr;
    HWND Handle() const;
  };
  HRESULT DragEnter(IDataObject* dataObject, DWORD keyState, POINTL point, DWORD& effect);
  HRESULT DragOver(DWORD keyState, POINTL point, DWORD& effect);
  HRESULT DragLeave();
  HRESULT Drop(IDataObject* dataObject, DWORD keyState, POINTL point, DWORD& effect);
  void RemoveSite(size_t index);
  void SiteWindowGone(HWND window);
  void ProxyGone(TDropSiteProxy& proxy);
  HWND FindTarget(POINT screen) const;
  POINT ToClient(POINTL screen) const;
  void ScrollTick();
  void StartScrollTimer(UINT interval);
  void StopScrollTimer();
  void ImageShow(bool show);
  void EndAsyncTransfer();
  // The drag image leaves at a drop.
  void EndDragImage(IDataObject* dataObject, POINTL point, DWORD effect);
  // The end of a drop: its data, data object and window are let go.
  void ForgetDrag();
  void RegisterWindow(HWND window);
  static DWORD WINAPI TransferThread(void* context);
  static LRESULT CALLBACK HelperProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SiteProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR data);

  TComPtr<TTargetObject> object_;
  std::vector<TSite> sites_;
  HWND helper_ = nullptr;
  HWND targetWindow_ = nullptr;
  TUniWinControl* targetControl_ = nullptr;
  TComPtr<IDataObject> dataObject_;
  // The data object the transfer thread reads (on that thread only).
  std::atomic<IDataObject*> transferObject_{nullptr};
  std::atomic<DWORD> transferThread_{0};
  TComPtr<IDropTargetHelper> imageHelper_;
  HIMAGELIST listImage_ = nullptr;
  POINT listHotSpot_{};
  HIMAGELIST transparentImage_ = nullptr;
  POINT lastPoint_{};
  bool showImage_ = true;
  // This drag's own choices (a drag over no site switches them off for
  // itself only).
  bool dragShowImage_ = true;
  bool dragAutoScroll_ = true;
  bool gotDataOnEnter_ = false;
  TScrollZone scrollZone_;
  TScrollSpeedCheck speed_;
  bool scrollTimer_ = false;
  std::atomic<bool> asyncTransfer_{false};
  uint32_t asyncEffect_ = 0;
};

// A target that reads dropped data into its data formats.
class TCustomDropMultiTarget : public TCustomDropTarget {
 public:
  TCustomDropMultiTarget();
  ~TCustomDropMultiTarget() override;
  const char* ComponentClassName() const override { return "TCustomDropMultiTarget"; }
  // Whether a data format may take this drop (`accept` starts true).
  std::function<void(TCustomDropMultiTarget&, TCustomDataFormat&, bool& accept)> OnAcceptFormat;

 protected:
  virtual void DoAcceptFormat(TCustomDataFormat& format, bool& accept);
  bool DoGetData() override;
  // Raises "Can't clear data while async data transfer is in progress"
  // while a transfer runs.
  void ClearData() override;
  bool HasValidFormats(IDataObject* dataObject) override;
};

}  // namespace qym::dragdrop
