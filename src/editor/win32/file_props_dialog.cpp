/*
 * Shows the facts of a phrase file as rows of a caption and a value, in a window whose height
 * follows its texts. The constructor only makes the controls. `Fill` has `FilePropertyRows` turn
 * the file into finished strings, giving it the callbacks of `SystemFileFacts`, puts the strings
 * into the labels and has the window laid out. `UniFormShow` is that layout and also runs when the
 * form is shown, so it works from the labels and `showsTimes_` alone. It decides as well whether
 * the path is a link, which the hand cursor of `TPathLabel` follows.
 */
#include "editor/win32/file_props_dialog.h"

#include <shellapi.h>

#include <algorithm>

#include "base/file_system.h"
#include "controls/unicode/message_forms.h"
#include "editor/win32/hidden_dialog.h"
#include "services/file_facts.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"
#include "store/phrase_file.h"

namespace qym {
namespace {

constexpr int kClientWidth = 360;
constexpr int kButtonWidth = 75;

TTextOf LanguageTextOf() {
  return [](int number, const std::u16string& english) { return Translator().GetStringDef(number, english); };
}

}  // namespace

TFileSystemFacts SystemFileFacts() {
  TFileSystemFacts facts;
  facts.Size = [](const std::u16string& file) { return GetWideFileSize(file); };
  facts.Date = [](const std::u16string& file, int kind) { return GetFileDate(file, kind); };
  facts.ShortDate = [](TDateTime date) { return FromW(ShortDateText(date)); };
  return facts;
}

LRESULT TPathLabel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning TRUE ends the handling of the message; passed on, it would let the default cursor
  // replace the hand.
  if (msg == WM_SETCURSOR && Link) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  return TClickLabel::WndProc(msg, wParam, lParam);
}

TFilePropsDlg::TFilePropsDlg() : TUniForm(L"TFilePropsDlg", L"", DialogStyle(), WS_EX_DLGMODALFRAME, kClientWidth, 200) {
  SetTag(2200);
  SetCaption(LangText(2200, u"Properties"));
  // Makes one row: the caption label goes out through the reference, the value label is the
  // result. Accelerators are off so that an ampersand in a text is drawn as it is, and the value
  // does not size itself because `UniFormShow` sets its bounds.
  auto row = [this](TUniLabel*& caption, int number, const char16_t* english, const wchar_t* name) {
    caption = &Add<TUniLabel>();
    caption->SetCaption(LangText(number, english));
    caption->SetShowAccelChar(false);
    TUniLabel* data = &Add<TUniLabel>();
    data->SetName(name);
    data->SetShowAccelChar(false);
    data->SetAutoSize(false);
    return data;
  };
  PathLbl = &Add<TUniLabel>();
  PathLbl->SetCaption(LangText(2201, u"Path:"));
  PathLbl->SetShowAccelChar(false);
  PathDataLbl = &Add<TPathLabel>();
  PathDataLbl->SetName(L"PathDataLbl");
  PathDataLbl->SetShowAccelChar(false);
  PathDataLbl->SetAutoSize(false);
  PathDataLbl->SetWordWrap(true);
  PathDataLbl->OnClick = [this](TUniWinControl&) { PathDataLblClick(); };
  SizeDataLbl = row(SizeLbl, 2202, u"Size:", L"SizeDataLbl");
  CreatedDataLbl = row(CreatedLbl, 2203, u"Created:", L"CreatedDataLbl");
  ModDataLbl = row(ModLbl, 2204, u"Modified:", L"ModDataLbl");
  ItemsDataLbl = row(ItemsLbl, 2205, u"Items:", L"ItemsDataLbl");
  ItemsDataLbl->SetWordWrap(true);
  FolderDataLbl = row(FolderLbl, 2210, u"Folders:", L"FolderDataLbl");
  FolderDataLbl->SetWordWrap(true);
  ReadDataLbl = row(ReadLbl, 2206, u"Read only:", L"ReadDataLbl");
  OKBtn = &Add<TUniButton>();
  OKBtn->SetCaption(LangText(813, u"&OK"));
  OKBtn->SetModalResult(mrOk);
  // One button is both default and cancel, so Enter and Esc close the window alike.
  OKBtn->SetDefault(true);
  OKBtn->SetCancel(true);
  OKBtn->SetTabStop(true);
  OnShow = [this](TUniForm&) { UniFormShow(); };
}

void TFilePropsDlg::Fill(const TCustomQymFile& file) { Fill(FilePropertyRows(file, SystemFileFacts(), LanguageTextOf())); }

void TFilePropsDlg::Fill(const TFilePropertyRows& rows) {
  PathDataLbl->SetCaption(ToW(rows.Path));
  SizeDataLbl->SetCaption(ToW(rows.Size));
  CreatedDataLbl->SetCaption(ToW(rows.Created));
  ModDataLbl->SetCaption(ToW(rows.Modified));
  ItemsDataLbl->SetCaption(ToW(rows.Items));
  FolderDataLbl->SetCaption(ToW(rows.Folders));
  ReadDataLbl->SetCaption(ToW(rows.ReadOnly));
  // Kept for `UniFormShow`, which must leave out the same rows that are hidden here.
  showsTimes_ = rows.ShowsTimes;
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{SizeLbl, SizeDataLbl, CreatedLbl, CreatedDataLbl,
                                                                  ModLbl, ModDataLbl})
    c->SetVisible(showsTimes_);
  // New texts may wrap to another number of lines, so the rows are placed again even when the
  // window already shows.
  UniFormShow();
}

void TFilePropsDlg::UniFormShow() {
  const int dpi = WindowDpi(Handle());
  const int dataWidth = kClientWidth - kPropsDataLeft - 12;
  // A wrapping label is measured within the width of the value column, another one as a single
  // line (width 0); an empty text still gets 15.
  auto height = [dpi, dataWidth](TUniLabel& label) {
    return std::max<int>(15, MessageTextSize96(label.Caption(), label.WordWrap() ? dataWidth : 0, dpi).cy);
  };
  TFilePropsMeasures m;
  m.ClientWidth = kClientWidth;
  // The read-only value gives the height of every row that does not wrap.
  m.LabelHeight = height(*ReadDataLbl);
  m.PathHeight = height(*PathDataLbl);
  m.ItemsHeight = height(*ItemsDataLbl);
  m.FoldersHeight = height(*FolderDataLbl);
  const TFilePropsLayout l = LayoutFilePropsDialog(m, showsTimes_);
  auto place = [&](TUniLabel& caption, TUniLabel& data, int top, int dataHeight) {
    // Captions are right-aligned by hand: one 40 wide starts 40 left of `kPropsCaptionRight`.
    const int width = MessageTextSize96(caption.Caption(), 0, dpi).cx;
    caption.SetBounds(kPropsCaptionRight - width, top, width, m.LabelHeight);
    data.SetBounds(kPropsDataLeft, top, dataWidth, dataHeight);
  };
  place(*PathLbl, *PathDataLbl, l.PathTop, m.PathHeight);
  place(*SizeLbl, *SizeDataLbl, l.SizeTop, m.LabelHeight);
  place(*CreatedLbl, *CreatedDataLbl, l.CreatedTop, m.LabelHeight);
  place(*ModLbl, *ModDataLbl, l.ModifiedTop, m.LabelHeight);
  place(*ItemsLbl, *ItemsDataLbl, l.ItemsTop, m.ItemsHeight);
  place(*FolderLbl, *FolderDataLbl, l.FoldersTop, m.FoldersHeight);
  place(*ReadLbl, *ReadDataLbl, l.ReadOnlyTop, m.LabelHeight);
  OKBtn->SetBounds((kClientWidth - kButtonWidth) / 2, l.ButtonTop, kButtonWidth, m.ButtonHeight);
  SetClientSize(kClientWidth, l.ClientHeight);
  // The path is a link while it names a file that exists.
  PathDataLbl->Link = WideFileExists(FromW(PathDataLbl->Caption()));
  PathDataLbl->SetHint(PathDataLbl->Link ? LangText(2220, u"Click to open the folder of the file") : L"");
}

void TFilePropsDlg::PathDataLblClick() {
  const std::u16string path = FromW(PathDataLbl->Caption());
  // A file deleted meanwhile leaves the label inert.
  if (!WideFileExists(path)) return;
  ShellExecuteW(nullptr, L"open", L"explorer.exe", ToW(ShowInFolderParameters(path)).c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace qym
