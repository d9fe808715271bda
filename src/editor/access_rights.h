// The access rights of folders, files and lists as the editor changes
// them, apart from its windows: the three one-click presets, what the
// access-rights dialog does with its six lists on OK, and the owner line.
//
// A refused change leaves the item as it was and hands nothing down to
// what is inside it: a folder whose own rights the user may not change
// does not get its old rights copied over its content either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/permissions.h"

namespace qym {

class TCustomQymData;

// Trimmed, with the blanks before and after each comma removed
// (" alice , bob " becomes "alice,bob").
std::u16string NormalizeAccessList(std::u16string_view list);
// The read list with every name of the write list it lacks appended
// (compared without regard to case), so whoever may write may read; "*"
// stays "*".
std::u16string MergeReadList(std::u16string_view writeList, std::u16string_view readList);

enum class TAccessPreset { All, OnlyMe, OnlyMyGroup };
// The six lists a preset gives: everybody; the user alone; the user's
// groups alone.
TAccessLists PresetLists(TAccessPreset preset, const TUserIdentity& who);

// Whether the editor changes an item's rights: folders, files and lists.
bool HasAccessRights(const TCustomQymData& item);

// A preset on one item: its lists changed and, when it hands its rights
// down ("Inherit"), copied to everything inside. The refusal code of the
// change (pcAllowed when it was made).
uint8_t ApplyAccessPreset(TCustomQymData& item, const TUserIdentity& who, TAccessPreset preset);

// A preset on the selected items in tree order, passing over what has no
// access rights: the items whose change was refused.
std::vector<TCustomQymData*> ApplyAccessPresetToAll(const std::vector<TCustomQymData*>& items,
                                                    const TUserIdentity& who, TAccessPreset preset);

// OK in the access-rights dialog: the edited lists normalised, each read
// list merged with its write list, the change made on the item (for a
// folder, file or list on everything inside too, `inherit` forcing it),
// and for a folder the "Inherit" flag stored and, ticked, the rights
// handed down. The refusal code; on a refusal nothing changed.
uint8_t ApplyAccessDialog(TCustomQymData& item, const TUserIdentity& who, TAccessLists lists, bool inherit);

// The owner line: text 108 when the user owns the item (compared without
// regard to case), else text 107 with the owner.
int OwnerLineNumber(std::u16string_view owner, std::u16string_view userName);

}  // namespace qym
