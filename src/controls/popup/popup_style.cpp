/*
 * Keeps one process-wide style record, built on first use, and pushes its values into a menu
 * through the menu's setters. Nothing here tells menus of a later change to the record; they take
 * it when the style is applied again.
 */
#include "controls/popup/popup_style.h"

#include "controls/popup/popup_menu.h"

namespace qym::popup {

TPopupStyle& PopupStyle() {
  static TPopupStyle style;
  return style;
}

void ApplyPopupStyle(TExPopupMenu& menu, const TPopupStyle& style) {
  for (int c = 0; c < kColumnCount; ++c) {
    menu.SetColumnColor(c, style.Background);
    menu.SetColumnHighlightColor(c, style.Highlight);
  }
  // The text arrays have four entries, so column 4 gets no text colour here.
  for (int c = 0; c < 4; ++c) {
    menu.SetColumnTextColor(c, style.Text[size_t(c)]);
    menu.SetColumnSelectedTextColor(c, style.SelectedText[size_t(c)]);
  }
  menu.SetSubPopupDelay(style.SubPopupDelay);
  menu.SetHintDelay(style.HintDelay);
  menu.SetShowItemHints(style.ShowItemHints);
  menu.SetHintLength(style.HintLength);
  menu.SetMaxCaptionLength(style.MaxCaptionLength);
  menu.SetInfoBackground(style.InfoBackground);
  menu.SetInfoTextColor(style.InfoTextColor);
}

}  // namespace qym::popup
