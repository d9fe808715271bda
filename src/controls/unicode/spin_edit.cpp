/*
 * A panel that joins an edit and a pair of arrows into one number control. The edit's text is the
 * only store of the position: reading parses it, and setting writes it. Keys, wheel and arrows all
 * lead to Step or SetPosition, while the rules object works out the resulting text. Changes of the
 * text come back through the edit's OnChange to TextChanged, and leaving the edit settles whatever
 * was typed.
 */
#include "controls/unicode/spin_edit.h"

#include <commctrl.h>

#include <algorithm>

#include "base/wide_strings.h"

namespace qym {
namespace {

// The high bit is set while the key is down, as of the message being handled.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }
bool CtrlHeld() { return KeyHeld(VK_CONTROL) || KeyHeld(VK_LCONTROL) || KeyHeld(VK_RCONTROL); }
bool ShiftHeld() { return KeyHeld(VK_SHIFT) || KeyHeld(VK_LSHIFT) || KeyHeld(VK_RSHIFT); }

constexpr int kArrowWidth = 17;

}  // namespace

// The edit inside: steps with Up and Down, jumps with Page Up and Page
// Down, takes only what makes a number, and settles its text when it
// loses the focus.
class TStdSpinEdit::TInnerEdit : public TUniCustomEdit {
 public:
  explicit TInnerEdit(TStdSpinEdit& spin) : spin_(spin) {}

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_KEYDOWN:
        switch (wParam) {
          case VK_UP:
          case VK_DOWN:
            // Returning 0 keeps the key from the edit, which would otherwise move its caret.
            spin_.Step(wParam == VK_UP, CtrlHeld(), ShiftHeld());
            return 0;
          case VK_PRIOR:
            spin_.SetPosition(spin_.Max());
            return 0;
          case VK_NEXT:
            spin_.SetPosition(spin_.Min());
            return 0;
          default:
            break;
        }
        break;
      case WM_CHAR:
        // The caret position goes along, since whether a character fits can depend on where it
        // lands.
        if (!TSpinRules::TakesCharacter(char16_t(wParam), SelStart())) return 0;
        break;
      case WM_MOUSEWHEEL: {
        const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        // One step per wheel message, whatever the size of the delta; only its sign counts.
        if (delta != 0) spin_.Step(delta > 0, CtrlHeld(), ShiftHeld());
        return 0;
      }
      case WM_KILLFOCUS:
        // The text is settled before the edit handles the loss of focus itself.
        spin_.FocusLeft();
        break;
      default:
        break;
    }
    return TUniCustomEdit::WndProc(msg, wParam, lParam);
  }

 private:
  TStdSpinEdit& spin_;
};

// The arrows: they wrap around a wide range, so every click is reported
// whatever their own position; it is never read.
class TStdSpinEdit::TArrows : public TUniWinControl {
 public:
  explicit TArrows(TStdSpinEdit& spin) : spin_(spin) {}
  std::wstring ClassName() const override { return L"TStdSpinArrows"; }

 protected:
  void CreateParams(TCreateParams& params) override {
    TUniWinControl::CreateParams(params);
    params.SystemClass = UPDOWN_CLASSW;
    params.Style |= UDS_WRAP;
  }
  void WindowCreated() override {
    TUniWinControl::WindowCreated();
    SendMessageW(handle_, UDM_SETRANGE32, WPARAM(-32768), LPARAM(32767));
    SendMessageW(handle_, UDM_SETPOS32, 0, LPARAM(16383));
  }
  bool Notify(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) override {
    // The arrows announce a click before they move. Only the sign of the delta is used; the size
    // of the step comes from the rules and the held keys.
    if (msg != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != UDN_DELTAPOS) return false;
    const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    spin_.Step(change->iDelta > 0, CtrlHeld(), ShiftHeld());
    result = 0;
    return true;
  }

 private:
  TStdSpinEdit& spin_;
};

TStdSpinEdit::TStdSpinEdit() {
  edit_ = &Add<TInnerEdit>(*this);
  arrows_ = &Add<TArrows>(*this);
  edit_->OnChange = [this](TUniWinControl&) { TextChanged(); };
}

// The handler captures this object, so it is removed before a late change of the edit could call
// into a spin edit being destroyed.
TStdSpinEdit::~TStdSpinEdit() { edit_->OnChange = nullptr; }

void TStdSpinEdit::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
  // Tab and the dialog keys go into the edit.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TStdSpinEdit::WindowCreated() {
  TUniWinControl::WindowCreated();
  Layout();
  // A text set before the window existed is kept; only an empty one gets the default.
  if (edit_->Text().empty()) edit_->SetText(ToW(rules_.TextOf(rules_.DefaultValue())));
}

void TStdSpinEdit::Layout() {
  const TBounds& b = Bounds();
  // A control narrower than the arrows gives the edit width 0, never a negative one.
  edit_->SetBounds(0, 0, std::max(b.Width - kArrowWidth, 0), b.Height);
  arrows_->SetBounds(std::max(b.Width - kArrowWidth, 0), 0, kArrowWidth, b.Height);
}

TUniCustomEdit& TStdSpinEdit::Edit() { return *edit_; }

int TStdSpinEdit::Position() const { return rules_.PositionOf(FromW(edit_->Text())); }

void TStdSpinEdit::SetPosition(int value) { edit_->SetText(ToW(rules_.TextOf(value))); }

// With "3" in the edit, a new minimum of 5 changes the text to "5". A text that is no number stays
// until the focus leaves.
void TStdSpinEdit::SetMin(int value) {
  if (!rules_.SetMin(value)) return;
  const auto number = ParseWholeNumber(FromW(edit_->Text()));
  if (number && *number < value) SetPosition(value);
}

void TStdSpinEdit::SetMax(int value) {
  if (!rules_.SetMax(value)) return;
  const auto number = ParseWholeNumber(FromW(edit_->Text()));
  if (number && *number > value) SetPosition(value);
}

void TStdSpinEdit::Step(bool up, bool ctrl, bool shift) {
  SetPosition(rules_.Stepped(FromW(edit_->Text()), up, ctrl, shift));
  // Called even when the step left the text as it was.
  if (OnChange) OnChange(*this);
}

void TStdSpinEdit::TextChanged() {
  if (edit_->Text().empty()) {
    // An emptied edit holds the default at once.
    SetPosition(rules_.DefaultValue());
    // Puts the caret behind the default, so typing goes on at its end.
    edit_->SetSelStart(int(edit_->Text().size()));
    return;
  }
  if (OnChange) OnChange(*this);
}

void TStdSpinEdit::FocusLeft() {
  const std::wstring text = edit_->Text();
  const std::wstring settled = ToW(rules_.TextOnExit(FromW(text)));
  // Written only when different, to avoid a needless change of the text.
  if (settled != text) edit_->SetText(settled);
}

LRESULT TStdSpinEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      Layout();
      break;
    case WM_SETFOCUS:
      // The panel hands the focus to its edit.
      edit_->SetFocus();
      return 0;
    // Disabling a parent does not grey its children, so the state is passed on to both.
    case WM_ENABLE:
      EnableWindow(edit_->Handle(), BOOL(wParam));
      EnableWindow(arrows_->Handle(), BOOL(wParam));
      break;
    default:
      break;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

}  // namespace qym
