// The items of a list box or combo box as a UTF-16 string list kept in the
// window itself, each with its object (the item's data value). Replacing,
// exchanging and moving items keep their data and the selection.
#pragma once

#include <windows.h>

#include "base/string_list.h"

namespace qym {

class TUniWinControl;

// The messages one kind of window answers for its items.
struct TItemMessages {
  UINT getCount, getTextLen, getText, addString, insertString, deleteString, resetContent, findStringExact,
      getItemData, setItemData, getCurSel, setCurSel, err, errSpace;
};
extern const TItemMessages kListBoxMessages;
extern const TItemMessages kComboBoxMessages;

class TWindowItems : public TUniStrings {
 public:
  TWindowItems(TUniWinControl& control, const TItemMessages& messages) : control_(control), m_(messages) {}

  int Count() const override;
  // An index the window does not know raises "List index out of bounds".
  std::u16string Get(int index) const override;
  void Put(int index, std::u16string_view s) override;
  TListObject GetObject(int index) const override;
  void PutObject(int index, TListObject object) override;
  void Insert(int index, std::u16string_view s) override;
  int AddObject(std::u16string_view s, TListObject object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  void Move(int from, int to);
  // The window's own search: whole item, without regard to case.
  int IndexOf(std::u16string_view s) const override;

 protected:
  void SetUpdateState(bool updating) override;
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  int ItemIndex() const;
  void SetItemIndex(int index);

  TUniWinControl& control_;
  const TItemMessages& m_;
};

}  // namespace qym
