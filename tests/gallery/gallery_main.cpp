// The gallery program: lists its pages, writes each as a PNG, or writes
// the measures of a page's controls for the tests.
//
//   qym_gallery.exe --list
//   qym_gallery.exe --out <folder> [page...]
//   qym_gallery.exe --report <page> <file>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/text_convert.h"
#include "controls/unicode/uni_graphics.h"
#include "gallery.h"
#include "support/picture_files.h"

namespace qym::gallery {
namespace {

// Keeps the registered pages, shows each one on the real screen and copies its pixels to a PNG, or
// measures one page's controls. The registry is a static inside a function, so it exists when the
// first registration runs before wmain, whatever order the sources initialise in. Main takes a
// sorted copy and, for each page wanted, shows it, lets it settle, captures the area of all the
// process's visible windows and destroys it. Modal pages instead call back into the capture while
// their own loop runs.
std::map<std::string, TPage>& Registry() {
  static std::map<std::string, TPage> pages;
  return pages;
}

// Handles the messages waiting, then lets the window system catch up
// (painting reaches the screen when the thread waits).
void Settle() {
  // Each wait ends early when input arrives and after 50 ms at the latest, so an idle thread
  // spends about 300 ms here.
  for (int round = 0; round < 6; ++round) {
    Application().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  Application().ProcessMessages();
}

// The rectangle of every visible window of this process on the screen.
RECT ShownArea() {
  RECT area{0, 0, 0, 0};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        // TRUE goes on with the enumeration; FALSE would end it at the first foreign window.
        if (process != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
        RECT r;
        GetWindowRect(w, &r);
        auto* a = reinterpret_cast<RECT*>(p);
        // An empty area means no window was found yet. If none is found it stays empty, and
        // WritePng refuses it.
        if (IsRectEmpty(a))
          *a = r;
        else
          UnionRect(a, a, &r);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&area));
  return area;
}

// The screen's pixels of the rectangle as a PNG file.
bool WritePng(const std::wstring& file, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  uint32_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDownBitmap(w, h, bits);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  test::RgbPicture picture{w, h, {}};
  picture.rgb.reserve(size_t(w) * size_t(h) * 3);
  const auto* pixels = reinterpret_cast<const uint8_t*>(bits);
  // Pixels are four bytes, blue first, while the picture wants red first: pixel 1 takes bytes 6,
  // 5, 4.
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    picture.rgb.insert(picture.rgb.end(), {pixels[i * 4 + 2], pixels[i * 4 + 1], pixels[i * 4]});
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  const std::string png = test::EncodePng(picture);
  std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
  out << png;
  return bool(out);
}

// The caller owns the form and must keep it until the capture or report is done: destroying it
// takes the window away.
std::unique_ptr<TUniForm> ShowPage(const TPage& page) {
  std::unique_ptr<TUniForm> form = page.make();
  SetWindowPos(form->Handle(), HWND_TOP, 16, 16, 0, 0, SWP_NOSIZE);
  form->Show();
  SetForegroundWindow(form->Handle());
  Settle();
  return form;
}

// The result points into the caller's vector and is valid only while that stays unchanged; null
// when no page has the name.
const TPage* FindPage(const std::vector<TPage>& pages, const std::string& name) {
  for (const TPage& page : pages)
    if (page.name == name) return &page;
  return nullptr;
}

// Drops the mnemonic marks as a caption shows them: "&Open" gives "Open", "A && B" gives "A & B",
// and a lone "&" at the end vanishes.
std::wstring Stripped(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && ++i >= text.size()) break;
    out += text[i];
  }
  return out;
}

// The text a control must show whole: its caption, or its longest item.
std::wstring ShownText(TUniWinControl& control) {
  const std::wstring cls = control.SystemClass();
  HWND h = control.WindowHandle();
  std::wstring longest;
  if (cls == L"LISTBOX" || cls == L"COMBOBOX") {
    const bool list = cls == L"LISTBOX";
    const LRESULT count = SendMessageW(h, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t buffer[512] = {};
      SendMessageW(h, list ? LB_GETTEXT : CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
      // Longest by characters, not by pixels; of equals the first stays.
      if (wcslen(buffer) > longest.size()) longest = buffer;
    }
    return longest;
  }
  std::wstring text = WindowText(h);
  // Only the first line counts, as the extent is measured as one line. Without a line break, find
  // gives npos and the text stays whole.
  if (GetWindowLongPtrW(h, GWL_STYLE) & ES_MULTILINE) text = text.substr(0, text.find(L'\r'));
  return cls == L"EDIT" ? text : Stripped(text);
}

// One line per control: class, rectangle in the form's client area,
// extent of its text in its font, dpi.
void Report(TUniForm& form, const std::wstring& file) {
  std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
  std::vector<TUniWinControl*> pending;
  // Pushed in reverse so that the stack yields them in order, each parent before its children: A,
  // A1, A2, B.
  for (auto it = form.Controls().rbegin(); it != form.Controls().rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    TUniWinControl& control = *pending.back();
    pending.pop_back();
    for (auto it = control.Controls().rbegin(); it != control.Controls().rend(); ++it) pending.push_back(it->get());
    HWND h = control.WindowHandle();
    // The children are already pending, so those of a control without a window are still reported.
    if (!h) continue;
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    const std::wstring text = ShownText(control);
    HDC dc = GetDC(h);
    // A fresh device context has the system font; without this the extent would not be the
    // control's.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    out << WideStringToUTF8(FromW(control.ClassName())) << '\t' << r.left << '\t' << r.top << '\t' << r.right << '\t'
        << r.bottom << '\t' << extent.cx << '\t' << extent.cy << '\t' << control.Dpi() << '\n';
  }
}

// Exit codes: 0 done, 1 when a page could not be written, 2 for wrong arguments or a page that
// cannot be reported.
int Main(int argc, wchar_t** argv) {
  const std::vector<TPage> pages = Pages();
  const std::wstring mode = argc > 1 ? argv[1] : L"--list";
  if (mode == L"--list") {
    for (const TPage& page : pages) std::printf("%s\n", page.name.c_str());
    return 0;
  }
  if (mode == L"--out" && argc > 2) {
    const std::wstring folder = argv[2];
    CreateDirectoryW(folder.c_str(), nullptr);
    int failed = 0;
    for (const TPage& page : pages) {
      // Without page names after the folder, every page is wanted.
      bool wanted = argc == 3;
      for (int i = 3; i < argc; ++i) wanted = wanted || WideStringToUTF8(FromW(argv[i])) == page.name;
      if (!wanted) continue;
      const std::wstring file = folder + L"\\" + ToW(UTF8ToWideString(page.name)) + L".png";
      bool written = false;
      std::unique_ptr<TUniForm> form;
      if (page.runModal) {
        // If the page never calls back, `written` stays false and the page counts as failed.
        page.runModal([&] {
          Settle();
          written = WritePng(file, ShownArea());
        });
      } else {
        form = ShowPage(page);
        written = WritePng(file, ShownArea());
      }
      std::printf("%s %s\n", written ? "wrote" : "FAILED", page.name.c_str());
      failed += !written;
      // The form and any hint must be gone before the next page, or ShownArea would take them into
      // its picture.
      form.reset();
      Application().CancelHint();
      Settle();
    }
    return failed ? 1 : 0;
  }
  if (mode == L"--report" && argc > 3) {
    const TPage* page = FindPage(pages, WideStringToUTF8(FromW(argv[2])));
    // A modal page has no `make`, so it cannot be measured.
    if (!page || !page->make) return 2;
    std::unique_ptr<TUniForm> form = ShowPage(*page);
    Report(*form, argv[3]);
    return 0;
  }
  std::fprintf(stderr, "usage: qym_gallery --list | --out <folder> [page...] | --report <page> <file>\n");
  return 2;
}

}  // namespace
}  // namespace qym::gallery

namespace qym::gallery {

// A second page of the same name replaces the first. The result only gives the macro's static
// something to be initialised with.
bool RegisterPage(std::string name, TMakePage make) {
  Registry()[name] = {name, std::move(make), {}};
  return true;
}

bool RegisterModalPage(std::string name, TRunModalPage run) {
  Registry()[name] = {name, {}, std::move(run)};
  return true;
}

std::vector<TPage> Pages() {
  std::vector<TPage> pages;
  for (const auto& [name, page] : Registry()) pages.push_back(page);
  return pages;
}

}  // namespace qym::gallery

int wmain(int argc, wchar_t** argv) { return qym::gallery::Main(argc, argv); }
