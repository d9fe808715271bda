// The picture open and save dialogs: the system's file dialogs with a
// preview beside the file list: the picture's size, a button that shows it
// in a form of its own, and the picture drawn to fit. Every format the
// picture class reads (the image readers' too) is previewed.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "controls/unicode/uni_dialogs.h"

namespace qym {

class TUniForm;
class TUniImage;
class TUniPicture;
class TUniLabel;
class TUniPanel;
class TUniSpeedButton;
class TUniWinControl;

class TUniOpenPictureDialog {
 public:
  TUniOpenPictureDialog();
  virtual ~TUniOpenPictureDialog();
  TUniOpenPictureDialog(const TUniOpenPictureDialog&) = delete;
  TUniOpenPictureDialog& operator=(const TUniOpenPictureDialog&) = delete;

  std::wstring Title;
  // "Description|*.ext;*.ext|..."; by default every picture format there
  // is, all of them first.
  std::wstring Filter;
  int FilterIndex = 1;
  std::wstring InitialDir;
  std::wstring DefaultExt;
  // The file chosen; the dialog starts with it.
  std::wstring FileName;
  TOpenOptions Options = ofHideReadOnly | ofFileMustExist | ofPathMustExist;

  // Shows the dialog; true when a file was chosen.
  bool Execute(HWND parent = nullptr);

  // The filter of every picture format the picture class reads.
  static std::wstring GraphicFilter();

  // While the dialog shows: the preview's parts, and the file previewed
  // (empty when none).
  TUniPanel* PicturePanel() const { return picturePanel_; }
  TUniLabel* PictureLabel() const { return pictureLabel_; }
  TUniSpeedButton* PreviewButton() const { return previewButton_; }
  TUniPanel* PaintPanel() const { return paintPanel_; }
  TUniImage* PaintBox() const { return image_; }
  const std::wstring& PreviewedFile() const { return previewed_; }
  // The dialog's window while it shows.
  HWND DialogHandle() const { return dialog_; }
  // The form of the preview while it shows.
  TUniForm* PreviewForm() const { return previewForm_; }

  // Shows the picture in a form of its own until it is closed (Escape).
  virtual void Preview();
  // That form, large enough for the picture but at most three quarters of
  // its monitor, centred on the screen.
  static std::unique_ptr<TUniForm> CreatePreviewForm(const TUniPicture& picture);

  // After the dialog showed, and after the selection changed.
  std::function<void(TUniOpenPictureDialog&)> OnShow;
  std::function<void(TUniOpenPictureDialog&)> OnSelectionChange;

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  class THost;
  static UINT_PTR CALLBACK HookProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  void DialogCreated(HWND dialog);
  void DialogShown();
  void PlacePreview();
  void SelectionChanged();
  void DialogClosed();
  void ShowNone(const std::wstring& label);

  std::unique_ptr<THost> host_;
  TUniPanel* picturePanel_ = nullptr;
  TUniLabel* pictureLabel_ = nullptr;
  TUniSpeedButton* previewButton_ = nullptr;
  TUniPanel* paintPanel_ = nullptr;
  TUniImage* image_ = nullptr;
  std::wstring previewed_;
  HWND dialog_ = nullptr;
  TUniForm* previewForm_ = nullptr;
};

// The same dialog, to save a picture.
class TUniSavePictureDialog : public TUniOpenPictureDialog {
 public:
  TUniSavePictureDialog() { Options = ofHideReadOnly | ofOverwritePrompt | ofPathMustExist; }

 protected:
  bool IsSaveDialog() const override { return true; }
};

}  // namespace qym
