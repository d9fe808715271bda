/*
 * Builds a form that shows one non-ASCII text through labels, edits, lists, buttons, hints and a
 * menu. The constructor creates and places the controls first, then fills the lists and the memo,
 * and attaches the menu last. It keeps a pointer to each control for tests to reach, and the click
 * handlers only raise counters on the form. The destructor detaches the menu before the members go
 * away.
 */
#include "sample_form.h"

namespace qym::test {

TSampleForm::TSampleForm()
    : TUniForm(L"TSampleForm", kWorld, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 540, 300) {
  // The part before the bar is the short hint, the part after it the long one.
  const std::wstring hint = kWorld + L"|" + kWorld + L" (long)";
  // A label stands before the control it names, in the tab order too.
  const auto label = [&](const std::wstring& caption, int top) {
    auto& added = Add<TUniLabel>();
    added.SetCaption(caption);
    added.SetBounds(12, top, 300, 15);
    return &added;
  };

  nameLabel = label(L"&Name: " + kWorld, 12);
  edit = &Add<TUniEdit>();
  edit->SetText(kWorld);
  edit->SetBounds(12, 32, 300, 23);
  edit->SetHint(hint);
  // Set only now because the label is created before its edit. The "&" in the caption marks the
  // access key that leads to this control.
  nameLabel->SetFocusControl(edit);

  comboLabel = label(L"C&ombo: " + kWorld, 62);
  combo = &Add<TUniComboBox>();
  combo->SetBounds(12, 82, 300, 23);
  combo->SetHint(hint);
  comboLabel->SetFocusControl(combo);

  listLabel = label(L"&List: " + kWorld, 112);
  list = &Add<TUniListBox>();
  list->SetBounds(12, 132, 300, 64);
  list->SetHint(hint);
  listLabel->SetFocusControl(list);

  memoLabel = label(L"&Memo: " + kWorld, 204);
  memo = &Add<TUniMemo>();
  memo->SetBounds(12, 224, 300, 60);
  memo->SetHint(hint);
  memoLabel->SetFocusControl(memo);

  group = &Add<TUniGroupBox>();
  group->SetCaption(L"&Group: " + kWorld);
  group->SetBounds(324, 8, 204, 104);
  group->SetHint(hint);
  check = &group->Add<TUniCheckBox>();
  check->SetCaption(L"&Check: " + kWorld);
  check->SetBounds(12, 24, 184, 20);
  check->SetHint(hint);
  radio1 = &group->Add<TUniRadioButton>();
  radio1->SetCaption(kWorld);
  radio1->SetBounds(12, 48, 184, 20);
  radio1->SetChecked(true);
  radio1->SetTabStop(true);
  radio2 = &group->Add<TUniRadioButton>();
  radio2->SetCaption(L"&Radio: " + kWorld);
  radio2->SetBounds(12, 72, 184, 20);

  ok = &Add<TUniButton>();
  ok->SetCaption(kWorld);
  ok->SetBounds(324, 222, 204, 28);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  ok->SetHint(hint);
  // The handler keeps a pointer to this form, so the form must stay at its address while the
  // button can be clicked.
  ok->OnClick = [this](TUniWinControl&) { ++okClicks; };
  cancel = &Add<TUniButton>();
  cancel->SetCaption(L"Cancel " + kWorld);
  cancel->SetBounds(324, 256, 204, 28);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  cancel->OnClick = [this](TUniWinControl&) { ++cancelClicks; };

  // Items need the windows.
  combo->Items().Add(FromW(kWorld));
  combo->Items().Add(u"Apple");
  combo->Items().Add(u"Abacus");
  combo->Items().Add(u"Banana");
  combo->SetText(kWorld);
  list->Items().Add(FromW(kWorld));
  list->Items().Add(u"Second item");
  list->Items().Add(u"Third item");
  // Must follow the additions: an empty list has no item 0 to select.
  list->SetItemIndex(0);
  memo->Lines().SetText(FromW(kWorld + L"\r\nsecond line"));

  TUniMenuItem& file = menu.Items().Add(L"&File");
  menuEntry = &file.Add(kWorld, TShortCut(scCtrl | scShift | 'A'), [this](TUniMenuItem&) { ++menuClicks; });
  menuEntry->SetHint(L"Menu|" + kWorld);
  file.AddSeparator();
  file.Add(L"E&xit", TShortCut(scAlt | VK_F4), [this](TUniMenuItem&) { Hide(); });
  SetMenu(&menu);
  // A menu bar takes its height from the client area, so the size is set again once the menu is
  // attached.
  SetClientSize(540, 300);
}

// The menu is a member and is destroyed before the base class part, which must not hold a pointer
// to it by then.
TSampleForm::~TSampleForm() { SetMenu(nullptr); }

}  // namespace qym::test
