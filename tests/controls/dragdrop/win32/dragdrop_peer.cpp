// Another program for the drag-and-drop tests: a window at a place given
// on the command line that takes dropped text and files into its rich edit
// ("target"), or drags a text out when the mouse goes down on it
// ("source <text>"; "rich <text>" offers it as bold RTF too), or the name
// of a file ("files <path>"), as a file manager does; or, as a file
// manager's folder, writes the virtual files dropped on it into a folder
// ("saver <folder>") and shows their names in its title. Wine's own
// WordPad takes no part in OLE drag and drop, so this program stands for
// another program on the other end.
//
//   dragdrop_peer.exe target|source|rich|files|saver <left> <top> <width> <height> [text, path or folder]
#include <windows.h>
#include <richedit.h>

#include <cwchar>
#include <memory>
#include <string>

#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/win32/drop_components.h"

using namespace qym::dragdrop;

namespace {

TCustomDropSource* source = nullptr;

// A target of virtual files (their names and contents).
class TVirtualFileTarget : public TCustomDropMultiTarget {
 public:
  TVirtualFileTarget() : streams_(std::make_unique<TDataStreamDataFormat>(this)) {}
  ~TVirtualFileTarget() override { ShutDown(); }
  TStreamList& Files() { return streams_->Streams(); }

 private:
  std::unique_ptr<TDataStreamDataFormat> streams_;
};
// A dropped picture, shown below the rich edit.
std::string picture;

LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN && source) {
    const TDragResult result = source->Execute();
    SetWindowTextW(window, (L"peer dragged " + std::to_wstring(int(result))).c_str());
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (const auto info = ReadDibInfo(picture)) {
      RECT r{};
      GetClientRect(window, &r);
      const int height = info->height < 0 ? -info->height : info->height;
      SetDIBitsToDevice(dc, 0, r.bottom / 2, DWORD(info->width), DWORD(height), 0, 0, 0, UINT(height),
                        picture.data() + info->pixelOffset, reinterpret_cast<const BITMAPINFO*>(picture.data()),
                        DIB_RGB_COLORS);
    }
    EndPaint(window, &paint);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 6) return 2;
  const std::wstring mode = argv[1];
  const int left = _wtoi(argv[2]), top = _wtoi(argv[3]), width = _wtoi(argv[4]), height = _wtoi(argv[5]);
  TDragDropOle ole;
  LoadLibraryW(L"riched20.dll");
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = L"QymDragDropPeer";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"QymDragDropPeer", L"peer", WS_POPUP | WS_BORDER | WS_VISIBLE, left,
                                top, width, height, nullptr, nullptr, wc.hInstance, nullptr);
  HWND edit = nullptr;
  TDropTextSource textSource;
  TDropEmptySource fileSource;
  TDataFormatAdapter dragged;
  TDropTextTarget target;
  TDataFormatAdapter files;
  TDataFormatAdapter pictures;
  TVirtualFileTarget saver;
  if ((mode == L"source" || mode == L"rich") && argc > 6) {
    const std::wstring text = argv[6];
    textSource.SetUnicodeText(std::u16string(text.begin(), text.end()));
    // "rich": the text (ASCII) in bold as RTF too.
    if (mode == L"rich") textSource.SetRichText("{\\rtf1\\ansi {\\b " + std::string(text.begin(), text.end()) + "}}");
    source = &textSource;
    SetWindowTextW(window, L"peer source ready");
  } else if (mode == L"files" && argc > 6) {
    const std::wstring path = argv[6];
    dragged.SetDragDropComponent(&fileSource);
    dragged.SetDataFormatName("TFileDataFormat");
    dragged.SetEnabled(true);
    SetListNames(static_cast<TFileDataFormat*>(dragged.DataFormat())->FileList(),
                 {std::u16string(path.begin(), path.end())});
    source = &fileSource;
    SetWindowTextW(window, L"peer files ready");
  } else if (mode == L"saver" && argc > 6) {
    const std::wstring folder = argv[6];
    saver.OnDrop = [&, folder](TCustomDropTarget&, TShiftState, POINT, uint32_t& effect) {
      std::wstring saved = L"peer saved";
      for (int i = 0; i < saver.Files().Count(); ++i) {
        const TStreamList::Item& file = saver.Files().Items(i);
        const std::wstring name(file.name.begin(), file.name.end());
        HANDLE out = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool whole = out != INVALID_HANDLE_VALUE &&
                           WriteFile(out, file.bytes.data(), DWORD(file.bytes.size()), &written, nullptr) &&
                           written == file.bytes.size();
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        saved += (whole ? L" " : L" unwritten ") + name;
      }
      SetWindowTextW(window, saved.c_str());
      effect = kDropEffectCopy;
    };
    saver.Register(window);
    SetWindowTextW(window, L"peer saver ready");
  } else if (mode == L"target") {
    edit = CreateWindowExW(0, RICHEDIT_CLASSW, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, width, height / 2,
                           window, nullptr, wc.hInstance, nullptr);
    files.SetDragDropComponent(&target);
    files.SetDataFormatName("TFileDataFormat");
    files.SetEnabled(true);
    pictures.SetDragDropComponent(&target);
    pictures.SetDataFormatName("TBitmapDataFormat");
    pictures.SetEnabled(true);
    target.MultiTarget = true;
    target.Register(edit);
    target.Register(window);
    target.OnDrop = [&](TCustomDropTarget&, TShiftState, POINT, uint32_t& effect) {
      std::u16string shown = target.UnicodeText();
      auto* names = static_cast<TFileDataFormat*>(files.DataFormat());
      for (int i = 0; names && i < names->FileList().Count(); ++i) shown += u"|" + names->FileList()[i];
      if (!shown.empty()) SetWindowTextW(edit, reinterpret_cast<const wchar_t*>(shown.c_str()));
      auto* bitmap = static_cast<TBitmapDataFormat*>(pictures.DataFormat());
      if (bitmap && bitmap->HasData()) {
        picture = bitmap->Dib();
        InvalidateRect(window, nullptr, TRUE);
        // Its size, for the test to read.
        if (const auto info = ReadDibInfo(picture))
          SetWindowTextW(window, (L"peer picture " + std::to_wstring(info->width) + L"x" +
                                  std::to_wstring(info->height < 0 ? -info->height : info->height))
                                     .c_str());
      }
      effect = kDropEffectCopy;
    };
    SetWindowTextW(window, L"peer target ready");
  } else {
    return 2;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
