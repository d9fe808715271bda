// The keyboard driver's key names for the hotkey texts, from the layout of
// the calling thread: the names of keys that the key-name table does not
// hold (punctuation, numeric pad operators, Pause...).
#pragma once

namespace qym {

// Installs the system's look-ups in `KeyboardNames()`.
void InstallSystemKeyNames();

}  // namespace qym
