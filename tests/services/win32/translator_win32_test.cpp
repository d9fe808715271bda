// The translator over the real language library and over the window
// layer's forms and controls.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_translate.h"
#include "services/app_name.h"
#include "services/translator.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

// Checks the texts a TFTLanguage reads from the built language library, and what the translation
// pass does to real windows. The form tests use a library held in memory: SetUp fills it, Child
// creates controls and ties text numbers to them, the pass runs over the form or a frame, and the
// test reads the windows back. Numbers have to be set before the pass, because it finds its texts
// through them. The last test joins both halves, a real form with the real library.
std::u16string LibraryPath() { return FromW(test::BinDir() + L"raveduz.dll"); }

std::wstring TextOf(HWND w) {
  // A longer text is cut to 1,099 characters and still ends with a zero.
  wchar_t buf[1100] = {};
  GetWindowTextW(w, buf, 1100);
  return buf;
}

TEST(LanguageLibrary, ListsItsLanguagesAndGivesTheEnglishTexts) {
  std::vector<std::u16string> boxes;
  // The last argument receives the messages meant for the user; collecting them lets the test see
  // that loading raised none.
  TFTLanguage t(LibraryPath(), OpenLanguageLibrary, [&](const std::u16string& s) { boxes.push_back(s); });
  ASSERT_TRUE(t.Loaded());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(t.LanguageNames(), (std::vector<std::u16string>{u"English"}));
  EXPECT_EQ(t.BaseIds(), (std::vector<int>{1000}));
  EXPECT_EQ(t.LanguageIds(), (std::vector<int>{1033}));
  // 1033 is 0x409, written without leading zeros.
  EXPECT_EQ(t.GetLanguageIdHex(), u"409");
  struct Case {
    int number;
    std::u16string text;
  };
  const Case cases[] = {{811, u"&Yes"}, {812, u"&No"},           {813, u"&OK"},
                        {814, u"&Cancel"}, {815, u"&All"},        {816, u"&Help"},
                        {599, u"About"},   {874, u"Please wait..."}, {1690, u"Formular"},
                        {135, u"None"},    {136, u"All"},         {1224, u"Keep this input window on top"}};
  for (const Case& c : cases) EXPECT_EQ(t.GetString(c.number), c.text) << c.number;
  // Every text the services name is there.
  for (int n : {82, 830, 810 + 1, 1550, 1569, 900, 901, 904})
    EXPECT_FALSE(t.GetString(n).empty()) << n;
  // "%appname%" is replaced, "##13" stays literal.
  AppName() = u"Qym Test";
  // The name is set after the library was loaded, so the placeholder has to be replaced when a
  // text is read, not when it is loaded.
  EXPECT_EQ(t.GetString(870), u"Qym Test is switched off.");
  // AppName is shared by the whole process, so the name is put back for later tests. An EXPECT
  // that fails does not leave the test, so this line is still reached.
  AppName() = u"Quillorymatic";
  EXPECT_NE(t.GetString(183).find(u"#13 for carriage return"), std::u16string::npos);
}

TEST(LanguageLibrary, AMissingLibraryIsReportedAndTextsKeepTheirDefaults) {
  std::vector<std::u16string> boxes;
  TFTLanguage t(FromW(test::BinDir() + L"no-such-raveduz.dll"), OpenLanguageLibrary,
                [&](const std::u16string& s) { boxes.push_back(s); });
  EXPECT_FALSE(t.Loaded());
  // A missing library raises no exception: the object stays usable, reports the problem once and
  // answers with the caller's defaults.
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Source Dll not Found!"}));
  EXPECT_EQ(t.GetStringDef(813, u"OK"), u"OK");
}

// A library in memory, for the translation pass's rules.
struct MemoryLibrary : ILanguageLibrary {
  std::map<unsigned, std::u16string> strings;
  std::u16string ReadString(unsigned id) override {
    auto it = strings.find(id);
    // An unknown id gives an empty text, which the pass takes as "no translation", leaving the
    // control as it was.
    return it == strings.end() ? std::u16string() : it->second;
  }
};

class TranslateFormTest : public ::testing::Test {
 protected:
  // Registers the common control classes once for all tests of the fixture. Without them, creating
  // the tab, tree and list view windows could fail.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
  }

  void SetUp() override {
    // String 0 lists the languages; its 100 is the base added to every text number, so control
    // number 11 is read at 111. That text splits at {HINT}: "Ärger" becomes the caption, and 12 is
    // the number of the hint, read at 112, where #13 turns into a carriage return.
    strings_ = {{0, u"Test|100:7;"},
                {100 + 10, u"Translated form"},
                {100 + 11, u"\u00C4rger{HINT}12"},
                {100 + 12, u"A hint#13in two lines"},
                {100 + 20, u"First"},
                {100 + 21, u"Second"},
                {100 + 30, u"Group"},
                {100 + 31, u"Radio \u0444"},
                {100 + 32, u"Radio \U0001F600"},
                {100 + 40, u"Page \u4E00"},
                {100 + 41, u"Page \u4E8C"},
                {100 + 50, u"Root"},
                {100 + 51, u"Child"},
                {100 + 52, u"Sibling"},
                {100 + 60, u"Column"},
                {100 + 70, u"Menu \u00E9ntry"},
                {100 + 80, u"Edit text"},
                {100 + 90, u"Hotkey hint{HINT}12"}};
    // The library gets a copy of strings_ when it is opened, so a test that changes the map
    // afterwards does not reach it.
    language_ = std::make_unique<TFTLanguage>(
        u"mem.dll",
        [this](const std::u16string&) {
          auto lib = std::make_unique<MemoryLibrary>();
          lib->strings = strings_;
          return lib;
        },
        [this](const std::u16string& s) { boxes_.push_back(s); });
    form_ = std::make_unique<TUniForm>(L"TTranslateTestForm", L"Designed caption");
  }

  // Without a parent the control goes directly on the form. Number 0 means that no text number is
  // set, as for a plain label or for radio buttons numbered through their group.
  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int number, HWND parent = nullptr) {
    HWND w = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100,
                             parent ? parent : form_->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(w, nullptr) << "class " << std::string(cls, cls + wcslen(cls));
    if (number) SetTextNumber(w, number);
    return w;
  }

  // Declared before language_, whose callbacks use this map and boxes_ through the fixture.
  // Members are destroyed last to first, so both outlive it.
  std::map<unsigned, std::u16string> strings_;
  std::vector<std::u16string> boxes_;
  std::unique_ptr<TFTLanguage> language_;
  std::unique_ptr<TUniForm> form_;
};

TEST_F(TranslateFormTest, CaptionsTextsAndHintsStayUtf16) {
  // A form has its own number in its tag: 10 leads to string 110, the caption.
  form_->SetTag(10);
  HWND button = Child(WC_BUTTONW, L"Designed", BS_PUSHBUTTON, 11);
  HWND label = Child(WC_STATICW, L"Label", 0, 0);
  HWND edit = Child(WC_EDITW, L"typed", 0, 80);
  // There is no string 199, so this button keeps its text and gets no hint, and the user is not
  // told either.
  HWND missing = Child(WC_BUTTONW, L"Keeps its own", BS_AUTOCHECKBOX, 99);
  TranslateComponent(*language_, form_.get());
  EXPECT_EQ(form_->Caption(), L"Translated form");
  EXPECT_EQ(TextOf(button), L"\u00C4rger");
  EXPECT_EQ(form_->Texts().Hint(button), L"A hint\rin two lines");
  EXPECT_EQ(TextOf(label), L"Label");
  EXPECT_EQ(TextOf(edit), L"Edit text");
  EXPECT_EQ(TextOf(missing), L"Keeps its own");
  EXPECT_EQ(form_->Texts().Hint(missing), L"");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(TranslateFormTest, ListsKeepTheirCountAndSelection) {
  // The entries take consecutive numbers from the control's own: 20 and 21 are found, 22 is not,
  // so "three" stays. The list box below has one entry and takes only the first text; none is
  // added.
  HWND combo = Child(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST, 20);
  for (const wchar_t* s : {L"one", L"two", L"three"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // These controls have no message that changes an entry's text. It has to be deleted and inserted
  // again, which loses the selection unless the pass restores it.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  HWND list = Child(WC_LISTBOXW, L"", 0, 20);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a"));
  TranslateComponent(*language_, form_.get());
  // The messages that read an entry take no buffer size, so the buffer must hold the longest text
  // used here.
  wchar_t buf[64];
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, L"First");
  SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, L"Second");
  SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, L"three");
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, L"First");
}

TEST_F(TranslateFormTest, RadioGroupsPagesTreesColumnsAndMenus) {
  HWND group = Child(WC_BUTTONW, L"g", BS_GROUPBOX, 30);
  // Marks the group box so that its buttons are numbered after it: the box takes 30, its buttons
  // 31 and 32 in their order. They carry no number themselves.
  SetRadioGroup(group);
  HWND r1 = Child(WC_BUTTONW, L"r1", BS_AUTORADIOBUTTON, 0, group);
  HWND r2 = Child(WC_BUTTONW, L"r2", BS_AUTORADIOBUTTON, 0, group);

  // Pages count from the control's own number, so the second page has 41.
  HWND tabs = Child(WC_TABCONTROLW, L"", 0, 40);
  for (int i = 0; i < 2; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The structure wants a writable pointer, but the control only copies the text when inserting.
    item.pszText = const_cast<wchar_t*>(L"page");
    SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }

  HWND tree = Child(WC_TREEVIEWW, L"", 0, 50);
  auto insert = [&](HTREEITEM parent, const wchar_t* text) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<wchar_t*>(text);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  // The nodes are numbered from the top down with children before the next sibling: root 50, child
  // 51, sibling 52.
  HTREEITEM root = insert(TVI_ROOT, L"r");
  HTREEITEM child = insert(root, L"c");
  HTREEITEM sibling = insert(TVI_ROOT, L"s");

  HWND view = Child(WC_LISTVIEWW, L"", LVS_REPORT, 60);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 50;
  col.pszText = const_cast<wchar_t*>(L"col");
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));

  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_STRING, 501, L"menu");
  // From here the menu belongs to the window, which destroys it along with itself, so the test
  // does not.
  SetMenu(form_->Handle(), menu);
  // A menu entry has no window to hold a number, so the form is told that command 501 of this menu
  // takes text 70.
  AddMenuItemText(*form_, menu, 501, 70);

  TranslateComponent(*language_, form_.get());

  EXPECT_EQ(TextOf(group), L"Group");
  EXPECT_EQ(TextOf(r1), L"Radio \u0444");
  // This character lies outside the 16-bit range and takes two units in UTF-16; both must arrive
  // unchanged.
  EXPECT_EQ(TextOf(r2), L"Radio \U0001F600");
  wchar_t buf[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  item.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(buf, L"Page \u4E8C");
  auto nodeText = [&](HTREEITEM node) {
    wchar_t text[64] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = node;
    tv.pszText = text;
    tv.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return std::wstring(text);
  };
  EXPECT_EQ(nodeText(root), L"Root");
  EXPECT_EQ(nodeText(child), L"Child");
  EXPECT_EQ(nodeText(sibling), L"Sibling");
  // The structure that inserted the column is reused for reading, so its mask and text pointer now
  // have to name the buffer.
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = 64;
  SendMessageW(view, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  EXPECT_STREQ(buf, L"Column");
  GetMenuStringW(menu, 501, buf, 64, MF_BYCOMMAND);
  EXPECT_STREQ(buf, L"Menu \u00E9ntry");
}

TEST_F(TranslateFormTest, AHotkeyEditGetsItsHintAndIsAskedToWordItsKeys) {
  struct Received {
    UINT msg;
    WPARAM number;
  };
  // Static because the window procedure below must be a lambda without captures to pass as a plain
  // function pointer. It outlives the test, hence the clearing.
  static std::vector<Received> received;
  received.clear();
  HWND edit = Child(WC_EDITW, L"Ctrl+K", 0, 0);
  SetHotkeyTextNumber(edit, 90);
  // Listens in front of the edit's own procedure and passes every message on, so the control
  // behaves as before.
  SetWindowSubclass(
      edit,
      [](HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) -> LRESULT {
        if (msg == WM_TranslateKeyList()) received.push_back({msg, wp});
        return DefSubclassProc(w, msg, wp, lp);
      },
      1, 0);
  TranslateComponent(*language_, form_.get());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].number, 90u);
  // The edit shows the user's keys, so the pass leaves its text alone and sends the number with
  // the message instead. Only the {HINT} part of string 190 is applied directly.
  EXPECT_EQ(TextOf(edit), L"Ctrl+K");
  EXPECT_EQ(form_->Texts().Hint(edit), L"A hint\rin two lines");
}

TEST_F(TranslateFormTest, FramesAreTranslatedWithTheirForm) {
  HWND frame = Child(WC_STATICW, L"", 0, 0);
  HWND inner = Child(WC_BUTTONW, L"x", BS_PUSHBUTTON, 11, frame);
  // Only the frame's window is passed in, yet the hint ends up in the texts of the form that holds
  // it.
  TranslateFrame(*language_, frame);
  EXPECT_EQ(TextOf(inner), L"\u00C4rger");
  EXPECT_EQ(form_->Texts().Hint(inner), L"A hint\rin two lines");
}

TEST_F(TranslateFormTest, NothingWithoutALanguageOrAForm) {
  form_->SetTag(10);
  TranslateComponent(*language_, nullptr);
  // An empty file name leaves no language. Tag 10 would otherwise have changed the caption, as the
  // captions test shows.
  language_->SetDllFileName(u"");
  TranslateComponent(*language_, form_.get());
  EXPECT_EQ(form_->Caption(), L"Designed caption");
}

TEST(TranslateRealLibrary, AFormInEnglish) {
  TFTLanguage t(LibraryPath(), OpenLanguageLibrary, [](const std::u16string&) {});
  TUniForm form(L"TTranslateRealForm", L"");
  // Text 599 is "About" and 813 is "&OK" in the real library, the same pairs its own test checks
  // by number.
  form.SetTag(599);
  HWND ok = CreateWindowExW(0, WC_BUTTONW, L"", WS_CHILD | BS_PUSHBUTTON, 0, 0, 80, 25, form.Handle(), nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  SetTextNumber(ok, 813);
  TranslateComponent(t, &form);
  EXPECT_EQ(form.Caption(), L"About");
  EXPECT_EQ(TextOf(ok), L"&OK");
}

}  // namespace
}  // namespace qym
