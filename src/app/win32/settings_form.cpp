/*
 * Runs a modal options dialog in which a tree picks the page, and the controls edit the copy of
 * the settings held by `model_`. Controls are kept by text number in `bound_`, `labels_` and
 * `others_`. A change goes through `Changed` or `CheckClicked` into the model, and then `Fill` and
 * `Refresh` bring the other controls in line. `Prepare` must load the model before anything is
 * filled, and a page is made only when first needed. While `showing_` is set, control events are
 * the program's own and are ignored. OK hands the edited settings to `host_`, but language, update
 * level and program hotkeys reach it earlier.
 */
#include "app/win32/settings_form.h"

#include <commctrl.h>
#include <objbase.h>
#include <mmsystem.h>
#include <versionhelpers.h>

#include <algorithm>
#include <cstdio>

#include "base/win32/system_calls.h"
#include "app/savings.h"
#include "base/base_errors.h"
#include "base/file_system.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "editor/apps_dialog_rules.h"
#include "editor/win32/apps_dialog.h"
#include "services/help_topics.h"
#include "services/message_dialogs.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "services/win32/process_info.h"

namespace qym {

// {7ADD9CD8-FD74-4481-A5A7-60B25BBE5389}
const CLSID CLSID_QymElvObject = {0x7ADD9CD8, 0xFD74, 0x4481, {0xA5, 0xA7, 0x60, 0xB2, 0x5B, 0xBE, 0x53, 0x89}};
// {A6A1FEEB-4FF5-43CA-B591-4CC110915857}
const IID IID_IQymElvObject = {0xA6A1FEEB, 0x4FF5, 0x43CA, {0xB5, 0x91, 0x4C, 0xC1, 0x10, 0x91, 0x58, 0x57}};

namespace {

using tree::PDataNode;

// Measures at 96 dpi.
constexpr int kMargin = 8;
constexpr int kTreeWidth = 150;
// The sums work out as follows: pages start at 8 + 150 + 8 = 166, the client area is 166 + 426 + 8
// = 600 wide, the buttons start at 8 + 330 + 10 = 348 and the client area is 348 + 25 + 8 = 381
// high. The groups of a page, with their gaps, have to fit into the 330 of `kPageHeight`.
constexpr int kPageLeft = kMargin + kTreeWidth + 8;
constexpr int kPageWidth = 426;
constexpr int kPageHeight = 330;
constexpr int kClientWidth = kPageLeft + kPageWidth + kMargin;
constexpr int kButtonTop = kMargin + kPageHeight + 10;
constexpr int kClientHeight = kButtonTop + 25 + kMargin;
// Inside a group: the first row below the caption, the left edge, the
// step from row to row.
constexpr int kGroupTop = 22;
constexpr int kInner = 12;
// A row step is the control's height plus a small gap: 23 leaves 4 between check boxes of 19, and
// 26 leaves 5 between edits of 21.
constexpr int kRow = 23;
constexpr int kEditRow = 26;
constexpr int kCheckHeight = 19;
constexpr int kEditHeight = 21;
constexpr int kGap = 6;
constexpr int kGroupGap = 8;

// The tree's own texts.
constexpr const wchar_t* kNodeTexts[] = {L"Options",        L"Features",   L"Hotkeys", L"Network",
                                         L"Proxy",          L"Online updates", L"Visual", L"Popups",
                                         L"AutoLearn",      L"Advanced",   L"Expert: text input",  L"Text output",
                                         L"Paste method",   L"Miscellaneous"};

std::u16string Text(int number) { return Translator().GetString(number); }
// The English text is passed along as the default for the number, so the source keeps a readable
// caption beside each number.
std::u16string TextDef(int number, const wchar_t* english) { return Translator().GetStringDef(number, FromW(english)); }

// The width of a caption at 96 dpi, its mnemonic mark left out.
int TextWidth(TUniWinControl& control, const std::wstring& text) {
  // A mark is dropped only when a character other than another mark follows it. For "A&&B" the
  // first mark stays because a mark follows, and the second goes because "B" follows, which
  // measures "A&B" as it is drawn. A mark at the very end stays.
  std::wstring shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] != L'&') continue;
    shown += text[i];
  }
  return int(MessageTextSize96(shown, 0, control.Dpi()).cx) + 1;
}

// A check box or radio button as wide as its caption (at most `most`).
void PlaceCheck(TUniWinControl& check, int left, int top, int most) {
  // The 22 added to the caption leaves room for the box or the radio circle. A caption of 100
  // gives a control 122 wide, unless `most` is smaller.
  check.SetBounds(left, top, std::min(most, TextWidth(check, check.Caption()) + 22), kCheckHeight);
}

// Short captions share the minimum width: a caption of 40 gives 75, one of 80 gives 100.
// Translated captions change the width, so the buttons have to be laid out again after a change of
// language.
int ButtonWidth(TUniWinControl& button) { return std::max(75, TextWidth(button, button.Caption()) + 20); }

// Asking for the handle makes the window. The parent's comes first, then the children's, all the
// way down.
void CreateWindows(TUniWinControl& control) {
  control.Handle();
  for (const auto& child : control.Controls()) CreateWindows(*child);
}

// A label and its caption without the mnemonic and the colon, for a box.
std::u16string PlainCaption(const std::wstring& caption) {
  // "&New phrase from selected text:" becomes "New phrase from selected text", which can stand in
  // quotes inside a sentence. Each mark goes, doubled ones too, and then colons and spaces are
  // taken off the end.
  std::u16string text;
  for (wchar_t c : caption)
    if (c != L'&') text += char16_t(c);
  while (!text.empty() && (text.back() == u':' || text.back() == u' ')) text.pop_back();
  return text;
}

}  // namespace

// A control the model's table binds, with the label before it.
struct TSettingsForm::TBound {
  // The row of the model's table. Its `kind` tells which class `window` really has, and the casts
  // in `Fill`, `Changed` and the hotkey methods rely on `Bind` having made that class.
  const TOptionControl* control = nullptr;
  // The pointers here own nothing: the controls belong to the parents they were added to. `label`
  // and `value` may be null, `window` is set by `Bind`.
  TUniWinControl* window = nullptr;
  TUniLabel* label = nullptr;
  // The label after a track bar that shows its value.
  TUniLabel* value = nullptr;
};

TSettingsForm::TSettingsForm()
    : TUniForm(L"TSettingsForm", L"Options", DialogStyle(), WS_EX_DLGMODALFRAME, kClientWidth, kClientHeight) {
  SetTag(349);
}

// The tree and the buttons are made when the dialog is first prepared, a
// page's controls when the page first shows (`MakePage`): a program that
// never shows its options has no windows for them.
void TSettingsForm::Build() {
  // A set `OptionsTree` means the dialog is built, so `Prepare` can call this at each showing.
  // `ApplyLanguage`, `CheckFocus` and `TakeHotkey` test the same pointer before they touch any
  // control.
  if (OptionsTree) return;
  OptionsTree = &Add<tree::TDataStringTree>();
  OptionsTree->SetName(L"OptionsTree");
  OptionsTree->SetBounds(kMargin, kMargin, kTreeWidth, kPageHeight);
  OptionsTree->TreeOptions().SetAutoOptions(OptionsTree->AutoOptions() + tree::toAutoChangeScale);
  OptionsTree->TreeOptions().SetPaintOptions(OptionsTree->PaintOptions() - tree::toShowButtons);
  OptionsTree->SetTabStop(true);
  OptionsTree->OnGetText = [this](tree::TCustomDataStringTree&, PDataNode node, tree::TColumnIndex,
                                  tree::TDSTTextType type, std::u16string& text) {
    // The tree stores no texts. It asks for them here, and the node's place in `nodes_` picks both
    // the text number and the English default: place 2 gives number 352 and "Hotkeys". The order
    // of `kNodeTexts` must therefore follow the order in which `BuildTree` adds the nodes.
    if (type != tree::ttNormal) return;
    const auto at = std::find(nodes_.begin(), nodes_.end(), node);
    if (at == nodes_.end()) return;
    const int index = int(at - nodes_.begin());
    text = TextDef(350 + index, kNodeTexts[index]);
  };
  // Nodes never collapse.
  OptionsTree->OnCollapsing = [](tree::TBaseDataTree&, PDataNode, bool& allowed) { allowed = false; };
  OptionsTree->OnFocusChanged = [this](tree::TBaseDataTree&, PDataNode node, tree::TColumnIndex) {
    // Moving through the tree by mouse or keyboard arrives here. A node that is not in `nodes_` is
    // passed over, which keeps `selectedNode_` a valid place while the tree is being rebuilt.
    const auto at = std::find(nodes_.begin(), nodes_.end(), node);
    if (at == nodes_.end()) return;
    selectedNode_ = int(at - nodes_.begin());
    StopSound();
    ShowPage(ShownPage());
  };
  OptionsTree->Handle();
  CreateButtons();
  // What leaving a control does runs when the program is idle.
  AddAction<TUniAction>().OnUpdate = [this](TUniAction&) { CheckFocus(); };
  // The buttons already exist at this point, as `Layout` places them. `ApplyLanguage` comes last
  // and lays everything out again, because translated captions have other widths.
  BuildTree();
  Layout();
  ApplyLanguage();
}

// A page's controls are made the first time it shows, or when something
// needs one of them: most showings of the dialog show one or two of its
// pages. Made, they take what the others took when they were made: their
// windows, their captions in the interface language, the model's values,
// their enabled and visible states and their places.
void TSettingsForm::MakePage(int page) {
  if (page < 0 || page >= kOptionsPageCount || made_[size_t(page)]) return;
  // Set before the controls are made, because `CreatePageControls` asks for its panel through
  // `Page`, which calls this method again. The guard above then returns at once, where a later
  // mark would let the calls nest without end.
  made_[size_t(page)] = true;
  // The page's panel stands after the tree in the Tab order, before the
  // buttons.
  TUniPanel& panel = Add<TUniPanel>();
  // The panel stays hidden until `ShowPage` shows it, since a page may also be made while another
  // one is on screen, as `ApplyHotkey` does for its message.
  panel.SetVisible(false);
  panel.SetBevelOuter(bvNone);
  panel.SetBounds(kPageLeft, kMargin, kPageWidth, kPageHeight);
  panel.SetTabOrder(1);
  // Must be stored before `CreatePageControls` runs: `Page` hands out this pointer as the parent
  // of the groups.
  pages_[size_t(page)] = &panel;
  CreatePageControls(page);
  // The translation below starts from the panel's window, and the text numbers are attached to
  // window handles, so the children's windows are made first.
  CreateWindows(panel);
  if (page == opFeatures) {
    // The start-up shortcut is the elevated object's (a shield on its
    // buttons while it works for all users); its group stays hidden.
    StartupGroup->SetVisible(false);
    // Both this call and `RestrictHotkeyEdits` need the page's controls and its `made_` mark, so
    // neither can move above `CreatePageControls`.
    ShowShortcutShields();
  }
  if (page == opHotkeys) RestrictHotkeyEdits();
  TranslateFrame(Translator(), panel.Handle());
  // The caption of this button depends on whether a check is running, so it is set again after the
  // translation has written the plain one.
  if (page == opUpdates) ShowCheckNowCaption();
  // The old value is kept and put back instead of clearing the flag, so a caller that is itself
  // filling controls keeps its protection.
  const bool was = showing_;
  showing_ = true;
  // Lists get their items before `Fill` chooses among them, as an index means nothing in an empty
  // list.
  FillCombos(page);
  Fill(0, page);
  showing_ = was;
  // Visibility is settled before the layout, because some pages leave out the room of hidden
  // controls. The Updates page, for one, asks its button whether it is visible.
  Refresh();
  LayoutPage(page);
}

// A sound started by `PlaySoundFile` plays on in the background, so it is ended together with the
// dialog.
TSettingsForm::~TSettingsForm() { StopSound(); }

// ----------------------------------------------------------- making controls

TUniLabel& TSettingsForm::Label(TUniWinControl& parent, int text, const wchar_t* caption) {
  TUniLabel& label = parent.Add<TUniLabel>();
  label.SetCaption(caption);
  // A label with number 0 gets no translation and no entry in `labels_`, so `Refresh` and the
  // layout cannot find it by number.
  if (text) {
    SetTextNumber(label.Handle(), text);
    labels_[text] = &label;
  }
  return label;
}

TUniGroupBox& TSettingsForm::Group(TUniWinControl& parent, int text, const wchar_t* caption) {
  TUniGroupBox& group = parent.Add<TUniGroupBox>();
  group.SetCaption(caption);
  SetTextNumber(group.Handle(), text);
  // Groups and plain buttons share this map, so a number may be used once among them. A bound
  // control may carry the same number as its group, as the language list does, because it is kept
  // in `bound_`.
  others_[text] = &group;
  return group;
}

TUniButton& TSettingsForm::Button(TUniWinControl& parent, int text, const wchar_t* caption) {
  TUniButton& button = parent.Add<TUniButton>();
  button.SetCaption(caption);
  button.SetTabStop(true);
  // The "..." buttons pass 0 and stay out of `others_`. The layout finds them by walking through
  // the children of their group.
  if (text) {
    SetTextNumber(button.Handle(), text);
    others_[text] = &button;
  }
  return button;
}

TUniWinControl& TSettingsForm::Bind(TUniWinControl& parent, int text, const wchar_t* caption,
                                    const wchar_t* labelCaption) {
  // The number must have a row in the model's table, since the result is used right away. The
  // row's kind decides the class of window made, its limits and the handler that reports a change.
  const TOptionControl* control = FindOptionControl(text);
  TBound bound;
  bound.control = control;
  if (labelCaption) bound.label = &Label(parent, text, labelCaption);
  TUniWinControl* window = nullptr;
  // One kind covers all the controls of the paste method: a check box, two radio buttons and, for
  // what remains, the length edit. These two flags sort out the first three, so the spin edit's
  // branch further down is left with the length.
  const bool pasteCheck = control->kind == TOptionKind::PasteMethod && text == opt::AutoCheck;
  const bool pasteRadio = control->kind == TOptionKind::PasteMethod && (text == opt::KbkRadio || text == opt::ClbRadio);
  if (control->kind == TOptionKind::Check || control->kind == TOptionKind::InvertedCheck || pasteCheck) {
    auto& check = parent.Add<TUniCheckBox>();
    check.SetCaption(caption);
    check.OnClick = [this, text, &check](TUniWinControl&) {
      // Setting the box from `Fill` may raise this event too. Without the test the program's own
      // filling would count as a click and could bring up the questions of `CheckClicked`.
      if (!showing_) CheckClicked(text, check.Checked());
    };
    window = &check;
  } else if (control->kind == TOptionKind::Radio || pasteRadio) {
    auto& radio = parent.Add<TUniRadioButton>();
    radio.SetCaption(caption);
    radio.OnClick = [this, text, &radio](TUniWinControl&) {
      // Only the button that becomes checked reports. The one losing its mark stays silent, so a
      // change of choice reaches the model once.
      if (!showing_ && radio.Checked()) CheckClicked(text, true);
    };
    window = &radio;
  } else if (control->kind == TOptionKind::Number || control->kind == TOptionKind::PasteMethod) {
    auto& spin = parent.Add<TStdSpinEdit>();
    spin.Handle();
    spin.SetMin(control->low);
    spin.SetMax(control->high);
    // A default of 0 in the table is replaced by the lowest value allowed: with a low limit of 1
    // and a value of 0, the edit's default is 1.
    spin.SetDefaultValue(control->value ? control->value : control->low);
    spin.OnChange = [this, text](TUniWinControl&) {
      if (!showing_) Changed(text);
    };
    window = &spin;
  } else if (control->kind == TOptionKind::Bar) {
    auto& bar = parent.Add<TUniTrackBar>();
    bar.SetRange(control->low, control->high);
    // A page step is a tenth of the range, but never 0: a range of 0 to 200 steps by 20, while 0
    // to 5 would give 0 and is raised to 1.
    bar.SetPageSize(std::max(1, (control->high - control->low) / 10));
    bar.OnChange = [this, text](TUniWinControl&) {
      if (!showing_) Changed(text);
    };
    window = &bar;
  } else if (control->kind == TOptionKind::Text || control->kind == TOptionKind::CharSet) {
    auto& edit = parent.Add<TUniEdit>();
    edit.SetTabStop(true);
    if (text == opt::PassEdit) edit.SetPasswordChar(L'*');
    edit.OnChange = [this, text](TUniWinControl&) {
      if (!showing_) Changed(text);
    };
    window = &edit;
  } else if (control->kind == TOptionKind::Choice) {
    auto& combo = parent.Add<TUniComboBox>();
    combo.SetStyle(csDropDownList);
    combo.SetTabStop(true);
    combo.OnSelect = [this, text](TUniWinControl&) {
      // `languageFilling_` is tested as well because `FillCombos` empties and refills the lists
      // without setting `showing_` itself.
      if (!showing_ && !languageFilling_) Changed(text);
    };
    window = &combo;
  } else if (control->kind == TOptionKind::Hotkey || control->kind == TOptionKind::OneKey) {
    auto& edit = parent.Add<TVisualHotkeyEdit>();
    edit.SetHotkeyTag(78);
    edit.SetTabStop(true);
    // Only the one-key edit reports each change. A full hotkey has no handler here and is taken
    // when the focus leaves its edit, through `CheckFocus` and `HotkeyLeft`, so half-entered
    // combinations never reach the host.
    if (control->kind == TOptionKind::OneKey) {
      edit.SetOneKeyMode(true);
      edit.OnChange = [this, text](TUniWinControl&) {
        if (!showing_) Changed(text);
      };
    }
    window = &edit;
  } else {
    // What is left is the button that picks the sound file. `Button` has just entered it in
    // `others_`, and the entry is taken out again below so that the control is known only through
    // `bound_`.
    auto& button = Button(parent, text, caption);
    button.OnClick = [this](TUniWinControl&) { BrowseSound(); };
    window = &button;
    others_.erase(text);
  }
  // The table holds the name in plain chars, which are widened one by one. That works for ASCII
  // names.
  window->SetName(std::wstring(control->name, control->name + std::char_traits<char>::length(control->name)));
  // A caption of its own carries the number; an edit's is its label's.
  if (!labelCaption && caption) SetTextNumber(window->Handle(), text);
  // The label's mnemonic then moves the focus to this control, since an edit has no caption to
  // carry one itself.
  if (bound.label) bound.label->SetFocusControl(window);
  bound.window = window;
  // Replaces the whole entry, so anything added to it later, such as the `value` label of a delay
  // bar, has to be set after `Bind` returns.
  bound_[text] = bound;
  return *window;
}

// ------------------------------------------------------------ the pages

// The controls of one page, in their Tab order.
void TSettingsForm::CreatePageControls(int page) {
  using namespace opt;
  // The calls below also fix the Tab order, as each control is added after the one before it. A
  // control added here needs its place in the same page's case of `LayoutPage`, which does not
  // discover new ones by itself.
  if (page == opFeatures) {
    TUniGroupBox& g = Group(Page(opFeatures), 370, L"General Features");
    Bind(g, SimpleCheck, L"E&xpert mode");
    Bind(g, DoStatsCheck, L"Enable &statistics");
    Bind(g, DoCCCheck, L"Enable c&lipboard cache");
    Bind(g, DoLUPCheck, L"Enable last &used phrases folder");
    Bind(g, DoAutoLearnCheck, L"Enable &AutoLearn");
    Bind(g, NoCapsCheck, L"&Ignore Caps Lock");
    Bind(g, BeepAutotextCheck, L"&Beep on autotext");
    Bind(g, BrowseSoundbtn, L"Select audio &file...");
    Button(g, PlayBtn, L"&Play").OnClick = [this](TUniWinControl&) { PlaySoundFile(); };
    StartupGroup = &Group(Page(opFeatures), opt::StartupGroup, L"Startup");
    AddShortcutBtn = &Button(*StartupGroup, 368, L"Add to Startup folder");
    AddShortcutBtn->OnClick = [this](TUniWinControl&) { StartupShortcut(true); };
    DelShortcutBtn = &Button(*StartupGroup, 369, L"Remove from Startup folder");
    DelShortcutBtn->OnClick = [this](TUniWinControl&) { StartupShortcut(false); };
  }
  if (page == opHotkeys) {
    TUniGroupBox& g = Group(Page(opHotkeys), 352, L"Hotkeys");
    Bind(g, NewPhraseHotkeyEdit, nullptr, L"&New phrase from selected text:");
    Bind(g, LastUsedEdit, nullptr, L"Open the editor at the &last used phrase:");
    Bind(g, OpenSetHKEdit, nullptr, L"Open the op&tions:");
    Bind(g, EnDisAppHKEdit, nullptr, L"S&witch %appname% on or off:");
    Bind(g, ExecEdit, nullptr, L"&Key that inserts the chosen menu entry:");
  }
  if (page == opNetwork) {
    TUniGroupBox& g = Group(Page(opNetwork), 385, L"Networking");
    Bind(g, DoNetworkCheck, L"Enable &networking");
    Bind(g, UDPEdit, nullptr, L"&Listen on UDP port:");
    Button(g, FindUDPBtn, L"&Find free port").OnClick = [this](TUniWinControl&) { FindUdpPort(); };
    Bind(g, sUDPEdit, nullptr, L"&Server UDP port:");
    // This warning belongs to no edit. `Refresh` reaches it through `labels_` and asks the model
    // whether to show it, and the layout makes the group taller when it is needed.
    TUniLabel& same = Label(g, SamePortLbl, L"The two ports must differ");
    same.SetFontColor(RGB(192, 0, 0));
  }
  if (page == opProxy) {
    TUniGroupBox& g = Group(Page(opProxy), 479, L"Proxy settings");
    Bind(g, UseProxyCheck, L"&Use proxy server");
    Bind(g, ProxyServEdit, nullptr, L"&Server:");
    Bind(g, ProxyPortEdit, nullptr, L"Po&rt:");
    Bind(g, UsrEdit, nullptr, L"User &name:");
    Bind(g, PassEdit, nullptr, L"Pass&word:");
  }
  if (page == opUpdates) {
    TUniGroupBox& g = Group(Page(opUpdates), 400, L"Online Updates");
    Bind(g, UpdatesCombo, nullptr, L"&Look for:");
    Button(g, CheckBtn, L"Check &now").OnClick = [this](TUniWinControl&) { CheckNowClick(); };
  }
  if (page == opVisual) {
    TUniGroupBox& dialogs = Group(Page(opVisual), 410, L"Dialogs");
    Bind(dialogs, NoWarnCheck, L"&No warnings");
    Bind(dialogs, InsertDlgCheck, L"Ask for the descri&ption of a new phrase");
    Bind(dialogs, showDelDlgCheck, L"Confirm de&leting");
    Button(dialogs, ShowAllBtn, L"Show &all dialogs").OnClick = [this](TUniWinControl&) {
      // The model changes first, then the boxes are filled from it again, so ticks that follow
      // from the reset show at once.
      model_.ShowAllDialogs();
      Fill();
      Refresh();
    };
    // The group and the list in it share one number. `others_` holds the group and `bound_` the
    // list, and the layout asks for each through its own map.
    TUniGroupBox& language = Group(Page(opVisual), LangCombo, L"Lan&guage");
    Bind(language, LangCombo, nullptr);
    TUniGroupBox& main = Group(Page(opVisual), 680, L"Main window");
    Bind(main, MinWndCheck, L"&Minimize on close [x]");
    Bind(main, ESCCancelRadio, L"&Escape cancels");
    Bind(main, ESCOkRadio, L"Escape con&firms (OK)");
  }
  if (page == opPopups) {
    TUniGroupBox& visual = Group(Page(opPopups), 470, L"Visual");
    Bind(visual, MaxCharsEdit, nullptr, L"Characters &after a phrase menu:");
    Bind(visual, MaxCharsEditAL, nullptr, L"Characters after a s&uggestion menu:");
    Bind(visual, MaxDescLenEdit, nullptr, L"Descri&ption length:");
    Bind(visual, MaxDescPopupChars, nullptr, L"Menu &entry length:");
    Bind(visual, MaxDescALEdit, nullptr, L"Su&ggestion length:");
    TUniGroupBox& behaviour = Group(Page(opPopups), 405, L"Popup behaviour");
    Bind(behaviour, DoPopupHintsCheck, L"Show hin&ts");
    Bind(behaviour, ShowAutotextCheck, L"Show autote&xts");
    Bind(behaviour, ShowHotkeyCheck, L"Show hot&keys");
    Bind(behaviour, PosCombo, nullptr, L"Pos&ition without a caret:");
  }
  if (page == opAutoLearn) {
    TUniGroupBox& precision = Group(Page(opAutoLearn), PrecisionBar, L"Precision");
    // The words at the two ends have their own numbers, so they are translated and placed apart
    // from the bar, which has no label of its own.
    Label(precision, PrecisionLow, L"10%");
    Bind(precision, PrecisionBar, nullptr);
    Label(precision, PrecisionHigh, L"100%");
    Bind(precision, AutoPrecCheck, L"A&utomatic");
    Bind(precision, ResCountEdit, nullptr, L"Suggestions &shown:");
    TUniGroupBox& svs = Group(Page(opAutoLearn), SvSBar, L"Single words vs. sentences");
    Label(svs, 606, L"Single words");
    Bind(svs, SvSBar, nullptr);
    Label(svs, 607, L"Sentences");
    Bind(svs, ContextCheck, L"Use con&text");
    TUniGroupBox& mvs = Group(Page(opAutoLearn), MvSBar, L"Most used vs. sentence length");
    Label(mvs, 609, L"Most used");
    Bind(mvs, MvSBar, nullptr);
    Label(mvs, 610, L"Longest");
  }
  if (page == opAdvanced) {
    TUniGroupBox& advanced = Group(Page(opAdvanced), 628, L"Advanced");
    Bind(advanced, MaxLifeEdit, nullptr, L"&Forget words after (days):");
    Bind(advanced, MinResLenEdit, nullptr, L"&Minimum suggestion length:");
    // A learning run, then the dictionary may hold words.
    auto learning = [this](int source) {
      // The returned handler copies `source` and `this`, so it stays valid after `learning` itself
      // has gone. Without a host nothing is learned and the model is told that there are no
      // learned words.
      return [this, source](TUniWinControl&) {
        if (host_) host_->RunLearning(source);
        model_.SetHasLearnedWords(host_ && host_->Facts().hasLearnedWords);
        Refresh();
      };
    };
    Button(advanced, LearnBtn, L"Lea&rn from file").OnClick = learning(LearnBtn);
    Button(advanced, LearnOLBtn, L"Learn from Outlook").OnClick = learning(LearnOLBtn);
    Button(advanced, LearnPhrasesBtn, L"Learn from p&hrases").OnClick = learning(LearnPhrasesBtn);
    Button(advanced, RemwordsBtn, L"&Edit word list").OnClick = [this](TUniWinControl&) {
      // Editing the list may remove the last word or add the first, so the fact is asked again
      // before the buttons are refreshed.
      if (host_) host_->EditWordList();
      model_.SetHasLearnedWords(host_ && host_->Facts().hasLearnedWords);
      Refresh();
    };
    Button(advanced, ClearBtn, L"Clear d&ictionary").OnClick = [this](TUniWinControl&) {
      AskClearDictionary();
      Refresh();
    };
    Button(advanced, ShowAlMonBtn, L"Sho&w monitor").OnClick = [this](TUniWinControl&) {
      ShowMessageBox(Handle(), TextDef(818, L"The auto-learn monitor shows why suggestions were or were not offered."),
                     TextDef(837, L"Information"), MB_OK | MB_ICONINFORMATION);
      if (host_) host_->SwitchAutoMonitorOn();
    };
    TUniGroupBox& apps = Group(Page(opAdvanced), 640, L"Applications:");
    Bind(apps, AllowAppEdit, nullptr, L"&Learn in:");
    // Both buttons have the number 0 and differ only in the edit they serve. The layout pairs them
    // with the edits by the order in which they are added here.
    Button(apps, 0, L"...").OnClick = [this](TUniWinControl&) { OpenAppPicker(opt::AllowAppEdit); };
    Bind(apps, DeclineAppEdit, nullptr, L"&Never learn in:");
    Button(apps, 0, L"...").OnClick = [this](TUniWinControl&) { OpenAppPicker(opt::DeclineAppEdit); };
  }
  if (page == opTextInput) {
    TUniGroupBox& g = Group(Page(opTextInput), 430, L"Text Input");
    Bind(g, BeforeCharsEdit, nullptr, L"Characters &before autotexts:");
    Bind(g, AfterCharsEdit, nullptr, L"Characters &after autotexts:");
    Bind(g, PrefixEdit, nullptr, L"Global &prefix:");
    Bind(g, RefineEdit, nullptr, L"&Refine the menu from:");
    Label(g, RefineUnit, L"characters");
    Bind(g, EnterCheck, L"Hold back &Enter and Tab");
    Bind(g, WatchCheck, L"&Watch pastes (Ctrl+V)");
  }
  if (page == opTextOutput) {
    TUniGroupBox& g = Group(Page(opTextOutput), 440, L"Text Output");
    auto bar = [&](int text, const wchar_t* caption) {
      Bind(g, text, nullptr, caption);
      // The value label has no number and is in neither `labels_` nor `others_`. It is reached
      // through the bar's entry in `bound_`, which is why it can only be attached after `Bind` has
      // made that entry.
      TUniLabel& value = g.Add<TUniLabel>();
      value.SetShowAccelChar(false);
      bound_[text].value = &value;
    };
    bar(DelayBar, L"&Key delay:");
    Bind(g, RndDelayCheck, L"&Random delay");
    bar(pdEdit, L"Delay after a &menu:");
    bar(pdelBar, L"&Paste delay:");
    bar(clbDelayEdit, L"C&lipboard delay:");
    bar(RichClbDelayEdit, L"&Formatted clipboard delay:");
  }
  if (page == opPasteMethod) {
    TUniGroupBox& method = Group(Page(opPasteMethod), PasteMethodGroup, L"Paste method");
    Bind(method, KbkRadio, L"Type &key by key");
    Bind(method, AutoCheck, L"&Automatic: the clipboard for texts longer than");
    Bind(method, clbLenEdit, nullptr, L"characters");
    Bind(method, ClbRadio, L"Paste through the clip&board");
    Bind(method, ClbBackupCheck, L"&Restore the clipboard after pasting");
    TUniGroupBox& mode = Group(Page(opPasteMethod), KeyByKeyGroup, L"Key-by-key mode");
    Bind(mode, Mode0Radio, L"&Unicode characters");
    Bind(mode, Mode1Radio, L"Key&strokes");
    Bind(mode, Mode2Radio, L"&Window messages");
  }
  if (page == opMiscellaneous) {
    TUniGroupBox& misc = Group(Page(opMiscellaneous), 450, L"Miscellaneous");
    Bind(misc, HKCheck, L"Check hot&keys");
    Bind(misc, MetaCheck, L"Keep &pictures of formatted text");
    Bind(misc, AccCheck, L"Caret from &Active Accessibility");
    TUniGroupBox& mail = Group(Page(opMiscellaneous), MailGroup, L"Email");
    Bind(mail, MailToRadio, L"&mailto link");
    Bind(mail, UTFCheck, L"&UTF-8 in mail links");
    Bind(mail, MAPIRadio, L"&Simple MAPI");
    Bind(mail, OLRadio, L"Out&look");
  }
}

void TSettingsForm::CreateButtons() {
  // In reading order: "Defaults" at the left, then OK, Cancel and Help.
  DefaultsBtn = &Button(*this, 703, L"&Defaults");
  // Help, unlike the other three, is added without `Button`, so it is not in `others_` and
  // `Refresh` never changes its state.
  DefaultsBtn->OnClick = [this](TUniWinControl&) { DefaultsClick(); };
  OkBtn = &Button(*this, 700, L"&OK");
  OkBtn->SetDefault(true);
  OkBtn->OnClick = [this](TUniWinControl&) { OkClick(); };
  CancelBtn = &Button(*this, 701, L"&Cancel");
  CancelBtn->OnClick = [this](TUniWinControl&) { CancelClick(); };
  SetCancelButton(CancelBtn);
  HelpBtn = &Add<THelpButton>();
  HelpBtn->SetCaption(L"&Help");
  HelpBtn->SetTabStop(true);
  HelpBtn->HelpKeyword = ToW(kHelpOptions);
  SetTextNumber(HelpBtn->Handle(), 816);
}

// ------------------------------------------------------------- the tree

void TSettingsForm::BuildTree() {
  // The old node pointers are of no use once the tree is cleared, so `nodes_` is emptied with it.
  // A parent has to come before its children in the list, because `nodes_` is read for the parent
  // while it is still being filled.
  OptionsTree->Clear();
  nodes_.clear();
  for (const TOptionsNode& node : OptionsTreeNodes(model_.ExpertPages()))
    nodes_.push_back(OptionsTree->AddChild(node.parent < 0 ? nullptr : nodes_[size_t(node.parent)]));
  OptionsTree->FullExpand();
}

// The expert node with its three children is in the tree while expert
// mode is ticked; ticking twice never adds it twice.
void TSettingsForm::ShowExpertNodes(bool expert) {
  // The expert nodes stand at the end of the list, so the number of nodes alone tells whether they
  // are there.
  if (expert == (nodes_.size() > size_t(kExpertNode))) return;
  // Kept before the rebuild, since the tree may report focus changes meanwhile and so change
  // `selectedNode_`.
  const int selected = selectedNode_;
  BuildTree();
  // Before the first showing the caller chooses the node.
  if (selected < 0) return;
  // If the expert node or one of its children was selected and has now gone, the Features node
  // takes over.
  SelectNode(selected < int(nodes_.size()) ? selected : kFeaturesNode);
}

// The root has no page of its own and shows Features, as does a dialog with nothing selected yet.
// From there on a page's number is one less than its node's: node 1 gives page 0, node 4 gives
// page 3.
int TSettingsForm::ShownPage() const { return selectedNode_ <= 0 ? opFeatures : selectedNode_ - 1; }

void TSettingsForm::SelectNode(int node) {
  // A node out of range changes nothing, so the page shown before stays.
  if (node < 0 || node >= int(nodes_.size())) return;
  selectedNode_ = node;
  OptionsTree->ClearSelection();
  OptionsTree->SetSelected(nodes_[size_t(node)], true);
  // Focusing the node may bring the tree's own handler to show the page. The call below does it in
  // any case, so the page is right even when the focus was already on this node.
  OptionsTree->SetFocusedNode(nodes_[size_t(node)]);
  ShowPage(ShownPage());
}

void TSettingsForm::ShowPage(int page) {
  // The page is made before the loop, which shows it and hides the others. Pages not made yet have
  // a null pointer and are skipped.
  MakePage(page);
  for (int i = 0; i < kOptionsPageCount; ++i)
    if (pages_[size_t(i)]) pages_[size_t(i)]->SetVisible(i == page);
}

// ------------------------------------------------------------ showing

void TSettingsForm::Prepare() {
  // The order in this method matters: the controls first, then the model's values, then the
  // filling, then the enabled states, and the page last. The model has to be loaded before any
  // step that reads it.
  Build();
  showing_ = true;
  // Without a host the dialog still works, on default facts and default settings.
  const TOptionsFacts facts = host_ ? host_->Facts() : TOptionsFacts{};
  const TProgramSettings current = host_ ? host_->CurrentSettings() : TProgramSettings();
  model_.Show(current, facts);
  RestrictHotkeyEdits();
  ShowShortcutShields();
  FillCombos();
  Fill();
  showing_ = false;
  Refresh();
  // Only now does the model know whether expert mode is on. The nodes must be right before the
  // start node is chosen, since that choice may fall on an expert page.
  ShowExpertNodes(model_.ExpertPages());
  SelectNode(StartNode(StartPage, model_.ExpertPages(), selectedNode_));
  Layout();
  // Forgets the control that had the focus at the last showing. Otherwise the first idle
  // `CheckFocus` would treat it as just left and apply its hotkey.
  focusedText_ = 0;
}

// The hotkey edits refuse what the program's hotkey check refuses (as
// the dialog was shown).
void TSettingsForm::RestrictHotkeyEdits() {
  // Before the page is made its edits are not in `bound_`, and `at` would throw. `MakePage` calls
  // this again once they are.
  if (!made_[opHotkeys]) return;
  const bool restrict = model_.ShownSettings().Bool(kSectionExpert, u"HotkeyCheck");
  for (int text : {opt::ExecEdit, opt::NewPhraseHotkeyEdit, opt::LastUsedEdit, opt::OpenSetHKEdit, opt::EnDisAppHKEdit})
    static_cast<TVisualHotkeyEdit*>(bound_.at(text).window)->SetRestrictHotkeys(restrict);
}

// The start-up shortcut for all users needs the elevated object.
void TSettingsForm::ShowShortcutShields() {
  // The two button pointers are set when the Features page is made, so there is nothing to mark
  // before that.
  if (!made_[opFeatures]) return;
  for (TUniButton* button : {AddShortcutBtn, DelShortcutBtn})
    SendMessageW(button->Handle(), BCM_SETSHIELD, 0, IsWindowsVistaOrGreater() && model_.Facts().sharedSettings);
}

int TSettingsForm::Execute(HWND owner) {
  // Filled and laid out before it is centred on the owner and shown. The result is `mrOk` or
  // `mrCancel`, as set by the two buttons, and closing the window counts as Cancel.
  Prepare();
  SetFormOwner(*this, owner);
  CenterOnWindow(*this, owner);
  const int result = ShowModal();
  StopSound();
  // The application picker is a window of its own and would otherwise stay open after the dialog
  // has gone.
  if (picker_ && picker_->Visible()) picker_->Close();
  return result;
}

void TSettingsForm::ApplyLanguage() {
  TranslateComponent(Translator(), this);
  // Before the dialog is built there are no lists, tree or buttons to update, and `Build` calls
  // this method itself at its end.
  if (!OptionsTree) return;
  // The translation has just written the button's plain caption, so a running check has to be
  // shown again.
  ShowCheckNowCaption();
  FillCombos();
  RefreshDelayLabels();
  // The tree fetches its texts while painting, so a repaint is enough to change their language.
  if (OptionsTree->HandleAllocated()) OptionsTree->Invalidate();
  Layout();
}

// The lists' items in the interface language, each keeping its choice.
void TSettingsForm::FillCombos(int page) {
  // Held during the whole refill so that emptying a list and choosing its entry again is not
  // reported as the user's choice.
  languageFilling_ = true;
  auto fill = [this, page](int text, std::vector<std::u16string> items) {
    const auto found = bound_.find(text);
    // Skips lists whose page is not made yet and, when a page is given, those of other pages. A
    // negative `page` means every list that exists.
    if (found == bound_.end() || (page >= 0 && found->second.control->page != page)) return;
    auto* combo = static_cast<TUniComboBox*>(found->second.window);
    combo->Items().Clear();
    for (const std::u16string& item : items) combo->Items().Add(item);
    // Clearing the items loses the choice, so it is taken from the model again. The model's number
    // is the place in the list, hence the order of the items is part of the setting's meaning and
    // must not change.
    combo->SetItemIndex(model_.Number(text));
  };
  fill(opt::UpdatesCombo, {TextDef(403, L"Do not check"), TextDef(404, L"Important updates"),
                           TextDef(407, L"Not important updates"), TextDef(408, L"Experimental versions")});
  fill(opt::PosCombo, {TextDef(487, L"Near tray"), TextDef(488, L"Center in Window"),
                       TextDef(489, L"Center in primary Monitor"), TextDef(490, L"Center in Monitor")});
  if (bound_.count(opt::LangCombo) && (page < 0 || page == opVisual)) {
    // "Automatic" takes place 0, so the first language name stands at place 1. The names are
    // fetched only when the list is really going to be filled.
    std::vector<std::u16string> languages{TextDef(426, L"Automatic")};
    const std::vector<std::u16string> names =
        host_ ? host_->LanguageNames() : std::vector<std::u16string>(Translator().LanguageNames());
    languages.insert(languages.end(), names.begin(), names.end());
    fill(opt::LangCombo, languages);
  }
  languageFilling_ = false;
}

void TSettingsForm::Fill(int except, int page) {
  // `except` names the control being edited, which is left alone so that its text and caret are
  // not disturbed while typing. Passing 0 leaves out none, and a negative `page` fills all pages
  // made so far.
  const bool was = showing_;
  showing_ = true;
  for (auto& [text, bound] : bound_) {
    if (text == except || (page >= 0 && bound.control->page != page)) continue;
    switch (bound.control->kind) {
      case TOptionKind::Check:
      case TOptionKind::InvertedCheck:
      case TOptionKind::Radio:
        // Check boxes and radio buttons are both set through their common base. For the inverted
        // kind the model supplies the state to show, so nothing is turned round here.
        static_cast<TUniStateButton*>(bound.window)->SetChecked(model_.Checked(text));
        break;
      case TOptionKind::PasteMethod:
        if (text == opt::clbLenEdit)
          static_cast<TStdSpinEdit*>(bound.window)->SetPosition(model_.Number(text));
        else
          static_cast<TUniStateButton*>(bound.window)->SetChecked(model_.Checked(text));
        break;
      case TOptionKind::Number:
        static_cast<TStdSpinEdit*>(bound.window)->SetPosition(model_.Number(text));
        break;
      case TOptionKind::Bar:
        static_cast<TUniTrackBar*>(bound.window)->SetPosition(model_.Number(text));
        break;
      case TOptionKind::Choice:
        static_cast<TUniComboBox*>(bound.window)->SetItemIndex(model_.Number(text));
        break;
      case TOptionKind::Text:
      case TOptionKind::CharSet:
        bound.window->SetText(ToW(model_.Text(text)));
        break;
      case TOptionKind::Hotkey:
      case TOptionKind::OneKey:
        static_cast<TVisualHotkeyEdit*>(bound.window)->SetHotkey(model_.Hotkey(text));
        break;
      case TOptionKind::SoundFile:
        // The button has no place for a path, so the chosen file shows as its hint.
        bound.window->SetHint(ToW(model_.SoundFile()));
        break;
    }
  }
  showing_ = was;
  RefreshDelayLabels();
}

// Which controls, labels, buttons and groups are enabled and shown.
void TSettingsForm::Refresh() {
  for (auto& [text, bound] : bound_) {
    // The model alone decides the two states. The control, its label and its value label are
    // treated alike, so a hidden edit leaves no label behind.
    const bool enabled = model_.Enabled(text), visible = model_.Visible(text);
    for (TUniWinControl* control : {bound.window, static_cast<TUniWinControl*>(bound.label),
                                    static_cast<TUniWinControl*>(bound.value)}) {
      if (!control) continue;
      control->SetEnabled(enabled);
      control->SetVisible(visible);
    }
  }
  for (auto& [text, label] : labels_) {
    // Labels whose number belongs to a bound control were handled with it above. What remains are
    // free labels such as units and the words beside the bars.
    if (bound_.count(text)) continue;
    label->SetEnabled(model_.Enabled(text));
    label->SetVisible(model_.Visible(text));
  }
  for (auto& [text, control] : others_) {
    control->SetEnabled(model_.Enabled(text));
    control->SetVisible(model_.Visible(text));
  }
  // The auto-learn group's buttons flow after whichever show.
  LayoutPage(opAdvanced);
  // The port warning changes the height of this group. A page not made yet ignores the call.
  LayoutPage(opNetwork);
}

// The delays' labels show their values.
void TSettingsForm::RefreshDelayLabels() {
  const std::u16string ms = TextDef(469, L"ms");
  for (int text : {opt::DelayBar, opt::pdEdit, opt::pdelBar, opt::clbDelayEdit, opt::RichClbDelayEdit}) {
    auto found = bound_.find(text);
    // A bar has no value label before its page is made. For one that has, a value of 250 shows as
    // "250 ms", the unit coming from the interface language.
    if (found == bound_.end() || !found->second.value) continue;
    found->second.value->SetCaption(ToW(FormatLanguageText(u"%d %s", {int64_t(model_.Number(text)), ms})));
  }
}

// ------------------------------------------------------------- layout

void TSettingsForm::Layout() {
  for (int page = 0; page < kOptionsPageCount; ++page) LayoutPage(page);
  // Defaults under the tree; OK, Cancel and Help at the right.
  DefaultsBtn->SetBounds(kMargin, kButtonTop, ButtonWidth(*DefaultsBtn), 25);
  // The buttons are placed from the right edge inwards. With widths of 75, Help takes 517 to 592,
  // Cancel 436 to 511 and OK 355 to 430, so a longer translation moves its neighbours to the left
  // instead of covering them.
  int right = kClientWidth - kMargin;
  for (TUniButton* button : {static_cast<TUniButton*>(HelpBtn), CancelBtn, OkBtn}) {
    const int width = ButtonWidth(*button);
    button->SetBounds(right - width, kButtonTop, width, 25);
    right -= width + kGap;
  }
  // The tab order: the tree, the page, then the buttons.
  OptionsTree->SetTabOrder(0);
}

// Each page: its groups one below the other, the width of the page. In a
// group the labels before edits end at one edge, 6 before their edits.
void TSettingsForm::LayoutPage(int page) {
  // Pages not made are passed over, so `Layout` and `Refresh` can call this freely. For a page
  // that is made, the look-ups below use `at`, which throws when a number is missing, so each
  // number used in a case must have been created for that page.
  if (page < 0 || page >= kOptionsPageCount || !made_[size_t(page)]) return;
  using namespace opt;
  // The width between the inner edges of a group: 426 - 24 = 402.
  constexpr int inner = kPageWidth - 2 * kInner;
  auto group = [this](int text) -> TUniWinControl& { return *others_.at(text); };
  auto control = [this](int text) -> TUniWinControl& { return *bound_.at(text).window; };
  auto labelOf = [this](int text) -> TUniLabel& { return *labels_.at(text); };
  auto width = [](TUniWinControl& c) { return TextWidth(c, c.Caption()); };
  // Labels before their controls: the widest label sets the controls' left edge.
  auto labelColumn = [&](std::initializer_list<int> texts) {
    // With a widest label of 100 the edits start at 12 + 100 + 6 = 118. Measuring the captions on
    // each call keeps the column right in any language.
    int widest = 0;
    for (int text : texts) widest = std::max(widest, width(labelOf(text)));
    return kInner + widest + kGap;
  };
  auto row = [&](int text, int left, int top, int controlWidth, int height = kEditHeight) {
    TUniLabel& label = labelOf(text);
    // The label is set to end 6 before the control, and its 15 are centred on the control's
    // height: 3 below the top of an edit of 21, 7 below the top of a bar of 30.
    const int w = width(label);
    label.SetBounds(left - kGap - w, top + (height - 15) / 2, w, 15);
    control(text).SetBounds(left, top, controlWidth, height);
  };
  auto check = [&](int text, int left, int top) { PlaceCheck(control(text), left, top, kPageWidth - left - kInner); };
  int y = 0;
  // Groups stack downwards in the order of these calls, `y` being the top of the next one. The
  // coordinates inside a group count from the group itself, so its controls can be placed before
  // its height is known.
  auto place = [&](int text, int height) {
    group(text).SetBounds(0, y, kPageWidth, height);
    y += height + kGroupGap;
  };
  switch (page) {
    case opFeatures: {
      int top = kGroupTop;
      for (int text : {SimpleCheck, DoStatsCheck, DoCCCheck, DoLUPCheck, DoAutoLearnCheck, NoCapsCheck,
                       BeepAutotextCheck}) {
        check(text, kInner, top);
        top += kRow;
      }
      // Seven rows of 23 end at 22 + 161 = 183, where the two sound buttons stand, set in by 18 to
      // show that they belong to the tick above. The group is 183 + 25 + 12 = 220 high.
      TUniWinControl& browse = control(BrowseSoundbtn);
      browse.SetBounds(kInner + 18, top, ButtonWidth(browse), 25);
      TUniWinControl& play = group(PlayBtn);
      play.SetBounds(kInner + 18 + ButtonWidth(browse) + kGap, top, ButtonWidth(play), 25);
      place(370, top + 25 + kInner);
      const int add = ButtonWidth(*AddShortcutBtn), remove = ButtonWidth(*DelShortcutBtn);
      AddShortcutBtn->SetBounds(kInner, kGroupTop, add, 25);
      DelShortcutBtn->SetBounds(kInner + add + kGap, kGroupTop, remove, 25);
      place(opt::StartupGroup, kGroupTop + 25 + kInner);
      break;
    }
    case opHotkeys: {
      int top = kGroupTop;
      for (int text : {NewPhraseHotkeyEdit, LastUsedEdit, OpenSetHKEdit, EnDisAppHKEdit, ExecEdit}) {
        TUniLabel& label = labelOf(text);
        // The label stands above its edit here, as these captions are long. One entry uses 15 for
        // the label and reaches 42 with the edit, and the step of 52 leaves 10 to the next. Those
        // 10 are taken off again after the last entry.
        label.SetBounds(kInner, top, std::min(inner, width(label)), 15);
        control(text).SetBounds(kInner, top + 18, 264, 24);
        top += 52;
      }
      place(352, top - 10 + kInner);
      break;
    }
    case opNetwork: {
      check(DoNetworkCheck, kInner, kGroupTop);
      const int left = labelColumn({UDPEdit, sUDPEdit});
      row(UDPEdit, left, kGroupTop + 28, 80);
      TUniWinControl& find = group(FindUDPBtn);
      find.SetBounds(left + 80 + kGap + 4, kGroupTop + 26, ButtonWidth(find), 25);
      row(sUDPEdit, left, kGroupTop + 28 + kEditRow, 80);
      int bottom = kGroupTop + 28 + kEditRow + kEditHeight;
      TUniLabel& same = labelOf(SamePortLbl);
      // The warning is placed whether it shows or not, but only equal ports make room for it: the
      // group is 109 high without it and 132 with it.
      same.SetBounds(kInner, bottom + 8, inner, 15);
      if (model_.SamePorts()) bottom += 8 + 15;
      place(385, bottom + kInner);
      break;
    }
    case opProxy: {
      check(UseProxyCheck, kInner, kGroupTop);
      const int left = labelColumn({ProxyServEdit, ProxyPortEdit, UsrEdit, PassEdit});
      int top = kGroupTop + 28;
      row(ProxyServEdit, left, top, kPageWidth - kInner - left);
      // `top` moves on inside the call, so the rows stand at 50, 76, 102 and 128. The group ends
      // 12 below the last edit, which makes it 161 high.
      row(ProxyPortEdit, left, top += kEditRow, 80);
      row(UsrEdit, left, top += kEditRow, std::min(200, kPageWidth - kInner - left));
      row(PassEdit, left, top += kEditRow, std::min(200, kPageWidth - kInner - left));
      place(479, top + kEditHeight + kInner);
      break;
    }
    case opUpdates: {
      const int left = labelColumn({UpdatesCombo});
      row(UpdatesCombo, left, kGroupTop + 2, 220);
      int bottom = kGroupTop + 2 + kEditHeight;
      TUniWinControl& checkNow = group(CheckBtn);
      checkNow.SetBounds(left, bottom + 8, ButtonWidth(checkNow), 25);
      // Asks the button itself, so `Refresh` must have set its visibility before this page is laid
      // out.
      if (checkNow.Visible()) bottom += 8 + 25;
      place(400, bottom + kInner);
      break;
    }
    case opVisual: {
      int top = kGroupTop;
      for (int text : {NoWarnCheck, InsertDlgCheck, showDelDlgCheck}) {
        check(text, kInner, top);
        top += kRow;
      }
      TUniWinControl& all = group(ShowAllBtn);
      all.SetBounds(kInner, top + 2, ButtonWidth(all), 25);
      place(410, top + 2 + 25 + kInner);
      control(LangCombo).SetBounds(kInner, kGroupTop, 220, kEditHeight);
      place(LangCombo, kGroupTop + kEditHeight + kInner);
      top = kGroupTop;
      for (int text : {MinWndCheck, ESCCancelRadio, ESCOkRadio}) {
        check(text, kInner, top);
        top += kRow;
      }
      // After the loop `top` is one row too far. Taking the step back and adding the height of a
      // check box gives the bottom of the last one: 91 - 23 + 19 = 87, and 99 with the margin.
      place(680, top - kRow + kCheckHeight + kInner);
      break;
    }
    case opPopups: {
      const int left = labelColumn({MaxCharsEdit, MaxCharsEditAL, MaxDescLenEdit, MaxDescPopupChars, MaxDescALEdit});
      int top = kGroupTop;
      for (int text : {MaxCharsEdit, MaxCharsEditAL, MaxDescLenEdit, MaxDescPopupChars, MaxDescALEdit}) {
        row(text, left, top, 64);
        top += kEditRow;
      }
      place(470, top - kEditRow + kEditHeight + kInner);
      top = kGroupTop;
      for (int text : {DoPopupHintsCheck, ShowAutotextCheck, ShowHotkeyCheck}) {
        check(text, kInner, top);
        top += kRow;
      }
      // The list below the check boxes has a label column of its own, as the longer labels of the
      // group above would push it too far to the right.
      row(PosCombo, labelColumn({PosCombo}), top + 4, 220);
      place(405, top + 4 + kEditHeight + kInner);
      break;
    }
    case opAutoLearn: {
      // A bar between the words of its two ends; the three bars share
      // their columns.
      int lowWidth = 0, highWidth = 0;
      for (int text : {PrecisionLow, 606, 609}) lowWidth = std::max(lowWidth, width(labelOf(text)));
      for (int text : {PrecisionHigh, 607, 610}) highWidth = std::max(highWidth, width(labelOf(text)));
      // What the two widest end words leave over goes to the bar. With words of 70 and 55 the bars
      // start at 12 + 70 + 6 = 88 and are 402 - 70 - 55 - 12 = 265 wide.
      const int barLeft = kInner + lowWidth + kGap, barWidth = inner - lowWidth - highWidth - 2 * kGap;
      auto barRow = [&](int bar, int low, int high, int top) {
        labelOf(low).SetBounds(kInner, top + 7, width(labelOf(low)), 15);
        labelOf(high).SetBounds(barLeft + barWidth + kGap, top + 7, width(labelOf(high)), 15);
        control(bar).SetBounds(barLeft, top, barWidth, 30);
      };
      barRow(PrecisionBar, PrecisionLow, PrecisionHigh, kGroupTop);
      check(AutoPrecCheck, kInner, kGroupTop + 36);
      row(ResCountEdit, labelColumn({ResCountEdit}), kGroupTop + 36 + kRow + 2, 64);
      place(PrecisionBar, kGroupTop + 36 + kRow + 2 + kEditHeight + kInner);
      barRow(SvSBar, 606, 607, kGroupTop);
      check(ContextCheck, kInner, kGroupTop + 36);
      place(SvSBar, kGroupTop + 36 + kCheckHeight + kInner);
      barRow(MvSBar, 609, 610, kGroupTop);
      place(MvSBar, kGroupTop + 30 + kInner - 4);
      break;
    }
    case opAdvanced: {
      const int left = labelColumn({MaxLifeEdit, MinResLenEdit});
      row(MaxLifeEdit, left, kGroupTop, 64);
      row(MinResLenEdit, left, kGroupTop + kEditRow, 64);
      // The buttons that show, in rows as wide as the group.
      int x = kInner, top = kGroupTop + kEditRow + kEditHeight + 10, bottom = top;
      for (int text : {LearnBtn, LearnOLBtn, LearnPhrasesBtn, RemwordsBtn, ClearBtn, ShowAlMonBtn}) {
        TUniWinControl& button = group(text);
        if (!model_.Visible(text)) continue;
        const int w = ButtonWidth(button);
        // The first button of a row never wraps, however wide it is, or it would leave an empty
        // row. Widths of 120, 130 and 130 start at 12, 138 and 274 and end at 404, inside the
        // limit of 414. The next button starts a new row.
        if (x > kInner && x + w > kPageWidth - kInner) {
          x = kInner;
          top += 25 + kGap;
        }
        button.SetBounds(x, top, w, 25);
        x += w + kGap;
        bottom = top + 25;
      }
      place(628, bottom + kInner);
      // "Applications:" 12 below "Advanced".
      y += 12 - kGroupGap;
      const int appsLeft = labelColumn({AllowAppEdit, DeclineAppEdit});
      constexpr int kBrowse = 24;
      // The edit gives up 24 for the browse button, 4 for the gap before it and 12 for the margin.
      // With labels ending the column at 118, the edit is 268 wide.
      const int editWidth = kPageWidth - kInner - kBrowse - 4 - appsLeft;
      row(AllowAppEdit, appsLeft, kGroupTop, editWidth);
      row(DeclineAppEdit, appsLeft, kGroupTop + kEditRow + 4, editWidth);
      int browse = 0;
      // These buttons have no number to look them up by. Taken in the order they were added, the
      // first goes beside the upper edit and the second 30 lower, beside the other one.
      for (const auto& child : group(640).Controls()) {
        auto* button = dynamic_cast<TUniButton*>(child.get());
        if (!button) continue;
        button->SetBounds(appsLeft + editWidth + 4, kGroupTop + browse++ * (kEditRow + 4), kBrowse, kEditHeight);
      }
      place(640, kGroupTop + kEditRow + 4 + kEditHeight + kInner);
      break;
    }
    case opTextInput: {
      int top = kGroupTop;
      for (int text : {BeforeCharsEdit, AfterCharsEdit}) {
        TUniLabel& label = labelOf(text);
        label.SetBounds(kInner, top, std::min(inner, width(label)), 15);
        control(text).SetBounds(kInner, top + 18, inner, kEditHeight);
        top += 18 + kEditHeight + 8;
      }
      // When the refine row is hidden, its label does not widen the column and the boxes below
      // move up by one row: the group is 226 high with it and 200 without.
      const bool refine = model_.Visible(RefineEdit);
      const int left = refine ? labelColumn({PrefixEdit, RefineEdit}) : labelColumn({PrefixEdit});
      row(PrefixEdit, left, top, 40);
      top += kEditRow;
      if (refine) {
        row(RefineEdit, left, top, 64);
        TUniLabel& unit = labelOf(RefineUnit);
        unit.SetBounds(left + 64 + kGap, top + 3, width(unit), 15);
        top += kEditRow;
      }
      check(EnterCheck, kInner, top + 4);
      check(WatchCheck, kInner, top + 4 + kRow);
      place(430, top + 4 + kRow + kCheckHeight + kInner);
      break;
    }
    case opTextOutput: {
      const int left = labelColumn({DelayBar, pdEdit, pdelBar, clbDelayEdit, RichClbDelayEdit});
      constexpr int kValueWidth = 56;
      const int barWidth = kPageWidth - kInner - kValueWidth - kGap - left;
      int top = kGroupTop;
      for (int text : {DelayBar, pdEdit, pdelBar, clbDelayEdit, RichClbDelayEdit}) {
        row(text, left, top, barWidth, 30);
        bound_.at(text).value->SetBounds(left + barWidth + kGap, top + 7, kValueWidth, 15);
        top += 32;
        // The random-delay box sits right under the bar it goes with and pushes the remaining bars
        // down by 27.
        if (text == DelayBar) {
          check(RndDelayCheck, left, top);
          top += kRow + 4;
        }
      }
      place(440, top - 2 + kInner);
      break;
    }
    case opPasteMethod: {
      check(KbkRadio, kInner, kGroupTop);
      TUniWinControl& automatic = control(AutoCheck);
      check(AutoCheck, kInner + 18, kGroupTop + kRow);
      // The length edit continues the sentence begun by the check box, so the box must be placed
      // first: its final width tells where the edit starts.
      const int lengthLeft = kInner + 18 + automatic.Bounds().Width + 2;
      control(clbLenEdit).SetBounds(lengthLeft, kGroupTop + kRow - 1, 64, kEditHeight);
      // This label ends the sentence and stands after its edit, which is why `row`, made for
      // labels in front, is not used.
      TUniLabel& characters = labelOf(clbLenEdit);
      characters.SetBounds(lengthLeft + 64 + kGap, kGroupTop + kRow + 2, width(characters), 15);
      check(ClbRadio, kInner, kGroupTop + 2 * kRow + 4);
      check(ClbBackupCheck, kInner, kGroupTop + 3 * kRow + 12);
      place(PasteMethodGroup, kGroupTop + 3 * kRow + 12 + kCheckHeight + kInner);
      int top = kGroupTop;
      for (int text : {Mode0Radio, Mode1Radio, Mode2Radio}) {
        check(text, kInner, top);
        top += kRow;
      }
      place(KeyByKeyGroup, top - kRow + kCheckHeight + kInner);
      break;
    }
    case opMiscellaneous: {
      int top = kGroupTop;
      for (int text : {HKCheck, MetaCheck, AccCheck}) {
        check(text, kInner, top);
        top += kRow;
      }
      place(450, top - kRow + kCheckHeight + kInner);
      check(MailToRadio, kInner, kGroupTop);
      // Set in by 18 because it refines the mail link option above it.
      check(UTFCheck, kInner + 18, kGroupTop + kRow);
      check(MAPIRadio, kInner, kGroupTop + 2 * kRow);
      check(OLRadio, kInner, kGroupTop + 3 * kRow);
      place(MailGroup, kGroupTop + 3 * kRow + kCheckHeight + kInner);
      break;
    }
    default:
      break;
  }
}

// ------------------------------------------------------------ changes

void TSettingsForm::Changed(int text) {
  // Takes the control's value into the model, then fills and refreshes the other controls, which
  // may depend on it. The kind picks the cast, as it did in `Bind`. A full hotkey falls to the
  // default and is left to `ApplyHotkey`.
  const TBound& bound = bound_[text];
  switch (bound.control->kind) {
    case TOptionKind::Number:
    case TOptionKind::PasteMethod:
      model_.SetNumber(text, static_cast<TStdSpinEdit*>(bound.window)->Position());
      break;
    case TOptionKind::Bar:
      model_.SetNumber(text, static_cast<TUniTrackBar*>(bound.window)->Position());
      break;
    case TOptionKind::Choice:
      model_.SetNumber(text, static_cast<TUniComboBox*>(bound.window)->ItemIndex());
      break;
    case TOptionKind::Text:
    case TOptionKind::CharSet:
      model_.SetText(text, FromW(bound.window->Text()));
      break;
    case TOptionKind::OneKey:
      model_.SetHotkey(text, static_cast<TVisualHotkeyEdit*>(bound.window)->Hotkey());
      break;
    default:
      break;
  }
  // The update level and the language act at once.
  if (host_ && text == opt::UpdatesCombo) {
    // The host acts on the choice at once and the model is told so. `CancelClick` has to undo this
    // level by itself, as dropping the edited settings would not reach it.
    host_->SetUpdateLevel(model_.Number(text));
    model_.Applied(text);
  }
  if (host_ && text == opt::LangCombo) {
    host_->SetLanguage(model_.Number(text));
    model_.Applied(text);
  }
  // The prefix keeps one character: the edit shows what is kept.
  Fill(text == opt::PrefixEdit ? 0 : text);
  Refresh();
}

void TSettingsForm::CheckClicked(int text, bool checked) {
  // Unticks the box without reporting a click, or the question would be asked over again for the
  // change just made. It is used before the model is touched, so a refused tick leaves no trace
  // there.
  auto undo = [this, text] {
    showing_ = true;
    static_cast<TUniStateButton*>(bound_[text].window)->SetChecked(false);
    showing_ = false;
  };
  switch (text) {
    case opt::SimpleCheck:
      if (checked && IsOptionalDialogEnabled(4)) {
        const TCheckBoxAnswer answer = ShowCheckBoxDialog(
            this, TextDef(840, L"Question"),
            TextDef(898, L"Expert mode shows options that can change how phrases work. Switch to expert mode?"),
            TextDef(kDoNotShowAgainText, L"Do not show this message again"), kYesNo, dbNo, false);
        // "Do not show again" counts whichever button was pressed, so a No given with it ticked
        // still turns the question off.
        if (answer.checked) DialogFlags()[4] = false;
        if (answer.result != kResultYes) {
          undo();
          return;
        }
      }
      break;
    case opt::AccCheck:
      if (checked && ShowMessageBox(Handle(),
                                    TextDef(968, L"Reading the caret position from Active Accessibility may slow "
                                                 L"down some programs. Continue?"),
                                    TextDef(823, L"Attention"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) != IDYES) {
        undo();
        return;
      }
      break;
    case opt::MetaCheck:
      if (checked && ShowMessageBox(Handle(),
                                    TextDef(961, L"Keep a picture of formatted phrases for programs that cannot "
                                                 L"read formatted text?"),
                                    TextDef(840, L"Question"), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        undo();
        return;
      }
      break;
    case opt::DoAutoLearnCheck:
      // The question concerns only the learned words. Whatever the answer, learning is switched
      // off below.
      if (!checked) AskClearDictionary();
      break;
    case opt::BeepAutotextCheck:
      // The sound is ticked while no usable file is set, so the model is told before it takes the
      // tick. The hint of the browse button follows with `Fill` below.
      if (checked && (model_.SoundFile().empty() || !WideFileExists(model_.SoundFile()))) model_.NoSoundFile();
      break;
    default:
      break;
  }
  // Reached only when no question was asked or the answer allowed the change. The order below
  // matters as well: the tree asks the model for expert mode, so the model must have the tick
  // first.
  model_.SetChecked(text, checked);
  if (text == opt::SimpleCheck) ShowExpertNodes(model_.ExpertPages());
  Fill(text);
  Refresh();
}

bool TSettingsForm::AskClearDictionary() {
  // No is the default button, so a hasty Enter keeps the dictionary. The result is true only after
  // Yes. Refreshing the buttons that depend on learned words is left to the caller.
  if (ShowMessageBox(Handle(), TextDef(884, L"Clear the whole dictionary?"), TextDef(840, L"Question"),
                     MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
    return false;
  if (host_) host_->ClearDictionary();
  model_.SetHasLearnedWords(false);
  return true;
}

// ------------------------------------------------------- leaving controls

void TSettingsForm::CheckFocus() {
  if (!OptionsTree || !Visible()) return;
  int focused = 0;
  // The focus may lie in a window inside a bound control, so the search climbs through the parents
  // until one matches. When another program has the focus, `GetFocus` gives null, and that too
  // counts as leaving the control.
  for (HWND w = GetFocus(); w && !focused; w = GetParent(w))
    for (auto& [text, bound] : bound_)
      if (bound.window->HandleAllocated() && bound.window->WindowHandle() == w) focused = text;
  if (focused == focusedText_) return;
  const int left = focusedText_;
  // Stored before the work below, which may open a message. An idle call while that message is up
  // then finds nothing new and does not handle the same leaving twice.
  focusedText_ = focused;
  if (!left) return;
  const TOptionKind kind = bound_[left].control->kind;
  if (kind == TOptionKind::Hotkey) HotkeyLeft(left);
  if (kind == TOptionKind::CharSet) CharSetLeft(left);
}

bool TSettingsForm::TakeHotkey(TExShortcut hotkey) {
  if (!OptionsTree) return false;
  for (auto& [text, bound] : bound_) {
    const TOptionKind kind = bound.control->kind;
    if (kind != TOptionKind::Hotkey && kind != TOptionKind::OneKey) continue;
    auto* edit = static_cast<TVisualHotkeyEdit*>(bound.window);
    // The hotkey goes to the edit that holds the focus, directly or in a window inside it. If
    // there is none, the result is false and the caller keeps the hotkey.
    bool inside = false;
    for (HWND w = GetFocus(); w && !inside; w = GetParent(w)) inside = w == edit->WindowHandle();
    if (!inside) continue;
    edit->SetHotkey(hotkey);
    // A one-key setting goes straight into the model. A program hotkey waits until its edit is
    // left.
    if (kind == TOptionKind::OneKey) Changed(text);
    return true;
  }
  return false;
}

// A program hotkey is set when its edit is left; one the system refuses
// stays as it was.
void TSettingsForm::HotkeyLeft(int text) {
  // The value is read from the edit, not from the model, because typing in this kind of edit has
  // not been reported to the model.
  ApplyHotkey(text, static_cast<TVisualHotkeyEdit*>(bound_[text].window)->Hotkey());
}

void TSettingsForm::ApplyHotkey(int text, TExShortcut value) {
  const TExShortcut old = TExShortcut(model_.ShownSettings().Int(model_.Row(text)));
  // The old hotkey goes back into the model first, and the new one replaces it only after the host
  // has accepted it. Each early way out thus leaves the model with the hotkey really in force.
  model_.SetHotkey(text, old);
  if (value == old || !host_) return;
  const TProgramHotkey which = text == opt::NewPhraseHotkeyEdit ? TProgramHotkey::NewPhrase
                               : text == opt::LastUsedEdit      ? TProgramHotkey::LastUsed
                               : text == opt::OpenSetHKEdit     ? TProgramHotkey::OpenSettings
                                                                : TProgramHotkey::Switch;
  const THotkeyChangeResult result = host_->SetProgramHotkey(which, value);
  if (result.change == THotkeyChange::Applied) {
    model_.SetHotkey(text, value);
    // Marks the hotkey as already in force. The host holds it from here on, before OK is pressed.
    model_.Applied(text);
    return;
  }
  // "Defaults" may set the hotkeys of a page not shown yet; the message
  // names another hotkey by its label.
  MakePage(opHotkeys);
  showing_ = true;
  // The edit must show the hotkey that stays. The flag keeps this from being taken as the user's
  // input.
  static_cast<TVisualHotkeyEdit*>(bound_.at(text).window)->SetHotkey(old);
  showing_ = false;
  std::u16string message;
  if (result.change == THotkeyChange::HeldByOtherProgram) {
    message = FormatLanguageText(TextDef(497, L"%s is used by another program. The hotkey stays %s."),
                                 {ExShortcutToText(value), ExShortcutToText(old)});
  } else {
    // The other hotkey is named by the caption of its label, which follows the interface language.
    // This look-up is a second reason why the page had to be made above.
    const int otherText = result.other == TProgramHotkey::NewPhrase      ? opt::NewPhraseHotkeyEdit
                          : result.other == TProgramHotkey::LastUsed     ? opt::LastUsedEdit
                          : result.other == TProgramHotkey::OpenSettings ? opt::OpenSetHKEdit
                                                                         : opt::EnDisAppHKEdit;
    message = FormatLanguageText(TextDef(498, L"%s is already the hotkey for \"%s\". The hotkey stays %s."),
                                 {ExShortcutToText(value), PlainCaption(labels_.at(otherText)->Caption()),
                                  ExShortcutToText(old)});
  }
  ShowMessageBox(Handle(), message, TextDef(823, L"Attention"), MB_OK | MB_ICONWARNING);
}

// A boundary set left empty may take the setting back (optional dialog 6).
void TSettingsForm::CharSetLeft(int text) {
  // Only an emptied set is questioned, and only while its optional dialog is still enabled. Yes
  // keeps it empty. Any other answer brings back the text the model gives as shown.
  if (!bound_[text].window->Text().empty() || !IsOptionalDialogEnabled(6)) return;
  if (ShowOptionalDialogText(this, 6, TextDef(832, L"Without characters before and after the autotext, autotexts "
                                                   L"are recognised inside words. Continue?")) != kResultYes)
    return;
  model_.SetText(text, model_.ShownText(text));
  Fill();
}

// ------------------------------------------------------------ buttons

void TSettingsForm::CheckNowClick() {
  // A second click during a running check does nothing, so one check is started at a time from
  // here.
  if (!host_ || model_.CheckingUpdates()) return;
  model_.SetCheckingUpdates(true);
  ShowCheckNowCaption();
  Refresh();
  // True means that the check has begun, and the button keeps "Checking..." until `UpdateResult`
  // ends it. On false nothing was started, so the state is put back at once.
  if (host_->CheckUpdatesNow()) return;
  model_.SetCheckingUpdates(false);
  ShowCheckNowCaption();
  Refresh();
}

bool TSettingsForm::UpdateConnectError() {
  // False tells the sender that no check was started from this dialog and that no message was
  // shown. The checking state itself is cleared by `UpdateResult`, not here.
  if (!model_.CheckingUpdates()) return false;
  ShowMessageBox(Visible() ? Handle() : nullptr, TextDef(839, L"The update server could not be reached."),
                 TextDef(823, L"Attention"), MB_OK | MB_ICONWARNING);
  return true;
}

void TSettingsForm::UpdateResult() {
  model_.SetCheckingUpdates(false);
  ShowCheckNowCaption();
  Refresh();
}

void TSettingsForm::ShowCheckNowCaption() {
  // Before the Updates page is made there is no button, and the layout call below then does
  // nothing either. Once there is one, a new caption needs a new width.
  if (TUniWinControl* button = Control(opt::CheckBtn))
    button->SetCaption(
        ToW(model_.CheckingUpdates() ? TextDef(406, L"Checking...") : TextDef(402, L"Check &now")));
  LayoutPage(opUpdates);
}

// The first UDP port from 1025 on that can be listened on, the server's
// port left out; each port tried shows in the edit.
void TSettingsForm::FindUdpPort() {
  if (!host_) return;
  auto* edit = static_cast<TStdSpinEdit*>(bound_[opt::UDPEdit].window);
  const int server = model_.Number(opt::sUDPEdit);
  for (int port = 1025; port <= 32767; ++port) {
    // The two ports must differ, so the server's own is not tried: with the server at 1025 the
    // search begins at 1026.
    if (port == server) continue;
    showing_ = true;
    edit->SetPosition(port);
    showing_ = false;
    // Lets the edit repaint, so each port tried can be seen. `showing_` is off again by then, and
    // input handled meanwhile still counts as the user's.
    Application().ProcessMessages();
    if (host_->UdpPortFree(port)) break;
  }
  // The ports were set with events held back, so the final one is handed to the model here, once.
  Changed(opt::UDPEdit);
}

void TSettingsForm::BrowseSound() {
  TUniOpenDialog dialog;
  dialog.Filter = L"Audio Files|*.wav";
  dialog.DefaultExt = L"wav";
  // "beep" stands for the system's sound and is not a file, so it is not offered as a file name.
  if (model_.SoundFile() != u"beep") dialog.SetFileName(ToW(model_.SoundFile()));
  if (!dialog.Execute(Handle())) return;
  model_.SetSoundFile(FromW(dialog.FileName()));
  Fill();
}

void TSettingsForm::PlaySoundFile() {
  StopSound();
  const std::u16string file = model_.SoundFile();
  // No file, the word "beep" and a file that has gone all end in the system's sound, so the button
  // always gives something to hear.
  if (file.empty() || file == u"beep" || !WideFileExists(file)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  try {
    // The call returns while the sound is still playing, so the result is kept to tell `StopSound`
    // that there is something to stop. If the sound library is missing, the catch below falls back
    // to the beep.
    playing_ = SoundCalls().PlaySoundW(ToW(file).c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT) != FALSE;
  } catch (const ESystemLibraryMissing&) {
    MessageBeep(MB_ICONEXCLAMATION);
  }
}

void TSettingsForm::StopSound() {
  // Without a sound of its own the dialog does not touch the sound library, which may be missing.
  // The destructor and each change of page can therefore call this freely.
  if (!playing_) return;
  SoundCalls().PlaySoundW(nullptr, nullptr, 0);
  playing_ = false;
}

// The application picker under the edit: the running programs, the names
// of the edit added, those of the other list left out.
void TSettingsForm::OpenAppPicker(int text) {
  TUniWinControl* edit = bound_[text].window;
  TUniWinControl* other = bound_[text == opt::AllowAppEdit ? opt::DeclineAppEdit : opt::AllowAppEdit].window;
  // The picker is made at its first use and kept for the next. One window serves both edits, with
  // `pickerText_` telling which of them will receive the names.
  if (!picker_) {
    picker_ = std::make_unique<TSelPermissionsDlg>();
    picker_->OnDeactivate = [this](TSelPermissionsDlg&) { PickerClosed(); };
  }
  pickerText_ = text;
  PopupAppPicker(*picker_, *edit, FromW(other->Text()));
}

void TSettingsForm::PickerClosed() {
  if (!picker_ || !pickerText_) return;
  // Posted, not called directly, because this runs inside the picker's own deactivation. It closes
  // once that has finished.
  PostMessageW(picker_->Handle(), WM_CLOSE, 0, 0);
  TUniWinControl* edit = bound_[pickerText_].window;
  const int text = pickerText_;
  // Cleared before the edit is changed, so another deactivation caused by the closing returns at
  // the top and adds nothing twice.
  pickerText_ = 0;
  const std::u16string picked = PickedList(picker_->List(), FromW(edit->Text()));
  // An unchanged list is not reported, so opening the picker and leaving it does not touch the
  // model.
  if (picked == FromW(edit->Text())) return;
  edit->SetText(ToW(picked));
  Changed(text);
}

void TSettingsForm::DefaultsClick() {
  if (ShowMessageBox(Handle(), TextDef(817, L"Reset the settings of this page to their defaults?"),
                     TextDef(840, L"Question"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
    return;
  // Only the page on screen is reset. The checks below still look at settings of other pages, and
  // where nothing changed they have no effect.
  const int page = ShownPage();
  model_.ResetPage(TOptionsPage(page));
  // What acts at once does so for its default too.
  if (host_) {
    auto changed = [this](int text) {
      // Compares what the model holds as shown with what it holds after the reset, so the host is
      // called only for a setting that really differs.
      return model_.ShownSettings().Text(model_.Row(text)) != model_.Edited().Text(model_.Row(text));
    };
    if (changed(opt::LangCombo)) host_->SetLanguage(model_.Number(opt::LangCombo));
    if (changed(opt::UpdatesCombo)) host_->SetUpdateLevel(model_.Number(opt::UpdatesCombo));
    model_.Applied(opt::LangCombo);
    model_.Applied(opt::UpdatesCombo);
    for (int text : {opt::NewPhraseHotkeyEdit, opt::LastUsedEdit, opt::OpenSetHKEdit, opt::EnDisAppHKEdit})
      ApplyHotkey(text, model_.Hotkey(text));
  }
  // The reset may have switched expert mode off or on, so the tree follows before the controls are
  // filled.
  ShowExpertNodes(model_.ExpertPages());
  Fill();
  Refresh();
}

void TSettingsForm::OkClick() {
  // A hotkey edit still holding the focus counts as left.
  if (focusedText_ && bound_[focusedText_].control->kind == TOptionKind::Hotkey) HotkeyLeft(focusedText_);
  // The hotkey has just been applied. Clearing this keeps the idle check from applying it again
  // while the dialog closes.
  focusedText_ = 0;
  // The model names the settings that changed, and the host gets that list together with the full
  // edited settings. The result set last ends the modal loop.
  const std::vector<size_t> changed = model_.Ok();
  if (host_) host_->ApplyOptions(model_.Edited(), changed);
  SetModalResult(mrOk);
}

void TSettingsForm::CancelClick() {
  // The update level already acts when it is chosen, so Cancel has to set the former one again.
  // This is done only when it differs, to spare the host a needless call. The other edits were
  // only in the model and are simply not handed over.
  if (host_ && model_.Number(opt::UpdatesCombo) != model_.UpdateLevelAtShow())
    host_->SetUpdateLevel(model_.UpdateLevelAtShow());
  focusedText_ = 0;
  SetModalResult(mrCancel);
}

// ------------------------------------------------------ start-up shortcut

void TSettingsForm::StartupShortcut(bool add) {
  // Shared settings decide twice: whether the shortcut is for all users or for this one, and, from
  // Windows Vista on, whether the object has to be an elevated one.
  const bool shared = model_.Facts().sharedSettings;
  IQymElvObject* object = nullptr;
  try {
    if (IsWindowsVistaOrGreater() && shared) {
      object = static_cast<IQymElvObject*>(CreateElevatedComObject(Handle(), CLSID_QymElvObject, IID_IQymElvObject));
    } else {
      void* created = nullptr;
      const HRESULT hr = CoCreateInstance(CLSID_QymElvObject, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                          IID_IQymElvObject, &created);
      if (FAILED(hr)) {
        // A failed code is turned into an exception, so both ways of getting the object end in the
        // one handler below. That handler returns, and `object` is never used while null.
        char text[64];
        std::snprintf(text, sizeof text, "OLE error %08lX", static_cast<unsigned long>(hr));
        throw EOSError(int(hr), text);
      }
      object = static_cast<IQymElvObject*>(created);
    }
  } catch (const std::exception& e) {
    ShowMessageBox(Handle(), UTF8ToWideString(e.what()), TextDef(919, L"Error") + u" EOSError",
                   MB_OK | MB_ICONERROR);
    return;
  }
  wchar_t file[MAX_PATH] = {};
  // The shortcut points at the running program itself.
  GetModuleFileNameW(nullptr, file, MAX_PATH);
  BSTR name = OleAutomationCalls().SysAllocString(file);
  HRESULT hr = S_OK;
  if (add)
    hr = shared ? object->AddStartupForAllUsers(name) : object->AddStartupForCurrentUser(name);
  else
    hr = shared ? object->RemoveStartupForAllUsers(name) : object->RemoveStartupForCurrentUser(name);
  // The string stays the caller's after the call and is freed here, whatever the result. The
  // object's reference is given back just as unconditionally, before the result is looked at.
  OleAutomationCalls().SysFreeString(name);
  object->Release();
  // Success is silent. `E_FAIL` has a message of its own for each direction, and any other code is
  // shown in hexadecimal: access denied appears as 80070005.
  if (hr == S_OK) return;
  if (hr == E_FAIL) {
    ShowMessageBox(Handle(),
                   add ? TextDef(920, L"The shortcut could not be added to the Startup folder.")
                       : TextDef(922, L"The shortcut could not be removed from the Startup folder."),
                   TextDef(825, L"Error"), MB_OK | MB_ICONERROR);
    return;
  }
  char code[16];
  // Eight digits and the closing zero take 9 of the 16 characters.
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  ShowMessageBox(Handle(), TextDef(921, L"The Startup folder could not be changed. Error code: ") + Widen(code),
                 TextDef(825, L"Error"), MB_OK | MB_ICONERROR);
}

// ------------------------------------------------------------ messages

LRESULT TSettingsForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // While the dialog is modal, the close box has to run the whole of Cancel, so that the
      // update level is put back too. Returning 0 keeps the base class from closing the window in
      // its own way.
      if (Modal()) {
        CancelClick();
        return 0;
      }
      break;
    case WM_UpdateConnectError:
      // The 1 tells the sender that the user has already been shown the message.
      return UpdateConnectError() ? 1 : 0;
    case WM_UpdateResult:
      UpdateResult();
      return 0;
    case WM_ACTIVATE:
      // A window of the update check stays in front of the dialog.
      if (LOWORD(wParam) != WA_INACTIVE)
        if (HWND update = FindWindowW(L"TUpdateDlg.UnicodeClass", nullptr); update && IsWindowVisible(update))
          SetForegroundWindow(update);
      break;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

TUniPanel& TSettingsForm::Page(int page) {
  // Makes the page if needed, so the pointer below is set. The number must be a valid page, as it
  // is used as an index unchecked.
  MakePage(page);
  return *pages_[size_t(page)];
}

TUniWinControl* TSettingsForm::Control(int text) const {
  // Bound controls go first, so a number shared by a group and its control gives the control. Null
  // means that the number is unknown or that its page has not been made yet, and callers must test
  // for it.
  if (auto found = bound_.find(text); found != bound_.end()) return found->second.window;
  if (auto found = others_.find(text); found != others_.end()) return found->second;
  return nullptr;
}

TUniLabel* TSettingsForm::Label(int text) const {
  auto found = labels_.find(text);
  // Null until the label's page is made. The labels showing the delay values have no number and
  // are not found here.
  return found == labels_.end() ? nullptr : found->second;
}

}  // namespace qym
