// The gallery's pages of the phrase editor: the editor window with the
// frame of each item kind shown (the main file in expert and in simple
// mode, a folder, a phrase, a variable, a separator, an automatic list),
// and the phrase frame in each of its views.
#include <windows.h>

#include <memory>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "editor/editor_settings.h"
#include "editor/phrase_frame_rules.h"
#include "editor/win32/phrase_editor.h"
#include "gallery/gallery.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {
namespace {

// A 16 by 16 bitmap in four colours.
std::string SmallBitmap() {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = 16;
  info.biHeight = 16;
  info.biPlanes = 1;
  info.biBitCount = 24;
  std::string pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool left = x < 8, top = y < 8;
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

class TQuietHost : public IEditorHost {
 public:
  void EditorBusy(bool) override {}
  void SaveSettings() override {}
  void EditorClosed() override {}
};

// The editor on a small phrase tree; `select` picks the item shown.
class TEditorGalleryForm : public TUniForm {
 public:
  TEditorGalleryForm(bool simple, std::function<TCustomQymData*(TEditorGalleryForm&)> select)
      : TUniForm(L"TqymMWnd4", L"Quillorymatic", WS_OVERLAPPEDWINDOW, 0, 820, 580) {
    settings_.SimpleMode = simple;
    editor_ = std::make_unique<TPhraseEditor>(*this, host_, settings_, TEditorOptions{});
    main_ = std::make_unique<TQymMainFile>(&editor_->TreeView(), nullptr, nullptr, nullptr,
                                           TUserIdentity{u"alice", u"", u""});
    editor_->SetMainFile(main_.get());
    main_->SetDescription(u"My phrases");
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
    html->SetContent(u"Alice", u"", u"<p><b>Alice</b><br>Gr\u00FC\u00DFe</p>", nullptr, nullptr, u"", u"");
    htmlPhrase = html;
    auto* document = static_cast<TQymPhrase*>(folder->InsertNew(html, ikPhrase, u"Contract", u"alice"));
    const std::string storage = "document bytes";
    document->SetContentFromStreams(u"", u"", u"", nullptr, &storage, u"", u"");
    documentPhrase = document;
    variable = main_->InsertNew(folder, ikVariable, u"Invoice number", u"alice");
    separator = main_->InsertNew(variable, ikSeparator, u"-", u"alice");
    TItemPtr made = main_->NewFileItem(ikExtendedFile, main_.get(), u"Clipboard history", u"alice");
    list = made.get();
    main_->InsertAfter(separator, made, false);
    mainFile = main_.get();
    OnShow = [this, select](TUniForm&) {
      editor_->ShowPanels();
      editor_->SelectItem(select(*this));
      editor_->ShowSelectedItem();
    };
  }
  ~TEditorGalleryForm() override {
    editor_->SetMainFile(nullptr);
    main_.reset();
  }

  TCustomQymData* mainFile = nullptr;
  TCustomQymFolder* folder = nullptr;
  TCustomQymData *phrase = nullptr, *variable = nullptr, *separator = nullptr, *list = nullptr;
  TCustomQymData *richPhrase = nullptr, *picturePhrase = nullptr, *htmlPhrase = nullptr, *documentPhrase = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    if (editor_ && editor_->HandleMessage(msg, wParam, lParam, result)) return result;
    return TUniForm::WndProc(msg, wParam, lParam);
  }

 private:
  TQuietHost host_;
  TEditorSettings settings_;
  std::unique_ptr<TPhraseEditor> editor_;
  std::unique_ptr<TQymMainFile> main_;
};

using TSelect = std::function<TCustomQymData*(TEditorGalleryForm&)>;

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

}  // namespace
}  // namespace qym
