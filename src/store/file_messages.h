// Messages the phrase files post to the main window (never send, so the
// main window shows them after the load).
#pragma once

namespace qym {

// A load failed: WParam 0 for a local file, 1 for a server stream;
// `LoadErrorText` and `LoadErrorFile` tell which and why.
inline constexpr unsigned WM_FileLoadError = 0x0400 + 23;    // 1047
// A temporary file of an interrupted save was found (and deleted).
inline constexpr unsigned WM_FileLoadWarning = 0x0400 + 24;  // 1048

}  // namespace qym
