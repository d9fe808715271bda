/*
 * Leads the user through an import on four pages that lie on the same spot, one visible at a time,
 * while state_ decides the steps, the source rows and when Next is enabled. Prepare looks for the
 * other programs, hands the finds to state_ and shows the first page; Run then opens the window
 * modally. Clicks go into state_ first and ShowSources copies the outcome back to the controls.
 * Advance moves state_ on with the wizard as receiver of the import calls, which go to imports_
 * and show the progress. Layout has to follow a change of captions or visible rows.
 */
#include "editor/win32/import_wizard.h"

#include <algorithm>
#include <exception>

#include "base/file_system.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "controls/unicode/wait_form.h"
#include "services/app_name.h"
#include "services/logger.h"
#include "services/translator.h"
#include "services/win32/registry_lookups.h"

namespace qym {
namespace {

// Measures at 96 dpi.
constexpr int kWidth = 560;
constexpr int kHeight = 384;
constexpr int kBand = 150;
constexpr int kMargin = 12;
constexpr int kButtonRow = 52;
constexpr int kPageLeft = kBand + kMargin;
// The page gets what the band and the margins leave: 560 - 162 - 12 = 386 wide, and 384 - 52 - 24
// = 308 high above the button row.
constexpr int kPageWidth = kWidth - kPageLeft - kMargin;
constexpr int kPageHeight = kHeight - kButtonRow - 2 * kMargin;
constexpr UINT_PTR kDotsTimer = 1;
constexpr COLORREF kMissingColor = RGB(0xC0, 0, 0);

std::u16string LanguageText(int number) { return Translator().GetString(number); }

// The English text stands until Prepare translates the form. The number is tied to the window
// handle, so calling this already creates the control's window.
template <class Control>
Control& Numbered(Control& control, int number, const wchar_t* english) {
  control.SetCaption(english);
  SetTextNumber(control.Handle(), number);
  return control;
}

// Automatic sizing is off because Layout measures the wrapped text and sets the height itself.
TUniLabel& WrappedLabel(TUniWinControl& parent) {
  auto& label = parent.Add<TUniLabel>();
  label.SetAutoSize(false);
  label.SetWordWrap(true);
  return label;
}

int TextHeight96(TUniWinControl& control, const std::wstring& text, int width) {
  // An empty text takes no height, so what Layout places below it moves up.
  if (text.empty()) return 0;
  return int(MessageTextSize96(text, width, control.Dpi()).cy);
}

// Ampersands mark the access key and are not drawn, so they are left out of the measure: "D&irect
// Access" is measured as "Direct Access". The 2 added are slack.
int TextWidth96(TUniWinControl& control, const std::wstring& text) {
  std::wstring shown;
  for (wchar_t c : text)
    if (c != L'&') shown += c;
  return int(MessageTextSize96(shown, 0, control.Dpi()).cx) + 2;
}

// A label whose click toggles its source's box.
class TSourceLabel : public TUniLabel {
 protected:
  bool Notify(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) override {
    // Messages other than a click on the label are left to the normal handling by returning false.
    if (msg != WM_COMMAND || HIWORD(wParam) != STN_CLICKED) return false;
    Click();
    result = 0;
    return true;
  }
};

// The program's band on the left of the pages: its name on a calm colour.
class TLogoBand : public TUniPanel {
 protected:
  void Paint(HDC dc) override {
    RECT r;
    GetClientRect(WindowHandle(), &r);
    const COLORREF top = RGB(0x1F, 0x4E, 0x8C), bottom = RGB(0x5B, 0x9B, 0xD5);
    // At least 1, since the mix below divides by the height and a band without height would divide
    // by zero.
    const int height = std::max<int>(1, r.bottom);
    // The gradient is drawn in strips two pixels high. Each colour byte is mixed on its own: red
    // goes from 31 to 91 and is 61 halfway down.
    for (int y = 0; y < height; y += 2) {
      auto mix = [&](int shift) {
        const int a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
        return a + (b - a) * y / height;
      };
      HBRUSH brush = CreateSolidBrush(RGB(mix(0), mix(8), mix(16)));
      RECT line{0, y, r.right, y + 2};
      FillRect(dc, &line, brush);
      DeleteObject(brush);
    }
    // The first letter of the program's name, large, and the name below.
    LOGFONTW font{};
    GetObjectW(MessageFont(Dpi()), sizeof font, &font);
    // A negative height asks for the size of the characters themselves, without the font's
    // internal leading.
    font.lfHeight = -Scaled(64);
    font.lfWeight = FW_BOLD;
    HFONT big = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, big);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT letter{0, Scaled(24), r.right, Scaled(120)};
    DrawTextW(dc, L"Q", 1, &letter, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    // Choosing the message font also takes the large one out of the device context; a font must
    // not be deleted while it is selected. The font found at the start is put back after the name
    // is drawn.
    SelectObject(dc, MessageFont(Dpi()));
    RECT name{Scaled(6), Scaled(124), r.right - Scaled(6), Scaled(160)};
    const std::wstring text = Caption();
    DrawTextW(dc, text.c_str(), int(text.size()), &name, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(big);
  }
};

}  // namespace

// Gathers the finds anew on each call. The wizard holds it as finder_ and calls it in Prepare, so
// programs installed since the last run are noticed.
TWizardFinds FindWizardSources() {
  TWizardFinds finds;
  finds.WordVersion = GetWordVersion();
  finds.AutoHotkeyFile = GetAutoHotkeyScriptPath();
  finds.GhostTyperFiles = GetGhostTyperRecentFiles(false);
  finds.DirectAccessFile = GetDirectAccessDataPath();
  finds.HasMailClient = GetOutlookVersion() > 0;
  return finds;
}

// Builds all pages and controls at once and leaves the pages hidden; ShowStep picks the visible
// one. state_ is given the file check and the text lookup as functions, so it needs neither the
// disk nor the translator itself.
TImportWizard::TImportWizard()
    : TUniForm(L"TImportWizard", L"Import Wizard", DialogStyle(), WS_EX_DLGMODALFRAME, kWidth, kHeight),
      state_([](const std::u16string& file) { return WideFileExists(file); }, LanguageText),
      finder_(FindWizardSources) {
  SetTag(770);
  Logo = &Add<TLogoBand>();
  Logo->SetBevelOuter(bvNone);
  Logo->SetCaption(ToW(AppName()));
  Logo->SetBounds(0, 0, kBand, kHeight - kButtonRow);
  auto page = [this] {
    TUniPanel& panel = Add<TUniPanel>();
    panel.SetBevelOuter(bvNone);
    panel.SetBounds(kPageLeft, kMargin, kPageWidth, kPageHeight);
    panel.SetVisible(false);
    return &panel;
  };

  WelcomeTab = page();
  WelcomeLbl = &Numbered(WrappedLabel(*WelcomeTab), 771, L"Welcome to Quillorymatic Import Wizard");
  WelcomeDescLbl = &Numbered(WrappedLabel(*WelcomeTab), 788,
                             L"This wizard finds the phrases of other programs on your computer and imports them.");

  ActTab = page();
  ActDescLbl = &Numbered(WrappedLabel(*ActTab), 789, L"Choose the programs whose phrases you want to import.");
  AppsGroup = &Numbered(ActTab->Add<TUniGroupBox>(), 772, L"Import from following programms");
  WordCheck = &AppsGroup->Add<TUniCheckBox>();
  WordCheck->SetCaption(L"Microsoft &Word");
  WordCheck->OnClick = [this](TUniWinControl&) { SourceClicked(TWizardSource::Word); };
  // Builds the row of a source that has a file. The box has no caption; a label beside it carries
  // the name, so that the name can turn red when the program is missing. The handlers take
  // `source` by value because they outlive this call.
  auto sourceRow = [this](TUniCheckBox*& check, TUniLabel*& label, TUniButton*& browse, const wchar_t* name,
                          TWizardSource source) {
    check = &AppsGroup->Add<TUniCheckBox>();
    check->OnClick = [this, source](TUniWinControl&) { SourceClicked(source); };
    label = &AppsGroup->Add<TSourceLabel>();
    label->SetCaption(name);
    label->SetFocusControl(check);
    label->OnClick = [this, source](TUniWinControl&) {
      // state_ decides what a click on the name does, and ShowSources then brings the box into
      // line with it.
      state_.ToggleByLabel(source);
      ShowSources();
    };
    browse = &AppsGroup->Add<TUniButton>();
    browse->SetCaption(L"...");
    browse->SetEnabled(false);
    browse->OnClick = [this, source](TUniWinControl&) { Browse(source); };
  };
  sourceRow(AHKCheck, AHKLbl, AHKBrowseBtn, L"&AutoHotkey", TWizardSource::AutoHotkey);
  sourceRow(GTXCheck, GTXLbl, GTXBrowseBtn, L"&GhostTyper", TWizardSource::GhostTyper);
  sourceRow(DACheck, DALbl, DABrowseBtn, L"D&irect Access", TWizardSource::DirectAccess);
  LearnGroup = &Numbered(ActTab->Add<TUniGroupBox>(), 793, L"Learn from following programms");
  OLCheck = &Numbered(LearnGroup->Add<TUniCheckBox>(), 794, L"Microsoft &Outlook");
  OLCheck->OnClick = [this](TUniWinControl&) { SourceClicked(TWizardSource::Mail); };
  InfoLbl = &Numbered(WrappedLabel(*ActTab), 776,
                      L"Programs shown in red were not found. Choose their files with the browse buttons.");
  InfoLbl->SetFontColor(kMissingColor);
  InfoLbl->SetVisible(false);

  OptTab = page();
  OptDescLbl = &Numbered(WrappedLabel(*OptTab), 773, L"Choose how the phrases are imported.");
  DisAtextCheck = &Numbered(OptTab->Add<TUniCheckBox>(), 774, L"&Disable Autotext features in selected programms");
  DisAtextCheck->SetChecked(true);
  DisAtextLbl = &Numbered(WrappedLabel(*OptTab), 791, L"Autotext features of the other programs may insert text twice.");
  OptimizeCheck = &Numbered(OptTab->Add<TUniCheckBox>(), 775, L"O&ptimize imported data (recommended)");
  OptimizeCheck->SetChecked(true);
  OptLbl = &Numbered(WrappedLabel(*OptTab), 792, L"Optimizing removes duplicate phrases.");
  ProgressLbl = &WrappedLabel(*OptTab);
  // An ampersand in a progress message is shown as it is, not taken for an access key.
  ProgressLbl->SetShowAccelChar(false);
  ProgressLbl->SetVisible(false);

  FinishTab = page();
  EndLbl = &Numbered(WrappedLabel(*FinishTab), 781, L"Import finished");
  FinishLbl = &Numbered(WrappedLabel(*FinishTab), 783,
                        L"Your phrases are ready. Type an autotext in any program to insert its phrase.");

  auto& rule = Add<TUniPanel>();
  rule.SetBevelOuter(bvLowered);
  rule.SetBounds(0, kHeight - kButtonRow, kWidth, 2);
  NotAgainCheck = &Numbered(Add<TUniCheckBox>(), 777, L"Do not &show again");
  NextBtn = &Numbered(Add<TUniButton>(), 779, L"&Next >");
  NextBtn->SetDefault(true);
  NextBtn->OnClick = [this](TUniWinControl&) { Advance(); };
  CancelBtn = &Numbered(Add<TUniButton>(), 778, L"&Cancel");
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  for (TUniWinControl* c : std::initializer_list<TUniWinControl*>{WordCheck, AHKCheck, AHKBrowseBtn, GTXCheck,
                                                                   GTXBrowseBtn, DACheck, DABrowseBtn, OLCheck,
                                                                   DisAtextCheck, OptimizeCheck, NotAgainCheck,
                                                                   NextBtn, CancelBtn})
    c->SetTabStop(true);
  SetActiveControl(NextBtn);
  // Every control gets its window now, so that a page shows whole.
  std::vector<TUniWinControl*> pending{this};
  // Walks the tree of controls with a stack. A control's window is created before its children are
  // even put on the stack, so each child finds its parent's window in place.
  while (!pending.empty()) {
    TUniWinControl* control = pending.back();
    pending.pop_back();
    control->Handle();
    for (const auto& child : control->Controls()) pending.push_back(child.get());
  }
  // The first page starts at Next (no page control takes the focus).
  OnShow = [this](TUniForm&) {
    // A disabled window cannot take the focus.
    if (NextBtn->Enabled()) NextBtn->SetFocus();
  };
  // Layout touches the controls of all pages, so it can run only when every one of them has been
  // made.
  Layout();
}

TImportWizard::~TImportWizard() = default;

// Word and the mail client have a box only: their label and browse button are null and have to be
// tested, except where only the three sources with files are walked through.
TImportWizard::TSourceControls TImportWizard::Controls(TWizardSource source) const {
  switch (source) {
    case TWizardSource::Word: return {WordCheck, nullptr, nullptr};
    case TWizardSource::AutoHotkey: return {AHKCheck, AHKLbl, AHKBrowseBtn};
    case TWizardSource::GhostTyper: return {GTXCheck, GTXLbl, GTXBrowseBtn};
    case TWizardSource::DirectAccess: return {DACheck, DALbl, DABrowseBtn};
    case TWizardSource::Mail: return {OLCheck, nullptr, nullptr};
  }
  return {nullptr, nullptr, nullptr};
}

// Returns false, with nothing shown, when state_ finds no reason to open the wizard. Without
// imports_ no source counts as readable.
bool TImportWizard::Prepare(bool learnAllowed, bool always) {
  const TWizardReaders readers = imports_ ? imports_->Readers() : TWizardReaders{false, false, false, false, false};
  if (!state_.Prepare(finder_ ? finder_() : TWizardFinds{}, readers, learnAllowed, always)) return false;
  // `FormShow`: the first page in the interface language.
  state_.Restart();
  // Translation comes before the two calls below: ShowStep then sets the captions that depend on
  // the step, and Layout measures the texts in the language they will be shown in.
  TranslateComponent(Translator(), this);
  NextBtn->SetEnabled(true);
  CancelBtn->SetEnabled(true);
  ShowSources();
  ShowStep();
  return true;
}

bool TImportWizard::Run(bool learnAllowed, bool always, HWND owner) {
  // The one window cannot be run a second time while it is open.
  if (Visible()) return false;
  if (!Prepare(learnAllowed, always)) return false;
  SetFormOwner(*this, owner);
  CenterOnWindow(*this, owner);
  ShowModal();
  // True says that the wizard was shown, not that the import was carried out; cancelling gives
  // true as well.
  return true;
}

// Reads the box and not state_, which learns of the tick only in Advance; so a tick followed by
// Cancel counts too.
bool TImportWizard::NotAgain() const { return NotAgainCheck->Checked(); }

// Copies the rows of state_ into the controls. Setting a box can raise its click handler, so
// filling_ holds SourceClicked off; otherwise half-copied boxes would be written back into state_
// and this method would call itself.
void TImportWizard::ShowSources() {
  filling_ = true;
  for (int i = 0; i < kWizardSourceCount; ++i) {
    const auto source = TWizardSource(i);
    const TSourceRow& row = state_.Row(source);
    const TSourceControls c = Controls(source);
    c.check->SetVisible(row.Visible);
    c.check->SetEnabled(row.Enabled);
    c.check->SetChecked(row.Checked);
    c.check->SetHint(ToW(row.Hint));
    if (c.label) {
      c.label->SetVisible(row.Visible);
      c.label->SetHint(ToW(row.Hint));
      c.label->SetFontColor(kMissingColor, !row.Missing);
    }
    if (c.browse) {
      c.browse->SetVisible(row.Visible);
      c.browse->SetEnabled(row.BrowseEnabled);
    }
  }
  LearnGroup->SetVisible(state_.LearnVisible());
  InfoLbl->SetVisible(state_.InfoVisible());
  NextBtn->SetEnabled(state_.NextEnabled());
  filling_ = false;
  // Rows may have appeared or gone, so the groups below them have to move.
  Layout();
}

void TImportWizard::SourceClicked(TWizardSource source) {
  if (filling_) return;
  // The click may change more than this one box, such as whether Next is enabled, so all rows are
  // shown again from state_.
  state_.SetChecked(source, Controls(source).check->Checked());
  ShowSources();
}

void TImportWizard::Browse(TWizardSource source) {
  TUniOpenDialog dialog;
  dialog.Options = ofPathMustExist | ofFileMustExist | ofEnableSizing | ofHideReadOnly;
  switch (source) {
    case TWizardSource::AutoHotkey:
      dialog.DefaultExt = L"ahk";
      dialog.Filter = L"AutoHotkey Scripts|*.ahk";
      break;
    case TWizardSource::GhostTyper:
      dialog.DefaultExt = L"gtx";
      dialog.Filter = L"GhostTyper Files|*.gtx";
      break;
    // Only three sources have a browse button, so this case stands for Direct Access.
    default:
      dialog.DefaultExt = L"da";
      dialog.Filter = L"Direct Access Files|*.da";
      break;
  }
  // The folder of the source's current file.
  std::u16string current = state_.Row(source).File;
  // GhostTyper may have several files in one string; the folder of the last one is used.
  if (source == TWizardSource::GhostTyper) {
    const std::vector<std::u16string> files = WizardFileList(current);
    current = files.empty() ? std::u16string() : files.back();
  }
  // For C:\Data\keys.ahk the dialog opens in C:\Data. Without a separator in the path no folder is
  // set.
  if (const size_t slash = current.find_last_of(u"\\/"); slash != std::u16string::npos)
    dialog.SetInitialDir(ToW(current.substr(0, slash)));
  // Cancelling leaves the file and the rows as they were.
  if (!dialog.Execute(Handle())) return;
  state_.ChooseFile(source, FromW(dialog.FileName()));
  ShowSources();
}

// The options go into state_ before its step, since that step may start the import that uses them.
// An exception is logged and shown, and the wizard stays on the page it shows.
void TImportWizard::Advance() {
  try {
    state_.Optimize = OptimizeCheck->Checked();
    state_.DisableAutotext = DisAtextCheck->Checked();
    state_.SetNotAgain(NotAgainCheck->Checked());
    state_.Advance(*this);
  } catch (const std::exception& e) {
    // ImportsBegin turned both buttons off, and an import that throws may not get as far as
    // ImportsEnd to turn them on.
    NextBtn->SetEnabled(true);
    CancelBtn->SetEnabled(true);
    Logger().Log(UTF8ToWideString(e.what()) + u" in the import wizard\r\nErrorCode: #27", true, lcExceptions);
    ShowMessageBox(Handle(), UTF8ToWideString(e.what()), LanguageText(825), MB_OK | MB_ICONERROR);
    return;
  }
  if (state_.Finished()) {
    // After the last page the modal result closes the window; there is no further step to show.
    SetModalResult(mrOk);
    return;
  }
  ShowStep();
}

void TImportWizard::ShowStep() {
  const int step = state_.Step();
  TUniPanel* pages[] = {WelcomeTab, ActTab, OptTab, FinishTab};
  for (int i = 0; i < 4; ++i) pages[i]->SetVisible(i == step);
  NextBtn->SetCaption(ToW(LanguageText(state_.NextCaption())));
  EndLbl->SetCaption(ToW(LanguageText(state_.EndText())));
  FinishLbl->SetCaption(ToW(LanguageText(state_.FinishText())));
  NotAgainCheck->SetChecked(state_.NotAgain());
  // state_ can hold Next back only on step 1, the choice of programs; on the other pages it is
  // always enabled.
  NextBtn->SetEnabled(state_.NextEnabled() || step != 1);
  Layout();
  // Prepare comes here before the window is shown, when it cannot take the focus; OnShow sets it
  // for that first page.
  if (Visible() && NextBtn->Enabled()) NextBtn->SetFocus();
}

// Places the controls from top to bottom by the measured height of their texts, in 96 dpi units.
// Hidden pages are laid out too, so a page is ready when ShowStep shows it.
void TImportWizard::Layout() {
  auto place = [](TUniLabel* label, int top, int width) {
    const int height = TextHeight96(*label, label->Caption(), width);
    label->SetBounds(0, top, width, height);
    return top + height;
  };
  int y = place(WelcomeLbl, 0, kPageWidth);
  place(WelcomeDescLbl, y + 12, kPageWidth);

  y = place(ActDescLbl, 0, kPageWidth) + 12;
  const int groupWidth = kPageWidth;
  // Rows start below the group's caption and are 28 apart. With Word and all three others, `row`
  // ends at 22 + 4 * 28 = 134 and the group is 138 high.
  int row = 22;
  constexpr int kRow = 28;
  WordCheck->SetBounds(12, row, groupWidth - 24, 20);
  row += kRow;
  for (TWizardSource source : {TWizardSource::AutoHotkey, TWizardSource::GhostTyper, TWizardSource::DirectAccess}) {
    const TSourceControls c = Controls(source);
    // A hidden source takes no row, so the next one closes the gap.
    if (!c.check->Visible()) continue;
    c.check->SetBounds(12, row, 16, 20);
    // The label is only as wide as its name, so a click beside the name does not toggle. The limit
    // of 386 - 80 = 306 ends it at 336, short of the browse button at 342.
    c.label->SetBounds(30, row + 2, std::min(TextWidth96(*c.label, c.label->Caption()), groupWidth - 80), 16);
    c.browse->SetBounds(groupWidth - 12 - 32, row - 2, 32, 24);
    row += kRow;
  }
  AppsGroup->SetBounds(0, y, groupWidth, row + 4);
  y += row + 4 + 12;
  if (LearnGroup->Visible()) {
    OLCheck->SetBounds(12, 22, groupWidth - 24, 20);
    LearnGroup->SetBounds(0, y, groupWidth, 22 + kRow + 4);
    y += 22 + kRow + 4 + 12;
  }
  place(InfoLbl, y, kPageWidth);

  y = place(OptDescLbl, 0, kPageWidth) + 18;
  DisAtextCheck->SetBounds(0, y, kPageWidth, 20);
  // `place` puts the label at the left edge but already measures with the width of 366 that is
  // left after the indent, so the next line can move it 20 to the right and keep its height.
  y = place(DisAtextLbl, y + 22, kPageWidth - 20) + 18;
  DisAtextLbl->SetBounds(20, DisAtextLbl->Bounds().Top, kPageWidth - 20, DisAtextLbl->Bounds().Height);
  OptimizeCheck->SetBounds(0, y, kPageWidth, 20);
  y = place(OptLbl, y + 22, kPageWidth - 20) + 18;
  OptLbl->SetBounds(20, OptLbl->Bounds().Top, kPageWidth - 20, OptLbl->Bounds().Height);
  ProgressLbl->SetBounds(0, kPageHeight - 36, kPageWidth, 36);

  y = place(EndLbl, 0, kPageWidth);
  place(FinishLbl, y + 12, kPageWidth);

  // The row's top is 384 - 52 + 13 = 345. Cancel starts at 460 and Next at 366; the box on the
  // left runs from 12 to 354 and so ends before Next.
  const int buttonTop = kHeight - kButtonRow + 13;
  CancelBtn->SetBounds(kWidth - kMargin - 88, buttonTop, 88, 26);
  NextBtn->SetBounds(kWidth - kMargin - 88 - 6 - 88, buttonTop, 88, 26);
  NotAgainCheck->SetBounds(kMargin, buttonTop + 3, kWidth - 2 * kMargin - 2 * 88 - 18, 20);
}

// ---------------------------------------------------------------- the imports

void TImportWizard::ImportsBegin(int messageNumber) {
  ShowImporting(messageNumber);
  // Pending messages are handled once, so that the disabled buttons and the progress text are
  // drawn before the import begins.
  Application().ProcessMessages();
}

void TImportWizard::ImportsEnd() { EndImporting(); }

// Shows progress in one of two ways: in the waiting window when wait_ is set, otherwise in the
// page's own label with running dots. Both buttons are off meanwhile, so no second step can be
// started from them.
void TImportWizard::ShowImporting(int messageNumber) {
  NextBtn->SetEnabled(false);
  CancelBtn->SetEnabled(false);
  if (wait_) {
    wait_->Translate();
    wait_->HideCancel();
    wait_->HideProgress();
    wait_->SetMessage(LanguageText(messageNumber));
    wait_->ShowWaiting(Handle());
    return;
  }
  progressMessage_ = ToW(LanguageText(messageNumber));
  // The text starts without dots; the first comes with the first timer tick after half a second.
  dots_ = 0;
  ShowProgressText();
  ProgressLbl->SetVisible(true);
  SetTimer(Handle(), kDotsTimer, 500, nullptr);
}

void TImportWizard::EndImporting() {
  if (wait_) wait_->HideWaiting();
  // When the waiting window was used no timer runs, and KillTimer then merely fails.
  KillTimer(Handle(), kDotsTimer);
  ProgressLbl->SetVisible(false);
  NextBtn->SetEnabled(true);
  CancelBtn->SetEnabled(true);
}

void TImportWizard::ShowProgressText() { ProgressLbl->SetCaption(progressMessage_ + std::wstring(size_t(dots_), L'.')); }

void TImportWizard::Import(TWizardSource source, const std::u16string& file, bool optimize, bool disableAutotext) {
  // Without imports_ the call does nothing and the wizard still goes on to its next page.
  if (imports_) imports_->Import(source, file, optimize, disableAutotext);
}

void TImportWizard::LearnFromMail() {
  if (imports_) imports_->LearnFromMail();
}

LRESULT TImportWizard::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only the wizard's own timer is taken here; other timers reach the base class.
  if (msg == WM_TIMER && wParam == kDotsTimer) {
    // The dots run from 1 to 20 and start again.
    dots_ = dots_ >= 20 ? 1 : dots_ + 1;
    // At two ticks a second a full run of 20 dots takes ten seconds; the tick after it shows a
    // single dot.
    ShowProgressText();
    return 0;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

}  // namespace qym
