// Messages the phrase files post to the main window (never send, so the
// main window shows them after the load).
#pragma once

// WM_FileLoadError (1047): a load failed, WParam 0 for a local file, 1 for a
// server stream; `LoadErrorText` and `LoadErrorFile` tell which and why.
// WM_FileLoadWarning (1048): a temporary file of an interrupted save was
// found. Both numbers stand with the program's other messages.
#include "services/program_messages.h"
