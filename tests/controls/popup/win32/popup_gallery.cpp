// The popup menus in the gallery: the tray-style menu with a folder's
// sub-menu open, the phrase menu at the caret with a hint and its info
// line, and a floating tool bar.
#include <windows.h>

#include <functional>
#include <memory>

#include "controls/popup/popup_style.h"
#include "controls/popup/win32/popup_windows.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "gallery/gallery.h"

namespace qym::popup {
namespace {

TExMenuItem* Entry(TExMenuItem& parent, const std::u16string& text, const std::u16string& autotext = {},
                   const std::u16string& hotkey = {}) {
  auto entry = std::make_unique<TExMenuItem>();
  entry->SetColumnText(0, text);
  entry->SetColumnText(1, autotext);
  entry->SetColumnText(2, hotkey);
  entry->OnClick = [](TExMenuItem&) {};
  return parent.Add(std::move(entry));
}

// A form standing in for the program the user types in, and the menu.
class TMenuPage : public TUniForm {
 public:
  TMenuPage(const wchar_t* name, int width, int height)
      : TUniForm(name, L"Notepad \u2014 " + std::wstring(name), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, width,
                 height) {}
  // The gallery brings the page to the front after showing it: the menu
  // stays open then.
  void KeepOpen() { menu->HideOnDeactivate = false; }
  ~TMenuPage() override {
    if (menu) menu->ClosePopup(hrReplaced);
    menu.reset();
  }

 protected:
  // The caret rectangle of the page's edit on the screen.
  RECT CaretOf(TUniEdit& edit) {
    RECT r;
    GetWindowRect(edit.Handle(), &r);
    return {r.left + Scale(60), r.top + Scale(4), r.left + Scale(62), r.top + Scale(20)};
  }
  // The menu opens once the gallery has brought the page to the front:
  // bringing it to the front later would cover the menu on a display
  // without a window manager.
  void OpenLater(std::function<void()> open) {
    open_ = std::move(open);
    OnShow = [this](TUniForm&) { SetTimer(Handle(), 1, 60, nullptr); };
  }
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == 1) {
      KillTimer(Handle(), 1);
      if (open_) open_();
      return 0;
    }
    return TUniForm::WndProc(msg, wParam, lParam);
  }
  void Settle() {
    for (int i = 0; i < 10; ++i) {
      Application().ProcessMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT);
    }
  }

  std::function<void()> open_;
  TWin32PopupSystem system;
  std::unique_ptr<TExPopupMenu> menu = std::make_unique<TExPopupMenu>(system);
};

// The tray menu: folders, phrases with autotext and hotkey columns, a
// separator and the program's own entries; the first folder open.
class TTrayMenuPage : public TMenuPage {
 public:
  TTrayMenuPage() : TMenuPage(L"TTrayMenuPage", 520, 360) {
    TExMenuItem& root = menu->Items();
    TExMenuItem* mail = Entry(root, u"Mail & letters");
    Entry(*mail, u"Greeting", u"[gr]", u"(Ctrl+Alt+G)");
    Entry(*mail, u"Kind regards from the whole team", u"[kr]");
    Entry(*mail, u"\u0395\u03c5\u03c7\u03b1\u03c1\u03b9\u03c3\u03c4\u03ce \u2014 Greek thanks", u"[ty]");
    Entry(*mail, u"-");
    Entry(*mail, u"Insert new phrase from Clipboard");
    Entry(root, u"Addresses");
    TExMenuItem* code = Entry(root, u"Code snippets");
    Entry(*code, u"for loop");
    Entry(root, u"Signature", u"[sig]", u"(Ctrl+Shift+S)");
    Entry(root, u"\u65e5\u672c\u8a9e\u306e\u30d5\u30ec\u30fc\u30ba");
    Entry(root, u"-");
    Entry(root, u"Edit phrases...");
    Entry(root, u"New phrase from selected text");
    Entry(root, u"Exit");
    KeepOpen();
    OpenLater([this] {
      RECT r;
      GetWindowRect(Handle(), &r);
      menu->Popup(r.left + Scale(200), r.top + Scale(40), 0, qym::WindowHandle(Handle()));
      menu->Items().SelectEntry(menu->Items().FirstChild());
      menu->Items().OpenSelectedSubMenu();
      Settle();
    });
  }
};

// The phrase menu at the caret of an edit: matches with their autotexts,
// the info line, the second entry selected with its hint shown.
class TCaretMenuPage : public TMenuPage {
 public:
  TCaretMenuPage() : TMenuPage(L"TCaretMenuPage", 560, 300) {
    edit = &Add<TUniEdit>();
    edit->SetBounds(12, 12, 536, 24);
    edit->SetText(L"Dear Ms Jones, ad");
    ApplyPopupStyle(*menu, PopupStyle());
    menu->SetShowItemHints(true);
    menu->SetHintDelay(1);
    menu->UseNoOverlapRect = true;
    menu->SetInfoMessage(u"Choose the phrase with the arrow keys, then press %s");
    menu->ExecuteKey = VK_TAB;
    TExMenuItem& root = menu->Items();
    Entry(root, u"Address (home)", u"[ad]")->SetHint(u"221B Baker Street, London NW1 6XE");
    Entry(root, u"Address (office)", u"[ad]")
        ->SetHint(u"Quillorymatic Ltd., 4 Printing House Yard, London E2 7PR \u2014 second floor, ask at the desk");
    Entry(root, u"Advertisement reply", u"[ad]")->SetHint(u"Thank you for your interest in our advertisement.");
    KeepOpen();
    OpenLater([this] {
      const RECT caret = CaretOf(*edit);
      menu->SetNoOverlapRect({caret.left, caret.top, caret.right, caret.bottom});
      menu->Popup(caret.right, caret.bottom, 1, qym::WindowHandle(Handle()));
      TExMenuItem& root = menu->Items();
      root.SelectEntry(root.Child(1));
      // The hint as its timer shows it.
      root.TimerFired(TMenuTimer::Hint);
      Settle();
    });
  }
  TUniEdit* edit = nullptr;
};

// Auto-learn's suggestions at the caret of an edit: the continuations of
// the sentence just begun, in the suggestion colour (the menu colour by
// default), the best one selected, without the info line (it shows in
// expert mode only).
class TSuggestionMenuPage : public TMenuPage {
 public:
  static constexpr const wchar_t* kText = L"The quick brown fox jumps. The ";
  TSuggestionMenuPage() : TMenuPage(L"TSuggestionMenuPage", 560, 300) {
    edit = &Add<TUniEdit>();
    edit->SetBounds(12, 12, 536, 24);
    edit->SetText(kText);
    ApplyPopupStyle(*menu, PopupStyle());
    menu->UseNoOverlapRect = true;
    menu->ExecuteKey = VK_TAB;
    for (int c = 0; c < kColumnCount; ++c) menu->SetColumnColor(c, clMenu);
    TExMenuItem& root = menu->Items();
    Entry(root, u"quick brown fox jumps.");
    Entry(root, u"quiet evening at home.");
    KeepOpen();
    OpenLater([this] {
      // The caret stands after the text.
      HDC dc = GetDC(edit->Handle());
      const HGDIOBJ font = SelectObject(dc, HGDIOBJ(SendMessageW(edit->Handle(), WM_GETFONT, 0, 0)));
      SIZE extent{};
      GetTextExtentPoint32W(dc, kText, int(wcslen(kText)), &extent);
      SelectObject(dc, font);
      ReleaseDC(edit->Handle(), dc);
      RECT box;
      GetWindowRect(edit->Handle(), &box);
      const int left = box.left + Scale(4) + extent.cx;
      const RECT caret{left, box.top + Scale(4), left + Scale(2), box.top + Scale(20)};
      menu->SetNoOverlapRect({caret.left, caret.top, caret.right, caret.bottom});
      menu->Popup(caret.right, caret.bottom, 1, qym::WindowHandle(Handle()));
      menu->Items().SelectEntry(menu->Items().FirstChild());
      Settle();
    });
  }
  TUniEdit* edit = nullptr;
};

// A floating tool bar with its caption, beside a form.
class TToolbarPage : public TMenuPage {
 public:
  TToolbarPage() : TMenuPage(L"TToolbarPage", 300, 200) {
    ApplyPopupStyle(*menu, PopupStyle());
    menu->HideOnSelect = false;
    menu->HideOnDeactivate = false;
    menu->SetShowInfo(true);
    menu->SetInfoMessage(u"Click an entry to insert it");
    TExMenuItem& root = menu->Items();
    Entry(root, u"Greeting");
    Entry(root, u"Kind regards");
    TExMenuItem* replies = Entry(root, u"Replies");
    Entry(*replies, u"Thanks");
    Entry(root, u"Signature");
    Entry(root, u"-");
    Entry(root, u"Insert new phrase from Clipboard");
    menu->SetToolbarMode(true);
    menu->SetToolCaption(u"  Mail");
    OpenLater([this] {
      RECT r;
      GetWindowRect(Handle(), &r);
      menu->Popup(r.right + Scale(16), r.top, 0, 0);
      Settle();
    });
  }
};

QYM_GALLERY_PAGE("popup-tray-menu", [] { return std::make_unique<TTrayMenuPage>(); });
QYM_GALLERY_PAGE("popup-phrase-menu-at-caret", [] { return std::make_unique<TCaretMenuPage>(); });
QYM_GALLERY_PAGE("popup-suggestion-menu", [] { return std::make_unique<TSuggestionMenuPage>(); });
QYM_GALLERY_PAGE("popup-floating-toolbar", [] { return std::make_unique<TToolbarPage>(); });

}  // namespace
}  // namespace qym::popup
