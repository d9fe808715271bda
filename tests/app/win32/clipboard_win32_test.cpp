// The clipboard on Win32: a backup copies every format by its kind
// (bitmaps, palettes and metafiles as new objects with the same content),
// leaves out the formats the system makes from others, and puts them back;
// the phrase output's formats are what other programs read.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/clipboard_backup.h"
#include "app/clipboard_html.h"
#include "app/win32/ole_document.h"
#include "app/win32/win32_clipboard.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

using test::PumpUntil;

// Each test gets its own window and a `TWin32Clipboard` built on it. The fixture closes nothing
// itself, so a test pairs every successful `Open` with a close before it opens again.
class ClipboardWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A message-only window is enough to own the clipboard. Its STATIC window procedure knows
    // nothing of `clipboard_`, so forms written on request need `OwnerWindow` instead.
    window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    clipboard_ = std::make_unique<TWin32Clipboard>(window_);
  }
  void TearDown() override {
    // The clipboard object was built with the window's handle, so it goes while that handle is
    // still valid.
    clipboard_.reset();
    DestroyWindow(window_);
  }
  // Only one window at a time can have the clipboard open, so another program may hold it for a
  // moment: opening is tried again for up to 5 seconds.
  bool Open() {
    return PumpUntil([&] { return clipboard_->Open(); }, 5000);
  }

  HWND window_ = nullptr;
  std::unique_ptr<TWin32Clipboard> clipboard_;
};

// Pixels of a 2 x 2 bitmap of 32 bits, bottom row first.
const uint32_t kPixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};

// The positive height makes the rows run bottom up, as `kPixels` lists them. The caller owns the
// bitmap until `SetClipboardData` accepts it; from then on the system does.
HBITMAP MakeBitmap() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC screen = GetDC(nullptr);
  // CBM_INIT is what makes the call copy `kPixels` into the bitmap; without it the pixels would
  // stay undefined.
  HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, kPixels, &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// Reads the bitmap back with the same header as `MakeBitmap`, so the result compares element by
// element with `kPixels`.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(4);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, 2, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // The top byte of such a pixel carries no colour and may come back with any value: 0xFFFF0000
  // and 0x00FF0000 both count as 0x00FF0000.
  for (uint32_t& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// Puts a known text on the clipboard through the plain API, for a test that must show that a
// refused copy leaves the content alone.
bool SetKeptText() {
  if (!PumpUntil([] { return OpenClipboard(nullptr) != FALSE; }, 5000)) return false;
  EmptyClipboard();
  // Four characters and the terminator at 2 bytes each make 10. The block must be movable for the
  // clipboard, and it is not freed here because the system owns it once it is set.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 10);
  std::memcpy(GlobalLock(memory), L"kept", 10);
  GlobalUnlock(memory);
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return set;
}

// Without a file name the metafile is kept in memory. Closing the device context yields the
// handle, which the caller deletes or gives to the clipboard.
HENHMETAFILE MakeMetafile() {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(dc, 1, 2, 30, 40);
  return CloseEnhMetaFile(dc);
}

TEST_F(ClipboardWin32, ABackupCopiesObjectsByTheirContentAndPutsThemBack) {
  ASSERT_TRUE(Open());
  clipboard_->Empty();
  // The length is given because the text holds zero bytes: "h", "i" and the terminator are 6 bytes
  // of UTF-16, while a plain literal would end after the first one.
  ASSERT_TRUE(clipboard_->Write({cfUnicodeText, TClipboardKind::Memory, std::string("h\0i\0\0\0", 6)}));
  HBITMAP bitmap = MakeBitmap();
  ASSERT_NE(SetClipboardData(CF_BITMAP, bitmap), nullptr);
  PALETTEENTRY entries[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  std::vector<char> logical(sizeof(LOGPALETTE) + sizeof entries);
  auto* palette = reinterpret_cast<LOGPALETTE*>(logical.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = 2;
  std::memcpy(palette->palPalEntry, entries, sizeof entries);
  ASSERT_NE(SetClipboardData(CF_PALETTE, CreatePalette(palette)), nullptr);
  HENHMETAFILE metafile = MakeMetafile();
  // The bytes are taken before the handle is handed over, as the metafile belongs to the system
  // afterwards.
  const std::string metafileBytes = MetafileBytes(metafile);
  ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, metafile), nullptr);
  clipboard_->Close();

  TClipboardBackup backup;
  ASSERT_TRUE(Open());
  // Saving happens in a second session, once the system can offer its own conversions: CF_TEXT
  // from the Unicode text, CF_DIB from the bitmap, CF_METAFILEPICT from the enhanced metafile.
  backup.Save(*clipboard_);
  clipboard_->Close();
  // What the system makes from others on demand is not saved.
  std::vector<uint32_t> saved;
  for (const TClipboardData& d : backup.Saved()) {
    saved.push_back(d.Data.Format);
    EXPECT_TRUE(d.Present) << d.Data.Format;
  }
  for (uint32_t made : {cfText, cfOemText, cfDib, cfDibV5, cfMetafilePict})
    EXPECT_EQ(std::count(saved.begin(), saved.end(), made), 0) << made;
  // Exactly one is expected, so a format saved twice fails as well as one left out.
  for (uint32_t kept : {cfUnicodeText, cfBitmap, cfPalette, cfEnhMetafile})
    EXPECT_EQ(std::count(saved.begin(), saved.end(), kept), 1) << kept;

  ASSERT_TRUE(Open());
  // The originals are dropped first, so whatever is read below can only come from `Restore`.
  clipboard_->Empty();
  clipboard_->Close();
  ASSERT_TRUE(Open());
  backup.Restore(*clipboard_);
  clipboard_->Close();

  ASSERT_TRUE(OpenClipboard(window_));
  // Handles from `GetClipboardData` stay the clipboard's own: they are read before it is closed
  // and never freed here.
  const auto* text = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"hi");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  auto restoredBitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(restoredBitmap, nullptr);
  EXPECT_EQ(PixelsOf(restoredBitmap), std::vector<uint32_t>(kPixels, kPixels + 4));
  auto restoredPalette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
  ASSERT_NE(restoredPalette, nullptr);
  PALETTEENTRY back[2] = {};
  ASSERT_EQ(GetPaletteEntries(restoredPalette, 0, 2, back), 2u);
  EXPECT_EQ(std::memcmp(back, entries, sizeof entries), 0);
  // The restored metafile is a new object, so its bytes are compared and not its handle.
  EXPECT_EQ(MetafileBytes(static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE))), metafileBytes);
  CloseClipboard();
}

TEST_F(ClipboardWin32, TheOutputsFormatsAreWhatOtherProgramsRead) {
  const uint32_t rtf = clipboard_->RegisterFormat(u"Rich Text Format");
  const uint32_t html = clipboard_->RegisterFormat(u"HTML Format");
  // Registering a name again gives the same number throughout the session, which is how other
  // programs find the format.
  EXPECT_EQ(rtf, RegisterClipboardFormatW(L"Rich Text Format"));
  ASSERT_TRUE(Open());
  clipboard_->Empty();
  const std::string fragment = "<b>x</b>";
  // The added zero ends the data for readers that take it as a C string, as the check below does.
  ASSERT_TRUE(clipboard_->Write({html, TClipboardKind::Memory, MakeClipboardHtml(fragment) + '\0'}));
  clipboard_->Close();
  const uint32_t sequence = clipboard_->SequenceNumber();
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(html);
  ASSERT_NE(data, nullptr);
  const std::string got(static_cast<const char*>(GlobalLock(data)));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(got, MakeClipboardHtml(fragment));
  // Reading changes nothing.
  EXPECT_EQ(clipboard_->SequenceNumber(), sequence);
}

// A window that hands the clipboard's requests to a `TWin32Clipboard`.
class OwnerWindow {
 public:
  // The pointer is stored last: messages sent while the window is being created find null and take
  // the default path.
  OwnerWindow() {
    window = test::CreateTestWindow(L"QymClipboardOwner", &Proc, L"", false);
    clipboard = std::make_unique<TWin32Clipboard>(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(clipboard.get()));
  }
  ~OwnerWindow() {
    // Destroying a window sends it messages, so the pointer is cleared before the object goes;
    // otherwise `Proc` would call into freed memory. The class can be unregistered only when its
    // window is gone.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    clipboard.reset();
    DestroyWindow(window);
    UnregisterClassW(L"QymClipboardOwner", GetModuleHandleW(nullptr));
  }
  HWND window = nullptr;
  std::unique_ptr<TWin32Clipboard> clipboard;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* c = reinterpret_cast<TWin32Clipboard*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A message the clipboard object reports as handled ends here with 0; the others get the
    // default treatment.
    if (c && c->HandleMessage(msg, wp)) return 0;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

std::wstring ReadText() {
  std::wstring text = L"<none>";
  if (!PumpUntil([] { return OpenClipboard(nullptr) != FALSE; }, 5000)) return L"<busy>";
  // For a form not yet rendered this call makes the system send WM_RENDERFORMAT to the owner. The
  // owner's window is on this same thread, so `Proc` answers without a message loop.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

TEST(ClipboardOnRequest, TheFormIsHandedOverWhenAProgramAsksAndCounted) {
  OwnerWindow owner;
  TWin32Clipboard& clipboard = *owner.clipboard;
  ASSERT_TRUE(PumpUntil([&] { return clipboard.Open(); }, 5000));
  clipboard.Empty();
  ASSERT_TRUE(clipboard.WriteOnRequest({cfUnicodeText, TClipboardKind::Memory, std::string("o\0k\0\0\0", 6)}));
  clipboard.Close();
  const uint32_t sequence = clipboard.SequenceNumber();
  EXPECT_EQ(clipboard.RequestCount(), 0u);
  EXPECT_EQ(ReadText(), L"ok");
  EXPECT_EQ(clipboard.RequestCount(), 1u);
  // Handing it over is no change of the content.
  EXPECT_EQ(clipboard.SequenceNumber(), sequence);
  // The first read left the rendered text on the clipboard, so the second one asks the owner for
  // nothing and the count stays at 1.
  EXPECT_EQ(ReadText(), L"ok");
  EXPECT_EQ(clipboard.RequestCount(), 1u);
}

TEST(ClipboardOnRequest, WaitingFormsAreRenderedBeforeTheOwnerGoes) {
  {
    OwnerWindow owner;
    TWin32Clipboard& clipboard = *owner.clipboard;
    ASSERT_TRUE(PumpUntil([&] { return clipboard.Open(); }, 5000));
    clipboard.Empty();
    ASSERT_TRUE(clipboard.WriteOnRequest({cfUnicodeText, TClipboardKind::Memory, std::string("g\0o\0\0\0", 6)}));
    clipboard.Close();
    // After the block nobody is left to answer a request, so the text must be on the clipboard in
    // full before `owner` is destroyed.
    clipboard.RenderAll();
  }
  EXPECT_EQ(ReadText(), L"go");
}

TEST(PictureMetafile, PicturesBecomeEnhancedMetafiles) {
  // A 1 x 1 bitmap file.
  std::string bmp(14 + 40 + 4, '\0');
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfSize = DWORD(bmp.size());
  // The pixels follow the two headers: 14 + 40 = 54. The last 4 bytes of the 58 are the single
  // 32-bit pixel, left zero.
  file.bfOffBits = 54;
  BITMAPINFOHEADER info{};
  info.biSize = 40;
  info.biWidth = 1;
  info.biHeight = 1;
  info.biPlanes = 1;
  info.biBitCount = 32;
  std::memcpy(bmp.data(), &file, 14);
  std::memcpy(bmp.data() + 14, &info, 40);
  std::string metafile;
  ASSERT_TRUE(PictureToMetafileBytes(bmp, u".BMP", metafile));
  HENHMETAFILE m = MetafileFromBytes(metafile);
  ASSERT_NE(m, nullptr);
  DeleteEnhMetaFile(m);
  // A metafile stays what it is.
  HENHMETAFILE drawn = MakeMetafile();
  const std::string bytes = MetafileBytes(drawn);
  DeleteEnhMetaFile(drawn);
  // The bytes must come back unchanged, not drawn into a second metafile.
  ASSERT_TRUE(PictureToMetafileBytes(bytes, u".emf", metafile));
  EXPECT_EQ(metafile, bytes);
  // Not a picture.
  EXPECT_FALSE(PictureToMetafileBytes("nonsense", u".png", metafile));
  EXPECT_FALSE(PictureToMetafileBytes("nonsense", u".bmp", metafile));
}

// Pictures of the readers' formats become metafiles too; a cut file gives a
// metafile of the rows it holds.
TEST(PictureMetafile, ReaderFormatsBecomeMetafiles) {
  // The length 18 is needed because the header starts with a zero byte, at which a plain literal
  // would end. Two pixels of 3 bytes follow it.
  const std::string targa = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\x20", 18) + "\x01\x02\x03\x04\x05\x06";
  const struct {
    const char16_t* extension;
    std::string bytes;
  } cases[] = {
      {u".tga", targa},
      {u".ppm", "P3\n2 1\n255\n10 20 30 40 50 60\n"},
      {u".pbm", "P1\n8 2\n1 0 1 0 1 0 1 0\n"},  // the second row is missing
  };
  // Only a valid metafile is asked for here; its size and colours are not compared.
  for (const auto& c : cases) {
    std::string metafile;
    ASSERT_TRUE(PictureToMetafileBytes(c.bytes, c.extension, metafile));
    HENHMETAFILE m = MetafileFromBytes(metafile);
    ASSERT_NE(m, nullptr);
    DeleteEnhMetaFile(m);
  }
  std::string metafile;
  // The mark alone gives no size and no rows, so unlike the cut file above there is nothing to
  // make a metafile of.
  EXPECT_FALSE(PictureToMetafileBytes("P3\n", u".ppm", metafile));
}

// A storage naming a document class no program serves.
std::string StorageOfUnknownClass() {
  // Builds the storage in memory and returns its bytes; the result is empty when a step fails,
  // which the caller checks. TRUE ties the memory block to `bytes`, so it must be copied out
  // before the last `Release`.
  ILockBytes* bytes = nullptr;
  IStorage* storage = nullptr;
  std::string out;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return out;
  if (SUCCEEDED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                             &storage))) {
    const CLSID unknown = {0x51594D4B, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    WriteClassStg(storage, unknown);
    storage->Commit(STGC_DEFAULT);
    // The storage is committed and released before its bytes are read, so that everything it wrote
    // has reached the memory block.
    storage->Release();
    HGLOBAL memory = nullptr;
    STATSTG stat{};
    if (SUCCEEDED(GetHGlobalFromILockBytes(bytes, &memory)) && SUCCEEDED(bytes->Stat(&stat, STATFLAG_NONAME))) {
      // The size comes from `Stat`, since the memory block itself may be larger than the content.
      out.assign(static_cast<const char*>(GlobalLock(memory)), size_t(stat.cbSize.QuadPart));
      GlobalUnlock(memory);
    }
  }
  bytes->Release();
  return out;
}

TEST(EmbeddedDocument, OnlyAWordProcessorDocumentIsCopied) {
  const std::string storage = StorageOfUnknownClass();
  ASSERT_FALSE(storage.empty());
  ASSERT_TRUE(SetKeptText());
  // Taken after the known text is set: an equal number at the end shows that neither refused call
  // emptied or changed the clipboard.
  const DWORD sequence = GetClipboardSequenceNumber();
  EXPECT_EQ(DocumentProgId(storage), u"");
  EXPECT_FALSE(CopyDocumentContentToClipboard(storage));
  EXPECT_FALSE(CopyDocumentContentToClipboard("not a storage"));
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
}

}  // namespace
}  // namespace qym
