// Forms and the application object of the UTF-16 window layer. Every form
// registers its window class as its class name + ".UnicodeClass". Forms
// take the keyboard as dialogs do: Tab and Shift+Tab follow the tab order,
// Alt+mnemonic reaches the labelled control, Enter presses the default
// button and Escape the cancel button.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/uni_controls.h"

namespace qym {

class TFormTexts;
class TUniHintWindow;
class TUniMainMenu;
class TUniMenuItem;
class TUniButton;

// What ShowModal answers.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

class TUniForm : public TUniWinControl {
 public:
  // Creates the (hidden) window of the form at once; the client size is
  // given at 96 dpi.
  explicit TUniForm(std::wstring className, std::wstring caption = L"",
                    DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0, int clientWidth = 0,
                    int clientHeight = 0);
  ~TUniForm() override;

  std::wstring ClassName() const override { return className_; }
  HWND Handle() const { return handle_; }

  // Shows the form with its controls, the first control in the tab order
  // focused.
  void Show();
  void Hide();
  bool Visible() const;
  void BringToFront();
  // Centres the window on the primary monitor's work area.
  void CenterOnScreen();
  // The client size at 96 dpi.
  void SetClientSize(int width, int height);

  // Shows the form until a button with a modal result, or closing it, sets
  // the result; the other windows of the program wait meanwhile.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool Modal() const { return modal_; }
  // Why the modal loop is about to end (the first reason counts), for the
  // program's log: a button pressed, a close asked for, the window hidden.
  void NoteModalEnd(const std::wstring& why);
  // The buttons that Enter and Escape press (none: Enter and Escape do
  // nothing).
  TUniButton* DefaultButton() const { return defaultButton_; }
  TUniButton* CancelButton() const { return cancelButton_; }
  void SetDefaultButton(TUniButton* button);
  void SetCancelButton(TUniButton* button) { cancelButton_ = button; }
  // The control that gets the focus when the form is shown or activated.
  void SetActiveControl(TUniWinControl* control);
  // The mnemonics of the form answer only with Alt: a plain character
  // typed where no control takes characters presses nothing (a question
  // that no typed word may answer).
  void SetMnemonicsNeedAlt(bool on) { mnemonicsNeedAlt_ = on; }
  bool MnemonicsNeedAlt() const { return mnemonicsNeedAlt_; }
  // The form shows without taking the keyboard from the window the user
  // types into (a question the program asks on its own, not in answer to
  // the user): it is the user's once clicked or switched to.
  void SetShowInactive(bool on) { showInactive_ = on; }

  // Translucency (0 clear .. 255 opaque) and a colour shown as a hole;
  // kept when the window is made again.
  void SetAlphaBlend(bool on, BYTE value = 255);
  void SetTransparentColor(bool on, COLORREF colour = 0);
  bool AlphaBlend() const { return alphaBlend_; }
  BYTE AlphaBlendValue() const { return alphaBlendValue_; }

  // The menu bar.
  void SetMenu(TUniMainMenu* menu);
  TUniMainMenu* Menu() const { return menu_; }
  // Actions the form owns; they are brought up to date when the program is
  // idle.
  template <class Action, class... Args>
  Action& AddAction(Args&&... args) {
    auto action = std::make_unique<Action>(std::forward<Args>(args)...);
    Action& added = *action;
    actions_.push_back(std::move(action));
    return added;
  }
  void UpdateActions();

  // The screen's dots per inch over 96, for measures given at 96 dpi.
  static int Scale(int pixelsAt96);

  // The form of a window made by TUniForm; nullptr for any other window.
  static TUniForm* FromHandle(HWND hwnd);

  // The caption's text number (0: none) and what the translator keeps
  // for the form besides its windows (controls/unicode/uni_translate.h).
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  TFormTexts& Texts();

  // The next id for a control of the form.
  int NextControlId() { return nextControlId_++; }

  std::function<void(TUniForm&)> OnShow;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void DestroyWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyLayered();
  TUniWinControl* FindControl(int id);
  void FocusFirstControl();
  void NextDialogControl(WPARAM wParam, LPARAM lParam);
  bool MenuCommand(UINT command);

  std::wstring className_;
  DWORD style_, exStyle_;
  int clientWidth_, clientHeight_;
  int tag_ = 0;
  int nextControlId_ = 100;
  int modalResult_ = mrNone;
  bool modal_ = false;
  bool mnemonicsNeedAlt_ = false;
  bool showInactive_ = false;
  std::wstring modalEnd_;
  TUniButton* defaultButton_ = nullptr;
  TUniButton* cancelButton_ = nullptr;
  TUniWinControl* activeControl_ = nullptr;
  HWND lastFocus_ = nullptr;
  // Where a mnemonic of a label or group box points before the focus
  // moves on to the next control.
  HWND mnemonicStart_ = nullptr;
  TUniMainMenu* menu_ = nullptr;
  bool alphaBlend_ = false, transparentColor_ = false;
  BYTE alphaBlendValue_ = 255;
  COLORREF transparentColorValue_ = 0;
  // Where the window stood and whether it showed, while it is made again.
  RECT savedRect_{0, 0, 0, 0};
  bool savedVisible_ = false;
  std::vector<std::unique_ptr<TUniAction>> actions_;
  std::unique_ptr<TFormTexts> texts_;
};

// The application: its title and hint, the long-lived forms in creation
// order, the message loop with the forms' keyboard handling, hints and
// idle time. One per process (Application()).
// A control that takes Alt chords as keys of its own (a hotkey field):
// while its WM_GETDLGCODE answers DLGC_WANTMESSAGE for an Alt chord, the
// chord reaches it instead of a label's mnemonic. Marked on its window,
// which keeps the mark until it is destroyed.
void SetTakesAltChords(HWND window);
bool TakesAltChords(HWND window);

class TUniApplication {
 public:
  TUniApplication();
  ~TUniApplication();
  TUniApplication(const TUniApplication&) = delete;
  TUniApplication& operator=(const TUniApplication&) = delete;

  std::wstring Title;
  bool ShowMainForm = true;
  // Milliseconds before a hint shows and before it hides again.
  // False: no hint is shown anywhere ("-nohints").
  bool ShowHint = true;
  int HintPause = 500;
  int HintHidePause = 2500;
  // Called whenever the message queue has run empty.
  std::function<void()> OnIdle;
  // Called with the long hint whenever the application's hint changes;
  // when not set, the active form's status bar that shows hints does.
  std::function<void(const std::wstring&)> OnHint;
  // Reports an exception caught in a window procedure (the program logs
  // it); the default shows nothing.
  std::function<void(const std::exception*)> OnException;
  // The application's help: opens the manual at a topic keyword (the
  // program sets it at its start; empty keyword: the first page).
  std::function<void(const std::wstring& keyword)> OnHelp;
  // Asks the help for a keyword (a Help button, a help command) or for a
  // context number of the topic table (a tree's node).
  void HelpKeyword(const std::wstring& keyword);
  void HelpContext(int context);
  // F1 in a window of a form: the topic of that control or of its nearest
  // parent that names one, else the form's, else the form's Help button's,
  // else the manual's first page.
  void HelpForWindow(HWND window);

  // Takes ownership; the first form added is the main form.
  template <class Form, class... Args>
  Form& CreateForm(Args&&... args) {
    auto form = std::make_unique<Form>(std::forward<Args>(args)...);
    Form& ref = *form;
    forms_.push_back(std::move(form));
    return ref;
  }
  TUniForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
  const std::vector<std::unique_ptr<TUniForm>>& Forms() const { return forms_; }

  // Runs the message loop until WM_QUIT; returns its exit code.
  int Run();
  // Waits for and handles one message; false on WM_QUIT (which is posted
  // again for the outer loop).
  bool HandleMessage();
  // Handles the messages waiting, without waiting.
  void ProcessMessages();
  // The forms' keyboard and the hints' mouse handling of a message taken
  // from the queue; true when it was handled.
  bool PreTranslateMessage(MSG& msg);
  void Terminate();
  // Frees the forms in reverse creation order.
  void DestroyForms();

  // The long hint of what the mouse is over, or of the menu entry chosen.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint);
  // Shows the short hint of the control (or of its nearest parent with a
  // hint) below the mouse; hides it when there is none.
  void ActivateHint(TUniWinControl& control);
  void CancelHint();
  TUniHintWindow* HintWindow() const { return hintWindow_.get(); }

  void HandleException();
  // A control goes: a hint of it goes too.
  void ControlGone(TUniWinControl& control);

 private:
  void Idle();
  void MouseMoved(HWND window);
  static void CALLBACK HintTimer(HWND, UINT, UINT_PTR, DWORD);

  std::vector<std::unique_ptr<TUniForm>> forms_;
  std::wstring hint_;
  std::unique_ptr<TUniHintWindow> hintWindow_;
  TUniWinControl* hintControl_ = nullptr;
  UINT_PTR hintTimer_ = 0;
  bool hintShowing_ = false;
  bool ownHintShowing_ = false;  // shown by the control itself
  RECT hintCursorRect_{};        // where the hint asked last holds (client)
};

TUniApplication& Application();

// The first non-empty hint of the control and its parents, outward.
std::wstring WideGetHint(TUniWinControl* control);

// Converts between the core's UTF-16 strings and the Win32 edge's.
inline std::wstring ToW(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string FromW(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

}  // namespace qym
