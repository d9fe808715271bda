// What a phrase file may hold so that the program can load it again. The
// reader refuses a value (the inner text of an element) longer than
// kMaxXMLText and a stored file, a document or an entry (a picture, a
// document of a phrase) larger than kMaxHeldBytes, and lets the entries of
// one archive take no more than its stored size and kMaxHeldBytes. The
// same caps are checked where content is taken into a phrase and where a
// file is saved: what could not be loaded again is refused with the
// reason, and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/xml_tag_scanner.h"
#include "store/phrase_container.h"
#include "store/store_errors.h"

namespace qym {

// A value, an entry or a whole file too large to be loaded again. The
// reason names the item it belongs to once `Named`.
class ETooLargeToStore : public EQymDataError {
 public:
  explicit ETooLargeToStore(const std::string& reason, bool named = false) : EQymDataError(reason), named_(named) {}
  bool Named() const { return named_; }

 private:
  bool named_;
};

// The bytes of a text's UTF-8 form (a lone surrogate takes three, as
// WideStringToUTF8 writes it).
size_t Utf8Size(std::u16string_view text);
// The bytes a text takes as the inner text of its element: Base64 of its
// UTF-8 form in lines of 76 characters joined by CR LF.
size_t StoredTextSize(std::u16string_view text);

// "N MB" (rounded up) of a byte count, for the reasons below.
std::string MegabytesText(uint64_t bytes);

// Why `text` cannot be the value `name` of a phrase file ("its text takes
// 177 MB in a phrase file, which holds at most 128 MB of one value");
// empty when it can.
std::string ValueTooLarge(std::string_view name, std::u16string_view text);
// Why bytes cannot be an entry (a picture, a document); empty when they can.
std::string EntryTooLarge(std::string_view name, uint64_t size);

}  // namespace qym
