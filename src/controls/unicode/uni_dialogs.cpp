/*
 * Runs the system's open and save dialogs and a small modal prompt for one line of text. Execute
 * fills an OPENFILENAMEW and blocks in RunDialog, the step the save dialog replaces. Meanwhile the
 * system calls Hook, which finds the object behind the window and passes messages to HookMessage.
 * ReadFileNames serves both the file-OK check inside the dialog and the final result, so both see
 * names parsed the same way. The prompt form lays itself out in dialog units, and WideInputQuery
 * and WideInputBox wrap it.
 */
#include "controls/unicode/uni_dialogs.h"

#include <algorithm>
#include <utility>

#include "base/win32/system_calls.h"
#include "controls/unicode/file_dialog_rules.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/uni_translate.h"
#include "services/message_dialogs.h"

namespace qym {
namespace {

// Window property that ties a dialog to its object: Hook sets it at WM_INITDIALOG and removes it
// at WM_NCDESTROY.
constexpr wchar_t kDialogProp[] = L"QymFileDialog";

// ofOldStyleDialog has no row because it works the other way round: OpenOptionsToFlags sets
// OFN_EXPLORER when it is absent.
const std::pair<TOpenOption, DWORD> kOptionFlags[] = {
    {ofReadOnly, OFN_READONLY},
    {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
    {ofHideReadOnly, OFN_HIDEREADONLY},
    {ofNoChangeDir, OFN_NOCHANGEDIR},
    {ofShowHelp, OFN_SHOWHELP},
    {ofNoValidate, OFN_NOVALIDATE},
    {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
    {ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
    {ofPathMustExist, OFN_PATHMUSTEXIST},
    {ofFileMustExist, OFN_FILEMUSTEXIST},
    {ofCreatePrompt, OFN_CREATEPROMPT},
    {ofShareAware, OFN_SHAREAWARE},
    {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
    {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
    {ofNoNetworkButton, OFN_NONETWORKBUTTON},
    {ofNoLongNames, OFN_NOLONGNAMES},
    {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
    {ofEnableIncludeNotify, OFN_ENABLEINCLUDENOTIFY},
    {ofEnableSizing, OFN_ENABLESIZING},
    {ofDontAddToRecent, OFN_DONTADDTORECENT},
    {ofForceShowHidden, OFN_FORCESHOWHIDDEN},
};

// The number is assigned at run time, so it can be compared in an if but can't be a case label.
const UINT WM_FileOkString = RegisterWindowMessageW(FILEOKSTRINGW);

// The window that owns a dialog asked for without one: the active form of
// the program, else its main form.
HWND DefaultOwner() {
  // GetActiveWindow sees just the calling thread's windows. An active window that is not a form of
  // the layer is passed over for the main form, whose Handle() creates its window if needed.
  HWND active = GetActiveWindow();
  if (active && TUniForm::FromHandle(active)) return active;
  TUniForm* main = Application().MainForm();
  return main ? main->Handle() : nullptr;
}

}  // namespace

bool TUniOpenDialog::ForceCurrentDirectory = false;

// For example, ofReadOnly with ofFileMustExist gives OFN_READONLY, OFN_FILEMUSTEXIST and
// OFN_EXPLORER.
DWORD OpenOptionsToFlags(TOpenOptions options) {
  DWORD flags = 0;
  for (const auto& [option, flag] : kOptionFlags)
    if (options & option) flags |= flag;
  if (!(options & ofOldStyleDialog)) flags |= OFN_EXPLORER;
  return flags;
}

TUniOpenDialog::TUniOpenDialog() = default;
TUniOpenDialog::~TUniOpenDialog() = default;

void TUniOpenDialog::SetInitialDir(const std::wstring& dir) { initialDir_ = ToW(NormalizeInitialDir(FromW(dir))); }

bool TUniOpenDialog::OldStyle() const { return (Options & ofOldStyleDialog) != 0; }

// While an explorer-style dialog is showing, the answer is the path currently in it; otherwise it
// is the stored name. The first message, with no buffer, just asks for the length.
std::wstring TUniOpenDialog::FileName() const {
  if (dialog_ && IsWindow(dialog_) && !OldStyle()) {
    const LRESULT needed = SendMessageW(dialog_, CDM_GETFILEPATH, 0, 0);
    if (needed > 0) {
      std::wstring path(size_t(needed) + 1, L'\0');
      SendMessageW(dialog_, CDM_GETFILEPATH, WPARAM(path.size()), reinterpret_cast<LPARAM>(path.data()));
      // The string is made longer than the path, so it is cut at the first null to keep trailing
      // nulls out of the result.
      return path.substr(0, path.find(L'\0'));
    }
  }
  return fileName_;
}

void TUniOpenDialog::SetTitleNumber(TUniForm& form, int number) {
  // Both lambdas hold this dialog by pointer, so it must outlive the form's use of the item.
  form.Texts().AddItem({number, [this] { return Title; }, [this](const std::wstring& text) { Title = text; }});
}

BOOL TUniOpenDialog::RunDialog(OPENFILENAMEW& record) { return CommonDialogCalls().GetOpenFileNameW(&record); }

BOOL TUniSaveDialog::RunDialog(OPENFILENAMEW& record) { return CommonDialogCalls().GetSaveFileNameW(&record); }

void TUniOpenDialog::ReadFileNames(const OPENFILENAMEW& record) {
  // The view spans the whole buffer instead of stopping at the first null, since a multiple choice
  // comes back as several null-separated strings.
  const std::u16string_view buffer(reinterpret_cast<const char16_t*>(record.lpstrFile), size_t(record.nMaxFile));
  const bool multi = (Options & ofAllowMultiSelect) != 0;
  files_.Clear();
  for (const std::u16string& name : ParseDialogFiles(buffer, multi, OldStyle())) files_.Add(name);
  fileName_ = files_.Count() > 0 ? ToW(files_.Get(0)) : L"";
}

bool TUniOpenDialog::Execute(HWND parent) {
  files_.Clear();
  const bool multi = (Options & ofAllowMultiSelect) != 0;
  const int maxFile = DialogFileBufferSize(multi);
  // The two extra characters stay null after the copy, so even a name cut to maxFile characters is
  // terminated.
  std::wstring buffer(size_t(maxFile) + 2, L'\0');
  std::copy_n(fileName_.begin(), std::min(fileName_.size(), size_t(maxFile)), buffer.begin());
  const std::wstring filter = ToW(BuildDialogFilter(FromW(Filter)));
  std::wstring initialDir = initialDir_;
  // "." stands for the current directory, used when no initial directory was set.
  if (initialDir.empty() && ForceCurrentDirectory) initialDir = L".";
  const DWORD flags = OpenOptionsToFlags(Options);
  const std::wstring defaultExt = ToW(DialogDefaultExt(FromW(DefaultExt), FromW(fileName_), (flags & OFN_EXPLORER) != 0));

  // The record points into buffer, filter, initialDir, defaultExt and Title, so they must stay
  // alive and unchanged until RunDialog returns.
  OPENFILENAMEW record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = parent && IsWindow(parent) ? parent : DefaultOwner();
  record.hInstance = GetModuleHandleW(nullptr);
  record.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  // A negative index would become a huge unsigned number, so -1 is passed as 0 while 2 stays 2.
  record.nFilterIndex = DWORD(std::max(FilterIndex, 0));
  record.lpstrFile = buffer.data();
  record.nMaxFile = DWORD(maxFile);
  record.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  record.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  record.Flags = flags | OFN_ENABLEHOOK;
  record.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  // Hook gets the object back from this field at WM_INITDIALOG.
  record.lCustData = reinterpret_cast<LPARAM>(this);
  record.lpfnHook = &Hook;
  const BOOL chosen = RunDialog(record);
  dialog_ = nullptr;
  // On cancel or failure, Options and FilterIndex keep their values and the file list is empty.
  if (!chosen) return false;
  ReadFileNames(record);
  // These two flags are also results, so each is copied back both ways: a bit the dialog cleared
  // is cleared in Options too.
  Options = (record.Flags & OFN_EXTENSIONDIFFERENT) ? (Options | ofExtensionDifferent) : (Options & ~ofExtensionDifferent);
  Options = (record.Flags & OFN_READONLY) ? (Options | ofReadOnly) : (Options & ~ofReadOnly);
  FilterIndex = int(record.nFilterIndex);
  return true;
}

UINT_PTR CALLBACK TUniOpenDialog::Hook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<TUniOpenDialog*>(reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
    SetPropW(dialog, kDialogProp, self);
    // The explorer style's hook is a child of the dialog.
    self->dialog_ = self->OldStyle() ? dialog : GetParent(dialog);
    return self->OldStyle() ? TRUE : FALSE;
  }
  // Messages that arrive before WM_INITDIALOG find no property and get 0. The pointer is read
  // before the property is removed, so WM_NCDESTROY still reaches HookMessage.
  auto* self = static_cast<TUniOpenDialog*>(GetPropW(dialog, kDialogProp));
  if (msg == WM_NCDESTROY) RemovePropW(dialog, kDialogProp);
  if (!self) return 0;
  try {
    return self->HookMessage(dialog, msg, wParam, lParam);
  } catch (...) {
    // An exception must not unwind through the system's dialog code, so it ends here.
    HandleWindowException();
    return 0;
  }
}

UINT_PTR TUniOpenDialog::HookMessage(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  const OPENFILENAMEW* record = nullptr;
  if (msg == WM_NOTIFY) {
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    // This notice carries the larger OFNOTIFYEXW; both structures begin with the same header, so
    // the code can be read first. Without a handler the item is included.
    if (notice->hdr.code == CDN_INCLUDEITEM) {
      bool include = true;
      if (OnIncludeItem) OnIncludeItem(*reinterpret_cast<const OFNOTIFYEXW*>(lParam), include);
      return include ? TRUE : FALSE;
    }
    if (notice->hdr.code == CDN_FILEOK) record = notice->lpOFN;
  } else if (msg == WM_FileOkString && OldStyle()) {
    // An old-style dialog asks by the registered message; the explorer
    // style may send it after CDN_FILEOK too, which has been answered.
    record = reinterpret_cast<const OPENFILENAMEW*>(lParam);
  }
  if (!record) return 0;
  // The file-OK check: the application sees the chosen names and may keep
  // the dialog open.
  ReadFileNames(*record);
  bool canClose = true;
  if (OnCanClose) {
    // With dialog_ empty, FileName() called from the handler gives the first chosen name instead
    // of asking the dialog. It is put back on both the normal and the exception path.
    const HWND showing = std::exchange(dialog_, nullptr);
    try {
      OnCanClose(*this, canClose);
    } catch (...) {
      dialog_ = showing;
      files_.Clear();
      throw;
    }
    dialog_ = showing;
  }
  files_.Clear();
  if (canClose) return 0;
  // A dialog procedure hands a notification's result over in DWLP_MSGRESULT; the nonzero return
  // says the message was handled.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
  return 1;
}

// ------------------------------------------------------------ input query

TInputQueryForm::TInputQueryForm(const std::wstring& caption, const std::wstring& prompt, const std::wstring& value)
    : TUniForm(L"TInputQueryForm", caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
               200, 100) {
  // Dialog units of the message font: the average width of the letters
  // and the height of a line.
  HDC dc = GetDC(nullptr);
  // Measuring at 96 dpi gives units that fit SetBounds, which scales them to the window's dpi
  // later.
  HGDIOBJ old = SelectObject(dc, MessageFont(96));
  const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  GetTextExtentPoint32W(dc, letters, 52, &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Average letter width, rounded: 52 letters measuring 338 pixels give 13, then (13 + 1) / 2 = 7.
  // Four horizontal units make one such width and eight vertical units one line, so
  // horizontal(164) is 287.
  const int x = (size.cx / 26 + 1) / 2, y = metrics.tmHeight;
  const auto horizontal = [x](int units) { return MulDiv(units, x, 4); };
  const auto vertical = [y](int units) { return MulDiv(units, y, 8); };

  Prompt = &Add<TUniLabel>();
  Prompt->SetCaption(prompt);
  Prompt->SetWordWrap(true);
  Prompt->SetAutoSize(false);
  // The wrapped prompt's height pushes everything below it down. With a line and a prompt both 15
  // high, the edit starts at 15 + 15 + 5 = 35, is 23 high, and the buttons start at 73.
  const int promptHeight = MessageTextSize96(prompt, horizontal(164), Dpi()).cy;
  Prompt->SetBounds(horizontal(8), vertical(8), horizontal(164), promptHeight);
  Edit = &Add<TUniEdit>();
  Edit->SetMaxLength(255);
  Edit->SetText(value);
  const int editTop = vertical(8) + promptHeight + 5, editHeight = y + 8;
  Edit->SetBounds(horizontal(8), editTop, horizontal(164), editHeight);
  Prompt->SetFocusControl(Edit);
  const int buttonTop = editTop + editHeight + 15;
  // The buttons in the program's language, as every other dialog's.
  Ok = &Add<TUniButton>();
  Ok->SetCaption(ToW(DialogButtonCaptions()[3]));
  Ok->SetModalResult(mrOk);
  Ok->SetDefault(true);
  // The buttons are centred in the 180 units of width: 38 on the left, 50 and 50 with a gap of 4,
  // and 38 on the right.
  Ok->SetBounds(horizontal(38), buttonTop, horizontal(50), vertical(14));
  Cancel = &Add<TUniButton>();
  Cancel->SetCaption(ToW(DialogButtonCaptions()[4]));
  Cancel->SetModalResult(mrCancel);
  Cancel->SetCancel(true);
  Cancel->SetBounds(horizontal(92), buttonTop, horizontal(50), vertical(14));
  SetClientSize(horizontal(180), buttonTop + vertical(14) + 13);
  SetActiveControl(Edit);
  OnShow = [this](TUniForm&) { Edit->SelectAll(); };
  CenterOnScreen();
}

// value is written only when the form closes with mrOk; any other ending leaves it as it was.
bool WideInputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) {
  TInputQueryForm form(caption, prompt, value);
  if (form.ShowModal() != mrOk) return false;
  value = form.Edit->Text();
  return true;
}

std::wstring WideInputBox(const std::wstring& caption, const std::wstring& prompt, const std::wstring& defaultText) {
  std::wstring value = defaultText;
  // The result can be ignored: after a cancel, value still holds defaultText.
  WideInputQuery(caption, prompt, value);
  return value;
}

}  // namespace qym
