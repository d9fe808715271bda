/*
 * Asks the user on behalf of a running output, with a popup menu at the caret or a message box.
 * The menu is built from a tree of choice entries, and a map from menu item to macro item turns
 * the click back into an answer. The message box translates flag bits into dialog buttons and the
 * modal result into an answer code.
 */
#include "app/win32/phrase_choice.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "app/menu_entries.h"
#include "app/phrase_menus.h"
#include "app/win32/small_dialog_forms.h"
#include "controls/popup/popup_style.h"
#include "controls/unicode/message_forms.h"

namespace qym {

namespace {

using EntryItems = std::map<const popup::TExMenuItem*, macros::IMacroItem*>;

// Folders recurse and stay out of the map; only leaves are entered, so a lookup can find nothing
// but a real choice.
void AddEntries(popup::TExMenuItem& parent, const std::vector<macros::TChoiceEntry>& entries, EntryItems& items) {
  for (const macros::TChoiceEntry& e : entries) {
    popup::TExMenuItem* entry = parent.Add(popup::NewExMenuItem(0, e.Caption, false, false, true, popup::clMenu,
                                                                nullptr, nullptr, nullptr));
    entry->SetHint(e.Hint);
    if (e.IsFolder)
      AddEntries(*entry, e.Children, items);
    else
      items[entry] = e.Item;
  }
}

}  // namespace

macros::IMacroItem* TWin32PhraseChoice::ChooseFromMenu(const std::vector<macros::TChoiceEntry>& entries,
                                                       WindowHandle window) {
  const HWND target = reinterpret_cast<HWND>(window);
  if (target) SetForegroundWindow(target);
  // The window brought to the front gets a moment to take the focus before its caret is read.
  waitMs_(30);
  const macros::TRect caret = caretOf_(window);
  std::unique_ptr<popup::TExPopupMenu> menu = NewItemPopupMenu(system_);
  const popup::TPopupStyle& style = popup::PopupStyle();
  popup::ApplyPopupStyle(*menu, style);
  if (phraseMenus_) {
    // The phrase menus' colours.
    popup::TExPopupMenu& look = phraseMenus_->TrayMenu();
    for (int c = 0; c < popup::kColumnCount; ++c) {
      menu->SetColumnColor(c, look.GetColumnColor(c));
      menu->SetColumnHighlightColor(c, look.GetColumnHighlightColor(c));
      if (c < 4) menu->SetColumnTextColor(c, look.GetColumnTextColor(c));
    }
  }
  // The caret's rectangle is kept free, so the menu does not cover the place where the text will
  // go.
  menu->UseNoOverlapRect = true;
  menu->SetNoOverlapRect({caret.Left, caret.Top, caret.Right, caret.Bottom});
  EntryItems items;
  AddEntries(menu->Items(), entries, items);
  const POINT corner{caret.Right, caret.Bottom};
  const HWND under = WindowFromPoint(corner);
  const popup::TExMenuItem* chosen =
      menu->PopupModal(caret.Right, caret.Bottom, 0, reinterpret_cast<WindowHandle>(under));
  const auto found = chosen ? items.find(chosen) : items.end();
  // Null both for a menu closed without a choice and for an item that is not in the map.
  return found == items.end() ? nullptr : found->second;
}

int TWin32PhraseChoice::ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t flags) {
  // The buttons of the box in their order, as the system's flags name them.
  std::vector<int> order;
  switch (flags & 0xF) {
    case macros::mbfOkCancel: order = {dbOK, dbCancel}; break;
    case macros::mbfYesNoCancel: order = {dbYes, dbNo, dbCancel}; break;
    case macros::mbfYesNo: order = {dbYes, dbNo}; break;
    default: order = {dbOK}; break;
  }
  TDialogButtons buttons = 0;
  for (int b : order) buttons |= DialogButtonBit(b);
  // The flags give an index into the button order, cut to the last button: the third as default in
  // a Yes/No box is min(2, 1) = 1, which is No. The third wins if both bits are set.
  const size_t pick = (flags & macros::mbfDefaultButton3) ? 2 : (flags & macros::mbfDefaultButton2) ? 1 : 0;
  const int defaultButton = order[std::min(pick, order.size() - 1)];
  // Escape cancels where there is a Cancel; OK alone closes with it.
  const int cancelButton = (buttons & DialogButtonBit(dbCancel)) ? dbCancel : buttons == kOkOnly ? dbOK : 0;
  // A question of the running output: no letter typed on through its
  // appearance answers it.
  std::unique_ptr<TExMsgForm> form = MakeQuestionForm(caption, text, buttons, defaultButton, cancelButton);
  CenterOnWindow(*form, nullptr);
  switch (form->ShowModal()) {
    case mrOk: return macros::mbaOk;
    case mrYes: return macros::mbaYes;
    case mrNo: return macros::mbaNo;
    // Any other way of closing counts as Cancel, even in a box that has no such button.
    default: return macros::mbaCancel;
  }
}

}  // namespace qym
