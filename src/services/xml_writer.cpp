/*
 * Builds the text of one XML element or of a single opening or closing tag, and converts the five
 * predefined entities in both directions. Encoding and decoding share one table and one template
 * per direction for narrow and UTF-16 text, so decoding an encoded string gives back the original.
 * The tag writer escapes UTF-16 text before converting it to UTF-8, or writes the UTF-8 bytes as
 * Base64.
 */
#include "services/xml_writer.h"

#include <cstring>

#include "services/base64.h"

namespace qym {
namespace {

struct Entity {
  char ch;
  std::string_view text;
};
constexpr Entity kEntities[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};

// Output is never scanned again, so the "&" of an inserted entity is not escaped twice, whatever
// the table's order.
template <class Char>
std::basic_string<Char> Encode(std::basic_string_view<Char> text) {
  std::basic_string<Char> out;
  out.reserve(text.size() + text.size() / 8);
  for (Char c : text) {
    const Entity* hit = nullptr;
    for (const Entity& e : kEntities)
      if (c == static_cast<Char>(e.ch)) hit = &e;
    if (hit)
      out.append(hit->text.begin(), hit->text.end());
    else
      out += c;
  }
  return out;
}

// Works in a single pass: "&amp;lt;" becomes "&lt;", not "<". An "&" that starts none of the
// table's entities, as in "&#39;", is copied unchanged.
template <class Char>
std::basic_string<Char> Decode(std::basic_string_view<Char> text) {
  if (text.find(static_cast<Char>('&')) == std::basic_string_view<Char>::npos)
    return std::basic_string<Char>(text);
  std::basic_string<Char> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == static_cast<Char>('&')) {
      const Entity* hit = nullptr;
      for (const Entity& e : kEntities) {
        // Keeps the comparison below from reading past the end when the text stops inside an
        // entity, as in "a&l".
        if (text.size() - i < e.text.size()) continue;
        bool same = true;
        for (size_t k = 0; k < e.text.size() && same; ++k)
          same = text[i + k] == static_cast<Char>(e.text[k]);
        if (same) {
          hit = &e;
          break;
        }
      }
      if (hit) {
        out += static_cast<Char>(hit->ch);
        // The loop's own increment adds the last step: "&lt;" at 0 moves i to 3, then to 4.
        i += hit->text.size() - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

std::u16string EncodeXMLEntities(std::u16string_view text) { return Encode(text); }
std::string EncodeXMLEntities(std::string_view text) { return Encode(text); }
std::string DecodeXMLEntities(std::string_view text) { return Decode(text); }
std::u16string DecodeXMLEntities(std::u16string_view text) { return Decode(text); }

// `value` is written only with `open`, and `useEntities` counts only with `encode`. Name "a"
// without a value gives "<a></a>" and CR LF when both tags are asked for.
std::string WriteXMLTag(std::string_view name, std::u16string_view value, bool open, bool close, bool encode,
                        bool useEntities) {
  std::string xml;
  if (open) {
    xml.reserve(name.size() * 2 + value.size() + 8);
    xml += '<';
    xml += name;
    xml += '>';
    if (!value.empty()) {
      if (!encode)
        xml += WideStringToStringEx(value, DefaultSystemCodePage());
      else if (useEntities)
        xml += WideStringToUTF8(EncodeXMLEntities(value));
      else
        xml += EncodeBase64(WideStringToUTF8(value));
    } else if (!close) {
      // An opening tag alone without a value starts a container, so its children begin on the next
      // line.
      xml += "\r\n";
    }
  }
  if (close) {
    xml += "</";
    xml += name;
    xml += ">\r\n";
  }
  return xml;
}

}  // namespace qym
