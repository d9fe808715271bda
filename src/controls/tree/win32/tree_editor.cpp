/*
 * Edits a cell's text in place with an edit control laid over the tree. PrepareEdit loads the cell
 * into the edit, BeginEdit shows and focuses it, and EndEdit or CancelEdit closes it, with or
 * without writing the text back. The edit turns keys, loss of focus and destruction into calls on
 * the tree, which it reaches through its link. Closing the edit sets off such messages itself, so
 * the link's stopping flag is raised first and the handlers check it.
 */
#include "controls/tree/win32/tree_editor.h"

#include <algorithm>

#include "controls/tree/win32/data_string_tree.h"
#include "controls/unicode/uni_forms.h"

namespace qym::tree {

// ---- The edit ----

TDTEdit::TDTEdit(TStringEditLink* link) : link_(link) {
  SetShowHint(false);
  SetTabStop(false);
  SetVisible(false);
}

void TDTEdit::CreateParams(TCreateParams& params) {
  TUniCustomEdit::CreateParams(params);
  // A multi-line edit takes a formatting rectangle, which puts the text
  // exactly where the cell showed it.
  params.Style |= ES_MULTILINE;
  // The node decides the styles here, so the link must know its node before the window is made. A
  // multi-line node wraps its text and scrolls vertically instead of sideways.
  const bool multiline = link_ && link_->Node() && (link_->Node()->States & vsMultiline);
  if (multiline) {
    params.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL | WS_HSCROLL);
    params.Style |= WS_VSCROLL | ES_AUTOVSCROLL;
  }
  const bool themed = link_ && link_->Tree().TreeStates().Contains(tsUseThemes);
  if (themed) {
    params.Style &= ~static_cast<DWORD>(WS_BORDER);
    params.ExStyle |= WS_EX_CLIENTEDGE;
  } else {
    params.Style |= WS_BORDER;
    params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  }
}

void TDTEdit::Recreate() {
  // Tells WM_DESTROY that the window is coming back, so the text is not stored and the link is not
  // dropped.
  recreating_ = true;
  RecreateWnd();
  recreating_ = false;
}

bool TDTEdit::Modified() const {
  return WindowHandle() && SendMessageW(WindowHandle(), EM_GETMODIFY, 0, 0) != 0;
}

LRESULT TDTEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Claims these keys for the edit; otherwise a dialog's keyboard navigation could take Tab,
      // Enter or Escape before WM_KEYDOWN sees them.
      return TUniCustomEdit::WndProc(msg, wParam, lParam) | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
      if (!link_) break;
      TDataStringTree& tree = link_->Tree();
      const bool multiline = link_->Node() && (link_->Node()->States & vsMultiline);
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      // In a multi-line node plain Enter starts a new line, and Ctrl+Enter ends the edit.
      if (wParam == VK_RETURN && (!multiline || ctrl)) {
        // Uses link_ before the edit ends, because EndEdit detaches the edit; the lines after it
        // go through tree only.
        tree.InvalidateNode(link_->Node());
        tree.DoEndEdit();
        tree.SetFocus();
        return 0;
      }
      if (wParam == VK_ESCAPE) {
        tree.DoCancelEdit();
        tree.SetFocus();
        return 0;
      }
      // A single-line node has no line to move to, so Up and Down step the caret like Left and
      // Right.
      if (!multiline && wParam == VK_UP) wParam = VK_LEFT;
      if (!multiline && wParam == VK_DOWN) wParam = VK_RIGHT;
      break;
    }
    case WM_CHAR:
      if (wParam == VK_TAB || wParam == VK_ESCAPE) return 0;
      // The key that ended the edit leaves no line break behind.
      if (wParam == VK_RETURN && (!link_ || link_->Stopping())) return 0;
      break;
    case WM_KILLFOCUS:
      // Hiding the edit in EndEdit or CancelEdit also takes the focus away; the check keeps that
      // from ending the edit a second time.
      if (link_ && !link_->Stopping()) {
        TDataStringTree& tree = link_->Tree();
        if (tree.StringOptions().Contains(toAutoAcceptEditChange))
          tree.DoEndEdit();
        else
          tree.DoCancelEdit();
      }
      break;
    case WM_DESTROY:
      // The window is going away in mid-edit. Its text can still be read here, so a change is
      // stored directly if the option accepts it.
      if (link_ && !link_->Stopping() && !recreating_) {
        TDataStringTree& tree = link_->Tree();
        if (tree.StringOptions().Contains(toAutoAcceptEditChange) && Modified())
          tree.SetText(link_->Node(), link_->Column(), FromW(Text()));
        link_ = nullptr;
      }
      break;
    default:
      break;
  }
  return TUniCustomEdit::WndProc(msg, wParam, lParam);
}

bool TDTEdit::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE && link_ && !link_->Stopping()) {
    const bool multiline = link_->Node() && (link_->Node()->States & vsMultiline);
    if (!link_->Tree().MiscOptions().Contains(toGridExtensions) && !multiline) AutoAdjustSize();
  }
  return TUniCustomEdit::Notify(msg, wParam, lParam, result);
}

void TDTEdit::AutoAdjustSize() {
  HWND window = WindowHandle();
  if (!window) return;
  // Painting is held back until the new size is set, then the whole window is redrawn once.
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  const std::wstring text = Text();
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  TDataStringTree& tree = link_->Tree();
  // With a margin of 4 and text 50 pixels wide, the edit becomes 58 wide.
  const int width = 2 * tree.TextMargin() + size.cx;
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, tree.WindowHandle(), reinterpret_cast<POINT*>(&r), 2);
  // A shrinking edit uncovers part of the cell, which the tree has to paint again.
  if (width < r.right - r.left) tree.InvalidateNode(link_->Node());
  TRect bounds{r.left, r.top, r.left + width, r.bottom};
  // Right-aligned text keeps its right edge and grows to the left.
  if (link_->Alignment() == taRightJustify) bounds = {r.right - width, r.top, r.right, r.bottom};
  link_->SetBounds(bounds);
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
}

// ---- The link ----

TStringEditLink::TStringEditLink(TDataStringTree& tree) : tree_(&tree) {
  // Made once every field is set: the edit's window may be made at once.
  edit_ = &tree.Add<TDTEdit>(this);
}

TStringEditLink::~TStringEditLink() {
  if (edit_) {
    edit_->Detach();
    tree_->ReleaseEditor(*edit_);
  }
}

void TStringEditLink::DetachEdit() {
  if (edit_) edit_->Detach();
}

bool TStringEditLink::PrepareEdit(TBaseDataTree& Tree, PDataNode Node, TColumnIndex Column) {
  if (&Tree != static_cast<TBaseDataTree*>(tree_)) return false;
  // Set before the window is made, since CreateParams reads the node through the link.
  node_ = Node;
  column_ = Column;
  TDTFont font;
  std::u16string text;
  tree_->CellTextInfo(Node, Column, font, textBounds_, text);
  // The edit's window is made now, with the styles this node needs.
  if (edit_->WindowHandle()) edit_->Recreate();
  HWND window = edit_->Handle();
  SendMessageW(window, WM_SETFONT, SendMessageW(tree_->WindowHandle(), WM_GETFONT, 0, 0), FALSE);
  SetWindowTextW(window, ToW(text).c_str());
  // The text loaded here does not count as a change, so EndEdit writes back only what was edited
  // afterwards.
  SendMessageW(window, EM_SETMODIFY, FALSE, 0);
  TBiDiMode bidi = tree_->BiDiMode();
  alignment_ = tree_->Alignment();
  if (Column >= 0 && Column < tree_->Header().Columns().Count()) {
    bidi = tree_->Header().Columns()[Column].BiDiMode();
    alignment_ = tree_->Header().Columns()[Column].Alignment();
  }
  // Reading from right to left swaps the sides: left alignment becomes right and the reverse,
  // while centred text stays centred.
  if (bidi != bdLeftToRight && alignment_ != taCenter)
    alignment_ = alignment_ == taLeftJustify ? taRightJustify : taLeftJustify;
  const LONG_PTR align = alignment_ == taRightJustify ? ES_RIGHT : alignment_ == taCenter ? ES_CENTER : ES_LEFT;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(ES_RIGHT | ES_CENTER)) | align);
  return true;
}

bool TStringEditLink::BeginEdit() {
  if (stopping_) return false;
  edit_->SetVisible(true);
  SendMessageW(edit_->Handle(), EM_SETSEL, 0, -1);
  edit_->SetFocus();
  return true;
}

// The flag stays set after success, so further calls to begin, end or cancel return false and
// SetBounds does nothing.
bool TStringEditLink::EndEdit() {
  if (stopping_) return false;
  stopping_ = true;
  try {
    if (edit_->Modified()) tree_->SetText(node_, column_, FromW(edit_->Text()));
  } catch (...) {
    // A failed SetText leaves the edit visible and attached, so the user can correct the text or
    // cancel.
    stopping_ = false;
    throw;
  }
  edit_->SetVisible(false);
  DetachEdit();
  return true;
}

bool TStringEditLink::CancelEdit() {
  if (stopping_) return false;
  stopping_ = true;
  edit_->SetVisible(false);
  tree_->CancelEditNode();
  DetachEdit();
  return true;
}

TRect TStringEditLink::GetBounds() const {
  RECT r{};
  if (edit_->WindowHandle()) {
    GetWindowRect(edit_->WindowHandle(), &r);
    MapWindowPoints(nullptr, tree_->WindowHandle(), reinterpret_cast<POINT*>(&r), 2);
  }
  return {r.left, r.top, r.right, r.bottom};
}

// Places the edit in the tree's client coordinates, then sets the rectangle its text is laid out
// in, so the text sits where the cell drew it.
void TStringEditLink::SetBounds(TRect R) {
  if (stopping_) return;
  R = EditorBounds(R, alignment_, tree_->ClientWidth());
  HWND window = edit_->Handle();
  edit_->SetBoundsInPixels(R.Left, R.Top, R.Width(), R.Height());
  RECT client{};
  GetClientRect(window, &client);
  const int d = tree_->TreeStates().Contains(tsUseThemes) ? 3 : 2;
  // Takes the frame out of the text margin. With themes and a margin of 4, each side moves in by 1
  // pixel, while top and bottom move out by 3.
  InflateRect(&client, d - tree_->TextMargin(), d);
  // For a single-line node the text goes down to its height in the cell: text at 22 in an edit at
  // 20 moves by 2.
  if (!(node_ && (node_->States & vsMultiline))) OffsetRect(&client, 0, textBounds_.Top - R.Top);
  SendMessageW(window, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&client));
}

}  // namespace qym::tree
