/*
 * Gives list boxes and combo boxes one string-list interface by sending the messages named in a
 * table, so the methods need not know which kind of window they serve. Nothing is cached: texts,
 * objects and selection live in the window and are read from it at each call. Rewording, swapping
 * and moving are built from deleting and inserting, so they carry the item's object across by
 * hand.
 */
#include "controls/unicode/window_items.h"

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_errors.h"

namespace qym {

// The entries are positional, so both tables must keep the field order of TItemMessages.
const TItemMessages kListBoxMessages = {LB_GETCOUNT,    LB_GETTEXTLEN,    LB_GETTEXT,       LB_ADDSTRING,
                                        LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,  LB_FINDSTRINGEXACT,
                                        LB_GETITEMDATA, LB_SETITEMDATA,   LB_GETCURSEL,     LB_SETCURSEL,
                                        UINT(LB_ERR),   UINT(LB_ERRSPACE)};
const TItemMessages kComboBoxMessages = {CB_GETCOUNT,    CB_GETLBTEXTLEN,  CB_GETLBTEXT,     CB_ADDSTRING,
                                         CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,  CB_FINDSTRINGEXACT,
                                         CB_GETITEMDATA, CB_SETITEMDATA,   CB_GETCURSEL,     CB_SETCURSEL,
                                         UINT(CB_ERR),   UINT(CB_ERRSPACE)};

LRESULT TWindowItems::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return SendMessageW(control_.Handle(), msg, wParam, lParam);
}

int TWindowItems::Count() const { return int(Send(m_.getCount)); }

std::u16string TWindowItems::Get(int index) const {
  const LRESULT length = Send(m_.getTextLen, WPARAM(index));
  if (length < 0) Error("List index out of bounds (%d)", index);
  std::u16string text(size_t(length) + 1, u'\0');
  const LRESULT got = Send(m_.getText, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  if (got < 0) return {};
  // The reported length may exceed the real one, so the text is cut at its terminator.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

TListObject TWindowItems::GetObject(int index) const {
  const LRESULT data = Send(m_.getItemData, WPARAM(index));
  // The error code is stored unsigned; the cast through int turns 4294967295 back into -1, which a
  // 64-bit result can match. An object whose value is -1 therefore also reads as null.
  return data == LRESULT(int(m_.err)) ? nullptr : reinterpret_cast<TListObject>(data);
}

void TWindowItems::PutObject(int index, TListObject object) {
  Send(m_.setItemData, WPARAM(index), reinterpret_cast<LPARAM>(object));
}

int TWindowItems::ItemIndex() const { return int(Send(m_.getCurSel)); }
void TWindowItems::SetItemIndex(int index) { Send(m_.setCurSel, WPARAM(index)); }

void TWindowItems::Put(int index, std::u16string_view s) {
  // The selection and the item's data stay.
  const int selected = ItemIndex();
  const TListObject data = GetObject(index);
  // Windows tells the owner of a deleted item that still has data. Clearing it first hides the
  // object from that message, since it goes on to the new item.
  PutObject(index, nullptr);
  Delete(index);
  const std::u16string text(s);
  if (Send(m_.insertString, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str())) < 0)
    throw EOutOfResources("Unable to insert a line");
  PutObject(index, data);
  SetItemIndex(selected);
}

void TWindowItems::Insert(int index, std::u16string_view s) {
  const std::u16string text(s);
  // Unlike addString, this message takes the given index even in a sorted window; -1 appends.
  if (Send(m_.insertString, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str())) < 0)
    throw EOutOfResources("Unable to insert a line");
}

int TWindowItems::AddObject(std::u16string_view s, TListObject object) {
  // A sorted window places the item itself.
  const std::u16string text(s);
  const LRESULT index = Send(m_.addString, 0, reinterpret_cast<LPARAM>(text.c_str()));
  if (index < 0) throw EOutOfResources("Unable to insert a line");
  if (object) PutObject(int(index), object);
  return int(index);
}

void TWindowItems::Delete(int index) { Send(m_.deleteString, WPARAM(index)); }

void TWindowItems::Clear() { Send(m_.resetContent); }

void TWindowItems::Exchange(int index1, int index2) {
  BeginUpdate();
  const int selected = ItemIndex();
  // Both texts and objects are read before the first Put overwrites one of them.
  const std::u16string text1 = Get(index1), text2 = Get(index2);
  const TListObject data1 = GetObject(index1), data2 = GetObject(index2);
  Put(index1, text2);
  Put(index2, text1);
  PutObject(index1, data2);
  PutObject(index2, data1);
  // Put keeps the selection at its index, but here it follows the item: with 2 selected, swapping
  // 2 and 5 selects 5.
  if (selected == index1)
    SetItemIndex(index2);
  else if (selected == index2)
    SetItemIndex(index1);
  EndUpdate();
}

void TWindowItems::Move(int from, int to) {
  if (from == to) return;
  BeginUpdate();
  const std::u16string text = Get(from);
  const TListObject data = GetObject(from);
  PutObject(from, nullptr);
  Delete(from);
  // The target index counts after the removal: in A B C D, moving 1 to 3 leaves A C D, then gives
  // A C D B.
  Insert(to, text);
  PutObject(to, data);
  EndUpdate();
}

int TWindowItems::IndexOf(std::u16string_view s) const {
  const std::u16string text(s);
  // Starting at -1 searches the whole list; the match covers the full text but ignores case.
  const LRESULT found = Send(m_.findStringExact, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
  return found < 0 ? -1 : int(found);
}

void TWindowItems::SetUpdateState(bool updating) {
  Send(WM_SETREDRAW, updating ? FALSE : TRUE);
  // Changes made while redrawing was off were not painted, so the whole window is repainted.
  if (!updating) InvalidateRect(control_.Handle(), nullptr, TRUE);
}

}  // namespace qym
