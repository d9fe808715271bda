// A small document object model for XML files of other programs: element
// names, attributes, the text an element holds and its children in order,
// searched by exact name. It reads UTF-8 (with or without its mark), UTF-16
// with its mark, and 8-bit files that declare another encoding (taken in
// the system's ANSI code page); entities, character references, CDATA,
// comments, processing instructions and the document type are understood.
// A document it cannot read raises `EXmlDomError` with the line of the
// fault; documents nested deeper than `kMaxDomDepth` or with more than
// `kMaxDomNodes` elements are refused, so hostile files cost bounded
// memory and time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace qym {

class EXmlDomError : public Error {
 public:
  using Error::Error;
};

inline constexpr int kMaxDomDepth = 256;
inline constexpr size_t kMaxDomNodes = 1'000'000;

class TXmlNode {
 public:
  std::u16string Name;
  // The characters directly inside the element (CDATA included).
  std::u16string Text;
  std::vector<std::pair<std::u16string, std::u16string>> Attributes;
  std::vector<std::unique_ptr<TXmlNode>> Children;

  // The first child of exactly this name; none when there is none.
  const TXmlNode* Child(std::u16string_view name) const;
  // The attribute's value; false when the element has none of that name.
  bool Attribute(std::u16string_view name, std::u16string& value) const;
};

// The document element of the file's bytes.
std::unique_ptr<TXmlNode> ParseXmlDom(std::string_view bytes);

}  // namespace qym
