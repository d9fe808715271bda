// The editor's windows' texts in the interface language, with the English
// text for a number the language does not have.
#pragma once

#include <string>

#include "controls/unicode/uni_forms.h"
#include "services/translator.h"

namespace qym {

inline std::u16string WText(int number, const char16_t* english) { return Translator().GetStringDef(number, english); }

inline std::wstring LangText(int number, const char16_t* english) { return ToW(WText(number, english)); }

inline std::wstring LangText(int number, const wchar_t* english) {
  return ToW(Translator().GetStringDef(number, FromW(english)));
}

}  // namespace qym
