// The tree used with real X mouse and keyboard events under Wine: ranges
// and toggles by clicks, the rubber band, renaming in place with UTF-16
// text, typing to find, and the tool tip of a text its row cuts.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/text_convert.h"
#include "support/win32/window_layer_support.h"
#include "tree_window_support.h"

namespace qym::tree::testing {
namespace {

using test::Foreground;
using test::PumpForms;

// Runs xdotool and waits until it has ended, so that no key of it lands in
// a later test.
bool Xdo(const std::wstring& args) {
  // The messages go through the application meanwhile, as in the
  // program's loop (its hints follow the mouse there).
  const auto run = test::RunUnixCommand(L"xdotool " + args, 20000,
                                        [](const std::function<bool()>& done, DWORD ms) { return PumpForms(done, ms); });
  return run && run->exitCode == 0;
}

std::wstring Num(int v) { return std::to_wstring(v); }

std::string Rows(const std::vector<int>& rows) {
  std::string out;
  for (int r : rows) out += std::to_string(r) + " ";
  return out;
}

const std::vector<std::u16string> kTexts = {
    u"apple",  u"banana", u"berry",  u"cherry",
    u"damson", u"elder",  u"fig",    u"a caption far too long for the width of this little tree to show whole"};

// A form with a tree of the texts above, many selections, editing and the
// search switched on; renamed texts are kept.
class TreeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasUnixTool(L"xdotool")) GTEST_SKIP() << "xdotool is not installed";
    texts = kTexts;
    form = std::make_unique<TTreeForm>(240, 200, L"Tree input");
    tree = form->tree;
    tree->TreeOptions().SetSelectionOptions({toMultiSelect});
    tree->TreeOptions().SetMiscOptions(tree->MiscOptions() + toEditable);
    tree->SetIncrementalSearch(isAll);
    tree->OnGetText = [this](TCustomDataStringTree&, PDataNode node, TColumnIndex, TDSTTextType type,
                             std::u16string& text) {
      if (type == ttNormal) text = texts[node->Index];
    };
      tree->OnNewText = [this](TCustomDataStringTree&, PDataNode node, TColumnIndex, const std::u16string& text) {
      texts[node->Index] = text;
      ++renames;
    };
    tree->SetRootNodeCount(static_cast<uint32_t>(texts.size()));
    form->Show();
    ASSERT_TRUE(Foreground(*form));
    tree->SetFocus();
    PumpForms([&] { return tree->Focused(); }, 2000);
  }
  void TearDown() override {
    if (form) form.reset();
  }

  PDataNode Row(int row) {
    PDataNode node = tree->GetFirst();
    for (int i = 0; i < row; ++i) node = tree->GetNext(node);
    return node;
  }
  // A screen point on the text of a row.
  POINT OnText(int row) {
    const TRect r = tree->GetDisplayRect(Row(row), NoColumn, true);
    POINT p{r.Left + 8, (r.Top + r.Bottom) / 2};
    ClientToScreen(tree->WindowHandle(), &p);
    return p;
  }
  POINT ClientPoint(int x, int y) {
    POINT p{x, y};
    ClientToScreen(tree->WindowHandle(), &p);
    return p;
  }
  std::wstring At(POINT p) { return L"mousemove " + Num(p.x) + L" " + Num(p.y); }
  std::vector<int> Selected() {
    std::vector<int> rows;
    for (PDataNode n = tree->GetFirst(); n; n = tree->GetNext(n))
      if (tree->GetSelected(n)) rows.push_back(static_cast<int>(n->Index));
    return rows;
  }
  // Types text into the open editor with real keys; when it does not
  // arrive whole, `typed` tells what the editor held after each try, and
  // once more a while after the last.
  bool TypeIntoEditor(const std::wstring& text) {
    TDTEdit* edit = static_cast<TStringEditLink*>(tree->EditLink().get())->Edit();
    std::vector<std::wstring> held;
    bool first = true;
    const bool whole = test::TypeWithRetries(
        text,
        [&] {
          if (!first) held.push_back(edit->Text());
          first = false;
          SetWindowTextW(edit->WindowHandle(), L"");
        },
        [&] { return edit->Text() == text; },
        [](const std::function<bool()>& done, DWORD ms) { return PumpForms(done, ms); });
    if (whole) return true;
    held.push_back(edit->Text());
    const std::wstring last = held.back();
    PumpForms([&] { return edit->Text() != last; }, 3000);
    typed = "typing \"" + test::Utf8(text) + "\": the editor held";
    for (const std::wstring& h : held) typed += " \"" + test::Utf8(h) + "\"";
    typed += " after each try, \"" + test::Utf8(edit->Text()) + "\" 3 s after the last";
    return false;
  }

  std::vector<std::u16string> texts;
  std::string typed;  // what an editor held when typing into it failed
  int renames = 0;
  std::unique_ptr<TTreeForm> form;
  TDataStringTree* tree = nullptr;
};

TEST_F(TreeInput, ShiftClickSelectsARangeAndCtrlClickTogglesANode) {
  ASSERT_TRUE(Xdo(At(OnText(1)) + L" click 1"));
  ASSERT_TRUE(PumpForms([&] { return tree->FocusedNode() == Row(1); }));
  ASSERT_TRUE(Xdo(L"keydown shift " + At(OnText(4)) + L" click 1 keyup shift"));
  EXPECT_TRUE(PumpForms([&] { return Selected() == std::vector<int>{1, 2, 3, 4}; })) << Rows(Selected());
  ASSERT_TRUE(Xdo(L"keydown ctrl " + At(OnText(2)) + L" click 1 keyup ctrl"));
  EXPECT_TRUE(PumpForms([&] { return Selected() == std::vector<int>{1, 3, 4}; })) << Rows(Selected());
  ASSERT_TRUE(Xdo(L"keydown ctrl " + At(OnText(6)) + L" click 1 keyup ctrl"));
  EXPECT_TRUE(PumpForms([&] { return Selected() == std::vector<int>{1, 3, 4, 6}; })) << Rows(Selected());
}

TEST_F(TreeInput, ARubberBandSelectsTheRowsItCrosses) {
  // From beside the text of row 1 to the text of row 4, in steps as a hand
  // moves.
  const TRect first = tree->GetDisplayRect(Row(1), NoColumn, false);
  const TRect last = tree->GetDisplayRect(Row(4), NoColumn, false);
  const POINT start = ClientPoint(180, first.Top + 4);
  const POINT end = ClientPoint(40, last.Top + 8);
  std::wstring moves = At(start) + L" mousedown 1";
  for (int i = 1; i <= 6; ++i)
    moves += L" sleep 0.03 " + At({start.x + (end.x - start.x) * i / 6, start.y + (end.y - start.y) * i / 6});
  ASSERT_TRUE(Xdo(moves + L" sleep 0.03 mouseup 1"));
  // The band covers the rows while the button is still down: the test
  // waits for the release too, which ends the band and keeps its rows.
  const auto banding = [&] { return tree->TreeStates().Contains(tsDrawSelecting); };
  EXPECT_TRUE(PumpForms([&] { return !banding() && Selected() == std::vector<int>{1, 2, 3, 4}; }, 20000))
      << "selected " << Rows(Selected()) << (banding() ? ", the band still drawn" : ", the band ended");
}

TEST_F(TreeInput, F2TypingAndEnterRenamesToExactlyThatTextAndEscapeKeepsTheOld) {
  ASSERT_TRUE(Xdo(At(OnText(2)) + L" click 1"));
  ASSERT_TRUE(PumpForms([&] { return tree->FocusedNode() == Row(2); }));
  ASSERT_TRUE(Xdo(L"key F2"));
  ASSERT_TRUE(PumpForms([&] { return tree->IsEditing(); })) << "F2 opened no editor";
  ASSERT_TRUE(TypeIntoEditor(L"Gr\u00FC\u00DFe \u4E16\u754C")) << "the keys did not arrive whole: " << typed;
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(PumpForms([&] { return !tree->IsEditing(); }));
  EXPECT_EQ(texts[2], u"Gr\u00FC\u00DFe \u4E16\u754C");
  EXPECT_EQ(tree->GetText(Row(2), NoColumn), u"Gr\u00FC\u00DFe \u4E16\u754C");
  EXPECT_EQ(renames, 1);
  EXPECT_TRUE(tree->Focused()) << "the tree has the keyboard again";

  ASSERT_TRUE(Xdo(L"key F2"));
  ASSERT_TRUE(PumpForms([&] { return tree->IsEditing(); }));
  ASSERT_TRUE(TypeIntoEditor(L"zzz")) << typed;
  ASSERT_TRUE(Xdo(L"key Escape"));
  ASSERT_TRUE(PumpForms([&] { return !tree->IsEditing(); }));
  EXPECT_EQ(texts[2], u"Gr\u00FC\u00DFe \u4E16\u754C");
  EXPECT_EQ(renames, 1);
}

TEST_F(TreeInput, AClickOutsideTheTreeEndsTheEditAcceptingIt) {
  ASSERT_TRUE(Xdo(At(OnText(5)) + L" click 1"));
  ASSERT_TRUE(PumpForms([&] { return tree->FocusedNode() == Row(5); }));
  ASSERT_TRUE(Xdo(L"key F2"));
  ASSERT_TRUE(PumpForms([&] { return tree->IsEditing(); }));
  ASSERT_TRUE(TypeIntoEditor(L"kiwi")) << typed;
  RECT button{};
  GetWindowRect(form->button->WindowHandle(), &button);
  ASSERT_TRUE(Xdo(At({(button.left + button.right) / 2, (button.top + button.bottom) / 2}) + L" click 1"));
  ASSERT_TRUE(PumpForms([&] { return !tree->IsEditing(); }));
  EXPECT_EQ(texts[5], u"kiwi");
  EXPECT_EQ(renames, 1);
}

TEST_F(TreeInput, TypingLettersFindsNodes) {
  ASSERT_TRUE(Xdo(At(OnText(0)) + L" click 1"));
  ASSERT_TRUE(PumpForms([&] { return tree->FocusedNode() == Row(0); }));
  ASSERT_TRUE(Xdo(L"type --delay 40 be"));
  EXPECT_TRUE(PumpForms([&] { return tree->FocusedNode() == Row(2); })) << "berry was not found";
  EXPECT_EQ(Selected(), std::vector<int>{2});
  EXPECT_EQ(tree->SearchBuffer(), u"be");
}

TEST_F(TreeInput, ATextCutByItsRowShowsAToolTipOverTheText) {
  tree->SetHintMode(hmTooltip);
  tree->SetShowHint(true);
  const TRect text = tree->GetDisplayRect(Row(7), NoColumn, true, true);
  ASSERT_GT(text.Right, tree->ClientWidth()) << "the caption fits";
  ASSERT_TRUE(Xdo(At(ClientPoint(text.Left + 20, (text.Top + text.Bottom) / 2))));
  // The mouse rests: the window layer asks the tree at once for a tool tip.
  ASSERT_TRUE(PumpForms([&] {
    TDataTreeHintWindow* hint = tree->HintWindow();
    return hint && hint->WindowHandle() && IsWindowVisible(hint->WindowHandle());
  }, 5000)) << "no tool tip";
  RECT shown{};
  GetWindowRect(tree->HintWindow()->WindowHandle(), &shown);
  const POINT corner = ClientPoint(text.Left, text.Top);
  EXPECT_EQ(shown.left, corner.x - 1);
  EXPECT_EQ(shown.top, corner.y - 1);
  EXPECT_EQ(shown.right - shown.left, text.Width() + 2);
  EXPECT_EQ(tree->HintWindow()->Data().ShownText, kTexts[7]);
  // A key pressed meanwhile leaves it shown.
  int keys = 0;
  tree->OnKeyAction = [&](TBaseDataTree&, uint16_t&, TShiftState&, bool&) { ++keys; };
  ASSERT_TRUE(Xdo(L"key shift"));
  ASSERT_TRUE(PumpForms([&] { return keys > 0; })) << "the key did not arrive";
  EXPECT_TRUE(IsWindowVisible(tree->HintWindow()->WindowHandle()));
}

}  // namespace
}  // namespace qym::tree::testing
