/*
 * Computes the read and write lists of an item and hands them to the store, which accepts or
 * refuses them with a code. The one-click presets and the dialog both build a complete
 * TAccessLists first, then ask the item to take it, and touch inheritance only after pcAllowed.
 * The dialog cleans its six lists before merging them, since the merge compares names as they
 * stand and would take " bob" and "bob" for two names.
 */
#include "editor/access_rights.h"

#include "base/char_class.h"
#include "base/wide_case.h"
#include "store/folders.h"
#include "store/items.h"

namespace qym {
namespace {

// Empty parts are kept: "a,,b" gives "a", "" and "b". An empty list gives no parts at all.
std::vector<std::u16string> SplitAtCommas(std::u16string_view list) {
  std::vector<std::u16string> parts;
  if (list.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(u',', start);
    parts.emplace_back(list.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

std::u16string NormalizeAccessList(std::u16string_view list) {
  std::u16string out;
  bool first = true;
  for (std::u16string part : SplitAtCommas(list)) {
    size_t b = 0, e = part.size();
    while (b < e && IsSpaceOrTab(part[b])) ++b;
    while (e > b && IsSpaceOrTab(part[e - 1])) --e;
    // The comma hangs on `first` and not on `out` being empty, so an empty first name keeps its
    // comma: " ,bob" becomes ",bob".
    if (!first) out += u',';
    out.append(part, b, e - b);
    first = false;
  }
  return out;
}

// The read list keeps its order and spelling, and new names follow in write order: read
// "alice,bob" with write "Bob,carol" gives "alice,bob,carol".
std::u16string MergeReadList(std::u16string_view writeList, std::u16string_view readList) {
  std::u16string merged(readList);
  if (readList == u"*") return merged;
  std::vector<std::u16string> names = SplitAtCommas(readList);
  for (const std::u16string& name : SplitAtCommas(writeList)) {
    if (name.empty()) continue;
    bool known = false;
    for (const std::u16string& n : names) known = known || WideSameText(n, name);
    if (known) continue;
    if (!merged.empty()) merged += u',';
    merged += name;
    // A name that stands twice in the write list is thus appended once.
    names.push_back(name);
  }
  return merged;
}

TAccessLists PresetLists(TAccessPreset preset, const TUserIdentity& who) {
  TAccessLists lists;
  if (preset == TAccessPreset::All) return lists;
  const std::u16string users = preset == TAccessPreset::OnlyMe ? who.User : u"";
  const std::u16string groups = preset == TAccessPreset::OnlyMyGroup ? who.Groups : u"";
  lists.ReadUsers = lists.WriteUsers = users;
  lists.ReadGroups = lists.WriteGroups = groups;
  // Set explicitly so that no default of TAccessLists remains; only the preset All returns those
  // defaults.
  lists.ReadDomains = lists.WriteDomains = u"";
  return lists;
}

bool HasAccessRights(const TCustomQymData& item) { return item.IsFolder(); }

uint8_t ApplyAccessPreset(TCustomQymData& item, const TUserIdentity& who, TAccessPreset preset) {
  const uint8_t code = item.ChangePermissions(who, PresetLists(preset, who));
  if (code != pcAllowed) return code;
  // The preset leaves the folder's inherit flag alone and follows the one already stored.
  if (TCustomQymFolder* folder = item.AsFolder(); folder && folder->InheritAccess()) folder->PropagatePermissions();
  return code;
}

std::vector<TCustomQymData*> ApplyAccessPresetToAll(const std::vector<TCustomQymData*>& items,
                                                    const TUserIdentity& who, TAccessPreset preset) {
  std::vector<TCustomQymData*> refused;
  // Null entries and items without access rights are passed over unreported, and a refusal does
  // not stop the items after it.
  for (TCustomQymData* item : items)
    if (item && HasAccessRights(*item) && ApplyAccessPreset(*item, who, preset) != pcAllowed) refused.push_back(item);
  return refused;
}

uint8_t ApplyAccessDialog(TCustomQymData& item, const TUserIdentity& who, TAccessLists lists, bool inherit) {
  for (std::u16string* list : {&lists.ReadUsers, &lists.WriteUsers, &lists.ReadDomains, &lists.WriteDomains,
                               &lists.ReadGroups, &lists.WriteGroups})
    *list = NormalizeAccessList(*list);
  lists.ReadUsers = MergeReadList(lists.WriteUsers, lists.ReadUsers);
  lists.ReadDomains = MergeReadList(lists.WriteDomains, lists.ReadDomains);
  lists.ReadGroups = MergeReadList(lists.WriteGroups, lists.ReadGroups);
  TCustomQymFolder* folder = item.AsFolder();
  const uint8_t code = folder ? folder->ChangePermissionsTree(who, lists, inherit) : item.ChangePermissions(who, lists);
  if (code != pcAllowed) return code;
  if (folder) {
    // Stored only once the change was accepted; unticked, the flag is stored too but nothing is
    // handed down.
    folder->SetInheritAccess(inherit);
    if (inherit) folder->PropagatePermissions();
  }
  return code;
}

int OwnerLineNumber(std::u16string_view owner, std::u16string_view userName) {
  return WideSameText(owner, userName) ? 108 : 107;
}

}  // namespace qym
