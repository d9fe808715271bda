/*
 * Picks the macro table rows a menu may show and arranges them as a tree of entries in one pass
 * over the table. BuildMacroMenu filters each row through IsMacroInMenu and the kinds mask, then
 * asks GetMacroMenuGroup for its submenu and IsSeparatorAfterMacro for a line behind it. The case
 * labels and the separator list hold row indexes, so they must change together with the order of
 * the table. No state is kept between calls.
 */
#include "macros/macro_menus.h"

#include <stdexcept>

#include "macros/macro_table.h"

namespace qym::macros {
namespace {

struct TLdapRow {
  int TextId;
  const char16_t* Attribute;
};
constexpr TLdapRow kLdapRows[8] = {{2000, u"name"},          {2001, u"mail"},          {2002, u"mailNickname"},
                                   {2003, u"telephoneNumber"}, {2004, u"streetAddress"}, {2005, u"postalCode"},
                                   {2006, u"l"},             {2007, u""}};

// Row indexes, searched in full and in no particular order; the closing 0 is row 0, not an end
// mark.
constexpr int kSeparatorAfter[] = {30, 33, 35, 21, 40, 0};

TMacroMenuEntry Separator() { return {TMacroMenuEntry::Separator, kMenuSeparatorTag, 0, -1, {}}; }

}  // namespace

bool IsMacroInMenu(int index, const TMacroMenuSwitches& switches) {
  if (index < 0 || index >= kMacroCount) throw std::out_of_range("macro menu index");
  // This test comes before the switches, so AllMacros cannot bring back a row the table itself
  // keeps out of menus.
  if (!MacroTable(index).InMenu) return false;
  if (switches.AllMacros) return true;
  if (index == 51) return false;
  if (GetMacroMenuGroup(index) == 1600) return switches.FormMacros;
  return true;
}

int GetMacroMenuGroup(int index) {
  switch (index) {
    case 0: case 11: case 12: case 13: case 14: return 1623;
    case 1: case 2: case 40: case 48: case 49: case 50: return 1621;
    case 3: case 4: case 15: case 24: case 25: case 26: case 51: return 1620;
    case 6: case 18: case 22: case 23: return 1199;
    case 7: case 8: case 9: return 1198;
    case 10: case 16: case 17: case 52: return 1622;
    case 19: case 20: case 21: case 27: case 28: return 1197;
    default:
      if (index >= 29 && index <= 39) return 1194;
      if (index >= 41 && index <= 47) return 1600;
      return 0;
  }
}

bool IsSeparatorAfterMacro(int index) {
  for (int i : kSeparatorAfter)
    if (i == index) return true;
  return false;
}

int GetLdapMenuStringId(int index) { return index >= 0 && index < 8 ? kLdapRows[index].TextId : -1; }

std::u16string GetLdapAttributeName(int index) {
  return index >= 0 && index < 8 ? std::u16string(kLdapRows[index].Attribute) : std::u16string();
}

std::vector<TMacroMenuEntry> BuildMacroMenu(TMacroKinds kinds, const TMacroMenuSwitches& switches) {
  std::vector<TMacroMenuEntry> menu;
  menu.push_back(Separator());
  for (int i = 0; i < kMacroCount; ++i) {
    const MacroDataRec& row = MacroTable(i);
    // The limit of 15 is tested before the shift, since the mask has 16 bits and a large shift
    // count would be undefined. With kinds 515 (512 + 2 + 1) only kinds 0, 1 and 9 pass.
    if (!IsMacroInMenu(i, switches) || row.Kind > 15 || !(kinds & (1u << row.Kind))) continue;
    TMacroMenuEntry entry{TMacroMenuEntry::Macro, i, row.MenuStringId, -1, {}};
    const int group = GetMacroMenuGroup(i);
    if (group != 0) {
      auto found = menu.begin();
      while (found != menu.end() && !(found->Kind == TMacroMenuEntry::Group && found->Tag == group)) ++found;
      // A group appears only once a row of it has passed the filter, so no submenu is empty. Rows
      // 0, 1 and 3 create 1623, 1621 and 1620 in turn, which leaves 1620 on top. The insertion
      // invalidates iterators, so `found` is taken anew from its result.
      if (found == menu.end()) found = menu.insert(menu.begin(), {TMacroMenuEntry::Group, group, group, -1, {}});
      found->Children.push_back(std::move(entry));
      if (IsSeparatorAfterMacro(i)) found->Children.push_back(Separator());
      continue;
    }
    if (i == kLdapMacroRow) {
      for (int r = 0; r < 8; ++r) {
        entry.Children.push_back({TMacroMenuEntry::DirectoryRow, 0, kLdapRows[r].TextId, r, {}});
        // Sets the last directory row apart from the seven before it.
        if (r == 6) entry.Children.push_back(Separator());
      }
      menu.insert(menu.begin(), std::move(entry));
    } else {
      menu.push_back(std::move(entry));
    }
    if (IsSeparatorAfterMacro(i)) menu.push_back(Separator());
  }
  return menu;
}

std::u16string BareMacroText(int index) {
  // An index outside the table gives empty text here, whereas IsMacroInMenu throws for it.
  if (index < 0 || index >= kMacroCount) return {};
  return u"{#" + std::u16string(MacroTable(index).Keyword) + u"}";
}

std::u16string LdapMacroText(int row) {
  const std::u16string name = GetLdapAttributeName(row);
  if (name.empty()) return {};
  return u"{#" + std::u16string(MacroTable(kLdapMacroRow).Keyword) + u" " + name + u"}";
}

}  // namespace qym::macros
