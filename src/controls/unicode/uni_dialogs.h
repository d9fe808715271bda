// The UTF-16 open and save dialogs of the system, and two ready-made
// prompts for one line of text (WideInputQuery, WideInputBox).
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>

#include "base/string_list.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

// The options of the file dialogs.
enum TOpenOption : unsigned {
  ofReadOnly = 1u << 0,
  ofOverwritePrompt = 1u << 1,
  ofHideReadOnly = 1u << 2,
  ofNoChangeDir = 1u << 3,
  ofShowHelp = 1u << 4,
  ofNoValidate = 1u << 5,
  ofAllowMultiSelect = 1u << 6,
  ofExtensionDifferent = 1u << 7,
  ofPathMustExist = 1u << 8,
  ofFileMustExist = 1u << 9,
  ofCreatePrompt = 1u << 10,
  ofShareAware = 1u << 11,
  ofNoReadOnlyReturn = 1u << 12,
  ofNoTestFileCreate = 1u << 13,
  ofNoNetworkButton = 1u << 14,
  ofNoLongNames = 1u << 15,
  ofOldStyleDialog = 1u << 16,
  ofNoDereferenceLinks = 1u << 17,
  ofEnableIncludeNotify = 1u << 18,
  ofEnableSizing = 1u << 19,
  ofDontAddToRecent = 1u << 20,
  ofForceShowHidden = 1u << 21,
};
using TOpenOptions = unsigned;

// The system's flags for the options (with the explorer style unless an
// old-style dialog is asked for).
DWORD OpenOptionsToFlags(TOpenOptions options);

class TUniOpenDialog {
 public:
  TUniOpenDialog();
  virtual ~TUniOpenDialog();
  TUniOpenDialog(const TUniOpenDialog&) = delete;
  TUniOpenDialog& operator=(const TUniOpenDialog&) = delete;

  std::wstring DefaultExt;
  std::wstring Filter;  // description|mask|description|mask...
  std::wstring Title;
  TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
  int FilterIndex = 1;
  // With no initial folder, "." is given to the dialog.
  static bool ForceCurrentDirectory;

  // The initial folder; one trailing "\" goes (not a drive root's).
  const std::wstring& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::wstring& dir);
  // While the dialog shows, the path it currently holds; else the last
  // chosen (or given) name.
  std::wstring FileName() const;
  void SetFileName(const std::wstring& name) { fileName_ = name; }
  // The names chosen by the last execution.
  TUniStringList& Files() { return files_; }

  // Shows the dialog owned by `parent` (none: the active form of the
  // program, else its main form); true when a file was chosen.
  bool Execute(HWND parent = nullptr);

  // Asked before the dialog closes with a choice; false keeps it open.
  std::function<void(TUniOpenDialog& sender, bool& canClose)> OnCanClose;
  // With ofEnableIncludeNotify: whether an item is listed.
  std::function<void(const OFNOTIFYEXW& item, bool& include)> OnIncludeItem;

  // The window of the dialog while it shows.
  HWND DialogWindow() const { return dialog_; }
  // Registers the title as a text of a form for the translator.
  void SetTitleNumber(TUniForm& form, int number);

 protected:
  virtual BOOL RunDialog(OPENFILENAMEW& record);

 private:
  static UINT_PTR CALLBACK Hook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  bool OldStyle() const;
  void ReadFileNames(const OPENFILENAMEW& record);
  UINT_PTR HookMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  std::wstring fileName_, initialDir_;
  TUniStringList files_;
  HWND dialog_ = nullptr;
};

class TUniSaveDialog : public TUniOpenDialog {
 protected:
  BOOL RunDialog(OPENFILENAMEW& record) override;
};

// Asks for one line of text in a dialog laid out in dialog units of the
// message font: the prompt, an edit of at most 255 characters preset with
// `value` and selected, OK and Cancel. OK puts the text into `value` and
// answers true; otherwise `value` stays.
bool WideInputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value);
// The entered text after OK, `defaultText` otherwise.
std::wstring WideInputBox(const std::wstring& caption, const std::wstring& prompt, const std::wstring& defaultText);

// The form WideInputQuery shows (for the gallery and the tests).
class TInputQueryForm : public TUniForm {
 public:
  TInputQueryForm(const std::wstring& caption, const std::wstring& prompt, const std::wstring& value);
  TUniLabel* Prompt = nullptr;
  TUniEdit* Edit = nullptr;
  TUniButton* Ok = nullptr;
  TUniButton* Cancel = nullptr;
};

}  // namespace qym
