// An embedded document's content put on the clipboard by its own program:
// the document is loaded from its storage and run; a word-processor
// document copies its content ("Content", "Copy"). Other documents put
// nothing on the clipboard.
#pragma once

#include <string>

namespace qym {

// True when the document's content is on the clipboard and the paste key is
// due. Raises nothing; every failure answers false.
bool CopyDocumentContentToClipboard(const std::string& storageBytes);

// The clipboard pasted into an invisible container: the storage of the
// object it makes when that is a word-processor document (its program
// identifier begins with "word.document"); empty otherwise.
std::string ClipboardWordDocument();

// The lower-cased program identifier of the document class a storage names;
// empty when the bytes are no storage or name no known class.
std::u16string DocumentProgId(const std::string& storageBytes);

}  // namespace qym
