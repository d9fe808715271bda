/*
 * Keeps the columns of a tree control's header: their order, widths, left edges and options, plus
 * saving and loading them. A column's index is its place in items_, while positionMap_ lists those
 * indexes in display order, and RecomputeLefts derives position_ and left_ from that map. Setters
 * such as SetText store a value and call Changed, which leads to the collection's Update for new
 * left edges, the auto-size fit and a repaint. While updateCount_ is above zero this work waits
 * for EndUpdate. While the tree itself is loading, positions are just stored, and FinishLoading
 * must run afterwards to build the map from them.
 */
#include "controls/tree/tree_header.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_stream_io.h"

namespace qym::tree {

namespace {

// Writes the number of 16-bit units, then each unit low byte first whatever the host byte order.
// U+0416 goes out as 16 04, which ReadWide puts together again.
void WriteWide(TStream& s, const std::u16string& text) {
  WriteI32(s, static_cast<int32_t>(text.size()));
  for (char16_t c : text) {
    uint8_t b[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)};
    s.WriteBuffer(b, 2);
  }
}

// A length read from a stream must fit the bytes that are left.
size_t CheckedLength(TStream& s, int32_t length, size_t unit) {
  // The negative test comes first because the cast would turn a negative length into a huge one.
  // The product is formed in 64 bits so it cannot wrap. With 8 bytes left, a length of 5 and a
  // unit of 2 needs 10 bytes and throws.
  if (length < 0 || static_cast<uint64_t>(length) * unit > static_cast<uint64_t>(s.Size() - s.Position()))
    throw EReadError("Stream read error");
  return static_cast<size_t>(length);
}

std::u16string ReadWide(TStream& s) {
  // The length is checked before the string is allocated, so a damaged stream cannot ask for more
  // memory than its remaining bytes justify.
  size_t n = CheckedLength(s, ReadI32(s), 2);
  std::u16string text(n, u'\0');
  for (size_t i = 0; i < n; ++i) {
    uint8_t b[2];
    s.ReadBuffer(b, 2);
    text[i] = static_cast<char16_t>(b[0] | (b[1] << 8));
  }
  return text;
}

// Accepts stored values from 0 to last, so the caller must pass the highest enumerator. The check
// comes before the cast, so a damaged value never becomes an E.
template <typename E>
E ReadEnum(TStream& s, int32_t last) {
  int32_t v = ReadI32(s);
  if (v < 0 || v > last) throw ERangeError("Range check error: a stored value is out of range.");
  return static_cast<E>(v);
}

}  // namespace

// ---- Column ----

TDataTreeColumn::TDataTreeColumn(TDataTreeColumns& Collection) : collection_(&Collection) {}

TDataTreeColumn::~TDataTreeColumn() = default;

TBaseDataTree& TDataTreeColumn::Tree() const { return collection_->Header().Tree(); }
TDTHeader& TDataTreeColumn::Header() const { return collection_->Header(); }

// The index is searched for on every call and not stored, so it changes when an earlier column is
// deleted. Don't keep it across a Delete.
TColumnIndex TDataTreeColumn::Index() const { return collection_->IndexOf(*this); }

// Inside a batch this does nothing, because EndUpdate later runs one Update for the whole
// collection.
void TDataTreeColumn::Changed() {
  if (collection_->updateCount_ == 0) collection_->Update(this);
}

void TDataTreeColumn::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  Changed();
  Tree().Invalidate();
}

void TDataTreeColumn::SetBiDiMode(TBiDiMode Value) {
  if (biDiMode_ == Value) return;
  biDiMode_ = Value;
  // A different value set by hand ends the link to the tree's mode. Setting the value already held
  // returns above and leaves the flag as it was.
  options_.Exclude(coParentBidiMode);
  Changed();
  Tree().Invalidate();
}

void TDataTreeColumn::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  options_.Exclude(coParentColor);
  Changed();
  Tree().Invalidate();
}

void TDataTreeColumn::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  imageIndex_ = Value;
  Changed();
}

void TDataTreeColumn::SetLayout(TDTHeaderColumnLayout Value) {
  if (layout_ == Value) return;
  layout_ = Value;
  Changed();
}

void TDataTreeColumn::SetMargin(int Value) {
  // A negative margin selects 4, so SetMargin(-1) and SetMargin(4) give the same result.
  if (Value < 0) Value = 4;
  if (margin_ == Value) return;
  margin_ = Value;
  Changed();
}

void TDataTreeColumn::SetSpacing(int Value) {
  if (spacing_ == Value) return;
  spacing_ = Value;
  Changed();
}

void TDataTreeColumn::SetStyle(TDataTreeColumnStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  Changed();
}

void TDataTreeColumn::SetText(const std::u16string& Value) {
  if (text_ == Value) return;
  text_ = Value;
  Changed();
}

void TDataTreeColumn::SetMinWidth(int Value) {
  Value = std::max(Value, 0);
  // The minimum gives way to the maximum: with maxWidth_ at 100, a request for 150 stores 100. The
  // current width is then applied again so that it meets the new limit.
  Value = std::min(Value, maxWidth_);
  minWidth_ = Value;
  SetWidth(width_);
}

void TDataTreeColumn::SetMaxWidth(int Value) {
  // Here the maximum gives way to the minimum, the reverse of SetMinWidth, so whichever limit was
  // set first holds.
  Value = std::max(Value, minWidth_);
  if (!TreeGlobals().PlatformIsNT && Value > 10000) Value = 10000;
  maxWidth_ = Value;
  SetWidth(width_);
}

void TDataTreeColumn::SetWidth(int Value) {
  // std::clamp is undefined when the low bound exceeds the high one, so the upper bound is raised
  // to at least minWidth_.
  Value = std::clamp(Value, minWidth_, std::max(minWidth_, maxWidth_));
  if (Value == width_) return;
  // This is the width that RestorePreviousWidth returns to. It is recorded after the equality
  // test, so setting the same width again doesn't overwrite it.
  previousWidth_ = width_;
  TDTHeader& header = Header();
  TColumnIndex index = Index();
  // The column named by autoSizeIndex_ gets its width from FitAutoSizeColumn, so under
  // hoAutoResize a width asked for here is not stored.
  bool autoSized = header.options_.Contains(hoAutoResize) && index == header.autoSizeIndex_;
  if (!autoSized) {
    width_ = Value;
    collection_->RecomputeLefts(false);
  }
  if (!header.TreeLoading() && collection_->updateCount_ == 0) {
    // Passing the index tells the fit which column was just resized, so that another one takes up
    // the difference.
    if (header.options_.Contains(hoAutoResize)) header.FitAutoSizeColumn(index, false);
    Tree().DoColumnResize(index);
  }
}

void TDataTreeColumn::SetOptions(TDTColumnOptions Value) {
  if (options_ == Value) return;
  TDTColumnOptions old = options_;
  // The new set must be stored before the two Follow methods run, because they return at once when
  // their flag is missing from options_.
  options_ = Value;
  if (Value.Contains(coParentBidiMode) && !old.Contains(coParentBidiMode)) FollowTreeBiDiMode();
  if (Value.Contains(coParentColor) && !old.Contains(coParentColor)) FollowTreeColor();
  // A fraction left from an earlier spring period must not count towards the next one.
  if (Value.Contains(coAutoSpring) && !old.Contains(coAutoSpring)) springRemainder_ = 0;
  Changed();
  TBaseDataTree& tree = Tree();
  if (!Header().TreeLoading() && tree.UpdateCount() == 0 && tree.HandleAllocated()) {
    bool visibleChanged = old.Contains(coVisible) != Value.Contains(coVisible);
    if (visibleChanged || (Value.Contains(coParentColor) && !old.Contains(coParentColor))) tree.Invalidate();
    if (visibleChanged) tree.UpdateHorizontalScrollBar(false);
  }
}

void TDataTreeColumn::SetPosition(TColumnPosition Value) {
  if (Header().TreeLoading()) {
    // Other columns may not exist yet while loading, so the position is stored unchecked.
    // RebuildPositionMap later settles values that are out of range or taken twice.
    position_ = Value;
    return;
  }
  TDataTreeColumns& columns = *collection_;
  if (columns.Count() == 0) return;
  TColumnPosition last = static_cast<TColumnPosition>(columns.Count() - 1);
  if (Value > last) Value = last;
  // Columns added inside a batch may have no map entry yet. This gives them one before the search
  // and the move.
  columns.ResizePositionMap();
  auto it = std::find(columns.positionMap_.begin(), columns.positionMap_.end(), Index());
  TColumnPosition current = it == columns.positionMap_.end()
                                ? position_
                                : static_cast<TColumnPosition>(it - columns.positionMap_.begin());
  if (Value == current) return;
  Tree().EndEditNode();
  columns.MoveInPositionMap(Index(), Value);
  // RecomputeLefts also renumbers positions but does nothing inside a batch. Doing it here keeps
  // position_ right for NextColumn and PreviousColumn in the meantime.
  for (size_t p = 0; p < columns.positionMap_.size(); ++p)
    columns.items_[static_cast<size_t>(columns.positionMap_[p])]->position_ = static_cast<TColumnPosition>(p);
  Changed();
  if (columns.updateCount_ == 0 && Tree().HandleAllocated()) {
    Header().RepaintHeader(Index());
    Tree().Invalidate();
  }
  // The fixed flag follows a neighbour.
  TColumnIndex neighbour = InvalidColumn;
  // A fixed column looks to its left and any other, or one now at position 0, to its right. With A
  // fixed and B and C not, moving C to position 0 makes A its right neighbour, so C becomes fixed
  // too. A column that ends up last and isn't fixed finds no neighbour and keeps its flag.
  if (options_.Contains(coFixed) && position_ > 0)
    neighbour = columns.ColumnAtPosition(static_cast<int64_t>(position_) - 1);
  else
    neighbour = columns.ColumnAtPosition(static_cast<int64_t>(position_) + 1);
  if (neighbour >= 0 && neighbour != Index()) {
    if (columns[neighbour].options_.Contains(coFixed))
      options_.Include(coFixed);
    else
      options_.Exclude(coFixed);
  }
}

int TDataTreeColumn::ScrolledLeft() const {
  bool fixed = options_.Contains(coFixed) && options_.Contains(coVisible);
  // Visible fixed columns stay put while the rest move with the horizontal offset. With left_ at
  // 120 and an offset of -50, a normal column starts at 70 and a fixed one at 120.
  return fixed ? left_ : left_ + Tree().OffsetX();
}

void TDataTreeColumn::UnscrolledBounds(int& Left, int& Right) const {
  Left = left_;
  Right = left_ + width_;
}

// The rectangle leaves out horizontal scrolling. RepaintHeader adds the offset itself for columns
// that aren't fixed, so adding it here would shift them twice.
void TDataTreeColumn::HeaderCellRect(int& Left, int& Top, int& Right, int& Bottom) const {
  int l, t, r, b;
  Tree().GetHeaderRect(l, t, r, b);
  (void)r;
  Top = t;
  Bottom = b;
  Left = l + left_;
  Right = Left + width_;
}

// Every mode other than bdLeftToRight counts, including the one that affects reading order alone.
bool TDataTreeColumn::ReadsRightToLeft() const { return biDiMode_ != bdLeftToRight; }

void TDataTreeColumn::FollowTreeBiDiMode() {
  if (!options_.Contains(coParentBidiMode)) return;
  TBiDiMode mode = Tree().BiDiMode();
  if (mode != biDiMode_) {
    // The field is written directly because SetBiDiMode would clear coParentBidiMode and so end
    // the very link being followed.
    biDiMode_ = mode;
    Changed();
  }
}

void TDataTreeColumn::FollowTreeColor() {
  if (!options_.Contains(coParentColor)) return;
  TColor color = Tree().Color();
  if (color != color_) {
    // Written directly for the same reason: SetColor would drop coParentColor.
    color_ = color;
    Changed();
  }
}

// SetWidth records the outgoing width, so two calls in a row swap back and forth. With width 80
// and previous width 120, the first call gives 120 and the second 80, as long as the limits allow
// both.
void TDataTreeColumn::RestorePreviousWidth() { Header().ResizeAnimated(Index(), previousWidth_); }

std::u16string TDataTreeColumn::GetDisplayName() const {
  // One character above 255 is enough to replace the whole text with "Column " and the index. An
  // empty text passes the test and is returned empty.
  bool narrow = std::all_of(text_.begin(), text_.end(), [](char16_t c) { return c <= 255; });
  if (narrow) return text_;
  std::string s = "Column " + std::to_string(Index());
  return std::u16string(s.begin(), s.end());
}

void TDataTreeColumn::Assign(const TDataTreeColumn& Source) {
  if (&Source == this) return;
  TDTColumnOptions oldOptions = options_;
  // The setters below change options_ on the way: SetBiDiMode and SetColor drop the parent flags,
  // and SetPosition may alter coFixed. The old set is kept aside so those side effects can be
  // thrown away.
  options_ = {};
  SetBiDiMode(Source.biDiMode_);
  SetImageIndex(Source.imageIndex_);
  SetLayout(Source.layout_);
  SetMargin(Source.margin_);
  SetMaxWidth(Source.maxWidth_);
  SetMinWidth(Source.minWidth_);
  SetPosition(Source.position_);
  SetSpacing(Source.spacing_);
  SetStyle(Source.style_);
  SetText(Source.text_);
  hint_ = Source.hint_;
  SetWidth(Source.width_);
  SetAlignment(Source.alignment_);
  SetColor(Source.color_);
  tag_ = Source.tag_;
  // With the old set back in place, SetOptions compares the source with what this column really
  // had. The tree's colour or mode is then taken over just where a parent flag is new.
  options_ = oldOptions;
  SetOptions(Source.options_);
  // SetOptions returns early when both sets are equal, and hint_ and tag_ were copied without
  // notice, so the change is reported once more here.
  Changed();
}

// Compares the settings that Assign copies. Working values such as left_, previousWidth_ and
// springRemainder_ are left out, so two equal columns may still be drawn at different places.
bool TDataTreeColumn::SameAs(const TDataTreeColumn& Other) const {
  return biDiMode_ == Other.biDiMode_ && imageIndex_ == Other.imageIndex_ && layout_ == Other.layout_ &&
         margin_ == Other.margin_ && maxWidth_ == Other.maxWidth_ && minWidth_ == Other.minWidth_ &&
         position_ == Other.position_ && spacing_ == Other.spacing_ && style_ == Other.style_ &&
         text_ == Other.text_ && hint_ == Other.hint_ && width_ == Other.width_ && alignment_ == Other.alignment_ &&
         color_ == Other.color_ && tag_ == Other.tag_ && options_ == Other.options_;
}

// The order of these writes is the stream format, and LoadFromStream must read the same order. The
// position isn't part of the record, because the header writes the whole position map after the
// last column.
void TDataTreeColumn::SaveToStream(TStream& Stream) const {
  WriteWide(Stream, text_);
  WriteWide(Stream, hint_);
  WriteI32(Stream, width_);
  WriteI32(Stream, minWidth_);
  WriteI32(Stream, maxWidth_);
  WriteI32(Stream, style_);
  WriteI32(Stream, imageIndex_);
  WriteI32(Stream, layout_);
  WriteI32(Stream, margin_);
  WriteI32(Stream, spacing_);
  WriteI32(Stream, biDiMode_);
  WriteI32(Stream, static_cast<int32_t>(options_.Bits()));
  WriteI32(Stream, tag_);
  WriteI32(Stream, alignment_);
  WriteI32(Stream, static_cast<int32_t>(color_));
}

// Version comes from the header and is -1 for streams that carry no version. Such records stop
// after the options, so tag, alignment and colour keep the values the column already has.
void TDataTreeColumn::LoadFromStream(TStream& Stream, int Version) {
  SetText(ReadWide(Stream));
  hint_ = ReadWide(Stream);
  // The limits go in before the width, or a stored width outside the
  // current limits would come back clamped to them. The maximum is set on
  // both sides of the minimum so that either order of old and new limits
  // ends with the stored pair.
  int32_t width = ReadI32(Stream);
  int32_t minWidth = ReadI32(Stream);
  int32_t maxWidth = ReadI32(Stream);
  SetMaxWidth(maxWidth);
  SetMinWidth(minWidth);
  // With current limits of 100 to 200 and stored limits of 20 to 50, the first call can lower the
  // maximum just to 100. The second then sets the minimum to 20, and this one brings the maximum
  // down to 50.
  SetMaxWidth(maxWidth);
  SetWidth(width);
  SetStyle(ReadEnum<TDataTreeColumnStyle>(Stream, vsOwnerDraw));
  SetImageIndex(ReadI32(Stream));
  SetLayout(ReadEnum<TDTHeaderColumnLayout>(Stream, blGlyphBottom));
  SetMargin(ReadI32(Stream));
  SetSpacing(ReadI32(Stream));
  SetBiDiMode(ReadEnum<TBiDiMode>(Stream, bdRightToLeftReadingOnly));
  int32_t options = ReadI32(Stream);
  if (options < 0) throw ERangeError("Range check error: negative column options.");
  // Older option layouts are converted first, because SetOptions acts on the bits as they are
  // numbered today.
  SetOptions(TDTColumnOptions::FromBits(TDTHeader::UpgradeColumnOptions(options, Version)));
  if (Version > 0) {
    tag_ = ReadI32(Stream);
    SetAlignment(ReadEnum<TAlignment>(Stream, taCenter));
  }
  if (Version > 1) SetColor(static_cast<TColor>(ReadI32(Stream)));
}

// ---- Columns ----

TDataTreeColumns::TDataTreeColumns(TDTHeader& Header) : header_(&Header) {}

TDataTreeColumns::~TDataTreeColumns() {
  isClearing_ = true;
  items_.clear();
}

// Columns are compared by address, so an equal copy is not found. NoColumn means the column isn't
// in this collection.
TColumnIndex TDataTreeColumns::IndexOf(const TDataTreeColumn& Column) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &Column) return static_cast<TColumnIndex>(i);
  return NoColumn;
}

TDataTreeColumn& TDataTreeColumns::Items(TColumnIndex Index) const {
  if (!IsColumnIndex(Index)) throw ERangeError("List index out of bounds (" + std::to_string(Index) + ")");
  return *items_[static_cast<size_t>(Index)];
}

TDataTreeColumn* TDataTreeColumns::Add() {
  // The tree creates the column, so CreateColumn decides its class. items_ owns the object, and
  // the returned pointer stays valid until Delete, Clear or the end of the collection.
  items_.push_back(header_->Tree().CreateColumn(*this));
  TDataTreeColumn& column = *items_.back();
  ItemAdded(column);
  if (updateCount_ == 0) Update(nullptr);
  return &column;
}

// Must run after the column is in items_, since Count() - 1 is then its own index. The fields are
// set directly because the setters would clear the two parent flags just included.
void TDataTreeColumns::ItemAdded(TDataTreeColumn& Column) {
  Column.position_ = static_cast<TColumnPosition>(Count() - 1);
  Column.options_.Include(coParentBidiMode);
  Column.options_.Include(coParentColor);
  Column.biDiMode_ = header_->Tree().BiDiMode();
  Column.color_ = header_->Tree().Color();
}

// When column 2 goes, a stored 2 becomes NoColumn, a 4 becomes 3 and a 1 stays.
void TDataTreeColumns::ShiftIndexAfterRemoval(TColumnIndex& Value, TColumnIndex Removed) const {
  if (Value == Removed)
    Value = NoColumn;
  else if (Value > Removed)
    --Value;
}

// Must run before the column leaves items_, because IndexOf still has to find it and Count() below
// still includes it.
void TDataTreeColumns::ItemRemoving(TDataTreeColumn& Column) {
  if (isClearing_) return;
  TColumnIndex index = IndexOf(Column);
  RemoveFromPositionMap(index);
  ShiftIndexAfterRemoval(HotIndex, index);
  ShiftIndexAfterRemoval(PressedIndex, index);
  ShiftIndexAfterRemoval(SizingIndex, index);
  ShiftIndexAfterRemoval(ClickedIndex, index);
  ShiftIndexAfterRemoval(header_->autoSizeIndex_, index);
  ShiftIndexAfterRemoval(header_->sortColumn_, index);
  // If the main column goes, index 0 takes over as long as another column remains, hence the test
  // against 1 and not 0.
  if (header_->mainColumn_ == index)
    header_->mainColumn_ = Count() > 1 ? 0 : NoColumn;
  else if (header_->mainColumn_ > index)
    --header_->mainColumn_;  // keeps naming the same column
}

void TDataTreeColumns::Delete(TColumnIndex Index) {
  TDataTreeColumn& column = Items(Index);
  ItemRemoving(column);
  items_.erase(items_.begin() + Index);
  // Positions are renumbered here because RecomputeLefts skips its work inside a batch. The double
  // bound allows for a map and a list that differ in length at that moment.
  for (size_t p = 0; p < positionMap_.size() && p < items_.size(); ++p)
    items_[static_cast<size_t>(positionMap_[p])]->position_ = static_cast<TColumnPosition>(p);
  if (updateCount_ == 0) Update(nullptr);
}

void TDataTreeColumns::Clear() {
  isClearing_ = true;
  HotIndex = PressedIndex = SizingIndex = ClickedIndex = NoColumn;
  // While a stream is being read these three indexes are left alone. ReadFromStream replaces them
  // later from the values the stream holds.
  if (!header_->states_.Contains(hdrLoading)) {
    header_->autoSizeIndex_ = NoColumn;
    header_->mainColumn_ = NoColumn;
    header_->sortColumn_ = NoColumn;
  }
  items_.clear();
  isClearing_ = false;
  if (updateCount_ == 0) Update(nullptr);
}

void TDataTreeColumns::EndUpdate() {
  // The counter stops at zero, so an unmatched call still runs Update but cannot push later
  // batches out of balance.
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0) Update(nullptr);
}

// A null Item stands for a change to the whole set and refreshes the scroll bar, header and tree.
// Otherwise the repaint is limited to that column's header cell.
void TDataTreeColumns::Update(TDataTreeColumn* Item) {
  ResizePositionMap();
  TBaseDataTree& tree = header_->Tree();
  if (header_->TreeLoading())
    positionsStale_ = true;
  else
    RecomputeLefts(false);
  if (Count() > 0 && header_->mainColumn_ < 0) header_->mainColumn_ = 0;
  if (!header_->TreeLoading() && !header_->states_.Contains(hdrLoading)) {
    // InvalidColumn says that no particular column was resized, so the fit uses its default
    // target. It comes after the left edges because it compares display positions.
    if (header_->options_.Contains(hoAutoResize)) header_->FitAutoSizeColumn(InvalidColumn, false);
    if (Item) {
      header_->RepaintHeader(IndexOf(*Item));
    } else if (tree.HandleAllocated()) {
      tree.UpdateHorizontalScrollBar(false);
      header_->RepaintHeader();
      tree.Invalidate();
    }
  }
  if (!tree.TreeStates().Contains(tsUpdating) && tree.ComponentState().Contains(csDesigning)) tree.UpdateDesigner();
}

void TDataTreeColumns::Assign(const TDataTreeColumns& Source) {
  if (&Source == this) return;
  BeginUpdate();
  try {
    Clear();
    for (const auto& item : Source.items_) Add()->Assign(*item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  // The source's map replaces whatever order the SetPosition calls in the loop above produced.
  positionMap_ = Source.positionMap_;
  positionsStale_ = false;
  // Counting down by hand instead of calling EndUpdate lets the left edges be forced from the
  // copied map first, which works even when an outer batch is still open.
  --updateCount_;
  RecomputeLefts(true);
  if (updateCount_ == 0) Update(nullptr);
}

bool TDataTreeColumns::SameAs(const TDataTreeColumns& Other) const {
  if (Count() != Other.Count() || positionMap_ != Other.positionMap_) return false;
  for (int i = 0; i < Count(); ++i)
    if (!items_[static_cast<size_t>(i)]->SameAs(*Other.items_[static_cast<size_t>(i)])) return false;
  return true;
}

TColumnIndex TDataTreeColumns::ColumnAtPoint(int X, int Y, bool Relative) const {
  int left, right;
  return ColumnAndBoundsAt(X, Y, left, right, Relative);
}

TColumnIndex TDataTreeColumns::ColumnAndBoundsAt(int X, int Y, int& Left, int& Right, bool Relative) const {
  TBaseDataTree& tree = header_->Tree();
  if (X < 0 || Y < 0 || Y > tree.Height()) return InvalidColumn;
  // With Relative, the walk starts at the scroll offset once X lies beyond the fixed columns. For
  // widths 50 (fixed), 80 and 80, an offset of -30 and X 60, the sums run -30, 20, 100, so the
  // second column is hit with bounds 20 to 100.
  int64_t sum = Relative && X > FixedColumnsWidth() ? tree.OffsetX() : 0;
  for (TColumnIndex index : positionMap_) {
    const TDataTreeColumn& column = *items_[static_cast<size_t>(index)];
    if (!column.options_.Contains(coVisible)) continue;
    int64_t start = sum;
    sum += column.width_;
    // The right edge belongs to the next column. Left and Right are written on a hit alone, so
    // callers must test the result before using them.
    if (X < sum) {
      Left = static_cast<int>(start);
      Right = static_cast<int>(sum);
      return index;
    }
  }
  return InvalidColumn;
}

TColumnIndex TDataTreeColumns::ColumnAtPosition(int64_t Position) const {
  // A negative position throws, while one past the end gives NoColumn. SetPosition relies on the
  // latter when it looks right from the last column.
  if (Position < 0) throw ERangeError("Range check error: negative column position.");
  if (Position >= static_cast<int64_t>(positionMap_.size())) return NoColumn;
  return positionMap_[static_cast<size_t>(Position)];
}

void TDataTreeColumns::ColumnBounds(TColumnIndex Column, int& Left, int& Right) const {
  // NoColumn stands for the whole client width. Any other index that isn't valid makes Items
  // throw.
  if (Column == NoColumn) {
    Left = 0;
    Right = header_->Tree().ClientWidth();
    return;
  }
  const TDataTreeColumn& column = Items(Column);
  Left = column.ScrolledLeft();
  Right = Left + column.width_;
}

TColumnIndex TDataTreeColumns::FirstVisibleColumn() const {
  for (TColumnIndex index : positionMap_)
    if (items_[static_cast<size_t>(index)]->options_.Contains(coVisible)) return index;
  return InvalidColumn;
}

TColumnIndex TDataTreeColumns::LastVisibleColumn() const {
  for (auto it = positionMap_.rbegin(); it != positionMap_.rend(); ++it)
    if (items_[static_cast<size_t>(*it)]->options_.Contains(coVisible)) return *it;
  return InvalidColumn;
}

TColumnIndex TDataTreeColumns::NextColumn(TColumnIndex Column) const {
  if (Column < 0) return InvalidColumn;
  // The place comes from position_ and not from a search of the map, so code that reorders the map
  // has to renumber the positions as well.
  TColumnPosition position = Items(Column).position_;
  if (position + 1 >= positionMap_.size()) return InvalidColumn;
  return positionMap_[position + 1];
}

TColumnIndex TDataTreeColumns::PreviousColumn(TColumnIndex Column) const {
  if (Column < 0) return InvalidColumn;
  TColumnPosition position = Items(Column).position_;
  if (position == 0 || position > positionMap_.size()) return InvalidColumn;
  return positionMap_[position - 1];
}

TColumnIndex TDataTreeColumns::NextVisibleColumn(TColumnIndex Column) const {
  TColumnIndex result = Column;
  // The step comes before the test, so the starting column is never the answer even if it is
  // visible. The loop also ends on the negative result NextColumn gives at the end.
  do {
    result = NextColumn(result);
  } while (result >= 0 && !items_[static_cast<size_t>(result)]->options_.Contains(coVisible));
  return result;
}

TColumnIndex TDataTreeColumns::PreviousVisibleColumn(TColumnIndex Column) const {
  TColumnIndex result = Column;
  do {
    result = PreviousColumn(result);
  } while (result >= 0 && !items_[static_cast<size_t>(result)]->options_.Contains(coVisible));
  return result;
}

std::vector<TDataTreeColumn*> TDataTreeColumns::VisibleColumnsInOrder() const {
  std::vector<TDataTreeColumn*> result;
  for (TColumnIndex index : positionMap_)
    if (items_[static_cast<size_t>(index)]->options_.Contains(coVisible))
      result.push_back(items_[static_cast<size_t>(index)].get());
  return result;
}

// The sum doesn't depend on display order, so it walks items_ and works even while the map is
// being rebuilt.
int TDataTreeColumns::FixedColumnsWidth() const {
  int width = 0;
  for (const auto& column : items_)
    if (column->options_.Contains(coVisible) && column->options_.Contains(coFixed)) width += column->width_;
  return width;
}

int TDataTreeColumns::UsedWidth() const {
  for (auto it = positionMap_.rbegin(); it != positionMap_.rend(); ++it) {
    const TDataTreeColumn& column = *items_[static_cast<size_t>(*it)];
    // The right edge of the last visible column equals the sum of the visible widths, because
    // hidden columns add nothing to left_. This relies on RecomputeLefts having run since the last
    // change.
    if (column.options_.Contains(coVisible)) return column.left_ + column.width_;
  }
  return 0;
}

void TDataTreeColumns::ResizePositionMap() {
  size_t count = items_.size();
  size_t size = positionMap_.size();
  if (size == count) return;
  if (count > size) {
    // New columns go to the end in index order: a map of {1, 0} with four columns becomes {1, 0,
    // 2, 3}.
    positionMap_.resize(count);
    for (size_t p = size; p < count; ++p) positionMap_[p] = static_cast<TColumnIndex>(p);
  } else {
    // Delete has already taken its own entry out, and after Clear the count is 0, which empties
    // the map. For a map of {2, 0, 1} cut to two columns, {2, 0} remains and the loop lowers it to
    // {1, 0}.
    positionMap_.resize(count);
    bool changed = true;
    while (changed) {
      changed = false;
      for (TColumnIndex& entry : positionMap_)
        if (entry >= static_cast<TColumnIndex>(count)) {
          --entry;
          changed = true;
        }
    }
  }
}

// After loading: each column takes the place its stored position names. A
// position that is out of range or taken twice leaves that column for the
// first free place, so the map always names every column once.
void TDataTreeColumns::RebuildPositionMap() {
  size_t count = items_.size();
  positionMap_.assign(count, NoColumn);
  std::vector<TColumnIndex> homeless;
  // For stored positions 1, 1 and 7, column 0 takes place 1 and the other two become homeless.
  // They fill places 0 and 2 in order, giving the map {1, 0, 2}.
  for (size_t i = 0; i < count; ++i) {
    TColumnPosition p = items_[i]->position_;
    if (p < count && positionMap_[p] == NoColumn)
      positionMap_[p] = static_cast<TColumnIndex>(i);
    else
      homeless.push_back(static_cast<TColumnIndex>(i));
  }
  // There are as many homeless columns as free places, so next cannot run past the end of the
  // list.
  size_t next = 0;
  for (TColumnIndex& entry : positionMap_)
    if (entry == NoColumn) entry = homeless[next++];
  // The mark must be cleared first, because RecomputeLefts returns while it is set, even when
  // forced.
  positionsStale_ = false;
  RecomputeLefts(true);
}

// The entries between the old and new place shift by one to close the gap. Moving column 3 to
// position 1 turns {0, 1, 2, 3} into {0, 3, 1, 2}. The columns' position_ values aren't touched,
// so the caller must renumber them.
void TDataTreeColumns::MoveInPositionMap(TColumnIndex Column, TColumnPosition NewPosition) {
  auto it = std::find(positionMap_.begin(), positionMap_.end(), Column);
  if (it == positionMap_.end() || NewPosition >= positionMap_.size()) return;
  size_t old = static_cast<size_t>(it - positionMap_.begin());
  if (old < NewPosition) {
    for (size_t p = old; p < NewPosition; ++p) positionMap_[p] = positionMap_[p + 1];
  } else {
    for (size_t p = old; p > NewPosition; --p) positionMap_[p] = positionMap_[p - 1];
  }
  positionMap_[NewPosition] = Column;
}

void TDataTreeColumns::RemoveFromPositionMap(TColumnIndex Index) {
  auto it = std::find(positionMap_.begin(), positionMap_.end(), Index);
  if (it != positionMap_.end()) positionMap_.erase(it);
  // Indexes above the removed one drop by one, as they will in items_. Removing column 0 from {2,
  // 0, 1} leaves {2, 1}, which becomes {1, 0}.
  for (TColumnIndex& entry : positionMap_)
    if (entry > Index) --entry;
}

void TDataTreeColumns::RecomputeLefts(bool Force) {
  // Force gets past an open batch but not past stale positions.
  if (positionsStale_ || (!Force && updateCount_ > 0)) return;
  int left = 0;
  for (size_t p = 0; p < positionMap_.size(); ++p) {
    TColumnIndex index = positionMap_[p];
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) continue;
    TDataTreeColumn& column = *items_[static_cast<size_t>(index)];
    column.position_ = static_cast<TColumnPosition>(p);
    column.left_ = left;
    // A hidden column still gets a left edge but takes no room. Widths 50, 80 (hidden) and 30 give
    // left edges 0, 50 and 50.
    if (column.options_.Contains(coVisible)) left += column.width_;
  }
}

// ---- Header ----

TDTHeader::TDTHeader(TBaseDataTree& Tree) : tree_(&Tree) { columns_ = std::make_unique<TDataTreeColumns>(*this); }

TDTHeader::~TDTHeader() {
  columns_->isClearing_ = true;
  columns_.reset();
}

bool TDTHeader::TreeLoading() const { return tree_->ComponentState().Contains(csLoading); }

// The index isn't checked against the column count. FitAutoSizeColumn falls back to the column
// with the highest index when this one names none.
void TDTHeader::SetAutoSizeIndex(TColumnIndex Value) {
  if (autoSizeIndex_ == Value) return;
  autoSizeIndex_ = Value;
  if (options_.Contains(hoAutoResize)) FitAutoSizeColumn(InvalidColumn, false);
}

void TDTHeader::SetBackground(TColor Value) {
  if (background_ == Value) return;
  background_ = Value;
  RepaintHeader();
}

// A font set by hand ends the link to the tree's font, even if it equals the current one.
void TDTHeader::SetFont(const TDTFont& Value) {
  font_ = Value;
  parentFont_ = false;
  RepaintHeader();
}

void TDTHeader::SetHeight(uint32_t Value) {
  if (height_ == Value) return;
  height_ = Value;
  if (!TreeLoading()) RecalculateHeader();
}

void TDTHeader::SetImages(TCustomImageList* Value) {
  if (images_ == Value) return;
  images_ = Value;
  if (!TreeLoading()) RepaintHeader();
}

TColumnIndex TDTHeader::MainColumn() const { return columns_->Count() == 0 ? NoColumn : mainColumn_; }

void TDTHeader::SetMainColumn(TColumnIndex Value) {
  if (TreeLoading()) {
    // The columns may not be there yet while the tree loads, so the index is stored unchecked and
    // ClampMainColumn corrects it in FinishLoading.
    mainColumn_ = Value;
    return;
  }
  int count = columns_->Count();
  // The upper limit is applied last, so without columns the result is -1 and not 0.
  Value = std::min<TColumnIndex>(std::max<TColumnIndex>(Value, 0), count - 1);
  if (Value == mainColumn_) return;
  mainColumn_ = Value;
  tree_->MainColumnChanged();
  if (!tree_->SelectionOptions().Contains(toExtendedFocus)) tree_->SetFocusedColumn(mainColumn_);
  tree_->Invalidate();
}

void TDTHeader::SetOptions(TDTHeaderOptions Value) {
  if (options_ == Value) return;
  TDTHeaderOptions old = options_;
  options_ = Value;
  if (old.Contains(hoAutoResize) != Value.Contains(hoAutoResize) && columns_->Count() > 0) {
    FitAutoSizeColumn(InvalidColumn, false);
    if (tree_->HandleAllocated()) {
      tree_->UpdateHorizontalScrollBar(false);
      if (Value.Contains(hoAutoResize)) tree_->Invalidate();
    }
  }
  if (!TreeLoading() && tree_->HandleAllocated()) {
    // Showing or hiding the header changes the area it takes, so its rectangle is worked out again
    // before the repaint.
    if (old.Contains(hoVisible) != Value.Contains(hoVisible)) RecalculateHeader();
    RepaintHeader();
    tree_->Invalidate();
  }
}

void TDTHeader::SetParentFont(bool Value) {
  if (parentFont_ == Value) return;
  parentFont_ = Value;
  if (Value) {
    // Assigned directly, because SetFont would set parentFont_ back to false.
    font_ = tree_->TreeFont();
    RepaintHeader();
  }
}

void TDTHeader::SetSortColumn(TColumnIndex Value) {
  if (TreeLoading()) {
    sortColumn_ = Value;
    return;
  }
  // NoColumn is the lower limit here, unlike for the main column, because a tree may have no sort
  // column.
  Value = std::min<TColumnIndex>(std::max<TColumnIndex>(Value, NoColumn), columns_->Count() - 1);
  if (Value == sortColumn_) return;
  TColumnIndex old = sortColumn_;
  sortColumn_ = Value;
  if (old >= 0) RepaintHeader(old);
  if (sortColumn_ >= 0) RepaintHeader(sortColumn_);
  // Inside a tree update the new column is stored but nothing is sorted here.
  if (tree_->AutoOptions().Contains(toAutoSort) && tree_->UpdateCount() == 0)
    tree_->SortTree(sortColumn_, sortDirection_, true);
}

void TDTHeader::SetSortDirection(TSortDirection Value) {
  if (sortDirection_ == Value) return;
  sortDirection_ = Value;
  RepaintHeader();
  if (tree_->AutoOptions().Contains(toAutoSort) && tree_->UpdateCount() == 0)
    tree_->SortTree(sortColumn_, sortDirection_, true);
}

void TDTHeader::SetStyle(TDTHeaderStyle Value) {
  if (style_ == Value) return;
  style_ = Value;
  if (!TreeLoading()) RepaintHeader();
}

// The order matters. The columns go in before the main and sort columns, whose setters clamp to
// the column count. The font goes in before the parent flag, because SetFont clears that flag. If
// the source follows its tree's font, this header then takes the font of its own tree.
void TDTHeader::Assign(const TDTHeader& Source) {
  if (&Source == this) return;
  SetAutoSizeIndex(Source.autoSizeIndex_);
  SetBackground(Source.background_);
  SetColumns(*Source.columns_);
  SetFont(Source.font_);
  SetHeight(Source.height_);
  SetImages(Source.images_);
  SetMainColumn(Source.mainColumn_);
  SetOptions(Source.options_);
  SetParentFont(Source.parentFont_);
  SetPopupMenu(Source.popupMenu_);
  SetSortColumn(Source.sortColumn_);
  SetSortDirection(Source.sortDirection_);
  SetStyle(Source.style_);
}

void TDTHeader::ChangeScale(int M, int D) {
  if (D == 0) return;
  double scaled = static_cast<double>(font_.Height) * M / D;
  // std::lround rounds halves away from zero, so negative heights scale like positive ones: -11 at
  // 3/2 is -16.5 and becomes -17.
  font_.Height = static_cast<int32_t>(std::lround(scaled));
}

void TDTHeader::RecalculateHeader() {
  if (tree_->HandleAllocated()) tree_->RecalculateHeaderRect();
}

bool TDTHeader::InHeader(int X, int Y) const {
  int l, t, r, b;
  tree_->GetHeaderRect(l, t, r, b);
  // For a rectangle from 0 to 20 the height is 20, and Y values from -20 to -1 count as inside.
  int height = b - t;
  // The header sits above the client area: its client-coordinate rectangle
  // is the window rectangle moved up by its height.
  return X >= l && X < r && Y >= t - height && Y < b - height;
}

// An index that names no column repaints the whole header. With ToRightBorder the repaint runs on
// to the header's right end, which covers columns that moved along with this one.
void TDTHeader::RepaintHeader(TColumnIndex Column, bool ToRightBorder) {
  if (!options_.Contains(hoVisible) || !tree_->HandleAllocated()) return;
  if (columns_->IsColumnIndex(Column)) {
    const TDataTreeColumn& column = (*columns_)[Column];
    int l, t, r, b;
    column.HeaderCellRect(l, t, r, b);
    if (!column.options_.Contains(coFixed)) {
      l += tree_->OffsetX();
      r += tree_->OffsetX();
    }
    if (ToRightBorder) {
      int hl, ht, hr, hb;
      tree_->GetHeaderRect(hl, ht, hr, hb);
      r = hr;
    }
    tree_->RepaintHeaderRect(l, r, false);
  } else {
    tree_->RepaintHeaderRect(0, 0, true);
  }
}

void TDTHeader::FitColumnsToContent(bool Animated) {
  // The list is a copy of the column pointers, so width changes inside the loop don't disturb the
  // walk.
  for (TDataTreeColumn* column : columns_->VisibleColumnsInOrder()) {
    if (!column->options_.Contains(coResizable)) continue;
    int width = tree_->GetMaxColumnWidth(column->Index());
    if (Animated)
      ResizeAnimated(column->Index(), width);
    else
      column->SetWidth(width);
  }
}

void TDTHeader::RestoreColumnWidths() {
  const auto& map = columns_->PositionMap();
  // Runs from the last position to the first. The test comes before the decrement, so the unsigned
  // counter handles position 0 and then stops, and an empty map skips the loop.
  for (size_t p = map.size(); p-- > 0;) {
    TDataTreeColumn& column = (*columns_)[map[p]];
    if (column.options_.Contains(coVisible) && column.options_.Contains(coResizable)) column.RestorePreviousWidth();
  }
}

void TDTHeader::ClampMainColumn() {
  // Without columns the second step turns the 0 into -1, so the order of the two steps matters.
  mainColumn_ = std::max<TColumnIndex>(mainColumn_, 0);
  mainColumn_ = std::min<TColumnIndex>(mainColumn_, columns_->Count() - 1);
}

// Gives one column the client width that the other visible columns leave over, within its own
// limits. Current is the column the user of this method just resized, or a negative value when
// there is none.
void TDTHeader::FitAutoSizeColumn(TColumnIndex Current, bool Force) {
  TDataTreeColumns& columns = *columns_;
  if (columns.Count() == 0) return;
  TColumnIndex target = columns.IsColumnIndex(autoSizeIndex_) ? autoSizeIndex_ : columns.Count() - 1;
  // When the resized column is shown at or after the target, the next visible column takes the
  // difference, so the new width isn't undone at once. If no visible column follows, nothing is
  // fitted.
  if (Current >= 0 && columns.IsColumnIndex(Current) && columns[Current].position_ >= columns[target].position_)
    target = columns.NextVisibleColumn(Current);
  if (target < 0) return;
  TDataTreeColumn& column = columns[target];
  int64_t client = tree_->HandleAllocated() ? tree_->ClientWidth() : tree_->Width();
  int64_t others = 0;
  for (int i = 0; i < columns.Count(); ++i)
    if (i != target && columns[i].options_.Contains(coVisible)) others += columns[i].width_;
  int64_t width = client - others;
  // With 500 to fill and other widths of 180 and 120, the target gets 200, or 150 if that is its
  // maximum. The minimum is applied last and so wins when there isn't enough room.
  width = std::min<int64_t>(width, column.maxWidth_);
  width = std::max<int64_t>(width, column.minWidth_);
  if (Force || width != column.width_) {
    // Written directly because SetWidth refuses the auto-size column and would call back into this
    // method.
    column.width_ = static_cast<int>(width);
    columns.RecomputeLefts(false);
    tree_->DoColumnResize(target);
  }
}

void TDTHeader::ResizeAnimated(TColumnIndex Column, int NewWidth) {
  TDataTreeColumn& column = (*columns_)[Column];
  // The width is limited before the animation starts, so the animation ends at the same width that
  // SetWidth then stores.
  NewWidth = std::clamp(NewWidth, column.minWidth_, std::max(column.minWidth_, column.maxWidth_));
  if (NewWidth == column.width_) return;
  tree_->AnimateColumnResize(Column, NewWidth);
  column.SetWidth(NewWidth);
}

void TDTHeader::ResizeSpringColumns() {
  int l, t, r, b;
  tree_->GetHeaderRect(l, t, r, b);
  int headerWidth = r - l;
  // A previous width of 0 means none has been recorded yet, so the first call just stores the
  // current one.
  if (options_.Contains(hoAutoSpring) && previousTreeWidth_ != 0) {
    float difference = static_cast<float>(headerWidth - previousTreeWidth_);
    if (difference != 0) {
      int springs = 0;
      for (int i = 0; i < columns_->Count(); ++i) {
        TDTColumnOptions o = (*columns_)[i].options_;
        if (o.Contains(coAutoSpring) && o.Contains(coVisible)) ++springs;
      }
      if (springs > 0) {
        float share = std::fabs(difference) / static_cast<float>(springs);
        float remaining = std::fabs(difference);
        for (int i = 0; i < columns_->Count(); ++i) {
          TDataTreeColumn& column = (*columns_)[i];
          if (!column.options_.Contains(coAutoSpring) || !column.options_.Contains(coVisible)) continue;
          // Each share is a fraction, and the part below one pixel is carried to the next call. A
          // difference of 10 over four springs gives 2.5: the first call adds 2 and keeps 0.5, and
          // an equal second call reaches 3.0 and adds 3.
          float value = column.springRemainder_ + share;
          float whole = std::trunc(value);
          if (value >= 1) {
            int step = static_cast<int>(whole);
            // Shares and remainders are kept as positive amounts, and the sign of the difference
            // alone decides whether the column grows or shrinks.
            column.SetWidth(difference > 0 ? column.width_ + step : column.width_ - step);
          }
          column.springRemainder_ = value - whole;
          remaining -= share;
          if (remaining < 0) break;
        }
      }
    }
  }
  // Recorded even when no column was changed, so the next difference is measured from the latest
  // width.
  previousTreeWidth_ = headerWidth;
}

// Must follow loading, in this order: the map gives the columns their positions and left edges,
// and the fit at the end compares those positions.
void TDTHeader::FinishLoading() {
  if (columns_->positionsStale_) columns_->RebuildPositionMap();
  ClampMainColumn();
  if (options_.Contains(hoAutoResize)) FitAutoSizeColumn(InvalidColumn, false);
}

uint16_t TDTHeader::UpgradeColumnOptions(int64_t Value, int Version) {
  // Version 3 keeps 16 option bits and version 2 keeps 8. For anything older, 0x35 splits into
  // 0x05 and 0x30, the latter moves up to 0x60, and the result is 0x65. Bit 4 is thus clear in
  // such results.
  if (Version >= 3) return static_cast<uint16_t>(Value & 0xFFFF);
  if (Version == 2) return static_cast<uint16_t>(Value & 0xFF);
  // Before version 2 there was no coParentColor: bits 4 to 6 move up by one.
  return static_cast<uint16_t>(((Value & 0x0F) | ((Value & 0x70) << 1)) & 0xFF);
}

void TDTHeader::WriteToStream(TStream& Stream) const {
  // The -1 marks a stream with a version number after it. Older streams begin with the column
  // count, which isn't negative, so ReadFromStream can tell the two apart.
  WriteI32(Stream, -1);
  WriteI32(Stream, 3);
  int count = columns_->Count();
  WriteI32(Stream, count);
  if (count > 0) {
    for (int i = 0; i < count; ++i) (*columns_)[i].SaveToStream(Stream);
    // The map comes after all column records and is missing when there are no columns, which the
    // reader mirrors.
    for (TColumnIndex index : columns_->PositionMap()) WriteI32(Stream, index);
  }
  WriteI32(Stream, autoSizeIndex_);
  WriteI32(Stream, static_cast<int32_t>(background_));
  WriteI32(Stream, static_cast<int32_t>(height_));
  WriteI32(Stream, static_cast<int32_t>(options_.Bits()));
  WriteI32(Stream, style_);
  WriteI32(Stream, static_cast<int32_t>(font_.Color));
  WriteI32(Stream, font_.Height);
  WriteI32(Stream, static_cast<int32_t>(font_.Name.size()));
  Stream.WriteBuffer(font_.Name.data(), font_.Name.size());
  WriteI32(Stream, font_.Pitch & 0x7F);
  uint8_t style = font_.Style;
  Stream.WriteBuffer(&style, 1);
  WriteI32(Stream, mainColumn_);
  WriteI32(Stream, sortColumn_);
  WriteI32(Stream, sortDirection_);
}

void TDTHeader::ReadFromStream(TStream& Stream) {
  states_.Include(hdrLoading);
  TDTHeaderOptions oldOptions = options_;
  bool optionsRestored = false;
  // With the options empty, the setters below run without hoAutoResize or hoVisible, so half-read
  // values cause neither a fit nor a header repaint.
  options_ = {};
  try {
    int version;
    int32_t first = ReadI32(Stream);
    if (first < 0) {
      version = ReadI32(Stream);
    } else {
      // Without the marker, the value just read was the column count itself, so the stream goes
      // back its four bytes. Version -1 then selects the oldest layout.
      Stream.Seek(-4, SeekOrigin::Current);
      version = -1;
    }
    columns_->Clear();
    int32_t count = ReadI32(Stream);
    if (count >= 1) {
      // A column record holds at least its two lengths and ten values.
      CheckedLength(Stream, count, 4 * 12);
      // One batch around the loop avoids an Update for every added column and every setter.
      columns_->BeginUpdate();
      try {
        for (int32_t i = 0; i < count; ++i) columns_->Add()->LoadFromStream(Stream, version);
        // The map is read into a local vector and checked first. As many entries as columns, all
        // in range and none twice, means every column is named exactly once.
        std::vector<TColumnIndex> map(static_cast<size_t>(count));
        std::vector<bool> seen(static_cast<size_t>(count), false);
        for (auto& entry : map) {
          entry = ReadI32(Stream);
          if (entry < 0 || entry >= count || seen[static_cast<size_t>(entry)])
            throw ERangeError("Range check error: the column position map is damaged.");
          seen[static_cast<size_t>(entry)] = true;
        }
        // Has to be in place before EndUpdate, whose Update computes the left edges from it.
        columns_->positionMap_ = map;
      } catch (...) {
        // The counter must go down on failure too, or the collection would stay silent from then
        // on.
        columns_->EndUpdate();
        throw;
      }
      columns_->EndUpdate();
      columns_->RecomputeLefts(true);
    }
    SetAutoSizeIndex(ReadI32(Stream));
    SetBackground(static_cast<TColor>(ReadI32(Stream)));
    int32_t height = ReadI32(Stream);
    if (height < 0) throw ERangeError("Range check error: negative header height.");
    SetHeight(static_cast<uint32_t>(height));
    int32_t options = ReadI32(Stream);
    if (options < 0) throw ERangeError("Range check error: negative header options.");
    // SetOptions compares with the options from before the read, so it reacts to what really
    // changed. From here on the flag keeps the error path from putting the old set back over the
    // new one.
    options_ = oldOptions;
    optionsRestored = true;
    SetOptions(TDTHeaderOptions::FromBits(static_cast<uint16_t>(options)));
    SetStyle(ReadEnum<TDTHeaderStyle>(Stream, hsXPStyle));
    TDTFont font;
    font.Color = static_cast<TColor>(ReadI32(Stream));
    font.Height = ReadI32(Stream);
    size_t nameLength = CheckedLength(Stream, ReadI32(Stream), 1);
    font.Name.assign(nameLength, '\0');
    Stream.ReadBuffer(font.Name.data(), nameLength);
    font.Pitch = static_cast<uint8_t>(ReadI32(Stream) & 0x7F);
    Stream.ReadBuffer(&font.Style, 1);
    SetFont(font);
    // Streams without these values leave the main column, sort column and direction as they are.
    if (version > 0) {
      SetMainColumn(ReadI32(Stream));
      SetSortColumn(ReadI32(Stream));
      SetSortDirection(ReadEnum<TSortDirection>(Stream, sdDescending));
    }
  } catch (...) {
    // A failure restores the options if they were still blanked, but columns and values already
    // read stay in place.
    if (!optionsRestored) options_ = oldOptions;
    states_.Exclude(hdrLoading);
    tree_->DoColumnResize(NoColumn);
    throw;
  }
  states_.Exclude(hdrLoading);
  tree_->DoColumnResize(NoColumn);
}

void TDTHeader::BeginReadColumns() {
  // The flag must be set before Clear, which then keeps the auto-size, main and sort indexes.
  // EndReadColumns has to follow, or Update would go on skipping its repaints.
  states_.Include(hdrLoading);
  columns_->Clear();
}

void TDTHeader::EndReadColumns() { states_.Exclude(hdrLoading); }

// ---- The tree's column class and font ----

std::unique_ptr<TDataTreeColumn> TBaseDataTree::CreateColumn(TDataTreeColumns& Collection) {
  // Ownership passes to the caller, and Add puts the new column into items_.
  return std::make_unique<TDataTreeColumn>(Collection);
}

// Returned by value, so a header that takes over this font holds its own copy.
TDTFont TBaseDataTree::TreeFont() const { return font_; }

}  // namespace qym::tree
