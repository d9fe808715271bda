/*
 * Turns the write rights of an item into a text number with its argument, and in a second step
 * into the finished sentence. The first step handles only numbers and names; the wording comes
 * from the function given to the second.
 */
#include "editor/frame_lines.h"

#include "base/wide_case.h"
#include "services/small_dialogs.h"
#include "store/permissions.h"

namespace qym {
namespace {

bool SameName(std::u16string_view a, std::u16string_view b) { return WideLowerCase(a) == WideLowerCase(b); }

}  // namespace

TLineText AccessLineText(const TQymPermissions& p, std::u16string_view user) {
  if (p.IsDefault() || !p.Enabled()) return {724, u"", {}};
  if (p.IsWriteClosed()) return SameName(p.Owner(), user) ? TLineText{725, u"", {}} : TLineText{726, p.Owner(), {}};
  if (p.IsWriteByUserOnly())
    return SameName(p.WriteUsers(), user) ? TLineText{725, u"", {}}
                                          : TLineText{726, JoinListText(p.WriteUsers()), {}};
  if (p.IsWriteByGroupOnly()) return {727, JoinListText(p.WriteGroups()), {}};
  if (p.IsWriteByDomainOnly()) return {728, JoinListText(p.WriteDomains()), {}};
  // A list that is exactly "*" leads to 729, whichever of the three it is, so 1020 below only
  // names lists that hold something else.
  if (p.WriteDomains() == u"*" || p.WriteGroups() == u"*") return {729, u"", {}};
  if (p.WriteUsers() != u"*") {
    TLineText line{1020, u"", {}};
    if (!p.WriteDomains().empty()) line.Lists.push_back(1021);
    if (!p.WriteGroups().empty()) line.Lists.push_back(1022);
    if (!p.WriteUsers().empty()) line.Lists.push_back(1023);
    return line;
  }
  return {729, u"", {}};
}

std::u16string ComposeLineText(const TLineText& line, const std::function<std::u16string(int)>& text) {
  std::u16string argument = line.Argument;
  for (int number : line.Lists) {
    if (!argument.empty()) argument += u", ";
    argument += text(number);
  }
  std::u16string result = text(line.Number);
  // Only the first "%s" is filled, and a text without one drops the argument. The search runs
  // before the argument goes in, so a "%s" inside a name stays as it is.
  const size_t at = result.find(u"%s");
  if (at != std::u16string::npos) result.replace(at, 2, argument);
  return result;
}

}  // namespace qym
