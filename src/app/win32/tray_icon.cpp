/*
 * Draws four badge icons and keeps one of them in the notification area through Shell_NotifyIconW.
 * BeginShow can leave the adding to a job thread; EndShow waits for the answer, joins the thread
 * and stores the answer in shown_. The other operations call EndShow before they touch the icon,
 * so that they never meet a half-finished add. The picture number and hint are stored first,
 * because Data builds the structure for the shell from them.
 */
#include "app/win32/tray_icon.h"

#include <shellapi.h>

#include <algorithm>

namespace qym {
namespace {

// The shell knows the icon by its window and this number, so adding, changing and deleting must
// use the same one.
constexpr UINT kIconId = 1;

// The picture of a state: a round badge in the state's colour with a
// white "Q", drawn at the system's small icon size.
HICON MakeStateIcon(int index) {
  static constexpr COLORREF kColours[] = {RGB(38, 110, 196), RGB(36, 150, 80), RGB(130, 130, 130),
                                          RGB(232, 140, 24)};
  const int size = std::max(16, GetSystemMetrics(SM_CXSMICON));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, colour);
  // The badge on black, then black becomes transparent.
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH brush = CreateSolidBrush(kColours[index & 3]);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // Without a pen a filled shape ends one pixel short, hence size + 1.
  Ellipse(dc, 0, 0, size + 1, size + 1);
  // A negative height asks for the character height: 13 pixels at icon size 16.
  HFONT font = CreateFontW(-(size * 13 / 16), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                           ANTIALIASED_QUALITY, 0, L"Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, L"Q", 1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // GDI may still hold drawing calls back; they must be done before the pixels are read directly.
  GdiFlush();
  auto* pixels = static_cast<uint32_t*>(bits);
  // GDI drawing does not set the alpha byte. A pixel with any colour becomes opaque, 0x00FFFFFF
  // turning into 0xFFFFFFFF, and a black one becomes 0.
  for (int i = 0; i < size * size; ++i) pixels[i] = (pixels[i] & 0xFFFFFF) ? (pixels[i] | 0xFF000000) : 0;
  // An object cannot be deleted properly while it is selected, so the old ones go back first.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(brush);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  // The icon has its own copies of both bitmaps. The icon itself belongs to the caller, who
  // destroys it.
  DeleteObject(mask);
  DeleteObject(colour);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return icon;
}

// Cuts the text to the field and closes it with a zero: a field of 64 takes at most 63 units.
template <size_t N>
void CopyText(wchar_t (&field)[N], const std::u16string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(reinterpret_cast<const wchar_t*>(text.data()), n, field);
  field[n] = 0;
}

}  // namespace

TTrayIcon::TTrayIcon(HWND owner, UINT callbackMessage) : owner_(owner), callbackMessage_(callbackMessage) {
  for (int i = 0; i < 4; ++i) icons_[size_t(i)] = MakeStateIcon(i);
}

TTrayIcon::~TTrayIcon() {
  // The job thread writes to this object, so it must have ended before the members go; the
  // pictures are destroyed only after the icon is removed.
  EndShow();
  Hide();
  for (HICON icon : icons_)
    if (icon) DestroyIcon(icon);
}

NOTIFYICONDATAW TTrayIcon::Data(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  data.uFlags = flags;
  data.uCallbackMessage = callbackMessage_;
  // The mask keeps any number within the four pictures: 5 shows picture 1.
  data.hIcon = icons_[size_t(index_ & 3)];
  // The hint's lines as the notification area breaks them.
  std::u16string tip = hint_;
  for (char16_t& c : tip)
    if (c == u'\r') c = u'\n';
  CopyText(data.szTip, tip);
  return data;
}

bool TTrayIcon::Show(int index, const std::u16string& hint) {
  EndShow();
  index_ = index;
  hint_ = hint;
  NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return shown_;
}

void TTrayIcon::BeginShow(int index, const std::u16string& hint) {
  EndShow();
  // A manual-reset event, so it stays set until EndShow closes it. Without an event the icon is
  // added at once, on the calling thread.
  added_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!added_) {
    Show(index, hint);
    return;
  }
  index_ = index;
  hint_ = hint;
  NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  const HANDLE added = added_;
  // The thread works on its own copy of the data and writes only addedOk_; shown_ is left to
  // EndShow.
  adding_ = TJobThread([this, data, added]() mutable {
    addedOk_.store(Shell_NotifyIconW(NIM_ADD, &data) != FALSE, std::memory_order_release);
    SetEvent(added);
  });
}

bool TTrayIcon::EndShow() {
  // No event means no add under way, so repeated calls return at once.
  if (!added_) return shown_;
  // Messages sent to this thread meanwhile are answered: the taskbar may
  // ask the icon's window something before it answers.
  while (MsgWaitForMultipleObjects(1, &added_, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    // The call itself delivers the waiting sent messages; posted ones stay in the queue.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  adding_.join();
  CloseHandle(added_);
  added_ = nullptr;
  shown_ = addedOk_.load(std::memory_order_acquire);
  return shown_;
}

void TTrayIcon::Hide() {
  EndShow();
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(0);
  Shell_NotifyIconW(NIM_DELETE, &data);
  shown_ = false;
}

void TTrayIcon::Update(int index, const std::u16string& hint) {
  if (index == index_ && hint == hint_) return;
  EndShow();
  index_ = index;
  hint_ = hint;
  // Picture and hint are stored even while no icon is shown, so Index and Hint answer with the new
  // values.
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_ICON | NIF_TIP);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TTrayIcon::ShowBalloon(const std::u16string& title, const std::u16string& text) {
  EndShow();
  if (!shown_) return;
  NOTIFYICONDATAW data = Data(NIF_INFO);
  CopyText(data.szInfoTitle, title);
  CopyText(data.szInfo, text);
  data.uTimeout = 2000;
  data.dwInfoFlags = NIIF_INFO;
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TTrayIcon::ClearBalloon() {
  EndShow();
  if (!shown_) return;
  // The balloon fields are left empty, and an empty text is what takes the balloon away.
  NOTIFYICONDATAW data = Data(NIF_INFO);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

}  // namespace qym
