#include "app/buffer_keys.h"

#include <algorithm>

#include "macros/target_window.h"

namespace qym {
namespace {

enum class TAction {
  kNothing,
  kMove,          // the caret moves, the selection goes
  kSelect,        // the caret moves, the selection follows it from its anchor
  kEmpty,         // the caret went where the buffer cannot follow
  kTakeBackEmpty, // the same after the taken-back check
  kSelectAll,
  kCut,
  kPaste,
  kBackspace,
  kDelete,
};

struct TPlan {
  TAction action = TAction::kNothing;
  int32_t caret = 0;  // where the caret goes (kMove, kSelect)
};

// The end of the selection that stays when Shift moves the caret: the end
// away from the caret, or the caret itself without a selection.
int32_t Anchor(const AutoWordRec& b) {
  if (b.SelLength <= 0) return b.CaretPos;
  return b.SelStart < b.CaretPos ? b.SelStart : b.SelStart + b.SelLength;
}

TPlan Plan(const AutoWordRec& b, uint8_t key, uint8_t modifiers, bool fromChar) {
  if (modifiers & macros::mbAlt) return {};
  const bool shift = (modifiers & macros::mbShift) != 0;
  const bool ctrl = (modifiers & macros::mbCtrl) != 0;
  const int32_t length = int32_t(b.Text.size());
  const int32_t caret = b.CaretPos;
  const TAction move = shift ? TAction::kSelect : TAction::kMove;
  switch (key) {
    case ekLeft:
      if (ctrl) return {shift ? TAction::kTakeBackEmpty : TAction::kEmpty};
      return {move, std::max(caret - 1, 0)};
    case ekRight:
      if (ctrl) return {TAction::kEmpty};
      return {move, std::min(caret + 1, length)};
    case ekHome:
      return {move, 0};
    case ekEnd:
      return {move, length};
    case ekUp:
      // Up reported with a character is a key of the phrase menu's.
      return {fromChar ? TAction::kNothing : TAction::kEmpty};
    case ekDown:
    case ekPageUp:
    case ekPageDown:
      return {TAction::kEmpty};
    case ekA:
      return {ctrl && !shift ? TAction::kSelectAll : TAction::kNothing};
    case ekX:
      return {ctrl && !shift && b.SelLength > 0 ? TAction::kCut : TAction::kNothing};
    case ekZ:
      return {ctrl && !shift ? TAction::kTakeBackEmpty : TAction::kNothing};
    case ekV:
      return {ctrl && !shift ? TAction::kPaste : TAction::kNothing};
    case ekBack:
      if (b.SelLength > 0) return {TAction::kCut};
      // Ctrl+Backspace that came as its character (127) is character
      // processing's: it empties the buffer there.
      if (ctrl) return {fromChar ? TAction::kNothing : TAction::kTakeBackEmpty};
      return {TAction::kBackspace};
    case ekDelete:
      if (b.SelLength > 0) return {TAction::kCut};
      return {ctrl ? TAction::kEmpty : TAction::kDelete};
    case ekNoName:
      // The text holds a character the buffer cannot know: no autotext
      // is matched across it.
      return {TAction::kEmpty};
    default:
      return {};
  }
}

}  // namespace

TDeletedSide DeletedSide(const AutoWordRec& buffer, uint8_t key, uint8_t modifiers) {
  AutoWordRec b = buffer;
  b.Normalise();
  const TAction action = Plan(b, key, modifiers, false).action;
  if (action == TAction::kBackspace && b.CaretPos > 0) return TDeletedSide::kBefore;
  if (action == TAction::kDelete && b.CaretPos < int32_t(b.Text.size())) return TDeletedSide::kAfter;
  return TDeletedSide::kNone;
}

TBufferKeyEffect ApplyBufferKey(AutoWordRec& b, uint8_t key, uint8_t modifiers, bool fromChar) {
  b.Normalise();
  const TPlan plan = Plan(b, key, modifiers, fromChar);
  TBufferKeyEffect effect;
  switch (plan.action) {
    case TAction::kNothing:
      break;
    case TAction::kMove:
      b.CaretPos = plan.caret;
      b.SelStart = b.SelLength = 0;
      break;
    case TAction::kSelect: {
      const int32_t anchor = Anchor(b);
      b.CaretPos = plan.caret;
      b.SelStart = std::min(anchor, plan.caret);
      b.SelLength = std::max(anchor, plan.caret) - b.SelStart;
      if (b.SelLength == 0) b.SelStart = 0;
      break;
    }
    case TAction::kTakeBackEmpty:
      effect.takeBack = true;
      [[fallthrough]];
    case TAction::kEmpty:
      TTypedBuffers::ClearBuffer(&b);
      effect.emptied = true;
      break;
    case TAction::kSelectAll:
      b.SelStart = 0;
      b.SelLength = int32_t(b.Text.size());
      b.CaretPos = b.SelLength;
      break;
    case TAction::kCut:
      // Only a cut marks the text edited for auto-learn.
      if (key == ekX) b.Edited = true;
      b.DeleteSelection();
      break;
    case TAction::kPaste:
      effect.paste = true;
      break;
    case TAction::kBackspace:
      effect.takeBack = true;
      effect.afterBackspace = true;
      if (b.CaretPos > 0) {
        b.Text.erase(size_t(b.CaretPos - 1), 1);
        --b.CaretPos;
      }
      break;
    case TAction::kDelete:
      if (b.CaretPos < int32_t(b.Text.size())) b.Text.erase(size_t(b.CaretPos), 1);
      break;
  }
  b.Normalise();
  return effect;
}

}  // namespace qym
