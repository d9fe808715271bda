// The insert-macro menus as built from the macro table: the submenus in the
// order users know them, the entries each kind set keeps, the switches
// that open the menu further, and the text a chosen entry inserts.
#include "macros/macro_menus.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "macros/macro_table.h"

namespace qym::macros {
namespace {

// The menu as one line: groups by text number with their entries by
// keyword, "|" for a separator, the directory entry as "adldap(8)".
std::string Describe(const std::vector<TMacroMenuEntry>& entries) {
  // Submenus are described by calling this function again, so one string comparison checks order,
  // grouping and separators together.
  std::string out;
  for (const TMacroMenuEntry& e : entries) {
    if (!out.empty()) out += ' ';
    switch (e.Kind) {
      case TMacroMenuEntry::Separator: out += '|'; break;
      case TMacroMenuEntry::Group: out += std::to_string(e.Tag) + "[" + Describe(e.Children) + "]"; break;
      case TMacroMenuEntry::DirectoryRow: out += std::to_string(e.TextId); break;
      case TMacroMenuEntry::Macro: {
        // For a macro entry the tag is its row in the macro table, while for a group it is the
        // text number of the caption.
        const std::u16string keyword = MacroTable(e.Tag).Keyword;
        // The key macro has no keyword and is shown as "key". The others are narrowed character by
        // character, which is enough for ASCII keywords.
        out += keyword.empty() ? std::string("key") : std::string(keyword.begin(), keyword.end());
        if (!e.Children.empty()) out += "(" + std::to_string(e.Children.size()) + ")";
        break;
      }
    }
  }
  return out;
}

TEST(MacroMenus, AllKindsWithoutSwitches) {
  // With both switches off there is neither a 1600 group nor a cond entry, and the menu still ends
  // in a separator.
  EXPECT_EQ(Describe(BuildMacroMenu(kAllMacroKinds, {})),
            "1194[length substr | trim trimleft trimright | replace pos | lowercase uppercase lowercasefirst "
            "uppercasefirst] 1197[open openfolder url | textfile imgfile] 1622[insert setvar setphrase] "
            "1198[clipboard insertclipboard setclipboard] 1199[mail run env focus] adldap(9) "
            "1620[rnd calc msgbox sleep loop pasteoptions] 1621[cursor asc key | setlayout getlayout] "
            "1623[input | datetime calendar] |");
}

// A group stands where its first entry that passes the kinds puts it.
TEST(MacroMenus, KindSetsOfTheFrameAndOfEditFields) {
  // With only env left in it, group 1199 comes before 1622 and 1198, which it follows in the full
  // menu.
  EXPECT_EQ(Describe(BuildMacroMenu(kEditFieldKinds, {})),
            "1194[length substr | trim trimleft trimright | replace pos | lowercase uppercase lowercasefirst "
            "uppercasefirst] 1197[textfile] 1199[env] 1622[insert setvar setphrase] 1198[clipboard insertclipboard] "
            "adldap(9) 1620[rnd calc msgbox] 1621[asc getlayout] 1623[input | datetime calendar] |");
  // None of the entries in 1622 pass here, so the group is left out and not shown empty.
  EXPECT_EQ(Describe(BuildMacroMenu(kValueAndFormKinds, {})),
            "1194[length substr | trim trimleft trimright | replace pos | lowercase uppercase lowercasefirst "
            "uppercasefirst] 1197[textfile] 1199[env] 1198[clipboard insertclipboard] adldap(9) 1620[rnd calc] "
            "1621[asc getlayout] 1623[input | datetime calendar] |");
  EXPECT_EQ(Describe(BuildMacroMenu(uint16_t(1u << 15), {})), "|") << "no kind of any entry: only the separator";
}

TEST(MacroMenus, SwitchesOpenTheFormsAndTheHiddenMacros) {
  const std::string form = Describe(BuildMacroMenu(kAllMacroKinds, {false, true}));
  // Searching backwards from position 0 can match only at the start, so this checks that the form
  // group comes first.
  EXPECT_EQ(form.rfind("1600[form formtext formseparator formeditbox formcheckbox formcombobox] 1194[", 0), 0u) << form;
  EXPECT_EQ(form.find("cond"), std::string::npos);
  // The first switch alone opens the form group as well and adds cond at the end of its group.
  const std::string hidden = Describe(BuildMacroMenu(kAllMacroKinds, {true, false}));
  EXPECT_EQ(hidden.rfind("1600[", 0), 0u) << hidden;
  EXPECT_NE(hidden.find("pasteoptions cond]"), std::string::npos) << hidden;
  // The blanks around date and time keep datetime from counting as a match.
  for (const char* never : {" date ", " time ", "formradiogroup", "convertlayout", "explode"})
    EXPECT_EQ(hidden.find(never), std::string::npos) << never;
  // Row 53 lies outside the table and throws here, while BareMacroText answers the same row with
  // an empty text.
  EXPECT_THROW(IsMacroInMenu(53, {}), std::out_of_range);
}

TEST(MacroMenus, DirectoryRowsAndInsertedTexts) {
  const std::vector<TMacroMenuEntry> menu = BuildMacroMenu(kAllMacroKinds, {});
  // Five groups come before the directory entry in the full menu. The assertion ends the test if
  // that order changes, before the children of some other entry are compared.
  const TMacroMenuEntry& ldap = menu[5];
  ASSERT_EQ(ldap.Tag, kLdapMacroRow);
  std::vector<int> texts;
  // A separator is written as 0, so its place among the text numbers is checked too.
  for (const TMacroMenuEntry& row : ldap.Children) texts.push_back(row.Kind == TMacroMenuEntry::Separator ? 0 : row.TextId);
  EXPECT_EQ(texts, (std::vector<int>{2000, 2001, 2002, 2003, 2004, 2005, 2006, 0, 2007}));
  EXPECT_EQ(LdapMacroText(1), u"{#adldap mail}");
  EXPECT_EQ(LdapMacroText(7), u"") << "the last row asks by dialog";
  // Eight rows are numbered 0 to 7, as the separator does not count, so 8 is the first number out
  // of range. The lookups answer a bad number with -1 or an empty text and do not throw.
  EXPECT_EQ(GetLdapMenuStringId(8), -1);
  EXPECT_EQ(GetLdapAttributeName(-1), u"");

  EXPECT_EQ(BareMacroText(1), u"{#cursor}");
  EXPECT_EQ(BareMacroText(11), u"{#datetime}");
  EXPECT_EQ(BareMacroText(40), u"{#}") << "the key macro: the key's name goes between";
  EXPECT_EQ(BareMacroText(53), u"");
}

}  // namespace
}  // namespace qym::macros
