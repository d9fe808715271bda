/*
 * Turns the entries of the macro menu into popup menu items, walking nested lists by recursion.
 * BuildMacroMenu decides what the menu holds; the code here maps each kind of entry to a
 * separator, a submenu or an item that can be chosen. Those items outlive the call that made them,
 * so their handlers carry copies of the caller's insert function and of the row number, and the
 * text is made at the click.
 */
#include "editor/win32/macro_popup.h"

#include <vector>

#include "controls/unicode/uni_forms.h"
#include "macros/macro_table.h"
#include "services/translator.h"

namespace qym {
namespace {

// English words of the macro menus' text numbers, for a language library
// that lacks one.
std::wstring MacroMenuText(int number, const std::u16string& fallback) {
  return ToW(Translator().GetStringDef(number, fallback));
}

}  // namespace

void FillMacroPopup(TUniMenuItem& root, macros::TMacroKinds kinds, const macros::TMacroMenuSwitches& switches,
                    const std::function<void(int row, const std::u16string& text)>& insert) {
  root.Clear();
  const auto entries = macros::BuildMacroMenu(kinds, switches);
  // Held in a std::function so that the lambda can call itself for submenus. It can capture by
  // reference because it runs only before this function returns.
  std::function<void(TUniMenuItem&, const std::vector<macros::TMacroMenuEntry>&)> add =
      [&](TUniMenuItem& menu, const std::vector<macros::TMacroMenuEntry>& list) {
        for (const macros::TMacroMenuEntry& e : list) {
          switch (e.Kind) {
            case macros::TMacroMenuEntry::Separator:
              menu.AddSeparator();
              break;
            case macros::TMacroMenuEntry::Group: {
              TUniMenuItem& group = menu.Add(MacroMenuText(e.TextId, u"Macros"));
              add(group, e.Children);
              break;
            }
            case macros::TMacroMenuEntry::DirectoryRow: {
              // Copied out because the handler runs after entries is gone; capturing e would leave
              // it a dangling reference.
              const int row = e.LdapRow;
              menu.Add(MacroMenuText(e.TextId, macros::GetLdapAttributeName(row).empty() ? u"Other field..."
                                                                                  : macros::GetLdapAttributeName(row)),
                       scNone, [insert, row](TUniMenuItem&) {
                         // The row that asks by dialog gives the bare macro
                         // until the program has the directory dialog.
                         const std::u16string text = macros::LdapMacroText(row);
                         // The caller gets kLdapMacroRow as the table row whichever field was
                         // chosen; the field itself shows only in the text.
                         insert(macros::kLdapMacroRow,
                                text.empty() ? macros::BareMacroText(macros::kLdapMacroRow) : text);
                       });
              break;
            }
            case macros::TMacroMenuEntry::Macro: {
              const macros::MacroDataRec& row = macros::MacroTable(e.Tag);
              const std::u16string fallback = *row.Keyword ? std::u16string(row.Keyword) : std::u16string(u"key");
              // A macro with children becomes a submenu without a handler or hint of its own; only
              // its children can be chosen.
              if (!e.Children.empty()) {
                TUniMenuItem& sub = menu.Add(MacroMenuText(e.TextId, fallback));
                add(sub, e.Children);
                break;
              }
              const int index = e.Tag;
              TUniMenuItem& item = menu.Add(MacroMenuText(e.TextId, fallback), scNone, [insert, index](TUniMenuItem&) {
                // No insertion dialog yet: the bare macro for the user to
                // complete.
                insert(index, macros::BareMacroText(index));
              });
              item.SetHint(MacroMenuText(row.HintStringId, row.Syntax));
              break;
            }
          }
        }
      };
  add(root, entries);
}

}  // namespace qym
