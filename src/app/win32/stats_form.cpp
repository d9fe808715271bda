/*
 * Builds a fixed-width modal window that shows what was saved today and in total, and lets the
 * user edit the two figures the sums are reckoned with. A change in either edit is written into
 * the settings of the source, the source reckons again, and ShowSavings fetches the texts anew.
 * ShowSavings ends in Layout, because the wrapped texts decide the heights of the groups and of
 * the window. The source is a borrowed pointer and may be null; SetSource belongs before Execute,
 * since Prepare copies speed and rate from the source into the edits.
 */
#include "app/win32/stats_form.h"

#include <algorithm>

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_translate.h"
#include "services/help_topics.h"
#include "services/translator.h"

namespace qym {
namespace {

// Sizes at 96 dpi, like the text measurements below. kMargin lies between window and groups,
// kInner between a group's edge and its contents.
constexpr int kWidth = 440;
constexpr int kMargin = 12;
constexpr int kInner = 12;

// Returns the control it was given, so that it can be wrapped around the Add call that makes it.
template <class Control>
Control& Numbered(Control& control, int number) {
  SetTextNumber(control.Handle(), number);
  return control;
}

// Number 0 means that the label gets no text number; the currency sign uses this, as it comes from
// the locale.
TUniLabel& AddLabel(TUniWinControl& parent, const wchar_t* caption, int number) {
  auto& label = number ? Numbered(parent.Add<TUniLabel>(), number) : parent.Add<TUniLabel>();
  label.SetCaption(caption);
  return label;
}

// For running text: it wraps, keeps the bounds that Layout gives it instead of sizing itself, and
// shows an ampersand as a character.
TUniLabel& AddTextLabel(TUniWinControl& parent) {
  auto& label = parent.Add<TUniLabel>();
  label.SetWordWrap(true);
  label.SetAutoSize(false);
  label.SetShowAccelChar(false);
  return label;
}

// The height of a wrapped text at 96 dpi.
int TextHeight96(TUniWinControl& control, const std::wstring& text, int width) {
  // An empty text takes no height, so what stands below it moves up.
  if (text.empty()) return 0;
  return int(MessageTextSize96(text, width, control.Dpi()).cy);
}

// The ampersands that mark access keys are not drawn, so "&OK" is measured as "OK". One unit is
// added to the result.
int TextWidth96(TUniWinControl& control, const std::wstring& text) {
  std::wstring shown;
  for (wchar_t c : text)
    if (c != L'&') shown += c;
  return int(MessageTextSize96(shown, 0, control.Dpi()).cx) + 1;
}

std::u16string LanguageText(int number) { return Translator().GetString(number); }

}  // namespace

// Falls back to "$" when the locale gives no sign that fits the 16 characters, the closing zero
// included.
std::u16string LocaleCurrencySign() {
  wchar_t sign[16] = {};
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SCURRENCY, sign, 16)) return u"$";
  return FromW(sign);
}

// Fills a format from the locale's own settings, so that only the number of decimals is the
// caller's; a negative number of them counts as 0.
std::u16string LocaleMoney(double amount, int decimals) {
  auto info = [](LCTYPE type) {
    wchar_t text[16] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 16);
    return std::wstring(text);
  };
  // The format below only points into these strings, so they have to live until GetCurrencyFormatW
  // has returned.
  const std::wstring decimal = info(LOCALE_SMONDECIMALSEP), thousand = info(LOCALE_SMONTHOUSANDSEP),
                     sign = info(LOCALE_SCURRENCY), grouping = info(LOCALE_SMONGROUPING);
  CURRENCYFMTW format{};
  format.NumDigits = UINT(std::max(0, decimals));
  format.LeadingZero = UINT(_wtoi(info(LOCALE_ILZERO).c_str()));
  // _wtoi stops at the first character that is no digit: "3;0" gives groups of 3.
  format.Grouping = grouping.empty() ? 3 : UINT(_wtoi(grouping.c_str()));
  format.lpDecimalSep = const_cast<wchar_t*>(decimal.empty() ? L"." : decimal.c_str());
  format.lpThousandSep = const_cast<wchar_t*>(thousand.c_str());
  format.NegativeOrder = UINT(_wtoi(info(LOCALE_INEGCURR).c_str()));
  format.PositiveOrder = UINT(_wtoi(info(LOCALE_ICURRENCY).c_str()));
  format.lpCurrencySymbol = const_cast<wchar_t*>(sign.c_str());
  wchar_t number[64];
  // GetCurrencyFormatW wants plain digits with a point: 1234.5 with two decimals goes in as
  // "1234.50". If the call fails, this same text is shown behind the sign.
  swprintf(number, 64, L"%.*f", std::max(0, decimals), amount);
  wchar_t out[96] = {};
  if (!GetCurrencyFormatW(LOCALE_USER_DEFAULT, 0, number, &format, out, 96)) return FromW(sign + L" " + number);
  return FromW(out);
}

// The height of 300 only stands until the ShowSavings call at the end lays the window out. No
// source is set at that time, so this first layout is made with text 520 alone.
TStatsForm::TStatsForm() : TUniForm(L"TStatsForm", L"Statistics", DialogStyle(), WS_EX_DLGMODALFRAME, kWidth, 300) {
  SetTag(501);
  Tip = &AddTextLabel(*this);
  Numbered(*Tip, 502);
  Tip->SetCaption(L"The program counts the characters it types for you and shows the time and money this saves.");
  TodayGroup = &Numbered(Add<TUniGroupBox>(), 503);
  TodayGroup->SetCaption(L"Today savings");
  // The texts stand on the form over their groups.
  TodayLabel = &AddTextLabel(*this);
  TotalGroup = &Numbered(Add<TUniGroupBox>(), 504);
  TotalGroup->SetCaption(L"Total savings");
  TotalLabel = &AddTextLabel(*this);
  PayOffLabel = &AddTextLabel(*this);
  SettingsGroup = &Numbered(Add<TUniGroupBox>(), 505);
  SettingsGroup->SetCaption(L"Settings");
  SpeedLabel = &AddLabel(*SettingsGroup, L"Your average &typing rate:", 506);
  SpeedEdit = &SettingsGroup->Add<TStdSpinEdit>();
  SpeedEdit->Handle();
  SpeedEdit->SetMin(20);
  SpeedEdit->SetMax(850);
  SpeedEdit->SetDefaultValue(60);
  SpeedUnit = &AddLabel(*SettingsGroup, L"characters per minute", 507);
  LoanLabel = &AddLabel(*SettingsGroup, L"Your &hourly rate:", 508);
  LoanEdit = &SettingsGroup->Add<TStdSpinEdit>();
  LoanEdit->Handle();
  LoanEdit->SetMin(0);
  LoanEdit->SetMax(500);
  LoanEdit->SetDefaultValue(10);
  // A child of the form and not of the settings group, so Layout places it in form coordinates and
  // raises it above the group.
  Currency = &AddLabel(*this, ToW(LocaleCurrencySign()).c_str(), 0);
  SpeedLabel->SetFocusControl(SpeedEdit);
  LoanLabel->SetFocusControl(LoanEdit);
  Reset = &Numbered(Add<TUniButton>(), 519);
  Reset->SetCaption(L"&Reset Statistics");
  Ok = &Numbered(Add<TUniButton>(), 700);
  Ok->SetCaption(L"&OK");
  Ok->SetModalResult(mrOk);
  Ok->SetDefault(true);
  // Escape closes the window as OK does: the changes are made as typed.
  SetCancelButton(Ok);
  Help = &Numbered(Add<THelpButton>(), 816);
  Help->SetCaption(L"&Help");
  Help->HelpKeyword = ToW(kHelpStatistics);
  // Attached after the ranges and defaults are set. Both edits lead to one handler, which stores
  // speed and rate together.
  SpeedEdit->OnChange = [this](TUniWinControl&) { EditChanged(); };
  LoanEdit->OnChange = [this](TUniWinControl&) { EditChanged(); };
  Reset->OnClick = [this](TUniWinControl&) {
    if (source_) source_->ResetStatistics();
    ShowSavings();
  };
  SetActiveControl(SpeedEdit);
  // Fetches the figures at each showing, also when the window is not opened through Execute.
  OnShow = [this](TUniForm&) {
    ShowSavings();
    BringToFront();
  };
  ShowSavings();
}

void TStatsForm::Prepare(const std::u16string& currency) {
  if (source_) {
    // Keeps EditChanged out while the edits are filled. Otherwise a change of the speed would
    // write the rate edit's old value into the settings before the next line reads the rate from
    // there.
    filling_ = true;
    SpeedEdit->SetPosition(source_->SavingsSettings().UserSpeed);
    LoanEdit->SetPosition(source_->SavingsSettings().UserLoan);
    filling_ = false;
  }
  Currency->SetCaption(ToW(currency));
  ShowSavings();
}

int TStatsForm::Execute() {
  Prepare(LocaleCurrencySign());
  // Comes after Prepare, which settles the height that the centring depends on.
  CenterOnScreen();
  return ShowModal();
}

void TStatsForm::EditChanged() {
  if (filling_ || !source_) return;
  TSavingsSettings& settings = source_->SavingsSettings();
  // The speed is held within the signed 16-bit range, so 40000 would be stored as 32767; the rate
  // is stored as the edit gives it.
  settings.UserSpeed = std::clamp(SpeedEdit->Position(), -32768, 32767);
  settings.UserLoan = LoanEdit->Position();
  // The settings must be stored before this call, and the texts fetched after it, or the window
  // would show the sums of the former speed and rate.
  source_->UpdateSavings();
  ShowSavings();
}

// The figures are sentences built from language texts, so they are made again too, and Layout then
// fits the new caption widths.
void TStatsForm::Translate() {
  TranslateComponent(Translator(), this);
  ShowSavings();
}

void TStatsForm::ShowSavings() {
  TStatsWindowTexts texts;
  if (source_)
    texts = StatsWindowTexts(source_->Counters(), source_->Savings(), source_->SavingsSettings().PayOff, LocaleMoney,
                             LanguageText);
  else
    texts.Today = LanguageText(520);
  TodayLabel->SetCaption(ToW(texts.Today));
  TotalLabel->SetCaption(ToW(texts.Total));
  // Visibility is set before Layout runs, because Layout reads it to decide which parts take room.
  TotalGroup->SetVisible(texts.TotalVisible);
  PayOffLabel->SetCaption(ToW(texts.PayOff));
  PayOffLabel->SetVisible(texts.PayOffVisible && texts.TotalVisible);
  Layout();
}

// Works from top to bottom: y is the top of the next part, and each part placed moves it on by its
// height and a gap.
void TStatsForm::Layout() {
  const int inner = kWidth - 2 * kMargin;
  const int textWidth = inner - 2 * kInner;
  int y = kMargin;
  const int tipHeight = TextHeight96(*Tip, Tip->Caption(), inner);
  Tip->SetBounds(kMargin, y, inner, tipHeight);
  y += tipHeight + 18;

  auto placeGroup = [&](TUniGroupBox& group, int height) {
    group.SetBounds(kMargin, y, inner, height);
    y += height + 12;
  };
  const int textLeft = kMargin + kInner;
  // Today: the group ends 12 below its label.
  const int todayHeight = TextHeight96(*TodayLabel, TodayLabel->Caption(), textWidth);
  // Placed before its group, since placeGroup moves y past it. A text 30 high gives a group of 22
  // + 30 + 12 = 64, and y moves on by 76.
  TodayLabel->SetBounds(textLeft, y + 22, textWidth, todayHeight);
  placeGroup(*TodayGroup, 22 + todayHeight + 12);
  // The label is no child of the group, so hiding the group does not hide it.
  TotalLabel->SetVisible(TotalGroup->Visible());
  if (TotalGroup->Visible()) {
    const int totalHeight = TextHeight96(*TotalLabel, TotalLabel->Caption(), textWidth);
    TotalLabel->SetBounds(textLeft, y + 22, textWidth, totalHeight);
    int bottom = 22 + totalHeight;
    if (PayOffLabel->Visible()) {
      const int payHeight = TextHeight96(*PayOffLabel, PayOffLabel->Caption(), textWidth);
      // With a total text 30 high and a pay-off text 15 high, bottom is 52, this label starts at y
      // + 64, bottom becomes 79 and the group 91 high.
      PayOffLabel->SetBounds(textLeft, y + bottom + 12, textWidth, payHeight);
      bottom += 12 + payHeight;
    }
    placeGroup(*TotalGroup, bottom + 12);
  }
  // Settings: the edits start 6 right of the wider label, the narrower one
  // ends 6 before them.
  const int speedWidth = TextWidth96(*SpeedLabel, SpeedLabel->Caption());
  const int loanWidth = TextWidth96(*LoanLabel, LoanLabel->Caption());
  const int labels = std::max(speedWidth, loanWidth);
  // With labels 150 and 100 wide the edits start at 12 + 150 + 6 = 168; the labels start at 12 and
  // 62, and both end at 162.
  const int editLeft = kInner + labels + 6;
  constexpr int kEditWidth = 64, kRow1 = 24, kRow2 = 54;
  SpeedLabel->SetBounds(editLeft - 6 - speedWidth, kRow1 + 3, speedWidth, 15);
  SpeedEdit->SetBounds(editLeft, kRow1, kEditWidth, 21);
  SpeedUnit->SetBounds(editLeft + kEditWidth + 6, kRow1 + 3, TextWidth96(*SpeedUnit, SpeedUnit->Caption()), 15);
  LoanLabel->SetBounds(editLeft - 6 - loanWidth, kRow2 + 3, loanWidth, 15);
  LoanEdit->SetBounds(editLeft, kRow2, kEditWidth, 21);
  // The margin and y turn the position within the group into one on the form, so this has to run
  // before placeGroup moves y.
  Currency->SetBounds(kMargin + editLeft + kEditWidth + 6, y + kRow2 + 3,
                      std::max(8, TextWidth96(*Currency, Currency->Caption())), 15);
  placeGroup(*SettingsGroup, kRow2 + 21 + 12);
  // The buttons 12 below the settings (the group's gap already counted).
  const int buttonTop = y;
  // A button is 24 wider than its caption but at least 75: a caption of 40 gives 75, one of 60
  // gives 84.
  const int resetWidth = std::max(75, TextWidth96(*Reset, Reset->Caption()) + 24);
  const int okWidth = std::max(75, TextWidth96(*Ok, Ok->Caption()) + 24);
  const int helpWidth = std::max(75, TextWidth96(*Help, Help->Caption()) + 24);
  Reset->SetBounds(kMargin, buttonTop, resetWidth, 25);
  Help->SetBounds(kWidth - kMargin - helpWidth, buttonTop, helpWidth, 25);
  Ok->SetBounds(kWidth - kMargin - helpWidth - 6 - okWidth, buttonTop, okWidth, 25);
  SetClientSize(kWidth, buttonTop + 25 + 12);
  // The texts stand above their groups, which leave them out when they
  // paint.
  for (TUniGroupBox* group : {TodayGroup, TotalGroup, SettingsGroup}) {
    HWND g = group->Handle();
    SetWindowLongPtrW(g, GWL_STYLE, GetWindowLongPtrW(g, GWL_STYLE) | WS_CLIPSIBLINGS);
  }
  // WS_CLIPSIBLINGS spares only siblings that lie higher, so the labels are raised to the top,
  // without a change of place, size or activation.
  for (TUniLabel* label : {TodayLabel, TotalLabel, PayOffLabel, Currency})
    SetWindowPos(label->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace qym
