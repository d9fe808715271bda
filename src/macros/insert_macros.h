// The macros the engine runs with the phrase store: "insert" (with its
// aliases "phrase" and "var") puts another phrase or a variable's value
// into the output, chosen by autotext (one at once, several from a menu at
// the caret, one at random, a folder's items as a menu, the choice of an
// "-inherit" insert remembered for the output); "msgbox" asks with the
// system's message box and inserts the phrase of the pressed button;
// "setvar", "setphrase" and "explode" change, create or delete items while
// a phrase is output.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "macros/macro_handlers.h"
#include "macros/phrase_choice_port.h"

namespace qym::macros {

// Formats of `ChoosePhrase` and `GetPhraseTextForInsert`.
enum TInsertFormat : int { ifPlain = 0, ifRtf = 1, ifHtml = 3 };

// The wait of an insert macro in key-by-key mode before it chooses: 3.5 ms
// for every character typed so far, rounded up, at least 40 and at most
// 1200 ms.
int InsertMenuWaitMs(int32_t typedChars);

// `GetPhraseTextForInsert`: a phrase's RTF, HTML or plain text with the
// folder additions; a variable's value as decimal text; else nothing.
std::u16string GetPhraseTextForInsert(IMacroItem& item, int format);

// The entries of the choice menu for the items found (`AddPhraseMenuItem`):
// a single folder gives its direct children in order; several items give
// their phrases and variables first in reverse order, then their folders in
// order. Folders whose "showinpopup" is off are left out; a shown folder
// brings its children as a submenu.
std::vector<TChoiceEntry> BuildChoiceEntries(const std::vector<IMacroItem*>& items);

// The message box's buttons for the options given.
struct TMsgBoxOptions {
  std::u16string Head, Text, Yes, No, Ok, Cancel;
  bool HasYesOrNo = false;  // "-yes" or "-no" with a value
  bool HasCancel = false;   // "-cancel", with or without a value
  bool DefaultNo = false, DefaultCancel = false;
};
TMsgBoxOptions ParseMsgBoxOptions(const std::u16string& params);
uint32_t MsgBoxFlags(const TMsgBoxOptions& options);

struct TSetVarOptions {
  std::u16string Var;
  std::optional<int32_t> Value, Increment;
};
TSetVarOptions ParseSetVarOptions(const std::u16string& params);

struct TSetPhraseOptions {
  std::u16string Folder, Description, Content, Autotext;
};
TSetPhraseOptions ParseSetPhraseOptions(const std::u16string& params);

struct TExplodeOptions {
  std::u16string Text, Delimiters, Folder;
};
TExplodeOptions ParseExplodeOptions(const std::u16string& params);

// What the insert macros need besides the engine: the menu and message
// box, and a random number below a bound (none: the clock-seeded
// generator).
struct TInsertPorts {
  IPhraseChoice& Choice;
  std::function<uint32_t(uint32_t bound)> Random;
};

class TInsertMacros {
 public:
  explicit TInsertMacros(TInsertPorts ports);

  // Gives the insert, msgbox, setvar, setphrase and explode rows their
  // handlers.
  void RegisterAll(TMacroHandlers& handlers);

  // `ChoosePhrase`: the chosen item or none; sets `MacroResult` to its text
  // in `format` where a choice was shown or single, `MacroError` 1164 for
  // no items, 1161 for an empty menu, 1163 for a closed menu. With the
  // target's activation, keys reach the menu while it is open.
  IMacroItem* ChoosePhrase(const std::vector<IMacroItem*>& items, int format, WindowHandle window, bool random,
                           TMacroState& state, ITargetActivation* target = nullptr);

 private:
  bool Insert(TMacroCall& call);
  bool SetVar(TMacroCall& call);
  bool SetPhrase(TMacroCall& call);
  bool Explode(TMacroCall& call);
  // `ResolveInsertMacro`: the autotext an insert or msgbox macro stands for.
  std::u16string ResolveInsertMacro(TMacroCall& call);
  uint32_t RandomBelow(uint32_t bound);

  TInsertPorts ports_;
};

}  // namespace qym::macros
