// Drags with real X mouse events between windows of the drag-and-drop set,
// another program of ours, and Wine's WordPad; the clipboard copy of a
// source pasted in WordPad.
//
// What Wine does: its RegisterDragDrop marks a window with the properties
// "OleDropTargetInterface" and "WineMarshalledDropTarget", and its
// DoDragDrop drops only onto windows so marked. Wine's WordPad registers
// none on its editor (its rich edit takes no OLE drops; the frame only
// takes dropped files through WM_DROPFILES) and starts no OLE drag from
// it. So text and pictures cannot be dragged into or out of Wine's WordPad
// at all; the tests show that, and show the same drags arriving whole in
// another program of ours that registers its rich edit through the set.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "controls/dragdrop/win32/graphic_media.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "support/win32/drag_windows.h"

namespace qym::dragdrop {
namespace {

using test::TDragWindow;
using test::TPeer;
using test::TWordPad;

const std::u16string kText = u"Gr\u00FC\u00DFe aus Quillorymatic \u4E2D\u6587 \U0001F600 {a}\\b";

std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

bool HasOleDropTarget(HWND window) {
  return test::PropertyNames(window).find(L"WineMarshalledDropTarget") != std::wstring::npos;
}

class RealDragDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasUnixTool(L"xdotool")) GTEST_SKIP() << "needs Wine and xdotool";
    ASSERT_TRUE(ole_.Initialized());
  }
  TDragDropOle ole_;
};

TEST_F(RealDragDrop, TextDraggedIntoAnotherProgramArrivesWhole) {
  TDropTextSource source;
  source.SetUnicodeText(kText);
  TDragResult result = drUnknown;
  source.OnAfterDrop = [&](TCustomDropSource&, TDragResult r, bool) { result = r; };
  TDragWindow window(L"drag source", RECT{40, 40, 240, 240}, [&] { source.Execute(); });
  TPeer peer(L"target", RECT{500, 40, 900, 340});
  ASSERT_TRUE(peer.Editor()) << "the peer program did not come up";
  ASSERT_TRUE(HasOleDropTarget(peer.Editor())) << W(u"") << test::PropertyNames(peer.Editor());
  ASSERT_TRUE(test::XDrag(window.Centre(), peer.Centre()));
  EXPECT_TRUE(test::PumpUntil([&] { return test::TextOf(peer.Editor()) == W(kText); }, 10000))
      << "the peer shows: " << test::Utf8Of(test::TextOf(peer.Editor()));
  EXPECT_EQ(result, drDropCopy);
  // The target's feedback ("Performed DropEffect") does not come back
  // here: the data object Wine hands another process answers SetData with
  // E_NOTIMPL without calling the source (within one process it does; see
  // OleDragDrop.ATargetReadsTheDropWritesTheEffectBackAndForgetsTheData).
}

TEST_F(RealDragDrop, WordPadTakesNoOleDropUnderWine) {
  TDropTextSource source;
  source.SetUnicodeText(kText);
  TDragResult result = drUnknown;
  source.OnAfterDrop = [&](TCustomDropSource&, TDragResult r, bool) { result = r; };
  TDragWindow window(L"drag source", RECT{40, 40, 240, 240}, [&] { source.Execute(); });
  TWordPad wordPad(RECT{400, 40, 1000, 600});
  ASSERT_TRUE(wordPad.Started());
  // A window registered through the set carries Wine's mark; WordPad's
  // editor does not.
  TDropTextTarget probe;
  probe.Register(window.Handle());
  EXPECT_TRUE(HasOleDropTarget(window.Handle()));
  probe.Unregister(window.Handle());
  EXPECT_FALSE(HasOleDropTarget(window.Handle()));
  EXPECT_FALSE(HasOleDropTarget(wordPad.Editor())) << test::Utf8Of(test::PropertyNames(wordPad.Editor()));
  ASSERT_TRUE(test::XDrag(window.Centre(), wordPad.EditorPoint(60, 40)));
  test::PumpUntil([&] { return result != drUnknown; }, 5000);
  EXPECT_EQ(window.MouseDowns(), 1);
  EXPECT_EQ(result, drCancel) << "the drag ran, and nothing over WordPad took it";
  EXPECT_EQ(wordPad.Text(), u"");
}

TEST_F(RealDragDrop, TextDraggedFromAnotherProgramArrives) {
  TDropTextTarget target;
  std::u16string dropped;
  std::string rtf;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) {
    dropped = target.UnicodeText();
    rtf = target.RichText();
  };
  TDragWindow window(L"drop target", RECT{600, 300, 900, 600});
  target.Register(window.Handle());
  TPeer peer(L"source", RECT{40, 40, 340, 340}, W(kText));
  ASSERT_TRUE(peer.Window()) << "the peer program did not come up";
  ASSERT_TRUE(test::XDrag(peer.Centre(), window.Centre()));
  EXPECT_TRUE(test::PumpUntil([&] { return !dropped.empty(); }, 10000));
  EXPECT_EQ(dropped, kText);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi Gr\\u252?\\u223?e", 0), 0u) << rtf;
  EXPECT_TRUE(target.UnicodeText().empty()) << "the dropped text lives only while OnDrop runs";
  EXPECT_TRUE(test::PumpUntil([&] { return test::TextOf(peer.Window()) == L"peer dragged 0"; }, 5000))
      << test::Utf8Of(test::TextOf(peer.Window()));
}

TEST_F(RealDragDrop, WordPadStartsNoOleDragUnderWine) {
  TDropTextTarget target;
  int enters = 0;
  target.OnEnter = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) { ++enters; };
  TDragWindow window(L"drop target", RECT{40, 300, 340, 600});
  target.Register(window.Handle());
  TWordPad wordPad(RECT{400, 40, 1000, 600});
  ASSERT_TRUE(wordPad.Started());
  SendMessageW(wordPad.Editor(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"selected words to drag"));
  SendMessageW(wordPad.Editor(), EM_SETSEL, 0, -1);
  ASSERT_TRUE(test::XDrag(wordPad.EditorPoint(30, 12), window.Centre()));
  // WordPad took the mouse as a new selection, not as a drag of the old one.
  auto selection = [&] {
    DWORD start = 0, end = 0;
    SendMessageW(wordPad.Editor(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::make_pair(start, end);
  };
  const DWORD length = DWORD(SendMessageW(wordPad.Editor(), WM_GETTEXTLENGTH, 0, 0));
  EXPECT_TRUE(test::PumpUntil([&] { return selection() != std::make_pair(DWORD(0), length); }, 5000))
      << "selection " << selection().first << "-" << selection().second;
  EXPECT_EQ(enters, 0) << "a drag out of Wine's WordPad would have entered the target";
  EXPECT_EQ(wordPad.Text(), u"selected words to drag");
}

TEST_F(RealDragDrop, ClipboardCopyIsPastedInWordPadAndStaysAfterTheDataChanges) {
  TWordPad wordPad(RECT{400, 40, 1000, 600});
  ASSERT_TRUE(wordPad.Started());
  TDropTextSource source;
  source.SetUnicodeText(kText);
  ASSERT_TRUE(source.CopyToClipboard());
  auto paste = [&] {
    SendMessageW(wordPad.Editor(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(wordPad.Editor(), WM_PASTE, 0, 0, SMTO_NORMAL, 10000, &ignored);
    test::PumpUntil([&] { return !wordPad.Text().empty(); }, 5000);
    return wordPad.Text();
  };
  EXPECT_EQ(paste(), kText);
  // The program changes the source's text: the clipboard keeps the copy.
  source.SetUnicodeText(u"changed afterwards");
  EXPECT_EQ(test::ClipboardText(), kText);
  EXPECT_EQ(paste(), kText);
  TComPtr<IDataObject> data(source.DataObject());
  EXPECT_NE(OleIsCurrentClipboard(data.Get()), S_OK) << "the clipboard holds its own copy now";
}

// A bitmap of one colour.
HBITMAP SolidBitmap(int width, int height, COLORREF colour) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{0, 0, width, height};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// Pixels of the screen in a rectangle that have `colour`.
int PixelsOfColour(RECT r, COLORREF colour) {
  HDC screen = GetDC(nullptr);
  int found = 0;
  for (int y = r.top; y < r.bottom; y += 2)
    for (int x = r.left; x < r.right; x += 2)
      if (GetPixel(screen, x, y) == colour) ++found;
  ReleaseDC(nullptr, screen);
  return found;
}

TEST_F(RealDragDrop, PictureOfTheBitmapSourceShowsInAnotherProgram) {
  const COLORREF red = RGB(255, 0, 0);
  HBITMAP bitmap = SolidBitmap(64, 48, red);
  TDropBMPSource source;
  source.SetBitmap(bitmap);
  DeleteObject(bitmap);
  ASSERT_TRUE(source.BitmapFormat().HasData());
  TDragResult result = drUnknown;
  source.OnAfterDrop = [&](TCustomDropSource&, TDragResult r, bool) { result = r; };
  TDragWindow window(L"picture", RECT{40, 40, 240, 240}, [&] { source.Execute(); });
  TPeer peer(L"target", RECT{500, 40, 900, 440});
  ASSERT_TRUE(peer.Editor()) << "the peer program did not come up";
  // The peer shows a dropped picture below its rich edit.
  RECT shown{};
  GetWindowRect(peer.Window(), &shown);
  shown.top = (shown.top + shown.bottom) / 2;
  EXPECT_EQ(PixelsOfColour(shown, red), 0);
  ASSERT_TRUE(test::XDrag(window.Centre(), peer.Centre()));
  // Every second pixel of every second row is counted: most of 32 x 24.
  EXPECT_TRUE(test::PumpUntil([&] { return PixelsOfColour(shown, red) >= 32 * 24 * 3 / 4; }, 10000))
      << "red pixels in the peer: " << PixelsOfColour(shown, red);
  EXPECT_EQ(result, drDropCopy);
}

TEST_F(RealDragDrop, TheBitmapSourcesClipboardCopyIsAPictureForOtherPrograms) {
  HBITMAP bitmap = SolidBitmap(64, 48, RGB(0, 128, 255));
  TDropBMPSource source;
  source.SetBitmap(bitmap);
  DeleteObject(bitmap);
  ASSERT_TRUE(source.CopyToClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::string dib;
  if (HANDLE data = GetClipboardData(CF_DIB)) {
    dib.assign(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
    GlobalUnlock(data);
  }
  BITMAP facts{};
  if (HANDLE handle = GetClipboardData(CF_BITMAP)) GetObjectW(handle, sizeof facts, &facts);
  CloseClipboard();
  EXPECT_EQ(dib, source.BitmapFormat().Dib());
  EXPECT_EQ(facts.bmWidth, 64);
  EXPECT_EQ(facts.bmHeight, 48);
}

TEST_F(RealDragDrop, FilesDraggedBetweenWindowsOfOursArriveWithTheirNames) {
  const std::vector<std::u16string> names{u"C:\\Phrasen\\Gr\u00FC\u00DFe.txt", u"C:\\\u4E2D\u6587\\\u6587\u4EF6.qym",
                                          u"D:\\\U0001F600 \U0001D11E music.txt"};
  TDropEmptySource source;
  TDataFormatAdapter sourceFiles;
  sourceFiles.SetDragDropComponent(&source);
  sourceFiles.SetDataFormatName("TFileDataFormat");
  sourceFiles.SetEnabled(true);
  SetListNames(static_cast<TFileDataFormat*>(sourceFiles.DataFormat())->FileList(), names);
  // The target as a phrase menu makes it: text, with files through an adapter.
  TDropTextTarget target;
  target.MultiTarget = true;
  TDataFormatAdapter targetFiles;
  targetFiles.SetDragDropComponent(&target);
  targetFiles.SetDataFormatName("TFileDataFormat");
  targetFiles.SetEnabled(true);
  std::vector<std::u16string> dropped;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) {
    dropped = ListNames(static_cast<TFileDataFormat*>(targetFiles.DataFormat())->FileList());
  };
  TDragWindow from(L"files", RECT{40, 40, 240, 240}, [&] { source.Execute(); });
  TDragWindow to(L"file target", RECT{500, 300, 800, 600});
  target.Register(to.Handle());
  ASSERT_TRUE(test::XDrag(from.Centre(), to.Centre()));
  EXPECT_TRUE(test::PumpUntil([&] { return !dropped.empty(); }, 5000));
  EXPECT_EQ(dropped, names);
}

TEST_F(RealDragDrop, RegistrationSurvivesTheWindowsRecreation) {
  TUniForm form(L"QymDropTestForm", L"drop form", WS_POPUP | WS_BORDER, WS_EX_TOPMOST, 300, 300);
  TUniPanel& panel = form.Add<TUniPanel>();
  panel.SetBounds(0, 0, 300, 150);
  TUniPanel& plain = form.Add<TUniPanel>();
  plain.SetBounds(0, 150, 300, 150);
  form.Show();
  SetWindowPos(form.Handle(), HWND_TOPMOST, 600, 200, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  TDropTextTarget target;
  std::u16string dropped;
  target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t&) { dropped = target.UnicodeText(); };
  target.Register(panel);
  TDropTextTarget direct;
  direct.AutoRegister = false;
  direct.Register(plain);
  const HWND before = panel.WindowHandle();
  ASSERT_TRUE(HasOleDropTarget(before));
  ASSERT_TRUE(HasOleDropTarget(plain.WindowHandle()));
  panel.RecreateWnd();
  plain.RecreateWnd();
  ASSERT_TRUE(panel.WindowHandle());
  EXPECT_TRUE(HasOleDropTarget(panel.WindowHandle())) << "the registration follows the new window";
  EXPECT_FALSE(HasOleDropTarget(plain.WindowHandle())) << "without the helper window it is lost";
  EXPECT_FALSE(direct.IsRegistered(plain.WindowHandle()));

  TDropTextSource source;
  source.SetUnicodeText(kText);
  TDragWindow from(L"drag source", RECT{40, 40, 240, 240}, [&] { source.Execute(); });
  RECT r{};
  GetWindowRect(panel.WindowHandle(), &r);
  ASSERT_TRUE(test::XDrag(from.Centre(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  EXPECT_TRUE(test::PumpUntil([&] { return !dropped.empty(); }, 5000));
  EXPECT_EQ(dropped, kText);

  // Unregistering removes the helper window and the registration.
  target.Unregister(&panel);
  EXPECT_FALSE(HasOleDropTarget(panel.WindowHandle()));
  EXPECT_EQ(panel.Controls().size(), 0u);
}

}  // namespace
}  // namespace qym::dragdrop
