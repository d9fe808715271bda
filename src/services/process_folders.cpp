/*
 * Each function hands out a reference to its own static string, which stays empty until a caller
 * assigns a path through it.
 */
#include "services/process_folders.h"

namespace qym {

#define QYM_PROCESS_WIDE_TEXT(Name) \
  std::u16string& Name() {          \
    static std::u16string value;    \
    return value;                   \
  }
QYM_PROCESS_WIDE_TEXT(CommonDataDir)
QYM_PROCESS_WIDE_TEXT(UserDataDir)
QYM_PROCESS_WIDE_TEXT(DesktopDir)
QYM_PROCESS_WIDE_TEXT(DocumentsDir)
QYM_PROCESS_WIDE_TEXT(TempDir)
QYM_PROCESS_WIDE_TEXT(ProgramTempDir)
#undef QYM_PROCESS_WIDE_TEXT

}  // namespace qym
