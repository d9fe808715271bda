// The Win32 side of the interface translator: the language library as a
// resource-only DLL, its error boxes, and the translation of forms and
// frames of the window layer.
#pragma once

#include <windows.h>

#include "services/translator.h"

namespace qym {

// Translates a frame (a child window) and everything inside it, as
// TFTLanguage::TranslateComponent does for a form.
void TranslateFrame(TFTLanguage& language, HWND frame);

}  // namespace qym
