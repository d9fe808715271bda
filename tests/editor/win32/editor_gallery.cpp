// The gallery's pages of the phrase editor: the editor window with the
// frame of each item kind shown (the main file in expert and in simple
// mode, a folder, a phrase, a variable, a separator, an automatic list),
// its phrase tree in use (a node renamed in place, a rubber band, the
// hint of a folder in a large file), the phrase frame in each of its
// views and the box of a refused drop.
#include <windows.h>

#include <memory>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "editor/editor_drops.h"
#include "editor/editor_settings.h"
#include "editor/phrase_frame_rules.h"
#include "editor/win32/hidden_dialog.h"
#include "editor/win32/phrase_editor.h"
#include "gallery/gallery.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"

namespace qym {
namespace {

// A 16 by 16 bitmap in four colours.
std::string SmallBitmap() {
  // The file is built in memory as file header, info header and pixels. The pixels take 16 * 16 *
  // 3 = 768 bytes, so they start at byte 54 and the whole has 822 bytes.
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = 16;
  // A positive height means that the rows are stored from the bottom up, so the rows with y below
  // 8 are drawn in the lower half of the picture.
  info.biHeight = 16;
  info.biPlanes = 1;
  info.biBitCount = 24;
  std::string pixels;
  // A row takes 16 * 3 = 48 bytes, already a multiple of four, so it needs no padding. Another
  // width could need fill bytes at the end of each row.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool left = x < 8, top = y < 8;
      // The three bytes of a pixel are blue, green and red, in this order. Blue depends on the
      // column, green on the row and red on both, which gives each quarter its own colour.
      pixels += char(left ? 0xC0 : 0x20);
      pixels += char(top ? 0x80 : 0x40);
      pixels += char(left == top ? 0xE0 : 0x10);
    }
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = DWORD(file.bfOffBits + pixels.size());
  return std::string(reinterpret_cast<const char*>(&file), sizeof file) +
         std::string(reinterpret_cast<const char*>(&info), sizeof info) + pixels;
}

// Stands in for the program around the editor. Each callback does nothing, so a page can run the
// editor without a settings file or a main program behind it.
class TQuietHost : public IEditorHost {
 public:
  void EditorBusy(bool) override {}
  void SaveSettings() override {}
  void EditorClosed() override {}
  void SwitchList(int, bool) override {}
};

// The editor on a small phrase tree; `select` picks the item shown.
class TEditorGalleryForm : public TUniForm {
 public:
  // Builds the whole tree at once but only keeps `select` for later: it runs when the form shows,
  // and by then all the item pointers it may read are set. `search` is kept as a bare pointer, so
  // its text must live until then; the pages pass literals.
  TEditorGalleryForm(bool simple, std::function<TCustomQymData*(TEditorGalleryForm&)> select,
                     const TEditorOptions& options = {}, const wchar_t* search = nullptr, bool findAll = true)
      : TUniForm(L"TqymMWnd4", L"Quillorymatic", WS_OVERLAPPEDWINDOW, 0, 820, 580) {
    // The settings are filled in before the editor is made, because its constructor is handed
    // them.
    settings_.SimpleMode = simple;
    if (search) {
      // The full search panel, every hit listed or stepped through.
      settings_.SearchVisible = 1;
      settings_.SearchAll = findAll;
    }
    editor_ = std::make_unique<TPhraseEditor>(*this, host_, settings_, options);
    // The main file is given the editor's tree view, so the editor has to exist first. The items
    // inserted below get their nodes there, which the tree pages use through TreeNode().
    main_ = std::make_unique<TQymMainFile>(&editor_->TreeView(), nullptr, nullptr, nullptr,
                                           TUserIdentity{u"alice", u"", u""});
    editor_->SetMainFile(main_.get());
    main_->SetDescription(u"My phrases");
    // Each later insert in the same parent passes the item made just before it, which strings the
    // items together in the order written here. A new kind added in between has to be linked in
    // the same way.
    folder = main_->InsertNew(nullptr, ikFolder, u"Letters \u2014 Gr\u00FC\u00DFe \u4E16\u754C", u"alice")->AsFolder();
    folder->SetInfo(u"Replies to customers");
    phrase = folder->InsertNew(nullptr, ikPhrase, u"Kind regards", u"alice");
    static_cast<TQymPhrase*>(phrase)->SetAutotext(u"kr|regards");
    static_cast<TQymPhrase*>(phrase)->SetContent(u"Kind regards,\r\nGr\u00FC\u00DFe, \u4E16\u754C \u2713 {#datetime}",
                                                 u"", u"", nullptr, nullptr, u"", u"");
    auto* rich = static_cast<TQymPhrase*>(folder->InsertNew(phrase, ikPhrase, u"Formatted greeting", u"alice"));
    rich->SetContent(u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713",
                     u"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs20 \\b Gr\\u252?\\u223?e,\\b0  "
                     u"\\u19990?\\u30028? \\i\\u10003?\\i0}",
                     u"", nullptr, nullptr, u"", u"");
    rich->SetAutotext(u"qgr");
    richPhrase = rich;
    auto* picture = static_cast<TQymPhrase*>(folder->InsertNew(rich, ikPhrase, u"Logo", u"alice"));
    const std::string bitmap = SmallBitmap();
    picture->SetContentFromStreams(u"", u"", u"", &bitmap, nullptr, u".bmp", u"logo.bmp");
    picturePhrase = picture;
    auto* html = static_cast<TQymPhrase*>(folder->InsertNew(picture, ikPhrase, u"Web signature", u"alice"));
    html->SetContent(u"Alice", u"",
                     u"<p align=center><b>Alice</b> <i>Example</i><br>Gr\u00FC\u00DFe, \u4E16\u754C</p>"
                     u"<ul><li>one</li><li><font color=\"#C00000\">two</font></li></ul><hr>"
                     u"<p><a href=\"http://example.com/\">example.com</a></p>",
                     nullptr, nullptr, u"", u"");
    htmlPhrase = html;
    auto* document = static_cast<TQymPhrase*>(folder->InsertNew(html, ikPhrase, u"Contract", u"alice"));
    // These bytes are no real document; they only give the phrase a document stream in place of
    // text, RTF, HTML or a picture.
    const std::string storage = "document bytes";
    document->SetContentFromStreams(u"", u"", u"", nullptr, &storage, u"", u"");
    documentPhrase = document;
    variable = main_->InsertNew(folder, ikVariable, u"Invoice number", u"alice");
    separator = main_->InsertNew(variable, ikSeparator, u"-", u"alice");
    TItemPtr made = main_->NewFileItem(ikExtendedFile, main_.get(), u"Clipboard history", u"alice");
    // The plain pointer is taken before InsertAfter is handed `made`, while `made` is sure to hold
    // the item.
    list = made.get();
    main_->InsertAfter(separator, made, false);
    mainFile = main_.get();
    // The order matters: the panels come first, then the selection and its frame, and the search
    // text last, when the tree and panels are in place. `select` and `search` are captured by
    // value because the constructor's parameters are gone when this runs.
    OnShow = [this, select, search](TUniForm&) {
      editor_->ShowPanels();
      editor_->SelectItem(select(*this));
      editor_->ShowSelectedItem();
      // WndProc calls OnFront without testing it, so the timer starts only if there is one. The 60
      // ms let the page come to the front before the tree is used.
      if (OnFront) SetTimer(Handle(), kFrontTimer, 60, nullptr);
      if (search) editor_->QuickSearch().FindEdit().SetText(search);
    };
  }
  // The editor has to let go of the main file before it is destroyed, and the main file goes while
  // the editor, whose tree view it was given, still stands.
  ~TEditorGalleryForm() override {
    editor_->SetMainFile(nullptr);
    main_.reset();
  }

  TPhraseEditor& Editor() { return *editor_; }
  // What the page shows of the tree in use, done once the page is in front.
  std::function<void(TEditorGalleryForm&)> OnFront;

  // These pointers own nothing: the items belong to the main file's tree and are valid until the
  // destructor resets main_.
  TCustomQymData* mainFile = nullptr;
  TCustomQymFolder* folder = nullptr;
  TCustomQymData *phrase = nullptr, *variable = nullptr, *separator = nullptr, *list = nullptr;
  TCustomQymData *richPhrase = nullptr, *picturePhrase = nullptr, *htmlPhrase = nullptr, *documentPhrase = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == kFrontTimer) {
      // The timer is stopped before OnFront runs, so it acts once even if OnFront handles messages
      // for longer than 60 ms.
      KillTimer(Handle(), kFrontTimer);
      OnFront(*this);
      return 0;
    }
    LRESULT result = 0;
    // The editor sees a message first and sets `result` when it has dealt with it; the rest goes
    // to the form. The test for a null editor covers messages that come while none is in place.
    if (editor_ && editor_->HandleMessage(msg, wParam, lParam, result)) return result;
    return TUniForm::WndProc(msg, wParam, lParam);
  }

 private:
  static constexpr UINT_PTR kFrontTimer = 7001;
  TQuietHost host_;
  TEditorSettings settings_;
  std::unique_ptr<TPhraseEditor> editor_;
  std::unique_ptr<TQymMainFile> main_;
};

using TSelect = std::function<TCustomQymData*(TEditorGalleryForm&)>;

// The common case: no search text, default options and nothing to do once the page is in front.
std::unique_ptr<TUniForm> Page(bool simple, TSelect select) {
  return std::make_unique<TEditorGalleryForm>(simple, std::move(select));
}

QYM_GALLERY_PAGE("editor-file", [] { return Page(false, [](TEditorGalleryForm& f) { return f.mainFile; }); });
QYM_GALLERY_PAGE("editor-file-simple", [] { return Page(true, [](TEditorGalleryForm& f) { return f.mainFile; }); });
QYM_GALLERY_PAGE("editor-folder", [] {
  return Page(false, [](TEditorGalleryForm& f) { return static_cast<TCustomQymData*>(f.folder); });
});
QYM_GALLERY_PAGE("editor-folder-simple", [] {
  return Page(true, [](TEditorGalleryForm& f) { return static_cast<TCustomQymData*>(f.folder); });
});
QYM_GALLERY_PAGE("editor-phrase", [] { return Page(false, [](TEditorGalleryForm& f) { return f.phrase; }); });
QYM_GALLERY_PAGE("editor-phrase-simple", [] { return Page(true, [](TEditorGalleryForm& f) { return f.phrase; }); });
QYM_GALLERY_PAGE("editor-phrase-rich", [] { return Page(false, [](TEditorGalleryForm& f) { return f.richPhrase; }); });
QYM_GALLERY_PAGE("editor-phrase-picture",
                 [] { return Page(false, [](TEditorGalleryForm& f) { return f.picturePhrase; }); });
QYM_GALLERY_PAGE("editor-phrase-html", [] { return Page(false, [](TEditorGalleryForm& f) { return f.htmlPhrase; }); });
QYM_GALLERY_PAGE("editor-phrase-document",
                 [] { return Page(false, [](TEditorGalleryForm& f) { return f.documentPhrase; }); });
QYM_GALLERY_PAGE("editor-variable", [] { return Page(false, [](TEditorGalleryForm& f) { return f.variable; }); });
QYM_GALLERY_PAGE("editor-separator", [] { return Page(false, [](TEditorGalleryForm& f) { return f.separator; }); });
QYM_GALLERY_PAGE("editor-list", [] { return Page(false, [](TEditorGalleryForm& f) { return f.list; }); });
// A folder that works only in two programs: its application line names
// them, with the link to the applications dialog.
QYM_GALLERY_PAGE("editor-folder-apps", [] {
  return Page(false, [](TEditorGalleryForm& f) {
    // This runs inside `select`, so the application names are set before SelectItem and
    // ShowSelectedItem bring up the folder's frame.
    f.folder->SetAllowedApps(u"notepad.exe|winword.exe");
    f.folder->SetAppsEnabled(true);
    return static_cast<TCustomQymData*>(f.folder);
  });
});

// The phrase tree in use.
std::unique_ptr<TUniForm> TreePage(TSelect select, std::function<void(TEditorGalleryForm&)> use) {
  auto form = std::make_unique<TEditorGalleryForm>(false, std::move(select));
  // OnFront has to be set before the form is shown, since OnShow looks at it to decide whether to
  // start the timer.
  form->OnFront = std::move(use);
  return form;
}

QYM_GALLERY_PAGE("editor-tree-rename", [] {
  return TreePage([](TEditorGalleryForm& f) { return f.phrase; },
                  [](TEditorGalleryForm& f) {
                    TPhraseTreeControl& tree = f.Editor().Tree();
                    tree.SetFocus();
                    tree.EditNode(f.phrase->TreeNode(), tree::NoColumn);
                  });
});
QYM_GALLERY_PAGE("editor-tree-band", [] {
  return TreePage([](TEditorGalleryForm& f) { return f.variable; },
                  [](TEditorGalleryForm& f) {
                    // From beside the folder's row down to the separator.
                    TPhraseTreeControl& tree = f.Editor().Tree();
                    // The rows are measured only now, with the page laid out, so the drag fits
                    // whatever scaling and row height are in use.
                    const tree::TRect from = tree.GetDisplayRect(f.folder->TreeNode(), tree::NoColumn, false);
                    const tree::TRect to = tree.GetDisplayRect(f.separator->TreeNode(), tree::NoColumn, false);
                    const int x = tree.ClientWidth() - tree.Scaled(16);
                    const int endX = tree.GetDisplayRect(f.separator->TreeNode(), tree::NoColumn, true).Left + 2;
                    tree.MouseDown(tree::mbLeft, {}, x, from.Top + from.Height() / 3);
                    // The mouse goes to its end in four equal steps, as in a real drag. With x at
                    // 400 and endX at 80 it passes 320, 240 and 160 and arrives at 80. No MouseUp
                    // follows, since that would end the band.
                    for (int step = 1; step <= 4; ++step)
                      tree.MouseMove({}, x + (endX - x) * step / 4,
                                     from.Top + (to.Top + to.Height() / 2 - from.Top) * step / 4);
                    // The picture keeps the band.
                    ReleaseCapture();
                  });
});
// A file of more than 50 items: resting on a folder shows where it lies
// and what it holds below its row. The gallery has no language library;
// the English texts stand in.
QYM_GALLERY_PAGE("editor-tree-hint", [] {
  // The singular texts 2544 and 2545 come back empty here, so the plural form also serves for one:
  // the hint counts 48 phrases and "1 folders".
  StoreEnvironment().GetString = [](int n) -> std::u16string {
    switch (n) {
      case 1013: return u"Folder: %s";
      case 1014: return u"%d phrases";
      case 1015: return u"%d folders";
      default: return u"";
    }
  };
  return TreePage([](TEditorGalleryForm& f) { return f.variable; },
                  [](TEditorGalleryForm& f) {
                    TCustomQymFolder* archive =
                        f.mainFile->AsFolder()->InsertNew(nullptr, ikFolder, u"Archive", u"alice")->AsFolder();
                    TCustomQymFolder* old = archive->InsertNew(nullptr, ikFolder, u"2019", u"alice")->AsFolder();
                    // Even numbers go to the inner folder and odd ones to Archive, 24 each. With
                    // the two folders that makes 50 new items on top of those from the
                    // constructor, enough for the tree to show hints at all.
                    for (int i = 0; i < 48; ++i)
                      (i % 2 ? archive : old)->InsertNew(nullptr, ikPhrase, u"Old reply", u"alice");
                    TPhraseTreeControl& tree = f.Editor().Tree();
                    // Measured after the inserts, because the new rows change what the tree shows.
                    const tree::TRect text = tree.GetDisplayRect(archive->TreeNode(), tree::NoColumn, true);
                    TUniWinControl::THintRequest request;
                    request.CursorPos = {text.Left + tree.Scaled(12), (text.Top + text.Bottom) / 2};
                    GetClientRect(tree.WindowHandle(), &request.CursorRect);
                    // Below the mouse, as the window layer places hints.
                    request.HintPos = request.CursorPos;
                    // CursorPos stays in client coordinates while HintPos has to be in screen
                    // coordinates, so the copy is converted in place and only then moved down.
                    ClientToScreen(tree.WindowHandle(), &request.HintPos);
                    request.HintPos.y += tree.Scaled(20);
                    // The hint appears only if the tree accepts the request and asks for a window
                    // of its own; HintRequested fills in the request that ShowOwnHint then uses.
                    if (tree.HintRequested(request) && request.OwnWindow) tree.ShowOwnHint(request);
                  });
});
QYM_GALLERY_PAGE("editor-results", [] {
  // With findAll left at true the search lists all its hits at once.
  return std::make_unique<TEditorGalleryForm>(
      false, [](TEditorGalleryForm& f) { return f.mainFile; }, TEditorOptions{}, L"in");
});
// The hits stepped through with the Next button beside the field.
QYM_GALLERY_PAGE("editor-search", [] {
  return std::make_unique<TEditorGalleryForm>(
      false, [](TEditorGalleryForm& f) { return f.mainFile; }, TEditorOptions{}, L"re", false);
});
QYM_GALLERY_PAGE("editor-newstyle", [] {
  TEditorOptions options;
  options.NewStyle = true;
  options.Hidden = true;
  return std::make_unique<TEditorGalleryForm>(
      false, [](TEditorGalleryForm& f) { return static_cast<TCustomQymData*>(f.folder); }, options);
});
// The tree's context menu on a folder, open at the submenus reached by
// `keys` (typed through the menus' mnemonics).
void ShowContextMenuAt(const gallery::TCapture& capture, const wchar_t* keys) {
  // A menu runs its own message loop until it closes, so nothing after Popup can take the picture.
  // A timer started beforehand does the work from inside that loop: it types the keys, captures
  // the screen and ends the menu, and Popup returns.
  auto form = std::make_unique<TEditorGalleryForm>(
      false, [](TEditorGalleryForm& f) { return static_cast<TCustomQymData*>(f.folder); });
  form->Show();
  // Gives the editor time to lay out and paint before the menu covers it. Each wait ends early
  // when messages arrive, so the six rounds wait 300 ms at most.
  for (int round = 0; round < 6; ++round) {
    Application().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  // A timer callback has to be a plain function, so the lambda can capture nothing and reads these
  // statics instead. They are set again on each call, because a static's initialiser would run
  // only the first time.
  static const gallery::TCapture* pending;
  static const wchar_t* typed;
  pending = &capture;
  typed = keys;
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu = nullptr;
    // #32768 is the window class of menus. The loop goes through all the top-level ones and keeps
    // the last visible one it meets.
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w; w = FindWindowExW(nullptr, w, L"#32768", nullptr))
      if (IsWindowVisible(w)) menu = w;
    // One key is sent per tick, which leaves a submenu 300 ms to open before the next key or the
    // picture. For "ta" the first tick sends t, the second a, and the third takes the picture.
    if (*typed && menu) {
      PostMessageW(menu, WM_CHAR, *typed++, 0);
      return;
    }
    // The timer is stopped first, so a capture that handles messages cannot start a second one.
    // The menu is ended only after the picture is taken.
    KillTimer(nullptr, id);
    (*pending)();
    EndMenu();
  });
  RECT tree{};
  GetWindowRect(form->Editor().Tree().WindowHandle(), &tree);
  form->Editor().TreePopup().Popup(tree.left + 90, tree.top + 40);
}

}  // namespace

// The menu itself: the new entries, the clipboard commands, the rest.
QYM_GALLERY_MODAL_PAGE("editor-tree-menu", [](const gallery::TCapture& capture) { ShowContextMenuAt(capture, L""); });
// "Ex&tended functions", then its "&Autotext".
QYM_GALLERY_MODAL_PAGE("editor-extended-menu", [](const gallery::TCapture& capture) { ShowContextMenuAt(capture, L"ta"); });
// "&Import" with the phrase-file import first, and "E&xport".
QYM_GALLERY_MODAL_PAGE("editor-import-menu", [](const gallery::TCapture& capture) { ShowContextMenuAt(capture, L"i"); });
QYM_GALLERY_MODAL_PAGE("editor-export-menu", [](const gallery::TCapture& capture) { ShowContextMenuAt(capture, L"x"); });
// A folder dropped into its own subfolder: the box that says why nothing
// moved, over the editor.
QYM_GALLERY_MODAL_PAGE("editor-refused-drop", [](const gallery::TCapture& capture) {
  auto form = std::make_unique<TEditorGalleryForm>(
      false, [](TEditorGalleryForm& f) { return static_cast<TCustomQymData*>(f.folder); });
  form->Show();
  static const gallery::TCapture* pending;
  // Set before the box opens, since TellRefusedDrop comes back only when the box is closed; the
  // timer fires in the box's own message loop.
  pending = &capture;
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    (*pending)();
    // The box is found by the dialog class and its title, so a changed title would leave it open
    // and the page waiting. OK is posted rather than sent, so the callback returns before the box
    // closes.
    if (HWND box = FindWindowW(L"#32770", L"Information")) PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  form->Editor().TellRefusedDrop({TDropRefusal::IntoItself, form->folder});
});

namespace {
QYM_GALLERY_PAGE("hidden-options", [] {
  auto dialog = std::make_unique<THiddenDlg>();
  // Static because the dialog is filled from it by reference and outlives this function; each
  // opening of the page uses the same file.
  static TQymMainFile file(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""});
  file.SetAllowExport(true);
  dialog->Fill(file);
  // The lambda names no return type, so the pointer is turned into one to the base form here, the
  // type the other pages return.
  return std::unique_ptr<TUniForm>(std::move(dialog));
});

}  // namespace
}  // namespace qym
