/*
 * Runs the system's open or save file dialog with a picture preview beside its file list. Execute
 * fills the system's structure from the public fields and passes the object along in lCustData;
 * HookProc picks it up at WM_INITDIALOG, stores it in the dialog window and turns later messages
 * into calls of the private methods. The preview's controls exist from DialogCreated to
 * DialogClosed and their pointers are null outside that span, which is why DialogShown,
 * PlacePreview and SelectionChanged test host_. With ofOldStyleDialog there is no hook and so no
 * preview.
 */
#include "controls/unicode/uni_picture_dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>

#include "base/file_system.h"
#include "base/win32/system_calls.h"
#include "controls/unicode/picture_preview.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_glyph_buttons.h"

namespace qym {
namespace {

// Where the system puts the standard part of a file dialog with a template.
constexpr int kStandardPart = 0x045F;

const wchar_t kPictureLabel[] = L"Picture:";
const wchar_t kPictureDesc[] = L" (%dx%d)";
const wchar_t kNone[] = L"(None)";
const wchar_t kPreview[] = L"Preview";
const wchar_t kInvalidImage[] = L"Invalid image";

// "a|b|c|d" as the system's filter: NUL after each part, one more at the
// end.
std::wstring SystemFilter(const std::wstring& filter) {
  // "A|*.a" becomes A, NUL, *.a, NUL, NUL: the first NUL added ends the last part, the second ends
  // the list.
  std::wstring out = filter;
  std::replace(out.begin(), out.end(), L'|', L'\0');
  out += L'\0';
  out += L'\0';
  return out;
}

// The form that shows the picture whole; Escape closes it.
class TPicturePreviewForm final : public TUniForm {
 public:
  explicit TPicturePreviewForm(const TUniPicture& picture)
      : TUniForm(L"TPicturePreviewForm", kPreview, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                 WS_EX_TOOLWINDOW, 300, 240) {
    SetName(L"PreviewForm");
    panel_ = &Add<TUniPanel>();
    panel_->SetName(L"Panel");
    panel_->SetBevelOuter(bvNone);
    panel_->SetBorderStyle(bsSingle);
    panel_->SetBorderWidth(5);
    panel_->SetColor(clWindow);
    panel_->SetParentBackground(false);
    image_ = &panel_->Add<TUniImage>();
    image_->SetName(L"Image");
    image_->SetStretch(true);
    image_->SetProportional(true);
    image_->SetCenter(true);
    image_->SetPicture(picture);
    // FitPicture measures the panel through WindowHandle, so its window has to be made before that
    // call.
    panel_->Handle();
    Layout();
    if (picture.Width() > 0) FitPicture(picture.Width(), picture.Height());
    CenterOnScreen();
  }

  TUniPanel& Panel() const { return *panel_; }
  TUniImage& Image() const { return *image_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && !lParam && LOWORD(wParam) == IDCANCEL) {
      SetModalResult(mrCancel);
      return 0;
    }
    const LRESULT result = TUniForm::WndProc(msg, wParam, lParam);
    if (msg == WM_SIZE) Layout();
    return result;
  }

 private:
  void Layout() {
    if (!panel_) return;
    RECT client;
    GetClientRect(Handle(), &client);
    panel_->SetBoundsInPixels(0, 0, client.right, client.bottom);
    const RECT inner = panel_->InnerRect();
    image_->SetBoundsInPixels(inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top);
  }

  // Large enough for the picture whole, at most three quarters of the
  // monitor.
  void FitPicture(int width, int height) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT client, panelClient;
    GetClientRect(Handle(), &client);
    GetClientRect(panel_->WindowHandle(), &panelClient);
    // The panel's border width on both sides, as scaled for the screen.
    const int borders = 2 * panel_->Scaled(panel_->BorderWidth());
    RECT r{0, 0,
           PreviewClientExtent(monitor.rcMonitor.right - monitor.rcMonitor.left, client.right, panelClient.right, width,
                               borders),
           PreviewClientExtent(monitor.rcMonitor.bottom - monitor.rcMonitor.top, client.bottom, panelClient.bottom,
                               height, borders)};
    // r holds a client size, but SetWindowPos takes the whole window's. The call moves left and
    // top below zero by the frame and caption, so the size is the difference of the edges.
    AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
    SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  TUniPanel* panel_ = nullptr;
  TUniImage* image_ = nullptr;
};

}  // namespace

// The dialog's own window as the parent of the preview's controls; the
// window stays the system's.
class TUniOpenPictureDialog::THost final : public TUniWinControl {
 public:
  // handle_ is borrowed: set here without creating a window, and cleared in the destructor so that
  // the base destructor finds no window to deal with.
  explicit THost(HWND window) { handle_ = window; }
  ~THost() override { handle_ = nullptr; }
  std::wstring ClassName() const override { return L"TUniPictureDialogHost"; }
  void Remove(TUniWinControl& control) { DeleteControl(control); }
};

TUniOpenPictureDialog::TUniOpenPictureDialog() : Filter(GraphicFilter()) {}

TUniOpenPictureDialog::~TUniOpenPictureDialog() = default;

// For png and gif with descriptions P and G the result is All (*.png;*.gif)|*.png;*.gif|P
// (*.png)|*.png|G (*.gif)|*.gif. The masks collect in all and the single formats in each, so one
// pass is enough.
std::wstring TUniOpenPictureDialog::GraphicFilter() {
  std::wstring all, each;
  for (const TPictureFormatList::TEntry& entry : TUniPicture::Formats().Entries()) {
    const std::wstring mask = L"*." + entry.Extension;
    all += (all.empty() ? L"" : L";") + mask;
    each += L"|" + entry.Description + L" (" + mask + L")|" + mask;
  }
  return L"All (" + all + L")|" + all + each;
}

bool TUniOpenPictureDialog::Execute(HWND parent) {
  const bool oldStyle = Options & ofOldStyleDialog;
  const std::wstring filter = SystemFilter(Filter);
  std::wstring file = FileName;
  // The system writes the chosen path into this buffer. The starting name stays in front, and the
  // one character more keeps a NUL after it even when the name is very long.
  file.resize(std::max<size_t>(file.size() + 1, 32768), L'\0');
  std::wstring defaultExt = DefaultExt;
  if (!defaultExt.empty() && defaultExt[0] == L'.') defaultExt.erase(0, 1);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = parent;
  ofn.hInstance = GetModuleHandleW(nullptr);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = DWORD(FilterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  ofn.Flags = OFN_NOCHANGEDIR | ((Options & ofOverwritePrompt) ? OFN_OVERWRITEPROMPT : 0) |
              ((Options & ofFileMustExist) ? OFN_FILEMUSTEXIST : 0) |
              ((Options & ofPathMustExist) ? OFN_PATHMUSTEXIST : 0) | ((Options & ofHideReadOnly) ? OFN_HIDEREADONLY : 0);
  if (!oldStyle) {
    // The preview stands beside the system's part of the dialog.
    ofn.Flags |= OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = L"DLGTEMPLATE";
    ofn.lpfnHook = &HookProc;
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
  }
  const TCommonDialogCalls& dialogs = CommonDialogCalls();
  const BOOL chosen = IsSaveDialog() ? dialogs.GetSaveFileNameW(&ofn) : dialogs.GetOpenFileNameW(&ofn);
  DialogClosed();
  if (!chosen) return false;
  // c_str() ends at the first NUL, which drops the buffer's padding. After a cancel neither
  // FileName nor FilterIndex is touched.
  FileName = file.c_str();
  FilterIndex = int(ofn.nFilterIndex);
  return true;
}

// The window passed in is the child made from the template, not the file dialog itself. Exceptions
// stop here because they must not travel through the system's code that called the hook. Zero
// leaves the message to the system's own handling.
UINT_PTR CALLBACK TUniOpenPictureDialog::HookProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  try {
    if (msg == WM_INITDIALOG) {
      auto* self = reinterpret_cast<TUniOpenPictureDialog*>(reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
      // Stored before DialogCreated runs, so that messages sent while the controls are made, and
      // the WM_DESTROY after a failure there, still find the object.
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
      self->DialogCreated(dialog);
      return TRUE;
    }
    auto* self = reinterpret_cast<TUniOpenPictureDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet.
    if (!self) return 0;
    switch (msg) {
      case WM_NOTIFY:
        switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
          case CDN_INITDONE: self->DialogShown(); break;
          case CDN_SELCHANGE: self->SelectionChanged(); break;
          default: break;
        }
        break;
      case WM_SIZE:
        self->PlacePreview();
        break;
      case WM_DESTROY:
        self->DialogClosed();
        break;
      default:
        break;
    }
  } catch (...) {
    HandleWindowException();
  }
  return 0;
}

// Builds the preview inside the template's child window, while dialog_ keeps its parent, the file
// dialog that answers CDM messages. The bounds given here are starting values; PlacePreview sets
// them anew once the system has arranged its own controls.
void TUniOpenPictureDialog::DialogCreated(HWND dialog) {
  dialog_ = GetParent(dialog);
  host_ = std::make_unique<THost>(dialog);
  picturePanel_ = &host_->Add<TUniPanel>();
  picturePanel_->SetName(L"PicturePanel");
  picturePanel_->SetBevelOuter(bvNone);
  picturePanel_->SetBorderWidth(6);
  picturePanel_->SetTabOrder(1);
  picturePanel_->SetBounds(204, 5, 169, 200);
  pictureLabel_ = &picturePanel_->Add<TUniLabel>();
  pictureLabel_->SetName(L"PictureLabel");
  pictureLabel_->SetAutoSize(false);
  pictureLabel_->SetBounds(6, 6, 157, 23);
  previewButton_ = &picturePanel_->Add<TUniSpeedButton>();
  previewButton_->SetName(L"PreviewButton");
  previewButton_->SetBounds(77, 1, 23, 22);
  previewButton_->SetEnabled(false);
  HBITMAP glyph = static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), L"PREVIEWGLYPH", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  previewButton_->SetGlyph(glyph);
  if (glyph) DeleteObject(glyph);
  previewButton_->SetHint(kPreview);
  previewButton_->SetShowHint(true);
  previewButton_->OnClick = [this](TUniWinControl&) { Preview(); };
  paintPanel_ = &picturePanel_->Add<TUniPanel>();
  paintPanel_->SetName(L"PaintPanel");
  paintPanel_->SetBevelInner(bvRaised);
  paintPanel_->SetBevelOuter(bvLowered);
  paintPanel_->SetTabOrder(0);
  paintPanel_->SetBounds(6, 29, 157, 145);
  image_ = &paintPanel_->Add<TUniImage>();
  image_->SetName(L"PaintBox");
  image_->SetProportional(true);
  image_->SetStretch(true);
  image_->SetCenter(true);
  image_->OnDblClick = [this](TUniWinControl&) { Preview(); };
  // A picture that cannot be drawn says so in the panel.
  image_->OnPaintError = [this](TUniImage& image) {
    image.SetVisible(false);
    paintPanel_->SetCaption(kInvalidImage);
  };
  picturePanel_->Handle();
}

// CDN_INITDONE comes after the system has arranged its controls, so the standard part can be
// measured now. A file that was previewed before this notice keeps its preview.
void TUniOpenPictureDialog::DialogShown() {
  if (!host_) return;
  PlacePreview();
  if (previewed_.empty()) ShowNone(kPictureLabel);
  if (OnShow) OnShow(*this);
}

void TUniOpenPictureDialog::PlacePreview() {
  if (!host_) return;
  HWND dialog = host_->WindowHandle();
  // The preview takes the room right of the system's part, 4 pixels down.
  RECT area;
  GetClientRect(dialog, &area);
  if (HWND standard = GetDlgItem(dialog, kStandardPart)) {
    RECT part;
    GetWindowRect(standard, &part);
    // GetWindowRect answers in screen coordinates, so both corners are mapped to the dialog's.
    // With a client area of 800 by 400 and a standard part ending at 600, the preview gets left
    // 600, top 4, width 200 and height 396.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&part), 2);
    area.left = part.right;
  }
  area.top += 4;
  picturePanel_->SetBoundsInPixels(area.left, area.top, area.right - area.left, area.bottom - area.top);
  const RECT inner = picturePanel_->InnerRect();
  const int labelHeight = picturePanel_->Scaled(23);
  const int buttonWidth = picturePanel_->Scaled(23), buttonHeight = picturePanel_->Scaled(22);
  // The button 2 pixels inside the paint panel's right edge, the label
  // left of it.
  previewButton_->SetBoundsInPixels(inner.right - picturePanel_->Scaled(2) - buttonWidth,
                                    inner.top + picturePanel_->Scaled(1), buttonWidth, buttonHeight);
  // At normal scale and an inner width of 157 the button starts at 132 and the label is 130 wide,
  // which leaves 2 pixels between them.
  pictureLabel_->SetBoundsInPixels(inner.left, inner.top, inner.right - inner.left - buttonWidth - 4, labelHeight);
  paintPanel_->SetBoundsInPixels(inner.left, inner.top + labelHeight, inner.right - inner.left,
                                 inner.bottom - inner.top - labelHeight);
  const RECT paint = paintPanel_->InnerRect();
  image_->SetBoundsInPixels(paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top);
}

// Serves both for no selection and for a file that cannot be loaded. The image is hidden so that
// the panel's caption shows in its place.
void TUniOpenPictureDialog::ShowNone(const std::wstring& label) {
  pictureLabel_->SetCaption(label);
  previewButton_->SetEnabled(false);
  image_->Picture().Clear();
  image_->PictureChanged();
  image_->SetVisible(false);
  paintPanel_->SetCaption(kNone);
}

void TUniOpenPictureDialog::SelectionChanged() {
  if (!host_ || !dialog_) return;
  wchar_t buffer[32768] = {};
  // The path is asked of dialog_, as the hook's child window does not answer CDM messages. A
  // result of zero or less means no path and counts as no file.
  const LRESULT got = SendMessageW(dialog_, CDM_GETFILEPATH, 32768, reinterpret_cast<LPARAM>(buffer));
  const std::wstring file = got > 0 ? std::wstring(buffer) : std::wstring();
  if (file != previewed_) {
    previewed_ = file;
    bool valid = !file.empty() && WideFileExists(FromW(file)) && WideFileGetAttr(FromW(file)) != -1;
    if (valid) {
      try {
        // Loading comes first: if it throws, ShowNone below resets the label, button and caption.
        // Showing the image undoes the hiding done by ShowNone or by an earlier paint error.
        image_->Picture().LoadFromFile(file);
        wchar_t size[64];
        std::swprintf(size, 64, kPictureDesc, image_->Picture().Width(), image_->Picture().Height());
        pictureLabel_->SetCaption(size);
        previewButton_->SetEnabled(true);
        paintPanel_->SetCaption(L"");
        image_->SetVisible(true);
        image_->PictureChanged();
      } catch (const std::exception&) {
        valid = false;
      }
    }
    if (!valid) ShowNone(kPictureLabel);
  }
  if (OnSelectionChange) OnSelectionChange(*this);
}

// Runs on WM_DESTROY and again from Execute, where the host_ test ends the second call early.
// Removing the panel deletes the controls inside it, so their pointers are nulled next. Clearing
// previewed_ lets the next Execute load the same file afresh.
void TUniOpenPictureDialog::DialogClosed() {
  Application().CancelHint();
  if (!host_) return;
  // The preview's windows go before the dialog's.
  host_->Remove(*picturePanel_);
  picturePanel_ = nullptr;
  pictureLabel_ = nullptr;
  previewButton_ = nullptr;
  paintPanel_ = nullptr;
  image_ = nullptr;
  host_.reset();
  dialog_ = nullptr;
  previewed_.clear();
}

std::unique_ptr<TUniForm> TUniOpenPictureDialog::CreatePreviewForm(const TUniPicture& picture) {
  return std::make_unique<TPicturePreviewForm>(picture);
}

void TUniOpenPictureDialog::Preview() {
  if (!image_) return;
  const std::unique_ptr<TUniForm> form = CreatePreviewForm(image_->Picture());
  previewForm_ = form.get();
  // The guard is declared after form and so destroyed before it: previewForm_ is null again by the
  // time the form goes, even when ShowModal throws.
  struct TClear {
    TUniForm*& form;
    ~TClear() { form = nullptr; }
  } clear{previewForm_};
  form->ShowModal();
}

}  // namespace qym
