// A system for the popup menus without windows: monitors given by the
// test, a menu font of fixed measures (7 pixels a character, rows 22
// pixels high), and windows that record what the menu asks of them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "controls/popup/popup_menu.h"

namespace qym::popup::testing {

inline constexpr int kCharWidth = 7;
inline constexpr int kTextHeight = 13;
inline constexpr int kRowHeight = kTextHeight + 9;

class FakeSystem;

// The caller of CreateMenuWindow owns the window, while the system keeps a plain pointer to it.
// The destructor takes that pointer out again, so the system must outlive its windows.
class FakeWindow : public IMenuWindow {
 public:
  FakeWindow(FakeSystem& system, TExMenuItem& item, WindowHandle handle)
      : system_(system), item(item), handle_(handle) {}
  ~FakeWindow() override;

  WindowHandle Handle() const override { return handle_; }
  // Takes over the size only; the position comes from Move, and BoundsRect joins the two.
  void Arrange(const TWindowArrangement& a) override {
    arrangement = a;
    width = a.Width;
    height = a.Height;
  }
  void SetSelectedRow(int row) override { arrangement.SelectedRow = row; }
  void RepaintRows() override { ++repaints; }
  void Move(int l, int t) override {
    left = l;
    top = t;
  }
  TRect BoundsRect() const override { return {left, top, left + width, top + height}; }
  void ShowNoActivate() override { visible = true; }
  void BringToTop() override { visible = true; }
  // Of the calls that show the window, only this one sets `active`, so a test can tell showing
  // from activating.
  void BringToForeground() override {
    visible = true;
    active = true;
  }
  void HideWindow(int) override { visible = false; }
  void Raise() override {}
  TPoint ClientOrigin() const override { return {left, top}; }
  bool IsActive() const override { return active; }
  // No timer fires by itself: the interval is only noted, and starting the same timer again
  // replaces it.
  void StartTimer(TMenuTimer t, int ms) override { timers[t] = ms; }
  void StopTimer(TMenuTimer t) override { timers.erase(t); }
  TPoint HintSize(const std::u16string& text, int maxWidth) override {
    // A hint of 10 characters is 10 * 7 + 6 = 76 pixels wide, or `maxWidth` if that is less. The
    // height stays that of one line, even when the width is cut.
    return {std::min(int(text.size()) * kCharWidth + 6, maxWidth), kTextHeight + 6};
  }
  void ShowHint(const std::u16string& text, const TRect& rect) override {
    hint = text;
    hintRect = rect;
  }
  void RemoveHint() override { hint.clear(); }
  // Window handles count up from 100, so the first hint is 1100. The two ranges stay apart as long
  // as a test makes no more than 1000 windows.
  WindowHandle HintHandle() const override { return handle_ + 1000; }
  void SetToolbarMode(bool on) override { toolbar = on; }
  void SetCaption(const std::u16string& c) override { caption = c; }
  void SetDragCursor(bool on) override { dragCursor = on; }
  void SetDropTarget(bool on) override { dropTarget = on; }

  bool TimerRuns(TMenuTimer t) const { return timers.count(t) != 0; }

  FakeSystem& system_;
  TExMenuItem& item;
  WindowHandle handle_;
  TWindowArrangement arrangement;
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false, active = false, toolbar = false, dragCursor = false, dropTarget = false;
  int repaints = 0;
  std::map<TMenuTimer, int> timers;
  std::u16string hint, caption;
  TRect hintRect;
};

class FakeSystem : public IPopupSystem {
 public:
  // MonitorRect and DesktopRect read the first monitor without a check, so a test that replaces
  // the list must leave at least one.
  FakeSystem() { monitors.push_back({0, 0, 1280, 1024}); }

  std::unique_ptr<IMenuWindow> CreateMenuWindow(TExMenuItem& item) override {
    // Lets a test see how the menu copes without a window; neither `created` nor the next handle
    // moves on.
    if (failWindows) return nullptr;
    auto window = std::make_unique<FakeWindow>(*this, item, nextHandle++);
    windows.push_back(window.get());
    ++created;
    return window;
  }
  int Scale(int at96) override { return at96; }
  void RefreshMenuFont() override { ++fontRefreshes; }
  // Stays the same even after RefreshMenuFont, which only counts its calls.
  unsigned FontGeneration() override { return 1; }
  int TextWidth(std::u16string_view text) override {
    ++measures;
    return int(text.size()) * kCharWidth;
  }
  int TextHeight() override { return kTextHeight; }
  int WrappedTextHeight(std::u16string_view text, int width) override {
    // Wraps by characters, not words: at a width of 70, 10 fit on a line, so 25 characters take 3
    // lines, 39 pixels. The lower bounds keep a tiny width from dividing by zero and give an empty
    // text one line.
    const int perLine = std::max(width / kCharWidth, 1);
    return kTextHeight * std::max(1, (int(text.size()) + perLine - 1) / perLine);
  }
  // The monitor a window stands on: the target's when the test gave one,
  // else the first.
  TRect MonitorRect(WindowHandle window) override {
    auto found = targetMonitor.find(window);
    // The value in `targetMonitor` is an index into `monitors` and must lie within it.
    return found != targetMonitor.end() ? monitors[size_t(found->second)] : monitors.front();
  }
  TRect DesktopRect() override {
    // Grows the first monitor to the smallest rectangle around them all: 0 to 1280 beside 1280 to
    // 2560 gives 0 to 2560.
    TRect d = monitors.front();
    for (const TRect& m : monitors) {
      d.Left = std::min(d.Left, m.Left);
      d.Top = std::min(d.Top, m.Top);
      d.Right = std::max(d.Right, m.Right);
      d.Bottom = std::max(d.Bottom, m.Bottom);
    }
    return d;
  }
  // Fixed at 30 pixels less than the default monitor's height; it does not follow changes to
  // `monitors`.
  TRect WorkArea() override { return {0, 0, 1280, 994}; }
  TPoint CursorPos() override { return cursor; }
  WindowHandle WindowAt(TPoint) override { return windowAtCursor; }
  bool FadesMenus() override { return false; }
  int MenuShowDelay() override { return 400; }
  // The condition is asked again before each action. When the actions run out this returns even if
  // the condition still holds, so a script that is too short cannot hang the test.
  void WaitWhile(const std::function<bool()>& condition) override {
    // The modal menu's messages: what the test scripted, in order.
    for (size_t i = 0; condition() && i < modalActions.size(); ++i) modalActions[i]();
  }
  // The menu is kept, not destroyed, so a call still running in it can finish.
  void FreeLater(std::unique_ptr<TExPopupMenu> menu) override { freed.push_back(std::move(menu)); }

  void Forget(FakeWindow* w) {
    windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
  }
  // The cast holds only for items whose window came from this system; an item without a window
  // gives null.
  FakeWindow* WindowOf(const TExMenuItem& item) const { return static_cast<FakeWindow*>(item.Window()); }
  int VisibleWindows() const {
    int n = 0;
    for (const FakeWindow* w : windows) n += w->visible;
    return n;
  }

  std::vector<TRect> monitors;
  std::map<WindowHandle, int> targetMonitor;
  std::vector<FakeWindow*> windows;
  std::vector<std::function<void()>> modalActions;
  // Declared after `windows` and so destroyed before it: a window that goes with one of these
  // menus still finds the list that Forget changes.
  std::vector<std::unique_ptr<TExPopupMenu>> freed;
  TPoint cursor{0, 0};
  WindowHandle windowAtCursor = 0;
  WindowHandle nextHandle = 100;
  int created = 0;
  int measures = 0;
  int fontRefreshes = 0;
  bool failWindows = false;
};

// Defined here because Forget can be called only once FakeSystem is complete.
inline FakeWindow::~FakeWindow() { system_.Forget(this); }

// An entry with a description and, optionally, children.
inline TExMenuItem* AddEntry(TExMenuItem& parent, const std::u16string& text) {
  // Ownership moves to the parent; the returned pointer is only for further changes to the entry.
  auto entry = std::make_unique<TExMenuItem>();
  entry->SetColumnText(0, text);
  return parent.Add(std::move(entry));
}

inline TExMenuItem* AddSeparator(TExMenuItem& parent) { return AddEntry(parent, u"-"); }

// "Entry 1" .. "Entry n".
inline void AddEntries(TExMenuItem& parent, int n, const std::u16string& prefix = u"Entry ") {
  for (int i = 1; i <= n; ++i) AddEntry(parent, prefix + Widen(std::to_string(i)));
}

// The column-0 texts of the listed rows.
inline std::vector<std::string> RowTexts(const TExMenuItem& item) {
  std::vector<std::string> texts;
  for (const TExMenuItem* e : item.Rows()) texts.push_back(WideStringToUTF8(e->GetColumnText(0)));
  return texts;
}

inline std::string SelectedText(const TExMenuItem& item) {
  const TExMenuItem* e = item.SelectedEntry();
  // The marker tells "nothing selected" from an entry with an empty text.
  return e ? WideStringToUTF8(e->GetColumnText(0)) : std::string("<none>");
}

}  // namespace qym::popup::testing
