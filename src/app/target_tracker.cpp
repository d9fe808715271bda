#include "app/target_tracker.h"

namespace qym {

bool TTargetTracker::TargetActivated(WindowHandle wnd, uint32_t event) {
  // The program's own windows (an activated floating tool bar) are never
  // the target, also where the system reports them to the hook anyway.
  if (wnd == 0 || windows_.IsTaskbar(wnd) || windows_.IsOwnProcessWindow(wnd)) return false;
  WindowHandle root = windows_.RootWindow(wnd);
  if (root == 0) root = wnd;
  bool changed = false;
  if (root != target_) {
    const WindowHandle foreground = windows_.ForegroundWindow();
    target_ = root;
    doubtful_ = !(foreground != 0 && foreground == root);
    changed = true;
  }
  if (log_.Debug()) {
    log_.WriteLog(u"Window activated: " + windows_.WindowTitle(wnd) + u" (" + Hex8(wnd) + u") [" + Hex8(event) + u"]",
                  lcWindows, true);
    if (doubtful_) log_.WriteLog(u"Window could be wrong. ReCheck needed.", lcWindows);
  }
  return changed;
}

bool TTargetTracker::ReadForeground() {
  const WindowHandle foreground = windows_.ForegroundWindow();
  if (foreground == 0) return false;
  const WindowHandle focus = windows_.FocusWindowOf(foreground);
  // Asked at every key: the same window in front with the same focus as
  // last time gives the same root, and the system (under Wine a round trip
  // to its server each) is not asked again.
  if (foreground != seenForeground_ || focus != seenFocus_) {
    seenForeground_ = foreground;
    seenFocus_ = focus;
    seenRoot_ = 0;
    if (!windows_.IsOwnProcessWindow(foreground) && !windows_.IsTaskbar(foreground)) {
      seenRoot_ = windows_.RootWindow(focus ? focus : foreground);
      if (seenRoot_ == 0) seenRoot_ = foreground;
    }
  }
  // The program's own window or the taskbar in front: no target.
  const WindowHandle root = seenRoot_;
  if (root == 0) return false;
  if (root == target_) {
    doubtful_ = false;
    return false;
  }
  target_ = root;
  doubtful_ = false;
  if (log_.Debug()) log_.WriteLog(u"Target read from the foreground: (" + Hex8(root) + u")", lcWindows, true);
  return true;
}

WindowHandle TTargetTracker::GetTargetWindow() {
  if (!doubtful_) return target_;
  if (const WindowHandle found = windows_.FindActiveForeignWindow()) target_ = found;
  if (log_.Debug()) {
    log_.WriteLog(u"ReChecking window:", lcGeneral, true);
    log_.WriteLog(u"Window found: (" + Hex8(target_) + u")", lcGeneral, true);
  }
  doubtful_ = false;
  return target_;
}

}  // namespace qym
