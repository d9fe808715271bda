// Forms with the second set of controls of the window layer, every text
// holding "Grüße, 世界 ✓ 😀": panels, an image, a radio group, a control
// bar, glyph buttons and a check list box on one; tool bars, a page
// control, a rich edit and a status bar on the other. The layer's tests
// and its gallery pages.
#pragma once

#include <windows.h>

#include <string>

#include "controls/unicode/uni_check_list_box.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_glyph_buttons.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_rich_edit.h"
#include "../sample_form.h"

namespace qym::test {

// A glyph bitmap made now: `numGlyphs` pictures of 16 x 16 side by side, a
// disc of the colour (grey in the second) on a see-through background. The
// caller frees it.
HBITMAP MakeGlyphBitmap(COLORREF colour, int numGlyphs = 1);

// Picture file bytes made now: a PNG of `width` x `height` with a colour
// ramp.
std::string RampPng(int width, int height);

class TPanelsForm : public TUniForm {
 public:
  TPanelsForm();

  TUniPanel* panel;
  TUniPanel* rightPanel;
  TUniImage* image;
  TUniRadioGroup* radioGroup;
  TUniLabel* checksLabel;
  TUniCheckListBox* checks;
  TUniSpeedButton* speed;
  TUniSpeedButton* flat1;
  TUniSpeedButton* flat2;
  TUniBitBtn* bitBtn;
  TUniBitBtn* rightGlyphBtn;
  TUniControlBar* controlBar;
  TUniEdit* barEdit;
  TUniButton* barButton;
  TUniButton* ok;
  TUniButton* cancel;

  int speedClicks = 0, bitClicks = 0, radioClicks = 0, checkClicks = 0, okClicks = 0;
};

class TPagesForm : public TUniForm {
 public:
  TPagesForm();
  ~TPagesForm() override;

  TUniToolBar* toolBar;
  TUniToolBar* menuBar;
  TUniMainMenu menu;
  TUniMenuItem* fileItem;
  TUniMenuItem* editItem;
  TUniMenuItem* helpItem;
  TUniMenuItem* newItem;
  TUniPageControl* pages;
  TUniTabSheet* generalPage;
  TUniTabSheet* textPage;
  TUniTabSheet* optionsPage;
  TUniLabel* nameLabel;
  TUniEdit* nameEdit;
  TUniRichEdit* rich;
  TUniCheckBox* option;
  TUniStatusBar* status;
  TUniButton* ok;
  TUniButton* cancel;

  int toolClicks = 0, helpClicks = 0, newClicks = 0, okClicks = 0;
};

}  // namespace qym::test
