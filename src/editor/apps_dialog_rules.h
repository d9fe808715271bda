// The rules of the applications dialog and of the frames' application
// line, apart from their windows: which names the picker offers for one
// of the two lists and what the list takes back, the two inherit boxes
// and their question, where the rows stand, and the line's text. The
// lists are program file names between "|" ("winword.exe|excel.exe").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/unicode/name_picker_rules.h"
#include "services/app_lists.h"
#include "services/message_dialogs.h"

namespace qym {

class TQymData;

inline constexpr char16_t kAppListSeparator = u'|';

// What the dialog edits: the allowed and the declined applications and,
// for folders, whether they are handed down (to subfolders too).
struct TAppsDialogValues {
  std::u16string allowed, declined;
  bool inherit = false, inheritSub = false;
};

// The picker for one list: the running applications, then the list's own
// names that do not run, without the names of the other list; the list's
// own names ticked.
void PreparePicker(TNamePickerList& picker, const std::vector<TRunningApp>& running, std::u16string_view own,
                   std::u16string_view other);
// What the list holds after the picker closed: the ticked names when the
// user changed a tick, else the list as it was (so that names the picker
// could not show are not lost by merely opening it).
std::u16string PickedList(const TNamePickerList& picker, std::u16string_view own);

// The two boxes "Inherit" and "Including subfolders".
struct TInheritBoxes {
  bool inheritEnabled = true;
  bool inherit = false;
  bool subEnabled = false;
  bool sub = false;
};
// After "Inherit" was turned (its new state in `boxes.inherit`): ticking
// it by the user asks `confirm` first, and No unticks it and changes
// nothing else; otherwise "Including subfolders" is enabled only while
// "Inherit" is enabled and ticked, and unticked with it.
void InheritBoxClicked(TInheritBoxes& boxes, bool filling, const std::function<bool()>& confirm);
// After "Including subfolders" was turned: ticking it by the user asks
// too, and No unticks it.
void SubBoxClicked(TInheritBoxes& boxes, bool filling, const std::function<bool()>& confirm);

// The rows of the dialog from top to bottom, at 96 dpi.
struct TAppsDialogLayout {
  int tipTop = 0;
  int allowLabelTop = 0, allowEditTop = 0;
  int declineLabelTop = 0, declineEditTop = 0;
  int inheritTop = 0, subTop = 0;  // unused without the boxes
  int buttonTop = 0;
  int clientHeight = 0;
};
struct TAppsDialogMeasures {
  int tipHeight = 13, labelHeight = 13, editHeight = 21, checkHeight = 17, buttonHeight = 25;
};
TAppsDialogLayout LayoutAppsDialog(const TAppsDialogMeasures& m, bool inheritBoxes);

// The text of a frame's application line: text 719 without a filter in
// force, 720 or 721 with the one list named (722 or 723 when that does
// not fit), 723 with both lists.
std::u16string AppFilterLineText(const TQymData& item, const std::vector<TRunningApp>& running,
                                 const TTextOf& textOf, const std::function<bool(const std::u16string&)>& fits);

}  // namespace qym
