// `TPhraseFrame`: the detail frame of a phrase. Its upper half shows the
// description and the content in one of five views (plain text, rich text
// with its tool bar, picture, HTML, embedded document); its lower half the
// shortcut, the autotext with its boundaries, the three options and the
// application filter, which it shares with the other frames' trigger rows.
//
// The content is read from the phrase when the frame loads it and written
// back through the phrase's content setters when the frame is stored (the
// editor stores before the selection moves, the editor closes or the
// program ends), so nothing typed is lost. What shows and what may be used
// is decided by the window-free rules of editor/phrase_frame_rules.h. The
// HTML view edits the document in its editing host (editor/win32/
// html_host.h) under its own tool bar; the document view keeps its
// document unchanged.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/win32/picture_intake.h"
#include "editor/phrase_frame_rules.h"
#include "editor/win32/detail_frames.h"

namespace qym {

class TQymPhrase;
class TUniRichEdit;
class TUniToolBar;
class TUniToolButton;
class TUniImage;
class THtmlEditHost;

// The switches of the command line the frame reads.
struct TPhraseFrameOptions {
  bool HiddenFeatures = false;  // "-hidden"
  bool EditHtml = false;        // "-edithtml"
  bool FormMacros = false;      // "-form"
};

class TPhraseFrame : public TTriggerFrame {
 public:
  TPhraseFrame(TEditorSettings& settings, const TPhraseFrameOptions& options);
  ~TPhraseFrame() override;

  void LoadItem(TCustomQymData* item, bool descriptionOnly) override;
  void StoreItem() override;
  void UpdateLayout() override;
  // The phrase text's hits in the plain-text view only.
  TUniCustomEdit* SearchFieldEdit(int field) override;

  // `ShowContent`: chooses the view for the phrase and fills it.
  void ShowContent();
  // `StoreContent`: writes the shown view back into the phrase.
  void StoreContent();
  // Whether a content can be kept in a phrase file; when not, the user is
  // told why and the phrase keeps what it had.
  bool FitsInPhraseFile(std::u16string_view text, std::u16string_view rtf, const std::string* image);
  TContentView ViewIndex() const { return view_; }
  // Runs a conversion of the content menu; asks first when it loses
  // something.
  void Convert(TConversionTarget target);
  // `InsertReference` and `InsertText`: a dropped phrase's insert macro or
  // text at the plain text's caret.
  void InsertReference(const std::u16string& autotext);
  void InsertText(const std::u16string& text);
  // Puts a macro's text into the shown view at its caret.
  void InsertMacroText(const std::u16string& text);
  // Dropped onto the shown view: text, or formatted text (RTF bytes) into
  // the rich or HTML view, at its caret.
  void InsertDroppedRtf(const std::string& rtf);
  // A dropped picture (a picture file's bytes and its extension with the
  // dot; the file's path when there is one) becomes the phrase's picture;
  // false when the phrase keeps what it had.
  bool TakeDroppedPicture(const std::string& bytes, const std::wstring& extension, const std::wstring& path);
  bool TakeDroppedPictureFile(const std::wstring& path);
  // The phrase may be changed.
  bool MayWrite() const { return mayWrite_; }
  // The user's typing changed the phrase's content.
  std::function<void(TQymPhrase& phrase)> OnContentWritten;

  // The controls, for the editor and the tests.
  TUniMemo& Memo() { return *memo_; }
  TUniRichEdit& RichMemo() { return *rich_; }
  TUniToolBar& RichToolBar() { return *richBar_; }
  TUniToolBar& HtmlToolBar() { return *htmlBar_; }
  TUniRichEdit& HtmlView() { return *htmlView_; }
  TUniImage& PictureView() { return *image_; }
  THtmlEditHost& HtmlHost() { return *htmlHost_; }
  TUniButton& AddMacroBtn() { return *addMacroBtn_; }
  TUniPopupMenu& MacroPopup() { return *macroPopup_; }
  // What the macro insertion dialogs opened from the frame use.
  macros::TMacroDialogHost MacroHost();
  TUniPopupMenu& PhrasePopup() { return *phrasePopup_; }

 protected:
  void PlaceControls() override;
  bool HintRequested(THintRequest& request) override;

 private:
  TQymPhrase* Phrase() const;
  TTriggerLayout TriggerLayout() const;
  void BuildContentControls();
  void BuildPhrasePopup();
  void UpdateCommands();
  void ShowPicture();
  std::u16string RichRtf();
  std::u16string RichRtf(TUniRichEdit& edit);
  void FontBtnClick();
  void LinkBtnClick();
  void AddMacroBtnClick();
  void FillMacroMenu();
  void EditCommand(UINT message);
  void ShowPhrasePopup(int x, int y);
  void ToggleWordWrap();
  // The text views wrap as "DoWrap" says.
  void ApplyWordWrap();
  void SetRichStyle(unsigned style);
  void FontRTFBtnClick();
  void BrowseBtnClick();
  void ImportImgItemClick();
  void ChangeToFileLink();
  bool TakePictureFile(const std::wstring& path);
  bool TakePictureBytes(const std::string& bytes, const std::wstring& extension, const std::wstring& path);
  bool TakePicture(const TPictureIntake& intake, const std::wstring& path);
  // The HTML phrase's source edited in a window of its own and kept as
  // written.
  void EditHtmlSource();
  void DescEditChange();
  void UpdateAppsRow();
  void AllowAppsCheckClick();
  void AppsItemClick();
  void UpdateLengthHint();

  TPhraseFrameOptions options_;
  TContentView view_ = cvPlain;
  bool contentLoading_ = false;
  bool mirrorDescription_ = false;
  bool updatingApps_ = false;

  TUniLabel* contentLbl_ = nullptr;
  TUniButton* addMacroBtn_ = nullptr;
  TUniMemo* memo_ = nullptr;
  TUniToolBar* richBar_ = nullptr;
  TUniRichEdit* rich_ = nullptr;
  TUniImage* image_ = nullptr;
  TUniToolBar* htmlBar_ = nullptr;
  TUniRichEdit* htmlView_ = nullptr;
  std::unique_ptr<THtmlEditHost> htmlHost_;
  TUniLabel* docLbl_ = nullptr;
  // Over a read-only HTML view: why it is read only and how to edit it.
  TUniLabel* htmlNoteLbl_ = nullptr;
  // The shown HTML phrase holds parts the view cannot show: its view is
  // read only and never written back.
  bool htmlKept_ = false;
  std::unique_ptr<TUniPopupMenu> macroPopup_, phrasePopup_, imgPopup_;
  TUniMenuItem *undoItem_ = nullptr, *wrapItem_ = nullptr, *plainItem_ = nullptr, *rtfItem_ = nullptr;
  TUniMenuItem *htmlItem_ = nullptr, *sourceItem_ = nullptr, *importImgItem_ = nullptr;
  TUniMenuItem* editSourceItem_ = nullptr;
  TUniCheckBox* allowAppsCheck_ = nullptr;
  TUniLabel *allowAppsLbl_ = nullptr, *oALbl_ = nullptr, *moreLbl_ = nullptr, *cALbl_ = nullptr;
};

}  // namespace qym
