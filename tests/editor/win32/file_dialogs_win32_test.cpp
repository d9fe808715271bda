// The small dialogs of a file and a folder as windows: the properties make
// the path a link only while it names a file, and lay out only the rows a
// file elsewhere has; the text addition shows and writes a folder's texts,
// and its edits' macro menu puts the chosen macro in at the caret.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "editor/editor_world.h"
#include "editor/win32/adds_dialog.h"
#include "editor/win32/file_props_dialog.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

RECT PlaceOf(TUniWinControl& control, TUniForm& form) {
  RECT r{};
  GetWindowRect(control.Handle(), &r);
  MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST(FilePropsDialog, ThePathIsALinkWhileItNamesAFile) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"qym props, with blanks.qyb";
  std::ofstream(std::filesystem::path(path)) << "x";
  TFilePropsDlg dialog;
  TFilePropertyRows rows;
  rows.Path = FromW(path);
  rows.ShowsTimes = true;
  rows.Size = u"1 bytes";
  dialog.Fill(rows);
  EXPECT_TRUE(dialog.PathDataLbl->Link);
  EXPECT_FALSE(dialog.PathDataLbl->Hint().empty());
  // Deleted meanwhile: the label is inert.
  DeleteFileW(path.c_str());
  dialog.UniFormShow();
  EXPECT_FALSE(dialog.PathDataLbl->Link);
  EXPECT_TRUE(dialog.PathDataLbl->Hint().empty());
  dialog.PathDataLblClick();
}

TEST(FilePropsDialog, AFileElsewhereShowsItsItemsRightBelowThePath) {
  TFilePropsDlg dialog;
  TFilePropertyRows rows;
  rows.Path = u"phrases.example.org";
  rows.Items = u"3 phrases";
  rows.ShowsTimes = false;
  dialog.Fill(rows);
  EXPECT_FALSE(dialog.SizeLbl->Visible());
  EXPECT_FALSE(dialog.ModDataLbl->Visible());
  const RECT path = PlaceOf(*dialog.PathDataLbl, dialog), items = PlaceOf(*dialog.ItemsDataLbl, dialog),
             caption = PlaceOf(*dialog.ItemsLbl, dialog);
  EXPECT_EQ(items.top, path.bottom + dialog.Scaled(8));
  EXPECT_EQ(caption.right, dialog.Scaled(96)) << "the captions end at one line";
  EXPECT_EQ(caption.top, items.top);
}

// Runs `act` once a menu of the system shows, from a timer of this thread
// (the menu's own loop runs it).
class WhenAMenuShows {
 public:
  explicit WhenAMenuShows(std::function<void()> act) {
    act_ = std::move(act);
    done_ = false;
    timer_ = SetTimer(nullptr, 0, 20, &Tick);
  }
  ~WhenAMenuShows() { KillTimer(nullptr, timer_); }
  bool Done() const { return done_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (done_ || !menu || !IsWindowVisible(menu)) return;
    done_ = true;
    act_();
  }
  static inline std::function<void()> act_;
  static inline bool done_ = false;
  UINT_PTR timer_ = 0;
};

// The first entry of a menu that inserts a macro.
TUniMenuItem* FirstMacro(TUniMenuItem& menu) {
  for (int i = 0; i < menu.Count(); ++i) {
    TUniMenuItem& item = menu.Items(i);
    if (item.Count() > 0) {
      if (TUniMenuItem* inner = FirstMacro(item)) return inner;
    } else if (item.OnClick) {
      return &item;
    }
  }
  return nullptr;
}

TEST(AddsDialog, ShowsAndWritesAFoldersTextsAndPutsAMacroInAtTheCaret) {
  testing::EditorWorld world;
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"Letters");
  folder->SetLeftAdd(u"Dear ");
  folder->SetRightAdd(u" \u2014 Gr\u00FC\u00DFe");
  folder->SetInheritAdd(true);
  TAddsDlg dialog;
  dialog.Fill(*folder);
  EXPECT_EQ(dialog.LeftAddEdit->Text(), L"Dear ");
  EXPECT_TRUE(dialog.InheritCheck->Checked());
  dialog.Show();
  dialog.LeftAddEdit->SetFocus();
  dialog.LeftAddEdit->SetSelStart(5);
  dialog.LeftAddEdit->SetSelLength(0);
  std::wstring chosen;
  // The chosen macro's dialog composes it: its text field filled, OK.
  macros::SetMacroDialogWatcher([](macros::TMacroInsertDialog& macro) {
    for (TUniWinControl* field : macro.TabOrder())
      if (auto* edit = dynamic_cast<TUniCustomEdit*>(field)) {
        edit->SetText(L"x}y");
        break;
      }
    PostMessageW(macro.OkBtn->Handle(), BM_CLICK, 0, 0);
  });
  WhenAMenuShows choose([&] {
    if (TUniMenuItem* macro = FirstMacro(dialog.MacroPopup().Items())) {
      chosen = macro->Caption();
      macro->Click();
    }
    EndMenu();
  });
  dialog.LeftAddEditContextPopup(*dialog.LeftAddEdit, 40, 40);
  macros::SetMacroDialogWatcher(nullptr);
  ASSERT_TRUE(choose.Done());
  ASSERT_FALSE(chosen.empty());
  const std::wstring text = dialog.LeftAddEdit->Text();
  EXPECT_EQ(text.rfind(L"Dear {#", 0), 0u) << Utf8Of(text);
  EXPECT_NE(text.find(L" x\\\\\\}y}"), std::wstring::npos) << "the dialog's field, its brace escaped: " << Utf8Of(text);
  EXPECT_EQ(dialog.LeftAddEdit->SelStart(), int(text.size())) << "the caret after the macro";
  dialog.RightAddEdit->SetText(L"Yours");
  dialog.InheritCheck->SetChecked(false);
  dialog.Apply(*folder);
  EXPECT_EQ(folder->LeftAdd(), FromW(text));
  EXPECT_EQ(folder->RightAdd(), u"Yours");
  EXPECT_FALSE(folder->InheritAdd());
  dialog.Hide();
}

}  // namespace
}  // namespace qym::test
