// The gallery pages of the second set of controls: panels and buttons,
// pages and tool bars, the picture dialog
// with a preview, and the preview form.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "controls/unicode/uni_picture.h"
#include "controls/unicode/uni_picture_dialogs.h"
#include "gallery/gallery.h"
#include "support/picture_files.h"
#include "sample_panels_form.h"

namespace qym::test {
namespace {

// The pages form showing its rich edit, and the simple text of its status
// bar.
class TRichPageForm : public TPagesForm {
 public:
  TRichPageForm() {
    pages->SetActivePage(textPage);
    status->SetSimplePanel(true);
  }
};

// A folder of its own holding a PNG and a GIF made now.
std::wstring PictureFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / L"qym gallery pictures \u4E16";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / L"a ramp.png", std::ios::binary) << RampPng(120, 80);
  std::ofstream(folder / L"b tiny.gif", std::ios::binary) << TinyGif(200, 40, 40);
  return folder.wstring();
}

// The file list of a file dialog, with its first file selected.
void SelectFirstFile(HWND dialog) {
  HWND view = FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr);
  HWND list = view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
  if (!list) return;
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
}

QYM_GALLERY_PAGE("unicode-panels", [] { return std::make_unique<TPanelsForm>(); });
QYM_GALLERY_PAGE("unicode-pages", [] { return std::make_unique<TPagesForm>(); });
QYM_GALLERY_PAGE("unicode-rich-edit", [] { return std::make_unique<TRichPageForm>(); });

// The open or the save dialog showing the folder of pictures, taken once
// the first one is previewed.
template <class TDialog>
void TakePictureDialog(const gallery::TCapture& capture, const std::wstring& title) {
  static TUniOpenPictureDialog* dialog;
  TDialog shown;
  dialog = &shown;
  shown.InitialDir = PictureFolder();
  shown.Title = title;
  bool taken = false;
  const auto take = [&] {
    if (std::exchange(taken, true)) return;
    capture();
    PostMessageW(shown.DialogHandle(), WM_COMMAND, IDCANCEL, 0);
  };
  // Once the folder shows its files, the first is selected; its preview
  // is taken (or, should no preview come, the dialog as it is).
  shown.OnShow = [](TUniOpenPictureDialog&) {
    SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      SelectFirstFile(dialog->DialogHandle());
    });
  };
  shown.OnSelectionChange = [&](TUniOpenPictureDialog& d) {
    if (d.PreviewButton() && d.PreviewButton()->Enabled()) take();
  };
  static std::function<void()>* fallback;
  std::function<void()> late = take;
  fallback = &late;
  const UINT_PTR timer = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    (*fallback)();
  });
  shown.Execute();
  KillTimer(nullptr, timer);
}

QYM_GALLERY_MODAL_PAGE("unicode-picture-dialog", [](const gallery::TCapture& capture) {
  TakePictureDialog<TUniOpenPictureDialog>(capture, L"Open picture " + kWorld);
});
QYM_GALLERY_MODAL_PAGE("unicode-save-picture-dialog", [](const gallery::TCapture& capture) {
  TakePictureDialog<TUniSavePictureDialog>(capture, L"Save picture " + kWorld);
});

QYM_GALLERY_PAGE("unicode-picture-preview", [] {
  TUniPicture picture;
  picture.LoadFromBytes(RampPng(240, 160), L".png");
  return TUniOpenPictureDialog::CreatePreviewForm(picture);
});

}  // namespace
}  // namespace qym::test
