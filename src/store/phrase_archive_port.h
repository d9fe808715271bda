// The archive of a phrase file while a load or a save has it open: pictures
// and embedded documents travel as entries of their own beside the XML.
#pragma once

#include <string>

namespace qym {

class IPhraseArchive {
 public:
  virtual ~IPhraseArchive() = default;
  // Reads the entry's bytes; false when it cannot be read.
  virtual bool ReadEntry(const std::u16string& name, std::string& bytes) = 0;
  // Adds (or replaces) an entry; false on failure.
  virtual bool AddEntry(const std::u16string& name, const std::string& bytes) = 0;
};

}  // namespace qym
