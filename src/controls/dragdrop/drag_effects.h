// The drag-and-drop set: dragging data out of the program and taking drops
// onto its windows through OLE.
//
// The set has two levels. A clipboard format (`TClipboardFormat`) is one
// registered format with its byte layout; a data format
// (`TCustomDataFormat`) holds data in one abstract form (a text, a file
// list, a picture, the shell's feedback values) and converts it to and
// from the clipboard formats the format map (`TDataFormatMap`) names as
// compatible. Drop sources and drop targets (the Win32 side, `win32/`) own
// data formats and render or read them when OLE asks.
//
// Everything that needs no window builds natively and is tested there: the
// effect and key rules below, the format map, every byte layout (text
// blocks, the shell's feedback values, file group descriptors, item-id
// arrays, file lists, DIB headers). The OLE objects, the media (global
// memory, streams, storages, GDI handles) and the shell calls are Win32.
//
// This header: drag types and drop effects, the key rule that chooses an
// effect, how a drag's outcome is reported, and the auto-scroll rules of a
// drop target.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/error.h"

namespace qym::dragdrop {

// Misuse of a drop source or target (a drag started during another, a
// transfer still running).
class EDragDropError : public Error {
 public:
  using Error::Error;
};

// Drop effects as OLE passes them.
inline constexpr uint32_t kDropEffectNone = 0;
inline constexpr uint32_t kDropEffectCopy = 1;
inline constexpr uint32_t kDropEffectMove = 2;
inline constexpr uint32_t kDropEffectLink = 4;
inline constexpr uint32_t kDropEffectScroll = 0x80000000u;

// A set of a small enumeration, one bit per member.
template <class E>
class TSmallSet {
 public:
  constexpr TSmallSet() = default;
  constexpr TSmallSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  static constexpr TSmallSet FromBits(uint8_t bits) {
    TSmallSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Contains(E e) const { return (bits_ >> e) & 1; }
  constexpr void Include(E e) { bits_ |= uint8_t(1u << e); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint8_t Bits() const { return bits_; }
  constexpr TSmallSet operator|(TSmallSet other) const { return FromBits(bits_ | other.bits_); }
  constexpr bool operator==(const TSmallSet&) const = default;

 private:
  uint8_t bits_ = 0;
};

// One drag operation; a set of them shares its bits with the drop effects.
enum TDragType { dtCopy = 0, dtMove = 1, dtLink = 2 };
using TDragTypes = TSmallSet<TDragType>;

// The drop effect with the same bits.
constexpr uint32_t DragTypesToDropEffect(TDragTypes types) { return types.Bits() & 7u; }

// COPY gives dtCopy, else MOVE dtMove, else LINK dtLink; none of them:
// false with dtCopy.
bool DropEffectToDragType(uint32_t effect, TDragType& dragType);

// The modifier keys and mouse buttons of an OLE key state.
enum TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle };

using TShiftState = TSmallSet<TShiftFlag>;

// OLE key-state bits.
inline constexpr uint32_t kMkLButton = 1;
inline constexpr uint32_t kMkRButton = 2;
inline constexpr uint32_t kMkShift = 4;
inline constexpr uint32_t kMkControl = 8;
inline constexpr uint32_t kMkMButton = 16;
inline constexpr uint32_t kMkAlt = 32;

TShiftState KeysToShiftState(uint32_t keyState);

// The effect a key combination asks for: Shift and Ctrl LINK, Ctrl alone
// COPY, otherwise MOVE; it stands only when `allowed` holds it. Else, with
// `fallback`, the first of COPY, MOVE, LINK that `allowed` holds; else none.
uint32_t ChooseDropEffect(TShiftState shift, uint32_t allowed, bool fallback);

// How a drag ended, as the program sees it.
enum TDragResult { drDropCopy, drDropMove, drDropLink, drCancel, drOutMemory, drAsync, drUnknown };

// none: drCancel; COPY, MOVE, LINK their result; anything else drUnknown.
TDragResult DropEffectToDragResult(uint32_t effect);

// What the drag loop answered, in the program's terms.
enum class TDragLoopAnswer { Drop, Cancel, OutOfMemory, Failed };

// The outcome of a finished drag: the loop's answer, the effect it returned,
// the effects the source allowed, and what the target wrote back into the
// source ("Performed DropEffect", -1 when it wrote nothing; "Logical
// Performed DropEffect", 0 when it wrote nothing).
struct TDragOutcome {
  TDragLoopAnswer answer = TDragLoopAnswer::Cancel;
  uint32_t returnedEffect = 0;
  uint32_t allowedEffects = 0;
  int32_t performedEffect = -1;
  int32_t logicalPerformedEffect = 0;
};

TDragResult DragOutcomeResult(const TDragOutcome& outcome);

// Whether a move was "optimized": the target moved the data itself, so the
// source must not delete it. One rule for drags of every kind: a move is
// optimized unless the target reported MOVE as performed (then the source
// deletes the original). A result other than a move is never optimized.
bool IsOptimizedMove(TDragResult result, int32_t performedEffect);

// The auto-scroll of a drop target: the cursor must rest near an edge and
// move slower than `kMaxScrollSpeed` pixels per second, measured over at
// least `kMinSpeedSpan` ms.
inline constexpr uint32_t kAutoScrollDelay = 50;
inline constexpr uint32_t kAutoScrollInterval = 50;
inline constexpr int kMaxScrollSpeed = 20;
inline constexpr uint32_t kMinSpeedSpan = 10;

struct TDragPoint {
  int x = 0, y = 0;
  constexpr bool operator==(const TDragPoint&) const = default;
};

struct TDragRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  constexpr bool Contains(TDragPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// Samples of the cursor's position that tell whether it moves slowly
// enough for a scroll step.
class TScrollSpeedCheck {
 public:
  // Starts a new measure at `point`.
  void Reset(uint32_t now, TDragPoint point);
  // Whether the cursor, now at `point`, is slow enough.
  bool SlowEnough(uint32_t now, TDragPoint point);

 private:
  struct Sample {
    uint32_t time = 0;
    TDragPoint point;
  };
  Sample sample_;
  Sample pending_;
  bool hasPending_ = false;
};

// The scroll bars of the control under the cursor, and the rectangle inside
// which no scrolling happens: the client rectangle shrunk by twice the
// scroll bars' thickness on the sides that can scroll.
struct TScrollZone {
  bool horizontal = false;
  bool vertical = false;
  TDragRect inner;
  bool CanScroll() const { return horizontal || vertical; }
};
TScrollZone MakeScrollZone(bool horizontal, bool vertical, const TDragRect& client, int hScrollHeight,
                           int vScrollWidth);

// The scroll directions asked for at one step.
enum TScrollDirection { sdUp, sdDown, sdLeft, sdRight };
using TScrollDirections = TSmallSet<TScrollDirection>;

// One scroll bar's range and place as the system reports them.
struct TScrollBarState {
  int min = 0, max = 0, page = 0, pos = 0;
};

// Where to scroll when the cursor rests at `point` (client coordinates)
// outside the inner rectangle: up while there is something above, down
// while the end is not shown, and likewise sideways.
TScrollDirections ScrollDirectionsAt(const TScrollZone& zone, TDragPoint point, const TScrollBarState& vertical,
                                     const TScrollBarState& horizontal);

// The effect a drop target answers: the offered effect limited to what the
// target accepts, then (unless `ownRule`, an event of the program decides
// instead) the key rule with fallback; with auto-scroll and a scroll bar,
// the scroll bit is set outside the inner rectangle and cleared inside it.
uint32_t ValidDropEffect(uint32_t offered, TDragTypes accepted, TShiftState shift, bool ownRule, bool autoScroll,
                         const TScrollZone& zone, TDragPoint point);

}  // namespace qym::dragdrop
