// What the program starts through the shell, recorded: while a
// `TStartRecord` lives, the registry's commands it is given (the "open"
// commands of URL schemes and file classes of the test's Wine prefix) start
// start_recorder.exe, which appends "open <its argument>" to a file of the
// temporary folder; the commands as they were come back afterwards.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qym::test {

class TStartRecord {
 public:
  // Classes below HKLM\Software\Classes ("https", "htmlfile"...).
  explicit TStartRecord(std::vector<std::wstring> classes);
  ~TStartRecord();
  TStartRecord(const TStartRecord&) = delete;
  TStartRecord& operator=(const TStartRecord&) = delete;

  // Every command was set.
  bool Ready() const { return ready_; }
  std::string Lines() const;
  // Waits until a line holds `text`; false after `ms`.
  bool WaitFor(const std::string& text, DWORD ms = 30000) const;
  // Forgets what was recorded so far.
  void Clear() const;

 private:
  struct TSaved {
    std::wstring key;
    std::wstring before;
    bool had = false;
  };
  std::wstring file_;
  std::vector<TSaved> saved_;
  bool ready_ = true;
};

// The class the registry names for a file extension (".htm"): its default
// value below HKLM\Software\Classes; the extension itself when it names
// none.
std::wstring ClassOfExtension(const wchar_t* extension);

}  // namespace qym::test
