// The program's manifest asks for common controls 6 (visual styles) and
// per-monitor dpi awareness, and the system honours it; at 144 dpi a form
// of the layer is half as large again and no caption is cut.
#include <gtest/gtest.h>

#include <windows.h>
#include <uxtheme.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/unicode/uni_std_ctrls.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

TEST(ProgramManifest, TheProgramAsksForVisualStylesAndPerMonitorDpiAwareness) {
  HMODULE program = LoadLibraryExW((BinDir() + L"quillorymatic.exe").c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(program, found))),
                             SizeofResource(program, found));
  FreeLibrary(program);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm<"), std::string::npos);
}

TEST(ProgramManifest, TheSystemGivesTheProgramCommonControls6AndPerMonitorAwareness) {
  // This test program carries the same manifest as the program.
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
  TUniForm form(L"TManifestForm");
  auto& button = form.Add<TUniButton>();
  button.Handle();
  // Common controls 6 draw the button with the visual style.
  EXPECT_TRUE(IsAppThemed());
  EXPECT_NE(GetWindowTheme(button.WindowHandle()), nullptr);
}

// One control of a report of the gallery.
struct Measured {
  std::string cls;
  RECT rect;
  SIZE text;
  int dpi;
};

std::vector<Measured> ReadReport(const std::wstring& file) {
  std::vector<Measured> rows;
  std::ifstream in{std::filesystem::path(file)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Measured m{};
    fields >> m.cls >> m.rect.left >> m.rect.top >> m.rect.right >> m.rect.bottom >> m.text.cx >> m.text.cy >> m.dpi;
    if (fields) rows.push_back(m);
  }
  return rows;
}

// The measures of the gallery's form of every control as a program started
// now sees them.
std::vector<Measured> MeasureSampleForm(const std::wstring& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring file = std::wstring(dir) + name;
  DeleteFileW(file.c_str());
  Process gallery(BinDir() + L"qym_gallery.exe", L"--report unicode-controls \"" + file + L"\"");
  if (!gallery.Started() || !gallery.WaitForExit(30000)) return {};
  std::vector<Measured> rows = ReadReport(file);
  DeleteFileW(file.c_str());
  return rows;
}

// The screen resolution of programs started while it lives; the former
// one comes back afterwards, so other tests see what they always saw.
class ScreenDpi {
 public:
  explicit ScreenDpi(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                    &key_, nullptr);
    DWORD size = sizeof former_;
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&former_), &size) ==
           ERROR_SUCCESS;
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~ScreenDpi() {
    if (had_)
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&former_), sizeof former_);
    else
      RegDeleteValueW(key_, L"LogPixels");
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  DWORD former_ = 0;
  bool had_ = false;
};

// What a control needs beside its text to show it whole, at 96 dpi.
int Allowance(const std::string& cls) {
  if (cls == "TUniCheckBox" || cls == "TUniRadioButton") return 17;  // the box and the gap
  if (cls == "TUniGroupBox") return 16;                               // 8 on either side
  if (cls == "TUniButton") return 8;
  if (cls == "TUniComboBox") return 8 + 17;  // and the drop-down button
  if (cls == "TUniMemo") return 8 + 17;      // and the scroll bar
  if (cls == "TUniEdit" || cls == "TUniListBox") return 6;
  return 0;
}

TEST(HighDpi, At144DpiTheControlsAreHalfAsLargeAgainAndNoCaptionIsCut) {
  if (!UnderWine()) GTEST_SKIP() << "sets the screen resolution of Wine's registry";
  const std::vector<Measured> normal = MeasureSampleForm(L"qym dpi 96.txt");
  std::vector<Measured> high;
  {
    ScreenDpi dpi(144);
    high = MeasureSampleForm(L"qym dpi 144.txt");
  }
  ASSERT_EQ(normal.size(), 14u);
  ASSERT_EQ(high.size(), normal.size());
  if (normal[0].dpi != 96 || high[0].dpi != 144) GTEST_SKIP() << "the system did not take 96 and 144 dpi";
  for (size_t i = 0; i < normal.size(); ++i) {
    const Measured& a = normal[i];
    const Measured& b = high[i];
    SCOPED_TRACE(b.cls);
    EXPECT_EQ(a.cls, b.cls);
    // Places scale exactly (to the pixel); sizes too.
    EXPECT_NEAR(b.rect.left, a.rect.left * 1.5, 1);
    EXPECT_NEAR(b.rect.top, a.rect.top * 1.5, 1);
    const double width = a.rect.right - a.rect.left, height = a.rect.bottom - a.rect.top;
    // A label takes its text's size, a combo box the height its font asks.
    if (b.cls == "TUniComboBox") {
      EXPECT_NEAR(b.rect.right - b.rect.left, width * 1.5, 1);
      EXPECT_NEAR((b.rect.bottom - b.rect.top) / height, 1.5, 0.2);
    } else if (b.cls == "TUniLabel") {
      EXPECT_NEAR((b.rect.right - b.rect.left) / width, 1.5, 0.15);
      EXPECT_NEAR((b.rect.bottom - b.rect.top) / height, 1.5, 0.2);
    } else {
      EXPECT_NEAR(b.rect.right - b.rect.left, width * 1.5, 1);
      EXPECT_NEAR(b.rect.bottom - b.rect.top, height * 1.5, 1);
    }
    // The text fits in its control at both resolutions.
    for (const Measured* m : {&a, &b}) {
      EXPECT_GE(m->rect.right - m->rect.left, m->text.cx + MulDiv(Allowance(m->cls), m->dpi, 96)) << m->dpi;
      EXPECT_GE(m->rect.bottom - m->rect.top, m->text.cy) << m->dpi;
    }
  }
}

}  // namespace
}  // namespace qym::test
