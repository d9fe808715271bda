/*
 * Runs the bulk edits and find-and-replace on the editor's items, standing between the rule
 * functions and the windows. The class passes itself to the bulk edits as the host that asks,
 * confirms, shows progress and reports, and to the find window as the view that shows and replaces
 * hits. Text typed in the frame is committed before a run and the shown item reloaded after it, so
 * neither side works with stale content. `BuildCommands` must come before `AddExtendedMenu`, which
 * picks the actions by their index. The find window is made at its first use and kept for later
 * calls.
 */
#include "editor/win32/text_commands.h"

#include <windows.h>
#include <richedit.h>

#include <algorithm>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "editor/win32/find_replace_dialog.h"
#include "editor/win32/phrase_editor.h"
#include "macros/win32/input_form.h"
#include "services/message_dialogs.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/phrases.h"

namespace qym {
namespace {

// The submenus of "Extended functions" with their texts.
struct TSubmenu {
  TBulkMenu menu;
  int number;
  const wchar_t* english;
};
constexpr TSubmenu kSubmenus[] = {
    {TBulkMenu::Description, 245, L"&Description"},
    {TBulkMenu::PhraseText, 221, L"&Phrase text"},
    {TBulkMenu::Autotext, 273, L"&Autotext"},
};

// The text selected in the editor's focused edit field (a plain or rich
// edit), or nothing when the keyboard is elsewhere or nothing is selected.
std::wstring SelectedInFocus(HWND form) {
  HWND focus = GetFocus();
  // GetFocus sees only windows of the calling thread, so null also means that another program has
  // the keyboard. The form itself counts as well as its children, since IsChild is false for a
  // window and itself.
  if (!focus || (focus != form && !IsChild(form, focus))) return {};
  DWORD start = 0, end = 0;
  SendMessageW(focus, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  // A control that does not answer EM_GETSEL leaves both numbers at 0 and ends here as well.
  if (end <= start) return {};
  wchar_t cls[64] = {};
  GetClassNameW(focus, cls, 64);
  const std::wstring name = cls;
  // Rich edits are asked for the selection directly: they count a line break as one character,
  // while the window text has two, so the offsets would not fit that text. Their class names
  // differ in case, hence the two searches.
  if (name.find(L"Rich") != std::wstring::npos || name.find(L"RICH") != std::wstring::npos) {
    // One character more for the closing null: a selection from 3 to 8 needs room for 6, and the 5
    // reported as copied remain.
    std::wstring text(size_t(end - start) + 1, L'\0');
    const LRESULT got = SendMessageW(focus, EM_GETSELTEXT, 0, LPARAM(text.data()));
    text.resize(size_t(std::max<LRESULT>(got, 0)));
    return text;
  }
  const int length = GetWindowTextLengthW(focus);
  if (int(end) > length) return {};
  std::wstring text(size_t(length) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(focus, text.data(), length + 1)));
  // Checked against the text really received, which may be shorter than the length asked for
  // before.
  return end <= text.size() ? text.substr(start, end - start) : std::wstring();
}

}  // namespace

// Setting the whole text loses the selection, so it is set afterwards. `position` counts from 1
// and the selection from 0: "abc" put in at position 5 selects from 4 with length 3. An empty text
// leaves just the caret there.
void ReplaceInEdit(TUniCustomEdit& edit, int position, int length, const std::u16string& text) {
  edit.SetText(ToW(ReplacedText(FromW(edit.Text()), position, length, text)));
  edit.SetSelStart(position - 1);
  edit.SetSelLength(int(text.size()));
}

TTextCommands::TTextCommands(TPhraseEditor& editor, TUniForm& form, IEditorHost& host, TEditorSettings& settings,
                             TPhraseSearch& search, const TBulkLimits& limits)
    : editor_(editor), form_(form), host_(host), settings_(settings), limits_(limits), findReplace_(search) {}

// Defined here because the header only declares `TFindRepForm`, and the unique_ptr needs the
// complete type to delete it.
TTextCommands::~TTextCommands() = default;

void TTextCommands::BuildCommands(const TMakeCommand& command) {
  // The order of these three calls is fixed: `AddExtendedMenu` takes index 0 for the duplicates, 1
  // for the characters before and 2 for those after. Only pointers are kept, so the actions must
  // outlive this object.
  extendedActions_.push_back(
      &command(L"DelDuplicatesAct", 266, L"Delete d&uplicates", [this] { DeleteDuplicates(); }));
  extendedActions_.push_back(&command(L"InsertCharsBeforeAct", 270, L"Insert characters &before each phrase text",
                                      [this] { RunBulkEdit(TBulkEdit::TextPrefix); }));
  extendedActions_.push_back(&command(L"InsertCharsAfterAct", 271, L"Insert characters a&fter each phrase text",
                                      [this] { RunBulkEdit(TBulkEdit::TextSuffix); }));
  findRepAct_ = &command(L"FindRepAct", 269, L"Find and &replace", [this] { ShowFindReplace(nullptr); });
  findRepAct_->SetShortCut(scCtrl | 'H');
}

// Can be called for several menus. Each extended menu is remembered, so that `UpdateStates` can
// enable or disable them together; the menus must therefore live as long as states are updated.
TUniMenuItem& TTextCommands::AddExtendedMenu(TUniMenuItem& parent) {
  TUniMenuItem& extended = parent.Add(LangText(265, u"Ex&tended functions"));
  extended.Add(L"").SetAction(extendedActions_[0]);
  for (const TSubmenu& submenu : kSubmenus) {
    TUniMenuItem& sub = extended.Add(submenu.english);
    sub.SetCaption(LangText(submenu.number, FromW(submenu.english).c_str()));
    for (const TBulkEditEntry& entry : BulkEditEntries()) {
      if (entry.Menu != submenu.menu) continue;
      // The two edits that have actions share them with the rest of the editor. The others are
      // plain items without an action, so they are switched off only through the enclosing menu.
      if (entry.Edit == TBulkEdit::TextPrefix) {
        sub.Add(L"").SetAction(extendedActions_[1]);
      } else if (entry.Edit == TBulkEdit::TextSuffix) {
        sub.Add(L"").SetAction(extendedActions_[2]);
      } else {
        // Copied out of the loop, since the handler runs long after `entry` is gone.
        const TBulkEdit edit = entry.Edit;
        sub.Add(ToW(WText(entry.Text, entry.English)), scNone, [this, edit](TUniMenuItem&) { RunBulkEdit(edit); });
      }
    }
  }
  extendedMenus_.push_back(&extended);
  return extended;
}

void TTextCommands::UpdateStates(const TCommandStates& states) {
  for (TUniAction* action : extendedActions_) {
    action->SetEnabled(states.Extended.Enabled);
    action->SetVisible(states.Extended.Visible);
  }
  for (TUniMenuItem* menu : extendedMenus_) menu->SetEnabled(states.Extended.Enabled);
  if (findRepAct_) findRepAct_->SetEnabled(states.FindRep.Enabled);
  if (dialog_ && dialog_->Visible()) dialog_->UpdateButtons();
}

// ---------------------------------------------------------------- bulk edits

void TTextCommands::RunBulkEdit(TBulkEdit edit) {
  // What is still being typed must be in the item before the edit reads it. The reload afterwards
  // brings the changed texts into the frame, which would otherwise store its old ones at the next
  // commit.
  editor_.CommitFrame(false, false);
  // The limits were copied at construction, so they are taken again from the settings, which may
  // have changed since.
  limits_.MaxDescLength = settings_.MaxDescLength;
  limits_.MaxAutotextLength = settings_.MaxAutotextLength;
  // Without the qualifier the member of the same name would be found instead of the free function.
  qym::RunBulkEdit(editor_.EditedItem(), edit, *this, limits_);
  editor_.ReloadShownItem();
}

void TTextCommands::DeleteDuplicates() {
  editor_.CommitFrame(false, false);
  RunDeleteDuplicates(editor_.EditedItem(), *this);
  editor_.ReloadShownItem();
}

std::unique_ptr<macros::TInputForm> MakeCharactersInput(bool lines, bool& onTop) {
  auto input = std::make_unique<macros::TInputForm>(onTop);
  TranslateComponent(Translator(), input.get());
  input->SetCaption(LangText(280, u"Characters"));
  input->SetSingleLine(!lines);
  if (!lines) {
    // One line, 200 pixels wide (or as wide as its buttons need).
    RECT window{}, client{};
    GetWindowRect(input->Handle(), &window);
    GetClientRect(input->Handle(), &client);
    const int frame = (window.right - window.left) - client.right;
    // The borders are added to the scaled width: if 200 scales to 300 and the borders take 16, the
    // window becomes 316 wide, unless its minimum is larger.
    const int width = std::max<int>(input->Scaled(200) + frame, input->MinimumSize().cx);
    SetWindowPos(input->Handle(), nullptr, 0, 0, width, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return input;
}

std::optional<std::u16string> TTextCommands::AskCharacters(bool lines) {
  std::unique_ptr<macros::TInputForm> input = MakeCharactersInput(lines, inputOnTop_);
  input->CenterOnScreen();
  // No value means cancelled, which differs from an empty text confirmed with OK.
  if (input->ShowInputModal() != mrOk) return std::nullopt;
  // The lines joined by line breaks, none added after the last.
  std::u16string text = FromW(input->InputMemo().Text());
  while (!lines && !text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

std::optional<std::u16string> TTextCommands::AskCount(const std::u16string& caption, const std::u16string& preset) {
  std::wstring value = ToW(preset);
  if (!WideInputQuery(ToW(caption), LangText(842, u"Number:"), value)) return std::nullopt;
  return FromW(value);
}

bool TTextCommands::ConfirmBulkEdit() {
  // Only No stops the run; any other result lets it go on.
  return ShowOptionalDialogText(&form_, 7, WText(843, u"This changes many items at once. Continue?")) != mrNo;
}

void TTextCommands::Busy(bool busy) {
  host_.EditorBusy(busy);
  // No percentage equals -1, so the next run shows its first step even at 0 percent.
  lastShownProgress_ = -1;
  if (!busy) editor_.SetStatusText(1, L"");
}

// The status bar tells how far a long run is, every hundredth step.
void TTextCommands::Progress(int done, int total) {
  if (total < 200) return;
  // Multiplied in 64 bits, as `done` times 100 would overflow an int from about 21 million. With
  // 400 steps, 0 to 3 all give 0 percent, so only the first of them writes to the status bar.
  const int percent = total > 0 ? int(int64_t(done) * 100 / total) : 0;
  if (percent == lastShownProgress_) return;
  lastShownProgress_ = percent;
  editor_.SetStatusText(1, LangText(874, u"Please wait...") + L" " + std::to_wstring(done) + L"/" +
                               std::to_wstring(total));
  if (form_.HandleAllocated()) UpdateWindow(form_.Handle());
}

void TTextCommands::Report(const std::u16string& text) {
  ShowMessageBox(form_.Handle(), text, WText(837, u"Information"), MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- find and replace

void TTextCommands::ShowFindReplace(TCustomQymData* item) {
  if (!item) item = editor_.EditedItem();
  if (!item) return;
  if (!dialog_) {
    dialog_ = std::make_unique<TFindRepForm>();
    TranslateComponent(Translator(), dialog_.get());
    dialog_->Attach(findReplace_, *this);
    dialog_->OnClosed = [this](TFindRepForm& dialog) {
      settings_.FindDlgWidth = dialog.MultiLineWidth;
      settings_.FindDlgHeight = dialog.MultiLineHeight;
    };
  }
  // A window already open keeps its folder; `item` is not handed to it.
  if (dialog_->Visible()) {
    dialog_->BringToFront();
    return;
  }
  // Read before the commit and before the find window takes the focus, as it depends on the
  // focused field.
  const std::wstring selected = SelectedInFocus(form_.Handle());
  editor_.CommitFrame(false, false);
  dialog_->MultiLineWidth = settings_.FindDlgWidth;
  dialog_->MultiLineHeight = settings_.FindDlgHeight;
  dialog_->ShowFor(item, form_.Handle(), selected);
}

bool TTextCommands::TakeHotkey(TExShortcut hotkey) {
  return dialog_ && GetForegroundWindow() == dialog_->WindowHandle() && dialog_->TakeHotkey(hotkey);
}

// The order matters: only after `Forget` does a missing root tell that the window has lost its
// folder. The close is posted, so it happens after the removal has returned to the message loop.
void TTextCommands::ItemRemoved(TCustomQymData& item) {
  findReplace_.Forget(&item);
  if (dialog_ && dialog_->Visible() && !findReplace_.Root()) PostMessageW(dialog_->Handle(), WM_CLOSE, 0, 0);
}

void TTextCommands::EditorClosed() {
  // Sent, not posted: the window has handled the close when this returns.
  if (dialog_ && dialog_->Visible()) SendMessageW(dialog_->Handle(), WM_CLOSE, 0, 0);
}

void TTextCommands::ShowHit(const TSearchMatch& hit) { editor_.ShowSearchHit(hit); }

// `ReplaceSearchHit`: the hit's item is shown and the hit replaced in its
// frame's field, which the frame then stores; an item without a node is
// changed directly.
void TTextCommands::ReplaceHit(const TSearchMatch& hit, const std::u16string& text, TExShortcut hotkey) {
  TCustomQymData* item = hit.Item;
  if (!item) return;
  if (!item->TreeNode()) {
    ReplaceInItem(hit, text, hotkey);
    return;
  }
  editor_.SelectItem(item);
  editor_.ShowSelectedItem();
  TDetailFrame* frame = editor_.Frame(editor_.ShownFrameKind());
  // Selecting may not have brought the item into a frame, so this is checked before a field is
  // written; otherwise another item's text would be changed.
  if (!frame || frame->Item() != item) {
    ReplaceInItem(hit, text, hotkey);
    return;
  }
  if (frame->Visible() && frame->Enabled()) frame->ClearSelection();
  // Field 4 is the shortcut: it takes `hotkey` as a whole, and the text and the hit's position
  // play no part.
  if (hit.Field == 4) {
    if (TVisualHotkeyEdit* edit = frame->ShortEdit()) edit->SetHotkey(hotkey);
  } else if (TUniCustomEdit* edit = frame->SearchFieldEdit(hit.Field)) {
    // Formatted content is never written over with plain text.
    if (hit.Field != 3 || (item->IsPhrase() && IsPlainPhrase(static_cast<TQymPhrase&>(*item))))
      ReplaceInEdit(*edit, hit.Position, hit.Length, text);
  }
  editor_.CommitFrame(false, false);
}

bool TTextCommands::ConfirmReplaceAll(const std::u16string& question) {
  return ShowMessageForm(WText(833, u"Replace"), question, kYesNo) == mrYes;
}

void TTextCommands::ReplaceAllBusy(bool busy) {
  // The same commit and reload as around a bulk edit, split over the start and end of the run.
  if (busy) editor_.CommitFrame(false, false);
  host_.EditorBusy(busy);
  if (!busy) editor_.ReloadShownItem();
}

void TTextCommands::ReplacedAll(const std::u16string& message) {
  HWND owner = dialog_ && dialog_->Visible() ? dialog_->Handle() : form_.Handle();
  ShowMessageBox(owner, message, WText(837, u"Information"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace qym
