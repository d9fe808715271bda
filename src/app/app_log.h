// The main window's writer into the diagnostic log: lines go to the logger
// only with "-debug", and a caught exception becomes its message, CR LF and
// "ErrorCode: #" with the number of the place that caught it. Typed text
// never reaches the log: callers log lengths and key codes instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_convert.h"
#include "services/logger.h"

namespace qym {

// The numbers of the main window's error lines used by the typing monitor.
enum TErrorNumber : int {
  enEnableProgram = 8,
  enMonitor = 24,
  enParseAutotext = 28,
  enSuggestions = 29,
  enProcChar = 30,
  enCursorPopup = 41,
  enTrayPopup = 42,
};

class TMainLog {
 public:
  explicit TMainLog(TLogger& logger) : logger_(logger) {}

  // On only with "-debug" and a known desktop folder.
  void SetDebug(bool on) { debug_ = on; }
  bool Debug() const { return debug_; }

  // `WriteLog`: one line with its category and time flag.
  void WriteLog(const std::u16string& msg, int category, bool withTime = false);
  void WriteLog(std::string_view ascii, int category, bool withTime = false) {
    if (debug_) WriteLog(Widen(ascii), category, withTime);
  }
  // An exception line: prefix + message + CR LF + "ErrorCode: #n", category 8.
  void WriteError(std::u16string_view prefix, std::string_view message, int number);
  // Lines of category 8 the log took during the run, from any part of the
  // program (none without "-debug").
  int ErrorLineCount() const { return logger_.ExceptionCount(); }

 private:
  TLogger& logger_;
  bool debug_ = false;
};

// Small formatting helpers for log lines.
std::u16string IntText(int64_t value);
// Eight upper-case hexadecimal digits.
std::u16string Hex8(uint64_t value);

}  // namespace qym
