// Off Windows no language library loads: the program's texts keep their
// built-in English, and tests hand the translator libraries of their own.
#include "services/translator.h"

namespace qym {

std::unique_ptr<ILanguageLibrary> OpenLanguageLibrary(const std::u16string&) { return nullptr; }

void ShowTranslatorErrorBox(const std::u16string&) {}

}  // namespace qym
