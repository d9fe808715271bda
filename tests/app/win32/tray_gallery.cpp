// The tray icon in the gallery: its four pictures beside the state each
// stands for, at the size the notification area shows them and doubled,
// with the hint of the first one as the program words it.
#include <windows.h>

#include <memory>

#include "app/tray_rules.h"
#include "app/win32/tray_icon.h"
#include "gallery/gallery.h"
#include "services/translator.h"

namespace qym::test {
namespace {

class TTrayIconPage : public TUniForm {
 public:
  TTrayIconPage()
      : TUniForm(L"TTrayIconPage", L"Tray icon", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 360, 196),
        icon_(Handle(), WM_APP + 1) {
    // The real icon too, as the program adds it.
    icon_.Show(tiNormal, u"Quillorymatic v6.0.155");
  }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_PAINT) return TUniForm::WndProc(msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT client;
    GetClientRect(Handle(), &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    static constexpr const wchar_t* kStates[] = {L"Normal", L"A phrase file on a server", L"Switched off",
                                                 L"Busy or attention"};
    const int small = GetSystemMetrics(SM_CXSMICON);
    const int row = Scale(40);
    for (int i = 0; i < 4; ++i) {
      const int top = Scale(10) + i * row;
      DrawIconEx(dc, Scale(12), top + (Scale(32) - small) / 2, icon_.Picture(i), small, small, 0, nullptr, DI_NORMAL);
      DrawIconEx(dc, Scale(40), top, icon_.Picture(i), Scale(32), Scale(32), 0, nullptr, DI_NORMAL);
      RECT text{Scale(84), top, client.right - Scale(8), top + Scale(32)};
      DrawTextW(dc, kStates[i], -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    EndPaint(Handle(), &ps);
    return 0;
  }

 private:
  TTrayIcon icon_;
};

QYM_GALLERY_PAGE("tray-icon", [] { return std::make_unique<TTrayIconPage>(); });

}  // namespace
}  // namespace qym::test
