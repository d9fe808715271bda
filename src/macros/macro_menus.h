// The insert-macro menus as data: which rows of the macro table a menu
// offers for a set of macro kinds, in which submenu and with which
// separators, and the text a chosen entry puts into the phrase. The window
// side turns the entries into menu items; keeping the order rules here
// lets them be checked without windows.
//
// The submenus stand in the reverse order of their first use (a new group
// goes on top of the menu), as users of the program know them. An entry
// whose insertion dialog the program does not have gives the macro's bare
// text ("{#" keyword "}") for the user to complete in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qym::macros {

// Bit k for macro kind k; kinds above 15 never match.
using TMacroKinds = uint16_t;
inline constexpr TMacroKinds kAllMacroKinds = 1023;  // the phrase frame's plain text
inline constexpr TMacroKinds kValueAndFormKinds = 515;  // formatted text
inline constexpr TMacroKinds kEditFieldKinds = 519;  // edit fields of dialogs

// The two switches of the command line that open the menu further:
// "-hidden" every macro, "-form" the form macros.
struct TMacroMenuSwitches {
  bool AllMacros = false;
  bool FormMacros = false;
};

inline constexpr int kMenuSeparatorTag = 1800;
inline constexpr int kLdapMacroRow = 5;

// `IsMacroInMenu`; raises std::out_of_range for an index outside the table.
bool IsMacroInMenu(int index, const TMacroMenuSwitches& switches);
// `GetMacroMenuGroup`: the text number of the row's submenu, 0 for the top.
int GetMacroMenuGroup(int index);
bool IsSeparatorAfterMacro(int index);
// The directory rows: text numbers 2000 to 2007 (-1 outside 0..7) and
// attribute names (empty for the last row, which asks by dialog).
int GetLdapMenuStringId(int index);
std::u16string GetLdapAttributeName(int index);

// One entry of a macro menu. A macro entry's tag is its table row, a group
// item's its text number, a separator's 1800; directory rows carry their
// row number in `LdapRow`.
struct TMacroMenuEntry {
  enum TKind : uint8_t { Macro, Group, Separator, DirectoryRow };
  TKind Kind = Macro;
  int Tag = 0;
  int TextId = 0;
  int LdapRow = -1;
  std::vector<TMacroMenuEntry> Children;
  bool operator==(const TMacroMenuEntry&) const = default;
};

// `BuildMacroMenu`: the entries of a menu for `kinds`, top to bottom. The
// first separator (which ends up last) is there as in every menu of the
// program; the window drops separators at an edge or beside another.
std::vector<TMacroMenuEntry> BuildMacroMenu(TMacroKinds kinds, const TMacroMenuSwitches& switches);

// The text a macro entry inserts without a dialog: "{#" keyword "}" (the
// key macro, which has no keyword, gives "{#}" for the key's name to be
// typed in); empty outside the table.
std::u16string BareMacroText(int index);
// The text of a directory row: "{#adldap " name "}", or empty for the row
// that asks by dialog.
std::u16string LdapMacroText(int row);

}  // namespace qym::macros
