// The window core of the layer: every form and control is a Unicode window
// of a class registered as its class name + ".UnicodeClass", superclassing
// the system class it stands on ("EDIT", "BUTTON"...). A control keeps its
// UTF-16 text and hint while it has no window, and gets them back when its
// window is created again. Measures are given at 96 dpi and scaled to the
// window's dpi; controls use the system's message font.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/actions.h"

namespace qym {

class TUniForm;

// A place given at 96 dpi.
struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The system class a window stands on: for the layer's windows the class
// they superclass ("Edit", "ComboBox"...), for others their own class.
std::wstring BaseClassName(HWND window);

// The dpi of a window (the system's when there is none), and a measure at
// 96 dpi scaled to it.
int WindowDpi(HWND window);
int SystemDpi();
inline int ScaleToDpi(int at96, int dpi) { return MulDiv(at96, dpi, 96); }
// The system's message font at a dpi; kept for the life of the process.
HFONT MessageFont(int dpi);
// The size of a text in the message font at `dpi`, given back at 96 dpi
// and rounded up, so that it still fits once scaled again: each line of
// the text on one line (wrapWidth 0), or wrapped at wrapWidth (at 96 dpi).
// "&" is a character like any other.
SIZE MessageTextSize96(const std::wstring& text, int wrapWidth, int dpi);

// The text of any window through the W messages.
std::wstring WindowText(HWND window);

class TUniWinControl : public IActionClient {
 public:
  virtual ~TUniWinControl();
  TUniWinControl(const TUniWinControl&) = delete;
  TUniWinControl& operator=(const TUniWinControl&) = delete;

  // The control of a window of the layer; nullptr for any other window.
  static TUniWinControl* FromHandle(HWND window);

  // The class name the window class is registered under (+ ".UnicodeClass").
  virtual std::wstring ClassName() const = 0;
  std::wstring WindowClassName() const { return ClassName() + L".UnicodeClass"; }

  // The window, created (with the parents' windows) when there is none.
  HWND Handle();
  // The window as it is (none before it is created).
  HWND WindowHandle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != nullptr; }
  // The system class the window stands on (empty: the layer's own).
  const std::wstring& SystemClass() const { return systemClass_; }
  // Destroys the window and creates it again, keeping text, hint, place,
  // state and the children.
  void RecreateWnd();

  // Children, owned by their parent.
  TUniWinControl* Parent() const { return parent_; }
  TUniForm* Form();
  template <class Control, class... Args>
  Control& Add(Args&&... args) {
    auto control = std::make_unique<Control>(std::forward<Args>(args)...);
    Control& added = *control;
    Adopt(std::move(control));
    return added;
  }
  // Frees a child control with its window (a helper window another part
  // of the layer added, such as a drop target's).
  void RemoveControl(TUniWinControl& child) { DeleteControl(child); }
  // Moves the control to another parent (its window is made again there).
  void SetParent(TUniWinControl& parent);
  const std::vector<std::unique_ptr<TUniWinControl>>& Controls() const { return controls_; }
  // The control id of the window (unique in the form).
  int Id() const { return id_; }

  // UTF-16 text (caption) and hint ("short|long"). Setting an equal text
  // does nothing: the window sends no change notice.
  std::wstring Text() const;
  void SetText(const std::wstring& text);
  std::wstring Caption() const { return Text(); }
  void SetCaption(const std::wstring& caption) { SetText(caption); }
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value) { showHint_ = value; }
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  // The manual's topic of the control (F1 while it or a child has the
  // focus; a Help button's own topic); empty: its parent's.
  std::wstring HelpKeyword;
  // True for a control that takes F1 as a key of its own (a hotkey field,
  // a tree that asks its nodes for their help).
  virtual bool TakesHelpKey() const { return false; }

  // Place at 96 dpi in the parent's client area.
  const TBounds& Bounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height);
  // A place given in pixels at the window's dpi (kept at 96 dpi).
  void SetBoundsInPixels(int left, int top, int width, int height);
  int Dpi() const;
  int Scaled(int at96) const { return ScaleToDpi(at96, Dpi()); }

  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  // Puts the control first (0) or after the n-th sibling in the tab order.
  void SetTabOrder(int order);
  void SetFocus();
  bool Focused() const;

  // The action the control shows and runs when clicked.
  TUniAction* Action() const { return actionLink_.Action(); }
  void SetAction(TUniAction* action) { actionLink_.SetAction(action); }
  std::function<void(TUniWinControl&)> OnClick;
  // Runs the click: the action when there is one, else OnClick.
  virtual void Click();

  // IActionClient
  std::u16string ActionClientCaption() const override;
  void SetActionClientCaption(std::u16string_view caption) override;
  std::u16string ActionClientHint() const override;
  void SetActionClientHint(std::u16string_view hint) override;
  void SetActionClientEnabled(bool value) override { SetEnabled(value); }
  void SetActionClientVisible(bool value) override { SetVisible(value); }
  std::u16string ActionClientName() const override;

  // Places the window again at its dpi and gives it the message font of
  // that dpi, with all children (after a dpi change).
  void ApplyDpi();

  // A standard action asks the focused control first: true when the
  // control ran it, or set its state for an update.
  virtual bool ExecuteAction(TUniAction& action) { return false; }
  virtual bool UpdateAction(TUniAction& action) { return false; }

  // A key pressed while the focus is in this control or below it, before
  // the form's dialog keys see it (Ctrl+Tab in a page control); true when
  // the control took it.
  virtual bool DialogKey(const MSG& key) { (void)key; return false; }
  // An Alt+character chord in the control's form, offered to every control
  // before the mnemonics of the dialog manager (tabs of a page control,
  // glyph buttons); true when the control took it.
  virtual bool DialogChar(wchar_t c) { (void)c; return false; }
  // The application's hint changed and the program does not take it
  // itself: true when the control shows it (a status bar).
  virtual bool ShowApplicationHint(const std::wstring& hint) { (void)hint; return false; }

  // Hints a control settles itself (a tree's hints for its rows): asked
  // when the mouse rests on the control and again whenever it leaves the
  // area the last answer held for. Points and the area are in client
  // pixels, the hint's place on the screen (preset below the cursor).
  struct THintRequest {
    POINT CursorPos{};
    RECT CursorRect{};
    POINT HintPos{};
    std::wstring Text;      // preset to the short hint
    bool OwnWindow = false;  // the control shows the hint itself
  };
  virtual bool NegotiatesHints() const { return false; }
  // False refuses the hint; with OwnWindow the control shows it through
  // ShowOwnHint and hides it through HideOwnHint.
  virtual bool HintRequested(THintRequest& request) { (void)request; return true; }
  // The time to rest before asking (milliseconds), preset to the
  // application's pause.
  virtual int HintPause(int pause) const { return pause; }
  virtual void ShowOwnHint(const THintRequest& request) { (void)request; }
  virtual void HideOwnHint() {}

 protected:
  TUniWinControl() = default;

  struct TCreateParams {
    std::wstring SystemClass;  // empty: a class of the layer's own
    DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
    UINT ClassStyle = CS_DBLCLKS;
    HWND ParentWindow = nullptr;
    int X = 0, Y = 0, Width = 0, Height = 0;  // pixels
  };
  // Fills in the class and styles of the window to create.
  virtual void CreateParams(TCreateParams& params);
  // Creates the window; descendants restore what they kept afterwards.
  virtual void CreateWnd();
  // Destroys the window (the children's first); what the window held is
  // kept by SaveWindowState on its WM_DESTROY.
  virtual void DestroyWnd();
  // After the window exists: the kept text, font and state go into it.
  virtual void WindowCreated();
  // While the window is being destroyed: keep what it holds.
  virtual void SaveWindowState();
  // The window's size in pixels for a place (auto-sized controls measure
  // themselves here).
  virtual void AdjustSize(int& width, int& height) { (void)width, (void)height; }
  // True for a child whose window is not made with its parent's: the
  // control makes it itself when the child first shows (or at the child's
  // own Handle()). The child keeps its values meanwhile.
  virtual bool MakesChildWindowLater(const TUniWinControl& child) const { (void)child; return false; }

  // Messages of the window; the default hands them on to the class's
  // procedure, after reflecting children's notifications to them.
  virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);
  // A notification the parent received about this control (WM_COMMAND,
  // WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_CTLCOLOR...,
  // scrolling);
  // true when handled, with the result.
  virtual bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The text changed through SetText (not by typing).
  virtual void TextChanged() {}
  // Places the window by its bounds at its dpi.
  void UpdatePlacement();
  // Frees a child control with its window.
  void DeleteControl(TUniWinControl& child);
  void SetStyleBits(DWORD bits, bool on);

  // The text kept while there is no window.
  std::wstring storedText_;
  HWND handle_ = nullptr;

 private:
  friend class TUniForm;
  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Adopt(std::unique_ptr<TUniWinControl> control);
  std::unique_ptr<TUniWinControl> Release(TUniWinControl& control);
  void CreateChildWindows();

  TUniWinControl* parent_ = nullptr;
  std::vector<std::unique_ptr<TUniWinControl>> controls_;
  WNDPROC defaultProc_ = nullptr;
  std::wstring systemClass_;
  std::wstring hint_, name_;
  TBounds bounds_;
  bool visible_ = true, enabled_ = true, tabStop_ = false, showHint_ = true;
  int id_ = 0;
  TActionLink actionLink_{*this};
};

// Shows exceptions raised inside window procedures; the program logs them.
void HandleWindowException();

// Paints through a handler that gets the device context of WM_PAINT or of
// WM_PRINTCLIENT.
template <class PaintFn>
inline LRESULT PaintMessage(HWND window, UINT msg, WPARAM wParam, PaintFn paint) {
  if (msg == WM_PRINTCLIENT) {
    paint(reinterpret_cast<HDC>(wParam));
    return 0;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  struct TEnd {
    HWND w;
    PAINTSTRUCT* ps;
    ~TEnd() { EndPaint(w, ps); }
  } end{window, &ps};
  paint(dc);
  return 0;
}

}  // namespace qym
