// The standard controls of the layer on the system's own: edit, memo,
// combo box, list box, label, button, check box, radio button and group
// box. Each is a Unicode window of class "<class name>.UnicodeClass" with
// UTF-16 text, items and hint, keeping them when its window is made again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/string_list.h"
#include "controls/unicode/combo_completion.h"
#include "controls/unicode/memo_lines.h"
#include "controls/unicode/uni_controls.h"

namespace qym {

using TNotifyEvent = std::function<void(TUniWinControl& sender)>;

// A control that keeps UTF-16 items with an object each (combo box, list
// box): what copying a selection adds to.
class IWideListControl {
 public:
  virtual ~IWideListControl() = default;
  virtual void AddItem(const std::wstring& item, TListObject object) = 0;
};

// The items of a list or combo box, kept in its window.
class TWindowItems;

// --------------------------------------------------------------- edits

class TUniCustomEdit : public TUniWinControl {
 public:
  TUniCustomEdit();
  std::wstring ClassName() const override { return L"TUniEdit"; }

  // The character shown for each typed one (0: the text shows).
  wchar_t PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(wchar_t c);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);

  // The selection in UTF-16 characters (a line break counts two).
  virtual int SelStart() const;
  virtual void SetSelStart(int start);
  virtual int SelLength() const;
  virtual void SetSelLength(int length);
  virtual std::wstring SelText() const;
  void SetSelText(const std::wstring& text);
  void SelectAll();

  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  wchar_t passwordChar_ = 0;
  bool readOnly_ = false;
  int maxLength_ = 0;
};

class TUniEdit : public TUniCustomEdit {};

class TUniCustomMemo : public TUniCustomEdit {
 public:
  TUniCustomMemo();
  ~TUniCustomMemo() override;
  std::wstring ClassName() const override { return L"TUniMemo"; }

  // The window's lines; their text is the window's whole text.
  TUniStrings& Lines();
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool value) { wantTabs_ = value; }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The lines object, made when first asked for.
  virtual std::unique_ptr<TUniStrings> CreateLines();

 private:
  class TView;
  std::unique_ptr<TView> view_;
  std::unique_ptr<TUniStrings> lines_;
  bool wantTabs_ = false, wantReturns_ = true, wordWrap_ = true;
};

class TUniMemo : public TUniCustomMemo {};

// ----------------------------------------------------------- combo box

class TUniCustomComboBox : public TUniWinControl, public IWideListControl {
 public:
  TUniCustomComboBox();
  ~TUniCustomComboBox() override;
  std::wstring ClassName() const override { return L"TUniComboBox"; }

  TUniStrings& Items();
  void SetItems(const TUniStrings& items);
  void AddItem(const std::wstring& item, TListObject object) override;
  // Adds the selected item to another list control.
  void CopySelection(IWideListControl& destination);

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int value) { dropDownCount_ = value; }
  // A drop-down list shows no selection for an index beyond its items.
  int ItemIndex() const;
  void SetItemIndex(int index);
  bool DroppedDown() const;
  void SetDroppedDown(bool value);
  int SelStart() const;
  int SelLength() const;
  void SetSel(int start, int length);
  std::wstring SelText() const;

  // Completion: typing completes from the items (edit part) or searches
  // them (list styles).
  bool AutoComplete() const { return completion_.AutoComplete; }
  void SetAutoComplete(bool value) { completion_.AutoComplete = value; }
  void SetAutoDropDown(bool value) { completion_.AutoDropDown = value; }
  void SetAutoCloseUp(bool value) { completion_.AutoCloseUp = value; }
  // The clock of the list styles' search (a test's clock in tests).
  void SetClock(ITickClock& clock);

  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;

 protected:
  // Whether completion waits for a unique match, and keeps the case the
  // user typed.
  virtual bool CompleteOnlyUnique() const { return false; }
  virtual bool KeepTypedCase() const { return true; }
  // A character typed into the edit part; the character to pass on.
  virtual wchar_t EditCharacter(wchar_t c);
  // Draws an item of the owner-drawn styles.
  virtual void DrawItem(const DRAWITEMSTRUCT& item);

  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  class TView;
  static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void Select();

  TComboBoxStyle style_ = csDropDown;
  bool sorted_ = false;
  int dropDownCount_ = 8;
  std::unique_ptr<TView> view_;
  std::unique_ptr<TWindowItems> items_;
  TComboCompletion completion_;
  std::unique_ptr<TUniStringList> savedItems_;
  int savedItemIndex_ = -1;
  HWND editChild_ = nullptr;
};

class TUniComboBox : public TUniCustomComboBox {};

// ------------------------------------------------------------- list box

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

class TUniCustomListBox : public TUniWinControl, public IWideListControl {
 public:
  // The text of item `index` in the virtual styles.
  using TDataEvent = std::function<void(TUniCustomListBox& sender, int index, std::wstring& data)>;
  using TDrawItemEvent = std::function<void(TUniCustomListBox& sender, const DRAWITEMSTRUCT& item)>;
  using TMeasureItemEvent = std::function<void(TUniCustomListBox& sender, int index, int& height)>;

  TUniCustomListBox();
  ~TUniCustomListBox() override;
  std::wstring ClassName() const override { return L"TUniListBox"; }

  TUniStrings& Items();
  void SetItems(const TUniStrings& items);
  void AddItem(const std::wstring& item, TListObject object) override;
  // Adds the selected items (the item at ItemIndex without MultiSelect) to
  // another list control, in list order.
  void CopySelection(IWideListControl& destination);

  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle style);
  bool Virtual() const { return style_ == lbVirtual || style_ == lbVirtualOwnerDraw; }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value);  // at 96 dpi
  // The number of items of the virtual styles.
  int Count() const;
  void SetCount(int count);
  int ItemIndex() const;
  void SetItemIndex(int index);
  int TopIndex() const;
  void SetTopIndex(int index);
  bool Selected(int index) const;
  void SetSelected(int index, bool value);

  TDataEvent OnData;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  TNotifyEvent OnDblClick;

 protected:
  // Draws an item of the owner-drawn styles (OnDrawItem when set).
  virtual void DrawItem(const DRAWITEMSTRUCT& item);
  virtual void MeasureItem(MEASUREITEMSTRUCT& item);
  // The text of item `index` in the virtual styles; false when there is
  // none.
  bool ItemData(int index, std::wstring& data);

  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  TListBoxStyle style_ = lbStandard;
  bool multiSelect_ = false, sorted_ = false;
  int itemHeight_ = 0;
  int virtualCount_ = 0;
  std::unique_ptr<TWindowItems> items_;
  std::unique_ptr<TUniStringList> savedItems_;
  int savedTopIndex_ = 0, savedItemIndex_ = -1;
};

class TUniListBox : public TUniCustomListBox {};

// ---------------------------------------------------------------- label

enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

// A label draws its UTF-16 caption itself; its mnemonic moves the focus
// to its focus control, or to the next control in the tab order.
class TUniLabel : public TUniWinControl {
 public:
  TUniLabel();
  std::wstring ClassName() const override { return L"TUniLabel"; }

  TUniWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TUniWinControl* control) { focusControl_ = control; }
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  // Sized to its text (the width given is the wrapping width).
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  TEllipsisPosition EllipsisPosition() const { return ellipsis_; }
  void SetEllipsisPosition(TEllipsisPosition value);
  // The colour of the text while the label is enabled (a label that
  // flags a fault shows in red); `useSystem` goes back to the window text
  // colour.
  void SetFontColor(COLORREF color, bool useSystem = false);
  bool HasFontColor() const { return hasFontColor_; }
  // Bold text (a label that flags a fault); the label is not sized to it.
  void SetBold(bool value);
  bool Bold() const { return bold_; }
  // The text the label draws (by default its caption).
  virtual std::wstring LabelText() const { return Text(); }
  // The text as drawn into a rectangle of the client's size (shortened
  // word by word with an ellipsis when it does not fit).
  std::wstring ShownText();

 protected:
  void CreateParams(TCreateParams& params) override;
  void AdjustSize(int& width, int& height) override;
  void TextChanged() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  UINT DrawFlags() const;
  void Paint(HDC dc);

  TUniWinControl* focusControl_ = nullptr;
  bool showAccelChar_ = true, wordWrap_ = false, autoSize_ = true;
  TEllipsisPosition ellipsis_ = epNone;
  COLORREF fontColor_ = 0;
  bool hasFontColor_ = false;
  bool bold_ = false;
};

// -------------------------------------------------------------- buttons

class TUniButtonControl : public TUniWinControl {
 public:
  TUniButtonControl();

 protected:
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

class TUniButton : public TUniButtonControl {
 public:
  std::wstring ClassName() const override { return L"TUniButton"; }
  // Pressed by Enter / by Escape in its form.
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);
  // The result the button gives a modal form (mrNone: none).
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  void Click() override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  bool default_ = false, cancel_ = false;
  int modalResult_ = 0;
};

// A button with a state: check box and radio button. A change of the
// state made by the program runs OnClick too.
class TUniStateButton : public TUniButtonControl {
 public:
  bool Checked() const;
  void SetChecked(bool value);

 protected:
  explicit TUniStateButton(DWORD buttonStyle) : buttonStyle_(buttonStyle) {}
  // After the state went on.
  virtual void TurnedOn() {}
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  void SaveWindowState() override;

 private:
  DWORD buttonStyle_;
  bool checked_ = false;
};

class TUniCustomCheckBox : public TUniStateButton {
 public:
  TUniCustomCheckBox() : TUniStateButton(BS_AUTOCHECKBOX) {}
  std::wstring ClassName() const override { return L"TUniCheckBox"; }
};

class TUniCheckBox : public TUniCustomCheckBox {};

// Turning one radio button on turns the others of its parent off.
class TUniRadioButton : public TUniStateButton {
 public:
  TUniRadioButton() : TUniStateButton(BS_AUTORADIOBUTTON) {}
  std::wstring ClassName() const override { return L"TUniRadioButton"; }

 protected:
  void TurnedOn() override;
};

// A frame with a caption around other controls; its mnemonic moves the
// focus to the first control inside.
class TUniCustomGroupBox : public TUniWinControl {
 public:
  std::wstring ClassName() const override { return L"TUniGroupBox"; }

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class TUniGroupBox : public TUniCustomGroupBox {};

}  // namespace qym
