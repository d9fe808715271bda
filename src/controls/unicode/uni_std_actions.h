// The standard edit actions: cut, copy, paste, select all, undo and delete
// on the focused edit field (edit, memo, the edit part of a combo box, a
// rich edit), enabled when they can do something there.
#pragma once

#include <windows.h>

#include "controls/unicode/actions.h"

namespace qym {

class TUniEditAction : public TUniAction {
 public:
  // The focused window when it takes edit messages; none otherwise.
  static HWND Target();
  bool Execute() override;
  bool Update() override;

 protected:
  virtual bool CanRun(HWND target) = 0;
  virtual void Run(HWND target) = 0;
  static bool HasSelection(HWND target);
  static bool IsReadOnly(HWND target);
};

class TUniEditCut : public TUniEditAction {
 protected:
  bool CanRun(HWND target) override { return HasSelection(target) && !IsReadOnly(target); }
  void Run(HWND target) override { SendMessageW(target, WM_CUT, 0, 0); }
};

class TUniEditCopy : public TUniEditAction {
 protected:
  bool CanRun(HWND target) override { return HasSelection(target); }
  void Run(HWND target) override { SendMessageW(target, WM_COPY, 0, 0); }
};

class TUniEditPaste : public TUniEditAction {
 protected:
  bool CanRun(HWND target) override;
  void Run(HWND target) override { SendMessageW(target, WM_PASTE, 0, 0); }
};

class TUniEditSelectAll : public TUniEditAction {
 protected:
  bool CanRun(HWND target) override { return GetWindowTextLengthW(target) > 0; }
  void Run(HWND target) override { SendMessageW(target, EM_SETSEL, 0, -1); }
};

class TUniEditUndo : public TUniEditAction {
 protected:
  bool CanRun(HWND target) override { return SendMessageW(target, EM_CANUNDO, 0, 0) != 0; }
  void Run(HWND target) override { SendMessageW(target, EM_UNDO, 0, 0); }
};

// Deletes the selection, or the character after the caret when there is
// none.
class TUniEditDelete : public TUniEditAction {
 protected:
  bool CanRun(HWND target) override { return !IsReadOnly(target); }
  void Run(HWND target) override;
};

}  // namespace qym
