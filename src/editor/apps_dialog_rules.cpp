/*
 * Holds the decisions of the applications dialog as plain functions over values, so that the
 * windows only pass in state and show the result. A picker is prepared from the two lists, and its
 * ticks are read back only if they changed. The inherit boxes are changed in place, with `filling`
 * suppressing the question while the program itself sets them.
 */
#include "editor/apps_dialog_rules.h"

#include "store/trigger_items.h"

namespace qym {

void PreparePicker(TNamePickerList& picker, const std::vector<TRunningApp>& running, std::u16string_view own,
                   std::u16string_view other) {
  picker.SetSeparator(kAppListSeparator);
  picker.LoadCandidates(running);
  picker.AddEntries(own, false);
  // Comes after the own names were added, so a name in both lists is not offered.
  picker.RemoveEntries(other);
  picker.SetCheckedText(own);
}

std::u16string PickedList(const TNamePickerList& picker, std::u16string_view own) {
  return picker.Changed() ? picker.GetCheckedText() : std::u16string(own);
}

void InheritBoxClicked(TInheritBoxes& boxes, bool filling, const std::function<bool()>& confirm) {
  if (boxes.inherit && !filling && !confirm()) {
    boxes.inherit = false;
    return;
  }
  boxes.subEnabled = boxes.inheritEnabled && boxes.inherit;
  if (!boxes.inherit) boxes.sub = false;
}

void SubBoxClicked(TInheritBoxes& boxes, bool filling, const std::function<bool()>& confirm) {
  if (boxes.sub && !filling && !confirm()) boxes.sub = false;
}

// With the default measures the decline edit ends at 114 + 21 = 135. Without the boxes the buttons
// stand at 147 and the height is 184; with them, at 199 and 236.
TAppsDialogLayout LayoutAppsDialog(const TAppsDialogMeasures& m, bool inheritBoxes) {
  TAppsDialogLayout l;
  l.tipTop = 12;
  l.allowLabelTop = l.tipTop + m.tipHeight + 18;
  l.allowEditTop = l.allowLabelTop + m.labelHeight + 6;
  l.declineLabelTop = l.allowEditTop + m.editHeight + 12;
  l.declineEditTop = l.declineLabelTop + m.labelHeight + 6;
  int bottom = l.declineEditTop + m.editHeight;
  if (inheritBoxes) {
    l.inheritTop = bottom + 12;
    l.subTop = l.inheritTop + m.checkHeight + 6;
    bottom = l.subTop + m.checkHeight;
  }
  l.buttonTop = bottom + 12;
  l.clientHeight = l.buttonTop + m.buttonHeight + 12;
  return l;
}

std::u16string AppFilterLineText(const TQymData& item, const std::vector<TRunningApp>& running,
                                 const TTextOf& textOf, const std::function<bool(const std::u16string&)>& fits) {
  if (!item.HasAppRestriction()) return textOf(719, u"Execute in all applications");
  const bool allowed = !item.AllowedApps().empty(), declined = !item.DeclineApps().empty();
  if (allowed && declined) return textOf(723, u"Execute only in some applications");
  const std::u16string format =
      allowed ? textOf(720, u"Execute only in: %s") : textOf(721, u"Execute in all applications but: %s");
  std::u16string text = format;
  // A text without "%s" is used as it stands.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
    text.replace(at, 2, AppListToDisplayText(allowed ? item.AllowedApps() : item.DeclineApps(), running));
  // The finished text is measured, names included, since their length decides whether it fits.
  if (fits(text)) return text;
  return allowed ? textOf(723, u"Execute only in some applications") : textOf(722, u"Execute in all but some applications");
}

}  // namespace qym
