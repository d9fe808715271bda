/*
 * Plays sound files through the system's sound library, with a plain beep when that library is
 * missing, and tests whether a path names a file and not a folder.
 */
#include "app/win32/win32_sounds.h"

#include <windows.h>

#include "base/win32/system_calls.h"

namespace qym {

namespace {
std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

bool TWin32SoundPlayer::FileExists(const std::u16string& fileName) {
  const DWORD attributes = GetFileAttributesW(W(fileName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TWin32SoundPlayer::PlayFile(const std::u16string& fileName) {
  try {
    // The call returns while the sound still plays, and a file that cannot be found stays silent.
    SoundCalls().sndPlaySoundW(W(fileName).c_str(), SND_ASYNC | SND_NODEFAULT);
  } catch (const ESystemLibraryMissing&) {
    // No sound library: the system's beep stands in for the file.
    MessageBeep(MB_OK);
  }
}

void TWin32SoundPlayer::Beep(TBeepType type) { MessageBeep(static_cast<UINT>(type)); }

}  // namespace qym
