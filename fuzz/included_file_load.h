// What the phrase-file fuzz targets share: bytes loaded into a fresh
// included file of a main file (where an included file of its own is
// refused, so nothing beyond the bytes is ever read).
#pragma once

#include <string>

#include "base/error.h"
#include "store/main_file.h"

namespace qym::fuzz {

// Loads `stored` (plain XML allowed or not) into a new included file of
// `main`, hands the file to `write` when it could be read, then deletes
// it; false when the bytes could not be read.
template <class Write>
bool LoadIncludedFile(TQymMainFile& main, const std::string& stored, bool plainAllowed, Write write) {
  auto* file = static_cast<TCustomQymFile*>(main.AddNew(ikFile, u"", u"", false));
  file->SetLoading(true);
  main.BeginUpdate();
  bool read = true;
  try {
    file->ReadStoredForm(stored, plainAllowed);
  } catch (const Error&) {
    read = false;
  }
  main.EndUpdate();
  file->SetLoading(false);
  if (read) write(*file);
  file->Delete();
  return read;
}

}  // namespace qym::fuzz
