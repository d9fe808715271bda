/*
 * Puts the texts of a language on a form or frame. A control carries a text number as a window
 * property; a pass gathers the descendant windows, and TranslateControl picks by window class how
 * that number, or a run of numbers starting at it, is spread over captions, entries, columns or
 * nodes. Texts come from an ITextSource, which is handed the current wording with the number, so
 * the window itself supplies the fallback. TranslateForm also words the caption and the registered
 * text items, which must be added before the pass. The overloads taking a TFTLanguage wrap it as
 * the source and send exceptions to its report.
 */
#include "controls/unicode/uni_translate.h"

#include <commctrl.h>

#include <exception>

#include "controls/unicode/uni_controls.h"
#include "controls/unicode/uni_forms.h"
#include "services/translator.h"

namespace qym {
namespace {

constexpr wchar_t kNumberProp[] = L"QymTextNumber";
constexpr wchar_t kHotkeyProp[] = L"QymHotkeyTextNumber";
constexpr wchar_t kRadioGroupProp[] = L"QymRadioGroup";


// The layer's controls answer as the system class they stand on.
std::wstring ClassOf(HWND w) { return BaseClassName(w); }

// Window class names are case-insensitive to the system, so the comparison ignores case too.
bool SameClass(const std::wstring& a, const wchar_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

void SetText(HWND w, const std::wstring& text) { SetWindowTextW(w, text.c_str()); }

// List and combo boxes: entry i from number + i, the count kept.
void TranslateList(HWND w, int number, ITextSource& texts, bool combo) {
  const UINT getCount = combo ? CB_GETCOUNT : LB_GETCOUNT, getLen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
             getText = combo ? CB_GETLBTEXT : LB_GETTEXT, del = combo ? CB_DELETESTRING : LB_DELETESTRING,
             ins = combo ? CB_INSERTSTRING : LB_INSERTSTRING, getSel = combo ? CB_GETCURSEL : LB_GETCURSEL,
             setSel = combo ? CB_SETCURSEL : LB_SETCURSEL, getData = combo ? CB_GETITEMDATA : LB_GETITEMDATA,
             setData = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
  const LRESULT count = SendMessageW(w, getCount, 0, 0);
  const LRESULT selected = SendMessageW(w, getSel, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // The length excludes the terminator, hence the extra character in the buffer; a negative
    // answer means an error and leaves an empty text.
    const LRESULT len = SendMessageW(w, getLen, static_cast<WPARAM>(i), 0);
    std::wstring current(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
    const LRESULT got = SendMessageW(w, getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(current.data()));
    current.resize(static_cast<size_t>(got > 0 ? got : 0));
    const std::wstring text = texts.Text(number + static_cast<int>(i), current);
    // An unchanged entry is left in place, which spares it the delete and insert below.
    if (text == current) continue;
    // There is no message to reword an entry, so it is deleted and inserted again at the same
    // index. Its data would be lost with it and is read first.
    const LRESULT data = SendMessageW(w, getData, static_cast<WPARAM>(i), 0);
    SendMessageW(w, del, static_cast<WPARAM>(i), 0);
    SendMessageW(w, ins, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(w, setData, static_cast<WPARAM>(i), data);
  }
  // Deleting the selected entry drops the selection. Each deletion is paired with an insertion at
  // the same index, so the old index still fits; a negative one means nothing was selected.
  if (selected >= 0) SendMessageW(w, setSel, static_cast<WPARAM>(selected), 0);
}

// The first `count` items of a tab control, a header or a list view's
// columns, from number + their index: each keeps its text in an item
// record with mask, text and length fields.
template <class Item, UINT kTextMask, UINT kGet, UINT kSet>
void TranslateTextItems(HWND w, LRESULT count, int number, ITextSource& texts) {
  for (LRESULT i = 0; i < count; ++i) {
    // Room for 1024 characters and the terminator.
    wchar_t buf[1025] = {};
    Item item{};
    item.mask = kTextMask;
    item.pszText = buf;
    item.cchTextMax = 1025;
    SendMessageW(w, kGet, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    const std::wstring text = texts.Text(number + static_cast<int>(i), buf);
    // With only the text bit in the mask, the item's other attributes, such as image, width or
    // data, stay as they are.
    item.mask = kTextMask;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(w, kSet, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

void TranslateTabs(HWND w, int number, ITextSource& texts) {
  TranslateTextItems<TCITEMW, TCIF_TEXT, TCM_GETITEMW, TCM_SETITEMW>(w, SendMessageW(w, TCM_GETITEMCOUNT, 0, 0),
                                                                       number, texts);
}

void TranslateHeader(HWND w, int number, ITextSource& texts) {
  TranslateTextItems<HDITEMW, HDI_TEXT, HDM_GETITEMW, HDM_SETITEMW>(w, SendMessageW(w, HDM_GETITEMCOUNT, 0, 0),
                                                                      number, texts);
}

void TranslateColumns(HWND w, int number, ITextSource& texts) {
  // A list view counts its columns in its header.
  HWND header = reinterpret_cast<HWND>(SendMessageW(w, LVM_GETHEADER, 0, 0));
  // Without a header window the count is 0 and no column is touched.
  const LRESULT count = header ? SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) : 0;
  TranslateTextItems<LVCOLUMNW, LVCF_TEXT, LVM_GETCOLUMNW, LVM_SETCOLUMNW>(w, count, number, texts);
}

// Every node, children included, from number + its absolute index (the
// nodes counted from the first root in display order of a fully
// expanded tree).
void TranslateTree(HWND w, int number, ITextSource& texts) {
  int index = 0;
  HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessageW(w, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  while (node) {
    wchar_t buf[1025] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = buf;
    item.cchTextMax = 1025;
    SendMessageW(w, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The index moves on for each node, collapsed ones included. With number 200 and roots A
    // (child A1) and B, A takes 200, A1 201 and B 202.
    const std::wstring text = texts.Text(number + index++, buf);
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(w, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // Next in pre-order: first child, else next sibling of the node or of
    // its nearest ancestor that has one.
    HTREEITEM next = reinterpret_cast<HTREEITEM>(
        SendMessageW(w, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(node)));
    // From A1, the last child of A, there is neither child nor sibling, so node climbs to A, whose
    // sibling B is next. After the last root the climb ends with both handles null, which also
    // ends the outer loop.
    while (!next && node) {
      next = reinterpret_cast<HTREEITEM>(SendMessageW(w, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(node)));
      if (!next)
        node = reinterpret_cast<HTREEITEM>(SendMessageW(w, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(node)));
    }
    node = next;
  }
}

void TranslateToolBar(HWND w, int number, ITextSource& texts) {
  // A tool bar that carries a number itself words its buttons in order.
  const LRESULT count = SendMessageW(w, TB_BUTTONCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    TBBUTTON button{};
    if (!SendMessageW(w, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button))) continue;
    // A separator has no text but still uses up its index: with number 300, a button, a separator
    // and a button take 300 and 302.
    if (button.fsStyle & BTNS_SEP) continue;
    wchar_t buf[1025] = {};
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = buf;
    info.cchText = 1025;
    // TB_GETBUTTON above goes by position, but this message and the one that sets the text go by
    // command id, so the ids on the bar must be distinct.
    SendMessageW(w, TB_GETBUTTONINFOW, static_cast<WPARAM>(button.idCommand), reinterpret_cast<LPARAM>(&info));
    const std::wstring text = texts.Text(number + static_cast<int>(i), buf);
    info.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(w, TB_SETBUTTONINFOW, static_cast<WPARAM>(button.idCommand), reinterpret_cast<LPARAM>(&info));
  }
}

void TranslateRadioGroup(HWND w, int number, ITextSource& texts) {
  SetText(w, texts.Text(number, WindowText(w)));
  // Counts radio buttons only, so other children use up no number: a group numbered 100 words its
  // radio buttons from 101 on, whatever stands between them.
  int i = 0;
  // The walk follows the z-order of the children, so restacking the radio buttons changes which
  // number each one gets.
  for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!SameClass(ClassOf(child), WC_BUTTONW)) continue;
    // Check boxes, push buttons and group boxes are of the Button class as well; only the type
    // bits of the style tell them apart.
    const LONG_PTR type = GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
    if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON) continue;
    SetText(child, texts.Text(number + 1 + i++, WindowText(child)));
  }
}

bool InsideRadioGroup(HWND w) {
  // Looks at the direct parent only; a control nested deeper in the group does not count as inside
  // it.
  HWND parent = GetParent(w);
  return parent && GetPropW(parent, kRadioGroupProp);
}

void TranslateControl(HWND w, ITextSource& texts, TFormTexts* formTexts) {
  // The hotkey number wins when a window carries both. A window with neither is left alone, though
  // its children are still visited, as the pass lists them separately.
  const int hotkeyNumber = HotkeyTextNumber(w);
  const int number = hotkeyNumber ? hotkeyNumber : TextNumber(w);
  if (!number) return;
  if (formTexts) {
    std::wstring hint = texts.Hint(number);
    if (!hint.empty()) formTexts->SetHint(w, std::move(hint));
  }
  if (hotkeyNumber) {
    // Returns before the class branches, which would otherwise write a text over the content of
    // the edit.
    SendMessageW(w, WM_TranslateKeyList(), static_cast<WPARAM>(hotkeyNumber), 0);
    return;
  }
  const std::wstring cls = ClassOf(w);
  // Tested before the class, because a group that is itself a Button would otherwise get its
  // caption alone and its radio buttons no text.
  if (GetPropW(w, kRadioGroupProp)) {
    TranslateRadioGroup(w, number, texts);
  } else if (SameClass(cls, WC_EDITW) || SameClass(cls, WC_BUTTONW) || SameClass(cls, WC_STATICW) ||
             SameClass(cls, L"RICHEDIT50W") || SameClass(cls, L"RichEdit20W")) {
    // Radio buttons of a radio group are worded by the group.
    if (!InsideRadioGroup(w)) SetText(w, texts.Text(number, WindowText(w)));
  } else if (SameClass(cls, WC_COMBOBOXW)) {
    TranslateList(w, number, texts, true);
  } else if (SameClass(cls, WC_LISTBOXW)) {
    TranslateList(w, number, texts, false);
  } else if (SameClass(cls, WC_TABCONTROLW)) {
    TranslateTabs(w, number, texts);
  } else if (SameClass(cls, WC_LISTVIEWW)) {
    TranslateColumns(w, number, texts);
  } else if (SameClass(cls, WC_TREEVIEWW)) {
    TranslateTree(w, number, texts);
  } else if (SameClass(cls, WC_HEADERW)) {
    TranslateHeader(w, number, texts);
  } else if (SameClass(cls, TOOLBARCLASSNAMEW)) {
    TranslateToolBar(w, number, texts);
  } else {
    // Panels and the window layer's own controls word their caption.
    SetText(w, texts.Text(number, WindowText(w)));
  }
}

TFormTexts* FormTextsOf(HWND w) {
  // A frame may lie several parents deep, so the form is sought at the root window. With no form
  // there, the result is null and TranslateControl skips the hints.
  TUniForm* form = TUniForm::FromHandle(GetAncestor(w, GA_ROOT));
  return form ? &form->Texts() : nullptr;
}

// EnumChildWindows cannot carry an exception through the system: the
// pass collects the windows first and words them afterwards.
void TranslateDescendants(HWND root, ITextSource& texts, TFormTexts* formTexts) {
  std::vector<HWND> children;
  // The system lists descendants of every depth, so TranslateControl need not recurse.
  EnumChildWindows(
      root,
      [](HWND w, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  // Wording one window runs window procedures, which may destroy another one in the list, so each
  // handle is checked at its turn.
  for (HWND w : children)
    if (IsWindow(w)) TranslateControl(w, texts, formTexts);
}

}  // namespace

void SetTextNumber(HWND control, int number) {
  // The number itself is stored in the handle value; nothing is allocated, so there is nothing to
  // free.
  SetPropW(control, kNumberProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(number)));
}

int TextNumber(HWND control) {
  // A missing property reads as null and so as 0, which is why 0 cannot serve as a text number.
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(control, kNumberProp)));
}

void SetHotkeyTextNumber(HWND hotkeyEdit, int number) {
  SetPropW(hotkeyEdit, kHotkeyProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(number)));
}

int HotkeyTextNumber(HWND control) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(control, kHotkeyProp)));
}

UINT WM_TranslateKeyList() {
  // The system gives the same id for the same string, so sender and receiver agree without a fixed
  // constant. The static registers it once.
  static const UINT message = RegisterWindowMessageW(L"Quillorymatic.TranslateKeyList");
  return message;
}

void SetRadioGroup(HWND group, bool isGroup) {
  if (isGroup)
    SetPropW(group, kRadioGroupProp, reinterpret_cast<HANDLE>(1));
  else
    RemovePropW(group, kRadioGroupProp);
}

void AddMenuItemText(TUniForm& form, HMENU menu, UINT commandId, int number) {
  // The item keeps the menu handle and the command id, not a position, so the entry may move
  // within the menu. The handle must stay valid as long as passes run over the form.
  form.Texts().AddItem(
      {number,
       [menu, commandId] {
         MENUITEMINFOW info{};
         info.cbSize = sizeof info;
         info.fMask = MIIM_STRING;
         // With no buffer given, this call only fetches the length. A missing entry yields an
         // empty text.
         if (!GetMenuItemInfoW(menu, commandId, FALSE, &info)) return std::wstring();
         std::wstring text(info.cch + 1, L'\0');
         info.dwTypeData = text.data();
         // The count passed in includes the terminator; the one that comes back does not, and
         // trims the string to the text.
         info.cch += 1;
         GetMenuItemInfoW(menu, commandId, FALSE, &info);
         text.resize(info.cch);
         return text;
       },
       [menu, commandId](const std::wstring& text) {
         MENUITEMINFOW info{};
         info.cbSize = sizeof info;
         info.fMask = MIIM_STRING;
         info.dwTypeData = const_cast<wchar_t*>(text.c_str());
         SetMenuItemInfoW(menu, commandId, FALSE, &info);
       }});
}

void AddToolButtonText(TUniForm& form, HWND toolBar, int commandId, int number) {
  // As with menu entries, the button is found by command id at each pass, so its wording is read
  // fresh and the tool bar must still exist then.
  form.Texts().AddItem(
      {number,
       [toolBar, commandId] {
         wchar_t buf[1025] = {};
         TBBUTTONINFOW info{};
         info.cbSize = sizeof info;
         info.dwMask = TBIF_TEXT;
         info.pszText = buf;
         info.cchText = 1025;
         SendMessageW(toolBar, TB_GETBUTTONINFOW, static_cast<WPARAM>(commandId), reinterpret_cast<LPARAM>(&info));
         return std::wstring(buf);
       },
       [toolBar, commandId](const std::wstring& text) {
         TBBUTTONINFOW info{};
         info.cbSize = sizeof info;
         info.dwMask = TBIF_TEXT;
         info.pszText = const_cast<wchar_t*>(text.c_str());
         SendMessageW(toolBar, TB_SETBUTTONINFOW, static_cast<WPARAM>(commandId), reinterpret_cast<LPARAM>(&info));
       }});
}

void TranslateForm(TUniForm& form, ITextSource& texts) {
  // Tag 0 stands for no number and leaves the caption as it is.
  if (form.Tag() != 0) form.SetCaption(texts.Text(form.Tag(), form.Caption()));
  TranslateDescendants(form.Handle(), texts, &form.Texts());
  for (const TFormTexts::TTextItem& item : form.Texts().Items())
    if (item.number != 0) item.set(texts.Text(item.number, item.get()));
}

void TranslateFrame(HWND frame, ITextSource& texts) {
  if (!frame) return;
  // The hints of the frame's controls are kept by the form around it.
  TranslateDescendants(frame, texts, FormTextsOf(frame));
}

namespace {

// The interface language as the translation pass reads it.
class TLanguageTexts : public ITextSource {
 public:
  explicit TLanguageTexts(TFTLanguage& language) : language_(language) {}

  std::wstring Text(int number, const std::wstring& current) override {
    // The current wording goes along as the default for a number without a text.
    return ToW(language_.GetStringDef(number, FromW(current)));
  }
  std::wstring Hint(int number) override { return ToW(language_.GetHintText(number)); }

 private:
  // Not owned; the adapter lives on the stack for a single pass.
  TFTLanguage& language_;
};

}  // namespace

void TranslateComponent(TFTLanguage& language, TUniForm* form) {
  if (!form || !language.CanTranslate()) return;
  TLanguageTexts texts(language);
  try {
    // An exception ends the pass midway: what was worded before it keeps its new text, the rest
    // its old one.
    TranslateForm(*form, texts);
  } catch (const std::exception& e) {
    language.ReportReadError(std::string("translating a form: ") + e.what());
  }
}

void TranslateFrame(TFTLanguage& language, HWND frame) {
  if (!frame || !language.CanTranslate()) return;
  TLanguageTexts texts(language);
  try {
    // The argument types select the overload that takes an ITextSource, so this is no recursion.
    TranslateFrame(frame, texts);
  } catch (const std::exception& e) {
    language.ReportReadError(std::string("translating a frame: ") + e.what());
  }
}

}  // namespace qym
