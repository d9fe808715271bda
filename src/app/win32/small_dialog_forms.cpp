/*
 * Builds the program's small modal dialogs and turns their answers into plain values. A
 * constructor creates the controls and their fixed properties; the texts come afterwards, from the
 * translator by text number or from the caller through a Prepare or Set method. Positions depend
 * on the measured texts, so layout has to follow them, and several dialogs lay themselves out
 * again in OnShow. The free functions keep a dialog on the stack, show it and read its controls
 * before it is destroyed. Layout numbers are in 96 dpi units.
 */
#include "app/win32/small_dialog_forms.h"

#include <shellapi.h>

#include <algorithm>

#include "controls/unicode/uni_translate.h"
#include "services/help_topics.h"
#include "services/small_dialogs.h"
#include "services/translator.h"

namespace qym {
namespace {

// Gives a control its text number for the translator.
template <class Control>
Control& Numbered(Control& control, int number) {
  SetTextNumber(control.Handle(), number);
  return control;
}

// The width a control takes on the screen, at 96 dpi (rounded up).
int Width96(TUniWinControl& control) {
  RECT r;
  GetWindowRect(control.Handle(), &r);
  const int dpi = control.Dpi();
  // Adding dpi - 1 rounds up, so that a neighbour placed by this width does not cover the last
  // pixels. At 120 dpi, 101 pixels are 80.8 units and give 81.
  return ((r.right - r.left) * 96 + dpi - 1) / dpi;
}

// A push button whose caption fits: at least 75 wide.
int ButtonWidth96(TUniButton& button) {
  std::wstring text;
  // The "&" only marks the access key and is not drawn, so it must not count towards the width.
  for (wchar_t c : button.Caption())
    if (c != L'&') text += c;
  // The 24 is room beside the text: a text of 60 gives a button of 84, one of 40 stays at the
  // minimum of 75.
  return std::max(75, int(MessageTextSize96(text, 0, button.Dpi()).cx) + 24);
}

TUniButton& AddButton(TUniForm& form, const wchar_t* caption, int number, int result) {
  auto& button = Numbered(form.Add<TUniButton>(), number);
  button.SetCaption(caption);
  button.SetModalResult(result);
  return button;
}

TUniLabel& AddLabel(TUniForm& form, TUniWinControl& parent, const wchar_t* caption, int number) {
  (void)form;
  auto& label = Numbered(parent.Add<TUniLabel>(), number);
  label.SetCaption(caption);
  return label;
}

// Shows a dialog modally after translating it.
int Run(TUniForm& form) {
  // Translation comes first so that a layout done in OnShow measures the translated captions.
  TranslateComponent(Translator(), &form);
  return form.ShowModal();
}

}  // namespace

// ------------------------------------------------------------- password

TPasswordForm::TPasswordForm()
    : TUniForm(L"TPasswordForm", L"", DialogStyle(), WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, 300, 100) {
  // The prompt is the caller's text: it wraps, its height is set by Prepare instead of by the
  // label itself, and an "&" in it shows as a plain character.
  Prompt = &Add<TUniLabel>();
  Prompt->SetWordWrap(true);
  Prompt->SetAutoSize(false);
  Prompt->SetShowAccelChar(false);
  Password = &Add<TUniEdit>();
  Password->SetPasswordChar(L'*');
  Ok = &Add<TUniButton>();
  Ok->SetModalResult(mrOk);
  Ok->SetDefault(true);
  Cancel = &Add<TUniButton>();
  Cancel->SetModalResult(mrCancel);
  Cancel->SetCancel(true);
  SetActiveControl(Password);
  OnShow = [](TUniForm& form) { form.BringToFront(); };
}

void TPasswordForm::Prepare(const std::u16string& caption, const std::u16string& prompt) {
  // The rows are stacked below the measured prompt. A prompt 30 high puts the field at 43 and the
  // buttons at 79, and makes the client area 117 high. The buttons start at (300 - 140 - 6) / 2 =
  // 77, which leaves 77 on the right as well.
  constexpr int kWidth = 300, kButtonWidth = 70;
  SetCaption(ToW(caption));
  Prompt->SetCaption(ToW(prompt));
  // InputPassword does not run TranslateComponent on this form, so the button texts are fetched
  // here by number.
  Ok->SetCaption(ToW(TranslatorText(813, u"&OK")));
  Cancel->SetCaption(ToW(TranslatorText(814, u"&Cancel")));
  const int promptHeight = MessageTextSize96(ToW(prompt), kWidth - 12, Dpi()).cy;
  Prompt->SetBounds(6, 8, kWidth - 12, promptHeight);
  const int editTop = 8 + promptHeight + 5;
  Password->SetBounds(6, editTop, kWidth - 12, 21);
  const int buttonTop = editTop + 21 + 15;
  const int left = (kWidth - 2 * kButtonWidth - 6) / 2;
  Ok->SetBounds(left, buttonTop, kButtonWidth, 25);
  Cancel->SetBounds(left + 76, buttonTop, kButtonWidth, 25);
  // The form gets its final size before it is centred; the other way round it would sit off the
  // middle.
  SetClientSize(kWidth, buttonTop + 25 + 13);
  CenterOnScreen();
}

std::u16string InputPassword(const std::u16string& caption, const std::u16string& prompt) {
  TPasswordForm form;
  form.Prepare(caption, prompt);
  if (form.ShowModal() != mrOk) return {};
  // An empty field is no password: OK then refuses as Cancel does.
  return FromW(form.Password->Text());
}

// ------------------------------------------------------------ server

TServerSelectDlg::TServerSelectDlg()
    : TUniForm(L"TServerSelectDlg", L"Select server", DialogStyle(), WS_EX_DLGMODALFRAME, 320, 143) {
  SetTag(70);
  Group = &Add<TUniGroupBox>();
  Group->SetBounds(8, 8, 304, 94);
  AutoRadio = &Numbered(Group->Add<TUniRadioButton>(), 73);
  AutoRadio->SetCaption(L"Autofind Server");
  AutoRadio->SetBounds(12, 16, 280, 17);
  AutoRadio->SetTabStop(true);
  ManualRadio = &Numbered(Group->Add<TUniRadioButton>(), 74);
  ManualRadio->SetCaption(L"Manual");
  ManualRadio->SetBounds(12, 38, 280, 17);
  ManualRadio->SetTabStop(true);
  IpLabel = &AddLabel(*this, *Group, L"&IP:", 71);
  IpEdit = &Group->Add<TUniEdit>();
  IpEdit->Handle();
  PortLabel = &AddLabel(*this, *Group, L"&Port:", 72);
  PortEdit = &Group->Add<TStdSpinEdit>();
  PortEdit->Handle();
  PortEdit->SetMin(1);
  PortEdit->SetMax(65535);
  PortEdit->SetDefaultValue(kDefaultServerPort);
  // The access keys are in the labels' captions, so each label is told which field takes the
  // focus.
  IpLabel->SetFocusControl(IpEdit);
  PortLabel->SetFocusControl(PortEdit);
  Ok = &AddButton(*this, L"&OK", 813, mrOk);
  Ok->SetDefault(true);
  Cancel = &AddButton(*this, L"&Cancel", 814, mrCancel);
  Cancel->SetCancel(true);
  Help = &Numbered(Add<THelpButton>(), 816);
  Help->SetCaption(L"&Help");
  Help->HelpKeyword = ToW(kHelpServer);
  // Typing an address or changing the port means "Manual".
  IpEdit->OnChange = [this](TUniWinControl&) {
    // `preparing_` keeps Prepare's own filling of the field from choosing "Manual". Emptying the
    // address does not choose it either.
    if (!preparing_ && !IpEdit->Text().empty()) ManualRadio->SetChecked(true);
  };
  PortEdit->OnChange = [this](TUniWinControl&) {
    // Here there is no test for an empty field: a port change alone is enough.
    if (!preparing_) ManualRadio->SetChecked(true);
  };
  OnShow = [this](TUniForm&) {
    // The constructor laid the row out with the English captions; by now they may have been
    // translated to other widths.
    LayoutRow();
    BringToFront();
  };
  LayoutRow();
}

void TServerSelectDlg::LayoutRow() {
  constexpr int kTop = 62, kGap = 6;
  // `x` runs from left to right, moved on by the measured width of each label. With labels 20 and
  // 30 wide the address field starts at 54, the port label at 180 and the port field at 216. The
  // row then ends at 286, the group keeps its 304 and the form is 320 wide.
  int x = 28;
  // The label is placed with width 0 and measured afterwards, so the next position follows from
  // its present caption.
  IpLabel->SetBounds(x, kTop + 3, 0, 15);
  x += Width96(*IpLabel) + kGap;
  IpEdit->SetBounds(x, kTop, 120, 21);
  x += 120 + kGap;
  PortLabel->SetBounds(x, kTop + 3, 0, 15);
  x += Width96(*PortLabel) + kGap;
  PortEdit->SetBounds(x, kTop, 70, 21);
  x += 70;
  // Long words of a language widen the group and the form.
  const int groupWidth = std::max(304, x + 12);
  Group->SetBounds(8, 8, groupWidth, 94);
  const int width = groupWidth + 16;
  const int buttonTop = 110;
  // The three buttons end 8 from the right edge: with a width of 320 they start at 320 - 8 - 225 -
  // 12 = 75 and follow each other in steps of 81.
  int left = width - 8 - 3 * 75 - 2 * 6;
  for (TUniButton* button : {Ok, Cancel, static_cast<TUniButton*>(Help)}) {
    button->SetBounds(left, buttonTop, 75, 25);
    left += 81;
  }
  SetClientSize(width, buttonTop + 25 + 8);
}

void TServerSelectDlg::Prepare(const std::u16string& current, bool autoChecked) {
  // Held until the radio buttons are set. Without it, the OnChange handlers could answer the two
  // assignments below as if the user had typed.
  preparing_ = true;
  const TServerProposal proposal = ProposeServerAddress(current, autoChecked);
  IpEdit->SetText(ToW(proposal.ip));
  PortEdit->SetPosition(proposal.port);
  (proposal.autoFind ? AutoRadio : ManualRadio)->SetChecked(true);
  // The focus goes where the user is likely to act: on the chosen radio button, or straight into
  // the address field.
  SetActiveControl(proposal.autoFind ? AutoRadio : static_cast<TUniWinControl*>(IpEdit));
  preparing_ = false;
  CenterOnScreen();
}

std::u16string AskServerAddress(const std::u16string& current, bool autoChecked) {
  TServerSelectDlg dialog;
  TranslateComponent(Translator(), &dialog);
  dialog.Prepare(current, autoChecked);
  const bool confirmed = dialog.ShowModal() == mrOk;
  // `confirmed` is passed on rather than tested here, so ServerAddressAnswer also decides what a
  // cancelled dialog returns.
  return ServerAddressAnswer(confirmed, dialog.AutoRadio->Checked(), FromW(dialog.IpEdit->Text()),
                             dialog.PortEdit->Position());
}

// ------------------------------------------------------ days of mail

TOLDlg::TOLDlg() : TUniForm(L"TOLDlg", L"Lern from Outlook", DialogStyle(), WS_EX_DLGMODALFRAME, 260, 84) {
  SetTag(767);
  AgeLabel = &AddLabel(*this, *this, L"Maximum email age:", 768);
  Days = &Add<TStdSpinEdit>();
  Days->Handle();
  Days->SetMin(1);
  Days->SetDefaultValue(365);
  // The starting value, so OK without any change answers 365 days.
  Days->SetPosition(365);
  DaysLabel = &AddLabel(*this, *this, L"days", 769);
  AgeLabel->SetFocusControl(Days);
  Ok = &AddButton(*this, L"&OK", 700, mrOk);
  Ok->SetDefault(true);
  Cancel = &AddButton(*this, L"&Cancel", 701, mrCancel);
  Cancel->SetCancel(true);
  SetActiveControl(Days);
  OnShow = [this](TUniForm&) {
    LayoutRow();
    BringToFront();
  };
  LayoutRow();
}

void TOLDlg::LayoutRow() {
  constexpr int kTop = 14, kGap = 6;
  // The same left-to-right scheme as in the server dialog. With labels 120 and 30 wide the field
  // starts at 138, "days" at 214, and the row ends at 244.
  int x = 12;
  AgeLabel->SetBounds(x, kTop + 3, 0, 15);
  x += Width96(*AgeLabel) + kGap;
  Days->SetBounds(x, kTop, 70, 21);
  x += 70 + kGap;
  DaysLabel->SetBounds(x, kTop + 3, 0, 15);
  x += Width96(*DaysLabel);
  // Short words must still leave room for both buttons, hence at least 180. A row ending at 244
  // gives a width of 256, and the button pair starts at (256 - 156) / 2 = 50.
  const int width = std::max(x + 12, 2 * 75 + 6 + 24);
  const int left = (width - 2 * 75 - 6) / 2;
  Ok->SetBounds(left, 48, 75, 25);
  Cancel->SetBounds(left + 81, 48, 75, 25);
  SetClientSize(width, 48 + 25 + 10);
}

int AskOutlookLearnDays() {
  TOLDlg dialog;
  dialog.CenterOnScreen();
  // -1 stands for every answer but OK. It cannot be mistaken for a number of days, as the field's
  // minimum is 1.
  if (Run(dialog) != mrOk) return -1;
  return dialog.Days->Position();
}

// --------------------------------------------------------- update offer

TUpdateDlg::TUpdateDlg() : TUniForm(L"TUpdateDlg", L"Question", DialogStyle(), WS_EX_DLGMODALFRAME, 394, 110) {
  SetTag(840);
  Message = &Add<TUniLabel>();
  // The label wraps within a fixed width and does not size itself; Layout measures the text and
  // sets the height.
  Message->SetWordWrap(true);
  Message->SetAutoSize(false);
  Message->SetShowAccelChar(false);
  Yes = &AddButton(*this, L"&Yes", 811, mrYes);
  Yes->SetDefault(true);
  No = &AddButton(*this, L"&No, later", 932, mrNo);
  // Escape counts as "later", with the same result as a click on this button.
  No->SetCancel(true);
  OnShow = [this](TUniForm&) {
    Application().ProcessMessages();
    Layout();
    BringToFront();
  };
}

void TUpdateDlg::Prepare(int msgId) {
  // The message is the language's text msgId.
  SetTextNumber(Message->Handle(), msgId);
  // The message's number has to be set before this call for its text to be filled in, and Layout
  // has to come after it, since it measures that text and both button captions.
  TranslateComponent(Translator(), this);
  Layout();
  CenterOnScreen();
}

void TUpdateDlg::Layout() {
  constexpr int kWidth = 370;
  const int height = std::max<int>(13, MessageTextSize96(Message->Caption(), kWidth, Dpi()).cy);
  Message->SetBounds(12, 12, kWidth, height);
  // A message 45 high puts the buttons at 75 and makes the form 112 high. One of 15 would need
  // only 82, and the minimum of 110 holds.
  const int buttonTop = 12 + height + 18;
  const int yesWidth = ButtonWidth96(*Yes), noWidth = ButtonWidth96(*No);
  // Centres the pair in the full width of 394: buttons 75 and 90 wide start at (394 - 75 - 6 - 90)
  // / 2 = 111.
  const int left = (kWidth + 24 - yesWidth - 6 - noWidth) / 2;
  Yes->SetBounds(left, buttonTop, yesWidth, 25);
  No->SetBounds(left + yesWidth + 6, buttonTop, noWidth, 25);
  SetClientSize(kWidth + 24, std::max(110, buttonTop + 25 + 12));
}

int ShowUpdateDialog(int msgId) {
  TUpdateDlg dialog;
  dialog.Prepare(msgId);
  return dialog.ShowModal();
}

// ----------------------------------------------------- phrase file error

TXMLErrDlg::TXMLErrDlg() : TUniForm(L"TXMLErrDlg", L"Error", DialogStyle(), WS_EX_DLGMODALFRAME, 594, 105) {
  Message = &Add<TUniLabel>();
  Message->SetWordWrap(true);
  Message->SetAutoSize(false);
  Message->SetShowAccelChar(false);
  // Each button has its own result, which tells the caller the choice: mrYes for restoring, mrOk
  // for read only, mrIgnore for going on. Changing one changes the meaning of the answer.
  Restore = &AddButton(*this, L"Restore from backup", 915, mrYes);
  Restore->SetDefault(true);
  ReadOnly = &AddButton(*this, L"Use in read only mode", 914, mrOk);
  // Escape chooses read only, while Enter, through the default button, restores.
  ReadOnly->SetCancel(true);
  Ignore = &AddButton(*this, L"Ignore", 916, mrIgnore);
  OnShow = [this](TUniForm&) {
    Layout();
    TUniForm* main = Application().MainForm();
    // When there is no main form, or this dialog is itself the main form, there is no other window
    // to centre on and a null handle is passed.
    CenterOnWindow(*this, main && main != this ? main->Handle() : nullptr);
    BringToFront();
  };
}

void TXMLErrDlg::SetMessage(const std::u16string& message) {
  Message->SetCaption(ToW(message));
  // The new text may take more lines, so the buttons and the form's height are worked out again at
  // once.
  Layout();
}

void TXMLErrDlg::Layout() {
  constexpr int kWidth = 594, kLabelWidth = 570;
  const int height = std::max<int>(30, MessageTextSize96(Message->Caption(), kLabelWidth, Dpi()).cy);
  Message->SetBounds(12, 12, kLabelWidth, height);
  const int buttonTop = 12 + height + 20;
  TUniButton* buttons[] = {Restore, ReadOnly, Ignore};
  int row = 2 * 6;
  // The widths are summed first because the row's start depends on all of them; the second loop
  // places the buttons. Widths of 140, 160 and 75 make a row of 387, which starts at 103, with the
  // next buttons at 249 and 415.
  for (TUniButton* b : buttons) row += ButtonWidth96(*b);
  int left = (kWidth - row) / 2;
  for (TUniButton* b : buttons) {
    const int w = ButtonWidth96(*b);
    b->SetBounds(left, buttonTop, w, 25);
    left += w + 6;
  }
  // The buttons end at 12 + height + 20 + 25, so 20 remain free below them.
  SetClientSize(kWidth, 12 + height + 25 + 40);
}

// ------------------------------------------------- start question

TStartQuestionDlg::TStartQuestionDlg()
    : TUniForm(L"TStartQuestionDlg", L"", DialogStyle(), WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, 460, 200) {
  // The four labels are set up alike through the addresses of their members. Their texts come from
  // the caller, so an "&" in them is shown and not taken as an access key.
  for (TUniLabel** label : {&Intro, &Place, &What, &Advice}) {
    *label = &Add<TUniLabel>();
    (*label)->SetWordWrap(true);
    (*label)->SetAutoSize(false);
    (*label)->SetShowAccelChar(false);
  }
  Details = &Add<TUniMemo>();
  // The field can be read and scrolled but not edited. It does not keep Enter for itself, so the
  // key still reaches the default button, and Tab can move into it.
  Details->SetReadOnly(true);
  Details->SetWordWrap(true);
  Details->SetWantReturns(false);
  Details->SetTabStop(true);
  Allow = &AddButton(*this, L"&Allow", ctAllow, mrYes);
  DoNotAllow = &AddButton(*this, L"&Don't allow", ctDoNotAllow, mrNo);
  // Nothing starts unless the user says so: Enter and Escape refuse, and
  // Allow answers a click, Tab to it, or Alt with its letter; never a word
  // the user goes on typing.
  SetMnemonicsNeedAlt(true);
  DoNotAllow->SetDefault(true);
  DoNotAllow->SetCancel(true);
  // The focus starts on the refusal as well, so a stray Space presses this button and not Allow.
  SetActiveControl(DoNotAllow);
  OnShow = [this](TUniForm&) {
    Layout();
    TUniForm* main = Application().MainForm();
    CenterOnWindow(*this, main && main != this ? main->Handle() : nullptr);
    BringToFront();
  };
}

void TStartQuestionDlg::Prepare(const TStartQuestionTexts& texts) {
  // The texts arrive ready for display and AskStartQuestion runs no translation over them. All
  // have to be in place before Layout, which measures the labels, the details and both buttons.
  SetCaption(ToW(texts.Caption));
  Intro->SetCaption(ToW(texts.Intro));
  Place->SetCaption(ToW(texts.Place));
  What->SetCaption(ToW(texts.What));
  Details->SetText(ToW(texts.Details));
  Advice->SetCaption(ToW(texts.Advice));
  Allow->SetCaption(ToW(texts.Allow));
  DoNotAllow->SetCaption(ToW(texts.DoNotAllow));
  Layout();
}

void TStartQuestionDlg::Layout() {
  constexpr int kWidth = 460, kMargin = 12, kInner = kWidth - 2 * kMargin;
  int y = kMargin;
  // Places a label at `y` and moves `y` below it, so the order of the calls is the order on the
  // screen. A label 30 high at 12 with a gap of 4 puts the next control at 46.
  const auto place = [&](TUniLabel* label, int gap) {
    const int height = std::max<int>(15, MessageTextSize96(label->Caption(), kInner, Dpi()).cy);
    label->SetBounds(kMargin, y, kInner, height);
    y += height + gap;
  };
  place(Intro, 4);
  place(Place, 10);
  place(What, 4);
  // Up to six lines of the field show at once (one more than the text
  // takes, for the field's own margins); a longer command scrolls.
  const int line = MessageTextSize96(L"Mg", 0, Dpi()).cy;
  const int lines =
      std::clamp<int>(MessageTextSize96(Details->Text(), kInner - 24, Dpi()).cy / std::max(line, 1) + 1, 3, 6);
  Details->SetBounds(kMargin, y, kInner, lines * line + 10);
  y += lines * line + 10 + 10;
  place(Advice, 14);
  const int allow = ButtonWidth96(*Allow), refuse = ButtonWidth96(*DoNotAllow);
  // The buttons are placed from the right edge. With a refusal 95 wide and Allow 75 wide, they
  // start at 353 and 272.
  DoNotAllow->SetBounds(kWidth - kMargin - refuse, y, refuse, 25);
  Allow->SetBounds(kWidth - kMargin - refuse - 6 - allow, y, allow, 25);
  SetClientSize(kWidth, y + 25 + kMargin);
}

bool AskStartQuestion(const TStartQuestionTexts& texts) {
  TStartQuestionDlg dialog;
  dialog.Prepare(texts);
  // Consent is mrYes alone; every other way of ending the dialog is a refusal.
  return dialog.ShowModal() == mrYes;
}

// Building is kept apart from showing: the caller owns the returned form and still has to place it
// and run it, as AskLargeOutput does.
std::unique_ptr<TExMsgForm> MakeLargeOutputForm(const TLargeOutputTexts& texts) {
  // An output that large starts only on purpose.
  return MakeQuestionForm(texts.Caption, texts.Message, kYesNo, dbNo, dbNo);
}

bool AskLargeOutput(const TLargeOutputTexts& texts) {
  std::unique_ptr<TExMsgForm> form = MakeLargeOutputForm(texts);
  TUniForm* main = Application().MainForm();
  // Without a main form a null handle is passed, as in the other dialogs that centre on it.
  CenterOnWindow(*form, main ? main->Handle() : nullptr);
  form->OnShow = [](TUniForm& shown) { shown.BringToFront(); };
  return form->ShowModal() == mrYes;
}

std::u16string ConsentText(int number, const char16_t* english) {
  const std::u16string text = Translator().GetString(number);
  // A number for which the translator gives no text falls back to the caller's English, so a
  // consent question is not shown with a blank in it.
  return text.empty() ? std::u16string(english) : text;
}

// ------------------------------------------------------------ About

std::wstring TLinkLabel::Address() const {
  const std::wstring text = Caption();
  if (text.find(L"://") != std::wstring::npos || text.rfind(L"mailto:", 0) == 0) return text;
  return L"http://" + text;
}

LRESULT TLinkLabel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      // TRUE ends the handling of the message; otherwise the default handling would set the
      // window's own cursor again.
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(handle_, &ps);
      RECT r;
      GetClientRect(handle_, &r);
      // The base class does not see WM_PAINT, so the background has to be filled here too, or an
      // old caption would show through the transparent text.
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      LOGFONTW font{};
      // Only the description of the message font is copied and changed. The underlined font is a
      // new object, made for this one painting and deleted below, while the message font itself
      // stays untouched.
      GetObjectW(MessageFont(Dpi()), sizeof font, &font);
      font.lfUnderline = TRUE;
      HFONT underlined = CreateFontIndirectW(&font);
      HGDIOBJ old = SelectObject(dc, underlined);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 255));
      const std::wstring text = Caption();
      DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
      // The old font goes back first, because a font must not be deleted while it is selected into
      // a device context.
      SelectObject(dc, old);
      DeleteObject(underlined);
      EndPaint(handle_, &ps);
      return 0;
    }
    default:
      return TUniLabel::WndProc(msg, wParam, lParam);
  }
}

bool TLinkLabel::Notify(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  // Static controls report a click as WM_COMMAND with STN_CLICKED in the high word. False leaves
  // any other message to the usual handling.
  if (msg != WM_COMMAND || HIWORD(wParam) != STN_CLICKED) return false;
  ShellExecuteW(nullptr, L"open", Address().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  result = 0;
  return true;
}

TAbout::TAbout() : TUniForm(L"TAbout", L"About", DialogStyle(), WS_EX_DLGMODALFRAME, 340, 167) {
  SetTag(599);
  Title = &Add<TUniLabel>();
  Title->SetShowAccelChar(false);
  Legal1 = &Add<TUniLabel>();
  Legal1->SetCaption(L"Copyright \u00A9 Quillorymatic. All rights reserved.");
  Legal2 = &Add<TUniLabel>();
  Legal2->SetCaption(L"This program is protected by copyright law and international treaties.");
  HomepageLabel = &AddLabel(*this, *this, L"Homepage:", 600);
  Link = &Numbered(Add<TLinkLabel>(), 601);
  Link->SetCaption(L"www.quillorymatic.com");
  Link->SetShowAccelChar(false);
  Ok = &AddButton(*this, L"&OK", 700, mrOk);
  Ok->SetDefault(true);
  // The only button answers both Enter and Escape.
  Ok->SetCancel(true);
  OnShow = [this](TUniForm&) {
    Layout();
    BringToFront();
  };
  Layout();
}

void TAbout::SetTitle(const std::u16string& title) {
  Title->SetCaption(ToW(title));
  Layout();
}

void TAbout::Layout() {
  Title->SetBounds(16, 16, 0, 15);
  Legal1->SetBounds(16, 44, 0, 15);
  Legal2->SetBounds(16, 62, 0, 15);
  HomepageLabel->SetBounds(16, 92, 0, 15);
  // The link stands right after its label, whose width changes with the language.
  Link->SetBounds(16 + Width96(*HomepageLabel) + 6, 92, 0, 15);
  int width = 340;
  for (TUniWinControl* c : {static_cast<TUniWinControl*>(Title), static_cast<TUniWinControl*>(Legal1),
                            static_cast<TUniWinControl*>(Legal2), static_cast<TUniWinControl*>(Link)})
    width = std::max(width, c->Bounds().Left + Width96(*c) + 16);
  Ok->SetBounds((width - 75) / 2, 126, 75, 25);
  SetClientSize(width, 126 + 25 + 16);
}

int TAbout::ShowAbout(const std::u16string& title) {
  // Setting the title can widen the form, so this comes before centring.
  SetTitle(title);
  CenterOnScreen();
  return ShowModal();
}

}  // namespace qym
