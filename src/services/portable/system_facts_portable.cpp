// The system side of the number texts and file facts off Windows: "." as
// the decimal separator, and a file's times from statx.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "base/native_path.h"
#include "services/file_facts.h"
#include "services/number_text.h"

namespace qym {

char16_t CurrentDecimalSeparator() { return u'.'; }

bool FileTimeOf(const std::u16string& name, int kind, int64_t& unixSeconds) {
  const std::string path = NativePath(name).string();
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return false;
  if (kind == 0 && (sx.stx_mask & STATX_BTIME))
    unixSeconds = sx.stx_btime.tv_sec;
  else
    unixSeconds = sx.stx_mtime.tv_sec;  // file systems without a creation time
  return true;
}

}  // namespace qym
