// Text numbers on the window layer, for the interface translator: a form
// carries its caption's number as its tag, every child window may carry
// one, and the parts of a form that are not windows (menu entries, tool
// buttons, dialog titles) are registered with the form as text items.
// Captions are read and written as UTF-16 throughout.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qym {

class TFTLanguage;
class TUniForm;

// The text number of a child window (0: none), kept as a window property.
void SetTextNumber(HWND control, int number);
int TextNumber(HWND control);

// A hotkey edit carries its number as its hotkey tag; the translator sets
// its hint and then sends it WM_TranslateKeyList (WParam: the number) so
// it re-words its key list, and nothing else.
void SetHotkeyTextNumber(HWND hotkeyEdit, int number);
int HotkeyTextNumber(HWND control);
UINT WM_TranslateKeyList();

// Marks a window as a radio group: its caption takes the number, the
// radio buttons inside it (in child order) number + 1 + i.
void SetRadioGroup(HWND group, bool isGroup = true);

// What a form keeps for the translator besides its windows.
class TFormTexts {
 public:
  struct TTextItem {
    int number;
    std::function<std::wstring()> get;
    std::function<void(const std::wstring&)> set;
  };

  void AddItem(TTextItem item) { items_.push_back(std::move(item)); }
  const std::vector<TTextItem>& Items() const { return items_; }

  void SetHint(HWND control, std::wstring hint) { hints_[control] = std::move(hint); }
  std::wstring Hint(HWND control) const {
    auto it = hints_.find(control);
    return it == hints_.end() ? std::wstring() : it->second;
  }

 private:
  std::vector<TTextItem> items_;
  std::map<HWND, std::wstring> hints_;
};

// Registers the caption of a menu entry (by command id) and of a tool
// button (by command id) as text items of the form.
void AddMenuItemText(TUniForm& form, HMENU menu, UINT commandId, int number);
void AddToolButtonText(TUniForm& form, HWND toolBar, int commandId, int number);

// Where the translation pass takes its texts.
class ITextSource {
 public:
  virtual ~ITextSource() = default;
  // The text of `number`, cut before "{HINT}", or `current` when the
  // language has none. May raise; the pass then ends.
  virtual std::wstring Text(int number, const std::wstring& current) = 0;
  // The hint that text `number` names; empty when none.
  virtual std::wstring Hint(int number) = 0;
};

// Translates a form: its caption by its tag, then every child window by
// its text number and kind, then its text items. A raised error ends the
// pass and reaches the caller.
void TranslateForm(TUniForm& form, ITextSource& texts);
// Translates a frame: a child window and everything inside it.
void TranslateFrame(HWND frame, ITextSource& texts);

// Translates a form and every control it holds into the interface
// language (`TranslateComponent`); nothing without a form, a language
// library or a selected language. A failure goes to the language's error
// report and ends the pass.
void TranslateComponent(TFTLanguage& language, TUniForm* form);
// The same for a frame: a child window and everything inside it.
void TranslateFrame(TFTLanguage& language, HWND frame);

}  // namespace qym
