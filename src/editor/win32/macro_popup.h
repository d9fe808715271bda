// `TMacroPopup`, the program's menu of macros as a popup: the macros of
// the kinds asked for, grouped as the macro table groups them, each with
// its syntax as its hint. The phrase frame's "Add macro" and the edits of
// the text-addition dialog open it; choosing an entry hands its text to
// the caller, the bare macro for the user to complete.
#pragma once

#include <functional>
#include <string>

#include "controls/unicode/uni_menus.h"
#include "macros/macro_menus.h"

namespace qym {

// Empties `root` and fills it; `insert` gets the table row of the chosen
// macro and the text to insert.
void FillMacroPopup(TUniMenuItem& root, macros::TMacroKinds kinds, const macros::TMacroMenuSwitches& switches,
                    const std::function<void(int row, const std::u16string& text)>& insert);

}  // namespace qym
