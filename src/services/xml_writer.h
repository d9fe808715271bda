// The element writer of the phrase-file document: one element per line,
// values raw, with the five character entities, or in Base64 of UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/text_convert.h"

namespace qym {

// The 8-bit text of one element:
// - Open with a value: "<Name>" and the value, which is, by the flags,
//   the value in the system code page (Encode false: numbers, versions,
//   Booleans, dates), its entities encoded and then UTF-8 (Encode and
//   UseEntities), or Base64 of its UTF-8 form (Encode alone);
// - Open without a value: "<Name>", and a CR LF unless Close is set too;
// - Close: "</Name>" and CR LF appended.
std::string WriteXMLTag(std::string_view name, std::u16string_view value, bool open, bool close, bool encode,
                        bool useEntities);

// Each of & < > " ' replaced by its entity.
std::u16string EncodeXMLEntities(std::u16string_view text);
std::string EncodeXMLEntities(std::string_view text);

// The five entities the writer makes replaced by their characters. Any
// other "&" is kept as it stands, so no text is lost.
std::string DecodeXMLEntities(std::string_view text);
std::u16string DecodeXMLEntities(std::u16string_view text);

}  // namespace qym
