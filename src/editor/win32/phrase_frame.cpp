/*
 * Edits one phrase: its content is shown in one view at a time (plain text, rich text, picture,
 * HTML, or a notice for a word-processor document), above the shared trigger rows and a row for
 * the application restriction. LoadItem fills the controls through ShowContent, which also chooses
 * view_; StoreItem goes the other way through StoreContent, which writes back only the view on
 * show. Commands that replace the content store pending edits first, then change the phrase and
 * call ShowContent to rebuild the view. view_, mayWrite_ and htmlKept_ steer what is visible and
 * what may be changed, while contentLoading_ tells the frame's own changes to the text from the
 * user's.
 */
#include "editor/win32/phrase_frame.h"

#include <commdlg.h>
#include <richedit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/streams.h"
#include "base/text_convert.h"
#include "base/win32/system_calls.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "controls/unicode/uni_picture_dialogs.h"
#include "controls/unicode/uni_rich_edit.h"
#include "editor/editor_settings.h"
#include "editor/html_document.h"
#include "editor/win32/apps_dialog.h"
#include "editor/win32/html_host.h"
#include "editor/win32/rich_bar_pictures.h"
#include "controls/unicode/uni_translate.h"
#include "macros/macro_compose.h"
#include "macros/win32/input_form.h"
#include "macros/macro_menus.h"
#include "macros/macro_table.h"
#include "services/app_lists.h"
#include "services/app_name.h"
#include "services/logger.h"
#include "services/message_dialogs.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"
#include "store/file_operations.h"
#include "store/folders.h"
#include "store/phrases.h"

namespace qym {
namespace {

// The hint of a formatting button in the interface language: texts 2500
// to 2510, in the order of the pictures from bold to the rule.
std::wstring FormatHint(TRichBarPicture picture) {
  static constexpr const wchar_t* kEnglish[] = {L"Bold",      L"Italic",        L"Underline",     L"Align left",
                                                L"Center",    L"Align right",   L"Justify",       L"Numbered list",
                                                L"Bulleted list", L"Link",      L"Horizontal line"};
  // The pictures from rbBold on are taken as consecutive, so the distance from rbBold serves both
  // as table index and as offset to the text number: rbBold gives 0 and text 2500, the last entry
  // gives 10 and text 2510.
  const int index = int(picture) - int(rbBold);
  // A picture outside the table gets no hint from here; the font buttons take text 212 instead of
  // calling this.
  if (index < 0 || index >= int(std::size(kEnglish))) return {};
  return LangText(2500 + index, kEnglish[index]);
}

// A control of the layer with a context menu of the frame's own.
template <class Base>
class TWithContextMenu : public Base {
 public:
  // Gets screen coordinates. While it is unset the message goes on to Base.
  std::function<void(int x, int y)> OnContextMenu;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CONTEXTMENU && OnContextMenu) {
      // The casts keep the sign: on a monitor left of the primary one x may be -200, which arrives
      // as 0xFF38 and would read as 65336 without them.
      int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      // Windows sends -1, -1 when the menu is called from the keyboard. There is no pointer
      // position to use then, so the menu opens at the control's top left corner.
      if (x == -1 && y == -1) {
        RECT r{};
        GetWindowRect(this->WindowHandle(), &r);
        x = r.left;
        y = r.top;
      }
      OnContextMenu(x, y);
      // Base must not see the message too, or its own menu could open after the frame's.
      return 0;
    }
    return Base::WndProc(msg, wParam, lParam);
  }
};
using TMenuMemo = TWithContextMenu<TUniMemo>;
using TMenuRichEdit = TWithContextMenu<TUniRichEdit>;
using TMenuImage = TWithContextMenu<TUniImage>;

// Added between the add-macro row and the content below it, at 96 dpi like the other layout sizes.
constexpr int kRowGap = 6;
// The rich-text tool bar's buttons at 96 dpi: a 16-pixel picture and its
// margins.
constexpr int kToolButton = 24;

// The line over a read-only HTML view: what it holds that the view cannot
// show, and how the phrase is edited.
std::wstring HtmlKeptNote(const std::vector<THtmlHiddenPart>& parts) {
  // The caller makes this line only for a non-empty list; with no parts the sentence would have a
  // hole in it.
  std::wstring names;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Commas between the names and "and" before the last: three parts give "tables, pictures and
    // scripts", two give "tables and pictures", one stands alone.
    if (i) names += i + 1 == parts.size() ? L" and " : L", ";
    switch (parts[i]) {
      case THtmlHiddenPart::Table: names += L"tables"; break;
      case THtmlHiddenPart::Picture: names += L"pictures"; break;
      case THtmlHiddenPart::Script: names += L"scripts"; break;
      case THtmlHiddenPart::Style: names += L"styles"; break;
      case THtmlHiddenPart::Embedded: names += L"embedded objects or form fields"; break;
    }
  }
  return L"This HTML holds " + names + L", which this view cannot show: it is read only, so they are kept. "
         L"To edit it, choose \"Edit HTML source\" in the text's menu.";
}

}  // namespace

// Builds all controls once; a phrase is shown only after LoadItem. desc_ is not made here but
// comes from the base frame, and its change handler is set so that the description can be copied
// into the text.
TPhraseFrame::TPhraseFrame(TEditorSettings& settings, const TPhraseFrameOptions& options)
    : TTriggerFrame(4, settings), options_(options) {
  SetHiddenFeatures(options.HiddenFeatures);
  BuildContentControls();
  BuildPhrasePopup();
  desc_->OnChange = [this](TUniWinControl&) { DescEditChange(); };
  // The application row.
  allowAppsCheck_ = &Add<TUniCheckBox>();
  allowAppsCheck_->SetName(L"AllowAppsCheck");
  allowAppsCheck_->SetTabStop(true);
  allowAppsCheck_->OnClick = [this](TUniWinControl&) { AllowAppsCheckClick(); };
  allowAppsLbl_ = &Add<TUniLabel>();
  allowAppsLbl_->SetName(L"AllowAppsLbl");
  // The label is a control apart from the check box, so a click on it has to switch the box and
  // run the handler itself. The test keeps a disabled box from being switched this way.
  allowAppsLbl_->OnClick = [this](TUniWinControl&) {
    if (allowAppsCheck_->Enabled()) {
      allowAppsCheck_->SetChecked(!allowAppsCheck_->Checked());
      AllowAppsCheckClick();
    }
  };
  // These three labels read together as "(more)". They are separate so that only the word in the
  // middle takes the click.
  oALbl_ = &Add<TUniLabel>();
  oALbl_->SetCaption(L"(");
  moreLbl_ = &Add<TUniLabel>();
  moreLbl_->SetCaption(LangText(80, L"more"));
  moreLbl_->OnClick = [this](TUniWinControl&) {
    AppsItemClick();
    UpdateAppsRow();
  };
  cALbl_ = &Add<TUniLabel>();
  cALbl_->SetCaption(L")");
  // The frame settles the hints of its disabled controls itself.
  SetShowHint(true);
}

TPhraseFrame::~TPhraseFrame() = default;

// Null when nothing is loaded or the item is of another kind, so callers have to test the result.
// The check of the kind is what makes the cast valid.
TQymPhrase* TPhraseFrame::Phrase() const {
  return item_ && item_->Kind() == ikPhrase ? static_cast<TQymPhrase*>(item_) : nullptr;
}

// Creates the controls of each content view at once and ends with only the memo visible among
// them. Later changes of view just switch visibility in ShowContent, so the pointers kept here
// stay usable whatever view is on show.
void TPhraseFrame::BuildContentControls() {
  contentLbl_ = &Add<TUniLabel>();
  contentLbl_->SetName(L"ContentLbl");
  contentLbl_->SetShowHint(true);
  addMacroBtn_ = &Add<TUniButton>();
  addMacroBtn_->SetName(L"AddMacroBtn");
  addMacroBtn_->SetCaption(LangText(150, L"Add &Macro"));
  addMacroBtn_->SetTabStop(true);
  addMacroBtn_->OnClick = [this](TUniWinControl&) { AddMacroBtnClick(); };
  macroPopup_ = std::make_unique<TUniPopupMenu>();

  auto& memo = Add<TMenuMemo>();
  memo.SetName(L"Memo");
  memo.SetTabStop(true);
  memo.SetWantTabs(false);
  memo.OnContextMenu = [this](int x, int y) { ShowPhrasePopup(x, y); };
  memo.OnChange = [this](TUniWinControl&) {
    // Typing into the memo ends the copying of the description into the text. Changes the frame
    // makes itself run with contentLoading_ set and leave it going.
    if (!contentLoading_) mirrorDescription_ = false;
    UpdateLengthHint();
  };
  memo_ = &memo;
  contentLbl_->SetFocusControl(memo_);

  richBar_ = &Add<TUniToolBar>();
  richBar_->SetName(L"UniToolBar2");
  richBar_->SetShowHint(true);
  // Pictures, each named by its hint.
  richBar_->SetImages(MakeRichBarImages(Dpi()));
  struct Button {
    TRichBarPicture picture;
    std::wstring hint;
    std::function<void()> run;
  };
  const Button buttons[] = {
      {rbFont, LangText(212, L"Font"), [this] { FontRTFBtnClick(); }},
      {rbBold, FormatHint(rbBold), [this] { SetRichStyle(fsBold); }},
      {rbItalic, FormatHint(rbItalic), [this] { SetRichStyle(fsItalic); }},
      {rbUnderline, FormatHint(rbUnderline), [this] { SetRichStyle(fsUnderline); }},
      {rbAlignLeft, FormatHint(rbAlignLeft), [this] { rich_->SetParagraphAlignment(taLeftJustify); }},
      {rbAlignCenter, FormatHint(rbAlignCenter), [this] { rich_->SetParagraphAlignment(taCenter); }},
      {rbAlignRight, FormatHint(rbAlignRight), [this] { rich_->SetParagraphAlignment(taRightJustify); }},
  };
  for (const Button& b : buttons) {
    TUniToolButton& button = richBar_->AddButton();
    button.SetImageIndex(b.picture);
    button.SetHint(b.hint);
    // The action is copied into the handler, because the table is local and gone when the buttons
    // are clicked.
    button.OnClick = [run = b.run, this](TUniToolButton&) {
      run();
      // A formatting command has to count as an edit: StoreContent passes over a rich view whose
      // modify flag is clear.
      SendMessageW(rich_->Handle(), EM_SETMODIFY, TRUE, 0);
      rich_->SetFocus();
    };
  }

  auto& rich = Add<TMenuRichEdit>();
  rich.SetName(L"RichMemo");
  rich.SetTabStop(true);
  rich.OnContextMenu = [this](int x, int y) { ShowPhrasePopup(x, y); };
  rich.OnChange = [this](TUniWinControl&) { UpdateLengthHint(); };
  rich_ = &rich;

  auto& image = Add<TMenuImage>();
  image.SetName(L"Image");
  image.SetCenter(true);
  image.SetProportional(true);
  image.SetStretch(true);
  image.OnDblClick = [this](TUniWinControl&) { BrowseBtnClick(); };
  imgPopup_ = std::make_unique<TUniPopupMenu>();
  imgPopup_->Items().Add(LangText(175, L"Change to a bitmap file link"), scNone,
                         [this](TUniMenuItem&) { ChangeToFileLink(); });
  // The menu's one item writes the stored picture to a file, so without a stored picture no menu
  // opens.
  image.OnContextMenu = [this](int x, int y) {
    if (Phrase() && Phrase()->HasImage()) imgPopup_->Popup(x, y);
  };
  image_ = &image;

  // The HTML view: its tool bar over the editing host.
  htmlBar_ = &Add<TUniToolBar>();
  htmlBar_->SetName(L"UniToolBar1");
  htmlBar_->SetShowHint(true);
  htmlBar_->SetImages(MakeRichBarImages(Dpi()));
  struct HtmlButton {
    TRichBarPicture picture;
    const char16_t* command;
  };
  // The names go to the editing host as they stand, with two exceptions: CreateLink first asks for
  // an address in LinkBtnClick, and the font row, which has no command of its own, opens the font
  // dialog in FontBtnClick.
  const HtmlButton htmlButtons[] = {
      {rbFont, nullptr},
      {rbBold, u"bold"},
      {rbItalic, u"italic"},
      {rbUnderline, u"underline"},
      {rbAlignLeft, u"JustifyLeft"},
      {rbAlignCenter, u"JustifyCenter"},
      {rbAlignRight, u"JustifyRight"},
      {rbJustify, u"JustifyFull"},
      {rbNumbered, u"InsertOrderedList"},
      {rbBulleted, u"InsertUnorderedList"},
      {rbLink, u"CreateLink"},
      {rbRule, u"InsertHorizontalRule"},
  };
  for (const HtmlButton& b : htmlButtons) {
    TUniToolButton& button = htmlBar_->AddButton();
    button.SetImageIndex(b.picture);
    button.SetHint(b.picture == rbFont ? LangText(212, L"Font") : FormatHint(b.picture));
    const std::u16string command = b.command ? b.command : u"";
    button.OnClick = [command, this](TUniToolButton&) {
      if (command.empty())
        FontBtnClick();
      else if (command == u"CreateLink")
        LinkBtnClick();
      else if (htmlHost_)
        htmlHost_->ExecCommand(command);
      htmlView_->SetFocus();
    };
  }
  auto& htmlView = Add<TMenuRichEdit>();
  htmlView.SetName(L"HtmlView");
  htmlView.SetTabStop(true);
  htmlView.OnContextMenu = [this](int x, int y) { ShowPhrasePopup(x, y); };
  htmlView.OnChange = [this](TUniWinControl&) { UpdateLengthHint(); };
  htmlView_ = &htmlView;
  // The host works on the control just made, so it can be created only now. Loading, commands and
  // reading the document go through the host; focus, selection text and the modify flag go
  // straight to the control.
  htmlHost_ = std::make_unique<THtmlEditHost>(htmlView);

  docLbl_ = &Add<TUniLabel>();
  docLbl_->SetWordWrap(true);
  docLbl_->SetCaption(LangText(2302, L"This phrase holds a word-processor document. It is kept as it is."));
  htmlNoteLbl_ = &Add<TUniLabel>();
  htmlNoteLbl_->SetName(L"HtmlKeptLbl");
  htmlNoteLbl_->SetWordWrap(true);
  // The memo is left out, so it is the view seen until ShowContent has chosen one.
  for (TUniWinControl* c :
       std::initializer_list<TUniWinControl*>{richBar_, rich_, image_, htmlBar_, htmlView_, docLbl_, htmlNoteLbl_})
    c->SetVisible(false);
}

void TPhraseFrame::BuildPhrasePopup() {
  // One menu serves the plain, rich and HTML views. The entries kept in members are those that
  // UpdateCommands shows, hides, ticks or disables according to the view and the right to write.
  phrasePopup_ = std::make_unique<TUniPopupMenu>();
  TUniMenuItem& items = phrasePopup_->Items();
  undoItem_ = &items.Add(LangText(160, L"&Undo"), scNone, [this](TUniMenuItem&) { EditCommand(WM_UNDO); });
  items.AddSeparator();
  items.Add(LangText(161, L"Cu&t"), scNone, [this](TUniMenuItem&) { EditCommand(WM_CUT); });
  items.Add(LangText(162, L"&Copy"), scNone, [this](TUniMenuItem&) { EditCommand(WM_COPY); });
  items.Add(LangText(163, L"&Paste"), scNone, [this](TUniMenuItem&) { EditCommand(WM_PASTE); });
  items.Add(LangText(164, L"&Delete"), scNone, [this](TUniMenuItem&) { EditCommand(WM_CLEAR); });
  items.AddSeparator();
  // EM_SETSEL only names the command here; EditCommand supplies the range.
  items.Add(LangText(165, L"Select &All"), scNone, [this](TUniMenuItem&) { EditCommand(EM_SETSEL); });
  items.AddSeparator();
  wrapItem_ = &items.Add(LangText(166, L"&Word Wrap"), scNone, [this](TUniMenuItem&) { ToggleWordWrap(); });
  items.AddSeparator();
  plainItem_ = &items.Add(LangText(170, L"Convert to Plain text"), scNone,
                          [this](TUniMenuItem&) { Convert(ctToPlain); });
  rtfItem_ = &items.Add(LangText(173, L"Convert to RTF"), scNone, [this](TUniMenuItem&) { Convert(ctToRtf); });
  htmlItem_ = &items.Add(LangText(167, L"Convert to HTML"), scNone, [this](TUniMenuItem&) { Convert(ctToHtml); });
  sourceItem_ = &items.Add(LangText(172, L"View source code"), scNone,
                           [this](TUniMenuItem&) { Convert(ctToSource); });
  importImgItem_ = &items.Add(LangText(174, L"Import linked bitmap into phrase file"), scNone,
                              [this](TUniMenuItem&) { ImportImgItemClick(); });
  editSourceItem_ = &items.Add(L"Edit HTML &source...", scNone, [this](TUniMenuItem&) { EditHtmlSource(); });
}

// ---------------------------------------------------------------- protocol

void TPhraseFrame::LoadItem(TCustomQymData* item, bool descriptionOnly) {
  // An item of another kind is ignored and the frame keeps what it had.
  if (!item || item->Kind() != ikPhrase) return;
  view_ = cvPlain;
  TTriggerFrame::LoadItem(item, descriptionOnly);
  if (descriptionOnly) return;
  // Filling the controls must not pass for typing. The flag also has to be cleared when loading
  // throws: left set, it would keep later typing from ending the copying of the description.
  contentLoading_ = true;
  try {
    ShowContent();
    const TQymPhrase* phrase = Phrase();
    const std::u16string defaultDescription = Translator().GetStringDef(1001, u"New phrase");
    // Decided afresh at each full load. Typing in the memo, InsertText or a store ends it.
    mirrorDescription_ = DescriptionFillsText(phrase->Description(), phrase->Text(), defaultDescription);
    UpdateLayout();
  } catch (...) {
    contentLoading_ = false;
    throw;
  }
  contentLoading_ = false;
}

// The content goes in before the trigger block. The view on show is stored with the phrase, where
// the next ShowContent finds it as one of the facts for choosing a view. Once stored, the text no
// longer follows the description.
void TPhraseFrame::StoreItem() {
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  StoreContent();
  phrase->SetViewMode(uint8_t(view_));
  TTriggerFrame::StoreItem();
  mirrorDescription_ = false;
}

// Gathers facts from the phrase, its folder and the controls; PhraseTriggerLayout makes the
// decisions. Without a phrase or folder the facts taken from them are false, so nothing may be
// written and neither shortcuts nor autotext count as active.
TTriggerLayout TPhraseFrame::TriggerLayout() const {
  TTriggerFacts facts;
  const TQymPhrase* phrase = Phrase();
  const TCustomQymFolder* folder = phrase ? phrase->Parent() : nullptr;
  facts.MayWrite = phrase && phrase->CanWrite(false);
  facts.ExpertMode = expertMode_;
  facts.DoShortcuts = folder && folder->DoShortcuts();
  facts.DoAutotext = folder && folder->DoAutotext();
  facts.InheritsAutotextOptions = phrase && phrase->InheritsAutotextOptions();
  facts.InheritsApps = phrase && phrase->InheritsApps();
  facts.Postfix = rightEdit_->ItemIndex();
  return PhraseTriggerLayout(facts);
}

// Brings the rows in line with the phrase's rights and folder. A phrase that has no folder yet is
// passed over and the layout stays as it was.
void TPhraseFrame::UpdateLayout() {
  TQymPhrase* phrase = Phrase();
  if (!phrase || !phrase->Parent()) return;
  // The shared rows: rights, visibility and enabling of the trigger block.
  TTriggerFrame::UpdateLayout();
  const TTriggerLayout layout = TriggerLayout();
  // The content follows the rights too.
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{memo_, rich_, richBar_, addMacroBtn_})
    c->SetEnabled(mayWrite_);
  // The check box comes first: UpdateAppsRow copies its visibility to the labels beside it, and
  // PlaceControls then measures the captions that UpdateAppsRow has written.
  allowAppsCheck_->SetVisible(layout.AppsVisible);
  allowAppsCheck_->SetEnabled(layout.AppsEnabled);
  for (TUniLabel* l : {allowAppsLbl_, oALbl_, moreLbl_, cALbl_}) l->SetEnabled(layout.AppsEnabled);
  UpdateCommands();
  UpdateAppsRow();
  PlaceControls();
}

// ---------------------------------------------------------------- content

void TPhraseFrame::ShowContent() {
  // Rebuilds the content part from the phrase: chooses the view, refills the controls and shows
  // those of the chosen view. Text in the controls that was not stored is overwritten, so callers
  // that want to keep it must store it first.
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  // The old value is put back at the end instead of false, because LoadItem calls this with the
  // flag set and needs it to stay set for the layout that follows.
  const bool wasLoading = contentLoading_;
  contentLoading_ = true;
  ApplyWordWrap();
  TPhraseContentFacts facts;
  facts.HasRtf = !phrase->GetRtf().empty();
  facts.HasHtml = !phrase->Html().empty();
  facts.HasPicture = phrase->HasImage();
  facts.HasDocument = phrase->HasOleObject();
  facts.StoredViewMode = phrase->ViewMode();
  view_ = ChooseContentView(facts);
  const int label = ContentLabelTextId(view_, facts.HasPicture);
  const wchar_t* const english[] = {L"Plain text", L"Formatted text", L"Picture", L"HTML"};
  // Labels 151 to 153 map to entries 0 to 2, so 153 gives "Picture"; 158 stands apart and maps to
  // entry 3, "HTML". A label of 0 means there is no numbered text, and the fixed caption is used.
  contentLbl_->SetCaption(label ? LangText(label, english[label == 158 ? 3 : label - 151]) : L"Word document");
  // The memo and the rich edit are filled whatever view is chosen, so neither keeps text of the
  // phrase shown before. Convert reads the memo in each view and relies on this.
  memo_->SetText(ToW(phrase->Text()));
  if (facts.HasRtf) {
    const std::string bytes = PhraseRtfToRichEdit(phrase->GetRtf());
    TMemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, where loading would find nothing to read.
    stream.SetPosition(0);
    rich_->SetPlainText(false);
    rich_->Lines().LoadFromStreamBOM(stream, false);
  } else {
    rich_->SetText(L"");
  }
  // Only what the user changes is written back: a phrase's RTF is not
  // rewritten in the edit's own words when nothing changed.
  SendMessageW(rich_->Handle(), EM_SETMODIFY, FALSE, 0);
  // A document with parts the view cannot show (a table, a picture, a
  // script, a style) opens read only: what the view would write back would
  // lose them. Its source is edited instead.
  const std::vector<THtmlHiddenPart> hidden = view_ == cvHtml ? HtmlHiddenParts(phrase->Html()) : std::vector<THtmlHiddenPart>{};
  // Worked out anew on each call. When set, it hides the formatting bar, opens the view read only
  // and keeps StoreContent, EditCommand and the insert methods from changing the document.
  htmlKept_ = !hidden.empty();
  if (htmlKept_) htmlNoteLbl_->SetCaption(HtmlKeptNote(hidden));
  if (view_ == cvHtml) htmlHost_->LoadHtml(phrase->Html(), mayWrite_ && !htmlKept_);
  // Cleared even when no new picture follows, so that the previous phrase's picture does not stay
  // in the control.
  image_->Picture().Clear();
  if (facts.HasPicture) ShowPicture();
  memo_->SetVisible(view_ == cvPlain);
  richBar_->SetVisible(view_ == cvRich);
  rich_->SetVisible(view_ == cvRich);
  image_->SetVisible(view_ == cvPicture);
  htmlBar_->SetVisible(view_ == cvHtml && !htmlKept_);
  htmlNoteLbl_->SetVisible(view_ == cvHtml && htmlKept_);
  htmlView_->SetVisible(view_ == cvHtml);
  docLbl_->SetVisible(view_ == cvDocument);
  // These calls come last because they read view_, htmlKept_ and the memo's text, all set above.
  UpdateCommands();
  UpdateLengthHint();
  PlaceControls();
  contentLoading_ = wasLoading;
}

// A picture that cannot be loaded is logged and goes no further, so ShowContent still finishes and
// the phrase stays usable. The control is told of the change in both cases.
void TPhraseFrame::ShowPicture() {
  const TQymPhrase* phrase = Phrase();
  if (!phrase || !phrase->HasImage()) return;
  try {
    image_->Picture().LoadFromBytes(phrase->ImageBytes(), ToW(phrase->ImageFormat()));
  } catch (const std::exception& e) {
    Logger().Log(UTF8ToWideString(e.what()) + u" showing a phrase's picture\r\nErrorCode: #26", true, lcExceptions);
  }
  image_->PictureChanged();
}

std::u16string TPhraseFrame::RichRtf() { return RichRtf(*rich_); }

// Reads an edit's content as the RTF a phrase keeps; used for the rich view and, in StoreContent,
// for the HTML view's control. The plain text is fetched only to learn whether it ends in a line
// feed, which RichEditRtfToPhrase is told beside the bytes.
std::u16string TPhraseFrame::RichRtf(TUniRichEdit& edit) {
  TMemoryStream stream;
  edit.Lines().SaveToStreamBOM(stream, false);
  const std::string bytes(stream.View());
  const std::wstring text = edit.Text();
  return RichEditRtfToPhrase(bytes, !text.empty() && text.back() == L'\n');
}

// Asked before the phrase is touched, so content that is too large is refused with a message while
// the phrase keeps what it had. HTML has no parameter of its own: callers pass it within `rtf`, so
// that its size counts too.
bool TPhraseFrame::FitsInPhraseFile(std::u16string_view text, std::u16string_view rtf, const std::string* image) {
  const TQymPhrase* phrase = Phrase();
  const std::string reason = phrase ? phrase->ContentTooLarge(text, rtf, u"", image, nullptr)
                                    : TQymPhrase::TooLargeToStore(text, rtf, u"", image, nullptr);
  if (reason.empty()) return true;
  std::wstring message = LangText(2405, L"This content is too large to be kept in a phrase file (%s). The phrase keeps "
                                        L"its previous content.");
  // The reason replaces the first %s by search, not by a format call, so a translated text without
  // %s or with other percent signs is shown as it stands.
  if (const size_t at = message.find(L"%s"); at != std::wstring::npos) message.replace(at, 2, ToW(UTF8ToWideString(reason)));
  ShowMessageBox(Form() ? Form()->Handle() : nullptr, FromW(message), AppName(), MB_OK | MB_ICONWARNING);
  return false;
}

// Writes the view on show back to the phrase, comparing first so that content which is already
// stored is not written over itself needlessly. When FitsInPhraseFile refuses, the phrase stays as
// it is and OnContentWritten is not called.
void TPhraseFrame::StoreContent() {
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  switch (view_) {
    case cvPlain: {
      const std::u16string text = FromW(memo_->Text());
      // The memo is written only to a phrase that holds nothing but plain text: the call below
      // passes no RTF, HTML, picture or document, so a phrase that has one of these must not get
      // there. A phrase without text is written even when the memo is empty too.
      if ((text != phrase->Text() || phrase->Text().empty()) && phrase->GetRtf().empty() && !phrase->HasImage() &&
          phrase->Html().empty() && !phrase->HasOleObject() && FitsInPhraseFile(text, u"", nullptr)) {
        const bool changed = text != phrase->Text();
        phrase->SetContent(text, u"", u"", nullptr, nullptr, u"", u"");
        // Reading the text back shows whether SetContent took it. `changed` keeps an empty phrase
        // that was merely written again from being reported.
        if (changed && phrase->Text() == text && OnContentWritten) OnContentWritten(*phrase);
      }
      break;
    }
    case cvRich: {
      if (!SendMessageW(rich_->Handle(), EM_GETMODIFY, 0, 0)) break;
      const std::u16string text = FromW(rich_->Text());
      // A rich view that was never given any text stays without RTF.
      const std::u16string rtf = text.empty() && phrase->GetRtf().empty() ? std::u16string() : RichRtf();
      if ((text != phrase->Text() || rtf != phrase->GetRtf()) && FitsInPhraseFile(text, rtf, nullptr)) {
        phrase->SetContent(text, rtf, u"", nullptr, nullptr, u"", u"");
        if (phrase->Text() == text && OnContentWritten) OnContentWritten(*phrase);
      }
      break;
    }
    case cvHtml: {
      // A read-only view is never written back: the phrase keeps its
      // document byte for byte.
      if (htmlKept_ || !SendMessageW(htmlView_->Handle(), EM_GETMODIFY, 0, 0)) break;
      // The editing host's document; beside it the rich text it shows, so
      // that programs that take no HTML get the formatting too.
      const std::u16string html = htmlHost_->GetHtmlSource();
      const std::u16string text = htmlHost_->GetBodyText();
      const std::u16string rtf = text.empty() ? std::u16string() : RichRtf(*htmlView_);
      // RTF and HTML are joined only for the size check, as both are kept; SetContent gets them
      // separately.
      if ((html != phrase->Html() || text != phrase->Text()) && FitsInPhraseFile(text, rtf + html, nullptr)) {
        phrase->SetContent(text, rtf, html, nullptr, nullptr, u"", u"");
        phrase->SetViewMode(cvHtml);
        if (OnContentWritten) OnContentWritten(*phrase);
      }
      // With the flag cleared, a second store without further typing leaves this case at once, as
      // when Convert stores the view and StoreItem follows later.
      SendMessageW(htmlView_->Handle(), EM_SETMODIFY, FALSE, 0);
      break;
    }
    default:
      // The picture is written by its own actions; the document is kept
      // as it is.
      break;
  }
}

// Visibility follows the view and the options, enabling follows the right to write. It runs before
// each opening of the menu as well, because typing in the memo can make or break a link to a
// picture file.
void TPhraseFrame::UpdateCommands() {
  const TQymPhrase* phrase = Phrase();
  // The disk is asked only in the plain view and only when the memo's text yields a path;
  // otherwise the evaluation stops before the file test.
  const bool linked = view_ == cvPlain && [&] {
    const std::u16string path = LinkedPicturePath(FromW(memo_->Text()));
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(ToW(path)));
  }();
  const TContentCommands c = ContentCommands(view_, options_.EditHtml, hiddenFeatures_, linked);
  plainItem_->SetVisible(c.Plain);
  rtfItem_->SetVisible(c.Rtf);
  htmlItem_->SetVisible(c.Html);
  sourceItem_->SetVisible(c.Source);
  wrapItem_->SetVisible(c.Wrap);
  wrapItem_->SetChecked(settings_.DoWrap);
  undoItem_->SetVisible(c.Undo);
  importImgItem_->SetVisible(c.ImportImage);
  addMacroBtn_->SetVisible(c.AddMacro);
  const bool write = phrase && mayWrite_;
  editSourceItem_->SetVisible(view_ == cvHtml);
  for (TUniMenuItem* item : {plainItem_, rtfItem_, htmlItem_, sourceItem_, importImgItem_, editSourceItem_})
    item->SetEnabled(write);
}

// The hint on the content label tells the length in UTF-16 units. The HTML view counts the
// phrase's stored text, since the control's own text is not read here. Pictures, documents and
// empty texts get no hint.
void TPhraseFrame::UpdateLengthHint() {
  int count = 0;
  if (view_ == cvPlain) count = int(memo_->Text().size());
  else if (view_ == cvRich) count = int(rich_->Text().size());
  else if (view_ == cvHtml && Phrase()) count = int(Phrase()->Text().size());
  std::wstring hint;
  if (count > 0) {
    // CountText picks the wording for the number, and the number then replaces %d: 12 gives "12
    // characters" in English, 1 gives "1 character".
    hint = ToW(CountText(count, [](int n) { return Translator().GetStringDef(n, u""); }, 159, u"%d characters", 2548,
                         u"%d character"));
    if (const size_t at = hint.find(L"%d"); at != std::wstring::npos) hint.replace(at, 2, std::to_wstring(count));
  }
  contentLbl_->SetHint(hint);
}

// Gathers what the phrase stores and what the view shows, lets PlanConversion work out the result,
// asks if needed, and only then applies it. Plain and rich text come from the controls, so typing
// that was not stored yet is converted too.
void TPhraseFrame::Convert(TConversionTarget target) {
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  // What the HTML view holds is the phrase's before it is converted.
  if (view_ == cvHtml) StoreContent();
  // This copy has to be taken after the HTML view was stored, or it would hold the document from
  // before the last edits.
  TPhraseContent content{phrase->Text(), phrase->GetRtf(), phrase->Html(), phrase->HasImage(), phrase->HasOleObject()};
  TShownContent shown;
  shown.View = view_;
  shown.MemoText = FromW(memo_->Text());
  if (view_ == cvRich) {
    shown.RichPlainText = FromW(rich_->Text());
    // The same rule as in StoreContent: a rich view that is empty and never had RTF stays without
    // it, instead of getting the control's RTF for an empty text.
    shown.RichRtf = shown.RichPlainText.empty() && phrase->GetRtf().empty() ? std::u16string() : RichRtf();
  }
  shown.BodyText = phrase->Text();
  const TConversion plan = PlanConversion(target, content, shown);
  // When the user has switched this question off, the conversion goes ahead unasked. An answer
  // other than yes ends it before the new content is set.
  if (plan.Asks && IsOptionalDialogEnabled(2)) {
    TWin32CheckBoxDialogs dialogs(Form());
    if (RunOptionalDialog(2, nullptr, dialogs, TranslatorText) != mrYes) return;
  }
  // What the lower half holds goes in first; the description too.
  TTriggerFrame::StoreItem();
  // A plan that changes only the view leaves the content alone; the view mode set next is then the
  // whole effect.
  if (plan.ChangesContent) phrase->SetContent(plan.Text, plan.Rtf, plan.Html, nullptr, nullptr, u"", u"");
  phrase->SetViewMode(plan.ViewMode);
  ShowContent();
  PlaceControls();
}

// Replaces the memo's selection, or inserts at the caret when nothing is selected. The copying of
// the description ends here, or the next change of the description would overwrite what was
// inserted.
void TPhraseFrame::InsertText(const std::u16string& text) {
  mirrorDescription_ = false;
  memo_->SetSelText(ToW(text));
  memo_->SetFocus();
}

// Only the part before the first bar is referred to: "abc|abd" gives "abc". Without a bar the
// search returns npos and substr takes the whole autotext.
void TPhraseFrame::InsertReference(const std::u16string& autotext) {
  const std::u16string first = autotext.substr(0, autotext.find(u'|'));
  InsertText(macros::MacroOfValue(macros::mrInsert, first));
}

void TPhraseFrame::InsertMacroText(const std::u16string& text) {
  // Inserting nothing would still delete the selection, so an empty text is ignored.
  if (text.empty()) return;
  switch (view_) {
    case cvPlain:
      InsertText(text);
      break;
    case cvRich:
      rich_->SetSelText(ToW(text));
      rich_->SetFocus();
      break;
    case cvHtml:
      if (htmlKept_) break;
      htmlView_->SetSelText(ToW(text));
      htmlView_->SetFocus();
      break;
    default:
      break;
  }
}

void TPhraseFrame::InsertDroppedRtf(const std::string& rtf) {
  // Only a rich view or an HTML view that may be changed takes formatted text. In the others the
  // pointer is null and the drop has no effect.
  TUniRichEdit* edit = view_ == cvRich ? rich_ : view_ == cvHtml && !htmlKept_ ? htmlView_ : nullptr;
  if (!edit || rtf.empty()) return;
  // The formatted text replaces the selection, as a paste would.
  SETTEXTEX how{ST_SELECTION | ST_KEEPUNDO, CP_ACP};
  // EM_SETTEXTEX reads a narrow string that begins with an RTF header as RTF and not as literal
  // text, which is why the bytes are passed without widening. ST_KEEPUNDO leaves the undo stack in
  // place.
  SendMessageW(edit->Handle(), EM_SETTEXTEX, WPARAM(&how), LPARAM(rtf.c_str()));
  edit->SetFocus();
}

// ---------------------------------------------------------------- macros

macros::TMacroDialogHost TPhraseFrame::MacroHost() {
  // Built anew for each menu, so it carries the current phrase, options and mail mode. GA_ROOT
  // gives the top-level window around the frame, not the frame itself.
  return EditorMacroHost(Phrase(), {hiddenFeatures_, options_.FormMacros}, settings_.MailMode,
                         GetAncestor(addMacroBtn_->Handle(), GA_ROOT));
}

// Offers the macros that suit the view on show; a chosen one comes back as text and goes through
// InsertMacroText, which again looks at the view.
void TPhraseFrame::FillMacroMenu() {
  const macros::TMacroDialogHost host = MacroHost();
  macros::FillMacroPopup(macroPopup_->Items(), MacroKindsOfView(view_), host,
                         [this](const std::u16string& text) { InsertMacroText(text); });
  // A macro that has a dialog, with the plain or formatted text's caret
  // inside it, is offered for editing in its dialog at the end of the menu.
  TUniCustomMemo* edit = view_ == cvPlain ? static_cast<TUniCustomMemo*>(memo_)
                         : view_ == cvRich ? static_cast<TUniCustomMemo*>(rich_)
                                           : nullptr;
  if (!edit) return;
  const std::u16string text = FromW(edit->Text());
  // The caret position is held at 0 or above, because a negative value would become a huge number
  // as size_t.
  const macros::TMacroSpan span = macros::FindMacroAt(text, size_t(std::max(0, edit->SelStart())));
  if (span.Row < 0) return;
  macroPopup_->Items().AddSeparator();
  // The handler runs after this method has returned, so span and host are captured by copy. The
  // span holds positions in the text as it was when the menu was filled, and is therefore good for
  // this one opening only.
  macroPopup_->Items().Add(LangText(1166, L"&Edit this macro..."), scNone, [this, edit, span, host](TUniMenuItem&) {
    const macros::TMacroFields fields =
        macros::ReadMacroFields(macros::MacroDialogOf(span.Row, host.MailMode, host.MailClientInstalled), span.Params);
    const std::u16string macro = macros::ComposeMacroByDialog(span.Row, host, &fields);
    // Without a new macro the old one stays, and so does the selection.
    if (macro.empty()) return;
    edit->SetSelStart(int(span.Start));
    // End is the index of the macro's last character, hence the + 1: a macro from 5 to 12 has 8
    // characters. With it selected, InsertMacroText replaces the old macro instead of adding a
    // second one.
    edit->SetSelLength(int(span.End + 1 - span.Start));
    InsertMacroText(macro);
  });
}

// The menu is refilled on each click, since its entries depend on the view and on the macro at the
// caret, and opens along the button's lower edge.
void TPhraseFrame::AddMacroBtnClick() {
  if (!Phrase()) return;
  FillMacroMenu();
  RECT r{};
  GetWindowRect(addMacroBtn_->WindowHandle(), &r);
  macroPopup_->Popup(r.left, r.bottom);
}

// ---------------------------------------------------------------- edit commands

void TPhraseFrame::EditCommand(UINT message) {
  // In the HTML view the message is only a key for one of the host's command names and is never
  // sent. A message without a name, such as WM_UNDO, does nothing here.
  if (view_ == cvHtml) {
    // A read-only document is copied from, never changed.
    if (htmlKept_ && message != WM_COPY && message != EM_SETSEL) return;
    // The document's own editing commands.
    const char16_t* command = message == WM_CUT     ? u"Cut"
                              : message == WM_COPY  ? u"Copy"
                              : message == WM_PASTE ? u"Paste"
                              : message == WM_CLEAR ? u"Delete"
                              : message == EM_SETSEL ? u"SelectAll"
                                                     : nullptr;
    if (command) htmlHost_->ExecCommand(command);
    return;
  }
  // Pictures and documents have no text window, so the commands end here for them.
  HWND target = view_ == cvPlain ? memo_->WindowHandle() : view_ == cvRich ? rich_->WindowHandle() : nullptr;
  if (!target) return;
  // Selecting all needs the range 0 to -1; the zeros the other messages take would only put the
  // caret at the start.
  if (message == EM_SETSEL)
    SendMessageW(target, EM_SETSEL, 0, -1);
  else
    SendMessageW(target, message, 0, 0);
}

// Takes screen coordinates, as the controls' OnContextMenu hands them over.
void TPhraseFrame::ShowPhrasePopup(int x, int y) {
  UpdateCommands();
  phrasePopup_->Popup(x, y);
}

// `ToggleWordWrap`: "DoWrap" switched; both text views follow it.
void TPhraseFrame::ToggleWordWrap() {
  settings_.DoWrap = !settings_.DoWrap;
  ApplyWordWrap();
}

void TPhraseFrame::ApplyWordWrap() {
  memo_->SetWordWrap(settings_.DoWrap);
  rich_->SetWordWrap(settings_.DoWrap);
  wrapItem_->SetChecked(settings_.DoWrap);
}

// Switches one style and keeps the rest: with bold and italic set, asking for italic leaves bold,
// and asking again gives both back.
void TPhraseFrame::SetRichStyle(unsigned style) {
  const TFontStyles now = rich_->SelStyle();
  rich_->SetSelStyle((now & style) ? (now & ~style) : (now | style));
}

namespace {

// The font dialog opened on the selection's character format in `edit`;
// false when cancelled.
bool ChooseSelectionFont(HWND edit, HWND owner, LOGFONTW& font, CHOOSEFONTW& choose) {
  // Starts the dialog from the selection's format and hands the answer back in both structures.
  // `choose` keeps a pointer to `font`, so the caller owns both and they must live equally long.
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  font = LOGFONTW{};
  HDC dc = GetDC(nullptr);
  // The edit gives heights in twips, 1440 to the inch: 12 points are 240 twips, which at 96 dpi
  // gives -16. The minus sign asks for the character height, not the height of the cell.
  font.lfHeight = -MulDiv(format.yHeight, GetDeviceCaps(dc, LOGPIXELSY), 1440);
  ReleaseDC(nullptr, dc);
  font.lfWeight = (format.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (format.dwEffects & CFE_ITALIC) != 0;
  font.lfUnderline = (format.dwEffects & CFE_UNDERLINE) != 0;
  font.lfStrikeOut = (format.dwEffects & CFE_STRIKEOUT) != 0;
  lstrcpynW(font.lfFaceName, format.szFaceName, LF_FACESIZE);
  choose = CHOOSEFONTW{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = owner;
  choose.lpLogFont = &font;
  // Tenths of a point, while a twip is a twentieth: 240 twips give 120, that is 12 points.
  choose.iPointSize = format.yHeight / 2;
  choose.rgbColors = format.crTextColor;
  // CF_INITTOLOGFONTSTRUCT makes the dialog start with the values in `font`; CF_EFFECTS adds
  // underline, strikeout and colour, which the callers read back.
  choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  return CommonDialogCalls().ChooseFontW(&choose) != FALSE;
}

}  // namespace

void TPhraseFrame::FontRTFBtnClick() {
  LOGFONTW font;
  CHOOSEFONTW choose;
  if (!ChooseSelectionFont(rich_->Handle(), Form() ? Form()->Handle() : nullptr, font, choose)) return;
  CHARFORMAT2W chosen{};
  chosen.cbSize = sizeof chosen;
  // Only the attributes named in the mask are applied; others of the selection, such as its offset
  // from the base line, stay as they are.
  chosen.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR;
  lstrcpynW(chosen.szFaceName, font.lfFaceName, LF_FACESIZE);
  // Back from tenths of a point to twips: 120 becomes 240.
  chosen.yHeight = choose.iPointSize * 2;
  chosen.crTextColor = choose.rgbColors;
  // The dialog returns a numeric weight, the character format knows only bold or not: from FW_BOLD
  // up it counts as bold.
  chosen.dwEffects = (font.lfWeight >= FW_BOLD ? CFE_BOLD : 0) | (font.lfItalic ? CFE_ITALIC : 0) |
                     (font.lfUnderline ? CFE_UNDERLINE : 0) | (font.lfStrikeOut ? CFE_STRIKEOUT : 0);
  SendMessageW(rich_->Handle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&chosen));
}

// `FontBtnClick`: the font dialog on the selection of the HTML view; its
// size goes to HTML's sizes 1 to 7 through the standard table.
void TPhraseFrame::FontBtnClick() {
  LOGFONTW font;
  CHOOSEFONTW choose;
  if (!ChooseSelectionFont(htmlView_->Handle(), Form() ? Form()->Handle() : nullptr, font, choose)) return;
  const COLORREF c = choose.rgbColors;
  htmlHost_->ExecCommand(u"FontName", {FromW(font.lfFaceName)});
  // The dialog's size is in tenths of a point and the division drops the fraction, so 105 is
  // looked up as 10 points.
  htmlHost_->ExecCommand(u"FontSize", {u"", HtmlFontSize(choose.iPointSize / 10)});
  // A COLORREF has red in its lowest byte, while the number passed has red on top: pure red,
  // 0x0000FF, becomes 0xFF0000.
  htmlHost_->ExecCommand(u"ForeColor", {u"", int(GetRValue(c)) << 16 | int(GetGValue(c)) << 8 | GetBValue(c)});
  // The dialog gives final states, not switches, so each style is passed as on or off.
  htmlHost_->SetStyles(font.lfWeight >= FW_BOLD, font.lfItalic != 0, font.lfUnderline != 0);
}

// `LinkBtnClick`: the address of a link over the selection, asked for.
void TPhraseFrame::LinkBtnClick() {
  const std::u16string address = AskLinkAddress();
  // Without an address no command is sent and the selection stays as it was.
  if (!address.empty()) htmlHost_->ExecCommand(u"CreateLink", {address});
}

// Lets the user edit the document as text. This is also how a read-only document is changed, as it
// does not depend on htmlKept_. The view is stored first so that the source shown includes edits
// made in it.
void TPhraseFrame::EditHtmlSource() {
  TQymPhrase* phrase = Phrase();
  if (!phrase || !mayWrite_ || view_ != cvHtml) return;
  StoreItem();
  bool onTop = true;
  macros::TInputForm input(onTop);
  TranslateComponent(Translator(), &input);
  input.SetCaption(L"HTML source");
  input.SetSingleLine(false);
  input.InputMemo().SetText(ToW(phrase->Html()));
  input.CenterOnScreen();
  if (input.ShowInputModal() != mrOk) return;
  const THtmlSourceContent content = HtmlSourceContent(FromW(input.InputMemo().Text()));
  // An unchanged source is not written again, and one that is too large leaves the phrase as it
  // was.
  if (content.html == phrase->Html() || !FitsInPhraseFile(content.text, content.html, nullptr)) return;
  // The plain text comes from the new source too, so the two agree. The old RTF is not carried
  // over, because it showed the previous document; StoreContent makes a new one after the next
  // edit in the view.
  phrase->SetContent(content.text, u"", content.html, nullptr, nullptr, u"", u"");
  phrase->SetViewMode(cvHtml);
  if (OnContentWritten) OnContentWritten(*phrase);
  // The view is judged again: once the last table or picture is gone from the source, the document
  // opens for editing with its bar.
  ShowContent();
}

// ---------------------------------------------------------------- pictures

bool TPhraseFrame::TakePictureFile(const std::wstring& path) {
  // Changes the phrase only, like TakePictureBytes; showing the new picture is left to the caller.
  if (!Phrase()) return false;
  return TakePicture(TakeInPictureFile(path), path);
}

bool TPhraseFrame::TakePictureBytes(const std::string& bytes, const std::wstring& extension, const std::wstring& path) {
  if (!Phrase()) return false;
  return TakePicture(TakeInPictureBytes(bytes, extension), path);
}

// A picture that did not pass the check is not taken, and the user is
// told why; the phrase keeps what it had.
bool TPhraseFrame::TakePicture(const TPictureIntake& intake, const std::wstring& path) {
  // Both ways of taking a picture, from a file and from bytes, end here, so the check and the
  // message are the same for them.
  TQymPhrase* phrase = Phrase();
  if (!phrase) return false;
  if (!intake.Taken()) {
    ShowMessageBox(Form() ? Form()->Handle() : nullptr, FromW(intake.error), AppName(), MB_OK | MB_ICONWARNING);
    return false;
  }
  // The picture becomes the whole content, with no text, RTF or HTML beside it. Callers rebuild
  // the view only when this returns true.
  return phrase->SetContentFromStreams(u"", u"", u"", &intake.bytes, nullptr, FromW(intake.extension), FromW(path));
}

// A drop is taken only when the picture view is on show and the phrase may be written; otherwise
// nothing changes and the result is false. Pending edits are stored before the picture is checked,
// so they are kept even when it is refused.
bool TPhraseFrame::TakeDroppedPicture(const std::string& bytes, const std::wstring& extension,
                                      const std::wstring& path) {
  if (!Phrase() || !mayWrite_ || view_ != cvPicture) return false;
  StoreItem();
  if (!TakePictureBytes(bytes, extension, path)) return false;
  ShowContent();
  return true;
}

// The same rules and order as for dropped bytes, with the content coming from a file.
bool TPhraseFrame::TakeDroppedPictureFile(const std::wstring& path) {
  if (!Phrase() || !mayWrite_ || view_ != cvPicture) return false;
  StoreItem();
  if (!TakePictureFile(path)) return false;
  ShowContent();
  return true;
}

// Runs on a double click on the picture. Edits are stored only after a file was chosen, so
// cancelling the dialog leaves the phrase untouched.
void TPhraseFrame::BrowseBtnClick() {
  if (!Phrase() || !mayWrite_) return;
  TUniOpenPictureDialog dialog;
  if (!dialog.Execute(Form() ? Form()->Handle() : nullptr)) return;
  StoreItem();
  if (TakePictureFile(dialog.FileName)) ShowContent();
}

// Turns a plain text that links to a picture file into a stored picture. The path is read from the
// memo and not from the phrase, so a link just typed works without being stored.
void TPhraseFrame::ImportImgItemClick() {
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  const std::u16string path = LinkedPicturePath(FromW(memo_->Text()));
  if (path.empty()) return;
  // The base's method is called, not this class's own: the link in the memo is about to give way
  // to the picture and need not be written first.
  TTriggerFrame::StoreItem();
  if (!TakePictureFile(ToW(path))) return;
  phrase->SetViewMode(cvPicture);
  ShowContent();
}

// The reverse of the import: the picture moves out to a file, and the phrase keeps a macro with
// the file's path as its plain text.
void TPhraseFrame::ChangeToFileLink() {
  TQymPhrase* phrase = Phrase();
  if (!phrase || !phrase->HasImage() || !mayWrite_) return;
  std::wstring target = ToW(phrase->ImageFile());
  // When the phrase names a file that exists, the picture is written there without asking.
  // Otherwise the dialog opens, with the old name filled in if there is one.
  if (target.empty() || !std::filesystem::exists(std::filesystem::path(target))) {
    TUniSavePictureDialog dialog;
    dialog.FileName = target;
    const std::wstring format = ToW(phrase->ImageFormat());
    // The format is taken to begin with a dot, which the dialog's default extension goes without:
    // ".bmp" gives "bmp".
    dialog.DefaultExt = format.empty() ? L"" : format.substr(1);
    if (!dialog.Execute(Form() ? Form()->Handle() : nullptr)) return;
    target = dialog.FileName;
  }
  // The picture goes into the file whole or not at all: a failure keeps
  // the file as it was and the picture in the phrase, and says why.
  try {
    ReplaceContent(StoreFileOperations(), FromW(target), phrase->ImageBytes());
  } catch (const std::exception& e) {
    Logger().Log(UTF8ToWideString(e.what()) + u" writing a phrase's picture to its file\r\nErrorCode: #26", true,
                 lcExceptions);
    ShowMessageBox(Form() ? Form()->Handle() : nullptr, UTF8ToWideString(e.what()), AppName(), MB_OK | MB_ICONERROR);
    return;
  }
  TTriggerFrame::StoreItem();
  // Reached only after the file was written, so the phrase can give up its own copy.
  phrase->SetContent(macros::MacroOfValue(macros::mrImgFile, FromW(target)), u"", u"", nullptr, nullptr, u"", u"");
  phrase->SetViewMode(cvPlain);
  ShowContent();
}

// ---------------------------------------------------------------- description

void TPhraseFrame::DescEditChange() {
  // loading_ marks changes made while the frame fills its fields; only the user's own changes go
  // on to the phrase, each one at once.
  TQymPhrase* phrase = Phrase();
  if (!phrase || loading_) return;
  phrase->SetDescription(FromW(desc_->Text()));
  // The editor's rule for a new phrase (DescriptionFillsText): its text
  // follows the description until it is edited by hand.
  if (mirrorDescription_ && !phrase->HasImage() && phrase->GetRtf().empty() && phrase->Html().empty()) {
    // Without the flag the memo's OnChange would take the copied text for typing and end the
    // copying after the first letter.
    contentLoading_ = true;
    memo_->SetText(desc_->Text());
    contentLoading_ = false;
  }
}

// ---------------------------------------------------------------- applications

void TPhraseFrame::UpdateAppsRow() {
  // Rewrites the row from the phrase. updatingApps_ is set for the whole of it, so that a click
  // reported while the box is being set makes AllowAppsCheckClick return at once and opens no
  // dialog.
  const TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  updatingApps_ = true;
  const bool restricted = phrase->HasAppRestriction();
  const bool hasAllowed = !phrase->AllowedApps().empty(), hasDeclined = !phrase->DeclineApps().empty();
  const std::u16string allowedText = AppListToDisplayText(phrase->AllowedApps(), {});
  const std::u16string declinedText = AppListToDisplayText(phrase->DeclineApps(), {});
  // Text 720 gets the allowed applications and the other numbers the declined ones, in place of
  // the first %s. The wording of 719 in English has no %s, so no list appears in it.
  auto textOf = [&](int number) {
    std::u16string text = Translator().GetStringDef(number, number == 719 ? u"Execute in all applications" : u"%s");
    const std::u16string list = number == 720 ? allowedText : declinedText;
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, list);
    return text;
  };
  int number = AppsLabelTextId(restricted, hasAllowed, hasDeclined, true);
  std::u16string text = textOf(number);
  RECT client{};
  if (HandleAllocated()) GetClientRect(WindowHandle(), &client);
  // Brought to 96 dpi to match the measured text: 500 pixels at 120 dpi are 400, and less 96 that
  // leaves 304. Before the window exists the result is negative, so the shorter wording is used.
  const int width = MulDiv(client.right, 96, Dpi()) - 16 - 20 - 60;
  const SIZE size = MessageTextSize96(ToW(text), 0, Dpi());
  if (size.cx > width) {
    // The first wording was too wide, so the number is asked for again with the last argument
    // false and the text built anew.
    number = AppsLabelTextId(restricted, hasAllowed, hasDeclined, false);
    text = textOf(number);
  }
  allowAppsLbl_->SetCaption(ToW(text));
  // Needs expert mode, an active restriction and at least one list with entries. The same
  // condition ticks the box, so the box shows the phrase's state and not the last click.
  const bool more = expertMode_ && restricted && (hasAllowed || hasDeclined);
  for (TUniLabel* l : {oALbl_, moreLbl_, cALbl_}) l->SetVisible(more && allowAppsCheck_->Visible());
  allowAppsLbl_->SetVisible(allowAppsCheck_->Visible());
  allowAppsCheck_->SetChecked(more);
  updatingApps_ = false;
}

// Ticking the box opens the dialog, and only confirming it turns the restriction on. After a
// cancel UpdateAppsRow sets the box from the phrase again, which takes the tick back.
void TPhraseFrame::AllowAppsCheckClick() {
  if (updatingApps_) return;
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  if (allowAppsCheck_->Checked()) {
    AppsItemClick();
  } else {
    // Only the switch is turned off; the lists are not cleared here, and the dialog starts from
    // what the phrase still holds.
    phrase->SetAppsEnabled(false);
  }
  UpdateAppsRow();
  PlaceControls();
}

// The dialog works on copies of the lists, so a cancel leaves the phrase as it was.
void TPhraseFrame::AppsItemClick() {
  TQymPhrase* phrase = Phrase();
  if (!phrase) return;
  TAppsDialogValues values;
  values.allowed = phrase->AllowedApps();
  values.declined = phrase->DeclineApps();
  if (!ShowAppsDialog(Form() ? Form()->Handle() : nullptr, values, false)) return;
  phrase->SetAllowedApps(values.allowed);
  phrase->SetDeclineApps(values.declined);
  phrase->SetAppsEnabled(true);
}

// ---------------------------------------------------------------- hints

bool TPhraseFrame::HintRequested(THintRequest& request) {
  // The application row is the phrase frame's own.
  const std::u16string* text = nullptr;
  // Only a disabled control under the pointer is answered here, with the text that goes with the
  // row; the first match wins. Anything else is left to the base frame.
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{allowAppsCheck_, allowAppsLbl_, moreLbl_})
    if (!text && !c->Enabled() && CursorOver(request, c)) text = &appsHint_;
  if (!text) return TTriggerFrame::HintRequested(request);
  request.Text = ToW(*text);
  // False when there is no text to show.
  return !text->empty();
}

// ---------------------------------------------------------------- layout

// At 96 dpi: the description on top, the content label with the add-macro
// button, the content filling what the lower rows leave, then the
// shortcut, the autotext with the lists beside it, the three options and
// the application row.
void TPhraseFrame::PlaceControls() {
  // The window's size is brought down to 96 dpi, and the bounds below are counted in that measure.
  // Captions and visibility must be settled before the call, because the lower rows depend on
  // them.
  RECT client{};
  if (HandleAllocated()) GetClientRect(WindowHandle(), &client);
  // The lower limit keeps widths and heights positive while the window is tiny or not created yet.
  const int width = std::max(300, MulDiv(client.right, 96, Dpi()));
  const int height = std::max(300, MulDiv(client.bottom, 96, Dpi()));
  const int inner = width - 16;
  const TTriggerLayout layout = Phrase() ? TriggerLayout() : TTriggerLayout{};
  int y = 8;
  descLbl_->SetBounds(8, y, inner, 15);
  y += 21;
  desc_->SetBounds(8, y, inner, 23);
  y += 23 + 12;
  contentLbl_->SetBounds(8, y + 5, inner - 120, 15);
  addMacroBtn_->SetBounds(8 + inner - 110, y, 110, 25);
  y += 25 + kRowGap;
  const int lower = LowerPanelHeight(layout);
  // The content gets at least 40: y is 95 here, so with a height of 300 and lower rows of 220 it
  // ends at 135 and not at 80, and the lower rows are pushed down.
  const int contentBottom = std::max(y + 40, height - lower);
  const int contentHeight = contentBottom - y;
  // The controls of all views are placed in the same area, hidden ones too, so switching the view
  // needs no other arithmetic.
  memo_->SetBounds(8, y, inner, contentHeight);
  htmlBar_->SetBounds(8, y, inner, 26);
  // The message goes straight to the tool bar and takes real pixels, so the size is scaled by hand
  // here. It needs an existing window, hence the test.
  if (htmlBar_->HandleAllocated())
    SendMessageW(htmlBar_->WindowHandle(), TB_SETBUTTONWIDTH, 0, MAKELPARAM(Scaled(kToolButton), Scaled(kToolButton)));
  // The line over a read-only view takes up to three lines where the tool
  // bar would stand.
  const int htmlTop = htmlKept_ ? 46 : 28;
  htmlNoteLbl_->SetBounds(8, y, inner, 42);
  // What stands above takes 46 with the note or 28 with the bar: of a content height of 200, 154
  // or 172 remain for the view, and never less than 20.
  htmlView_->SetBounds(8, y + htmlTop, inner, std::max(20, contentHeight - htmlTop));
  image_->SetBounds(8, y, inner, contentHeight);
  docLbl_->SetBounds(8, y, inner, std::min(contentHeight, 60));
  richBar_->SetBounds(8, y, inner, 26);
  // Buttons of one width, so that the bar reads as one row of tools.
  if (richBar_->HandleAllocated())
    SendMessageW(richBar_->WindowHandle(), TB_SETBUTTONWIDTH, 0, MAKELPARAM(Scaled(kToolButton), Scaled(kToolButton)));
  rich_->SetBounds(8, y + 28, inner, std::max(20, contentHeight - 28));
  y = contentBottom + 15;
  y = PlaceTriggerRows(y, inner);
  // The case check box answers for all three options: they are placed together or not at all.
  if (caseCheck_->Visible()) {
    for (TUniCheckBox* c : {caseCheck_, remCharCheck_, autoPasteCheck_}) {
      c->SetBounds(8, y, inner, 19);
      y += 19 + 6;
    }
    y += 6;
  }
  if (allowAppsCheck_->Visible()) {
    allowAppsCheck_->SetBounds(8, y, 18, 19);
    const SIZE label = MessageTextSize96(allowAppsLbl_->Caption(), 0, Dpi());
    // A long caption is cut at inner - 100 so that the labels after it keep their room: with an
    // inner width of 384 the label gets at most 284.
    const int labelWidth = std::min<int>(label.cx + 4, inner - 100);
    allowAppsLbl_->SetBounds(28, y + 2, labelWidth, 15);
    int x = 28 + labelWidth + 2;
    // Each label starts where the one before ends, so that the three read as one word in brackets.
    for (TUniLabel* l : {oALbl_, moreLbl_, cALbl_}) {
      const SIZE s = MessageTextSize96(l->Caption(), 0, Dpi());
      l->SetBounds(x, y + 2, s.cx + 1, 15);
      x += s.cx + 1;
    }
  }
}

// Field 3 is the content, and only the plain view has an edit to offer for it; in the other views
// the result is null and callers must expect that.
TUniCustomEdit* TPhraseFrame::SearchFieldEdit(int field) {
  if (field == 3) return view_ == cvPlain ? memo_ : nullptr;
  return TTriggerFrame::SearchFieldEdit(field);
}

}  // namespace qym
