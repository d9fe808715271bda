// The detail frame of the main file in this process: the windows of its
// rows are made as the rows first show, and the values go through the
// frame the same whether a row's window was ever made or not.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/uni_forms.h"
#include "editor/editor_settings.h"
#include "editor/win32/detail_frames.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/store_environment.h"

namespace qym::test {
namespace {

// The main file's frame on a shown form, the main file's options set
// apart from their defaults.
class DetailFrame : public ::testing::Test {
 protected:
  DetailFrame() : form_(L"TDetailFrameTest", L"", WS_OVERLAPPEDWINDOW, 0, 700, 500) {
    main_ = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""});
    main_->SetDescription(u"My phrases");
    main_->SetAutotext(u"mp");
    main_->SetAutoModeLeft(2);
    main_->SetAutoModeRight(4);
    main_->SetCaseSensitive(true);
    main_->SetRemChar(true);
    main_->SetAutoPaste(false);
    main_->SetInheritAutotextOptions(true);
    main_->SetInheritSubs(false);
    main_->SetInfo(u"Replies to customers");
    form_.Show();
    frame_ = &form_.Add<TTriggerFrame>(1, settings_);
    frame_->SetBounds(0, 0, 680, 460);
    frame_->Handle();
    frame_->Prepare();
  }
  ~DetailFrame() override { frame_->ClearItem(); }

  // The item's options as the frame's checks and lists hold them.
  struct TOptions {
    std::u16string description, autotext, info;
    int left, right;
    bool caseSensitive, remChar, autoPaste, inherit, subs;
    bool operator==(const TOptions&) const = default;
  };
  TOptions ItemOptions() const {
    return {main_->Description(), main_->Autotext(), main_->Info(), main_->AutoModeLeft(), main_->AutoModeRight(),
            main_->CaseSensitive(), main_->RemChar(), main_->AutoPaste(), main_->InheritAutotextOptions(),
            main_->InheritSubs()};
  }
  static std::string Report(const TOptions& o) {
    std::string s = "left " + std::to_string(o.left) + ", right " + std::to_string(o.right);
    for (bool b : {o.caseSensitive, o.remChar, o.autoPaste, o.inherit, o.subs}) s += b ? " 1" : " 0";
    return s + " autotext " + std::string(o.autotext.begin(), o.autotext.end());
  }
  // The frame's direct children with a window, in the order of the
  // windows (the Tab order), and all of them in the frame's order.
  std::vector<HWND> WindowOrder() const {
    std::vector<HWND> order;
    for (HWND w = GetWindow(frame_->WindowHandle(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) order.push_back(w);
    return order;
  }
  std::vector<HWND> ControlOrder() const {
    std::vector<HWND> order;
    for (const auto& control : frame_->Controls())
      if (control->HandleAllocated()) order.push_back(control->WindowHandle());
    return order;
  }
  int ShownWithoutWindow() const {
    int count = 0;
    for (const auto& control : frame_->Controls()) count += control->Visible() && !control->HandleAllocated();
    return count;
  }

  TUniForm form_;
  TEditorSettings settings_;
  std::unique_ptr<TQymMainFile> main_;
  TTriggerFrame* frame_ = nullptr;
};

TEST_F(DetailFrame, AFrameWhoseRowsNeverShowedHandsTheItemsValuesThroughUnchanged) {
  // Simple mode: the main file's frame shows its Info page only.
  frame_->SetExpertMode(false);
  frame_->LoadItem(main_.get(), false);
  EXPECT_FALSE(frame_->InheritCheck().HandleAllocated()) << "a row never shown has no window";
  EXPECT_FALSE(frame_->AbbrevEdit().HandleAllocated()) << "a row never shown has no window";
  EXPECT_EQ(ShownWithoutWindow(), 0);
  const TOptions before = ItemOptions();
  frame_->StoreItem();
  EXPECT_EQ(ItemOptions(), before) << "before: " << Report(before) << "; after: " << Report(ItemOptions());
  // Another item's values loaded into the hidden rows go through too.
  main_->SetAutotext(u"other");
  main_->SetAutoModeLeft(5);
  main_->SetCaseSensitive(false);
  main_->SetInheritSubs(true);
  const TOptions changed = ItemOptions();
  frame_->LoadItem(main_.get(), false);
  frame_->StoreItem();
  EXPECT_EQ(ItemOptions(), changed) << "loaded: " << Report(changed) << "; stored: " << Report(ItemOptions());
}

TEST_F(DetailFrame, RowsShownTheFirstTimeShowTheCurrentValuesInTheirTabOrder) {
  frame_->SetExpertMode(false);
  frame_->LoadItem(main_.get(), false);
  main_->SetAutotext(u"later");
  main_->SetAutoModeRight(3);
  main_->SetRemChar(false);
  frame_->SetExpertMode(true);
  frame_->LoadItem(main_.get(), false);
  EXPECT_EQ(ShownWithoutWindow(), 0) << "every row shown has its window";
  ASSERT_TRUE(frame_->InheritCheck().HandleAllocated());
  wchar_t text[64] = {};
  GetWindowTextW(frame_->AbbrevEdit().WindowHandle(), text, 64);
  EXPECT_EQ(std::wstring(text), L"later");
  EXPECT_EQ(SendMessageW(frame_->LeftEdit().WindowHandle(), CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(frame_->RightEdit().WindowHandle(), CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageW(frame_->InheritCheck().WindowHandle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(IsWindowVisible(frame_->AbbrevEdit().WindowHandle()));
  // The windows made later stand where their controls stand among the
  // frame's: the Tab order is the frame's order of rows.
  EXPECT_EQ(WindowOrder(), ControlOrder());
  const TOptions shown = ItemOptions();
  frame_->StoreItem();
  EXPECT_EQ(ItemOptions(), shown) << "shown: " << Report(shown) << "; stored: " << Report(ItemOptions());
}

}  // namespace
}  // namespace qym::test
