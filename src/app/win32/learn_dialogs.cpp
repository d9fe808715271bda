/*
 * Lays out and runs two dialogs: one collects sentences from a file, phrases or sent mail and lets
 * the user filter and sort them before learning, the other lists dictionary words to block or
 * clear. Both lists are virtual: they hold a row count, and rows are drawn from shown_ or the
 * model, so the count has to follow each change there. In the learn dialog the sources end in
 * CollectSentences, which fills sentences_; FillList then takes the pointers of the filtered
 * sentences into shown_. cancelled_ carries the outcome back to the method that started the
 * collection.
 */
#include "app/win32/learn_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>

#include "base/streams.h"
#include "base/string_list.h"
#include "base/wide_strings.h"
#include "learn/learn_text_file.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "controls/unicode/wait_form.h"
#include "app/win32/small_dialog_forms.h"
#include "base/date_time.h"
#include "services/process_folders.h"
#include "services/translator.h"

namespace qym {

namespace {

// Measures at 96 dpi.
constexpr int kMargin = 8;
// The least width of a button; ButtonWidth96 goes beyond it for long captions.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// Also the least height the layouts give a list, so that one row stays visible in a small window.
constexpr int kRowHeight = 16;
constexpr int kTextInset = 5;
constexpr UINT_PTR kFilterTimer = 1;
constexpr UINT kFilterDelay = 1000;

// Language texts.
constexpr int txtCollecting = 879;
constexpr int txtShownCount = 757;
constexpr int txtOpenTitle = 735;
constexpr int txtOpenFilter = 736;
constexpr int txtQuestion = 840;
constexpr int txtClearDictionary = 884;
constexpr int txtClearBlocked = 886;
constexpr int txtDictionary = 651;
constexpr int txtWordCount = 654;
constexpr int txtInformation = 837;
constexpr int txtAttention = 823;
constexpr int txtReadMailNotice = 885;
constexpr int txtReadingMail = 888;
constexpr int txtManyMails = 923;
// What the mail source filters by at first.
constexpr int kMailMinLength = 25;
constexpr int kMailMinCount = 2;

// Looks the text up by number in the current language, with the English text as the fallback.
std::wstring LangText(int number, const wchar_t* english) {
  return ToW(Translator().GetStringDef(number, FromW(english)));
}

// Gives a new control its English caption and ties the text number to its window. Returns the
// control itself so that the constructors can create, number and keep a pointer in one statement.
template <class Control>
Control& Numbered(Control& control, int number, const wchar_t* caption) {
  control.SetCaption(caption);
  SetTextNumber(control.Handle(), number);
  return control;
}

// Measures the caption without its accelerator marks, as they take no room on the button, and adds
// 24 for the space around the text. A text 60 wide gives 84; one 40 wide would give 64 and gets
// the minimum of 75.
int ButtonWidth96(TUniButton& button) {
  std::wstring text;
  for (wchar_t c : button.Caption())
    if (c != L'&') text += c;
  return std::max(kButtonWidth, int(MessageTextSize96(text, 0, button.Dpi()).cx) + 24);
}

// Unlike the button version this keeps a doubled ampersand as one character: "a&&b" is measured as
// "a&b", while "co&unt" is measured as "count".
int LabelWidth96(TUniLabel& label) {
  std::wstring text;
  const std::wstring caption = label.Caption();
  for (size_t i = 0; i < caption.size(); ++i)
    if (caption[i] != L'&' || (i + 1 < caption.size() && caption[i + 1] == L'&')) text += caption[i];
  return int(MessageTextSize96(text, 0, label.Dpi()).cx) + 2;
}

// The client size at 96 dpi.
SIZE ClientSize96(TUniForm& form) {
  // The client rectangle starts at 0,0, so right and bottom are the width and height in pixels. At
  // 144 dpi, 840 pixels become 560.
  RECT r;
  GetClientRect(form.Handle(), &r);
  const int dpi = form.Dpi();
  return {MulDiv(r.right, 96, dpi), MulDiv(r.bottom, 96, dpi)};
}

// The smallest window the form may become: `width` x `height` at 96 dpi.
void LimitTrackSize(TUniForm& form, LPARAM lParam, int width, int height) {
  // Windows reads the limits back from this structure in pixels of the form's dpi, hence the
  // scaling.
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  info->ptMinTrackSize.x = form.Scaled(width);
  info->ptMinTrackSize.y = form.Scaled(height);
}

// A row of an owner-drawn list: the text from the left, the count
// right-aligned, in the colours of a selected or a plain row.
void DrawTextRow(const DRAWITEMSTRUCT& item, const std::wstring& text, int textRight, const std::wstring& count,
                 int dpi) {
  HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  // The background goes first because both texts are drawn transparently; without it, the old
  // content of a reused row would show through.
  FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_MENUHILIGHT : COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? RGB(255, 255, 255) : GetSysColor(COLOR_WINDOWTEXT));
  const int inset = MulDiv(kTextInset, dpi, 96);
  RECT r = item.rcItem;
  r.left += inset;
  // The text ends at textRight or at the row's edge, whichever comes first, so a column wider than
  // the row cannot push it outside. Longer text is cut with an ellipsis.
  r.right = std::min<LONG>(r.right, textRight);
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The count starts again from the whole row, since the rectangle was narrowed for the text.
  r = item.rcItem;
  r.right -= inset;
  DrawTextW(dc, count.c_str(), int(count.size()), &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

// Every control has its window from the start.
void CreateWindows(TUniWinControl& control) {
  // Asking for the handle creates the window when there is none yet. The parent goes before its
  // children.
  control.Handle();
  for (const auto& child : control.Controls()) CreateWindows(*child);
}

// The list stores no strings. Its owner has to set the row count and draw each row in OnDrawItem.
TUniListBox& RowList(TUniWinControl& parent) {
  auto& list = parent.Add<TUniListBox>();
  list.SetStyle(lbVirtualOwnerDraw);
  list.SetItemHeight(kRowHeight);
  list.SetTabStop(true);
  return list;
}

}  // namespace

// ------------------------------------------------------------ header bar

void TSortHeader::CreateParams(TCreateParams& params) {
  // The header class must be registered before a window of it can be created. The static
  // initializer does this once, at the first header, and later headers skip it.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)registered;
  TUniWinControl::CreateParams(params);
  params.SystemClass = WC_HEADERW;
  params.Style |= HDS_BUTTONS | HDS_HORZ | HDS_FULLDRAG;
}

// Sections may be set before the window exists; they are kept in captions_ and widths_ and reach
// the control here.
void TSortHeader::WindowCreated() {
  TUniWinControl::WindowCreated();
  ApplySections();
}

void TSortHeader::SetSections(const std::vector<std::wstring>& captions) {
  captions_ = captions;
  // Sections that already had a width keep it; new ones start at 100.
  widths_.resize(captions.size(), 100);
  ApplySections();
}

// Rebuilds the control's items from the stored captions, widths and sort state. Without a window
// it does nothing, as WindowCreated calls it again.
void TSortHeader::ApplySections() {
  if (!HandleAllocated()) return;
  HWND h = WindowHandle();
  while (SendMessageW(h, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessageW(h, HDM_DELETEITEM, 0, 0);
  for (size_t i = 0; i < captions_.size(); ++i) {
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<wchar_t*>(captions_[i].c_str());
    item.cxy = Scaled(widths_[i]);
    // The second section is right-aligned to stand over the right-aligned counts that DrawTextRow
    // paints.
    item.fmt = HDF_STRING | (i == 1 ? HDF_RIGHT : HDF_LEFT);
    if (int(i) == sortSection_) item.fmt |= ascending_ ? HDF_SORTUP : HDF_SORTDOWN;
    SendMessageW(h, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
}

void TSortHeader::SetSectionWidth(int section, int width96) {
  if (section < 0 || size_t(section) >= widths_.size() || widths_[size_t(section)] == width96) return;
  // The width is stored before the control is told. The change notice this message causes then
  // finds the same width in Notify and stops there, instead of calling OnSectionResize again.
  widths_[size_t(section)] = width96;
  if (!HandleAllocated()) return;
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  item.cxy = Scaled(width96);
  SendMessageW(WindowHandle(), HDM_SETITEMW, WPARAM(section), reinterpret_cast<LPARAM>(&item));
}

int TSortHeader::SectionWidth(int section) const {
  return section >= 0 && size_t(section) < widths_.size() ? widths_[size_t(section)] : 0;
}

// Moves the arrow to one section and takes it from the others. The state is kept as well, so a
// header whose window is created later shows the same arrow.
void TSortHeader::SetSortArrow(int section, bool ascending) {
  sortSection_ = section;
  ascending_ = ascending;
  if (!HandleAllocated()) return;
  for (size_t i = 0; i < captions_.size(); ++i) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    // The present format is read first so that only the arrow bits change; writing a fresh format
    // would lose the alignment and the text flag.
    SendMessageW(WindowHandle(), HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (int(i) == section) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
    SendMessageW(WindowHandle(), HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
}

// Handles the header control's notices. True means the notice was dealt with and result is valid;
// other messages and codes are left to the caller.
bool TSortHeader::Notify(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
  if (msg != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHEADERW*>(lParam);
  result = 0;
  switch (header->hdr.code) {
    case HDN_ITEMCLICKW:
    case HDN_ITEMCLICKA:
      if (OnSectionClick) OnSectionClick(header->iItem);
      return true;
    case HDN_ITEMCHANGEDW:
    case HDN_ITEMCHANGEDA: {
      // Item changes also arrive for text and format, as when SetSortArrow writes the arrow. Only
      // those that carry a width matter here.
      if (!header->pitem || !(header->pitem->mask & HDI_WIDTH)) return true;
      const int item = header->iItem;
      if (item < 0 || size_t(item) >= widths_.size()) return true;
      // The control reports pixels while widths_ is kept at 96 dpi, so 150 pixels at 144 dpi are
      // stored as 100.
      const int width = MulDiv(header->pitem->cxy, 96, Dpi());
      if (width == widths_[size_t(item)]) return true;
      widths_[size_t(item)] = width;
      if (OnSectionResize) OnSectionResize();
      return true;
    }
    default:
      return false;
  }
}

// ------------------------------------------------------------ learn dialog

namespace {

// The sort column (0 sentence, 1 usage) and direction, kept for the
// program's run; collected sentences come most used first.
int sortColumn = 1;
// A click on the other column keeps this direction; only a second click on the same column turns
// it round.
bool sortAscending = false;

constexpr int kLearnWidth = 560, kLearnHeight = 430;
// The usage column's width after each layout, and the least it keeps when the user drags the
// divider.
constexpr int kUsageWidth = 70;

}  // namespace

TLearnDlg::TLearnDlg()
    : TUniForm(L"TLearnDlg", L"Learn text", DialogStyle() | WS_THICKFRAME, WS_EX_DLGMODALFRAME, kLearnWidth,
               kLearnHeight) {
  SetTag(760);
  DescLabel = &Numbered(Add<TUniLabel>(), 734,
                        L"Choose the sentences to learn. Sentences used more often are suggested first.");
  DescLabel->SetWordWrap(true);
  DescLabel->SetAutoSize(false);
  DescLabel->SetShowAccelChar(false);

  DataGroup = &Numbered(Add<TUniGroupBox>(), 732, L"&Data to be imported");
  Header = &DataGroup->Add<TSortHeader>();
  Header->SetSections({L"Sentence", L"Usage"});
  Header->OnSectionClick = [this](int section) { HeaderClick(section); };
  // Keeps the two sections together as wide as the header, whichever divider was dragged. With a
  // header of 520, a sentence section dragged to 480 is held at 450 and usage gets 70; dragged to
  // 300, usage gets 220. The list is repainted because its rows take the text width from the
  // header.
  Header->OnSectionResize = [this] {
    const int width = Header->Bounds().Width;
    const int sentence = std::min(Header->SectionWidth(0), width - kUsageWidth);
    Header->SetSectionWidth(0, sentence);
    Header->SetSectionWidth(1, width - sentence);
    InvalidateRect(SentenceList->Handle(), nullptr, TRUE);
  };
  SentenceList = &RowList(*DataGroup);
  SentenceList->OnDrawItem = [this](TUniCustomListBox&, const DRAWITEMSTRUCT& item) { DrawRow(item); };
  CountLabel = &DataGroup->Add<TUniLabel>();
  CountLabel->SetShowAccelChar(false);

  FilterGroup = &Numbered(Add<TUniGroupBox>(), 731, L"Filter");
  MinLengthLabel = &Numbered(FilterGroup->Add<TUniLabel>(), 764, L"Minimum sentence &length:");
  MinLengthEdit = &FilterGroup->Add<TStdSpinEdit>();
  MinLengthEdit->SetMin(5);
  MinLengthEdit->SetMax(99);
  MinLengthEdit->SetDefaultValue(15);
  MinLengthEdit->SetPosition(15);
  MinLengthLabel->SetFocusControl(MinLengthEdit);
  MinCountLabel = &Numbered(FilterGroup->Add<TUniLabel>(), 765, L"Minimum co&unt:");
  MinCountEdit = &FilterGroup->Add<TStdSpinEdit>();
  MinCountEdit->SetMin(1);
  MinCountEdit->SetMax(999999);
  MinCountEdit->SetDefaultValue(1);
  MinCountEdit->SetPosition(1);
  MinCountLabel->SetFocusControl(MinCountEdit);
  // Connected after the starting positions are set, so that building the dialog starts no filter
  // timer.
  MinLengthEdit->OnChange = [this](TUniWinControl&) { SpinChanged(); };
  MinCountEdit->OnChange = [this](TUniWinControl&) { SpinChanged(); };

  OkBtn = &Numbered(Add<TUniButton>(), 700, L"&OK");
  OkBtn->SetDefault(true);
  // OK learns only what the list shows; an empty list is a Cancel.
  OkBtn->OnClick = [this](TUniWinControl&) { SetModalResult(shown_.empty() ? mrCancel : mrOk); };
  CancelBtn = &Numbered(Add<TUniButton>(), 701, L"&Cancel");
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);

  lastMinLength_ = MinLengthEdit->Position();
  lastMinCount_ = MinCountEdit->Position();
  OnShow = [this](TUniForm&) { FormShown(); };
  // Layout and EnableControls below work on finished windows, so those still without one are
  // created first.
  CreateWindows(*this);
  EnableControls();
  Layout();
}

TLearnDlg::~TLearnDlg() {
  // The allocation test keeps the destructor from creating a window just to stop its timer.
  if (HandleAllocated()) KillTimer(Handle(), kFilterTimer);
}

// Places the buttons from the bottom up and the description from the top; the data group gets what
// is left between. For a client area of 560 x 430 with a description 15 high, the buttons start at
// 397, the filter at 335 and the data group at 31 with a height of 296, which leaves the list 224.
void TLearnDlg::Layout() {
  const SIZE client = ClientSize96(*this);
  const int width = client.cx, height = client.cy;
  const int inner = width - 2 * kMargin;
  const int descHeight = std::max<int>(15, MessageTextSize96(DescLabel->Caption(), inner, Dpi()).cy);
  DescLabel->SetBounds(kMargin, kMargin, inner, descHeight);

  const int buttonTop = height - kMargin - kButtonHeight;
  const int cancelWidth = ButtonWidth96(*CancelBtn), okWidth = ButtonWidth96(*OkBtn);
  CancelBtn->SetBounds(width - kMargin - cancelWidth, buttonTop, cancelWidth, kButtonHeight);
  OkBtn->SetBounds(width - kMargin - cancelWidth - 6 - okWidth, buttonTop, okWidth, kButtonHeight);

  constexpr int kFilterHeight = 54, kSpinWidth = 60;
  const int filterTop = buttonTop - 8 - kFilterHeight;
  FilterGroup->SetBounds(kMargin, filterTop, inner, kFilterHeight);
  const int lengthLabel = LabelWidth96(*MinLengthLabel), countLabel = LabelWidth96(*MinCountLabel);
  MinLengthLabel->SetBounds(12, 25, lengthLabel, 15);
  MinLengthEdit->SetBounds(12 + lengthLabel + 6, 22, kSpinWidth, 21);
  MinCountEdit->SetBounds(inner - 12 - kSpinWidth, 22, kSpinWidth, 21);
  // The count label and edit are placed from the right edge inwards, so the gap in the middle
  // takes up any extra width.
  MinCountLabel->SetBounds(inner - 12 - kSpinWidth - 6 - countLabel, 25, countLabel, 15);

  const int dataTop = kMargin + descHeight + 8;
  const int dataHeight = filterTop - 8 - dataTop;
  DataGroup->SetBounds(kMargin, dataTop, inner, dataHeight);
  const int listWidth = inner - 24;
  Header->SetBounds(12, 22, listWidth, 22);
  SentenceList->SetBounds(12, 44, listWidth, std::max(kRowHeight, dataHeight - 44 - 28));
  CountLabel->SetBounds(12, dataHeight - 22, listWidth, 15);
  // "Sentence" fills the width, "Usage" keeps what is left.
  Header->SetSectionWidth(0, listWidth - kUsageWidth);
  Header->SetSectionWidth(1, kUsageWidth);
  InvalidateRect(Handle(), nullptr, TRUE);
}

LRESULT TLearnDlg::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      LimitTrackSize(*this, lParam, 478, 394);
      return 0;
    case WM_SIZE:
      // A minimized window has no useful client area. The button test covers a size message that
      // arrives while the constructor is still adding controls, when Layout would meet null
      // pointers.
      if (wParam != SIZE_MINIMIZED && OkBtn) Layout();
      break;
    case WM_TIMER:
      if (wParam == kFilterTimer) {
        FilterTick();
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      // Hiding forgets that a source collected sentences.
      if (!wParam) {
        // The next showing therefore starts with an empty list unless a source has collected
        // again. The timer goes too, so that no late tick refills a hidden list.
        collected_ = false;
        KillTimer(Handle(), kFilterTimer);
      }
      break;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

// Runs on each showing. Sentences just collected are filtered afresh; otherwise the list is
// emptied, and OK then counts as Cancel.
void TLearnDlg::FormShown() {
  if (collected_) {
    FillList(true);
  } else {
    shown_.clear();
    SentenceList->SetCount(0);
  }
  cancelled_ = false;
  Header->SetSortArrow(sortColumn, sortAscending);
  Layout();
  SentenceList->SetFocus();
}

// The step shared by all sources: collects from the text, proposes a minimum count and fills the
// list. On cancel or timeout it leaves cancelled_ set, collected_ unchanged and the list empty;
// callers test cancelled_ to learn which way it went.
void TLearnDlg::CollectSentences(std::u16string_view text) {
  cancelled_ = false;
  // shown_ points to sentences owned by sentences_, so it is emptied before Collect replaces them.
  // Messages are processed during the collection, and a repaint then must not follow old pointers.
  shown_.clear();
  if (SentenceList->HandleAllocated()) SentenceList->SetCount(0);
  if (wait_) {
    wait_->Translate();
    wait_->SetMessage(Translator().GetStringDef(txtCollecting, u"Collecting sentences..."));
    wait_->ShowProgress(0, 100, 0);
    wait_->ShowCancel([this] { cancelled_ = true; });
    wait_->ShowWaiting();
  }
  int shownShare = 0;
  // Called during the collection; returning false ends it. The bar is moved only when the whole
  // percentage changes: 50 of 200 gives 25, and an empty text counts as 100. Processing messages
  // is what lets a click on Cancel reach cancelled_ while the loop is busy.
  learn::TCollectDeadline deadline([&](size_t consumed, size_t total) {
    if (wait_) {
      const int share = total ? int(consumed * 100 / total) : 100;
      if (share != shownShare) wait_->SetProgress(shownShare = share);
      Application().ProcessMessages();
    }
    return !cancelled_;
  });
  // Passed by reference so that Collect works on this very object; TimedOut() below then tells a
  // timeout from the user's cancel.
  const bool done = sentences_.Collect(text, Delimiters, std::ref(deadline));
  if (wait_) {
    wait_->HideCancel();
    wait_->HideProgress();
    wait_->HideWaiting();
  }
  if (!done) {
    // A timeout sets the flag as well, so the callers treat both endings alike. Only the timeout
    // needs a message, as the user knows about a cancel.
    cancelled_ = true;
    if (deadline.TimedOut())
      ShowMessageBox(GetActiveWindow(), UTF8ToWideString(learn::CollectTimedOut()),
                     Translator().GetStringDef(823, u"Attention"), MB_OK | MB_ICONERROR);
    return;
  }
  // The proposed minimum count, without restarting the filter.
  const learn::TMinCountProposal proposal = sentences_.ProposeMinCount();
  spinEvents_ = false;
  MinCountEdit->SetPosition(proposal.Value);
  spinEvents_ = true;
  lastMinCount_ = MinCountEdit->Position();
  lastMinLength_ = MinLengthEdit->Position();
  collected_ = true;
  // The collection already comes by usage, highest first; only another remembered order needs a
  // sort, before FillList takes over the order.
  if (sortColumn != 1 || sortAscending) sentences_.Sort(sortColumn, sortAscending);
  FillList(true);
  // Has to follow FillList: EnableControls, called there, keeps this edit disabled once it is, so
  // this is the line that can enable it again.
  MinCountEdit->SetEnabled(proposal.Enabled && !sentences_.AllCountsOne());
}

// Returns true only when the dialog was shown and closed with OK. With show false the result is
// false even after a successful collection, and the sentences are then read through SentenceText
// and SentenceUseCount.
bool TLearnDlg::LearnFromFile(bool show) {
  TUniOpenDialog open;
  open.Title = LangText(txtOpenTitle, L"Learn from file");
  open.Filter = LangText(txtOpenFilter, L"Text files (*.txt)|*.txt|All files (*.*)|*.*");
  open.DefaultExt = L"txt";
  // Set ahead of the file dialog so that backing out of it counts as a cancel.
  cancelled_ = true;
  if (!open.Execute(GetActiveWindow())) return false;
  cancelled_ = false;
  // Must be set before the collection. The other two sources set it to false, so each run chooses
  // for itself.
  sentences_.AllowOneWord = true;
  std::u16string text;
  try {
    text = learn::ReadLearnTextFile(FromW(open.FileName()));
  } catch (const std::exception& e) {
    ShowMessageBox(GetActiveWindow(), UTF8ToWideString(e.what()), Translator().GetStringDef(823, u"Attention"),
                   MB_OK | MB_ICONERROR);
    cancelled_ = true;
    return false;
  }
  CollectSentences(text);
  if (cancelled_ || !show) return false;
  return ShowModal() == mrOk;
}

bool TLearnDlg::LearnFromPhrases(std::u16string_view text, bool show) {
  sentences_.AllowOneWord = false;
  CollectSentences(text);
  if (cancelled_ || !show) return false;
  return ShowModal() == mrOk;
}

// Asks for consent and for the number of days, reads the mail behind the wait window and hands the
// text to CollectSentences. Refusing either question, cancelling or an error returns false with
// cancelled_ set.
bool TLearnDlg::LearnFromOutlook(bool show, mapi::ISentMailClient& client) {
  sentences_.AllowOneWord = false;
  // Events are off so that these two changes start no filter timer. The length applies to the
  // coming collection, while the count is replaced by the proposal CollectSentences makes.
  spinEvents_ = false;
  MinLengthEdit->SetPosition(kMailMinLength);
  MinCountEdit->SetPosition(kMailMinCount);
  spinEvents_ = true;
  cancelled_ = true;
  // Taken before the wait window appears, so that the later boxes belong to the window the user
  // came from.
  HWND owner = GetActiveWindow();
  const std::u16string notice = Translator().GetStringDef(
      txtReadMailNotice, u"%appname% will now read your sent e-mails in Outlook to learn from them. This may take a while.");
  if (ShowMessageBox(owner, Translator().ReplaceAppName(notice), Translator().GetStringDef(txtInformation, u"Information"),
                     MB_OKCANCEL | MB_ICONINFORMATION | MB_TASKMODAL) != IDOK)
    return false;
  const int days = AskOutlookLearnDays();
  if (days < 0) return false;
  cancelled_ = false;
  if (wait_) {
    wait_->Translate();
    wait_->SetMessage(Translator().GetStringDef(txtReadingMail, u"Reading e-mails..."));
    wait_->ShowProgress(0, 100, 0);
    wait_->ShowCancel([this] { cancelled_ = true; });
    wait_->ShowWaiting();
  }
  // Closes the wait window on every way out of this method. Hide clears its pointer, so the
  // destructor does nothing after an explicit call.
  struct TWaitShown {
    TWaitForm* wait;
    void Hide() {
      if (!wait) return;
      wait->HideCancel();
      wait->HideProgress();
      wait->HideWaiting();
      wait = nullptr;
    }
    ~TWaitShown() { Hide(); }
  } shown{wait_};
  mapi::TSentMailText mail;
  try {
    const std::unique_ptr<mapi::ISentItemsFolder> folder = client.OpenSentItems();
    mapi::TSentMailRun run;
    run.MaxAgeDays = days;
    run.Now = Now();
    run.ConfirmMany = [&](int32_t) {
      const std::u16string many = Translator().GetStringDef(
          txtManyMails, u"The folder holds more than 2000 e-mails. Reading them takes a while. Continue?");
      // The wait window, which stays on top, steps aside for the question
      // and comes back over the window it was asked over.
      if (wait_) wait_->HideWaiting();
      const bool go = ShowMessageBox(owner, many, Translator().GetStringDef(txtAttention, u"Attention"),
                                     MB_YESNO | MB_DEFBUTTON2 | MB_ICONERROR | MB_TASKMODAL) == IDYES;
      if (wait_ && go) wait_->ShowWaiting();
      return go;
    };
    // Starts below 0 so that a first report of 0 percent is also passed on.
    int shownShare = -1;
    run.Progress = [&](int percent) {
      if (wait_ && percent != shownShare) wait_->SetProgress(shownShare = percent);
      Application().ProcessMessages();
      return !cancelled_;
    };
    mail = ReadSentMail(*folder, run);
  } catch (const std::exception& e) {
    // Hidden before the error box, which the wait window would otherwise cover.
    shown.Hide();
    ShowMessageBox(owner, UTF8ToWideString(e.what()), Translator().GetStringDef(txtAttention, u"Attention"),
                   MB_OK | MB_ICONERROR | MB_TASKMODAL);
    cancelled_ = true;
    return false;
  }
  // CollectSentences shows the same wait window with its own message and cancel handler, so this
  // use of it ends first.
  shown.Hide();
  // The reader can report the cancel itself, or the flag may have been set without the reader
  // noticing; either one discards the text.
  if (mail.Cancelled || cancelled_) {
    cancelled_ = true;
    return false;
  }
  CollectSentences(mail.Text);
  if (cancelled_ || !show) return false;
  return ShowModal() == mrOk;
}

// The index counts the rows shown, in their present order, not all collected sentences. Outside
// that range the text is empty, and SentenceUseCount gives 0.
std::u16string TLearnDlg::SentenceText(int i) const {
  return i >= 0 && size_t(i) < shown_.size() ? shown_[size_t(i)]->Text : std::u16string();
}

int TLearnDlg::SentenceUseCount(int i) const {
  return i >= 0 && size_t(i) < shown_.size() ? shown_[size_t(i)]->Count : 0;
}

void TLearnDlg::ClearSentences() {
  // The pointers go before the sentences they point to.
  shown_.clear();
  sentences_.Clear();
  if (SentenceList->HandleAllocated()) SentenceList->SetCount(0);
  EnableControls();
}

// Brings shown_, the list, the count label and the enabled state in line with sentences_. With
// refilter false the last filter result stays and just the order is taken over, which is enough
// after a sort.
void TLearnDlg::FillList(bool refilter) {
  HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (refilter) sentences_.Filter(MinLengthEdit->Position(), MinCountEdit->Position());
  shown_ = sentences_.ShownSentences();
  SentenceList->SetCount(int(shown_.size()));
  const std::u16string format = Translator().GetStringDef(txtShownCount, u"%d of %d sentences shown");
  // Each call replaces the first %d still present, so the order matters: with 12 shown of 340, the
  // first gives "12 of %d sentences shown" and the second fills in 340.
  std::u16string count = WideStringReplace(format, u"%d", FromW(std::to_wstring(shown_.size())), 0);
  count = WideStringReplace(count, u"%d", FromW(std::to_wstring(sentences_.Sentences().size())), 0);
  CountLabel->SetCaption(ToW(count));
  if (SaveFiltered) SaveFilteredList();
  EnableControls();
  SetCursor(cursor);
}

// Writes the rows shown to the desktop, one sentence per line. A failed write is swallowed so that
// it cannot disturb the filtering.
void TLearnDlg::SaveFilteredList() {
  TUniStringList lines;
  for (const learn::TCollectedSentence* s : shown_) lines.Add(s->Text);
  try {
    lines.SaveToFile(DesktopDir() + u"learneddata_filtered.txt");
  } catch (const std::exception&) {
    // A diagnostic copy only.
  }
}

void TLearnDlg::EnableControls() {
  const bool any = !sentences_.Sentences().empty();
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{FilterGroup, MinLengthLabel, MinLengthEdit,
                                                                  DataGroup, Header, SentenceList, CountLabel})
    c->SetEnabled(any);
  // When every sentence was used once, a minimum count has nothing to separate, so its label and
  // edit are disabled.
  const bool counts = any && !sentences_.AllCountsOne();
  MinCountLabel->SetEnabled(counts);
  // Can keep or remove the enabled state but not give it back, so that a filter run does not undo
  // the proposal's choice to disable the edit.
  MinCountEdit->SetEnabled(counts && MinCountEdit->Enabled());
  if (!counts) MinCountEdit->SetEnabled(false);
}

void TLearnDlg::SpinChanged() {
  if (!spinEvents_ || !HandleAllocated()) return;
  lastMinLength_ = MinLengthEdit->Position();
  lastMinCount_ = MinCountEdit->Position();
  // Setting a timer with the same id restarts it, so each further change puts the filter off by
  // another full delay.
  SetTimer(Handle(), kFilterTimer, kFilterDelay, nullptr);
}

// The filter applies one quiet second after the last change.
void TLearnDlg::FilterTick() {
  // A window timer repeats until it is killed, and the filter should run once per pause.
  KillTimer(Handle(), kFilterTimer);
  const int length = MinLengthEdit->Position(), count = MinCountEdit->Position();
  if (length == lastMinLength_ && count == lastMinCount_) {
    FillList(true);
    return;
  }
  // A position that changed without SpinChanged storing it counts as a new change and waits out
  // another delay.
  lastMinLength_ = length;
  lastMinCount_ = count;
  SetTimer(Handle(), kFilterTimer, kFilterDelay, nullptr);
}

// From usage descending, a click on the sentence section sorts sentences descending, and a second
// click turns them ascending. The choice outlives the dialog.
void TLearnDlg::HeaderClick(int section) {
  if (section != 0 && section != 1) return;
  if (section == sortColumn)
    sortAscending = !sortAscending;
  else
    sortColumn = section;
  Header->SetSortArrow(sortColumn, sortAscending);
  HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  sentences_.Sort(sortColumn, sortAscending);
  SetCursor(cursor);
  FillList(false);
}

void TLearnDlg::DrawRow(const DRAWITEMSTRUCT& item) {
  // An empty list can ask for item -1, to draw its focus. The second test covers rows asked for
  // while the count and shown_ differ.
  if (item.itemID == UINT(-1) || item.itemID >= shown_.size()) return;
  const learn::TCollectedSentence& s = *shown_[item.itemID];
  // The list starts at the same left edge as the header, so the section's width is also where the
  // row's text has to end.
  const int textRight = item.rcItem.left + Scaled(Header->SectionWidth(0));
  DrawTextRow(item, ToW(s.Text), textRight, std::to_wstring(s.Count), Dpi());
}

// --------------------------------------------------------- word list dialog

namespace {
constexpr int kWordsWidth = 440, kWordsHeight = 440;
}

TRemWordsDlg::TRemWordsDlg(IWordListDictionary& dictionary)
    : TUniForm(L"TRemWordsDlg", L"Delete words", DialogStyle() | WS_THICKFRAME, WS_EX_DLGMODALFRAME, kWordsWidth,
               kWordsHeight),
      model_(dictionary) {
  SetTag(670);
  DescLabel = &Numbered(Add<TUniLabel>(), 671, L"Learned words are offered as suggestions while you type.");
  DescLabel->SetWordWrap(true);
  DescLabel->SetAutoSize(false);
  DescLabel->SetShowAccelChar(false);
  DictLabel = &Add<TUniLabel>();
  WordList = &RowList(*this);
  WordList->OnDrawItem = [this](TUniCustomListBox&, const DRAWITEMSTRUCT& item) { DrawRow(item); };
  DictLabel->SetFocusControl(WordList);
  FindEdit = &Add<TUniEdit>();
  FindEdit->SetTabStop(true);
  FindEdit->OnChange = [this](TUniWinControl&) { FindChanged(); };
  BlockBtn = &Numbered(Add<TUniButton>(), 653, L"&Block");
  BlockBtn->OnClick = [this](TUniWinControl&) { BlockClick(); };
  // A click on a word puts it into the find edit.
  WordList->OnClick = [this](TUniWinControl&) {
    const int i = WordList->ItemIndex();
    if (i < 0 || size_t(i) >= model_.Words().size()) return;
    const int kept = i;
    FindEdit->SetCaption(ToW(TrimRight(model_.Words()[size_t(i)].Text)));
    // Changing the edit can run FindChanged, which selects whatever row the model finds for the
    // text. The clicked row is put back so that BlockClick gets the index the user chose.
    WordList->SetItemIndex(kept);
  };
  BlockedLabel = &Numbered(Add<TUniLabel>(), 650, L"Bloc&ked words:");
  BlockedMemo = &Add<TUniMemo>();
  BlockedMemo->SetTabStop(true);
  BlockedMemo->SetWordWrap(false);
  BlockedLabel->SetFocusControl(BlockedMemo);
  ClearDictBtn = &Numbered(Add<TUniButton>(), 673, L"Clear d&ictionary");
  // The count is set to 0 by hand because the list does not watch the model; Layout then renews
  // the number of words in the label.
  ClearDictBtn->OnClick = [this](TUniWinControl&) {
    if (!Ask(txtClearDictionary)) return;
    model_.ClearDictionary();
    WordList->SetCount(0);
    Layout();
  };
  ClearBlockedBtn = &Numbered(Add<TUniButton>(), 652, L"Clear blocked wo&rds");
  // Empties just the memo. The model takes over its text when BlockedWords or BlockClick next
  // reads it, and Layout hides the blocked column.
  ClearBlockedBtn->OnClick = [this](TUniWinControl&) {
    if (!Ask(txtClearBlocked)) return;
    BlockedMemo->SetCaption(L"");
    Layout();
  };
  CloseBtn = &Numbered(Add<TUniButton>(), 675, L"&Close");
  // The button answers both Enter and Esc, so closing with either makes Execute return true.
  CloseBtn->SetModalResult(mrOk);
  CloseBtn->SetDefault(true);
  CloseBtn->SetCancel(true);
  OnShow = [this](TUniForm&) {
    Layout();
    FindEdit->SetFocus();
  };
  CreateWindows(*this);
}

// Removes spaces only, and only at the end; tabs and leading spaces stay.
std::u16string TRemWordsDlg::TrimRight(std::u16string text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

void TRemWordsDlg::SetBlockedWords(const std::u16string& lines) { BlockedMemo->SetCaption(ToW(lines)); }

// The memo holds the user's latest edits, so they are passed to the model first; the caller gets
// the lines as the model returns them.
std::u16string TRemWordsDlg::BlockedWords() {
  model_.SetBlockedLines(FromW(BlockedMemo->Caption()));
  return model_.BlockedLines();
}

// Loads the words and resets the search. The list's count must follow Load, as rows are drawn
// straight from the model.
void TRemWordsDlg::Prepare() {
  model_.Load();
  WordList->SetCount(int(model_.Words().size()));
  FindEdit->SetCaption(L"");
  // Called directly so that the selection and the Block button fit the new words even when the
  // edit was already empty.
  FindChanged();
  Layout();
}

bool TRemWordsDlg::Execute(HWND owner) {
  Prepare();
  SetFormOwner(*this, owner);
  CenterOnWindow(*this, owner);
  return ShowModal() == mrOk;
}

void TRemWordsDlg::SetMinBlockLength(int value) { model_.MinBlockLength = value; }

// Uses one column, or two when the memo holds blocked words. For a client width of 440 the inner
// width is 424: two columns of 206 with a gap of 12 put the right one at 226, ending at 432. The
// dictionary label is counted anew here, so methods that change the words call Layout afterwards.
void TRemWordsDlg::Layout() {
  const SIZE client = ClientSize96(*this);
  const int width = client.cx, height = client.cy;
  const int inner = width - 2 * kMargin;
  const int descHeight = std::max<int>(15, MessageTextSize96(DescLabel->Caption(), inner, Dpi()).cy);
  DescLabel->SetBounds(kMargin, kMargin, inner, descHeight);
  const bool blocked = !BlockedMemo->Caption().empty();

  const int closeWidth = ButtonWidth96(*CloseBtn);
  const int closeTop = height - kMargin - kButtonHeight;
  CloseBtn->SetBounds((width - closeWidth) / 2, closeTop, closeWidth, kButtonHeight);
  const int clearTop = closeTop - 10 - kButtonHeight;

  const int top = kMargin + descHeight + 10;
  const int column = blocked ? (inner - 12) / 2 : inner;
  const std::u16string dictionary = Translator().GetStringDef(txtDictionary, u"&Dictionary");
  DictLabel->SetCaption(ToW(model_.DictionaryCaption(dictionary, CountText(
                      int64_t(model_.Words().size()), [](int n) { return Translator().GetStringDef(n, u""); },
                      txtWordCount, u" (%d words):", 2549, u" (%d word):"))));
  DictLabel->SetBounds(kMargin, top, column, 15);
  const int findTop = clearTop - 10 - kButtonHeight;
  WordList->SetBounds(kMargin, top + 18, column, std::max(kRowHeight, findTop - 6 - top - 18));
  const int blockWidth = ButtonWidth96(*BlockBtn);
  FindEdit->SetBounds(kMargin, findTop + 2, column - blockWidth - 6, 21);
  BlockBtn->SetBounds(kMargin + column - blockWidth, findTop, blockWidth, kButtonHeight);

  BlockedLabel->SetVisible(blocked);
  BlockedMemo->SetVisible(blocked);
  ClearBlockedBtn->SetVisible(blocked);
  if (blocked) {
    const int right = kMargin + column + 12;
    BlockedLabel->SetBounds(right, top, column, 15);
    // Reaches down to the lower edge of the Block button, so both columns end at the same height.
    BlockedMemo->SetBounds(right, top + 18, column, findTop + kButtonHeight - top - 18);
    ClearDictBtn->SetBounds(kMargin, clearTop, column, kButtonHeight);
    ClearBlockedBtn->SetBounds(right, clearTop, column, kButtonHeight);
  } else {
    ClearDictBtn->SetBounds(kMargin, clearTop, inner, kButtonHeight);
  }
  InvalidateRect(Handle(), nullptr, TRUE);
}

LRESULT TRemWordsDlg::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO:
      LimitTrackSize(*this, lParam, 388, 421);
      return 0;
    case WM_SIZE:
      // As in the other dialog, the button test skips size messages from the time before the
      // controls exist.
      if (wParam != SIZE_MINIMIZED && CloseBtn) Layout();
      break;
    case WM_COMMAND:
      // Leaving the memo shows or hides it by what it holds.
      if (BlockedMemo && reinterpret_cast<HWND>(lParam) == BlockedMemo->WindowHandle() &&
          HIWORD(wParam) == EN_KILLFOCUS)
        Layout();
      break;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

void TRemWordsDlg::FindChanged() {
  const std::u16string text = FromW(FindEdit->Caption());
  // Selects the row the model finds for the typed text, so the list follows the typing.
  WordList->SetItemIndex(model_.Find(text));
  BlockBtn->SetEnabled(model_.BlockEnabled(text));
}

// Moves the chosen or typed word to the blocked ones and gets the dialog ready for the next.
void TRemWordsDlg::BlockClick() {
  // Lines typed into the memo by hand go to the model first; otherwise writing the model's lines
  // back below would drop them.
  model_.SetBlockedLines(FromW(BlockedMemo->Caption()));
  // The selection and the text are both read before the edit is cleared, since clearing it can
  // change the selection. The controls are refreshed only if the model reports that it blocked
  // something.
  if (model_.Block(WordList->ItemIndex(), FromW(FindEdit->Caption()))) {
    BlockedMemo->SetCaption(ToW(model_.BlockedLines()));
    WordList->SetCount(int(model_.Words().size()));
  }
  FindEdit->SetCaption(L"");
  // The first blocked word makes the memo appear, and Layout is what shows it.
  Layout();
  // The next word can be typed at once.
  FindEdit->SetFocus();
}

void TRemWordsDlg::DrawRow(const DRAWITEMSTRUCT& item) {
  if (item.itemID == UINT(-1) || item.itemID >= model_.Words().size()) return;
  const TListedWord& word = model_.Words()[item.itemID];
  // There is no header here, so the text simply stops 25 units before the right edge to leave room
  // for the count.
  DrawTextRow(item, ToW(word.Text), item.rcItem.right - Scaled(25), std::to_wstring(word.Count), Dpi());
}

// The second button is the default, so pressing Enter by habit answers No and nothing is cleared.
bool TRemWordsDlg::Ask(int text) {
  return ShowMessageBox(Handle(), Translator().GetString(text), Translator().GetStringDef(txtQuestion, u"Question"),
                        MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

}  // namespace qym
