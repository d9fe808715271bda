// Forms and the application object of the UTF-16 window layer. Every form
// registers its window class as its class name + ".UnicodeClass".
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qym {

class TFormTexts;

class TUniForm {
 public:
  // Creates the (hidden) window of the form at once.
  explicit TUniForm(std::wstring className, std::wstring caption = L"",
                    DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0, int clientWidth = 0,
                    int clientHeight = 0);
  virtual ~TUniForm();
  TUniForm(const TUniForm&) = delete;
  TUniForm& operator=(const TUniForm&) = delete;

  HWND Handle() const { return handle_; }
  const std::wstring& ClassName() const { return className_; }
  std::wstring WindowClassName() const { return className_ + L".UnicodeClass"; }

  void Show();
  void Hide();
  bool Visible() const;
  void BringToFront();
  void SetCaption(const std::wstring& caption);
  std::wstring Caption() const;
  // Centres the window on the primary monitor's work area.
  void CenterOnScreen();

  // The screen's dots per inch over 96, for measures given at 96 dpi.
  static int Scale(int pixelsAt96);

  // The form of a window made by TUniForm; nullptr for any other window.
  static TUniForm* FromHandle(HWND hwnd);

  // The caption's text number (0: none) and what the translator keeps
  // for the form besides its windows (controls/unicode/uni_translate.h).
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  TFormTexts& Texts();

 protected:
  // Messages of the form's window; the default hands them to the system.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  std::wstring className_;
  HWND handle_ = nullptr;
  int tag_ = 0;
  std::unique_ptr<TFormTexts> texts_;
};

// The application: its title, the long-lived forms in creation order and
// the message loop. An exception that escapes the handler of a form's
// message, or the idle handler, goes to `OnException`, and the loop goes
// on: no exception ends the program or crosses into the system's code.
class TUniApplication {
 public:
  TUniApplication();
  std::wstring Title;
  bool ShowMainForm = true;
  int HintHidePause = 2500;
  // Called whenever the message queue has run empty.
  std::function<void()> OnIdle;
  // Told of every exception that escaped a message handler (its text, empty
  // for one that carries none).
  std::function<void(const std::string& message)> OnException;
  // Hands an escaped exception to the running application's `OnException`;
  // dropped when there is none.
  static void HandleException(const std::string& message);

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
  void Terminate();
  // Frees the forms in reverse creation order.
  void DestroyForms();
  ~TUniApplication();

 private:
  std::vector<std::unique_ptr<TUniForm>> forms_;
};

// Converts between the core's UTF-16 strings and the Win32 edge's.
inline std::wstring ToW(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string FromW(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

}  // namespace qym
