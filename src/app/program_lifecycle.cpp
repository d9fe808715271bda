/*
 * Words and checks for start-up and shutdown that need no window. The log text of a start-up step
 * is built from values the caller measured, and shutdown steps run one after another whatever each
 * throws. The two unit mask helpers share one mapping, bit 0 for drive A up to bit 25 for Z.
 */
#include "app/program_lifecycle.h"

#include <exception>
#include <string>

namespace qym {

std::u16string StartStepText(TStartStep step, int64_t msSinceStart, int64_t cpuMs) {
  // Indexed by the enum's value with no range check: a new step needs its name at the same
  // position here.
  static constexpr const char16_t* kNames[] = {
      u"folders",           u"hook library version", u"language library", u"command line",
      u"main phrase file's load begun", u"main window", u"auto-learn",
      u"tray icon",         u"busy",                 u"keyboard hook",    u"tray menu",    u"log header",
      u"interface language", u"main phrase file", u"clipboard formats", u"WinEvent hook", u"first target",
      u"hook settings",     u"session notices",   u"machine details", u"ready",
  };
  std::u16string text = std::u16string(u"Start-up: ") + kNames[static_cast<int>(step)] + u" at " +
                        Widen(std::to_string(msSinceStart < 0 ? 0 : msSinceStart)) + u" ms";
  if (cpuMs >= 0) text += u", CPU " + Widen(std::to_string(cpuMs)) + u" ms";
  return text;
}

int RunShutdownSteps(const std::vector<TShutdownStep>& steps, TMainLog& log) {
  int failed = 0;
  for (const TShutdownStep& step : steps) {
    try {
      step.run();
    } catch (const std::exception& e) {
      ++failed;
      log.WriteError(step.name + u": ", e.what(), 15);
    } catch (...) {
      // Catches what doesn't derive from `std::exception`; otherwise it would leave the loop and
      // the remaining steps would not run.
      ++failed;
      log.WriteError(step.name + u": ", "unknown error", 15);
    }
  }
  return failed;
}

std::vector<std::u16string> DriveRootsOfUnitMask(uint32_t unitMask) {
  std::vector<std::u16string> roots;
  // Bits above 25 have no letter and are skipped; mask 5 gives "A:\" and "C:\".
  for (int bit = 0; bit < 26; ++bit)
    if (unitMask & (uint32_t(1) << bit)) roots.push_back({char16_t(u'A' + bit), u':', u'\\'});
  return roots;
}

bool UnitMaskNamesDrive(uint32_t unitMask, std::u16string_view programRoot) {
  if (programRoot.size() < 1) return false;
  char16_t letter = programRoot[0];
  if (letter >= u'a' && letter <= u'z') letter = char16_t(letter - 32);
  // Keeps the shift below within 0 to 25; a root starting with a backslash names no drive. "c:\"
  // shifts by 2, so mask 4 matches.
  if (letter < u'A' || letter > u'Z') return false;
  return (unitMask >> (letter - u'A')) & 1;
}

}  // namespace qym
