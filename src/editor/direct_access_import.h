// Direct Access files: XML read through the small document model of
// `services/xml_dom.h`, the newer form (".da") and the older one (".dat").
// Groups become folders, commands phrases, and Direct Access's «#Name(...)»
// macros the program's «{#...}». The names given to «#Autotext(...)» are
// collected, so that the import can give the phrases they name autotexts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qym {

// The names «#Autotext(...)» gave, each once, in the order first given.
using TInsertNames = std::vector<std::u16string>;

// «#Env(...)», «#Input(...)», «#Date(...)», «#Ascii(...)», «#Key(...)»,
// «#Clip(...)», «#Autotext(...)», «#ToLower(...)», «#ToUpper(...)»,
// «#Cur(...)» and «#|» as the program's macros; anything else stays. A
// name without its closing ")" stays as written.
std::u16string ConvertDirectAccessMacros(std::u16string_view text, TInsertNames& names);
// The key list of «#Key(...)»: «ctrl shift a» gives «{#CTRL {#SHIFT -chars a}}».
std::u16string ConvertDirectAccessKeys(std::u16string_view keys);

// The phrase-file elements of a Direct Access document (what stands between
// the opening and the closing tag of "phrases"). Raises `EXmlDomError` for a
// document that cannot be read.
std::string DirectAccessToPhraseXml(std::string_view bytes, bool isDat, TInsertNames& names);

}  // namespace qym
