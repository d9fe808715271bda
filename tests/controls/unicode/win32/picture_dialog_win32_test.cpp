// The picture open dialog under Wine, worked with real X clicks and keys:
// a PNG and a GIF made now show their size and are drawn beside the file
// list; a file that is no picture shows "(None)" with the preview button
// off; the preview button opens the picture in a form of its own, which
// Escape closes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "sample_panels_form.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_glyph_buttons.h"
#include "controls/unicode/uni_picture_dialogs.h"
#include "support/win32/window_layer_support.h"
#include "support/picture_files.h"

namespace qym::test {
namespace {

// What the preview showed for one file.
struct Shown {
  std::wstring file;
  std::wstring label;
  std::wstring paintCaption;
  bool previewEnabled = false;
  int width = 0, height = 0;
  std::optional<COLORREF> middle;  // of the picture as the image drew it
};

// The colour the image drew in the middle of the picture's place.
std::optional<COLORREF> DrawnMiddle(TUniImage& image) {
  if (!image.HandleAllocated() || !IsWindowVisible(image.WindowHandle())) return std::nullopt;
  RECT client;
  GetClientRect(image.WindowHandle(), &client);
  if (client.right <= 0 || client.bottom <= 0) return std::nullopt;
  const RECT dest = image.DestRect();
  return DrawnPixel(
      client.right, client.bottom,
      [&](HDC dc) { SendMessageW(image.WindowHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT); },
      (dest.left + dest.right) / 2, (dest.top + dest.bottom) / 2);
}

// The dialog's file list.
HWND FileList(HWND dialog) {
  HWND view = FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr);
  return view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
}

// Runs `step` every 30 ms from a thread timer, which the dialog's own loop
// and the preview form's loop serve too.
class Ticker {
 public:
  explicit Ticker(std::function<void()> step) {
    step_ = std::move(step);
    timer_ = SetTimer(nullptr, 0, 30, &Tick);
  }
  ~Ticker() {
    KillTimer(nullptr, timer_);
    step_ = nullptr;
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (step_) step_();
  }
  static inline std::function<void()> step_;
  UINT_PTR timer_ = 0;
};

class PictureDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::filesystem::path(temp) / (L"qym pictures \u4E16 " + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / L"a ramp.png", std::ios::binary) << RampPng(120, 80);
    std::ofstream(folder_ / L"b red.gif", std::ios::binary) << TinyGif(200, 40, 40);
    std::ofstream(folder_ / L"c notes.png", std::ios::binary) << "not a picture";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
};

TEST_F(PictureDialogTest, ItPreviewsAPngAndAGifPickedByMouseAndKeysAndShowsOneWhole) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "clicks and types with xdotool under Wine";
  TUniOpenPictureDialog dialog;
  dialog.InitialDir = folder_.wstring();
  dialog.Title = L"Open picture " + kWorld;

  std::vector<Shown> shown;
  std::optional<SIZE> previewImage;
  std::optional<COLORREF> previewMiddle;
  int step = 0;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  const auto previewed = [&](const wchar_t* name) {
    return dialog.PreviewedFile() == (folder_ / name).wstring() && dialog.PaintBox();
  };
  const auto note = [&] {
    Shown s;
    s.file = std::filesystem::path(dialog.PreviewedFile()).filename().wstring();
    s.label = WindowText(dialog.PictureLabel()->WindowHandle());
    s.paintCaption = dialog.PaintPanel()->Caption();
    s.previewEnabled = dialog.PreviewButton()->Enabled();
    s.width = dialog.PaintBox()->Picture().Width();
    s.height = dialog.PaintBox()->Picture().Height();
    s.middle = DrawnMiddle(*dialog.PaintBox());
    shown.push_back(s);
  };
  // One step after the other, each once what it waits for is there.
  Ticker ticker([&] {
    const HWND window = dialog.DialogHandle();
    if (GetTickCount64() > deadline) {
      if (TUniForm* form = dialog.PreviewForm()) form->SetModalResult(mrCancel);
      if (window) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    if (!window) return;
    switch (step) {
      case 0: {  // the files listed: a click on the first
        const HWND list = FileList(window);
        if (!list || SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < 3) return;
        if (GetForegroundWindow() != window) {
          SetForegroundWindow(window);
          return;
        }
        RECT r{LVIR_LABEL, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        if (XClick(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2)) ++step;
        return;
      }
      case 1:  // the PNG; Down to the GIF
        if (!previewed(L"a ramp.png")) return;
        note();
        if (XKeys(L"Down")) ++step;
        return;
      case 2:  // the GIF; Down to what is no picture
        if (!previewed(L"b red.gif")) return;
        note();
        if (XKeys(L"Down")) ++step;
        return;
      case 3:  // no picture; Home to the PNG
        if (!previewed(L"c notes.png")) return;
        note();
        if (XKeys(L"Home")) ++step;
        return;
      case 4: {  // the PNG again: a click on the preview button
        if (!previewed(L"a ramp.png") || !dialog.PreviewButton()->Enabled()) return;
        RECT r;
        GetClientRect(dialog.PreviewButton()->WindowHandle(), &r);
        if (XClick(dialog.PreviewButton()->WindowHandle(), r.right / 2, r.bottom / 2)) ++step;
        return;
      }
      case 5: {  // the preview form; Escape closes it
        TUniForm* form = dialog.PreviewForm();
        if (!form || !IsWindowVisible(form->Handle()) || GetForegroundWindow() != form->Handle()) return;
        for (TUniWinControl* control : Descendants(*form))
          if (auto* image = dynamic_cast<TUniImage*>(control)) {
            RECT r;
            GetClientRect(image->WindowHandle(), &r);
            previewImage = SIZE{r.right, r.bottom};
            previewMiddle = DrawnMiddle(*image);
          }
        if (XKeys(L"Escape")) ++step;
        return;
      }
      case 6:  // back in the dialog; Escape cancels it
        if (dialog.PreviewForm() || GetForegroundWindow() != window) return;
        if (XKeys(L"Escape")) ++step;
        return;
      default:
        return;
    }
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(step, 7) << "the steps stopped there";
  EXPECT_EQ(dialog.DialogHandle(), nullptr);

  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0].file, L"a ramp.png");
  EXPECT_EQ(shown[0].label, L" (120x80)");
  EXPECT_TRUE(shown[0].previewEnabled);
  EXPECT_EQ(shown[0].paintCaption, L"");
  EXPECT_EQ(shown[0].width, 120);
  ASSERT_TRUE(shown[0].middle.has_value());
  // The ramp's middle: half red, half green, blue 160.
  EXPECT_TRUE(Near(*shown[0].middle, RGB(128, 128, 160), 24)) << std::hex << *shown[0].middle;

  EXPECT_EQ(shown[1].file, L"b red.gif");
  EXPECT_EQ(shown[1].label, L" (2x2)");
  EXPECT_TRUE(shown[1].previewEnabled);
  EXPECT_EQ(shown[1].height, 2);
  ASSERT_TRUE(shown[1].middle.has_value());
  EXPECT_TRUE(Near(*shown[1].middle, RGB(200, 40, 40), 8)) << std::hex << *shown[1].middle;

  EXPECT_EQ(shown[2].file, L"c notes.png");
  EXPECT_EQ(shown[2].label, L"Picture:");
  EXPECT_EQ(shown[2].paintCaption, L"(None)");
  EXPECT_FALSE(shown[2].previewEnabled);
  EXPECT_EQ(shown[2].width, 0);
  EXPECT_FALSE(shown[2].middle.has_value());  // the image hides

  // The preview form shows the picture whole, at its size.
  ASSERT_TRUE(previewImage.has_value());
  EXPECT_GE(previewImage->cx, 120);
  EXPECT_EQ(previewImage->cy, 80);
  ASSERT_TRUE(previewMiddle.has_value());
  EXPECT_TRUE(Near(*previewMiddle, RGB(128, 128, 160), 24)) << std::hex << *previewMiddle;
}

}  // namespace
}  // namespace qym::test
