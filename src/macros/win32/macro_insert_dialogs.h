// The insertion dialogs: one small modal form per macro that asks for the
// macro's parameters and composes them (macros/macro_compose.h) into the
// macro text the editor inserts.
//
// Every dialog is a `TMacroInsertDialog` built from rows stacked from the
// top (a tip, then each label above its control, the buttons below): the
// rows bind their controls to the fields of the composition, so that
// `GetParams` composes what the controls hold and `SetFields` shows an
// existing macro again. Behaviour beyond that (the date preview, the key
// lists that exclude each other, the message box's two modes...) is wired
// by the builder of each dialog. The text fields that take macros replace
// their context menu by the insert-macro menu (value, interpreter and
// form macros) and insert what the user composes there at the caret.
//
// The form's window class carries the dialog's own name ("TInputMForm",
// "TDateTimeForm"...), the controls their names, for tests and the gallery.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "macros/macro_compose.h"
#include "macros/macro_menus.h"

namespace qym::macros {

// What the dialogs need of the program.
struct TMacroDialogHost {
  TMacroMenuSwitches Switches;
  // The "MailMode" setting and whether the mail client is installed.
  int MailMode = 0;
  bool MailClientInstalled = false;
  // The autotexts of the main phrase file.
  std::function<std::vector<std::u16string>()> AutotextList;
  // Whether an autotext names several items or one folder (`isFolder`).
  std::function<bool(const std::u16string& autotext, bool& isFolder)> IsAmbiguousAutotext;
  // The window the dialogs are centred on (none: the screen).
  HWND Owner = nullptr;
};

// `TMacroPopup`: the insert-macro menu as a popup that gives the macro
// text the user composed (empty: nothing chosen or the dialog cancelled).
class TMacroPopup {
 public:
  TMacroPopup();
  ~TMacroPopup();
  std::u16string Popup(int x, int y, TMacroKinds kinds, const TMacroDialogHost& host);
  TUniPopupMenu& Menu() { return *menu_; }

 private:
  std::unique_ptr<TUniPopupMenu> menu_;
};

class TMacroInsertDialog : public TUniForm {
 public:
  // The dialog of table row `row` (its `MacroDialogOf`); an empty form for
  // a row without one.
  TMacroInsertDialog(int row, const TMacroDialogHost& host);
  ~TMacroInsertDialog() override;

  int Row() const { return row_; }
  TMacroDialog Kind() const { return kind_; }
  // `TMacroInsertDialog.GetParams`: the parameter text of the controls.
  virtual std::u16string GetParams() const;
  // `TMacroInsertDialog.SetSyntax`: the dialogs ignore the syntax text.
  virtual void SetSyntax(const std::u16string&) {}

  // What the controls hold, and the controls set from fields (a macro
  // edited again).
  TMacroFields Fields() const;
  void SetFields(const TMacroFields& fields);

  // The control named `name`; nullptr when the dialog has none.
  TUniWinControl* Control(const std::wstring& name) const;
  template <class T>
  T& Get(const std::wstring& name) const {
    return *dynamic_cast<T*>(Control(name));
  }
  // The controls in their tab order, the buttons last.
  const std::vector<TUniWinControl*>& TabOrder() const { return order_; }

  // The insert-macro menu of the text fields, popped up for `field` at a
  // screen point; the composed macro goes in at the field's caret.
  void FieldMacroMenu(TUniWinControl& field, int x, int y);
  TUniPopupMenu& MacroMenu();

  TUniButton* OkBtn = nullptr;
  TUniButton* CancelBtn = nullptr;
  THelpButton* HelpBtn = nullptr;

  // Lays the rows out for the form's dpi (also run when it is shown).
  void LayOut();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class TDialogBuilder;
  struct TRow;
  struct TBinding {
    TMacroField Field;
    std::function<std::u16string()> Get;
    std::function<void(const std::u16string&)> Set;
  };

  int row_;
  TMacroDialog kind_;
  TMacroDialogHost host_;
  std::vector<TRow> rows_;
  std::vector<TBinding> bindings_;
  std::vector<TUniWinControl*> order_;
  std::unique_ptr<TMacroPopup> macroMenu_;
  int width_ = 340;
  // Resizable dialogs (mail): the smallest client size at 96 dpi; the
  // last row's control takes the height that is left.
  int minWidth_ = 0, minHeight_ = 0;
  bool laying_ = false;
};

// `ComposeMacroByDialog`: shows the dialog of table row `row` and gives the
// whole macro text, or empty when the user cancels or the row lies outside
// the table; a row without a dialog gives its bare macro. `edit` fills the
// dialog from an existing macro's fields first.
std::u16string ComposeMacroByDialog(int row, const TMacroDialogHost& host, const TMacroFields* edit = nullptr);

// Called with each dialog `ComposeMacroByDialog` is about to show, before
// it runs modally (tests drive the dialog from here).
void SetMacroDialogWatcher(std::function<void(TMacroInsertDialog&)> watcher);

// The program's insert-macro menu, filled for `kinds`: choosing a macro
// opens its dialog and hands the composed text to `insert` (nothing when
// the dialog is cancelled); the directory rows give their macro at once.
void FillMacroPopup(TUniMenuItem& root, TMacroKinds kinds, const TMacroDialogHost& host,
                    const std::function<void(const std::u16string& text)>& insert);


}  // namespace qym::macros
