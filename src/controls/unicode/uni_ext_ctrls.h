// Panels, images, radio groups and the control bar. A panel and an image
// draw themselves; a radio group holds one radio button per UTF-16 item,
// laid out in columns; a control bar holds its controls in bands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/string_list.h"
#include "controls/unicode/alignment.h"
#include "controls/unicode/uni_graphics.h"
#include "controls/unicode/uni_picture.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle };

// ---------------------------------------------------------------- panel

// A panel draws its bevels and its UTF-16 caption, vertically centred on
// the height of "W" in its font.
class TUniCustomPanel : public TUniWinControl {
 public:
  TUniCustomPanel();
  ~TUniCustomPanel() override;
  std::wstring ClassName() const override { return L"TUniPanel"; }

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);  // at 96 dpi
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);  // at 96 dpi
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // With visual styles, the parent's background shows through.
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool value);
  // The inside of the panel within its bevels and border, in pixels.
  RECT InnerRect();

 protected:
  void CreateParams(TCreateParams& params) override;
  void TextChanged() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual void Paint(HDC dc);
  // Whether the parent's themed background shows through.
  bool ThemedBackground() const;

 private:
  HBRUSH Brush();

  TAlignment alignment_ = taCenter;
  TBevelCut bevelInner_ = bvNone, bevelOuter_ = bvRaised;
  int bevelWidth_ = 1, borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  TColor color_ = clBtnFace;
  bool parentBackground_ = true;
  HBRUSH brush_ = nullptr;
};

class TUniPanel : public TUniCustomPanel {};

// ---------------------------------------------------------------- image

// Shows a picture (every format the picture class reads).
class TUniImage : public TUniWinControl {
 public:
  TUniImage();
  std::wstring ClassName() const override { return L"TUniImage"; }

  TUniPicture& Picture() { return picture_; }
  // Copies the picture.
  void SetPicture(const TUniPicture& picture);
  // Redraws after the picture changed.
  void PictureChanged();
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  // Where the picture is drawn in the client area, in pixels.
  RECT DestRect();

  TNotifyEvent OnDblClick;
  // A picture that fails while it is drawn; without a handler the failure
  // is reported as any other.
  std::function<void(TUniImage& sender)> OnPaintError;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc);

  TUniPicture picture_;
  bool stretch_ = false, proportional_ = false, center_ = false;
};

// ----------------------------------------------------------- radio group

class TUniGroupButton;

// A group box with one radio button per item, laid out in columns;
// ItemIndex follows the button that is on.
class TUniCustomRadioGroup : public TUniCustomGroupBox {
 public:
  TUniCustomRadioGroup();
  ~TUniCustomRadioGroup() override;
  std::wstring ClassName() const override { return L"TUniRadioGroup"; }

  TUniStrings& Items() { return items_; }
  void SetItems(const TUniStrings& items) { items_.Assign(items); }
  // The item whose button is on; -1 for none. Setting it turns that button
  // on (an index beyond the items is taken as the last, below -1 as -1),
  // which the group's OnClick reports.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // 1 to 16.
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  int ButtonCount() const { return int(buttons_.size()); }
  TUniGroupButton& Buttons(int index) const { return *buttons_.at(size_t(index)); }

 protected:
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class TUniGroupButton;
  void ItemsChanged();
  void SetButtonCount(int count);
  void UpdateButtons();
  void ArrangeButtons();
  void UpdateTabStops();
  void ButtonClicked(TUniGroupButton& button);

  TUniStringList items_;
  std::vector<TUniGroupButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  // While the group turns a button on itself.
  bool updating_ = false, settingIndex_ = false;
};

class TUniRadioGroup : public TUniCustomRadioGroup {};

// One button of a radio group; its caption is its item.
class TUniGroupButton : public TUniRadioButton {
 public:
  explicit TUniGroupButton(TUniCustomRadioGroup& group) : group_(group) {}
  std::wstring ClassName() const override { return L"TUniGroupButton"; }
  void Click() override;

 private:
  TUniCustomRadioGroup& group_;
};

// ----------------------------------------------------------- control bar

// Holds its controls in bands, each behind a grip, left to right in rows
// as wide as the bar.
class TUniCustomControlBar : public TUniWinControl {
 public:
  TUniCustomControlBar();
  std::wstring ClassName() const override { return L"TUniControlBar"; }
  // Places the controls in their bands again (after adding one).
  void ArrangeBands();

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc);
};

class TUniControlBar : public TUniCustomControlBar {};

}  // namespace qym
