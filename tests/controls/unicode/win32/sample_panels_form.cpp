/*
 * Draws small test pictures in memory and builds two forms filled with controls in known states.
 * The disc bitmaps go to the glyph buttons through the local helpers, which free them again, and
 * the PNG ramp goes to the image. Each constructor first adds and sets up its controls, then has
 * the windows made by calling Handle, and only after that fills in the check list items or the
 * rich text. Handlers on some of the controls count clicks in the form's public fields, where
 * users of the forms can read them.
 */
#include "sample_panels_form.h"

#include <cmath>

#include "support/picture_files.h"

namespace qym::test {

// Each pixel is chosen by its distance from the middle of its 16 x 16 picture: below 3 white,
// below 7 the disc, further out the see-through colour. Pixel (7, 7) is about 0.7 away and white,
// (2, 7) about 5.5 and coloured, the corner (0, 0) about 10.6 and background.
HBITMAP MakeGlyphBitmap(COLORREF colour, int numGlyphs) {
  const int size = 16, width = size * numGlyphs;
  uint32_t* pixels = nullptr;
  HBITMAP bitmap = CreateTopDownBitmap(width, size, pixels);
  // A COLORREF holds red in its lowest byte, the pixels hold blue there, so the two change places:
  // RGB(0, 120, 215) becomes 0x0078D7.
  const auto bgr = [](COLORREF c) { return uint32_t(GetBValue(c)) | uint32_t(GetGValue(c)) << 8 | uint32_t(GetRValue(c)) << 16; };
  for (int g = 0; g < numGlyphs; ++g)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // 7.5 is the middle of the pixel numbers 0 to 15, which keeps the disc symmetrical.
        const double d = std::hypot(x - 7.5, y - 7.5);
        uint32_t p = 0xFF00FF;  // the see-through colour
        // The order of these tests matters: the white centre is also nearer than 7 and has to
        // overwrite the disc colour.
        if (d < 7) p = g == 1 ? 0xA0A0A0 : bgr(colour);
        if (d < 3) p = 0xFFFFFF;
        // Rows run across the pictures side by side. With two of them the width is 32, so row 1 of
        // the second picture starts at 32 + 16 = 48.
        pixels[size_t(y) * size_t(width) + size_t(g * size + x)] = p;
      }
  return bitmap;
}

// Red grows from left to right and green from top to bottom, each from 0 to 255, while blue stays
// at 160. At a width of 48, x = 24 gives 24 * 255 / 47 = 130. The max keeps a side of one pixel
// from dividing by zero.
std::string RampPng(int width, int height) {
  RgbPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.rgb.insert(picture.rgb.end(), {uint8_t(x * 255 / std::max(width - 1, 1)),
                                             uint8_t(y * 255 / std::max(height - 1, 1)), uint8_t(160)});
  return EncodePng(picture);
}

namespace {

// The bitmap stays this helper's own and is deleted once SetGlyph returns, so the button must not
// go on using this handle.
void Glyph(TUniSpeedButton& button, COLORREF colour, int numGlyphs = 1) {
  HBITMAP bitmap = MakeGlyphBitmap(colour, numGlyphs);
  button.SetGlyph(bitmap, numGlyphs);
  DeleteObject(bitmap);
}

// Bitmap buttons get two pictures, the second with the grey disc, and the count passed on has to
// match the bitmap's.
void Glyph(TUniBitBtn& button, COLORREF colour) {
  HBITMAP bitmap = MakeGlyphBitmap(colour, 2);
  button.SetGlyph(bitmap, 2);
  DeleteObject(bitmap);
}

}  // namespace

// The control pointers have no initial values in the class, so each must be set here before
// something reads it.
TPanelsForm::TPanelsForm()
    : TUniForm(L"TPanelsForm", L"Panels " + kWorld, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 620, 372) {
  panel = &Add<TUniPanel>();
  panel->SetCaption(kWorld);
  panel->SetBounds(12, 12, 288, 36);
  rightPanel = &Add<TUniPanel>();
  rightPanel->SetCaption(L"Right " + kWorld);
  rightPanel->SetAlignment(taRightJustify);
  rightPanel->SetBevelOuter(bvLowered);
  rightPanel->SetBounds(12, 54, 288, 28);

  image = &Add<TUniImage>();
  // The picture is 3:2 and its box square: in proportion it fills the width of 64 and about 42 of
  // the height, which leaves room for the centring to show.
  image->Picture().LoadFromBytes(RampPng(48, 32), L".png");
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  image->SetBounds(312, 124, 64, 64);
  image->SetHint(L"Image|" + kWorld);

  radioGroup = &Add<TUniRadioGroup>();
  radioGroup->SetCaption(L"&Radio group " + kWorld);
  radioGroup->SetBounds(12, 90, 288, 92);
  radioGroup->SetColumns(2);
  for (const std::wstring& item : {kWorld, std::wstring(L"Second"), std::wstring(L"Third \u00DF"), std::wstring(L"Fourth")})
    radioGroup->Items().Add(FromW(item));
  // Chosen before OnClick is set, so this first choice cannot count as a click.
  radioGroup->SetItemIndex(0);
  radioGroup->OnClick = [this](TUniWinControl&) { ++radioClicks; };

  checksLabel = &Add<TUniLabel>();
  checksLabel->SetCaption(L"C&hecks: " + kWorld);
  checksLabel->SetBounds(12, 192, 288, 15);
  checks = &Add<TUniCheckListBox>();
  checks->SetBounds(12, 212, 288, 108);
  checks->SetAllowGrayed(true);
  checksLabel->SetFocusControl(checks);
  checks->OnClickCheck = [this](TUniWinControl&) { ++checkClicks; };

  speed = &Add<TUniSpeedButton>();
  speed->SetCaption(L"&Speed " + kWorld);
  speed->SetBounds(312, 12, 200, 28);
  Glyph(*speed, RGB(0, 120, 215));
  speed->OnClick = [this](TUniWinControl&) { ++speedClicks; };
  flat1 = &Add<TUniSpeedButton>();
  flat1->SetFlat(true);
  // Both flat buttons carry group index 1, and this one starts pressed.
  flat1->SetGroupIndex(1);
  flat1->SetBounds(520, 12, 28, 28);
  Glyph(*flat1, RGB(16, 160, 64));
  flat1->SetDown(true);
  flat2 = &Add<TUniSpeedButton>();
  flat2->SetFlat(true);
  flat2->SetGroupIndex(1);
  flat2->SetBounds(552, 12, 28, 28);
  Glyph(*flat2, RGB(200, 40, 40));

  bitBtn = &Add<TUniBitBtn>();
  bitBtn->SetCaption(L"&Bitmap " + kWorld);
  bitBtn->SetBounds(312, 48, 220, 30);
  Glyph(*bitBtn, RGB(0, 120, 215));
  bitBtn->OnClick = [this](TUniWinControl&) { ++bitClicks; };
  rightGlyphBtn = &Add<TUniBitBtn>();
  rightGlyphBtn->SetCaption(L"Glyph right");
  rightGlyphBtn->SetLayout(blGlyphRight);
  rightGlyphBtn->SetBounds(312, 84, 220, 30);
  Glyph(*rightGlyphBtn, RGB(16, 160, 64));

  controlBar = &Add<TUniControlBar>();
  controlBar->SetBounds(312, 200, 296, 62);
  // The edit and the button are children of the bar, not of the form. Both are given 0, 0 as their
  // place, so it is the bar that has to set them apart.
  barEdit = &controlBar->Add<TUniEdit>();
  barEdit->SetText(kWorld);
  barEdit->SetBounds(0, 0, 150, 23);
  barButton = &controlBar->Add<TUniButton>();
  barButton->SetCaption(L"&Go");
  barButton->SetBounds(0, 0, 64, 26);

  ok = &Add<TUniButton>();
  ok->SetCaption(L"OK");
  ok->SetBounds(432, 330, 84, 28);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  ok->OnClick = [this](TUniWinControl&) { ++okClicks; };
  cancel = &Add<TUniButton>();
  cancel->SetCaption(L"Cancel");
  cancel->SetBounds(524, 330, 84, 28);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);

  // Items and their states need the window.
  Handle();
  // The list's window comes after the form's, which it needs as its parent.
  checks->Handle();
  const std::wstring items[] = {L"Header " + kWorld, kWorld, L"Grayed", L"Disabled " + kWorld, L"Plain"};
  for (const std::wstring& item : items) checks->Items().Add(FromW(item));
  // The indexes follow the order of the items above: 0 header, 1 ticked and selected, 2 grayed, 3
  // disabled yet ticked, 4 left as added. Reordering the items changes which text shows which
  // state.
  checks->SetHeader(0, true);
  checks->SetChecked(1, true);
  checks->SetState(2, cbGrayed);
  checks->SetItemEnabled(3, false);
  checks->SetChecked(3, true);
  checks->SetItemIndex(1);
}

TPagesForm::TPagesForm()
    : TUniForm(L"TPagesForm", L"Pages " + kWorld, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 560, 380) {
  toolBar = &Add<TUniToolBar>();
  toolBar->SetBounds(0, 0, 560, 26);
  TUniToolButton& first = toolBar->AddButton(kWorld);
  first.SetHint(L"Tool|" + kWorld + L" (tool)");
  first.OnClick = [this](TUniToolButton&) { ++toolClicks; };
  toolBar->AddButton(L"Open").SetHint(L"Open|Opens a file");
  toolBar->AddButton().SetStyle(tbsSeparator);
  TUniToolButton& bold = toolBar->AddButton(L"Bold");
  bold.SetStyle(tbsCheck);

  fileItem = &menu.Items().Add(L"&File");
  newItem = &fileItem->Add(L"&New " + kWorld, scNone, [this](TUniMenuItem&) { ++newClicks; });
  fileItem->Add(L"&Open...");
  editItem = &menu.Items().Add(L"&Edit " + kWorld);
  editItem->SetHint(L"Edit|" + kWorld + L" (edit)");
  editItem->Add(L"&Copy");
  // Help has a handler and no items under it, so choosing it in the bar is itself the command that
  // is counted.
  helpItem = &menu.Items().Add(L"&Help", scNone, [this](TUniMenuItem&) { ++helpClicks; });
  helpItem->SetHint(L"Help|Shows the help");
  menuBar = &Add<TUniToolBar>();
  menuBar->SetBounds(0, 28, 560, 26);
  // The bar is given the address of the menu member, a tie that the destructor has to undo.
  menuBar->SetMenu(&menu);

  pages = &Add<TUniPageControl>();
  pages->SetBounds(12, 62, 536, 252);
  generalPage = &pages->AddPage(L"&General " + kWorld);
  textPage = &pages->AddPage(L"&Text");
  optionsPage = &pages->AddPage(L"O&ptions \u00DF");
  // Added to the page and not to the form, so the bounds count from the page's corner.
  nameLabel = &generalPage->Add<TUniLabel>();
  nameLabel->SetCaption(L"&Name: " + kWorld);
  nameLabel->SetBounds(12, 12, 300, 15);
  nameEdit = &generalPage->Add<TUniEdit>();
  nameEdit->SetText(kWorld);
  nameEdit->SetBounds(12, 32, 300, 23);
  nameLabel->SetFocusControl(nameEdit);
  rich = &textPage->Add<TUniRichEdit>();
  rich->SetBounds(8, 8, 512, 200);
  // Leaves Return to the default OK button while the caret is in the text.
  rich->SetWantReturns(false);
  option = &optionsPage->Add<TUniCheckBox>();
  option->SetCaption(L"&Check " + kWorld);
  option->SetBounds(12, 12, 300, 20);

  ok = &Add<TUniButton>();
  ok->SetCaption(L"OK");
  ok->SetBounds(372, 322, 84, 28);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  ok->OnClick = [this](TUniWinControl&) { ++okClicks; };
  cancel = &Add<TUniButton>();
  cancel->SetCaption(L"Cancel");
  cancel->SetBounds(464, 322, 84, 28);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);

  status = &Add<TUniStatusBar>();
  status->SetBounds(0, 358, 560, 22);
  status->SetAutoHint(true);
  TUniStatusPanel& left = status->Panels().Add();
  left.SetText(kWorld);
  left.SetWidth(200);
  TUniStatusPanel& centre = status->Panels().Add();
  centre.SetText(L"Centre " + kWorld);
  centre.SetAlignment(taCenter);
  centre.SetWidth(200);
  TUniStatusPanel& right = status->Panels().Add();
  right.SetText(L"Right");
  right.SetAlignment(taRightJustify);
  status->SetSimpleText(L"Simple " + kWorld);

  // The rich text needs the window.
  Handle();
  rich->Handle();
  rich->Lines().SetText(FromW(L"Bold " + kWorld + L"\r\nItalic line"));
  rich->SetSelStart(0);
  rich->SetSelLength(4);
  rich->SetSelStyle(fsBold);
  rich->SetSelStart(int(6 + kWorld.size() + 2));
  rich->SetSelLength(6);
  rich->SetSelStyle(fsItalic);
  // Leaves a bare caret at the start, so the form does not open with formatted text selected.
  rich->SetSelStart(0);
}

// Members are destroyed after this body but before the base form, so the menu would be gone while
// the base is still being taken down. The bar lets go of it while both exist.
TPagesForm::~TPagesForm() { menuBar->SetMenu(nullptr); }

}  // namespace qym::test
