// The popup style: the process-wide look and timing from which the folders'
// menus and floating tool bars are set up when they are made (the colours,
// delays, hint switch and caption length of the tray menu, and the info
// line of the phrase menu at the caret, as the settings give them).
#pragma once

#include <array>
#include <string>

#include "controls/popup/popup_types.h"

namespace qym::popup {

class TExPopupMenu;

struct TPopupStyle {
  // Column 0's background and selection colours, given to every column.
  TColor Background = clMenu;
  TColor Highlight = clMenuHighlight;
  // Text and selected-text colours of columns 0 to 3.
  std::array<TColor, 4> Text{clMenuText, clMenuText, clMenuText, clMenuText};
  std::array<TColor, 4> SelectedText{clHighlightText, clHighlightText, clHighlightText, clHighlightText};
  int SubPopupDelay = 200;
  int HintDelay = 1500;
  bool ShowItemHints = false;
  // Hints are cut to this many characters (a menu without a hint length
  // would show none).
  int HintLength = 256;
  int MaxCaptionLength = 64;
  // The info line; shown only in expert mode ("-hidden").
  bool ShowInfo = false;
  TColor InfoBackground = Rgb(255, 255, 0);
  TColor InfoTextColor = Rgb(128, 128, 128);
  std::u16string InfoMessage;
};

// The program's popup style.
TPopupStyle& PopupStyle();

// Gives a menu the style's colours (its info line's too), delays, hints and
// caption length.
void ApplyPopupStyle(TExPopupMenu& menu, const TPopupStyle& style);

}  // namespace qym::popup
