// Off Windows no language library loads: the program's texts keep their
// built-in English, and tests hand the translator libraries of their own.
#include "services/translator.h"

namespace qym {

std::unique_ptr<ILanguageLibrary> OpenLanguageLibrary(const WideString&) { return nullptr; }

void ShowTranslatorErrorBox(const WideString&) {}

}  // namespace qym
