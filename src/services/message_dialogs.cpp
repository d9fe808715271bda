/*
 * Decides whether an optional dialog shows, builds its request, and computes where the parts of
 * both forms stand. A dialog's number is the index into the texts, the setting keys and the flags
 * alike, so the three must keep the same order. RunOptionalDialog checks the flag, has the window
 * show the request and stores the answer in the flag, in memory only; WriteDialogFlags has to
 * follow for the settings to learn of it. The layout functions share PlaceLabel and work from
 * measured sizes alone.
 */
#include "services/message_dialogs.h"

#include <algorithm>

namespace qym {

int DialogButtonResult(int button, bool messageForm) {
  switch (button) {
    case dbYes: return kResultYes;
    case dbNo: return kResultNo;
    case dbOK: return kResultOk;
    case dbCancel: return kResultCancel;
    case dbAll: return messageForm ? kResultAll : 0;
    default: return 0;
  }
}

std::array<std::u16string, 7>& DialogButtonCaptions() {
  static std::array<std::u16string, 7> captions{u"", u"&Yes", u"&No", u"&OK", u"&Cancel", u"&All", u"&Help"};
  return captions;
}

void ApplyDialogButtonCaptions(const TTextOf& textOf) {
  auto& captions = DialogButtonCaptions();
  // Starts at 1 because the button numbers index the captions directly: "Yes" takes text 811,
  // "Help" text 816. The caption held now is passed along as the fallback.
  for (int i = 1; i <= kDialogButtonCount; ++i)
    captions[size_t(i)] = textOf(kDialogButtonTextBase + i, captions[size_t(i)]);
}

const std::array<TOptionalDialogText, kOptionalDialogCount>& DialogTexts() {
  // A number 0 stands for no text and is not looked up. A row put in the middle would shift the
  // later dialogs against their keys and flags.
  static const std::array<TOptionalDialogText, kOptionalDialogCount> texts{{
      {0, 0, 0},                                                            // 0 new phrase: callers ask
      {824, 821, kYesNo},                                                   // 1 delete items
      {823, 820, kYesNo},                                                   // 2 content lost
      {825, 822, kOkOnly},                                                  // 3 macro error
      {823, 828, TDialogButtons(kOkCancel | DialogButtonBit(dbHelp))},      // 4 expert mode
      {823, 829, kOkOnly},                                                  // 5 hotkey not registered
      {823, 832, kYesNo},                                                   // 6 no characters before
      {823, 1, kYesNo},                                                     // 7 extended functions
      {823, 1, kYesNo},                                                     // 8
      {823, 897, kYesNo},                                                   // 9 application phrase
      {823, 898, kYesNo},                                                   // 10
      {840, 819, kYesNo},                                                   // 11 typed by hand
      {837, 924, kOkOnly},                                                  // 12 update check
      {823, 927, kOkCancel},                                                // 13 options change
      {837, 937, kOkOnly},                                                  // 14 removable drive
      {837, 939, kOkOnly},                                                  // 15 "None" delimiters
      {837, 967, kOkOnly},                                                  // 16 inserted phrases
  }};
  return texts;
}

const std::array<const char16_t*, kOptionalDialogCount>& DialogFlagKeys() {
  // Needs one key for each dialog: a missing one would be a null pointer, from which
  // ReadDialogFlags and WriteDialogFlags would build a string view.
  static const std::array<const char16_t*, kOptionalDialogCount> keys{
      u"ShowInsertDlg",   u"ShowDeleteDlg",       u"ShowDatalossDlg",   u"ShowMacroErrorDlg",
      u"ShowExpertDlg",   u"ShowHotkeyCheckDlg",  u"ShowCharsNullDlg",  u"ShowExtendedConfirmation",
      u"ShowFunDlg",      u"ShowAppPhrase",       u"ShowDetailsDlg",    u"ShowBadAutotextDlg",
      u"ShowUpdateDialog", u"ShowOptsChangeDlg",  u"ShowUSBDlg",        u"ShowNoneDelimDlg",
      u"ShowSearchInserts"};
  return keys;
}

std::array<bool, kOptionalDialogCount>& DialogFlags() {
  static std::array<bool, kOptionalDialogCount> flags = [] {
    std::array<bool, kOptionalDialogCount> all{};
    // The braces above set every flag to false, which would start with all dialogs switched off.
    all.fill(true);
    return all;
  }();
  return flags;
}

bool& NoWarnings() {
  static bool noWarnings = false;
  return noWarnings;
}

bool IsOptionalDialogEnabled(int id) {
  if (id < 0 || id >= kOptionalDialogCount) return !NoWarnings();
  // With NoWarnings on and all flags true, dialog 0 still shows and dialog 5 does not.
  return DialogFlags()[size_t(id)] && (id == 0 || !NoWarnings());
}

void ReadDialogFlags(IDialogFlagSettings& settings) {
  // The present value goes in as the fallback, so a key missing from the settings leaves its flag
  // as it was.
  for (int i = 0; i < kOptionalDialogCount; ++i)
    DialogFlags()[size_t(i)] = settings.ReadBool(DialogFlagKeys()[size_t(i)], DialogFlags()[size_t(i)]);
  NoWarnings() = settings.ReadBool(kNoWarningsKey, NoWarnings());
}

void WriteDialogFlags(IDialogFlagSettings& settings) {
  for (int i = 0; i < kOptionalDialogCount; ++i)
    settings.WriteBool(DialogFlagKeys()[size_t(i)], DialogFlags()[size_t(i)]);
  settings.WriteBool(kNoWarningsKey, NoWarnings());
}

TCheckBoxRequest OptionalDialogRequest(int id, const std::u16string* text, const TTextOf& textOf) {
  // The index is not checked here: id must be 0 to 16, which RunOptionalDialog makes sure of
  // before it calls.
  const TOptionalDialogText& entry = DialogTexts()[size_t(id)];
  TCheckBoxRequest request;
  request.caption = entry.caption ? textOf(entry.caption, std::u16string()) : std::u16string();
  // A given text replaces the table's message even when it is empty; only a null pointer selects
  // the table's.
  request.message = text ? *text : (entry.message ? textOf(entry.message, std::u16string()) : std::u16string());
  request.checkCaption = textOf(kDoNotShowAgainText, kDoNotShowAgainCaption);
  request.buttons = entry.buttons;
  // Stops at the lowest button whose bit is set: OK (3) for kOkCancel, Yes (1) for kYesNo. With no
  // buttons it stays 0.
  for (int b = 1; b <= kDialogButtonCount && !request.defaultButton; ++b)
    if (entry.buttons & DialogButtonBit(b)) request.defaultButton = b;
  request.checked = false;
  return request;
}

int RunOptionalDialog(int id, const std::u16string* text, ICheckBoxDialogs& windows, const TTextOf& textOf) {
  // The mask also makes the number non-negative, so only the upper bound needs a check: 133 gives
  // dialog 5, and -1 gives 127, which is beyond the table.
  const int n = id & 127;
  // The table has 17 entries: a number beyond it shows nothing.
  if (n >= kOptionalDialogCount || !IsOptionalDialogEnabled(n)) return 0;
  const TCheckBoxAnswer answer = windows.ShowCheckBoxDialog(OptionalDialogRequest(n, text, textOf));
  // The box counts whichever button closed the dialog, so ticking it and answering No switches the
  // dialog off too.
  DialogFlags()[size_t(n)] = !answer.checked;
  return answer.result;
}

// ---- layout ----

namespace {

// The label's left edge of 13 plus 14 to its right.
constexpr int kMargin = 27;
constexpr int kLabelLeft = 13;
constexpr int kWrapWidth = 500;

// The label: its natural width, or wrapped at 500 when wider.
void PlaceLabel(TMessageLayout& layout, int top, int labelWidth, const TLabelHeight& labelHeight, int minWrappedHeight) {
  // A width of exactly 500 still stays on one line.
  layout.wrap = labelWidth > kWrapWidth;
  layout.label.left = kLabelLeft;
  layout.label.top = top;
  if (layout.wrap) {
    layout.label.width = kWrapWidth;
    layout.label.height = std::max(minWrappedHeight, labelHeight(kWrapWidth));
  } else {
    layout.label.width = labelWidth;
    layout.label.height = labelHeight(0);
  }
}

}  // namespace

TMessageLayout LayoutCheckBoxDialog(int labelWidth, const TLabelHeight& labelHeight, int checkHeight,
                                    int buttonCount) {
  constexpr int kGap = 6, kSpace = 13;
  TMessageLayout layout;
  PlaceLabel(layout, kSpace, labelWidth, labelHeight, 0);
  layout.clientWidth = layout.wrap ? kWrapWidth + kMargin : std::max(350, labelWidth + kMargin);
  const int row = buttonCount * kMessageButtonWidth + std::max(buttonCount - 1, 0) * kGap;
  // Here the gaps include one at each outer edge, unlike in row: six buttons need 6 * 75 + 7 * 6 =
  // 492. This must come before the check box and the first button are placed, as both use the
  // final width.
  layout.clientWidth = std::max(layout.clientWidth, buttonCount * kMessageButtonWidth + (buttonCount + 1) * kGap);
  layout.check = {kLabelLeft, layout.label.Bottom() + kSpace, layout.clientWidth - kMargin, checkHeight};
  layout.buttonTop = layout.check.Bottom() + kSpace;
  layout.clientHeight = layout.check.Bottom() + 2 * kSpace + kMessageButtonHeight;
  // The row is centred: the gaps between the buttons belong to its width.
  const int first = (layout.clientWidth - row) / 2;
  // Two buttons in a form 350 wide: row is 156, first is 97, and the buttons start at 97 and 178.
  for (int i = 0; i < buttonCount; ++i) layout.buttonLefts.push_back(first + i * (kMessageButtonWidth + kGap));
  return layout;
}

TMessageLayout LayoutMessageForm(int labelWidth, const TLabelHeight& labelHeight, int buttonCount) {
  // The step is a button's width of 75 plus a gap of 6.
  constexpr int kStep = 81, kTop = 12;
  TMessageLayout layout;
  // A wrapped message is at least three lines high, and as high as its
  // text needs.
  PlaceLabel(layout, kTop, labelWidth, labelHeight, 39);
  layout.clientWidth = layout.wrap ? kWrapWidth + kMargin : std::max(200, labelWidth + kMargin);
  layout.clientWidth = std::max(layout.clientWidth, buttonCount * kStep + 6);
  layout.buttonTop = layout.label.Bottom() + 12;
  // 43 is the 12 above the buttons, their height of 25 and 6 below them.
  layout.clientHeight = layout.label.Bottom() + 43;
  // Every button counts with a gap behind it, the last one too, so the row stands 3 left of the
  // centre. Two buttons in a form 200 wide start at 19 and 100.
  const int first = (layout.clientWidth - buttonCount * kMessageButtonWidth - buttonCount * 6) / 2;
  for (int i = 0; i < buttonCount; ++i) layout.buttonLefts.push_back(first + i * kStep);
  return layout;
}

}  // namespace qym
